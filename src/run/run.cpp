// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "run/run.h"

#include <cstdint>

#include "console/console_device.h"
#include "files/directory_files.h"
#include "output/number_format.h"
#include "output/print.h"
#include "run/command_line.h"
#include "run/exit_status.h"

namespace startoffset {
namespace {

// Every file of the run is read or written on this channel, one at a time.
constexpr std::int32_t file_channel = 1;

// The print flags of the run's items: the reserved bit on each, with a move
// to the next zone, the line end, or nothing after the item.
constexpr PrintFlags then_next_zone = print_flag_zone | print_flag_reserved;
constexpr PrintFlags then_line_end = print_flag_line_end | print_flag_reserved;
constexpr PrintFlags then_nothing = print_flag_reserved;

}  // namespace

// A parameter file open on the file channel: each read is an input
// statement of one item, as the file's layout has it. A missing or short
// file leaves its values at 0; what it lacked is counted, not reported.
class StartOffsetRun::ParameterFile {
 public:
  ParameterFile(ChannelTable& channels, ItemReader& reader, const char* name, std::string path)
      : channels_(channels), reader_(reader) {
    report_.name = name;
    report_.path = std::move(path);
    report_.opened =
        channels_.open_channel(report_.path, ChannelMode::input, file_channel) == StatusCode::ok;
    if (!report_.opened) {
      report_.error = channels_.last_channel_error();
      report_.missing = channels_.last_open_found_nothing();
    }
  }

  void read(std::int32_t& variable) {
    reader_.begin_input(file_channel);
    reader_.read_int32(variable);
    count_item();
  }
  void read(float& variable) {
    reader_.begin_input(file_channel);
    reader_.read_float32(variable);
    count_item();
  }

  ParameterFileReport close() {
    if (channels_.channel_read_failed(file_channel)) {
      report_.read_failed = true;
      report_.error = channels_.last_channel_error();
    }
    channels_.close_channel(file_channel);
    return std::move(report_);
  }

 private:
  void count_item() {
    ++report_.items_wanted;
    if (!ended_ && !reader_.state().item_at_end) {
      ++report_.items_read;
    } else {
      ended_ = true;
    }
  }

  ChannelTable& channels_;
  ItemReader& reader_;
  ParameterFileReport report_;
  bool ended_ = false;
};

StartOffsetRun::StartOffsetRun(FileSystem& files, ConsoleDevice& console,
                               std::string_view directory)
    : channels_(files, console),
      reader_(channels_),
      directory_(directory),
      console_shown_(console.shows_bytes()) {}

std::string StartOffsetRun::path_of(std::string_view name) const {
  if (directory_.empty() || directory_ == ".") return std::string(name);
  std::string path = directory_;
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

StartOffsetRun::ParameterFile StartOffsetRun::open_parameter_file(const char* name) {
  return {channels_, reader_, name, path_of(name)};
}

// "fft.txt": an integer that is not used, then the clock reading.
void StartOffsetRun::read_fft_file(RunRecord& record) {
  ParameterFile file = open_parameter_file(fft_file_name);
  file.read(record.fft_head);
  file.read(record.fft_stamp);
  record.fft = file.close();
}

// "sr.txt": the rate, the block size and the block count.
void StartOffsetRun::read_sr_file(RunRecord& record) {
  ParameterFile file = open_parameter_file(sr_file_name);
  file.read(record.sr_rate);
  file.read(record.sr_size);
  file.read(record.sr_count);
  record.sr = file.close();
}

// Span, clock reading (as read), mark and start offset in print zones, then
// the line end; the line has gone out when this returns. The start offset's
// text is made once: the console line shows it as print_float32 would, and
// "startoffset.txt" holds it without its leading blank. A console that
// shows nothing (the batch's run of one directory) gets no line: the
// texts alone are what the caller keeps.
void StartOffsetRun::print_console_line(RunRecord& record) {
  const std::string span_text = float32_to_text(record.result.span);
  const std::string clock_text = float32_to_text(record.fft_stamp);
  const std::string mark_text = float32_to_text(record.result.mark);
  const std::string start_offset_text = float32_to_text(record.result.start_offset);
  if (console_shown_) {
    print_text(channels_, 0, span_text, then_next_zone);
    print_text(channels_, 0, clock_text, then_next_zone);
    print_text(channels_, 0, mark_text, then_next_zone);
    print_text(channels_, 0, start_offset_text, then_line_end);
    channels_.finish_console();
  }
  record.span_text = trim_leading_blanks(span_text);
  record.clock_text = trim_leading_blanks(clock_text);
  record.mark_text = trim_leading_blanks(mark_text);
  record.output_text = trim_leading_blanks(start_offset_text);
}

// A pipeline must not go on with a stale or missing start offset while the
// run reports success: a file that cannot be created or written out is
// told to the caller, with the system's reason.
void StartOffsetRun::write_output_file(RunRecord& record) {
  if (channels_.open_channel(path_of(output_file_name), ChannelMode::output, file_channel) !=
      StatusCode::ok) {
    record.output_error = channels_.last_channel_error();
    return;
  }
  print_text(channels_, file_channel, record.output_text, then_nothing);
  if (channels_.close_channel(file_channel) != StatusCode::ok) {
    record.output_error = channels_.last_channel_error();
    return;
  }
  record.output_written = true;
}

RunRecord StartOffsetRun::run(std::string_view offset_text, OutputFile output) {
  RunRecord record;
  record.user_offset = offset_from_text(offset_text);
  read_fft_file(record);
  read_sr_file(record);
  record.result = compute_start_offset(record.fft_stamp, record.sr_rate, record.sr_size,
                                       record.sr_count, record.user_offset);
  print_console_line(record);
  if (output == OutputFile::write) write_output_file(record);
  return record;
}

int run_start_offset(StartOffsetRun& run, FileSystem& files, std::span<const char* const> arguments,
                     const ErrorLineWriter& write_error_line) {
  // Nothing here depends on the process locale: the number text is read and
  // written with "." by locale-free code, and bytes are never classified by
  // character type, so the locale is left alone (adopting it from the
  // environment costs a third of a run's instructions).
  const RunRecord record = run.run(command_text(arguments), OutputFile::write);
  // After the write: the new file's time is the file system's clock that
  // leftovers are judged by.
  if (files.remove_leftovers(output_file_name) > 0) {
    write_error_line(std::string("startoffset: ") + leftover_removed_text);
  }
  if (!record.output_written) {
    write_error_line(std::string("startoffset: cannot write ") + output_file_name + ": " +
                     record.output_error);
    return exit_failure;
  }
  return exit_success;
}

}  // namespace startoffset
