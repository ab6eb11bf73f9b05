// A byte channel over a file descriptor that is set non-blocking: reads
// never wait, writes wait while the other side's queue is full (but give way
// to a request to stop). Serial devices and KISS-over-TCP connections are
// both such channels.
#ifndef HOPSTONE_PLATFORM_FD_CHANNEL_H_
#define HOPSTONE_PLATFORM_FD_CHANNEL_H_

#include <string>

#include "base/io.h"

namespace hopstone {

class FdChannel : public ByteChannel {
 public:
  ~FdChannel() override;
  FdChannel(const FdChannel&) = delete;
  FdChannel& operator=(const FdChannel&) = delete;

  // Throws Failure 57 when the device or connection went away or failed.
  size_t Read(char* buffer, size_t capacity) override;
  void Write(std::string_view bytes) override;

  // What the wait in poll() looks for on fd() (POLLIN for a serial device);
  // 0 while there is nothing to wait for.
  virtual short PollEvents() const;

  int fd() const { return fd_; }
  const std::string& name() const { return name_; }
  virtual void Close() noexcept;

 protected:
  explicit FdChannel(std::string name) : name_(std::move(name)) {}

  std::string name_;
  int fd_ = -1;
};

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_FD_CHANNEL_H_
