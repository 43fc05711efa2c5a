// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <pthread.h>

#include <cstdlib>

#include "platform/thread_slot.h"

namespace startoffset {
namespace {

void delete_value(void* value) { delete static_cast<ThreadValue*>(value); }

}  // namespace

ThreadSlot::ThreadSlot() {
  pthread_key_t key;
  // Keys run out only after hundreds of kinds; the program makes a few.
  if (pthread_key_create(&key, delete_value) != 0) std::abort();
  key_ = static_cast<std::uintptr_t>(key);
}

ThreadValue* ThreadSlot::get() const noexcept {
  return static_cast<ThreadValue*>(pthread_getspecific(static_cast<pthread_key_t>(key_)));
}

void ThreadSlot::set(ThreadValue* value) const noexcept {
  if (pthread_setspecific(static_cast<pthread_key_t>(key_), value) != 0) std::abort();
}

}  // namespace startoffset
