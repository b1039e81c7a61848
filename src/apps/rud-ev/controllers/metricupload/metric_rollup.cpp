// The two roll-ups of the staged values: CalculateAfterUpload sums the countries of the uploaded
// countries' major regions into a total row per major region and "GLOBAL" (rounded to 6 decimals);
// ProcessingCalculateTotalandGlobal then sums every period of every roll-up metric, year and FX into
// the seven region codes, unrounded ("GLOBAL" every country row, whatever its major region's name). A
// total row is a staged record whose country code, country, region and major region all hold its
// region code.
#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/metricupload/metric_process.h"
#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "apps/rud-ev/controllers/period_dictionary.h"
#include "apps/shared/named_lock.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/text_case.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kRollupTable = "BusinessMetricsDataTemp";

// The metric definitions of every category, in read order: id and IsRollUp. A failed read ends the
// list where it failed.
std::vector<std::pair<std::string, bool>> RollupDefinitions(const BaseController& base) {
  std::vector<std::pair<std::string, bool>> out;
  if (!base.Ctx) return out;
  auto [cur, err] = base.Ctx->Find(BusinessDriverL1Model{});
  if (err || !cur) return out;
  std::vector<BusinessDriverL1Model> categories;
  (void)cur->Fetch(&categories, 0, true);
  for (const auto& cat : categories)
    for (const auto& m : cat.BusinessMetric) out.emplace_back(m.Id, m.IsRollUp);
  return out;
}

// A list entry as text: a text unchanged, a whole number in decimal.
std::string EntryText(const Value& v) {
  if (v.IsString()) return v.Str();
  if (v.IsNumber()) return std::to_string(v.Int());
  return toolkit::ToString(v);
}

struct Sums {
  double Actual = 0, Budget = 0, Forecast = 0;
  // The scenarios the summed rows were given (every one once a row without the list is summed; "None"
  // for a total of no row): a total holds a figure of a scenario only where a country gave one.
  bool Every = false;
  std::set<std::string> Given;
  void Add(const BusinessMetricsDataModel& r) {
    Actual += r.Actual;
    Budget += r.Budget;
    Forecast += r.Forecast;
    if (r.Scenarios.empty()) Every = true;
    Given.insert(r.Scenarios.begin(), r.Scenarios.end());
  }
  void Merge(const Sums& s) {
    Actual += s.Actual;
    Budget += s.Budget;
    Forecast += s.Forecast;
    Every = Every || s.Every;
    Given.insert(s.Given.begin(), s.Given.end());
  }
  void MarkGiven(BusinessMetricsDataModel& row) const {
    if (Every) row.Scenarios = toolkit::NullableList<std::string>();
    else if (Given.empty()) row.Scenarios = {std::string(kScenarioNone)};
    else row.Scenarios = toolkit::NullableList<std::string>(Given.begin(), Given.end());
  }
};

// The label of a short period number: the period's name, "-" and the first four digits.
std::string RollupPeriodLabel(const std::string& spn) {
  const std::string year = spn.substr(0, std::min<size_t>(4, spn.size()));
  int64_t period = 0;
  if (spn.size() > 4) (void)toolkit::ParseInt64(spn.substr(4), &period);
  return ShortPeriodName(period) + "-" + year;
}

// The total rows of a roll-up are stored in units of this many rows: one commit each in place of one
// a row, and on a MongoDB replica set transactions of a bounded size.
constexpr size_t kRollupUnitRows = 1000;

// Stores the rows in units of kRollupUnitRows, in order. A unit that fails stores none of its rows.
// When `goOn` (the global roll-up) each row of a failed unit is printed ("error save calculate : ",
// its metric, year, FX, short period number, code, key, sums and the error) and the next units are
// still written; otherwise the first failure ends the saving. The first failure is the answer; the
// owed-roll-up record of a processing makes the totals again at the next start.
toolkit::Error SaveRollupRows(const dalven::ConnectionPtr& conn, const std::vector<BusinessMetricsDataModel>& rows,
                              bool goOn) {
  toolkit::Error first;
  for (size_t from = 0; from < rows.size(); from += kRollupUnitRows) {
    std::vector<dalven::UnitWrite> unit;
    const size_t to = std::min(rows.size(), from + kRollupUnitRows);
    unit.reserve(to - from);
    for (size_t i = from; i < to; ++i) unit.push_back({dalven::PartSave, kRollupTable, Value(&rows[i]), {}});
    auto q = conn->NewQuery();
    toolkit::Error err = q->ExecUnit(unit);
    q->Close();
    if (!err) continue;
    if (!first) first = err;
    if (!goOn) break;
    for (size_t i = from; i < to; ++i) {
      const BusinessMetricsDataModel& r = rows[i];
      toolkit::Println("error save calculate : ", r.BMId, r.Year, r.FX, r.ShortPeriodNumber, r.CountryCode, r.KeyId,
                       r.Actual, r.Budget, r.Forecast, err.Text());
    }
  }
  return first;
}

}  // namespace

std::vector<std::string> MetricsWithoutRollup(MetricUploadController& c, const toolkit::List& metrics) {
  std::map<std::string, std::pair<bool, std::string>> defined;  // a later definition replaces an earlier one
  if (c.Base && c.Base->Ctx) {
    auto [cur, err] = c.Base->Ctx->Find(BusinessDriverL1Model{});
    std::vector<BusinessDriverL1Model> categories;
    if (!err && cur) (void)cur->Fetch(&categories, 0, true);
    for (const auto& cat : categories)
      for (const auto& m : cat.BusinessMetric) defined[m.Id] = {m.IsRollUp, m.DataPoint.empty() ? m.Id : m.DataPoint};
  }
  std::vector<std::string> out;
  for (const Value& entry : metrics) {
    auto it = defined.find(EntryText(entry));
    if (it == defined.end() || it->second.first) continue;
    if (std::find(out.begin(), out.end(), it->second.second) == out.end()) out.push_back(it->second.second);
  }
  return out;
}

toolkit::Error ProcessingCalculateTotalandGlobal(MetricUploadController& c, const toolkit::List& metrics,
                                                 const toolkit::List& /*countries*/, const toolkit::List& years,
                                                 const toolkit::List& fxs, const toolkit::List& /*region*/,
                                                 const std::string& sessionUsername) {
  std::map<std::string, bool> rollup;  // a later definition of an id replaces an earlier one
  for (const auto& [id, on] : RollupDefinitions(*c.Base)) rollup[id] = on;
  auto [conn, cerr] = c.Base->PrepareConnection();
  if (cerr || !conn) {
    toolkit::Println("error");
    return cerr ? cerr : toolkit::Error("No connection");
  }
  toolkit::Error first;
  appshared::ConnectionCloser closer(conn);
  const auto& codes = RollupRegionCodes();

  // The staged rows of every roll-up metric, year and FX word in one read, grouped by metric, year, FX
  // and short period number, each group in read order (the order a read of the group alone gives).
  toolkit::List metricIds, yearNumbers, fxWords;
  for (const Value& metricEntry : metrics) {
    auto def = rollup.find(EntryText(metricEntry));
    if (def != rollup.end() && def->second) metricIds.push_back(Value(def->first));
  }
  for (const Value& yearEntry : years)
    yearNumbers.push_back(Value(toolkit::ToInt(Value(EntryText(yearEntry)), toolkit::RoundAuto)));
  for (const Value& fxEntry : fxs) fxWords.push_back(Value(UploadFxWord(EntryText(fxEntry))));
  using GroupKey = std::tuple<std::string, int64_t, std::string, int64_t>;  // metric, year, FX, short period
  std::map<GroupKey, std::vector<BusinessMetricsDataModel>> groups;
  if (!metricIds.empty() && !yearNumbers.empty() && !fxWords.empty()) {
    std::vector<BusinessMetricsDataModel> all;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(kRollupTable)->Where({dalven::And(
                                          dalven::InList("bmid", metricIds), dalven::InList("year", yearNumbers),
                                          dalven::InList("fx", fxWords))}),
                                      &all)) {
      toolkit::Println("error read calculate : ", err.Text());
      return err;
    }
    for (BusinessMetricsDataModel& r : all) {
      GroupKey key{r.BMId, r.Year, r.FX, r.ShortPeriodNumber};
      groups[key].push_back(std::move(r));
    }
  }

  std::vector<BusinessMetricsDataModel> totals;  // the total rows, stored once they are all made
  for (const Value& metricEntry : metrics) {
    const std::string bmId = EntryText(metricEntry);
    auto def = rollup.find(bmId);
    if (def == rollup.end() || !def->second) continue;
    for (const Value& yearEntry : years) {
      const std::string yearText = EntryText(yearEntry);
      const int64_t year = toolkit::ToInt(Value(yearText), toolkit::RoundAuto);
      for (const Value& fxEntry : fxs) {
        const std::string fxWord = UploadFxWord(EntryText(fxEntry));
        for (const std::string& name : UploadPeriodNames()) {
          const int64_t period = ShortPeriodNumber(toolkit::LowerText(name));
          const std::string label = name + "-" + yearText;
          const int64_t spn = UploadShortPeriodNumber(yearText, period);
          auto group = groups.find(GroupKey{bmId, year, fxWord, spn});
          if (group == groups.end() || group->second.empty()) continue;
          const std::vector<BusinessMetricsDataModel>& rows = group->second;
          std::map<std::string, Sums> sums;
          std::map<std::string, const BusinessMetricsDataModel*> totalRow;
          for (const auto& r : rows) {
            bool addedToGlobal = false, code_row = false;
            for (const std::string& code : codes) {
              if (r.CountryCode == code) {
                totalRow[code] = &r;
                code_row = true;
              } else if (r.MajorRegion == code) {
                sums[code].Add(r);
                // A row of major region "GLOBAL" is in the "GLOBAL" sums once.
                if (code != "GLOBAL" && !addedToGlobal) sums["GLOBAL"].Add(r);
                addedToGlobal = true;
              }
            }
            // A country of a major region of another name (a fresh install's "ASIA") is in the whole
            // bank's sum too; a total row (its code its major region's) is not.
            if (!addedToGlobal && !code_row && r.CountryCode != r.MajorRegion) sums["GLOBAL"].Add(r);
          }
          const int64_t latest = rows.back().LatestYearMonth;
          const toolkit::Time now = toolkit::Time::Now();
          for (const std::string& code : codes) {
            const std::string key = UploadKeyId(bmId, code, label, fxWord);
            BusinessMetricsDataModel row;
            auto found = totalRow.find(code);
            if (found != totalRow.end() && found->second->KeyId == key) {
              row = *found->second;
            } else {
              row = NewBusinessMetricsDataModel();
              row.KeyId = key;
              row.BMId = bmId;
              row.CreatedDate = now;
              row.CreatedBy = sessionUsername;
            }
            row.TableNameTemp();
            row.CountryCode = row.Region = row.MajorRegion = row.Country = code;
            row.Year = year;
            row.Month = period;
            row.ShortPeriodString = label;
            row.ShortPeriodNumber = spn;
            row.FX = fxWord;
            row.LatestYearMonth = latest;
            row.UpdatedDate = now;
            row.UpdatedBy = sessionUsername;
            const Sums s = sums[code];
            row.Actual = s.Actual;
            row.Budget = s.Budget;
            row.Forecast = s.Forecast;
            s.MarkGiven(row);
            totals.push_back(std::move(row));
          }
        }
      }
    }
  }
  if (auto err = SaveRollupRows(conn, totals, true); err && !first) first = err;
  return first;
}

std::pair<toolkit::M, toolkit::Error> MetricUploadController::CalculateAfterUpload(const toolkit::List& metrics,
                                                                                   const toolkit::List& countries,
                                                                                   const toolkit::List& years,
                                                                                   const toolkit::List& fxs,
                                                                                   const std::string& username) {
  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr || !conn) return {M(), cerr ? cerr : toolkit::Error("No connection")};
  appshared::ConnectionCloser closer(conn);

  // Years as whole numbers: a text stands for the number it spells, one that spells none selects nothing.
  toolkit::List yearNumbers;
  for (const Value& y : years) {
    int64_t n = 0;
    if (y.IsNumber()) yearNumbers.push_back(Value(y.Int()));
    else if (y.IsString() && toolkit::ParseInt64(y.Str(), &n)) yearNumbers.push_back(Value(n));
  }
  std::vector<BusinessMetricsDataModel> rows;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From(kRollupTable)->Where({dalven::And(
                                        dalven::InList("bmid", metrics), dalven::InList("year", yearNumbers),
                                        dalven::InList("fx", fxs))}),
                                    &rows))
    return {M(), err};

  // The major regions of the uploaded countries, each once in the order first met.
  std::vector<std::string> majors;
  {
    std::vector<RegionModel> regions;
    (void)appshared::ReadAll(conn->NewQuery()->From("Region")->Where({dalven::InList("CountryCode", countries)}),
                             &regions);
    for (const auto& r : regions)
      if (!stringInSlice(r.Major_Region, majors)) majors.push_back(r.Major_Region);
  }
  std::map<std::string, bool> rollup;
  for (const auto& [id, on] : RollupDefinitions(*Base))
    if (on) rollup[id] = true;

  using Group = std::vector<BusinessMetricsDataModel>;
  std::map<std::string, std::map<std::string, std::map<std::string, Group>>> grouped;
  for (const auto& r : rows)
    if (rollup.count(r.BMId)) grouped[r.FX][r.BMId][std::to_string(r.ShortPeriodNumber)].push_back(r);

  M dataTotal;
  const std::vector<std::pair<const char*, double Sums::*>> parts = {
      {"ACTUAL", &Sums::Actual}, {"BUDGET", &Sums::Budget}, {"FORECAST", &Sums::Forecast}};
  const toolkit::Time now = toolkit::Time::Now();
  std::vector<BusinessMetricsDataModel> totalRows;  // stored once they are all made
  for (auto& [fx, byMetric] : grouped)
    for (auto& [bmId, byPeriod] : byMetric)
      for (auto& [spn, group] : byPeriod) {
        if (group.empty()) continue;
        std::vector<std::pair<std::string, Sums>> totals;
        Sums global;
        for (const std::string& major : majors) {
          Sums s;
          for (const auto& r : group)
            if (r.MajorRegion == major && r.CountryCode != r.MajorRegion) s.Add(r);
          global.Merge(s);
          // Rows of major region "GLOBAL" count in the "GLOBAL" total once.
          if (major != "GLOBAL") totals.emplace_back(major, s);
        }
        totals.emplace_back("GLOBAL", global);
        for (const auto& [region, s] : totals) {
          for (const auto& [part, field] : parts)
            dataTotal.Set(fx + "|" + bmId + "|" + spn + "|" + region + "|" + part, Value(s.*field));
          const double actual = toolkit::ToFloat64(Value(s.Actual), 6, toolkit::RoundAuto);
          const double budget = toolkit::ToFloat64(Value(s.Budget), 6, toolkit::RoundAuto);
          const double forecast = toolkit::ToFloat64(Value(s.Forecast), 6, toolkit::RoundAuto);
          BusinessMetricsDataModel* found = nullptr;
          for (auto& r : group)
            if (r.CountryCode == region) {
              found = &r;
              break;
            }
          BusinessMetricsDataModel row;
          if (found) {
            row = *found;
          } else {
            if (actual == 0 && budget == 0 && forecast == 0) continue;
            row = NewBusinessMetricsDataModel();
            const std::string label = RollupPeriodLabel(spn);
            row.KeyId = UploadKeyId(bmId, region, label, fx);
            row.BMId = bmId;
            row.CountryCode = row.MajorRegion = row.Region = row.Country = region;
            row.Year = toolkit::ToInt(Value(spn.substr(0, std::min<size_t>(4, spn.size()))), toolkit::RoundAuto);
            int64_t period = 0;
            if (spn.size() > 4) (void)toolkit::ParseInt64(spn.substr(4), &period);
            row.Month = period;
            row.ShortPeriodString = label;
            row.ShortPeriodNumber = toolkit::ToInt(Value(spn), toolkit::RoundAuto);
            row.FX = fx;
            row.RollingValue = decltype(row.RollingValue)::Empty();
            row.CreatedBy = row.UpdatedBy = username;
            row.CreatedDate = row.UpdatedDate = now;
          }
          row.Actual = actual;
          row.Budget = budget;
          row.Forecast = forecast;
          s.MarkGiven(row);
          row.TableNameTemp();
          totalRows.push_back(row);
          if (found) *found = row;
          else group.push_back(row);
        }
      }
  if (auto err = SaveRollupRows(conn, totalRows, false)) return {M(), err};

  M result;
  result.Set("data", Value(rows));
  result.Set("dataTotal", Value(dataTotal));
  M rollUp;
  for (const auto& [id, on] : rollup) rollUp.Set(id, Value(int64_t{1}));
  result.Set("businessMetricRollUp", Value(rollUp));
  M dataGrouped;
  for (const auto& [fx, byMetric] : grouped) {
    M metricsOut;
    for (const auto& [bmId, byPeriod] : byMetric) {
      M periodsOut;
      for (const auto& [spn, group] : byPeriod) periodsOut.Set(spn, Value(group));
      metricsOut.Set(bmId, Value(periodsOut));
    }
    dataGrouped.Set(fx, Value(metricsOut));
  }
  result.Set("dataGrouped", Value(dataGrouped));
  return {result, {}};
}

toolkit::Value MetricUploadController::TestCalculateAfterUpload(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "RBMETRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;
    std::shared_ptr<std::mutex> rollupLock = appshared::NamedMutex("rud-ev.metricupload", "rollup");
    std::lock_guard<std::mutex> rolling(*rollupLock);
    auto [result, err] = CalculateAfterUpload(toolkit::List{Value("BM1")}, toolkit::List{Value("UAE")},
                                              toolkit::List{Value(int64_t{2017})}, toolkit::List{Value("constant")},
                                              Base->GetCurrentUsername(k));
    M out;
    out.Set("err", err ? Value(err.Text()) : Value());
    out.Set("res", Value(result));
    return Value(out);
  });
}

}  // namespace rudev::controllers
