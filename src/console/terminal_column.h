// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The column where the terminal's cursor stands, asked of the terminal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/terminal.h"

namespace startoffset {

// What is sent: the cursor position query, then the primary device
// attributes query. A terminal answers them in order, so the second answer
// marks the end of the first: once it has come, nothing more is on its way.
inline constexpr std::string_view cursor_column_query = "\x1b[6n\x1b[c";

// The cursor's column on the controlling terminal, counted from 0; 0 when
// it cannot be learnt: TERM unset or naming a terminal that takes no escape
// sequences, standard output not the controlling terminal, a background
// job, keys already typed ahead, no answer within terminal_answer_bound_ms.
std::int32_t terminal_cursor_column();

// Whether a terminal of this TERM name (nullptr: unset) is sent the query.
// Not for "", "dumb" or "unknown".
bool term_takes_queries(const char* term);

// The answers to cursor_column_query among the bytes read back: the cursor
// report ESC [ row ; column R (1 to 5 digits each) and the device
// attributes answer ESC [ ? digits and semicolons c. The answer is the last
// cursor report before the device attributes answer, which completes it;
// the keys are all other bytes, in order, an answer cut short by the end of
// reading included.
//   "\x1b[3;7R\x1b[?62c"        -> complete, column 7, no keys
//   "ls\x1b[3;7Rx\x1b[?62cy"    -> complete, column 7, keys "lsxy"
//   "\x1b[1;1R\x1b[3;4R" (no end) -> column 4, keys "\x1b[1;1R"
//   "ab\x1b[A"                  -> no column, keys "ab\x1b[A"
// Memory stays bounded: a sequence that grows past any answer's length is
// keys, and keys past terminal_keys_kept are dropped.
class CursorAnswerReader final : public TerminalAnswerReader {
 public:
  bool take(std::string_view bytes) override;
  std::string keys() override;

  bool complete() const { return complete_; }
  // The reported column, counted from 1; nothing when no report came.
  std::optional<std::int32_t> column() const { return column_; }
  // The answers' bytes: the report, then the device attributes answer.
  std::string answer() const { return report_ + attributes_; }

 private:
  enum class State { plain, escape, sequence, row, column, attributes };

  void take_byte(char byte);
  // The byte taken as the next of the answer being held; false when it
  // cannot be one.
  bool continue_answer(char byte);
  void add_keys(std::string_view bytes);
  void report_found();

  State state_ = State::plain;
  std::string held_;  // the bytes of a sequence that may still be an answer
  int digits_ = 0;
  std::int32_t number_ = 0;
  std::string keys_;
  std::string report_;
  std::size_t report_at_ = 0;  // where in keys_ the report stood
  std::optional<std::int32_t> column_;
  std::string attributes_;
  bool complete_ = false;
};

}  // namespace startoffset
