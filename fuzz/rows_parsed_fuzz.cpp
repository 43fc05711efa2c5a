// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// A row of the report for a directory and a reason of any bytes, read back
// by readers of this file's own: the CSV row by an RFC 4180 reader gives
// the name and the detail back byte for byte, in one record of seven
// fields; the JSON Lines row is one line of valid JSON whose "directory"
// and "detail" strings give them back, each byte that is no part of valid
// UTF-8 as U+FFFD. The first input byte says where the name ends and which
// of the run's failures the reason is.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/row_format.h"

namespace {

using startoffset::append_row;
using startoffset::BatchRow;
using startoffset::RowFormat;

void check(bool condition) {
  if (!condition) std::abort();
}

// --- CSV ---------------------------------------------------------------------

// One field at `i`, quoted or not, appended to `field`; false when it
// breaks RFC 4180 (a bare quote or CR, an unclosed quote).
bool csv_field(std::string_view text, std::size_t& i, std::string& field) {
  if (i < text.size() && text[i] == '"') {
    for (++i; i < text.size(); ++i) {
      if (text[i] != '"') {
        field += text[i];
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else {
        ++i;
        return true;
      }
    }
    return false;
  }
  for (; i < text.size() && text[i] != ',' && text[i] != '\n'; ++i) {
    if (text[i] == '"' || text[i] == '\r') return false;
    field += text[i];
  }
  return true;
}

// The fields of the one record that `text` holds, or nothing when it is not
// one whole record ended by LF.
std::optional<std::vector<std::string>> csv_record(std::string_view text) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0;; ++i) {
    if (!csv_field(text, i, fields.back()) || i == text.size()) return std::nullopt;
    if (text[i] == '\n') return i + 1 == text.size() ? std::optional(fields) : std::nullopt;
    if (text[i] != ',') return std::nullopt;
    fields.emplace_back();
  }
}

// --- JSON --------------------------------------------------------------------

// A JSON reader (RFC 8259) of one flat object, as a row is; its string
// members are kept.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // The top object's string members, or nothing when the text is not one
  // JSON object followed by blanks only.
  std::optional<std::map<std::string, std::string>> top_object() {
    skip_space();
    if (peek() != '{' || !object()) return std::nullopt;
    skip_space();
    if (at_ != text_.size()) return std::nullopt;
    return strings_;
  }

 private:
  int peek() const { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : -1; }
  void skip_space() {
    while (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r') ++at_;
  }
  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  // A member's value: a row holds strings and nulls; numbers and the
  // other words are read too, nothing nested.
  bool member_value(const std::string& key) {
    if (peek() == '"') {
      std::string text;
      return string(text) && strings_.emplace(key, text).second;  // no key twice
    }
    return literal("null") || literal("true") || literal("false") || number();
  }

  bool object() {
    ++at_;
    skip_space();
    if (peek() == '}') {
      ++at_;
      return true;
    }
    for (;;) {
      skip_space();
      std::string key;
      if (peek() != '"' || !string(key)) return false;
      skip_space();
      if (peek() != ':') return false;
      ++at_;
      skip_space();
      if (!member_value(key)) return false;
      skip_space();
      if (peek() == '}') {
        ++at_;
        return true;
      }
      if (peek() != ',') return false;
      ++at_;
    }
  }

  bool number() {
    const std::size_t start = at_;
    if (peek() == '-') ++at_;
    if (peek() == '0') {
      ++at_;
    } else if (!digits()) {
      return false;
    }
    if (peek() == '.') {
      ++at_;
      if (!digits()) return false;
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (!digits()) return false;
    }
    return at_ > start;
  }
  bool digits() {
    const std::size_t start = at_;
    while (peek() >= '0' && peek() <= '9') ++at_;
    return at_ > start;
  }

  bool hex4(std::uint32_t& unit) {
    unit = 0;
    for (int k = 0; k < 4; ++k) {
      const int c = peek();
      ++at_;
      unit <<= 4;
      if (c >= '0' && c <= '9') {
        unit |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        unit |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        unit |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  static void put_utf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // The escape after a backslash, its character appended to `out`.
  bool escape(std::string& out) {
    const int e = peek();
    ++at_;
    switch (e) {
      case '"':
      case '\\':
      case '/':
        out += static_cast<char>(e);
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        return unicode_escape(out);
      default:
        return false;
    }
  }

  bool unicode_escape(std::string& out) {
    std::uint32_t unit = 0;
    if (!hex4(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a lone low surrogate
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      std::uint32_t low = 0;
      if (!literal("\\u") || !hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    put_utf8(out, unit);
    return true;
  }

  // A string, its escapes undone; its raw bytes must be valid UTF-8 and no
  // control character may stand unescaped.
  bool string(std::string& out) {
    ++at_;
    const std::size_t start = out.size();
    for (;;) {
      const int c = peek();
      if (c < 0x20) return false;  // the end of the text too
      ++at_;
      if (c == '"') return valid_utf8(std::string_view(out).substr(start));
      if (c != '\\') {
        out += static_cast<char>(c);
      } else if (!escape(out)) {
        return false;
      }
    }
  }

 public:
  // The length of the well-formed UTF-8 sequence at `at`, or 0: the
  // lead byte gives the length and the range of the second byte, every
  // later byte is 0x80 to 0xBF.
  static std::size_t sequence_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) {
      return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0x100U;
    };
    const unsigned b0 = byte(0);
    if (b0 < 0x80) return 1;
    struct Lead {
      unsigned first, last;  // the lead bytes
      std::size_t length;
      unsigned low, high;  // the second byte
    };
    static constexpr Lead leads[] = {
        {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
        {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
        {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
    };
    for (const Lead& lead : leads) {
      if (b0 < lead.first || b0 > lead.last) continue;
      if (byte(1) < lead.low || byte(1) > lead.high) return 0;
      for (std::size_t i = 2; i < lead.length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
      }
      return lead.length;
    }
    return 0;
  }
  static bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t length = sequence_at(text, i);
      if (length == 0) return false;
      i += length;
    }
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
  std::map<std::string, std::string> strings_;
};

// The bytes with each one that is no part of a well-formed UTF-8 sequence
// made U+FFFD.
std::string as_utf8(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = JsonReader::sequence_at(bytes, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out += bytes.substr(i, length);
      i += length;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t name_length = std::min<std::size_t>(data[0] >> 1, rest.size());
  BatchRow row;
  row.directory = std::string(name_length < rest.size() ? rest.substr(0, name_length) : rest);
  const std::string reason(rest.substr(name_length));
  if ((data[0] & 1) != 0) {
    row.run.unreadable = reason;
  } else {
    row.run.span = "9.287982";
    row.run.clock = "143512";
    row.run.mark = "2107.356";
    row.run.start_offset = "295.887";
    row.run.write_failure = reason;
  }
  const std::string detail = startoffset::row_detail(row);

  std::string csv;
  append_row(csv, row, RowFormat::csv);
  const std::optional<std::vector<std::string>> fields = csv_record(csv);
  check(fields.has_value() && fields->size() == 7);
  check((*fields)[0] == row.directory);
  check((*fields)[6] == detail);

  std::string jsonl;
  append_row(jsonl, row, RowFormat::jsonl);
  check(!jsonl.empty() && jsonl.back() == '\n' && jsonl.find('\n') == jsonl.size() - 1);
  check(JsonReader::valid_utf8(jsonl));
  const auto members = JsonReader(std::string_view(jsonl).substr(0, jsonl.size() - 1)).top_object();
  check(members.has_value());
  const auto directory = members->find("directory");
  const auto found_detail = members->find("detail");
  check(directory != members->end() && directory->second == as_utf8(row.directory));
  check(found_detail != members->end() && found_detail->second == as_utf8(detail));
  return 0;
}
