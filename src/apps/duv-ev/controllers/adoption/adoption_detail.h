// What the adoption detail, its save and the adoption analysis share, over duv-ev's records: the
// business applications' shared adoption detail (apps/shared/adoption_detail.h) with duv-ev's record
// types: the countries of an initiative (the distinct non-empty milestone countries in first-met order,
// then "TOTAL"), the country codes of the Region master (the last row of a country wins), the metric
// pipeline over "MilestoneValue", the rows answered for a country without a stored row, and the twelve
// months of a row.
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
#include "apps/shared/adoption_detail.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev {
struct InitiativeModel;
struct RegionModel;
}  // namespace duvev

namespace duvev::controllers::adoption {

// The shared adoption detail's names over duv-ev's records (apps/shared/adoption_detail.h).
using appshared::adoption::CountryCodes;
using appshared::adoption::kMonthNames;
using appshared::adoption::kTotalCountry;
using appshared::adoption::MetricPipeline;
using appshared::adoption::MonthNA;
using appshared::adoption::MonthNATotal;
using appshared::adoption::MonthRAG;
using appshared::adoption::MonthTotal;
using appshared::adoption::MonthValue;
using appshared::adoption::ReadInitiative;
using appshared::adoption::ReadMetricList;
using appshared::adoption::RowsPerCountry;

// The countries of the initiative's milestones, each once where first named, then "TOTAL".
std::vector<std::string> InitiativeCountries(const duvev::InitiativeModel& initiative);

// The row answered for a country without a stored row: the initiative, country, code and year, every
// not-available flag (values and totals) true, everything else empty.
duvev::MilestoneValueModel MadeRow(const std::string& initiativeId, const std::string& country,
                                   const std::string& code, int64_t year);

// Country name -> country code of the Region master's rows; the read's error.
std::pair<std::map<std::string, std::string>, toolkit::Error> ReadCountryCodes(const dalven::ConnectionPtr& conn,
                                                                               const std::string& table);
// The stored rows of one metric of the initiative and year, in the store's order.
std::pair<std::vector<duvev::MilestoneValueModel>, toolkit::Error> ReadMetricRows(const dalven::ConnectionPtr& conn,
                                                                                  const std::string& table,
                                                                                  const std::string& initiativeId,
                                                                                  int64_t year,
                                                                                  const std::string& metricId);

}  // namespace duvev::controllers::adoption
