// The save of the metric validation grid: each posted cell written into its staged row (created, updated
// or, when its three values are all 0, removed) with its audit records, the numeric metrics mirrored
// across the FX variants afterwards, and the region and GLOBAL totals of the summed metrics made again
// from the country rows.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/metricupload/metric_process.h"
#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "apps/rud-ev/controllers/period_dictionary.h"
#include "apps/rud-ev/controllers/stagingarea/staging_area_controller.h"
#include "apps/rud-ev/controllers/stagingarea/staging_records.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/named_lock.h"
#include "apps/shared/staged_values.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/validation_request.h"
#include "apps/shared/write_body.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/text_case.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kSaveStagedRows = "BusinessMetricsDataTemp";
constexpr const char* kSaveModule = "Metric Validation";

// The cell's value: a number, or a text that reads whole as a number, rounded to 10 decimals (halves
// away from zero); anything else (another text, an empty text, no value) is 0.
double CellValue(const Value& v) {
  double d = 0;
  if (appshared::IsPostedNumber(v)) {
    d = toolkit::ToFloat64(v);
  } else if (appshared::IsPostedText(v)) {
    const std::string t = appshared::TrimBlanks(v.Str());
    if (t.empty()) return 0;
    auto [read, err] = appshared::ReadDecimal(t);
    if (err) return 0;
    d = read;
  } else {
    return 0;
  }
  return toolkit::ToFloat64(Value(d), 10, toolkit::RoundAuto);
}

// The year and period number of a period column key: exactly six characters, four digits of a year and
// two of a period 1 to 20; false for any other key (the row's "CountryCode", "MajorRegion", ...).
bool PeriodOfKey(const std::string& key, int64_t* year, int64_t* period) {
  if (key.size() != 6) return false;
  if (!toolkit::ParseInt64(key.substr(0, 4), year) || !toolkit::ParseInt64(key.substr(4, 2), period)) return false;
  return *year > 0 && *period >= 1 && *period <= 20;
}

// The row's FX part (after the last "|") swapped for `fx` in upper case when both are one of the three
// variants; otherwise the key unchanged.
std::string CounterpartKey(const std::string& key, const std::string& fx) {
  const bool variant = fx == "constant" || fx == "respective" || fx == "na";
  return variant ? WithFxPart(key, {"CONSTANT", "RESPECTIVE", "NA"}, toolkit::UpperText(fx), false) : key;
}

// The most grid rows one metric block carries: a row per country of the bank and the totals, far fewer.
constexpr size_t kMaxGridRowsPosted = 1000;

// Why the posted metric blocks may not be saved, checked whole before anything is read or written:
// "Data" at most appshared::kMaxStagedMetrics blocks (the page saves the metric it shows), each with its
// "BMId" text and its grid "DataList", at most kMaxGridRowsPosted rows each naming its "CountryCode".
// The empty text when they may.
std::string StagedBlocksFault(const wefta::JsonBodyTree& body) {
  using appshared::BodyType;
  const Value* data = appshared::PostedMember(body, "Data");
  if (!data) return {};
  if (std::string fault = appshared::ListItemsFault(*data, "Data", appshared::kMaxStagedMetrics,
                                                    {{"BMId", BodyType::Text},
                                                     {"MetricType", BodyType::Text, false},
                                                     {"DataList", BodyType::List}});
      !fault.empty())
    return fault;
  size_t n = 0;
  for (const Value& block : data->Items()) {
    ++n;
    if (std::string fault = appshared::ListItemsFault(*appshared::PostedField(block, "DataList"), "DataList",
                                                      kMaxGridRowsPosted, {{"CountryCode", BodyType::Text}});
        !fault.empty())
      return "Item " + std::to_string(n) + " of \"Data\": " + fault;
  }
  return {};
}

}  // namespace

toolkit::Error StagingAreaController::MapNumericData(const std::vector<std::string>& metrics, int64_t year,
                                                     const std::string& fx) const {
  if (metrics.empty()) return {};
  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr || !conn) return cerr ? cerr : toolkit::Error("No connection");
  appshared::ConnectionCloser closer(conn);
  if (!Base->Ctx) return toolkit::Error("No connection");
  for (const std::string& bmId : metrics) {
    std::vector<BusinessMetricsDataModel> pool, others;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(kSaveStagedRows)->Where(
                                          {dalven::Eq("year", year), dalven::Eq("bmid", bmId), dalven::Eq("fx", fx)}),
                                      &pool))
      return err;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(kSaveStagedRows)->Where(
                                          {dalven::Eq("year", year), dalven::Eq("bmid", bmId), dalven::Ne("fx", fx)}),
                                      &others))
      return err;
    std::map<std::string, const BusinessMetricsDataModel*> byKey;
    for (const auto& r : pool) byKey.emplace(r.KeyId, &r);
    const BusinessMetricsDataModel empty;
    for (BusinessMetricsDataModel& r : others) {
      auto it = byKey.find(CounterpartKey(r.KeyId, fx));
      TakeStagedValues(r, it == byKey.end() ? empty : *it->second);
      r.TableNameTemp();
      if (auto err = Base->Ctx->Save(r)) return err;
    }
  }
  return {};
}

toolkit::Value StagingAreaController::Save(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "RBMETRICVALIDATION", Right::Update);
    if (!gate) return gate.Answer;
    if (std::string fault = appshared::WriteBodyFault(k.JsonBody(), {{"Year", appshared::BodyType::Number},
                                                                      {"SelectedScenario", appshared::BodyType::Text},
                                                                      {"FX", appshared::BodyType::Text, false},
                                                                      {"Data", appshared::BodyType::ObjectList}});
        !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    if (std::string fault = StagedBlocksFault(k.JsonBody()); !fault.empty()) return Value(Base->ErrorResultInfo(fault));
    if (!Base->Ctx) return Value(Base->ErrorResultInfo("The staged values cannot be reached just now; try again"));
    const dalven::ConnectionPtr conn = Base->Ctx->Connection;

    std::vector<RegionModel> regions;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("Region"), &regions)) {
      Base->WriteLog(Value("Metric validation save, the region master: " + err.Text()));
      return Value(Base->ErrorResultInfo("The region master could not be read; nothing was saved"));
    }
    const std::map<std::string, RegionModel> countryMap = StagingCountryMap(std::move(regions));
    StagingSaveParam req;
    if (auto derr = k.GetPayload(&req))
      return Value(Base->ErrorResultInfo("The grid could not be read: " + derr.Text() + "; nothing was saved"));
    const std::vector<std::string> fxList =
        req.FX.empty() ? std::vector<std::string>{"constant", "respective"} : std::vector<std::string>{req.FX};
    toolkit::List fxValues;
    for (const std::string& fx : fxList) fxValues.push_back(Value(fx));

    // The existing rows of a year and the FX list by row key: those of the request's year now, those of
    // another year when a cell of it comes, so that a key never gets a second row.
    std::map<std::string, BusinessMetricsDataModel> existing;
    std::set<int64_t> loadedYears;
    auto loadYear = [&](int64_t year) -> toolkit::Error {
      if (!loadedYears.insert(year).second) return {};
      std::vector<BusinessMetricsDataModel> rows;
      if (auto err = appshared::ReadAll(conn->NewQuery()->From(kSaveStagedRows)->Where(
                                            {dalven::Eq("year", year), dalven::InList("fx", fxValues)}),
                                        &rows))
        return err;
      for (BusinessMetricsDataModel& r : rows) {
        r.TableNameTemp();
        existing.emplace(r.KeyId, std::move(r));
      }
      return {};
    };
    if (auto err = loadYear(req.Year)) {
      Base->WriteLog(Value("Metric validation save, the staged values: " + err.Text()));
      return Value(Base->ErrorResultInfo("The staged values could not be read; nothing was saved"));
    }

    const std::string user = Base->GetCurrentUsername(k);
    auto stopped = [&](const std::string& what, const toolkit::Error& err) {
      Base->WriteLog(Value("Metric validation save, " + what + ": " + err.Text()));
      return Value(Base->ErrorResultInfo("The save stopped: " + what +
                                         " could not be written; the values before it are saved"));
    };
    std::set<int64_t> savedYears;
    for (const std::string& fx : fxList) {
      std::vector<std::string> numeric;
      std::set<int64_t> years = {req.Year};
      for (const Value& bv : req.Data) {
        if (!bv.IsMap()) continue;
        const M block = bv.AsM();
        const std::string bmId = block.GetString("BMId");
        if (block.GetString("MetricType") == "NUMERIC") numeric.push_back(bmId);
        const Value* list = block.Find("DataList");
        if (!list || !list->IsList()) continue;
        for (const Value& rv : list->Items()) {
          if (!rv.IsMap()) continue;
          const M row = rv.AsM();
          const std::string code = row.GetString("CountryCode");
          for (const auto& e : row.Entries()) {
            if (e.key == "CountryName" || e.key == "CountryCode") continue;
            int64_t year = 0, period = 0;
            if (!PeriodOfKey(e.key, &year, &period)) continue;
            if (auto err = loadYear(year)) return stopped("the staged values of " + std::to_string(year), err);
            years.insert(year);
            const double value = CellValue(e.value);
            const std::string label = ShortPeriodName(period) + "-" + std::to_string(year);
            const std::string key = UploadKeyId(bmId, code, label, fx);
            const toolkit::Time now = toolkit::Time::Now();

            auto found = existing.find(key);
            const bool isNew = found == existing.end();
            BusinessMetricsDataModel staged;
            if (isNew) {
              staged = NewBusinessMetricsDataModel();
              staged.TableNameTemp();
              staged.KeyId = key;
              staged.BMId = bmId;
              staged.CountryCode = code;
              staged.Year = year;
              staged.Month = period;
              staged.ShortPeriodString = label;
              toolkit::ParseInt64(e.key, &staged.ShortPeriodNumber);
              staged.FX = fx;
              staged.CreatedDate = now;
              staged.CreatedBy = user;
            } else {
              staged = found->second;
              staged.TableNameTemp();
            }
            auto place = countryMap.find(code);
            if (place == countryMap.end() || place->second.Region.empty()) {
              staged.Region = staged.MajorRegion = staged.Country = code;
            } else {
              staged.Region = place->second.Region;
              staged.MajorRegion = place->second.Major_Region;
              staged.Country = place->second.Country;
            }
            staged.UpdatedDate = now;
            staged.UpdatedBy = user;
            // The typed cell is a figure of its scenario, a 0 too.
            if (req.SelectedScenario == "Budget") {
              staged.Budget = value;
              GiveScenario(staged, kScenarioBudget, isNew);
            }
            if (req.SelectedScenario == "Actuals") {
              staged.Actual = value;
              GiveScenario(staged, kScenarioActual, isNew);
            }
            if (req.SelectedScenario == "Forecast") {
              staged.Forecast = value;
              GiveScenario(staged, kScenarioForecast, isNew);
            }

            if (staged.Actual != 0 || staged.Budget != 0 || staged.Forecast != 0) {
              const std::pair<const char*, Value> fields[] = {
                  {"BMId", Value(staged.BMId)},
                  {"CountryCode", Value(staged.CountryCode)},
                  {"Year", Value(staged.Year)},
                  {"Month", Value(staged.Month)},
                  {"ShortPeriodString", Value(staged.ShortPeriodString)},
                  {"ShortPeriodNumber", Value(staged.ShortPeriodNumber)},
                  {"FX", Value(staged.FX)},
                  {"Region", Value(staged.Region)},
                  {"MajorRegion", Value(staged.MajorRegion)},
                  {"Country", Value(staged.Country)},
                  {"Actual", Value(staged.Actual)},
                  {"Budget", Value(staged.Budget)},
                  {"Forecast", Value(staged.Forecast)},
              };
              for (const auto& [label2, v] : fields)
                Base->Action(k, kSaveModule, "Save Staging Area", label2, "", toolkit::ToString(v), "", "");
              if (auto err = Base->Ctx->Save(staged)) return stopped("the value of " + code + " " + label + " " + fx, err);
              existing[key] = std::move(staged);
            } else if (!isNew) {
              if (auto err = Base->Ctx->Delete(staged))
                return stopped("the removal of " + code + " " + label + " " + fx, err);
              Base->Action(k, kSaveModule, "Delete Staging Area", "BMId", "", bmId, "", "");
              existing.erase(found);
            }
          }
        }
      }
      savedYears.insert(years.begin(), years.end());
      for (int64_t year : years)
        if (auto err = MapNumericData(numeric, year, toolkit::LowerText(fx))) {
          Base->WriteLog(Value("Metric validation save, the numeric mirroring: " + err.Text()));
          return Value(Base->ErrorResultInfo(
              "The values are saved, but the numeric metrics could not be copied to the other FX variants"));
        }
    }
    // The region and GLOBAL totals of the summed key metrics follow the saved countries: the upload's
    // region roll-up over every major region of the region master, under the upload's lock (the seven
    // fixed codes of the upload's second roll-up are not written for a cell). A metric not summed keeps
    // the total rows a person typed or uploaded.
    toolkit::List metricIds, yearList, countries;
    std::set<std::string> seenIds;
    for (const Value& bv : req.Data)
      if (bv.IsMap() && seenIds.insert(bv.AsM().GetString("BMId")).second) metricIds.push_back(Value(bv.AsM().GetString("BMId")));
    for (int64_t year : savedYears) yearList.push_back(Value(year));
    for (const auto& [code, place] : countryMap)
      if (code != "GLOBAL") countries.push_back(Value(code));
    {
      std::shared_ptr<std::mutex> rollupLock = appshared::NamedMutex("rud-ev.metricupload", "rollup");
      std::lock_guard<std::mutex> rolling(*rollupLock);
      MetricUploadController upload(Base);
      auto [totals, rerr] = upload.CalculateAfterUpload(metricIds, countries, yearList, fxValues, user);
      if (rerr) {
        Base->WriteLog(Value("Metric validation save, the region totals: " + rerr.Text()));
        return Value(Base->ErrorResultInfo("The values are saved, but the region totals could not be calculated"));
      }
    }
    return Value(Base->SetResultInfo(false, "", Value(M())));
  });
}

}  // namespace rudev::controllers
