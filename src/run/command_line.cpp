// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "run/command_line.h"

#include <algorithm>

#include "input/numeric_text.h"
#include "numeric/extended.h"
#include "output/number_format.h"
#include "run/exit_status.h"

namespace startoffset {
namespace {

// Trailing and then leading blanks (byte 32 only) removed.
std::string_view without_outer_blanks(std::string_view text) {
  // In a text that is empty or all blanks the search finds nothing, and the whole text is removed.
  // For "  5 " (size 4) `last` is 2, so one byte goes from the end and then two from the front,
  // leaving "5".
  const std::size_t last = text.find_last_not_of(' ');
  text.remove_suffix(last == std::string_view::npos ? text.size() : text.size() - last - 1);
  // When nothing is left, the search returns npos; the minimum brings that down to the size, since
  // removing more than the view holds is undefined.
  text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
  return text;
}

}  // namespace

std::string command_text(std::span<const char* const> arguments) {
  std::string text;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // The separator goes in even beside an empty argument, so {"1", "", "2"} gives "1  2" with two
    // blanks; blanks inside the text stay.
    if (i != 0) text += ' ';
    // Each argument must be a non-null, zero-terminated string.
    text += arguments[i];
  }
  // The trimmed view points into the local `text`, so it is copied before that string goes away.
  return std::string(without_outer_blanks(text));
}

float offset_from_text(std::string_view text) {
  const std::string_view trimmed = without_outer_blanks(text);
  // A text of blanks alone also ends here, before any number is parsed.
  if (trimmed.empty()) return 0.0F;
  return Extended::from_double(text_to_double(trimmed)).to_float32();
}

std::optional<InformationRequest> information_request(std::span<const char* const> arguments) {
  // The size is tested first, so an empty span is never indexed; a null pointer must not reach the
  // string_view, which would look for its length.
  if (arguments.size() != 1 || arguments[0] == nullptr) return std::nullopt;
  const std::string_view argument = arguments[0];
  if (argument == "--help" || argument == "-h") return InformationRequest::usage;
  if (argument == "--version" || argument == "-V") return InformationRequest::version;
  return std::nullopt;
}

// The view refers to a string literal, so it stays valid for the whole run.
std::string_view usage_text() {
  return "Usage: startoffset [OFFSET]\n"
         "       startoffset --help | -h | /? (Windows)\n"
         "       startoffset --version | -V\n"
         "\n"
         "Reads fft.txt (an unused integer, then the clock reading MMSS) and sr.txt\n"
         "(rate, block size, block count) in the current directory, prints span,\n"
         "clock reading, mark and start offset on one line, and writes the start\n"
         "offset into startoffset.txt, replacing what it held. All arguments are\n"
         "joined with blanks and read as one number, the OFFSET in seconds\n"
         "(none: 0); text that is not wholly a number gets a note on standard\n"
         "error. A missing parameter file reads as zeros: the line then shows\n"
         "nan (no sr.txt) or a clock reading of 0 (no fft.txt).\n"
         "\n"
         "Files:\n"
         "  fft.txt          read\n"
         "  sr.txt           read\n"
         "  startoffset.txt  written\n"
         "\n"
         "Exit status:\n"
         "  0  the line was printed and startoffset.txt written (also with a\n"
         "     parameter file missing)\n"
         "  1  startoffset.txt (or this text) could not be written; standard\n"
         "     error says why\n"
         "\n"
         "Manual: man startoffset (doc/startoffset.1 in the sources).\n"
         "Many directories at once: startoffset-batch --help, man startoffset-batch.\n";
}

// STARTOFFSET_VERSION must expand to a string literal, because the three pieces are joined at
// compile time.
std::string_view version_text() { return "startoffset " STARTOFFSET_VERSION "\n"; }

int answer_information_request(InformationRequest request, const OutputWriter& write_output,
                               const ErrorLineWriter& write_error_line) {
  const std::string_view text =
      request == InformationRequest::usage ? usage_text() : version_text();
  // A value here means failure: the optional holds the reason, and is empty on success.
  const std::optional<std::string> failure = write_output(text);
  if (!failure) return exit_success;
  write_error_line(std::string("startoffset: cannot write the ") +
                   (request == InformationRequest::usage ? "usage" : "version") + ": " + *failure);
  return exit_failure;
}

namespace {

// The longest piece of the command line that a note shows whole.
constexpr std::size_t shown_length = 40;

// A piece of the command line in quotes, on one line: control characters
// as \t, \n, \r or \xNN, and a piece longer than shown_length cut there,
// with "..." after the quotes.
std::string quoted(std::string_view text) {
  std::string shown = "\"";
  // The limit counts bytes before escaping: 40 bytes that each become \xNN show as 160 characters.
  // `substr` stops at the end of a shorter text.
  for (const char byte : text.substr(0, shown_length)) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the test for < 0x20; as
    // unsigned they reach the last branch and are shown unchanged.
    const auto code = static_cast<unsigned char>(byte);
    if (byte == '\t') {
      shown += "\\t";
    } else if (byte == '\n') {
      shown += "\\n";
    } else if (byte == '\r') {
      shown += "\\r";
    } else if (code < 0x20 || code == 0x7F) {
      constexpr const char* hex = "0123456789ABCDEF";
      shown += "\\x";
      // High half first, then low: byte 0x1B shows as \x1B.
      shown += hex[code >> 4];
      shown += hex[code & 0xF];
    } else {
      shown += byte;
    }
  }
  shown += '"';
  if (text.size() > shown_length) shown += "...";
  return shown;
}

}  // namespace

std::optional<std::string> offset_note(std::span<const char* const> arguments) {
  const std::string text = command_text(arguments);
  if (text.empty()) return std::nullopt;
  const std::size_t used = number_length(text);
  if (used == text.size()) return std::nullopt;
  const std::string note = "startoffset: note: " + quoted(text);
  // Text without a number reads as a zero ("-x" as -0, which adds just as
  // little): the offset is 0.
  if (used == 0) return note + " holds no number; the offset is 0";
  // For "2.5s", `used` is 3 of 4 bytes, so the ignored rest is "s". The offset is computed from
  // the whole text by offset_from_text, not from the first `used` bytes.
  return note + ": " + quoted(std::string_view(text).substr(used)) +
         " is ignored; the offset is " +
         trim_leading_blanks(float32_to_text(offset_from_text(text)));
}

}  // namespace startoffset
