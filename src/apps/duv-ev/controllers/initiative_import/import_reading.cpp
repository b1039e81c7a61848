// The reading stage of the initiative workbook import: labels from the application's configuration,
// the workbook and its sheet list, the header row of each chosen sheet and the start of each row.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/initiative_import/import_run.h"
#include "apps/duv-ev/helper/excel_columns.h"
#include "apps/duv-ev/helper/upload.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/config.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/text_case.h"
#include "toolkit/value.h"

namespace duvev::controllers {

namespace {

using toolkit::Error;
using toolkit::M;
using toolkit::Value;

// The fields of the initiative columns whose labels the summary fields rename ("CF19" aside).
const std::pair<const char*, const char*> kImportLabelCodes[] = {
    {"TrackingID", "CF32"},         {"RevisedEndDate", "CF18"},        {"ProjectManager", "CF1"},
    {"AccountableExecutive", "CF0"}, {"TechnologyLead", "CF2"},         {"PrincipleRisk", "CF29"},
    {"RiskSubtype", "CF29_1"},      {"InitiativeCategory", "CF31"},    {"InitiativeSubCategory", "CF31_1"},
    {"MapCriticalityRating", "CF31_2"}, {"ConductTheme", "CF30"},      {"ConductSubtype", "CF30_1"},
    {"ProblemStatement", "CF5"},    {"ProjectDescription", "CF6"},     {"ProgressCompletion", "CF8"},
    {"PlannedCost", "CF10"},        {"Region", "CF11"},                {"Country", "CF12"},
    {"LifeCycleId", "CF38"},        {"BusinessImpact", "CF4"},         {"Segment", "CF27"},
    {"SubSegment", "CF27_1"},       {"Functions", "CF28"},             {"ProductAssignment", "CF26"},
    {"Sponsor", "CF3"},             {"MetricBenchmark", "CF24"},       {"UsefulResources", "CF23"},
    {"ProjectDriver", "CF9"},       {"ProjectClassification", "CF13"}, {"IsInitiativeTracked", "CF14"},
    {"Stakeholder", "CF34"},
};

// 26 one-letter columns and 26 * 26 = 676 two-letter ones make 702, so the zero-based index runs
// from 0 to 701.
constexpr int kImportHeaderColumns = 702;  // A to ZZ

// Puts "\n- " between the names only; the caller writes the dash before the first one.
std::string JoinImportSheetNames(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) out += (i ? "\n- " : "") + names[i];
  return out;
}

}  // namespace

// The configuration record of a summary field; null when the application has none of that code. An
// entry that is no configuration record ends the run.
const ConfigGeneralModel* ImportSummaryEntry(const ImportRun& run, const std::string& code) {
  // A nil SummaryField is tested first, as PrepareImportRun may leave it nil when the
  // configuration has no such section.
  const Value* v = run.SummaryField.IsNil() ? nullptr : run.SummaryField.Find(code);
  if (!v) return nullptr;
  const auto* entry = v->As<ConfigGeneralModel>();
  // Throwing rather than returning null keeps a malformed entry apart from a missing one, for
  // which callers such as PassOptionExact fall back to the cell's text.
  if (!entry) throw ImportRunFailure("the summary field " + code + " of the application is not an option list");
  return entry;
}

// Fills the run with what the later stages read: labels, workbook, connection and summary fields.
// The workbook is opened before the database, so an unreadable file costs no connection. An error
// returned here makes RunImport log it and stop before a sheet is read; a connection already
// stored in the run is closed there.
Error PrepareImportRun(const InitiativeController& c, ImportRun& run) {
  // The defaults come first because the steps below replace only the labels that the application
  // configures.
  run.Labels = DefaultImportLabels();
  auto [book, berr] = xlsx::Reader::Open(run.WorkbookPath, duvev::helper::UploadReadLimits());
  // The reader's text names the file's place on the server, which the log's reader is not told.
  if (berr) return Error("the workbook cannot be opened: it is no Excel workbook (.xlsx) that can be read");
  run.Book = std::move(book);
  auto [conn, cerr] = c.Base->PrepareConnection();
  if (cerr || !conn) return Error("the database cannot be reached: " + (cerr ? cerr.Text() : std::string("no connection")));
  run.Conn = conn;

  M config = c.Base->GetApplicationConfig(run.AppID);
  // The presence of this key also serves as the sign that the application has a record; without it
  // the run goes on with a log line.
  const Value* tags = config.Find("Initiative_Tags");
  if (!tags) run.Line("--- No record of the application " + run.AppID + " : reading with the default labels");
  M labels = config.Get("Label").AsM();
  M names = labels.IsNil() ? M::Nil() : labels.Get("SummaryField").AsM();
  if (!names.IsNil()) {
    for (const auto& [field, code] : kImportLabelCodes)
      if (const Value* name = names.Find(code)) run.Labels.Columns.Set(field, toolkit::ToString(*name));
    // One configured name serves two columns: if CF19 is "Status", DisplayProgress is looked for
    // under "Status" and RAGComment under "Status Comment". That is why it is not in the table
    // above.
    if (const Value* name = names.Find("CF19")) {
      run.Labels.Columns.Set("DisplayProgress", toolkit::ToString(*name));
      run.Labels.Columns.Set("RAGComment", toolkit::ToString(*name) + " Comment");
    }
  }
  if (tags) {
    std::vector<InitiativeTagModel> list;
    if (tags->Get(&list))
      for (size_t t = 0; t < list.size() && t < 10; ++t)
        run.Labels.Columns.Set("Tag" + std::to_string(t + 1), list[t].Name);
  }
  run.SummaryField = config.Get("SummaryField").AsM();
  run.BusinessImpactList.clear();
  // Unlike ImportSummaryEntry, this tolerates a CF4 of another type and leaves the list empty. The
  // texts are kept in lower case, so whatever is compared with them must be lower-cased too.
  if (const Value* cf4 = run.SummaryField.IsNil() ? nullptr : run.SummaryField.Find("CF4"))
    if (const auto* entry = cf4->As<ConfigGeneralModel>())
      for (const auto& option : entry->List) run.BusinessImpactList.push_back(toolkit::LowerText(option.Text));
  return Error();
}

// Maps each recognised label to its column in the sheet in hand. It has to run again for every
// sheet, after run.Sheet is set, since the same label may stand in another column there.
void ReadImportHeader(ImportRun& run) {
  run.ColumnMap.clear();
  const ImportLabelGroup* groups[] = {&run.Labels.Columns, &run.Labels.MilestoneColumns, &run.Labels.CommentColumns,
                                      &run.Labels.RiskIssueColumns, &run.Labels.KeyMetricColumns};
  for (int col = 0; col < kImportHeaderColumns; ++col) {
    std::string text = InitiativeController::clean(run.Sheet.Cell(0, col).Text());
    std::string bare;
    // Asterisks in a heading are ignored, so "Region*" and "Region" both compare as "region".
    for (char ch : text)
      if (ch != '*') bare += ch;
    bare = toolkit::LowerText(bare);
    // The first heading that is empty, or made of asterisks only, ends the reading; columns to its
    // right stay unmapped even if they have headings.
    if (bare.empty()) return;
    bool taken = false;
    for (const ImportLabelGroup* g : groups) {
      for (const auto& [field, label] : g->Fields) {
        if (toolkit::LowerText(label) == bare) {
          // The key is the label as configured, not the heading's own spelling, because the passes
          // look cells up by label. If a sheet repeats a heading, the column further right
          // replaces the earlier one.
          run.ColumnMap[label] = helper::GetExcelCol(col);
          taken = true;
          break;
        }
      }
      // One column is entered once: the groups are tried in the order of the array, and the first
      // that knows the heading takes it.
      if (taken) break;
    }
  }
}

namespace {

// The initiative pass over the sheet in hand.
void ImportInitiativePass(InitiativeController& c, ImportRun& run) {
  // Takes up each project once and leaves its further rows to the item passes. The pass ends at
  // the first row without a project name, or at once if the workbook has no sheet of the current
  // name.
  const ImportLabelGroup& cols = run.Labels.Columns;
  for (int i = 2;; ++i) {
    if (run.Book.SheetIndex(run.SheetName) < 0) {
      run.Line("--- Sheet name is not found :" + run.SheetName);
      return;
    }
    InitiativeModel rec;
    rec.ProjectName = InitiativeController::clean(run.Cell(cols.Label("ProjectName"), i));
    std::string scorecard = InitiativeController::clean(run.Cell(cols.Label("SCCategory"), i));
    // These spellings are replaced before the cache and the lookup, so both variants share one
    // entry and one category; the lifecycle texts below are treated alike.
    if (scorecard == "Digitisation & Analytics") scorecard = "Digitization & Analytics";
    if (scorecard == "Efficiency, Productivity, & Service Quality")
      scorecard = "Efficiency, Productivity & Service Quality";
    // The cache lasts for the whole run, so a category costs one lookup however many rows name it.
    // What findScorecard returned is kept as it is, an empty result included.
    auto sc = run.ScorecardMap.find(scorecard);
    if (sc == run.ScorecardMap.end())
      sc = run.ScorecardMap.emplace(scorecard, scorecard.empty() ? "" : c.findScorecard(scorecard, run.AppID)).first;
    rec.SCCategory = sc->second;  // an empty text names no category: it costs no lookup
    std::string lifecycle = InitiativeController::clean(run.Cell(cols.Label("LifeCycleId"), i));
    if (lifecycle == "Efficiency & Effectiveness") lifecycle = "Effectiveness & Efficiency";
    if (lifecycle == "Build Diversity & People") lifecycle = "Build People & Diversity";
    auto lc = run.LifecycleMap.find(lifecycle);
    if (lc == run.LifecycleMap.end())
      lc = run.LifecycleMap.emplace(lifecycle, lifecycle.empty() ? "" : c.findLifecycle(lifecycle, run.AppID)).first;
    rec.LifeCycleId = lc->second;
    if (rec.ProjectName.empty()) return;
    // Counted before the duplicate test, so the map holds every project name met, and its size is
    // the total in the final log line.
    run.AllInitiativesMap[rec.ProjectName] += 1;
    // The test is on the records taken up, not on the names seen: a project that an earlier row
    // left out of InitiativesMap is tried again here. The map is not cleared between sheets, so a
    // project from an earlier sheet is not read twice.
    if (run.InitiativesMap.count(rec.ProjectName)) continue;
    // A hook, when set, takes the place of ImportInitiativeRow; it then has to put the record into
    // InitiativesMap itself, or the item passes will not find the project.
    if (run.RowHook) {
      run.RowHook(i, rec, scorecard, lifecycle);
    } else {
      ImportInitiativeRow(c, run, i, rec, scorecard, lifecycle);
    }
  }
}

}  // namespace

// Reads the chosen sheets into InitiativesMap and writes nothing to the database itself; RunImport
// calls the saving stage afterwards.
void ReadImportSheets(InitiativeController& c, ImportRun& run) {
  run.Line("### Open file : " + std::filesystem::path(run.WorkbookPath).filename().string());
  std::vector<std::string> names;
  for (int s = 0; s < run.Book.SheetCount(); ++s) names.push_back(run.Book.SheetName(s));
  // The order matters beyond the log: when two sheets describe one project, the sheet sorted first
  // supplies the initiative's fields.
  InitiativeController::SheetSort(names);
  run.Line("### Sheets : \n- " + JoinImportSheetNames(names));
  run.ScorecardMap.clear();
  run.LifecycleMap.clear();
  for (const auto& name : names) {
    // A sheet is chosen if its name contains this text in any letter case, such as "2018
    // Initiative Master"; others are listed in the log but not read.
    if (toolkit::LowerText(name).find("initiative master") == std::string::npos) continue;
    run.Line("\n<<< Sheet : " + name + " >>>");
    run.SheetName = name;
    auto [sheet, err] = run.Book.Sheet(name);
    if (err) throw ImportRunFailure("the sheet " + name + " cannot be read: " + err.Text());
    run.Sheet = sheet;
    // The order is fixed: the header gives the columns that both passes need, and the initiative
    // pass creates the records to which the item passes append.
    ReadImportHeader(run);
    ImportInitiativePass(c, run);
    ImportItemPasses(c, run);
  }
}

}  // namespace duvev::controllers
