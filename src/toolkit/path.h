// File paths: the separator put between a folder and a file name.
#pragma once

namespace toolkit {

// The text "/".
inline constexpr const char* PathSeparator = "/";

}  // namespace toolkit
