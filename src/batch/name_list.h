// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// Names read one at a time from a stream of bytes: the list of directories
// of --from, one a line or each ended by NUL. Only the name being read is
// held, and no more than the longest name taken, so that a list of any
// length, or a stream without a separator at all, takes the same memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace startoffset {

// A name of the list, or a part of the list that names nothing: then
// `problem` says why ("name too long", "a name holding a NUL byte") and
// `name` shows what was read (a long one cut on a character boundary, with
// "..." after it; a NUL byte as "\0").
struct ListedName {
  std::string name;
  const char* problem = nullptr;
};

inline constexpr const char* name_too_long_text = "name too long";
inline constexpr const char* name_with_nul_text = "a name holding a NUL byte";

class NameList {
 public:
  // What a read returns when an interrupt ended its wait (the platform's
  // list gives the same value; its main checks that they agree).
  static constexpr std::ptrdiff_t read_interrupted = -2;
  // Reads up to count bytes: the number read, 0 at the end, -1 on a
  // failure, read_interrupted when an interrupt ended the wait.
  using Reader = std::function<std::ptrdiff_t(char* buffer, std::size_t count)>;

  // The longest name taken: 64 KiB, or the system's path limit where that
  // is less (its main passes it in).
  static constexpr std::size_t name_bound = std::size_t{64} * 1024;
  // How many bytes of a name too long its row shows.
  static constexpr std::size_t shown_bytes = 64;

  // With `null_separated` each name ends in NUL and is taken as it is.
  // Otherwise each ends in LF and a CR before the LF is dropped (a list
  // written on Windows), and a UTF-8 byte-order mark at the very start of
  // the list is dropped (Windows editors write one); a line holding a NUL
  // names nothing. Empty names
  // are skipped; the last name needs no separator after it. A name longer
  // than `limit` is given as a problem as soon as that shows, and the list
  // goes on after its separator, the rest of it read and dropped.
  NameList(Reader read, bool null_separated, std::size_t limit = name_bound);

  // The next name; nothing at the end of the list, after a failed read,
  // or once an interrupt ended a read (the name being read is dropped).
  std::optional<ListedName> next();
  bool failed() const { return failed_; }
  bool interrupted() const { return interrupted_; }

 private:
  enum class Search : std::uint8_t { found, too_long, ended };

  bool fill();
  void skip_byte_order_mark();
  bool skip_to_separator();
  Search find_end(std::size_t& end);
  std::optional<ListedName> take(std::size_t end);
  ListedName too_long(std::size_t length) const;

  Reader read_;
  char separator_;
  bool strip_cr_;
  std::size_t limit_;
  std::string buffer_;
  std::size_t at_ = 0;     // buffer_[at_ ..) is not yet taken
  bool skipping_ = false;  // the rest of a name too long is being dropped
  bool started_ = false;   // the start of the list has been looked at
  bool ended_ = false;
  bool failed_ = false;
  bool interrupted_ = false;
};

}  // namespace startoffset
