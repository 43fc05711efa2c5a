#include "run/directory_run.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "console/console_device.h"
#include "platform/file.h"
#include "run/run.h"

namespace startoffset {
namespace {

// The platform's file system for one run among many at once. The
// platform's keeps the reason of its last failure in one place for the
// whole process, so a reason read after a failed call may be another
// thread's; here each call and the reading of its reason are one step
// under a lock, and the reason is kept for this run alone.
class FileSystemOfOneRun final : public FileSystem {
 public:
  std::optional<FileHandle> open_for_reading(const char* name) override {
    const std::lock_guard lock(platform_calls);
    auto file = platform_file_system().open_for_reading(name);
    if (!file) keep_reason();
    return file;
  }
  std::optional<FileHandle> create_for_writing(const char* name) override {
    const std::lock_guard lock(platform_calls);
    auto file = platform_file_system().create_for_writing(name);
    if (!file) keep_reason();
    return file;
  }
  std::ptrdiff_t read(FileHandle file, char* buffer, std::size_t count) override {
    const std::lock_guard lock(platform_calls);
    const std::ptrdiff_t got = platform_file_system().read(file, buffer, count);
    if (got < 0) keep_reason();
    return got;
  }
  std::size_t write(FileHandle file, const char* bytes, std::size_t count) override {
    const std::lock_guard lock(platform_calls);
    const std::size_t taken = platform_file_system().write(file, bytes, count);
    if (taken < count) keep_reason();
    return taken;
  }
  bool close(FileHandle file) override {
    const std::lock_guard lock(platform_calls);
    const bool closed = platform_file_system().close(file);
    if (!closed) keep_reason();
    return closed;
  }
  std::string last_error() override { return reason_; }

 private:
  void keep_reason() { reason_ = platform_file_system().last_error(); }

  static inline std::mutex platform_calls;
  std::string reason_;
};

// True when nothing stands at the path (a dangling symbolic link and a
// missing directory on the way count as nothing).
bool is_missing(const std::string& path) {
  try {
    std::error_code error;
    return std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found;
  } catch (...) {
    return false;  // a name the library cannot take: reported with the system's reason
  }
}

void add_problem(std::string& detail, const std::string& problem) {
  if (!detail.empty()) detail += "; ";
  detail += problem;
}

// "FILE missing", "FILE unreadable: REASON" or "FILE holds N of M items";
// nothing for a file that gave every item.
void add_file_problem(std::string& detail, const ParameterFileReport& file) {
  const std::string name = file.name;
  if (!file.opened) {
    add_problem(detail,
                is_missing(file.path) ? name + " missing" : name + " unreadable: " + file.error);
  } else if (file.read_failed) {
    add_problem(detail, name + " unreadable: " + file.error);
  } else if (file.items_read < file.items_wanted) {
    add_problem(detail, name + " holds " + std::to_string(file.items_read) + " of " +
                            std::to_string(file.items_wanted) + " items");
  }
}

}  // namespace

DirectoryRun run_in_directory(std::string_view directory, std::string_view offset_text,
                              const DirectoryRunOptions& options) {
  FileSystemOfOneRun files;
  DiscardingConsole console;
  // On the heap: the channel table is too large for small thread stacks.
  const auto run = std::make_unique<StartOffsetRun>(files, console, directory);
  const RunRecord record =
      run->run(offset_text, options.write_output ? OutputFile::write : OutputFile::leave_alone);
  DirectoryRun result;
  result.span = record.result.span;
  result.clock = record.fft_stamp;
  result.mark = record.result.mark;
  result.start_offset = record.result.start_offset;
  result.output_text = record.output_text;
  add_file_problem(result.detail, record.fft);
  add_file_problem(result.detail, record.sr);
  result.status = result.detail.empty() ? DirectoryStatus::ok : DirectoryStatus::warning;
  if (options.write_output && !record.output_written) {
    add_problem(result.detail,
                std::string("cannot write ") + output_file_name + ": " + record.output_error);
    result.status = DirectoryStatus::error;
  }
  return result;
}

}  // namespace startoffset
