#include "serial/kiss.h"

namespace hopstone {

void AppendKissEncoded(std::string_view frame, std::string& out) {
  if (frame.size() < 2) {
    out.append(frame);
    return;
  }
  out.push_back(kFend);
  for (char c : frame.substr(1, frame.size() - 2)) {
    if (c == kFend) {
      out.push_back(kFesc);
      out.push_back(kTfend);
    } else if (c == kFesc) {
      out.push_back(kFesc);
      out.push_back(kTfesc);
    } else {
      out.push_back(c);
    }
  }
  out.push_back(kFend);
}

std::string KissEncode(std::string_view frame) {
  std::string out;
  out.reserve(frame.size() + 8);
  AppendKissEncoded(frame, out);
  return out;
}

bool KissDecoder::Feed(char byte) {
  if (byte == kFend) {
    bool complete = false;
    if (escape_) buffer_.push_back(kFesc);  // DB before a FEND stays as it came
    if (!discarding_) {
      buffer_.push_back(kFend);
      if (buffer_.size() > 3) {
        frame_.swap(buffer_);
        complete = true;
      }
    }
    buffer_.assign(1, kFend);
    escape_ = false;
    discarding_ = false;
    return complete;
  }
  if (discarding_) return false;
  if (escape_) {
    escape_ = false;
    if (byte == kTfend) {
      byte = kFend;
    } else if (byte == kTfesc) {
      byte = kFesc;
    } else {
      buffer_.push_back(
          kFesc);  // DB followed by anything else: both bytes kept
    }
  } else if (byte == kFesc) {
    escape_ = true;
    return false;
  }
  buffer_.push_back(byte);
  if (buffer_.size() > kMaxFrame) {
    buffer_.clear();
    discarding_ = true;
  }
  return false;
}

}  // namespace hopstone
