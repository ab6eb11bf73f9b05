// SPDX-License-Identifier: GPL-2.0-or-later
// A pty pair standing in for a serial line of the program: the program opens
// the slave, the driver reads and writes the master without ever blocking,
// so that it keeps reading while the program writes and the other way round.
#ifndef HOPSTONE_TOOLS_SOAK_LINK_H_
#define HOPSTONE_TOOLS_SOAK_LINK_H_

#include <string>
#include <string_view>

namespace hopstone::soak {

class Link {
 public:
  Link();
  ~Link();
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  const std::string& path() const { return path_; }
  int fd() const { return master_; }
  // Bytes wait in the outgoing queue until the pty takes them.
  void Send(std::string_view bytes) { outgoing_.append(bytes); }
  bool HasOutgoing() const { return !outgoing_.empty(); }
  // Writes what the pty takes now and reads what is waiting; returns the
  // bytes read.
  std::string Service();

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
  std::string outgoing_;
};

}  // namespace hopstone::soak

#endif  // HOPSTONE_TOOLS_SOAK_LINK_H_
