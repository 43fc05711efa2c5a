// The item reader over any file content, with both conversions: items are
// read until the input is used up, and each must keep the item rules.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/channels.h"
#include "input/item_reader.h"
#include "memory_files.h"

namespace {
void check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  startoffset::fuzzing::MemoryFiles files;
  files.files["items.txt"].assign(reinterpret_cast<const char*>(data), size);
  startoffset::install_file_system(&files);
  startoffset::reset_channel_table();
  startoffset::reset_input_state();
  check(startoffset::open_channel("items.txt", startoffset::ChannelMode::input, 1) ==
        startoffset::StatusCode::ok);
  check(startoffset::begin_input(1) == startoffset::StatusCode::ok);

  // Every item consumes at least one byte unless it is empty at the end of
  // the input, so size + 2 statements read everything.
  for (std::size_t statement = 0; statement < size + 2; ++statement) {
    const startoffset::ScannedItem item = startoffset::scan_item(startoffset::item_limit);
    check(item.length <= startoffset::item_limit);
    check(item.text[item.length] == '\0');
    check(std::memchr(item.text, '\r', item.length) == nullptr);
    check(std::memchr(item.text, '\n', item.length) == nullptr);
    check(item.length == 0 || item.text[0] != '"');
    std::int32_t whole = 0;
    float number = 0.0F;
    startoffset::read_int32(whole);
    startoffset::read_float32(number);
  }
  check(startoffset::read_channel_byte(1) == startoffset::end_of_input);
  startoffset::close_channel(1);
  startoffset::install_file_system(nullptr);
  return 0;
}
