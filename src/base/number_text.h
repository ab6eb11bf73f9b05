// SPDX-License-Identifier: GPL-2.0-or-later
// Numbers in setting text and numbers written as text. A setting is read as a
// decimal number: leading blanks are skipped, reading stops at the first
// character that cannot continue the number, and text without a number reads
// as 0. A number is written with a leading blank when it is not negative, no
// trailing zeros and no zero before the decimal point below 1 (" .5", " 2",
// "-1.5").
#ifndef HOPSTONE_BASE_NUMBER_TEXT_H_
#define HOPSTONE_BASE_NUMBER_TEXT_H_

#include <string>
#include <string_view>

namespace hopstone {

double ReadNumber(std::string_view text);
std::string NumberText(double value);

}  // namespace hopstone

#endif  // HOPSTONE_BASE_NUMBER_TEXT_H_
