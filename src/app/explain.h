// SPDX-License-Identifier: GPL-2.0-or-later
// The explainer (--explain): frames in the notation of the traffic files,
// one a line, go through the station's real frame path off the air, and for
// each it tells what the station would send (the frame as it leaves, on
// which port, and the rule that took it) or why nothing goes out. A clock of
// its own advances by a fixed step from one frame to the next (plus the
// pause lines between them), so that duplicates within the hold time and
// frames held back by the viscous delay come out as the running station
// would have them. The frames count as heard on port A; identifications
// are left out. With an iGate, each frame's line to the server follows, or
// why it is not gated.
#ifndef HOPSTONE_APP_EXPLAIN_H_
#define HOPSTONE_APP_EXPLAIN_H_

#include <deque>
#include <map>
#include <string>
#include <string_view>

#include "app/off_air.h"

namespace hopstone {

class Explainer {
 public:
  // The longest line taken as a frame line; a longer one is an error line,
  // skipped to its end, and kept no further than this.
  static constexpr size_t kMaxLineBytes = 8 * 1024;

  // `station` has started up; `step` is in seconds.
  Explainer(OffAirStation& station, double step);

  // Takes the next bytes of the input, which may end anywhere in a line;
  // lines end at LF, CR LF or CR, as in a traffic file. Appends what each
  // whole line tells, lines ended by LF, to `out`. Blank and comment lines
  // tell nothing; a pause line adds its seconds to the next step.
  void Feed(std::string_view bytes, std::string& out);
  // After the input: its last line when no line end closed it, then the
  // clock runs on until every held frame has gone.
  void Finish(std::string& out);
  // The bytes of the line being read, for tests.
  size_t buffered() const { return partial_.size(); }

 private:
  // One input line without its line end, counted from 1.
  void Line(std::string_view line, int number, std::string& out);
  // The line read so far, ended.
  void EndLine(std::string& out);
  struct Held {
    std::string signature;
    int line;
    double since;
  };
  void AdvanceTo(double time, std::string& out);
  // What the ports were given since the last call, one line each.
  void TakeSent(std::string& out);
  void Explain(std::string_view frame, FrameFate fate, int number,
               std::string& out);
  // With an iGate: the line it would upload once verified, or why none.
  void ExplainIgate(std::string_view frame, std::string& out);

  OffAirStation& station_;
  double step_;
  double now_ = 0;
  double pause_ = 0;
  bool first_ = true;
  // The line read so far, its number, and whether the byte before was CR.
  std::string partial_;
  int lines_ = 0;
  bool after_cr_ = false;
  // The line has passed kMaxLineBytes: the rest of it is not kept.
  bool overlong_ = false;
  std::deque<Held> held_;
  // The line that sent each packet, by signature.
  std::map<std::string, int> sent_by_;
};

// The whole of `text`, fed at once, then Finish.
std::string ExplainTraffic(OffAirStation& station, std::string_view text,
                           double step);

}  // namespace hopstone

#endif  // HOPSTONE_APP_EXPLAIN_H_
