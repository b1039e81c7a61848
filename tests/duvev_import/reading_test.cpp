// Reading the workbook: the chosen sheets and their order, the header row, the configured labels and
// the start of each row, over workbooks written by openpyxl and by the project's writer.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "duvev_import/import_support.h"
#include "failing_store/failing_store.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "xlsx/workbook.h"

namespace duvev_import_test {
namespace {

using duvev::controllers::ImportRun;
using duvev::controllers::InitiativeController;
using toolkit::M;

// Exercises the import up to the point where a row is handed over, with a hook in place of the row
// stage that records what it receives. A test writes a file into the test folder and runs the
// import through RunTaking. It then compares the Taken records, the returned log lines and, when
// it passes its own ImportRun, the labels, column map and counts left there. HeaderOf takes a
// shorter path and gives one header row straight to ReadImportHeader. The application record has
// to be stored before the run, because the column labels depend on it.
struct Taken {
  std::string sheet;
  int row;
  // The scorecard is the id that the cell text was resolved to, such as "SC9", while the lifecycle
  // is the corrected text itself. The start is the cell as text, not yet parsed as a date.
  std::string name, scorecard, lifecycle, start;
};

class ImportReading : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    // With no summary fields the default labels apply. A test that needs other labels stores the
    // record again before its run, and the later record counts.
    StoreApplication(kAppA, {});
  }
  // Runs the import with a row stage that only records each row it is given and takes its name up.
  std::vector<std::string> RunTaking(const std::string& path, std::vector<Taken>* taken, ImportRun* keep = nullptr,
                                     const std::string& app = kAppA) {
    // Used when the caller has no interest in the state after the run. The hook holds a reference
    // to the chosen run, so the run must live at least as long as the import.
    ImportRun local;
    ImportRun& run = keep ? *keep : local;
    run.RowHook = [&run, taken](int row, duvev::InitiativeModel& rec, const std::string& sc, const std::string& lc) {
      // The start cell is found through the configured label of "StartDate", not through a fixed
      // column letter.
      taken->push_back({run.SheetName, row, rec.ProjectName, rec.SCCategory, lc,
                        run.Cell(run.Labels.Columns.Label("StartDate"), row)});
      (void)sc;
      run.InitiativesMap[rec.ProjectName] = rec;
    };
    return Run(path, app, &run);
  }
  // The column map of a header row written with the project's writer.
  std::map<std::string, std::string> HeaderOf(const std::vector<std::string>& cells, ImportRun& run) {
    xlsx::Workbook book;
    auto [sheet, err] = book.AddSheet("Initiative Master");
    EXPECT_FALSE(err);
    for (size_t c = 0; c < cells.size(); ++c)
      if (!cells[c].empty()) {
      EXPECT_FALSE(sheet->SetText(0, static_cast<int>(c), cells[c]));
    }
    const std::string path = Folder() + "/header.xlsx";
    EXPECT_FALSE(book.Save(path));
    auto [reader, rerr] = xlsx::Reader::Open(path);
    EXPECT_FALSE(rerr);
    // The reader moves into the run before the sheet is taken, so the view comes from the book
    // that the run keeps.
    run.Book = std::move(reader);
    auto [view, verr] = run.Book.Sheet("Initiative Master");
    EXPECT_FALSE(verr);
    run.Sheet = view;
    duvev::controllers::ReadImportHeader(run);
    return run.ColumnMap;
  }
};

// Case is ignored in the match and a suffix such as " (2)" is allowed, but "Initiatives Master"
// does not match. Byte order puts "INITIATIVE MASTER (2)" first, because "N" sorts before "n" in
// the second position.
TEST_F(ImportReading, OnlySheetsNamedInitiativeMasterAreReadInByteOrder) {
  const std::string path = Folder() + "/sheets.xlsx";
  WriteWorkbook(path, {{"Summary", {{"Project"}, {"S1"}}},
                       {"Initiative Master", {{"Project"}, {"P1"}}},
                       {"INITIATIVE MASTER (2)", {{"Project"}, {"P2"}}},
                       {"Initiatives Master", {{"Project"}, {"P3"}}}});
  std::vector<Taken> taken;
  auto lines = RunTaking(path, &taken);
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].sheet, "INITIATIVE MASTER (2)");
  EXPECT_EQ(taken[0].name, "P2");
  EXPECT_EQ(taken[1].sheet, "Initiative Master");
  // Rows are numbered as in the sheet: the header is row 1, so the first data row is 2.
  EXPECT_EQ(taken[1].row, 2);
  // The log lists all four sheets in sorted order, also those that are not read; the "<<< Sheet"
  // lines tell which ones were.
  std::vector<std::string> head(lines.begin(), lines.begin() + 6);
  EXPECT_EQ(head, (std::vector<std::string>{"### Open file : sheets.xlsx", "### Sheets : ", "- INITIATIVE MASTER (2)",
                                            "- Initiative Master", "- Initiatives Master", "- Summary"}));
  EXPECT_TRUE(HasLine(lines, "<<< Sheet : INITIATIVE MASTER (2) >>>"));
  EXPECT_FALSE(HasLine(lines, "<<< Sheet : Initiatives Master >>>"));
}

TEST_F(ImportReading, HeaderCellsAreTrimmedStrippedOfStarsAndCompared) {
  ImportRun run;
  // "Project*" in A and " PROJECT " in C both become "Project", and C wins as the later one.
  // "Project *" in D adds no entry, since the size below leaves room for two keys.
  auto map = HeaderOf({"Project*", "Start Date", " PROJECT ", "Project *", "Start Date", "", "End Date"}, run);
  EXPECT_EQ(map["Project"], "C");     // the later of the two project headers
  EXPECT_EQ(map["Start Date"], "E");  // the right-hand one of the two
  EXPECT_EQ(map.count("End Date"), 0u);  // after the first empty header cell
  EXPECT_EQ(map.size(), 2u);

  ImportRun other;
  map = HeaderOf({"Project*", "Milestone Region", "Region", "Key Metrics", "Comment User", "Risk Name"}, other);
  EXPECT_EQ(map["Project"], "A");
  EXPECT_EQ(map["Milestone Region"], "B");
  EXPECT_EQ(map["Region"], "C");
  EXPECT_EQ(map["Key Metrics"], "D");
  EXPECT_EQ(map["Comment User"], "E");
  EXPECT_EQ(map["Risk Name"], "F");
}

TEST_F(ImportReading, TheApplicationsSummaryFieldsAndTagsRenameTheLabels) {
  // Twelve tag names are stored although ten are used, so the header "Tag name 11" must stay
  // unmapped.
  std::vector<std::string> twelve;
  for (int t = 1; t <= 12; ++t) twelve.push_back("Tag name " + std::to_string(t));
  // "CF1" renames the project manager column and "CF19" the progress column. The label of the
  // comment column follows the second: "RAG Status" gives "RAG Status Comment".
  StoreApplication(kAppA, {SummaryField("CF1", "Owner"), SummaryField("CF19", "RAG Status")}, twelve);
  const std::string path = Folder() + "/labels.xlsx";
  WriteWorkbook(path, {{"Initiative Master",
                        {{"Project", "Owner", "Project Manager", "RAG Status", "RAG Status Comment", "Tag name 10",
                          "Tag name 11"},
                         {"P1", "Jane Doe", "Bob", "G", "fine", "yes", "yes"}}}});
  ImportRun run;
  std::vector<Taken> taken;
  RunTaking(path, &taken, &run);
  const auto& cols = run.Labels.Columns;
  EXPECT_EQ(cols.Label("ProjectManager"), "Owner");
  EXPECT_EQ(cols.Label("DisplayProgress"), "RAG Status");
  EXPECT_EQ(cols.Label("RAGComment"), "RAG Status Comment");
  EXPECT_EQ(cols.Label("Tag1"), "Tag name 1");
  EXPECT_EQ(cols.Label("Tag10"), "Tag name 10");
  EXPECT_EQ(run.ColumnMap["Owner"], "B");
  // Once the label is "Owner", a column headed "Project Manager" is an unknown header and gets no
  // entry.
  EXPECT_EQ(run.ColumnMap.count("Project Manager"), 0u);
  EXPECT_EQ(run.ColumnMap["RAG Status"], "D");
  EXPECT_EQ(run.ColumnMap["RAG Status Comment"], "E");
  EXPECT_EQ(run.ColumnMap["Tag name 10"], "F");
  EXPECT_EQ(run.ColumnMap.count("Tag name 11"), 0u);
  EXPECT_EQ(run.Cell(cols.Label("ProjectManager"), 2), "Jane Doe");

  // The same workbook is read again under a changed record. Labels from the first run must not
  // carry over, so "Project Manager" is column C again.
  StoreApplication(kAppA, {}, {"One", "Two", "Three"});
  ImportRun three;
  RunTaking(path, &taken, &three);
  EXPECT_EQ(three.Labels.Columns.Label("Tag3"), "Three");
  for (int t = 4; t <= 10; ++t) EXPECT_EQ(three.Labels.Columns.Label("Tag" + std::to_string(t)), "") << t;
  EXPECT_EQ(three.Labels.Columns.Label("ProjectManager"), "Project Manager");
  EXPECT_EQ(three.ColumnMap["Project Manager"], "C");
  // Tags 4 to 10 have empty labels here, and an empty label must not become a key in the column
  // map.
  EXPECT_EQ(three.ColumnMap.count(""), 0u);
}

TEST_F(ImportReading, AnApplicationWithoutRecordReadsWithTheDefaultLabels) {
  const std::string path = Folder() + "/norecord.xlsx";
  WriteWorkbook(path, {{"Initiative Master", {{"Project"}, {"P1"}}}});
  std::vector<Taken> taken;
  // A well-formed id of 24 hex digits for which no application is stored. The import logs this and
  // goes on, so the row still arrives.
  const std::string none = "5a1b0000000000000000ffff";
  auto lines = RunTaking(path, &taken, nullptr, none);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "--- No record of the application " + none + " : reading with the default labels");
  ASSERT_EQ(taken.size(), 1u);
}

TEST_F(ImportReading, TheFirstEmptyProjectCellEndsThePassAndRepeatsAreCountedAndPassedOver) {
  std::vector<std::vector<std::string>> rows{{"Project", "Start Date"}};
  for (int r = 2; r <= 20; ++r) {
    // Index 0 of the rows is the header, so r equals the sheet row. Row 7 is the gap, and the
    // filled rows 8 to 20 after it must not be reached.
    std::string name = r == 7 ? "" : "P" + std::to_string(r);
    if (r == 5) name = "P3";  // a repeat of row 3
    rows.push_back({name, "@date:2018-12-30"});
  }
  const std::string path = Folder() + "/rows.xlsx";
  WriteWorkbook(path, {{"Initiative Master", rows}});
  ImportRun run;
  std::vector<Taken> taken;
  RunTaking(path, &taken, &run);
  std::vector<int> seen;
  for (const auto& t : taken) seen.push_back(t.row);
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 6}));
  // The repeat in row 5 raises the count of "P3" to 2 but does not reach the hook. The four keys
  // are P2, P3, P4 and P6.
  EXPECT_EQ(run.AllInitiativesMap["P3"], 2);
  EXPECT_EQ(run.AllInitiativesMap.size(), 4u);
  EXPECT_EQ(run.AllInitiativesMap.count("P8"), 0u);
  // A date cell in the built-in short date format reaches the row as month-day-year.
  EXPECT_EQ(taken[0].start, "12-30-18");
  auto [date, err] = InitiativeController::parseDate(taken[0].start);
  EXPECT_FALSE(err);
  EXPECT_TRUE(date == toolkit::Time::Date(2018, 12, 30));
}

TEST_F(ImportReading, EachScorecardTextIsLookedUpOnceAfterItsCorrection) {
  const std::string drivers = "tb_" + kAppA + "_2018_BusinessDriverL1";
  const std::string cycles = "tb_" + kAppA + "_MasterLifeCycle";
  ClearApp(drivers);
  ClearApp(cycles);
  InsertApp(drivers, M{{"_id", 1}, {"name", "Digitization & Analytics"}, {"idx", "SC9"}});
  // Both stored names differ from the cell texts below, so a match needs the correction first:
  // "Digitisation" becomes "Digitization", and "Efficiency & Effectiveness" has its two words
  // exchanged.
  InsertApp(cycles, M{{"_id", toolkit::ObjectId::New()}, {"Name", "Effectiveness & Efficiency"}, {"Id", "LC4"}});
  std::vector<std::vector<std::string>> rows{{"Project", "Scorecard Categories", "Initiative Category"}};
  for (int r = 0; r < 50; ++r)
    rows.push_back({"P" + std::to_string(r), "Digitisation & Analytics", r % 2 ? "Efficiency & Effectiveness" : "Unknown"});
  const std::string path = Folder() + "/scorecards.xlsx";
  WriteWorkbook(path, {{"Initiative Master", rows}});
  std::atomic<int> driverReads{0}, cycleReads{0};
  std::vector<Taken> taken;
  {
    // Returning false lets every operation through, so this object just counts. Its block ends the
    // counting together with the run.
    failing_store::FailOperations count([&](const std::string& kind, const std::string& table) {
      if (kind == "READ" && table == drivers) ++driverReads;
      if (kind == "READ" && table == cycles) ++cycleReads;
      return false;
    });
    RunTaking(path, &taken);
  }
  // Fifty rows share one scorecard text, so without remembering the result there would be 50 reads
  // instead of 1.
  EXPECT_EQ(driverReads.load(), 1);
  EXPECT_EQ(cycleReads.load(), 2);  // the known text and the unknown one, each once
  ASSERT_EQ(taken.size(), 50u);
  EXPECT_EQ(taken[0].scorecard, "SC9");
  // Row index 0 is even and carries "Unknown". A text without a match is handed on as it stands;
  // skipping such a row is left to the row stage.
  EXPECT_EQ(taken[0].lifecycle, "Unknown");
  EXPECT_EQ(taken[1].lifecycle, "Effectiveness & Efficiency");
}

TEST_F(ImportReading, AFileThatIsNoWorkbookGivesTheReadersErrorAndNoRow) {
  const std::string path = Folder() + "/notes.xlsx";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // import opens it.
  std::ofstream(path) << "just some text, not a workbook\n";
  std::vector<Taken> taken;
  auto lines = RunTaking(path, &taken);
  EXPECT_TRUE(taken.empty());
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 is a prefix test; the rest of the line is the reader's own error text.
  EXPECT_EQ(lines[0].rfind("--- Import stopped : the workbook cannot be opened: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[0].find(Folder()), std::string::npos) << "no server path: " << lines[0];
}

}  // namespace
}  // namespace duvev_import_test
