// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include <windows.h>

#include <cstdlib>

#include "platform/thread_slot.h"

namespace startoffset {
namespace {

// Called with the thread's value as the thread ends (and never with null).
void NTAPI delete_value(void* value) { delete static_cast<ThreadValue*>(value); }

}  // namespace

ThreadSlot::ThreadSlot() {
  const DWORD index = FlsAlloc(delete_value);
  if (index == FLS_OUT_OF_INDEXES) std::abort();
  key_ = index;
}

ThreadValue* ThreadSlot::get() const noexcept {
  return static_cast<ThreadValue*>(FlsGetValue(static_cast<DWORD>(key_)));
}

void ThreadSlot::set(ThreadValue* value) const noexcept {
  if (FlsSetValue(static_cast<DWORD>(key_), value) == 0) std::abort();
}

}  // namespace startoffset
