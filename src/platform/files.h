// Reading a whole file, with failures as the fatal report numbers them.
#ifndef HOPSTONE_PLATFORM_FILES_H_
#define HOPSTONE_PLATFORM_FILES_H_

#include <string>

namespace hopstone {

// The file's bytes. Throws Failure 53 for a missing file, 75 for a directory
// or another path that cannot be read as a file, 70 without read permission,
// 57 for a read fault.
std::string ReadFileBytes(const std::string& path);

// Appends what the descriptor gives next to `out`, waiting for it: a
// filter's input, not a station's. Returns false at the end of the input.
// Throws Failure 57 for a read fault.
bool ReadInput(int fd, std::string& out);

// Whether standard input and standard output are both a terminal.
bool StandardStreamsAreTerminal();

// Opens /dev/null as each of standard input, output and error that is not
// open, so that no device or log the program opens later takes its number.
void OpenMissingStandardDescriptors();

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_FILES_H_
