// SPDX-License-Identifier: GPL-2.0-or-later
// The metrics file (--metrics FILE). Each text is written whole to FILE.tmp
// beside it, which is then renamed over FILE, so that a reader of FILE (the
// textfile collector of the node exporter, which reads only files ending in
// .prom) always finds a whole text: the newest one, or the one before.
// The file is small and on local disk: a replacement is one open, one
// write, a close and a rename, done in the cycle. One that fails (a full
// disk, the folder gone) costs that text and nothing else: FILE.tmp is
// removed and FILE keeps the text before. FILE is never replaced when it is
// anything but a regular file: a device, a FIFO or a folder, nor a link
// (which the rename would replace rather than follow).
#ifndef HOPSTONE_PLATFORM_METRICS_FILE_H_
#define HOPSTONE_PLATFORM_METRICS_FILE_H_

#include <string>
#include <string_view>

namespace hopstone {

class MetricsFile {
 public:
  // Makes FILE.tmp once, to see that the folder takes it, and removes it
  // again. Throws Failure when it cannot, or when FILE is there and is no
  // regular file (a link among them); its text names the file and the
  // reason.
  explicit MetricsFile(std::string path);

  // Throws what the constructor would, without making FILE.tmp, which a
  // station running beside it may be writing (for --check).
  static void Check(const std::string& path);

  // Replaces the text of FILE; returns an empty text, or why it could not
  // ("cannot write metrics FILE.tmp: No space left on device").
  std::string Replace(std::string_view text);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string temporary_;
};

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_METRICS_FILE_H_
