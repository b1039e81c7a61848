// SaveBusinessMetrics: the metric definitions of one category, posted whole by the metric editor, with
// one live value row per metric for the posted region or country.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/rud-ev/controllers/scorecard/scorecard_controller.h"
#include "apps/rud-ev/controllers/scorecard/scorecard_structure.h"
#include "apps/rud-ev/models/record_save.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/scorecard_config.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/date_format.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/text_case.h"
#include "toolkit/time.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::Value;

// Replaces a category's metric list with the posted one and writes one value row per posted metric
// for the posted region or country. The request is checked and its place defaulted before a
// connection is opened. Then, under the category's lock, each metric gets its id, periods and kept
// files, and its newest value row is read or a new one built, audited and saved. The category
// itself is saved once, after the loop, so an error in the loop returns with the stored category
// unchanged. The summary re-mapping comes last, with the lock released.
constexpr const char* kValueRows = "BusinessMetricsData";
constexpr const char* kSaveMetricModule = "Dashboard";
constexpr const char* kSaveMetricAction = "Save Business Metric";

struct BusinessMetricsParam {
  std::string Region;
  std::string Country;
  // The category's id, which selects both the lock and the record to read; it stays 0 when the
  // post has none.
  int Id = 0;
  std::vector<rudev::BusinessMetric> BusinessMetric;
};
PXQ_RECORD(controllers, BusinessMetricsParam, (Region)(Country)(Id)(BusinessMetric))

std::string NumberText(double v) { return toolkit::ToString(Value(v)); }

// The newest value row of the metric for the country (and, for a region or the whole bank, its major
// region) into *row; *found tells whether there is one. The read's error.
toolkit::Error NewestValueRow(const dalven::ConnectionPtr& conn, const std::string& bmid, const BusinessMetricsParam& p,
                              rudev::BusinessMetricsDataModel* row, bool* found) {
  dalven::Filters where{dalven::Eq("bmid", bmid), dalven::Eq("country", p.Country)};
  // Equal names mean a region or whole-bank view: Region "GLOBAL" with no country arrives here as
  // "GLOBAL" twice and must match both columns. With Region "Asia" and Country "Kenya" the country
  // alone decides.
  if (p.Region == p.Country) where.push_back(dalven::Eq("majorregion", p.Region));
  std::vector<rudev::BusinessMetricsDataModel> rows;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From(kValueRows)->Where(dalven::And(where))->Order("-period")->Take(1),
                                    &rows))
    return err;
  *found = !rows.empty();
  // Without a match *row is left as the caller passed it, and NewValueRow then fills it.
  if (*found) *row = std::move(rows.front());
  return {};
}

// A new value row of the metric for the posted geography, dated the first day of this month; the
// country master gives a country's code and region.
toolkit::Error NewValueRow(const dalven::ConnectionPtr& conn, const rudev::BusinessMetric& m,
                           const BusinessMetricsParam& p, rudev::BusinessMetricsDataModel* row) {
  const toolkit::Time now = toolkit::Time::NowUTC();
  *row = rudev::NewBusinessMetricsDataModel();
  // The day is dropped, so a save on 17 March 2017 (UTC) dates the row 1 March 2017, and the year
  // is taken from that date.
  row->Period = toolkit::Time::Date(now.Year(), now.Month(), 1);
  row->Year = row->Period.Year();
  row->BusinessName = appshared::kSeedBusinessName;
  row->BMId = m.Id;
  row->BusinessMetric = m.DataPoint;
  row->BusinessMetricDescription = m.Description;
  row->MajorRegion = p.Region;
  // The posted name is the starting value for all three. It stays for a region or the whole bank,
  // and also for a country the master does not list.
  row->Region = row->CountryCode = row->Country = p.Country;
  if (p.Region != p.Country) {
    std::vector<rudev::RegionModel> master;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("Region")->Where(dalven::Eq("Country", p.Country))->Take(1),
                                      &master))
      return err;
    if (!master.empty()) {
      row->CountryCode = master.front().CountryCode;
      row->Region = master.front().Region;
    }
  }
  return {};
}

}  // namespace

toolkit::Value ScorecardController::SaveBusinessMetrics(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    // The refusal is settled before the body is looked at, so a refused caller gets no answer
    // about its payload.
    if (auto refused = scorecard::RefuseStructureRequest(*Base, k)) return *refused;
    using appshared::BodyType;
    if (std::string fault = appshared::WriteBodyFault(k.JsonBody(), {{"Region", BodyType::Text, false},
                                                                     {"Country", BodyType::Text, false},
                                                                     {"Id", BodyType::Number},
                                                                     {"BusinessMetric", BodyType::ObjectList}});
        !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    // The key is compared in lower case, so "businessMetric" is checked as well, and the list's
    // items are tested before the payload is decoded into the record.
    for (const auto& e : k.JsonBody().Tree.AsM().Entries())
      if (toolkit::LowerText(e.key) == "businessmetric")
        if (std::string fault = appshared::ListItemsFault(e.value, "BusinessMetric", appshared::kMaxKeyMetricsPosted,
                                                          appshared::PostedKeyMetricKeys());
            !fault.empty())
          return Value(Base->ErrorResultInfo(fault));
    BusinessMetricsParam p;
    if (auto err = k.GetPayload(&p)) return Value(Base->ErrorResultInfo(err.Text()));
    // The bare words "Region" and "Country" count as nothing chosen. The region must be settled
    // first because the country falls back to it: "Region" with "" gives GLOBAL for both, "Asia"
    // with "Country" gives Asia for both.
    if (p.Region.empty() || p.Region == "Region") p.Region = "GLOBAL";
    if (p.Country.empty() || p.Country == "Country") p.Country = p.Region;

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    std::string user = Base->GetCurrentUsername(k);
    if (user.empty()) user = "admin";
    const auto audit = [&](const char* what, const std::string& before, const std::string& after) {
      Base->Action(k, kSaveMetricModule, kSaveMetricAction, what, before, after, "", "");
    };
    {
      // The lock is held from the read of the category to its save, so another holder of the same
      // category's lock cannot change the list in between and have its change overwritten.
      auto lock = scorecard::CategoryLock(p.Id);
      std::lock_guard<std::mutex> one(*lock);
      rudev::BusinessDriverL1Model category;
      if (auto err = scorecard::ReadCategory(conn, p.Id, &category)) return Value(Base->ErrorResultInfo(err.Text()));
      // The uploaded workbooks recorded on a metric (the upload history) stay with it when the editor
      // posts it without them: the editor never shows them, so a definition save would otherwise drop them.
      std::map<std::string, rudev::NullableList<rudev::MetricFile>> storedFiles;
      // The files must be copied out before the stored list is emptied below. They are keyed by
      // metric id, so a stored metric without an id keeps none.
      for (const auto& stored : category.BusinessMetric)
        if (!stored.Id.empty() && !stored.MetricFiles.empty()) storedFiles[stored.Id] = stored.MetricFiles;
      // The list is rebuilt from the post alone: a stored metric that is not posted drops out, and
      // a post without metrics saves an empty list.
      category.BusinessMetric = rudev::NullableList<rudev::BusinessMetric>::Empty();

      for (rudev::BusinessMetric m : p.BusinessMetric) {
        // A metric without an id is new and draws the next number of the sequence. This has to
        // come first, since the kept files and the value row are both looked up by the id.
        if (m.Id.empty()) {
          auto [number, nerr] = Base->GetNextIdSeq("businessmetric");
          if (nerr) return Value(Base->ErrorResultInfo(nerr.Text()));
          m.Id = appshared::KeyMetricId(number);
        }
        appshared::ReadPostedPeriods(m);
        // Only a null list is filled from the stored files; any other posted list replaces them.
        if (m.MetricFiles.IsNull())
          if (auto kept = storedFiles.find(m.Id); kept != storedFiles.end()) m.MetricFiles = kept->second;
        category.BusinessMetric.push_back(m);

        rudev::BusinessMetricsDataModel row;
        bool found = false;
        if (auto err = NewestValueRow(conn, m.Id, p, &row, &found)) return Value(Base->ErrorResultInfo(err.Text()));
        // These records need the row's old figures, so they are written before the assignments
        // below. A forecast going from 10 to 12 is logged with 10 before and 12 after, and an
        // unchanged figure is logged too.
        if (found) {
          audit("Forecast", NumberText(row.Forecast), NumberText(m.BaseLineValue));
          audit("Budget", NumberText(row.Budget), NumberText(m.TargetValue));
          audit("Actual", NumberText(row.Actual), NumberText(m.CurrentYTDValue));
        } else if (auto err = NewValueRow(conn, m, p, &row)) {
          return Value(Base->ErrorResultInfo(err.Text()));
        }
        // The editor's figures go under other names in the value row: baseline to forecast, target
        // to budget, current year-to-date to actual. A found row keeps its own period, whichever
        // month that is.
        row.Forecast = m.BaseLineValue;
        row.Budget = m.TargetValue;
        row.Actual = m.CurrentYTDValue;
        row.UpdatedDate = toolkit::Time::Now();
        row.UpdatedBy = user;
        // A new row is audited field by field, after its figures are set, so the records show what
        // is about to be saved. Texts start from "" and figures from zero.
        if (!found) {
          const std::string zero = NumberText(0);
          audit("Period", "", toolkit::Date2String(row.Period, "yyyy-MM-dd HH:mm:ss"));
          audit("Year", "", toolkit::ToString(Value(row.Year)));
          audit("BusinessName", "", row.BusinessName);
          audit("BMId", "", row.BMId);
          audit("BusinessMetric", "", row.BusinessMetric);
          audit("BusinessMetricDescription", "", row.BusinessMetricDescription);
          audit("MajorRegion", "", row.MajorRegion);
          audit("Region", "", row.Region);
          audit("CountryCode", "", row.CountryCode);
          audit("Country", "", row.Country);
          audit("Forecast", zero, NumberText(row.Forecast));
          audit("Budget", zero, NumberText(row.Budget));
          audit("Actual", zero, NumberText(row.Actual));
        }
        if (toolkit::Error serr = rudev::SaveRecord(conn, row)) return Value(Base->ErrorResultInfo(serr.Text()));
      }

      // By now the list holds every posted metric with its final id, including those numbered in
      // the loop.
      category.UpdatedDate = toolkit::Time::Now();
      if (auto err = scorecard::SaveCategory(conn, category)) return Value(Base->ErrorResultInfo(err.Text()));
    }
    return Value(scorecard::ReMappingSummaryBD(*Base, k));
  });
}

}  // namespace rudev::controllers
