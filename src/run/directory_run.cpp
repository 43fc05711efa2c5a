#include "run/directory_run.h"

namespace startoffset {

// Placeholder until the run owns its channel table, input state and
// console: reports every directory as an error.
DirectoryRun run_in_directory(std::string_view /*directory*/, std::string_view /*offset_text*/,
                              const DirectoryRunOptions& /*options*/) {
  DirectoryRun run;
  run.status = DirectoryStatus::error;
  run.detail = "cannot write startoffset.txt: not available yet";
  return run;
}

}  // namespace startoffset
