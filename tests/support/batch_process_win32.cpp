#include "support/batch_process.h"

namespace startoffset::testing {

// Windows has neither FIFOs in the file system nor signals to send.
std::optional<BatchProcessRun> run_batch_interrupted_at_fifo(
    const std::filesystem::path& /*directory*/, const std::vector<std::string>& /*arguments*/,
    const std::filesystem::path& /*fifo*/, const std::string& /*fifo_bytes*/) {
  return std::nullopt;
}

std::optional<HeldBatchRun> run_batch_held_at_fifo(const std::filesystem::path& /*directory*/,
                                                   const std::vector<std::string>& /*arguments*/,
                                                   const std::filesystem::path& /*fifo*/,
                                                   const std::string& /*fifo_bytes*/,
                                                   const BatchHold& /*hold*/) {
  return std::nullopt;
}

}  // namespace startoffset::testing
