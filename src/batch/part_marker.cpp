// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/part_marker.h"

#include <charconv>
#include <vector>

namespace startoffset {
namespace {

// Writes a part's marker as eight "key value" lines and reads it back strictly. The keys below fix
// the order in which the reader expects the lines, so marker_text, which spells them out itself,
// must change together with them. The options line comes from row_options_text, which escapes its
// free text so that it stays on one line and its words stay apart.
constexpr std::string_view marker_keys[] = {
    "startoffset-batch-part", "run", "shard", "options", "rows", "bytes", "fnv1a64", "status"};

// A value with the bytes that would end the line or the word written as
// %XX.
void append_escaped(std::string& out, std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // '%' is escaped too, so that different values never look alike: "a b" becomes "a%20b", while
    // a literal "a%20b" becomes "a%2520b".
    if (byte <= 0x20 || byte == 0x7f || c == '%') {
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 15];
    } else {
      out += c;
    }
  }
}

// Takes the text only when all of it is one number that fits the type: "12x", " 12", "+12" and an
// overflowing value all fail.
template <typename Number>
bool number_of(std::string_view text, Number& value, int base = 10) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  return !text.empty() && error == std::errc() && stop == end;
}

}  // namespace

std::string marker_text(const PartMarker& marker) {
  // Sixteen hex digits hold any 64-bit value. to_chars writes no NUL, so its end pointer gives the
  // length; zeros then pad in front, 0xab becoming fourteen zeros and "ab".
  char hash[17];
  const auto written = std::to_chars(hash, hash + 16, marker.hash, 16);
  const std::string hex(hash, written.ptr);
  return std::string("startoffset-batch-part 1\n") + "run " + marker.run_id + "\n" + "shard " +
         std::to_string(marker.shard_index) + "/" + std::to_string(marker.shard_count) + "\n" +
         "options " + marker.options + "\n" + "rows " + std::to_string(marker.rows) + "\n" +
         "bytes " + std::to_string(marker.bytes) + "\n" + "fnv1a64 " +
         std::string(16 - hex.size(), '0') + hex + "\n" + "status " +
         std::to_string(marker.status) + "\n";
}

std::optional<PartMarker> read_marker(std::string_view text) {
  std::vector<std::string_view> values;
  std::size_t at = 0;
  for (const std::string_view key : marker_keys) {
    const std::size_t end = text.find('\n', at);
    // Even the last line needs its LF, so a marker cut off inside a line is refused.
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with(key)) return std::nullopt;
    std::string_view value = line.substr(key.size());
    // The key must end here: "runs 5" starts with "run" but leaves "s 5". A bare key counts as an
    // empty value.
    if (!value.empty() && value[0] != ' ') return std::nullopt;
    if (!value.empty()) value.remove_prefix(1);
    values.push_back(value);
  }
  // Nothing may follow the eighth line, and the first line's value is the format's version.
  if (at != text.size() || values[0] != "1") return std::nullopt;
  PartMarker marker;
  marker.run_id = std::string(values[1]);
  const std::size_t slash = values[2].find('/');
  if (slash == std::string_view::npos ||
      !number_of(values[2].substr(0, slash), marker.shard_index) ||
      !number_of(values[2].substr(slash + 1), marker.shard_count)) {
    return std::nullopt;
  }
  marker.options = std::string(values[3]);
  if (!number_of(values[4], marker.rows) || !number_of(values[5], marker.bytes) ||
      values[6].size() != 16 || !number_of(values[6], marker.hash, 16) ||
      !number_of(values[7], marker.status)) {
    return std::nullopt;
  }
  return marker;
}

std::string row_options_text(const BatchOptions& options) {
  std::string text = "-f ";
  text += row_format_name(options.format);
  text += " -o ";
  // No offset given reads the same as an offset of "0".
  append_escaped(text, options.offset_text.empty() ? std::string_view("0") : options.offset_text);
  if (options.recursive) text += " -r";
  if (options.dry_run) text += " -n";
  if (!options.sync) text += " --no-sync";
  if (options.list_file) {
    text += options.null_separated ? " -0 --from " : " --from ";
    append_escaped(text, *options.list_file);
  }
  // Ends the options, so that a directory named "-r" can't be mistaken for the flag.
  text += " --";
  for (const std::string& directory : options.directories) {
    text += ' ';
    append_escaped(text, directory);
  }
  return text;
}

}  // namespace startoffset
