// LogEngine writes typed log lines to standard output, to one file per log type and date, and hands
// each line to the hooks registered for its type.
//
// A line is the prefix, the local date "YYYY/MM/DD", a blank, the local time "HH:MM:SS", a blank, the
// message and a line break; the date and time are those of the logging call. On standard output the
// prefix is "ERROR ", "WARNING " or "INFO " (every other type prints as "INFO "); in a file it is the
// type and a blank. File names come from FileNamePattern, in which "$DATE" is the line's local time
// printed with UseDateFormat (date-format tokens; left alone when UseDateFormat is empty) and
// "$LOGTYPE" the upper-cased type. A new log file is created with the mode 0640, whatever the umask.
//
// The formatted variants (Infof, Warningf, Errorf) escape the control characters of the text each
// value gives (EscapeLogText), so that a value can never start a line of its own; the pattern's own
// text, and a message handed over whole, are written as they are.
//
// Threads: any thread may log at any time; logging never fails, and a call never waits for another
// caller's line to be written. A call formats its line and appends it to the engine's queue under a
// short lock. When no write is under way the caller writes its own line at once; lines that arrive
// while one is under way are left to the engine's writer thread, which writes whatever has gathered in
// one write per output (standard output, each file), at the latest a flush interval (100 ms) after the
// oldest of them arrived. Every output keeps the order in which the lines were handed over. An ERROR
// or FATAL line, and a line of a type that has hooks, is written (with every line before it) before its
// call returns; so is every line before a Flush, a Close or the end of the process (exit or a return
// from main). A queue holding more than 8 MiB makes callers wait for room: no line is dropped. Each
// line runs its type's hooks on a thread of its own, one hook after another; a hook that throws is
// caught there and never ends the process. AddHook may run while other threads log.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/format.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace toolkit {

// A hook receives the upper-cased log type and the message.
using LogHook = std::function<void(const std::string& logType, const std::string& message)>;

class LogEngine {
 public:
  struct logItem {
    std::string LogType;
    std::string Msg;
  };

  bool LogToStdOut = false;
  bool LogToFile = false;
  std::string Path;
  std::string FileNamePattern;
  std::string UseDateFormat;

  // Prefer NewLog.
  LogEngine();
  ~LogEngine();
  LogEngine(const LogEngine&) = delete;
  LogEngine& operator=(const LogEngine&) = delete;

  // Writes one line of the given type (upper-cased first); always succeeds.
  toolkit::Error AddLog(const std::string& msg, const std::string& logtype);
  toolkit::Error Info(const std::string& msg) { return AddLog(msg, "INFO"); }
  toolkit::Error Warning(const std::string& msg) { return AddLog(msg, "WARNING"); }
  toolkit::Error Error(const std::string& msg) { return AddLog(msg, "ERROR"); }

  template <class... Args>
  toolkit::Error Infof(const char* pattern, const Args&... args) {
    return AddLog(FormatLogMessage(pattern, {Value(args)...}), "INFO");
  }
  template <class... Args>
  toolkit::Error Warningf(const char* pattern, const Args&... args) {
    return AddLog(FormatLogMessage(pattern, {Value(args)...}), "WARNING");
  }
  template <class... Args>
  toolkit::Error Errorf(const char* pattern, const Args&... args) {
    return AddLog(FormatLogMessage(pattern, {Value(args)...}), "ERROR");
  }

  // A line left to the writer thread, never written by its caller (a request's access line: the
  // request goes on at once): to the log files when the engine writes files, otherwise to standard
  // output, never to both. It is on its output at the latest a flush interval later, or at a Flush,
  // a Close or the end of the process. A type with hooks is logged as AddLog logs it.
  toolkit::Error AddBackground(const std::string& msg, const std::string& logtype);

  // Appends fn to the hook list of each type as given (letter case kept: lines look up their
  // upper-cased type); with no types, to "ERROR", "INFO" and "WARNING".
  void AddHook(LogHook fn, const std::vector<std::string>& logtypes = {});

  // Returns once every line handed over before the call is written.
  void Flush();

  // Writes every line handed over, ends the writer thread and closes every log file. Later lines
  // still go to standard output and to the hooks, never to a file. Safe to call more than once.
  void Close();

  // Kept for callers that started the file writer themselves: the writer thread now starts when it is
  // first needed, so this does nothing.
  void StartFileWriter() {}

  // The message of a formatted variant: SprintfValues with every value's text escaped.
  static std::string FormatLogMessage(std::string_view pattern, std::initializer_list<Value> args);

 private:
  struct Line {
    std::string type;  // upper-cased
    std::string body;  // date, time, message and line break
    Time at;           // the time of the call (names the file)
    bool toStdOut = false;
    bool toFile = false;
  };
  struct OpenFile {
    std::string path;
    int fd = -1;
  };

  std::vector<LogHook> HooksFor(const std::string& type);
  // The line of the message for the outputs the engine writes, stamped now.
  Line NewLine(const std::string& type, const std::string& msg);
  void Hand(Line line, bool urgent, bool background = false);
  void WriterLoop();
  bool StartWriterLocked();
  void DrainHere(std::unique_lock<std::mutex>& lk);
  void WriteBatch(std::vector<Line>& batch);
  const std::string& FileNameFor(const std::string& type, const Time& at);
  int FileFor(const std::string& type, const std::string& path, bool* failedThisBatch);

  std::mutex closeMu_;  // one Close at a time

  // The queue and the write role, under mu_. Lines with numbers up to written_ are written; the queue
  // holds those after it. Whoever holds the role (writing_) writes; the queue is empty whenever
  // nobody holds it.
  std::mutex mu_;
  std::condition_variable writerCv_;  // the writer thread waits here
  std::condition_variable doneCv_;    // callers wait here for written_, for the role and for room
  std::vector<Line> queue_;
  size_t queuedBytes_ = 0;
  uint64_t handed_ = 0;
  uint64_t written_ = 0;
  int64_t oldestNs_ = 0;    // steady-clock time the oldest queued line arrived
  bool writing_ = false;    // the write role is held
  bool writerOwns_ = false; // ... by the writer thread
  bool urgent_ = false;     // a caller waits for its line: the writer writes at once
  bool closed_ = false;     // no more file lines
  bool stopping_ = false;   // the writer thread ends once the queue is empty
  std::thread writer_;

  // Owned by whoever holds the write role.
  std::map<std::string, OpenFile> files_;
  std::map<std::string, std::pair<int64_t, std::string>> names_;  // type: (second, file name)

  std::mutex hookMu_;
  std::map<std::string, std::vector<LogHook>> hooks_;
};

// Makes an engine and fills its public fields in order. The error is always empty.
std::pair<std::shared_ptr<LogEngine>, Error> NewLog(bool toStdOut, bool toFile, const std::string& path,
                                                    const std::string& fileNamePattern,
                                                    const std::string& dateFormat);

// The text with every control character written as an escape: "\n", "\r" and "\t" for those, "\xNN"
// for the other bytes below 0x20 and DEL, "\u0080".."\u009F" for the C1 controls in UTF-8. Everything
// else, backslashes included, is kept, so text without control characters is unchanged.
std::string EscapeLogText(std::string_view text);

// The lexically cleaned form of a slash-separated path: doubled separators, "." and resolvable ".."
// segments removed; "" becomes ".".
std::string CleanPath(const std::string& path);

// The line as written: prefix, "YYYY/MM/DD HH:MM:SS ", message, line break, for the given local time.
std::string FormatLogLine(const std::string& prefix, const Time& t, const std::string& msg);

}  // namespace toolkit
