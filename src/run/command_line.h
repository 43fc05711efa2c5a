// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The command line: the lines that ask about the tool instead of running
// it, and the note for an offset text that is not wholly a number.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace startoffset {

// Where the tool's text goes. Standard output: nothing when every byte
// went out, else the system's reason. Standard error: one line of text at
// a time, the line end added as the platform writes it.
using OutputWriter = std::function<std::optional<std::string>(std::string_view bytes)>;
using ErrorLineWriter = std::function<void(std::string_view line)>;

// The command-line arguments after the program's path, joined with single
// blanks, trailing and then leading blanks (byte 32 only) removed.
//   {"1", "2"} -> "1 2", {" ", ""} -> "", {"\t5"} -> "\t5"
std::string command_text(std::span<const char* const> arguments);

// The offset that a command text gives: 0 for an empty text, else the
// text's number rounded to float32. Trailing and leading blanks are
// removed first, as command_text does.
float offset_from_text(std::string_view text);

// What the command line asks for, when it is not a run.
enum class InformationRequest { usage, version };

// The whole command line (the arguments after the program's path) exactly
// "--help" or "-h": the usage; exactly "--version" or "-V": the version.
// Anything else is a run, its text a number as always ("-- 2.5", "-h2",
// "--helpx", "-5", two arguments "-h" "-h"). The platform's own usage
// switch ("/?" on Windows) is the main's to look for, before this.
std::optional<InformationRequest> information_request(std::span<const char* const> arguments);

// The usage text, ending in a line end: the command line, the files read
// and written, the exit statuses, where the manual is.
std::string_view usage_text();

// "startoffset VERSION", VERSION the project's, and a line end.
std::string_view version_text();

// Answers the request on standard output and returns the exit status: 0,
// or 1 when the text could not be written out (standard output closed, a
// full device, a reader gone), with a line on standard error:
// "startoffset: cannot write the usage: REASON" (or "the version").
// Touches no file.
int answer_information_request(InformationRequest request, const OutputWriter& write_output,
                               const ErrorLineWriter& write_error_line);

// The line for standard error when the joined command line (command_text)
// is not wholly a number: it holds none, or characters after the number
// that the reading ignores. The offset is shown as the run takes it
// (rounded to float32), in the text form of "startoffset.txt".
//   "--hepl" -> startoffset: note: "--hepl" holds no number; the offset is 0
//   "2.5s"   -> startoffset: note: "2.5s": "s" is ignored; the offset is 2.5
// Nothing for an empty command line or one that is wholly a number ("-7",
// "&HFF", "1e3", "2.5", "0x10", "inf").
std::optional<std::string> offset_note(std::span<const char* const> arguments);

}  // namespace startoffset
