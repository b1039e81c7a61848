// The grouping of one application's raw extract rows, one aggregation per kind of row.
#include <set>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/extract/extract_groups.h"
#include "apps/duv-ev/models/extract.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "toolkit/print.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The 17 fields that make one programme of the core rows.
const char* const kCoreGroupKey[] = {"ProgramID",     "SCCategory",           "App",
                                     "LifeCycleId",   "Stakeholder",          "StakeholderID",
                                     "ProgramName",   "ProjectDescription",   "ProjectManager",
                                     "ProjectManagerID", "AccountableExecutive", "AccountableExecutiveID",
                                     "ProblemStatement", "Type",               "CBLedInitiatives",
                                     "Sponsor",       "InScope"};

// The fields a project-level core row keeps as it is.
const char* const kCoreKept[] = {"ProgramID",      "SCCategory",         "App",
                                 "LifeCycleId",    "TechnologyLead",     "TechnologyLeadArray",
                                 "TechnologyLeadID", "Stakeholder",       "StakeholderID",
                                 "ProgramName",    "ProjectName",        "StartDate",
                                 "FinishDate",     "ProjectDescription", "ProjectManager",
                                 "ProjectManagerID", "AccountableExecutive", "AccountableExecutiveID",
                                 "PlannedCost",    "DisplayProgress",    "ProblemStatement",
                                 "Type",           "CBLedInitiatives",   "Sponsor",
                                 "InScope"};

// Builds one pipeline stage as a map with the operator as its single key; MatchApp("a1") gives
// {"$match": {"App": "a1"}}.
Value Stage(const char* op, M body) { return Value(M{{op, Value(std::move(body))}}); }
// Has the same shape as Stage but takes a ready value, so it also fits accumulators over a field
// reference, such as {"$min": "$StartDate"}.
Value Op(const char* op, Value v) { return Value(M{{op, std::move(v)}}); }
// Goes first in the stage list, so that the grouping after it sees the rows of one application and
// never mixes programmes of two.
Value MatchApp(const std::string& appID) { return Stage("$match", M{{"App", appID}}); }

// An entry that is not text becomes empty text instead of being dropped, so the length stays the
// same: ["EMEA", 5] gives ["EMEA", ""]. A value that is not a list gives an empty result.
std::vector<std::string> Texts(const Value& v) {
  std::vector<std::string> out;
  if (!v.IsList()) return out;
  for (const Value& e : v.Items()) out.push_back(e.IsString() ? e.Str() : std::string());
  return out;
}

NullableList<std::string> TextList(const Value& v) { return NullableList<std::string>(Texts(v)); }

// Every result of the pipeline on the table, as maps.
std::pair<std::vector<M>, toolkit::Error> RunPipe(const dalven::ConnectionPtr& conn, const std::string& table,
                                                 List stages) {
  return appshared::FetchAll(conn->NewQuery()->From(table)->Command("pipe", Value(std::move(stages))));
}

}  // namespace

// Works in two ways. For most applications the raw rows are merged into programmes by the
// database; for a project-level application each raw row stays a record of its own. Both ways end
// in the same field names, so one decoding loop serves them. On failure the list is empty and the
// error is set.
std::pair<std::vector<RawCoreExtractModel>, toolkit::Error> BaseController::GetGroupCoreExtractByApp(
    const std::string& appID, const ExtractSettings& settings) const {
  auto [conn, cerr] = PrepareConnection();
  if (cerr) return {{}, cerr};
  // Declared right after the connection check so that the connection is released on every later
  // return, the early error returns included.
  appshared::ConnectionCloser closer(conn);
  List stages{MatchApp(appID)};
  const bool grouped = !settings.IsProjectLevel(appID);
  if (grouped) {
    M key;
    // The "$" turns a name into a reference to the row's field. Rows merge only when they agree in
    // all of these fields, so two rows of one programme with different descriptions give two
    // records.
    for (const char* f : kCoreGroupKey) key.Set(f, std::string("$") + f);
    // Merging keeps the earliest start, the latest finish and the summed cost: rows costing 100
    // and 50 that start on 3 January and 1 February give 150 and 3 January. ProjectName is the
    // greatest text of the group, not a list. TechnologyLeadID is pushed as found, which gives a
    // list of lists that the loop below flattens.
    stages.push_back(Stage("$group", M{{"_id", Value(key)},
                                       {"DisplayProgress", Op("$min", Value("$DisplayProgress"))},
                                       {"StartDate", Op("$min", Value("$StartDate"))},
                                       {"FinishDate", Op("$max", Value("$FinishDate"))},
                                       {"ProjectName", Op("$max", Value("$ProjectName"))},
                                       {"ProjectDriverMulti", Op("$addToSet", Value("$ProjectDriver"))},
                                       {"TechnologyLeadArray", Op("$addToSet", Value("$TechnologyLead"))},
                                       {"TechnologyLeadID", Op("$push", Value("$TechnologyLeadID"))},
                                       {"PlannedCost", Op("$sum", Value("$PlannedCost"))}}));
    // Grouping leaves the key fields nested under _id. Reading them back as "$_id.ProgramID" and
    // so on makes the result flat, like the records of the project-level branch.
    M project{{"_id", 0}};
    for (const char* f : kCoreGroupKey) project.Set(f, std::string("$_id.") + f);
    // An including $project drops what it does not name, so an accumulator added to the group
    // stage must be named here too or it is lost.
    for (const char* f : {"DisplayProgress", "StartDate", "FinishDate", "ProjectName", "ProjectDriverMulti",
                          "TechnologyLeadArray", "TechnologyLeadID", "PlannedCost"})
      project.Set(f, 1);
    stages.push_back(Stage("$project", project));
  } else {
    M project{{"_id", 0}};
    for (const char* f : kCoreKept) project.Set(f, 1);
    // A project-level row has one driver; wrapping it in a list gives the field the same form as
    // the $addToSet result of the grouped branch.
    project.Set("ProjectDriverMulti", Value(List{Value("$ProjectDriver")}));
    stages.push_back(Stage("$project", project));
  }
  auto [rows, err] = RunPipe(conn, RawCoreExtractModel().TableName(), std::move(stages));
  if (err) return {{}, err};
  std::vector<RawCoreExtractModel> out;
  out.reserve(rows.size());
  for (M& row : rows) {
    if (grouped) {
      // The rows' lead-id lists in the order met, each id once.
      std::vector<std::string> ids;
      std::set<std::string> seen;
      // Holds one list per merged row: [["7","9"],["9","4"]] becomes ["7","9","4"]. The set only
      // tests for repeats, while the vector keeps the order.
      const Value lists = row.Get("TechnologyLeadID");
      if (lists.IsList())
        for (const Value& list : lists.Items())
          for (const std::string& id : Texts(list))
            if (seen.insert(id).second) ids.push_back(id);
      // Must replace the nested lists before MtoStruct runs, because the record is filled from
      // this map.
      row.Set("TechnologyLeadID", Value(List(ids.begin(), ids.end())));
    }
    RawCoreExtractModel r;
    // One row that cannot be decoded discards the whole result, so callers never receive a partial
    // list.
    if (toolkit::Error derr = toolkit::MtoStruct(row, &r)) return {{}, derr};
    out.push_back(std::move(r));
  }
  return {std::move(out), toolkit::Error()};
}

// Returns the same risks in two forms, both keyed by program id: Grouped holds one record per
// project with its risks inside, Flat holds the risks alone with the project id in their names.
std::pair<RiskGroups, toolkit::Error> BaseController::GetRiskByApp(const std::string& appID) const {
  auto [conn, cerr] = PrepareConnection();
  if (cerr) return {RiskGroups(), cerr};
  appshared::ConnectionCloser closer(conn);
  // $addToSet compares this document as a whole. Two raw rows that agree in all of its fields give
  // one risk, while a difference in Status alone keeps both.
  M detail;
  for (const char* f : {"Name", "Description", "Symptoms", "Priority", "Status", "Probability", "Category", "Impact",
                        "TargetResolution"})
    detail.Set(f, std::string("$") + f);
  List stages{MatchApp(appID),
              Stage("$group", M{{"_id", Value(M{{"ProgramID", "$ProgramID"},
                                                 {"ProjectID", "$ProjectID"},
                                                 {"ProjectDescription", "$ProjectDescription"}})},
                                {"Details", Op("$addToSet", Value(detail))}}),
              Stage("$project", M{{"_id", 0},
                                  {"ProgramID", "$_id.ProgramID"},
                                  {"ProjectID", "$_id.ProjectID"},
                                  {"ProjectDescription", "$_id.ProjectDescription"},
                                  {"Details", 1}})};
  std::vector<RiskNewModel> records;
  if (toolkit::Error err = appshared::ReadAll(
          conn->NewQuery()->From(RiskRawModel().TableName())->Command("pipe", Value(std::move(stages))), &records))
    return {RiskGroups(), err};
  RiskGroups groups;
  for (RiskNewModel& record : records) {
    // Begins as an explicit empty list, so a record without risks still gets that list assigned
    // below.
    NullableList<RiskIssue> details = NullableList<RiskIssue>::Empty();
    for (RiskIssue risk : record.Details) {
      // The id is made on reading and differs from call to call, so it cannot be used to find a
      // raw row again. The flat copy taken below shares it with the grouped risk.
      risk.Id = toolkit::ObjectId::New();
      details.push_back(risk);
      RiskIssue flat = risk;
      // For project "P7" the risk "Delay" becomes "P7 - Delay" here, while the grouped record
      // keeps "Delay".
      flat.Name = record.ProjectID + " - " + risk.Name;
      groups.Flat[record.ProgramID].push_back(std::move(flat));
    }
    record.Details = std::move(details);
    // std::move is just a cast here; the record is emptied inside push_back, after its ProgramID
    // has served as the key. The flat list above needs the record's ids as well, so this step
    // comes last.
    groups.Grouped[record.ProgramID].push_back(std::move(record));
  }
  return {std::move(groups), toolkit::Error()};
}

std::pair<TextListMap, toolkit::Error> BaseController::GetImpactedCountryByProgramID(const std::string& appID) const {
  auto [conn, cerr] = PrepareConnection();
  if (cerr) return {TextListMap(), cerr};
  appshared::ConnectionCloser closer(conn);
  // Without any further key, all rows of a programme fall into one group, whatever their project.
  // $addToSet removes repeats but promises no order of the countries or regions.
  List stages{MatchApp(appID), Stage("$group", M{{"_id", "$ProgramID"},
                                                  {"Country", Op("$addToSet", Value("$Country"))},
                                                  {"Region", Op("$addToSet", Value("$Region"))}})};
  auto [rows, err] = RunPipe(conn, "RawImpactedCountry", std::move(stages));
  if (err) return {TextListMap(), err};
  toolkit::Println(static_cast<int64_t>(rows.size()), "===");
  TextListMap out;
  for (const M& row : rows) {
    const std::string program = row.GetString("_id");
    // The prefix lets one map hold both lists: program "P1" gives "RegionP1" and "CountryP1".
    // Readers have to build the key the same way.
    out["Region" + program] = Texts(row.Get("Region"));
    out["Country" + program] = Texts(row.Get("Country"));
  }
  return {std::move(out), toolkit::Error()};
}

// Raw rows that differ just in country or region become one milestone with both collected as
// lists. The milestones are then filed by program, once all together and once by project, split
// into completed and ongoing.
std::pair<MilestoneGroups, toolkit::Error> BaseController::GetMilestoneByProgramID(const std::string& appID) const {
  auto [conn, cerr] = PrepareConnection();
  if (cerr) return {MilestoneGroups(), cerr};
  appshared::ConnectionCloser closer(conn);
  // One list drives both the group key and the projection, so the two cannot drift apart. A field
  // added here also splits milestones that differ in it.
  const char* const keyFields[] = {"ProgramID", "ProjectID",  "ProjectDescription", "Status", "Type", "Name",
                                   "StartDate", "EndDate",    "ProgressCompletion", "Owner",  "OwnerID"};
  M key;
  M project{{"_id", 0}};
  for (const char* f : keyFields) {
    key.Set(f, std::string("$") + f);
    project.Set(f, std::string("$_id.") + f);
  }
  project.Set("Country", 1);
  project.Set("Region", 1);
  List stages{MatchApp(appID),
              Stage("$group", M{{"_id", Value(key)},
                                {"Country", Op("$addToSet", Value("$Country"))},
                                {"Region", Op("$addToSet", Value("$Region"))}}),
              Stage("$project", project)};
  auto [rows, err] = RunPipe(conn, MilestoneRawModel().TableName(), std::move(stages));
  if (err) return {MilestoneGroups(), err};

  MilestoneGroups out;
  std::map<std::string, std::vector<Milestone>> completed, ongoing;  // by project id
  std::vector<std::string> programs;                                  // in the order met
  std::map<std::string, std::vector<std::string>> projectsOf;
  std::map<std::string, std::string> descriptionOf;  // program id + project id
  for (const M& row : rows) {
    const std::string program = row.GetString("ProgramID");
    // The loader stores an empty program id when it finds no program for a project; such rows have
    // nowhere to be filed.
    if (program.empty()) continue;
    const std::string projectID = row.GetString("ProjectID");
    Milestone m;
    m.Name = row.GetString("Name");
    m.StartDate = row.Get("StartDate").AsTime();
    m.EndDate = row.Get("EndDate").AsTime();
    m.Type = row.GetString("Type");
    m.Status = row.GetString("Status");
    m.Country = TextList(row.Get("Country"));
    m.Region = TextList(row.Get("Region"));
    m.Owner = row.GetString("Owner");
    m.OwnerID = TextList(row.Get("OwnerID"));
    m.ProgressCompletion = row.GetFloat64("ProgressCompletion");
    (m.Status == "Completed" ? completed : ongoing)[projectID].push_back(m);
    // Has to come before the push into projectsOf further down, which creates the entry this test
    // looks for.
    if (!projectsOf.count(program)) programs.push_back(program);
    // The prefix is added after the plain copy went into completed or ongoing. The All list
    // therefore shows "P7 - Launch", while the lists by project show "Launch".
    m.Name = projectID + " - " + m.Name;
    out.All[program].push_back(std::move(m));
    // emplace succeeds only the first time a key is met. This lists a project once per program and
    // keeps the first description when later rows carry another one.
    if (descriptionOf.emplace(program + projectID, row.GetString("ProjectDescription")).second)
      projectsOf[program].push_back(projectID);
  }
  // The two tests are independent: a project with two completed milestones and one ongoing appears
  // in Complete with two and in Ongoing with one. A project without milestones of a kind gets no
  // entry there.
  for (const std::string& program : programs) {
    for (const std::string& projectID : projectsOf[program]) {
      MilestoneExcel entry;
      entry.ProjectID = projectID;
      entry.ProjectDescription = descriptionOf[program + projectID];
      if (auto it = completed.find(projectID); it != completed.end() && !it->second.empty()) {
        entry.DataMilestones = it->second;
        out.Complete[program].push_back(entry);
      }
      if (auto it = ongoing.find(projectID); it != ongoing.end() && !it->second.empty()) {
        // Reuses the entry with its project id and description; the completed milestones were
        // already copied out by push_back, so overwriting them here does not touch Complete.
        entry.DataMilestones = it->second;
        out.Ongoing[program].push_back(entry);
      }
    }
  }
  return {std::move(out), toolkit::Error()};
}

std::pair<TextListMap, toolkit::Error> BaseController::GetMasterRegionApps(const std::string& appID) const {
  auto [conn, cerr] = PrepareConnection();
  if (cerr) return {TextListMap(), cerr};
  appshared::ConnectionCloser closer(conn);
  // There is no $match, because the table name is already built from the application id. The
  // region comes from the field "Major_Region" but is returned under "Region".
  List stages{Stage("$group", M{{"_id", ""},
                                {"Country", Op("$addToSet", Value("$Country"))},
                                {"Region", Op("$addToSet", Value("$Major_Region"))}})};
  auto [rows, err] = RunPipe(conn, AppTableNameNoKey(appID, RegionModel().TableName()), std::move(stages));
  if (err) return {TextListMap(), err};
  toolkit::Println(static_cast<int64_t>(rows.size()), "===");
  TextListMap out;
  // The keys are fixed, so a later row would replace an earlier one. A table without rows leaves
  // the map without either key, which callers must expect.
  for (const M& row : rows) {
    out["Region"] = Texts(row.Get("Region"));
    out["Country"] = Texts(row.Get("Country"));
  }
  return {std::move(out), toolkit::Error()};
}

}  // namespace duvev::controllers
