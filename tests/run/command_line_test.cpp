// The command lines that ask for the usage or the version: answered on
// standard output with status 0, no file touched; every other command line
// is read as a number, as always.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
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
