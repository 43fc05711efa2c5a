// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The walk's nodes: their paths joined as the table of calls joins names,
// and their order, that of the joined paths' bytes, for trees deep, wide
// and of long names.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files/directory_walk.h"
#include "platform/file_calls.h"

namespace startoffset {
namespace {

// Names joined by '\', and after a drive's ':' by nothing, as on Windows.
FileCalls drive_calls() {
  FileCalls calls = system_file_calls();
  calls.join_name = [](const std::string& path, const std::string& name) {
    if (path.empty() || path.back() == ':' || path.back() == '\\') return path + name;
    return path + '\\' + name;
  };
  return calls;
}

// The tree of the paths below a root, each path its names joined by '/'.
struct Tree {
  std::map<std::string, std::shared_ptr<const WalkNode>> nodes;
  std::shared_ptr<const WalkNode> add(const std::string& path) {
    if (const auto found = nodes.find(path); found != nodes.end()) return found->second;
    const std::size_t slash = path.rfind('/');
    std::shared_ptr<const WalkNode> parent =
        path.empty() ? nullptr : add(slash == std::string::npos ? "" : path.substr(0, slash));
    auto node = walk_node(parent, slash == std::string::npos ? path : path.substr(slash + 1));
    nodes.emplace(path, node);
    return node;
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

TEST(DirectoryWalk, NodesJoinTheirPathsAndWalkInByteOrder) {
  const struct {
    const char* name;
    std::vector<std::string> paths;
  } trees[] = {
      {"siblings", {"a", "a-b", "a/x", "a0", "a!/y", "b", "a/x/z", "ab", "a-", "\xc3\xa9", "~"}},
      {"prefixes", {"x", "x.", "x/a", "x./a", "x0/a", "x/a/b", "x/a.", "x/a/b.c"}},
      {"deep", deep("d", 600, false)},
      {"deep, siblings", deep("s", 300, true)},
      {"long names", deep(std::string(255, 'n'), 40, true)},
  };
  const FileCalls posix = system_file_calls();
  const FileCalls drive = drive_calls();
  for (const auto& tree : trees) {
    SCOPED_TRACE(tree.name);
    Tree nodes;
    for (const std::string& path : tree.paths) nodes.add(path);
    std::vector<std::string> in_order;
    std::vector<std::shared_ptr<const WalkNode>> walked;
    for (const auto& [path, node] : nodes.nodes) {
      if (!path.empty()) walked.push_back(node);
    }
    std::sort(walked.begin(), walked.end(),
              [](const auto& a, const auto& b) { return walks_before(*a, *b); });
    // std::map orders the paths by their bytes: the walk's order.
    for (const auto& [path, node] : nodes.nodes) {
      if (!path.empty()) in_order.push_back(path);
    }
    ASSERT_EQ(walked.size(), in_order.size());
    // Joined in the walk's order, then backwards (no path below the last
    // one joined), on a root of each kind.
    for (const bool backwards : {false, true}) {
      for (const FileCalls* calls : {&posix, &drive}) {
        const WalkRoot root{calls == &posix ? "top/" : "C:", calls, 0, 0};
        forget_walked();
        for (std::size_t i = 0; i < walked.size(); ++i) {
          const std::size_t at = backwards ? walked.size() - 1 - i : i;
          std::string wanted = in_order[at];
          if (calls == &drive) std::replace(wanted.begin(), wanted.end(), '/', '\\');
          ASSERT_EQ(walked_path(root, walked[at]), root.path + wanted) << in_order[at];
        }
        EXPECT_EQ(walked_path(root, nodes.nodes[""]), root.path);
      }
    }
    forget_walked();
  }
}

}  // namespace
}  // namespace startoffset
