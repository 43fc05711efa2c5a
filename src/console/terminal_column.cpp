// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "console/terminal_column.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace startoffset {
namespace {

constexpr char escape = '\x1b';
// The longest answer taken: a device attributes answer may list many
// attributes, but none comes near this.
constexpr std::size_t longest_answer = 256;
// Digits of a cursor report's row or column: 5 keep it in range.
constexpr int most_digits = 5;

bool is_digit(char byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

bool term_takes_queries(const char* term) {
  if (term == nullptr) return false;
  const std::string_view name = term;
  return !name.empty() && name != "dumb" && name != "unknown";
}

bool CursorAnswerReader::take(std::string_view bytes) {
  for (const char byte : bytes) take_byte(byte);
  return complete_;
}

std::string CursorAnswerReader::keys() {
  add_keys(held_);
  held_.clear();
  state_ = State::plain;
  return keys_;
}

void CursorAnswerReader::take_byte(char byte) {
  if (complete_) {
    add_keys(std::string_view(&byte, 1));
    return;
  }
  if (state_ != State::plain) {
    if (continue_answer(byte)) return;
    // The byte ends no answer: what was held as one is keys, and the byte
    // is taken afresh (it may start an answer of its own).
    add_keys(held_);
    held_.clear();
    state_ = State::plain;
  }
  if (byte == escape) {
    held_.assign(1, byte);
    state_ = State::escape;
  } else {
    add_keys(std::string_view(&byte, 1));
  }
}

bool CursorAnswerReader::continue_answer(char byte) {
  switch (state_) {
    case State::plain:
      return false;
    case State::escape:
      if (byte != '[') return false;
      state_ = State::sequence;
      break;
    case State::sequence:
      if (byte == '?') {
        state_ = State::attributes;
      } else if (is_digit(byte)) {
        state_ = State::row;
        digits_ = 1;
      } else {
        return false;
      }
      break;
    case State::row:
      if (byte == ';') {
        state_ = State::column;
        digits_ = 0;
        number_ = 0;
      } else if (!is_digit(byte) || digits_ == most_digits) {
        return false;
      } else {
        ++digits_;
      }
      break;
    case State::column:
      if (byte == 'R' && digits_ > 0) {
        held_ += byte;
        report_found();
        return true;
      }
      if (!is_digit(byte) || digits_ == most_digits) return false;
      ++digits_;
      number_ = number_ * 10 + (byte - '0');
      break;
    case State::attributes:
      if (byte == 'c') {
        attributes_ = held_ + byte;
        held_.clear();
        state_ = State::plain;
        complete_ = true;
        return true;
      }
      if ((!is_digit(byte) && byte != ';') || held_.size() >= longest_answer) return false;
      break;
  }
  held_ += byte;
  return true;
}

void CursorAnswerReader::add_keys(std::string_view bytes) {
  const std::size_t room = terminal_keys_kept - std::min(keys_.size(), terminal_keys_kept);
  keys_.append(bytes.substr(0, room));
}

// The last report counts: an earlier one goes back among the keys where it
// stood (only the keys since it move, so a flood of reports costs no more
// than the bytes it brings).
void CursorAnswerReader::report_found() {
  if (!report_.empty() && report_at_ < terminal_keys_kept) {
    keys_.insert(std::min(report_at_, keys_.size()), report_);
    if (keys_.size() > terminal_keys_kept) keys_.resize(terminal_keys_kept);
  }
  report_ = held_;
  report_at_ = keys_.size();
  column_ = number_;
  held_.clear();
  state_ = State::plain;
}

std::int32_t terminal_cursor_column() {
  // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, before anything else runs
  if (!term_takes_queries(std::getenv("TERM"))) return 0;
  CursorAnswerReader reader;
  if (!ask_terminal(cursor_column_query, reader)) return 0;
  const std::optional<std::int32_t> column = reader.column();
  return column && *column > 0 ? *column - 1 : 0;
}

}  // namespace startoffset
