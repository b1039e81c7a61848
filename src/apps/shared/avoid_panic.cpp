/*
 * Turns a caught exception into text and prints it with a time and a call stack. AvoidPanic calls
 * CurrentPanicText inside its catch block and hands the text to ReportPanic, which reads the
 * replaceable clock under one mutex and prints under another.
 */
#include "apps/shared/avoid_panic.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "toolkit/date_format.h"

namespace appshared {

namespace {

std::mutex& ClockMutex() {
  static std::mutex mu;
  return mu;
}

std::function<toolkit::Time()>& Clock() {
  static std::function<toolkit::Time()> clock;
  return clock;
}

toolkit::Time Now() {
  std::lock_guard lock(ClockMutex());
  // The clock runs with the mutex held, so it must not call SetPanicClock.
  return Clock() ? Clock()() : toolkit::Time::Now();
}

}  // namespace

void SetPanicClock(std::function<toolkit::Time()> clock) {
  std::lock_guard lock(ClockMutex());
  Clock() = std::move(clock);
}

std::string CurrentPanicText() {
  try {
    // Rethrows the exception in flight to sort it by type; with none being handled this would end
    // the process.
    throw;
  } catch (const toolkit::Error& e) {
    return e ? e.Text() : "Unknown panic";
  } catch (const std::exception& e) {
    return e.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? std::string(s) : std::string("Unknown panic");
  } catch (...) {
    return "Unknown panic";
  }
}

void ReportPanic(const std::string& text) {
  static std::mutex mu;
  std::string line = toolkit::Date2String(Now().Local(), "YYYY-MM-dd HH:mm:ss") + " >>> " + text + "\n";
  void* frames[64];
  // Called from a catch block, this sees the stack after unwinding, so the throwing frames are
  // gone.
  int n = ::backtrace(frames, 64);
  std::lock_guard lock(mu);
  std::fwrite(line.data(), 1, line.size(), stdout);
  // backtrace_symbols_fd writes straight to the descriptor, past stdio's buffers, so both streams
  // are flushed first to keep the order.
  std::fflush(stdout);
  std::fflush(stderr);
  ::backtrace_symbols_fd(frames, n, STDERR_FILENO);
  std::string rule(63, '>');
  rule += '\n';
  std::fwrite(rule.data(), 1, rule.size(), stdout);
  std::fflush(stdout);
}

}  // namespace appshared
