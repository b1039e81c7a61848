// The one-metric workbook upload (UploadMetrics): each upload group's workbook stored in the metric-file
// folder, recorded as a file entry on its metric inside its category, and the metric's rows extracted
// for review (never stored); then the summary re-mapping.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "apps/rud-ev/controllers/scorecard/metric_extraction.h"
#include "apps/rud-ev/controllers/scorecard/scorecard_controller.h"
#include "apps/rud-ev/controllers/scorecard/scorecard_structure.h"
#include "apps/rud-ev/helper/helper.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/upload.h"
#include "apps/shared/upload_rows.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "wefta/multipart.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::Value;

// The parts of one upload group as the form sent them (a later part of a key replaces an earlier one).
struct UploadGroup {
  std::string metricId;
  std::string date;
  int id = 0;
  std::vector<std::shared_ptr<wefta::FileHeader>> files;
  // Set once the files are stored: the names of the last one.
  std::string storedName, sentName;
};

// Splits a part name "key[group]"; false when it lacks "[" or a "]" after it.
bool SplitPartName(const std::string& name, std::string* key, std::string* group) {
  const size_t open = name.find('[');
  if (open == std::string::npos) return false;
  const size_t close = name.find(']', open + 1);
  if (close == std::string::npos) return false;
  *key = name.substr(0, open);
  *group = name.substr(open + 1, close - open - 1);
  return true;
}

std::map<std::string, UploadGroup> UploadGroupsOf(const wefta::MultipartResult& form) {
  std::map<std::string, UploadGroup> groups;
  std::string key, group;
  for (const auto& [name, values] : form.Values) {
    if (!SplitPartName(name, &key, &group)) continue;
    UploadGroup& g = groups[group];
    if (values.empty()) continue;
    if (key == "metric-id") {
      g.metricId = values.back();
    } else if (key == "date") {
      g.date = values.back();
    } else if (key == "id") {
      g.id = static_cast<int>(toolkit::ToInt(Value(values.back()), "RoundAuto"));
    }
  }
  for (const auto& [name, files] : form.Files) {
    if (!SplitPartName(name, &key, &group)) continue;
    UploadGroup& g = groups[group];
    if (key == "file")
      for (const auto& f : files)
        if (f) g.files.push_back(f);
  }
  return groups;
}

std::string SessionUploader(const BaseController& base, wefta::WebContext& k) {
  std::string user = base.GetCurrentUsername(k);
  return user.empty() ? std::string("admin") : user;
}

// Stores the file under a new random name in the folder (a name already taken is drawn again).
std::pair<std::string, toolkit::Error> StoreGroupFile(const wefta::FileHeader& file, const std::string& folder) {
  toolkit::Error err;
  std::string name;
  for (int attempt = 0; attempt < 4; ++attempt) {
    name = MetricUploadStoredName();
    err = appshared::WriteFormFileExclusive(file, folder, name);
    if (!appshared::IsUploadNameTaken(err)) break;
  }
  if (err) return {std::string(), err};
  return {name, {}};
}

}  // namespace

std::pair<std::vector<rudev::BusinessMetricsDataModel>, toolkit::Error> ScorecardController::ExtractMetrics(
    wefta::WebContext& k, const std::string& metricId, const std::string& metricType, const std::string& storedName) {
  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr || !conn) return {{}, cerr ? cerr : toolkit::Error("No connection")};
  appshared::ConnectionCloser closer(conn);
  scorecard::MetricExtraction in;
  in.folder = scorecard::OneMetricFileFolder();
  in.user = SessionUploader(*Base, k);
  in.metricId = metricId;
  in.metricType = metricType;
  in.storedName = storedName;
  return scorecard::ExtractMetricRows(conn, in);
}

toolkit::Value ScorecardController::UploadMetrics(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, scorecard::kScorecardRight, Right::Upload);
    if (!gate) return gate.Answer;
    const std::string folder = scorecard::OneMetricFileFolder();

    // The whole form is read before anything is stored: a body that breaks off stores nothing.
    wefta::MultipartResult form = k.GetPayloadMultipart();
    if (form.Err) return Value(Base->ErrorResultInfo(form.Err.Text()));
    std::map<std::string, UploadGroup> groups = UploadGroupsOf(form);
    const int64_t cap = rudev::helper::UploadMaxBytes();
    for (const auto& [name, g] : groups)
      for (const auto& f : g.files)
        if (f->Size > cap)
          return Value(Base->ErrorResultInfo("The uploaded file " + f->Filename + " is larger than the limit of " +
                                             std::to_string(cap) + " bytes"));

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    std::vector<rudev::BusinessDriverL1Model> categories;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("BusinessDriverL1"), &categories))
      return Value(Base->ErrorResultInfo(err.Text()));
    auto categoryOf = [&](int id) {
      for (const auto& c : categories)
        if (c.Id == id) return true;
      return false;
    };
    // Every upload that will be recorded has a period of year and month before anything is stored.
    for (const auto& [name, g] : groups) {
      int year = 0, month = 0;
      if (categoryOf(g.id) && !scorecard::ReadUploadPeriod(g.date, &year, &month))
        return Value(Base->ErrorResultInfo("The period \"" + g.date + "\" of upload " + name +
                                           " is not a year and month of six digits (such as 201703)"));
    }

    if (!groups.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
    }
    for (auto& [name, g] : groups)
      for (const auto& f : g.files) {
        auto [stored, err] = StoreGroupFile(*f, folder);
        if (err) {
          Base->WriteLog(Value("One-metric upload: " + err.Text()));
          return Value(Base->ErrorResultInfo("The workbook could not be stored: " + err.Text()));
        }
        g.storedName = stored;
        g.sentName = f->Filename;
      }

    const std::string uploader = SessionUploader(*Base, k);
    toolkit::List answer;
    for (const auto& [name, g] : groups) {
      if (!categoryOf(g.id)) continue;  // its file stays, it adds nothing
      toolkit::M fields{{"file", Value(g.storedName)}, {"original-file", Value(g.sentName)}, {"date", Value(g.date)}};
      const rudev::MetricFile entry = appshared::NewMetricFile<rudev::MetricFile>(fields, uploader);
      std::string dataPoint, metricType;
      {
        // The append and the save are one step for every writer of the category.
        auto lock = scorecard::CategoryLock(g.id);
        std::lock_guard<std::mutex> one(*lock);
        rudev::BusinessDriverL1Model category;
        if (auto err = scorecard::ReadCategory(conn, g.id, &category)) return Value(Base->ErrorResultInfo(err.Text()));
        for (auto& m : category.BusinessMetric)
          if (m.Id == g.metricId) {
            dataPoint = m.DataPoint;
            metricType = m.MetricType;
            m.MetricFiles.push_back(entry);
          }
        if (auto err = scorecard::SaveCategory(conn, category)) return Value(Base->ErrorResultInfo(err.Text()));
      }
      auto [merr, element] = appshared::UploadResultStart(entry);
      if (merr) return Value(Base->ErrorResultInfo(merr.Text()));
      auto [rows, xerr] = ExtractMetrics(k, g.metricId, metricType, g.storedName);
      if (xerr) return Value(Base->ErrorResultInfo(xerr.Text()));
      element.Set("MetricsID", Value(g.metricId));
      element.Set("DataList", Value(std::move(rows)));
      element.Set("DataPoint", Value(dataPoint));
      element.Set("MetricType", Value(metricType));
      answer.push_back(Value(std::move(element)));
    }

    appshared::ResultInfo remap = scorecard::ReMappingSummaryBD(*Base, k);
    if (remap.IsError) return Value(std::move(remap));
    return Value(Base->SetResultInfo(false, "", Value(std::move(answer))));
  });
}

}  // namespace rudev::controllers
