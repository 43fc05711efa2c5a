// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The item reader over any file content, with both conversions: items are
// read until the input is used up. Each item must keep the item rules, and
// the items must be those of a plain model of the reader (the translated
// bytes cut by the separator table), however the file's bytes arrive: in
// whole blocks or a few bytes per read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "channels/channels.h"
#include "input/item_reader.h"
#include "support/memory_file_system.h"
#include "support/recording_console.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

struct Item {
  std::string text;
  bool fractional = false;
  friend bool operator==(const Item&, const Item&) = default;
};

// The file's bytes as an input channel delivers them: CR LF as LF, nothing
// from the first 0x1A on.
std::string translated(std::string_view raw) {
  std::string bytes;
  for (std::size_t i = 0; i < raw.size() && raw[i] != '\x1A'; ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    bytes += raw[i];
  }
  return bytes;
}

// The item rules applied to the translated bytes; putting a byte back is
// stepping back over it.
class ModelReader {
 public:
  explicit ModelReader(std::string bytes) : bytes_(std::move(bytes)) {}

  Item next_item() {
    Item item;
    bool ampersand = false;
    bool quoted = false;
    bool trailing = false;
    int b = read();
    while (is_blank(b)) b = read();
    while (b != eof && b != '\n') {
      if (b == '\r') {
        finish_line_end();
        break;
      }
      if (!quoted && (b == ',' || is_blank(b))) {
        trailing = b != ',';
        break;
      }
      if (b == '"' && (quoted || item.text.empty())) {
        quoted = !quoted;
        b = read();
        continue;
      }
      store(item, b, ampersand);
      b = read();
      if (item.text.size() == startoffset::item_limit) {
        trailing = true;
        break;
      }
    }
    if (trailing) finish_separator(b);
    return item;
  }
  bool used_up() const { return position_ == bytes_.size(); }

 private:
  static constexpr int eof = -1;
  static bool is_blank(int b) { return b == ' ' || b == '\t'; }
  static void store(Item& item, int b, bool& ampersand) {
    if (b == '&') ampersand = true;
    if (b == '.' || b == 'E' || b == 'e') item.fractional = item.fractional || !ampersand;
    if ((b == 'D' || b == 'd') && !ampersand) {
      b += 1;  // D -> E, d -> e
      item.fractional = true;
    }
    item.text += static_cast<char>(b);
  }
  // After a CR: an LF is part of the line end; another byte is put back.
  void finish_line_end() {
    if (const int after = read(); after != '\n' && after != eof) --position_;
  }
  // Blanks, then one comma or line end, belong to the separator.
  void finish_separator(int b) {
    while (is_blank(b)) b = read();
    if (b == '\r') {
      finish_line_end();
    } else if (b != ',' && b != '\n' && b != eof) {
      --position_;
    }
  }
  int read() {
    if (position_ == bytes_.size()) return eof;
    return static_cast<unsigned char>(bytes_[position_++]);
  }
  std::string bytes_;
  std::size_t position_ = 0;
};

// Every item of the file as the reader gives it, reads returning at most
// `chunk` bytes. Every item consumes at least one byte unless it is empty
// at the end of the input, so size + 2 statements read everything.
std::vector<Item> read_items(std::string_view content, std::size_t chunk) {
  startoffset::testing::MemoryFileSystem files;
  files.files["items.txt"] = content;
  files.read_chunk = chunk;
  startoffset::testing::RecordingConsole console;
  startoffset::ChannelTable channels(files, console);
  startoffset::ItemReader reader(channels);
  check(channels.open_channel("items.txt", startoffset::ChannelMode::input, 1) ==
        startoffset::StatusCode::ok);
  check(reader.begin_input(1) == startoffset::StatusCode::ok);

  std::vector<Item> items;
  for (std::size_t statement = 0; statement < content.size() + 2; ++statement) {
    const startoffset::ScannedItem item = reader.scan_item(startoffset::item_limit);
    check(item.length <= startoffset::item_limit);
    check(item.text[item.length] == '\0');
    items.push_back({std::string(item.view()), item.fractional});
    std::int32_t whole = 0;
    float number = 0.0F;
    reader.read_int32(whole);
    reader.read_float32(number);
  }
  check(reader.state().item_at_end);
  check(channels.read_channel_byte(1) == startoffset::end_of_input);
  check(channels.close_channel(1) == startoffset::StatusCode::ok);
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const std::vector<Item> items = read_items(content, SIZE_MAX);

  for (const Item& item : items) {
    const std::string_view text = item.text;
    check(text.find_first_of("\r\n") == std::string_view::npos);
    check(text.empty() || text.front() != '"');
    // D and d only after an ampersand; fractional exactly when a point or an
    // exponent letter comes before any ampersand.
    const std::size_t ampersand = text.find('&');
    const std::size_t letter_d = text.find_first_of("Dd");
    check(letter_d == std::string_view::npos ||
          (ampersand != std::string_view::npos && letter_d > ampersand));
    check(item.fractional == (text.find_first_of(".Ee") < ampersand));
  }

  // The reader gives the model's items, the three readers of each statement
  // (scan_item, read_int32, read_float32) taking one item each.
  ModelReader model(translated(content));
  for (const Item& item : items) {
    check(model.next_item() == item);
    model.next_item();
    model.next_item();
  }
  check(model.used_up());

  // Reads that return a few bytes at a time cut the file the same way.
  const std::size_t chunk = size == 0 ? 1 : 1 + data[0] % 7;
  check(read_items(content, chunk) == items);
  check(read_items(content, 1) == items);
  return 0;
}
