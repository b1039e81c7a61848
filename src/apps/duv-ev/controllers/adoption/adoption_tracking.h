// The adoption tracking list's queries: the base conditions on a hosted application's initiatives (type,
// rights scope, owner scope, region scope), the tracking pipeline over the "Initiative" collection with
// its geography selector, the metric-status pipeline over "MilestoneValue", and the rows the list and
// its workbook are made of.
//
// Geography selector: "ALL" adds no geography stage; "GLOBAL" admits global initiatives and non-global
// ones without regions and countries; "COUNTRY" those with a region or a country; any other text (the
// empty one too, letter case counts) adds a match of an empty "$and", which the store refuses. With a
// country and a selector other than "ALL" the milestones are unwound: one row per initiative, its
// country the one text and its go-live the latest end date of its milestones naming that country.
//
// Pure functions over their arguments; safe from any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/adoption/adoption_rights.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev::controllers::adoption {

// The session values the base conditions read.
struct ListUser {
  std::string FullName;
  std::string Region;
};

// The visible initiatives' conditions (all must hold). With `forOwned`, the owner condition is added
// once more when A owns: the owned initiatives' conditions.
dalven::Filters BaseConditions(const AdoptionRights& rights, const ListUser& user, bool forOwned);

// The stages of the tracking pipeline. `ids` (when given) restricts the initiatives to those listed;
// `typed` puts the key-enabler type in front; the workbook has neither.
struct TrackingRequest {
  std::string Geography;
  std::string Country;
  const std::vector<std::string>* ids = nullptr;
};
toolkit::List TrackingPipeline(const TrackingRequest& request);

// The metric-status pipeline: the rows of the country ("TOTAL" without one) holding a metric, grouped
// by initiative, metric, name, year and latest status, by initiative and metric with the latest year
// first.
toolkit::List MetricStatusPipeline(const std::string& country);

// The collections of one hosted application the list reads.
struct ListTables {
  std::string Initiatives;  // tb_<application id>_Initiative
  std::string Values;       // tb_<application id>_MilestoneValue
};

// The list for a user whose A reads or owns: {"Sources", "OwnedInitiative", "IsApplyingOwnedFeature"}.
// The first failing query's error. An initiative whose InitiativeID is absent or not a text throws.
std::pair<toolkit::M, toolkit::Error> TrackingList(const dalven::ConnectionPtr& conn, const ListTables& tables,
                                                   const AdoptionRights& rights, const ListUser& user,
                                                   const std::string& geography, const std::string& country);

// The `_id` maps of the rows of a pipeline over the table.
std::pair<std::vector<toolkit::M>, toolkit::Error> PipelineRows(const dalven::ConnectionPtr& conn,
                                                                const std::string& table, const toolkit::List& pipe);

// The workbook's Geography cell of a row: "Global" for a global initiative, else its countries (or the
// one country of a milestone row) joined with ", ", else its regions, else "Global".
std::string GeographyCell(const toolkit::M& row);

}  // namespace duvev::controllers::adoption
