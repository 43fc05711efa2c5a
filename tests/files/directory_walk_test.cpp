// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The walk's nodes: their paths joined as the table of calls joins names,
// and their order, that of the joined paths' bytes, for trees deep, wide
// and of long names.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files/directory_walk.h"
#include "platform/file_calls.h"

namespace startoffset {
namespace {

// Names joined as on Windows: nothing after a drive's ':' or a
// separator, a backslash in a path that begins "\\?\" and '/' in any
// other.
FileCalls windows_calls() {
  FileCalls calls = system_file_calls();
  calls.join_name = [](const std::string& path, const std::string& name) {
    if (path.empty()) return name;
    const char last = path.back();
    if (last == '/' || last == '\\' || (path.size() == 2 && last == ':')) return path + name;
    return path + (path.starts_with("\\\\?\\") ? '\\' : '/') + name;
  };
  return calls;
}

// The tree of the paths below a root, each path its names joined by '/'.
// std::map orders the paths by their bytes: the walk's order.
struct Tree {
  std::map<std::string, std::shared_ptr<const WalkNode>> nodes;
  void add(const std::string& path) {
    std::shared_ptr<const WalkNode> node =
        nodes.try_emplace("", walk_node(nullptr, {})).first->second;
    for (std::size_t start = 0; start < path.size();) {
      const std::size_t end = std::min(path.find('/', start), path.size());
      auto found = nodes.find(path.substr(0, end));
      if (found == nodes.end()) {
        found = nodes.emplace(path.substr(0, end), walk_node(node, path.substr(start, end - start)))
                    .first;
      }
      node = found->second;
      start = end + 1;
    }
  }
};

std::vector<std::string> deep(const std::string& name, int levels, bool siblings) {
  std::vector<std::string> paths;
  std::string path;
  for (int level = 0; level < levels; ++level) {
    path += (level == 0 ? "" : "/") + name;
    paths.push_back(path);
    if (siblings) paths.push_back(path + std::string(1, static_cast<char>('!' + level % 90)));
  }
  return paths;
}

// Each node's path below `root`, joined in the walk's order or backwards
// (no path below the last one joined); `separator` between names.
void expect_joined(const Tree& tree, const std::vector<std::shared_ptr<const WalkNode>>& walked,
                   const WalkRoot& root, char separator, bool backwards) {
  forget_walked();
  auto in_order = std::next(tree.nodes.begin());  // after the root
  std::vector<std::string> paths;
  for (; in_order != tree.nodes.end(); ++in_order) paths.push_back(in_order->first);
  for (std::size_t i = 0; i < walked.size(); ++i) {
    const std::size_t at = backwards ? walked.size() - 1 - i : i;
    std::string wanted = paths[at];
    std::replace(wanted.begin(), wanted.end(), '/', separator);
    ASSERT_EQ(walked_path(root, walked[at]), root.path + wanted) << paths[at];
  }
  EXPECT_EQ(walked_path(root, tree.nodes.at("")), root.path);
  forget_walked();
}

TEST(DirectoryWalk, NodesJoinTheirPathsAndWalkInByteOrder) {
  const struct {
    const char* name;
    std::vector<std::string> paths;
  } trees[] = {
      {"siblings", {"a", "a-b", "a/x", "a0", "a!/y", "b", "a/x/z", "ab", "a-", "\xc3\xa9", "~"}},
      {"prefixes", {"x", "x.", "x/a", "x./a", "x0/a", "x/a/b", "x/a.", "x/a/b.c"}},
      {"deep", deep("d", 300, false)},
      {"deep, siblings", deep("s", 200, true)},
      {"long names", deep(std::string(255, 'n'), 40, true)},
  };
  const FileCalls posix = system_file_calls();
  const FileCalls windows = windows_calls();
  const struct {
    WalkRoot root;
    char separator;
  } roots[] = {
      {{"top/", &posix, 0, 0}, '/'},
      {{"C:", &windows, 0, 0}, '/'},
      {{"\\\\?\\C:\\top\\", &windows, 0, 0}, '\\'},
  };
  for (const auto& paths : trees) {
    SCOPED_TRACE(paths.name);
    Tree tree;
    for (const std::string& path : paths.paths) tree.add(path);
    std::vector<std::shared_ptr<const WalkNode>> walked;
    for (const auto& [path, node] : tree.nodes) {
      if (!path.empty()) walked.push_back(node);
    }
    std::sort(walked.begin(), walked.end(),
              [](const auto& a, const auto& b) { return walks_before(*a, *b); });
    for (const bool backwards : {false, true}) {
      for (const auto& [root, separator] : roots) {
        SCOPED_TRACE(root.path);
        expect_joined(tree, walked, root, separator, backwards);
      }
    }
  }
}

}  // namespace
}  // namespace startoffset
