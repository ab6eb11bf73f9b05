// SPDX-License-Identifier: GPL-2.0-or-later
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
  closed_ = false;
  // A new file starts with a line of its own.
  if (queue_.empty()) mid_line_ = false;
}

void LineSink::Close(std::string why) {
  // What waits still goes to the file being closed.
  Flush();
  DropQueued();
  owned_fd_.Reset();
  fd_ = -1;
  closed_ = true;
  why_ = std::move(why);
  last_why_ = why_;
}

void LineSink::Lost(uint64_t lines) {
  lost_ += lines;
  lost_in_all_ += lines;
}

std::string LineSink::LossLine() const {
  if (lost_in_all_ == 0) return {};
  return name_ + ": " + std::to_string(lost_in_all_) +
         (lost_in_all_ == 1 ? " line" : " lines") + " lost since the start (" +
         last_why_ + ")";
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
  if (closed_) {
    Lost(1);
    return;
  }
  // A regular file takes what waits before the bound is near; a line is
  // far shorter than half of it.
  if (!pollable_ && queue_.size() > kMaxQueued / 2) FlushThrough();
  if (lost_ > 0 && queue_.empty()) {
    // Where the lost lines were, once everything before has gone out, one
    // line says how many.
    queue_.Begin();
    marker_newline_ = mid_line_;
    if (mid_line_) queue_.buffer().push_back('\n');
    if (stamped_) AppendStamp();
    AppendEscapedLine(std::to_string(lost_) +
                          (lost_ == 1 ? " line" : " lines") +
                          " lost: " + name_ + " " + why_,
                      queue_.buffer());
    queue_.buffer().push_back('\n');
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
    Lost(1);
    if (why_.empty())
      why_ = pollable_ ? "was not read" : "could not be written";
    last_why_ = why_;
  }
}

void LineSink::DropQueued() {
  // The last byte written is inside a line when a unit went out in part,
  // or when the fresh line that the marker was to begin never went out.
  mid_line_ =
      mid_line_ || queue_.HalfSent() ||
      (marker_newline_ && marker_bytes_ == marker_size_ && marker_bytes_ > 0);
  uint64_t cleared = queue_.Clear();
  if (marker_bytes_ > 0) {
    // The line about lost lines did not go out: it is no lost line itself,
    // and its count is still to be told.
    --cleared;
    lost_ += marker_lines_;
    marker_bytes_ = 0;
  }
  Lost(cleared);
}

void LineSink::Failed(int error) {
  DropQueued();
  why_ = std::string("could not be written: ") + std::strerror(error);
  last_why_ = why_;
}

void LineSink::Flush() {
  // A regular file takes every write: what a write left (a file grown to
  // its limit) is tried again at once, and a failure is met now, not in a
  // pass that may come only with the next second.
  if (pollable_) {
    FlushOnce();
  } else {
    FlushThrough();
  }
}

void LineSink::FlushOnce() {
  if (fd_ < 0 || queue_.empty()) return;
  size_t before = queue_.size();
  int error = queue_.Flush(fd_, write_call_);
  size_t sent = before - queue_.size();
  marker_bytes_ = sent >= marker_bytes_ ? 0 : marker_bytes_ - sent;
  if (error != 0) Failed(error);
  if (queue_.empty() && lost_ == 0) why_.clear();
}

void LineSink::FlushThrough() {
  for (;;) {
    size_t before = queue_.size();
    FlushOnce();
    if (queue_.empty() || queue_.size() == before) return;
  }
}

void LineSink::FlushWithin(double seconds) {
  if (fd_ < 0 || queue_.empty()) return;
  out_.fd = fd_;
  out_.call = write_call_;
  if (!WriteWithin(out_, queue_.pending(), seconds)) {
    Lost(queue_.Clear());
    return;
  }
  queue_.Clear();
}

void LineSink::AddPollFds(std::vector<pollfd>& fds) const {
  bool waiting = pollable_ && !queue_.empty();
  fds.push_back({waiting ? fd_ : -1, POLLOUT, 0});
}

}  // namespace hopstone
