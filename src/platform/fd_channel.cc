// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/fd_channel.h"

#include <poll.h>
#include <unistd.h>

#include <cstring>

namespace hopstone {

// Carries bytes between a descriptor and its user, and turns failures into a link state, counts
// and notices. Outgoing units enter queue_ through Queue, or are built in place between
// FrameBuffer and FrameBuilt, and Flush sends them. Lose and Up move link_ and leave notices for
// TakeNotice, while Read drives recovery by calling Retry whenever the link is not up. FrameBuilt
// belongs only after a FrameBuffer that did not return null.
FdChannel::FdChannel(std::string name, std::string peer, bool device,
                     double retry_seconds, WriteCall write_call)
    : name_(std::move(name)),
      retry_seconds_(retry_seconds),
      peer_(std::move(peer)),
      device_(device),
      write_call_(write_call) {}

FdChannel::~FdChannel() { FdChannel::Close(); }

void FdChannel::Close() noexcept { fd_.Reset(); }

short FdChannel::PollEvents() const {
  switch (link_) {
    case Link::kUp:
      // POLLOUT is asked for only while something is queued; an idle descriptor is nearly always
      // writable and would wake poll() at once.
      return static_cast<short>(POLLIN | (queue_.empty() ? 0 : POLLOUT));
    case Link::kConnecting:
      return POLLOUT;
    case Link::kDown:
      break;
  }
  return 0;
}

void FdChannel::Polled(short revents) {
  // A hang-up that comes with POLLIN keeps the link for now, so that Read can take the last input
  // and meet the end itself.
  if (link_ == Link::kUp && (revents & (POLLERR | POLLHUP | POLLNVAL)) &&
      !(revents & POLLIN)) {
    Lose(EndReason());
  }
}

void FdChannel::Notice(LinkNotice::Kind kind, std::string reason,
                       uint64_t dropped) {
  notices_.push_back(
      {kind, peer_, std::move(reason), dropped, retry_seconds_, device_});
}

std::optional<LinkNotice> FdChannel::TakeNotice() {
  if (notices_.empty()) return std::nullopt;
  LinkNotice notice = std::move(notices_.front());
  notices_.pop_front();
  return notice;
}

void FdChannel::CountDropped(int tag) {
  // A tag outside the array is left out of these counts only; the totals for the notices are kept
  // elsewhere.
  if (tag < 0 || static_cast<size_t>(tag) >= dropped_frames_.size()) return;
  ++dropped_frames_[static_cast<size_t>(tag)];
  any_dropped_ = true;
}

bool FdChannel::TakeDroppedFrames(SubPortCounts& dropped) {
  if (!any_dropped_) return false;
  // Added to what the caller has, so one array can gather several channels.
  for (size_t k = 0; k < dropped.size(); ++k) dropped[k] += dropped_frames_[k];
  dropped_frames_ = {};
  any_dropped_ = false;
  return true;
}

void FdChannel::Lose(const std::string& reason) {
  // Units still queued and units refused earlier make one figure: 3 waiting and 2 refused are
  // reported as 5.
  uint64_t dropped = queue_.Clear([this](int tag) { CountDropped(tag); }) +
                     dropped_while_full_;
  dropped_while_full_ = 0;
  not_taking_ = false;
  Close();
  link_ = Link::kDown;
  next_attempt_ = MonotonicSeconds() + retry_seconds_;
  Notice(LinkNotice::Kind::kLost, reason, dropped);
}

void FdChannel::Up() {
  link_ = Link::kUp;
  Notice(LinkNotice::Kind::kBack, {}, dropped_while_down_);
  dropped_while_down_ = 0;
}

size_t FdChannel::Read(char* buffer, size_t capacity) {
  if (link_ != Link::kUp) {
    Retry();
    // Retry may have brought the link up, in which case this same call goes on to read.
    if (link_ != Link::kUp) return 0;
  }
  IoResult result = ReadSome(fd_.get(), buffer, capacity);
  if (result.bytes > 0) return result.bytes;
  if (result.end) {
    Lose(EndReason());
  } else if (result.error != 0) {
    Lose(std::strerror(result.error));
  }
  return 0;
}

void FdChannel::Write(std::string_view bytes) {
  Queue(bytes, OutputQueue::kUntagged);
}

void FdChannel::WriteFrame(std::string_view bytes, int sub_port) {
  Queue(bytes, sub_port);
}

void FdChannel::Queue(std::string_view bytes, int tag) {
  if (link_ != Link::kUp) {
    ++dropped_while_down_;
    CountDropped(tag);
    return;
  }
  if (!queue_.Add(bytes, tag)) Refused(tag);
}

std::string* FdChannel::FrameBuffer() {
  // A link that is down takes nothing: WriteFrame counts the frame.
  if (link_ != Link::kUp) return nullptr;
  queue_.Begin();
  return &queue_.buffer();
}

void FdChannel::FrameBuilt(int sub_port) {
  if (!queue_.End(sub_port)) Refused(sub_port);
}

void FdChannel::Refused(int tag) {
  ++dropped_while_full_;
  CountDropped(tag);
  // One notice for each spell of refusals; their count follows when the queue has emptied or the
  // link is lost.
  if (!not_taking_) {
    not_taking_ = true;
    Notice(LinkNotice::Kind::kNotTaking, {}, 0);
  }
}

void FdChannel::Flush() {
  if (link_ != Link::kUp) return;
  if (int error = queue_.Flush(fd_.get(), write_call_); error != 0) {
    Lose(std::strerror(error));
    return;
  }
  // Waits for an empty queue, not just some room, so a slow peer does not set off a notice at
  // every small gap.
  if (queue_.empty() && not_taking_) {
    not_taking_ = false;
    Notice(LinkNotice::Kind::kTakingAgain, {}, dropped_while_full_);
    dropped_while_full_ = 0;
  }
}

}  // namespace hopstone
