/*
 * Adapts the shared adoption tracking to this application: the session's name and region become
 * candidate rules, which the shared functions combine with the user's rights and the request's
 * selectors. The workbook's geography text is worked out here too, from a row alone.
 */
#include "apps/duv-ev/controllers/adoption/adoption_tracking.h"

#include "toolkit/convert.h"

namespace duvev::controllers::adoption {

namespace {

using toolkit::M;
using toolkit::Value;

// Both the base conditions and the list take their rules from here, so the two cannot drift apart.
appshared::adoption::CandidateRules RulesOf(const ListUser& user) {
  return {OwnerCondition(user.FullName), "Region", user.Region, appshared::adoption::ScopeWaiver::BothReadEverywhere};
}

// The separator goes in only once there is text: "Kenya" and "Ghana" give "Kenya, Ghana", and a
// leading empty item adds no comma.
std::string JoinTexts(const Value& list) {
  std::string out;
  for (const auto& item : list.Items()) {
    if (!out.empty()) out += ", ";
    out += toolkit::ToString(item);
  }
  return out;
}

}  // namespace

dalven::Filters BaseConditions(const AdoptionRights& rights, const ListUser& user, bool forOwned) {
  return appshared::adoption::BaseConditions(rights, RulesOf(user), forOwned);
}

std::pair<M, toolkit::Error> TrackingList(const dalven::ConnectionPtr& conn, const ListTables& tables,
                                          const AdoptionRights& rights, const ListUser& user,
                                          const std::string& geography, const std::string& country) {
  return appshared::adoption::TrackingList(conn, tables, rights, RulesOf(user), TrackingRequest{geography, country},
                                           appshared::adoption::StatusLines::ByMetric);
}

// The order decides: the global flag wins even when the row also names countries, and a region
// counts only when the country is absent or nil.
std::string GeographyCell(const M& row) {
  if (row.Get("IsGlobal").Bool()) return "Global";
  const Value* country = row.Find("Country");
  if (country && !country->IsNil()) return country->IsList() ? JoinTexts(*country) : toolkit::ToString(*country);
  const Value* region = row.Find("Region");
  if (region && !region->IsNil()) return region->IsList() ? JoinTexts(*region) : toolkit::ToString(*region);
  return "Global";
}

}  // namespace duvev::controllers::adoption
