// SPDX-License-Identifier: GPL-2.0-or-later
// How often the screen is painted while the cycle stays busy: at most every
// kInterval seconds (the cycle paints at once anyway when it is about to wait).
#ifndef HOPSTONE_CONSOLE_PAINT_THROTTLE_H_
#define HOPSTONE_CONSOLE_PAINT_THROTTLE_H_

namespace hopstone {

class PaintThrottle {
 public:
  static constexpr double kInterval = 0.05;
  // True before the first paint, when kInterval has passed since the last
  // one, and when the clock went back.
  bool Due(double now_seconds) const {
    return !painted_ || now_seconds < last_ || now_seconds - last_ >= kInterval;
  }
  void Painted(double now_seconds) {
    painted_ = true;
    last_ = now_seconds;
  }

 private:
  bool painted_ = false;
  double last_ = 0;
};

}  // namespace hopstone

#endif  // HOPSTONE_CONSOLE_PAINT_THROTTLE_H_
