// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "batch/name_list.h"

#include <utility>

namespace startoffset {
namespace {

constexpr std::size_t read_size = std::size_t{64} * 1024;

}  // namespace

NameList::NameList(Reader read, bool null_separated)
    : read_(std::move(read)),
      separator_(null_separated ? '\0' : '\n'),
      strip_cr_(!null_separated) {}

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
  failed_ = got < 0;
  return false;
}

std::optional<std::string> NameList::next() {
  for (;;) {
    std::size_t end = buffer_.find(separator_, at_);
    while (end == std::string::npos) {
      const std::size_t searched = buffer_.size() - at_;  // fill() moves the rest to the front
      if (!fill()) break;
      end = buffer_.find(separator_, searched);
    }
    if (end == std::string::npos) {
      if (at_ == buffer_.size() || failed_) return std::nullopt;
      end = buffer_.size();  // the last name, without a separator
    }
    std::string name = buffer_.substr(at_, end - at_);
    at_ = end == buffer_.size() ? end : end + 1;
    if (strip_cr_ && !name.empty() && name.back() == '\r') name.pop_back();
    if (!name.empty()) return name;
  }
}

}  // namespace startoffset
