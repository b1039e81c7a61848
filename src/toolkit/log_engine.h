// LogEngine writes typed log lines to standard output, to one file per log type and date, and hands
// each line to the hooks registered for its type.
//
// A line is the prefix, the local date "YYYY/MM/DD", a blank, the local time "HH:MM:SS", a blank, the
// message and a line break. On standard output the prefix is "ERROR ", "WARNING " or "INFO " (every
// other type prints as "INFO "); in a file it is the type and a blank. File names come from
// FileNamePattern, in which "$DATE" is the current local time printed with UseDateFormat (date-format
// tokens; left alone when UseDateFormat is empty) and "$LOGTYPE" the upper-cased type.
//
// Threads: any thread may log at any time; logging never fails. One writer thread owns the log files;
// a caller hands it each line through a rendezvous (the call returns once the writer has taken the
// line, which it does after finishing the previous one), so file lines keep the callers' order. Each
// line runs its type's hooks on a thread of its own, one hook after another; a hook that throws is
// caught there and never ends the process. AddHook may run while other threads log.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/format.h"
#include "toolkit/time.h"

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

  // Prefer NewLog, which also starts the file writer.
  LogEngine() = default;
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
    return AddLog(Sprintf(pattern, args...), "INFO");
  }
  template <class... Args>
  toolkit::Error Warningf(const char* pattern, const Args&... args) {
    return AddLog(Sprintf(pattern, args...), "WARNING");
  }
  template <class... Args>
  toolkit::Error Errorf(const char* pattern, const Args&... args) {
    return AddLog(Sprintf(pattern, args...), "ERROR");
  }

  // Appends fn to the hook list of each type as given (letter case kept: lines look up their
  // upper-cased type); with no types, to "ERROR", "INFO" and "WARNING".
  void AddHook(LogHook fn, const std::vector<std::string>& logtypes = {});

  // Ends the file writer after the line in hand and closes every log file. Later lines still go to
  // standard output and to the hooks. Safe to call more than once.
  void Close();

  // Starts the file writer (NewLog calls this when LogToFile is set).
  void StartFileWriter();

 private:
  std::vector<LogHook> HooksFor(const std::string& type);
  void FileWriterLoop();
  void WriteToFile(const logItem& item);
  std::string FileNameFor(const std::string& logType) const;

  // The rendezvous with the file writer.
  std::mutex closeMu_;
  std::mutex handMu_;       // one caller hands over at a time
  std::mutex slotMu_;
  std::condition_variable slotCv_;
  std::optional<logItem> slot_;
  bool closed_ = false;
  bool writerRunning_ = false;
  std::thread writer_;

  // Owned by the writer thread.
  std::map<std::string, std::string> fileNames_;
  std::map<std::string, int> files_;

  std::mutex hookMu_;
  std::map<std::string, std::vector<LogHook>> hooks_;
};

// Makes an engine and fills its public fields in order; with file logging on, starts its file writer.
// The error is always empty.
std::pair<std::shared_ptr<LogEngine>, Error> NewLog(bool toStdOut, bool toFile, const std::string& path,
                                                    const std::string& fileNamePattern,
                                                    const std::string& dateFormat);

// The lexically cleaned form of a slash-separated path: doubled separators, "." and resolvable ".."
// segments removed; "" becomes ".".
std::string CleanPath(const std::string& path);

// The line as written: prefix, "YYYY/MM/DD HH:MM:SS ", message, line break, for the given local time.
std::string FormatLogLine(const std::string& prefix, const Time& t, const std::string& msg);

}  // namespace toolkit
