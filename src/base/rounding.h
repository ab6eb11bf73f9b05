// SPDX-License-Identifier: GPL-2.0-or-later
// Whole numbers of doubles, computed here rather than by the C math library:
// the program needs no more of it than these, and without the library it is
// one shared library and some hundred kilobytes of resident memory smaller.
// Every value that is already whole (any beyond 2^52, and the infinities)
// comes back as it is, and so does NaN.
#ifndef HOPSTONE_BASE_ROUNDING_H_
#define HOPSTONE_BASE_ROUNDING_H_

#include <bit>
#include <cstdint>
#include <limits>

namespace hopstone {

// 2^52: from here on every double is whole.
inline constexpr double kAllWhole = 4503599627370496.0;

// The largest whole number not above x.
constexpr double Floor(double x) {
  if (!(x > -kAllWhole && x < kAllWhole) || x == 0) return x;
  double whole = static_cast<double>(static_cast<int64_t>(x));
  return whole > x ? whole - 1 : whole;
}

// The nearest whole number, halves to the even one (as the default rounding
// of the processor).
constexpr double RoundHalfEven(double x) {
  double whole = Floor(x);
  double rest = x - whole;  // exact below 2^52
  if (rest > 0.5) return whole + 1;
  if (rest < 0.5) return whole;
  return Floor(whole / 2) * 2 == whole ? whole : whole + 1;
}

// The nearest whole number, halves away from zero.
constexpr double RoundHalfAway(double x) {
  if (x < 0) return -RoundHalfAway(-x);
  double whole = Floor(x);
  return x - whole >= 0.5 ? whole + 1 : whole;
}

// The next double above a finite x.
inline double NextUp(double x) {
  if (x == 0) return std::numeric_limits<double>::denorm_min();
  uint64_t bits = std::bit_cast<uint64_t>(x);
  return std::bit_cast<double>(x > 0 ? bits + 1 : bits - 1);
}

}  // namespace hopstone

#endif  // HOPSTONE_BASE_ROUNDING_H_
