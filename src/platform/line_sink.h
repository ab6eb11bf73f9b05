// SPDX-License-Identifier: GPL-2.0-or-later
// The line outputs of the monitor: stdout of a program without a terminal,
// its stderr for the fatal report, and the traffic log (--log FILE). Each
// line is escaped (see console/line_text.h) straight into a bounded queue
// that the cycle flushes with one write per pass, never waiting: a reader
// that stops, or a disk that is full, costs lines and nothing else. Lines
// that could not go out are counted, and once writing works again one line
// says how many, on a line of its own. A regular file is written through:
// it takes every line (a full disk fails the write, it never leaves one
// waiting), so only a failed write costs lines there, and the bound is for
// a reader that does not read.
#ifndef HOPSTONE_PLATFORM_LINE_SINK_H_
#define HOPSTONE_PLATFORM_LINE_SINK_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/descriptor.h"
#include "platform/output_queue.h"
#include "platform/poll_source.h"

namespace hopstone {

class LineSink : public PollSource {
 public:
  static constexpr size_t kMaxQueued = 64 * 1024;

  // Lines of a log are stamped with the UTC date and time. `name` names the
  // output in the line about lost lines ("stdout", "traffic.log").
  LineSink(std::string name, bool stamped);
  ~LineSink() override;
  LineSink(const LineSink&) = delete;
  LineSink& operator=(const LineSink&) = delete;

  // Writes to the descriptor from now on, which the sink then owns when
  // `owned`. A pipe or terminal gets a non-blocking descriptor of its own; a
  // socket is sent to without waiting.
  void Attach(int fd, bool owned);
  int fd() const { return fd_; }
  // Closes the descriptor: until the next Attach every line is lost, for
  // the reason given ("could not be opened: ...").
  void Close(std::string why);
  bool closed() const { return closed_; }

  // Queues the line (a line of blanks is left out); never writes.
  void Append(std::string_view line);
  // One write of what is queued.
  void Flush();
  // Writes what is left, waiting at most `seconds`, at the end.
  void FlushWithin(double seconds);

  void AddPollFds(std::vector<pollfd>& fds) const override;

  uint64_t lost() const { return lost_; }
  // For STATS: "NAME: N lines lost since the start (WHY)" once a line was
  // lost, else an empty text.
  std::string LossLine() const;
  // For tests: the raw write to use.
  void SetWriteCall(WriteCall call) { write_call_ = call; }

 private:
  void AppendStamp();
  void Failed(int error);
  // Throws away what waits, counting its lines as lost.
  void DropQueued();
  // A line that could not be queued or written.
  void Lost(uint64_t lines);
  // Writes a regular file until the queue is empty or a write fails.
  void FlushThrough();
  // One write of what waits.
  void FlushOnce();

  std::string name_;
  bool stamped_;
  int fd_ = -1;
  // fd_ when the sink closes it.
  UniqueFd owned_fd_;
  // A pipe or terminal: worth waiting for in poll(). Anything else (a
  // regular file) is written through.
  bool pollable_ = false;
  bool closed_ = false;
  WriteCall write_call_ = SystemWrite;
  OutputDescriptor out_;
  OutputQueue queue_{kMaxQueued};
  // Lines not written since the last line about it, and why.
  uint64_t lost_ = 0;
  std::string why_;
  // Lines lost since the start, and the latest reason.
  uint64_t lost_in_all_ = 0;
  std::string last_why_;
  // The line about lost lines while it waits in the queue: its bytes not
  // yet sent, and the count it tells.
  size_t marker_bytes_ = 0;
  size_t marker_size_ = 0;
  bool marker_newline_ = false;
  uint64_t marker_lines_ = 0;
  // The last write ended inside a line: the next line starts a fresh one.
  bool mid_line_ = false;
  // The stamp, made again only when the second changes.
  int64_t stamp_second_ = -1;
  char stamp_[24] = {};
};

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_LINE_SINK_H_
