// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a whole file, with failures as the fatal report numbers them.
#ifndef HOPSTONE_PLATFORM_FILES_H_
#define HOPSTONE_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/descriptor.h"

namespace hopstone {

// The file's bytes. Throws Failure 53 for a missing file, 75 for a directory
// or another path that cannot be read as a file or for a file of more than
// `max_bytes`, 70 without read permission, 57 for a read fault.
std::string ReadFileBytes(const std::string& path, size_t max_bytes = SIZE_MAX);

inline constexpr char kNotRegularFile[] = "not a regular file";

// A file the station writes (the traffic log): opened without waiting,
// whatever is at the path (a FIFO without a reader, a device), never as a
// controlling terminal, and refused unless it is a regular file, so that
// the log always goes to a disk.
struct WritableFile {
  UniqueFd fd;
  // The errno of a failed open; 0 when the path is no regular file.
  int error = 0;
  // "not a regular file", or the system's text of the error.
  std::string Reason() const;
  // The error number of the fatal report: 53 missing, 70 no permission, 75
  // anything else.
  int Number() const;
};
// `flags` are added to O_WRONLY, O_NONBLOCK, O_NOCTTY and O_CLOEXEC.
WritableFile OpenWritableFile(const std::string& path, int flags, int mode);

// 0 when the folder of `path` is there and takes a new file, else the
// errno that making the file would give; makes nothing (for --check).
int ErrorMakingFile(const std::string& path);

// Appends what the descriptor gives next to `out`, waiting for it: a
// filter's input, not a station's. Returns false at the end of the input.
// Throws Failure 57 for a read fault.
bool ReadInput(int fd, std::string& out);

// Whether two paths name one file: the same file (a link and its target,
// two nodes of one device) when both are there, else the same text.
bool NameOneFile(const std::string& first, const std::string& second);

// Whether standard input and standard output are both a terminal.
bool StandardStreamsAreTerminal();

// Opens /dev/null as each of standard input, output and error that is not
// open, so that no device or log the program opens later takes its number.
void OpenMissingStandardDescriptors();

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_FILES_H_
