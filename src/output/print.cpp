// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "output/print.h"

#include "channels/channels.h"
#include "output/number_format.h"

namespace startoffset {
namespace {

constexpr char line_end[] = {'\r', '\n'};

void finish_item(ChannelTable& channels, std::int32_t channel, PrintFlags flags) {
  if ((flags & (print_flag_line_end | print_flag_line_end_alternate)) != 0) {
    channels.write_channel(channel, line_end, sizeof line_end);
  } else if ((flags & print_flag_zone) != 0) {
    pad_to_next_zone(channels, channel);
  }
}

}  // namespace

void pad_to_next_zone(ChannelTable& channels, std::int32_t channel) {
  const auto position = channels.channel_position(channel);
  if (!position) return;
  // 1-based column of the next zone start beyond the current position; a
  // text that ends on a zone boundary gets a whole zone of blanks.
  const std::int64_t a = position->column;
  std::int64_t next = (a + print_zone_width) / print_zone_width * print_zone_width + 1;
  // Unsigned on purpose: below a width of 14 the difference wraps to a huge
  // number and zones are never cut off.
  const std::uint32_t width = position->line_width;
  if (width != 0 &&
      static_cast<std::uint32_t>(next) > width - static_cast<std::uint32_t>(print_zone_width)) {
    next = 1;
  }
  if (next <= a + 1) {
    channels.write_channel(channel, line_end, sizeof line_end);
    return;
  }
  char blanks[print_zone_width];
  // Between 1 and 14: the column never falls below -1.
  auto count = static_cast<std::size_t>(next - (a + 1));
  if (count > sizeof blanks) count = sizeof blanks;
  for (std::size_t i = 0; i < count; ++i) blanks[i] = ' ';
  channels.write_channel(channel, blanks, count);
}

void print_float32(ChannelTable& channels, std::int32_t channel, float value, PrintFlags flags) {
  if (const std::string text = float32_to_text(value); !text.empty()) {
    channels.write_channel(channel, text.data(), text.size());
  }
  finish_item(channels, channel, flags);
}

void print_text(ChannelTable& channels, std::int32_t channel, const std::string& text,
                PrintFlags flags) {
  if (!text.empty()) channels.write_channel(channel, text.data(), text.size());
  finish_item(channels, channel, flags);
}

}  // namespace startoffset
