// Windows: a console is a screen buffer, never a terminal of this kind.
#include "platform/terminal.h"

namespace startoffset {

bool standard_output_is_terminal() { return false; }

std::optional<std::uint32_t> terminal_width() { return std::nullopt; }

std::optional<std::string> ask_terminal(std::string_view /*query*/, AnswerSplitter /*split*/) {
  return std::nullopt;
}

}  // namespace startoffset
