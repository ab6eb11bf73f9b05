#include "platform/traffic_log.h"

#include <errno.h>
#include <fcntl.h>

#include "base/failure.h"
#include "platform/descriptor.h"

namespace hopstone {
namespace {

int OpenForAppend(const std::string& path) {
  return OpenRetrying(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                      0644);
}

}  // namespace

TrafficLog::TrafficLog(std::string path)
    : path_(std::move(path)), sink_("log " + path_, /*stamped=*/true) {
  int fd = OpenForAppend(path_);
  if (fd < 0) {
    int error = errno;
    throw Failure(OpenErrorNumber(error, OpenKind::kFile),
                  SystemText("cannot open log " + path_, error), error);
  }
  sink_.Attach(fd, /*owned=*/true);
}

void TrafficLog::Reopen() {
  int fd = OpenForAppend(path_);
  if (fd < 0) {
    Append(SystemText("cannot reopen log " + path_, errno) +
           "; it goes on here");
    return;
  }
  // What waits still goes to the old file, then the new one takes over.
  sink_.Flush();
  sink_.Attach(fd, /*owned=*/true);
}

}  // namespace hopstone
