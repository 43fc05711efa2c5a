// Files held in memory, for fuzz targets that run the channel code without
// touching the disk.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/file.h"

namespace startoffset::fuzzing {

class MemoryFiles final : public FileSystem {
 public:
  std::map<std::string, std::string> files;
  // The most bytes one read returns: a system may return fewer than asked,
  // which moves every block boundary of the channel buffers.
  std::size_t read_chunk = SIZE_MAX;
  std::optional<FileHandle> open_for_reading(const char* name) override {
    const auto found = files.find(name);
    if (found == files.end()) return std::nullopt;
    return add(name);
  }
  std::optional<FileHandle> create_for_writing(const char* name) override {
    files[name].clear();
    return add(name);
  }
  std::ptrdiff_t read(FileHandle file, char* buffer, std::size_t count) override {
    Open& open = opened.at(file);
    const std::string& bytes = files[open.name];
    const std::size_t n = std::min({count, read_chunk, bytes.size() - open.position});
    bytes.copy(buffer, n, open.position);
    open.position += n;
    return static_cast<std::ptrdiff_t>(n);
  }
  std::size_t write(FileHandle file, const char* bytes, std::size_t count) override {
    files[opened.at(file).name].append(bytes, count);
    return count;
  }
  bool close(FileHandle file) override { return opened.erase(file) == 1; }
  std::string last_error() override { return "refused"; }

 private:
  struct Open {
    std::string name;
    std::size_t position = 0;
  };
  FileHandle add(const char* name) {
    opened[next] = Open{name};
    return next++;
  }
  std::map<FileHandle, Open> opened;
  FileHandle next = 3;
};

}  // namespace startoffset::fuzzing
