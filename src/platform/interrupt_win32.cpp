// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <windows.h>

#include <atomic>

#include "platform/interrupt.h"

namespace startoffset {
namespace {

constexpr int interrupt_number = 2;   // as SIGINT
constexpr int terminate_number = 15;  // as SIGTERM

std::atomic<int> received_signal{0};
std::atomic<bool> break_seen{false};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI note_event(DWORD event) {
  int number = 0;
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      // A second Ctrl-C ends the process as it would have without us.
      if (break_seen.exchange(true)) return FALSE;
      number = interrupt_number;
      break;
    default:  // the console's close, a logoff or a shutdown
      number = terminate_number;
      break;
  }
  int none = 0;
  received_signal.compare_exchange_strong(none, number);
  if (number == terminate_number) {
    // The system ends the process when this returns: give the main thread
    // the time it needs to finish the directories in flight (the system
    // allows a few seconds at most).
    Sleep(5000);
  }
  return TRUE;
}

}  // namespace

void watch_interrupts() {
  received_signal = 0;
  break_seen = false;
  static const bool registered = SetConsoleCtrlHandler(note_event, TRUE) != 0;
  static_cast<void>(registered);
}

int interrupt_signal() { return received_signal.load(); }

}  // namespace startoffset
