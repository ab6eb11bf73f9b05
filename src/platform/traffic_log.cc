// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/traffic_log.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/failure.h"
#include "platform/descriptor.h"
#include "platform/files.h"

namespace hopstone {
namespace {

// The mode logrotate's "create" gives the rotated logs, so the log keeps
// one mode whoever made it.
constexpr int kLogMode = 0640;

WritableFile OpenForAppend(const std::string& path) {
  return OpenWritableFile(path, O_APPEND | O_CREAT, kLogMode);
}

[[noreturn]] void ThrowOpenFailure(const std::string& path,
                                   const WritableFile& file) {
  throw Failure(file.Number(), "cannot open log " + path + ": " + file.Reason(),
                file.error);
}

}  // namespace

TrafficLog::TrafficLog(std::string path)
    : path_(std::move(path)), sink_(path_, /*stamped=*/true) {
  WritableFile file = OpenForAppend(path_);
  if (!file.fd.valid()) ThrowOpenFailure(path_, file);
  sink_.Attach(file.fd.Release(), /*owned=*/true);
}

void TrafficLog::Check(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    WritableFile file = OpenWritableFile(path, O_APPEND, 0);
    if (!file.fd.valid()) ThrowOpenFailure(path, file);
    return;
  }
  WritableFile missing;
  missing.error = errno;
  // The file would be made: its folder must be there and take it.
  if (missing.error == ENOENT) missing.error = ErrorMakingFile(path);
  if (missing.error == 0) return;
  ThrowOpenFailure(path, missing);
}

std::string TrafficLog::Reopen() {
  WritableFile file = OpenForAppend(path_);
  if (!file.fd.valid()) {
    std::string failure = "cannot open log " + path_ + ": " + file.Reason();
    sink_.Close("could not be opened: " + file.Reason());
    if (failure == failure_) return {};
    failure_ = failure;
    return failure + "; its lines are lost until it opens";
  }
  // What waits still goes to the old file, then the new one takes over.
  sink_.Flush();
  sink_.Attach(file.fd.Release(), /*owned=*/true);
  if (failure_.empty()) return {};
  failure_.clear();
  return "log " + path_ + " opened again";
}

}  // namespace hopstone
