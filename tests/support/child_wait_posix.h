// Waiting for a child process of a test, with a time limit (POSIX only:
// included by the POSIX support files).
#pragma once

#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill is POSIX
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <thread>

namespace startoffset::testing {

// The child's wait status once it has ended; nothing when it was still
// running at `deadline` (it is then killed and reaped).
inline std::optional<int> wait_for_child(pid_t child,
                                         std::chrono::steady_clock::time_point deadline) {
  int wait_status = 0;
  while (waitpid(child, &wait_status, WNOHANG) != child) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &wait_status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return wait_status;
}

}  // namespace startoffset::testing
