#include "toolkit/log_engine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>

#include "toolkit/date_format.h"

namespace toolkit {

namespace {

std::string Upper(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

void WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // write errors are ignored
    done += static_cast<size_t>(n);
  }
}

void RunHooks(const std::vector<LogHook>& hooks, const std::string& type, const std::string& msg) {
  for (const auto& hook : hooks) {
    try {
      hook(type, msg);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "log hook for %s failed: %s\n", type.c_str(), e.what());
    } catch (...) {
      std::fprintf(stderr, "log hook for %s failed\n", type.c_str());
    }
  }
}

}  // namespace

std::string FormatLogLine(const std::string& prefix, const Time& t, const std::string& msg) {
  CivilTime c = t.Civil();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d ", c.year, c.month, c.day, c.hour, c.minute,
                c.second);
  std::string line;
  line.reserve(prefix.size() + 20 + msg.size() + 1);
  line += prefix;
  line += buf;
  line += msg;
  line += '\n';
  return line;
}

std::string CleanPath(const std::string& path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string seg = path.substr(i, j - i);
    if (seg.empty() || seg == ".") {
      // skipped
    } else if (seg == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!rooted)
        parts.push_back(seg);
    } else {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string out;
  if (rooted) out.push_back('/');
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out.push_back('/');
    out.append(parts[k]);
  }
  if (out.empty()) out.push_back('.');
  return out;
}

std::pair<std::shared_ptr<LogEngine>, Error> NewLog(bool toStdOut, bool toFile, const std::string& path,
                                                    const std::string& fileNamePattern,
                                                    const std::string& dateFormat) {
  auto engine = std::make_shared<LogEngine>();
  engine->LogToStdOut = toStdOut;
  engine->LogToFile = toFile;
  engine->Path = path;
  engine->FileNamePattern = fileNamePattern;
  engine->UseDateFormat = dateFormat;
  if (toFile) engine->StartFileWriter();
  return {engine, Error()};
}

LogEngine::~LogEngine() { Close(); }

void LogEngine::StartFileWriter() {
  std::lock_guard<std::mutex> lk(slotMu_);
  if (writerRunning_ || closed_) return;
  writerRunning_ = true;
  writer_ = std::thread([this] { FileWriterLoop(); });
}

toolkit::Error LogEngine::AddLog(const std::string& msg, const std::string& logtype) {
  const std::string type = Upper(logtype);

  if (LogToStdOut) {
    const char* prefix = type == "ERROR" ? "ERROR " : type == "WARNING" ? "WARNING " : "INFO ";
    std::string line = FormatLogLine(prefix, Time::Now(), msg);
    std::fwrite(line.data(), 1, line.size(), stdout);  // one call: the line reaches stdout whole
    std::fflush(stdout);
  }

  if (LogToFile) {
    std::lock_guard<std::mutex> hand(handMu_);
    std::unique_lock<std::mutex> lk(slotMu_);
    if (writerRunning_ && !closed_) {
      slot_ = logItem{type, msg};
      slotCv_.notify_all();
      slotCv_.wait(lk, [this] { return !slot_.has_value(); });
    }
  }

  std::vector<LogHook> hooks = HooksFor(type);
  if (!hooks.empty()) {
    try {
      std::thread([hooks = std::move(hooks), type, msg] { RunHooks(hooks, type, msg); }).detach();
    } catch (const std::exception&) {
      // No thread to spare: the hooks miss this line; logging itself never fails.
    }
  }
  return toolkit::Error();
}

std::vector<LogHook> LogEngine::HooksFor(const std::string& type) {
  std::lock_guard<std::mutex> lk(hookMu_);
  auto it = hooks_.find(type);
  if (it == hooks_.end()) return {};
  return std::vector<LogHook>(it->second);
}

void LogEngine::AddHook(LogHook fn, const std::vector<std::string>& logtypes) {
  static const std::vector<std::string> kAll = {"ERROR", "INFO", "WARNING"};
  std::lock_guard<std::mutex> lk(hookMu_);
  for (const auto& t : logtypes.empty() ? kAll : logtypes) hooks_[t].push_back(fn);
}

void LogEngine::Close() {
  std::lock_guard<std::mutex> closing(closeMu_);
  {
    std::lock_guard<std::mutex> lk(slotMu_);
    closed_ = true;
  }
  slotCv_.notify_all();
  if (writer_.joinable()) writer_.join();
  for (auto& [type, fd] : files_) ::close(fd);
  files_.clear();
  fileNames_.clear();
}

void LogEngine::FileWriterLoop() {
  while (true) {
    logItem item;
    {
      std::unique_lock<std::mutex> lk(slotMu_);
      slotCv_.wait(lk, [this] { return slot_.has_value() || closed_; });
      if (!slot_) return;  // closed, nothing in hand
      item = std::move(*slot_);
      slot_.reset();
    }
    slotCv_.notify_all();
    WriteToFile(item);
  }
}

std::string LogEngine::FileNameFor(const std::string& logType) const {
  std::string name = FileNamePattern;
  if (!UseDateFormat.empty() && name.find("$DATE") != std::string::npos)
    ReplaceAll(name, "$DATE", Date2String(Time::Now(), UseDateFormat));
  ReplaceAll(name, "$LOGTYPE", logType);
  if (Path.empty()) return name;
  return CleanPath(Path + "/" + name);
}

void LogEngine::WriteToFile(const logItem& item) {
  const std::string path = FileNameFor(item.LogType);
  auto named = fileNames_.find(item.LogType);
  if (named == fileNames_.end() || named->second != path) {
    auto open = files_.find(item.LogType);
    if (open != files_.end()) {
      ::close(open->second);
      files_.erase(open);
      fileNames_.erase(item.LogType);
    }
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return;  // the line is lost; the next line of this type tries again
    fileNames_[item.LogType] = path;
    files_[item.LogType] = fd;
  }
  WriteAll(files_[item.LogType], FormatLogLine(item.LogType + " ", Time::Now(), item.Msg));
}

}  // namespace toolkit
