// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/merge.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/batch_services.h"
#include "batch/part_marker.h"
#include "batch/row_format.h"
#include "batch/shard_key.h"
#include "files/directory_files.h"
#include "files/owned_directory.h"
#include "run/exit_status.h"

namespace startoffset {
namespace {

// How many doubled directories are named for one part; the rest counted.
constexpr std::size_t doubles_named = 10;

// Faults are gathered here instead of being written at once: run() goes on checking after one is
// found, then writes them all together, sorted by shard.
struct Fault {
  std::uint64_t shard;
  std::string reason;
};

// A part read whole, with its marker.
struct Part {
  std::uint64_t shard = 0;
  RowFormat format = RowFormat::csv;
  std::string name;
  // The views in `directories` point into this string, so it must not change or move once they are
  // taken. They are taken in check_rows(), after the last part has been added to parts_.
  std::string bytes;
  PartMarker marker;
  // The directory field of each row, as the part spells it.
  std::vector<std::string_view> directories;
  // Set by read_part() when marker and rows have both been read, and cleared by each check that
  // fails. find_doubles() skips a part without it, since its directories may be missing or
  // incomplete.
  bool whole = false;
};

std::string part_name(std::uint64_t shard, std::string_view extension) {
  return "part-" + std::to_string(shard) + "." + std::string(extension);
}

// The shard of a name "part-K.EXTENSION" (K in decimal, no leading zero);
// nothing for any other name.
std::optional<std::uint64_t> part_shard(std::string_view name) {
  // Example: "part-12.csv" gives 12, while "part-.csv" (no digits) and "part-3." (no extension)
  // give nothing. The first dot ends the number, so "part-3.csv.old" still belongs to shard 3.
  if (!name.starts_with("part-")) return std::nullopt;
  name.remove_prefix(5);
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
  const std::string_view digits = name.substr(0, dot);
  // Zero itself passes, but "part-03.csv" does not: part_name() would never build that name, so
  // read_part() would never look for it.
  if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
  std::uint64_t shard = 0;
  const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), shard);
  // from_chars stops at the first byte that is no digit, so "3x" is caught by the position of
  // `stop`; a number too large for 64 bits is caught by the error.
  if (error != std::errc() || stop != digits.data() + digits.size()) return std::nullopt;
  return shard;
}

// The directory fields of the rows of a CSV part after its header (RFC
// 4180: a quoted field may hold commas and line ends); false when the
// bytes end inside a row.
bool csv_directories(std::string_view rows, std::vector<std::string_view>& directories) {
  std::size_t start = 0;
  while (start < rows.size()) {
    bool quoted = false;
    std::optional<std::size_t> field_end;
    std::size_t at = start;
    for (; at < rows.size(); ++at) {
      const char c = rows[at];
      if (c == '"') {
        // A quote doubled inside a quoted field flips this twice and leaves it as it was, so
        // escaped quotes need no case of their own.
        quoted = !quoted;
      } else if (!quoted && c == ',' && !field_end) {
        field_end = at;
      } else if (!quoted && c == '\n') {
        break;
      }
    }
    // Reaching the end here means the last row has no line end or a quote was never closed. A row
    // without an unquoted comma is refused too. Rows `"a,b",1` and `c,2`, each with its line end,
    // give the fields `"a,b"` (with its quotes) and `c`.
    if (at == rows.size() || !field_end) return false;
    directories.push_back(rows.substr(start, *field_end - start));
    start = at + 1;
  }
  return true;
}

// The same for JSON Lines: each line an object whose first member is the
// directory, as its escaped string.
bool jsonl_directories(std::string_view rows, std::vector<std::string_view>& directories) {
  // The match is byte for byte, without spaces, so a line with the same members in another order
  // or spacing is refused. What follows the directory's string is not looked at.
  static const std::string opening = "{\"" + std::string(row_columns[0]) + "\":\"";
  std::size_t start = 0;
  while (start < rows.size()) {
    const std::size_t end = rows.find('\n', start);
    if (end == std::string_view::npos) return false;
    const std::string_view line = rows.substr(start, end - start);
    if (!line.starts_with(opening)) return false;
    std::size_t at = opening.size();
    while (at < line.size() && line[at] != '"') at += line[at] == '\\' ? 2 : 1;
    // A backslash steps over two bytes, so an escaped quote does not end the string. A backslash
    // at the very end of the line takes `at` one past its size, hence >= and not ==.
    if (at >= line.size()) return false;
    directories.push_back(line.substr(opening.size(), at - opening.size()));
    start = end + 1;
  }
  return true;
}

// One merge, run once: the parts are read, then checked, then written. parts_ and faults_ carry
// the state between the steps, and the output is touched only when faults_ has stayed empty.
class Merge {
 public:
  Merge(const BatchOptions& options, const BatchServices& services)
      : options_(options), services_(services) {}

  int run() {
    const OwnedDirectory owned = services_.open_owned_directory(options_.merge_directory);
    if (!owned.directory) {
      services_.write_error_line(std::string(program_name) +
                                 ": merge: " + options_.merge_directory + ": " + owned.problem);
      return exit_failure;
    }
    DirectoryFiles files(owned.directory, Durability::each_file, nullptr, NameCase::exact);
    std::set<std::string> names;
    for (const DirectoryEntry& entry : owned.entries) {
      // A subdirectory with the name of a part does not count, so that part is then reported as
      // missing.
      if (!entry.is_directory) names.insert(entry.name);
    }
    for (const std::string& name : names) {
      const std::optional<std::uint64_t> shard = part_shard(name);
      // Shards count from 0: in a merge of 4, "part-3.csv" belongs and "part-4.csv" is a fault. A
      // leftover marker such as "part-4.done" gets its own line.
      if (shard && *shard >= options_.merge_shards) {
        fault(*shard, name + " is beyond the " + std::to_string(options_.merge_shards) +
                          " shards of this merge (left by an earlier run?)");
      }
    }
    // Going up by shard puts parts_ in shard order, which both the order of the rows in the report
    // and the choice of the first shard in a tie depend on.
    for (std::uint64_t shard = 0; shard < options_.merge_shards; ++shard) {
      read_part(files, names, shard);
    }
    // Must come before find_doubles(), which works on the directories that this step fills in.
    check_parts();
    find_doubles();
    if (!faults_.empty()) {
      // Stable, so that the faults of one shard stay in the order in which the checks found them.
      std::stable_sort(faults_.begin(), faults_.end(),
                       [](const Fault& a, const Fault& b) { return a.shard < b.shard; });
      for (const Fault& found : faults_) {
        services_.write_error_line(std::string(program_name) + ": merge: shard " +
                                   std::to_string(found.shard) + ": " + found.reason);
      }
      return exit_failure;
    }
    // With no fault, parts_ holds a whole part for each shard: each early return of read_part()
    // leaves a fault behind.
    return write_report();
  }

 private:
  void fault(std::uint64_t shard, std::string reason) {
    faults_.push_back(Fault{shard, std::move(reason)});
  }

  // The whole bytes of a file of OUTDIR; nothing, with the fault said,
  // when it cannot be read.
  std::optional<std::string> read_file(DirectoryFiles& files, std::uint64_t shard,
                                       const std::string& name) {
    const std::optional<FileHandle> file = files.open_for_reading(name.c_str());
    if (!file) {
      fault(shard, "cannot read " + name + ": " + files.last_error());
      return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
      // Zero is the end of the file and a negative count a failure; in that case the bytes read so
      // far are dropped, so that a partial read is never taken for the part.
      const std::ptrdiff_t got = files.read(*file, buffer, sizeof buffer);
      if (got == 0) break;
      if (got < 0) {
        fault(shard, "cannot read " + name + ": " + files.last_error());
        files.close(*file);
        return std::nullopt;
      }
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    files.close(*file);
    return bytes;
  }

  // Stops at the shard's first fault, and adds the part to parts_ only when both its files were
  // read. The later checks therefore see no entry for a shard that failed here.
  void read_part(DirectoryFiles& files, const std::set<std::string>& names, std::uint64_t shard) {
    Part part;
    part.shard = shard;
    std::vector<RowFormat> found;
    for (const RowFormatEntry& format : row_formats) {
      if (names.contains(part_name(shard, format.extension))) found.push_back(format.format);
    }
    const std::string marker_name = part_name(shard, "done");
    if (found.empty()) {
      fault(shard, "part-" + std::to_string(shard) + ".csv or part-" + std::to_string(shard) +
                       ".jsonl missing");
      return;
    }
    // Neither file is preferred: the rows of one of them would be left out of the report without a
    // word.
    if (found.size() > 1) {
      fault(shard, "more than one part: part-" + std::to_string(shard) + ".csv and part-" +
                       std::to_string(shard) + ".jsonl");
      return;
    }
    part.format = found[0];
    part.name = part_name(shard, row_format_entry(part.format).extension);
    if (!names.contains(marker_name)) {
      fault(shard, marker_name +
                       " missing: the shard's run did not end whole (not run, "
                       "cancelled, timed out or failed)");
      return;
    }
    std::optional<std::string> marker_bytes = read_file(files, shard, marker_name);
    // read_file() has already recorded why, so nothing is added here.
    if (!marker_bytes) return;
    const std::optional<PartMarker> marker = read_marker(*marker_bytes);
    if (!marker) {
      fault(shard, marker_name + " is not a part's marker");
      return;
    }
    part.marker = *marker;
    std::optional<std::string> bytes = read_file(files, shard, part.name);
    if (!bytes) return;
    part.bytes = std::move(*bytes);
    part.whole = true;
    parts_.push_back(std::move(part));
  }

  // What most parts' markers say (of a tie, the first shard's): the one
  // the others are held to, so that the odd part out is the one named.
  template <typename Field>
  const Part* most_common(Field field) const {
    const Part* chosen = nullptr;
    std::size_t most = 0;
    for (const Part& candidate : parts_) {
      const auto count = static_cast<std::size_t>(
          std::count_if(parts_.begin(), parts_.end(),
                        [&](const Part& part) { return field(part) == field(candidate); }));
      // Strictly greater, so the earliest candidate wins a tie. With run ids a, b, b the part of
      // shard 1 is chosen and shard 0 is the odd one; with a, b it is shard 0's. The result is
      // null only when parts_ is empty.
      if (count > most) {
        most = count;
        chosen = &candidate;
      }
    }
    return chosen;
  }

  // Each part against its marker, and the markers against each other.
  void check_parts() {
    // These point into parts_, which must not grow while they are used. Both are null when no part
    // was read, but then the loop below has no turn and never follows them.
    const Part* run = most_common([](const Part& part) { return part.marker.run_id; });
    const Part* options = most_common([](const Part& part) { return part.marker.options; });
    for (Part& part : parts_) {
      const PartMarker& marker = part.marker;
      const std::uint64_t shard = part.shard;
      const std::string marker_name = part_name(shard, "done");
      // Records the fault without ending the checks, so one part can be refused for several
      // reasons in a single merge.
      const auto refuse = [&](std::string reason) {
        fault(shard, std::move(reason));
        part.whole = false;
      };
      if (marker.shard_index != shard || marker.shard_count != options_.merge_shards) {
        refuse(marker_name + " is the marker of shard " + std::to_string(marker.shard_index) + "/" +
               std::to_string(marker.shard_count) + ", not " + std::to_string(shard) + "/" +
               std::to_string(options_.merge_shards));
      }
      // A run id that was asked for decides alone, even against what most parts say; the most
      // common one counts only when none was given.
      if (!options_.run_id.empty()) {
        if (marker.run_id != options_.run_id) {
          refuse("of run '" + marker.run_id + "', not of run '" + options_.run_id + "'");
        }
      } else if (marker.run_id != run->marker.run_id) {
        refuse("of run '" + marker.run_id + "', where shard " + std::to_string(run->shard) +
               " is of run '" + run->marker.run_id + "'");
      }
      if (marker.options != options->marker.options) {
        refuse("made with other options than shard " + std::to_string(options->shard) + ": '" +
               marker.options + "', not '" + options->marker.options + "'");
      }
      // Status 1 is let through: it marks a run in which rows failed, and write_report() passes it
      // on in the summary and the exit status.
      if (marker.status != 0 && marker.status != 1) {
        refuse(marker_name + " says status " + std::to_string(marker.status));
      }
      // The size goes first because it gives the clearer reason for a part cut short. The rows are
      // parsed only once size and hash both agree with the marker.
      if (part.bytes.size() != marker.bytes) {
        refuse(part.name + " holds " + std::to_string(part.bytes.size()) +
               " bytes where its marker counted " + std::to_string(marker.bytes) +
               " (cut short or written after the shard ended)");
      } else if (fnv1a64(part.bytes) != marker.hash) {
        refuse(part.name + " is not the part its marker vouches for (other bytes)");
      } else {
        check_rows(part);
      }
    }
  }

  void check_rows(Part& part) {
    std::string_view rows = part.bytes;
    const std::string_view header = row_format_entry(part.format).header;
    if (!rows.starts_with(header)) {
      fault(part.shard, part.name + " does not begin with the header of its rows");
      part.whole = false;
      return;
    }
    rows.remove_prefix(header.size());
    const bool read = part.format == RowFormat::csv ? csv_directories(rows, part.directories)
                                                    : jsonl_directories(rows, part.directories);
    if (!read) {
      fault(part.shard, part.name + " holds something other than whole rows");
      part.whole = false;
    } else if (part.directories.size() != part.marker.rows) {
      fault(part.shard, part.name + " holds " + std::to_string(part.directories.size()) +
                            " rows where its marker counted " + std::to_string(part.marker.rows));
      part.whole = false;
    }
    // The format of the rows is among the options, which every part
    // shares: the name must agree with it.
    const std::string format_option = "-f " + std::string(row_format_name(part.format)) + " ";
    // The space at the end of `format_option` closes the format's name, so that a longer name
    // beginning the same way does not match.
    if (!part.marker.options.starts_with(format_option)) {
      fault(part.shard, part.name + " is named for other rows than its marker's ('" +
                            part.marker.options + "')");
      part.whole = false;
    }
  }

  // A directory in two parts: a part copied over another, or a run whose
  // shards did not split the same directories.
  void find_doubles() {
    // Directories are compared as the parts spell them, without undoing quotes or escapes. The
    // keys are views into the parts' bytes.
    std::map<std::string_view, std::uint64_t> first_shard;
    for (const Part& part : parts_) {
      if (!part.whole) continue;
      std::size_t doubles = 0;
      for (const std::string_view directory : part.directories) {
        const auto [at, added] = first_shard.emplace(directory, part.shard);
        // emplace() keeps the shard that came first, and later parts are reported against it. A
        // directory repeated within one part is no fault.
        if (added || at->second == part.shard) continue;
        if (++doubles <= doubles_named) {
          fault(part.shard, "directory " + std::string(directory) + " also in shard " +
                                std::to_string(at->second));
        }
      }
      // With 13 doubles in a part, 10 are named and this line says "3 more".
      if (doubles > doubles_named) {
        fault(part.shard, std::to_string(doubles - doubles_named) + " more directories also in " +
                              "other shards");
      }
    }
  }

  int write_report() {
    std::size_t rows = 0;
    std::vector<std::uint64_t> failed;
    for (const Part& part : parts_) {
      rows += part.directories.size();
      if (part.marker.status != 0) failed.push_back(part.shard);
    }
    if (!put_report()) return exit_failure;
    if (!options_.quiet) {
      std::string summary = std::string(program_name) + ": merged " +
                            std::to_string(parts_.size()) + " parts, " + std::to_string(rows) +
                            " rows";
      for (std::size_t i = 0; i < failed.size(); ++i) {
        // Failed shards 1 and 4 read "; rows failed in shards 1, 4"; a single one takes the
        // singular.
        summary +=
            i == 0 ? (failed.size() > 1 ? "; rows failed in shards " : "; rows failed in shard ")
                   : ", ";
        summary += std::to_string(failed[i]);
      }
      services_.write_error_line(summary);
    }
    // The report has been written in full by now; failure here only says that some rows in it
    // failed.
    return failed.empty() ? exit_success : exit_failure;
  }

  // The report, one header and then each part's rows as they stand (no
  // copy of them all): to the file of --output, replaced whole, or to
  // standard output. False, with the reason said, when it cannot all be
  // written.
  bool put_report() {
    // The first part's header fits them all: check_rows() ties each part's format to its marker's
    // options, and check_parts() has found those options equal.
    const std::string_view header = row_format_entry(parts_.front().format).header;
    std::vector<std::string_view> pieces = {header};
    // Each part is known to begin with the header, so cutting off its length leaves exactly the
    // rows.
    for (const Part& part : parts_)
      pieces.push_back(std::string_view(part.bytes).substr(header.size()));
    if (!options_.output_file) {
      // Stops at the first piece that fails; what was already written to standard output stays
      // there. An empty piece counts as written.
      if (std::ranges::all_of(pieces, [this](std::string_view piece) {
            return piece.empty() || services_.write_output(piece);
          })) {
        return true;
      }
      services_.write_error_line(std::string(program_name) +
                                 ": cannot write the rows: " + services_.output_error());
      return false;
    }
    // Needed only on this path: output_files must be set whenever an output file is given.
    FileSystem& files = *services_.output_files;
    const bool written = write_whole_file(files, options_.output_file->c_str(), pieces);
    if (!written) {
      services_.write_error_line(std::string(program_name) + ": cannot write " +
                                 *options_.output_file + ": " + files.last_error());
    }
    return written;
  }

  // Held by reference, so both must outlive the merge.
  const BatchOptions& options_;
  const BatchServices& services_;
  std::vector<Part> parts_;
  std::vector<Fault> faults_;
};

}  // namespace

int merge_parts(const BatchOptions& options, const BatchServices& services) {
  return Merge(options, services).run();
}

}  // namespace startoffset
