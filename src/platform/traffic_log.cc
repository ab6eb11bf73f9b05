#include "platform/traffic_log.h"

#include <errno.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "base/failure.h"
#include "console/line_text.h"

namespace hopstone {
namespace {

int OpenForAppend(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

// Writes all of the text; a log that cannot be written (a full disk) must
// not stop the digipeater, so a failed write is given up.
void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n > 0) {
      text.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

}  // namespace

TrafficLog::TrafficLog(std::string path) : path_(std::move(path)) {
  fd_ = OpenForAppend(path_);
  if (fd_ < 0) {
    int error = errno;
    int number = error == ENOENT   ? kFileNotFound
                 : error == EACCES ? kPermissionDenied
                                   : kPathFileAccessError;
    throw Failure(number,
                  "cannot open log " + path_ + ": " + std::strerror(error),
                  error);
  }
}

TrafficLog::~TrafficLog() {
  if (fd_ >= 0) ::close(fd_);
}

void TrafficLog::Append(std::string_view line) {
  std::string text = LogLineText(::time(nullptr), line);
  if (!text.empty()) WriteAll(fd_, text);
}

void TrafficLog::Reopen() {
  int fd = OpenForAppend(path_);
  if (fd < 0) {
    Append("cannot reopen log " + path_ + ": " + std::strerror(errno) +
           "; it goes on here");
    return;
  }
  ::close(fd_);
  fd_ = fd;
}

void WriteEscapedLine(int fd, std::string_view line) {
  std::string text = EscapedLineText(line);
  if (text.empty()) return;
  text.push_back('\n');
  WriteAll(fd, text);
}

}  // namespace hopstone
