// SPDX-License-Identifier: GPL-2.0-or-later
#include "ax25/monitor_line.h"

#include "ax25/address.h"
#include "ax25/frame_view.h"
#include "base/channel.h"

namespace hopstone {
namespace {

void AppendMonitorText(std::string_view address, std::string& line) {
  // At most six characters and "-15"; blanks are written and then
  // overwritten, which spares a branch per character.
  char text[9];
  size_t n = 0;
  for (size_t i = 0; i < 6; ++i) {
    char c = AddressCharacter(static_cast<unsigned char>(address[i]));
    text[n] = c;
    n += c != ' ';
  }
  int ssid = (static_cast<unsigned char>(address[6]) & kSsidBits) >> 1;
  if (ssid != 0) {
    text[n++] = '-';
    if (ssid >= 10) text[n++] = '1';
    text[n++] = static_cast<char>('0' + ssid % 10);
  }
  line.append(text, n);
}

// The information as the line shows it: a CR that ends it is left out.
std::string_view ShownInformation(const FrameView& view) {
  std::string_view information = view.Information();
  if (!information.empty() && information.back() == '\r') {
    information.remove_suffix(1);
  }
  return information;
}

}  // namespace

void AppendMonitorLine(std::string_view frame, std::string& line) {
  FrameView view(frame);
  if (view.HasAddress(1)) AppendMonitorText(view.Address(1), line);
  line.push_back('>');
  if (view.HasAddress(0)) AppendMonitorText(view.Address(0), line);
  size_t digipeaters = view.WalkDigipeaters().count;
  for (size_t a = kFirstDigipeaterAddress;
       a < kFirstDigipeaterAddress + digipeaters; ++a) {
    line.push_back(',');
    AppendMonitorText(view.Address(a), line);
    if (view.Repeated(a)) {
      // The last of a run of repeated digipeaters is starred; a candidate
      // without a following SSID byte counts as the last.
      bool next_repeated =
          FrameView::AddressIndex(a + 2) <= view.size() && view.Repeated(a + 1);
      if (view.EndsAddressField(a) || !next_repeated) line.push_back('*');
    }
  }
  line.push_back('/');
  int sub_port = SubPortOfFrame(frame);
  if (sub_port >= 10) line.push_back('1');
  line.push_back(static_cast<char>('0' + sub_port % 10));
  line.push_back(':');
  line.append(ShownInformation(view));
}

size_t MonitorInformationSize(std::string_view frame) {
  return ShownInformation(FrameView(frame)).size();
}

std::string RenderMonitorLine(std::string_view frame) {
  std::string line;
  line.reserve(frame.size() + 16);
  AppendMonitorLine(frame, line);
  return line;
}

}  // namespace hopstone
