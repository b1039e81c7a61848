// The dashboard's Gantt chart workbook: the filter of the export, the initiative rows it reads and the
// sheet it writes (header, fixed columns, one row per initiative or per initiative and five shift with
// its bars and milestone marks, the today column, the closing borders and the legend).
//
// The steps are separate so that a caller holding an already decoded filter, or an already selected
// list of initiatives, can go on from there: GanttConditions turns the filter into the store's
// conditions, ReadGanttInitiatives runs the export's aggregation under any conditions, and
// WriteGanttSheet draws whatever rows it is given. The route ExportRealXLS chains the three.
//
// Pure functions over their arguments (the read uses the connection it is given); safe from any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/duv-ev/models/initiative_values.h"
#include "apps/duv-ev/models/nullable_list.h"
#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/time.h"
#include "toolkit/value.h"
#include "xlsx/workbook.h"

namespace duvev::controllers::gantt {

// The filter choice the export takes: empty members select nothing out.
struct GanttFilter {
  std::string Tag;                                // "" or one of "Tag1" to "Tag10": that flag is true
  std::vector<std::string> InitiativeId;          // record ids (24 hexadecimal digits)
  std::vector<std::string> DisplayProgress;       // the initiative's progress colour is one of them
  std::vector<std::string> ProjectClassification; // its classification is one of them
};

// The conditions of the filter, joined: the flag, the progress colours, the classifications, the ids,
// each only when given; no condition at all when nothing is given (every initiative). A Tag outside
// Tag1 to Tag10 is refused ("Tag must be one of Tag1 to Tag10"); an id that is no object id too.
std::pair<dalven::Filters, toolkit::Error> GanttConditions(const GanttFilter& filter);

// One row of the chart: the fields of an initiative the chart needs. FiveShift holds the row's one
// five-shift value in the grouped layout (a text); elsewhere whatever the read left there.
struct GanttInitiative {
  std::string InitiativeID;
  std::string ProjectName;
  toolkit::Time StartDate;
  toolkit::Time FinishDate;
  NullableList<std::string> FiveShifts;
  toolkit::Time RevisedEndDate;
  toolkit::Time CompletedDate;
  NullableList<Milestone> Milestones;
  std::string DisplayProgress;
  bool SetAsComplete = false;
  std::string AccountableExecutive;
  std::string Sponsor;
  toolkit::Value FiveShift;
  bool HasMultipleFiveShifts = false;
};

// The initiatives of the collection that meet the conditions, one record per InitiativeID (its first
// record's values), sorted by InitiativeID; grouped, one record per initiative and five-shift value,
// sorted by five shift and then by the project name in lower case. A missing, null or [""] five-shift
// list counts as ["Others"]; an empty list yields no grouped row. The cursor's error when the
// aggregation cannot start; a fetch error keeps what was read.
std::pair<std::vector<GanttInitiative>, toolkit::Error> ReadGanttInitiatives(const dalven::ConnectionPtr& conn,
                                                                             const std::string& table,
                                                                             const dalven::Filters& conditions,
                                                                             bool grouped);

// What the sheet is drawn from besides the rows.
struct GanttChart {
  bool Grouped = false;
  int StartYear = 0, StartMonth = 1, StartDay = 1;  // the first day column's date
  int EndYear = 0;                                   // the last year of the header (through 31 December)
  toolkit::Time Now;                                 // the instant bars and the today column compare to
  std::map<std::string, bool> ConfigSummary;         // summary field id -> enabled ("CF7_6", ...)
  std::map<std::string, std::string> FiveShifts;     // five-shift value -> label, with "Others"
};

// Reads "yyyy-mm-dd" (a real calendar date); false otherwise.
bool ParseGanttDate(std::string_view text, int* year, int* month, int* day);
// The chart's range check: an end year before the start year, or more columns than a sheet holds
// (the fixed columns, one per day of every year and the closing border's column).
toolkit::Error CheckGanttRange(const GanttChart& chart);

// The title style maker of the export: thin black borders on all four sides, bold or not, the given
// alignment ("left", "center", ...; "top", "center", ...), no wrapping, no fill, no number format.
xlsx::StyleId MakeTitleStyle(xlsx::Workbook& book, std::string_view vertical, std::string_view horizontal, bool bold);

// Draws the chart on a new sheet "Sheet1" of the workbook; the first error of the writer.
toolkit::Error WriteGanttSheet(xlsx::Workbook& book, const GanttChart& chart, const std::vector<GanttInitiative>& rows);

}  // namespace duvev::controllers::gantt
