// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// compute_start_offset: known cases as exact float32 bit patterns (NaN signs
// included), and, where the target has the x87 long double, random inputs
// against a plain long double evaluation of the same steps.
#include "run/start_offset.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>

#include "support/native_extended.h"

namespace startoffset {
namespace {

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }
float from_bits(std::uint32_t value) { return std::bit_cast<float>(value); }

// Inputs (float32 as bits) and every result, in one row. Unless a comment
// says otherwise: stamp 143512, rate 44100, size 4096, count 100, offset 0.
struct StartOffsetCase {
  const char* name;
  std::uint32_t fft_stamp, sr_rate;
  std::int32_t sr_size, sr_count;
  std::uint32_t user_offset;
  std::uint32_t span, mmss, minutes, seconds, mark, start_offset;
};

constexpr StartOffsetCase start_offset_cases[] = {
    // span 9.28798198699951171875, mark 2107.35595703125, -2106.613037109375
    // before the reduction, start offset 293.386962890625 + 2.5 = 295.886962890625.
    {"worked_example", 0x480C2600, 0x472C4400, 4096, 100, 0x40200000, 0x41149B93, 0x455B8000,
     0x420C0000, 0x41400000, 0x4503B5B2, 0x4393F188},
    {"no_offset", 0x480C2600, 0x472C4400, 4096, 100, 0x00000000, 0x41149B93, 0x455B8000, 0x420C0000,
     0x41400000, 0x4503B5B2, 0x4392B188},
    // An offset beyond the float32 range is +infinity and stays so.
    {"infinite_offset", 0x480C2600, 0x472C4400, 4096, 100, 0x7F800000, 0x41149B93, 0x455B8000,
     0x420C0000, 0x41400000, 0x4503B5B2, 0x7F800000},
    // A NaN offset with the sign bit set is returned as it is.
    {"nan_offset", 0x480C2600, 0x472C4400, 4096, 100, 0xFFC00000, 0x41149B93, 0x455B8000,
     0x420C0000, 0x41400000, 0x4503B5B2, 0xFFC00000},
    // A NaN offset with the sign bit clear, and a signalling one, which comes
    // back quiet with its payload.
    {"positive_nan_offset", 0x480C2600, 0x472C4400, 4096, 100, 0x7FC00000, 0x41149B93, 0x455B8000,
     0x420C0000, 0x41400000, 0x4503B5B2, 0x7FC00000},
    {"signalling_nan_offset", 0x480C2600, 0x472C4400, 4096, 100, 0x7F800001, 0x41149B93,
     0x455B8000, 0x420C0000, 0x41400000, 0x4503B5B2, 0x7FC00001},
    // A signalling NaN rate, sign bit set: span, mark and lead hold it quiet;
    // the negated mark, the same NaN with the sign bit clear, wins over the
    // lead.
    {"signalling_nan_rate", 0x480C2600, 0xFFA00000, 4096, 100, 0x00000000, 0xFFE00000, 0x455B8000,
     0x420C0000, 0x41400000, 0xFFE00000, 0x7FE00000},
    // -143512: the quotient truncates to -14, so mmss -3512, minutes -35,
    // seconds -12, mark -2116.64404296875, start offset 317.386962890625.
    {"negative_stamp", 0xC80C2600, 0x472C4400, 4096, 100, 0x00000000, 0x41149B93, 0xC55B8000,
     0xC20C0000, 0xC1400000, 0xC5044A4E, 0x439EB188},
    // 123456792 (the float32 nearest 123456789): 67 minutes and 92 seconds,
    // nothing checks that seconds stay below 60; start offset 93.38720703125.
    {"seconds_above_59", 0x4CEB79A3, 0x472C4400, 4096, 100, 0x00000000, 0x41149B93, 0x45D44000,
     0x42860000, 0x42B80000, 0x45805AD9, 0x42BAC640},
    // 1299.5999755859375: mmss rounds to 1300 before the division by 100, so
    // 13 minutes and -0.4000244140625 seconds; start offset 425.78704833984375.
    {"negative_seconds", 0x44A27333, 0x472C4400, 4096, 100, 0x00000000, 0x41149B93, 0x44A27333,
     0x41500000, 0xBECCD000, 0x4441BD2F, 0x43D4E4BE},
    // 9999.5 rounds (ties to even) to 10000: q 1, mmss -0.5, minutes 0,
    // seconds -0.5, start offset 5.8870296478271484375.
    {"stamp_tie_to_even", 0x461C3E00, 0x472C4400, 4096, 100, 0x00000000, 0x41149B93, 0xBF000000,
     0x00000000, 0xBF000000, 0xC0A49B93, 0x40BC628C},
    // 3000000000 is beyond int32: k -2147483648, q -214748, mmss 5147480064,
    // which rounds to the indefinite again: minutes -21474836, seconds
    // 7294963712, mark 6006473728, start offset 272.
    {"stamp_beyond_int32", 0x4F32D05E, 0x472C4400, 4096, 100, 0x00000000, 0x41149B93, 0x4F996828,
     0xCBA3D70A, 0x4FD96828, 0x4FB301C2, 0x43880000},
    // 100000 * 100000 wraps to 1410065408: span 31974.271484375, mark
    // -13875.1357421875, start offset 93.2763671875.
    {"count_product_wraps", 0x480C2600, 0x472C4400, 100000, 100000, 0x00000000, 0x46F9CC8B,
     0x455B8000, 0x420C0000, 0x41400000, 0xC658CC8B, 0x42BA8D80},
    // 300000000 * 8 wraps to -1894967296, a negative lead: span
    // 6802.72119140625, mark -1289.360595703125, start offset 319.58203125.
    {"lead_product_wraps", 0x480C2600, 0x472C4400, 300000000, 1, 0x00000000, 0x45D495C5, 0x455B8000,
     0x420C0000, 0x41400000, 0xC4A12B8A, 0x439FCA80},
    // Stamp 1000, rate 1, size 1, count 2384: 600 before the reduction, an
    // exact multiple, reduces to +0, not 600.
    {"multiple_of_600_is_zero", 0x447A0000, 0x3F800000, 1, 2384, 0x00000000, 0x45150000, 0x447A0000,
     0x41200000, 0x00000000, 0xC4140000, 0x00000000},
    // Stamp 1234.5, rate 3, size 1, count 4511: -0.0000203450526896631345...
    // before the reduction; x + 600 rounds to 600 on store.
    {"just_below_zero_is_600", 0x449A5000, 0x40400000, 1, 4511, 0x00000000, 0x44BBF555, 0x449A5000,
     0x41400000, 0x420A0000, 0x402AAB00, 0x44160000},
    // Stamp 78095, rate 3, size 512, count 6: 582.333251953125 with an
    // extended lead; a lead rounded to float32 would give 582.33349609375.
    {"lead_stays_extended", 0x47988780, 0x40400000, 512, 6, 0x00000000, 0x44800000, 0x45FCF800,
     0x42A00000, 0x42BE0000, 0x4588F800, 0x44119554},
    // No "fft.txt": mark -span/2, start offset lead + span/2 = 5.38702964...
    {"stamp_zero", 0x00000000, 0x472C4400, 4096, 100, 0x00000000, 0x41149B93, 0x00000000,
     0x00000000, 0x00000000, 0xC0949B93, 0x40AC628C},
    // No "sr.txt" either: span, lead and mark are 0/0, the default NaN; the
    // negated mark has the sign clear and wins, so the NaN with the sign clear.
    {"all_inputs_zero", 0x00000000, 0x00000000, 0, 0, 0x00000000, 0xFFC00000, 0x00000000,
     0x00000000, 0x00000000, 0xFFC00000, 0x7FC00000},
    // Rate 0: span +infinity, mark -infinity, +infinity before the reduction,
    // where inf - inf gives the default NaN.
    {"rate_zero", 0x480C2600, 0x00000000, 4096, 100, 0x00000000, 0x7F800000, 0x455B8000, 0x420C0000,
     0x41400000, 0xFF800000, 0xFFC00000},
    // Rate -0: the infinities change sign, the same NaN.
    {"rate_negative_zero", 0x480C2600, 0x80000000, 4096, 100, 0x00000000, 0xFF800000, 0x455B8000,
     0x420C0000, 0x41400000, 0x7F800000, 0xFFC00000},
    // Rate 0, count 0: span and mark the default NaN, lead +infinity; the
    // negated mark comes through: the NaN with the sign bit clear.
    {"rate_and_count_zero", 0x480C2600, 0x00000000, 4096, 0, 0x00000000, 0xFFC00000, 0x455B8000,
     0x420C0000, 0x41400000, 0xFFC00000, 0x7FC00000},
};

TEST(StartOffset, EveryResultBitForBit) {
  for (const auto& c : start_offset_cases) {
    SCOPED_TRACE(c.name);
    const StartOffsetResult r =
        compute_start_offset(from_bits(c.fft_stamp), from_bits(c.sr_rate), c.sr_size, c.sr_count,
                             from_bits(c.user_offset));
    EXPECT_EQ(bits(r.span), c.span);
    EXPECT_EQ(bits(r.mmss), c.mmss);
    EXPECT_EQ(bits(r.minutes), c.minutes);
    EXPECT_EQ(bits(r.seconds), c.seconds);
    EXPECT_EQ(bits(r.mark), c.mark);
    EXPECT_EQ(bits(r.start_offset), c.start_offset);
  }
}

#if LDBL_MANT_DIG == 64
// The steps in plain long double, each operand through a volatile so that
// the compiler keeps the operations as written (lead + (-mark) is not
// lead - mark for a NaN mark).
StartOffsetResult native_start_offset(float fft_stamp, float sr_rate, std::int32_t sr_size,
                                      std::int32_t sr_count, float user_offset) {
  using testing::native_to_int32;
  auto wrap = [](std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
  };
  StartOffsetResult r{};
  volatile long double rate = sr_rate;
  volatile long double samples = wrap(sr_size, sr_count);
  r.span = static_cast<float>(samples / rate);
  const std::int32_t q = native_to_int32(fft_stamp) / 10000;
  volatile long double stamp = fft_stamp, whole = q * 10000;
  r.mmss = static_cast<float>(stamp - whole);
  const std::int32_t whole_minutes = native_to_int32(r.mmss) / 100;  // truncated, as in the tool
  r.minutes = static_cast<float>(whole_minutes);
  volatile long double minutes = r.minutes, seconds_part = minutes * 100.0L;
  volatile long double mmss = r.mmss;
  r.seconds = static_cast<float>(mmss - seconds_part);
  volatile long double a = 60.0L * static_cast<long double>(r.minutes);
  volatile long double b = a + static_cast<long double>(r.seconds);
  volatile long double c = static_cast<long double>(r.span) / 2.0L;
  r.mark = static_cast<float>(b - c);
  volatile long double lead_samples = wrap(sr_size, 8);
  volatile long double lead = lead_samples / rate;
  volatile long double negated_mark = -static_cast<long double>(r.mark);
  r.start_offset = static_cast<float>(lead + negated_mark);
  volatile long double x = r.start_offset;
  volatile long double d = x / 600.0L;
  volatile long double f = std::floor(static_cast<long double>(d));
  volatile long double m = f * 600.0L;
  r.start_offset = static_cast<float>(x - m);
  volatile long double offset = user_offset, so = r.start_offset;
  r.start_offset = static_cast<float>(offset + so);
  return r;
}
#endif

TEST(StartOffset, AgreesWithNativeX87) {
  if (const char* why = testing::native_extended_unavailable()) GTEST_SKIP() << why;
#if LDBL_MANT_DIG == 64
  std::mt19937 random(7);
  auto pick = [&](std::uint32_t n) { return random() % n; };
  auto random_float = [&](float typical) {
    switch (pick(6)) {
      case 0:
        return std::bit_cast<float>(static_cast<std::uint32_t>(random()));
      case 1:
        return 0.0F;
      case 2:
        return std::bit_cast<float>(pick(2) == 0 ? 0x80000000U : 0xFFC00000U);
      case 3:
        return static_cast<float>(pick(2000000)) / 8.0F - 125000.0F;
      default:
        return typical * static_cast<float>(pick(4096)) / 1024.0F;
    }
  };
  auto random_int = [&](std::int32_t typical) {
    switch (pick(4)) {
      case 0:
        return static_cast<std::int32_t>(random());
      case 1:
        return std::int32_t{0};
      default:
        return static_cast<std::int32_t>(pick(static_cast<std::uint32_t>(typical) * 4));
    }
  };
  const int cases = 10000;
  int agree = 0, failed = 0;
  for (int i = 0; i < cases; ++i) {
    const float stamp = random_float(143512.0F), rate = random_float(44100.0F);
    const std::int32_t size = random_int(4096), count = random_int(100);
    const float offset = pick(4) == 0 ? random_float(2.5F) : 0.0F;
    const StartOffsetResult model = compute_start_offset(stamp, rate, size, count, offset);
    const StartOffsetResult native = native_start_offset(stamp, rate, size, count, offset);
    const bool same =
        bits(model.span) == bits(native.span) && bits(model.mmss) == bits(native.mmss) &&
        bits(model.minutes) == bits(native.minutes) &&
        bits(model.seconds) == bits(native.seconds) && bits(model.mark) == bits(native.mark) &&
        bits(model.start_offset) == bits(native.start_offset);
    if (same) {
      ++agree;
    } else if (++failed <= 5) {
      ADD_FAILURE() << "stamp " << bits(stamp) << " rate " << bits(rate) << " size " << size
                    << " count " << count << " offset " << bits(offset) << ": start offset "
                    << bits(model.start_offset) << ", native " << bits(native.start_offset);
    }
  }
  std::printf("start offset differential: %d passed, %d failed\n", agree, failed);
  EXPECT_EQ(agree, cases);
#endif
}

}  // namespace
}  // namespace startoffset
