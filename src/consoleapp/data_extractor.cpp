/*
 * Watches a data folder with inotify and handles its events one after another on a background
 * thread. An event that finds at least four entries in the folder starts a run, which does its
 * work only while the upload flag in the store is on: it prepares and loads the extracts, then
 * executes six scripts in order against the same database. The flag also gates the updates of the
 * run's process record, and it is cleared before that record is written as failed or completed.
 * Loaders started through the scheduling function stay in a process-wide list.
 */
#include "consoleapp/data_extractor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <system_error>

#include "storelink/store_connection.h"
#include "consoleapp/process_records.h"
#include "consoleapp/program_runner.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "docstore/store.h"
#include "docstore/wire_server.h"
#include "orm/data_context.h"
#include "toolkit/format.h"
#include "toolkit/json.h"
#include "toolkit/print.h"
#include "toolkit/value.h"

namespace consoleapp {

namespace {

using toolkit::Println;
using toolkit::Value;

// In order of execution. The "rb N" prefix is part of the file name and counts from 0, while
// messages count from 1, so "script #1" is the "rb 0" file. The loop in run has its bound of 6
// written out and must change together with this list.
constexpr const char* kScripts[] = {"rb 0 fix_task_program_id.js",
                                    "rb 1 import_data_clarity.js",
                                    "rb 2 import_data_NON_ito.js",
                                    "rb 3 map_lifecycle_to_initiative.js",
                                    "rb 4 populate_all_project_into_collection.js",
                                    "rb 5 populate master task.js"};

constexpr const char* kNoJavaRuntime = "The server has no Java runtime on its PATH: the converter could not run";

// Gives false both when no record matches and when the query or fetch fails, and leaves *out
// untouched then. No order is set, so the filter should identify a single record.
template <class T>
bool FetchOne(const dalven::ConnectionPtr& conn, const dalven::FilterPtr& where, T* out) {
  T rec;
  auto q = conn->NewQuery()->From(rec.TableName())->Where({where})->Take(1);
  auto [cur, err] = q->Cursor();
  if (err || !cur) {
    q->Close();
    return false;
  }
  std::vector<T> rows;
  toolkit::Error ferr = cur->Fetch(&rows, 1, true);
  cur->Close();
  q->Close();
  if (ferr || rows.empty()) return false;
  *out = std::move(rows.front());
  return true;
}

// Because the record is saved whole, setStatus and setProgress first fetch the run's record,
// change their fields and hand everything back.
template <class T>
void Store(const dalven::ConnectionPtr& conn, T& rec) {
  // Saved whole under the record's id.
  (void)orm::New(conn)->Save(rec);
}

// Joins the names of the set bits with "|"; bits without a name here are ignored, so IN_CREATE |
// IN_ISDIR gives just "CREATE".
std::string EventKinds(uint32_t mask) {
  std::string out;
  auto add = [&](uint32_t bit, const char* name) {
    if (mask & bit) out += (out.empty() ? "" : "|") + std::string(name);
  };
  add(IN_CREATE, "CREATE");
  add(IN_MODIFY | IN_CLOSE_WRITE, "WRITE");
  add(IN_DELETE | IN_DELETE_SELF, "REMOVE");
  add(IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF, "RENAME");
  add(IN_ATTRIB, "CHMOD");
  return out;
}


}  // namespace

// Reads "key=value" lines; nothing is trimmed except a trailing carriage return, and a repeated
// key keeps its last value. The map is empty when the file cannot be opened.
std::pair<std::map<std::string, std::string>, toolkit::Error> ReadLoaderConfig(const std::string& path) {
  std::map<std::string, std::string> config;
  std::ifstream in(path, std::ios::binary);
  if (!in) return {config, toolkit::Error("open " + path + ": " + std::strerror(errno))};
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t at = 0;
  while (at < content.size()) {
    size_t nl = content.find('\n', at);
    std::string line = content.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
    at = nl == std::string::npos ? content.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A line is parsed in pieces of 4096 bytes, each on its own. The second half of the condition
    // lets an empty line enter once, and the break below ends it, as p would otherwise not matter
    // to it.
    for (size_t p = 0; p < line.size() || (p == 0 && line.empty()); p += 4096) {
      std::string piece = line.substr(p, 4096);
      size_t eq = piece.find('=');
      if (eq != std::string::npos) {
        // The value ends at a second "=": "a=b=c" stores "b" under "a". A piece without "=" stores
        // nothing.
        size_t second = piece.find('=', eq + 1);
        config[piece.substr(0, eq)] =
            piece.substr(eq + 1, second == std::string::npos ? std::string::npos : second - eq - 1);
      }
      if (line.empty()) break;
    }
  }
  return {config, {}};
}

// Groups rows by the values of the given keys joined with "|": values "A" and "B" give the group
// "A|B". Rows keep their input order within a group, and with no keys they all share the group "".
std::map<std::string, std::vector<toolkit::M>> mapBy(const std::vector<toolkit::M>& data,
                                                     const std::vector<std::string>& keys) {
  std::map<std::string, std::vector<toolkit::M>> out;
  for (const auto& row : data) {
    std::string key;
    for (size_t i = 0; i < keys.size(); ++i) key += (i ? "|" : "") + row.GetString(keys[i]);
    out[key].push_back(row);
  }
  return out;
}

DataExtractor::DataExtractor(std::string dataPath_, std::string execScriptPath_, std::string configPath_,
                             toolkit::Duration delay, std::string appName)
    : app(std::move(appName)),
      dataPath(std::move(dataPath_)),
      execScriptPath(std::move(execScriptPath_)),
      configPath(std::move(configPath_)),
      delayBeforeExecution(delay) {}

// Stop joins the thread first; destroying a std::thread that is still joinable would terminate the
// process.
DataExtractor::~DataExtractor() { Stop(); }

// The old settings are replaced even when reading fails, so after an error the map holds only what
// was read, which is nothing for a file that cannot be opened.
void DataExtractor::ReadConfig() {
  Println("de.configPath", configPath);
  auto [cfg, err] = ReadLoaderConfig(configPath);
  if (err) Println(err.Text());
  config = std::move(cfg);
}

std::pair<dalven::ConnectionPtr, toolkit::Error> DataExtractor::prepareConnection() {
  auto get = [&](const char* k) {
    auto it = config.find(k);
    return it == config.end() ? std::string() : it->second;
  };
  // Printed for the operator, so the password is left out. The timeout shown here is written
  // separately from the one passed below; keep the two equal.
  toolkit::M shown{{"Host", Value(get("host"))},
                   {"Database", Value(get("database"))},
                   {"UserName", Value(get("username"))},
                   {"Settings", Value(toolkit::M{{"timeout", Value(int64_t{10})}})}};
  Println("Connecting to: " + toolkit::Jsonify(Value(shown)));
  return storelink::OpenStoreConnection(get("host"), get("database"), get("username"), get("password"),
                                        toolkit::Duration{10 * toolkit::Duration::Second});
}

// The thread starts last because Watch uses the descriptors and the connection without checking
// them. The watch is added before connecting, so changes made in the meantime wait in the inotify
// queue.
toolkit::Error DataExtractor::Start() {
  ReadConfig();
  inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotify_ < 0) return toolkit::Error(std::string("inotify: ") + std::strerror(errno));
  const uint32_t mask = IN_CREATE | IN_MODIFY | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                        IN_DELETE_SELF | IN_MOVE_SELF;
  if (::inotify_add_watch(inotify_, dataPath.c_str(), mask) < 0) {
    toolkit::Error err(std::string("no such file or directory: ") + dataPath + " (" + std::strerror(errno) + ")");
    ::close(inotify_);
    // Reset so that Stop, which the destructor also calls, does not close the same descriptor
    // number again.
    inotify_ = -1;
    return err;
  }
  auto [c, err] = prepareConnection();
  if (err) {
    ::close(inotify_);
    inotify_ = -1;
    return err;
  }
  conn = c;
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  task_ = std::thread([this] { Watch(); });
  return {};
}

// The eventfd write ends a poll that has no timeout, and the notification is for a thread waiting
// in Sleep. The descriptors are closed only after the join, since the thread reads them until
// then. A repeated call finds nothing left to do.
void DataExtractor::Stop() {
  if (task_.joinable()) {
    stopping_ = true;
    uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
    cv_.notify_all();
    task_.join();
  }
  if (inotify_ >= 0) ::close(inotify_);
  if (wake_ >= 0) ::close(wake_);
  inotify_ = wake_ = -1;
}

int64_t DataExtractor::HandledEvents() const {
  std::lock_guard<std::mutex> lock(mu_);
  return handled_;
}

// The count is the total since the loader was created, not since this call. False means the limit
// passed first.
bool DataExtractor::WaitHandled(int64_t count, toolkit::Duration limit) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::nanoseconds(limit.ns), [&] { return handled_ >= count; });
}

// Waits on the condition variable instead of sleeping so that stopping can cut the delay short;
// wake-ups for other reasons go back to waiting.
void DataExtractor::Sleep(toolkit::Duration d) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait_for(lock, std::chrono::nanoseconds(d.ns), [&] { return stopping_.load(); });
}

void DataExtractor::Watch() {
  if (auto err = getSumOfFiles(conn)) Println(err.Text());
  alignas(struct inotify_event) char buf[16 * 1024];
  while (!stopping_) {
    struct pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno != EINTR) Println("watcher error:", std::strerror(errno));
      continue;
    }
    if (stopping_) break;
    if (!(fds[0].revents & POLLIN)) continue;
    ssize_t n = ::read(inotify_, buf, sizeof buf);
    if (n <= 0) {
      if (n < 0 && errno != EAGAIN && errno != EINTR) Println("watcher error:", std::strerror(errno));
      continue;
    }
    for (char* p = buf; p < buf + n && !stopping_;) {
      auto* ev = reinterpret_cast<struct inotify_event*>(p);
      // Records vary in length because of the name after the header. The step is taken before the
      // checks below, so their continue moves on to the next record.
      p += sizeof(struct inotify_event) + ev->len;
      if (ev->mask & IN_Q_OVERFLOW) {
        Println("watcher error:", "events were lost (queue overflow)");
        continue;
      }
      // The kernel reports here that the watch itself is gone, not a change in the folder. Like an
      // overflow, it is not counted as handled.
      if (ev->mask & IN_IGNORED) continue;
      const std::string path = dataPath + (ev->len ? std::string("/") + ev->name : std::string());
      Println("event", "\"" + path + "\": " + EventKinds(ev->mask));
      std::error_code ec;
      int entries = 0;
      std::filesystem::directory_iterator it(dataPath, ec);
      for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) ++entries;
      // The folder is counted afresh for each event, subfolders included: with three entries
      // nothing runs, and the event that finds a fourth starts a run. The run happens on this
      // thread, so later events queue up meanwhile.
      if (!ec && entries >= 4) {
        if (auto err = run(conn)) Println(err.Text());
      }
      // Counted only after the run has returned, so a caller of WaitHandled sees its results.
      std::lock_guard<std::mutex> lock(mu_);
      ++handled_;
      cv_.notify_all();
    }
  }
}

// A missing flag record or a failed read counts as off.
bool DataExtractor::CheckStatus() {
  FlagModel flag;
  if (!FetchOne(conn, dalven::Eq("name", kUploadFlagName), &flag)) return false;
  return flag.Status;
}

// With upsert off, no flag record is created when none matches. Only an error gives false; the
// number of updated records is not looked at.
bool DataExtractor::ClearFlag() {
  auto q = conn->NewQuery()
               ->From("Flag")
               ->Where({dalven::Eq("name", kUploadFlagName), dalven::Eq("status", true)})
               ->SetConfig(dalven::SettingUpsert, false)
               ->SetConfig(dalven::SettingSingle, true)
               ->Update();
  auto [n, err] = q->ExecOut(toolkit::M{{"data", Value(toolkit::M{{"status", Value(false)}})}});
  q->Close();
  if (err) Println("Error Clearing Flag :", err.Text());
  return !err;
}

// Finds the record by the id setLog remembered. The binary id must be restored before Store, which
// saves under it.
bool DataExtractor::FetchRunRecord(ProcessModel* p) {
  if (!FetchOne(conn, dalven::Eq("ProcessID", processID), p)) return false;
  // The record reads back with its id under the JSON name; ProcessID holds the same id as text.
  return toolkit::ObjectId::FromHex(p->ProcessID, &p->Id);
}

void DataExtractor::setLog() {
  const bool status = CheckStatus();
  Println("Run Status : ", status);
  if (!status) return;
  Println("Add new log process");
  ProcessModel p = NewProcess();
  p.App = app;
  p.ProcessID = p.Id.Hex();
  p.ProcessName = processName;
  p.Progress = 0;
  p.Status = "PROCESSING";
  p.Start_Date = toolkit::Time::NowUTC();
  p.Processed_By = "system";
  Store(conn, p);
  processID = p.ProcessID;
}

// The flag is checked first because a cleared flag means the run is already closed. On "FAIL" it
// is cleared before the record is written, and if clearing fails the record stays as it was.
void DataExtractor::setStatus(const std::string& process_status, const std::string& message) {
  if (!CheckStatus()) return;
  Println("Updating log process status to ", process_status, " | Message : ", message);
  if (process_status == "FAIL" && !ClearFlag()) return;
  ProcessModel p;
  if (!FetchRunRecord(&p)) return;
  p.Status = process_status;
  p.Message = message;
  p.Finish_Date = toolkit::Time::NowUTC();
  Store(conn, p);
}

void DataExtractor::setProgress(double value) {
  if (!CheckStatus()) return;
  Println("Updating log process to ", value);
  // Reaching 100 closes the run: the flag goes off first, so any later update of this run returns
  // at the check above.
  if (value >= 100 && !ClearFlag()) return;
  ProcessModel p;
  if (!FetchRunRecord(&p)) return;
  p.Progress = value;
  if (value >= 100) {
    p.Status = "COMPLETED";
    p.Finish_Date = toolkit::Time::NowUTC();
  }
  Store(conn, p);
}

std::pair<std::string, toolkit::Error> DataExtractor::ScriptAddress(std::shared_ptr<void>* serving) {
  const std::string host = config.count("host") ? config["host"] : "";
  const std::string database = config.count("database") ? config["database"] : "";
  static const std::string kEmbedded = "embedded:";
  if (host.rfind(kEmbedded, 0) != 0) return {host + "/" + database, {}};
  auto [store, err] = docstore::Store::Open(host.substr(kEmbedded.size()));
  if (err) return {"", toolkit::Error(err.Text())};
  auto [server, serr] = docstore::WireServer::Start(store);
  if (serr) return {"", toolkit::Error(serr.Text())};
  // Built before the release below, after which server no longer points to anything.
  const std::string address = "127.0.0.1:" + std::to_string(server->Port()) + "/" + database;
  std::shared_ptr<docstore::WireServer> held(server.release(), [](docstore::WireServer* s) {
    s->Stop();
    delete s;
  });
  *serving = std::shared_ptr<void>(held, held.get());
  return {address, {}};
}

toolkit::Error DataExtractor::run(const dalven::ConnectionPtr& c) {
  if (!CheckStatus()) {
    Sleep(delayBeforeExecution);
    return {};
  }
  // Logged before the delay, so the run already shows as PROCESSING while it waits.
  setLog();
  Sleep(delayBeforeExecution);
  // The converter's failure does not end the run (the extracts may be there as CSV already), but a
  // failed run's message names a converter that could not run at all.
  std::string before;
  if (!ProgramOnPath("java")) before = std::string(kNoJavaRuntime) + "; ";
  (void)preparationFile();
  if (auto err = populate(c)) {
    setStatus("FAIL", before + err.Text());
    return err;
  }
  setProgress(10);
  std::shared_ptr<void> serving;
  auto [address, aerr] = ScriptAddress(&serving);
  if (aerr) {
    setStatus("FAIL", before + "Fail while running script #1");
    return aerr;
  }
  for (int n = 1; n <= 6; ++n) {
    if (auto err = execFile(execScriptPath + "/" + kScripts[n - 1], address)) {
      // The server is stopped before the failure is recorded, as no further script will need it.
      serving.reset();
      const std::string why =
          ProgramOnPath("mongo")
              ? toolkit::SprintfValues("Fail while running script #%v", {Value(n)})
              : toolkit::SprintfValues("The mongo shell is not on the server's PATH: script %v could not run", {Value(n)});
      setStatus("FAIL", before + why);
      return err;
    }
    // Script 1 brings the progress to 2/7, about 28.6, and script 6 to 7/7, exactly 100, which
    // makes setProgress clear the flag and mark the run COMPLETED.
    setProgress(static_cast<double>(n + 1) / 7 * 100);
  }
  return {};
}

namespace {

std::mutex gScheduledMu;
// Holds pointers to the loaders, so an address handed out stays valid as more are added. Access
// needs gScheduledMu.
std::list<std::unique_ptr<DataExtractor>>& Scheduled() {
  static std::list<std::unique_ptr<DataExtractor>> loaders;  // live as long as the process
  return loaders;
}

}  // namespace

// Starting happens outside the lock, so a slow connection does not block lookups. A loader that
// fails to start is destroyed here and never listed.
toolkit::Error ScheduleRun(const std::string& dataPath, const std::string& execScriptPath,
                           const std::string& configPath, toolkit::Duration delayBeforeExecution,
                           const std::string& appName) {
  auto de = std::make_unique<DataExtractor>(dataPath, execScriptPath, configPath, delayBeforeExecution, appName);
  if (auto err = de->Start()) return err;
  std::lock_guard<std::mutex> lock(gScheduledMu);
  Scheduled().push_back(std::move(de));
  return {};
}

// Compares the path text exactly, so "/a" and "/a/" differ, and returns the first match or null.
// The list keeps ownership; the caller must not delete the result.
DataExtractor* ScheduledLoader(const std::string& dataPath) {
  std::lock_guard<std::mutex> lock(gScheduledMu);
  for (const auto& de : Scheduled())
    if (de->dataPath == dataPath) return de.get();
  return nullptr;
}

}  // namespace consoleapp
