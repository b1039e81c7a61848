// Console printers: formatted text on standard output, on Sprintf's formatting (toolkit/format.h).
//
// Every call hands its whole text to the operating system in one write (repeated only when the system
// takes part of it), under one lock of the process, so the lines of concurrent callers never interleave.
// They write to file descriptor 1 directly, after flushing what the C library's stdout still holds.
// A failing write (a closed output) is ignored, as printing to a console is.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "toolkit/format.h"
#include "toolkit/value.h"

namespace toolkit {

// Writes the text to standard output as it is, in one piece.
void PrintText(std::string_view text);

// The values in their default form (%v), separated by one blank.
std::string SprintValues(std::initializer_list<Value> values);

// The format filled with the arguments, no line end added.
template <class... A>
void Printf(std::string_view format, const A&... args) {
  PrintText(SprintfValues(format, {Value(args)...}));
}

// The format filled with the arguments followed by a line end (a format ending in "\n" leaves an empty
// line).
template <class... A>
void Printfn(std::string_view format, const A&... args) {
  PrintText(SprintfValues(format, {Value(args)...}) + "\n");
}

// The values in their default form separated by one blank, then a line end; a list prints in brackets
// with its elements separated by blanks. Without values it prints a line end only.
template <class... A>
void Println(const A&... values) {
  PrintText(SprintValues({Value(values)...}) + "\n");
}

}  // namespace toolkit
