// The core-project extract load over HTTP on the rud-ev fixture against the embedded store, with
// workbooks written by python3-openpyxl into the configured source folder (the fixture pins the zone to
// UTC): the records of two sheets, the three kinds of cell, a short row, a second load, a missing
// workbook, a failed insert and a user without the right, with the page and the printed lines read.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/initiativedata/initiative_data_controller.h"
#include "dalven/query.h"
#include "extract_workbook.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace rudev_extract_test {
namespace {

namespace fs = std::filesystem;
using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using rudev_controllers_test::Capture;
using rudev_controllers_test::ServerTest;
using toolkit::M;
using toolkit::Value;

constexpr const char* kPopulate = "/rud-ev/initiativedata/populate";

class ExtractLoad : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddRole("RB_EXTRACT", {"rud-ev"}, false);
    AddRights("RB_EXTRACT", "RBCONF", "/initiativedata/populate", M{{"read", true}, {"upload", true}}, M(), M());
    AddAccount("xena", {"RB_EXTRACT"});
    AddRole("RB_EXTRACTREAD", {"rud-ev"}, false);
    AddRights("RB_EXTRACTREAD", "RBCONF", "/initiativedata/populate", M{{"read", true}, {"update", true}}, M(), M());
    AddAccount("yuri", {"RB_EXTRACTREAD"});
  }
  void SetUp() override {
    ServerTest::SetUp();
    ClearStored();
    fs::remove_all(Source());
  }
  static void ClearStored() {
    auto q = base_->Ctx->Connection->NewQuery()->From("InitiativeData")->Delete();
    ASSERT_FALSE(q->Exec(M()));
    q->Close();
  }
  static std::string Source() { return Folder() + "/data/rud-ev/isource"; }
  static void Write(const std::vector<ExtractSheet>& sheets) {
    fs::create_directories(Source());
    std::string failure;
    ASSERT_TRUE(WriteExtract(Source() + "/" + rudev::controllers::kInitiativeDataFile, sheets, &failure)) << failure;
  }
  // Loads as the account; the page and what was printed.
  static std::pair<Answer, std::string> Load(const std::string& login) {
    Browser b = Login(login);
    Capture out(1);
    Answer a = Get(b, kPopulate);
    return {a, out.Stop()};
  }
  static std::vector<M> Stored() { return AppRows("InitiativeData"); }
  static const M* ByProject(const std::vector<M>& rows, const std::string& name) {
    for (const M& r : rows)
      if (r.GetString("ProjectName") == name) return &r;
    return nullptr;
  }
};

TEST_F(ExtractLoad, TwoSheetsOfTenRowsStoreTwentyRecordsWithEveryFieldByPosition) {
  Write({ExtractSheetOf("Core", 10), ExtractSheetOf("More", 10)});
  auto [page, printed] = Load("xena");
  ASSERT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("<title>"), std::string::npos);
  EXPECT_NE(page.body.find("id=\"initiative-data-stored\">20<"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("id=\"initiative-data-skipped\">0<"), std::string::npos) << page.body;
  EXPECT_EQ(printed.find("Eror"), std::string::npos) << printed;
  const std::vector<M> rows = Stored();
  ASSERT_EQ(rows.size(), 20u);
  std::set<std::string> ids;
  for (const M& r : rows) {
    EXPECT_EQ(r.Get("_id").GetSpecial(), toolkit::Special::ObjectId);
    ids.insert(r.Get("_id").AsObjectId().Hex());
  }
  EXPECT_EQ(ids.size(), 20u);
  const M* r = ByProject(rows, "ProjectName-More-3");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->GetString("PortfolioID"), "PortfolioID-More-3");
  EXPECT_EQ(r->GetString("ProjectClasification"), "ProjectClasification-More-3");
  EXPECT_EQ(r->GetString("CostStatus"), "CostStatus-More-3");
  EXPECT_EQ(r->GetString("ProjectObjective"), "ProjectObjective-More-3");
  EXPECT_EQ(r->Get("ProjectStartDate").AsTime().UnixSec(), toolkit::Time::Date(2016, 12, 28).UnixSec());
  EXPECT_EQ(r->Get("BaselineFinishDate").AsTime().UnixSec(), toolkit::Time::Date(2016, 12, 31).UnixSec());
  EXPECT_DOUBLE_EQ(r->Get("TotalCapexApproved").Float(), 1003);
  EXPECT_DOUBLE_EQ(r->Get("TotalOpexSpend").Float(), 1006);
  EXPECT_EQ(ByProject(rows, "ProjectName title"), nullptr);  // the title rows are skipped
}

TEST_F(ExtractLoad, DatesTextsAndFiguresAsTheCellsShowThemAndAShortRowReadsEmpty) {
  ExtractSheet s{"Core", {ExtractTitles()}};
  std::vector<Value> row = ExtractRow("a", 1);
  row[29] = Value("28-Dec-2016");          // a date in another form: the zero time
  row[30] = Value("2016-12-30 extra");     // the first piece is the date
  row[36] = Value(nullptr);                // an empty capital-expenditure cell: not a number
  row[37] = Value("n/a");                  // a text where a figure belongs: not a number
  row[0] = Value(42.0);                    // a number in a text column: its shown text
  s.Rows.push_back(row);
  s.Rows.push_back({Value("P-short"), Value("Short portfolio")});  // two cells of 48
  Write({s});
  auto [page, printed] = Load("xena");
  ASSERT_EQ(page.status, 200);
  const std::vector<M> rows = Stored();
  ASSERT_EQ(rows.size(), 2u) << printed;
  const M* full = ByProject(rows, "ProjectName-a");
  ASSERT_NE(full, nullptr);
  EXPECT_TRUE(full->Get("ProjectStartDate").AsTime().IsZero());
  EXPECT_EQ(full->Get("ProjectFinishDate").AsTime().UnixSec(), toolkit::Time::Date(2016, 12, 30).UnixSec());
  EXPECT_EQ(full->Get("BaselineStartDate").AsTime().UnixSec(), toolkit::Time::Date(2016, 12, 30).UnixSec());
  EXPECT_TRUE(std::isnan(full->Get("TotalCapexApproved").Float())) << full->Get("TotalCapexApproved").Float();
  EXPECT_TRUE(std::isnan(full->Get("TotalOpexApproved").Float()));
  EXPECT_DOUBLE_EQ(full->Get("TotalCapexSpend").Float(), 1003);
  EXPECT_EQ(full->GetString("PortfolioID"), "42");
  const M* shortRow = ByProject(rows, "");
  ASSERT_NE(shortRow, nullptr);
  EXPECT_EQ(shortRow->GetString("PortfolioID"), "P-short");
  EXPECT_EQ(shortRow->GetString("PortfolioName"), "Short portfolio");
  EXPECT_EQ(shortRow->GetString("CostStatus"), "");
  EXPECT_TRUE(shortRow->Get("ProjectStartDate").AsTime().IsZero());
  EXPECT_TRUE(std::isnan(shortRow->Get("TotalOpexSpend").Float()));
}

TEST_F(ExtractLoad, EachCallAddsTheRowsAgain) {
  Write({ExtractSheetOf("Core", 3)});
  ASSERT_EQ(Load("xena").first.status, 200);
  ASSERT_EQ(Load("xena").first.status, 200);
  const std::vector<M> rows = Stored();
  ASSERT_EQ(rows.size(), 6u);
  int twice = 0;
  for (const M& r : rows) twice += r.GetString("ProjectName") == "ProjectName-Core-2";
  EXPECT_EQ(twice, 2);
}

TEST_F(ExtractLoad, WithoutTheWorkbookErorIsPrintedNothingIsStoredAndThePageSaysSo) {
  ASSERT_FALSE(fs::exists(Source()));
  auto [page, printed] = Load("xena");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(printed.find("Eror\n"), std::string::npos) << printed;
  EXPECT_NE(page.body.find("The extract could not be opened"), std::string::npos) << page.body;
  EXPECT_TRUE(Stored().empty());
  EXPECT_TRUE(fs::is_directory(Source()));  // made, one level, at the load
}

TEST_F(ExtractLoad, AFailedInsertIsPrintedWithItsRowAndTheOthersAreStored) {
  Write({ExtractSheetOf("Core", 4)});
  struct Case {
    int failedSave;    // the save of the rows' unit that fails (0: none)
    int failedInsert;  // the insert of a row on its own that fails (0: none)
    int stored;
    const char* skippedProject;  // nullptr: none
    int inserts;                 // rows inserted on their own
  };
  const Case cases[] = {
      // The unit fails whole: every row is inserted on its own, and only the third fails.
      {1, 3, 3, "ProjectName-Core-3", 4},
      {4, 3, 3, "ProjectName-Core-3", 4},
      // The unit fails and each row then stores: nothing is lost or stored twice.
      {2, 0, 4, nullptr, 4},
      // The unit stores every row at once.
      {0, 0, 4, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.failedSave) + "/" + std::to_string(c.failedInsert));
    ClearStored();
    std::pair<Answer, std::string> run;
    {
      auto save = failing_store::FailNth("SAVE", "InitiativeData", c.failedSave);
      auto insert = failing_store::FailNth("INSERT", "InitiativeData", c.failedInsert);
      int inserts = 0;
      failing_store::FailOperations fail([&](const std::string& kind, const std::string& table) {
        if (kind == "INSERT" && table == "InitiativeData") ++inserts;
        const bool failSave = save(kind, table), failInsert = insert(kind, table);
        return failSave || failInsert;
      });
      run = Load("xena");
      EXPECT_EQ(inserts, c.inserts);
    }
    EXPECT_EQ(run.second.find("Insert Errroorr on row : 3\n") != std::string::npos, c.skippedProject != nullptr) << run.second;
    EXPECT_EQ(run.second.find("Insert Errroorr on row : 1\n"), std::string::npos) << run.second;
    EXPECT_NE(run.first.body.find("id=\"initiative-data-stored\">" + std::to_string(c.stored) + "<"), std::string::npos)
        << run.first.body;
    EXPECT_NE(run.first.body.find("id=\"initiative-data-skipped\">" + std::to_string(4 - c.stored) + "<"), std::string::npos);
    const std::vector<M> rows = Stored();
    EXPECT_EQ(rows.size(), size_t(c.stored));
    if (c.skippedProject) EXPECT_EQ(ByProject(rows, c.skippedProject), nullptr);
    EXPECT_NE(ByProject(rows, "ProjectName-Core-4"), nullptr);
  }
}

TEST_F(ExtractLoad, WithoutTheUploadRightThePageSaysAccessDeniedAndLoadsNothing) {
  Write({ExtractSheetOf("Core", 2)});
  for (const char* login : {"yuri", "ann", "cid"}) {
    SCOPED_TRACE(login);
    auto [page, printed] = Load(login);
    // An account without a rud-ev role is sent to sign-in; a rud-ev user without the right reads the refusal.
    if (std::string(login) == "cid")
      EXPECT_EQ(page.location, "/acluser/default") << page.body.substr(0, 400);
    else
      EXPECT_NE(page.body.find("Access denied"), std::string::npos) << page.body.substr(0, 400);
    EXPECT_EQ(page.body.find("initiative-data-stored"), std::string::npos);
    EXPECT_TRUE(Stored().empty());
  }
  // Without a session: the sign-in redirect and nothing loaded.
  Browser nobody;
  Answer a = Get(nobody, kPopulate);
  EXPECT_EQ(a.status, 307);
  EXPECT_TRUE(Stored().empty());
}

}  // namespace
}  // namespace rudev_extract_test
