// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// How many processors the process may run on.
#pragma once

namespace startoffset {

// The processors in the process's affinity mask (as taskset or a job's CPU
// set limits it), or, where the system does not say, those the machine
// has; at least 1.
unsigned usable_processor_count();

}  // namespace startoffset
