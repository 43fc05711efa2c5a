// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "input/item_reader.h"

#include <algorithm>

#include "input/numeric_text.h"

namespace startoffset {
namespace {

// Stores one byte of an item (not a separator, not an opening or closing
// quote), marking the ampersand and the fractional flag.
void store_byte(ScannedItem& item, int byte, bool& ampersand_seen) {
  switch (byte) {
    case '&':
      ampersand_seen = true;
      break;
    case '.':
    case 'E':
    case 'e':
      item.fractional = item.fractional || !ampersand_seen;
      break;
    case 'D':
    case 'd':
      // Before an ampersand D is the exponent letter E; after one it is a
      // digit of a base-prefixed number.
      if (!ampersand_seen) {
        byte = byte == 'D' ? int{'E'} : int{'e'};
        item.fractional = true;
      }
      break;
    default:
      break;
  }
  item.text[item.length++] = static_cast<char>(byte);
}

}  // namespace

// The input channel; without one, channel 0, on which every read gives
// end_of_input.
std::int32_t ItemReader::input_channel() const noexcept { return state_.channel.value_or(0); }

// After a CR: an LF that follows belongs to the same line end; any other
// byte begins what comes next.
void ItemReader::finish_line_end(std::int32_t channel) {
  const int next = channels_.read_channel_byte(channel);
  if (next != '\n' && next != end_of_input) channels_.unread_channel_byte(channel, next);
}

// After an item that ended at a blank, a tab or the limit, with `byte` in
// hand: blanks and tabs, and one comma or line end after them, belong to
// the separator; anything else begins the next item.
void ItemReader::finish_separator(std::int32_t channel, int byte) {
  if (is_blank_or_tab(byte)) byte = channels_.read_channel_byte_after_blanks(channel);
  if (byte == ',' || byte == '\n' || byte == end_of_input) return;
  if (byte == '\r') {
    finish_line_end(channel);
    return;
  }
  channels_.unread_channel_byte(channel, byte);
}

StatusCode ItemReader::begin_input(std::int32_t channel) noexcept {
  if (!channels_.is_channel_open(channel)) return StatusCode::illegal_call;
  state_.channel = channel;
  return StatusCode::ok;
}

StatusCode ItemReader::read_int32(std::int32_t& variable) noexcept {
  const ScannedItem item = scan_item(item_limit);
  variable = token_to_int32(item.view(), item.fractional);
  return StatusCode::ok;
}

StatusCode ItemReader::read_float32(float& variable) noexcept {
  const ScannedItem item = scan_item(item_limit);
  variable = token_to_float32(item.view(), item.fractional);
  return StatusCode::ok;
}

ScannedItem ItemReader::scan_item(std::size_t limit) noexcept {
  limit = std::clamp<std::size_t>(limit, 1, item_limit);
  const std::int32_t channel = input_channel();
  ScannedItem item{};
  bool ampersand_seen = false;
  bool quoted = false;
  // Whether the separator may go on after the item's end (blanks, then one
  // comma or line end): after a blank or tab outside quotes, or the limit.
  bool separator_follows = false;

  int byte = channels_.read_channel_byte_after_blanks(channel);
  state_.item_at_end = byte == end_of_input;
  while (byte != end_of_input) {
    if (byte == '\n') break;
    if (byte == '\r') {
      finish_line_end(channel);
      break;
    }
    if (!quoted && (byte == ',' || is_blank_or_tab(byte))) {
      separator_follows = byte != ',';
      break;
    }
    if (byte == '"' && (quoted || item.length == 0)) {
      // Quotes open only before the item's first byte; inside them a
      // comma, blank or tab is part of the item.
      quoted = !quoted;
      byte = channels_.read_channel_byte(channel);
      continue;
    }
    store_byte(item, byte, ampersand_seen);
    byte = channels_.read_channel_byte(channel);
    if (item.length == limit) {
      separator_follows = true;
      break;
    }
  }
  item.text[item.length] = '\0';
  if (separator_follows) finish_separator(channel, byte);
  return item;
}

}  // namespace startoffset
