// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/metrics_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/failure.h"
#include "platform/descriptor.h"
#include "platform/files.h"

namespace hopstone {
namespace {

// The temporary file is made anew each time, never opened through a link
// or as a file someone else left there: the folder of the textfile
// collector may be writable by others.
int OpenTemporary(const std::string& path) {
  ::unlink(path.c_str());
  return OpenRetrying(path.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC |
                          O_NOCTTY | O_NONBLOCK,
                      0644);
}

// Why FILE, when it is there, may not be replaced: the rename would put a
// regular file in the place of a device or a FIFO, and in the place of a
// link rather than at its target. Empty when it may; a folder is left to
// the rename's own failure unless `folder` asks.
std::string WhyNotReplaced(const std::string& path, bool folder) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return {};
  if (S_ISDIR(info.st_mode)) return folder ? "it is a folder" : "";
  if (S_ISLNK(info.st_mode)) return "it is a link";
  return kNotRegularFile;
}

void ThrowIfNotReplaced(const std::string& path) {
  if (std::string why = WhyNotReplaced(path, /*folder=*/true); !why.empty()) {
    throw Failure(kPathFileAccessError,
                  "cannot write metrics " + path + ": " + why, EINVAL);
  }
}

}  // namespace

MetricsFile::MetricsFile(std::string path)
    : path_(std::move(path)), temporary_(path_ + ".tmp") {
  ThrowIfNotReplaced(path_);
  UniqueFd fd(OpenTemporary(temporary_));
  if (!fd.valid()) {
    int error = errno;
    throw Failure(OpenErrorNumber(error, OpenKind::kFile),
                  SystemText("cannot write metrics " + temporary_, error),
                  error);
  }
  fd.Close();
  ::unlink(temporary_.c_str());
}

void MetricsFile::Check(const std::string& path) {
  ThrowIfNotReplaced(path);
  if (int error = ErrorMakingFile(path + ".tmp")) {
    throw Failure(OpenErrorNumber(error, OpenKind::kFile),
                  SystemText("cannot write metrics " + path + ".tmp", error),
                  error);
  }
}

std::string MetricsFile::Replace(std::string_view text) {
  UniqueFd fd(OpenTemporary(temporary_));
  if (!fd.valid()) {
    return SystemText("cannot write metrics " + temporary_, errno);
  }
  int error = 0;
  while (!text.empty() && error == 0) {
    IoResult result = WriteSome(fd.get(), text);
    // A file that takes nothing (it never should) is given up at once.
    error = result.error != 0 ? result.error : result.bytes == 0 ? EAGAIN : 0;
    text.remove_prefix(result.bytes);
  }
  if (int close_error = fd.Close(); close_error != 0 && error == 0) {
    error = close_error;
  }
  std::string what = "cannot write metrics " + temporary_;
  std::string why_not =
      error == 0 ? WhyNotReplaced(path_, /*folder=*/false) : std::string();
  if (!why_not.empty()) {
    ::unlink(temporary_.c_str());
    return "cannot rename metrics " + temporary_ + " to " + path_ + ": " +
           why_not;
  }
  if (error == 0 && std::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = errno;
    what = "cannot rename metrics " + temporary_ + " to " + path_;
  }
  if (error == 0) return {};
  ::unlink(temporary_.c_str());
  return SystemText(what, error);
}

}  // namespace hopstone
