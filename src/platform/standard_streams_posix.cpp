#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/posix_write.h"
#include "platform/standard_streams.h"

namespace startoffset {
namespace {

int descriptor(StandardStream stream) {
  return stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO;
}

}  // namespace

bool stream_is_terminal(StandardStream stream) { return isatty(descriptor(stream)) != 0; }

std::optional<std::uint32_t> stream_terminal_width(StandardStream stream) {
  winsize size{};
  if (ioctl(descriptor(stream), TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return std::nullopt;
  return size.ws_col;
}

bool write_stream(StandardStream stream, const char* bytes, std::size_t count) {
  return write_all(descriptor(stream), bytes, count);
}

}  // namespace startoffset
