// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// What a directory's entry is, from the type its listing gives: where the
// file system gives none (DT_UNKNOWN), what stands at the name decides, so
// that a walk over such a file system still finds its directories.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/file_calls.h"
#include "platform/posix_entries.h"
#include "support/scratch.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;

TEST(DirectoryEntries, AnEntryWithoutATypeIsLookedAt) {
  const fs::path directory = testing::scratch_path("entries");
  fs::remove_all(directory);
  fs::create_directories(directory / "inner");
  testing::write_file(directory / "file", "x");
  fs::create_directory_symlink("inner", directory / "link");
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  const struct {
    const char* name;
    unsigned char type;
    bool is_directory;
  } rows[] = {
      {"inner", DT_UNKNOWN, true}, {"file", DT_UNKNOWN, false}, {"link", DT_UNKNOWN, false},
      {"gone", DT_UNKNOWN, false}, {"inner", DT_DIR, true},     {"link", DT_LNK, false},
      {"file", DT_REG, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " of type " + std::to_string(row.type));
    EXPECT_EQ(entry_is_directory(descriptor, row.name, row.type), row.is_directory);
  }
  ::close(descriptor);
  fs::remove_all(directory);
}

// The real calls' failures, each with the fault the rules above act on and
// the system's own code for its text: none is taken for success or for
// another fault, and none is left to be retried.
TEST(SystemFileCalls, FailuresGiveTheirFaultAndTheSystemsReason) {
  const FileCalls& calls = system_file_calls();
  const fs::path directory = testing::scratch_path("failing_calls");
  fs::remove_all(directory);
  fs::create_directories(directory / "inner");
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  const struct {
    const char* name;
    bool (*call)(const FileCalls& calls, int directory, SystemError& error);
    Fault fault;
    int code;
  } rows[] = {
      // A descriptor far above any the process holds.
      {"close of a closed descriptor",
       [](const FileCalls& calls, int, SystemError& error) { return calls.close(1 << 20, error); },
       Fault::other, EBADF},
      {"read of a directory",
       [](const FileCalls& calls, int directory, SystemError& error) {
         const SystemHandle file = calls.open(directory, "inner", OpenFor::reading, false, error);
         if (file == no_handle) return false;
         char byte = 0;
         const bool read = calls.read(file, &byte, 1, error) >= 0;
         SystemError closed;
         calls.close(file, closed);
         return read;
       },
       Fault::other, EISDIR},
      {"open of a missing name",
       [](const FileCalls& calls, int directory, SystemError& error) {
         return calls.open(directory, "gone", OpenFor::reading, false, error) != no_handle;
       },
       Fault::missing, ENOENT},
      // /proc keeps no extended attributes.
      {"an attribute set on /proc",
       [](const FileCalls& calls, int, SystemError& error) {
         const int proc = ::open("/proc/version", O_RDONLY | O_CLOEXEC);
         if (proc < 0) return false;
         const bool set = calls.set_attribute(proc, "user.startoffset", "x", error);
         ::close(proc);
         return set;
       },
       Fault::unsupported, EOPNOTSUPP},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SystemError error;
    EXPECT_FALSE(row.call(calls, descriptor, error));
    EXPECT_EQ(error.fault, row.fault);
    EXPECT_EQ(error.code, row.code);
    EXPECT_EQ(calls.error_text(error.code), std::strerror(row.code));
  }
  ::close(descriptor);
  fs::remove_all(directory);
}

}  // namespace
}  // namespace startoffset
