// The routes of the initiative workbook import (the upload page, the upload, the log reader), the
// start of each run on a thread of its own and the run's outline.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/initiative_import/import_run.h"
#include "apps/duv-ev/helper/folders.h"
#include "apps/duv-ev/helper/upload.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/upload.h"
#include "toolkit/m.h"
#include "toolkit/random.h"
#include "toolkit/time.h"
#include "toolkit/value.h"
#include "wefta/multipart.h"
#include "wefta/output_type.h"
#include "wefta/report_file.h"
#include "wefta/web_context.h"
#include "xlsx/reader.h"

namespace duvev::controllers {

namespace {

using toolkit::Error;
using toolkit::M;
using toolkit::Value;

// 20 << 20 is 20 * 1,048,576 = 20,971,520 bytes.
constexpr int64_t kDefaultImportWorkbookLimit = 20 << 20;
constexpr size_t kKeptImportLogs = 50;
const char* const kImportLogsSession = "importlogs";

// The limit and the clock are atomic because they can be set while requests on other threads read
// them.
std::atomic<int64_t> gImportWorkbookLimit{kDefaultImportWorkbookLimit};
std::atomic<toolkit::Time (*)()> gImportClock{nullptr};

// The log names of the runs still going.
std::mutex gRunningImportsLock;
// Guarded by gRunningImportsLock. A name enters before its thread starts and leaves as the
// thread's last step, which is what lets ImportLog tell a finished log from a growing one.
std::set<std::string> gRunningImports;

void MarkImportRunning(const std::string& name, bool running) {
  std::lock_guard<std::mutex> lock(gRunningImportsLock);
  if (running) {
    gRunningImports.insert(name);
  } else {
    gRunningImports.erase(name);
  }
}

bool IsImportRunning(const std::string& name) {
  std::lock_guard<std::mutex> lock(gRunningImportsLock);
  return gRunningImports.count(name) > 0;
}

// "2018_03_05_143015" of the local time.
std::string ImportLogStamp() {
  // Without a clock set, the real time is used; a set clock makes the log names predictable.
  auto clock = gImportClock.load();
  toolkit::Time now = clock ? clock() : toolkit::Time::Now();
  toolkit::CivilTime c = now.Civil();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d_%02d_%02d_%02d%02d%02d", c.year, c.month, c.day, c.hour, c.minute, c.second);
  return buf;
}

// The id becomes part of the table name in readFileImport, so its form is checked character by
// character. Upper-case digits are refused: "5A..." fails where "5a..." passes.
bool IsImportAppID(const std::string& id) {
  if (id.size() != 24) return false;
  for (char ch : id)
    if (!((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'))) return false;
  return true;
}

// ImportLog appends the name to the upload folder, so a name must not contain a separator or be a
// dot entry that leads elsewhere. The zero character is refused because a C path would end at it.
bool IsPlainImportLogName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

// The content of one uploaded file, from memory or from the parser's temporary file.
class ImportUploadSource : public appshared::UploadSource {
 public:
  // Keeps a reference, not a copy, so the file header must outlive the source; in ProcessImport
  // the form does.
  explicit ImportUploadSource(const wefta::FileHeader& file) : file_(file) {}
  ~ImportUploadSource() override {
    if (fd_ >= 0) ::close(fd_);
  }
  // Hands out the content piece by piece and reports the end as 0 bytes without an error. The file
  // is opened, or the memory content fetched, on the first call, so a failure shows up there as an
  // error.
  std::pair<size_t, Error> Read(char* buf, size_t n) override {
    if (file_.OnDisk()) {
      if (fd_ < 0) {
        fd_ = ::open(file_.DiskPath().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return {0, Error(std::string("the uploaded workbook cannot be read: ") + std::strerror(errno))};
      }
      ssize_t r;
      do {
        r = ::read(fd_, buf, n);
      } while (r < 0 && errno == EINTR);
      if (r < 0) return {0, Error(std::string("the uploaded workbook cannot be read: ") + std::strerror(errno))};
      return {static_cast<size_t>(r), Error()};
    }
    if (!loaded_) {
      auto [content, err] = file_.Content();
      if (err) return {0, err};
      memory_ = std::move(content);
      loaded_ = true;
    }
    // The offset never passes the size, so the subtraction cannot wrap. With 10 bytes and a buffer
    // of 8 the calls return 8, 2 and then 0.
    size_t take = std::min(n, memory_.size() - offset_);
    std::memcpy(buf, memory_.data() + offset_, take);
    offset_ += take;
    return {take, Error()};
  }

 private:
  const wefta::FileHeader& file_;
  int fd_ = -1;
  bool loaded_ = false;
  std::string memory_;
  size_t offset_ = 0;
};

// Entries that are not strings are left out, and a session without the key is expected to give no
// names.
std::vector<std::string> SessionImportLogs(wefta::WebContext& k) {
  std::vector<std::string> names;
  for (const auto& v : k.Session(kImportLogsSession).Items())
    if (v.IsString()) names.push_back(v.Str());
  return names;
}

}  // namespace

void InitiativeController::SetImportWorkbookLimit(int64_t bytes) {
  // Zero or a negative number restores the default instead of refusing every upload.
  gImportWorkbookLimit = bytes > 0 ? bytes : kDefaultImportWorkbookLimit;
}
int64_t InitiativeController::ImportWorkbookLimit() { return gImportWorkbookLimit.load(); }
void InitiativeController::SetImportClock(toolkit::Time (*now)()) { gImportClock = now; }

namespace {

// Whether the file name ends in ".xlsx", in any letter case.
bool HasWorkbookExtension(const std::string& name) {
  static const std::string ext = ".xlsx";
  // A name that is nothing but the extension is refused too, and the test keeps the index below
  // from running under zero.
  if (name.size() <= ext.size()) return false;
  for (size_t i = 0; i < ext.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - ext.size() + i])) != ext[i]) return false;
  return true;
}

}  // namespace

// Answers the upload page together with the application id opened from the page key. Without a
// usable key the id is empty, and ProcessImport would refuse an upload that carries it.
Value InitiativeController::Import(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputTemplate;
    k.Config.ViewName = "modules/scorecardinitiative/import.html";
    // The page sends its application's id with the upload.
    const std::string appID = Base->Open(Base->PageKey(k).value_or("")).first;
    return appshared::OkResult(Value(M{{"Output", "Data"}, {"AppID", appID}}));
  });
}

// Checks the request first, then each file, and starts one run per accepted workbook. The answer
// names the log of the last run started and does not wait for the import, which the page follows
// through ImportLog.
Value InitiativeController::ProcessImport(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    wefta::MultipartResult form = k.GetPayloadMultipart();
    std::string appID;
    if (auto it = form.Values.find("AppID"); it != form.Values.end() && !it->second.empty()) appID = it->second.front();
    if (!IsImportAppID(appID)) return appshared::NokResult("AppID must be the 24 lower-case hexadecimal digits of an application");
    const std::string keyApp = Base->Open(Base->PageKey(k).value_or("")).first;
    if (keyApp.empty()) return appshared::NokResult("The request carries no page key of an application");
    // The id in the form must agree with the one in the page key, so an upload cannot name a
    // different application from the page it came from. The right to create or update is asked for
    // only after that, and before any file is stored.
    if (keyApp != appID) return appshared::NokResult("AppID is not the application of this page");
    auto gate = Base->RequireRight(k, "INITIATIVE", std::vector<Right>{Right::Create, Right::Update}, GateAnswer::Result);
    if (!gate) return gate.Answer;

    const std::string folder = Base->UploadPath + "/tmp";
    std::string last;
    std::vector<std::string> logs = SessionImportLogs(k);
    for (const auto& [field, files] : form.Files) {
      // Only the first file of each form field is taken; empty fields are passed over.
      if (files.empty() || !files.front()) continue;
      const wefta::FileHeader& file = *files.front();
      auto [sent, nerr] = appshared::UploadFileName(file.Filename);
      if (nerr) return appshared::NokResult(Base->UserMessage(nerr.Text()));
      // The size is compared before anything is written, so an oversized workbook leaves no file
      // behind. A file of exactly the limit passes.
      if (file.Size > ImportWorkbookLimit())
        return appshared::NokResult("The workbook " + sent + " is larger than " + std::to_string(ImportWorkbookLimit()) +
                                    " bytes");
      // Only workbooks are imported, told by their name and by their content; anything else is not kept.
      const std::string notAWorkbook = "The file " + sent + " is not an Excel workbook (.xlsx)";
      if (!HasWorkbookExtension(sent)) return appshared::NokResult(notAWorkbook);
      helper::CheckFolder(folder);
      // The random part keeps two uploads of the same file name apart, as each run removes its own
      // copy when it ends.
      const std::string stored = toolkit::RandomString(32) + "-AppLogo-" + sent;
      ImportUploadSource source(file);
      if (auto err = appshared::WriteUploadedFile(source, folder, stored)) return appshared::NokResult(Base->UserMessage(err.Text()));
      // Opening the stored copy is the test of its content, under the same limits that
      // PrepareImportRun uses when it opens the file again. A copy that fails is removed here,
      // since no run will do it.
      if (auto [book, berr] = xlsx::Reader::Open(folder + "/" + stored, duvev::helper::UploadReadLimits()); berr) {
        std::remove((folder + "/" + stored).c_str());
        return appshared::NokResult(notAWorkbook);
      }
      last = readFileImport(folder + "/" + stored, appID);
      if (!last.empty()) logs.push_back(last);
    }
    // The oldest names go first: of 53 names the first 3 are dropped. Their log files stay, but
    // ImportLog no longer answers for them in this session.
    if (logs.size() > kKeptImportLogs) logs.erase(logs.begin(), logs.end() - kKeptImportLogs);
    if (!last.empty()) k.SetSession(kImportLogsSession, Value(logs));
    return appshared::OkResult(Value(M{{"LogFileURL", last}}));
  });
}

// Returns the whole text of a log on each call, with Done telling whether the run has left
// gRunningImports. Only names kept in the session by ProcessImport are answered.
Value InitiativeController::ImportLog(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    const std::string name = k.Query("name");
    bool ours = false;
    if (IsPlainImportLogName(name))
      for (const auto& n : SessionImportLogs(k)) ours = ours || n == name;
    if (!ours) return appshared::NokResult("No import of this session has the log " + name);
    std::ifstream in(Base->UploadPath + "/" + name, std::ios::binary);
    if (!in) return appshared::NokResult("The log " + name + " cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    return appshared::OkResult(Value(M{{"Name", name}, {"Text", text.str()}, {"Done", !IsImportRunning(name)}}));
  });
}

// Prepares the run and its log, starts the thread and returns the log's name at once. If the log
// cannot be created or opened the name is empty, yet the import still runs with -1 as its
// descriptor.
std::string InitiativeController::readFileImport(const std::string& path, const std::string& appID) {
  auto run = std::make_shared<ImportRun>();
  run->AppID = appID;
  run->WorkbookPath = path;
  run->InitiativeTable = "tb_" + appID + "_Initiative";
  int fd = -1;
  std::string name;
  auto [file, err] = wefta::CreateReportFile(Base->UploadPath, "Import_Initiative_" + ImportLogStamp() + ".log");
  if (!err) fd = ::open(file.Path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (err || fd < 0) {
    printLog(-1, "### Log File Error : " + (err ? err.Text() : std::string(std::strerror(errno))));
  } else {
    name = file.Name;
    printLog(-1, "### Log File :  " + file.Path);
  }
  run->Log = [fd](const std::string& text) { printLog(fd, text); };
  // Marked before the thread starts; otherwise a quick request could find the log not running and
  // take the import for finished.
  if (!name.empty()) MarkImportRunning(name, true);
  // The run is shared with the thread because this function returns first. The thread also uses
  // the controller through `this`, which therefore has to outlive it.
  std::thread([this, run, fd, name] {
    RunImport(*run);
    // The upload is the run's own copy: it goes when the run ends, however it ended.
    run->Book = xlsx::Reader();
    std::remove(run->WorkbookPath.c_str());
    if (fd >= 0) ::close(fd);
    // Comes last, after the final lines are written and the descriptor is closed, so a run is not
    // shown as done while it still works.
    if (!name.empty()) MarkImportRunning(name, false);
  }).detach();
  return name;
}

// Runs the stages in order: prepare, read the sheets, save. Failures become log lines here,
// because an exception that left the thread's function would end the whole process. Since saving
// starts only after all reading, a failure while reading stores nothing.
void InitiativeController::RunImport(ImportRun& run) {
  try {
    if (auto err = PrepareImportRun(*this, run)) {
      run.Line("--- Import stopped : " + err.Text());
    } else {
      // A connection already set in the run is kept. Failing to open one does not stop the import;
      // AclConn then stays null.
      if (!run.AclConn) {
        auto [acl, aerr] = Base->PrepareConnectionAcl();
        if (!aerr) run.AclConn = acl;
      }
      // Holds pointers to the run's two connections, and its scope ends before they are closed
      // below, also when an exception is thrown.
      ImportLookupConnections shared(&run.Conn, &run.AclConn);
      ReadImportSheets(*this, run);
      SaveImportedInitiatives(*this, run);
    }
  } catch (const ImportRunFailure& f) {
    run.Line(std::string("--- Import stopped : ") + f.what());
  } catch (...) {
    const std::string text = appshared::CurrentPanicText();
    run.Line("--- Import stopped by a failure : " + text);
    appshared::ReportPanic(text);
  }
  // Either connection may be null here, for example when the workbook could not be opened and
  // PrepareImportRun returned before connecting.
  if (run.Conn) run.Conn->Close();
  if (run.AclConn) run.AclConn->Close();
  run.Conn.reset();
  run.AclConn.reset();
}

}  // namespace duvev::controllers
