// The access control's progress lines on standard output: the operands' default text forms joined by
// one blank, one line per call, with the control characters of each operand's text escaped as the log
// engine escapes them (a login id with a line break cannot print a line of its own). Lines of
// concurrent calls never interleave. Never given a password.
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
