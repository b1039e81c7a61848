#include "apps/duv-ev/controllers/adoption/adoption_detail.h"

#include <set>

#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/helper/deserialize.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/masters.h"
#include "dalven/filter.h"
#include "dalven/query.h"

namespace duvev::controllers::adoption {

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

using duvev::MilestoneValueModel;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

using Row = MilestoneValueModel;
double Row::* const kDetailValues[12] = {&Row::Jan, &Row::Feb, &Row::Mar, &Row::Apr, &Row::May, &Row::Jun,
                                         &Row::Jul, &Row::Aug, &Row::Sep, &Row::Oct, &Row::Nov, &Row::Dec};
bool Row::* const kDetailNA[12] = {&Row::NAJan, &Row::NAFeb, &Row::NAMar, &Row::NAApr, &Row::NAMay, &Row::NAJun,
                                   &Row::NAJul, &Row::NAAug, &Row::NASep, &Row::NAOct, &Row::NANov, &Row::NADec};
double Row::* const kDetailTotals[12] = {&Row::TotalJan, &Row::TotalFeb, &Row::TotalMar, &Row::TotalApr,
                                         &Row::TotalMay, &Row::TotalJun, &Row::TotalJul, &Row::TotalAug,
                                         &Row::TotalSep, &Row::TotalOct, &Row::TotalNov, &Row::TotalDec};
bool Row::* const kDetailNATotals[12] = {&Row::NATotalJan, &Row::NATotalFeb, &Row::NATotalMar, &Row::NATotalApr,
                                         &Row::NATotalMay, &Row::NATotalJun, &Row::NATotalJul, &Row::NATotalAug,
                                         &Row::NATotalSep, &Row::NATotalOct, &Row::NATotalNov, &Row::NATotalDec};
std::string Row::* const kDetailRAG[12] = {&Row::RAGJan, &Row::RAGFeb, &Row::RAGMar, &Row::RAGApr,
                                           &Row::RAGMay, &Row::RAGJun, &Row::RAGJul, &Row::RAGAug,
                                           &Row::RAGSep, &Row::RAGOct, &Row::RAGNov, &Row::RAGDec};

constexpr const char* kMetricGroupStage = R"({"$group": {"_id": {"MetricId": "$metricid",
  "MetricName": "$metricname", "Description": "$description", "Denomination": "$denomination",
  "ActualValue": "$actualvalue", "TotalValue": "$totalvalue", "RAGValue": "$ragvalue"}}})";
constexpr const char* kMetricProjectStage = R"({"$project": {"MetricId": "$_id.MetricId",
  "MetricName": "$_id.MetricName", "Description": "$_id.Description", "Denomination": "$_id.Denomination",
  "ActualValue": "$_id.ActualValue", "TotalValue": "$_id.TotalValue", "RAGValue": "$_id.RAGValue"}})";
constexpr const char* kMetricSortStage = R"({"$sort": {"MetricName": 1}})";

Value DetailStage(const char* json) {
  M stage;
  duvev::helper::Deserialize(json, &stage);
  return Value(stage);
}

}  // namespace

double& MonthValue(Row& row, int i) { return row.*kDetailValues[i]; }
bool& MonthNA(Row& row, int i) { return row.*kDetailNA[i]; }
double& MonthTotal(Row& row, int i) { return row.*kDetailTotals[i]; }
bool& MonthNATotal(Row& row, int i) { return row.*kDetailNATotals[i]; }
std::string& MonthRAG(Row& row, int i) { return row.*kDetailRAG[i]; }

std::vector<std::string> InitiativeCountries(const duvev::InitiativeModel& initiative) {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const auto& milestone : initiative.Milestones)
    for (const auto& country : milestone.Country)
      if (!country.empty() && seen.insert(country).second) out.push_back(country);
  out.push_back(kTotalCountry);
  return out;
}

std::map<std::string, std::string> CountryCodes(const std::vector<duvev::RegionModel>& regions) {
  std::map<std::string, std::string> out;
  for (const auto& r : regions) out[r.Country] = r.CountryCode;
  return out;
}

List MetricPipeline(const std::string& initiativeId, std::optional<int64_t> year) {
  List conditions{Value(M{{"initiativeid", initiativeId}})};
  if (year) conditions.push_back(Value(M{{"year", Value(*year)}}));
  conditions.push_back(Value(M{{"metricid", Value(M{{"$ne", ""}})}}));
  return List{Value(M{{"$match", Value(M{{"$and", Value(conditions)}})}}), DetailStage(kMetricGroupStage),
              DetailStage(kMetricProjectStage), DetailStage(kMetricSortStage)};
}

Row MadeRow(const std::string& initiativeId, const std::string& country, const std::string& code, int64_t year) {
  Row row;
  row.InitiativeId = initiativeId;
  row.Country = country;
  row.CountryCode = code;
  row.Year = static_cast<int>(year);
  for (int i = 0; i < 12; ++i) MonthNA(row, i) = MonthNATotal(row, i) = true;
  return row;
}

std::vector<Row> RowsPerCountry(const std::vector<Row>& stored, const std::vector<std::string>& countries,
                                const std::map<std::string, std::string>& codes, const std::string& initiativeId,
                                int64_t year) {
  std::vector<Row> out;
  out.reserve(countries.size());
  for (const auto& country : countries) {
    const Row* found = nullptr;
    for (const auto& r : stored)
      if (r.Country == country) {
        found = &r;
        break;
      }
    if (found) {
      out.push_back(*found);
    } else {
      auto code = codes.find(country);
      out.push_back(MadeRow(initiativeId, country, code == codes.end() ? std::string() : code->second, year));
    }
  }
  return out;
}

toolkit::Error ReadInitiative(const dalven::ConnectionPtr& conn, const std::string& table,
                              const std::string& initiativeId, duvev::InitiativeModel* out) {
  return ReadOne(conn, table, {dalven::Eq("InitiativeID", initiativeId)}, out);
}

std::pair<std::map<std::string, std::string>, toolkit::Error> ReadCountryCodes(const dalven::ConnectionPtr& conn,
                                                                               const std::string& table) {
  auto [regions, err] = FetchAll<duvev::RegionModel>(conn->NewQuery()->From(table));
  if (err) return {{}, err};
  return {CountryCodes(regions), toolkit::Error()};
}

std::pair<std::vector<M>, toolkit::Error> ReadMetricList(const dalven::ConnectionPtr& conn, const std::string& table,
                                                         const std::string& initiativeId,
                                                         std::optional<int64_t> year) {
  return FetchAll(conn->NewQuery()->From(table)->Command("pipe", Value(MetricPipeline(initiativeId, year))));
}

std::pair<std::vector<Row>, toolkit::Error> ReadMetricRows(const dalven::ConnectionPtr& conn, const std::string& table,
                                                           const std::string& initiativeId, int64_t year,
                                                           const std::string& metricId) {
  return FetchAll<Row>(conn->NewQuery()->From(table)->Where(dalven::And(
      dalven::Eq("initiativeid", initiativeId), dalven::Eq("year", Value(year)), dalven::Eq("metricid", metricId))));
}

}  // namespace duvev::controllers::adoption
