// Reading a whole file, with failures as the fatal report numbers them.
#ifndef HOPSTONE_PLATFORM_FILES_H_
#define HOPSTONE_PLATFORM_FILES_H_

#include <string>

namespace hopstone {

// The file's bytes. Throws Failure 53 for a missing file, 75 for a directory
// or another path that cannot be read as a file, 70 without read permission,
// 57 for a read fault.
std::string ReadFileBytes(const std::string& path);

// Whether standard input and standard output are both a terminal.
bool StandardStreamsAreTerminal();

}  // namespace hopstone

#endif  // HOPSTONE_PLATFORM_FILES_H_
