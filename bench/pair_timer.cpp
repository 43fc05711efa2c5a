// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Times two commands alternately, one pair after another, and reports the
// median of the per-pair time ratios A/B, the median times and each
// command's peak resident memory. Alternating cancels the drift of a shared
// machine that separate batches suffer from.
//
//   pair_timer PAIRS DIRECTORY COMMAND_A... -- COMMAND_B...
//
// A command whose first word is @DIR runs in DIR instead of DIRECTORY.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Sample {
  double seconds;
  long max_rss_kib;
};

Sample run_once(const std::vector<char*>& argv, const char* directory) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory) != 0) _exit(126);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "pair_timer: %s failed\n", argv[0]);
    std::exit(1);
  }
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: pair_timer PAIRS DIRECTORY COMMAND_A... -- COMMAND_B...\n");
    return 2;
  }
  const int pairs = std::atoi(argv[1]);
  const char* directory = argv[2];
  std::vector<char*> a;
  std::vector<char*> b;
  int i = 3;
  const char* directory_a = directory;
  const char* directory_b = directory;
  if (i < argc && argv[i][0] == '@') directory_a = argv[i++] + 1;
  for (; i < argc && std::string(argv[i]) != "--"; ++i) a.push_back(argv[i]);
  if (++i < argc && argv[i][0] == '@') directory_b = argv[i++] + 1;
  for (; i < argc; ++i) b.push_back(argv[i]);
  a.push_back(nullptr);
  b.push_back(nullptr);

  std::vector<double> ratios;
  std::vector<double> times_a;
  std::vector<double> times_b;
  long rss_a = 0;
  long rss_b = 0;
  for (int pair = 0; pair < pairs; ++pair) {
    const Sample sa = run_once(a, directory_a);
    const Sample sb = run_once(b, directory_b);
    ratios.push_back(sa.seconds / sb.seconds);
    times_a.push_back(sa.seconds);
    times_b.push_back(sb.seconds);
    rss_a = std::max(rss_a, sa.max_rss_kib);
    rss_b = std::max(rss_b, sb.max_rss_kib);
  }
  std::printf("pairs %d\nmedian A %.1f us\nmedian B %.1f us\nmedian ratio A/B %.3f\n", pairs,
              median(times_a) * 1e6, median(times_b) * 1e6, median(ratios));
  std::printf("peak RSS A %ld KiB\npeak RSS B %ld KiB\n", rss_a, rss_b);
  return 0;
}
