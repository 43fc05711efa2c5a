// The command line: what each form asks for, and the usage error of each
// bad one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/batch_options.h"

namespace startoffset {
namespace {

ParsedCommandLine parse(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return parse_command_line(argv);
}

TEST(CommandLine, ReadsEveryOptionInEitherFormAndAnyPlace) {
  const ParsedCommandLine parsed = parse({"a", "--recursive", "--offset", "-2.5", "b", "--jobs=8",
                                          "--dry-run", "--format", "jsonl", "--", "--c", "-"});
  ASSERT_EQ(parsed.action, CommandAction::run) << parsed.error;
  const BatchOptions& options = parsed.options;
  EXPECT_TRUE(options.recursive);
  EXPECT_TRUE(options.dry_run);
  EXPECT_EQ(options.offset_text, "-2.5");
  EXPECT_EQ(options.jobs, 8U);
  EXPECT_EQ(options.format, RowFormat::jsonl);
  EXPECT_EQ(options.directories, (std::vector<std::string>{"a", "b", "--c", "-"}));
}

TEST(CommandLine, DefaultsAndTheLastOfARepeatedOption) {
  const ParsedCommandLine plain = parse({"dir"});
  ASSERT_EQ(plain.action, CommandAction::run);
  EXPECT_FALSE(plain.options.recursive);
  EXPECT_FALSE(plain.options.dry_run);
  EXPECT_EQ(plain.options.offset_text, "");
  EXPECT_FALSE(plain.options.jobs.has_value());
  EXPECT_EQ(plain.options.format, RowFormat::csv);

  const ParsedCommandLine repeated = parse({"--jobs", "2", "--jobs", "1024", "--format=jsonl",
                                            "--format=csv", "--offset=", "--offset= 7 ", "dir"});
  ASSERT_EQ(repeated.action, CommandAction::run);
  EXPECT_EQ(repeated.options.jobs, 1024U);
  EXPECT_EQ(repeated.options.format, RowFormat::csv);
  EXPECT_EQ(repeated.options.offset_text, " 7 ");
}

TEST(CommandLine, HelpAndVersionWinWhereverTheyStand) {
  EXPECT_EQ(parse({"--help"}).action, CommandAction::help);
  EXPECT_EQ(parse({"dir", "-h"}).action, CommandAction::help);
  EXPECT_EQ(parse({"--jobs", "0", "--help"}).action, CommandAction::help);
  EXPECT_EQ(parse({"--version"}).action, CommandAction::version);
  EXPECT_EQ(parse({"-V", "dir"}).action, CommandAction::version);
  // After "--" they are directories.
  EXPECT_EQ(parse({"--", "--help"}).action, CommandAction::run);
}

TEST(CommandLine, BadCommandLinesSayWhatIsWrong) {
  const struct {
    std::vector<std::string> arguments;
    const char* error;
  } cases[] = {
      {{}, "no directory given"},
      {{"--recursive", "--jobs", "4"}, "no directory given"},
      {{
           "--",
       },
       "no directory given"},
      {{"--frobnicate", "dir"}, "unknown option '--frobnicate'"},
      {{"-r", "dir"}, "unknown option '-r'"},
      {{"--recursive=yes", "dir"}, "--recursive takes no value"},
      {{"dir", "--offset"}, "--offset needs a value"},
      {{"--jobs", "0", "dir"}, "--jobs takes a number from 1 to 1024, not '0'"},
      {{"--jobs", "1025", "dir"}, "--jobs takes a number from 1 to 1024, not '1025'"},
      {{"--jobs", "-3", "dir"}, "--jobs takes a number from 1 to 1024, not '-3'"},
      {{"--jobs", "4x", "dir"}, "--jobs takes a number from 1 to 1024, not '4x'"},
      {{"--jobs=", "dir"}, "--jobs takes a number from 1 to 1024, not ''"},
      {{"--jobs", "99999999999", "dir"}, "--jobs takes a number from 1 to 1024, not '99999999999'"},
      {{"--format", "xml", "dir"}, "--format takes csv or jsonl, not 'xml'"},
      // The first fault is the one reported.
      {{"--bad", "--jobs", "0"}, "unknown option '--bad'"},
  };
  for (const auto& row : cases) {
    const ParsedCommandLine parsed = parse(row.arguments);
    EXPECT_EQ(parsed.action, CommandAction::usage_error) << row.error;
    EXPECT_EQ(parsed.error, row.error);
  }
}

}  // namespace
}  // namespace startoffset
