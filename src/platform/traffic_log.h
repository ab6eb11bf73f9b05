// SPDX-License-Identifier: GPL-2.0-or-later
// The traffic log (--log FILE): every monitor line as one text line behind
// its UTC date and time, queued and written once per pass like every other
// output (see platform/line_sink.h), so a full disk costs log lines, counted
// in the log once it can be written again, and never holds up the station.
// The file is a regular file, opened without waiting whatever is at its
// path. When it cannot be opened again after a rotation (its folder gone, a
// FIFO in its place), the log is closed and its lines are counted as lost
// until it opens.
#ifndef HOPSTONE_PLATFORM_TRAFFIC_LOG_H_
#define HOPSTONE_PLATFORM_TRAFFIC_LOG_H_

#include <string>
#include <string_view>

#include "platform/line_sink.h"

namespace hopstone {

class TrafficLog {
 public:
  // How often a log that could not be opened again is tried, in seconds.
  static constexpr double kRetrySeconds = 10;

  // Opens the file for appending, creating it when it is missing. Throws
  // Failure when it cannot be opened; its text names the file and the reason.
  explicit TrafficLog(std::string path);

  // Throws what the constructor would, without making or opening the file
  // (for --check).
  static void Check(const std::string& path);

  // Queues the line behind the UTC date and time of now; a line of blanks
  // is left out.
  void Append(std::string_view line) { sink_.Append(line); }
  void Flush() { sink_.Flush(); }
  // Opens the file by its name again, after a rotation moved it away.
  // Returns a line for the monitor when that fails for a new reason, or
  // when the log opens after it had failed; else an empty text.
  std::string Reopen();
  // Whether the last opening failed.
  bool closed() const { return sink_.closed(); }

  LineSink& sink() { return sink_; }

 private:
  std::string path_;
  LineSink sink_;
  std::string failure_;
};

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_TRAFFIC_LOG_H_
