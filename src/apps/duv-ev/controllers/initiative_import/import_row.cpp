// The row stage of the initiative workbook import: the checks of one initiative row, the match on its
// project name, and the mapping of its cells onto the initiative record the run takes up.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/initiative_import/import_run.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/object_id.h"
#include "toolkit/text_case.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace duvev::controllers {

namespace {

using toolkit::Time;
using toolkit::Value;

// Turns one sheet row into an InitiativeModel in run.InitiativesMap, or logs why the row is left
// out. ImportInitiativeRow first refuses rows whose scorecard or lifecycle the caller could not
// resolve, then loads the stored record or gives a new one its id and number, and last maps the
// cells through ImportRun's label lookups and InitiativeController's text helpers. Each skip
// returns before the map is touched, so a half-mapped record does not reach it. A failed store
// lookup or number draw throws ImportRunFailure instead, which ends the whole run.
const char* const kImportDateForms = ". IT SHOULD BE : DD/MM/YYYY (e.g. 30/12/2018) or DD-MM-YY (e.g. 30-12-18)";

// Progress, planned cost and the ten measures all convert here, so one change of these arguments
// applies to all of them alike.
double ImportNumber(const std::string& text) { return toolkit::ToFloat64(Value(text), 3, toolkit::RoundAuto); }

std::string JoinImportNames(const std::vector<std::string>& names) {
  std::string out;
  // The comma goes before each name but the first: {"Ann", "Bob"} gives "Ann,Bob", and an empty
  // list gives "".
  for (size_t i = 0; i < names.size(); ++i) out += (i ? "," : "") + names[i];
  return out;
}

// The comparison is exact, letter case included. A caller that wants case ignored must fold both
// sides first, as the business impact check does with its lower-case list.
bool HoldsImportText(const std::vector<std::string>& list, const std::string& text) {
  for (const auto& s : list)
    if (s == text) return true;
  return false;
}

// The option of the summary field whose text equals the cell's, letter case ignored; null when none.
const ConfigListExtended* ImportOptionAnyCase(const ConfigGeneralModel* entry, const std::string& text) {
  // Accepting null lets a caller pass on the result of ImportSummaryEntry unchecked. The pointer
  // returned points into entry->List, so it is good only while that record stays in place and
  // unchanged.
  if (!entry) return nullptr;
  const std::string want = toolkit::LowerText(text);
  // The first match in list order wins when two options differ only in letter case.
  for (const auto& option : entry->List)
    if (toolkit::LowerText(option.Text) == want) return &option;
  return nullptr;
}

}  // namespace

// Midnight UTC of a time's civil day in its own zone.
Time ImportDayOf(const Time& t) {
  // The civil fields are taken without converting to UTC first. 2018-12-31 01:30 at +08:00 gives
  // 2018-12-31, although the UTC day at that instant is still 2018-12-30.
  toolkit::CivilTime c = t.Civil();
  return Time::Date(c.year, c.month, c.day);
}

// "2018-12-30T00:00:00.000Z" for an instant (in UTC).
std::string ImportCommentDate(const Time& t) {
  // Converting to UTC before taking the fields is what makes the literal "Z" in the format true.
  toolkit::CivilTime c = t.UTC().Civil();
  char buf[48];
  // The integer division cuts nanoseconds to whole milliseconds without rounding: 5999999 ns
  // prints as ".005".
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", static_cast<int>(c.year), c.month, c.day,
                c.hour, c.minute, c.second, static_cast<int>(t.Nanos() / 1000000));
  return buf;
}

// On entry rec carries the project name and the ids resolved from the scorecard and lifecycle
// texts; those two texts serve the refusals and their messages. rec is changed in place even when
// the row is skipped later, so the caller must take the outcome from run.InitiativesMap and not
// from rec.
void ImportInitiativeRow(InitiativeController& c, ImportRun& run, int i, InitiativeModel& rec,
                         const std::string& scorecard, const std::string& lifecycle) {
  const ImportLabelGroup& cols = run.Labels.Columns;
  const ImportLabelGroup& comments = run.Labels.CommentColumns;
  // A column the header did not show reads as "", so it acts like an empty cell: a required field
  // then skips the row, and most others are blanked.
  auto raw = [&](const char* field) { return run.Cell(cols.Label(field), i); };
  auto trimmed = [&](const char* field) { return InitiativeController::clean(raw(field)); };
  auto ref = [&](const char* field) { return run.Ref(cols.Label(field), i); };
  // Returns void so that "return skip(...)" logs and leaves the row in one statement. With the
  // start date in column C, row 7 logs "--- C7 Skipping row due to empty START DATE"; the texts
  // passed in bring their own leading space.
  auto skip = [&](const char* field, const std::string& text) { run.Line("--- " + ref(field) + text); };
  const std::string row = std::to_string(i);

  run.Line("\n<ROW-" + row + " : `" + run.SheetName + "`>");
  // An empty id with a non-empty text means that the text was not recognised; an empty text
  // passes. Both refusals come before the lookup, so such a row costs no query and draws no
  // number.
  if (rec.LifeCycleId.empty() && !lifecycle.empty())
    return skip("LifeCycleId", " Skipping row due to UNKNOWN LIFECYCLE : " + lifecycle);
  if (rec.SCCategory.empty() && !scorecard.empty())
    return skip("SCCategory", " Skipping row due to UNKNOWN SCORECARD : " + scorecard);

  // The match on the exact project name: an existing initiative keeps its id and number.
  const std::string projectName = rec.ProjectName;
  bool found = false;
  {
    auto q = run.Conn->NewQuery()
                 ->From(run.InitiativeTable)
                 ->Where(dalven::Filters{dalven::Eq("ProjectName", Value(projectName))})
                 ->Take(1);
    std::vector<InitiativeModel> stored;
    if (auto err = appshared::ReadAll(q, &stored))
      throw ImportRunFailure("the initiative `" + projectName + "` cannot be looked up: " + err.Text());
    // Taken before the record is moved out of stored, and needed again at the end to tell new
    // names from known ones.
    found = !stored.empty();
    if (found) {
      // The whole stored record replaces rec, so fields that the mapping below does not assign
      // keep their stored values. This is why the project name was copied beforehand: the query,
      // the log lines and the map key all use the copy.
      rec = std::move(stored.front());
      run.Line(">>> " + row + " UPDATING Initiative `" + projectName + "` => Init. ID : " + rec.InitiativeID + " (" +
               rec.Id.Hex() + ")");
    } else {
      // The id is set before the number is drawn because the INSERTING line prints both.
      rec.Id = toolkit::ObjectId::New();
      // The number is stored only by the saving stage's writes, each synced, which make the draw
      // durable too: the draw itself does not wait for the disk.
      auto [n, serr] = c.Base->GetNextIdSeq("", "initiative_" + run.AppID, false);
      if (serr) throw ImportRunFailure("the next initiative number cannot be drawn: " + serr.Text());
      run.Line(">>> " + row + " INSERTING Initiative `" + projectName + "` => Init. ID : " + std::to_string(n) + " (" +
               rec.Id.Hex() + ")");
      rec.InitiativeID = std::to_string(n);
    }
  }

  rec.InitiativeType = "KeyEnablers";
  rec.InvestmentId = trimmed("InvestmentId");
  rec.TrackingID = trimmed("TrackingID");

  const std::string start = trimmed("StartDate");
  if (start.empty()) return skip("StartDate", " Skipping row due to empty START DATE");
  {
    auto [t, err] = InitiativeController::parseDate(start);
    if (err) return skip("StartDate", " Skipping row due to WRONG START DATE FORMAT (" + start + ")" + kImportDateForms);
    rec.StartDate = t;
  }
  const std::string finish = trimmed("FinishDate");
  if (finish.empty()) return skip("FinishDate", " Skipping row due to empty FINISH DATE");
  {
    auto [t, err] = InitiativeController::parseDate(finish);
    if (err) return skip("FinishDate", " Skipping row due to WRONG FINISH DATE FORMAT (" + finish + ")" + kImportDateForms);
    rec.FinishDate = t;
  }
  // Compares the dates as typed, before a revised end date is swapped in. The test is strict, so a
  // project that starts and finishes on the same day passes.
  if (rec.StartDate.After(rec.FinishDate))
    return skip("StartDate", " Skipping row due to START DATE (" + start + ") > FINISH DATE (" + finish + ")");
  {
    const std::string revised = trimmed("RevisedEndDate");
    auto [t, err] = InitiativeController::parseDate(revised);
    rec.RevisedEndDate = t;
    // "N/A" contains a slash, so parseDate takes it for a date and fails. This flag keeps that
    // failure, which stands for "no revision", from skipping the row.
    const bool given = !revised.empty() && revised != "N/A";
    if (err && given)
      return skip("RevisedEndDate",
                  " Skipping row due to WRONG REVISED END DATE FORMAT (" + revised + ")" + kImportDateForms);
    // After the swap FinishDate holds the date now in force and RevisedEndDate the one it
    // replaced. An end date of 30/12/2018 revised to 15/01/2019 leaves FinishDate at 2019-01-15
    // and RevisedEndDate at 2018-12-30.
    if (given) std::swap(rec.FinishDate, rec.RevisedEndDate);
  }
  rec.RevisedEndDateReasonChange = trimmed("RevisedEndDateReasonChange");
  if (rec.RevisedEndDateReasonChange == "N/A") rec.RevisedEndDateReasonChange.clear();

  // People.
  struct Person {
    const char* field;
    // These pointers aim into rec, so the loop below writes straight into the record.
    NullableList<std::string>* ids;
    std::string* names;
    const char* message;
  };
  // The project manager stands first, so a row without one is left before the other three lookups
  // are made.
  const Person people[] = {
      {"ProjectManager", &rec.ProjectManagerID, &rec.ProjectManager, " UNKNOWN PROJECT MANAGER :"},
      {"AccountableExecutive", &rec.AccountableExecutiveID, &rec.AccountableExecutive, " UNKNOWN ACCOUNTABLE EXECUTIVE :"},
      {"TechnologyLead", &rec.TechnologyLeadID, &rec.TechnologyLead, " UNKNOWN TECHNOLOGY LEAD :"},
      {"Stakeholder", &rec.StakeholderID, &rec.Stakeholder, " UNKNOWN STAKEHOLDER :"},
  };
  for (const Person& p : people) {
    // Kept uncleaned, because splitClean trims each name itself and the skip message quotes the
    // cell as it stands.
    const std::string cell = raw(p.field);
    // This found hides the outer flag inside the loop only; the outer one still tells whether the
    // store held the project.
    auto found = c.findUserBankIDList(InitiativeController::splitClean(cell, ",", true), run.AppID);
    *p.ids = found.IDs;
    *p.names = JoinImportNames(found.Names);
    // An unknown name is logged and the row goes on with the names that were resolved. Only a
    // project manager cell that yields no id at all stops it.
    for (const auto& err : found.Errors) run.Line("--- " + ref(p.field) + p.message + err.Text());
    if (p.ids == &rec.ProjectManagerID && found.IDs.empty())
      return skip("ProjectManager", " Skipping row due to EMPTY PROJECT MANAGER. Cell Value : " + cell);
  }
  rec.Sponsor = trimmed("Sponsor");
  // Unlike the people and region cells, these lists keep an "N/A" entry and pass it on to the
  // lookup.
  auto list = [&](const char* field) { return InitiativeController::splitClean(raw(field), ",", false); };
  rec.PrincipleRisk = c.findPrincipleRisk(list("PrincipleRisk"), run.AppID);
  rec.RiskSubtype = c.findRiskSubtype(list("RiskSubtype"), run.AppID);

  const std::string group = trimmed("Type");
  if (const ConfigGeneralModel* cf17 = ImportSummaryEntry(run, "CF17"))
    if (const ConfigListExtended* option = ImportOptionAnyCase(cf17, group)) rec.Type = option->Value;
  // A text that matches no option leaves rec.Type alone, so an existing initiative goes on with
  // its stored type; the skip applies where there is no type to fall back on.
  if (rec.Type.empty())
    return skip("Type", " Skipping row due to UNKNOWN " + cols.Label("Type") + " : `" + group + "`");

  rec.Updated_By = c.findUserBankID(trimmed("Updated_By"), run.AppID);
  {
    const std::string updated = trimmed("Updated_Date");
    // The current time stands in when the cell is empty or parseDate reports an error; a bad
    // update date does not skip the row.
    rec.Updated_Date = Time::Now();
    if (!updated.empty()) {
      auto [t, err] = InitiativeController::parseDate(updated);
      if (!err) rec.Updated_Date = t;
    }
  }
  rec.InitiativeCategory = c.findInitiativeCategory(list("InitiativeCategory"), run.AppID);
  rec.InitiativeSubCategory = c.findInitiativeSubCategory(list("InitiativeSubCategory"), run.AppID);
  rec.MapCriticalityRating = trimmed("MapCriticalityRating");
  rec.ConductTheme = c.findConductTheme(list("ConductTheme"), run.AppID);
  rec.ConductSubtype = c.findConductSubtype(list("ConductSubtype"), run.AppID);
  rec.ProblemStatement = trimmed("ProblemStatement");
  rec.ProjectDescription = trimmed("ProjectDescription");
  // Must be set before the progress is worked out, since completion overrides the progress cell.
  rec.SetAsComplete = InitiativeController::isPositive(raw("SetAsComplete"));
  {
    // The percent sign is dropped before conversion, so "45%" is read as "45". A row marked
    // complete gets 100 whatever its cell says.
    std::string progress;
    for (char ch : trimmed("ProgressCompletion"))
      if (ch != '%') progress += ch;
    if (rec.SetAsComplete) progress = "100";
    rec.ProgressCompletion = ImportNumber(progress);
  }
  rec.PlannedCost = ImportNumber(raw("PlannedCost"));
  // Only the word "true" counts here, in any letter case; "yes" does not, unlike in the flags read
  // by isPositive. A global row leaves Region and Country as the record already has them.
  rec.IsGlobal = toolkit::LowerText(trimmed("IsGlobal")) == "true";
  if (!rec.IsGlobal) {
    std::vector<std::string> regions, countries;
    // Taken by value because the loop may rewrite the entry.
    for (std::string r : InitiativeController::splitClean(raw("Region"), ",", true)) {
      // "Asia (All Countries)" adds the region "Asia" and every country findCountries gives for
      // it, so the Country cell need not list them.
      if (toolkit::LowerText(r).find("all countries") != std::string::npos) {
        std::string region = InitiativeController::clean(r.substr(0, r.find('(')));
        for (const auto& country : c.findCountries(region, run.AppID))
          if (!HoldsImportText(countries, country))
            countries.push_back(InitiativeController::replace_country(toolkit::UpperText(country)));
        if (!HoldsImportText(regions, region))
          regions.push_back(toolkit::LowerText(region) == "group" ? toolkit::UpperText(region) : region);
      } else {
        // Brought to one spelling before the duplicate test, so both ways of writing this region
        // count as the same entry.
        if (r == "Europe&Americas") r = "Europe & Americas";
        if (!HoldsImportText(regions, r)) regions.push_back(toolkit::LowerText(r) == "group" ? "GROUP" : r);
      }
    }
    rec.Region = regions;
    // The countries implied by regions are already in the list, and the cell's own follow them.
    // Upper-casing comes before replace_country, which knows its short forms only in capitals:
    // "uk" becomes "UK", then "UNITED KINGDOM".
    for (const auto& country : InitiativeController::splitClean(raw("Country"), ",", true))
      if (!HoldsImportText(countries, country))
        countries.push_back(InitiativeController::replace_country(toolkit::UpperText(country)));
    rec.Country = countries;
  }

  const std::string impact = trimmed("BusinessImpact");
  rec.BusinessImpact = impact;
  // Empty falls back to "Medium" without a look at the configured list. Other texts are checked in
  // lower case but stored as typed, so "HIGH" stays "HIGH" when the list holds "high".
  if (impact.empty()) {
    rec.BusinessImpact = "Medium";
  } else if (!HoldsImportText(run.BusinessImpactList, toolkit::LowerText(impact))) {
    return skip("BusinessImpact", " Skipping due to UNKNOWN BUSINESS IMPACT" + impact);
  }
  rec.Segment = c.findSegment(list("Segment"), run.AppID);
  rec.SubSegment = c.findsubSegment(list("SubSegment"), run.AppID);
  rec.Functions = c.findFunctions(list("Functions"), run.AppID);
  rec.ProductAssignment = c.findProductAssignment(list("ProductAssignment"), run.AppID);
  rec.BusinessDriverImpact = "Primary";
  rec.RAGComment = trimmed("RAGComment");
  // Without a configuration record or a matching option, DisplayProgress keeps the value the
  // record came with.
  if (const ConfigGeneralModel* cf19 = ImportSummaryEntry(run, "CF19"))
    if (const ConfigListExtended* option = ImportOptionAnyCase(cf19, trimmed("DisplayProgress")))
      rec.DisplayProgress = option->Value;
  rec.MetricBenchmark = trimmed("MetricBenchmark");
  rec.UsefulResources = trimmed("UsefulResources");
  // The order matters: index t is paired with the label of field "Tag" plus t + 1, so index 0 must
  // be Tag1.
  bool* tags[] = {&rec.Tag1, &rec.Tag2, &rec.Tag3, &rec.Tag4, &rec.Tag5,
                  &rec.Tag6, &rec.Tag7, &rec.Tag8, &rec.Tag9, &rec.Tag10};
  // A tag whose label is "" reads as an empty cell and is set to false, also on a record loaded
  // from the store.
  for (int t = 0; t < 10; ++t)
    *tags[t] = InitiativeController::isPositive(run.Cell(cols.Label("Tag" + std::to_string(t + 1)), i));
  struct Measure {
    const char* field;
    double* value;
  };
  const Measure measures[] = {
      {"ImprovedEfficiencyCurrent", &rec.ImprovedEfficiencyCurrent},
      {"ImprovedEfficiencyTarget", &rec.ImprovedEfficiencyTarget},
      {"ClientExperienceCurrent", &rec.ClientExperienceCurrent},
      {"ClientExperienceTarget", &rec.ClientExperienceTarget},
      {"OperationalImprovementCurrent", &rec.OperationalImprovementCurrent},
      {"OperationalImprovementTarget", &rec.OperationalImprovementTarget},
      {"CSRIncreaseCurrent", &rec.CSRIncreaseCurrent},
      {"CSRIncreaseTarget", &rec.CSRIncreaseTarget},
      {"TurnAroundTimeCurrent", &rec.TurnAroundTimeCurrent},
      {"TurnAroundTimeTarget", &rec.TurnAroundTimeTarget},
  };
  for (const Measure& m : measures) *m.value = ImportNumber(raw(m.field));
  rec.ProjectDriver = trimmed("ProjectDriver");
  rec.ProjectClassification = trimmed("ProjectClassification");
  rec.IsInitiativeTracked = InitiativeController::isPositive(raw("IsInitiativeTracked"));
  rec.AdoptionScoreDenomination = trimmed("AdoptionScoreDenomination");

  // The latest comment.
  {
    const std::string dateText = InitiativeController::clean(run.Cell(comments.Label("DateInput"), i));
    // A comment without a date gets today's civil day at midnight UTC, the same day-only form that
    // parseDate returns.
    Time date = ImportDayOf(Time::Now());
    if (!dateText.empty()) {
      auto [t, err] = InitiativeController::parseDate(dateText);
      date = t;
      // A wrong comment date is only reported; the row is still taken up.
      if (err)
        run.Line(">>> " + row + " Date comment is in wrong format " + run.Ref(comments.Label("DateInput"), i) +
                 kImportDateForms);
    }
    const std::string userText = InitiativeController::clean(run.Cell(comments.Label("Username"), i));
    const std::string text = InitiativeController::clean(run.Cell(comments.Label("Comment"), i));
    const std::string user = c.findUserBankID(userText, run.AppID);
    // From here rec carries at most the one comment of this row; comments loaded with a stored
    // record are no longer in it.
    rec.CommentList = NullableList<Comment>::Empty();
    // Tests the cell's text and not the looked-up id, so a name that cannot be resolved does not
    // suppress the comment.
    if (!userText.empty() && !text.empty()) {
      Comment one;
      one.Username = user;
      one.DateInput = ImportCommentDate(date);
      one.Comment = text;
      one.Updated_Date = Time::Now();
      one.Updated_By = user;
      rec.CommentList.push_back(one);
    }
  }
  // Items loaded with a stored record are dropped here as well; the sheet's own items are read by
  // the passes that follow the initiative pass.
  rec.Milestones = NullableList<Milestone>::Empty();
  rec.RiskIssues = NullableList<RiskIssue>::Empty();
  rec.KeyMetrics = NullableList<KeyMetric>::Empty();
  // Reached only when no check has skipped the row. A name already in the map has its record
  // replaced by this one.
  run.InitiativesMap[projectName] = rec;
  // Filled only together with the map, so each name in this set also has a record there.
  if (!found) run.NewInitiatives.insert(projectName);
  run.Line(">>> " + row + " Success");
}

}  // namespace duvev::controllers
