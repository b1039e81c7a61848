/*
 * Ties the shared adoption templates to this application's record types, so that handlers can call
 * plain functions. Each function only passes its arguments on, and the results and errors come
 * back unchanged. The header merely forward-declares the initiative and region records; their full
 * definitions are included here, where the templates need them.
 */
#include "apps/duv-ev/controllers/adoption/adoption_detail.h"

#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/masters.h"

namespace duvev::controllers::adoption {

std::vector<std::string> InitiativeCountries(const duvev::InitiativeModel& initiative) {
  return appshared::adoption::InitiativeCountries(initiative, true);
}

duvev::MilestoneValueModel MadeRow(const std::string& initiativeId, const std::string& country, const std::string& code,
                                   int64_t year) {
  return appshared::adoption::MadeRow<duvev::MilestoneValueModel>(initiativeId, country, code, year);
}

// A country name listed twice keeps the code of its last row, so the order of the rows matters.
std::pair<std::map<std::string, std::string>, toolkit::Error> ReadCountryCodes(const dalven::ConnectionPtr& conn,
                                                                               const std::string& table) {
  return appshared::adoption::ReadCountryCodes<duvev::RegionModel>(conn, table);
}

// The caller passes the resolved table name and keeps ownership of the connection; nothing is
// closed here.
std::pair<std::vector<duvev::MilestoneValueModel>, toolkit::Error> ReadMetricRows(const dalven::ConnectionPtr& conn,
                                                                                  const std::string& table,
                                                                                  const std::string& initiativeId,
                                                                                  int64_t year,
                                                                                  const std::string& metricId) {
  return appshared::adoption::ReadMetricRows<duvev::MilestoneValueModel>(conn, table, initiativeId, year, metricId);
}

}  // namespace duvev::controllers::adoption
