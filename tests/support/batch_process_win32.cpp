// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "support/batch_process.h"

namespace startoffset::testing {

// Windows has neither terminals to stop nor signals to send.
std::optional<HeldBatchRun> run_batch_held_at_output(const std::filesystem::path& /*directory*/,
                                                     const std::vector<std::string>& /*arguments*/,
                                                     const std::filesystem::path& /*held*/,
                                                     const BatchHold& /*hold*/) {
  return std::nullopt;
}

}  // namespace startoffset::testing
