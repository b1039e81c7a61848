// The field-level audit trail of initiatives: the print forms of the values, the name tables and the
// status options they print through, and one engine of rows written as a table (label, field, print
// form, and per mode whether and how a row is offered) for new, copied and edited initiatives.
//
// The engine only builds the rows; the caller hands each to the base controller's Action (module
// "Inititative"), which skips a row whose old and new texts are equal unless one of label, old and new
// is "-". Pure functions; thread-safe.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "apps/duv-ev/models/initiative.h"
#include "apps/shared/audit_print.h"
#include "toolkit/time.h"

namespace duvev::controllers::initiative {

using NameTable = std::map<std::string, std::string>;

// The id -> name tables of the masters and the status options ("CF19": code -> text).
struct AuditTables {
  NameTable Scorecard, LifeCycle, Product, Segment, ConductTheme, Functions, InitiativeCategory, RiskSubtype;
  std::map<std::string, std::string> Status;
};

// One row for Action: its description, what changed, the old and the new text.
struct AuditRow {
  std::string Do, What, Old, New;
};

namespace print {
using appshared::initiative::print::Cost;   // shortest scientific, capital E: 1.5E+06, 0E+00
using appshared::initiative::print::Date;   // dd-MM-yyyy in UTC; the zero date 01-01-0001
using appshared::initiative::print::Flag;   // "YES" / "NO"
using appshared::initiative::print::Joined;
using appshared::initiative::print::Tracked;  // "YES" / "No"
std::string Figure(double v);              // six decimals: 12.500000
std::string MilestoneFlag(bool v);         // "Yes" / "No"
std::string Kind(int directIndirect);      // "Direct", "Indirect", "N/A"
std::string Name(const NameTable& table, const std::string& id);
std::string Names(const NameTable& table, const std::vector<std::string>& ids, const std::string& sep);
std::string Status(const AuditTables& t, const std::string& code);
}  // namespace print

// The rows of one record of a new initiative (`copy`: of a copied one). `switches` holds the benefit
// switches posted exactly as "true" ("CSRIncrease", "TurnAroundTime", "OperationalImprovement",
// "ClientExperience", "ImprovedEfficiency"); a copy writes every benefit row.
std::vector<AuditRow> AuditNew(const InitiativeModel& r, bool copy, const std::vector<std::string>& switches,
                               const AuditTables& t);

// The rows of one record of an edit: `stored` is the stored record it replaces (its id and name make the
// description); key metrics and milestones are paired by position.
std::vector<AuditRow> AuditEdit(const InitiativeModel& stored, const InitiativeModel& r, const AuditTables& t);

// The rows of a removal of the stored record (after its opening row "Remove Initiative"): the 33 field
// rows and the milestone rows, the stored value as old and "-" as new.
std::vector<AuditRow> AuditRemove(const InitiativeModel& stored, const AuditTables& t);

}  // namespace duvev::controllers::initiative
