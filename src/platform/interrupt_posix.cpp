// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <fcntl.h>
#include <poll.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/interrupt.h"
#include "platform/posix_interrupt.h"

namespace startoffset {
namespace {

// Lock-free, so that the handler may set it on any thread.
std::atomic<int> received_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// A counter that the handler adds to (an eventfd: one descriptor, where a
// pipe takes two of what `ulimit -n` leaves), so that a wait on any thread
// sees the interrupt at once (a read of the list, restarted after the
// signal, would not).
int wake_descriptor = -1;

extern "C" void note_signal(int signal_number) {
  int none = 0;
  received_signal.compare_exchange_strong(none, signal_number);
  if (wake_descriptor >= 0) {
    const int saved = errno;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_descriptor, &one, sizeof one);
    errno = saved;
  }
}

}  // namespace

void watch_interrupts() {
  received_signal = 0;
  if (wake_descriptor < 0) wake_descriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // Never the number of a closed standard stream: writes meant for it
  // would reach the counter.
  if (wake_descriptor >= 0 && wake_descriptor <= STDERR_FILENO) {
    const int moved = ::fcntl(wake_descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(wake_descriptor);
    wake_descriptor = moved;
  }
  std::uint64_t drained = 0;
  while (wake_descriptor >= 0 && ::read(wake_descriptor, &drained, sizeof drained) > 0) {
  }
  struct sigaction action {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART: the file operations in flight on other threads are not cut
  // short with EINTR. SA_RESETHAND: a second signal acts as it normally does.
  action.sa_flags = SA_RESTART | SA_RESETHAND;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A hangup (a closed terminal, an ended ssh session) is taken as SIGTERM
  // is, unless it is ignored (nohup): then it stays ignored.
  struct sigaction hangup {};
  if (sigaction(SIGHUP, nullptr, &hangup) == 0 && hangup.sa_handler != SIG_IGN) {
    sigaction(SIGHUP, &action, nullptr);
  }
}

int interrupt_signal() { return received_signal.load(); }

int interrupt_wake_descriptor() { return wake_descriptor; }

namespace {

using Clock = std::chrono::steady_clock;

// How long the output's reader is waited for once an interrupt has come.
constexpr auto reader_grace = std::chrono::milliseconds(500);

// When that wait ends: set by the first wait that sees the interrupt, so
// that the grace is spent once whatever the number of writes.
std::atomic<Clock::rep> grace_end{0};
static_assert(std::atomic<Clock::rep>::is_always_lock_free);

// The milliseconds left of the grace; 0 once it has passed.
int grace_left() {
  Clock::rep end = grace_end.load();
  const Clock::rep now = Clock::now().time_since_epoch().count();
  if (end == 0) {
    const Clock::rep wanted = now + Clock::duration(reader_grace).count();
    end = grace_end.compare_exchange_strong(end, wanted) ? wanted : end;
  }
  if (end <= now) return 0;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::duration(end - now));
  return static_cast<int>(left.count()) + 1;
}

}  // namespace

bool wait_to_write(int descriptor) {
  for (;;) {
    const bool interrupted = received_signal.load() != 0;
    int timeout = -1;
    if (interrupted && (timeout = grace_left()) == 0) {
      // Past the grace: only a reader that has room at once is written to.
      pollfd now{descriptor, POLLOUT, 0};
      return ::poll(&now, 1, 0) != 0;
    }
    pollfd waits[2] = {{descriptor, POLLOUT, 0}, {wake_descriptor, POLLIN, 0}};
    const nfds_t count = interrupted || wake_descriptor < 0 ? 1 : 2;
    const int ready = ::poll(waits, count, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || waits[0].revents != 0) return true;
  }
}

}  // namespace startoffset
