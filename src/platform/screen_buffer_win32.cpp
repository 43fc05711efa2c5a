// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The screen buffer behind the Windows console's standard output handle.
#include <windows.h>

#include <algorithm>
#include <array>
#include <optional>

#include "platform/screen_buffer.h"

namespace startoffset {
namespace {

// Carries out the ScreenBuffer interface with console API calls on one output handle. Callers give
// 32-bit cells; the conversion helpers clamp each coordinate to the API's 16 bits, so that 40000
// becomes 32767 and does not wrap to a negative column. open_console_screen_buffer hands the
// object out only once query_info has answered for standard output. The handle is borrowed and not
// closed here, and the calls that draw or move report no failure.
SHORT to_short(std::int32_t value) {
  return static_cast<SHORT>(std::clamp<std::int32_t>(value, -32768, 32767));
}

COORD to_coord(CellPosition position) {
  return {to_short(position.column), to_short(position.row)};
}

SMALL_RECT to_small_rect(CellRectangle rectangle) {
  return {to_short(rectangle.left), to_short(rectangle.top), to_short(rectangle.right),
          to_short(rectangle.bottom)};
}

// The screen buffer behind a console output handle.
class Win32ScreenBuffer final : public ScreenBuffer {
 public:
  explicit Win32ScreenBuffer(HANDLE output) : output_(output) {}

  std::optional<ScreenBufferInfo> query_info() override {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(output_, &info) == 0) return std::nullopt;
    return ScreenBufferInfo{
        info.dwSize.X,
        info.dwSize.Y,
        {info.srWindow.Left, info.srWindow.Top, info.srWindow.Right, info.srWindow.Bottom},
        {info.dwCursorPosition.X, info.dwCursorPosition.Y},
        info.wAttributes};
  }

  void draw_cells(CellPosition start, const char* characters, std::size_t count,
                  std::uint16_t attributes) override {
    // A fixed array serves text of any length in batches: 2500 characters go out as 1024, 1024 and
    // 452.
    std::array<CHAR_INFO, 1024> cells{};
    while (count > 0) {
      const std::size_t part = std::min(count, cells.size());
      for (std::size_t i = 0; i < part; ++i) {
        // The line is ASCII: each byte is its character.
        cells[i].Char.UnicodeChar = static_cast<unsigned char>(characters[i]);
        cells[i].Attributes = attributes;
      }
      const auto width = static_cast<std::int32_t>(part);
      // The right column is included, hence the minus 1: 80 characters from column 0 end at 79.
      // The call overwrites the rectangle with the part it really drew, so each batch builds a new
      // one.
      SMALL_RECT target =
          to_small_rect({start.column, start.row, start.column + width - 1, start.row});
      WriteConsoleOutputW(output_, cells.data(), {to_short(width), 1}, {0, 0}, &target);
      start.column += width;
      characters += part;
      count -= part;
    }
  }

  void scroll_rectangle(CellRectangle source, CellPosition destination,
                        std::uint16_t fill_attributes) override {
    const SMALL_RECT from = to_small_rect(source);
    CHAR_INFO fill{};
    fill.Char.UnicodeChar = static_cast<unsigned char>(blank_cell);
    fill.Attributes = fill_attributes;
    // With no clip rectangle, the copy may land anywhere in the buffer.
    ScrollConsoleScreenBufferW(output_, &from, nullptr, to_coord(destination), &fill);
  }

  void fill_rows(std::int32_t first_row, std::int32_t row_count, std::int32_t width,
                 std::uint16_t attributes) override {
    // A negative count would turn into a huge DWORD in the product below.
    if (row_count <= 0 || width <= 0) return;
    // The fill runs on from the end of one row into the next, so 3 rows of 80 are one run of 240
    // cells. This holds only while width is the buffer's full width.
    const auto cells = static_cast<DWORD>(row_count) * static_cast<DWORD>(width);
    const COORD origin = to_coord({0, first_row});
    DWORD filled = 0;
    FillConsoleOutputCharacterW(output_, static_cast<unsigned char>(blank_cell), cells, origin, &filled);
    // Filling characters leaves the old attributes in place, so they need a run of their own.
    FillConsoleOutputAttribute(output_, attributes, cells, origin, &filled);
  }

  void set_cursor(CellPosition position) override {
    SetConsoleCursorPosition(output_, to_coord(position));
  }

  void move_window(CellRectangle window) override {
    const SMALL_RECT rectangle = to_small_rect(window);
    // TRUE makes the coordinates absolute; with FALSE they would be offsets from the current
    // window.
    SetConsoleWindowInfo(output_, TRUE, &rectangle);
  }

 private:
  HANDLE output_;
};

}  // namespace

std::unique_ptr<ScreenBuffer> open_console_screen_buffer() {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  // The other mode bits are kept; input that is no console fails the query and is left alone.
  if (GetConsoleMode(input, &mode) != 0) SetConsoleMode(input, mode | ENABLE_PROCESSED_INPUT);
  auto buffer = std::make_unique<Win32ScreenBuffer>(GetStdHandle(STD_OUTPUT_HANDLE));
  if (!buffer->query_info()) return nullptr;
  return buffer;
}

}  // namespace startoffset
