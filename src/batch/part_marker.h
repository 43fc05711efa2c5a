// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The marker of a part: STEM.done beside STEM.csv (or STEM.jsonl), written
// only once the run that wrote the part ended whole (not interrupted,
// every row written and the part in place on the disk), and removed
// before such a run starts. It names the run and the part it vouches for,
// so that a merge can tell a whole part of this run from one that was cut
// short, left from an earlier run, copied over another or made with other
// options. Text, one "key value" line each, in this order:
//
//   startoffset-batch-part 1
//   run ID                  (the --run-id; empty when none was given)
//   shard K/N
//   options TEXT            (everything that changes the rows)
//   rows R
//   bytes B                 (of the part)
//   fnv1a64 HEX             (of the part's bytes, 16 lowercase digits)
//   status S                (the run's exit status: 0, or 1 when rows failed)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "batch/batch_options.h"

namespace startoffset {

struct PartMarker {
  std::string run_id;
  std::uint64_t shard_index = 0;
  std::uint64_t shard_count = 1;
  std::string options;
  std::uint64_t rows = 0;
  std::uint64_t bytes = 0;
  std::uint64_t hash = 0;
  int status = 0;
};

std::string marker_text(const PartMarker& marker);

// The marker that `text` holds; nothing when it is not one (a line
// missing, unknown, repeated or out of order, a number that is none).
std::optional<PartMarker> read_marker(std::string_view text);

// The options of a run that change its rows, as one line: the format, the
// offset as given, -r, -n, --no-sync, -0, the list's name and the DIR
// arguments, each value with its spaces, '%' and control bytes written as
// %XX. Two runs over the same tree with the same text give the same rows.
std::string row_options_text(const BatchOptions& options);

}  // namespace startoffset
