// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Text of float32 numbers: one form for the console line and for the text
// written into "startoffset.txt".
//
// The number, widened exactly to a double, converted as "%g" with precision
// 7 (two exponent digits, "inf", "nan", "-nan" for a NaN with its sign bit
// set, quiet or signalling, whatever its payload, "." as the decimal point
// whatever the locale), a final "." dropped,
// and one blank before a text that does not begin with "-":
//   2.5 -> " 2.5", -23.5 -> "-23.5", 12345678 -> " 1.234568e+07",
//   the float32 nearest 0.1 -> " 0.1"
#pragma once

#include <string>

namespace startoffset {

inline constexpr int float32_precision = 7;

// The text form, "% .7g" with a final "." removed: never empty, at most 13
// characters ("-1.401298e-45").
std::string float32_to_text(float value);

// The text without its leading blanks (byte 32 only; a tab stays).
std::string trim_leading_blanks(std::string text);

}  // namespace startoffset
