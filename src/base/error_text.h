// SPDX-License-Identifier: GPL-2.0-or-later
// The error texts of the fatal report, indexed by error number 0 to 99.
// Numbers without a text have the empty text.
#ifndef HOPSTONE_BASE_ERROR_TEXT_H_
#define HOPSTONE_BASE_ERROR_TEXT_H_

#include <string_view>

namespace hopstone {

inline constexpr int kErrorTextCount = 100;

// The error numbers that the program gives; the table in error_text.cc has
// their texts.
enum ErrorNumber : int {
  kIllegalFunctionCall = 5,
  kOverflow = 6,
  kOutOfMemory = 7,
  kInternalError = 51,
  kFileNotFound = 53,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kBadFileName = 64,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kPathFileAccessError = 75,
};

// The text of an error number; empty for numbers without a text and for
// numbers outside 0 to 99.
std::string_view ErrorText(int number);

}  // namespace hopstone

#endif  // HOPSTONE_BASE_ERROR_TEXT_H_
