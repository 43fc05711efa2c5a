// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The command-line switches that only some platforms have.
#pragma once

namespace startoffset::testing {

// The platform's own usage switch ("/?" on Windows); nullptr where there is
// none (there "/?" is a number's text like any other).
const char* platform_usage_switch();

}  // namespace startoffset::testing
