#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/failure.h"

namespace hopstone {
namespace {

[[noreturn]] void ThrowOpenFailure(const std::string& path, int error) {
  int number = kPathFileAccessError;
  if (error == ENOENT) number = kFileNotFound;
  if (error == EACCES || error == EPERM) number = kPermissionDenied;
  throw Failure(number, "cannot open " + path + ": " + std::strerror(error),
                error);
}

}  // namespace

std::string ReadFileBytes(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ThrowOpenFailure(path, errno);
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    throw Failure(kPathFileAccessError, "cannot read " + path + ": not a file",
                  EISDIR);
  }
  std::string bytes;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      ::close(fd);
      throw Failure(kDeviceIoError,
                    "cannot read " + path + ": " + std::strerror(error), error);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

bool StandardStreamsAreTerminal() {
  return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
}

}  // namespace hopstone
