// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// startoffset._core: the tool's run over texts held in memory, and the
// batch's rows (batch/batch_rows.h) handed to Python as they are written.
// The Python package (startoffset/__init__.py) checks the arguments' types
// and makes the results; this file wires the platform's services in, as the
// batch program's main does.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "batch/batch_rows.h"
#include "console/console_device.h"
#include "files/file_system.h"
#include "platform/open_file_limit.h"
#include "platform/processors.h"
#include "platform/thread_files.h"
#include "run/command_line.h"
#include "run/exit_status.h"
#include "run/run.h"

namespace py = pybind11;

namespace startoffset {
namespace {

// The interrupt a KeyboardInterrupt stands for.
constexpr int sigint = 2;

// A float32 as the Python float of the same value, built from its bits so
// that a NaN keeps its sign and payload (no floating-point step touches it).
double exact_double(float value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t exponent = (bits >> 23) & 0xFFU;
  if (exponent != 0xFFU) return static_cast<double>(value);
  const std::uint64_t sign = static_cast<std::uint64_t>(bits >> 31) << 63;
  const std::uint64_t fraction = static_cast<std::uint64_t>(bits & 0x7FFFFFU) << 29;
  return std::bit_cast<double>(sign | (std::uint64_t{0x7FF} << 52) | fraction);
}

// A number's text as the batch's CSV holds it, as Python's float() reads
// it: NaN for an empty field; "nan" and "-nan" by their sign alone.
double text_value(std::string_view text) {
  if (text.empty()) return std::numeric_limits<double>::quiet_NaN();
  const bool negative = text.front() == '-';
  if (text.ends_with("nan")) {
    const std::uint64_t bits = (negative ? std::uint64_t{1} << 63 : 0) |
                               (std::uint64_t{0x7FF} << 52) | (std::uint64_t{1} << 51);
    return std::bit_cast<double>(bits);
  }
  double value = std::numeric_limits<double>::quiet_NaN();
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// fft.txt and sr.txt as given, and startoffset.txt as the run writes it.
class MemoryFiles final : public FileSystem {
 public:
  MemoryFiles(std::string fft, std::string sr) : contents_{std::move(fft), std::move(sr), {}} {}

  const std::string& output() const { return contents_[output_handle]; }

  std::optional<FileHandle> open_for_reading(const char* name) override {
    for (const FileHandle handle : {fft_handle, sr_handle}) {
      if (std::strcmp(name, names_[handle]) == 0) {
        positions_[handle] = 0;
        return handle;
      }
    }
    return std::nullopt;
  }
  std::optional<FileHandle> create_for_writing(const char* name) override {
    if (std::strcmp(name, output_file_name) != 0) return std::nullopt;
    contents_[output_handle].clear();
    return output_handle;
  }
  std::ptrdiff_t read(FileHandle file, char* buffer, std::size_t count) override {
    const std::string& content = contents_[file];
    std::size_t& position = positions_[file];
    const std::size_t taken = std::min(count, content.size() - position);
    std::copy_n(content.data() + position, taken, buffer);
    position += taken;
    return static_cast<std::ptrdiff_t>(taken);
  }
  std::size_t write(FileHandle file, const char* bytes, std::size_t count) override {
    contents_[file].append(bytes, count);
    return count;
  }
  bool close(FileHandle /*file*/) override { return true; }
  std::string last_error() override { return "No such file or directory"; }
  bool last_failure_was_missing() override { return true; }

 private:
  static constexpr FileHandle fft_handle = 0;
  static constexpr FileHandle sr_handle = 1;
  static constexpr FileHandle output_handle = 2;
  static constexpr const char* names_[] = {fft_file_name, sr_file_name, output_file_name};
  std::string contents_[3];
  std::size_t positions_[3] = {};
};

// The console line's bytes, as the tool writes them to a file or a pipe.
class CapturedConsole final : public ConsoleDevice {
 public:
  ConsoleStart set_up() override { return {-1, 80}; }
  void write(const char* bytes, std::size_t count) noexcept override {
    try {
      bytes_.append(bytes, count);
    } catch (...) {  // NOLINT(bugprone-empty-catch): a console write never fails
    }
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

py::tuple compute(const py::bytes& fft, const py::bytes& sr, const py::bytes& offset) {
  MemoryFiles files{std::string(fft), std::string(sr)};
  CapturedConsole console;
  const std::string offset_argument(offset);
  const char* const arguments[] = {offset_argument.c_str()};
  RunRecord record;
  std::optional<std::string> note;
  {
    const py::gil_scoped_release unlocked;
    StartOffsetRun run(files, console);
    record = run.run(command_text(arguments), OutputFile::write);
    note = offset_note(arguments);
  }
  std::string line = console.bytes();
  if (line.ends_with("\r\n")) line.resize(line.size() - 2);
  py::list notes;
  if (note) notes.append(py::str(*note));
  return py::make_tuple(exact_double(record.result.span), exact_double(record.fft_stamp),
                        exact_double(record.result.mark), exact_double(record.result.start_offset),
                        py::str(line), py::str(files.output()), notes);
}

// The platform's services for the batch, as its main makes them.
BatchServices platform_services(const std::shared_ptr<std::atomic<int>>& interrupt) {
  BatchServices services;
  services.interrupt_signal = [interrupt] { return interrupt->load(); };
  services.cores = usable_processor_count();
  if (thread_file_tables_exist()) services.own_file_table = give_thread_own_file_table;
  services.open_file_limit = open_file_limit();
  services.open_list = [](const std::string& /*name*/, std::string& error) {
    error = "no list";
    return ListSource{};
  };
  return services;
}

py::str decoded(const std::string& bytes) {
  PyObject* text = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()),
                                        "surrogateescape");
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// A directory's name as os.fsdecode gives it.
py::str directory_name(const std::string& bytes) {
  PyObject* text = PyUnicode_DecodeFSDefaultAndSize(bytes.data(),
                                                    static_cast<Py_ssize_t>(bytes.size()));
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

py::tuple row_tuple(const RowFields& row) {
  return py::make_tuple(directory_name(row.directory), text_value(row.span), text_value(row.clock),
                        text_value(row.mark), text_value(row.start_offset), decoded(row.status),
                        decoded(row.detail));
}

// One batch on a thread of its own; its rows wait here for Python to take
// them, a bounded number at a time (the batch waits while that many do).
class BatchRun {
 public:
  // Takes the request, or refuses it as the batch would (a ValueError); the
  // batch starts at the first take().
  explicit BatchRun(BatchRowsRequest request)
      : state_(std::make_shared<State>()), request_(std::move(request)) {
    if (std::optional<std::string> refusal = batch_rows_refusal(*request_)) {
      throw py::value_error(*refusal);
    }
  }
  ~BatchRun() {
    if (!thread_.joinable()) return;
    try {
      stop();
      if (PyGILState_Check() != 0) {
        const py::gil_scoped_release unlocked;
        thread_.join();
      } else {
        thread_.join();
      }
    } catch (...) {  // NOLINT(bugprone-empty-catch): a lock that fails leaves nothing to do
    }
  }
  BatchRun(const BatchRun&) = delete;
  BatchRun& operator=(const BatchRun&) = delete;
  BatchRun(BatchRun&&) = delete;
  BatchRun& operator=(BatchRun&&) = delete;

  // The rows written since the last call, in order; None once the batch has
  // ended and every row was taken. A KeyboardInterrupt while it waits stops
  // the batch as SIGINT does and is raised once the batch has ended.
  py::object take() {
    if (request_) start();
    std::vector<RowFields> rows;
    for (;;) {
      bool ended = false;
      {
        const py::gil_scoped_release unlocked;
        std::unique_lock lock(state_->mutex);
        state_->changed.wait_for(lock, std::chrono::milliseconds(50),
                                 [this] { return !state_->rows.empty() || state_->finished; });
        rows.assign(std::make_move_iterator(state_->rows.begin()),
                    std::make_move_iterator(state_->rows.end()));
        state_->rows.clear();
        ended = state_->finished;
        state_->changed.notify_all();
      }
      if (!rows.empty()) {
        py::list list(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
          list[i] = row_tuple(rows[i]);
        }
        return list;
      }
      if (ended) {
        join();
        return py::none();
      }
      if (PyErr_CheckSignals() != 0) {
        // The KeyboardInterrupt stays set on this thread while the batch ends.
        stop();
        join();
        throw py::error_already_set();
      }
    }
  }

  // Stops the batch as SIGINT does (the directories begun are finished,
  // no temporary is left) and waits for it.
  void close() {
    stop();
    join();
  }

  py::object exit_status() {
    const std::scoped_lock lock(state_->mutex);
    if (!state_->finished) return py::none();
    return py::int_(state_->exit_status);
  }

  std::vector<std::string> error_lines() {
    const std::scoped_lock lock(state_->mutex);
    return state_->error_lines;
  }

 private:
  struct State {
    static constexpr std::size_t most_waiting = 65536;
    std::shared_ptr<std::atomic<int>> interrupt = std::make_shared<std::atomic<int>>(0);
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<RowFields> rows;
    bool finished = false;
    bool abandoned = false;  // nobody takes the rows any more
    int exit_status = 0;
    std::vector<std::string> error_lines;

    void put(std::vector<RowFields>& made) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [this] { return rows.size() < most_waiting || abandoned; });
      if (abandoned) return;
      for (RowFields& row : made) rows.push_back(std::move(row));
      changed.notify_all();
    }
  };

  void start() {
    BatchServices services = platform_services(state_->interrupt);
    thread_ = std::thread([state = state_, request = std::move(*request_),
                           services = std::move(services)]() mutable {
      std::vector<std::string> error_lines;
      const int status = run_batch_rows(
          request, std::move(services),
          [&state](std::vector<RowFields>& rows) { state->put(rows); }, &error_lines);
      const std::scoped_lock lock(state->mutex);
      state->exit_status = status;
      state->error_lines = std::move(error_lines);
      state->finished = true;
      state->changed.notify_all();
    });
    request_.reset();
  }

  void stop() {
    state_->interrupt->store(sigint);
    const std::scoped_lock lock(state_->mutex);
    if (request_) {  // a batch not started yet never starts
      request_.reset();
      state_->finished = true;
      state_->exit_status = exit_interrupted(sigint);
    }
    state_->abandoned = true;
    state_->changed.notify_all();
  }

  void join() {
    if (!thread_.joinable()) return;
    const py::gil_scoped_release unlocked;
    thread_.join();
  }

  std::shared_ptr<State> state_;
  std::optional<BatchRowsRequest> request_;  // until the batch starts
  std::thread thread_;
};

BatchRowsRequest batch_request(const std::vector<py::bytes>& roots, bool recursive,
                               std::optional<std::uint32_t> jobs, const py::bytes& offset,
                               bool dry_run, bool sync, std::optional<std::string> shard) {
  BatchRowsRequest request;
  request.roots.reserve(roots.size());
  for (const py::bytes& root : roots) request.roots.emplace_back(root);
  request.recursive = recursive;
  request.jobs = jobs;
  request.offset_text = std::string(offset);
  request.dry_run = dry_run;
  request.sync = sync;
  request.shard = std::move(shard);
  return request;
}

}  // namespace
}  // namespace startoffset

// NOLINTNEXTLINE(*-avoid-non-const-global-variables,*-use-trailing-return-type): pybind11's entry
PYBIND11_MODULE(_core, module) {
  using startoffset::BatchRun;
  module.doc() = "The native part of startoffset: use the startoffset package.";
  module.def("compute", &startoffset::compute, py::arg("fft"), py::arg("sr"), py::arg("offset"),
             "compute(fft, sr, offset) -> (span, clock, mark, start_offset, line, file_text, notes)");
  py::class_<BatchRun>(module, "BatchRun")
      .def(py::init([](const std::vector<py::bytes>& roots, bool recursive,
                       std::optional<std::uint32_t> jobs, const py::bytes& offset, bool dry_run,
                       bool sync, std::optional<std::string> shard) {
             return std::make_unique<BatchRun>(startoffset::batch_request(
                 roots, recursive, jobs, offset, dry_run, sync, std::move(shard)));
           }),
           py::arg("roots"), py::arg("recursive"), py::arg("jobs"), py::arg("offset"),
           py::arg("dry_run"), py::arg("sync"), py::arg("shard"))
      .def("take", &BatchRun::take, "The rows written since the last call, or None at the end.")
      .def("close", &BatchRun::close, "Stops the batch as SIGINT does and waits for it.")
      .def_property_readonly("exit_status", &BatchRun::exit_status)
      .def_property_readonly("error_lines", &BatchRun::error_lines);
}
