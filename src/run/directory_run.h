// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The tool's computation for one directory, as a value: what
// `startoffset TEXT` run in that directory computes and writes, without the
// console line. Each call has a run of its own (channel table, input state,
// console), so calls for different directories may run at once on many
// threads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/directory_files.h"
#include "run/run.h"

namespace startoffset {

// The status of a directory's row, made from a DirectoryRun's facts.
enum class DirectoryStatus {
  ok,       // the file was written (or would be, on a dry run); both parameter files whole
  warning,  // written, but a parameter file was missing, unreadable or short, a
            // leftover was removed, or the start offset is not finite
  error,    // "startoffset.txt" could not be written (on a dry run: would not
            // be, as far as can be told without writing), or the directory
            // could not be read
};

// What the run of one directory found, as facts: batch/row_format.h turns
// them into a row's status and detail.
struct DirectoryRun {
  // The directory could not be read (the system's reason): nothing was
  // run, and nothing below counts.
  std::optional<std::string> unreadable;
  // The four numbers of the console line, each in the text form that
  // "startoffset.txt" holds (no leading blank). `start_offset` is the
  // bytes "startoffset.txt" holds after the run (or would hold; on a failed
  // write, the bytes the run could not write).
  std::string span;
  std::string clock;
  std::string mark;
  std::string start_offset;
  // What reading each parameter file found; a whole file by default.
  ParameterFileReport fft = whole_parameter_file(fft_file_name);
  ParameterFileReport sr = whole_parameter_file(sr_file_name);
  // New files of "startoffset.txt" that an earlier, interrupted run left
  // behind were removed.
  bool leftover_removed = false;
  // The start offset is "nan", "-nan", "inf" or "-inf" (told by its text,
  // so that no floating-point step touches it); the file is written all
  // the same.
  bool start_offset_not_finite = false;
  // "startoffset.txt" already held exactly these bytes and was left as it
  // was.
  bool unchanged = false;
  // "startoffset.txt" could not be written, or made durable in place (on a
  // dry run: would not be written): the system's reason.
  std::optional<std::string> write_failure;
};

struct DirectoryRunOptions {
  // False: compute only; "startoffset.txt" is neither created nor changed.
  bool write_output = true;
  // True: a "startoffset.txt" that already holds exactly the bytes the run
  // would write is left as it is (same file, same modification time), and
  // the run says it is unchanged.
  bool keep_unchanged = false;
  // The directory, already open (as the walk below a root opens it); when
  // empty, the run opens the path itself.
  std::shared_ptr<const OpenDirectory> directory;
  // The directory was opened on the calling thread for this run and
  // nobody else lists it meanwhile: it is listed through its own handle.
  bool directory_is_own = false;
  // The directory's entries as its walk listed them: the run lists it no
  // more.
  std::shared_ptr<const std::vector<DirectoryEntry>> listing;
  // How "startoffset.txt" reaches the disk. With Durability::held, the new
  // file is added to `held` instead of being put in place: the row says
  // "written" for a file that its caller still has to place.
  Durability durability = Durability::each_file;
  std::vector<HeldReplacement>* held = nullptr;
};

// `directory` is a path ("" or "." for the current directory);
// `offset_text` is read as the tool reads its joined command line (empty
// means 0).
DirectoryRun run_in_directory(std::string_view directory, std::string_view offset_text,
                              const DirectoryRunOptions& options);

}  // namespace startoffset
