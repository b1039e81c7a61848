// Checksums and their hexadecimal form. All functions are thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace toolkit {

// The bytes as lower-case hexadecimal digits, two per byte.
std::string Hex(std::string_view bytes);

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits. Throws std::runtime_error when the
// digest cannot be computed.
std::string Md5Hex(std::string_view bytes);

// The MD5 digest of the file's whole content as 32 lower-case hexadecimal digits; the empty text when
// the file cannot be opened or read.
std::string FileChecksum(const std::string& fileLocation);

}  // namespace toolkit
