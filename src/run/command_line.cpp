#include "run/command_line.h"

#include "platform/process.h"
#include "platform/usage_switch.h"

namespace startoffset {

std::optional<InformationRequest> information_request(std::span<const char* const> arguments) {
  if (platform_usage_switch_given(arguments)) return InformationRequest::usage;
  if (arguments.size() != 1 || arguments[0] == nullptr) return std::nullopt;
  const std::string_view argument = arguments[0];
  if (argument == "--help" || argument == "-h") return InformationRequest::usage;
  if (argument == "--version" || argument == "-V") return InformationRequest::version;
  return std::nullopt;
}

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
         "(none: 0). A missing parameter file reads as zeros: the line then shows\n"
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
         "  1  startoffset.txt could not be written; standard error says why\n"
         "\n"
         "Manual: man startoffset (doc/startoffset.1 in the sources).\n"
         "Many directories at once: startoffset-batch --help, man startoffset-batch.\n";
}

std::string_view version_text() { return "startoffset " STARTOFFSET_VERSION "\n"; }

int answer_information_request(InformationRequest request) {
  const std::string_view text =
      request == InformationRequest::usage ? usage_text() : version_text();
  write_standard_output(text.data(), text.size());
  return 0;
}

}  // namespace startoffset
