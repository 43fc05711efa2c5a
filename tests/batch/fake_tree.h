// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A file system of directories alone, for the batch's tests: a table of
// file calls over a function that gives each path's entries, or the reason
// it cannot be opened, so that the walk reaches it as it reaches the
// system's, a directory opened below its parent's handle and listed
// through its own. A path is the names joined by '/' from the root as
// given ("t/b/c"). Its function is asked once a path while the tree is in
// use: a test that counts its calls counts the directories the walk
// reached. One tree at a time (the table's calls are plain functions).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "files/directory_files.h"
#include "platform/file_calls.h"

namespace startoffset::testing {

class FakeTree {
 public:
  using Listing = std::function<DirectoryListing(const std::string& path)>;

  explicit FakeTree(Listing list) {
    State& here = state();
    const std::lock_guard lock(here.mutex);
    EXPECT_FALSE(here.list) << "two fake trees at once";
    here.list = std::move(list);
    here.listed.clear();
    here.open.clear();
    here.problems.clear();
  }
  ~FakeTree() {
    State& here = state();
    const std::lock_guard lock(here.mutex);
    EXPECT_TRUE(here.open.empty()) << "a directory of the fake tree left open";
    here.list = nullptr;
  }
  FakeTree(const FakeTree&) = delete;
  FakeTree& operator=(const FakeTree&) = delete;

  const FileCalls& calls() const { return *table_; }

 private:
  static const FileCalls& table() {
    static const FileCalls calls_table = [] {
      FileCalls calls;
      calls.current_directory = current;
      calls.open_directory = open_directory;
      calls.close_directory = close_directory;
      calls.list = list;
      calls.list_opened = list;
      calls.directory_status = directory_status;
      calls.error_text = error_text;
      calls.join_name = [](const std::string& path, const std::string& name) {
        return path.empty() ? name : path + "/" + name;
      };
      return calls;
    }();
    return calls_table;
  }

  const FileCalls* table_ = &table();
  static constexpr DirectoryHandle current = -100;

  struct State {
    std::mutex mutex;
    Listing list;
    std::map<std::string, DirectoryListing> listed;  // by path, as the function gave them
    std::map<DirectoryHandle, std::string> open;     // the path of each open handle
    DirectoryHandle next_handle = 1000;
    std::vector<std::string> problems;  // the text of error code i + 1
  };
  static State& state() {
    static State here;
    return here;
  }

  // The path's listing, asked for the first time; with the lock held.
  static const DirectoryListing& listed(State& here, const std::string& path) {
    auto found = here.listed.find(path);
    if (found == here.listed.end()) found = here.listed.emplace(path, here.list(path)).first;
    return found->second;
  }

  static DirectoryHandle open_directory(DirectoryHandle parent, const char* name, bool /*follow*/,
                                        SystemError& error) {
    State& here = state();
    const std::lock_guard lock(here.mutex);
    const std::string path =
        parent == current ? std::string(name) : here.open.at(parent) + "/" + name;
    const DirectoryListing& listing = listed(here, path);
    if (listing.problem) {
      here.problems.push_back(*listing.problem);
      error = {Fault::other, static_cast<int>(here.problems.size())};
      return no_handle;
    }
    here.open.emplace(here.next_handle, path);
    return here.next_handle++;
  }

  static void close_directory(DirectoryHandle directory) {
    State& here = state();
    const std::lock_guard lock(here.mutex);
    EXPECT_EQ(here.open.erase(directory), 1U) << "a handle closed twice";
  }

  static bool list(DirectoryHandle directory, std::vector<DirectoryEntry>& entries,
                   SystemError& /*error*/) {
    State& here = state();
    const std::lock_guard lock(here.mutex);
    entries = listed(here, here.open.at(directory)).entries;
    return true;
  }

  // Which directory it is: one inode a path.
  static bool directory_status(DirectoryHandle directory, FileFacts& facts,
                               SystemError& /*error*/) {
    State& here = state();
    const std::lock_guard lock(here.mutex);
    facts = {};
    facts.kind = FileKind::directory;
    facts.own = true;
    facts.device = 1;
    facts.inode = std::hash<std::string>{}(here.open.at(directory));
    return true;
  }

  static std::string error_text(int code) {
    State& here = state();
    const std::lock_guard lock(here.mutex);
    return here.problems.at(static_cast<std::size_t>(code) - 1);
  }
};

}  // namespace startoffset::testing
