// The Non-ITO routes of the metric upload: the two templates written into the template folder and the
// upload that stores a filled workbook and answers its rows. None of them writes to the database.
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/initiative/initiative_read.h"
#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "apps/rud-ev/controllers/metricupload/nonito_workbook.h"
#include "apps/rud-ev/helper/config.h"
#include "apps/rud-ev/helper/helper.h"
#include "apps/rud-ev/models/masters.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/folders.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/report_names.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/reader.h"
#include "xlsx/workbook.h"

namespace rudev::controllers {

namespace {

using toolkit::Value;

// The two template routes write one file: one at a time, so that neither saves over the other's
// half-built state (each save replaces the file only once it is complete anyway).
std::mutex& NonITOTemplateLock() {
  static std::mutex lock;
  return lock;
}

template <class T>
toolkit::Error ReadMasterNames(const dalven::ConnectionPtr& conn, const char* table, std::vector<std::string>* out) {
  auto [rows, err] = appshared::FetchAll<T>(conn->NewQuery()->From(table));
  if (err) return err;
  for (const T& r : rows) out->push_back(r.Name);
  return {};
}

// The three master lists over a connection of the route's own; the first failing read's error.
std::pair<NonITOMasters, toolkit::Error> ReadNonITOMasters(const BaseController& base) {
  NonITOMasters m;
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return {m, cerr ? cerr : toolkit::Error("No connection")};
  appshared::ConnectionCloser closer(conn);
  if (auto err = ReadMasterNames<BusinessDriverL1Model>(conn, "BusinessDriverL1", &m.Categories)) return {m, err};
  if (auto err = ReadMasterNames<SummaryBusinessDriverModel>(conn, "SummaryBusinessDriver", &m.Drivers)) return {m, err};
  if (auto err = ReadMasterNames<LifeCycleModel>(conn, "MasterLifeCycle", &m.Pillars)) return {m, err};
  return {m, {}};
}

// Builds one of the templates from the masters and saves it under the template folder; "" on success,
// otherwise the text the answer shows.
std::string WriteNonITOTemplate(BaseController& base, wefta::WebContext& k,
                                toolkit::Error (*build)(xlsx::Workbook&, const NonITOMasters&)) {
  if (base.TemplatePath.empty()) return "The template folder is not configured";
  auto [masters, merr] = ReadNonITOMasters(base);
  if (merr) {
    base.WriteLog(Value("Non-ITO template: " + merr.Text()));
    return "The master lists for the guide sheet could not be read";
  }
  xlsx::Workbook book;
  if (auto err = build(book, masters)) return err.Text();
  std::lock_guard<std::mutex> hold(NonITOTemplateLock());
  rudev::helper::CheckFolder(base.TemplatePath);
  if (auto err = appshared::SaveReportReplacing(book, base.TemplatePath, kNonITOTemplateName, base.GetCurrentUsername(k))) {
    base.WriteLog(Value("Non-ITO template: " + err.Text()));
    return "The template could not be saved in the template folder";
  }
  return "";
}

// The Non-ITO folder: "NonITOFilePath" of the configuration as it reads now; absent, the working
// folder's apps/rud-ev/nonito; empty, the working folder itself.
std::string NonITOFolder() {
  const toolkit::M config = rudev::helper::ReadConfig();
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (!config.Has("NonITOFilePath")) return (cwd / "apps" / "rud-ev" / "nonito").string();
  const std::string configured = config.GetString("NonITOFilePath");
  if (configured.empty()) return cwd.string();
  // A relative folder lies below the working folder; the session notes the full path.
  std::string folder = (cwd / configured).lexically_normal().string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

toolkit::Value MetricUploadController::DownloadNonITOTemplate(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // The template file is rewritten for everyone who fetches it: only an uploader of Non-ITO files does.
    auto gate = Base->RequireRight(k, kNonITOAccessID, Right::Upload);
    if (!gate) return gate.Answer;
    if (std::string err = WriteNonITOTemplate(*Base, k, &BuildNonITOTemplate); !err.empty())
      return Value(Base->ErrorResultInfo(err));
    toolkit::M data;
    data.Set("Path", Value(Base->GetStringAfter(Base->TemplatePath, "/assets/")));
    data.Set("FileName", Value(std::string(kNonITOTemplateName)));
    return Value(Base->SetResultInfo(false, "", Value(std::move(data))));
  });
}

toolkit::Value MetricUploadController::DownloadNonITOTemplateOld(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // The template file is rewritten for everyone who fetches it: only an uploader of Non-ITO files does.
    auto gate = Base->RequireRight(k, kNonITOAccessID, Right::Upload);
    if (!gate) return gate.Answer;
    if (std::string err = WriteNonITOTemplate(*Base, k, &BuildNonITOTemplateOld); !err.empty())
      return Value(Base->ErrorResultInfo(err));
    return Value(Base->SetResultInfo(false, "", Value(std::string(kNonITOTemplateName))));
  });
}

toolkit::Value MetricUploadController::UploadNonITO(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kNonITOAccessID, Right::Upload);
    if (!gate) return gate.Answer;
    const std::string folder = NonITOFolder();
    appshared::CheckFolder(folder);
    appshared::MetricUploadForm rules{folder, rudev::helper::UploadMaxBytes(), {}};
    rules.FilePart = "data-file";
    rules.EveryFilePart = true;
    auto [ferr, fields] = appshared::ReadMetricUploadForm(k, rules);
    if (ferr) {
      Base->WriteLog(Value("Non-ITO upload: " + ferr.Text()));
      return Value(Base->ErrorResultInfo(ferr.Text()));
    }
    const std::string stored = appshared::UploadFieldText(fields, "file");
    if (stored.empty()) return Value(Base->ErrorResultInfo("No workbook was sent under \"data-file\""));
    const std::string path = folder + "/" + stored;
    // A workbook the reader refuses (past the row cap too) is removed again.
    appshared::OpenedSheet opened =
        appshared::OpenUploadedSheet(folder, stored, rudev::helper::UploadReadLimits(), "The workbook holds no sheet");
    if (!opened.failure.empty()) return Value(Base->ErrorResultInfo(opened.failure));
    const xlsx::SheetView& sheet = opened.sheet;
    // A failed owner read leaves the owners read before it; names without a match get empty ids.
    auto [owners, uerr] = initiative::GetInitiativeOwnerData(*Base);
    if (uerr) Base->WriteLog(Value("Non-ITO upload, owner lookup: " + uerr.Text()));
    const initiative::OwnerLookups lookups = initiative::BuildOwnerLookups(owners);
    toolkit::List rows = ReadNonITORows(sheet, lookups.LoginByKey);
    k.SetSession(kNonITOSessionKey, Value(path));
    return Value(Base->SetResultInfo(false, "", Value(std::move(rows))));
  });
}

}  // namespace rudev::controllers
