// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The whole tool in-process: the command line and both parameter files come
// from the input, the console line and "startoffset.txt" are checked.
//
// Input layout: byte 0 the length of the command text, bytes 1-2 the length
// of "fft.txt" (little-endian), then the command text, "fft.txt", and the
// rest is "sr.txt". Arguments are the command text split at NUL bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "run/command_line.h"
#include "run/run.h"
#include "support/memory_file_system.h"
#include "support/recording_console.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string input(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::size_t text_length = std::min<std::size_t>(data[0], input.size());
  const std::size_t fft_length =
      std::min<std::size_t>(data[1] | (data[2] << 8), input.size() - text_length);

  std::vector<std::string> words(1);
  for (const char c : input.substr(0, text_length)) {
    if (c == '\0') {
      words.emplace_back();
    } else {
      words.back() += c;
    }
  }
  std::vector<const char*> arguments;
  arguments.reserve(words.size());
  for (const auto& word : words) arguments.push_back(word.c_str());

  startoffset::testing::MemoryFileSystem files;
  files.files["fft.txt"] = input.substr(text_length, fft_length);
  files.files["sr.txt"] = input.substr(text_length + fft_length);
  startoffset::testing::RecordingConsole console;
  {
    startoffset::StartOffsetRun run(files, console);
    const startoffset::RunRecord record =
        run.run(startoffset::command_text(arguments), startoffset::OutputFile::write);
    check(record.output_written);
  }
  check(files.all_closed());

  // One line of at most four numbers, ended by CR LF.
  const std::string& line = console.written;
  check(line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0);
  check(line.find_first_of("\r\n") == line.size() - 2);
  std::vector<std::string> numbers;
  std::string current;
  for (const char c : line.substr(0, line.size() - 2)) {
    if (c == ' ') {
      if (!current.empty()) numbers.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) numbers.push_back(current);
  check(numbers.size() == 4);
  // The console's column starts at -1, so the first zone is one blank wider:
  // the print forms (a blank or "-" first) start at bytes 0, 15, 29 and 43.
  const std::string_view body(line.data(), line.size() - 2);
  for (const std::size_t start : {0U, 15U, 29U, 43U}) {
    check(start < body.size() && (start == 0 || body[start - 1] == ' '));
    check(body[start] == '-' || (body[start] == ' ' && start + 1 < body.size() &&
                                 body[start + 1] != ' ' && body[start + 1] != '-'));
  }
  // The output file holds the start offset's text: the last number as shown.
  check(files.files["startoffset.txt"] == numbers.back());
  return 0;
}
