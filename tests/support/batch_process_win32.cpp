#include "support/batch_process.h"

namespace startoffset::testing {

// Windows has neither terminals to stop nor signals to send.
std::optional<BatchProcessRun> run_batch_interrupted_at_held_output(
    const std::filesystem::path& /*directory*/, const std::vector<std::string>& /*arguments*/,
    const std::filesystem::path& /*held*/, std::string& /*held_bytes*/) {
  return std::nullopt;
}

}  // namespace startoffset::testing
