// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The cursor column asked of a terminal that the test plays on a
// pseudo-terminal: what is sent, what is read, what is left for the next
// reader, and the terminal's settings afterwards, whatever the terminal does.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/terminal_column.h"
#include "support/terminal_player.h"

namespace startoffset {
namespace {

using testing::play_terminal;
using testing::Reply;
using testing::TerminalOutcome;
using testing::TerminalPlay;

class TerminalQuery : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing::terminal_play_supported()) {
      GTEST_SKIP() << "no pseudo-terminals here: the terminal query is POSIX only";
    }
  }
};

TerminalOutcome played(const TerminalPlay& play) {
  TerminalOutcome outcome = play_terminal(play);
  EXPECT_EQ(outcome.trouble, "");
  return outcome;
}

// The terminal answers "ESC [ 5 ; 4 R" (column 4 counted from 1) and the
// device attributes, at once or 0.3 s late; keys typed in the wait stand
// around the answers and go back to the terminal's input, in order.
struct AnsweredRow {
  const char* name;
  Reply reply;
  std::string answer;
  std::string keys_left;
};

const AnsweredRow answered_rows[] = {
    {"at_once", Reply::at_once, "\x1b[5;4R\x1b[?62;22c", ""},
    {"late", Reply::late, "\x1b[5;4R\x1b[?62;22c", ""},
    {"keys_typed_in_the_wait", Reply::at_once, "ab\x1b[5;4Rc\x1b[?1;2cde", "abcde"},
    // More than one read takes: the keys after the answers are still
    // coming in when the answer is complete.
    {"many_keys_after_the_answers", Reply::at_once, "ab\x1b[5;4R\x1b[?6c" + std::string(600, 'k'),
     "ab" + std::string(600, 'k')},
};

TEST_F(TerminalQuery, AnsweredTheColumnComesAndNothingIsLeftBehind) {
  const bool hand_back = testing::keys_can_be_handed_back();
  for (const AnsweredRow& row : answered_rows) {
    SCOPED_TRACE(row.name);
    if (!row.keys_left.empty() && !hand_back) {
      std::printf(
          "row %s skipped: this system does not hand back bytes put into a terminal's "
          "input as they went in\n",
          row.name);
      continue;
    }
    TerminalPlay play;
    play.reply = row.reply;
    play.answer = row.answer;
    const TerminalOutcome outcome = played(play);
    EXPECT_TRUE(outcome.query_seen);
    // Only the query itself comes out: an answer echoed back would show.
    EXPECT_EQ(outcome.written, cursor_column_query);
    EXPECT_TRUE(outcome.quiet_at_query);
    EXPECT_EQ(outcome.column, 3);
    EXPECT_EQ(outcome.keys_left, row.keys_left);
    EXPECT_TRUE(outcome.settings_kept);
    if (row.reply == Reply::at_once) {
      // The device attributes answer ends the wait, long before the bound.
      EXPECT_LT(outcome.seconds, static_cast<double>(terminal_answer_bound_ms) / 1000);
    }
  }
}

// The terminal opened for the query may get descriptor 0, when standard
// input is closed: it is as good as any other.
TEST_F(TerminalQuery, StandardInputClosedTheColumnStillComes) {
  TerminalPlay play;
  play.input_closed = true;
  const TerminalOutcome outcome = played(play);
  EXPECT_TRUE(outcome.query_seen);
  EXPECT_EQ(outcome.column, 3);
  EXPECT_TRUE(outcome.settings_kept);
}

// A terminal that keeps sending holds the process for the bound and a
// bounded hand-back, no longer (a correctness bound with a wide margin,
// not a timing target), and leaves its settings as found.
struct FloodRow {
  const char* name;
  std::string answer;
  std::string unit;
  std::size_t bytes;  // 0: without end
  std::string after;
  std::int32_t column;
};

const FloodRow flood_rows[] = {
    {"plain_bytes_without_end", "", "k", 0, "", 0},
    {"cursor_reports_without_end", "", "\x1b[1;5R", 0, "", 4},
    {"bytes_up_to_the_device_attributes", "\x1b[5;4R", "k", std::size_t{256} * 1024, "\x1b[?62;22c",
     3},
    // The whole answer, then keys without end: only a bounded part of them
    // is taken to be handed back.
    {"keys_without_end_after_the_answer", "\x1b[5;4R\x1b[?62;22c", "k", 0, "", 3},
};

TEST_F(TerminalQuery, AFloodDoesNotHoldTheProcessBeyondTheBound) {
  for (const FloodRow& row : flood_rows) {
    SCOPED_TRACE(row.name);
    TerminalPlay play;
    play.answer = row.answer;
    play.flood_unit = row.unit;
    play.flood_bytes = row.bytes;
    play.after_flood = row.after;
    const TerminalOutcome outcome = played(play);
    EXPECT_TRUE(outcome.query_seen);
    EXPECT_EQ(outcome.column, row.column);
    EXPECT_TRUE(outcome.settings_kept);
    EXPECT_LT(outcome.seconds, static_cast<double>(terminal_answer_bound_ms) / 1000 + 1);
  }
}

TEST_F(TerminalQuery, ASilentTerminalIsGivenUpAfterTheBound) {
  TerminalPlay play;
  play.reply = Reply::silent;
  const TerminalOutcome outcome = played(play);
  EXPECT_TRUE(outcome.query_seen);
  EXPECT_EQ(outcome.column, 0);
  EXPECT_TRUE(outcome.settings_kept);
  EXPECT_EQ(outcome.keys_left, "");
  // Not a timing target: the wait ends at all, near its bound.
  EXPECT_GE(outcome.seconds, static_cast<double>(terminal_answer_bound_ms) / 1000 * 0.9);
  EXPECT_LT(outcome.seconds, static_cast<double>(terminal_answer_bound_ms) / 1000 + 5);
}

// A terminal that hangs up in the wait reads 0 bytes for ever: the query
// gives up at once, with no column, and does not spin on it.
TEST_F(TerminalQuery, AHangUpInTheWaitIsGivenUp) {
  TerminalPlay play;
  play.reply = Reply::silent;
  play.hang_up = true;
  const TerminalOutcome outcome = played(play);
  EXPECT_TRUE(outcome.query_seen);
  EXPECT_EQ(outcome.column, 0);
  EXPECT_EQ(outcome.ended_by, 0);
  // Not a timing target: the hang-up is seen at once, where a wait for
  // bytes that never come would last the whole bound.
  EXPECT_LT(outcome.seconds, static_cast<double>(terminal_answer_bound_ms) / 1000 / 2);
}

// Cases where nothing may be sent: the column is 0 and the terminal's
// input is left exactly as typed.
struct UnaskedRow {
  const char* name;
  TerminalPlay play;
};

std::string many_lines() {
  std::string keys;
  for (int line = 0; line < 120; ++line) {
    keys += "echo line " + std::to_string(line) + " of keys typed ahead\n";
  }
  return keys;  // about 4.7 KiB
}

TerminalPlay with(void (*change)(TerminalPlay&)) {
  TerminalPlay play;
  change(play);
  return play;
}

const UnaskedRow unasked_rows[] = {
    {"term_dumb", with([](TerminalPlay& play) { play.term = "dumb"; })},
    {"term_unset", with([](TerminalPlay& play) { play.term = nullptr; })},
    {"background_job", with([](TerminalPlay& play) { play.background = true; })},
    {"output_on_another_terminal", with([](TerminalPlay& play) { play.output_elsewhere = true; })},
    {"keys_typed_ahead", with([](TerminalPlay& play) { play.typed_ahead = "ls -l"; })},
    {"keys_typed_ahead_over_4_kib",
     with([](TerminalPlay& play) { play.typed_ahead = many_lines(); })},
};

TEST_F(TerminalQuery, NothingIsAskedWhereTheAnswerCannotBeTakenCleanly) {
  for (const UnaskedRow& row : unasked_rows) {
    SCOPED_TRACE(row.name);
    const TerminalOutcome outcome = played(row.play);
    EXPECT_FALSE(outcome.query_seen);
    EXPECT_EQ(outcome.written.find('\x1b'), std::string::npos);
    EXPECT_EQ(outcome.column, 0);
    EXPECT_EQ(outcome.stopped_by, 0);
    if (!row.play.background) {
      EXPECT_EQ(outcome.keys_left, row.play.typed_ahead);
    }
    EXPECT_TRUE(outcome.settings_kept);
  }
}

// A signal during the wait takes effect only once the settings are back:
// the process ends (or stops) as the signal says, the terminal as found.
TEST_F(TerminalQuery, ASignalInTheWaitLeavesTheSettingsAsFound) {
  std::vector<int> signals = testing::terminal_end_signals();
  signals.push_back(testing::terminal_stop_signal());
  for (const int signal : signals) {
    SCOPED_TRACE(signal);
    TerminalPlay play;
    play.reply = Reply::silent;
    play.signal = signal;
    const TerminalOutcome outcome = played(play);
    EXPECT_TRUE(outcome.query_seen);
    EXPECT_TRUE(outcome.settings_kept);
    if (signal == testing::terminal_stop_signal()) {
      EXPECT_EQ(outcome.stopped_by, signal);
      EXPECT_EQ(outcome.column, 0);  // continued, it goes on as before
    } else {
      EXPECT_EQ(outcome.ended_by, signal);
    }
  }
}

}  // namespace
}  // namespace startoffset
