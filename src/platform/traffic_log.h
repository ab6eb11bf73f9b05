// The traffic log (--log FILE) and the line output of a program without a
// terminal: every monitor line as one text line, written whole by a single
// write so that nothing waits in a buffer.
#ifndef HOPSTONE_PLATFORM_TRAFFIC_LOG_H_
#define HOPSTONE_PLATFORM_TRAFFIC_LOG_H_

#include <string>
#include <string_view>

namespace hopstone {

class TrafficLog {
 public:
  // Opens the file for appending, creating it when it is missing. Throws
  // Failure when it cannot be opened; its text names the file and the reason.
  explicit TrafficLog(std::string path);
  ~TrafficLog();
  TrafficLog(const TrafficLog&) = delete;
  TrafficLog& operator=(const TrafficLog&) = delete;

  // Appends the line behind the UTC date and time of now; a line of blanks
  // is left out.
  void Append(std::string_view line);
  // Opens the file by its name again, after a rotation moved it away. When
  // that fails, the log stays in the old file and says so there.
  void Reopen();

 private:
  std::string path_;
  int fd_ = -1;
};

// Writes the escaped line and a line end to the descriptor (stdout or
// stderr); a line of blanks is left out.
void WriteEscapedLine(int fd, std::string_view line);

inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_TRAFFIC_LOG_H_
