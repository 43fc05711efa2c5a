// Print items: one number or one text on a channel, then what the item's
// print flags ask for: end the line (CR LF), pad to the next 14-column print
// zone, or nothing.
#pragma once

#include <cstdint>
#include <string>

namespace startoffset {

using PrintFlags = std::uint32_t;
inline constexpr PrintFlags print_flag_line_end = 0x01;
inline constexpr PrintFlags print_flag_zone = 0x02;
// Ends the line as print_flag_line_end does; the run never passes it.
inline constexpr PrintFlags print_flag_line_end_alternate = 0x04;
inline constexpr PrintFlags print_flag_reserved = 0x10;

inline constexpr std::int32_t print_zone_width = 14;

// The number's print form (" 2.5", "-23.5"), then the flags' action.
void print_float32(std::int32_t channel, float value, PrintFlags flags);
// The text unchanged when not empty, then the flags' action.
void print_text(std::int32_t channel, std::string text, PrintFlags flags);
// Blanks up to the next zone start, or the line end when the next zone
// does not fit in the channel's line width.
void pad_to_next_zone(std::int32_t channel);

}  // namespace startoffset
