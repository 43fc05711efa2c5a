// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The merge of a run's shards (--merge OUTDIR --shards N): the parts
// part-0 to part-(N-1) in OUTDIR, each part-K.csv or part-K.jsonl with its
// marker part-K.done (batch/part_marker.h), checked and joined into one
// report in the order of the shards, one CSV header at its top.
//
// OUTDIR must be the user's own and writable by nobody else
// (files/owned_directory.h): else another user could have put or swapped a
// part before the merge. A part counts only when it is whole: its marker
// there, of shard K/N, of the run asked for (--run-id; without it, of the
// same run as every other part), of the same options as every other part,
// its bytes those the marker counted and hashed and its rows as many; no
// directory in two parts, and no part beyond the N shards (left by an
// earlier run with more shards). Every fault found is said, one line each,
// "startoffset-batch: merge: shard K: REASON", and then nothing is
// written: status 1. Otherwise the report goes to FILE (replaced whole) or
// standard output, with a summary line on standard error: status 0, or 1
// when a part's own run ended 1 (rows that failed; they are in the report).
#pragma once

#include "batch/batch_options.h"
#include "batch/batch_services.h"

namespace startoffset {

int merge_parts(const BatchOptions& options, const BatchServices& services);

}  // namespace startoffset
