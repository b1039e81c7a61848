// The route of the initiative master workbook export: the request, the rights gate, the gathering and
// the writing (master_export_data.cpp, master_export_columns.cpp), the save under a name of its own in
// the download folder and the answer.
#include <atomic>
#include <cctype>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/initiative_master/master_export.h"
#include "apps/duv-ev/controllers/initiative_master/initiative_master_controller.h"
#include "apps/duv-ev/controllers/base/report_names.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "toolkit/json.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace duvev::controllers {

namespace {

// Null means the real time. It is atomic because SetExportClock may run while a request is reading
// it.
std::atomic<toolkit::Time (*)()> gMasterXlsClock{nullptr};
std::mutex gMasterXlsFolderMu;
std::string gMasterXlsFolder;

toolkit::Time MasterXlsNow() {
  // Loaded once into a local, so the pointer that is tested is also the one that is called, even
  // if the clock is replaced in between.
  auto clock = gMasterXlsClock.load();
  return clock ? clock() : toolkit::Time::Now();
}

std::string MasterXlsFolder(const BaseController& base) {
  std::lock_guard<std::mutex> lock(gMasterXlsFolderMu);
  // The text is copied out while the lock is held, so a later SetExportFolder cannot change it
  // under the caller. With no folder set, the controller's download path applies.
  return gMasterXlsFolder.empty() ? base.DownloadPath : gMasterXlsFolder;
}

// An entry of the decoded body in any letter case.
toolkit::Value MasterXlsBodyEntry(const toolkit::M& m, const std::string& key) {
  // An exact match wins over one that differs in letter case. Failing that, the first entry in
  // body order that matches is taken, so "type" or "TYPE" serves for "Type". A missing key gives a
  // nil value.
  if (const toolkit::Value* v = m.Find(key)) return v->Deref();
  for (const auto& e : m.Entries()) {
    // Equal lengths keep the index below within both strings.
    if (e.key.size() != key.size()) continue;
    bool same = true;
    for (size_t i = 0; i < key.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(e.key[i])) == std::tolower(static_cast<unsigned char>(key[i]));
    if (same) return e.value.Deref();
  }
  return toolkit::Value();
}

// Uses the real time, not the replaceable clock, so a fixed export clock does not distort the log.
// 1,500,000 ns prints as "1.500ms".
std::string MasterXlsElapsed(const toolkit::Time& start) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.3fms", static_cast<double>(toolkit::Time::Now().Sub(start).ns) / 1e6);
  return buf;
}

}  // namespace

// Replaces the time used in the file name; null goes back to the real time.
void InitiativeMasterController::SetExportClock(toolkit::Time (*now)()) { gMasterXlsClock = now; }

// An empty folder goes back to the controller's download path.
void InitiativeMasterController::SetExportFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(gMasterXlsFolderMu);
  gMasterXlsFolder = folder;
}

toolkit::Value InitiativeMasterController::GetDataExportXLS(wefta::WebContext& k) {
  const toolkit::Time start = toolkit::Time::Now();
  std::cout << "## [GetDataExportXLS]  : " << start.String() << std::endl;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // The rights are settled before the body is read, so a refused user gets the gate's answer
    // whatever was posted.
    auto gate = Base->RequireRight(k, "INITIATIVE", {Right::Read, Right::Owned}, GateAnswer::Result);
    if (!gate) return gate.Answer;

    toolkit::M body;
    if (toolkit::Error perr = k.GetPayload(&body)) return NokResult(Base->UserMessage(perr.Text()));
    MasterExportScope scope;
    scope.Body = body;
    scope.Key = Base->PageKey(k).value_or("");
    scope.AppID = Base->Open(scope.Key).first;
    toolkit::Value type = MasterXlsBodyEntry(body, "Type");
    // A type that is missing or not a string becomes empty and is refused just below, before any
    // connection is prepared.
    scope.Type = type.IsString() ? type.Str() : std::string();
    if (!IsMasterExportKind(scope.Type))
      return NokResult("Unknown kind of export \"" + scope.Type +
                       "\": UI, MILESTONES, INITIATIVEMILESTONES, METRICS or RISKISSUE");
    double year = 0;
    // The fraction is dropped, so 2020.7 becomes 2020. When GridNumber reports no number, SCYear
    // keeps its default.
    if (GridNumber(MasterXlsBodyEntry(body, "SCYear"), &year)) scope.SCYear = static_cast<int64_t>(year);
    scope.Region = Base->GetCurrentUserRegion(k);
    scope.Country = Base->GetCurrentUserCountry(k);
    scope.Login = Base->GetCurrentUsername(k);
    toolkit::Value fullname = k.Session("fullname");
    scope.FullName = fullname.IsString() ? fullname.Str() : std::string();

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    // Declared before the second connection is prepared, so it already covers the first one if
    // that step fails and returns.
    ConnectionCloser closer(conn);
    auto [acl, aerr] = Base->PrepareConnectionAcl();
    if (aerr) return toolkit::Value(Base->ErrorResultInfo(aerr.Text()));
    ConnectionCloser aclCloser(acl);

    toolkit::M access = Base->GetAccess(k, "INITIATIVE", scope.Key);
    // A nil access record leaves scope.Access at its defaults, and those then go into the scope
    // conditions.
    if (!access.IsNil())
      if (toolkit::Error err = toolkit::MtoStruct(access, &scope.Access))
        return toolkit::Value(Base->ErrorResultInfo(err.Text()));

    MasterExportGathered gathered = GatherMasterExport(*this, conn, acl, scope);
    // Has to come before the Failed test, because a wrong kind also sets Failed but leaves Answer
    // unset.
    if (gathered.WrongKind) return toolkit::Value();
    if (gathered.Failed) return gathered.Answer;

    std::cout << "init excel " << MasterXlsElapsed(start) << std::endl;
    xlsx::Workbook book;
    // The workbook is filled completely before anything is saved, so an error here leaves no file
    // behind.
    if (toolkit::Error err = WriteMasterWorkbook(gathered.Data, scope.Type, book)) return NokResult(Base->UserMessage(err.Text()));
    const std::string name = MasterExportFileName(scope.Type, MasterXlsNow().Local());
    auto [written, serr] = SaveReportExclusive(book, MasterXlsFolder(*Base), name, Base->GetCurrentUsername(k));
    if (serr) {
      std::cout << "Unable to save the workbook " << name << ": " << serr.Text() << std::endl;
      return NokResult(Base->UserMessage(serr.Text()));
    }
    std::cout << "## [GetDataExportXLS] - FINISH  : " << MasterXlsElapsed(start) << std::endl;
    // Answers with the name the save step returned, not the one proposed to it; the client gets
    // this name and not the workbook itself.
    return OkResult(toolkit::Value(written));
  });
}

}  // namespace duvev::controllers
