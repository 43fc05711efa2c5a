// The command lines that ask about the tool instead of running it.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace startoffset {

// What the command line asks for, when it is not a run.
enum class InformationRequest { usage, version };

// The whole command line (the arguments after the program's path) exactly
// "--help" or "-h" (on Windows also "/?"): the usage; exactly "--version"
// or "-V": the version. Anything else is a run, its text a number as always
// ("-- 2.5", "-h2", "--helpx", "-5", two arguments "-h" "-h").
std::optional<InformationRequest> information_request(std::span<const char* const> arguments);

// The usage text, ending in a line end: the command line, the files read
// and written, the exit statuses, where the manual is.
std::string_view usage_text();

// "startoffset VERSION", VERSION the project's, and a line end.
std::string_view version_text();

// Answers the request on standard output; returns the exit status, 0.
// Touches no file.
int answer_information_request(InformationRequest request);

}  // namespace startoffset
