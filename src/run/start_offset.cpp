// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The start-offset arithmetic, step by step. Every +, -, * and / runs in the
// extended model; a quantity is rounded to float32 only where it is stored,
// and later steps read the stored float32 back. The order of the operations
// is part of the result: it decides the last bits and the sign of a NaN.
#include "run/start_offset.h"

#include <cstdint>

#include "numeric/extended.h"

namespace startoffset {
namespace {

// A stored quantity is rounded to float32; later steps load it back exactly.
float store(Extended value) { return value.to_float32(); }

Extended load(float value) { return Extended::from_float32(value); }

// int32 products wrap modulo 2^32: computed in uint32, where overflow is
// defined, and converted back (two's complement).
std::int32_t wrapping_product(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

}  // namespace

StartOffsetResult compute_start_offset(float fft_stamp, float sr_rate, std::int32_t sr_size,
                                       std::int32_t sr_count, float user_offset) {
  // The constants enter exactly: 100.0 and 60.0 as float32, 2.0 and 600.0 as
  // double.
  const Extended hundred = Extended::from_float32(100.0F);
  const Extended sixty = Extended::from_float32(60.0F);
  const Extended two = Extended::from_double(2.0);
  const Extended six_hundred = Extended::from_double(600.0);

  StartOffsetResult r{};
  const Extended rate = load(sr_rate);

  // Span = size * count / rate, the product an int32.
  const std::int32_t samples = wrapping_product(sr_size, sr_count);
  r.span = store(Extended::from_int32(samples) / rate);

  // The last four decimal digits of the stamp. The quotient truncates
  // toward zero, so a negative stamp keeps a negative remainder; 10000 * q
  // stays within int32 because |q| <= 214748.
  const std::int32_t stamp_digits = load(fft_stamp).to_int32();
  const std::int32_t ten_thousands = stamp_digits / 10000;
  r.mmss = store(load(fft_stamp) - Extended::from_int32(ten_thousands * 10000));

  // Minutes, a whole number; the int32 is rounded to float32 on store.
  r.minutes = store(Extended::from_int32(load(r.mmss).to_int32() / 100));

  // Seconds = mmss - minutes * 100.
  r.seconds = store(load(r.mmss) - load(r.minutes) * hundred);

  // Mark = (60 * minutes + seconds) - span / 2, in that order.
  const Extended minute_seconds = sixty * load(r.minutes);
  const Extended clock_seconds = minute_seconds + load(r.seconds);
  const Extended half_span = load(r.span) / two;
  r.mark = store(clock_seconds - half_span);

  // Start offset = lead + (-mark), lead not stored. Negating first matters for a
  // NaN mark: its sign flips before the addition chooses between NaNs.
  const Extended lead = Extended::from_int32(wrapping_product(sr_size, 8)) / rate;
  r.start_offset = store(lead + -load(r.mark));

  // Reduced modulo 600 with floor; x just below 0 gives 600 on store.
  const Extended x = load(r.start_offset);
  const Extended whole_periods = floor(x / six_hundred);
  r.start_offset = store(x - whole_periods * six_hundred);

  // Plus the command-line offset.
  r.start_offset = store(load(user_offset) + load(r.start_offset));
  return r;
}

}  // namespace startoffset
