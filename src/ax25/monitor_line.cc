// SPDX-License-Identifier: GPL-2.0-or-later
#include "ax25/monitor_line.h"

#include "ax25/address.h"
#include "ax25/frame_view.h"
#include "base/channel.h"

namespace hopstone {
namespace {

// The information as the line shows it, from behind the 03 F0 at
// `control_pid` (npos: none) up to the closing FEND; a CR that ends it is
// left out.
std::string_view ShownInformation(std::string_view frame, size_t control_pid) {
  if (control_pid == std::string_view::npos) return {};
  const size_t start = control_pid + kControlPid.size();
  if (start >= frame.size()) return {};
  std::string_view information = frame.substr(start, frame.size() - 1 - start);
  if (!information.empty() && information.back() == '\r') {
    information.remove_suffix(1);
  }
  return information;
}

}  // namespace

size_t AppendMonitorLine(std::string_view frame, std::string& line) {
  return AppendMonitorLine(frame, FrameView(frame).ControlPid(), line);
}

size_t AppendMonitorLine(std::string_view frame, size_t control_pid,
                         std::string& line) {
  FrameView view(frame);
  // The addresses go together on the stack and onto the line in pieces of
  // the buffer's size: a frame of the longest address field needs a few.
  char text[256];
  size_t n = 0;
  if (view.HasAddress(1)) n += WriteAddressText(view.Address(1), text + n);
  text[n++] = '>';
  if (view.HasAddress(0)) n += WriteAddressText(view.Address(0), text + n);
  size_t digipeaters = view.WalkDigipeaters().count;
  for (size_t a = kFirstDigipeaterAddress;
       a < kFirstDigipeaterAddress + digipeaters; ++a) {
    // A digipeater takes its comma, its text and its star at the most.
    if (n + kMaxAddressText + 2 > sizeof text) {
      line.append(text, n);
      n = 0;
    }
    text[n++] = ',';
    n += WriteAddressText(view.Address(a), text + n);
    if (view.Repeated(a)) {
      // The last of a run of repeated digipeaters is starred; a candidate
      // without a following SSID byte counts as the last.
      bool next_repeated =
          FrameView::AddressIndex(a + 2) <= view.size() && view.Repeated(a + 1);
      if (view.EndsAddressField(a) || !next_repeated) text[n++] = '*';
    }
  }
  // "/", the sub-port's one or two digits and ":".
  if (n + 4 > sizeof text) {
    line.append(text, n);
    n = 0;
  }
  text[n++] = '/';
  int sub_port = SubPortOfFrame(frame);
  if (sub_port >= 10) text[n++] = '1';
  text[n++] = static_cast<char>('0' + sub_port % 10);
  text[n++] = ':';
  line.append(text, n);
  std::string_view information = ShownInformation(frame, control_pid);
  line.append(information);
  return information.size();
}

size_t MonitorInformationSize(std::string_view frame) {
  return ShownInformation(frame, FrameView(frame).ControlPid()).size();
}

std::string RenderMonitorLine(std::string_view frame) {
  std::string line;
  line.reserve(frame.size() + 16);
  AppendMonitorLine(frame, line);
  return line;
}

}  // namespace hopstone
