// SPDX-License-Identifier: GPL-2.0-or-later
#include "base/number_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace hopstone {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Copies only the characters it accepts, so strtod never sees forms it would read by its own
// rules: "0x10" gives 0, "12AB" gives 12.
double ReadNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string number;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    number += text[i++];
  bool digits = false;
  while (i < text.size() && IsDigit(text[i])) {
    number += text[i++];
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    number += text[i++];
    while (i < text.size() && IsDigit(text[i])) {
      number += text[i++];
      digits = true;
    }
  }
  // A sign or a point alone is no number, but ".5" and "5." are.
  if (!digits) return 0;
  // An exponent counts only when digits follow it.
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    size_t j = i + 1;
    std::string exponent = "e";
    if (j < text.size() && (text[j] == '+' || text[j] == '-'))
      exponent += text[j++];
    if (j < text.size() && IsDigit(text[j])) {
      // The size limit bounds the exponent however many digits follow; those beyond it are
      // dropped.
      while (j < text.size() && IsDigit(text[j]) && exponent.size() < 8) {
        exponent += text[j++];
      }
      number += exponent;
    }
  }
  double value = std::strtod(number.c_str(), nullptr);
  // An overflow such as "1E999" comes back from strtod as infinity and reads as 0.
  if (!std::isfinite(value)) return 0;
  return value;
}

std::string NumberText(double value) {
  char buffer[64];
  // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives " .3".
  std::snprintf(buffer, sizeof buffer, "%.15g", value);
  std::string digits = buffer;
  bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  // The sign is already off, so -0.5 becomes "0.5", then ".5", and ends as "-.5".
  if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.')
    digits.erase(0, 1);
  // Negative zero prints as "-0" and must lose its sign.
  if (digits == "0" || digits.empty()) negative = false;
  return (negative ? "-" : " ") + digits;
}

}  // namespace hopstone
