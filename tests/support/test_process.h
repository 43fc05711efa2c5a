// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Process set-up for test binaries.
#pragma once

namespace startoffset::testing {
// On Windows: no error dialog may stop a run under wine.
void prepare_test_process();
}  // namespace startoffset::testing
