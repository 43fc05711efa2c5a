// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A walked directory opened again over real trees: below its root, one
// name inside the other, never through a link, only while the root is the
// directory the walk found, and with a few directories open whatever the
// depth.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/directory_walk.h"
#include "platform/file_calls.h"
#include "support/scratch.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;

std::shared_ptr<const WalkRoot> root_found_at(const fs::path& path, const std::string& as) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return std::make_shared<const WalkRoot>(
      WalkRoot{as, &system_file_calls(), status.st_dev, status.st_ino});
}

std::shared_ptr<const WalkNode> node_of(const std::string& below) {
  std::shared_ptr<const WalkNode> node = walk_node(nullptr, {});
  for (std::size_t start = 0; start < below.size();) {
    const std::size_t end = std::min(below.find('/', start), below.size());
    node = walk_node(node, below.substr(start, end - start));
    start = end + 1;
  }
  return node;
}

TEST(DirectoryWalk, AWalkedDirectoryIsOpenedAgainOnlyBelowTheSameRoot) {
  const fs::path root = testing::scratch_path("reopened");
  fs::remove_all(root);
  fs::create_directories(root / "tree/a/b");
  fs::create_directories(root / "elsewhere/b");
  testing::write_file(root / "tree/a/b/fft.txt", "7 143512");
  testing::write_file(root / "tree/a/file", "");
  fs::create_directory_symlink(root / "elsewhere", root / "tree/link");
  const std::string tree = (root / "tree").string();
  const auto found = root_found_at(root / "tree", tree);
  const struct {
    const char* below;
    const char* problem;  // nullptr: opened
  } rows[] = {
      {"a/b", nullptr},
      {"a", nullptr},
      {"", nullptr},
      {"a/b", nullptr},
      {"link/b", "Not a directory"},  // a link on the way is no directory to open inside
      {"link", "Not a directory"},
      {"a/missing", "No such file or directory"},
      {"a/missing/b", "No such file or directory"},
      {"a/file/b", "Not a directory"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.below);
    const auto node = node_of(row.below);
    const std::string path = walked_path(*found, node);
    EXPECT_EQ(path, row.below[0] == '\0' ? tree : tree + "/" + row.below);
    const DirectoryOpening opening = reopen_walked(found, node, path);
    const DirectoryListing listing = list_walked(found, node);
    if (row.problem == nullptr) {
      ASSERT_TRUE(opening.directory) << opening.problem;
      EXPECT_EQ(opening.directory->path(), path);
      EXPECT_FALSE(listing.problem) << *listing.problem;
    } else {
      EXPECT_FALSE(opening.directory);
      EXPECT_EQ(opening.problem, row.problem);
      EXPECT_EQ(listing.problem, row.problem);
    }
  }
  // The root's path now names another directory than the walk found.
  const auto replaced = root_found_at(root / "elsewhere", tree);
  const DirectoryOpening opening = reopen_walked(replaced, node_of("a"), tree + "/a");
  EXPECT_FALSE(opening.directory);
  EXPECT_EQ(opening.problem, "the directory was replaced while the walk ran");
  EXPECT_EQ(list_walked(replaced, node_of("")).problem,
            "the directory was replaced while the walk ran");
  forget_walked();
  fs::remove_all(root);
}

// A directory that opens but cannot be listed (an I/O error, a stale
// handle on a network file system) is a problem with the system's reason,
// never a directory without entries.
TEST(DirectoryWalk, AListingThatFailsIsAProblemNotAnEmptyDirectory) {
  const fs::path root = testing::scratch_path("unlistable");
  fs::remove_all(root);
  fs::create_directories(root / "a/b");
  for (const int code : {EIO, ESTALE}) {
    SCOPED_TRACE(code);
    static FileCalls calls;
    static int failure;
    calls = system_file_calls();
    failure = code;
    calls.list_opened = [](DirectoryHandle, std::vector<DirectoryEntry>& entries,
                           SystemError& error) {
      entries.clear();
      error = {Fault::other, failure};
      return false;
    };
    struct stat status {};
    ASSERT_EQ(::stat(root.c_str(), &status), 0);
    const auto found = std::make_shared<const WalkRoot>(
        WalkRoot{root.string(), &calls, status.st_dev, status.st_ino});
    for (const char* below : {"", "a"}) {
      const DirectoryListing listing = list_walked(found, node_of(below));
      EXPECT_EQ(listing.problem, system_file_calls().error_text(code)) << below;
      EXPECT_TRUE(listing.entries.empty());
    }
    forget_walked();
  }
  fs::remove_all(root);
}

// Down a chain of 400 directories with a sibling beside each, then up
// through the siblings, as the walk goes: every directory is listed, with
// never more than the limit open on the thread.
// A way of many levels down is taken in as few calls as the system
// allows, and still through no link on any step, first, in the middle or
// last: such a way is no directory of the walk.
TEST(DirectoryWalk, ALongWayDownFollowsNoLinkOnAnyStep) {
  const fs::path root = testing::scratch_path("walk_way");
  fs::remove_all(root);
  fs::create_directories(root / "a/b/c/d/e");
  fs::create_directory_symlink("a", root / "first");
  fs::create_directory_symlink("c", root / "a/b/middle");
  fs::create_directory_symlink("e", root / "a/b/c/d/last");
  const auto found = root_found_at(root, root.string());
  const struct {
    const char* below;
    bool listed;
  } cases[] = {
      {"a/b/c/d", true},           {"a/b/c/d/e", true},     {"first/b/c/d", false},
      {"a/b/middle/d/e", false},   {"a/b/c/d/last", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.below);
    forget_walked();  // nothing kept: the whole way from the root
    const DirectoryListing listing = list_walked(found, node_of(c.below));
    EXPECT_EQ(!listing.problem, c.listed) << listing.problem.value_or("");
  }
  forget_walked();
  fs::remove_all(root);
}

TEST(DirectoryWalk, ADeepTreeIsListedWithAFewDirectoriesOpen) {
  const fs::path root = testing::scratch_path("walk_deep");
  fs::remove_all(root);
  fs::create_directories(root);
  constexpr int levels = 400;
  int directory = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  for (int level = 0; level < levels; ++level) {
    ASSERT_EQ(::mkdirat(directory, "s", 0755), 0);
    ASSERT_EQ(::mkdirat(directory, "d", 0755), 0);
    const int below = ::openat(directory, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(directory);
    directory = below;
    ASSERT_GE(directory, 0);
  }
  ::close(directory);
  const auto found = root_found_at(root, root.string());
  std::vector<std::shared_ptr<const WalkNode>> chain{walk_node(nullptr, {})};
  for (int level = 0; level < levels; ++level) chain.push_back(walk_node(chain.back(), "d"));
  std::size_t most_open = 0;
  const auto listed = [&](const std::shared_ptr<const WalkNode>& node, std::size_t entries) {
    const DirectoryListing listing = list_walked(found, node);
    most_open = std::max(most_open, walked_open_count());
    return !listing.problem && listing.entries.size() == entries;
  };
  for (std::size_t level = 1; level < chain.size(); ++level) {
    ASSERT_TRUE(listed(chain[level], level < chain.size() - 1 ? 2 : 0)) << level;
  }
  for (std::size_t level = chain.size() - 1; level-- > 0;) {
    ASSERT_TRUE(listed(walk_node(chain[level], "s"), 0)) << level;
  }
  EXPECT_LE(most_open, walk_open_limit);
  forget_walked();
  EXPECT_EQ(walked_open_count(), 0U);
  EXPECT_EQ(std::system(("rm -rf '" + root.string() + "'").c_str()), 0);
}

}  // namespace
}  // namespace startoffset
