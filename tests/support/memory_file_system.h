// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Files held in memory, with faults to order: the file system that tests
// and fuzz targets give a channel table in place of the platform's.
// Header-only, so that fuzz targets can use it without the test library.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/file_system.h"

namespace startoffset::testing {

class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  // The most bytes one read gives: a system may return fewer than asked,
  // which moves every block boundary of the channel buffers.
  std::size_t read_chunk = SIZE_MAX;
  std::optional<std::size_t> fail_read_at;  // reads fail from this file offset on
  bool fail_create = false;
  std::optional<std::size_t> disk_space;  // total bytes that writes take
  bool fail_close = false;
  bool fail_remove = false;
  std::string error = "Injected failure";
  int reads = 0;
  std::vector<std::size_t> write_sizes;

  std::optional<FileHandle> open_for_reading(const char* name) override {
    if (!files.contains(name)) return std::nullopt;
    return open_file(name);
  }
  std::optional<FileHandle> create_for_writing(const char* name) override {
    if (fail_create) return std::nullopt;
    files[name].clear();
    return open_file(name);
  }
  std::ptrdiff_t read(FileHandle file, char* buffer, std::size_t count) override {
    ++reads;
    OpenFile& open = open_files.at(static_cast<std::size_t>(file));
    const std::string& bytes = files[open.name];
    if (fail_read_at && open.offset >= *fail_read_at) return -1;
    std::size_t available = bytes.size() - open.offset;
    if (fail_read_at) available = std::min(available, *fail_read_at - open.offset);
    const std::size_t got = std::min({count, read_chunk, available});
    bytes.copy(buffer, got, open.offset);
    open.offset += got;
    return static_cast<std::ptrdiff_t>(got);
  }
  std::size_t write(FileHandle file, const char* bytes, std::size_t count) override {
    write_sizes.push_back(count);
    std::size_t taken = count;
    if (disk_space) {
      taken = std::min(count, *disk_space);
      *disk_space -= taken;
    }
    files[open_files.at(static_cast<std::size_t>(file)).name].append(bytes, taken);
    return taken;
  }
  bool close(FileHandle file) override {
    OpenFile& open = open_files.at(static_cast<std::size_t>(file));
    if (open.closed) return false;  // a handle closed twice
    open.closed = true;
    return !fail_close;
  }
  std::string last_error() override { return error; }
  bool remove(const char* name) override {
    if (fail_remove) return false;
    files.erase(name);
    return true;
  }

  bool all_closed() const {
    return std::ranges::all_of(open_files, [](const OpenFile& file) { return file.closed; });
  }

 private:
  struct OpenFile {
    std::string name;
    std::size_t offset = 0;
    bool closed = false;
  };
  std::vector<OpenFile> open_files;

  FileHandle open_file(const char* name) {
    open_files.push_back({name});
    return static_cast<FileHandle>(open_files.size() - 1);
  }
};

}  // namespace startoffset::testing
