// SPDX-License-Identifier: GPL-2.0-or-later
// A byte channel over a non-blocking file descriptor: a serial device or a
// KISS-over-TCP connection. Nothing in it ever waits. Reads take what is
// waiting; writes go into a bounded queue of whole frames that Flush sends
// with one write, and beyond the bound whole frames are dropped and counted.
// A link that fails (a device unplugged, a connection closed) is closed and
// tried again every few seconds; what is sent meanwhile is dropped and
// counted, and the cycle hears of each change through the notices.
#ifndef HOPSTONE_PLATFORM_FD_CHANNEL_H_
#define HOPSTONE_PLATFORM_FD_CHANNEL_H_

#include <deque>
#include <string>

#include "base/io.h"
#include "platform/descriptor.h"
#include "platform/output_queue.h"

namespace hopstone {

class FdChannel : public ByteChannel {
 public:
  // The most bytes that wait for a peer that does not read.
  static constexpr size_t kMaxQueued = 64 * 1024;

  ~FdChannel() override;
  FdChannel(const FdChannel&) = delete;
  FdChannel& operator=(const FdChannel&) = delete;

  // Never throws: a failure loses the link, and reads give 0 until it is
  // back.
  size_t Read(char* buffer, size_t capacity) override;
  void Write(std::string_view bytes) override;
  void WriteFrame(std::string_view bytes, int sub_port) override;
  std::string* FrameBuffer() override;
  void FrameBuilt(int sub_port) override;
  void Flush() override;
  std::optional<LinkNotice> TakeNotice() override;
  bool TakeDroppedFrames(SubPortCounts& dropped) override;

  // What the wait in poll() looks for on fd(); 0 while there is nothing to
  // wait for (the link is down).
  virtual short PollEvents() const;
  // What poll() found: a hang-up or an error without input loses the link.
  void Polled(short revents);

  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  bool connected() const { return link_ == Link::kUp; }
  size_t queued() const { return queue_.size(); }
  virtual void Close() noexcept;

 protected:
  enum class Link { kUp, kConnecting, kDown };

  // `peer` names the link in its notices; `device` says it is a serial
  // device rather than a connection.
  FdChannel(std::string name, std::string peer, bool device,
            double retry_seconds, WriteCall write_call);

  // Tries to bring a lost link back; Read calls it while the link is not up.
  virtual void Retry() {}
  // The reason of a read that found the end.
  virtual std::string EndReason() const { return "hung up"; }
  void Lose(const std::string& reason);
  void Up();

  std::string name_;
  UniqueFd fd_;
  Link link_ = Link::kUp;
  double retry_seconds_;
  double next_attempt_ = 0;

 private:
  void Notice(LinkNotice::Kind kind, std::string reason, uint64_t dropped);
  // Queues a unit with its tag: the sub-port of a KISS data frame, or
  // OutputQueue::kUntagged.
  void Queue(std::string_view bytes, int tag);
  // Counts a unit the full queue refused, and says so once.
  void Refused(int tag);
  // Counts a unit that never went out by its tag, when it has one.
  void CountDropped(int tag);

  std::string peer_;
  bool device_;
  WriteCall write_call_;
  OutputQueue queue_{kMaxQueued};
  uint64_t dropped_while_down_ = 0;
  uint64_t dropped_while_full_ = 0;
  bool not_taking_ = false;
  std::deque<LinkNotice> notices_;
  SubPortCounts dropped_frames_{};
  bool any_dropped_ = false;
};

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_FD_CHANNEL_H_
