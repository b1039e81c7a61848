// The project-portfolio extract upload, the lock flag and the import's progress, history and recovery.
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/clarityupload/clarity_upload_controller.h"
#include "apps/rud-ev/helper/config.h"
#include "apps/rud-ev/helper/helper.h"
#include "apps/shared/folders.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/upload.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/object_id.h"
#include "toolkit/print.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace clarityupload {
// The payload of CheckStatus.
struct RunProgressRequest {
  std::string Id;
};
PXQ_RECORD(controllers, RunProgressRequest, (Id))
}  // namespace clarityupload

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kFlagTable = "Flag";
constexpr const char* kFlagName = "Upload Clarity";
constexpr const char* kRunTable = "Process";
constexpr const char* kRunName = "CLARITY";


std::atomic<int64_t> gUploadPauseNs{2 * toolkit::Duration::Second};

Value Fail(const BaseController& base, const std::string& text) { return Value(base.ErrorResultInfo(text)); }
Value Succeed(const BaseController& base, const Value& data) { return Value(base.SetResultInfo(false, "", data)); }

// An import route: the session gate, JSON output and the right on "RBCONF", answered as a ResultInfo.
template <class F>
Value ImportRoute(const BaseController& base, wefta::WebContext& k, Right right, F&& work) {
  return base.GatedDataRoute(k, kClarityUploadAccess, right, GateAnswer::ResultInfo, std::forward<F>(work));
}

// The flag record "Upload Clarity" through a connection of its own: (record, error).
std::pair<M, toolkit::Error> ReadFlag(const BaseController& base) {
  auto [conn, err] = base.PrepareConnection();
  if (err) return {M::Nil(), err};
  auto [flag, ferr] = appshared::ReadFirst(conn, kFlagTable, {dalven::Eq("name", kFlagName)});
  conn->Close();
  return {flag, ferr};
}

// Sets the flag's status, writing that key alone on the record read.
toolkit::Error SetFlag(const BaseController& base, bool status) {
  auto [flag, err] = ReadFlag(base);
  if (err) return err;
  const dalven::ConnectionPtr conn = base.Ctx ? base.Ctx->Connection : nullptr;
  if (!conn) return toolkit::Error("No connection");
  auto q = conn->NewQuery()->From(kFlagTable)->Where(dalven::Eq("_id", flag.Get("_id")))->Update();
  toolkit::Error uerr = q->Exec(M{{"data", Value(M{{"status", status}})}});
  q->Close();
  return uerr;
}

// The last step of both uploads: the flag raised, an empty list answered.
Value RaiseFlag(const BaseController& base) {
  if (auto err = SetFlag(base, true)) return Fail(base, err.Text());
  return Succeed(base, Value(toolkit::List{}));
}

// "filetotal" as a count: text that is no decimal integer is 0, and so is a count below 1.
int64_t FileTotal(const std::string& text) {
  if (text.empty()) return 0;
  errno = 0;
  char* end = nullptr;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0' || n < 1) return 0;
  return n;
}

}  // namespace

void SetClarityUploadPause(toolkit::Duration pause) { gUploadPauseNs = pause.ns < 0 ? 0 : pause.ns; }

Value ClarityUploadController::UploadDocument(wefta::WebContext& k) {
  return ImportRoute(*Base, k, Right::Upload, [&]() -> Value {
    const M config = helper::ReadConfig();
    toolkit::Println("CHECKING DataExtractorPath from Configuration File");
    if (!config.Has("DataExtractorPath")) return Fail(*Base, kClarityConfigMessage);
    const std::string folder = config.GetString("DataExtractorPath");
    toolkit::Println("Uploading Clarity Files..");
    const int64_t total = FileTotal(k.Form("filetotal"));
    toolkit::Println("Total Files : ", total);
    // What cannot be removed stays; a folder that cannot be opened shows up when the first file fails.
    (void)helper::RemoveContents(folder);
    if (const int64_t ns = gUploadPauseNs.load(); ns > 0) std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
    for (int64_t i = 0; i < total; ++i) {
      auto [err, name] = helper::UploadHandler(k, "FileUpload" + std::to_string(i), folder);
      if (err) {
        toolkit::Println(err.Text());
        return Fail(*Base, kClarityUploadMessage);
      }
    }
    Base->SetLog("Upload Clarity Success [" + std::to_string(total) + "]");
    return RaiseFlag(*Base);
  });
}

Value ClarityUploadController::UploadDocumentOLD(wefta::WebContext& k) {
  return ImportRoute(*Base, k, Right::Upload, [&]() -> Value {
    const M config = helper::ReadConfig();
    const std::string folder = config.Has("DataExtractorPath")
                                   ? config.GetString("DataExtractorPath")
                                   : appshared::JoinFolder({"apps", "rud-ev", "clarityFiles"});
    auto [err, stored] = appshared::StoreEveryFormFile(k, folder, helper::UploadMaxBytes());
    if (err) return Fail(*Base, err.Text());
    return RaiseFlag(*Base);
  });
}

Value ClarityUploadController::CheckUploadStatus(wefta::WebContext& k) {
  return ImportRoute(*Base, k, Right::Read, [&]() -> Value {
    auto [flag, err] = ReadFlag(*Base);
    if (err) return Fail(*Base, err.Text());
    return Succeed(*Base, Value(flag.Get("status").Bool()));
  });
}

Value ClarityUploadController::CheckStatus(wefta::WebContext& k) {
  return ImportRoute(*Base, k, Right::Read, [&]() -> Value {
    clarityupload::RunProgressRequest req;
    if (auto err = k.GetPayload(&req)) return Fail(*Base, err.Text());
    dalven::FilterPtr run = dalven::Eq("Status", "PROCESSING");
    if (!req.Id.empty()) {
      toolkit::ObjectId id;
      if (req.Id.size() != 24 || !toolkit::ObjectId::FromHex(req.Id, &id))
        return Fail(*Base, "The Id " + toolkit::JsonString(Value(req.Id)) + " is not a run id (24 hexadecimal digits)");
      run = dalven::Eq("_id", Value(id));
    }
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Fail(*Base, cerr.Text());
    auto [rows, err] = appshared::ReadAll(
        conn, kRunTable, {dalven::Eq("App", Base->APP_NAME), dalven::Eq("ProcessName", kRunName), run}, {}, {"Progress"});
    conn->Close();
    if (err) return Fail(*Base, err.Text());
    M out;
    if (rows.empty()) {
      out.Set("_id", "");
      out.Set("Progress", 0.0);
    } else {
      const Value id = rows.front().Get("_id");
      out.Set("_id", id.GetSpecial() == toolkit::Special::ObjectId ? id.AsObjectId().Hex() : toolkit::ToString(id));
      out.Set("Progress", toolkit::ToFloat64(rows.front().Get("Progress")));
    }
    return Succeed(*Base, Value(out));
  });
}

Value ClarityUploadController::History(wefta::WebContext& k) {
  return ImportRoute(*Base, k, Right::Read, [&]() -> Value {
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Fail(*Base, cerr.Text());
    auto [rows, err] = appshared::ReadAll(conn, kRunTable, {}, {"-Start_Date"});
    conn->Close();
    if (err) return Fail(*Base, err.Text());
    toolkit::List list;
    list.reserve(rows.size());
    for (auto& r : rows) list.push_back(Value(std::move(r)));
    const int64_t total = static_cast<int64_t>(list.size());
    return Succeed(*Base, Value(M{{"Data", Value(std::move(list))}, {"Total", total}}));
  });
}

Value ClarityUploadController::Unlock(wefta::WebContext& k) {
  return ImportRoute(*Base, k, Right::Update, [&]() -> Value {
    toolkit::Println("Unlocking Upload Clarity Feature");
    if (auto err = SetFlag(*Base, false)) return Fail(*Base, err.Text());
    return Succeed(*Base, Value());
  });
}

Value ClarityUploadController::ClearHanging(wefta::WebContext& k) {
  return ImportRoute(*Base, k, Right::Update, [&]() -> Value {
    toolkit::Println("Clearing Hanging Clarity Upload Feature");
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return Fail(*Base, "No connection");
    auto q = conn->NewQuery()
                 ->From(kRunTable)
                 ->Where(dalven::Lte("Progress", Value(100.0)), dalven::Ne("Status", "COMPLETED"))
                 ->Delete();
    toolkit::Error err = q->Exec(M());
    q->Close();
    if (err) return Fail(*Base, err.Text());
    return Succeed(*Base, Value());
  });
}

}  // namespace rudev::controllers
