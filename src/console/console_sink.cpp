// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "console/console_sink.h"

#include <algorithm>
#include <array>

namespace startoffset {
namespace {

// What a write assumes when the buffer does not answer its query.
constexpr std::int32_t fallback_width = 80;
constexpr std::int32_t fallback_height = 25;
constexpr std::uint16_t fallback_attributes = 7;  // light grey on black

}  // namespace

// Drawn bytes waiting to go into one row, from `start` on.
struct ConsoleSink::Collection {
  CellPosition start{};
  std::size_t count = 0;
  std::array<char, collection_size> characters{};
};

ConsoleSink::ConsoleSink(ScreenBuffer& buffer, const ScreenBufferInfo& at_set_up)
    : buffer_(buffer),
      start_{at_set_up.cursor.column, static_cast<std::uint32_t>(at_set_up.width)},
      region_height_(at_set_up.window.bottom - at_set_up.window.top + 1),
      window_top_(at_set_up.window.top),
      window_bottom_(at_set_up.window.bottom),
      buffer_width_(at_set_up.width),
      text_region_{0, at_set_up.window.top, at_set_up.width - 1, at_set_up.window.bottom} {}

void ConsoleSink::remember_window(const ScreenBufferInfo& info) {
  window_top_ = info.window.top;
  window_bottom_ = info.window.bottom;
  buffer_width_ = info.width;
}

CellPosition ConsoleSink::query_buffer() {
  if (const auto info = buffer_.query_info()) {
    remember_window(*info);
    width_ = info->width;
    height_ = info->height;
    attributes_ = info->attributes;
    return info->cursor;
  }
  width_ = fallback_width;
  height_ = fallback_height;
  attributes_ = fallback_attributes;
  return {text_region_.left, text_region_.top};
}

void ConsoleSink::write(const char* bytes, std::size_t count) noexcept {
  if (count == 0) return;
  text_region_ = {0, window_top_, buffer_width_ - 1, window_top_ + region_height_ - 1};
  const std::int32_t first_top = text_region_.top;

  CellPosition cursor = query_buffer();
  if (pending_line_end_) {
    pending_line_end_ = false;
    cursor = {0, cursor.row + 1};
    if (cursor.row > text_region_.bottom) cursor.row -= scroll_to(cursor.row);
  }

  Collection collection;
  for (std::size_t i = 0; i < count; ++i) {
    const char byte = bytes[i];
    if (byte == '\r') {
      draw(collection, cursor);
      cursor.column = 0;
    } else if (byte == '\n') {
      draw(collection, cursor);
      cursor = {0, cursor.row + 1};
    } else {
      if (collection.count == 0) collection.start = cursor;
      collection.characters[collection.count++] = byte;
      if (++cursor.column >= width_) {
        cursor = {0, cursor.row + 1};
        draw(collection, cursor);
      } else if (collection.count == collection_size) {
        draw(collection, cursor);
      }
    }
  }
  draw(collection, cursor);
  const char last = bytes[count - 1];
  if ((last == '\r' || last == '\n') && cursor.row > text_region_.bottom) {
    cursor.row -= scroll_to(cursor.row);
  }

  if (cursor.column == 0 && cursor.row == text_region_.bottom + 1) {
    // The text filled the region's last row exactly: the move to the next
    // row waits for the next write, so that nothing scrolls before it is
    // needed.
    cursor = {text_region_.right, text_region_.bottom};
    pending_line_end_ = true;
  } else if (cursor.row > text_region_.bottom) {
    cursor.row -= scroll_to(cursor.row);
  }

  buffer_.set_cursor(cursor);
  if (text_region_.top != first_top) buffer_.move_window(text_region_);
  if (const auto info = buffer_.query_info()) remember_window(*info);
}

// Puts the collected bytes into their row, scrolling first when that row
// lies below the region. `cursor` follows the rows that the scroll moves.
void ConsoleSink::draw(Collection& collection, CellPosition& cursor) {
  if (collection.count == 0) return;
  if (collection.start.row > text_region_.bottom) {
    const std::int32_t moved = scroll_to(collection.start.row);
    collection.start.row -= moved;
    cursor.row -= moved;
  }
  buffer_.draw_cells(collection.start, collection.characters.data(), collection.count, attributes_);
  collection.count = 0;
}

// Makes `row`, which lies below the region, the region's bottom row.
// Returns by how many rows the buffer's contents moved up (0 when the region
// could move down far enough), which is what every row held by the caller
// must be reduced by.
std::int32_t ConsoleSink::scroll_to(std::int32_t row) {
  const std::int32_t k = row - text_region_.bottom;
  const std::int32_t window_height = window_bottom_ - window_top_ + 1;

  if (window_height != region_height_) {
    // The window was resized since set-up: scroll within the region and
    // leave the window alone.
    if (k >= region_height_) {
      buffer_.fill_rows(text_region_.top, region_height_, width_, attributes_);
    } else {
      buffer_.scroll_rectangle(
          {text_region_.left, text_region_.top + k, text_region_.right, text_region_.bottom},
          {text_region_.left, text_region_.top}, attributes_);
    }
    return k;
  }

  const std::int32_t rows_below = std::max(0, height_ - 1 - text_region_.bottom);
  const std::int32_t down = std::min(k, rows_below);
  text_region_.top += down;
  text_region_.bottom += down;
  const std::int32_t up = k - down;
  if (up == 0) return 0;

  if (up >= height_) {
    buffer_.fill_rows(text_region_.top, region_height_, width_, attributes_);
  } else {
    buffer_.scroll_rectangle({0, up, width_ - 1, height_ - 1}, {0, 0}, attributes_);
    // When more than half of the buffer falls free, the freed rows are
    // blanked outright as well, whatever the scroll left in them.
    if (2 * up > height_) buffer_.fill_rows(height_ - up, up, width_, attributes_);
  }
  return up;
}

}  // namespace startoffset
