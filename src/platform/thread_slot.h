// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A value of one kind for each thread, destroyed when its thread ends.
//
// The system keeps each thread's pointer and hands it back to be deleted at
// the thread's end, so that nothing of the value lives in the compiler's own
// thread storage: on Windows that storage can be freed before the
// destructors of its objects run, and a thread's end then crashes.
#pragma once

#include <cstdint>

namespace startoffset {

// What a slot holds; deleted through this base when its thread ends.
class ThreadValue {
 public:
  virtual ~ThreadValue() = default;
};

class ThreadSlot {
 public:
  // The slot is the process's for its whole life: it is never given back,
  // so a ThreadSlot is made once (a function's static) for each kind.
  ThreadSlot();
  // This thread's value, or null before the thread set one.
  ThreadValue* get() const noexcept;
  // Gives `value` to this thread's slot, which deletes it at the thread's
  // end (a thread sets its value once).
  void set(ThreadValue* value) const noexcept;

 private:
  std::uintptr_t key_ = 0;
};

// This thread's value of kind T, made on first use.
template <typename T>
T& this_thread_value(const ThreadSlot& slot) {
  ThreadValue* value = slot.get();
  if (value == nullptr) {
    value = new T();
    slot.set(value);
  }
  return static_cast<T&>(*value);
}

}  // namespace startoffset
