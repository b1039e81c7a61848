// What the adoption detail reads, the adoption analysis and the detail saves of the business
// applications share, over each application's own record types (its adoption record, initiative and
// region master) and collections: the twelve months of an adoption record, the countries of an
// initiative's milestones (first-met order, empties skipped; "TOTAL" appended for the detail), their
// go-live dates, the country codes of the region master, the metric list pipelines, the placeholder
// record of a country without a stored record, the detail rows, the reads, the status number of a
// status text and the monthly analysis.
//
// Pure functions over their arguments (the reads over the connection they are given); safe from any
// thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/store_reads.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace appshared::adoption {

// The country of a metric's total record.
inline constexpr const char* kTotalCountry = "TOTAL";

// "Jan" ... "Dec".
inline constexpr const char* kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A status text as a number: "red" 1, "amber" 2, "green" 3, any other text (letter case and blanks
// count) 0.
double GetRAGValue(const std::string& rag);

// The record's fields of month i (0 for January).
template <class Row>
double& MonthValue(Row& row, int i) {
  static double Row::* const fields[12] = {&Row::Jan, &Row::Feb, &Row::Mar, &Row::Apr, &Row::May, &Row::Jun,
                                           &Row::Jul, &Row::Aug, &Row::Sep, &Row::Oct, &Row::Nov, &Row::Dec};
  return row.*fields[i];
}
template <class Row>
bool& MonthNA(Row& row, int i) {
  static bool Row::* const fields[12] = {&Row::NAJan, &Row::NAFeb, &Row::NAMar, &Row::NAApr, &Row::NAMay, &Row::NAJun,
                                         &Row::NAJul, &Row::NAAug, &Row::NASep, &Row::NAOct, &Row::NANov, &Row::NADec};
  return row.*fields[i];
}
template <class Row>
double& MonthTotal(Row& row, int i) {
  static double Row::* const fields[12] = {&Row::TotalJan, &Row::TotalFeb, &Row::TotalMar, &Row::TotalApr,
                                           &Row::TotalMay, &Row::TotalJun, &Row::TotalJul, &Row::TotalAug,
                                           &Row::TotalSep, &Row::TotalOct, &Row::TotalNov, &Row::TotalDec};
  return row.*fields[i];
}
template <class Row>
bool& MonthNATotal(Row& row, int i) {
  static bool Row::* const fields[12] = {&Row::NATotalJan, &Row::NATotalFeb, &Row::NATotalMar, &Row::NATotalApr,
                                         &Row::NATotalMay, &Row::NATotalJun, &Row::NATotalJul, &Row::NATotalAug,
                                         &Row::NATotalSep, &Row::NATotalOct, &Row::NATotalNov, &Row::NATotalDec};
  return row.*fields[i];
}
template <class Row>
std::string& MonthRAG(Row& row, int i) {
  static std::string Row::* const fields[12] = {&Row::RAGJan, &Row::RAGFeb, &Row::RAGMar, &Row::RAGApr,
                                                &Row::RAGMay, &Row::RAGJun, &Row::RAGJul, &Row::RAGAug,
                                                &Row::RAGSep, &Row::RAGOct, &Row::RAGNov, &Row::RAGDec};
  return row.*fields[i];
}

// The countries of the initiative's milestones, each once where first named (empty names skipped),
// then "TOTAL" when `withTotal`.
template <class Initiative>
std::vector<std::string> InitiativeCountries(const Initiative& initiative, bool withTotal) {
  std::vector<std::string> out;
  for (const auto& milestone : initiative.Milestones)
    for (const auto& country : milestone.Country)
      if (!country.empty() && std::find(out.begin(), out.end(), country) == out.end()) out.push_back(country);
  if (withTotal) out.push_back(kTotalCountry);
  return out;
}

// Each milestone country with the latest end date of the milestones naming it.
template <class Initiative>
toolkit::M GoLiveDates(const Initiative& initiative) {
  std::map<std::string, toolkit::Time> latest;
  for (const auto& milestone : initiative.Milestones)
    for (const auto& country : milestone.Country) {
      if (country.empty()) continue;
      auto [it, added] = latest.emplace(country, milestone.EndDate);
      if (!added && it->second.Before(milestone.EndDate)) it->second = milestone.EndDate;
    }
  toolkit::M out;
  for (const auto& c : InitiativeCountries(initiative, false)) out.Set(c, toolkit::Value(latest[c]));
  return out;
}

// Country name -> country code; a later record of the same country replaces an earlier one (records
// marked deleted count too).
template <class Region>
std::map<std::string, std::string> CountryCodes(const std::vector<Region>& regions) {
  std::map<std::string, std::string> out;
  for (const auto& r : regions) out[r.Country] = r.CountryCode;
  return out;
}

// The detail's metric list pipeline: the initiative's records holding a metric (of the year, when
// given), one entry per distinct (MetricId, MetricName, Description, Denomination, ActualValue,
// TotalValue, RAGValue), sorted by "MetricName".
toolkit::List MetricPipeline(const std::string& initiativeId, std::optional<int64_t> year = std::nullopt);
// The analysis's metric list pipeline: of every year (of the country, when given), one entry per
// distinct (MetricId, MetricName, Denomination, Description), sorted by "MetricName".
toolkit::List AnalysisMetricPipeline(const std::string& initiativeId, const std::string& country);

// The record answered for a country without a stored record: the initiative, country, code and year,
// every not-available flag (values and totals) true, everything else empty (its id too).
template <class Row>
Row MadeRow(const std::string& initiativeId, const std::string& country, const std::string& code, int64_t year) {
  Row row;
  row.InitiativeId = initiativeId;
  row.Country = country;
  row.CountryCode = code;
  row.Year = static_cast<decltype(row.Year)>(year);
  for (int i = 0; i < 12; ++i) MonthNA(row, i) = MonthNATotal(row, i) = true;
  return row;
}

// One record per country of the list: the first stored record of exactly that country, else a made one.
template <class Row>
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
      out.push_back(MadeRow<Row>(initiativeId, country, code == codes.end() ? std::string() : code->second, year));
    }
  }
  return out;
}

// The records as the answers write them, each under its field names, a placeholder's "_id" the empty
// text (not the 24 zeros of an empty object id).
template <class Row>
toolkit::List RowsAnswer(const std::vector<Row>& rows) {
  toolkit::List out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    Row copy = r;
    toolkit::M m;
    if (!r.Id.IsZero() || toolkit::StructToM(toolkit::Value(&copy), &m)) {
      out.push_back(toolkit::Value(r));
      continue;
    }
    m.Set("_id", toolkit::Value(std::string()));
    out.push_back(toolkit::Value(m));
  }
  return out;
}

// ---- reads (the data layer's errors unchanged; an unknown initiative gives "Not found") ----

template <class Initiative>
toolkit::Error ReadInitiative(const dalven::ConnectionPtr& conn, const std::string& table,
                              const std::string& initiativeId, Initiative* out) {
  return ReadOne(conn, table, {dalven::Eq("InitiativeID", initiativeId)}, out);
}

template <class Region>
std::pair<std::map<std::string, std::string>, toolkit::Error> ReadCountryCodes(const dalven::ConnectionPtr& conn,
                                                                               const std::string& table) {
  auto [regions, err] = FetchAll<Region>(conn->NewQuery()->From(table));
  if (err) return {{}, err};
  return {CountryCodes(regions), toolkit::Error()};
}

std::pair<std::vector<toolkit::M>, toolkit::Error> ReadMetricList(const dalven::ConnectionPtr& conn,
                                                                  const std::string& table,
                                                                  const std::string& initiativeId,
                                                                  std::optional<int64_t> year = std::nullopt);

// The stored records of one metric of the initiative and year (of the country, when given), in the
// store's order.
template <class Row>
std::pair<std::vector<Row>, toolkit::Error> ReadMetricRows(const dalven::ConnectionPtr& conn, const std::string& table,
                                                           const std::string& initiativeId, int64_t year,
                                                           const std::string& metricId,
                                                           const std::string& country = std::string()) {
  dalven::Filters where{dalven::Eq("initiativeid", initiativeId), dalven::Eq("year", toolkit::Value(year)),
                        dalven::Eq("metricid", metricId)};
  if (!country.empty()) where.push_back(dalven::Eq("country", country));
  return FetchAll<Row>(conn->NewQuery()->From(table)->Where(dalven::And(where)));
}

// ---- the detail reads ----

// The collections the detail reads and the analysis read.
struct DetailTables {
  std::string Initiatives;
  std::string Values;
  std::string Regions;
};

// Every metric of the initiative (of any year) with "DetailData", its rows of the year, one per
// milestone country and "TOTAL".
template <class Row, class Initiative, class Region>
std::pair<toolkit::List, toolkit::Error> DetailOfEveryMetric(const dalven::ConnectionPtr& conn, const DetailTables& t,
                                                             const std::string& initiativeId, int64_t year) {
  Initiative initiative;
  if (auto err = ReadInitiative(conn, t.Initiatives, initiativeId, &initiative)) return {{}, err};
  const std::vector<std::string> countries = InitiativeCountries(initiative, true);
  auto [codes, rerr] = ReadCountryCodes<Region>(conn, t.Regions);
  if (rerr) return {{}, rerr};
  auto [metrics, merr] = ReadMetricList(conn, t.Values, initiativeId);
  if (merr) return {{}, merr};
  for (auto& metric : metrics) {
    auto [rows, err] = ReadMetricRows<Row>(conn, t.Values, initiativeId, year, metric.GetString("MetricId"));
    if (err) return {{}, err};
    metric.Set("DetailData", toolkit::Value(RowsAnswer(RowsPerCountry(rows, countries, codes, initiativeId, year))));
  }
  return {toolkit::List(metrics.begin(), metrics.end()), toolkit::Error()};
}

// One metric's rows of the year beside the metric list of that year: {"DetailData",
// "IsResultAvailable", "MetricData"}.
template <class Row, class Initiative, class Region>
std::pair<toolkit::M, toolkit::Error> DetailOfOneMetric(const dalven::ConnectionPtr& conn, const DetailTables& t,
                                                        const std::string& initiativeId, int64_t year,
                                                        const std::string& metricId) {
  Initiative initiative;
  if (auto err = ReadInitiative(conn, t.Initiatives, initiativeId, &initiative)) return {{}, err};
  const std::vector<std::string> countries = InitiativeCountries(initiative, true);
  auto [codes, rerr] = ReadCountryCodes<Region>(conn, t.Regions);
  if (rerr) return {{}, rerr};
  auto [rows, err] = ReadMetricRows<Row>(conn, t.Values, initiativeId, year, metricId);
  if (err) return {{}, err};
  auto detail = RowsPerCountry(rows, countries, codes, initiativeId, year);
  auto [metrics, merr] = ReadMetricList(conn, t.Values, initiativeId, year);
  if (merr) return {{}, merr};
  return {toolkit::M{{"DetailData", toolkit::Value(RowsAnswer(detail))},
                     {"IsResultAvailable", !metrics.empty()},
                     {"MetricData", toolkit::Value(toolkit::List(metrics.begin(), metrics.end()))}},
          toolkit::Error()};
}

// ---- the analysis ----

// The monthly figures of the rows: "Jan"... (the last available row's value), "Sum", "Cumulative",
// "Total", "SumTotal", "CumulativeTotal" into `analytic`; the 24 indicators ("NASum", "NASumTotal")
// into `naSum`; whether a row keeps totals.
template <class Row>
bool MonthlyFigures(std::vector<Row>& rows, toolkit::M* analytic, toolkit::M* naSum) {
  double sums[12] = {}, totalSums[12] = {};
  bool na[12], naTotal[12];
  for (int i = 0; i < 12; ++i) na[i] = naTotal[i] = true;
  bool totalValue = false;
  for (auto& row : rows) {
    for (int i = 0; i < 12; ++i) {
      const std::string month = kMonthNames[i];
      if (!MonthNA(row, i)) {
        analytic->Set(month, toolkit::Value(MonthValue(row, i)));
        na[i] = false;
      }
      sums[i] += MonthValue(row, i);
      if (!MonthNATotal(row, i)) {
        analytic->Set("Total" + month, toolkit::Value(MonthTotal(row, i)));
        naTotal[i] = false;
      }
      totalSums[i] += MonthTotal(row, i);
    }
    if (row.TotalValue) totalValue = true;
  }
  double cumulative = 0, cumulativeTotal = 0;
  for (int i = 0; i < 12; ++i) {
    const std::string month = kMonthNames[i];
    cumulative += sums[i];
    cumulativeTotal += totalSums[i];
    analytic->Set("Sum" + month, toolkit::Value(sums[i]));
    analytic->Set("SumTotal" + month, toolkit::Value(totalSums[i]));
    analytic->Set("Cumulative" + month, toolkit::Value(cumulative));
    analytic->Set("CumulativeTotal" + month, toolkit::Value(cumulativeTotal));
    naSum->Set("NASum" + month, toolkit::Value(na[i]));
    naSum->Set("NASumTotal" + month, toolkit::Value(naTotal[i]));
  }
  return totalValue;
}

struct AnalysisRequest {
  std::string InitiativeId;
  int64_t Year = 0;
  std::string Country;
  std::string MetricID;
};

// The analysis of one metric (the posted one, else the first of the list) of the initiative and year:
// {"MetricData", "ActiveMetric", "IsResultAvailable", "DetailData", "AnalyticData", "NASumData",
// "GoLiveDate", "TotalValue"}. The first failing read's error.
template <class Row, class Initiative, class Region>
std::pair<toolkit::M, toolkit::Error> Analysis(const dalven::ConnectionPtr& conn, const DetailTables& t,
                                               const AnalysisRequest& request) {
  using toolkit::List;
  using toolkit::M;
  using toolkit::Value;
  auto [metrics, merr] = FetchAll(conn->NewQuery()->From(t.Values)->Command(
      "pipe", Value(AnalysisMetricPipeline(request.InitiativeId, request.Country))));
  if (merr) return {M(), merr};
  M data;
  data.Set("MetricData", Value(List(metrics.begin(), metrics.end())));
  if (metrics.empty()) {
    data.Set("ActiveMetric", Value(request.MetricID));
    data.Set("IsResultAvailable", false);
    data.Set("DetailData", Value(List{}));
    data.Set("AnalyticData", Value(M()));
    data.Set("NASumData", Value(M()));
    data.Set("GoLiveDate", Value(M()));
    data.Set("TotalValue", false);
    return {data, toolkit::Error()};
  }
  Initiative initiative;
  if (auto err = ReadInitiative(conn, t.Initiatives, request.InitiativeId, &initiative)) return {M(), err};
  const std::vector<std::string> countries = InitiativeCountries(initiative, false);
  auto [codes, rerr] = ReadCountryCodes<Region>(conn, t.Regions);
  if (rerr) return {M(), rerr};
  const std::string metric = request.MetricID.empty() ? metrics.front().GetString("MetricId") : request.MetricID;
  auto [rows, verr] = ReadMetricRows<Row>(conn, t.Values, request.InitiativeId, request.Year, metric, request.Country);
  if (verr) return {M(), verr};
  auto [totals, terr] = ReadMetricRows<Row>(conn, t.Values, request.InitiativeId, request.Year, metric, kTotalCountry);
  if (terr) return {M(), terr};
  M analytic, naSum;
  for (int i = 0; i < 12; ++i)
    analytic.Set(std::string("RAG") + kMonthNames[i],
                 Value(totals.empty() ? 0.0 : GetRAGValue(MonthRAG(totals.back(), i))));
  std::vector<Row> detail = RowsPerCountry(rows, countries, codes, request.InitiativeId, request.Year);
  const bool totalValue = MonthlyFigures(detail, &analytic, &naSum);
  data.Set("ActiveMetric", Value(metric));
  data.Set("IsResultAvailable", true);
  data.Set("DetailData", Value(RowsAnswer(detail)));
  data.Set("AnalyticData", Value(analytic));
  data.Set("NASumData", Value(naSum));
  data.Set("GoLiveDate", Value(GoLiveDates(initiative)));
  data.Set("TotalValue", totalValue);
  return {data, toolkit::Error()};
}

}  // namespace appshared::adoption
