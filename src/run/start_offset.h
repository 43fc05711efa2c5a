// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The start-offset arithmetic: span, mark and start offset from the values
// of "fft.txt", "sr.txt" and the command-line offset, each step evaluated in
// the 64-bit-significand extended format and rounded to float32 where a
// quantity is stored.
#pragma once

#include <cstdint>

namespace startoffset {

struct StartOffsetResult {
  float span, mmss, minutes, seconds, mark, start_offset;
};

StartOffsetResult compute_start_offset(float fft_stamp, float sr_rate, std::int32_t sr_size,
                                       std::int32_t sr_count, float user_offset);

}  // namespace startoffset
