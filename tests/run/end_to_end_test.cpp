// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The real binary, run in a fresh directory per case: its console line, the
// bytes of "startoffset.txt", its exit status and its standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/platform_features.h"
#include "support/scratch.h"
#include "support/tool_process.h"

namespace startoffset {
namespace {

using testing::read_file;
using testing::run_tool;
using testing::ToolOutput;
using testing::write_file;
namespace fs = std::filesystem;

using testing::example_fft;
using testing::example_sr;

// What stands in the directory besides the parameter files.
enum class Setup {
  none,
  old_output,        // a longer "startoffset.txt" from an earlier run
  output_directory,  // "startoffset.txt" is a directory
  output_full,       // "startoffset.txt" is a symlink to /dev/full
  output_dangling,   // "startoffset.txt" is a symlink into a missing directory
  fft_directory,     // "fft.txt" is a directory
  big_fft,           // the clock reading in "fft.txt" is 100 MB long
  huge_fft,          // "fft.txt" has 1 GiB after its two items (sparse)
  huge_sr,           // "sr.txt" has 1 GiB after its three items (sparse)
  sr_directory,      // "sr.txt" is a directory
  fft_zero,          // "fft.txt" is /dev/zero
  sr_zero,           // "sr.txt" is /dev/zero
  random_files,      // both files are /dev/urandom
  many_arguments,    // 100,000 arguments "0"
};

struct RunCase {
  const char* name;
  std::vector<std::string> arguments;
  std::optional<std::string> fft;
  std::optional<std::string> sr;
  Setup setup;
  ToolOutput output;
  const char* console;                // standard output, when it is a file; nullptr: any one line
  std::optional<std::string> result;  // "startoffset.txt", or none left behind as a file
                                      // ("*": any text)
  int status;
  const char* error;  // the start of standard error
};

const char* const example_line = " 9.287982       143512        2107.356      293.387\r\n";

// With standard output redirected the console channel starts at column -1,
// so the first pad is one blank longer than on a console.
const RunCase run_cases[] = {
    {"worked_example", {"2.5"}, example_fft, example_sr, Setup::none, ToolOutput::file,
     " 9.287982       143512        2107.356      295.887\r\n", "295.887", 0, ""},
    {"no_argument", {}, example_fft, example_sr, Setup::none, ToolOutput::file,
     " 9.287982       143512        2107.356      293.387\r\n", "293.387", 0, ""},
    {"blank_arguments", {" ", "  ", ""}, example_fft, example_sr, Setup::none, ToolOutput::file,
     " 9.287982       143512        2107.356      293.387\r\n", "293.387", 0, ""},
    {"arguments_joined", {"1", "2"}, example_fft, example_sr, Setup::none, ToolOutput::file,
     " 9.287982       143512        2107.356      294.387\r\n", "294.387", 0,
     "startoffset: note: \"1 2\": \" 2\" is ignored; the offset is 1"},
    {"leading_tab_kept", {"\t5"}, example_fft, example_sr, Setup::none, ToolOutput::file,
     " 9.287982       143512        2107.356      298.387\r\n", "298.387", 0, ""},
    {"offset_beyond_float32", {"1e39"}, example_fft, example_sr, Setup::none, ToolOutput::file,
     " 9.287982       143512        2107.356      inf\r\n", "inf", 0, ""},
    {"offset_nan", {"nan"}, example_fft, example_sr, Setup::none, ToolOutput::file,
     " 9.287982       143512        2107.356     -nan\r\n", "-nan", 0, ""},
    // NaNs on each way to the line and the file. Text gives the default NaN
    // (sign bit set) whatever sign it is written with; negating the mark
    // clears it, and inf - inf in the reduction sets it again.
    {"offset_minus_nan", {"-nan"}, example_fft, example_sr, Setup::none, ToolOutput::file,
     " 9.287982       143512        2107.356     -nan\r\n", "-nan", 0, ""},
    {"stamp_nan", {}, "7\r\nnan.\r\n", example_sr, Setup::none, ToolOutput::file,
     " 9.287982      -nan          -nan           nan\r\n", "nan", 0, ""},
    {"stamp_beyond_float32", {}, "7\r\n1e39\r\n", example_sr, Setup::none, ToolOutput::file,
     " 9.287982       inf           inf          -nan\r\n", "-nan", 0, ""},
    {"rate_nan", {}, example_fft, "nan.\r\n4096\r\n100\r\n", Setup::none, ToolOutput::file,
     "-nan            143512       -nan           nan\r\n", "nan", 0, ""},
    {"rate_zero", {}, example_fft, "0\r\n4096\r\n100\r\n", Setup::none, ToolOutput::file,
     " inf            143512       -inf          -nan\r\n", "-nan", 0, ""},
    {"stamp_rounded_to_float32", {}, "7\r\n123456789\r\n", example_sr, Setup::none,
     ToolOutput::file, " 9.287982       1.234568e+08  4107.356      93.38721\r\n", "93.38721", 0,
     ""},
    {"missing_sr", {}, example_fft, std::nullopt, Setup::none, ToolOutput::file,
     "-nan            143512       -nan           nan\r\n", "nan", 0, ""},
    {"missing_fft", {}, std::nullopt, example_sr, Setup::none, ToolOutput::file,
     " 9.287982       0            -4.643991      5.38703\r\n", "5.38703", 0, ""},
    {"both_missing", {}, std::nullopt, std::nullopt, Setup::none, ToolOutput::file,
     "-nan            0            -nan           nan\r\n", "nan", 0, ""},
    {"fft_is_directory", {}, std::nullopt, example_sr, Setup::fft_directory, ToolOutput::file,
     " 9.287982       0            -4.643991      5.38703\r\n", "5.38703", 0, ""},
    {"big_parameter_file", {"2.5"}, example_fft, example_sr, Setup::big_fft, ToolOutput::file,
     " 9.287982       143512        2107.356      295.887\r\n", "295.887", 0, ""},
    {"old_output_replaced", {}, example_fft, example_sr, Setup::old_output, ToolOutput::file,
     " 9.287982       143512        2107.356      293.387\r\n", "293.387", 0, ""},
    {"output_is_directory", {}, example_fft, example_sr, Setup::output_directory,
     ToolOutput::file, " 9.287982       143512        2107.356      293.387\r\n", std::nullopt,
     1, "startoffset: cannot write startoffset.txt: "},
    {"output_on_full_device", {}, example_fft, example_sr, Setup::output_full, ToolOutput::file,
     " 9.287982       143512        2107.356      293.387\r\n", std::nullopt, 1,
     "startoffset: cannot write startoffset.txt: No space left on device"},
    {"output_in_missing_directory", {}, example_fft, example_sr, Setup::output_dangling,
     ToolOutput::file, " 9.287982       143512        2107.356      293.387\r\n", std::nullopt,
     1, "startoffset: cannot write startoffset.txt: No such file or directory"},
    // Bytes that other programs leave in the files; each row gives the
    // example's line, so the byte did not disturb the items after it.
    {"byte_order_mark", {}, "\xEF\xBB\xBF" "7\r\n143512\r\n", example_sr, Setup::none,
     ToolOutput::file, example_line, "293.387", 0, ""},
    {"bytes_0_and_255", {}, std::string("7\0\xFF\r\n143512\r\n", 13), example_sr, Setup::none,
     ToolOutput::file, example_line, "293.387", 0, ""},
    {"end_mark_ends_input", {}, "7\r\n143512\x1A" "99\r\n", example_sr, Setup::none,
     ToolOutput::file, example_line, "293.387", 0, ""},
    {"cr_only_line_ends", {}, "7\r143512\r", "44100\r4096\r100", Setup::none,
     ToolOutput::file, example_line, "293.387", 0, ""},
    {"mixed_line_ends", {}, "7\n143512\r\n", "44100\r4096\n100\r\n", Setup::none,
     ToolOutput::file, example_line, "293.387", 0, ""},
    {"empty_files", {}, "", "", Setup::none, ToolOutput::file,
     "-nan            0            -nan           nan\r\n", "nan", 0, ""},
    {"huge_parameter_file", {}, example_fft, example_sr, Setup::huge_fft, ToolOutput::file,
     example_line, "293.387", 0, ""},
    {"huge_sr", {}, example_fft, example_sr, Setup::huge_sr, ToolOutput::file, example_line,
     "293.387", 0, ""},
    {"sr_is_directory", {}, example_fft, std::nullopt, Setup::sr_directory, ToolOutput::file,
     "-nan            143512       -nan           nan\r\n", "nan", 0, ""},
    // /dev/zero gives items of zero bytes, which hold no number.
    {"fft_from_dev_zero", {}, std::nullopt, example_sr, Setup::fft_zero, ToolOutput::file,
     " 9.287982       0            -4.643991      5.38703\r\n", "5.38703", 0, ""},
    {"sr_from_dev_zero", {}, example_fft, std::nullopt, Setup::sr_zero, ToolOutput::file,
     "-nan            143512       -nan           nan\r\n", "nan", 0, ""},
    {"files_from_dev_urandom", {}, std::nullopt, std::nullopt, Setup::random_files,
     ToolOutput::file, nullptr, "*", 0, ""},
    {"many_arguments", {}, example_fft, example_sr, Setup::many_arguments, ToolOutput::file,
     example_line, "293.387", 0,
     "startoffset: note: \"0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 \"...: \" 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\"... "
     "is ignored; the offset is 0"},
    {"stdout_closed", {}, example_fft, example_sr, Setup::none, ToolOutput::closed, "",
     "293.387", 0, ""},
    {"stdout_pipe_without_reader", {}, example_fft, example_sr, Setup::none,
     ToolOutput::broken_pipe, "", "293.387", 0, ""},
    {"stdout_full_device", {}, example_fft, example_sr, Setup::none, ToolOutput::full_device, "",
     "293.387", 0, ""},
};

bool setup_supported(Setup setup) {
  switch (setup) {
    case Setup::output_full:
    case Setup::output_dangling:
    case Setup::fft_zero:
    case Setup::sr_zero:
    case Setup::random_files:
      return testing::has_device_files_and_symlinks();
    case Setup::many_arguments:
      return testing::takes_long_command_lines();
    default:
      return true;
  }
}

void prepare(const fs::path& dir, const RunCase& run_case) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  if (run_case.fft) {
    std::string fft = *run_case.fft;
    // A clock reading of 100 MB, far longer than the 67 bytes of an item:
    // 143512 and then zeros after its point, cut where the item ends.
    if (run_case.setup == Setup::big_fft) {
      // NOLINTNEXTLINE(bugprone-string-constructor)
      fft = "7\r\n143512." + std::string(100'000'000, '0') + "\r\n";
    }
    write_file(dir / "fft.txt", fft);
  }
  if (run_case.sr) write_file(dir / "sr.txt", *run_case.sr);
  switch (run_case.setup) {
    case Setup::none:
    case Setup::big_fft:
      break;
    case Setup::old_output:
      write_file(dir / "startoffset.txt", "an older and longer start offset");
      break;
    case Setup::output_directory:
      fs::create_directory(dir / "startoffset.txt");
      break;
    case Setup::output_full:
      fs::create_symlink("/dev/full", dir / "startoffset.txt");
      break;
    case Setup::output_dangling:
      fs::create_symlink("missing/startoffset.txt", dir / "startoffset.txt");
      break;
    case Setup::fft_directory:
      fs::create_directory(dir / "fft.txt");
      break;
    case Setup::huge_fft:
      fs::resize_file(dir / "fft.txt", std::uintmax_t{1} << 30);
      break;
    case Setup::huge_sr:
      fs::resize_file(dir / "sr.txt", std::uintmax_t{1} << 30);
      break;
    case Setup::sr_directory:
      fs::create_directory(dir / "sr.txt");
      break;
    case Setup::fft_zero:
      fs::create_symlink("/dev/zero", dir / "fft.txt");
      break;
    case Setup::sr_zero:
      fs::create_symlink("/dev/zero", dir / "sr.txt");
      break;
    case Setup::random_files:
      fs::create_symlink("/dev/urandom", dir / "fft.txt");
      fs::create_symlink("/dev/urandom", dir / "sr.txt");
      break;
    case Setup::many_arguments:
      break;
  }
}

TEST(EndToEnd, LineFileStatusAndErrorOfEachSetup) {
  for (const RunCase& run_case : run_cases) {
    SCOPED_TRACE(run_case.name);
    if (!setup_supported(run_case.setup) ||
        !testing::tool_output_supported(run_case.output)) {
      std::printf("skipped on this platform: %s\n", run_case.name);
      continue;
    }
    const fs::path dir = fs::path(STARTOFFSET_TEST_WORK_DIR) / "end_to_end" / run_case.name;
    prepare(dir, run_case);

    std::vector<std::string> arguments = run_case.arguments;
    if (run_case.setup == Setup::many_arguments) arguments.assign(100'000, "0");
    const testing::ToolRun run = run_tool(dir, arguments, run_case.output);

    ASSERT_TRUE(run.finished) << "crashed or hung: " << run.err;
    EXPECT_EQ(run.status, run_case.status);
    if (run_case.output == ToolOutput::file && run_case.console != nullptr) {
      EXPECT_EQ(run.out, run_case.console);
    } else if (run_case.output == ToolOutput::file) {
      ASSERT_GE(run.out.size(), 2U);
      EXPECT_EQ(run.out.find("\r\n"), run.out.size() - 2) << run.out;
    }
    if (run_case.result == "*") {
      EXPECT_TRUE(fs::is_regular_file(dir / "startoffset.txt"));
    } else if (run_case.result) {
      EXPECT_EQ(read_file(dir / "startoffset.txt"), *run_case.result);
    } else {
      EXPECT_FALSE(fs::is_regular_file(dir / "startoffset.txt"));
    }
    const std::string error = run_case.error;
    if (error.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.err.substr(0, error.size()), error) << run.err;
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    }
  }
}

// On Windows the runtime expands wildcard arguments into file names, as for
// every Windows program: "4*.5" names the file 42.5 here. Elsewhere the shell
// does that, and the tool reads the argument as it comes (4).
TEST(EndToEnd, WildcardArgument) {
  const fs::path dir = fs::path(STARTOFFSET_TEST_WORK_DIR) / "end_to_end" / "wildcard";
  fs::remove_all(dir);
  fs::create_directories(dir);
  write_file(dir / "fft.txt", example_fft);
  write_file(dir / "sr.txt", example_sr);
  write_file(dir / "42.5", "");
  const char* expected = testing::runtime_expands_wildcards() ? "335.887" : "297.387";
  const testing::ToolRun run = run_tool(dir, {"4*.5"});
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(dir / "startoffset.txt"), expected);
}

}  // namespace
}  // namespace startoffset
