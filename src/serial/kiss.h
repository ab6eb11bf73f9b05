// SPDX-License-Identifier: GPL-2.0-or-later
// KISS framing. On the link a frame is FEND (C0), the command byte, the AX.25
// frame, FEND; inside the FENDs a C0 travels as DB DC and a DB as DB DD.
// Frames are held decoded everywhere in the program, FENDs included, and are
// escaped only on the way out.
#ifndef HOPSTONE_SERIAL_KISS_H_
#define HOPSTONE_SERIAL_KISS_H_

#include <string>
#include <string_view>

#include "ax25/frame_view.h"
#include "base/io.h"

namespace hopstone {

inline constexpr char kFend = '\xC0';
inline constexpr char kFesc = '\xDB';
inline constexpr char kTfend = '\xDC';
inline constexpr char kTfesc = '\xDD';

// The bytes a held frame goes out as: its first and last byte as FENDs, every
// C0 and DB between them escaped.
void AppendKissEncoded(std::string_view frame, std::string& out);
std::string KissEncode(std::string_view frame);

// Ends the encoded frame in `wire` as the channel wants it: with 0D, or with
// its closing FEND alone.
inline void AppendKissFrameEnd(const ByteChannel& channel, std::string& wire) {
  if (channel.EndsKissFramesWithCr()) wire.push_back('\r');
}

// Assembles frames from the bytes of a KISS link, one byte at a time. The
// buffer starts empty; every FEND ends what it holds and starts afresh with a
// single C0, so the closing FEND of a frame is the opening FEND of the next.
// What a FEND ends is a frame when it holds more than 3 bytes, that FEND
// counted. The limit on a frame's size is stated without its FENDs, as the
// operator reads it: at most kMaxFrameBytes decoded bytes between the FENDs
// (the command byte and the AX.25 frame). A frame that grows past them is
// dropped, and the bytes up to the next FEND with it.
class KissDecoder {
 public:
  static constexpr size_t kMaxFrameBytes = hopstone::kMaxFrameBytes;
  // What the buffer holds at most before the closing FEND: the opening FEND
  // and kMaxFrameBytes.
  static constexpr size_t kMaxFrame = kMaxFrameBytes + 1;

  // Takes one byte; returns true when it completed a frame, which `frame()`
  // then holds (decoded, both FENDs included) until the next call.
  bool Feed(char byte);
  // The same for a run of bytes, taken up to the first that completes a
  // frame: returns how many bytes it took and sets `complete` when the last
  // of them completed one. Plain bytes go into the frame a run at a time.
  size_t Feed(std::string_view bytes, bool& complete);
  const std::string& frame() const { return frame_; }
  size_t buffered() const { return buffer_.size(); }

 private:
  std::string buffer_;
  std::string frame_;
  bool escape_ = false;
  bool discarding_ = false;
};

}  // namespace hopstone

#endif  // HOPSTONE_SERIAL_KISS_H_
