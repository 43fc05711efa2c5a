// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The batch program's command line:
//   startoffset-batch [-r] [-o TEXT] [-j N] [-n] [--no-sync] [-f csv|jsonl] [-q]
//                     [--shard K/N] [--from FILE [-0]]
//                     [--output FILE | --output-stem STEM [--run-id ID]] [--] [DIR...]
//   startoffset-batch --merge OUTDIR --shards N [--run-id ID] [--output FILE] [-q]
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "batch/row_format.h"

namespace startoffset {

inline constexpr std::uint32_t max_jobs = 1024;

struct BatchOptions {
  bool recursive = false;
  std::string offset_text;            // as given; empty means 0
  std::optional<std::uint32_t> jobs;  // nothing: the number of cores
  bool dry_run = false;
  // False: the files written are not synced to the disk (a power loss may
  // leave one empty); true: a row says ok once its file is on the disk.
  bool sync = true;
  RowFormat format = RowFormat::csv;
  bool quiet = false;  // no progress line and no summary
  // Only the directories whose shard key hashes to `index` modulo `count`
  // (batch/shard_key.h).
  std::uint64_t shard_index = 0;
  std::uint64_t shard_count = 1;
  // A list of directories read after the arguments, one a line (or ended
  // by NUL with `null_separated`); "-" is standard input.
  std::optional<std::string> list_file;
  bool null_separated = false;
  // The file the rows go to in place of standard output, replaced whole
  // as startoffset.txt is: FILE of --output, or STEM of --output-stem
  // with the format's extension (STEM.csv, STEM.jsonl).
  std::optional<std::string> output_file;
  // With --output-stem: STEM.done, the part's marker, written only when
  // the run ended whole (batch/part_marker.h).
  std::optional<std::string> marker_file;
  // The run's identity, in the marker (empty: none given); for --merge,
  // the one every part must carry.
  std::string run_id;
  std::vector<std::string> directories;
  // --merge OUTDIR --shards N: the parts part-0 to part-(N-1) in OUTDIR
  // checked and joined into one report (batch/merge.h).
  std::string merge_directory;
  std::uint64_t merge_shards = 0;
};

// The longest run id, and whether a text is one: 1 to that many bytes of
// ASCII letters, digits, '.', '_' and '-'.
inline constexpr std::size_t max_run_id = 64;
bool is_run_id(std::string_view text);

enum class CommandAction { run, merge, help, version, usage_error };

struct ParsedCommandLine {
  CommandAction action = CommandAction::run;
  BatchOptions options;
  std::string error;  // for usage_error: what was wrong, one line
};

// Reads the arguments after the program's path. Options may stand before,
// between and after the directories; "--" ends them (what follows is a
// directory even when it begins with "-"). A long option's value is the
// next argument or follows "=" ("--jobs=4"); a short one's is the rest of
// its argument or the next one ("-j4", "-j 4"). Short switches combine
// ("-rn", "-rnj4"). When an option repeats, the last one counts; --output
// and --output-stem name one file and may not both be given. "--help"
// or "-h" anywhere before "--" asks for the help, "--version" or "-V" for
// the version, whatever else stands there.
ParsedCommandLine parse_command_line(std::span<const char* const> arguments);

// The usage lines (a run's, a merge's) and the help text.
std::string usage_line();
std::string merge_usage_line();
std::string help_text();

}  // namespace startoffset
