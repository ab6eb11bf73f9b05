// SPDX-License-Identifier: GPL-2.0-or-later
#include "base/error_text.h"

#include <array>
#include <utility>

namespace hopstone {
namespace {

// The texts exactly as the report shows them, spelling included.
constexpr std::pair<int, std::string_view> kErrorTexts[] = {
    {3, "RETURN without GOSUB"},
    {kIllegalFunctionCall, "Illegal function call"},
    {kOverflow, "Overflow"},
    {kOutOfMemory, "Out of memory"},
    {9, "Subcript out of range"},
    {11, "Division by zero"},
    {14, "Out of string Space"},
    {16, "String formula to complex"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {39, "CASE ELSE expected"},
    {40, "Variable required"},
    {50, "Field Overflow"},
    {kInternalError, "Internal error"},
    {52, "Bad file name or number"},
    {kFileNotFound, "File NOT found"},
    {54, "Bad file mode"},
    {kFileAlreadyOpen, "File already open"},
    {56, "FIELD statement active"},
    {kDeviceIoError, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {kBadFileName, "Bad file name"},
    {67, "Too many files"},
    {kDeviceUnavailable, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {kPermissionDenied, "Permission denied"},
    {71, "Disk NOT ready"},
    {72, "Disk-media error"},
    {73, "Advanced feature unavailable"},
    {74, "Rename across disks"},
    {kPathFileAccessError, "Path/File access error"},
    {76, "Path NOT found"},
};

// Spreads the sparse list over an array indexed by error number, so that ErrorText needs no
// search. Every slot starts as an empty view, which is what a number without a row, such as 4,
// keeps.
constexpr std::array<std::string_view, kErrorTextCount> MakeErrorTextTable() {
  std::array<std::string_view, kErrorTextCount> table{};
  // The number is used as an index unchecked, so each row must stay within 0 to 99. If a number
  // were listed twice, the later row would win.
  for (const auto& [number, text] : kErrorTexts) table[number] = text;
  return table;
}

// Being constexpr, the table is built at compile time, and a row outside the array stops the
// build. The views point to string literals, so the texts last as long as the program.
constexpr auto kErrorTextTable = MakeErrorTextTable();

}  // namespace

std::string_view ErrorText(int number) {
  // Both ends are tested because a negative number would turn into a huge unsigned index.
  if (number < 0 || number >= kErrorTextCount) return {};
  return kErrorTextTable[number];
}

}  // namespace hopstone
