// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The name list of --from over any bytes, handed over a few bytes per read:
// the names must be those of a plain model (the bytes cut at each
// separator, a byte-order mark before a list of lines and a CR before LF
// dropped, empty names skipped), each within the
// limit, and every part that names nothing must be told with its reason.
// The first input byte chooses the separator, the limit and whether the
// list ends in a failed read; the second, the bytes a read gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/name_list.h"

namespace {

using startoffset::ListedName;
using startoffset::NameList;

void check(bool condition) {
  if (!condition) std::abort();
}

struct Expected {
  std::vector<std::string> names;  // the names that are taken
  std::size_t problems = 0;        // the parts that may be told as naming nothing
};

Expected model(std::string_view list, char separator, std::size_t limit, bool fails) {
  Expected expected;
  // A UTF-8 byte-order mark at the very start of a list of lines (as
  // Windows editors write one) is not part of the first name.
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  if (separator == '\n' && list.starts_with(byte_order_mark)) {
    list.remove_prefix(byte_order_mark.size());
  }
  std::size_t start = 0;
  while (start < list.size()) {
    const std::size_t end = list.find(separator, start);
    const bool whole = end != std::string_view::npos;
    std::string_view part = list.substr(start, whole ? end - start : list.size() - start);
    start = whole ? end + 1 : list.size();
    if (separator == '\n' && !part.empty() && part.back() == '\r') part.remove_suffix(1);
    if (part.empty()) continue;
    // A last part cut short by the failure is dropped, or told as too long.
    if (!whole && fails) {
      ++expected.problems;
      continue;
    }
    if (part.size() > limit || (separator == '\n' && part.find('\0') != std::string_view::npos)) {
      ++expected.problems;
      continue;
    }
    expected.names.emplace_back(part);
  }
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const bool null_separated = (data[0] & 1) != 0;
  const bool fails = (data[0] & 2) != 0;
  const std::size_t limit = (data[0] & 4) != 0 ? NameList::name_bound : 1 + (data[0] >> 3);
  const std::size_t chunk = 1 + data[1];
  const std::string_view list(reinterpret_cast<const char*>(data + 2), size - 2);

  std::size_t at = 0;
  bool ended = false;
  NameList names(
      [&](char* buffer, std::size_t count) -> std::ptrdiff_t {
        check(count > 0 && !ended);
        if (at == list.size()) {
          ended = true;
          return fails ? -1 : 0;
        }
        const std::size_t taken = std::min({count, chunk, list.size() - at});
        std::copy_n(list.data() + at, taken, buffer);
        at += taken;
        return static_cast<std::ptrdiff_t>(taken);
      },
      null_separated, limit);

  const Expected expected = model(list, null_separated ? '\0' : '\n', limit, fails);
  std::vector<std::string> taken;
  std::size_t problems = 0;
  while (const std::optional<ListedName> name = names.next()) {
    if (name->problem != nullptr) {
      ++problems;
      continue;
    }
    check(!name->name.empty() && name->name.size() <= limit);
    taken.push_back(name->name);
  }
  check(taken == expected.names);
  check(problems <= expected.problems);
  check(names.failed() == fails);
  check(!names.next());  // the end stays the end
  return 0;
}
