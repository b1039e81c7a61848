// The access control's progress lines on standard output: the operands' default text forms joined by
// one blank, one line per call, control characters and backslashes of the operands escaped ("\n",
// "\r", "\t", "\\", "\x1b"), so that no value ends the line. Lines of concurrent calls never
// interleave. Never given a password.
#pragma once

#include <initializer_list>

#include "toolkit/value.h"

namespace acl {

void PrintLine(std::initializer_list<toolkit::Value> operands);

template <class... A>
void Println(const A&... operands) {
  PrintLine({toolkit::Value(operands)...});
}

}  // namespace acl
