// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Print items: one number or one text on a channel, then what the item's
// print flags ask for: end the line (CR LF), pad to the next 14-column print
// zone, or nothing.
#pragma once

#include <cstdint>
#include <string>

#include "channels/channels.h"

namespace startoffset {

// The flag word of a print item. Bits 0x01 and 0x04 end the line, else bit
// 0x02 pads to the next zone; every other bit is accepted and does nothing.
using PrintFlags = std::uint32_t;
inline constexpr PrintFlags print_flag_line_end = 0x01;
inline constexpr PrintFlags print_flag_zone = 0x02;
// Ends the line as print_flag_line_end does; the run never passes it. It is
// honoured so that a word with either line-end bit prints the same.
inline constexpr PrintFlags print_flag_line_end_alternate = 0x04;
// Changes nothing. The run sets it on every item, so that its words are the
// tool's fixed ones (0x12, 0x11, 0x10); it has a name so that those words
// read as they are written, and so that tests can hold that it, like every
// bit not named here, has no effect.
inline constexpr PrintFlags print_flag_reserved = 0x10;

inline constexpr std::int32_t print_zone_width = 14;

// The number's print form (" 2.5", "-23.5"), then the flags' action.
void print_float32(ChannelTable& channels, std::int32_t channel, float value, PrintFlags flags);
// The text unchanged when not empty, then the flags' action.
void print_text(ChannelTable& channels, std::int32_t channel, const std::string& text,
                PrintFlags flags);
// Blanks up to the next zone start, or the line end when the next zone
// does not fit in the channel's line width.
void pad_to_next_zone(ChannelTable& channels, std::int32_t channel);

}  // namespace startoffset
