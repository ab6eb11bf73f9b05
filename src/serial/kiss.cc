// SPDX-License-Identifier: GPL-2.0-or-later
#include "serial/kiss.h"

#include <algorithm>
#include <cstring>

namespace hopstone {

namespace {

// The first `byte` in [from, end), or end.
const char* Find(const char* from, const char* end, char byte) {
  const void* found = std::memchr(from, byte, static_cast<size_t>(end - from));
  return found ? static_cast<const char*>(found) : end;
}

}  // namespace

void AppendKissEncoded(std::string_view frame, std::string& out) {
  if (frame.size() < 2) {
    out.append(frame);
    return;
  }
  // Runs without C0 or DB go over in one piece; each byte is searched once.
  const char* run = frame.data() + 1;
  const char* end = frame.data() + frame.size() - 1;
  const char* next_fend = Find(run, end, kFend);
  const char* next_fesc = Find(run, end, kFesc);
  if (next_fend == end && next_fesc == end) {
    // Nothing to escape (the usual frame): it goes over whole, its first and
    // last byte made FENDs.
    const size_t start = out.size();
    out.append(frame);
    out[start] = kFend;
    out.back() = kFend;
    return;
  }
  out.push_back(kFend);
  while (true) {
    const char* stop = std::min(next_fend, next_fesc);
    out.append(run, static_cast<size_t>(stop - run));
    if (stop == end) break;
    out.push_back(kFesc);
    if (stop == next_fend) {
      out.push_back(kTfend);
      next_fend = Find(stop + 1, end, kFend);
    } else {
      out.push_back(kTfesc);
      next_fesc = Find(stop + 1, end, kFesc);
    }
    run = stop + 1;
  }
  out.push_back(kFend);
}

std::string KissEncode(std::string_view frame) {
  std::string out;
  out.reserve(frame.size() + 8);
  AppendKissEncoded(frame, out);
  return out;
}

size_t KissDecoder::Feed(std::string_view bytes, bool& complete) {
  complete = false;
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* at = begin;
  // The next FEND at or after `at` (or end), and the next DB before it (or
  // that FEND): each byte is searched once, however the run is cut by
  // escapes.
  const char* next_fend = Find(at, end, kFend);
  const char* next_fesc = Find(at, next_fend, kFesc);
  while (at < end) {
    if (next_fend < at) next_fend = Find(at, end, kFend);
    if (discarding_) {
      // Everything up to the next FEND goes.
      at = next_fend;
      if (at == end) break;
    } else if (!escape_) {
      if (next_fesc < at) next_fesc = Find(at, next_fend, kFesc);
      const char* stop = std::min(next_fend, next_fesc);
      const size_t run = static_cast<size_t>(stop - at);
      const size_t room = kMaxFrame - std::min(buffer_.size(), kMaxFrame);
      if (run > room) {
        // The byte after the room overflows the frame, as one at a time.
        buffer_.clear();
        discarding_ = true;
        at += room + 1;
        continue;
      }
      buffer_.append(at, run);
      at = stop;
      if (at == end) break;
    }
    if (Feed(*at++)) {
      complete = true;
      break;
    }
  }
  return static_cast<size_t>(at - begin);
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
