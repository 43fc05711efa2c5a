// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The processor count behind usable_processor_count() on POSIX systems,
// with the call that reads the affinity mask passed in (used only by the
// POSIX platform files and their tests).
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <cstddef>

namespace startoffset {

// The system call that reads the process's affinity mask:
// ::sched_getaffinity, or a test's in its place (a machine of more than
// 1,024 processors cannot be had in a test).
using AffinityCall = int (*)(pid_t pid, std::size_t size, cpu_set_t* mask);

unsigned usable_processor_count(AffinityCall call);

}  // namespace startoffset
