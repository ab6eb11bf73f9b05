#include "ax25/monitor_line.h"

#include "ax25/address.h"

namespace hopstone {
namespace {

unsigned char At(std::string_view frame, size_t index) {
  return static_cast<unsigned char>(frame[index]);
}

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

}  // namespace

size_t FindControlPid(std::string_view frame) {
  return frame.find(std::string_view("\x03\xF0", 2));
}

void AppendMonitorLine(std::string_view frame, std::string& line) {
  // Zero-based: destination at 2..8, source at 9..15, digipeaters from 16.
  if (frame.size() >= 16) AppendMonitorText(frame.substr(9, 7), line);
  line.push_back('>');
  if (frame.size() >= 9) AppendMonitorText(frame.substr(2, 7), line);
  if (frame.size() >= 16) {
    size_t i = 9;  // start of the current address
    while (!(At(frame, i + 6) & kExtensionBit)) {
      i += 7;
      if (i + 7 > frame.size()) break;
      line.push_back(',');
      AppendMonitorText(frame.substr(i, 7), line);
      unsigned char ssid = At(frame, i + 6);
      if (ssid & kRepeatedBit) {
        // The last of a run of repeated digipeaters is starred; a candidate
        // without a following SSID byte counts as the last.
        bool last = (ssid & kExtensionBit) || i + 13 >= frame.size() ||
                    !(At(frame, i + 13) & kRepeatedBit);
        if (last) line.push_back('*');
      }
    }
  }
  line.push_back('/');
  int sub_port = frame.size() >= 2 ? At(frame, 1) >> 4 : 0;
  if (sub_port >= 10) line.push_back('1');
  line.push_back(static_cast<char>('0' + sub_port % 10));
  line.push_back(':');
  size_t control = FindControlPid(frame);
  if (control != std::string_view::npos && control + 2 < frame.size()) {
    size_t start = control + 2;
    line.append(frame.substr(start, frame.size() - 1 - start));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

std::string RenderMonitorLine(std::string_view frame) {
  std::string line;
  line.reserve(frame.size() + 16);
  AppendMonitorLine(frame, line);
  return line;
}

}  // namespace hopstone
