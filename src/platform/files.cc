// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/failure.h"
#include "platform/descriptor.h"

namespace hopstone {

std::string ReadFileBytes(const std::string& path, size_t max_bytes) {
  auto not_a_file = [&] {
    return Failure(kPathFileAccessError, "cannot read " + path + ": not a file",
                   EISDIR);
  };
  // What is there is looked at before it is opened, and again once it is
  // open: opening a serial device (the TNC's, given by mistake) raises its
  // modem lines, and opening a FIFO releases a writer that waits on it.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    throw not_a_file();
  }
  UniqueFd fd(
      OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) {
    int error = errno;
    throw Failure(OpenErrorNumber(error, OpenKind::kFile),
                  SystemText("cannot open " + path, error), error);
  }
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    throw not_a_file();
  }
  // The size is checked before and while reading: the file may grow.
  auto too_large = [&] {
    return Failure(kPathFileAccessError,
                   "cannot read " + path + ": larger than " +
                       std::to_string(max_bytes) + " bytes",
                   EFBIG);
  };
  if (static_cast<uintmax_t>(info.st_size) > max_bytes) throw too_large();
  std::string bytes;
  char buffer[4096];
  for (;;) {
    IoResult result = ReadSome(fd.get(), buffer, sizeof buffer);
    if (result.error != 0) {
      throw Failure(kDeviceIoError,
                    SystemText("cannot read " + path, result.error),
                    result.error);
    }
    if (result.bytes == 0) break;
    if (result.bytes > max_bytes - bytes.size()) throw too_large();
    bytes.append(buffer, result.bytes);
  }
  return bytes;
}

std::string WritableFile::Reason() const {
  return error == 0 ? std::string(kNotRegularFile) : std::strerror(error);
}

int WritableFile::Number() const {
  return error == 0 ? kPathFileAccessError
                    : OpenErrorNumber(error, OpenKind::kFile);
}

WritableFile OpenWritableFile(const std::string& path, int flags, int mode) {
  WritableFile file;
  struct stat info {};
  // What is there already is looked at before it is opened: opening a
  // device may do something to it.
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return file;
  file.fd.Reset(OpenRetrying(
      path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags,
      static_cast<mode_t>(mode)));
  if (!file.fd.valid()) {
    file.error = errno;
  } else if (::fstat(file.fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    file.fd.Reset();
  }
  return file;
}

bool NameOneFile(const std::string& first, const std::string& second) {
  struct stat one {};
  struct stat other {};
  if (::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &other) == 0) {
    if (S_ISCHR(one.st_mode) && S_ISCHR(other.st_mode)) {
      return one.st_rdev == other.st_rdev;
    }
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
  }
  return first == second;
}

int ErrorMakingFile(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "."
                       : slash == 0               ? "/"
                                                  : path.substr(0, slash);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return ENOTDIR;
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

bool StandardStreamsAreTerminal() {
  return ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
}

void OpenMissingStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // open() gives the lowest free number, which is this one.
    UniqueFd null(OpenRetrying("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY));
    if (null.get() == fd) {
      null.Release();
    } else if (null.valid()) {
      ::dup2(null.get(), fd);
    }
  }
}

bool ReadInput(int fd, std::string& out) {
  char buffer[4096];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<size_t>(got));
      return true;
    }
    if (got == 0) return false;
    int error = errno;
    if (error == EINTR) continue;
    if (error == EAGAIN) {
      // An input left non-blocking by whoever shares it.
      pollfd wait{fd, POLLIN, 0};
      ::poll(&wait, 1, -1);
      continue;
    }
    throw Failure(kDeviceIoError, SystemText("cannot read the input", error),
                  error);
  }
}

}  // namespace hopstone
