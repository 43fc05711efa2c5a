// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <signal.h>  // NOLINT(modernize-deprecated-headers): raise with SIGINT
#include <unistd.h>

#include "support/batch_platform.h"

namespace startoffset::testing {

bool make_directory_link(const std::filesystem::path& target, const std::filesystem::path& link) {
  return symlink(target.c_str(), link.c_str()) == 0;
}

bool byte_names_supported() { return true; }

bool raise_interrupt() { return raise(SIGINT) == 0; }

}  // namespace startoffset::testing
