// The adoption tracking list's queries of a hosted application: the list of the business applications'
// shared adoption tracking (apps/shared/adoption_tracking.h) with duv-ev's rules passed in (the owner
// condition by containment, the user's region as the scope, the scope waived when I and A both read
// everywhere, status lines told apart by the metric id alone), and duv-ev's geography cell of the
// workbook.
//
// Pure functions over their arguments; safe from any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/adoption/adoption_rights.h"
#include "apps/shared/adoption_tracking.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev::controllers::adoption {

using appshared::adoption::ListTables;
using appshared::adoption::MetricStatusPipeline;
using appshared::adoption::PipelineRows;
using appshared::adoption::TrackingPipeline;
using appshared::adoption::TrackingRequest;

// The session values the base conditions read.
struct ListUser {
  std::string FullName;
  std::string Region;
};

// The visible initiatives' conditions (all must hold). With `forOwned`, the owner condition is added
// once more when A owns: the owned initiatives' conditions.
dalven::Filters BaseConditions(const AdoptionRights& rights, const ListUser& user, bool forOwned);

// The list for a user whose A reads or owns: {"Sources", "OwnedInitiative", "IsApplyingOwnedFeature"}.
// The first failing query's error. An initiative whose InitiativeID is absent or not a text throws.
std::pair<toolkit::M, toolkit::Error> TrackingList(const dalven::ConnectionPtr& conn, const ListTables& tables,
                                                   const AdoptionRights& rights, const ListUser& user,
                                                   const std::string& geography, const std::string& country);

// The workbook's Geography cell of a row: "Global" for a global initiative, else its countries (or the
// one country of a milestone row) joined with ", ", else its regions, else "Global".
std::string GeographyCell(const toolkit::M& row);

}  // namespace duvev::controllers::adoption
