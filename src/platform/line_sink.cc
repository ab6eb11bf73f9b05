#include "platform/line_sink.h"

#include <time.h>
#include <unistd.h>

#include <cstring>

#include "console/line_text.h"

namespace hopstone {

LineSink::LineSink(std::string name, bool stamped)
    : name_(std::move(name)), stamped_(stamped) {}

LineSink::~LineSink() = default;

void LineSink::Attach(int fd, bool owned) {
  // The descriptor held before closes, unless it is the one given again.
  if (owned_fd_.get() == fd) owned_fd_.Release();
  UniqueFd given(owned ? fd : -1);
  OutputDescriptor out = NonBlockingOutput(fd);
  out_ = out;
  fd_ = out.fd;
  // A non-blocking descriptor of the sink's own takes the place of the one
  // given, which then closes.
  owned_fd_ = out.owned ? UniqueFd(out.fd) : std::move(given);
  pollable_ = out.pollable;
  write_call_ = out.call;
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
  if (lost_ > 0 && queue_.empty()) {
    // Where the lost lines were, once everything before has gone out, one
    // line says how many.
    queue_.Begin();
    marker_newline_ = mid_line_;
    if (mid_line_) queue_.buffer().push_back('\n');
    if (stamped_) AppendStamp();
    queue_.buffer() += std::to_string(lost_) +
                       (lost_ == 1 ? " line" : " lines") + " lost: " + name_ +
                       " " + why_ + "\n";
    marker_bytes_ = marker_size_ = queue_.size();
    queue_.End();
    marker_lines_ = lost_;
    lost_ = 0;
    mid_line_ = false;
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
  // The last byte written is inside a line when a unit went out in part,
  // or when the fresh line that the marker was to begin never went out.
  mid_line_ =
      mid_line_ || queue_.HalfSent() ||
      (marker_newline_ && marker_bytes_ == marker_size_ && marker_bytes_ > 0);
  uint64_t cleared = queue_.Clear();
  if (marker_bytes_ > 0) {
    // The line about lost lines did not go out: it is no lost line itself,
    // and its count is still to be told.
    cleared += marker_lines_ - 1;
    marker_bytes_ = 0;
  }
  lost_ += cleared;
  why_ = std::string("could not be written: ") + std::strerror(error);
}

void LineSink::Flush() {
  if (fd_ < 0 || queue_.empty()) return;
  size_t before = queue_.size();
  int error = queue_.Flush(fd_, write_call_);
  size_t sent = before - queue_.size();
  marker_bytes_ = sent >= marker_bytes_ ? 0 : marker_bytes_ - sent;
  if (error != 0) Failed(error);
  if (queue_.empty() && lost_ == 0) why_.clear();
}

void LineSink::FlushWithin(double seconds) {
  if (fd_ < 0 || queue_.empty()) return;
  out_.fd = fd_;
  out_.call = write_call_;
  if (!WriteWithin(out_, queue_.pending(), seconds)) {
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
