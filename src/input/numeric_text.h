// Conversion of number text: the command-line offset and the items of the
// parameter files become double, int32 and float32 values.
//
// Every function is pure, locale-independent, never fails and never reads
// beyond the text it is given: a text that holds no number yields 0.
#pragma once

#include <cstdint>
#include <string_view>

namespace startoffset {

// Decimal text (C strtod rules after D/d becomes E/e) or a base-prefixed
// integer ("&H", "&O", "&B", "&" + octal digits), read as a double.
//   text_to_double("12") -> 12, text_to_double("&HFF") -> 255,
//   text_to_double("1.5D2") -> 150, text_to_double("-x") -> -0.0
double text_to_double(std::string_view text);

// The value of one parameter-file item for an int32 variable.
//   token_to_int32("2.5", true) -> 2, token_to_int32("3000000000", false) -> -1294967296
std::int32_t token_to_int32(std::string_view token, bool fractional);

// The value of one parameter-file item for a float32 variable.
//   token_to_float32("123456789", false) -> 123456792
float token_to_float32(std::string_view token, bool fractional);

}  // namespace startoffset
