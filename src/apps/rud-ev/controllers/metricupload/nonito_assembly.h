// The Non-ITO import after the upload: the reviewed row records assembled into initiatives with their
// milestones and the go-live master tasks of their countries (nothing stored), and the rules the
// assembly applies to a row's texts. The routes (AssignKeyMetricsNonITO, ProcessUploadedNonITO) are
// MetricUploadController's, in nonito_process.cpp.
//
// Threads: every function is stateless and may run from any thread.
#pragma once

#include <string>
#include <vector>

#include "apps/rud-ev/models/initiative.h"
#include "apps/rud-ev/models/masters.h"
#include "toolkit/m.h"

namespace rudev::controllers::nonito {

// The posted value of the key, its letter case ignored (request bodies match keys so); the absent
// Value when the map lacks it.
toolkit::Value PostedValue(const toolkit::M& map, const std::string& key);
// A name as the assembly compares it: lower-cased, every blank (space, tab, line break) removed.
std::string FoldName(const std::string& text);
// `Type` of an initiative from the row's "InitiativeType": "CBLED" for a folded "rbledinitiative",
// "BANKWIDE" for "bankwide", "" otherwise.
std::string InitiativeTypeCode(const std::string& text);
// A milestone's `Status` from the row's "MilestoneStatus": "C" for a folded "completed", "Started" for
// a folded "inprogress", "Not Started" otherwise.
std::string MilestoneStatusCode(const std::string& text);
// True when the milestone type, lower-cased (blanks kept), is "go-live".
bool IsGoLive(const std::string& milestoneType);
// The pieces of "MilestoneCountries": every blank removed, split at ","; an empty cell gives one "".
std::vector<std::string> CountryPieces(const std::string& cell);

// One reviewed row with its texts, numbers and dates read; the first fault as text ("" when none).
struct AssemblyRow {
  toolkit::M texts;  // the text keys as posted ("" for absent or null)
  double ProgressCompletion = 0;
  double PlannedCost = 0;
  toolkit::Time ProgramStartDate, ProgramEndDate, BaselineStartDate, BaselineEndDate, MilestoneStartDate,
      MilestoneEndDate;
};
// Reads a posted row; `fault` gets the refusal ("Row 3: \"PlannedCost\" is not a number") when a number
// key holds anything but a number (absent, null and "" read as 0) or a text key anything but a text.
AssemblyRow ReadAssemblyRow(const toolkit::M& row, int number, std::string* fault);

// The masters the assembly resolves names against, in stored order, and the country names by code.
struct AssemblyMasters {
  std::vector<SummaryBusinessDriverModel> Drivers;
  std::vector<LifeCycleModel> Pillars;
  std::vector<std::pair<std::string, std::string>> Countries;  // (CountryCode, Country) as stored
};

// The programmes of the rows, one initiative per "ProgramName" in the order of first appearance: the
// fields of its last row and the milestones of all its rows in row order. Key metrics stay empty.
std::vector<InitiativeModel> AssembleInitiatives(const std::vector<AssemblyRow>& rows, const AssemblyMasters& masters);
// The go-live tasks of the initiatives: one per go-live milestone and country entry, in order.
std::vector<MasterTaskModel> GoLiveTasks(const std::vector<InitiativeModel>& initiatives);

}  // namespace rudev::controllers::nonito
