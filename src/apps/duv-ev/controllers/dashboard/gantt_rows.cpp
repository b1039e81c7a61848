// The Gantt chart's initiative rows: the export's filter as store conditions, and its one aggregation.
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/dashboard/gantt_chart.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"

namespace duvev::controllers::gantt {

// Turns the export's filter into store conditions and reads the initiatives with one aggregation
// of project, group, an optional unwind, and sort. The stages name their output fields exactly
// like the members of GanttInitiative, which is how the results land in the record. A new chart
// field therefore has to be added to the struct, to this list and to the names the stages pass on.
PXQ_RECORD(controllers, GanttInitiative,
           DUVEV_AS_NAMED(InitiativeID)DUVEV_AS_NAMED(ProjectName)DUVEV_AS_NAMED(StartDate)DUVEV_AS_NAMED(FinishDate)
           DUVEV_AS_NAMED(FiveShifts)DUVEV_AS_NAMED(RevisedEndDate)DUVEV_AS_NAMED(CompletedDate)DUVEV_AS_NAMED(Milestones)
           DUVEV_AS_NAMED(DisplayProgress)DUVEV_AS_NAMED(SetAsComplete)DUVEV_AS_NAMED(AccountableExecutive)
           DUVEV_AS_NAMED(Sponsor)DUVEV_AS_NAMED(FiveShift)DUVEV_AS_NAMED(HasMultipleFiveShifts))

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

List GanttTexts(const std::vector<std::string>& texts) {
  List out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.push_back(Value(t));
  return out;
}

// The fields the chart reads, passed on by the projection and kept by the grouping.
const char* const kGanttPassed[] = {"InitiativeID",  "ProjectName",   "StartDate",       "FinishDate",
                                    "RevisedEndDate", "CompletedDate", "Milestones",      "DisplayProgress",
                                    "SetAsComplete",  "AccountableExecutive", "Sponsor"};

// Every field is named twice because a group stage keeps only what it is given an accumulator for;
// a field missing from either stage would reach the rows empty.
List GanttStages(bool grouped) {
  M project;
  for (const char* f : kGanttPassed) project.Set(f, 1);
  // Sorting on the plain name would put "Zebra" before "apple", as capitals compare lower.
  project.Set("ProjectNameSort", Value(M{{"$toLower", "$ProjectName"}}));
  const Value others = Value(List{Value("Others")});
  // The inner condition turns [""] into ["Others"], and the outer $ifNull does the same for a null
  // or missing list. An empty list matches neither and stays empty.
  project.Set("FiveShifts",
              Value(M{{"$ifNull", Value(List{Value(M{{"$cond", Value(M{{"if", Value(M{{"$eq", Value(List{Value("$FiveShifts"), Value(List{Value("")})})}})},
                                                                         {"then", others},
                                                                         {"else", "$FiveShifts"}})}}),
                                              others})}}));
  // Inside a projection "$FiveShifts" still means the stored list, not the one computed above.
  // $size fails on a missing value, hence the [] fallback: ["A", "B"] gives 2 > 1, true; ["A"] or
  // no list gives false.
  project.Set("HasMultipleFiveShifts",
              Value(M{{"$gt", Value(List{Value(M{{"$size", Value(M{{"$ifNull", Value(List{Value("$FiveShifts"), Value(List{})})}})}}),
                                         Value(1)})}}));
  M group;
  // Nothing sorts before this stage, so among records sharing an InitiativeID the first to arrive
  // supplies all values; five-shift lists are not merged.
  group.Set("_id", "$InitiativeID");
  for (const char* f : kGanttPassed) group.Set(f, Value(M{{"$first", "$" + std::string(f)}}));
  for (const char* f : {"ProjectNameSort", "FiveShifts", "HasMultipleFiveShifts"})
    group.Set(f, Value(M{{"$first", "$" + std::string(f)}}));
  // A second copy of the list for the unwind to split, so that FiveShifts stays whole in each row.
  group.Set("FiveShift", Value(M{{"$first", "$FiveShifts"}}));
  List stages{Value(M{{"$project", Value(project)}}), Value(M{{"$group", Value(group)}})};
  if (grouped) {
    // A list ["A", "B"] becomes two rows with FiveShift "A" and "B"; an empty list gives no row.
    stages.push_back(Value(M{{"$unwind", "$FiveShift"}}));
    M sort;
    sort.Set("FiveShift", 1);
    sort.Set("ProjectNameSort", 1);
    stages.push_back(Value(M{{"$sort", Value(sort)}}));
  } else {
    // Grouping promises no output order, so the ungrouped chart needs its own sort.
    stages.push_back(Value(M{{"$sort", Value(M{{"InitiativeID", 1}})}}));
  }
  return stages;
}

}  // namespace

std::pair<dalven::Filters, toolkit::Error> GanttConditions(const GanttFilter& filter) {
  dalven::Filters parts;
  if (!filter.Tag.empty()) {
    // The text becomes a field name in the condition below, so only the exact ten names pass;
    // "tag1", "Tag01" and "Tag11" are refused.
    bool known = false;
    for (int i = 1; i <= 10 && !known; ++i) known = filter.Tag == "Tag" + std::to_string(i);
    if (!known) return {{}, toolkit::Error("Tag must be one of Tag1 to Tag10")};
    parts.push_back(dalven::Eq(filter.Tag, Value(true)));
  }
  if (!filter.DisplayProgress.empty()) parts.push_back(dalven::InList("DisplayProgress", GanttTexts(filter.DisplayProgress)));
  if (!filter.ProjectClassification.empty())
    parts.push_back(dalven::InList("ProjectClassification", GanttTexts(filter.ProjectClassification)));
  // These match the record's "_id", not its InitiativeID, and must be converted because a text
  // never equals an object id. One malformed id refuses the whole filter.
  if (!filter.InitiativeId.empty()) {
    List ids;
    for (const auto& hex : filter.InitiativeId) {
      toolkit::ObjectId id;
      if (!toolkit::ObjectId::FromHex(hex, &id)) return {{}, toolkit::Error("The initiative id '" + hex + "' is no object id")};
      ids.push_back(Value(id));
    }
    parts.push_back(dalven::InList("_id", std::move(ids)));
  }
  // No filter at all selects every initiative: the And of no members drops out.
  return {dalven::WithoutEmptyCombinations(dalven::AndList(std::move(parts))), toolkit::Error()};
}

std::pair<std::vector<GanttInitiative>, toolkit::Error> ReadGanttInitiatives(const dalven::ConnectionPtr& conn,
                                                                             const std::string& table,
                                                                             const dalven::Filters& conditions,
                                                                             bool grouped) {
  std::vector<GanttInitiative> rows;
  if (!conn) return {std::move(rows), toolkit::Error("No connection")};
  auto q = conn->NewQuery()->From(table);
  if (!conditions.empty()) q->Where(conditions);
  q->Command("pipe", Value(GanttStages(grouped)));
  bool started = false;
  // The started flag separates a query that never ran from one that broke off midway, which the
  // error alone does not tell.
  toolkit::Error err = ReadAll(q, &rows, &started);
  // Only a query that could not start is a failure; the records read before a fetch error are drawn.
  if (!started) return {std::move(rows), err};
  return {std::move(rows), toolkit::Error()};
}

}  // namespace duvev::controllers::gantt
