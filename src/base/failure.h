// SPDX-License-Identifier: GPL-2.0-or-later
// The one failure type of the program. It carries the error number that the
// fatal report shows (the numbers of the error text table) and, when a system
// call failed, its errno and a plain message such as "cannot open /dev/ttyS0".
// It is thrown where the fault is found and caught once, by the fatal report.
#ifndef HOPSTONE_BASE_FAILURE_H_
#define HOPSTONE_BASE_FAILURE_H_

#include <new>
#include <stdexcept>
#include <string>

#include "base/error_text.h"

namespace hopstone {

class Failure : public std::runtime_error {
 public:
  explicit Failure(int number, std::string message = {}, int os_error = 0)
      : std::runtime_error(message.empty() ? "error " + std::to_string(number)
                                           : message),
        message_(message.empty() ? what() : std::move(message)),
        number_(number),
        os_error_(os_error) {}

  int number() const { return number_; }
  int os_error() const { return os_error_; }
  // The message whole: a value from outside that it quotes may hold any
  // byte, 00 included, which what() would cut short. Whoever shows it
  // escapes it.
  const std::string& message() const { return message_; }

 private:
  std::string message_;
  int number_;
  int os_error_;
};

// What the fatal report tells of the exception being handled: a Failure's
// number and message; for memory that ran out its own number; for anything
// else the internal error and what it says. Only for use inside a catch.
struct CaughtFailure {
  int number;
  std::string message;
};
inline CaughtFailure CurrentFailure() {
  try {
    throw;
  } catch (const Failure& failure) {
    return {failure.number(), failure.message()};
  } catch (const std::bad_alloc&) {
    return {kOutOfMemory, {}};
  } catch (const std::exception& error) {
    return {kInternalError, error.what()};
  } catch (...) {
    return {kInternalError, {}};
  }
}

}  // namespace hopstone

#endif  // HOPSTONE_BASE_FAILURE_H_
