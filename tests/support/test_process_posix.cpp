// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "support/test_process.h"

namespace startoffset::testing {
void prepare_test_process() {}
}  // namespace startoffset::testing
