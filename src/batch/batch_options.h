// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The batch program's command line:
//   startoffset-batch [-r] [-o TEXT] [-j N] [-n] [--no-sync] [-f csv|jsonl] [-q]
//                     [--shard K/N] [--from FILE [-0]]
//                     [--output FILE | --output-stem STEM] [--] [DIR...]
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace startoffset {

enum class RowFormat { csv, jsonl };

// The row formats by name, the default first: the names --format takes,
// the ones its help and its refusal show, the extension of --output-stem,
// and the line that stands before the rows (with its LF; none for JSON
// Lines).
struct RowFormatName {
  RowFormat format;
  std::string_view name;
  std::string_view header;
};
inline constexpr RowFormatName row_formats[] = {
    {RowFormat::csv, "csv", "directory,span,clock,mark,start_offset,status,detail\n"},
    {RowFormat::jsonl, "jsonl", ""}};

// The entry of a format.
const RowFormatName& row_format_entry(RowFormat format);

// The name of a format: "csv", "jsonl".
inline std::string_view row_format_name(RowFormat format) { return row_format_entry(format).name; }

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
  // Only the directories whose position in the order of the rows is
  // `index` modulo `count`.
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
  std::vector<std::string> directories;
};

enum class CommandAction { run, help, version, usage_error };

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

// The usage line and the help text.
std::string usage_line();
std::string help_text();

}  // namespace startoffset
