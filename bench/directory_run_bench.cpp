// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The run for one directory, as a program that runs many directories in one
// process uses it: directories per second on one thread and on several at
// once (each thread in a directory of its own, holding the example's files),
// computing only (argument 0) and writing "startoffset.txt" (1).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "run/directory_run.h"

namespace startoffset {
namespace {

std::string example_directory(int thread) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("startoffset_bench_" + std::to_string(::getpid()) + "_" + std::to_string(thread));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "fft.txt", std::ios::binary) << "7\r\n143512\r\n";
  std::ofstream(dir / "sr.txt", std::ios::binary) << "44100\r\n4096\r\n100\r\n";
  return dir.string();
}

void RunInDirectory(benchmark::State& state) {
  const std::string dir = example_directory(state.thread_index());
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    DirectoryRun run = run_in_directory(dir, "2.5", {.write_output = state.range(0) != 0});
    benchmark::DoNotOptimize(run);
  }
  state.SetItemsProcessed(state.iterations());
  std::filesystem::remove_all(dir);
}
BENCHMARK(RunInDirectory)->Arg(0)->Arg(1)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

}  // namespace
}  // namespace startoffset
