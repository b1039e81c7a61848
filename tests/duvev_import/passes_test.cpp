// The milestone, risk-and-issue and key-metric passes over workbooks written with openpyxl, and the
// saved records they give.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "duvev_import/import_support.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace duvev_import_test {
namespace {

using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// A Project, B Start Date, C End Date, D Project Manager, E Initiative Group, F Milestone Name, G Milestone
// Start Date, H Milestone End Date, I Milestone Revised End Date, J Milestone Status, K Milestone Progress
// Completion, L Milestone RAG, M Milestone Owner, N Milestone Region, O Milestone Country, P Risk Name,
// Q Target Resolution, R Risk Priority, S Key Metrics, T Scorecard Year, U Direct / Indirect.
const std::vector<std::string> kItemHeader = {
    "Project",          "Start Date",          "End Date",           "Project Manager",
    "Initiative Group", "Milestone Name",      "Milestone Start Date", "Milestone End Date",
    "Milestone Revised End Date", "Milestone Status", "Milestone Progress Completion", "Milestone RAG",
    "Milestone Owner",  "Milestone Region",    "Milestone Country",  "Risk Name",
    "Target Resolution", "Risk Priority",      "Key Metrics",        "Scorecard Year",
    "Direct / Indirect"};

// Stores one manager, three option fields and the metrics of the current year, then leaves each
// test to import its own rows. The initiative collection is cleared for every test, so Saved
// cannot pick up a project of the same name from an earlier one.
class ImportPasses : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    AddPerson("jd1", "Jane", "Doe", "Jane Doe");
    // In each pair the first text is what a cell may hold and the second is what gets saved: a RAG
    // cell "G" becomes "Green", a priority "High" becomes "H".
    StoreApplication(kAppA, {SummaryField("CF17", "Group", {{"Digital", "DIG"}}),
                             SummaryField("CF7_11", "RAG", {{"G", "Green"}, {"A", "Amber"}}),
                             SummaryField("CF33_6", "Priority", {{"High", "H"}})});
    ClearApp("tb_" + kAppA + "_Initiative");
    year_ = Time::Now().Year();
    // The 2017 collection is emptied and not filled again, so a metric that asks for that year
    // finds nothing.
    for (int y : {year_, 2017}) ClearApp("tb_" + kAppA + "_" + std::to_string(y) + "_BusinessDriverL1");
    // Two entries differ from each other just in the case of "Revenue", which lets a test show
    // which of them wins.
    InsertApp("tb_" + kAppA + "_" + std::to_string(year_) + "_BusinessDriverL1",
              M{{"_id", 1}, {"name", "Growth"},
                {"businessmetric", Value(toolkit::List{Value(M{{"id", "BM-OLD"}, {"DataPoint", "Revenue"}}),
                                                       Value(M{{"id", "BM1"}, {"DataPoint", "revenue"}}),
                                                       Value(M{{"id", "BM2"}, {"DataPoint", "Cost"}})})}});
  }
  // A row of project `project` (which passes the initiative checks unless `manager` is "N/A") with the
  // given item cells.
  static std::vector<std::string> Row(const std::string& project, const std::map<std::string, std::string>& cells,
                                      const std::string& manager = "Jane Doe") {
    // Defaults go in first so that the given cells can replace them. Columns without a value
    // become empty texts, which the workbook writer leaves blank. A key that is not in kItemHeader
    // is dropped without notice, so a misspelled heading has no effect.
    std::map<std::string, std::string> all{{"Project", project},
                                           {"Start Date", "01-15-18"},
                                           {"End Date", "12-30-18"},
                                           {"Project Manager", manager},
                                           {"Initiative Group", "Digital"}};
    for (const auto& [k, v] : cells) all[k] = v;
    std::vector<std::string> row;
    for (const auto& h : kItemHeader) row.push_back(all.count(h) ? all[h] : "");
    return row;
  }
  // The header takes row 1, so the first given row is row 2 in the log's cell labels.
  std::vector<std::string> Import(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::vector<std::string>> all{kItemHeader};
    all.insert(all.end(), rows.begin(), rows.end());
    const std::string path = Folder() + "/items.xlsx";
    WriteWorkbook(path, {{"Initiative Master", all}});
    return Run(path, kAppA);
  }
  // Gives the first record with that project name. A missing one marks the test as failed but does
  // not stop it, because ADD_FAILURE is not fatal; the caller goes on with an empty record.
  M Saved(const std::string& project) {
    for (const auto& r : ReadApp("tb_" + kAppA + "_Initiative"))
      if (r.GetString("ProjectName") == project) return r;
    ADD_FAILURE() << project << " was not saved";
    return M();
  }
  static std::vector<M> Items(const M& rec, const char* list) {
    std::vector<M> out;
    for (const auto& v : rec.Get(list).Items()) out.push_back(v.AsM());
    return out;
  }
  // The lines between a pass's heading and the next heading.
  static std::vector<std::string> Pass(const std::vector<std::string>& lines, const std::string& heading) {
    // The order inside the loop matters. The heading is compared last, so the heading line neither
    // ends its own section nor lands in the result. Blank lines are dropped, and a heading that
    // never appears gives an empty list.
    std::vector<std::string> out;
    bool in = false;
    for (const auto& l : lines) {
      if (in && (l.rfind("### ", 0) == 0 || l == "==================")) break;
      if (in && !l.empty()) out.push_back(l);
      if (l == heading) in = true;
    }
    return out;
  }
  // Set from the clock in SetUp; the year expected for a metric whose row names no scorecard year.
  int year_ = 0;
};

// The rows of P are mixed with other projects, yet its record gets A, B and C with Seq 0, 1 and 2,
// while the log keeps the sheet's order across projects. The row with manager "N/A" fails the
// initiative checks, so its milestone Z appears nowhere.
TEST_F(ImportPasses, MilestonesOfEveryRowOfTheProjectInRowOrder) {
  const std::string sixty(60, 'm');
  // Names are cut to 50 bytes in the log, not to 50 characters: 49 letters and the first of the
  // two bytes of "é" make 50. The saved name keeps all 55 bytes.
  const std::string multibyte = std::string(49, 'a') + "\xC3\xA9" + "tape";  // the 50th byte starts "é"
  auto lines = Import({Row("P", {{"Milestone Name", "A"}, {"Milestone Start Date", "01-15-18"}, {"Milestone End Date", "02-15-18"}}),
                       Row("Skipped", {{"Milestone Name", "Z"}, {"Milestone Start Date", "01-15-18"}, {"Milestone End Date", "02-15-18"}}, "N/A"),
                       Row("P", {{"Milestone Name", "B"}, {"Milestone Start Date", "01-15-18"}, {"Milestone End Date", "02-15-18"}}),
                       Row("Long", {{"Milestone Name", sixty}, {"Milestone Start Date", "01-15-18"}, {"Milestone End Date", "02-15-18"}}),
                       Row("P", {{"Milestone Name", "C"}, {"Milestone Start Date", "01-15-18"}, {"Milestone End Date", "02-15-18"}}),
                       Row("Wide", {{"Milestone Name", multibyte}, {"Milestone Start Date", "01-15-18"}, {"Milestone End Date", "02-15-18"}})});
  M p = Saved("P");
  // The import assigns the ID, so the expected log lines have to be built from the saved record.
  const std::string id = p.GetString("InitiativeID");
  auto ms = Items(p, "Milestones");
  ASSERT_EQ(ms.size(), 3u);
  for (int n = 0; n < 3; ++n) {
    EXPECT_EQ(ms[n].GetString("Name"), std::string(1, static_cast<char>('A' + n)));
    EXPECT_EQ(ms[n].Get("Seq").Int(), n);
  }
  const std::string longID = Saved("Long").GetString("InitiativeID"), wideID = Saved("Wide").GetString("InitiativeID");
  EXPECT_EQ(Pass(lines, "### MILESTONES"),
            (std::vector<std::string>{">>> Init. ID : " + id + " => A", ">>> Init. ID : " + id + " => B",
                                      ">>> Init. ID : " + longID + " => " + std::string(50, 'm'),
                                      ">>> Init. ID : " + id + " => C",
                                      ">>> Init. ID : " + wideID + " => " + multibyte.substr(0, 50)}));
  EXPECT_EQ(Items(Saved("Long"), "Milestones")[0].GetString("Name"), sixty);
  EXPECT_EQ(Items(Saved("Wide"), "Milestones")[0].GetString("Name"), multibyte);
  // A pass that finds no items still logs one line under its heading.
  EXPECT_EQ(Pass(lines, "### RISK & ISSUES"), std::vector<std::string>{"--- No Risk & Issues Processed"});
  EXPECT_EQ(Pass(lines, "### KEY METRICS"), std::vector<std::string>{"--- No Key Metric Processed"});
}

TEST_F(ImportPasses, MilestoneDatesStatusesAndOptions) {
  // The default dates are filled in only where the key is absent. A key given with an empty text
  // counts as present, which is how the "No start" row keeps its blank start date.
  auto row = [](const std::string& name, std::map<std::string, std::string> cells) {
    cells["Milestone Name"] = name;
    if (!cells.count("Milestone Start Date")) cells["Milestone Start Date"] = "01-15-18";
    if (!cells.count("Milestone End Date")) cells["Milestone End Date"] = "12-30-18";
    return Row("P", cells);
  };
  // The seven rows become sheet rows 2 to 8. The first three are saved, and each of the last four
  // breaks one date rule and is skipped with its own log line.
  auto lines = Import({row("Revised", {{"Milestone Revised End Date", "03-31-19"}, {"Milestone Status", "Completed"},
                                       {"Milestone Progress Completion", "20"}, {"Milestone RAG", "G"},
                                       {"Milestone Owner", "Jane Doe, Ghost"}, {"Milestone Region", "group, Asia, Asia"},
                                       {"Milestone Country", "uk, India"}}),
                       row("NA", {{"Milestone Revised End Date", "N/A"}, {"Milestone Status", "COMPLETED"}, {"Milestone RAG", "g"}}),
                       row("TBD", {{"Milestone Revised End Date", "TBD"}, {"Milestone Status", "Complete"},
                                   {"Milestone Progress Completion", "40.55555"}}),
                       row("No start", {{"Milestone Start Date", ""}}),
                       row("Bad end", {{"Milestone End Date", "31-12-18"}}),
                       row("Backwards", {{"Milestone Start Date", "12-31-18"}}),
                       row("Bad revised", {{"Milestone Revised End Date", "31-03-19"}})});
  auto ms = Items(Saved("P"), "Milestones");
  ASSERT_EQ(ms.size(), 3u);
  // With a valid revised date the two ends trade places: the revised date is saved as EndDate and
  // the planned end moves to RevisedEndDate.
  EXPECT_TRUE(ms[0].Get("EndDate").AsTime() == Time::Date(2019, 3, 31));
  EXPECT_TRUE(ms[0].Get("RevisedEndDate").AsTime() == Time::Date(2018, 12, 30));
  // The status "Completed" sets the progress to 100 and overrides the 20 in the cell.
  EXPECT_DOUBLE_EQ(ms[0].Get("ProgressCompletion").Float(), 100);
  EXPECT_EQ(ms[0].GetString("RAG"), "Green");
  // Owner lists just the names found, while OwnerID keeps a slot for each name in the cell, empty
  // for the unknown Ghost.
  EXPECT_EQ(ms[0].GetString("Owner"), "Jane Doe");
  ASSERT_EQ(ms[0].Get("OwnerID").Items().size(), 2u);
  EXPECT_EQ(ms[0].Get("OwnerID").Items()[1].Str(), "");
  // The repeated Asia is kept, so three entries remain, and "group" is saved in capitals.
  ASSERT_EQ(ms[0].Get("Region").Items().size(), 3u);
  EXPECT_EQ(ms[0].Get("Region").Items()[0].Str(), "GROUP");
  // Countries are saved in capitals too, and "uk" is written out in full.
  EXPECT_EQ(ms[0].Get("Country").Items()[0].Str(), "UNITED KINGDOM");
  EXPECT_EQ(ms[0].Get("Country").Items()[1].Str(), "INDIA");
  // "N/A" and "TBD" both count as no revised date: the planned end stays in EndDate and
  // RevisedEndDate is the zero time.
  for (int n : {1, 2}) {
    EXPECT_TRUE(ms[n].Get("EndDate").AsTime() == Time::Date(2018, 12, 30)) << n;
    EXPECT_TRUE(ms[n].Get("RevisedEndDate").AsTime().IsZero()) << n;
  }
  EXPECT_DOUBLE_EQ(ms[1].Get("ProgressCompletion").Float(), 100);
  // Option texts are compared in exact case. "g" is not the option "G", so the cell's own text is
  // saved instead of "Green".
  EXPECT_EQ(ms[1].GetString("RAG"), "g");
  // "Complete" is not the status "Completed", so the cell's number counts, rounded to three
  // decimals: 40.55555 becomes 40.556.
  EXPECT_DOUBLE_EQ(ms[2].Get("ProgressCompletion").Float(), 40.556);
  const std::string forms = ". IT SHOULD BE : DD/MM/YYYY (e.g. 30/12/2018) or DD-MM-YY (e.g. 30-12-18)";
  // Each line starts with the column letter and sheet row of the cell at fault: the owner is the
  // thirteenth column, M, and its row is the first after the header, giving M2. The unknown owner
  // is only reported and its milestone is still saved; the other four lines each stand for a
  // skipped row.
  for (const std::string& want : {std::string("--- M2 UNKNOWN MILESTONE OWNER :[Ghost] NOT FOUND"),
                                  std::string("--- G5 Skipping milestone due to empty MILESTONE START DATE"),
                                  "--- H6 Skipping milestone due to WRONG MILESTONE END DATE FORMAT (31-12-18)" + forms,
                                  std::string("--- G7 Skipping milestone due to MILESTONE START DATE > MILESTONE FINISH DATE"),
                                  "--- I8 Skipping milestone due to WRONG MILESTONE REVISED END DATE FORMAT (31-03-19)" + forms})
    EXPECT_TRUE(HasLine(lines, want)) << want;
}

// One row can hold a risk and a metric, and the passes judge them separately: the third row loses
// its risk to the bad date, but its metric "cost" is still saved.
TEST_F(ImportPasses, RisksAndKeyMetrics) {
  auto lines = Import({Row("P", {{"Risk Name", "Open"}, {"Risk Priority", "High"}, {"Key Metrics", "Revenue"},
                                 {"Direct / Indirect", "INDIRECT"}}),
                       Row("P", {{"Risk Name", "Dated"}, {"Target Resolution", "12-31-18"}, {"Risk Priority", "high"},
                                 {"Key Metrics", "Revenue"}, {"Scorecard Year", "2017"}}),
                       Row("P", {{"Risk Name", "Wrong"}, {"Target Resolution", "31-12-18"}, {"Key Metrics", "cost"},
                                 {"Direct / Indirect", "Both"}}),
                       Row("P", {{"Key Metrics", "Cost"}, {"Direct / Indirect", "direct"}})});
  M p = Saved("P");
  auto risks = Items(p, "RiskIssues");
  ASSERT_EQ(risks.size(), 2u);
  EXPECT_EQ(risks[0].GetString("Name"), "Open");
  // A blank target resolution is allowed and is saved as the zero time, unlike a text that cannot
  // be read as a date, which skips the risk.
  EXPECT_TRUE(risks[0].Get("TargetResolution").AsTime().IsZero());
  EXPECT_EQ(risks[0].GetString("Priority"), "H");
  // The lower-case "high" is no exact option text, so it is saved as written and not turned into
  // "H".
  EXPECT_EQ(risks[1].GetString("Priority"), "high");
  EXPECT_TRUE(risks[1].Get("TargetResolution").AsTime() == Time::Date(2018, 12, 31));
  EXPECT_NE(risks[0].Get("_id").AsObjectId().Hex(), risks[1].Get("_id").AsObjectId().Hex());
  EXPECT_TRUE(HasLine(lines, "--- Q4 Skipping row due to WRONG RISK AND ISSUE TARGET RESOLUTION FORMAT (31-12-18). IT "
                             "SHOULD BE : DD/MM/YYYY (e.g. 30/12/2018) or DD-MM-YY (e.g. 30-12-18)"));

  auto metrics = Items(p, "KeyMetrics");
  // Three of the four metric cells are saved. The second Revenue asks for 2017, whose collection
  // is empty.
  ASSERT_EQ(metrics.size(), 3u);
  EXPECT_EQ(metrics[0].GetString("BMId"), "BM1");  // the later of the two equal headings
  EXPECT_EQ(metrics[0].Get("SCYear").Int(), year_);
  // The direct and indirect texts are read without regard to case: "INDIRECT" gives 2, "direct"
  // gives 1, and a text that is neither, such as "Both", gives 0.
  EXPECT_EQ(metrics[0].Get("DirectIndirect").Int(), 2);
  // The cell says "cost" and the stored heading "Cost", so metric names are also compared without
  // case.
  EXPECT_EQ(metrics[1].GetString("BMId"), "BM2");
  EXPECT_EQ(metrics[1].Get("DirectIndirect").Int(), 0);
  EXPECT_EQ(metrics[2].Get("DirectIndirect").Int(), 1);
  const std::string id = p.GetString("InitiativeID");
  // The line naming a metric comes before its lookup, so the rejected Revenue still has one,
  // followed by the line that says it is skipped. The names are logged as the cells spell them,
  // "cost" and "Cost".
  EXPECT_EQ(Pass(lines, "### KEY METRICS"),
            (std::vector<std::string>{">>> Init. ID : " + id + " => Revenue (Scorecard Year)",
                                      ">>> Init. ID : " + id + " => Revenue (Scorecard Year)",
                                      "--- Skipping metrics due to UNKNOWN METRIC : `Revenue`",
                                      ">>> Init. ID : " + id + " => cost (Scorecard Year)",
                                      ">>> Init. ID : " + id + " => Cost (Scorecard Year)"}));
  EXPECT_EQ(Pass(lines, "### MILESTONES"), std::vector<std::string>{"--- No Milestones Processed"});
}

// Letter case is ignored but spaces are not: "low" gives 0, while "Low " with its trailing space
// falls to 3, the code shared by empty and other unlisted texts. This is a plain TEST because the
// function needs neither store nor controller.
TEST(ImportSaving, BusinessImpactCodes) {
  struct Case {
    const char* impact;
    int code;
  } cases[] = {{"Medium", 1}, {"HIGH", 2}, {"low", 0}, {"Critical", 3}, {"", 3}, {"Low ", 3}};
  for (const auto& c : cases) EXPECT_EQ(duvev::BusinessImpactCodeOf(c.impact), c.code) << c.impact;
}

}  // namespace
}  // namespace duvev_import_test
