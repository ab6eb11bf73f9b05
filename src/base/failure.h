// The one failure type of the program. It carries the error number that the
// fatal report shows (the numbers of the error text table) and, when a system
// call failed, its errno and a plain message such as "cannot open /dev/ttyS0".
// It is thrown where the fault is found and caught once, by the fatal report.
#ifndef HOPSTONE_BASE_FAILURE_H_
#define HOPSTONE_BASE_FAILURE_H_

#include <stdexcept>
#include <string>

namespace hopstone {

class Failure : public std::runtime_error {
 public:
  explicit Failure(int number, std::string message = {}, int os_error = 0)
      : std::runtime_error(message.empty() ? "error " + std::to_string(number)
                                           : message),
        number_(number),
        os_error_(os_error) {}

  int number() const { return number_; }
  int os_error() const { return os_error_; }

 private:
  int number_;
  int os_error_;
};

// Error numbers used across the program.
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kFileAlreadyOpen = 55;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kBadFileName = 64;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccessError = 75;

}  // namespace hopstone

#endif  // HOPSTONE_BASE_FAILURE_H_
