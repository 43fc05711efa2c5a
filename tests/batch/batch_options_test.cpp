// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The command line: what each form asks for, and the usage error of each
// bad one.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "batch/batch_options.h"

namespace startoffset {
namespace {

// Hands the parser pointers into the caller's strings, with no program name in front: the first
// element is already an argument. The pointer array is gone once this returns, and the strings of
// a braced argument list are gone at the end of the calling statement. The tests read the result
// after that, so the text in a ParsedCommandLine has to outlive both.
ParsedCommandLine parse(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv;
  argv.reserve(arguments.size());
  // Taken by reference, since c_str() of a per-iteration copy would dangle as soon as the
  // iteration ended.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return parse_command_line(argv);
}

// Directories and options are mixed on purpose. "--offset" takes the next word although "-2.5"
// starts with a dash, "--jobs=8" carries its value itself, and "--" turns what follows into
// directories, so "--c" is not an unknown option.
TEST(CommandLine, ReadsEveryOptionInEitherFormAndAnyPlace) {
  const ParsedCommandLine parsed = parse({"a", "--recursive", "--offset", "-2.5", "b", "--jobs=8",
                                          "--dry-run", "--format", "jsonl", "--", "--c", "-"});
  // ASSERT rather than EXPECT: after a failed parse the options mean nothing, and the streamed
  // error tells why the line was refused.
  ASSERT_EQ(parsed.action, CommandAction::run) << parsed.error;
  const BatchOptions& options = parsed.options;
  EXPECT_TRUE(options.recursive);
  EXPECT_TRUE(options.dry_run);
  EXPECT_EQ(options.offset_text, "-2.5");
  EXPECT_EQ(options.jobs, 8U);
  EXPECT_EQ(options.format, RowFormat::jsonl);
  // Directories keep the order of the command line, and the "--" itself is not among them. The
  // extra parentheses keep the preprocessor from splitting the braced list at its commas.
  EXPECT_EQ(options.directories, (std::vector<std::string>{"a", "b", "--c", "-"}));
}

// In a cluster, a letter that takes a value ends it: the rest of the word is the value, or the
// next argument if nothing is left. So "-rj12" is -r with 12 jobs, and "-nf" "jsonl" is -n with
// the format jsonl.
TEST(CommandLine, ShortOptionsCombineAndTakeTheirValueAttachedOrNext) {
  const struct {
    std::vector<std::string> arguments;
    bool recursive, dry_run, quiet;
    // 0 stands for no -j given. It cannot be mistaken for a real value, because the parser refuses
    // 0 jobs.
    std::uint32_t jobs;
    const char* offset;
    RowFormat format;
  } cases[] = {
      {{"-r", "-n", "-q", "d"}, true, true, true, 0, "", RowFormat::csv},
      {{"-rnq", "d"}, true, true, true, 0, "", RowFormat::csv},
      {{"-j", "4", "d"}, false, false, false, 4, "", RowFormat::csv},
      {{"-j4", "-o", "-2.5", "d"}, false, false, false, 4, "-2.5", RowFormat::csv},
      {{"-rj12", "-o2.5", "-fjsonl", "d"}, true, false, false, 12, "2.5", RowFormat::jsonl},
      {{"-nf", "jsonl", "-q", "d"}, false, true, true, 0, "", RowFormat::jsonl},
      // A value that looks like an option is still the value.
      {{"-o", "-r", "d"}, false, false, false, 0, "-r", RowFormat::csv},
  };
  for (const auto& row : cases) {
    const ParsedCommandLine parsed = parse(row.arguments);
    // The first argument labels the row in a failure, so a row added here needs at least one. A
    // row that does not parse ends the whole test, and the rows after it are not tried.
    ASSERT_EQ(parsed.action, CommandAction::run) << row.arguments[0] << ": " << parsed.error;
    const BatchOptions& options = parsed.options;
    EXPECT_EQ(options.recursive, row.recursive) << row.arguments[0];
    EXPECT_EQ(options.dry_run, row.dry_run) << row.arguments[0];
    EXPECT_EQ(options.quiet, row.quiet) << row.arguments[0];
    EXPECT_EQ(options.jobs.value_or(0), row.jobs) << row.arguments[0];
    EXPECT_EQ(options.offset_text, row.offset) << row.arguments[0];
    EXPECT_EQ(options.format, row.format) << row.arguments[0];
    // Each row ends in "d" alone, so an option that swallows one word too many, or leaves its
    // value behind as a directory, shows up here.
    EXPECT_EQ(options.directories, std::vector<std::string>{"d"}) << row.arguments[0];
  }
}

// "-" after --from is the value of that option and not a directory, and "-0" is the short form of
// --null. "3/8" splits into index 3 and count 8.
TEST(CommandLine, ShardListAndSeparator) {
  const ParsedCommandLine parsed = parse({"--shard", "3/8", "--from", "-", "-0", "--quiet"});
  ASSERT_EQ(parsed.action, CommandAction::run) << parsed.error;
  EXPECT_EQ(parsed.options.shard_index, 3U);
  EXPECT_EQ(parsed.options.shard_count, 8U);
  EXPECT_EQ(parsed.options.list_file, "-");
  EXPECT_TRUE(parsed.options.null_separated);
  EXPECT_TRUE(parsed.options.quiet);
  // A list alone is enough; without --shard every directory is in shard 0/1.
  const ParsedCommandLine plain = parse({"--from=list.txt", "--null"});
  ASSERT_EQ(plain.action, CommandAction::run) << plain.error;
  EXPECT_EQ(plain.options.list_file, "list.txt");
  // The parse succeeds with no directory on the command line, which without --from would be a
  // usage error.
  EXPECT_TRUE(plain.options.directories.empty());
  EXPECT_EQ(parse({"d"}).options.shard_count, 1U);
  EXPECT_EQ(parse({"--shard=0/1", "d"}).options.shard_count, 1U);
}

// A stem gets a dot and the format's name appended once the whole line is read: "--output-stem=p"
// before "-rnfjsonl" still gives p.jsonl. "-" means standard output for --output only; as a stem
// it is plain text and gives "-.csv". Braces in a stem are kept as they are.
TEST(CommandLine, TheOutputFileIsNamedOrMadeOfAStemAndTheFormat) {
  const struct {
    std::vector<std::string> arguments;
    const char* file;  // nullptr: standard output
  } cases[] = {
      {{"--output", "rows.txt", "d"}, "rows.txt"},
      {{"--output=a", "--output", "b", "d"}, "b"},
      {{"--output", "-", "d"}, nullptr},
      {{"--output-stem", "out/part-3", "d"}, "out/part-3.csv"},
      // The extension is the format's, as the whole command line sets it.
      {{"-qf", "jsonl", "--output-stem", "p", "d"}, "p.jsonl"},
      {{"--output-stem=p", "-rnfjsonl", "d"}, "p.jsonl"},
      {{"-fjsonl", "--format=csv", "--output-stem", "p", "d"}, "p.csv"},
      {{"--output-stem", "-", "d"}, "-.csv"},
      {{"--output-stem", "{}/part-{#}", "d"}, "{}/part-{#}.csv"},
  };
  // Rows are labelled by their second argument, so each needs at least two.
  for (const auto& row : cases) {
    const ParsedCommandLine parsed = parse(row.arguments);
    ASSERT_EQ(parsed.action, CommandAction::run) << row.arguments[1] << ": " << parsed.error;
    // The null case is split off first, as comparing the file name with a null C string would read
    // through the null pointer.
    if (row.file == nullptr) {
      EXPECT_FALSE(parsed.options.output_file.has_value()) << row.arguments[1];
    } else {
      EXPECT_EQ(parsed.options.output_file, row.file) << row.arguments[1];
    }
    EXPECT_EQ(parsed.options.directories, std::vector<std::string>{"d"}) << row.arguments[1];
  }
}

TEST(CommandLine, DefaultsAndTheLastOfARepeatedOption) {
  const ParsedCommandLine plain = parse({"dir"});
  ASSERT_EQ(plain.action, CommandAction::run);
  EXPECT_FALSE(plain.options.recursive);
  EXPECT_FALSE(plain.options.dry_run);
  EXPECT_EQ(plain.options.offset_text, "");
  // No --jobs leaves the value unset, not set to a default number, so later code can tell the two
  // apart.
  EXPECT_FALSE(plain.options.jobs.has_value());
  EXPECT_EQ(plain.options.format, RowFormat::csv);

  // 1024 is also the largest number of jobs accepted. An empty --offset is allowed, unlike an
  // empty --from or --output, and " 7 " keeps its spaces: the parser stores the text of the offset
  // as given.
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
  // "--jobs 0" is a usage error by itself, yet a later --help still wins, so a fault found early
  // must not end the search for help.
  EXPECT_EQ(parse({"--jobs", "0", "--help"}).action, CommandAction::help);
  EXPECT_EQ(parse({"--version"}).action, CommandAction::version);
  EXPECT_EQ(parse({"-V", "dir"}).action, CommandAction::version);
  // The letters work inside a cluster too, here after a flag.
  EXPECT_EQ(parse({"-rh"}).action, CommandAction::help);
  EXPECT_EQ(parse({"-nV"}).action, CommandAction::version);
  // After "--" they are directories.
  EXPECT_EQ(parse({"--", "--help"}).action, CommandAction::run);
}

// The texts are compared whole. A bad value is reported under the long name even if the short one
// was typed ("-j0" names --jobs), while a missing value is reported as typed ("-j needs a value").
// In "-rnx" only the unknown letter is named. A number too large for 32 bits is refused like 1025
// and quoted in full.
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
      {{"-x", "dir"}, "unknown option '-x'"},
      {{"-rnx", "dir"}, "unknown option '-x'"},
      {{"dir", "-j"}, "-j needs a value"},
      {{"-j0", "dir"}, "--jobs takes a number from 1 to 1024, not '0'"},
      {{"-fxml", "dir"}, "--format takes csv or jsonl, not 'xml'"},
      {{"--quiet=1", "dir"}, "--quiet takes no value"},
      {{"--shard", "2/2", "dir"}, "--shard takes K/N with 0 <= K < N, not '2/2'"},
      {{"--shard", "0/0", "dir"}, "--shard takes K/N with 0 <= K < N, not '0/0'"},
      {{"--shard", "1", "dir"}, "--shard takes K/N with 0 <= K < N, not '1'"},
      {{"--shard", "-1/2", "dir"}, "--shard takes K/N with 0 <= K < N, not '-1/2'"},
      {{"--shard", "1/x", "dir"}, "--shard takes K/N with 0 <= K < N, not '1/x'"},
      {{"--from"}, "--from needs a value"},
      {{"--from=", "dir"}, "--from takes a file name or -, not ''"},
      {{"-0", "dir"}, "--null needs --from"},
      {{"--recursive=yes", "dir"}, "--recursive takes no value"},
      {{"dir", "--offset"}, "--offset needs a value"},
      {{"--jobs", "0", "dir"}, "--jobs takes a number from 1 to 1024, not '0'"},
      {{"--jobs", "1025", "dir"}, "--jobs takes a number from 1 to 1024, not '1025'"},
      {{"--jobs", "-3", "dir"}, "--jobs takes a number from 1 to 1024, not '-3'"},
      {{"--jobs", "4x", "dir"}, "--jobs takes a number from 1 to 1024, not '4x'"},
      {{"--jobs=", "dir"}, "--jobs takes a number from 1 to 1024, not ''"},
      {{"--jobs", "99999999999", "dir"}, "--jobs takes a number from 1 to 1024, not '99999999999'"},
      {{"--format", "xml", "dir"}, "--format takes csv or jsonl, not 'xml'"},
      {{"--output", "a", "--output-stem", "b", "d"},
       "--output and --output-stem name one file: give one"},
      {{"--output=", "d"}, "--output takes a file name, not ''"},
      {{"--output-stem", "", "d"}, "--output-stem takes a file name, not ''"},
      {{"d", "--output-stem"}, "--output-stem needs a value"},
      // The first fault is the one reported.
      {{"--bad", "--jobs", "0"}, "unknown option '--bad'"},
  };
  for (const auto& row : cases) {
    const ParsedCommandLine parsed = parse(row.arguments);
    // Labelled by the expected error, not by the first argument: one row has no arguments, and
    // indexing it would be out of range. EXPECT lets the remaining rows run after a failure.
    EXPECT_EQ(parsed.action, CommandAction::usage_error) << row.error;
    EXPECT_EQ(parsed.error, row.error);
  }
}

// A part's marker comes with its stem; a merge takes only what it names,
// and nothing of a run.
TEST(CommandLine, RunIdentityMarkerAndMerge) {
  const ParsedCommandLine part =
      parse({"--output-stem", "out/part-3", "--run-id", "job.4_2-x", "d"});
  ASSERT_EQ(part.action, CommandAction::run) << part.error;
  // The marker is the stem with ".done", without the format's extension: out/part-3 gives
  // out/part-3.done beside out/part-3.csv.
  EXPECT_EQ(part.options.marker_file, "out/part-3.done");
  EXPECT_EQ(part.options.run_id, "job.4_2-x");
  // A file named by --output has no stem, so no marker goes with it.
  EXPECT_FALSE(parse({"--output", "rows.csv", "d"}).options.marker_file.has_value());
  // 64 characters is the longest run id accepted; 65 are refused in the table below.
  EXPECT_EQ(parse({"--run-id", std::string(64, 'a'), "d"}).action, CommandAction::run);

  const ParsedCommandLine merge =
      parse({"--merge", "out", "--shards=8", "--run-id", "77", "-q", "--output", "all.csv"});
  // A merge is an action of its own and needs no directory argument: --merge names the one it
  // works on, and --shards says how many parts to expect.
  ASSERT_EQ(merge.action, CommandAction::merge) << merge.error;
  EXPECT_EQ(merge.options.merge_directory, "out");
  EXPECT_EQ(merge.options.merge_shards, 8U);
  EXPECT_EQ(merge.options.run_id, "77");
  EXPECT_TRUE(merge.options.quiet);
  EXPECT_EQ(merge.options.output_file, "all.csv");
  // "-" means standard output for a merge as it does for a run, and the run id may be left out.
  EXPECT_FALSE(parse({"--merge", "out", "--shards", "1", "--output", "-"})
                   .options.output_file.has_value());

  const struct {
    std::vector<std::string> arguments;
    // A std::string here, unlike the other tables, because one message is put together at run time
    // from a 65-character id; a plain pointer into that temporary would dangle.
    std::string error;
  } refused[] = {
      {{"--run-id", "", "d"}, "--run-id takes 1 to 64 of the characters A-Z a-z 0-9 . _ -, not ''"},
      {{"--run-id", "a b", "d"},
       "--run-id takes 1 to 64 of the characters A-Z a-z 0-9 . _ -, not 'a b'"},
      {{"--run-id", "x/../y", "d"},
       "--run-id takes 1 to 64 of the characters A-Z a-z 0-9 . _ -, not 'x/../y'"},
      {{"--run-id", std::string(65, 'a'), "d"},
       "--run-id takes 1 to 64 of the characters A-Z a-z 0-9 . _ -, not '" + std::string(65, 'a') +
           "'"},
      {{"--merge", "out"}, "--merge needs --shards N"},
      {{"--merge", "out", "--shards", "0"}, "--shards takes a number of at least 1, not '0'"},
      {{"--shards", "2", "d"}, "--shards needs --merge"},
      {{"--merge", "out", "--shards", "2", "d"}, "--merge takes no DIR"},
      {{"--merge", "out", "--shards", "2", "--shard", "0/2"}, "--merge takes no --shard"},
      {{"--merge", "out", "--shards", "2", "-r"}, "--merge takes no --recursive"},
      {{"--merge", "out", "--shards", "2", "--from", "-"}, "--merge takes no --from"},
      {{"--merge", "out", "--shards", "2", "--output-stem", "p"}, "--merge takes no --output-stem"},
      {{"--merge", "", "--shards", "2"}, "--merge takes a directory, not ''"},
  };
  // --merge and --shards are each refused without the other, and options that choose directories
  // or name a part are refused under their long names: "-r" is reported as --recursive.
  for (const auto& row : refused) {
    const ParsedCommandLine parsed = parse(row.arguments);
    EXPECT_EQ(parsed.action, CommandAction::usage_error) << row.error;
    EXPECT_EQ(parsed.error, row.error);
  }
}

}  // namespace
}  // namespace startoffset
