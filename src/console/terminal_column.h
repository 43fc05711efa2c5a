// The column where the terminal's cursor stands, asked of the terminal.
#pragma once

#include <cstdint>

namespace startoffset {

// The cursor's column on the controlling terminal, counted from 0; 0 when
// it cannot be learnt (no controlling terminal, a background job, no answer
// in time).
std::int32_t terminal_cursor_column();

}  // namespace startoffset
