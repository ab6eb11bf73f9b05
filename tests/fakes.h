// SPDX-License-Identifier: GPL-2.0-or-later
// In-memory fakes of the outside world for the tests.
#ifndef HOPSTONE_TESTS_FAKES_H_
#define HOPSTONE_TESTS_FAKES_H_

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.h"
#include "base/io.h"
#include "base/text.h"

namespace hopstone {

// Records everything printed: complete lines in `lines`, text without a line
// end in `partial`, and everything in order in `transcript` ("\n" for each
// line end) and `outside` for writes outside the monitor region. With `keep`
// false it only counts the bytes (a benchmark's long run).
class FakeConsole : public MonitorOutput {
 public:
  void Print(std::string_view text) override {
    bytes += text.size();
    if (!keep) return;
    partial.append(text);
    transcript.append(text);
  }
  void PrintLine(std::string_view text) override {
    bytes += text.size() + 1;
    if (!keep) return;
    partial.append(text);
    lines.push_back(partial);
    partial.clear();
    transcript.append(text);
    transcript.push_back('\n');
  }
  void WriteOutsideMonitor(int row, int column, std::string_view text,
                           bool restore_column) override {
    bytes += text.size();
    if (!keep) return;
    outside.push_back({row, column, std::string(text), restore_column});
  }

  struct OutsideWrite {
    int row;
    int column;
    std::string text;
    bool restore_column;
    bool operator==(const OutsideWrite&) const = default;
  };

  std::vector<std::string> lines;
  std::string partial;
  std::string transcript;
  std::vector<OutsideWrite> outside;
  size_t bytes = 0;
  bool keep = true;
};

// A port: `input` is what the device has received for the program to read
// (handed out at most `read_chunk` bytes a read), `written` what the program
// wrote (unless `keep` is false; `bytes_written` counts it all), each write
// also handed to `on_write` when it is set. Setting `fail_with` makes the
// next read throw that error number.
class FakeChannel : public ByteChannel {
 public:
  size_t Read(char* buffer, size_t capacity) override {
    if (fail_with != 0) throw Failure(fail_with, "fake device failure");
    size_t n = std::min({capacity, input.size(), read_chunk});
    std::copy_n(input.begin(), n, buffer);
    input.erase(0, n);
    return n;
  }
  void Write(std::string_view bytes) override {
    if (keep) written.append(bytes);
    bytes_written += bytes.size();
    ++writes;
    if (on_write) on_write(bytes);
  }
  std::optional<LinkNotice> TakeNotice() override {
    if (notices.empty()) return std::nullopt;
    LinkNotice notice = notices.front();
    notices.erase(notices.begin());
    return notice;
  }

  std::vector<LinkNotice> notices;
  std::string input;
  std::string written;
  size_t read_chunk = 4096;
  int writes = 0;
  size_t bytes_written = 0;
  bool keep = true;
  int fail_with = 0;
  std::function<void(std::string_view bytes)> on_write;
};

// Bytes from a text of hex pairs such as "C0 00 82".
inline std::string Hex(std::string_view text) {
  std::string bytes;
  int nibbles = 0;
  int value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      continue;
    }
    value = value * 16 + digit;
    if (++nibbles == 2) {
      bytes.push_back(static_cast<char>(value));
      nibbles = 0;
      value = 0;
    }
  }
  return bytes;
}

// A text of hex pairs from bytes, for readable failure messages.
inline std::string ToHex(std::string_view bytes) { return HexText(bytes); }

}  // namespace hopstone

// Checks that a statement fails with the given error number.
#define EXPECT_FAILURE(statement, expected_number)                    \
  do {                                                                \
    try {                                                             \
      statement;                                                      \
      ADD_FAILURE() << "no failure from " #statement;                 \
    } catch (const ::hopstone::Failure& failure) {                    \
      EXPECT_EQ(failure.number(), expected_number) << failure.what(); \
    }                                                                 \
  } while (0)

#endif  // HOPSTONE_TESTS_FAKES_H_
