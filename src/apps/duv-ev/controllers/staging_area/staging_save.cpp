// The save of the metric validation page: the audit of the user's changes, the completion of a
// metric's twelve months, the posted texts written into the staged rows of the range, and the staged
// rows of months that had none.
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/staging_area/staging_request.h"
#include "apps/duv-ev/controllers/staging_area/staging_values.h"
#include "apps/duv-ev/controllers/staging_area/staging_area_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/helper/deserialize.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "apps/shared/staged_row.h"
#include "apps/shared/validation_request.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;
using staging::kStagedNotAvailable;
using staging::kStagedNotAvailableText;

using SaveStagedRow = duvev::BusinessMetricsDataTempModel;

// The geography master row as the save reads it.
struct SaveGeography {
  // For the global and major region entries that Save adds, all three hold the same text.
  std::string Country, CountryCode, MajorRegion;
};

// Stores one staged row on the save's connection (upsert by id).
toolkit::Error SaveStoreRow(const dalven::ConnectionPtr& conn, const std::string& table, bool pooling, SaveStagedRow& row) {
  // The row is passed by pointer and must outlive Exec. The query is closed before the error is
  // returned, so both outcomes release it.
  auto q = conn->NewQuery()->From(table)->SetConfig("pooling", pooling)->SetConfig("multiexec", true)->Save();
  toolkit::Error err = q->Exec(M{{"data", Value(&row)}});
  q->Close();
  return err;
}

// The text of a posted value that must be a text (the page sends texts for the statuses and codes).
std::string SaveTextOf(const M& row, const std::string& key) {
  // A missing value counts as the empty text, but a value of another type throws instead of being
  // converted, which keeps a number from slipping in as a country code or status.
  const Value* v = row.Find(key);
  if (!v || v->IsAbsent()) return std::string();
  if (!staging::IsPostedText(*v)) throw std::runtime_error("The value of " + key + " is not a text");
  return v->Str();
}

// A posted monthly value (actual or budget) written into its number, text and flag when it came back as
// a text; a number (or nothing) leaves the three fields. A text that is not a number fails (not "ABC").
toolkit::Error SaveMonthValue(const M& grid, const std::string& key, bool abc, double* number, std::string* text,
                              bool* flag) {
  // A value that is not a text is taken as untouched by the user, so the stored number, text and
  // flag all stay.
  const Value* v = grid.Find(key);
  if (!v || !staging::IsPostedText(*v)) return {};
  // Trimmed first, so a text of blanks only counts as cleared. For a numeric metric "12.5" gives
  // the number 12.5, the not-available text and a false flag; an empty text gives both
  // not-available values and a true flag. For "ABC" the trimmed text is kept and the number is the
  // not-available one.
  const std::string t = staging::TrimBlanks(v->Str());
  if (t.empty()) {
    *number = kStagedNotAvailable;
    *text = kStagedNotAvailableText;
    *flag = true;
  } else if (abc) {
    *number = kStagedNotAvailable;
    *text = t;
    *flag = false;
  } else {
    // The error returns before any of the three fields is touched, so a bad text leaves the row's
    // month as it was.
    auto [n, err] = staging::ReadDecimal(t);
    if (err) return err;
    *number = n;
    *text = kStagedNotAvailableText;
    *flag = false;
  }
  return {};
}

}  // namespace

std::vector<toolkit::Time> StagingAreaController::removeDuplicates(const std::vector<toolkit::Time>& dates) {
  return appshared::RemoveDuplicateMonths(dates);
}

// Builds one staged row for a geography and month that had none, from the posted grid line, and
// stores it. The caller must have set row.Id, since the store is by id. It takes a connection of
// its own, apart from the one its caller holds.
toolkit::Error StagingAreaController::saveNewData(SaveStagedRow& row, int scid, const toolkit::Time& date,
                                                  const std::string& period, const toolkit::M& entry,
                                                  const toolkit::M& grid,
                                                  const std::map<std::string, std::string>& regionMap,
                                                  const std::map<std::string, std::string>& majorRegionMap,
                                                  double baseline, double forecast, double target,
                                                  wefta::WebContext& k, const std::string& key,
                                                  const std::string& baselineStr, const std::string& forecastStr,
                                                  const std::string& targetStr, const std::string& metricType) {
  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr || !conn) return cerr ? cerr : toolkit::Error("No connection");
  ConnectionCloser closer{conn};
  auto [table, terr] = Base->AppTableNameForWrite(key, "BusinessMetricsDataTemp");
  if (terr) return terr;
  appshared::NewStagedRow in;
  in.SCId = scid;
  in.Month = date;
  in.PeriodKey = period;
  in.Entry = entry;
  in.Line = grid;
  in.CountryCode = SaveTextOf(grid, "CountryCode");
  in.CountryName = SaveTextOf(grid, "CountryName");
  // Only pointers to the maps are kept, so in must not outlive this call.
  in.RegionOf = &regionMap;
  in.MajorRegionOf = &majorRegionMap;
  in.Baseline = baseline;
  in.Forecast = forecast;
  in.Target = target;
  in.User = Base->GetCurrentUsername(k);
  in.Now = toolkit::Time::Now();
  // An "ABC" metric keeps its posted month texts, not numbers.
  const bool abc = metricType == "ABC";
  in.NumericMonth = !abc;
  const bool month = appshared::StagedLineHasMonth(grid, period);
  // The result is dropped on purpose: the call is made for the exception it throws on a status
  // that is not a text, before the row is filled.
  if (month) (void)SaveTextOf(grid, "RAG" + period);  // a posted status must be a text
  // The shared fill runs first and the text fields are set after it, so the values below are the
  // ones that get stored.
  appshared::FillNewStagedRow(row, in);
  row.BaselineStr = baselineStr;
  row.FullYearForecastStr = forecastStr;
  row.TargetStr = targetStr;
  row.ActualYTDStr = kStagedNotAvailableText;
  // Only "ABC" metrics carry month texts. With an actual of "B" and an empty budget, ActualYTDStr
  // becomes "B" and BudgetStr keeps what the fill left there.
  if (month && abc) {
    const Value actual = grid.Get(period), budget = grid.Get("Budget" + period);
    if (!staging::IsEmptyPosted(actual)) row.ActualYTDStr = toolkit::ToString(actual);
    if (!staging::IsEmptyPosted(budget)) row.BudgetStr = toolkit::ToString(budget);
  }
  return SaveStoreRow(conn, table, Base->Ctx ? Base->Ctx->Pooling() : false, row);
}

// Tries every month in dates against every grid row and stores a row where the pair of country
// code and month is in missing. The set is the caller's and shrinks as rows are stored.
toolkit::Error StagingAreaController::checkNewData(const std::vector<toolkit::Time>& dates, const toolkit::List& rows,
                                                   const toolkit::M& entry,
                                                   const std::map<std::string, std::string>& regionMap,
                                                   const std::map<std::string, std::string>& majorRegionMap,
                                                   wefta::WebContext& k, int rowYear, const std::string& key,
                                                   const std::string& metricType,
                                                   std::set<std::pair<std::string, int64_t>>& missing) {
  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr || !conn) return cerr ? cerr : toolkit::Error("No connection");
  ConnectionCloser closer{conn};
  const bool abc = metricType == "ABC";
  // The row year's category of the metric: read once, before the first pair is looked at (every pair
  // would read the same record).
  bool driverRead = false;
  duvev::BusinessDriverL1Model driver;
  for (const auto& d : dates) {
    const toolkit::Time utc = d.UTC();
    // The key is built from the UTC year and month, so the local zone cannot move a first of the
    // month into the month before.
    const std::string p = staging::PeriodKey(utc.Year(), utc.Month());
    for (const auto& gv : rows) {
      if (!gv.IsMap()) throw std::runtime_error("A grid row is not an object");
      const M g = gv.AsM();
      // The levels are read before the pair is looked up, so an unreadable level fails the call
      // even for a geography that has its row.
      staging::YearLevel levels;
      if (auto err = staging::ReadYearLevels(g, abc, &levels)) return err;
      if (!driverRead) {
        if (auto err = ReadOne(conn, Base->SCTableName(rowYear, key, "BusinessDriverL1"),
                               {dalven::Eq("businessmetric.id", entry.GetString("BMId"))}, &driver))
          return err;
        driverRead = true;
      }
      // An unchanged month gets no row even if its pair is in missing; the pair then simply stays
      // in the set.
      const bool same = appshared::UnchangedGridMonth(g, p);
      if (same) continue;
      const std::string code = SaveTextOf(g, "CountryCode");
      // Must be formed exactly as Save forms it, country code plus Unix seconds of the month's
      // first day, or the lookup finds nothing.
      auto pair = std::make_pair(code, d.UnixSec());
      if (!missing.count(pair)) continue;  // the geography has its row for the month
      SaveStagedRow row;
      // The id has to be given here because saveNewData stores by id and does not set one.
      row.Id = toolkit::ObjectId::New();
      if (auto err = saveNewData(row, driver.Id, d, p, entry, g, regionMap, majorRegionMap, levels.Baseline,
                                 levels.Forecast, levels.Target, k, key, levels.BaselineStr, levels.ForecastStr,
                                 levels.TargetStr, metricType))
        return err;
      // Taking the pair out keeps a second grid row with the same country code from storing the
      // month twice.
      missing.erase(pair);
    }
  }
  return {};
}

// After the checks and the audit, the region master is read once and every posted metric then goes
// through three steps: fill up the scorecard year, write the posted values into existing rows, and
// create rows for months still without one. Rows are stored one at a time, so an error returns
// with the earlier ones already written.
toolkit::Value StagingAreaController::Save(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "METRICVALIDATION", Right::Update);
    if (!gate) return gate.Answer;
    // The body and every posted metric are checked before anything is read or written.
    if (std::string fault = appshared::StagingWriteFault(k.JsonBody(), true); !fault.empty())
      return Value(Base->SetResultInfo(true, fault, Value()));
    staging::StagingAreaParam req;
    if (auto derr = k.GetPayload(&req)) return Value(Base->SetResultInfo(true, derr.Text(), Value()));
    const std::string key = Base->PageKey(k).value_or("");
    auto [table, terr] = Base->AppTableNameForWrite(key, "BusinessMetricsDataTemp");
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));

    // The audit entries are written before the connection is opened, so they record what the user
    // submitted even if the save fails later. An old value of "NaN" is logged as "-".
    for (auto& log : req.LogAction) {
      if (log.OldValue == "NaN") log.OldValue = "-";
      Base->Action(k, "Metric Validation", "Save updated data on Metric Validation", log.Whatchanged, log.OldValue,
                   log.NewValue, "", "");
    }

    const staging::PeriodRange range = staging::RangeOf(req.To, req.From, req.SCYear);
    req.Year = range.Year;
    // These bounds only limit the read of staged rows; step B still compares each row's period
    // with the exact months of the range.
    const auto [lower, upper] = appshared::SaveBounds(range);

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};
    const bool pooling = Base->Ctx ? Base->Ctx->Pooling() : false;
    const std::string regionTable = Base->AppTableName(key, "Region");

    auto [master, merr] = ReadAll(conn, regionTable);
    if (merr) return Value(Base->ErrorResultInfo(merr.Text()));
    std::map<std::string, std::string> regionMap;
    // If a country occurs twice in the master, the later row wins.
    for (const auto& r : master) regionMap[r.GetString("Country")] = r.GetString("Major_Region");

    // Holds the countries, then one GLOBAL entry, then one entry per major region, so that totals
    // get staged rows just as countries do.
    std::vector<SaveGeography> regionList;
    {
      auto [sorted, serr] = ReadAll(conn, regionTable, {}, {"Major_Region", "Country"});
      if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
      for (const auto& r : sorted)
        regionList.push_back({r.GetString("Country"), r.GetString("CountryCode"), r.GetString("Major_Region")});
      regionList.push_back({"GLOBAL", "GLOBAL", "GLOBAL"});
      List pipe;
      // Grouping by major region alone gives each distinct region once, with its name in _id.
      if (auto err = duvev::helper::Deserialize(R"([{"$group": {"_id": "$Major_Region"}}])", &pipe))
        return Value(Base->ErrorResultInfo(err.Text()));
      auto [groups, gerr] = FetchAll(conn->NewQuery()->From(regionTable)->Command("pipe", Value(pipe)));
      if (gerr) return Value(Base->ErrorResultInfo(gerr.Text()));
      for (const auto& g : groups) {
        // Converted rather than read as a text, because the group key takes whatever type the
        // master holds.
        const std::string major = toolkit::ToString(g.Get("_id"));
        regionList.push_back({major, major, major});
      }
    }

    const std::string user = Base->GetCurrentUsername(k);
    // Not const: a chained metric rewrites its id, name and description in the entry, and both the
    // rows of step A and checkNewData read them from there.
    for (M& entry : req.BMList) {
      std::string bmid = entry.GetString("BMId");
      const std::string metricType = entry.GetString("MetricType");
      const bool abc = metricType == "ABC";
      int rowYear = range.Year;
      // With scorecard year 2024 and a range in 2023, a metric that has a chained id is saved
      // under that id with row year 2023. One without keeps its posted id and gets row year 2024.
      if (req.SCYear != range.Year) {
        auto [chained, def] = getChain(bmid, int(req.SCYear), range.Year, key);
        if (!chained.empty()) {
          bmid = chained;
          entry.Set("BMId", bmid);
          entry.Set("DataPoint", def.DataPoint);
          entry.Set("Description", def.Description);
        } else {
          rowYear = int(req.SCYear);
        }
      }
      // A missing or nil list counts as an empty grid, so step A still runs for the metric while
      // steps B and C have nothing to do. Any other type throws.
      const Value* listValue = entry.Find("DataList");
      if (listValue && !listValue->IsNil() && !listValue->IsList())
        throw std::runtime_error("The DataList of a metric is not a list");
      const List gridRows = listValue ? listValue->Items() : List();

      // Step A: every geography of the region list gets its twelve months of the scorecard year. The
      // check reads the metric's rows of those twelve months (the range may cover other months).
      {
        std::vector<SaveStagedRow> year;
        if (auto err = ReadAll(conn->NewQuery()->From(table)->Where(
                                   {dalven::Eq("bmid", bmid),
                                    dalven::Gte("period", Value(toolkit::Time::Date(int(req.SCYear), 1, 1))),
                                    dalven::Lte("period", Value(toolkit::Time::Date(int(req.SCYear), 12, 1)))}),
                               &year))
          return Value(Base->ErrorResultInfo(err.Text()));
        // Pairs of country code and month that already have a row. Periods are compared as Unix
        // seconds, so only a row dated exactly on the first of the month counts.
        std::set<std::pair<std::string, int64_t>> present;
        for (const auto& r : year) present.insert({r.CountryCode, r.Period.UnixSec()});
        for (const auto& g : regionList)
          for (int m = 1; m <= 12; ++m) {
            const toolkit::Time first = toolkit::Time::Date(int(req.SCYear), m, 1);
            // The insert both tests and marks the pair. A geography with rows for January to March
            // gets nine more, and a second region entry with the same country code gets none.
            if (!present.insert({g.CountryCode, first.UnixSec()}).second) continue;
            SaveStagedRow row = duvev::NewBusinessMetricsDataTempModel();
            row.BMId = bmid;
            row.Year = rowYear;
            row.BusinessName = row.ScorecardCategory = "COMMERCIAL BANKING";
            row.BusinessMetric = entry.GetString("DataPoint");
            row.BusinessMetricDescription = entry.GetString("Description");
            row.CreatedDate = toolkit::Time::Now();
            row.CreatedBy = user;
            row.Period = first;
            row.Region = row.MajorRegion = g.MajorRegion;
            row.Country = g.Country;
            row.CountryCode = g.CountryCode;
            // Every figure of the filler row is marked not available in number, text and flag
            // together, so it cannot be read as a real zero.
            row.NAActual = row.NABaseline = row.NABudget = row.NATarget = true;
            row.Baseline = row.Actual = row.ActualYTD = row.FullYearForecast = row.Target = row.Budget =
                row.RemainingBudget = row.RemainingBudgetOpposite = kStagedNotAvailable;
            row.BaselineStr = row.ActualYTDStr = row.FullYearForecastStr = row.TargetStr = row.BudgetStr =
                kStagedNotAvailableText;
            if (auto err = SaveStoreRow(conn, table, pooling, row)) return Value(Base->ErrorResultInfo(err.Text()));
          }
      }

      // Read after step A, so filler rows just stored for months inside the range are found here
      // and step B can write into them.
      std::vector<SaveStagedRow> staged;
      if (auto err = ReadAll(conn->NewQuery()->From(table)->Where(
                                 {dalven::Eq("bmid", bmid), dalven::Gte("period", Value(lower)),
                                  dalven::Lte("period", Value(upper))}),
                             &staged))
        return Value(Base->ErrorResultInfo(err.Text()));
      // Points into staged, which must therefore not grow or be moved while the map is in use.
      std::map<std::string, std::vector<SaveStagedRow*>> byCode;
      for (auto& r : staged) byCode[r.CountryCode].push_back(&r);

      // One entry per geography and month, so the same month can occur many times; the set beside
      // it keeps the exact pairs.
      std::vector<toolkit::Time> newMonths;
      std::set<std::pair<std::string, int64_t>> missing;
      for (const auto& gv : gridRows) {
        if (!gv.IsMap()) throw std::runtime_error("A grid row is not an object");
        const M g = gv.AsM();
        const std::string code = SaveTextOf(g, "CountryCode");
        // Step B: the posted texts into the staged rows of the range.
        staging::YearLevel levels;
        if (auto err = staging::ReadYearLevels(g, abc, &levels)) return Value(Base->ErrorResultInfo(err.Text()));
        auto it = byCode.find(code);
        // A country code without staged rows skips step B, and its posted months are left to step
        // C.
        if (it != byCode.end())
          for (SaveStagedRow* r : it->second)
            for (int m = range.First; m <= range.Last; ++m) {
              // A row matches at most one month and is therefore stored at most once. With the
              // range 3 to 5, a row dated 1 April is written only when m is 4.
              if (!r->Period.Equal(toolkit::Time::Date(range.Year, m, 1))) continue;
              const std::string p = staging::PeriodKey(range.Year, m);
              if (auto err = SaveMonthValue(g, p, abc, &r->ActualYTD, &r->ActualYTDStr, &r->NAActual))
                return Value(Base->ErrorResultInfo(err.Text()));
              if (auto err = SaveMonthValue(g, "Budget" + p, abc, &r->Budget, &r->BudgetStr, &r->NABudget))
                return Value(Base->ErrorResultInfo(err.Text()));
              const std::string rag = SaveTextOf(g, "RAG" + p);
              // Written only when the posted status differs from the one the page was loaded with,
              // so a row keeps its stored status if the user did not touch it. Clearing it from
              // "R" to "" does count as a change and stores the empty text.
              if (rag != SaveTextOf(g, "PrevRAG" + p)) r->RAG = staging::TrimBlanks(rag);
              if (r->Country.find("TOTAL") != std::string::npos) {
                // Six characters, the blank included: "TOTAL ASIA" becomes "ASIA". The loop goes
                // on until no such piece is left, while a bare "TOTAL" without a blank after it
                // stays.
                for (size_t at; (at = r->Country.find("TOTAL ")) != std::string::npos;) r->Country.erase(at, 6);
              }
              // The levels belong to the year, not to the month, so every matching row of the
              // range gets the same ones, including a not-available value if the level was
              // cleared.
              r->Baseline = levels.Baseline;
              r->FullYearForecast = levels.Forecast;
              r->Target = levels.Target;
              r->BaselineStr = levels.BaselineStr;
              r->FullYearForecastStr = levels.ForecastStr;
              r->TargetStr = levels.TargetStr;
              r->UpdatedDate = toolkit::Time::Now();
              // The flags are only lowered here, never raised. An "ABC" metric has to be judged by
              // its texts, because ReadYearLevels always gives it the not-available number.
              if (abc) {
                if (r->BaselineStr != kStagedNotAvailableText) r->NABaseline = false;
                if (r->TargetStr != kStagedNotAvailableText) r->NATarget = false;
              } else {
                if (r->Baseline != kStagedNotAvailable) r->NABaseline = false;
                if (r->Target != kStagedNotAvailable) r->NATarget = false;
              }
              if (auto err = SaveStoreRow(conn, table, pooling, *r)) return Value(Base->ErrorResultInfo(err.Text()));
            }
        // Step C: months with posted data and no staged row of this geography.
        for (int m = range.First; m <= range.Last; ++m) {
          const std::string p = staging::PeriodKey(range.Year, m);
          const Value* rag = g.Find("RAG" + p);
          // The three year levels count for each month: a filled Target alone makes every month of
          // the range carry data. A grid row without a status key for the month counts too, while
          // an empty status does not.
          const bool data = staging::IsFilledText(g.Get(p)) || staging::IsFilledText(g.Get("Budget" + p)) ||
                            staging::IsFilledText(g.Get("BaseLine")) ||
                            staging::IsFilledText(g.Get("FullYearForecast")) ||
                            staging::IsFilledText(g.Get("Target")) || !rag || !staging::IsEmptyText(*rag);
          if (!data) continue;
          const toolkit::Time d = toolkit::Time::Date(range.Year, m, 1);
          // Looks at the rows read before step B, which changed their values but not their
          // periods.
          bool found = false;
          if (it != byCode.end())
            for (const SaveStagedRow* r : it->second)
              if (r->Period.Equal(d)) found = true;
          if (found) continue;
          newMonths.push_back(d);
          // Only this exact pair is allowed to be created later; the month in newMonths by itself
          // does not say which geography lacks it.
          missing.insert({code, d.UnixSec()});
        }
      }
      if (!newMonths.empty()) {
        // If two geographies lack March, March is in the list twice and is reduced to one pass,
        // because checkNewData goes through all grid rows for each month anyway.
        const std::vector<toolkit::Time> dates = removeDuplicates(newMonths);
        // The same map serves as region and as major region, in line with step A, which sets both
        // fields from the major region.
        if (auto err = checkNewData(dates, gridRows, entry, regionMap, regionMap, k, rowYear, key, metricType, missing))
          return Value(Base->ErrorResultInfo(err.Text()));
      }
    }
    return Value(Base->SetResultInfo(false, "", Value(M())));
  });
}

}  // namespace duvev::controllers
