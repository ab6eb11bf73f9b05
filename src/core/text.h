// Upper case as the configuration and the command line use it: the letters
// a to z become A to Z, every other byte stays as it is.
#ifndef HOPSTONE_CORE_TEXT_H_
#define HOPSTONE_CORE_TEXT_H_

#include <string>
#include <string_view>

namespace hopstone {

inline std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace hopstone

#endif  // HOPSTONE_CORE_TEXT_H_
