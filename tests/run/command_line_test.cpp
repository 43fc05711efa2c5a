// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The command lines that ask for the usage or the version: answered on
// standard output with status 0, no file touched; every other command line
// is read as a number, as always.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run/command_line.h"
#include "support/platform_switches.h"
#include "support/scratch.h"
#include "support/tool_process.h"

namespace startoffset {
namespace {

using testing::read_file;
using testing::run_tool;
using testing::write_file;
namespace fs = std::filesystem;

const std::string old_result = "123.456";

// A directory with both parameter files and an old "startoffset.txt" whose
// time is an hour back, so that any write would show.
fs::path prepared(const std::string& name) {
  fs::path dir = fs::path(STARTOFFSET_TEST_WORK_DIR) / "command_line" / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  write_file(dir / "fft.txt", testing::example_fft);
  write_file(dir / "sr.txt", testing::example_sr);
  write_file(dir / "startoffset.txt", old_result);
  fs::last_write_time(dir / "startoffset.txt",
                      fs::last_write_time(dir / "startoffset.txt") - std::chrono::hours(1));
  return dir;
}

std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

void expect_answered(const std::vector<std::string>& arguments, const std::string& expected) {
  SCOPED_TRACE(arguments[0]);
  const fs::path dir = prepared("answered");
  const auto names_before = names_in(dir);
  const auto time_before = fs::last_write_time(dir / "startoffset.txt");
  const testing::ToolRun run = run_tool(dir, arguments);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(dir / "startoffset.txt"), old_result);
  EXPECT_EQ(fs::last_write_time(dir / "startoffset.txt"), time_before);
  EXPECT_EQ(names_in(dir), names_before);
}

TEST(CommandLine, UsageAndVersionTouchNoFile) {
  const std::string usage(usage_text());
  const std::string version(version_text());
  EXPECT_TRUE(std::regex_match(version, std::regex("startoffset [0-9]+(\\.[0-9]+)*\n"))) << version;
  for (const char* help : {"--help", "-h"}) expect_answered({help}, usage);
  for (const char* version_switch : {"--version", "-V"}) expect_answered({version_switch}, version);
  if (const char* own = testing::platform_usage_switch()) expect_answered({own}, usage);
}

// An answer that cannot be written out is a failure, with the system's
// reason, for both programs; still no file is touched.
TEST(CommandLine, AnAnswerThatCannotBeWrittenFails) {
  struct OutputRow {
    testing::ToolOutput output;
    const char* reason;  // on POSIX systems
  };
  const OutputRow outputs[] = {{testing::ToolOutput::closed, "Bad file descriptor"},
                               {testing::ToolOutput::full_device, "No space left on device"},
                               {testing::ToolOutput::broken_pipe, "Broken pipe"}};
  const std::pair<const char*, const char*> requests[] = {{"--help", "usage"},
                                                          {"--version", "version"}};
  for (const auto program : {testing::Program::tool, testing::Program::batch}) {
    const std::string name =
        program == testing::Program::tool ? "startoffset" : "startoffset-batch";
    for (const auto& [argument, what] : requests) {
      for (const OutputRow& row : outputs) {
        if (!testing::tool_output_supported(row.output)) continue;
        SCOPED_TRACE(name + " " + argument + ": " + row.reason);
        const fs::path dir = prepared("unwritten");
        const testing::ToolRun run = run_tool(dir, {argument}, row.output, program);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, 1);
        const std::string start = name + ": cannot write the " + what + ": ";
        EXPECT_EQ(run.err.substr(0, start.size()), start) << run.err;
        EXPECT_GT(run.err.size(), start.size() + 1);
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        if (testing::tool_output_supported(testing::ToolOutput::full_device)) {
          EXPECT_EQ(run.err, start + row.reason + "\n");
        }
        EXPECT_EQ(read_file(dir / "startoffset.txt"), old_result);
      }
    }
  }
}

// Anything but one of those switches alone is a number's text, as before.
struct NumberRow {
  std::vector<std::string> arguments;
  const char* result;
};

TEST(CommandLine, EverythingElseIsANumber) {
  std::vector<NumberRow> rows = {
      {{"--", "2.5"}, "293.387"}, {{"-h2"}, "293.387"},  {{"--helpx"}, "293.387"},
      {{"-5"}, "288.387"},        {{"-h", "-h"}, "293.387"}, {{" --help"}, "293.387"},
      {{"--version", "2"}, "293.387"},
  };
  if (testing::platform_usage_switch() == nullptr) rows.push_back({{"/?"}, "293.387"});
  for (const NumberRow& row : rows) {
    SCOPED_TRACE(row.arguments[0]);
    const fs::path dir = prepared("number");
    const testing::ToolRun run = run_tool(dir, row.arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir / "startoffset.txt"), row.result);
    EXPECT_EQ(run.out.substr(0, 9), " 9.287982");
  }
}

// The arguments joined with single blanks, the outer blanks (byte 32 only)
// removed; the offset that text gives, rounded to float32, also from the
// text with its outer blanks still there.
TEST(CommandLine, TheJoinedTextAndItsOffset) {
  const struct {
    std::vector<const char*> arguments;
    const char* text;
    float offset;
  } rows[] = {
      {{}, "", 0.0F},
      {{" "}, "", 0.0F},
      {{" ", ""}, "", 0.0F},
      {{"1", "2"}, "1 2", 1.0F},
      // Only blanks are trimmed; the number reading skips the tab.
      {{"\t5"}, "\t5", 5.0F},
      {{"\t"}, "\t", 0.0F},
      // Inner blanks stay, each argument's and the joins' alike.
      {{" 2.5 ", "", "x"}, "2.5   x", 2.5F},
      {{"a b", " c"}, "a b  c", 0.0F},
      {{"  0.1"}, "0.1", 0.1F},
      {{"1e39"}, "1e39", std::numeric_limits<float>::infinity()},
  };
  for (const auto& row : rows) {
    const std::string text = command_text(row.arguments);
    SCOPED_TRACE(text);
    EXPECT_EQ(text, row.text);
    EXPECT_EQ(offset_from_text(text), row.offset);
    std::string unjoined;
    for (const char* argument : row.arguments) unjoined += std::string(argument) + " ";
    EXPECT_EQ(offset_from_text(" " + unjoined), row.offset);
  }
}

// Text that is not wholly a number gets one note on standard error; the
// line, the file and the status are those of the same text without one.
struct NoteRow {
  std::vector<std::string> arguments;
  const char* result;
  const char* note;  // "": none
};

TEST(CommandLine, ANoteForTextThatIsNotWhollyANumber) {
  const NoteRow rows[] = {
      {{"--hepl"}, "293.387", "\"--hepl\" holds no number; the offset is 0"},
      {{"O.5"}, "293.387", "\"O.5\" holds no number; the offset is 0"},
      {{"2.5s"}, "295.887", "\"2.5s\": \"s\" is ignored; the offset is 2.5"},
      {{"1", "2"}, "294.387", "\"1 2\": \" 2\" is ignored; the offset is 1"},
      {{"&HFFz"}, "548.387", "\"&HFFz\": \"z\" is ignored; the offset is 255"},
      {{"1e40x"}, "inf", "\"1e40x\": \"x\" is ignored; the offset is inf"},
      {{"\t7\n"}, "300.387", "\"\\t7\\n\": \"\\n\" is ignored; the offset is 7"},
      // Other control bytes as their exact code.
      {{std::string("\x1b") + "5"}, "293.387", "\"\\x1B5\" holds no number; the offset is 0"},
      {{"5\x7f"}, "298.387", "\"5\\x7F\": \"\\x7F\" is ignored; the offset is 5"},
      {{std::string(50, '9') + "x"}, "inf",
       "\"9999999999999999999999999999999999999999\"...: \"x\" is ignored; the offset is inf"},
      {{}, "293.387", ""},
      {{" ", ""}, "293.387", ""},
      {{"-7"}, "286.387", ""},
      {{"&HFF"}, "548.387", ""},
      {{"1e3"}, "1293.387", ""},
      {{"2.5"}, "295.887", ""},
      {{"0x10"}, "309.387", ""},
      {{"-inf"}, "-inf", ""},
      {{"-x"}, "293.387", "\"-x\" holds no number; the offset is 0"},
      // Look-alikes of digits, signs and exponents are no number on any
      // system: fullwidth digits, the minus sign U+2212.
      {{"\xEF\xBC\x92.\xEF\xBC\x95"}, "293.387",
       "\"\xEF\xBC\x92.\xEF\xBC\x95\" holds no number; the offset is 0"},
      {{"\xE2\x88\x92" "5"}, "293.387", "\"\xE2\x88\x92" "5\" holds no number; the offset is 0"},
      {{"\xEF\xBC\x91" "e\xEF\xBC\x92"}, "293.387",
       "\"\xEF\xBC\x91" "e\xEF\xBC\x92\" holds no number; the offset is 0"},
  };
  for (const NoteRow& row : rows) {
    SCOPED_TRACE(row.arguments.empty() ? "(none)" : row.arguments[0]);
    const fs::path dir = prepared("note");
    const testing::ToolRun run = run_tool(dir, row.arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir / "startoffset.txt"), row.result);
    EXPECT_EQ(run.out.substr(0, 9), " 9.287982");
    const std::string note(row.note);
    // One line, with the platform's line end.
    std::string line = run.err;
    if (line.ends_with("\n")) line.pop_back();
    if (line.ends_with("\r")) line.pop_back();
    EXPECT_EQ(line, note.empty() ? "" : "startoffset: note: " + note);
    EXPECT_EQ(run.err.find('\n'), note.empty() ? std::string::npos : run.err.size() - 1);
  }
}

// The manual page's FILES and EXIT STATUS sections name each file and
// status on a line of its own after ".TP" (".I name" and ".B status").
std::vector<std::string> tagged_names(const std::string& page, const std::string& section) {
  std::istringstream lines(page);
  std::vector<std::string> names;
  std::string line;
  bool inside = false;
  bool after_tp = false;
  while (std::getline(lines, line)) {
    if (line.rfind(".SH", 0) == 0) inside = line == ".SH " + section;
    if (!inside) continue;
    if (after_tp && line.size() > 3 && (line.rfind(".I ", 0) == 0 || line.rfind(".B ", 0) == 0)) {
      names.push_back(line.substr(3));
    }
    after_tp = line == ".TP";
  }
  return names;
}

TEST(CommandLine, UsageNamesTheManualsFilesAndStatuses) {
  std::ifstream stream(fs::path(STARTOFFSET_TEST_DATA_DIR) / ".." / ".." / "doc" / "startoffset.1");
  ASSERT_TRUE(stream) << "no manual page";
  const std::string page{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  const std::string usage(usage_text());
  const auto files = tagged_names(page, "FILES");
  const auto statuses = tagged_names(page, "EXIT STATUS");
  // The page's header carries the same version as the tool.
  const std::string version(version_text());
  EXPECT_NE(page.find("\"" + version.substr(0, version.size() - 1) + "\""), std::string::npos);
  EXPECT_EQ(files.size(), 3U);
  EXPECT_EQ(statuses.size(), 2U);
  for (const std::string& file : files) EXPECT_NE(usage.find("  " + file + " "), std::string::npos) << file;
  for (const std::string& status : statuses) {
    EXPECT_NE(usage.find("\n  " + status + "  "), std::string::npos) << status;
  }
}

}  // namespace
}  // namespace startoffset
