// What the adoption detail, its save and the adoption analysis share: the countries of an initiative
// (the distinct non-empty milestone countries in first-met order, then "TOTAL"), the country codes of
// the Region master (the last row of a country wins), the metric pipeline over "MilestoneValue", the
// rows answered for a country without a stored row, and the twelve months of a row.
//
// Pure functions over their arguments; safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/models/agenda.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev {
struct InitiativeModel;
struct RegionModel;
}  // namespace duvev

namespace duvev::controllers::adoption {

// The country of a metric's total row.
inline constexpr const char* kTotalCountry = "TOTAL";

// "Jan" ... "Dec".
extern const char* const kMonthNames[12];

// The row's fields of month i (0 for January).
double& MonthValue(duvev::MilestoneValueModel& row, int i);
bool& MonthNA(duvev::MilestoneValueModel& row, int i);
double& MonthTotal(duvev::MilestoneValueModel& row, int i);
bool& MonthNATotal(duvev::MilestoneValueModel& row, int i);
std::string& MonthRAG(duvev::MilestoneValueModel& row, int i);

// The countries of the initiative's milestones, each once where first named, then "TOTAL".
std::vector<std::string> InitiativeCountries(const duvev::InitiativeModel& initiative);

// Country name -> country code; a later row of the same country replaces an earlier one.
std::map<std::string, std::string> CountryCodes(const std::vector<duvev::RegionModel>& regions);

// The metric list pipeline: the initiative's rows holding a metric (of the year, when given), one entry
// per distinct (MetricId, MetricName, Description, Denomination, ActualValue, TotalValue, RAGValue),
// sorted by "MetricName".
toolkit::List MetricPipeline(const std::string& initiativeId, std::optional<int64_t> year = std::nullopt);

// The row answered for a country without a stored row: the initiative, country, code and year, every
// not-available flag (values and totals) true, everything else empty.
duvev::MilestoneValueModel MadeRow(const std::string& initiativeId, const std::string& country,
                                   const std::string& code, int64_t year);

// One row per country of the list: the first stored row of that country, else a made row.
std::vector<duvev::MilestoneValueModel> RowsPerCountry(const std::vector<duvev::MilestoneValueModel>& stored,
                                                       const std::vector<std::string>& countries,
                                                       const std::map<std::string, std::string>& codes,
                                                       const std::string& initiativeId, int64_t year);

// Reads of the application's collections over the connection (the data layer's errors unchanged; the
// initiative read gives "Not found" for an unknown id).
toolkit::Error ReadInitiative(const dalven::ConnectionPtr& conn, const std::string& table,
                              const std::string& initiativeId, duvev::InitiativeModel* out);
std::pair<std::map<std::string, std::string>, toolkit::Error> ReadCountryCodes(const dalven::ConnectionPtr& conn,
                                                                               const std::string& table);
std::pair<std::vector<toolkit::M>, toolkit::Error> ReadMetricList(const dalven::ConnectionPtr& conn,
                                                                  const std::string& table,
                                                                  const std::string& initiativeId,
                                                                  std::optional<int64_t> year = std::nullopt);
// The stored rows of one metric of the initiative and year, in the store's order.
std::pair<std::vector<duvev::MilestoneValueModel>, toolkit::Error> ReadMetricRows(const dalven::ConnectionPtr& conn,
                                                                                  const std::string& table,
                                                                                  const std::string& initiativeId,
                                                                                  int64_t year,
                                                                                  const std::string& metricId);

}  // namespace duvev::controllers::adoption
