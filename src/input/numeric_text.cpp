// Placeholder until the conversions land.
#include "input/numeric_text.h"

namespace startoffset {
double text_to_double(std::string_view) { return 0.0; }
std::int32_t token_to_int32(std::string_view, bool) { return 0; }
float token_to_float32(std::string_view, bool) { return 0.0F; }
}  // namespace startoffset
