// SPDX-License-Identifier: GPL-2.0-or-later
#include "ax25/frame_view.h"

namespace hopstone {

// The index may equal the frame's size, when nothing follows the address field.
std::optional<size_t> FrameView::AddressFieldEnd() const {
  Digipeaters walk = WalkDigipeaters();
  if (!walk.complete) return std::nullopt;
  return AddressIndex(walk.end());
}

std::string_view FrameView::Information() const {
  size_t start = InformationStart();
  if (start == std::string_view::npos || start >= frame_.size()) return {};
  // The 1 taken off leaves out the closing FEND; the start test above keeps this subtraction from
  // wrapping.
  return frame_.substr(start, frame_.size() - 1 - start);
}

std::optional<size_t> FindControlByte(std::string_view frame) {
  std::optional<size_t> end = FrameView(frame).AddressFieldEnd();
  if (!end) return std::nullopt;
  // From index to position: without digipeaters, index 16 becomes 17.
  return *end + 1;
}

}  // namespace hopstone
