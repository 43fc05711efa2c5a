// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The run: the command-line offset, the two parameter files, the console
// line and "startoffset.txt", in that order.
//
// A StartOffsetRun owns everything a run keeps between its steps (the
// channel table, the input state, the console device's place): the tool
// makes one for the process, the run for one directory one per call, so
// runs on different threads share nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "channels/channels.h"
#include "input/item_reader.h"
#include "run/command_line.h"
#include "run/start_offset.h"

namespace startoffset {

class ConsoleDevice;
class FileSystem;

inline constexpr const char* fft_file_name = "fft.txt";
inline constexpr const char* sr_file_name = "sr.txt";
inline constexpr const char* output_file_name = "startoffset.txt";
// What a run says when it removed new files of "startoffset.txt" that an
// earlier run left behind (FileSystem::remove_leftovers).
inline constexpr const char* leftover_removed_text =
    "removed a leftover temporary from an interrupted run";

// What reading one parameter file found.
struct ParameterFileReport {
  const char* name = "";  // "fft.txt" or "sr.txt"
  std::string path;       // the name as opened (inside the run's directory)
  bool opened = false;
  // The open found nothing at the name.
  bool missing = false;
  // The input ended at a failed read, not at the end of the file.
  bool read_failed = false;
  // The system's reason when the open or a read failed.
  std::string error;
  // The items that began before the input ended, of those the run reads.
  std::size_t items_read = 0;
  std::size_t items_wanted = 0;
};

// The report of a file that gave every item the run reads.
inline ParameterFileReport whole_parameter_file(const char* name) {
  ParameterFileReport report;
  report.name = name;
  report.opened = true;
  return report;
}

// Everything one run read, computed and wrote.
struct RunRecord {
  float user_offset = 0.0F;
  std::int32_t fft_head = 0;  // read to keep the file's item order; not used
  float fft_stamp = 0.0F;
  float sr_rate = 0.0F;
  std::int32_t sr_size = 0;
  std::int32_t sr_count = 0;
  StartOffsetResult result{};
  ParameterFileReport fft;
  ParameterFileReport sr;
  // The text for "startoffset.txt": the start offset's text form without
  // its leading blank, no line end.
  std::string output_text;
  // Span, clock reading and mark as the console line shows them, each
  // without its leading blank (as output_text is for the start offset).
  std::string span_text;
  std::string clock_text;
  std::string mark_text;
  // Whether "startoffset.txt" was written whole; when not, the system's
  // reason. Untouched on a run that does not write it.
  bool output_written = false;
  std::string output_error;
};

enum class OutputFile { write, leave_alone };

class StartOffsetRun {
 public:
  // Files are named inside `directory` ("" or "." for the current one);
  // both `files` and `console` must outlive the run.
  StartOffsetRun(FileSystem& files, ConsoleDevice& console, std::string_view directory = "");

  // The run's steps in their order. `offset_text` is read as the tool reads
  // its joined command line.
  RunRecord run(std::string_view offset_text, OutputFile output);
  // Writes "startoffset.txt" after a run that left it alone.
  void write_output(RunRecord& record) { write_output_file(record); }

  ChannelTable& channels() noexcept { return channels_; }

 private:
  class ParameterFile;

  ParameterFile open_parameter_file(const char* name);
  void read_fft_file(RunRecord& record);
  void read_sr_file(RunRecord& record);
  void print_console_line(RunRecord& record);
  void write_output_file(RunRecord& record);
  std::string path_of(std::string_view name) const;

  ChannelTable channels_;
  ItemReader reader_;
  std::string directory_;
  bool console_shown_;
};

// The tool's run in `run`, the process's one StartOffsetRun, over `files`:
// removes the new files that interrupted runs left behind (a line on
// standard error says so), then runs with the joined arguments and writes
// "startoffset.txt". Returns the exit status: 0, or 1 when
// "startoffset.txt" could not be created or written out (a line on
// standard error says why).
int run_start_offset(StartOffsetRun& run, FileSystem& files, std::span<const char* const> arguments,
                     const ErrorLineWriter& write_error_line);

}  // namespace startoffset
