// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Prints the line that startoffset prints into a file or a pipe, computed
// with the startoffset library from "fft.txt" and "sr.txt" in the current
// directory and an optional offset argument: span, clock reading, mark and
// start offset in zones of 14 columns after a first zone of 15, ended by
// CR LF.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "input/numeric_text.h"
#include "output/number_format.h"
#include "run/start_offset.h"

namespace {

// The file's items, split at blanks, tabs, commas and line ends (enough for
// plain files such as the example's; the tool's own reader does more).
std::vector<std::string> items_of(const char* name) {
  std::ifstream file(name, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::vector<std::string> items;
  std::string item;
  for (const char c : text + "\n") {
    if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
      if (!item.empty()) items.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  items.resize(5);  // a missing item reads as 0, as in the tool
  return items;
}

bool is_fractional(const std::string& item) {
  return item.find_first_of(".eEdD") != std::string::npos && item.front() != '&';
}

}  // namespace

int main(int argc, char** argv) {
  using namespace startoffset;
  const std::vector<std::string> fft = items_of("fft.txt");
  const std::vector<std::string> sr = items_of("sr.txt");
  const auto float_item = [](const std::string& item) {
    return token_to_float32(item, !item.empty() && is_fractional(item));
  };
  const auto int_item = [](const std::string& item) {
    return token_to_int32(item, !item.empty() && is_fractional(item));
  };
  const float offset = argc > 1 ? static_cast<float>(text_to_double(argv[1])) : 0.0F;

  const float stamp = float_item(fft[1]);
  const StartOffsetResult result =
      compute_start_offset(stamp, float_item(sr[0]), int_item(sr[1]), int_item(sr[2]), offset);

  std::string line;
  std::size_t zone_end = 15;
  for (const float value : {result.span, stamp, result.mark}) {
    line += float32_to_text(value);
    while (line.size() >= zone_end) zone_end += 14;
    line.resize(zone_end, ' ');
  }
  line += float32_to_text(result.start_offset) + "\r\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}
