// The traffic log (--log FILE): every monitor line as one text line behind
// its UTC date and time, queued and written once per pass like every other
// output (see platform/line_sink.h), so a full disk costs log lines, counted
// in the log once it can be written again, and never holds up the station.
#ifndef HOPSTONE_PLATFORM_TRAFFIC_LOG_H_
#define HOPSTONE_PLATFORM_TRAFFIC_LOG_H_

#include <string>
#include <string_view>

#include "platform/line_sink.h"

namespace hopstone {

class TrafficLog {
 public:
  // Opens the file for appending, creating it when it is missing. Throws
  // Failure when it cannot be opened; its text names the file and the reason.
  explicit TrafficLog(std::string path);

  // Queues the line behind the UTC date and time of now; a line of blanks
  // is left out.
  void Append(std::string_view line) { sink_.Append(line); }
  void Flush() { sink_.Flush(); }
  // Opens the file by its name again, after a rotation moved it away. When
  // that fails, the log stays in the old file and says so there.
  void Reopen();

  LineSink& sink() { return sink_; }

 private:
  std::string path_;
  LineSink sink_;
};

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_TRAFFIC_LOG_H_
