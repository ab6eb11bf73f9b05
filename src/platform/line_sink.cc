#include "platform/line_sink.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "console/line_text.h"

namespace hopstone {
namespace {

ssize_t SendWithoutWaiting(int fd, const void* data, size_t size) {
  return ::send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
}

}  // namespace

LineSink::LineSink(std::string name, bool stamped)
    : name_(std::move(name)), stamped_(stamped) {}

LineSink::~LineSink() {
  if (owned_ && fd_ >= 0) ::close(fd_);
}

void LineSink::Attach(int fd, bool owned) {
  if (owned_ && fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
  owned_ = owned;
  pollable_ = false;
  write_call_ = SystemWrite;
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) return;
  if (S_ISSOCK(info.st_mode)) {
    write_call_ = SendWithoutWaiting;
    pollable_ = true;
  } else if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) {
    // A description of its own, so that making it non-blocking changes
    // nothing for the other programs that share the pipe or terminal.
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    int own = OpenRetrying(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (own >= 0) {
      if (owned_) ::close(fd);
      fd_ = own;
      owned_ = true;
    } else {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    pollable_ = true;
  }
}

void LineSink::AppendStamp() {
  int64_t now = static_cast<int64_t>(::time(nullptr));
  if (now != stamp_second_) {
    stamp_second_ = now;
    FormatUtcStamp(now, stamp_);
    stamp_[kUtcStampLength] = ' ';
  }
  queue_.buffer().append(stamp_, kUtcStampLength + 1);
}

void LineSink::Append(std::string_view line) {
  if (line.find_last_not_of(' ') == std::string_view::npos) return;
  if (lost_ > 0 && queue_.size() <= queue_.bound() / 2) {
    // Where the lost lines were, once the output takes lines again, one line
    // says how many.
    queue_.Begin();
    if (mid_line_) queue_.buffer().push_back('\n');
    if (stamped_) AppendStamp();
    queue_.buffer() += std::to_string(lost_) +
                       (lost_ == 1 ? " line" : " lines") + " lost: " + name_ +
                       " " + why_ + "\n";
    if (queue_.End()) {
      lost_ = 0;
      mid_line_ = false;
    }
  }
  queue_.Begin();
  if (mid_line_) queue_.buffer().push_back('\n');
  if (stamped_) AppendStamp();
  AppendEscapedLine(line, queue_.buffer());
  queue_.buffer().push_back('\n');
  if (queue_.End()) {
    mid_line_ = false;
  } else {
    ++lost_;
    if (why_.empty()) why_ = "was not read";
  }
}

void LineSink::Failed(int error) {
  mid_line_ = mid_line_ || queue_.HalfSent();
  lost_ += queue_.Clear();
  why_ = std::string("could not be written: ") + std::strerror(error);
}

void LineSink::Flush() {
  if (fd_ < 0 || queue_.empty()) return;
  if (int error = queue_.Flush(fd_, write_call_); error != 0) Failed(error);
  if (queue_.empty() && lost_ == 0) why_.clear();
}

void LineSink::FlushWithin(double seconds) {
  if (fd_ < 0 || queue_.empty()) return;
  if (!WriteWithin(fd_, queue_.pending(), seconds)) {
    lost_ += queue_.Clear();
    return;
  }
  queue_.Clear();
}

void LineSink::AddPollFds(std::vector<pollfd>& fds) const {
  bool waiting = pollable_ && !queue_.empty();
  fds.push_back({waiting ? fd_ : -1, POLLOUT, 0});
}

}  // namespace hopstone
