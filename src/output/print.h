// Print items: one number or one text on a channel, then what the item's
// print flags ask for: end the line (CR LF), pad to the next 14-column print
// zone, or nothing.
#pragma once

#include <cstdint>
#include <string>

#include "channels/channels.h"

namespace startoffset {

// Only bits 0x01, 0x02 and 0x04 act; every other bit is accepted and does
// nothing. print_flag_line_end_alternate and print_flag_reserved are there
// because callers pass them: flag words written for this format carry the
// reserved bit on every item, and either line-end bit ends the line, so a
// word of any origin prints the same.
using PrintFlags = std::uint32_t;
inline constexpr PrintFlags print_flag_line_end = 0x01;
inline constexpr PrintFlags print_flag_zone = 0x02;
// Ends the line as print_flag_line_end does; the run never passes it.
inline constexpr PrintFlags print_flag_line_end_alternate = 0x04;
// Changes nothing; the run passes it with every item.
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
