// The error texts of the fatal report, indexed by error number 0 to 99.
// Numbers without a text have the empty text.
#ifndef HOPSTONE_BASE_ERROR_TEXT_H_
#define HOPSTONE_BASE_ERROR_TEXT_H_

#include <string_view>

namespace hopstone {

inline constexpr int kErrorTextCount = 100;

// The text of an error number; empty for numbers without a text and for
// numbers outside 0 to 99.
std::string_view ErrorText(int number);

}  // namespace hopstone

#endif  // HOPSTONE_BASE_ERROR_TEXT_H_
