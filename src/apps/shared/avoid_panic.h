// The failure guard of the business applications' handlers and base operations: AvoidPanic runs an operation and, when it
// leaves by an exception, reports the failure and gives the operation's empty result (a value-initialised
// T: an empty text, list or map, a zero number, an absent Value) so that the process goes on.
//
// The report: one line on standard output with the local time as "YYYY-MM-dd HH:mm:ss", " >>> " and the
// failure's text (an exception's what(), a thrown toolkit::Error's text or text, "Unknown panic" for
// anything else), the call stack on standard error, and a line of 63 ">" on standard output. Reports of
// concurrent failures never interleave. Thread-safe.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <type_traits>

#include "toolkit/error.h"
#include "toolkit/time.h"

namespace appshared {

// Writes the report of one caught failure.
void ReportPanic(const std::string& text);

// The clock of the report's time line; null restores the system clock. For tests.
void SetPanicClock(std::function<toolkit::Time()> clock);

// The text of the exception being handled (call only inside a catch block).
std::string CurrentPanicText();

template <class F>
auto AvoidPanic(F&& fn) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  try {
    return fn();
  } catch (...) {
    ReportPanic(CurrentPanicText());
  }
  if constexpr (!std::is_void_v<R>) return R{};
}

}  // namespace appshared
