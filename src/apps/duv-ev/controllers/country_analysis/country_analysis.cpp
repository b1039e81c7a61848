// The country analysis page and its rows.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/country_analysis/country_analysis_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/helper/deserialize.h"
#include "apps/duv-ev/helper/metric_formulas.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/number.h"
#include "toolkit/record.h"
#include "toolkit/text_case.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace country_analysis_request {
struct CountryAnalysisRequest {
  std::string BMId;
  std::string Breakdown;
  std::string RelevantFilter;
  std::string Period;
  int64_t SCYear = 0;
  std::string Key;
};
PXQ_RECORD(controllers, CountryAnalysisRequest, (BMId)(Breakdown)(RelevantFilter)(Period)(SCYear)(Key))
}  // namespace country_analysis_request

namespace {

using country_analysis_request::CountryAnalysisRequest;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kMajorRegionGroup = R"({"$group": {"_id": {"Major_Region": "$Major_Region"}}})";
const char* const kFullMonths[12] = {"january", "february", "march",     "april",   "may",      "june",
                                     "july",    "august",   "september", "october", "november", "december"};

// One candidate of the breakdown: its name and which data record is its own.
struct AnalysisCandidate {
  std::string name;
  bool byCountry = false;  // `country` equals the name, else `countrycode` does
};

// The text of the map's key; none when it is missing or not a text.
const std::string* GeographyText(const M& row, const char* key) {
  const Value* v = row.Find(key);
  if (!v || !v->IsString() || v->GetSpecial() != toolkit::Special::None) return nullptr;
  return &v->Str();
}

}  // namespace

toolkit::Time CountryAnalysisMonth(const std::string& period) {
  size_t dash = period.find('-');
  if (dash == std::string::npos) return toolkit::Time();
  std::string month = toolkit::LowerText(period.substr(0, dash)), year = period.substr(dash + 1);
  if (year.size() != 4 || year.find_first_not_of("0123456789") != std::string::npos) return toolkit::Time();
  for (int m = 0; m < 12; ++m)
    if (month == kFullMonths[m]) return toolkit::Time::Date(std::stoi(year), m + 1, 1);
  return toolkit::Time();
}

M CountryAnalysisRow(const std::string& name, const duvev::BusinessMetricsDataModel& d,
                     const duvev::BusinessDriverL1Model* driver, const std::string& bmId) {
  auto plain = [](double v) { return v == kMetricNotAvailable ? 0.0 : v; };
  const double t = plain(d.Target), a = plain(d.ActualYTD), b = plain(d.RemainingBudget),
               o = plain(d.RemainingBudgetOpposite);
  M row;
  bool higherIsBetter = false;
  if (driver) {
    for (const auto& metric : driver->BusinessMetric) {
      if (metric.Id != bmId) continue;
      const bool hib = metric.ValueType != 0;
      if (hib) higherIsBetter = true;
      auto [percent, percentFailed] = helper::GetMetricActualPercentage(hib, a, t);
      row.Set("ActualPercent", Value(percent));
      row.Set("NAActualPercent", Value(percentFailed));
      row.Set("Projection", Value(percentFailed ? 0.0 : toolkit::Div(percent, d.Period.Month()) * 12));
      row.Set("NAProjection", Value(percentFailed));
      auto [budget, budgetFailed] = helper::GetMetricBudgetProjection(hib, a, t, b, o);
      row.Set("BudgetProjection", Value(budget));
      row.Set("NABudgetProjection", Value(budgetFailed));
    }
  }
  row.Set("Name", Value(name));
  row.Set("RAG", Value(d.RAG));
  const bool naTarget = d.Target == kMetricNotAvailable, naActual = d.ActualYTD == kMetricNotAvailable;
  row.Set("NATarget", Value(naTarget));
  row.Set("Target", Value(naTarget ? 0.0 : d.Target));
  row.Set("NAActual", Value(naActual));
  row.Set("Actual", Value(naActual ? 0.0 : d.ActualYTD));
  row.Set("ActualPercentage",
          Value(naActual ? 0.0 : helper::GetMetricActualPercentage(higherIsBetter, d.ActualYTD, d.Target).first));
  const bool naGap = naActual || naTarget;
  row.Set("NAGap", Value(naGap));
  row.Set("Gap", Value(naGap ? 0.0 : row.GetFloat64("ActualPercentage") - 1));
  return row;
}

std::pair<List, toolkit::Error> CountryAnalysisRows(const dalven::ConnectionPtr& conn, const CountryAnalysisTables& tables,
                                                 const std::string& bmId, const std::string& breakdown,
                                                 const std::string& period) {
  const std::string& regions = tables.Regions;

  auto [drivers, derr] = FetchAll<duvev::BusinessDriverL1Model>(
      conn->NewQuery()
          ->From(tables.Drivers)
          ->Where(dalven::Eq("businessmetric.id", bmId)));
  if (derr) return {List(), derr};
  auto [geography, gerr] = FetchAll(conn->NewQuery()->From(regions));
  if (gerr) return {List(), gerr};
  M group;
  helper::Deserialize(kMajorRegionGroup, &group);
  auto [majors, merr] = FetchAll(conn->NewQuery()->From(regions)->Command("pipe", Value(List{Value(group)})));
  if (merr) return {List(), merr};
  const toolkit::Time month = CountryAnalysisMonth(period);

  std::vector<AnalysisCandidate> candidates;
  if (breakdown == "region") {
    for (const auto& row : majors) {
      Value id = row.Get("_id");
      const std::string* name = id.IsMap() ? GeographyText(id.AsM(), "Major_Region") : nullptr;
      if (name) candidates.push_back({*name, false});
    }
  } else if (breakdown == "country") {
    for (const auto& row : geography) {
      const std::string *country = GeographyText(row, "Country"), *major = GeographyText(row, "Major_Region");
      if (country && major && *country != *major) candidates.push_back({*country, true});
    }
  } else {
    candidates.push_back({"GLOBAL", false});
  }

  // The month's records of the metric, latest first; each candidate takes the first of its own.
  auto [records, rerr] = FetchAll<duvev::BusinessMetricsDataModel>(
      conn->NewQuery()
          ->From(tables.Data)
          ->Where(dalven::And(dalven::Eq("period", Value(month)), dalven::Eq("bmid", bmId)))
          ->Order({"-period"}));
  if (rerr) return {List(), rerr};
  std::map<std::string, const duvev::BusinessMetricsDataModel*> byCountry, byCode;
  for (const auto& r : records) {
    byCountry.emplace(r.Country, &r);
    byCode.emplace(r.CountryCode, &r);
  }
  const duvev::BusinessDriverL1Model* driver = drivers.empty() ? nullptr : &drivers.front();
  List rows;
  for (const auto& c : candidates) {
    const auto& index = c.byCountry ? byCountry : byCode;
    auto it = index.find(c.name);
    if (it == index.end()) continue;
    rows.push_back(Value(CountryAnalysisRow(c.name, *it->second, driver, bmId)));
  }
  return {rows, toolkit::Error()};
}

Value CountryAnalysisController::Default(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputTemplate;
    Base->Action(k, "Country Analysis", "Open Country Analysis Page", "-", "-", "-", "", "");
    M data;
    for (const auto& [access, key] : {std::pair{"COUNTRYANALYSIS", "CountryAnalysis"}, std::pair{"INITIATIVE", "Initiative"},
                                      std::pair{"SCORECARD", "Scorecard"}}) {
      M rights = Base->GetAccess(k, access);
      data.Set(key, rights.IsNil() ? Value() : Value(rights));
    }
    k.Config.LayoutTemplate = "_layout-v2.html";
    k.Config.IncludeFiles = {"shared/sidebar.html", "shared/initiative_summary.html", "shared/initiative_chart.html",
                             "shared/metric_upload.html", "dashboard/initiative.html"};
    return Value(data);
  });
}

Value CountryAnalysisController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    CountryAnalysisRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    const std::string key = Base->PageKey(k).value_or("");
    CountryAnalysisTables tables{Base->SCTableName(payload.SCYear, key, "BusinessDriverL1"),
                                 Base->AppTableName(key, "Region"), Base->AppTableName(key, "BusinessMetricsData")};
    auto [rows, err] = CountryAnalysisRows(conn, tables, payload.BMId, payload.Breakdown, payload.Period);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

}  // namespace duvev::controllers
