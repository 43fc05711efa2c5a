// Text of float32 numbers: the print form for the console line and the text
// form written into "startoffset.txt".
//
// Both convert the number, widened exactly to a double, as "%g" with
// precision 7 (two exponent digits, "inf", "nan", "-nan" for a NaN with its
// sign bit set, "." as the decimal point whatever the locale), drop a final
// ".", and put one blank before a text that does not begin with "-":
//   2.5 -> " 2.5", -23.5 -> "-23.5", 12345678 -> " 1.234568e+07",
//   the float32 nearest 0.1 -> " 0.1"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace startoffset {

inline constexpr int float32_precision = 7;
inline constexpr std::size_t print_buffer_size = 16;

// The print form, built in the caller's 16-byte buffer: at most 15
// characters, or nothing when the conversion gives 0 or 15 or more
// characters (the buffer's first byte is then zero).
std::optional<std::string_view> format_float32(float value, char (&buffer)[print_buffer_size]);

// The text form, "% .7g" with a final "." removed.
std::string float32_to_text(float value);

// The text without its leading blanks (byte 32 only; a tab stays).
std::string trim_leading_blanks(std::string text);

}  // namespace startoffset
