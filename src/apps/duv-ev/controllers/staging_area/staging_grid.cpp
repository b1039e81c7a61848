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
#include "apps/shared/staging_review.h"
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

// Combines category tables, which are kept per scorecard year, with staged rows and notices, which
// are kept per application. GetData builds the list of metrics and months, and GetDataList then
// fills the grid of one metric. PreExportExcel calls GetDataListExport for the global rows alone.
// When the months asked for lie in an earlier year than the scorecard, getChain finds the id the
// metric had then, and that id must be used with that year's table. getNotif, getBMData and
// getChain open connections of their own, so they also run while a caller holds one.
std::string SessionText(wefta::WebContext& k, const char* name) {
  Value v = k.Session(name);
  return v.IsString() ? v.Str() : std::string();
}

}  // namespace

std::pair<toolkit::M, toolkit::Error> StagingAreaController::getNotif(const toolkit::List& dates,
                                                                      wefta::WebContext& k, const std::string& key) {
  auto [conn, cerr] = Base->PrepareConnection();
  // A null connection without an error still has to reach the caller as a failure, so it gets a
  // text of its own.
  if (cerr || !conn) return {M(), cerr ? cerr : toolkit::Error("No connection")};
  ConnectionCloser closer{conn};
  // The user comes from the session; a username that is absent or not a string is passed as empty
  // text.
  return appshared::UnopenedNotices<duvev::BusinessMetricsNotificationModel>(
      conn, Base->AppTableName(key, "BusinessMetricsNotification"), dates, SessionText(k, "username"));
}

toolkit::Value StagingAreaController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    staging::StagingAreaParam req;
    if (auto derr = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(derr.Text()));
    // Two years are in play from here on: the months are labelled with range.Year, while the
    // categories are read from the table of SCYear.
    const staging::PeriodRange range = staging::RangeOf(req.To, req.From, req.SCYear);
    req.Year = range.Year;
    toolkit::List periods;
    // Both ends are included: First 2 and Last 4 give three periods, and a First above Last gives
    // none.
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

    // duv-ev takes the notice written last in the collection's natural order.
    auto [dates, aerr] = appshared::LatestNoticeDates(conn, Base->AppTableName(key, "BusinessMetricsNotification"), "$last");
    // Unlike the categories, notices that cannot be read end the request with an error.
    if (aerr) return Value(Base->ErrorResultInfo(aerr.Text()));
    auto [notices, nerr] = getNotif(dates, k, key);
    if (nerr) return Value(Base->ErrorResultInfo(nerr.Text()));

    toolkit::List selected;
    for (const auto& c : categories)
      for (const auto& m : c.BusinessMetric) {
        // Id and search text are applied here in memory, because the query above loads whole
        // categories with all their metrics.
        if (!staging::MetricPasses(m.Id, m.DataPoint, req.BMID, req.Search)) continue;
        M entry = appshared::ValidationListEntry(m, notices);
        // The entries follow the categories' seq and, within a category, the stored order of its
        // metrics; nothing is sorted by OrderIndex here. Both numbers travel with the entry: a
        // metric with OrderIndex 5 in a category with Seq 2 gets Seq1 2 and Seq2 5.
        entry.Set("Seq1", int64_t(c.Seq));
        entry.Set("Seq2", int64_t(m.OrderIndex));
        selected.push_back(Value(entry));
      }
    return Value(Base->SetResultInfo(false, "", Value(M{{"SelectedData", Value(selected)},
                                                        {"SelectedPeriod", Value(periods)}})));
  });
}

void StagingAreaController::getBMData(toolkit::M& row, int year, const std::string& code, const std::string& bmid,
                                      int lastMonth, const std::string& key, const std::string& metricType) {
  std::vector<duvev::BusinessMetricsDataTempModel> staged;
  // The connection lives only inside this block and is released before the row is filled. Without
  // a connection, staged stays empty and the row is filled as if nothing were staged; the caller
  // is not told.
  if (auto [conn, cerr] = Base->PrepareConnection(); !cerr && conn) {
    ConnectionCloser closer{conn};
    // Loads the metric's rows of the whole year for one geography; lastMonth is applied later, by
    // FillStagedLine.
    auto q = conn->NewQuery()
                 ->From(Base->AppTableName(key, "BusinessMetricsDataTemp"))
                 ->Where({dalven::Eq("bmid", bmid), dalven::Eq("year", int64_t(year)), dalven::Eq("countrycode", code)});
    if (ReadAll(q, &staged)) staged.clear();  // unread rows: as if there were none
  }
  // These pointers refer to elements of staged, which must not grow or be cleared once they are
  // taken.
  std::vector<const duvev::BusinessMetricsDataTempModel*> refs;
  for (const auto& r : staged) refs.push_back(&r);
  // The "ABC" test has to match the one GetDataList hands to StagedGridLines, or the grid and the
  // export would treat the same metric differently.
  appshared::FillStagedLine(row, year, lastMonth, metricType == "ABC", refs);
}

std::pair<std::string, duvev::BusinessMetric> StagingAreaController::getChain(const std::string& bmid, int scYear,
                                                                              int dataYear, const std::string& key) {
  // The walk only goes back in time. For scYear 2024 and dataYear 2024 or later it returns an
  // empty id without connecting, which GetDataListExport takes as "keep the id you have".
  if (dataYear >= scYear) return {std::string(), duvev::BusinessMetric()};
  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr || !conn) return {std::string(), duvev::BusinessMetric()};
  ConnectionCloser closer{conn};
  // The first callback names the category table of a year, the second reads from it the category
  // that contains the metric id. ReadOne yields an error on failure, so a true result means
  // nothing usable was read.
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
    // Unreadable regions do not end the request; the geographies are then worked out from an empty
    // list.
    if (ReadAll(conn->NewQuery()->From(Base->AppTableName(key, "Region"))->Order({"Major_Region", "Country"}),
                &regions))
      regions.clear();
    const staging::PeriodRange range = staging::RangeOf(req.To, req.From, req.SCYear);
    req.Year = range.Year;
    // The source pairs an id with the year of the table it belongs to. The two are used together
    // below, since an id from one year need not exist in another year's table.
    const appshared::GridSource source = appshared::ChainedGridSource(
        req.BMID, req.SCYear, range.Year,
        [&](const std::string& id, int64_t scYear, int64_t year) { return getChain(id, int(scYear), int(year), key); });
    duvev::BusinessDriverL1Model category;
    toolkit::List rows;
    // The condition holds when the read succeeded. If no category contains the metric, the answer
    // is still a success, with an empty list of rows.
    if (!ReadOne(conn, Base->SCTableName(source.TableYear, key, "BusinessDriverL1"),
                 {dalven::Eq("businessmetric.id", source.BMId)}, &category)) {
      // The user's Global, Country and Region read flags go in beside the requested filters, so
      // the geographies depend on both.
      const std::vector<M> geographies = appshared::GridGeographies(
          regions, req.Country, req.Region, staging::ScopeFlag(rights, "Global", "Read"),
          staging::ScopeFlag(rights, "Country", "Read"), staging::ScopeFlag(rights, "Region", "Read"));
      // The category brings all its metrics along, so the wanted id is passed too. Values are
      // taken for range.Year even when the definition comes from another year's table.
      rows = appshared::StagedGridLines<duvev::BusinessMetricsDataTempModel>(
          conn, Base->AppTableName(key, "BusinessMetricsDataTemp"), category.BusinessMetric, source.BMId, req.Search,
          geographies, range.Year, range.Last, [](const duvev::BusinessMetric& m) { return m.MetricType == "ABC"; });
    }
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

// The year argument is ignored; the range is worked out again from the two period texts and
// scYear.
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
  // Id and table change together or not at all. With scYear 2025 and a range in 2024, a chained id
  // switches to the 2024 table; an empty one leaves bmidIn with the 2025 table.
  if (range.Year != scYear) {
    auto [chained, def] = getChain(bmidIn, scYear, range.Year, key);
    if (!chained.empty()) {
      bmid = chained;
      table = range.Year;
    }
  }
  const bool global = staging::ScopeFlag(rights, "Global", "Read");
  const bool filtered = staging::checkGlobalValue(region) || !region.empty() || !country.empty();
  // Counts the GLOBAL rows made for each metric. Without the Global read flag it stays 0. With it,
  // an unfiltered request gives 1, a region list of "GLOBAL" and one other gives 1, and a country
  // filter alone gives 0. A list that names "GLOBAL" twice gives two rows.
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
  // A category that cannot be read gives an empty list, not an error.
  if (ReadOne(conn, Base->SCTableName(table, key, "BusinessDriverL1"), {dalven::Eq("businessmetric.id", bmid)},
              &category))
    return Value(rows);
  // The query matched a category because one of its metrics has the id, but the loop sees all of
  // them, so MetricPasses has to pick out the wanted one.
  for (const auto& m : category.BusinessMetric) {
    if (!staging::MetricPasses(m.Id, m.DataPoint, bmid, search)) continue;
    for (size_t i = 0; i < globals; ++i) {
      M row = appshared::GridLine("GLOBAL", "GLOBAL");
      // "GLOBAL" is also the countrycode getBMData filters on, so the row label and the staged
      // rows belong together. Each call makes its own connection and query.
      getBMData(row, range.Year, "GLOBAL", m.Id, range.Last, key, m.MetricType);
      rows.push_back(Value(row));
    }
  }
  return Value(rows);
}

}  // namespace duvev::controllers
