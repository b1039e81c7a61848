// Reading the name tables and the status options of the audit from a hosted application's store.
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "apps/duv-ev/controllers/initiative/audit.h"
#include "dalven/connection.h"
#include "toolkit/error.h"

namespace duvev::controllers {
class BaseController;
}

namespace duvev::controllers::initiative {

// The eight masters, each read whole, in the order: yearly "SummaryBusinessDriver", "MasterLifeCycle",
// "ss_product_assignment", "ss_segment", "ConductTheme", "ss_functions", "InitiativeCategory",
// "ss_RiskSubtype"; the first read that fails gives its error.
toolkit::Error LoadNameTables(const BaseController& base, const dalven::ConnectionPtr& conn, const std::string& key,
                              int64_t scYear, AuditTables* out);

// The options of setting "CF19" of the application's record in "ss_application": an error only when
// the query cannot be run; a failed fetch or a missing record leaves no options.
toolkit::Error LoadStatusOptions(const dalven::ConnectionPtr& conn, const std::string& appID, AuditTables* out);

}  // namespace duvev::controllers::initiative
