// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Input statements: the items of a parameter file, one after the other.
//
// begin_input names the channel; each read_int32 or read_float32 then cuts
// the next item from it (scan_item) and converts the item's text
// (input/numeric_text.h). Items are separated by blanks and tabs, a comma
// or a line end; a separator with no item before it gives an empty item,
// whose value is 0:
//   "12 34"       -> 12, 34        "12,,34"   -> 12, empty, 34
//   "\r\n12\r\n"  -> empty, 12     "\"1,5\""  -> the text 1,5
//   "1D3"         -> the text 1E3, fractional
// Reading allocates nothing, and no text makes a reader fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "channels/channels.h"

namespace startoffset {

// The most bytes that one item holds; a longer one is cut, and its rest is
// read as the next item.
inline constexpr std::size_t item_limit = 67;

// What persists from one input statement to the next.
struct InputState {
  // Named by the last successful begin_input; none at start.
  std::optional<std::int32_t> channel;
  // The last item began at the end of the input: not one byte was read for
  // it, so the file held fewer items than have been read. An item of no
  // text that a separator ends (an empty line, ",,") is an item like any.
  bool item_at_end = false;
};

struct ScannedItem {
  char text[item_limit + 1];  // length bytes, then a zero byte
  std::size_t length;
  // A decimal point or an exponent letter (E, e, or D, d) with no
  // ampersand before it in the item.
  bool fractional;

  std::string_view view() const { return {text, length}; }
};

// The input statements of one run, on that run's channel table.
class ItemReader {
 public:
  // Start-up state: no channel named.
  explicit ItemReader(ChannelTable& channels) noexcept : channels_(channels) {}

  // Names the channel of the following reads: an open file channel (1..255),
  // else illegal_call and the state stays as it was. The read position and
  // the bytes put back on the channel stay as they are.
  StatusCode begin_input(std::int32_t channel) noexcept;

  // Reads the next item into the variable, which is always written (0 for
  // an empty item). Always ok.
  StatusCode read_int32(std::int32_t& variable) noexcept;
  StatusCode read_float32(float& variable) noexcept;

  // Cuts the next item from the input channel, with at most limit bytes
  // (1..item_limit; larger limits count as item_limit). Without an open
  // input channel every item is empty (and at the end of the input).
  //   "12 \t \r\n34" -> "12", then "34"   "\"12\n34" -> "12", then "34"
  //   "&H1E"         -> "&H1E", not fractional (D, E after & are digits)
  ScannedItem scan_item(std::size_t limit) noexcept;

  const InputState& state() const noexcept { return state_; }

 private:
  std::int32_t input_channel() const noexcept;
  void finish_line_end(std::int32_t channel);
  void finish_separator(std::int32_t channel, int byte);

  ChannelTable& channels_;
  InputState state_;
};

}  // namespace startoffset
