// Placeholder until the arithmetic lands.
#include "run/start_offset.h"

namespace startoffset {
StartOffsetResult compute_start_offset(float, float, std::int32_t, std::int32_t, float) {
  return {};
}
}  // namespace startoffset
