// The single-application extract loader: its cycle loop over the watched folder of extract workbooks,
// the core-project, risk and milestone workbooks, the grouping of the raw core rows and the new
// initiatives of the served application.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <set>
#include <thread>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/extract/extract_groups.h"
#include "apps/duv-ev/controllers/extract/extract_store.h"
#include "apps/duv-ev/controllers/extract/extract_lock.h"
#include "apps/duv-ev/controllers/extract/single_app_workbook.h"
#include "apps/duv-ev/models/extract.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "orm/data_context.h"
#include "toolkit/object_id.h"
#include "toolkit/print.h"
#include "toolkit/record.h"
#include "toolkit/text_case.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Searched for in the lower-cased file names and also used as keys of the file map, from which
// RunSingleAppExtract picks each workbook.
constexpr const char* kSingleCore = "PXQ_Core_Project_Extract";
constexpr const char* kSingleCountries = "PXQ_Impacted_Countries_Extract";
constexpr const char* kSingleMilestones = "PXQ_Milestones_Extract";
constexpr const char* kSingleRisks = "PXQ_Project_Risks_Extract";

// The 17 fields of one group of core rows.
const char* const kSingleGroupKey[] = {"ProgramID",   "SCCategory",         "App",
                                       "LifeCycleId", "TechnologyLead",     "TechnologyLeadID",
                                       "Stakeholder", "StakeholderID",      "ProgramName",
                                       "ProjectDescription", "ProjectManager", "ProjectManagerID",
                                       "AccountableExecutive", "AccountableExecutiveID", "ProblemStatement",
                                       "Type",        "CBLedInitiatives"};

// The constant true means that this sleeper does not end the loop in RunSchedulerCB.
bool SingleAppDefaultSleeper(int64_t seconds) {
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return true;
}

// Gives an empty name for a part that is not in the map.
std::string SingleAppFile(const TextMap& files, const char* part) {
  auto it = files.find(part);
  return it == files.end() ? std::string() : it->second;
}

// An unknown key gives an empty text, which callers use as the sign for "not mapped", as with the
// project colours.
std::string SingleAppValue(const TextMap& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

// A cell counts as a number only if it converts without error and is finite, so NaN and infinity
// are refused as well.
bool SingleAppIsNumber(const xlsx::RowView& row, int col) {
  auto [value, err] = row.Cell(col).Number();
  return !err && std::isfinite(value);
}

// Wraps a body under a single operator key, the form of a pipeline stage.
Value SingleAppStage(const char* op, M body) { return Value(M{{op, Value(std::move(body))}}); }
// Builds an accumulator over one field, such as {"$min": "$StartDate"}; the field has to be given
// with its dollar sign.
Value SingleAppOp(const char* op, const char* field) { return Value(M{{op, Value(field)}}); }

// A missing key gives a default-made list and not one built from an empty vector, which keeps
// "nothing known" apart from "known to be empty".
template <class T>
NullableList<T> SingleAppUnder(const std::map<std::string, std::vector<T>>& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? NullableList<T>() : NullableList<T>(it->second);
}

}  // namespace

// Checks the folder and then runs the loop on the calling thread, so unlike GrabClarity it does
// not return while the loop goes on. An error that ends the loop is logged and the caller still
// gets success; a missing folder is the only error returned.
toolkit::Error BaseController::GrabCB(const std::string& path, const std::string& configTime) const {
  std::error_code ec;
  std::filesystem::file_status st = std::filesystem::status(path, ec);
  // Only a path that does not exist is refused here. Other problems, such as missing rights, come
  // up when the loop lists the folder.
  if (st.type() == std::filesystem::file_type::not_found)
    return toolkit::Error("stat " + path + ": no such file or directory");
  if (toolkit::Error err = RunSchedulerCB(path, SchedulerSleepTime(configTime)))
    log_scheduler("SINGLE APPLICATION LOADER", err);
  return toolkit::Error();
}

// The loop ends with the first error, be it from the listing, the lock or a run, and otherwise
// when the sleeper returns false. It does not carry on after a failure as RunScheduler does.
toolkit::Error BaseController::RunSchedulerCB(const std::string& path, int64_t SleepTime,
                                              const std::function<bool(int64_t seconds)>& sleeper) const {
  const std::function<bool(int64_t)> sleep = sleeper ? sleeper : SingleAppDefaultSleeper;
  const std::string lockPath = extract::JoinExtractPath(path, kExtractLockFile);
  for (;;) {
    std::error_code ec;
    if (!ExtractLockFree(lockPath)) {
      toolkit::Println("Sceduler Still Running");
    } else {
      std::vector<std::string> listing;
      // An error while opening or stepping stops the listing, and the check after the loop returns
      // it, so a partial listing is not used.
      std::filesystem::directory_iterator it(path, ec);
      for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        listing.push_back(it->path().filename().string());
      if (ec) return toolkit::Error("open " + path + ": " + ec.message());
      // Directory order is unspecified; after sorting, the same content is always processed in the
      // same order.
      std::sort(listing.begin(), listing.end());
      TextMap files;
      // Goes up for each match of a name with a part. If a part is matched again, the later name
      // in sorted order replaces the earlier one in files.
      int matched = 0;
      for (const std::string& name : listing) {
        const std::string lower = toolkit::LowerText(name);
        if (lower.find("xlsx") == std::string::npos) continue;
        for (const char* part : {kSingleCore, kSingleCountries, kSingleMilestones, kSingleRisks}) {
          if (lower.find(toolkit::LowerText(part)) == std::string::npos) continue;
          files[part] = name;
          ++matched;
        }
      }
      // Only an empty result is reported; other counts that do not start a run pass without a
      // message, and the folder is looked at again after the pause.
      if (matched == 0) toolkit::Println("No Files Detected");
      if (matched == 4) {
        toolkit::Println(lockPath, ">>>>Start Process<<<<<");
        // Created only when absent, so two loops on one folder never both run.
        if (toolkit::Error err = extract::TakeExtractLock(lockPath)) return err;
        if (toolkit::Error err = RunSingleAppExtract(path, listing, files)) return err;
      }
    }
    // At least one second, so that a setting of 0 or an unreadable one does not make the loop
    // spin.
    if (!sleep(SleepTime > 0 ? SleepTime : 1)) return toolkit::Error();
  }
}

// Runs one extract from raw rows to saved initiatives. The core workbook has to come before
// milestones and countries, which need its project-to-program map, and the files are removed as
// the very last step, so any error before that leaves the workbooks in the folder.
toolkit::Error BaseController::RunSingleAppExtract(const std::string& path, const std::vector<std::string>& listing,
                                                   const TextMap& files) const {
  const std::string app = ReadExtractSettings().SingleAppID;
  auto [dropped, derr] = MgoQuery(RawCoreExtractModel().TableName(), "DropCollection", {}, "", "", M());
  (void)dropped;
  // MongoDB answers "ns not found" when the collection to drop does not exist, as on a first run;
  // that is no reason to stop.
  if (derr && derr.Text() != "ns not found") {
    toolkit::Println("???" + derr.Text());
    return derr;
  }
  // Read before the core workbook, whose rows take their category, life cycle, technology lead and
  // stakeholder from this map.
  auto [master, merr] = MasterInitiativeGenerateByProgramID(app);
  if (merr) return merr;
  auto [users, uerr] = MasterUserByPortal(app);
  if (uerr) return uerr;
  auto [core, cerr] = InsertRawCoreExtract(path, SingleAppFile(files, kSingleCore), master, users);
  if (cerr) return cerr;
  auto [risks, rerr] = RiskIssueByProgramID(path, SingleAppFile(files, kSingleRisks));
  if (rerr) return rerr;
  // The result holds two maps keyed by the same cell text: DataMaster leads to the country and
  // DataMaster2 to the region.
  auto [countries, kerr] = MasterCountry(app);
  if (kerr) return kerr;
  auto [milestones, serr] = MilestoneByProgramID(path, SingleAppFile(files, kSingleMilestones), core.ProgramProjectID,
                                                 core.ProgramProjectChild, countries.DataMaster, countries.DataMaster2);
  if (serr) return serr;
  auto [impacted, ierr] = ImpactCountryProgramID(path, SingleAppFile(files, kSingleCountries), core.ProgramProjectID,
                                                 countries.DataMaster, countries.DataMaster2);
  if (ierr) return ierr;
  // Built from the project-to-program and project-to-driver maps of the core workbook;
  // FinalProcess looks the result up by program id.
  const TextMap drivers = DriverByProgramID(core.ProgramProjectID, core.DriverByProject);
  if (toolkit::Error err = FinalProcess(app, milestones, impacted, risks, drivers)) return err;
  return RemoveFiles(listing, path);
}

// Saves one raw record for each workbook row and collects the maps that link projects, programs
// and drivers. The records are grouped later by GetGroupCoreExtract. On an error the maps come
// back empty, while rows already saved stay until the next run drops the collection.
std::pair<SingleAppCoreMaps, toolkit::Error> BaseController::InsertRawCoreExtract(
    const std::string& path, const std::string& filename,
    const std::map<std::string, InitiativeMasterGenerateModel>& master, const TextMap& /*MasterUser*/) const {
  const std::string file = extract::JoinExtractPath(path, filename);
  toolkit::Println("Path Core Extract : " + file);
  // Looked up with the lower-cased status text, so the capitals used in the workbook do not
  // matter.
  const TextMap colours = MappingProjectStatus();
  SingleAppCoreMaps maps;
  toolkit::Error err = extract::ReadWorkbookRows(file, 55, [&](int index, const xlsx::RowView& row) {
    using extract::CellText;
    RawCoreExtractModel r;
    r.Id = toolkit::ObjectId::New();
    r.ProgramID = CellText(row, 4);
    auto m = master.find(r.ProgramID);
    // A program unknown to the master keeps the default values in these six fields. They belong to
    // the grouping key, and as all rows of one program take them from the same entry, they do not
    // split its group.
    if (m != master.end()) {
      r.SCCategory = m->second.SCCategory;
      r.LifeCycleId = m->second.LifeCycleId;
      r.TechnologyLead = m->second.TechnologyLead;
      r.TechnologyLeadID = m->second.TechnologyLeadID;
      r.Stakeholder = m->second.Stakeholder;
      r.StakeholderID = m->second.StakeholderID;
    }
    // GetGroupCoreExtract selects its rows by this same text; if only one of the two places
    // changes, no group is found.
    r.App = "CB";
    r.ProgramName = CellText(row, 5);
    r.ProjectManager = CellText(row, 6);
    r.ProjectManagerID = {CellText(row, 7)};
    r.AccountableExecutive = CellText(row, 10);
    r.AccountableExecutiveID = {CellText(row, 1)};
    r.ProblemStatement = CellText(row, 14);
    r.ProjectDescription = CellText(row, 15);
    r.ProjectID = CellText(row, 18);
    r.ProjectName = CellText(row, 19);
    r.ProjectDriver = CellText(row, 29);
    // A cost cell that holds no number counts 0; without a number in the second, the row costs 0.
    r.PlannedCost = SingleAppIsNumber(row, 43) ? extract::CellNumber(row, 42) + extract::CellNumber(row, 43) : 0;
    const std::string colour = SingleAppValue(colours, toolkit::LowerText(CellText(row, 50)));
    // The leading character is there for ordering: the grouping takes the $min of these texts, so
    // it decides which colour stands for the whole program. FinalProcess cuts it off again,
    // turning "1red" into "red". A status without a colour counts as "1red".
    r.DisplayProgress = colour.empty() ? "1red" : colour;
    r.StartDate = DateByFormat(CellText(row, 54), kCalendarDateLayout);
    r.FinishDate = DateByFormat(CellText(row, 55), kCalendarDateLayout);
    // Compared in lower case, so "Commercial Banking" gives CBLED and true, and any other text
    // BANKWIDE and false.
    const bool led = toolkit::LowerText(CellText(row, 1)) == "commercial banking";
    r.Type = led ? "CBLED" : "BANKWIDE";
    r.CBLedInitiatives = led;
    if (toolkit::Error serr = SaveRecord(r)) {
      toolkit::Println("error simpen : " + serr.Text());
      return serr;
    }
    toolkit::Println(static_cast<int64_t>(index), ">>>");
    // For a project id that occurs again, the two text maps keep the last row, while the list of
    // the program gets one entry per row.
    maps.DriverByProject[r.ProjectID] = r.ProjectDriver;
    maps.ProgramProjectID[r.ProjectID] = r.ProgramID;
    maps.ProgramProjectChild[r.ProgramID].push_back(r.ProjectID);
    return toolkit::Error();
  });
  if (err) return {SingleAppCoreMaps(), err};
  return {std::move(maps), toolkit::Error()};
}

// Opens and closes a connection for each record. The error is passed up, so that a row which was
// not stored ends the import.
toolkit::Error BaseController::SaveRecord(RawCoreExtractModel& record) const {
  auto [conn, cerr] = PrepareConnection();
  if (cerr) {
    // Mended: a row that cannot be saved ends the run rather than being lost without a trace.
    toolkit::Println(cerr.Text());
    return cerr;
  }
  appshared::ConnectionCloser closer(conn);
  if (toolkit::Error err = orm::New(conn)->Save(record)) {
    toolkit::Println("Error Saving e : " + err.Text());
    return err;
  }
  return toolkit::Error();
}

std::pair<std::map<std::string, std::vector<RiskIssue>>, toolkit::Error> BaseController::RiskIssueByProgramID(
    const std::string& path, const std::string& filename) const {
  const std::string file = extract::JoinExtractPath(path, filename);
  toolkit::Println("Path Risk : " + file);
  std::map<std::string, std::vector<RiskIssue>> risks;
  // Without a file name the joined path would not lead to a workbook, so an empty result is
  // returned before anything is opened.
  if (filename.empty()) return {std::move(risks), toolkit::Error()};
  toolkit::Error err = extract::ReadWorkbookRows(file, 44, [&](int, const xlsx::RowView& row) {
    risks[extract::CellText(row, 4)].push_back(RiskIssue());
    return toolkit::Error();
  });
  if (err) return {{}, err};
  return {std::move(risks), toolkit::Error()};
}

// Works in two passes, because one milestone can fill several rows, one for each country. The
// first pass keeps a milestone once and gathers its countries and regions on the side; the second
// attaches these lists and arranges the milestones by program.
std::pair<MilestoneGroups, toolkit::Error> BaseController::MilestoneByProgramID(
    const std::string& path, const std::string& filename, const TextMap& ProgramProjectID,
    const TextListMap& ProgramProjectChild, const TextMap& CountryMap, const TextMap& RegionMap) const {
  const std::string file = extract::JoinExtractPath(path, filename);
  toolkit::Println("Path Milstone : " + file);
  const TextMap statuses = MappingMilestone();
  // The first set recognises rows of a milestone already taken, the second a country or region
  // already listed for it.
  std::set<std::string> keys, seen;
  TextListMap lists;  // prefix + row key (+ "Country" / "Region") to the gathered texts
  // Both are keyed by project id; the move to program ids follows once all rows are read.
  std::map<std::string, std::vector<Milestone>> complete, ongoing;
  TextMap projectNames;
  MilestoneGroups out;
  toolkit::Error err = extract::ReadWorkbookRows(file, 16, [&](int, const xlsx::RowView& row) {
    using extract::CellText;
    const std::string project = CellText(row, 1);
    const std::string name = CellText(row, 6);
    const std::string startText = CellText(row, 9), endText = CellText(row, 10);
    const std::string code = CellText(row, 11);
    Milestone ms;
    ms.Name = name;
    ms.StartDate = DateByFormat(startText, kCalendarDateLayout);
    ms.EndDate = DateByFormat(endText, kCalendarDateLayout);
    ms.Status = SingleAppValue(statuses, code);
    ms.Type = CellText(row, 12);
    // Project, name and the first ten characters of both dates identify a milestone. The lambda
    // below builds this key again from the parsed dates, so the lists are found only if the cell
    // text starts in the form "2024-01-05". A shorter text does no harm, since substr from 0 takes
    // what is there.
    const std::string key = project + name + startText.substr(0, 10) + endText.substr(0, 10);
    // Only the first row of a milestone adds it; further rows contribute just their country and
    // region.
    if (keys.insert(key).second) {
      (code == "C" ? complete : ongoing)[project].push_back(ms);
      projectNames[project] = CellText(row, 2);
      // The list over all milestones gets its own copy with the project in its name, such as "P7 -
      // Design". The plain name has to stay in the other copy, because it is part of the key for
      // the lists.
      Milestone named = ms;
      named.Name = project + " - " + name;
      out.All[SingleAppValue(ProgramProjectID, project)].push_back(std::move(named));
    }
    // Has to match the prefixes given to the lambda below, "Complete" for code "C" and "OnGoing"
    // for any other.
    const std::string prefix = (code == "C" ? "Complete" : "OnGoing") + key;
    const std::string country = SingleAppValue(CountryMap, CellText(row, 13));
    const std::string region = SingleAppValue(RegionMap, CellText(row, 13));
    // The literal is split after "\x1f" because a hex escape takes in every hex digit that
    // follows, and the C of "Country" is one.
    if (seen.insert(prefix + "\x1f" "Country\x1f" + country).second) lists[prefix + "\x1f" "Country"].push_back(country);
    if (seen.insert(prefix + "\x1f" "Region\x1f" + region).second) lists[prefix + "\x1f" "Region"].push_back(region);
    return toolkit::Error();
  });
  if (err) return {MilestoneGroups(), err};
  // Takes the milestones by value, so filling in the lists does not touch the gathered maps, and
  // the copy can be moved into the entry at the end.
  auto dated = [&](const std::string& prefix, const std::string& project, std::vector<Milestone> milestones) {
    for (Milestone& m : milestones) {
      // The first ten characters of an RFC 3339 time are the date, so 2024-01-05T00:00:00Z gives
      // "2024-01-05". UTC keeps a local time zone from shifting the day and missing the key.
      const std::string key = prefix + project + m.Name + m.StartDate.UTC().RFC3339Nano().substr(0, 10) +
                              m.EndDate.UTC().RFC3339Nano().substr(0, 10);
      // A key without gathered texts leaves these as default-made lists.
      m.Region = SingleAppUnder(lists, key + "\x1f" "Region");
      m.Country = SingleAppUnder(lists, key + "\x1f" "Country");
    }
    MilestoneExcel entry;
    entry.ProjectID = project;
    entry.ProjectDescription = SingleAppValue(projectNames, project);
    entry.DataMilestones = NullableList<Milestone>(std::move(milestones));
    return entry;
  };
  // Goes by the projects of the core workbook, so milestones of a project missing there do not
  // enter Complete or Ongoing, and the entries follow the order of the core rows.
  for (const auto& [program, projects] : ProgramProjectChild)
    for (const std::string& project : projects) {
      // A project without milestones of this kind adds no entry, instead of one with an empty
      // list.
      if (auto it = complete.find(project); it != complete.end())
        out.Complete[program].push_back(dated("Complete", project, it->second));
      if (auto it = ongoing.find(project); it != ongoing.end())
        out.Ongoing[program].push_back(dated("OnGoing", project, it->second));
    }
  return {std::move(out), toolkit::Error()};
}

// Condenses the raw core rows into one row for each distinct combination of the 17 key fields. Two
// rows of one program that differ in any of them, such as the project manager, form two groups and
// later two initiatives.
std::pair<std::vector<RawCoreExtractModel>, toolkit::Error> BaseController::GetGroupCoreExtract() const {
  auto [conn, cerr] = PrepareConnection();
  if (cerr) return {{}, cerr};
  appshared::ConnectionCloser closer(conn);
  M key;
  // Gives entries like "ProgramID": "$ProgramID", so the group id is itself a map of the 17
  // fields.
  for (const char* f : kSingleGroupKey) key.Set(f, std::string("$") + f);
  // Grouping moves the key fields under _id. Reading "$_id.ProgramID" back into ProgramID gives
  // flat rows that fit RawCoreExtractModel again, and the group id itself is left out.
  M project{{"_id", 0}};
  for (const char* f : kSingleGroupKey) project.Set(f, std::string("$_id.") + f);
  // These six come from the accumulators below; a field added there must be listed here too, or
  // the projection drops it.
  for (const char* f : {"DisplayProgress", "StartDate", "FinishDate", "ProjectName", "ProjectDriver", "PlannedCost"})
    project.Set(f, 1);
  // Each group spans its projects: two rows running January to March and February to June with
  // costs of 10 and 15 give January to June and 25.
  List stages{SingleAppStage("$match", M{{"App", "CB"}}),
              SingleAppStage("$group", M{{"_id", Value(key)},
                                         {"DisplayProgress", SingleAppOp("$min", "$DisplayProgress")},
                                         {"StartDate", SingleAppOp("$min", "$StartDate")},
                                         {"FinishDate", SingleAppOp("$max", "$FinishDate")},
                                         {"ProjectName", SingleAppOp("$max", "$ProjectName")},
                                         {"ProjectDriver", SingleAppOp("$max", "$ProjectDriver")},
                                         {"PlannedCost", SingleAppOp("$sum", "$PlannedCost")}}),
              SingleAppStage("$project", project)};
  std::vector<RawCoreExtractModel> rows;
  if (toolkit::Error err = appshared::ReadAll(
          conn->NewQuery()->From(RawCoreExtractModel().TableName())->Command("pipe", Value(std::move(stages))), &rows))
    return {{}, err};
  return {std::move(rows), toolkit::Error()};
}

// Writes one new initiative per group of core rows and attaches the milestones, regions, countries
// and driver found under its program id. The first failed save ends the loop with its error, and
// the records saved before it stay.
toolkit::Error BaseController::FinalProcess(const std::string& AppID, const MilestoneGroups& milestones,
                                            const TextListMap& MasterImpCountry,
                                            const std::map<std::string, std::vector<RiskIssue>>& /*risks*/,
                                            const TextMap& drivers) const {
  const std::string table = AppTableNameNoKey(AppID, "Initiative");
  toolkit::Println("==Insert Initiative Process==", table);
  // Fetched before this method opens its own connection, as GetGroupCoreExtract opens and closes
  // one for itself.
  auto [groups, gerr] = GetGroupCoreExtract();
  if (gerr) return gerr;
  auto [conn, cerr] = PrepareConnection();
  if (cerr) {
    // Mended: without a connection the run ends here, so the workbooks stay for the next start.
    toolkit::Println(cerr.Text());
    return cerr;
  }
  appshared::ConnectionCloser closer(conn);
  // Without a context pooling counts as off; the test of the pointer has to come first.
  const bool pooling = Ctx && Ctx->Pooling();
  for (size_t index = 0; index < groups.size(); ++index) {
    const RawCoreExtractModel& g = groups[index];
    InitiativeExcelCBModel r;
    // Each group gets a new id, and this loop does not look for an earlier record of the same
    // program.
    r.Id = toolkit::ObjectId::New();
    r.InitiativeID = g.ProgramID;
    r.InvestmentId = g.ProgramID;
    // The initiative is named after the program; the project name from the group is used only in
    // the search text below.
    r.ProjectName = g.ProgramName;
    r.LifeCycleId = g.LifeCycleId;
    r.SCCategory = g.SCCategory;
    r.CBLedInitiatives = g.CBLedInitiatives;
    r.ProblemStatement = g.ProblemStatement;
    r.ProjectDescription = g.ProjectDescription;
    r.ProjectManager = g.ProjectManager;
    r.ProjectManagerID = g.ProjectManagerID;
    r.AccountableExecutive = g.AccountableExecutive;
    r.AccountableExecutiveID = g.AccountableExecutiveID;
    r.TechnologyLead = g.TechnologyLead;
    r.TechnologyLeadID = g.TechnologyLeadID;
    r.Stakeholder = g.Stakeholder;
    r.StakeholderID = g.StakeholderID;
    r.StartDate = g.StartDate;
    r.FinishDate = g.FinishDate;
    r.PlannedCost = g.PlannedCost;
    r.Type = g.Type;
    // Comes from the map by program and not from the driver in the group row, which is merely the
    // $max over its projects.
    r.ProjectDriver = SingleAppValue(drivers, g.ProgramID);
    // A program without an entry gets a default-made list in each of these three fields.
    r.Milestones = SingleAppUnder(milestones.All, g.ProgramID);
    r.MilestonesComplete = SingleAppUnder(milestones.Complete, g.ProgramID);
    r.MilestonesOnGoing = SingleAppUnder(milestones.Ongoing, g.ProgramID);
    // Removes the ordering character added during the import. The empty test is needed because
    // substr(1) throws on an empty text.
    r.DisplayProgress = g.DisplayProgress.empty() ? std::string() : g.DisplayProgress.substr(1);
    r.IsGlobal = false;
    // The prefixes are those under which ImpactCountryProgramID files its lists.
    r.Region = SingleAppUnder(MasterImpCountry, "Region" + g.ProgramID);
    r.Country = SingleAppUnder(MasterImpCountry, "Country" + g.ProgramID);
    // Six texts in lower case with a blank between them, so a search in lower case can find any of
    // them; an empty one just leaves an extra blank.
    r.SearchIndex = toolkit::LowerText(g.ProjectManager) + " " + toolkit::LowerText(g.AccountableExecutive) + " " +
                    toolkit::LowerText(g.ProjectName) + " " + toolkit::LowerText(g.TechnologyLead) + " " +
                    toolkit::LowerText(g.ProblemStatement) + " " + toolkit::LowerText(g.ProjectDescription);
    // From here on the values are the same for each generated record and do not come from the
    // workbooks.
    r.BusinessImpactCode = 1;
    r.Updated_Date = toolkit::Time::Now();
    r.Created_By = "GENERATEEXCEL";
    r.Status = "LIVE";
    r.ProjectClassification = "Medium";
    r.InitiativeType = "KeyEnablers";
    r.BusinessImpact = "Medium";
    r.BusinessDriverImpact = "Primary";
    // The record is passed by address and is still alive during the call, as it belongs to this
    // turn of the loop.
    if (toolkit::Error err = extract::SaveExtractRecord(conn, pooling, table, Value(&r))) {
      toolkit::Println(err.Text());
      return err;
    }
    toolkit::Println(static_cast<int64_t>(index), "<<");
  }
  toolkit::Println("==END Initiative Process==");
  return toolkit::Error();
}

}  // namespace duvev::controllers
