// The reads of the metric validation page: the frame of metrics with their unread notices, the staged
// values grid of one metric, the chain of a metric's ids through earlier years and the export's rows.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/staging_area/staging_request.h"
#include "apps/duv-ev/controllers/staging_area/staging_area_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/shared/chain_walk.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr double kStagingNotAvailable = 130895111188;
constexpr const char* kStagingNotAvailableText = "___NOT_AVAILABLE___";

std::string SessionText(wefta::WebContext& k, const char* name) {
  Value v = k.Session(name);
  return v.IsString() ? v.Str() : std::string();
}

// One grid row before it is filled.
M GridRow(const std::string& name, const std::string& code, bool withName = true) {
  M row;
  if (withName) row.Set("CountryName", name);
  row.Set("CountryCode", code);
  return row;
}

// The geographies of one metric's rows, by the request's lists and the read flags.
std::vector<M> GridGeographies(const std::vector<duvev::RegionModel>& regions, const toolkit::List& country,
                               const toolkit::List& region, bool global, bool countryRead, bool regionRead) {
  std::vector<M> out;
  const std::vector<std::string> countries = staging::Texts(country), majors = staging::Texts(region);
  if (staging::checkGlobalValue(region) || !region.empty() || !country.empty()) {
    if (global)
      for (const auto& r : majors)
        if (r == "GLOBAL") out.push_back(GridRow("GLOBAL", "GLOBAL"));
    if (countryRead)
      for (const auto& c : countries) {
        const duvev::RegionModel* found = nullptr;
        for (const auto& r : regions)
          if (r.CountryCode == c) found = &r;
        out.push_back(found ? GridRow(found->Country, c) : GridRow("", c, false));
      }
    if (regionRead)
      for (const auto& r : majors)
        if (r != "GLOBAL") out.push_back(GridRow("TOTAL " + r, r));
    return out;
  }
  // The full form: GLOBAL first, then each country, each major region closed by its total row.
  if (global) out.push_back(GridRow("GLOBAL", "GLOBAL"));
  for (size_t i = 0; i < regions.size(); ++i) {
    const auto& r = regions[i];
    if (countryRead) out.push_back(GridRow(r.Country, r.CountryCode));
    if (regionRead && (i + 1 == regions.size() || regions[i + 1].Major_Region != r.Major_Region))
      out.push_back(GridRow("TOTAL " + r.Major_Region, r.Major_Region));
  }
  return out;
}

// Fills the row from the staged rows of its geography (in stored order), January to lastMonth.
void FillStagedRow(M& row, int year, int lastMonth, const std::string& metricType,
                   const std::vector<const duvev::BusinessMetricsDataTempModel*>& staged) {
  const bool text = metricType == "ABC";
  double baseline = kStagingNotAvailable, ytd = kStagingNotAvailable, forecast = kStagingNotAvailable,
         target = kStagingNotAvailable;
  std::string baselineStr = kStagingNotAvailableText, ytdStr = kStagingNotAvailableText,
              forecastStr = kStagingNotAvailableText, targetStr = kStagingNotAvailableText;
  for (int m = 1; m <= lastMonth; ++m) {
    const std::string p = staging::PeriodKey(year, m);
    const toolkit::Time first = toolkit::Time::Date(year, m, 1);
    const duvev::BusinessMetricsDataTempModel* s = nullptr;
    for (const auto* r : staged)
      if (r->Period.Equal(first)) {
        s = r;
        break;
      }
    row.Set("RAG" + p, s ? s->RAG : std::string());
    if (text) {
      row.Set("Budget" + p, s ? s->BudgetStr : std::string(kStagingNotAvailableText));
      row.Set(p, s ? s->ActualYTDStr : std::string(kStagingNotAvailableText));
    } else {
      row.Set("Budget" + p, s ? s->Budget : kStagingNotAvailable);
      row.Set(p, s ? s->ActualYTD : kStagingNotAvailable);
    }
    if (!s) continue;
    baseline = s->Baseline, forecast = s->FullYearForecast, target = s->Target;
    baselineStr = s->BaselineStr, forecastStr = s->FullYearForecastStr, targetStr = s->TargetStr;
    if (text ? s->ActualYTDStr != kStagingNotAvailableText : s->ActualYTD != kStagingNotAvailable) {
      ytd = s->ActualYTD;
      ytdStr = s->ActualYTDStr;
    }
  }
  if (text) {
    row.Set("BaseLine", baselineStr);
    row.Set("YTDActual", ytdStr);
    row.Set("FullYearForecast", forecastStr);
    row.Set("Target", targetStr);
  } else {
    row.Set("BaseLine", baseline);
    row.Set("YTDActual", ytd);
    row.Set("FullYearForecast", forecast);
    row.Set("Target", target);
  }
}


}  // namespace

std::pair<toolkit::M, toolkit::Error> StagingAreaController::getNotif(const toolkit::List& dates,
                                                                      wefta::WebContext& k, const std::string& key) {
  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr || !conn) return {M(), cerr ? cerr : toolkit::Error("No connection")};
  ConnectionCloser closer{conn};
  const std::string user = SessionText(k, "username");
  std::vector<duvev::BusinessMetricsNotificationModel> notices;
  auto q = conn->NewQuery()
               ->From(Base->AppTableName(key, "BusinessMetricsNotification"))
               ->Where({dalven::In("type", "owner", "finance")});
  if (auto err = ReadAll(q, &notices)) return {M(), err};
  M groups;
  for (auto& n : notices) {
    bool dated = false;
    for (const auto& d : dates)
      if (d.IsTime() && d.AsTime().Equal(n.Updated_Date)) dated = true;
    if (!dated) continue;
    bool opened = false;
    for (const auto& who : n.HasOpen_By)
      if (who == user) opened = true;
    if (opened) continue;
    M record;
    if (auto err = toolkit::StructToM(Value(n), &record)) return {M(), err};
    const std::string id = n.BMId + "|" + n.Type;
    const Value* have = groups.Find(id);
    toolkit::List list = have ? have->Items() : toolkit::List();
    list.push_back(Value(record));
    groups.Set(id, Value(list));
  }
  return {groups, toolkit::Error()};
}

toolkit::Value StagingAreaController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    staging::StagingAreaParam req;
    if (auto derr = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(derr.Text()));
    const staging::PeriodRange range = staging::RangeOf(req.To, req.From, req.SCYear);
    req.Year = range.Year;
    toolkit::List periods;
    for (int m = range.First; m <= range.Last; ++m)
      periods.push_back(Value(M{{"Title", staging::PeriodTitle(range.Year, m)},
                                {"Period", staging::PeriodKey(range.Year, m)}}));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};
    const std::string key = Base->PageKey(k).value_or("");

    std::vector<duvev::BusinessDriverL1Model> categories;
    (void)ReadAll(conn->NewQuery()->From(Base->SCTableName(req.SCYear, key, "BusinessDriverL1"))->Order({"seq"}),
                  &categories);  // unread categories: no metrics

    toolkit::List stages{Value(M{{"$group", Value(M{{"_id", Value(M{{"bmid", "$bmid"}, {"bmname", "$bmname"},
                                                                     {"type", "$type"}})},
                                                    {"lastUpdatePeriod", Value(M{{"$last", "$updated_date"}})}})}})};
    auto [latest, aerr] = FetchAll(
        conn->NewQuery()->From(Base->AppTableName(key, "BusinessMetricsNotification"))->Command("pipe", Value(stages)));
    if (aerr) return Value(Base->ErrorResultInfo(aerr.Text()));
    toolkit::List dates;
    for (const auto& g : latest)
      if (const Value* d = g.Find("lastUpdatePeriod")) dates.push_back(*d);
    auto [notices, nerr] = getNotif(dates, k, key);
    if (nerr) return Value(Base->ErrorResultInfo(nerr.Text()));

    toolkit::List selected;
    for (const auto& c : categories)
      for (const auto& m : c.BusinessMetric) {
        if (!staging::MetricPasses(m.Id, m.DataPoint, req.BMID, req.Search)) continue;
        const Value* finance = notices.Find(m.Id + "|finance");
        const Value* owner = notices.Find(m.Id + "|owner");
        selected.push_back(Value(M{{"BMId", m.Id},
                                   {"DataPoint", m.DataPoint},
                                   {"Description", m.Description},
                                   {"NotificationFinance", finance ? *finance : Value()},
                                   {"NotificationOwner", owner ? *owner : Value()},
                                   {"DecimalFormat", m.DecimalFormat},
                                   {"MetricType", m.MetricType},
                                   {"Seq1", int64_t(c.Seq)},
                                   {"Seq2", int64_t(m.OrderIndex)}}));
      }
    return Value(Base->SetResultInfo(false, "", Value(M{{"SelectedData", Value(selected)},
                                                        {"SelectedPeriod", Value(periods)}})));
  });
}

void StagingAreaController::getBMData(toolkit::M& row, int year, const std::string& code, const std::string& bmid,
                                      int lastMonth, const std::string& key, const std::string& metricType) {
  std::vector<duvev::BusinessMetricsDataTempModel> staged;
  if (auto [conn, cerr] = Base->PrepareConnection(); !cerr && conn) {
    ConnectionCloser closer{conn};
    auto q = conn->NewQuery()
                 ->From(Base->AppTableName(key, "BusinessMetricsDataTemp"))
                 ->Where({dalven::Eq("bmid", bmid), dalven::Eq("year", int64_t(year)), dalven::Eq("countrycode", code)});
    if (ReadAll(q, &staged)) staged.clear();  // unread rows: as if there were none
  }
  std::vector<const duvev::BusinessMetricsDataTempModel*> refs;
  for (const auto& r : staged) refs.push_back(&r);
  FillStagedRow(row, year, lastMonth, metricType, refs);
}

std::pair<std::string, duvev::BusinessMetric> StagingAreaController::getChain(const std::string& bmid, int scYear,
                                                                              int dataYear, const std::string& key) {
  if (dataYear >= scYear) return {std::string(), duvev::BusinessMetric()};
  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr || !conn) return {std::string(), duvev::BusinessMetric()};
  ConnectionCloser closer{conn};
  auto step = appshared::WalkChain<duvev::BusinessDriverL1Model>(
      bmid, scYear, dataYear, [&](int64_t y) { return Base->SCTableName(y, key, "BusinessDriverL1"); },
      [&](const std::string& table, const std::string& id, duvev::BusinessDriverL1Model* out) {
        return ReadOne(conn, table, {dalven::Eq("businessmetric.id", id)}, out);
      });
  // A walk that broke off answers no record here.
  if (step.Failed) return {std::string(), duvev::BusinessMetric()};
  return {step.Id, step.Matched};
}

toolkit::Value StagingAreaController::GetDataList(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    staging::StagingAreaParam req;
    if (auto derr = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(derr.Text()));
    const std::string key = Base->PageKey(k).value_or("");
    const M rights = Base->GetAccess(k, "METRICVALIDATION");
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};
    std::vector<duvev::RegionModel> regions;
    if (ReadAll(conn->NewQuery()->From(Base->AppTableName(key, "Region"))->Order({"Major_Region", "Country"}),
                &regions))
      regions.clear();
    const staging::PeriodRange range = staging::RangeOf(req.To, req.From, req.SCYear);
    req.Year = range.Year;
    std::string bmid = req.BMID;
    int64_t table = req.SCYear;
    if (range.Year != req.SCYear) {
      auto [chained, def] = getChain(req.BMID, int(req.SCYear), range.Year, key);
      if (!chained.empty()) {
        bmid = chained;
        table = range.Year;
      }
    }
    duvev::BusinessDriverL1Model category;
    toolkit::List rows;
    if (!ReadOne(conn, Base->SCTableName(table, key, "BusinessDriverL1"), {dalven::Eq("businessmetric.id", bmid)},
                 &category)) {
      const std::vector<M> geographies =
          GridGeographies(regions, req.Country, req.Region, staging::ScopeFlag(rights, "Global", "Read"),
                          staging::ScopeFlag(rights, "Country", "Read"), staging::ScopeFlag(rights, "Region", "Read"));
      for (const auto& m : category.BusinessMetric) {
        if (!staging::MetricPasses(m.Id, m.DataPoint, bmid, req.Search)) continue;
        // One read of the metric's staged rows of the year, handed to each geography in stored order
        // (the rows a read per geography would give); unread rows leave every geography without.
        std::vector<duvev::BusinessMetricsDataTempModel> staged;
        if (!geographies.empty() &&
            ReadAll(conn->NewQuery()
                        ->From(Base->AppTableName(key, "BusinessMetricsDataTemp"))
                        ->Where({dalven::Eq("bmid", m.Id), dalven::Eq("year", int64_t(range.Year))}),
                    &staged))
          staged.clear();
        std::map<std::string, std::vector<const duvev::BusinessMetricsDataTempModel*>> byCode;
        for (const auto& r : staged) byCode[r.CountryCode].push_back(&r);
        const std::vector<const duvev::BusinessMetricsDataTempModel*> none;
        for (const auto& g : geographies) {
          M row;
          for (const auto& e : g.Entries()) row.Set(e.key, e.value);
          const std::string code = row.GetString("CountryCode");
          auto it = byCode.find(code);
          FillStagedRow(row, range.Year, range.Last, m.MetricType, it == byCode.end() ? none : it->second);
          rows.push_back(Value(row));
        }
      }
    }
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

toolkit::Value StagingAreaController::GetDataListExport(wefta::WebContext& k, int /*year*/, const std::string& to,
                                                        const std::string& from, const std::string& bmidIn,
                                                        const toolkit::List& country, const toolkit::List& region,
                                                        const std::string& search, int scYear,
                                                        const std::string& key) {
  auto guard = Base->LoadBase(k);
  if (!guard) return guard.Answer;
  const M rights = Base->GetAccess(k, "METRICVALIDATION");
  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : std::string("No connection")));
  ConnectionCloser closer{conn};
  const staging::PeriodRange range = staging::RangeOf(to, from, scYear);
  std::string bmid = bmidIn;
  int table = scYear;
  if (range.Year != scYear) {
    auto [chained, def] = getChain(bmidIn, scYear, range.Year, key);
    if (!chained.empty()) {
      bmid = chained;
      table = range.Year;
    }
  }
  const bool global = staging::ScopeFlag(rights, "Global", "Read");
  const bool filtered = staging::checkGlobalValue(region) || !region.empty() || !country.empty();
  size_t globals = 0;
  if (global) {
    if (!filtered)
      globals = 1;
    else
      for (const auto& r : staging::Texts(region))
        if (r == "GLOBAL") ++globals;
  }
  toolkit::List rows;
  duvev::BusinessDriverL1Model category;
  if (ReadOne(conn, Base->SCTableName(table, key, "BusinessDriverL1"), {dalven::Eq("businessmetric.id", bmid)},
              &category))
    return Value(rows);
  for (const auto& m : category.BusinessMetric) {
    if (!staging::MetricPasses(m.Id, m.DataPoint, bmid, search)) continue;
    for (size_t i = 0; i < globals; ++i) {
      M row = GridRow("GLOBAL", "GLOBAL");
      getBMData(row, range.Year, "GLOBAL", m.Id, range.Last, key, m.MetricType);
      rows.push_back(Value(row));
    }
  }
  return Value(rows);
}

}  // namespace duvev::controllers
