// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The merge of a run's parts over real files: each shard run as the
// recipes run it (--output-stem OUTDIR/part-K with a run id), then a part
// or OUTDIR spoiled as clusters and other users spoil them, and the
// merge's verdict: every fault named by its shard and nothing written, or
// the one report.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "batch/batch_program.h"
#include "batch_fakes.h"
#include "support/scratch.h"

namespace startoffset {
namespace {

using testing::Captured;
using testing::capturing_services;
using testing::lines_of;
using testing::run_program;
namespace fs = std::filesystem;

constexpr int directories = 12;

// Stand for what only the run knows, in the faults wanted: the tree's
// path, the size of part-2.csv once spoiled, and the size it had.
const std::string run_tree_placeholder = "TREE";
const std::string part_size_placeholder = "PART2_SIZE";
const std::string part_marked_placeholder = "PART2_MARKED";

struct Merged {
  int status = 0;
  std::string out;
  std::vector<std::string> errors;
};

class ShardedRun {
 public:
  explicit ShardedRun(const std::string& stem) : root_(testing::scratch_path(stem)) {
    fs::remove_all(root_);
    for (int i = 0; i < directories; ++i) {
      const fs::path directory =
          tree() / (i < 10 ? "d0" + std::to_string(i) : "d" + std::to_string(i));
      fs::create_directories(directory);
      testing::write_file(directory / "fft.txt", testing::example_fft);
      testing::write_file(directory / "sr.txt", testing::example_sr);
    }
    fs::create_directories(out());
    ::chmod(out().c_str(), 0700);
  }
  ~ShardedRun() { fs::remove_all(root_); }
  ShardedRun(const ShardedRun&) = delete;
  ShardedRun& operator=(const ShardedRun&) = delete;

  fs::path tree() const { return root_ / "tree"; }
  fs::path out() const { return root_ / "out"; }
  fs::path part(int shard, const char* extension) const {
    return out() / ("part-" + std::to_string(shard) + "." + extension);
  }

  // Shard K of N, as a recipe's task runs it.
  int shard(int index, int count, const std::string& run_id,
            const std::vector<std::string>& options = {},
            std::vector<std::string> roots = {}) const {
    std::vector<std::string> arguments = {"-qr",
                                          "--jobs",
                                          "2",
                                          "--shard",
                                          std::to_string(index) + "/" + std::to_string(count),
                                          "--run-id",
                                          run_id,
                                          "--output-stem",
                                          (out() / ("part-" + std::to_string(index))).string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    if (roots.empty()) roots.push_back(tree().string());
    arguments.insert(arguments.end(), roots.begin(), roots.end());
    Captured captured;
    return run_program(arguments, capturing_services(captured));
  }
  void shards(int count, const std::string& run_id) const {
    for (int index = 0; index < count; ++index) ASSERT_EQ(shard(index, count, run_id), 0);
  }

  Merged merge(std::vector<std::string> extra) const {
    std::vector<std::string> arguments = {"--merge", out().string(), "--shards", "3"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    Captured captured;
    Merged merged;
    merged.status = run_program(arguments, capturing_services(captured));
    merged.out = captured.out;
    merged.errors = lines_of(captured.err);
    return merged;
  }

 private:
  fs::path root_;
};

std::string fault(int shard, const std::string& reason) {
  return "startoffset-batch: merge: shard " + std::to_string(shard) + ": " + reason;
}

TEST(BatchMerge, AWholeRunIsMergedInShardOrderWithOneHeader) {
  ShardedRun run("whole");
  run.shards(3, "r1");
  const Merged merged = run.merge({"--run-id", "r1"});
  EXPECT_EQ(merged.status, 0);
  EXPECT_EQ(merged.errors, std::vector<std::string>{"startoffset-batch: merged 3 parts, 12 rows"});
  const std::vector<std::string> rows = lines_of(merged.out);
  ASSERT_EQ(rows.size(), 1U + directories);
  EXPECT_EQ(rows[0], "directory,span,clock,mark,start_offset,status,detail");
  std::set<std::string> named;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    EXPECT_TRUE(rows[i].ends_with(",ok,")) << rows[i];
    named.insert(rows[i].substr(0, rows[i].find(',')));
  }
  EXPECT_EQ(named.size(), std::size_t{directories});

  // Into a file, replaced whole; the same bytes. A shard whose rows failed
  // is whole too: its rows are in the report, and the status says it.
  const fs::path report = run.out().parent_path() / "all.csv";
  EXPECT_EQ(run.merge({"-q", "--output", report.string()}).status, 0);
  EXPECT_EQ(testing::read_file(report), merged.out);
  fs::remove(run.tree() / "d03" / "startoffset.txt");
  fs::create_directory(run.tree() / "d03" / "startoffset.txt");
  EXPECT_EQ(run.shard(0, 3, "r1"), 1);
  const Merged failed = run.merge({"--run-id", "r1"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.errors,
            std::vector<std::string>{
                "startoffset-batch: merged 3 parts, 12 rows; rows failed in shard 0"});
  EXPECT_EQ(lines_of(failed.out).size(), 1U + directories);
}

// Rows as the formats quote them: a name with a comma, a quote and a line
// end is one CSV row of one directory, and JSON Lines parts join without a
// header.
TEST(BatchMerge, QuotedNamesAndJsonLinesAreWholeRows) {
  for (const char* format : {"csv", "jsonl"}) {
    SCOPED_TRACE(format);
    ShardedRun run("quoted");
    const fs::path odd = run.tree() / "a,\"b\"\nc";
    fs::create_directories(odd);
    testing::write_file(odd / "fft.txt", testing::example_fft);
    testing::write_file(odd / "sr.txt", testing::example_sr);
    for (int index = 0; index < 3; ++index) {
      ASSERT_EQ(run.shard(index, 3, "r1", {"-f", format}), 0);
    }
    const Merged merged = run.merge({});
    EXPECT_EQ(merged.status, 0);
    EXPECT_EQ(merged.errors, std::vector<std::string>{"startoffset-batch: merged 3 parts, " +
                                                      std::to_string(directories + 1) + " rows"});
    const bool csv = format == std::string_view("csv");
    EXPECT_EQ(merged.out.starts_with("directory,"), csv);
    // The odd name's line end is one line more in CSV, none in JSON Lines.
    EXPECT_EQ(lines_of(merged.out).size(), std::size_t{directories} + (csv ? 3U : 1U));
  }
}

// The marker of an earlier run goes before the part is made, as a name:
// a link there is removed, never its target; a part that cannot be made
// then leaves no marker to vouch for it.
TEST(BatchMerge, AnOldMarkerIsRemovedAsANameNeverThroughALink) {
  ShardedRun run("old_marker");
  const fs::path victim = run.out().parent_path() / "victim";
  testing::write_file(victim, "precious\n");
  fs::create_symlink(victim, run.out() / "part-0.done");
  fs::create_directory(run.part(0, "csv"));
  EXPECT_EQ(run.shard(0, 3, "r1"), 1);
  EXPECT_EQ(testing::read_file(victim), "precious\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(run.out() / "part-0.done")));
}

// Each way a part can fail to be this run's whole part, and what the
// merge says of it: nothing written, status 1.
TEST(BatchMerge, EveryFaultOfAPartIsNamedByItsShardAndNothingIsWritten) {
  const struct {
    const char* name;
    std::function<void(const ShardedRun&)> spoil;
    std::vector<std::string> merge;  // after --merge OUTDIR --shards 3
    std::vector<std::string> faults;
  } cases[] = {
      {"missing part",
       [](const ShardedRun& run) { fs::remove(run.part(1, "csv")); },
       {},
       {fault(1, "part-1.csv or part-1.jsonl missing")}},
      // A task cancelled or timed out after its start: no marker.
      {"missing marker",
       [](const ShardedRun& run) { fs::remove(run.part(2, "done")); },
       {},
       {fault(2,
              "part-2.done missing: the shard's run did not end whole (not run, cancelled, "
              "timed out or failed)")}},
      // A task that never ran this time: the part and marker of the last run.
      {"other run",
       [](const ShardedRun& run) { ASSERT_EQ(run.shard(1, 3, "r0"), 0); },
       {"--run-id", "r1"},
       {fault(1, "of run 'r0', not of run 'r1'")}},
      {"other run, no id asked",
       [](const ShardedRun& run) { ASSERT_EQ(run.shard(1, 3, "r0"), 0); },
       {},
       {fault(1, "of run 'r0', where shard 0 is of run 'r1'")}},
      {"part copied over another",
       [](const ShardedRun& run) {
         fs::copy_file(run.part(0, "csv"), run.part(1, "csv"),
                       fs::copy_options::overwrite_existing);
       },
       {},
       {fault(1, "part-1.csv is not the part its marker vouches for (other bytes)")}},
      {"part and marker copied over another's",
       [](const ShardedRun& run) {
         fs::copy_file(run.part(0, "csv"), run.part(2, "csv"),
                       fs::copy_options::overwrite_existing);
         fs::copy_file(run.part(0, "done"), run.part(2, "done"),
                       fs::copy_options::overwrite_existing);
       },
       {},
       {fault(2, "part-2.done is the marker of shard 0/3, not 2/3")}},
      {"cut short after its marker",
       [](const ShardedRun& run) {
         const std::string bytes = testing::read_file(run.part(2, "csv"));
         testing::write_file(run.part(2, "csv"), bytes.substr(0, bytes.size() - 5));
       },
       {},
       {fault(2, "part-2.csv holds " + part_size_placeholder + " bytes where its marker counted " +
                     part_marked_placeholder + " (cut short or written after the shard ended)")}},
      {"options differ",
       [](const ShardedRun& run) {
         ASSERT_EQ(run.shard(2, 3, "r1", {"-o", "2.5"}), 0);
       },
       {},
       {fault(2, "made with other options than shard 0: '-f csv -o 2.5 -r -- " +
                     run_tree_placeholder + "', not '-f csv -o 0 -r -- " + run_tree_placeholder +
                     "'")}},
      {"stale part beyond N",
       [](const ShardedRun& run) { ASSERT_EQ(run.shard(3, 4, "r0"), 0); },
       {},
       {fault(3, "part-3.csv is beyond the 3 shards of this merge (left by an earlier run?)"),
        fault(3, "part-3.done is beyond the 3 shards of this merge (left by an earlier run?)")}},
      // Roots that overlap: tree/d00 is in shard 2 below tree, and in shard
      // 1 as a root of its own.
      {"doubled directory",
       [](const ShardedRun& run) {
         for (int index = 0; index < 3; ++index) {
           ASSERT_EQ(
               run.shard(index, 3, "r2", {}, {run.tree().string(), (run.tree() / "d00").string()}),
               0);
         }
       },
       {"--run-id", "r2"},
       {fault(2, "directory " + run_tree_placeholder + "/d00 also in shard 1")}},
      {"every fault, not the first",
       [](const ShardedRun& run) {
         fs::remove(run.part(0, "done"));
         fs::remove(run.part(2, "csv"));
       },
       {"--run-id", "r1"},
       {fault(0,
              "part-0.done missing: the shard's run did not end whole (not run, cancelled, "
              "timed out or failed)"),
        fault(2, "part-2.csv or part-2.jsonl missing")}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ShardedRun run("fault");
    run.shards(3, "r1");
    row.spoil(run);
    const fs::path report = run.out().parent_path() / "all.csv";
    std::vector<std::string> arguments = row.merge;
    arguments.insert(arguments.end(), {"--output", report.string()});
    const Merged merged = run.merge(arguments);
    EXPECT_EQ(merged.status, 1);
    EXPECT_EQ(merged.out, "");
    EXPECT_FALSE(fs::exists(report));
    std::vector<std::string> wanted = row.faults;
    const std::uintmax_t size =
        fs::exists(run.part(2, "csv")) ? fs::file_size(run.part(2, "csv")) : 0;
    const std::pair<std::string, std::string> known[] = {
        {run_tree_placeholder, run.tree().string()},
        {part_size_placeholder, std::to_string(size)},
        {part_marked_placeholder, std::to_string(size + 5)}};
    for (std::string& line : wanted) {
      for (const auto& [placeholder, value] : known) {
        for (std::size_t at; (at = line.find(placeholder)) != std::string::npos;) {
          line.replace(at, placeholder.size(), value);
        }
      }
    }
    ASSERT_EQ(merged.errors.size(), wanted.size()) << ::testing::PrintToString(merged.errors);
    EXPECT_EQ(merged.errors, wanted);
  }
}

// OUTDIR must be the user's own and writable by nobody else, and is not
// reached through a link.
TEST(BatchMerge, AnOutdirOthersCouldWriteIsRefused) {
  const struct {
    const char* name;
    std::function<bool(const ShardedRun&, fs::path&)> spoil;  // false: cannot be made here
    const char* problem;
  } cases[] = {
      {"writable by others",
       [](const ShardedRun& run, fs::path&) { return ::chmod(run.out().c_str(), 0777) == 0; },
       "writable by others"},
      {"sticky and writable by others",
       [](const ShardedRun& run, fs::path&) { return ::chmod(run.out().c_str(), 01777) == 0; },
       "writable by others"},
      {"another user's",
       [](const ShardedRun& run, fs::path&) {
         return ::chown(run.out().c_str(), 65534, 65534) == 0;
       },
       "owned by another user"},
      {"a link",
       [](const ShardedRun& run, fs::path& outdir) {
         outdir = run.out().parent_path() / "link";
         fs::create_directory_symlink(run.out(), outdir);
         return true;
       },
       nullptr},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    ShardedRun run("outdir");
    run.shards(3, "r1");
    fs::path outdir = run.out();
    if (!row.spoil(run, outdir)) continue;  // chown needs root
    Captured captured;
    EXPECT_EQ(
        run_program({"--merge", outdir.string(), "--shards", "3"}, capturing_services(captured)),
        1);
    EXPECT_EQ(captured.out, "");
    const std::string said = "startoffset-batch: merge: " + outdir.string() + ": ";
    EXPECT_TRUE(captured.err.starts_with(said)) << captured.err;
    if (row.problem != nullptr) {
      EXPECT_EQ(captured.err, said + row.problem + "\n");
    }
  }
}

}  // namespace
}  // namespace startoffset
