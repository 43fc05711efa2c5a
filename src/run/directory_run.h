// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The tool's computation for one directory, as a value: what
// `startoffset TEXT` run in that directory computes and writes, without the
// console line. Each call has a run of its own (channel table, input state,
// console), so calls for different directories may run at once on many
// threads.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/directory_files.h"

namespace startoffset {

enum class DirectoryStatus {
  ok,       // the file was written (or would be, on a dry run); both parameter files whole
  warning,  // written, but a parameter file was missing, unreadable or short
  error,    // "startoffset.txt" could not be written (on a dry run: would not
            // be, as far as can be told without writing), or the directory
            // could not be read
};

struct DirectoryRun {
  // The four numbers of the console line.
  float span = 0.0F;
  float clock = 0.0F;
  float mark = 0.0F;
  float start_offset = 0.0F;
  // The bytes that "startoffset.txt" holds after the run (or would hold;
  // on an error, the bytes the run could not write): the start offset's
  // text.
  std::string output_text;
  // The other three numbers as texts of the same form; empty where the
  // run made none (the numbers are then written from the values).
  std::string span_text;
  std::string clock_text;
  std::string mark_text;
  DirectoryStatus status = DirectoryStatus::ok;
  // Empty for ok. For a warning, each problem as "FILE missing",
  // "FILE unreadable: REASON" or "FILE holds N of M items", joined by "; ",
  // "fft.txt" before "sr.txt":
  //   "fft.txt missing"                the open failed: nothing is there
  //   "sr.txt unreadable: Is a directory"   another failed open, or a
  //                                    failed read (REASON the system's)
  //   "sr.txt holds 2 of 3 items"      the input ended before item 3 began
  //                                    (an empty item, as of an empty
  //                                    line, counts as an item)
  //   "removed a leftover temporary from an interrupted run"
  //                                    a new file that an earlier run left
  //                                    behind was removed
  // "unchanged" (after any warnings) when the file was kept as it was.
  // For an error, "cannot write startoffset.txt: REASON", after any
  // warnings; or "cannot read directory: REASON" alone.
  std::string detail;
  // False when the directory could not be read: the numbers mean nothing.
  bool has_numbers = true;
};

struct DirectoryRunOptions {
  // False: compute only; "startoffset.txt" is neither created nor changed.
  bool write_output = true;
  // True: a "startoffset.txt" that already holds exactly the bytes the run
  // would write is left as it is (same file, same modification time), and
  // the detail says "unchanged".
  bool keep_unchanged = false;
  // The directory, already open (as the walk below a root opens it); when
  // empty, the run opens the path itself.
  std::shared_ptr<const OpenDirectory> directory;
  // The directory was opened on the calling thread for this run and
  // nobody else lists it meanwhile: it is listed through its own handle.
  bool directory_is_own = false;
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
