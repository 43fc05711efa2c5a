// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Reading parameter items through the channel table.
//
//   ScanAndConvert: items per second, each item cut by scan_item and
//     converted, as read_int32 and read_float32 do.
//   SkipLeadingBlanks: bytes per second over a long run of blanks before
//     the first item.
//   FirstItemsOfALargeFile: the cost of two leading items, which must not
//     grow with the size of the file behind them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "channels/channels.h"
#include "console/console_device.h"
#include "files/directory_files.h"
#include "input/item_reader.h"

namespace startoffset {
namespace {

DiscardingConsole no_console;

// A run's channel table and input state, on the platform's files.
struct Reading {
  ChannelTable channels{platform_file_system(), no_console};
  ItemReader reader{channels};
};

std::string temp_file(const std::string& stem, const std::string& bytes) {
  std::string path = (std::filesystem::temp_directory_path() /
                      ("startoffset_bench_" + std::to_string(::getpid()) + "_" + stem))
                         .string();
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

void ScanAndConvert(benchmark::State& state) {
  constexpr int item_pairs = 100000;
  std::string bytes;
  for (int i = 0; i < item_pairs; ++i) {
    bytes += std::to_string(i * 37 % 100000) + " " + std::to_string(i % 1000) + ".25\r\n";
  }
  const std::string path = temp_file("items.txt", bytes);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    Reading run;
    run.channels.open_channel(path, ChannelMode::input, 1);
    for (int i = 0; i < item_pairs; ++i) {
      std::int32_t whole = 0;
      float fraction = 0;
      run.reader.begin_input(1);
      run.reader.read_int32(whole);
      run.reader.begin_input(1);
      run.reader.read_float32(fraction);
      benchmark::DoNotOptimize(whole);
      benchmark::DoNotOptimize(fraction);
    }
    run.channels.close_channel(1);
  }
  state.SetItemsProcessed(state.iterations() * 2 * item_pairs);
  std::filesystem::remove(path);
}
BENCHMARK(ScanAndConvert)->Unit(benchmark::kMillisecond);

void SkipLeadingBlanks(benchmark::State& state) {
  const auto blanks = static_cast<std::size_t>(state.range(0));
  std::string bytes(blanks, ' ');
  for (std::size_t i = 0; i < blanks; i += 4096) bytes[i] = '\t';
  bytes += "12\r\n";
  const std::string path = temp_file("blanks.txt", bytes);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    Reading run;
    run.channels.open_channel(path, ChannelMode::input, 1);
    run.reader.begin_input(1);
    std::int32_t value = 0;
    run.reader.read_int32(value);
    benchmark::DoNotOptimize(value);
    run.channels.close_channel(1);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
  std::filesystem::remove(path);
}
BENCHMARK(SkipLeadingBlanks)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

void FirstItemsOfALargeFile(benchmark::State& state) {
  std::string bytes = "12\r\n1234.5\r\n";
  bytes.resize(static_cast<std::size_t>(state.range(0)), '9');
  const std::string path = temp_file("fft.txt", bytes);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the benchmark loop
    Reading run;
    run.channels.open_channel(path, ChannelMode::input, 1);
    std::int32_t size = 0;
    float clock = 0;
    run.reader.begin_input(1);
    run.reader.read_int32(size);
    run.reader.begin_input(1);
    run.reader.read_float32(clock);
    benchmark::DoNotOptimize(size);
    benchmark::DoNotOptimize(clock);
    run.channels.close_channel(1);
  }
  std::filesystem::remove(path);
}
BENCHMARK(FirstItemsOfALargeFile)->Arg(64)->Arg(64 << 20);

}  // namespace
}  // namespace startoffset
