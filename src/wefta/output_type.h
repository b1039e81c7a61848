// OutputType names how the framework writes a handler's result: 1 none, 2 template, 10 HTML (the value's
// text form), 100 JSON, 1000 bytes (the text form, like HTML); 0 means not chosen yet.
#pragma once

#include <cstdint>
#include <string>

namespace wefta {

struct OutputType {
  int64_t value = 0;
  constexpr OutputType() = default;
  constexpr OutputType(int64_t v) : value(v) {}
  constexpr operator int64_t() const { return value; }
  // "None", "Template", "HTML", "JSON", "Byte"; "N/A" for every other value.
  std::string String() const;
};

inline constexpr OutputType OutputNone{1};
inline constexpr OutputType OutputTemplate{2};
inline constexpr OutputType OutputHTML{10};
inline constexpr OutputType OutputJson{100};
inline constexpr OutputType OutputByte{1000};

// The process-wide default: what a route's settings start with, and what the writer uses for a request
// whose output type is still 0. It is 0 until the program sets it (to Template) before routes exist.
OutputType DefaultOutputType();
void SetDefaultOutputType(OutputType t);

}  // namespace wefta
