// The column where the terminal's cursor stands, asked of the terminal.
#pragma once

#include <cstdint>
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

// Parts the bytes read back after cursor_column_query: the answer is the
// last cursor report before the device attributes answer, with that answer;
// the keys are all other bytes, in order. Complete once the device
// attributes answer has come.
//   "\x1b[3;7R\x1b[?62c" -> complete, no keys;
//   "ls\x1b[3;7Rx\x1b[?62cy" -> complete, keys "lsxy";
//   "ab" (time up) -> keys "ab", no answer
AnswerSplit split_cursor_answers(std::string_view seen, bool time_is_up);

}  // namespace startoffset
