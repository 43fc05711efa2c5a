// SPDX-FileCopyrightText: 2026 The startoffset authors
// SPDX-License-Identifier: MIT

// The native long double as a reference for the extended model, where it is
// the x87 format, and a random differential run of the model against it.
// Test code only: the tool itself never touches the FPU.
//
// The native operations are written so that the compiler cannot fold them
// into others: every operand passes through a volatile, since GCC treats
// a + (-b) and a - b as the same, which they are not for the sign of a NaN.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "numeric/extended.h"

namespace startoffset::testing {

// Where 32-bit x86 code may start with the x87 precision control at 53
// bits (the Windows convention), sets it to 64 bits, rounding to nearest,
// all exceptions masked (control word 037F).
inline void set_native_extended_precision() {
#if defined(__GNUC__) && defined(__i386__)
  std::uint16_t control = 0x037F;
  asm volatile("fldcw %0" : : "m"(control));
#endif
}

// nullptr when long double is the x87 format with a 64-bit significand and
// its arithmetic runs at that precision; otherwise why not.
inline const char* native_extended_unavailable() {
#if LDBL_MANT_DIG != 64
  return "long double is not the 64-bit-significand x87 format on this target";
#else
  set_native_extended_precision();
  volatile long double one = 1.0L;
  volatile long double tiny = 1.0L / 9223372036854775808.0L;  // 2^-63
  volatile long double sum = one + tiny;
  if (sum == one) return "long double arithmetic runs below 64-bit precision (1 + 2^-63 == 1)";
  return nullptr;
#endif
}

#if LDBL_MANT_DIG == 64
// x87 memory order: the significand in bytes 0..7, sign and exponent in 8..9.
inline long double to_native(Extended x) {
  long double value = 0;
  std::memcpy(&value, &x.sig, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&value) + 8, &x.sign_exp, 2);
  return value;
}

inline Extended from_native(long double value) {
  Extended x;
  std::memcpy(&x.sig, &value, 8);
  std::memcpy(&x.sign_exp, reinterpret_cast<const unsigned char*>(&value) + 8, 2);
  return x;
}

// Rounds to int32 on the rule of the model: nearest, ties to even, and the
// integer indefinite for NaN, infinity or out of range.
inline std::int32_t native_to_int32(long double value) {
  volatile long double v = value;
  if (std::isnan(v)) return int32_indefinite;
  const long double rounded = std::nearbyint(static_cast<long double>(v));
  if (!(rounded >= -2147483648.0L && rounded <= 2147483647.0L)) return int32_indefinite;
  return static_cast<std::int32_t>(rounded);
}

inline std::string hex(Extended x) {
  char text[24];
  std::snprintf(text, sizeof text, "%04X%016llX", static_cast<unsigned>(x.sign_exp),
                static_cast<unsigned long long>(x.sig));
  return text;
}

// Random cases of the model against the native type. Operands come from
// float32, int32, int64 and double values, from earlier results (and their
// neighbours one ulp away: rounding boundaries), from random extended
// encodings over the whole exponent range, and from special values.
class ExtendedDifferential {
 public:
  explicit ExtendedDifferential(std::uint64_t seed) : random_(seed) {}

  std::uint64_t passed() const { return passed_; }
  std::uint64_t failed() const { return failed_; }
  const std::vector<std::string>& first_failures() const { return failures_; }

  void run(std::uint64_t cases) {
    for (std::uint64_t i = 0; i < cases; ++i) run_case();
  }

 private:
  std::uint64_t bits() { return random_(); }
  std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(random_() % n); }

  float random_float32() {
    switch (below(4)) {
      case 0:
        return std::bit_cast<float>(static_cast<std::uint32_t>(bits()));
      case 1:
        return static_cast<float>(static_cast<std::int32_t>(bits() % 2000001) - 1000000);
      case 2:
        return static_cast<float>(static_cast<std::int32_t>(bits())) / 1024.0F;
      default:
        return std::bit_cast<float>(special_float32[below(std::size(special_float32))]);
    }
  }

  double random_double() {
    switch (below(3)) {
      case 0:
        return std::bit_cast<double>(bits());
      case 1:
        return static_cast<double>(static_cast<std::int64_t>(bits() % 20000001) - 10000000) /
               1000.0;
      default:
        return std::bit_cast<double>(special_double[below(std::size(special_double))]);
    }
  }

  std::int32_t random_int32() {
    return below(2) == 0 ? static_cast<std::int32_t>(bits())
                         : static_cast<std::int32_t>(bits() % 2001) - 1000;
  }

  std::int64_t random_int64() { return static_cast<std::int64_t>(bits() >> below(64)); }

  // A canonical encoding, never a signalling NaN (the model never makes one).
  Extended random_encoding() {
    std::uint16_t exp;
    switch (below(4)) {
      case 0:
        exp = static_cast<std::uint16_t>(below(0x7FFF));
        break;
      case 1:
        exp = static_cast<std::uint16_t>(below(64));
        break;  // subnormal results
      case 2:
        exp = static_cast<std::uint16_t>(0x7FFE - below(64));
        break;  // overflow
      default:
        exp = static_cast<std::uint16_t>(Extended::exp_bias - 70 + below(140));
        break;
    }
    std::uint64_t sig = bits();
    if (below(4) == 0) sig &= ~0ULL << below(64);  // short significands: exact cases, ties
    if (exp == 0) {
      sig &= ~Extended::integer_bit;
    } else {
      sig |= Extended::integer_bit;
    }
    if (below(64) == 0) {
      exp = Extended::exp_max;
      sig =
          below(2) == 0 ? Extended::integer_bit : sig | Extended::integer_bit | Extended::quiet_bit;
    }
    if (below(256) == 0) sig ^= Extended::integer_bit;  // non-canonical: unnormal, pseudo-...
    const std::uint16_t sign = below(2) == 0 ? 0 : 0x8000;
    return {static_cast<std::uint16_t>(sign | exp), sig};
  }

  Extended operand() {
    switch (below(8)) {
      case 0:
        return Extended::from_float32(random_float32());
      case 1:
        return Extended::from_double(random_double());
      case 2:
        return Extended::from_int32(random_int32());
      case 3:
        return random_encoding();
      case 4:
      case 5:
        if (!pool_.empty()) return pool_[below(static_cast<std::uint32_t>(pool_.size()))];
        return random_encoding();
      case 6: {  // a neighbour of an earlier result
        if (pool_.empty()) return random_encoding();
        Extended x = pool_[below(static_cast<std::uint32_t>(pool_.size()))];
        if (x.exp() != 0 && x.exp() != Extended::exp_max) {
          const std::uint64_t next = below(2) == 0 ? x.sig + 1 : x.sig - 1;
          if ((next & Extended::integer_bit) != 0) x.sig = next;
        }
        return x;
      }
      default:
        return special_extended[below(std::size(special_extended))];
    }
  }

  void keep(Extended x) {
    if (pool_.size() < 512) {
      pool_.push_back(x);
    } else {
      pool_[below(512)] = x;
    }
  }

  void check(bool agree, const std::string& what) {
    if (agree) {
      ++passed_;
      return;
    }
    ++failed_;
    if (failures_.size() < 10) failures_.push_back(what);
  }

  void check_extended(const char* op, Extended model, long double native, const std::string& in) {
    const Extended expected = from_native(native);
    check(model == expected,
          std::string(op) + " " + in + ": model " + hex(model) + ", native " + hex(expected));
    keep(model);
  }

  // Bit for bit: a NaN's sign and payload count, and -0.0 differs from 0.0.
  template <typename T>
  void check_value(const char* op, T model, T native, const std::string& in) {
    using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
    check(std::bit_cast<Bits>(model) == std::bit_cast<Bits>(native),
          std::string(op) + " " + in + ": model and native differ");
  }

  void run_case() {
    const Extended a = operand(), b = operand();
    volatile long double na = to_native(a), nb = to_native(b);
    const std::string in = hex(a) + " " + hex(b);
    switch (below(14)) {
      case 0:
      case 1:
        check_extended("add", a + b, na + nb, in);
        break;
      case 2:
      case 3:
        check_extended("sub", a - b, na - nb, in);
        break;
      case 4:
      case 5:
        check_extended("mul", a * b, na * nb, in);
        break;
      case 6:
      case 7:
        check_extended("div", a / b, na / nb, in);
        break;
      case 8:
        check_extended("neg", -a, -na, hex(a));
        break;
      case 9:
        check_extended("floor", floor(a), std::floor(static_cast<long double>(na)), hex(a));
        break;
      case 10:
        check_value("to_int32", a.to_int32(), native_to_int32(na), hex(a));
        break;
      case 11: {
        const float model = a.to_float32();
        check_value("to_float32", model, static_cast<float>(na), hex(a));
        keep(Extended::from_float32(model));
        break;
      }
      case 12: {
        const double model = a.to_double();
        check_value("to_double", model, static_cast<double>(na), hex(a));
        keep(Extended::from_double(model));
        break;
      }
      default:
        run_conversion_case();
        break;
    }
  }

  void run_conversion_case() {
    switch (below(4)) {
      case 0: {
        volatile float f = random_float32();
        const float value = f;
        check_extended("from_float32", Extended::from_float32(value), f,
                       std::to_string(std::bit_cast<std::uint32_t>(value)));
        break;
      }
      case 1: {
        volatile double d = random_double();
        const double value = d;
        check_extended("from_double", Extended::from_double(value), d,
                       std::to_string(std::bit_cast<std::uint64_t>(value)));
        break;
      }
      case 2: {
        volatile std::int32_t i = random_int32();
        check_extended("from_int32", Extended::from_int32(i), i, std::to_string(i));
        break;
      }
      default: {
        volatile std::int64_t i = random_int64();
        check_extended("from_int64", Extended::from_int64(i), i, std::to_string(i));
        break;
      }
    }
  }

  static constexpr std::uint32_t special_float32[] = {
      0x00000000, 0x80000000, 0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000,
      0x7F800001,  // signalling NaN
      0x00000001, 0x007FFFFF, 0x00800000, 0x7F7FFFFF, 0x3F800000, 0xBF800000,
      0x3F000000,  // 0.5: a tie for int32 rounding
      0x4F000000,  // 2^31: just out of int32 range
      0xCF000000,  // -2^31: just in range
      0x461C3E00,  // 9999.5
      0x44160000,  // 600
  };
  static constexpr std::uint64_t special_double[] = {
      0x0000000000000000, 0x8000000000000000, 0x7FF0000000000000, 0xFFF0000000000000,
      0x7FF8000000000000, 0x7FF0000000000001,  // signalling NaN
      0x0000000000000001, 0x000FFFFFFFFFFFFF, 0x0010000000000000, 0x7FEFFFFFFFFFFFFF,
      0x41DFFFFFFFE00000,  // 2^31 - 0.5: a tie up to 2^31, out of range
      0xC1E0000000100000,  // -2^31 - 0.5: a tie to -2^31, in range
      0x4082C00000000000,  // 600
  };
  static constexpr Extended special_extended[] = {
      {0x0000, 0},
      {0x8000, 0},
      {0x7FFF, 0x8000000000000000},  // +infinity
      {0xFFFF, 0x8000000000000000},  // -infinity
      default_nan,
      {0x7FFF, 0xC000000000000001},  // a quiet NaN with a payload
      {0x0000, 0x0000000000000001},  // the least subnormal
      {0x0000, 0x7FFFFFFFFFFFFFFF},  // the largest subnormal
      {0x0001, 0x8000000000000000},  // the least normal
      {0x7FFE, 0xFFFFFFFFFFFFFFFF},  // the largest finite
      {0x3FFF, 0x8000000000000000},  // 1
      {0x3FFF, 0x8000000000000001},  // 1 + 2^-63
      {0x3FFE, 0xFFFFFFFFFFFFFFFF},  // 1 - 2^-64
      {0x4008, 0x9600000000000000},  // 600
      {0x401D, 0xFFFFFFFF00000000},  // 2^31 - 0.5
      {0xC01E, 0x8000000080000000},  // -2^31 - 0.5: a tie to -2^31, in range
  };

  std::mt19937_64 random_;
  std::vector<Extended> pool_;
  std::vector<std::string> failures_;
  std::uint64_t passed_ = 0, failed_ = 0;
};
#endif  // LDBL_MANT_DIG == 64

}  // namespace startoffset::testing
