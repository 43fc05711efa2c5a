// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// POSIX systems have no usage switch of their own: "/?" is a file name
// pattern there.
#include "platform/usage_switch.h"

namespace startoffset {

bool platform_usage_switch_given(std::span<const char* const> /*arguments*/) { return false; }

}  // namespace startoffset
