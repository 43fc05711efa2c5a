#include "support/test_process.h"

namespace startoffset::testing {
void prepare_test_process() {}
}  // namespace startoffset::testing
