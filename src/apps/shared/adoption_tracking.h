// The adoption tracking list of the business applications and its workbook: the two right sets the
// list decides by (A, the rights on "ADOPTIONMODULE", and I, those on "INITIATIVE"), the candidate
// conditions on initiatives that follow from them, the tracking pipeline over an initiative collection
// with its geography selector and its milestone variant, the metric-status pipeline over an adoption
// collection, the rows with their metric lists, and the workbook made of the rows. Each application
// passes its collections and its own rules where they differ (the owner condition, the session field of
// the user's scope, when the scope condition is waived, how status lines are told apart, the workbook's
// geography cell).
//
// Geography selector: "ALL" adds no geography stage; "GLOBAL" admits global initiatives and non-global
// ones without regions and countries; "COUNTRY" those with a region or a country; any other text (the
// empty one too, letter case counts) adds a match of an empty "$and", which the store refuses. With a
// country and a selector other than "ALL" the milestones are unwound: one row per initiative, its
// country the one text and its go-live the latest end date of its milestones naming that country.
//
// Pure functions over their arguments; safe from any thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"
#include "xlsx/workbook.h"

namespace appshared::adoption {

// One right set reduced to what the adoption routes ask of it (scopes Global, Region, Country).
struct RightSet {
  bool GlobalRead = false;
  bool RegionRead = false;
  bool CountryRead = false;
  bool Owns = false;     // Owned in some scope
  bool Updates = false;  // Update in some scope

  bool Reads() const { return GlobalRead || RegionRead || CountryRead; }
  bool ReadsEverywhere() const { return GlobalRead && RegionRead && CountryRead; }
  bool OwnedOnly() const { return Owns && !Reads(); }
};

// The set of an application's rights record (Global, Region and Country, each with Read, Update and
// Owned).
template <class Access>
RightSet RightSetOf(const Access& r) {
  RightSet s;
  s.GlobalRead = r.Global.Read;
  s.RegionRead = r.Region.Read;
  s.CountryRead = r.Country.Read;
  s.Owns = r.Global.Owned || r.Region.Owned || r.Country.Owned;
  s.Updates = r.Global.Update || r.Region.Update || r.Country.Update;
  return s;
}

struct AdoptionRights {
  RightSet A;  // "ADOPTIONMODULE"
  RightSet I;  // "INITIATIVE"
};

// When the scope condition (global, with a region, with a country) is left out.
enum class ScopeWaiver {
  BothReadEverywhere,        // I and A both read in all three scopes
  IGlobalAndAEverywhere,     // I reads in the Global scope and A in all three
};

// How the metric-status lines are told apart: a line repeats the one before when its metric id is the
// same (the metric alone), or when initiative and metric id both are.
enum class StatusLines { ByMetric, ByInitiativeAndMetric };

// What the candidate conditions take of the user and of the application's rules.
struct CandidateRules {
  dalven::FilterPtr Owner;   // the people condition for the session's full name
  std::string ScopeField;    // the initiative list the user's own scope is looked up in ("Region", "Country")
  std::string ScopeValue;    // the session's value of it; empty: no such condition
  ScopeWaiver Waiver = ScopeWaiver::BothReadEverywhere;
};

// The owner condition of exact names: the project manager, the accountable executive or the technology
// lead list holds the full name as a whole element. An empty full name matches no initiative (every
// list would "hold" the empty text under a containment rule).
dalven::FilterPtr ExactOwnerCondition(const std::string& fullName);
// The condition that admits no document.
dalven::FilterPtr NoDocument();

// The visible initiatives' conditions (all must hold). With `forOwned`, the owner condition is added
// once more when A owns: the owned initiatives' conditions.
dalven::Filters BaseConditions(const AdoptionRights& rights, const CandidateRules& rules, bool forOwned);

// The stages of the tracking pipeline. `ids` (when given) restricts the initiatives to those listed; the
// period (when a bound is given) tests "FinishDate" against it, bounds included.
struct TrackingRequest {
  std::string Geography;
  std::string Country;
  const std::vector<std::string>* ids = nullptr;
  std::optional<toolkit::Time> From{};
  std::optional<toolkit::Time> To{};
};
toolkit::List TrackingPipeline(const TrackingRequest& request);

// The go-live period of month texts "Mar-2019": the first day of the From month and the last day of the
// To month, both at 00:00 UTC; an empty text sets no bound. A text that does not read as a month gives
// the first instant of year 1 (From) or 31 January of year 1 (To), as the list has always done.
std::optional<toolkit::Time> PeriodStart(const std::string& monthText);
std::optional<toolkit::Time> PeriodEnd(const std::string& monthText);

// A fixed aggregation stage written as JSON text, decoded (key order kept) on each use.
toolkit::Value FixedStage(const char* json);

// The metric-status pipeline: the rows of the country ("TOTAL" without one) holding a metric, grouped
// by initiative, metric, name, year and latest status, by initiative and metric with the latest year
// first.
toolkit::List MetricStatusPipeline(const std::string& country);

// The collections the list reads.
struct ListTables {
  std::string Initiatives;
  std::string Values;
};

// The `_id` maps of the rows of a pipeline over the table.
std::pair<std::vector<toolkit::M>, toolkit::Error> PipelineRows(const dalven::ConnectionPtr& conn,
                                                                const std::string& table, const toolkit::List& pipe);

// The list for a user whose A reads or owns: {"Sources", "OwnedInitiative", "IsApplyingOwnedFeature"}.
// Each row gets "Adoption" "", "IsHavingMetricData" and "MetricData" (its metrics, each once with the
// status of its latest year; one entry of three empty texts when none). The first failing query's
// error. An initiative whose InitiativeID is absent or not a text throws.
std::pair<toolkit::M, toolkit::Error> TrackingList(const dalven::ConnectionPtr& conn, const ListTables& tables,
                                                   const AdoptionRights& rights, const CandidateRules& rules,
                                                   const TrackingRequest& request, StatusLines lines);

// The workbook's "Go-Live Month" cell: the month's three-letter English name, a blank and the year, in
// the server's local time ("Mar 2018"); empty for a value that is not a time.
std::string GoLiveMonth(const toolkit::Value& goLive);

// The adoption workbook: "Sheet1", Calibri 11; rows 1 to 3 bold ("Adoption Module - " + geography, one
// empty cell, the seven titles), then one plain row per tracking row, every cell a text. The geography
// cell of a row is the application's rule.
// `book` is a fresh workbook of the caller's.
toolkit::Error AdoptionWorkbook(xlsx::Workbook& book, const std::vector<toolkit::M>& rows, const std::string& geography,
                                const std::function<std::string(const toolkit::M&)>& geographyCell);

// Writes the workbook into the folder as "Adoption Module <local stamp>.xlsx", created exclusively
// (" (2)" ... within one second), owned by `owner`; the name written.
std::pair<std::string, toolkit::Error> SaveAdoptionWorkbook(const xlsx::Workbook& book, const std::string& folder,
                                                            const std::string& owner);

}  // namespace appshared::adoption
