/*
 * Keeps three process-wide settings, a write fault, a clock and an upload limit, and offers the
 * row and text helpers built around them. The setters of ApplicationController fill the slots, and
 * WriteFaultFor, Now and UploadLimit read them. The two functions share one mutex, while the limit
 * is atomic. UpsertRow asks the write fault before it touches the store; RemoveRowsExcept does not
 * ask it.
 */
#include "apps/duv-ev/controllers/applications/app_setup_support.h"

#include <atomic>
#include <cctype>
#include <mutex>

#include "apps/duv-ev/controllers/applications/application_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/cursor.h"
#include "dalven/query.h"

namespace duvev::controllers {

namespace {

// 5 * 1024 * 1024 is 5,242,880 bytes.
constexpr int64_t kDefaultUploadLimit = 5 * 1024 * 1024;

// The lock and the slots are statics inside functions, so each is built on first use and is ready
// even for a call made during static initialisation.
std::mutex& SeamLock() {
  static std::mutex mu;
  return mu;
}
ApplicationController::WriteFault& FaultSlot() {
  static ApplicationController::WriteFault fault;
  return fault;
}
std::function<toolkit::Time()>& ClockSlot() {
  static std::function<toolkit::Time()> clock;
  return clock;
}
std::atomic<int64_t>& LimitSlot() {
  static std::atomic<int64_t> limit{kDefaultUploadLimit};
  return limit;
}

}  // namespace

void ApplicationController::SetWriteFault(WriteFault fault) {
  std::lock_guard<std::mutex> lock(SeamLock());
  FaultSlot() = std::move(fault);
}

void ApplicationController::SetClock(std::function<toolkit::Time()> clock) {
  std::lock_guard<std::mutex> lock(SeamLock());
  ClockSlot() = std::move(clock);
}

// A value below 1 restores the default: 0 gives 5,242,880 bytes, while 1 is taken as a limit of
// one byte.
void ApplicationController::SetUploadLimit(int64_t bytes) { LimitSlot() = bytes < 1 ? kDefaultUploadLimit : bytes; }

int64_t ApplicationController::UploadLimit() { return LimitSlot(); }

namespace appsetup {

toolkit::Error WriteFaultFor(const std::string& collection, const toolkit::Value& record) {
  // The function is copied under the lock and called after its release. Called under the lock, a
  // fault that itself sets a fault or clock would deadlock, as the mutex is not recursive.
  ApplicationController::WriteFault fault;
  {
    std::lock_guard<std::mutex> lock(SeamLock());
    fault = FaultSlot();
  }
  return fault ? fault(collection, record) : toolkit::Error();
}

toolkit::Time Now() {
  std::function<toolkit::Time()> clock;
  {
    std::lock_guard<std::mutex> lock(SeamLock());
    clock = ClockSlot();
  }
  return (clock ? clock() : toolkit::Time::Now()).UTC();
}

toolkit::Error UpsertRow(const dalven::ConnectionPtr& conn, bool pooling, const std::string& collection,
                         const toolkit::Value& id, const toolkit::Value& record) {
  if (auto fault = WriteFaultFor(collection, record)) return fault;
  if (!conn) return toolkit::Error("no connection to write " + collection);
  auto q = conn->NewQuery()
               ->From(collection)
               ->Where(dalven::Eq("_id", id))
               ->SetConfig("pooling", pooling)
               ->SetConfig("multiexec", true)
               ->Save();
  toolkit::Error err = q->Exec(toolkit::M{{"data", record}});
  q->Close();
  return err;
}

toolkit::Error RemoveRowsExcept(const dalven::ConnectionPtr& conn, bool pooling, const std::string& collection,
                                const toolkit::List& keep) {
  if (!conn) return toolkit::Error("no connection to clean " + collection);
  auto q = conn->NewQuery()
               ->From(collection)
               ->Where(dalven::NinList("_id", keep))
               ->SetConfig("pooling", pooling)
               ->SetConfig("multiexec", true)
               ->Delete();
  toolkit::Error err = q->Exec(toolkit::M());
  q->Close();
  return err;
}

std::string Upper(std::string s) {
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string LastElement(const std::string& name) {
  size_t cut = name.find_last_of("/\\");
  // "a/b\c.txt" gives "c.txt", and a name ending in a separator gives the empty text.
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Bytes from 0x80 up pass, so UTF-8 names are accepted.
  for (unsigned char c : name)
    if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace appsetup
}  // namespace duvev::controllers
