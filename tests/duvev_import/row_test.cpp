// The row stage of the import over workbooks written with openpyxl: the checks in their order with
// their messages, the match on the project name, and the fields the saved initiative gets.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_import/import_support.h"
#include "failing_store/failing_store.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace duvev_import_test {
namespace {

using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// The header of the suite's workbooks: A Project, B Start Date, C End Date, D Revised End Date, E Project
// Manager, F Initiative Group, G Business Impact, H Initiative Category, I Scorecard Categories, J Progress
// Completion, K Complete, L Global, M Region, N Country, O Comment User, P Latest Comment, Q Comment Date.
const std::vector<std::string> kHeader = {"Project", "Start Date", "End Date", "Revised End Date", "Project Manager",
                                          "Initiative Group", "Business Impact", "Initiative Category",
                                          "Scorecard Categories", "Progress Completion", "Complete", "Global",
                                          "Region", "Country", "Comment User", "Latest Comment", "Comment Date"};

// Runs the whole import for two applications: kAppA has the group and impact fields, kAppB has
// neither, so tests can compare the two. Rows must come first in a test, since it fills lines_,
// from which Drawn reads, and writes the records that Saved looks up. Initiative numbers come from
// a stored counter, so tests compare them with each other or with the counter instead of expecting
// fixed values.
class ImportRows : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    AddPerson("jd1", "Jane", "Doe", "Jane Doe");
    // Each option pairs the text typed in the sheet with the value stored for it: "digital" in a
    // cell is saved as "DIG". The column is still found under "Initiative Group", although the
    // field is named "Group".
    StoreApplication(kAppA, {SummaryField("CF17", "Group", {{"Digital", "DIG"}, {"Core", "CORE"}}),
                             SummaryField("CF4", "Business Impact", {{"High", "2"}, {"Medium", "1"}, {"Low", "0"}})});
    StoreApplication(kAppB, {});
    // Rows are matched by project name, so an initiative left over from another test would turn an
    // expected insert into an update.
    for (const auto& app : {kAppA, kAppB}) ClearApp("tb_" + app + "_Initiative");
    ClearApp("tb_" + kAppA + "_MasterLifeCycle");
    InsertApp("tb_" + kAppA + "_MasterLifeCycle", M{{"_id", toolkit::ObjectId::New()}, {"Name", "Build"}, {"Id", "LC1"}});
    ClearApp("tb_" + kAppA + "_2018_BusinessDriverL1");
    InsertApp("tb_" + kAppA + "_2018_BusinessDriverL1", M{{"_id", 7}, {"name", "Growth"}, {"idx", "SC7"}});
    ClearApp("tb_" + kAppA + "_Region");
    InsertApp("tb_" + kAppA + "_Region", M{{"_id", toolkit::ObjectId::New()}, {"Region", "Asia"}, {"Country", "India"}});
    // The short form "uae" is stored on purpose of the lookup: a row that asks for all countries
    // of Asia gets it back as "UNITED ARAB EMIRATES".
    InsertApp("tb_" + kAppA + "_Region", M{{"_id", toolkit::ObjectId::New()}, {"Region", "Asia"}, {"Country", "uae"}});
  }

  // A row that passes every check, with the given cells changed (by header label).
  static std::vector<std::string> Row(const std::string& project, const std::map<std::string, std::string>& cells = {}) {
    std::map<std::string, std::string> all{{"Project", project},       {"Start Date", "01-15-18"},
                                           {"End Date", "12-30-18"},   {"Project Manager", "Jane Doe"},
                                           {"Initiative Group", "digital"}};
    // Given cells replace the defaults, and an empty text blanks a required one. Keys must be
    // spelled as in kHeader, because the loop below picks cells by those labels and drops the
    // others.
    for (const auto& [k, v] : cells) all[k] = v;
    std::vector<std::string> row;
    for (const auto& h : kHeader) row.push_back(all.count(h) ? all[h] : "");
    return row;
  }

  // Imports the rows for the application; gives the lines of the row stage (up to the milestone pass)
  // with object ids shown as "(ID)".
  std::vector<std::string> Rows(const std::vector<std::vector<std::string>>& rows, const std::string& app = kAppA) {
    // The header takes sheet row 1, so the first row passed in is row 2 in the messages, the
    // second is row 3, and so on.
    std::vector<std::vector<std::string>> all{kHeader};
    all.insert(all.end(), rows.begin(), rows.end());
    const std::string path = Folder() + "/rows.xlsx";
    WriteWorkbook(path, {{"Initiative Master", all}});
    // The full log is kept with its real ids, because Drawn and the test of a stopped run need
    // lines that the returned part leaves out or changes.
    lines_ = Run(path, app);
    std::vector<std::string> out;
    bool in = false;
    // New ids differ from run to run, so they are masked to let whole lines be compared.
    static const std::regex id("\\([0-9a-f]{24}\\)");
    // Collecting starts at the first "<ROW-" line and stops before the milestone heading. A run
    // that ends earlier simply gives the lines up to its end.
    for (const auto& l : lines_) {
      if (l.rfind("<ROW-", 0) == 0) in = true;
      if (l == "### MILESTONES") break;
      if (in) out.push_back(std::regex_replace(l, id, "(ID)"));
    }
    // The blank line that closes the last row is dropped, so expected lists end with that row's
    // own last message.
    if (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }

  // The saved initiative of the project.
  M Saved(const std::string& project, const std::string& app = kAppA) {
    for (const auto& r : ReadApp("tb_" + app + "_Initiative"))
      if (r.GetString("ProjectName") == project) return r;
    // A missing record fails the test but does not stop it; the empty record returned lets the
    // remaining checks run.
    ADD_FAILURE() << project << " was not saved";
    return M();
  }
  // Gives the last number drawn for the application, or 0 when it has no counter yet.
  static int64_t Sequence(const std::string& app) {
    for (const auto& r : ReadApp("ss_sequence"))
      if (r.GetString("collname") == "initiative_" + app) return r.Get("lastnumber").Int();
    return 0;
  }
  // The number the INSERTING line of the row drew.
  int64_t Drawn(int row) const {
    // The whole line has to match, with the sheet row as the first group and the number as the
    // second. An "UPDATING" line does not match, so a row that inserted nothing gives -1.
    static const std::regex line(">>> ([0-9]+) INSERTING Initiative `.*` => Init\\. ID : ([0-9]+) \\(.*");
    std::smatch m;
    for (const auto& l : lines_)
      if (std::regex_match(l, m, line) && std::stoi(m[1]) == row) return std::stoll(m[2]);
    return -1;
  }

  // Log of the latest Rows call, replaced by the next one; Drawn therefore refers to that call
  // alone.
  std::vector<std::string> lines_;
};

Time DateOf(const M& rec, const char* field) { return rec.Get(field).AsTime(); }

TEST_F(ImportRows, UnknownLifeCyclesAndScorecardsSkipBeforeTheMatch) {
  // "Plain" leaves both category cells empty, which is allowed and saves empty ids. A filled cell
  // with an unknown text skips the row.
  auto lines = Rows({Row("Plain"), Row("Cycle", {{"Initiative Category", "Nope"}}),
                     Row("Card", {{"Scorecard Categories", "Nope"}}),
                     Row("Known", {{"Initiative Category", "Build"}, {"Scorecard Categories", "Growth"}})});
  // Rows 3 and 4 have no "INSERTING" line, which shows that these two checks come before the
  // match. The letter in a message is the cell's column, here H and I.
  const std::vector<std::string> want = {
      "<ROW-2 : `Initiative Master`>",
      ">>> 2 INSERTING Initiative `Plain` => Init. ID : " + std::to_string(Drawn(2)) + " (ID)",
      ">>> 2 Success",
      "",
      "<ROW-3 : `Initiative Master`>",
      "--- H3 Skipping row due to UNKNOWN LIFECYCLE : Nope",
      "",
      "<ROW-4 : `Initiative Master`>",
      "--- I4 Skipping row due to UNKNOWN SCORECARD : Nope",
      "",
      "<ROW-5 : `Initiative Master`>",
      ">>> 5 INSERTING Initiative `Known` => Init. ID : " + std::to_string(Drawn(5)) + " (ID)",
      ">>> 5 Success",
  };
  EXPECT_EQ(lines, want);
  // Consecutive numbers for rows 2 and 5 show that the two skipped rows in between drew none.
  EXPECT_EQ(Drawn(5), Drawn(2) + 1);
  M plain = Saved("Plain"), known = Saved("Known");
  EXPECT_EQ(plain.GetString("LifeCycleId"), "");
  EXPECT_EQ(plain.GetString("SCCategory"), "");
  // The stored "Id" and "idx" are saved, not the texts "Build" and "Growth" from the sheet.
  EXPECT_EQ(known.GetString("LifeCycleId"), "LC1");
  EXPECT_EQ(known.GetString("SCCategory"), "SC7");
  EXPECT_EQ(known.GetString("type"), "DIG");
  EXPECT_EQ(known.GetString("InitiativeType"), "KeyEnablers");
  EXPECT_EQ(known.GetString("BusinessDriverImpact"), "Primary");
  EXPECT_EQ(known.GetString("InitiativeID"), std::to_string(Drawn(5)));
}

TEST_F(ImportRows, ASkippedNewRowHasUsedItsNumber) {
  auto lines = Rows({Row("No start", {{"Start Date", ""}}), Row("Next")});
  ASSERT_GE(lines.size(), 3u);
  // The number is drawn and logged before the start date is checked, so the skip on the next line
  // leaves a gap in the numbers.
  EXPECT_EQ(lines[1], ">>> 2 INSERTING Initiative `No start` => Init. ID : " + std::to_string(Drawn(2)) + " (ID)");
  EXPECT_EQ(lines[2], "--- B2 Skipping row due to empty START DATE");
  EXPECT_EQ(Drawn(3), Drawn(2) + 1);
  // The counter stands at the number given to row 3, so the one used by row 2 is not handed back.
  EXPECT_EQ(Sequence(kAppA), Drawn(3));
}

TEST_F(ImportRows, DateChecksAndTheRevisedEndExchange) {
  // The first row starts one day after its end and is skipped; the second starts on its end day,
  // which is allowed. "N/A" as revised end counts as empty.
  auto lines = Rows({Row("Late", {{"Start Date", "12-31-18"}}),
                     Row("Same", {{"Start Date", "12-30-18"}}),
                     Row("Revised", {{"Revised End Date", "03-31-19"}}),
                     Row("Not revised", {{"Revised End Date", "N/A"}}),
                     Row("Empty revised", {{"End Date", "@date:2018-12-30"}}),
                     Row("Bad start", {{"Start Date", "30-12-18"}}),
                     Row("No end", {{"End Date", ""}}),
                     Row("Bad end", {{"End Date", "2018/12/30"}}),
                     Row("Bad revised", {{"Revised End Date", "31-03-19"}})});
  auto has = [&](const std::string& l) { return HasLine(lines, l); };
  EXPECT_TRUE(has("--- B2 Skipping row due to START DATE (12-31-18) > FINISH DATE (12-30-18)"));
  EXPECT_TRUE(has(">>> 3 Success"));
  // Dashed dates are read month first: "12-30-18" is 30 December, while "30-12-18" would need a
  // month 30 and is refused.
  EXPECT_TRUE(has("--- B7 Skipping row due to WRONG START DATE FORMAT (30-12-18). IT SHOULD BE : DD/MM/YYYY (e.g. "
                  "30/12/2018) or DD-MM-YY (e.g. 30-12-18)"));
  EXPECT_TRUE(has("--- C8 Skipping row due to empty FINISH DATE"));
  EXPECT_TRUE(has("--- C9 Skipping row due to WRONG FINISH DATE FORMAT (2018/12/30). IT SHOULD BE : DD/MM/YYYY (e.g. "
                  "30/12/2018) or DD-MM-YY (e.g. 30-12-18)"));
  EXPECT_TRUE(has("--- D10 Skipping row due to WRONG REVISED END DATE FORMAT (31-03-19). IT SHOULD BE : DD/MM/YYYY "
                  "(e.g. 30/12/2018) or DD-MM-YY (e.g. 30-12-18)"));
  M revised = Saved("Revised");
  // A revised end takes the place of the finish date, and the planned end moves to the revised
  // field: 31 March 2019 becomes the finish and 30 December 2018 the revised end.
  EXPECT_TRUE(DateOf(revised, "FinishDate") == Time::Date(2019, 3, 31));
  EXPECT_TRUE(DateOf(revised, "RevisedEndDate") == Time::Date(2018, 12, 30));
  for (const char* p : {"Not revised", "Empty revised", "Same"}) {
    M rec = Saved(p);
    EXPECT_TRUE(DateOf(rec, "FinishDate") == Time::Date(2018, 12, 30)) << p;
    // Without a revised end nothing is exchanged, and the field holds the zero time.
    EXPECT_TRUE(DateOf(rec, "RevisedEndDate").IsZero()) << p;
  }
  EXPECT_TRUE(DateOf(Saved("Same"), "StartDate") == Time::Date(2018, 12, 30));
}

TEST_F(ImportRows, ProjectManagers) {
  // An empty manager, which includes "N/A", skips the row. A name that is not found is logged, but
  // the row is still saved.
  auto lines = Rows({Row("Nobody", {{"Project Manager", "N/A"}}), Row("Ghost", {{"Project Manager", "Ghost Person"}}),
                     Row("Two", {{"Project Manager", "Jane Doe, Ghost Person"}})});
  EXPECT_TRUE(HasLine(lines, "--- E2 Skipping row due to EMPTY PROJECT MANAGER. Cell Value : N/A"));
  EXPECT_TRUE(HasLine(lines, "--- E3 UNKNOWN PROJECT MANAGER :[Ghost Person] NOT FOUND"));
  EXPECT_TRUE(HasLine(lines, ">>> 3 Success"));
  M ghost = Saved("Ghost");
  EXPECT_EQ(ghost.GetString("ProjectManager"), "");
  // The id list has an entry for a name that was not found, holding an empty text.
  ASSERT_EQ(ghost.Get("ProjectManagerID").Items().size(), 1u);
  EXPECT_EQ(ghost.Get("ProjectManagerID").Items()[0].Str(), "");
  M two = Saved("Two");
  EXPECT_EQ(two.GetString("ProjectManager"), "Jane Doe");
  // The id list keeps one place per name in the cell, two here, while the saved name text holds
  // just the person who was found.
  ASSERT_EQ(two.Get("ProjectManagerID").Items().size(), 2u);
  EXPECT_EQ(two.Get("ProjectManagerID").Items()[0].Str(), "jd1");
}

TEST_F(ImportRows, BusinessImpacts) {
  auto lines = Rows({Row("None"), Row("Upper", {{"Business Impact", "HIGH"}}),
                     Row("Urgent", {{"Business Impact", "Urgent"}})});
  // An empty cell falls back to "Medium". A filled one is compared without regard to case but
  // saved as typed, hence "HIGH".
  EXPECT_EQ(Saved("None").GetString("BusinessImpact"), "Medium");
  EXPECT_EQ(Saved("Upper").GetString("BusinessImpact"), "HIGH");
  EXPECT_TRUE(HasLine(lines, "--- G4 Skipping due to UNKNOWN BUSINESS IMPACTUrgent"));
  // Without "CF4" every impact given skips (and, without "CF17", every new row).
  lines = Rows({Row("High", {{"Business Impact", "High"}})}, kAppB);
  // The group is checked before the impact. This new row already stops at column F, so the message
  // for column G does not appear.
  EXPECT_FALSE(HasLine(lines, "--- G2 Skipping due to UNKNOWN BUSINESS IMPACTHigh"));
  EXPECT_TRUE(HasLine(lines, "--- F2 Skipping row due to UNKNOWN Initiative Group : `digital`"));
}

TEST_F(ImportRows, ProgressGlobalRegionsAndCountries) {
  // Progress is rounded to three decimals (45.1234% gives 45.123), and a text that is no number
  // gives 0 without skipping the row. "Complete" overrides the percentage, so 12% is saved as 100.
  Rows({Row("P45", {{"Progress Completion", "45%"}}), Row("P45.1", {{"Progress Completion", "45.1234%"}}),
        Row("Pabc", {{"Progress Completion", "abc"}}),
        Row("Done", {{"Progress Completion", "12%"}, {"Complete", "yes"}}),
        Row("World", {{"Global", "TRUE"}, {"Region", "Asia (All Countries)"}, {"Country", "India"}}),
        Row("Local", {{"Global", "no"}, {"Region", "Asia (All Countries), Europe&Americas, group"}, {"Country", "uk, Chad"}})});
  EXPECT_DOUBLE_EQ(Saved("P45").Get("ProgressCompletion").Float(), 45);
  EXPECT_DOUBLE_EQ(Saved("P45.1").Get("ProgressCompletion").Float(), 45.123);
  EXPECT_DOUBLE_EQ(Saved("Pabc").Get("ProgressCompletion").Float(), 0);
  EXPECT_DOUBLE_EQ(Saved("Done").Get("ProgressCompletion").Float(), 100);
  EXPECT_TRUE(Saved("Done").Get("SetAsComplete").Bool());
  M world = Saved("World");
  EXPECT_TRUE(world.Get("IsGlobal").Bool());
  // A global initiative has no places of its own: the region and country cells of this row are
  // filled, yet both lists are saved empty.
  EXPECT_EQ(world.Get("Region").Items().size(), 0u);
  EXPECT_EQ(world.Get("Country").Items().size(), 0u);
  auto texts = [](const Value& v) {
    std::vector<std::string> out;
    for (const auto& i : v.Items()) out.push_back(i.Str());
    return out;
  };
  M local = Saved("Local");
  // The "(All Countries)" suffix is cut from the region, the ampersand gets spaces around it, and
  // "group" is put into capitals.
  EXPECT_EQ(texts(local.Get("Region")), (std::vector<std::string>{"Asia", "Europe & Americas", "GROUP"}));
  // The first two countries come from the stored rows for Asia because of "(All Countries)"; the
  // last two are those typed in the cell, with "uk" written out.
  EXPECT_EQ(texts(local.Get("Country")),
            (std::vector<std::string>{"INDIA", "UNITED ARAB EMIRATES", "UNITED KINGDOM", "CHAD"}));
}

TEST_F(ImportRows, TheLatestCommentIsDatedTodayWhenItsDateIsEmpty) {
  auto lines = Rows({Row("Commented", {{"Comment User", "Jane Doe"}, {"Latest Comment", "Looks good"}}),
                     Row("Dated", {{"Comment User", "Jane Doe"}, {"Latest Comment", "Old"}, {"Comment Date", "5/3/2018"}}),
                     Row("Wrong", {{"Comment User", "Jane Doe"}, {"Latest Comment", "x"}, {"Comment Date", "30-12-18"}}),
                     Row("Silent", {{"Latest Comment", "no user"}})});
  auto comments = [&](const std::string& p) { return Saved(p).Get("CommentList").Items(); };
  auto today = Time::Now().Civil();
  char want[32];
  // The expected date is today at midnight. The text is 24 characters long, so it fits the buffer
  // with its end mark.
  std::snprintf(want, sizeof want, "%04d-%02d-%02dT00:00:00.000Z", today.year, today.month, today.day);
  ASSERT_EQ(comments("Commented").size(), 1u);
  M c = comments("Commented")[0].AsM();
  EXPECT_EQ(c.GetString("DateInput"), want);
  // The user is stored by id, although the sheet gives the full name.
  EXPECT_EQ(c.GetString("Username"), "jd1");
  EXPECT_EQ(c.GetString("Comment"), "Looks good");
  // With slashes the day comes first, so "5/3/2018" is 5 March.
  EXPECT_EQ(comments("Dated")[0].AsM().GetString("DateInput"), "2018-03-05T00:00:00.000Z");
  EXPECT_TRUE(HasLine(lines, ">>> 4 Date comment is in wrong format Q4. IT SHOULD BE : DD/MM/YYYY (e.g. 30/12/2018) or "
                             "DD-MM-YY (e.g. 30-12-18)"));
  // A wrong comment date is logged but neither skips the row nor drops the comment, which is saved
  // with the zero time.
  EXPECT_EQ(comments("Wrong")[0].AsM().GetString("DateInput"), "0001-01-01T00:00:00.000Z");
  // A comment text without a user adds no entry to the list.
  EXPECT_EQ(comments("Silent").size(), 0u);
}

TEST_F(ImportRows, AnExistingInitiativeKeepsItsIDsAndStoredGroupWithoutTheGroupField) {
  toolkit::ObjectId id = toolkit::ObjectId::New();
  // Inserted after SetUp has emptied the table and before the import, so that row 2 finds it by
  // project name.
  InsertApp("tb_" + kAppB + "_Initiative", M{{"_id", id}, {"InitiativeID", "77"}, {"ProjectName", "Old"},
                                             {"type", "KEPT"}, {"LifeCycleId", "LCX"}});
  auto lines = Rows({Row("Old", {{"Initiative Group", "Digital"}}), Row("New")}, kAppB);
  EXPECT_EQ(lines[1], ">>> 2 UPDATING Initiative `Old` => Init. ID : 77 (ID)");
  EXPECT_TRUE(HasLine(lines, ">>> 2 Success"));
  // Without the group field a new row has no group to take and is skipped, while the existing
  // record keeps its own.
  EXPECT_TRUE(HasLine(lines, "--- F3 Skipping row due to UNKNOWN Initiative Group : `digital`"));
  M old = Saved("Old", kAppB);
  EXPECT_EQ(old.Get("_id").AsObjectId().Hex(), id.Hex());
  EXPECT_EQ(old.GetString("InitiativeID"), "77");
  EXPECT_EQ(old.GetString("type"), "KEPT");
  // The row's category cell is empty, and an empty cell leaves the stored life cycle as it is.
  EXPECT_EQ(old.GetString("LifeCycleId"), "LCX");
}

TEST_F(ImportRows, AFailedMatchQueryEndsTheRunWithoutDrawingANumber) {
  const int64_t before = Sequence(kAppA);
  {
    // The block limits the failure to the import; the check at the end reads the same table and
    // needs it to work again.
    failing_store::FailOperations fail(failing_store::FailEvery("READ", "tb_" + kAppA + "_Initiative"));
    Rows({Row("Blocked")});
  }
  ASSERT_FALSE(lines_.empty());
  // This must be the last line of the log, so nothing is processed after the failure. A failed
  // read is not taken for "no such project", which would lead to an insert.
  EXPECT_EQ(lines_.back().rfind("--- Import stopped : the initiative `Blocked` cannot be looked up: ", 0), 0u)
      << lines_.back();
  EXPECT_EQ(Sequence(kAppA), before);
  EXPECT_TRUE(ReadApp("tb_" + kAppA + "_Initiative").empty());
}

}  // namespace
}  // namespace duvev_import_test
