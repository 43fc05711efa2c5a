// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The platform's own way of asking a program for its usage.
#pragma once

#include <span>

namespace startoffset {

// True when the command line is the platform's usage switch: "/?" alone on
// Windows (taken from the command line as typed, before any wildcard
// expansion could turn "?" into a file name); never elsewhere.
bool platform_usage_switch_given(std::span<const char* const> arguments);

}  // namespace startoffset
