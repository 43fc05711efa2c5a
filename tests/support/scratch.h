// Files that tests make for themselves, under the tests' scratch directory.
#pragma once

#include <string>
#include <string_view>

namespace startoffset::testing {

// A path that no other test uses: the running test's name, a counter and
// the stem. Nothing stands there yet.
std::string scratch_path(std::string_view stem);

}  // namespace startoffset::testing
