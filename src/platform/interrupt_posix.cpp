// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/interrupt.h"
#include "platform/posix_interrupt.h"

namespace startoffset {
namespace {

// Lock-free, so that the handler may set it on any thread.
std::atomic<int> received_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// A pipe that the handler writes a byte into, so that a wait on any
// thread sees the interrupt at once (a read of the list, restarted after
// the signal, would not).
int wake_ends[2] = {-1, -1};

extern "C" void note_signal(int signal_number) {
  int none = 0;
  received_signal.compare_exchange_strong(none, signal_number);
  if (wake_ends[1] >= 0) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_ends[1], &byte, 1);
    errno = saved;
  }
}

}  // namespace

void watch_interrupts() {
  received_signal = 0;
  if (wake_ends[0] < 0 && ::pipe2(wake_ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_ends[0] = wake_ends[1] = -1;
  }
  char drained[64];
  while (wake_ends[0] >= 0 && ::read(wake_ends[0], drained, sizeof drained) > 0) {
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

int interrupt_wake_descriptor() { return wake_ends[0]; }

}  // namespace startoffset
