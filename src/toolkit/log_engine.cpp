#include "toolkit/log_engine.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <set>

#include "toolkit/date_format.h"

namespace toolkit {

namespace {

// Lines are written at the latest this long after the oldest of them was handed over.
constexpr std::chrono::milliseconds kFlushInterval{100};
// The writer writes at once when this much is waiting.
constexpr size_t kBatchBytes = 256 * 1024;
// Beyond this much waiting, callers wait for room.
constexpr size_t kQueueLimit = 8 * 1024 * 1024;

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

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

// Write errors are ignored; a descriptor that would block is waited for.
void WriteAll(int fd, const char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return;
      continue;
    }
    if (n <= 0) return;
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

const char* StdOutPrefix(const std::string& type) {
  return type == "ERROR" ? "ERROR " : type == "WARNING" ? "WARNING " : "INFO ";
}

// The current local time and its "YYYY/MM/DD HH:MM:SS " text. The local zone is looked up once per
// second and thread (the lookup takes a process-wide lock).
struct Stamp {
  Time at;
  char text[32];
};
Stamp Now() {
  thread_local int64_t cachedSec = INT64_MIN;
  thread_local Time cachedBase;
  thread_local char cachedText[32];
  thread_local long cachedZone = 0;
  thread_local const char* cachedZoneName = nullptr;
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  int64_t sec = ns / 1000000000, nsec = ns % 1000000000;
  if (nsec < 0) {
    --sec;
    nsec += 1000000000;
  }
  // A tzset() after a change of TZ changes these; the cached second is then looked up again.
  const long zone = ::timezone;
  const char* zoneName = ::tzname[0];
  if (sec != cachedSec || zone != cachedZone || zoneName != cachedZoneName) {
    cachedZone = zone;
    cachedZoneName = zoneName;
    cachedBase = Time::Unix(sec).Local();
    CivilTime c = cachedBase.Civil();
    std::snprintf(cachedText, sizeof cachedText, "%04d/%02d/%02d %02d:%02d:%02d ", c.year, c.month, c.day, c.hour,
                  c.minute, c.second);
    cachedSec = sec;
  }
  Stamp s;
  s.at = cachedBase.Add(Duration{nsec});
  std::memcpy(s.text, cachedText, sizeof s.text);
  return s;
}

// Engines alive, flushed when the process ends through exit or a return from main.
std::mutex& LiveMu() {
  static auto* mu = new std::mutex;
  return *mu;
}
std::set<LogEngine*>& Live() {
  static auto* live = new std::set<LogEngine*>;
  return *live;
}
void FlushLiveEngines() {
  std::lock_guard<std::mutex> lk(LiveMu());
  for (LogEngine* e : Live()) e->Flush();
}

bool IsC1(unsigned char lead, unsigned char next) { return lead == 0xC2 && next >= 0x80 && next <= 0x9F; }

}  // namespace

std::string EscapeLogText(std::string_view text) {
  size_t i = 0;
  for (; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F || (i + 1 < text.size() && IsC1(c, static_cast<unsigned char>(text[i + 1])))) break;
  }
  if (i == text.size()) return std::string(text);
  static const char kHex[] = "0123456789abcdef";
  std::string out(text.substr(0, i));
  out.reserve(text.size() + 8);
  for (; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (i + 1 < text.size() && IsC1(c, static_cast<unsigned char>(text[i + 1]))) {
      unsigned char n = static_cast<unsigned char>(text[++i]);
      out += "\\u00";
      out += kHex[n >> 4];
      out += kHex[n & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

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
  return {engine, Error()};
}

std::string LogEngine::FormatLogMessage(std::string_view pattern, std::initializer_list<Value> args) {
  return SprintfValuesMapped(pattern, args, [](std::string_view piece) { return EscapeLogText(piece); });
}

LogEngine::LogEngine() {
  static std::once_flag atExit;
  std::call_once(atExit, [] { std::atexit(FlushLiveEngines); });
  std::lock_guard<std::mutex> lk(LiveMu());
  Live().insert(this);
}

LogEngine::~LogEngine() {
  {
    std::lock_guard<std::mutex> lk(LiveMu());
    Live().erase(this);
  }
  Close();
}

LogEngine::Line LogEngine::NewLine(const std::string& type, const std::string& msg) {
  Stamp now = Now();
  Line line;
  line.type = type;
  line.body.reserve(20 + msg.size() + 1);
  line.body.append(now.text);
  line.body += msg;
  line.body += '\n';
  line.at = now.at;
  line.toStdOut = LogToStdOut;
  line.toFile = LogToFile;
  return line;
}

toolkit::Error LogEngine::AddLog(const std::string& msg, const std::string& logtype) {
  const std::string type = Upper(logtype);
  std::vector<LogHook> hooks = HooksFor(type);

  if (LogToStdOut || LogToFile) Hand(NewLine(type, msg), type == "ERROR" || type == "FATAL" || !hooks.empty());

  if (!hooks.empty()) {
    try {
      std::thread([hooks = std::move(hooks), type, msg] { RunHooks(hooks, type, msg); }).detach();
    } catch (const std::exception&) {
      // No thread to spare: the hooks miss this line; logging itself never fails.
    }
  }
  return toolkit::Error();
}

toolkit::Error LogEngine::AddBackground(const std::string& msg, const std::string& logtype) {
  const std::string type = Upper(logtype);
  if (type == "ERROR" || type == "FATAL" || !HooksFor(type).empty()) return AddLog(msg, logtype);
  if (!LogToStdOut && !LogToFile) return toolkit::Error();
  Line line = NewLine(type, msg);
  line.toStdOut = !LogToFile;
  Hand(std::move(line), false, true);
  return toolkit::Error();
}

void LogEngine::Hand(Line line, bool urgent, bool background) {
  std::unique_lock<std::mutex> lk(mu_);
  if (closed_) {
    line.toFile = false;
    if (background) line.toStdOut = LogToStdOut;
  }
  if (!line.toStdOut && !line.toFile) return;
  const size_t bytes = line.body.size() * ((line.toStdOut ? 1 : 0) + (line.toFile ? 1 : 0)) + line.type.size() + 8;
  // A full queue makes the caller wait; whoever holds the role is writing it down.
  doneCv_.wait(lk, [&] { return queuedBytes_ < kQueueLimit || !writing_; });
  const uint64_t seq = ++handed_;
  if (queue_.empty()) oldestNs_ = SteadyNs();
  queue_.push_back(std::move(line));
  queuedBytes_ += bytes;
  if (!writing_) {
    writing_ = true;
    // A background line wakes the writer thread with the role; any other caller, or one when there
    // can be no thread, writes its own line now.
    if (background && StartWriterLocked()) {
      writerOwns_ = true;
      writerCv_.notify_one();
      return;
    }
    DrainHere(lk);
    return;
  }
  if (urgent) {
    urgent_ = true;
    writerCv_.notify_one();
    doneCv_.wait(lk, [&] { return written_ >= seq; });
  } else if (queuedBytes_ >= kBatchBytes && queuedBytes_ - bytes < kBatchBytes) {
    writerCv_.notify_one();
  }
}

// With the role held: writes what is queued; lines that arrived meanwhile go to the writer thread
// (or, when there is none, are written here too). Releases the role or hands it over.
void LogEngine::DrainHere(std::unique_lock<std::mutex>& lk) {
  while (true) {
    std::vector<Line> batch;
    batch.swap(queue_);
    queuedBytes_ = 0;
    const uint64_t last = handed_;
    doneCv_.notify_all();  // room again
    lk.unlock();
    WriteBatch(batch);
    lk.lock();
    written_ = last;
    doneCv_.notify_all();
    if (queue_.empty()) {
      writing_ = false;
      doneCv_.notify_all();
      return;
    }
    if (StartWriterLocked()) {
      writerOwns_ = true;
      writerCv_.notify_one();
      return;
    }
  }
}

bool LogEngine::StartWriterLocked() {
  if (stopping_) return false;
  if (writer_.joinable()) return true;
  try {
    writer_ = std::thread([this] { WriterLoop(); });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void LogEngine::WriterLoop() {
  std::unique_lock<std::mutex> lk(mu_);
  while (true) {
    writerCv_.wait(lk, [this] { return writerOwns_ || stopping_; });
    if (!writerOwns_) return;  // stopping, and the role is not ours
    while (true) {
      if (queue_.empty()) {
        if (stopping_) break;
        // Idle: keep the role for one interval (lines keep coming under load), then give it back so
        // that a lone line is written by its own caller again.
        if (!writerCv_.wait_for(lk, kFlushInterval, [this] { return !queue_.empty() || stopping_; })) break;
        continue;
      }
      const auto due = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(oldestNs_)) + kFlushInterval;
      writerCv_.wait_until(lk, due, [this] { return urgent_ || stopping_ || queuedBytes_ >= kBatchBytes; });
      urgent_ = false;
      std::vector<Line> batch;
      batch.swap(queue_);
      queuedBytes_ = 0;
      const uint64_t last = handed_;
      doneCv_.notify_all();
      lk.unlock();
      WriteBatch(batch);
      lk.lock();
      written_ = last;
      doneCv_.notify_all();
    }
    writerOwns_ = false;
    writing_ = false;
    doneCv_.notify_all();
    if (stopping_) return;
  }
}

void LogEngine::Flush() {
  std::unique_lock<std::mutex> lk(mu_);
  const uint64_t seq = handed_;
  if (written_ >= seq) return;
  urgent_ = true;
  writerCv_.notify_one();
  doneCv_.wait(lk, [&] { return written_ >= seq; });
}

void LogEngine::Close() {
  std::lock_guard<std::mutex> closing(closeMu_);
  Flush();
  std::thread writer;
  {
    std::lock_guard<std::mutex> lk(mu_);
    closed_ = true;
    stopping_ = true;
    writer = std::move(writer_);
  }
  writerCv_.notify_all();
  if (writer.joinable()) writer.join();
  // Take the role to write what is left and close the files.
  std::unique_lock<std::mutex> lk(mu_);
  doneCv_.wait(lk, [this] { return !writing_; });
  writing_ = true;
  if (!queue_.empty()) {
    DrainHere(lk);  // no writer thread any more: drains everything and releases the role
    doneCv_.wait(lk, [this] { return !writing_; });
    writing_ = true;
  }
  for (auto& [type, f] : files_)
    if (f.fd >= 0) ::close(f.fd);
  files_.clear();
  names_.clear();
  writing_ = false;
  doneCv_.notify_all();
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

const std::string& LogEngine::FileNameFor(const std::string& type, const Time& at) {
  auto& cached = names_[type];
  if (!cached.second.empty() && cached.first == at.UnixSec()) return cached.second;
  std::string name = FileNamePattern;
  if (!UseDateFormat.empty() && name.find("$DATE") != std::string::npos)
    ReplaceAll(name, "$DATE", Date2String(at, UseDateFormat));
  ReplaceAll(name, "$LOGTYPE", type);
  if (!Path.empty()) name = CleanPath(Path + "/" + name);
  cached = {at.UnixSec(), std::move(name)};
  return cached.second;
}

// Opens the file for the type's lines at `path` (closing the one open before); -1 when it cannot be
// opened: the lines are lost, and the next batch tries again.
int LogEngine::FileFor(const std::string& type, const std::string& path, bool* failedThisBatch) {
  OpenFile& f = files_[type];
  if (f.fd >= 0 && f.path == path) return f.fd;
  if (*failedThisBatch && f.path == path) return -1;
  if (f.fd >= 0) ::close(f.fd);
  f.fd = -1;
  f.path = path;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
  if (fd >= 0) {
    ::fchmod(fd, 0640);  // the umask may have taken bits away
  } else if (errno == EEXIST) {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  }
  if (fd < 0) {
    *failedThisBatch = true;
    return -1;
  }
  f.fd = fd;
  return fd;
}

void LogEngine::WriteBatch(std::vector<Line>& batch) {
  // Per type: the file its gathered text goes to, and that text.
  struct Pending {
    int fd = -1;
    std::string text;
    bool failed = false;
  };
  std::map<std::string, Pending> pending;
  std::string out;
  size_t size = 0;
  for (const Line& line : batch) size += line.body.size() + 8;
  out.reserve(size);
  for (const Line& line : batch) {
    if (line.toStdOut) {
      out += StdOutPrefix(line.type);
      out += line.body;
    }
    if (!line.toFile) continue;
    Pending& p = pending[line.type];
    const std::string& path = FileNameFor(line.type, line.at);
    auto open = files_.find(line.type);
    if (open == files_.end() || open->second.fd < 0 || open->second.path != path) {
      // The file changes (first line, a new hour): what was gathered goes to the old one first.
      if (!p.text.empty() && p.fd >= 0) WriteAll(p.fd, p.text.data(), p.text.size());
      p.text.clear();
      p.fd = FileFor(line.type, path, &p.failed);
    } else {
      p.fd = open->second.fd;
    }
    if (p.fd < 0) continue;
    if (p.text.empty()) p.text.reserve(size);
    p.text += line.type;
    p.text += ' ';
    p.text += line.body;
  }
  for (auto& [type, p] : pending)
    if (p.fd >= 0 && !p.text.empty()) WriteAll(p.fd, p.text.data(), p.text.size());
  if (!out.empty()) WriteAll(STDOUT_FILENO, out.data(), out.size());
}

}  // namespace toolkit
