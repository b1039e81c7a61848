// The adoption analysis: one metric of an initiative and year by month, with sums, cumulative sums,
// not-available marks and the status of the total row.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/adoption/adoption_detail.h"
#include "apps/duv-ev/controllers/adoption/adoption_module_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/helper/deserialize.h"
#include "apps/duv-ev/models/initiative.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace adoption_analysis_request {
struct AdoptionAnalysisRequest {
  std::string InitiativeId;
  int64_t Year = 0;
  std::string Country;
  std::string MetricID;
  std::string Key;
};
PXQ_RECORD(controllers, AdoptionAnalysisRequest, (InitiativeId)(Year)(Country)(MetricID)(Key))
}  // namespace adoption_analysis_request

double GetRAGValue(const std::string& rag) {
  if (rag == "red") return 1;
  if (rag == "amber") return 2;
  if (rag == "green") return 3;
  return 0;
}

namespace {

using adoption_analysis_request::AdoptionAnalysisRequest;
using duvev::MilestoneValueModel;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kAnalysisGroup = R"({"$group": {"_id": {"MetricId": "$metricid",
  "MetricName": "$metricname", "Denomination": "$denomination", "Description": "$description"}}})";
constexpr const char* kAnalysisProject = R"({"$project": {"MetricId": "$_id.MetricId",
  "MetricName": "$_id.MetricName", "Denomination": "$_id.Denomination", "Description": "$_id.Description"}})";
constexpr const char* kAnalysisSort = R"({"$sort": {"MetricName": 1}})";

Value AnalysisStage(const char* json) {
  M stage;
  duvev::helper::Deserialize(json, &stage);
  return Value(stage);
}

// The metrics of the initiative over every year (of the country, when one is given).
List AnalysisMetricPipeline(const std::string& initiativeId, const std::string& country) {
  List conditions{Value(M{{"initiativeid", initiativeId}})};
  if (!country.empty()) conditions.push_back(Value(M{{"country", country}}));
  conditions.push_back(Value(M{{"metricid", Value(M{{"$ne", ""}})}}));
  return List{Value(M{{"$match", Value(M{{"$and", Value(conditions)}})}}), AnalysisStage(kAnalysisGroup),
              AnalysisStage(kAnalysisProject), AnalysisStage(kAnalysisSort)};
}

// The countries of the milestones in first-met order, each with the latest end date naming it.
void GoLiveDates(const duvev::InitiativeModel& initiative, std::vector<std::string>* countries, M* goLive) {
  std::map<std::string, toolkit::Time> latest;
  for (const auto& milestone : initiative.Milestones)
    for (const auto& country : milestone.Country) {
      if (country.empty()) continue;
      auto it = latest.find(country);
      if (it == latest.end()) {
        countries->push_back(country);
        latest.emplace(country, milestone.EndDate);
      } else if (it->second.Before(milestone.EndDate)) {
        it->second = milestone.EndDate;
      }
    }
  for (const auto& c : *countries) goLive->Set(c, Value(latest[c]));
}

}  // namespace

Value AdoptionModuleController::GetAnalysisData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    k.Config.OutputType = wefta::OutputJson;
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    AdoptionAnalysisRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    const std::string key = Base->PageKey(k).value_or("");
    const std::string values = Base->AppTableName(key, "MilestoneValue");

    auto [metrics, merr] = FetchAll(conn->NewQuery()->From(values)->Command(
        "pipe", Value(AnalysisMetricPipeline(payload.InitiativeId, payload.Country))));
    if (merr) return Value(Base->ErrorResultInfo(merr.Text()));
    M data;
    data.Set("MetricData", Value(List(metrics.begin(), metrics.end())));
    if (metrics.empty()) {
      data.Set("ActiveMetric", Value(payload.MetricID));
      data.Set("IsResultAvailable", false);
      data.Set("DetailData", Value(List{}));
      data.Set("AnalyticData", Value(M()));
      data.Set("NASumData", Value(M()));
      data.Set("GoLiveDate", Value(M()));
      data.Set("TotalValue", false);
      return Value(Base->SetResultInfo(false, "", Value(data)));
    }

    duvev::InitiativeModel initiative;
    if (auto err = adoption::ReadInitiative(conn, Base->AppTableName(key, "Initiative"), payload.InitiativeId, &initiative))
      return Value(Base->ErrorResultInfo(err.Text()));
    std::vector<std::string> countries;
    M goLive;
    GoLiveDates(initiative, &countries, &goLive);
    auto [codes, rerr] = adoption::ReadCountryCodes(conn, Base->AppTableName(key, "Region"));
    if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));

    std::string metric = payload.MetricID.empty() ? metrics.front().GetString("MetricId") : payload.MetricID;
    dalven::Filters valueWhere{dalven::Eq("initiativeid", payload.InitiativeId), dalven::Eq("year", Value(payload.Year)),
                               dalven::Eq("metricid", metric)};
    if (!payload.Country.empty()) valueWhere.push_back(dalven::Eq("country", payload.Country));
    auto [rows, verr] = FetchAll<MilestoneValueModel>(conn->NewQuery()->From(values)->Where(dalven::And(valueWhere)));
    if (verr) return Value(Base->ErrorResultInfo(verr.Text()));
    auto [totals, terr] = FetchAll<MilestoneValueModel>(conn->NewQuery()->From(values)->Where(
        dalven::And(dalven::Eq("initiativeid", payload.InitiativeId), dalven::Eq("year", Value(payload.Year)),
                    dalven::Eq("metricid", metric), dalven::Eq("country", std::string(adoption::kTotalCountry)))));
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));

    M analytic;
    for (int i = 0; i < 12; ++i)
      analytic.Set(std::string("RAG") + adoption::kMonthNames[i],
                   Value(totals.empty() ? 0.0 : GetRAGValue(adoption::MonthRAG(totals.back(), i))));

    std::vector<MilestoneValueModel> detail =
        adoption::RowsPerCountry(rows, countries, codes, payload.InitiativeId, payload.Year);
    double sums[12] = {}, totalSums[12] = {};
    bool na[12], naTotal[12];
    for (int i = 0; i < 12; ++i) na[i] = naTotal[i] = true;
    bool totalValue = false;
    for (auto& row : detail) {
      if (row.TotalValue) totalValue = true;
      for (int i = 0; i < 12; ++i) {
        const std::string month = adoption::kMonthNames[i];
        if (!adoption::MonthNA(row, i)) {
          analytic.Set(month, Value(adoption::MonthValue(row, i)));
          na[i] = false;
        }
        sums[i] += adoption::MonthValue(row, i);
        if (!adoption::MonthNATotal(row, i)) {
          analytic.Set("Total" + month, Value(adoption::MonthTotal(row, i)));
          naTotal[i] = false;
        }
        totalSums[i] += adoption::MonthTotal(row, i);
      }
    }
    M naSum;
    double cumulative = 0, cumulativeTotal = 0;
    for (int i = 0; i < 12; ++i) {
      const std::string month = adoption::kMonthNames[i];
      cumulative += sums[i];
      cumulativeTotal += totalSums[i];
      analytic.Set("Sum" + month, Value(sums[i]));
      analytic.Set("SumTotal" + month, Value(totalSums[i]));
      analytic.Set("Cumulative" + month, Value(cumulative));
      analytic.Set("CumulativeTotal" + month, Value(cumulativeTotal));
      naSum.Set("NASum" + month, Value(na[i]));
      naSum.Set("NASumTotal" + month, Value(naTotal[i]));
    }

    data.Set("ActiveMetric", Value(metric));
    data.Set("IsResultAvailable", true);
    data.Set("DetailData", Value(detail));
    data.Set("AnalyticData", Value(analytic));
    data.Set("NASumData", Value(naSum));
    data.Set("GoLiveDate", Value(goLive));
    data.Set("TotalValue", totalValue);
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

}  // namespace duvev::controllers
