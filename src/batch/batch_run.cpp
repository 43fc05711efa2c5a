// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/batch_run.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "batch/batch_services.h"
#include "batch/directory_job.h"
#include "batch/directory_stream.h"
#include "batch/name_list.h"
#include "batch/open_file_plan.h"
#include "batch/ordered_pipeline.h"
#include "batch/part_marker.h"
#include "batch/progress_line.h"
#include "batch/row_format.h"
#include "batch/shard_key.h"
#include "files/directory_walk.h"
#include "run/exit_status.h"
#include "run/run.h"

namespace startoffset {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Rows are gathered into writes of about this size, and written at least
// this often while the run goes on.
constexpr std::size_t output_chunk = std::size_t{64} * 1024;
constexpr auto output_interval = milliseconds(200);

// Rows gathered for their target.
class RowWriter {
 public:
  RowWriter(const BatchServices& services, ProgressLine& progress, Clock::time_point start,
            const RowTarget& target)
      : services_(services), progress_(progress), last_write_(start), target_(target) {}

  std::string& buffer() { return buffer_; }
  bool failed() const { return failed_; }
  bool has_file() const { return target_.files != nullptr; }
  // Lets the file of --output go untouched: nothing was run.
  void abandon_file() const {
    if (target_.files != nullptr) target_.files->abandon(target_.file);
  }
  bool left_old() const { return left_old_; }
  // The bytes written to the file so far, and their hash.
  std::uint64_t file_bytes() const { return file_bytes_; }
  std::uint64_t file_hash() const { return file_hash_.value(); }

  // When the rows gathered are next written; nothing while none is.
  std::optional<Clock::time_point> due() const {
    if (buffer_.empty()) return std::nullopt;
    return last_write_ + output_interval;
  }

  void write_if_due(Clock::time_point now) {
    if (buffer_.size() >= output_chunk || now - last_write_ >= output_interval) write(now);
  }

  void write(Clock::time_point now) {
    last_write_ = now;
    if (buffer_.empty()) return;
    // After a failed write the rest of the rows is dropped.
    if (!failed_ && !put(buffer_)) failed_ = true;
    buffer_.clear();
  }

  // Puts the file of --output in place, or leaves the old one where the
  // rows could not all be written or the run was interrupted: a part cut
  // short by a signal never replaces a whole one (a task that a cluster
  // stopped, while another attempt finished the same part). What went
  // wrong, if anything.
  std::optional<std::string> finish_file(bool interrupted) {
    if (target_.files == nullptr) return std::nullopt;
    if (!target_.whole) {
      // A stream keeps what it took; a reader that stopped reading after
      // an interrupt is no failure to report beside the summary's.
      const bool closed = target_.files->close(target_.file);
      if (failed_) return interrupted ? std::nullopt : std::optional<std::string>(file_error_);
      if (closed) return std::nullopt;
      failed_ = true;
      return target_.files->last_error();
    }
    if (failed_ || interrupted) {
      target_.files->abandon(target_.file);
      left_old_ = true;
      return failed_ ? std::optional<std::string>(file_error_) : std::nullopt;
    }
    if (target_.files->close(target_.file)) return std::nullopt;
    // A new file that could not be put in place is removed: the old stays.
    failed_ = true;
    left_old_ = true;
    return target_.files->last_error();
  }

 private:
  bool put(std::string_view bytes) {
    if (target_.files == nullptr) {
      // Rows and the progress line may share one terminal.
      if (services_.output_is_terminal) progress_.clear();
      return services_.write_output(bytes);
    }
    if (target_.files->write(target_.file, bytes.data(), bytes.size()) == bytes.size()) {
      file_bytes_ += bytes.size();
      file_hash_.add(bytes);
      return true;
    }
    file_error_ = target_.files->last_error();
    return false;
  }

  const BatchServices& services_;
  ProgressLine& progress_;
  std::string buffer_;
  Clock::time_point last_write_;
  RowTarget target_;
  std::string file_error_;
  std::uint64_t file_bytes_ = 0;
  Fnv1a64 file_hash_;
  bool failed_ = false;
  bool left_old_ = false;
};

std::string seconds_text(Clock::duration elapsed) {
  char text[32];
  const double seconds = std::chrono::duration<double>(elapsed).count();
  const auto result = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 2);
  return std::string(text, result.ptr) + " s";
}

// One run of the program over its directories.
class BatchRun {
 public:
  BatchRun(const BatchOptions& options, const BatchServices& services, ListSource list,
           const RowTarget& target)
      : options_(options),
        services_(services),
        start_(services.now()),
        list_input_(std::move(list)),
        progress_(services, start_),
        writer_(services, progress_, start_, target),
        job_(options, services, target.files == nullptr && services.output_is_terminal) {
    if (list_input_) {
      names_.emplace([input = &list_input_](
                         char* buffer, std::size_t count) { return input->read(buffer, count); },
                     options.null_separated,
                     std::min(services.longest_path, NameList::name_bound));
    }
    source_.emplace(options.directories, names_ ? &*names_ : nullptr, options.recursive,
                    services.access, ShardChoice{options.shard_index, options.shard_count});
  }

  // Returns the exit status.
  int run() {
    std::uint32_t jobs =
        options_.jobs.value_or(std::clamp<std::uint32_t>(services_.cores, 1, max_jobs));
    own_tables_ = jobs > 1 && own_tables_work();
    // The list and the file of --output are open beside what the process
    // held as it started.
    const std::size_t in_use = services_.open_files_in_use + (list_input_ ? 1 : 0) +
                               (writer_.has_file() ? 1 : 0);
    // Fewer jobs where the open files allow too few (open_file_plan.h).
    const JobPlan job_plan = plan_jobs(services_.open_file_limit, in_use, jobs, options_.recursive,
                                       own_tables_, job_.synced_in_blocks());
    jobs = job_plan.jobs;
    const std::optional<OpenFilePlan>& plan = job_plan.files;
    if (jobs == 1) own_tables_ = false;
    if (!plan) {
      services_.write_error_line(
          std::string(program_name) + ": too few open files allowed (ulimit -n " +
          std::to_string(services_.open_file_limit) + ") for " +
          counted(jobs, "job", "jobs") + "; nothing was run");
      writer_.abandon_file();
      return exit_failure;
    }
    plan_ = *plan;
    limit_walk_open(plan_.walk);
    writer_.buffer() += row_format_entry(options_.format).header;
    if (jobs == 1) {
      run_here();
    } else {
      run_on_threads(jobs);
    }
    return finish();
  }

 private:
  // One job: the directories on this thread, a block at a time (one
  // directory when nothing is synced), the interrupt flag looked at before
  // each.
  void run_here() {
    const auto stop = [this] { return (signal_ = services_.interrupt_signal()) != 0; };
    std::vector<PendingDirectory> directories;
    std::vector<FinishedRow> rows;
    std::vector<PendingDirectory*> directory_pointers;
    std::vector<FinishedRow*> row_pointers;
    while (!stop()) {
      directories.clear();
      while (directories.size() < block_size()) {
        std::optional<PendingDirectory> directory = source_->next();
        if (!directory) break;
        directories.push_back(std::move(*directory));
      }
      if (directories.empty()) break;
      rows.assign(directories.size(), FinishedRow{});
      directory_pointers.clear();
      row_pointers.clear();
      for (std::size_t i = 0; i < directories.size(); ++i) {
        directory_pointers.push_back(&directories[i]);
        row_pointers.push_back(&rows[i]);
      }
      const std::size_t computed = job_.run_block(directory_pointers, row_pointers, stop);
      for (std::size_t i = 0; i < computed; ++i) take(rows[i]);
      const Clock::time_point now = services_.now();
      show_progress(now);
      writer_.write_if_due(now);
    }
  }

  // The most directories computed together: a block's new files are synced
  // at once, so that more of them share each sync (and a thread takes as
  // many as wait, up to this). Every directory of a block stays open until
  // the block is synced, so that a block takes no more than its share of
  // the files the process may hold open: under a low ulimit -n the blocks
  // are smaller, and no directory fails to open for them. A thread with a
  // table of open files of its own has the whole limit in it; threads that
  // share the process's table share the limit.
  std::size_t block_size() const { return plan_.block; }

  // Whether a thread is given a table of open files of its own: tried
  // once on a thread of its own before the run's threads start, so that
  // a system that refuses it (a container's filter of system calls) is
  // known and every thread is sized for the one table they share.
  bool own_tables_work() const {
    if (!services_.own_file_table) return false;
    bool given = false;
    try {
      std::thread probe =
          services_.start_thread([this, &given] { given = services_.own_file_table(); });
      if (!probe.joinable()) return false;
      probe.join();
    } catch (const std::system_error&) {
      return false;  // no thread to try it on: none of its own either
    }
    return given;
  }
  // The fewest a thread takes while more wait: blocks follow the work
  // (a share of what waits), so that the last directories of a run spread
  // over every thread, but a sync still has 32 directories to share it.
  std::size_t min_block_size() const { return std::min<std::size_t>(block_size(), 32); }

  // More jobs: a window of directories over threads of their own, of 256 a
  // job (8 of the largest blocks a thread), so that every thread has whole
  // blocks to take while a slow directory holds up the rows behind it.
  void run_on_threads(std::uint32_t jobs) {
    constexpr std::size_t chunk = 32;  // directories put into the window at once
    const std::size_t window = std::clamp<std::size_t>(256 * std::size_t{jobs}, 512, 65536);
    // The walk's listings are made ahead of it on threads of their own, one
    // for every two jobs (a listing costs less than a run).
    source_->list_ahead(
        WalkAhead{std::max<std::size_t>(1, (std::size_t{jobs} + 1) / 2), thread_starter()});
    OrderedPipeline pipeline(
        [this](std::span<PendingDirectory* const> directories, std::span<FinishedRow* const> rows,
               const std::function<bool()>& stop) {
          return job_.run_block(directories, rows, stop);
        },
        [this] { return services_.interrupt_signal() != 0; }, thread_starter(), jobs, window,
        min_block_size(), job_.synced_in_blocks() ? block_size() : 32);
    std::vector<PendingDirectory> directories;
    std::vector<FinishedRow> rows;
    bool source_done = false;
    for (;;) {
      if (signal_ == 0 && (signal_ = services_.interrupt_signal()) != 0) pipeline.drop_waiting();
      for (std::size_t room = pipeline.room(); signal_ == 0 && !source_done && room > 0;) {
        while (directories.size() < std::min(room, chunk)) {
          std::optional<PendingDirectory> directory = source_->next();
          if (!directory) {
            source_done = true;
            break;
          }
          directories.push_back(std::move(*directory));
        }
        room -= directories.size();
        pipeline.submit(directories);
      }
      rows.clear();
      const bool got_rows = pipeline.take_ready(rows);
      for (const FinishedRow& row : rows) take(row);
      const Clock::time_point now = services_.now();
      if ((source_done || signal_ != 0) && pipeline.empty()) break;
      show_progress(now);
      writer_.write_if_due(now);
      if (!got_rows) pipeline.wait(time_to_next_due(now), signal_ == 0);
    }
  }

  // Each thread keeps its open files in a table of its own where the
  // system can: threads that open and close files by the thousand then do
  // not wait for each other on the process's one table. Every directory is
  // then opened, run and closed on the thread that runs it: a directory
  // given by name is opened there; one that the walk found is opened
  // there again below its root (the walk hands on no handle of its own).
  ThreadStarter thread_starter() const {
    if (!own_tables_) return services_.start_thread;
    return [this](std::function<void()> body) {
      return services_.start_thread([this, body = std::move(body)] {
        services_.own_file_table();
        body();
      });
    };
  }

  // How long the rows gathered and the progress line may wait; nothing
  // when neither waits for a time.
  std::optional<Clock::duration> time_to_next_due(Clock::time_point now) const {
    std::optional<Clock::time_point> due = writer_.due();
    if (showing_progress()) {
      const Clock::time_point progress_due = progress_.due();
      if (!due || progress_due < *due) due = progress_due;
    }
    if (!due) return std::nullopt;
    return std::max<Clock::duration>(*due - now, Clock::duration::zero());
  }

  bool showing_progress() const { return services_.error_is_terminal && !options_.quiet; }

  void show_progress(Clock::time_point now) {
    if (showing_progress()) progress_.update(counts_, source_->total(), now);
  }

  void take(const FinishedRow& row) {
    ++counts_.done;
    if (row.status == DirectoryStatus::warning) ++counts_.warnings;
    if (row.status == DirectoryStatus::error) ++counts_.errors;
    writer_.buffer() += row.text;
  }

  int finish() {
    // An interrupt that ended the wait for the list, not seen by the loop.
    if (signal_ == 0 && names_ && names_->interrupted()) signal_ = services_.interrupt_signal();
    const Clock::time_point end = services_.now();
    writer_.write(end);
    const std::optional<std::string> file_error = writer_.finish_file(signal_ != 0);
    progress_.clear();
    if (file_error) {
      services_.write_error_line(std::string(program_name) + ": cannot write " +
                                 *options_.output_file + ": " + *file_error);
    }
    const bool list_failed = names_ && names_->failed();
    if (list_failed) {
      services_.write_error_line(std::string(program_name) + ": cannot read " +
                                 *options_.list_file + ": " + list_input_.error());
    }
    if (!options_.quiet) {
      std::string summary = std::string(program_name) + ": ";
      if (signal_ != 0) summary += "interrupted after ";
      summary += counted(counts_.done, "directory", "directories") + ", " +
                 counted(counts_.warnings, "warning", "warnings") + ", " +
                 counted(counts_.errors, "error", "errors") + ", " + seconds_text(end - start_);
      if (writer_.left_old()) {
        summary += "; " + *options_.output_file + " is left as it was";
      } else if (writer_.failed()) {
        summary += "; the rows could not all be written to " +
                   (options_.output_file ? *options_.output_file : std::string("standard output"));
      }
      services_.write_error_line(summary);
    }
    if (signal_ != 0) return exit_interrupted(signal_);
    const int status =
        counts_.errors != 0 || writer_.failed() || list_failed ? exit_failure : exit_success;
    // A part vouched for: every row of the shard is in it and on the disk.
    if (options_.marker_file && !writer_.failed() && !writer_.left_old() && !list_failed &&
        !write_marker(status)) {
      return exit_failure;
    }
    return status;
  }

  // Writes the part's marker as the part was written (a new file, synced
  // and renamed over the name); false, with the reason said, when it
  // cannot be.
  bool write_marker(int status) {
    PartMarker marker;
    marker.run_id = options_.run_id;
    marker.shard_index = options_.shard_index;
    marker.shard_count = options_.shard_count;
    marker.options = row_options_text(options_);
    marker.rows = counts_.done;
    marker.bytes = writer_.file_bytes();
    marker.hash = writer_.file_hash();
    marker.status = status;
    const std::string text = marker_text(marker);
    FileSystem& files = *services_.output_files;
    const bool written = write_whole_file(files, options_.marker_file->c_str(), {text});
    if (!written) {
      services_.write_error_line(std::string(program_name) + ": cannot write " +
                                 *options_.marker_file + ": " + files.last_error());
    }
    return written;
  }

  const BatchOptions& options_;
  const BatchServices& services_;
  Clock::time_point start_;
  bool own_tables_ = false;
  OpenFilePlan plan_;
  ListSource list_input_;
  std::optional<NameList> names_;
  std::optional<DirectoryStream> source_;
  ProgressLine progress_;
  RowWriter writer_;
  DirectoryJob job_;
  Counts counts_;
  int signal_ = 0;
};

}  // namespace

int run_batch(const BatchOptions& options, const BatchServices& services, ListSource list,
              const RowTarget& target) {
  return BatchRun(options, services, std::move(list), target).run();
}

}  // namespace startoffset
