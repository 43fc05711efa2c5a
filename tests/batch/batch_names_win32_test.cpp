// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Names outside the ANSI code page and paths beyond 260 characters on
// Windows: the real programs over a tree of them, each directory its own
// row under its own name with its own startoffset.txt, and nothing written
// outside the tree, whether the names come on the command line, from a
// --from list in UTF-8 or from the walk of --recursive.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/scratch.h"
#include "support/tool_process.h"

namespace startoffset {
namespace {

namespace fs = std::filesystem;
using testing::Program;
using testing::read_file;
using testing::run_tool;
using testing::ToolOutput;
using testing::write_file;

fs::path from_utf8(const std::string& name) {
  return fs::path(std::u8string(name.begin(), name.end()));
}

std::string utf8_of(const fs::path& path) {
  const std::u8string bytes = path.generic_u8string();
  return std::string(bytes.begin(), bytes.end());
}

// The path in the form that the system takes at any length.
fs::path long_form(const fs::path& path) {
  return fs::path(L"\\\\?\\" + fs::path(path).make_preferred().wstring());
}

// Removes the tree at any depth (the runtime's own listing and removal
// stop near 260 characters).
void remove_tree(const std::wstring& path) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        remove_tree(path + L"\\" + name);
      } else {
        DeleteFileW((path + L"\\" + name).c_str());
      }
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
  }
  RemoveDirectoryW(path.c_str());
}

// The names in the directory, without the captured output of the tool
// runs made in the directories beside them (DIR.stdout, DIR.stderr).
std::vector<std::string> names_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(long_form(directory))) {
    std::string name = utf8_of(entry.path().filename());
    if (!name.ends_with(".stdout") && !name.ends_with(".stderr")) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> fields_of(const std::string& row) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t comma; (comma = row.find(',', start)) != std::string::npos; start = comma + 1) {
    fields.push_back(row.substr(start, comma - start));
  }
  fields.push_back(row.substr(start));
  return fields;
}

class BatchNames : public ::testing::Test {
 protected:
  // Beside plain ASCII: a CJK name, Greek, Latin-1, a fullwidth letter
  // that best fit makes "plain", two fullwidth full stops that it makes
  // "..", a character outside the BMP, and a directory 400 characters
  // below the tree.
  void SetUp() override {
    parent_ = testing::scratch_path("names");
    remove_tree(long_form(parent_).wstring());
    tree_ = parent_ / "T";
    std::string deep = "deep";
    for (int i = 0; i < 8; ++i) deep += "/" + std::string(50, static_cast<char>('a' + i));
    names_ = {"\xE9\x8C\xB2\xE9\x9F\xB3", "\xCE\xA9mega", "caf\xC3\xA9", "\xEF\xBD\x90lain",
              "plain", "\xEF\xBC\x8E\xEF\xBC\x8E", "rec\xF0\x9F\x8E\x99", deep};
    // The parent's own files, which a name mapped onto ".." would read.
    fs::create_directories(parent_);
    write_file(parent_ / "fft.txt", "7\r\n100000\r\n");
    write_file(parent_ / "sr.txt", testing::example_sr);
    for (std::size_t i = 0; i < names_.size(); ++i) {
      const fs::path directory = long_form(tree_ / from_utf8(names_[i]));
      fs::create_directories(directory);
      write_file(directory / "fft.txt", "7\r\n" + clock_of(i) + "\r\n");
      write_file(directory / "sr.txt", testing::example_sr);
    }
  }
  void TearDown() override { remove_tree(long_form(parent_).wstring()); }

  static std::string clock_of(std::size_t i) { return std::to_string(143520 + i); }

  void remove_outputs() {
    for (const std::string& name : names_) {
      fs::remove(long_form(tree_ / from_utf8(name) / "startoffset.txt"));
    }
  }

  // Each row names its directory as given, holds that directory's clock
  // and the value the tool writes there, and the directory holds it.
  void expect_rows(const std::string& out, const std::vector<std::string>& order,
                   const std::map<std::string, std::string>& values) {
    std::vector<std::string> rows;
    std::size_t start = out.find('\n') + 1;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
      rows.push_back(out.substr(start, end - start));
    }
    ASSERT_EQ(rows.size(), order.size()) << out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      SCOPED_TRACE(rows[r]);
      const std::vector<std::string> fields = fields_of(rows[r]);
      ASSERT_EQ(fields.size(), 7U);
      const std::string& name = order[r];
      const std::size_t i = std::find(names_.begin(), names_.end(), name) - names_.begin();
      EXPECT_EQ(fields[0], "T/" + name);
      EXPECT_EQ(fields[2], clock_of(i));
      EXPECT_EQ(fields[4], values.at(name));
      EXPECT_EQ(fields[5], "ok");
      EXPECT_EQ(read_file(long_form(tree_ / from_utf8(name) / "startoffset.txt")), values.at(name));
    }
  }

  // Nothing but the tree's own files: no startoffset.txt of the parent's,
  // no directory that a name was mapped onto.
  void expect_nothing_outside(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> parent = {"T", "fft.txt", "sr.txt"};
    parent.insert(parent.end(), extra.begin(), extra.end());
    std::sort(parent.begin(), parent.end());
    EXPECT_EQ(names_in(parent_), parent);
    std::vector<std::string> top;
    for (const std::string& name : names_) top.push_back(name.substr(0, name.find('/')));
    std::sort(top.begin(), top.end());
    EXPECT_EQ(names_in(tree_), top);
    const std::vector<std::string> files = {"fft.txt", "sr.txt", "startoffset.txt"};
    for (const std::string& name : names_) {
      if (name.starts_with("deep")) continue;
      EXPECT_EQ(names_in(tree_ / from_utf8(name)), files) << name;
    }
  }

  fs::path parent_;
  fs::path tree_;
  std::vector<std::string> names_;
};

TEST_F(BatchNames, EveryNameIsItsOwnDirectory) {
  // The tool in each directory: its own clock, its own file. (A process
  // cannot be started in a directory of more than 260 characters, the
  // system's limit of a current directory: the deep one's value comes
  // from its files in a short one.)
  std::map<std::string, std::string> values;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    SCOPED_TRACE(names_[i]);
    if (names_[i].starts_with("deep")) continue;
    const fs::path directory = tree_ / from_utf8(names_[i]);
    const testing::ToolRun tool = run_tool(directory, {"1.5"});
    ASSERT_TRUE(tool.finished);
    EXPECT_EQ(tool.status, 0) << tool.err;
    EXPECT_NE(tool.out.find(" " + clock_of(i) + " "), std::string::npos) << tool.out;
    values[names_[i]] = read_file(long_form(directory / "startoffset.txt"));
    EXPECT_FALSE(values[names_[i]].empty());
  }
  // The deep one's value, from its files in a short directory.
  const fs::path shallow = parent_ / "shallow";
  fs::create_directories(shallow);
  write_file(shallow / "fft.txt", "7\r\n" + clock_of(names_.size() - 1) + "\r\n");
  write_file(shallow / "sr.txt", testing::example_sr);
  ASSERT_EQ(run_tool(shallow, {"1.5"}).status, 0);
  values[names_.back()] = read_file(shallow / "startoffset.txt");
  fs::remove_all(shallow);
  expect_nothing_outside();

  std::vector<std::string> given = {"--offset", "1.5"};
  std::string list;
  for (const std::string& name : names_) {
    given.push_back("T/" + name);
    list += "T/" + name + "\n";
  }
  remove_outputs();
  const testing::ToolRun flat = run_tool(parent_, given, ToolOutput::file, Program::batch);
  EXPECT_EQ(flat.status, 0) << flat.err;
  expect_rows(flat.out, names_, values);
  expect_nothing_outside();

  write_file(parent_ / "list.txt", list);
  remove_outputs();
  const testing::ToolRun listed =
      run_tool(parent_, {"-o", "1.5", "--from", "list.txt"}, ToolOutput::file, Program::batch);
  EXPECT_EQ(listed.status, 0) << listed.err;
  expect_rows(listed.out, names_, values);
  expect_nothing_outside({"list.txt"});
  fs::remove(parent_ / "list.txt");

  // The walk: rows in byte order of the names, as on every system.
  remove_outputs();
  const testing::ToolRun walked =
      run_tool(parent_, {"-r", "-o", "1.5", "T"}, ToolOutput::file, Program::batch);
  EXPECT_EQ(walked.status, 0) << walked.err;
  std::vector<std::string> order = names_;
  std::sort(order.begin(), order.end());
  expect_rows(walked.out, order, values);
  expect_nothing_outside();

  // A wildcard is expanded into the names themselves, not their
  // look-alikes in the code page.
  const testing::ToolRun expanded =
      run_tool(parent_, {"-n", "-o", "1.5", "T\\*"}, ToolOutput::file, Program::batch);
  for (std::size_t i = 0; i + 1 < names_.size(); ++i) {
    EXPECT_NE(expanded.out.find("\nT\\" + names_[i] + ",9.287982," + clock_of(i) + ","),
              std::string::npos)
        << names_[i] << "\n" << expanded.out;
  }

  // JSON Lines carries the names as UTF-8 too.
  const testing::ToolRun json = run_tool(parent_, {"-f", "jsonl", "-o", "1.5", "T/" + names_[0]},
                                         ToolOutput::file, Program::batch);
  EXPECT_EQ(json.out.rfind("{\"directory\":\"T/" + names_[0] + "\",", 0), 0U) << json.out;
}

// A name that is not UTF-8 cannot name a file on Windows: its row says so,
// and the other directories run.
TEST_F(BatchNames, ANameThatIsNotUtf8IsAnErrorRow) {
  write_file(parent_ / "list.txt", "T/caf\xE9\nT/plain\n");
  const testing::ToolRun run =
      run_tool(parent_, {"--from", "list.txt"}, ToolOutput::file, Program::batch);
  EXPECT_EQ(run.status, 1) << run.err;
  const std::size_t first = run.out.find('\n') + 1;
  const std::string row = run.out.substr(first, run.out.find('\n', first) - first);
  const std::string start = "T/caf\xE9,,,,,error,cannot read directory: ";
  EXPECT_EQ(row.substr(0, start.size()), start) << run.out;
  EXPECT_GT(row.size(), start.size()) << run.out;
  EXPECT_NE(run.out.find("\nT/plain,9.287982," + clock_of(4) + ","), std::string::npos) << run.out;
}

// Names that the system's own path resolution changes: trailing dots and
// spaces (which it strips) and device names (which it makes the device).
// Each is a directory of its own, with its own row and file, however the
// names reach the program: walked from ".", from "./" and from the
// folder's name, named, in a --from list written by a Windows editor
// (byte-order mark, CR LF), and in the "\\?\" form.
TEST(BatchNamesAsGiven, TrailingDotsSpacesAndDeviceNamesMeanThemselves) {
  const fs::path parent = testing::scratch_path("as-given");
  remove_tree(long_form(parent).wstring());
  const fs::path tree = parent / "T";
  const std::vector<std::string> names = {"CON", "x", "x ", "x."};  // in byte order
  for (std::size_t i = 0; i < names.size(); ++i) {
    const fs::path directory = long_form(tree / from_utf8(names[i]));
    fs::create_directories(directory);
    write_file(directory / "fft.txt", "7\r\n" + std::to_string(143520 + i) + "\r\n");
    write_file(directory / "sr.txt", testing::example_sr);
  }
  const auto file_of = [&](const std::string& name) {
    return long_form(tree / from_utf8(name) / "startoffset.txt");
  };
  const std::u8string full = fs::absolute(tree).make_preferred().u8string();
  const std::string long_tree = "\\\\?\\" + std::string(full.begin(), full.end());
  std::string list = "\xEF\xBB\xBF";
  for (const std::string& name : names) list += "T/" + name + "\r\n";
  write_file(parent / "list.txt", list);
  std::vector<std::string> named = {"-q"};
  std::vector<std::string> long_named = {"-q"};
  for (const std::string& name : names) {
    named.push_back("T/" + name);
    long_named.push_back(long_tree + "\\" + name);
  }
  const struct {
    const char* how;
    fs::path where;
    std::vector<std::string> arguments;
    std::string prefix;  // of each row's name
  } runs[] = {
      {"walked from .", tree, {"-q", "-r", "."}, "./"},
      {"walked from ./", tree, {"-q", "-r", "./"}, "./"},
      {"walked from T", parent, {"-q", "-r", "T"}, "T/"},
      {"named", parent, named, "T/"},
      {"listed", parent, {"-q", "--from", "list.txt"}, "T/"},
      {"named in the long form", parent, long_named, long_tree + "\\"},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.how);
    for (const std::string& name : names) fs::remove(file_of(name));
    const testing::ToolRun batch = run_tool(run.where, run.arguments, ToolOutput::file,
                                            Program::batch);
    EXPECT_EQ(batch.status, 0) << batch.err;
    std::vector<std::string> rows;
    std::size_t start = batch.out.find('\n') + 1;
    for (std::size_t end; (end = batch.out.find('\n', start)) != std::string::npos;
         start = end + 1) {
      rows.push_back(batch.out.substr(start, end - start));
    }
    ASSERT_EQ(rows.size(), names.size()) << batch.out;
    std::vector<std::string> values;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::vector<std::string> fields = fields_of(rows[i]);
      ASSERT_EQ(fields.size(), 7U) << rows[i];
      EXPECT_EQ(fields[0], run.prefix + names[i]);
      EXPECT_EQ(fields[2], std::to_string(143520 + i)) << rows[i];
      EXPECT_EQ(fields[5], "ok") << rows[i];
      EXPECT_EQ(read_file(file_of(names[i])), fields[4]) << rows[i];
      values.push_back(fields[4]);
    }
    std::sort(values.begin(), values.end());
    EXPECT_EQ(std::unique(values.begin(), values.end()), values.end()) << batch.out;
    EXPECT_EQ(names_in(tree), names);
  }

  // (No process starts in any of them but "x": the system resolves a
  // process's current directory as it resolves paths, so "x." and "x "
  // would be "x", and a device name no folder at all.)

  // A ":" would name a stream of a file, and no folder holds a name with
  // one: an error row, nothing written anywhere.
  const testing::ToolRun colon =
      run_tool(parent, {"T/x:y", "T/x/a:b", "zz:y"}, ToolOutput::file, Program::batch);
  EXPECT_EQ(colon.status, 1) << colon.out;
  for (const char* name : {"\nT/x:y,,,,,error,cannot read directory: ",
                           "\nT/x/a:b,,,,,error,cannot read directory: ",
                           "\nzz:y,,,,,error,cannot read directory: "}) {
    EXPECT_NE(colon.out.find(name), std::string::npos) << colon.out;
  }
  EXPECT_EQ(names_in(tree), names);
  remove_tree(long_form(parent).wstring());
}

}  // namespace
}  // namespace startoffset
