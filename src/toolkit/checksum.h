// File checksums.
#pragma once

#include <string>

namespace toolkit {

// The MD5 digest of the file's whole content as 32 lower-case hexadecimal digits; the empty text when
// the file cannot be opened or read. Thread-safe.
std::string FileChecksum(const std::string& fileLocation);

}  // namespace toolkit
