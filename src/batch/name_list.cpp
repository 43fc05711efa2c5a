// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/name_list.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace startoffset {
namespace {

constexpr std::size_t read_size = std::size_t{64} * 1024;

// A refused name as its row shows it: a NUL byte as the two characters
// "\0", so that no row holds one (a reader that stops at NUL would read
// the name of another directory).
std::string shown_name(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  for (const char byte : name) {
    if (byte == '\0') {
      shown += "\\0";
    } else {
      shown += byte;
    }
  }
  return shown;
}

// Where a name shown by its first `most` bytes is cut: before a UTF-8
// sequence that would not fit whole (bytes that are no part of valid
// UTF-8 are cut where they stand).
std::size_t cut_point(std::string_view name, std::size_t most) {
  if (name.size() <= most) return name.size();
  const auto continuation = [&](std::size_t at) {
    return (static_cast<unsigned char>(name[at]) & 0xC0U) == 0x80U;
  };
  std::size_t cut = most;
  while (cut > 0 && most - cut < 3 && continuation(cut)) --cut;
  const auto lead = static_cast<unsigned char>(name[cut]);
  return continuation(cut) || lead < 0xC0U ? most : cut;
}

}  // namespace

NameList::NameList(Reader read, bool null_separated, std::size_t limit)
    : read_(std::move(read)),
      separator_(null_separated ? '\0' : '\n'),
      strip_cr_(!null_separated),
      limit_(limit) {}

// Reads more bytes behind those not yet taken; false at the end.
bool NameList::fill() {
  if (ended_) return false;
  buffer_.erase(0, at_);
  at_ = 0;
  const std::size_t kept = buffer_.size();
  buffer_.resize(kept + read_size);
  const std::ptrdiff_t got = read_(buffer_.data() + kept, read_size);
  buffer_.resize(kept + static_cast<std::size_t>(got > 0 ? got : 0));
  if (got > 0) return true;
  ended_ = true;
  failed_ = got < 0 && got != read_interrupted;
  interrupted_ = got == read_interrupted;
  return false;
}

// A list of lines that starts with the UTF-8 byte-order mark (as Notepad
// and PowerShell write text files) starts after it.
void NameList::skip_byte_order_mark() {
  started_ = true;
  constexpr std::string_view mark = "\xEF\xBB\xBF";
  if (!strip_cr_) return;
  while (buffer_.size() - at_ < mark.size() &&
         std::string_view(buffer_).substr(at_) == mark.substr(0, buffer_.size() - at_) && fill()) {
  }
  if (std::string_view(buffer_).substr(at_, mark.size()) == mark) at_ += mark.size();
}

// Drops the bytes up to and with the next separator; false when the list
// ended first.
bool NameList::skip_to_separator() {
  for (;;) {
    const std::size_t end = buffer_.find(separator_, at_);
    if (end != std::string::npos) {
      at_ = end + 1;
      skipping_ = false;
      return true;
    }
    at_ = buffer_.size();
    if (!fill()) return false;
  }
}

ListedName NameList::too_long(std::size_t length) const {
  const std::string_view name = std::string_view(buffer_).substr(at_, length);
  return {shown_name(name.substr(0, cut_point(name, shown_bytes))) + "...", name_too_long_text};
}

// Where the name at the front ends: its separator, or the end of a list
// without one after its last name.
NameList::Search NameList::find_end(std::size_t& end) {
  end = buffer_.find(separator_, at_);
  while (end == std::string::npos) {
    const std::size_t searched = buffer_.size() - at_;  // fill() moves the rest to the front
    // One byte more than the limit for the CR of a Windows line end.
    if (searched > limit_ + 1) return Search::too_long;
    if (!fill()) break;
    end = buffer_.find(separator_, searched);
  }
  if (end != std::string::npos) return Search::found;
  // A name cut short by a failure or an interrupt is not taken.
  if (at_ == buffer_.size() || failed_ || interrupted_) return Search::ended;
  end = buffer_.size();
  return Search::found;
}

// The name at the front, up to `end`, taken off; nothing for an empty one.
std::optional<ListedName> NameList::take(std::size_t end) {
  std::size_t length = end - at_;
  if (strip_cr_ && length > 0 && buffer_[at_ + length - 1] == '\r') --length;
  ListedName name = length > limit_ ? too_long(length) : ListedName{buffer_.substr(at_, length)};
  at_ = end == buffer_.size() ? end : end + 1;
  if (name.name.empty()) return std::nullopt;
  if (name.problem == nullptr && strip_cr_ && name.name.find('\0') != std::string::npos) {
    name.problem = name_with_nul_text;
    name.name = shown_name(name.name);
  }
  return name;
}

std::optional<ListedName> NameList::next() {
  if (!started_) skip_byte_order_mark();
  for (;;) {
    if (skipping_ && !skip_to_separator()) return std::nullopt;
    std::size_t end = 0;
    switch (find_end(end)) {
      case Search::ended:
        return std::nullopt;
      case Search::too_long: {
        // Told now; the rest is dropped as the next name is asked for.
        ListedName name = too_long(buffer_.size() - at_);
        at_ = buffer_.size();
        skipping_ = true;
        return name;
      }
      case Search::found:
        break;
    }
    if (std::optional<ListedName> name = take(end)) return name;
  }
}

}  // namespace startoffset
