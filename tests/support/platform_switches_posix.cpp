// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "support/platform_switches.h"

namespace startoffset::testing {

const char* platform_usage_switch() { return nullptr; }

}  // namespace startoffset::testing
