// The 27-column workbook in the upload history: each upload is recorded, as the one-metric upload of the
// scorecard records its workbook, as a file entry on every key metric its rows name, so that the
// history of the metric upload page lists it.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "apps/rud-ev/controllers/scorecard/scorecard_structure.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/declared_keys.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/text_case.h"
#include "toolkit/time.h"

namespace rudev::controllers {

namespace {

// "Jan" to "Dec" in any case: 1 to 12; 0 for anything else.
int ShortMonthNumber(const std::string& text) {
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  const std::string m = toolkit::LowerText(appshared::TrimBlanks(text));
  for (int i = 0; i < 12; ++i)
    if (m == kMonths[i]) return i + 1;
  return 0;
}

// A row's year and reporting month as one number (202603); 0 when either is not one.
int64_t RowMonthYear(const toolkit::M& row) {
  const std::string year = appshared::TrimBlanks(row.GetString("Year"));
  const int month = ShortMonthNumber(row.GetString("ReportingMonth"));
  if (year.size() != 4 || month == 0 || !std::all_of(year.begin(), year.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoll(year) * 100 + month;
}

}  // namespace

std::map<std::string, int64_t> WorkbookMetricMonths(const toolkit::List& rows) {
  std::map<std::string, int64_t> out;
  for (const toolkit::Value& v : rows) {
    if (!v.IsMap()) continue;
    const toolkit::M& row = v.AsM();
    const std::string metric = appshared::TrimBlanks(row.GetString("Metric"));
    if (metric.empty()) continue;
    int64_t& month = out[metric];
    month = std::max(month, RowMonthYear(row));
  }
  return out;
}

toolkit::Error RecordMetricWorkbook(const BaseController& base, const toolkit::List& rows, const std::string& storedName,
                                    const std::string& sentName, const std::string& uploader) {
  const std::map<std::string, int64_t> months = WorkbookMetricMonths(rows);
  if (months.empty()) return {};
  std::map<std::string, int64_t> byName;  // a key metric named by its name, as the page takes it
  for (const auto& [metric, month] : months) byName[toolkit::LowerText(metric)] = month;
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr) return cerr;
  appshared::ConnectionCloser closer(conn);
  std::vector<rudev::BusinessDriverL1Model> categories;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From("BusinessDriverL1"), &categories)) return err;
  // The month a metric of a category takes: by its code, else by its name; none when the rows name
  // neither.
  auto monthOf = [&](const rudev::BusinessMetric& m, int64_t* month) {
    if (auto it = months.find(m.Id); it != months.end() && !m.Id.empty()) return *month = it->second, true;
    const std::string name = toolkit::LowerText(appshared::TrimBlanks(m.DataPoint));
    if (auto it = byName.find(name); it != byName.end() && !name.empty()) return *month = it->second, true;
    return false;
  };
  // The categories the rows name, locked in id order (every other writer holds one category's lock at a
  // time) and held to the end: the entries go to the store as one unit, so that an upload is listed on
  // all of its key metrics or on none.
  std::set<int> named;
  for (const auto& listed : categories) {
    int64_t month = 0;
    if (std::any_of(listed.BusinessMetric.begin(), listed.BusinessMetric.end(),
                    [&](const rudev::BusinessMetric& m) { return monthOf(m, &month); }))
      named.insert(listed.Id);
  }
  std::vector<std::shared_ptr<std::mutex>> mutexes;
  std::vector<std::unique_lock<std::mutex>> held;
  for (int id : named) {
    mutexes.push_back(scorecard::CategoryLock(id));
    held.emplace_back(*mutexes.back());
  }
  const toolkit::Time now = toolkit::Time::Now();
  std::vector<dalven::UnitWrite> unit;
  for (int id : named) {
    rudev::BusinessDriverL1Model category;
    if (auto err = scorecard::ReadCategory(conn, id, &category)) return err;
    auto [stored, rerr] = appshared::ReadAll(conn, "BusinessDriverL1", {dalven::Eq("_id", id)});
    if (rerr) return rerr;
    int64_t month = 0;
    for (auto& m : category.BusinessMetric)
      if (monthOf(m, &month)) m.MetricFiles.push_back(rudev::MetricFile{storedName, sentName, month, now, uploader});
    auto [doc, derr] = appshared::DocumentWithDeclaredKeys(stored.empty() ? toolkit::M::Nil() : stored.front(),
                                                           toolkit::Value(&category), true);
    if (derr) return derr;
    unit.push_back({dalven::PartSave, "BusinessDriverL1", toolkit::Value(doc), {}});
  }
  if (unit.empty()) return {};
  auto q = conn->NewQuery();
  toolkit::Error err = q->ExecUnit(unit);
  q->Close();
  return err;
}

}  // namespace rudev::controllers
