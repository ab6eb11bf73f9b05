// SPDX-License-Identifier: GPL-2.0-or-later
// How often the screen is painted under traffic: at most every kInterval
// seconds. A frame after a quiet time shows at once; the frames that come
// while the last paint is younger than the interval wait until it has
// passed, busy or not, so that a stream of frames is painted twenty times a
// second and not once a frame.
#ifndef HOPSTONE_CONSOLE_PAINT_THROTTLE_H_
#define HOPSTONE_CONSOLE_PAINT_THROTTLE_H_

namespace hopstone {

class PaintThrottle {
 public:
  static constexpr double kInterval = 0.05;
  // True before the first paint, when kInterval has passed since the last
  // one, and when the clock went back.
  bool Due(double now_seconds) const {
    // A microsecond's slack: a wait that was to end when a paint is due
    // ends then, whatever the rounding of the sums.
    return !painted_ || now_seconds < last_ ||
           now_seconds - last_ >= kInterval - 1e-6;
  }
  // Seconds from now until a paint is due (0 when it is).
  double SecondsToDue(double now_seconds) const {
    return Due(now_seconds) ? 0 : last_ + kInterval - now_seconds;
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
