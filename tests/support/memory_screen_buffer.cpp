// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

#include "support/memory_screen_buffer.h"

#include <algorithm>
#include <stdexcept>

namespace startoffset::testing {

// Models a console screen in memory: one vector of cells, row after row, with a cursor, a window
// and current attributes beside it. Access by column and row goes through cell(), which throws
// outside the buffer; drawing and scrolling test inside() first and so clip instead, while
// fill_rows works on the flat vector. Window edges are inclusive: 25 rows from row 10 span 10 to
// 34.
MemoryScreenBuffer::MemoryScreenBuffer(std::int32_t width, std::int32_t height,
                                       std::int32_t window_top, std::int32_t window_rows,
                                       std::uint16_t attributes)
    : width_(width),
      height_(height),
      cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
             Cell{blank_cell, attributes}),
      window_{0, window_top, width - 1, window_top + window_rows - 1},
      attributes_(attributes) {}

bool MemoryScreenBuffer::inside(CellPosition position) const {
  return position.column >= 0 && position.column < width_ && position.row >= 0 &&
         position.row < height_;
}

MemoryScreenBuffer::Cell& MemoryScreenBuffer::cell(std::int32_t column, std::int32_t row) {
  // Both coordinates are checked, not just the index: in a buffer 80 wide, column 80 of row 0
  // would otherwise silently be the first cell of row 1.
  if (!inside({column, row})) throw std::out_of_range("cell outside the buffer");
  return cells_[static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
                static_cast<std::size_t>(column)];
}

const MemoryScreenBuffer::Cell& MemoryScreenBuffer::cell(std::int32_t column,
                                                         std::int32_t row) const {
  // Shares the bounds check of the other overload; it changes nothing itself, and the cell goes
  // out as const again.
  return const_cast<MemoryScreenBuffer*>(this)->cell(column, row);
}

void MemoryScreenBuffer::fill_row(std::int32_t row, char character, std::uint16_t attributes) {
  for (std::int32_t column = 0; column < width_; ++column) {
    cell(column, row) = {character, attributes};
  }
}

std::string MemoryScreenBuffer::row_text(std::int32_t row) const {
  std::string text;
  for (std::int32_t column = 0; column < width_; ++column) text += cell(column, row).character;
  return text;
}

std::uint16_t MemoryScreenBuffer::attribute(std::int32_t column, std::int32_t row) const {
  return cell(column, row).attributes;
}

std::optional<ScreenBufferInfo> MemoryScreenBuffer::query_info() {
  if (info_fails_) return std::nullopt;
  return ScreenBufferInfo{width_, height_, window_, cursor_, attributes_};
}

void MemoryScreenBuffer::draw_cells(CellPosition start, const char* characters, std::size_t count,
                                    std::uint16_t attributes) {
  // Records the length asked for, before any clipping.
  draws_.push_back(count);
  for (std::size_t i = 0; i < count; ++i) {
    const CellPosition at{start.column + static_cast<std::int32_t>(i), start.row};
    // Cells past the edge are dropped, not wrapped: five characters from column 78 of an 80-column
    // buffer fill only columns 78 and 79.
    if (inside(at)) cell(at.column, at.row) = {characters[i], attributes};
  }
}

void MemoryScreenBuffer::scroll_rectangle(CellRectangle source, CellPosition destination,
                                          std::uint16_t fill_attributes) {
  // The part of the source inside the buffer is copied out, blanked, and
  // the copy put down at the destination, clipped to the buffer.
  source.left = std::max(source.left, 0);
  source.top = std::max(source.top, 0);
  source.right = std::min(source.right, width_ - 1);
  source.bottom = std::min(source.bottom, height_ - 1);
  if (source.left > source.right || source.top > source.bottom) return;
  std::vector<Cell> copy;
  for (std::int32_t row = source.top; row <= source.bottom; ++row) {
    for (std::int32_t column = source.left; column <= source.right; ++column) {
      copy.push_back(cell(column, row));
      cell(column, row) = {blank_cell, fill_attributes};
    }
  }
  // Placing starts only after all of the source is copied and blanked, so overlaps work: moving
  // rows 1 to 24 up to row 0 leaves just row 24 blank.
  std::size_t next = 0;
  for (std::int32_t row = 0; row <= source.bottom - source.top; ++row) {
    for (std::int32_t column = 0; column <= source.right - source.left; ++column) {
      const CellPosition at{destination.column + column, destination.row + row};
      if (inside(at)) cell(at.column, at.row) = copy[next];
      // Advances for clipped cells too, or the rest of the copy would land shifted.
      ++next;
    }
  }
}

void MemoryScreenBuffer::fill_rows(std::int32_t first_row, std::int32_t row_count,
                                   std::int32_t width, std::uint16_t attributes) {
  // Like the console's fill: a run of cells from the row's start, going on
  // into the following rows and stopping at the buffer's end.
  if (!inside({0, first_row})) return;
  const std::size_t start = static_cast<std::size_t>(first_row) * static_cast<std::size_t>(width_);
  // The length is a plain cell count, not a rectangle: two rows of width 40 from row 3 of an
  // 80-column buffer fill cells 240 to 319, all of row 3. Negative arguments count as 0, since the
  // cast would make them huge.
  const std::size_t end =
      std::min(cells_.size(), start + static_cast<std::size_t>(std::max(0, row_count)) *
                                          static_cast<std::size_t>(std::max(0, width)));
  for (std::size_t i = start; i < end; ++i) cells_[i] = {blank_cell, attributes};
}

void MemoryScreenBuffer::set_cursor(CellPosition position) {
  if (!inside(position)) return;
  cursor_ = position;
  // The window moves as little as it takes to show the cursor.
  const std::int32_t rows = window_.bottom - window_.top;
  const std::int32_t columns = window_.right - window_.left;
  if (position.row < window_.top) window_.top = position.row;
  // `rows` is the distance between the inclusive edges, one less than the row count: with a window
  // of rows 0 to 24, a cursor on row 30 gives top 6 and bottom 30, the same size.
  if (position.row > window_.bottom) window_.top = position.row - rows;
  if (position.column < window_.left) window_.left = position.column;
  if (position.column > window_.right) window_.left = position.column - columns;
  window_.bottom = window_.top + rows;
  window_.right = window_.left + columns;
}

void MemoryScreenBuffer::move_window(CellRectangle window) {
  if (window.left > window.right || window.top > window.bottom) return;
  // A window that does not fit is ignored whole, not clipped; two opposite corners inside prove
  // the rest is.
  if (!inside({window.left, window.top}) || !inside({window.right, window.bottom})) return;
  window_ = window;
}

}  // namespace startoffset::testing
