// web-cb's initiative save over HTTP: real multipart bodies posted to /web-cb/initiative/save on the
// web-cb test fixture, with the records, the audit log and the attachment files read back from the
// embedded store and the upload folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <set>
#include <thread>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/initiative/change_log.h"
#include "apps/web-cb/controllers/initiative/initiative_controller.h"
#include "apps/web-cb/helper/helper.h"
#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/initiative.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "webcb_controllers/fixture.h"
#include "webcb_initiative/register_fixture.h"

namespace webcb_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;
using webcb::InitiativeModel;

constexpr const char* kSave = "/web-cb/initiative/save";
// A map row has eight fields split by bars. The trailing bar leaves the eighth, a record id,
// empty, so tests can append an id to the text. Dropping the bar makes a row of seven fields,
// which the save refuses.
constexpr const char* kMap0 = "LC1|SUB1|BD1|High|Impact A|Type A|SC1|";
constexpr const char* kMap1 = "LC2|SUB2|BD2|Low|Impact B|Type B|SC2|";

// A form of one initiative with `rows` map rows (Map0, Map1 above; key metrics of their own).
http_test_client::Form EditorForm(const std::string& mode, int rows) {
  // Several values are odd on purpose: the project name is padded to show trimming, region1 is
  // empty but counted, and FinishDate carries dashes, so it reads as the zero time while StartDate
  // reads as 15 March 2019. Tests that need a real finish overwrite it with eight plain digits.
  http_test_client::Form f;
  f.values = {{"mode", mode},
              {"ProjectName", " Faster onboarding "},
              {"CBLedInitiatives", "true"},
              {"EX", "false"},
              {"OE", "false"},
              {"IsGlobal", "0"},
              {"regiontotal", "2"},
              {"region0", "ASIA"},
              {"region1", ""},
              {"countrytotal", "1"},
              {"country0", "SG"},
              {"StartDate", "20190315"},
              {"FinishDate", "2019-03-15"},
              {"ProjectManager", " a,b "},
              {"AccountableExecutive", " a,b "},
              {"PlannedCost", "1500000"},
              {"SCYear", "2019"},
              {"maptotal", std::to_string(rows)}};
  // The comma joins both pushes into one expression, so the condition governs the pair. Only two
  // rows have texts here: a larger `rows` would raise maptotal without adding a Map2.
  if (rows > 0) f.values.push_back({"Map0", kMap0}), f.values.push_back({"KeyMetrics0", "BM1,1,2019|BM2,2,2019"});
  if (rows > 1) f.values.push_back({"Map1", kMap1}), f.values.push_back({"KeyMetrics1", "BM9,2,2020"});
  return f;
}

// Overwrites the first value under the key or appends a new one, so a test can alter a default of
// EditorForm without posting the key twice.
void SetValue(http_test_client::Form& f, const std::string& key, const std::string& value) {
  for (auto& [k, v] : f.values)
    if (k == key) {
      v = value;
      return;
    }
  f.values.push_back({key, value});
}

// The index is taken before the push and the total after it. The first file therefore goes out as
// FileUpload0 with FileDescription0 "file 0" and filetotal "1"; a second call adds FileUpload1 and
// rewrites filetotal to "2".
void AddFile(http_test_client::Form& f, const std::string& name, const std::string& content) {
  const std::string i = std::to_string(f.files.size());
  f.files.push_back({"FileUpload" + i, name, content});
  SetValue(f, "filetotal", std::to_string(f.files.size()));
  SetValue(f, "FileDescription" + i, "file " + i);
}

// A file that cannot be opened reads as the empty string, so comparing it with a non-empty text
// also proves that the file exists.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Accounts and rights are set up once and shared by the tests, while the records, the log, the
// counter and the upload folder are reset before each one. Tests may thus rely on fixed numbers:
// the first initiative drawn is 42 unless a test moves the counter.
class InitiativeSave : public InitiativeRegisterTest {
 protected:
  static void SetUpTestSuite() {
    InitiativeRegisterTest::SetUpTestSuite();
    // The suite setup can run more than once in a process, for instance when the tests are
    // repeated. The flag keeps the accounts and rights rows from being added again, while the base
    // setup above still runs each time.
    static bool once = false;
    if (once) return;
    once = true;
    AddAccount("ed", {"CB_EDITOR"});
    AddAccount("rita", {"CB_READER"});
    AddAccount("olly", {"CB_OWNER"});
    AddAccount("nobody", {"CB_NOTHING"});       // a role of web-cb without a rights row on "INITIATIVE"
    AddAccount("other", {"RB_EDITOR"});         // a role of another application only
    auto row = [](const std::string& role, auto set) { AddInitiativeRights(role, set); };
    row("CB_EDITOR", [](webcb::AccessibilityModel& m) { m.Global.Create = m.Global.Update = m.Global.Read = true; });
    row("CB_READER", [](webcb::AccessibilityModel& m) { m.Global.Read = true; });
    // The owner role gets no Create and no Update, so what olly may edit rests on ownership alone.
    // RightsOfTheModes depends on that.
    row("CB_OWNER", [](webcb::AccessibilityModel& m) { m.Country.Owned = m.Country.Read = true; });
  }

  void SetUp() override {
    ServerTest::SetUp();
    for (const char* t : {"Initiative", "Sequence", "SummaryBusinessDriver", "MasterLifeCycle"}) Clear(app(), t);
    Clear(acl_, "acl_log");
    // 41 is the last number handed out, so the next new initiative draws 42. A counter still at 41
    // after a request shows that no number was drawn.
    SetCounter(41);
    // Only SC1 gets a category name and only LC1 a life cycle name. SC2, LC2 and LC9 stay without
    // one, which lets the change log test see both a found name and the empty text.
    Insert(app(), "SummaryBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"parentid", "SC1"},
                                             {"parentname", "Client Experience"}});
    Insert(app(), "MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC1"}, {"Name", "Launch"}});
    // Removing and then creating the folder leaves it both present and empty. The is_empty checks
    // need it to exist, since they throw on a missing path.
    std::filesystem::remove_all(UploadFolder());
    std::filesystem::create_directories(UploadFolder());
  }

  // Clears the table first so that a single counter row remains; Counter() reads just the first
  // row.
  static void SetCounter(int64_t last) {
    Clear(app(), "Sequence");
    Insert(app(), "Sequence", M{{"_id", Value(toolkit::ObjectId::New())}, {"collname", "initiative"},
                                {"lastnumber", last}});
  }
  static int64_t Counter() {
    auto [rows, err] = appshared::ReadAll(app(), "Sequence");
    // -1 marks a missing counter row, which no test can mistake for a drawn number.
    return rows.empty() ? -1 : rows.front().Get("lastnumber").Int();
  }
  // The stored documents of the initiative as JSON text, in id order (every stored key and value).
  static std::string RawRecords(const std::string& initiativeID) {
    // Sorting by _id gives the text a stable order, so two snapshots can be compared as plain
    // strings. The ids are part of the text too: a record replaced by an equal one under a new id
    // would show up as a change.
    auto [rows, err] = appshared::ReadAll(app(), "Initiative", {dalven::Eq("InitiativeID", initiativeID)}, {"_id"});
    // This has to be an EXPECT: the ASSERT macros return without a value and do not compile in a
    // function that returns one. The same holds for Store below.
    EXPECT_FALSE(err);
    toolkit::List list;
    for (auto& r : rows) list.push_back(Value(r));
    return toolkit::Jsonify(Value(list));
  }
  static size_t AllRecords() { return appshared::ReadAll(app(), "Initiative").first.size(); }
  // A stored record of the initiative with the mapping and lists given.
  static InitiativeModel Store(const std::string& initiativeID, const std::string& lifeCycle,
                               std::vector<std::string> managers = {}) {
    // Each stored record gets one comment and one deleted attachment, two lists that no form here
    // posts. Tests look for "keep me" and "old.pdf" to tell whether a save carried the stored
    // lists over. The returned record supplies the Id that later forms name.
    InitiativeModel r = webcb::NewInitiativeModel();
    r.InitiativeID = initiativeID;
    r.ProjectName = "Stored " + lifeCycle;
    r.LifeCycleId = lifeCycle;
    r.ProjectManager = toolkit::NullableList<std::string>(managers);
    webcb::Comment c;
    c.Id = "c1";
    c.Comment = "keep me";
    r.CommentList = toolkit::NullableList<webcb::Comment>(std::vector<webcb::Comment>{c});
    webcb::Attachment gone;
    gone.FileName = "old.pdf";
    r.DeletedAttachments = toolkit::NullableList<webcb::Attachment>(std::vector<webcb::Attachment>{gone});
    EXPECT_FALSE(base_->Ctx->Save(r));
    return r;
  }
  static void ExpectSuccess(const Answer& a, const std::string& what) {
    // A failed ASSERT leaves this helper only, not the calling test. It keeps AsM from being used
    // on an answer that is no JSON map; the caller then goes on with its own checks.
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    EXPECT_TRUE(a.json.AsM().Get("success").Bool()) << what << ": " << a.body;
  }
  static void ExpectFailure(const Answer& a, const std::string& text, const std::string& what) {
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    const M m = a.json.AsM();
    // A refusal comes in one of two shapes: success with message, or IsError with Message. The
    // presence of the success key decides which pair is read, here and for the text below.
    const bool failed = m.Has("success") ? !m.Get("success").Bool() : m.Get("IsError").Bool();
    EXPECT_TRUE(failed) << what << ": " << a.body;
    const std::string message = m.Has("success") ? m.GetString("message") : m.GetString("Message");
    // The text is matched as a part of the message, so a caller can pass just a field name such as
    // "Map0" or a whole sentence.
    EXPECT_NE(message.find(text), std::string::npos) << what << ": " << a.body;
  }
};

TEST_F(InitiativeSave, NewWithTwoRowsGivesTwoSiblingsUnderTheDrawnNumber) {
  Browser ed = Login("ed");
  Answer a = PostMultipart(ed, kSave, EditorForm("new", 2));
  ExpectSuccess(a, "new");
  auto rows = Records("42");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0].Id.Hex(), rows[1].Id.Hex());
  // The order of the two records is not assumed: the life cycles are compared as a set, and the
  // loop picks the expected values by each record's own LifeCycleId.
  std::set<std::string> cycles{rows[0].LifeCycleId, rows[1].LifeCycleId};
  EXPECT_EQ(cycles, (std::set<std::string>{"LC1", "LC2"}));
  for (const auto& r : rows) {
    const bool first = r.LifeCycleId == "LC1";
    EXPECT_EQ(r.SubLifeCycleId, first ? "SUB1" : "SUB2");
    EXPECT_EQ(r.Type, first ? "Type A" : "Type B");
    EXPECT_EQ(r.SCCategory, first ? "SC1" : "SC2");
    // Bars separate the metrics and commas their parts. "BM1,1,2019|BM2,2,2019" gives two metrics,
    // the first with BMId BM1 and SCYear 2019, and "BM9,2,2020" gives one. The ASSERT guards the
    // index below.
    ASSERT_EQ(r.KeyMetrics.size(), first ? 2u : 1u);
    EXPECT_EQ(r.KeyMetrics[0].BMId, first ? "BM1" : "BM9");
    EXPECT_EQ(r.KeyMetrics[0].SCYear, first ? 2019 : 2020);
    EXPECT_EQ(r.ProjectName, "Faster onboarding");
    EXPECT_EQ(r.InitiativeType, "KeyEnablers");
    EXPECT_EQ(r.Updated_By, "ed");
    EXPECT_TRUE(r.CommentList.empty());
    EXPECT_TRUE(r.DeletedAttachments.empty());
  }
  EXPECT_EQ(Counter(), 42);
  // The answer's record is the last one written.
  EXPECT_EQ(a.json.AsM().Get("data").AsM().GetString("InitiativeID"), "42") << a.body;
}

TEST_F(InitiativeSave, NoRowsStillDrawsANumberAndAnswersAnEmptyRecord) {
  Browser ed = Login("ed");
  Answer a = PostMultipart(ed, kSave, EditorForm("new", 0));
  ExpectSuccess(a, "no rows");
  EXPECT_EQ(Counter(), 42);
  EXPECT_EQ(AllRecords(), 0u);
  EXPECT_EQ(a.json.AsM().Get("data").AsM().GetString("InitiativeID"), "") << a.body;
  // Just the action entry is logged: the field entries are written per map row, and there is none
  // here.
  ASSERT_EQ(Log().size(), 1u);
  EXPECT_EQ(Log()[0].GetString("do"), "Add New Initiative");
}

TEST_F(InitiativeSave, FormRulesOfTheSharedContent) {
  Browser ed = Login("ed");
  http_test_client::Form f = EditorForm("new", 1);
  SetValue(f, "OE", "false");
  // With "OE" false the posted numbers are ignored, so 12 and 3 must be stored as 0. The same form
  // is posted again below with the flag on.
  SetValue(f, "ImprovedEfficiencyCurrent", "12");
  SetValue(f, "TurnAroundTimeTarget", "3");
  // Two milestones are announced, but the second has an empty name and is dropped, so one is
  // stored. The total is an upper bound on the rows read, not the number kept.
  SetValue(f, "milestonetotal", "2");
  SetValue(f, "Milestone0", "Pilot");
  SetValue(f, "MilestoneCountry0", "");
  SetValue(f, "MilestoneStartDate0", "20200101");
  SetValue(f, "Milestone1", "");
  SetValue(f, "SetAsComplete", "");
  ExpectSuccess(PostMultipart(ed, kSave, f), "form rules");
  auto rows = Records("42");
  ASSERT_EQ(rows.size(), 1u);
  const InitiativeModel& r = rows[0];
  // Two fields with the same posted text " a,b " follow different rules. ProjectManager is split
  // at the comma into "a" and "b", while AccountableExecutive stays one trimmed element "a,b".
  EXPECT_EQ(std::vector<std::string>(r.ProjectManager.begin(), r.ProjectManager.end()),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(std::vector<std::string>(r.AccountableExecutive.begin(), r.AccountableExecutive.end()),
            (std::vector<std::string>{"a,b"}));
  EXPECT_TRUE(r.TechnologyLead.empty());
  // An empty entry within the announced total is kept, so region1 yields "". The milestone's empty
  // country likewise becomes a list of one empty string, not an empty list.
  EXPECT_EQ(std::vector<std::string>(r.Region.begin(), r.Region.end()), (std::vector<std::string>{"ASIA", ""}));
  EXPECT_EQ(r.ImprovedEfficiencyCurrent, 0);
  EXPECT_EQ(r.TurnAroundTimeTarget, 0);
  EXPECT_EQ(r.StartDate, toolkit::Time::Date(2019, 3, 15));
  // The dashed date is not refused but stored as the zero time. That also shows that the rule
  // against a finish before the start lets an unset finish pass.
  EXPECT_EQ(r.FinishDate, toolkit::Time());
  // An empty SetAsComplete reads as false, whereas an empty IsGlobal is refused as a bad flag in
  // the next test.
  EXPECT_FALSE(r.SetAsComplete);
  EXPECT_TRUE(r.CBLedInitiatives);
  ASSERT_EQ(r.Milestones.size(), 1u);
  EXPECT_EQ(r.Milestones[0].Name, "Pilot");
  EXPECT_EQ(std::vector<std::string>(r.Milestones[0].Country.begin(), r.Milestones[0].Country.end()),
            (std::vector<std::string>{""}));
  EXPECT_EQ(r.Milestones[0].StartDate, toolkit::Time::Date(2020, 1, 1));

  // "OE" true reads the ten numbers.
  SetValue(f, "OE", "True");
  ExpectSuccess(PostMultipart(ed, kSave, f), "OE true");
  auto withOE = Records("43");
  ASSERT_EQ(withOE.size(), 1u);
  EXPECT_EQ(withOE[0].ImprovedEfficiencyCurrent, 12);
  EXPECT_EQ(withOE[0].TurnAroundTimeTarget, 3);
}

// Every case spoils one value of an otherwise valid form and attaches a good file. The request
// must be refused as a whole before its first effect: no number drawn, no record, no log entry and
// no file in the folder.
TEST_F(InitiativeSave, ABadFormWritesNothingAndDrawsNoNumber) {
  struct Case {
    const char* what;
    const char* key;
    const char* value;
    const char* message;
  };
  const Case cases[] = {
      {"empty IsGlobal", "IsGlobal", "", "invalid syntax in the flag \"\""},
      {"a word that is no flag", "EX", "yes", "invalid syntax in the flag \"yes\""},
      {"a map row of seven fields", "Map0", "LC1|SUB1|BD1|High|Impact A|Type A|SC1", "Map0"},
      {"a row id that is no object id", "Map0", "LC1|SUB1|BD1|High|Impact A|Type A|SC1|xyz", "Map0"},
      {"a key metric of two parts", "KeyMetrics0", "BM1,1", "KeyMetrics0"},
      {"an Id that is no object id", "Id", "../x", "Id"},
      {"an InitiativeID naming the parent", "InitiativeID", "a/..", "InitiativeID"},
      {"a negative count of map rows", "maptotal", "-1", "maptotal: \"-1\" is no count of map rows"},
      {"a count of map rows that is no number", "maptotal", "one", "maptotal: \"one\" is no count of map rows"},
      {"an empty count of map rows", "maptotal", "", "maptotal: \"\" is no count of map rows"},
  };
  Browser ed = Login("ed");
  for (const Case& c : cases) {
    http_test_client::Form f = EditorForm("new", 1);
    // Most keys replace a default of EditorForm, while Id and InitiativeID are not in it and get
    // appended. The InitiativeID names the initiative's folder under the upload folder, so a text
    // with path parts such as "a/.." must not get through.
    SetValue(f, c.key, c.value);
    AddFile(f, "a.pdf", "content");
    ExpectFailure(PostMultipart(ed, kSave, f), c.message, c.what);
    EXPECT_EQ(Counter(), 41) << c.what;
    EXPECT_EQ(AllRecords(), 0u) << c.what;
    EXPECT_TRUE(Log().empty()) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(UploadFolder())) << c.what;
  }
}

// An edit puts the posted rows in place of the stored group, so accepting zero rows would leave
// the initiative without a record. A new initiative may have none, as tested above.
TEST_F(InitiativeSave, AnEditWithoutMapRowsKeepsTheStoredGroup) {
  Store("7", "LC1");
  Store("7", "LC2");
  Browser ed = Login("ed");
  http_test_client::Form f = EditorForm("edit", 0);
  SetValue(f, "InitiativeID", "7");
  ExpectFailure(PostMultipart(ed, kSave, f), "maptotal: an edit needs at least one map row", "edit without rows");
  EXPECT_EQ(Records("7").size(), 2u);
  EXPECT_TRUE(Log().empty());
}

TEST_F(InitiativeSave, EditReplacesTheGroupWithThePostedRows) {
  Store("7", "LC1");
  Store("7", "LC2");
  Store("7", "LC3");
  Browser ed = Login("ed");
  // Three records are stored and two rows posted, neither naming a record id. The group must
  // shrink to two; a leftover third would mean that old records survive the edit.
  http_test_client::Form f = EditorForm("edit", 2);
  SetValue(f, "InitiativeID", "7");
  ExpectSuccess(PostMultipart(ed, kSave, f), "edit");
  auto rows = Records("7");
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& r : rows) {
    EXPECT_EQ(r.ProjectName, "Faster onboarding");
    // The stored lists the form does not carry are kept.
    ASSERT_EQ(r.CommentList.size(), 1u);
    EXPECT_EQ(r.CommentList[0].Comment, "keep me");
    ASSERT_EQ(r.DeletedAttachments.size(), 1u);
    EXPECT_EQ(r.DeletedAttachments[0].FileName, "old.pdf");
  }
  EXPECT_EQ(Counter(), 41);  // an edit draws no number
}

TEST_F(InitiativeSave, AFailedWriteOfAnEditLeavesTheStoredGroupAndOnlyTheActionEntry) {
  struct Case {
    const char* what;
    failing_store::OperationRule rule;
  };
  // The first rule lets one row be written before the second fails; the other lets the rows
  // through and fails when the old records are removed. Both stop the edit halfway, so the stored
  // group must come back out exactly as it was.
  const Case cases[] = {{"the second row's write", failing_store::FailNth("SAVE", "Initiative", 2)},
                        {"the removal of the old records", failing_store::FailNth("DELETE", "Initiative", 1)}};
  for (const Case& c : cases) {
    Clear(app(), "Initiative");
    Clear(acl_, "acl_log");
    std::string before;
    Store("7", "LC1");
    Store("7", "LC2");
    Store("7", "LC3");
    before = RawRecords("7");
    Browser ed = Login("ed");
    http_test_client::Form f = EditorForm("edit", 2);
    SetValue(f, "InitiativeID", "7");
    Answer a;
    {
      // The rule holds for this block only. The records are stored before it and read after it, so
      // neither the setup nor the checks meet the injected failure.
      failing_store::FailOperations fail(c.rule);
      a = PostMultipart(ed, kSave, f);
    }
    ExpectFailure(a, "injected failure", c.what);
    EXPECT_EQ(RawRecords("7"), before) << c.what;
    auto log = Log();
    // The action entry is written even though the save fails, but no field entries follow, so the
    // log does not report changes that were not stored.
    ASSERT_EQ(log.size(), 1u) << c.what;
    EXPECT_EQ(log[0].GetString("do"), "Update Initiative");
  }
}

TEST_F(InitiativeSave, ChangeLogOfANewAndAnEditedInitiative) {
  Browser ed = Login("ed");
  http_test_client::Form f = EditorForm("new", 1);
  SetValue(f, "PlannedCost", "0");
  SetValue(f, "Map0", "LC1|SUB1|BD1|High|Impact A|Type A|UNKNOWN|");
  ExpectSuccess(PostMultipart(ed, kSave, f), "new");
  auto log = Log();
  // One action entry plus one entry for each of the 26 labels of the single row.
  ASSERT_EQ(log.size(), 27u);
  EXPECT_EQ(log[0].GetString("do"), "Add New Initiative");
  EXPECT_EQ(log[0].GetString("whatchanged"), "");
  const auto& labels = webcb::controllers::initiative::ChangeLogLabels();
  std::map<std::string, std::string> value;
  for (size_t i = 1; i < log.size(); ++i) {
    // Entry 0 is the action and has an empty label, so the field entries start at 1 and entry i
    // matches label i - 1. The order of the labels is part of what is tested.
    EXPECT_EQ(log[i].GetString("whatchanged"), labels[i - 1]);
    EXPECT_EQ(log[i].GetString("do"), "Add New Initiative");
    EXPECT_EQ(log[i].GetString("oldvalue"), "");
    value[log[i].GetString("whatchanged")] = log[i].GetString("newvalue");
  }
  // The texts are compared exactly. Zero cost is written as "0E+00", an unset date as
  // "01-01-0001", an unknown category as the empty text, and the regions "ASIA" and "" are joined
  // to "ASIA, " with the separator kept.
  EXPECT_EQ(value["Planned Cost"], "0E+00");
  EXPECT_EQ(value["IsInitiativeTracked"], "No");
  EXPECT_EQ(value["Set As Complete"], "NO");
  EXPECT_EQ(value["Start Date"], "15-03-2019");
  EXPECT_EQ(value["End Date"], "01-01-0001");
  EXPECT_EQ(value["Scorecard Category"], "");
  EXPECT_EQ(value["Life Cycle Stage"], "Launch");
  EXPECT_EQ(value["Project Manager"], "a,b");
  EXPECT_EQ(value["Region"], "ASIA, ");

  // An edit of two rows: 52 entries, the second row's old values those written for the first.
  Clear(acl_, "acl_log");
  Store("9", "LC9");
  http_test_client::Form e = EditorForm("edit", 2);
  SetValue(e, "InitiativeID", "9");
  SetValue(e, "PlannedCost", "1500000");
  SetValue(e, "IsInitiativeTracked", "true");
  ExpectSuccess(PostMultipart(ed, kSave, e), "edit");
  log = Log();
  // Two rows of 26 entries each, plus the action entry: 1 + 2 * 26 = 53.
  ASSERT_EQ(log.size(), 53u);
  EXPECT_EQ(log[0].GetString("do"), "Update Initiative");
  // Finds a label's entry within one row's block: row 0 covers entries 1 to 26 and row 1 covers 27
  // to 52. The log is captured by reference, so the lambda must be used before the log is read
  // anew below.
  auto entry = [&](size_t row, const std::string& label) {
    for (size_t i = 1 + 26 * row; i < 1 + 26 * (row + 1); ++i)
      if (log[i].GetString("whatchanged") == label) return log[i];
    return M();
  };
  EXPECT_EQ(entry(0, "Project Name").GetString("oldvalue"), "Stored LC9");
  EXPECT_EQ(entry(1, "Project Name").GetString("oldvalue"), "Faster onboarding");
  // LC9 has no stored life cycle name, so the old value is empty. For the second row the old value
  // is "Launch", the name of LC1 that the first row wrote.
  EXPECT_EQ(entry(0, "Life Cycle Stage").GetString("oldvalue"), "");
  EXPECT_EQ(entry(1, "Life Cycle Stage").GetString("oldvalue"), "Launch");
  EXPECT_EQ(entry(1, "Planned Cost").GetString("oldvalue"), "1.5E+06");
  // The category's name from the stored drivers; a category without one logs the empty text.
  EXPECT_EQ(entry(0, "Scorecard Category").GetString("newvalue"), "Client Experience");
  EXPECT_EQ(entry(1, "Scorecard Category").GetString("newvalue"), "");
  EXPECT_EQ(entry(1, "Scorecard Category").GetString("oldvalue"), "Client Experience");
  EXPECT_EQ(entry(1, "IsInitiativeTracked").GetString("newvalue"), "YES");
  EXPECT_EQ(entry(1, "IsInitiativeTracked").GetString("oldvalue"), "");

  // Another mode: one entry with an empty action.
  Clear(acl_, "acl_log");
  ExpectSuccess(PostMultipart(ed, kSave, EditorForm("draft", 1)), "draft");
  log = Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].GetString("do"), "");
}

TEST_F(InitiativeSave, UploadsNeverReplaceAFile) {
  InitiativeModel stored = Store("9", "LC1");
  webcb::Attachment a;
  a.FileName = "a.pdf";
  stored.Attachments = toolkit::NullableList<webcb::Attachment>(std::vector<webcb::Attachment>{a});
  ASSERT_FALSE(base_->Ctx->Save(stored));
  const std::filesystem::path folder = std::filesystem::path(UploadFolder()) / "9";
  std::filesystem::create_directories(folder);
  { std::ofstream(folder / "a.pdf") << "first"; }

  Browser ed = Login("ed");
  auto post = [&](std::vector<std::string> contents) {
    http_test_client::Form f = EditorForm("edit", 1);
    SetValue(f, "InitiativeID", "9");
    // The Id is read anew for each post, because an edit replaces the group and the record's id
    // may have changed since the last one.
    SetValue(f, "Id", Records("9").front().Id.Hex());
    for (const auto& c : contents) AddFile(f, "a.pdf", c);
    ExpectSuccess(PostMultipart(ed, kSave, f), "upload");
  };
  post({"second"});
  post({"third"});
  post({"fourth", "fifth"});
  EXPECT_EQ(ReadFile(folder / "a.pdf"), "first");
  // Each upload of "a.pdf" takes the next free number in front of the name: the file on disk holds
  // the plain name, so the posts give 1, then 2, then 3 and 4.
  EXPECT_EQ(ReadFile(folder / "1 - a.pdf"), "second");
  EXPECT_EQ(ReadFile(folder / "2 - a.pdf"), "third");
  // Which of the two files of one request gets 3 and which gets 4 is left open, hence the set.
  std::set<std::string> last{ReadFile(folder / "3 - a.pdf"), ReadFile(folder / "4 - a.pdf")};
  EXPECT_EQ(last, (std::set<std::string>{"fourth", "fifth"}));
  auto rows = Records("9");
  ASSERT_EQ(rows.size(), 1u);
  std::vector<std::string> names;
  for (const auto& at : rows[0].Attachments) names.push_back(at.FileName);
  // One attachment stored beforehand plus 1 + 1 + 2 uploads: each edit adds to the list and keeps
  // the earlier names.
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(names[0], "a.pdf");
  EXPECT_EQ(names[1], "1 - a.pdf");
  EXPECT_EQ(names[2], "2 - a.pdf");
  struct stat st {};
  ASSERT_EQ(::stat((folder / "1 - a.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0007, 0u);  // nothing for others

  // Two files of one name in a new initiative's request: two names.
  http_test_client::Form f = EditorForm("new", 1);
  AddFile(f, "b.pdf", "one");
  // The directory part of a posted file name is dropped, so this is a second "b.pdf" and is stored
  // as "1 - b.pdf" beside the first.
  AddFile(f, "dir/b.pdf", "two");
  ExpectSuccess(PostMultipart(ed, kSave, f), "two of one name");
  const auto fresh = std::filesystem::path(UploadFolder()) / "42";
  EXPECT_EQ(ReadFile(fresh / "b.pdf"), "one");
  EXPECT_EQ(ReadFile(fresh / "1 - b.pdf"), "two");
}

// The editors' entry rule holds on the server too: a finish before the start is refused at its field and
// nothing is stored or drawn.
TEST_F(InitiativeSave, AFinishBeforeTheStartIsRefusedAtItsField) {
  Browser ed = Login("ed");
  http_test_client::Form f = EditorForm("new", 1);
  // One day before the form's StartDate of 20190315, the smallest step that breaks the rule.
  SetValue(f, "FinishDate", "20190314");
  Answer a = PostMultipart(ed, kSave, f);
  ExpectFailure(a, "Not saved: The finish cannot come before the start.", "finish before the start");
  EXPECT_EQ(a.json.AsM().Get("data").Items().at(0).AsM().GetString("Field"), "FinishDate");
  EXPECT_EQ(Counter(), 41);
  EXPECT_EQ(AllRecords(), 0u);
}

// A stored attachment downloads under its own name, byte for byte, to the register's readers; anyone
// else, a file the initiative does not list and a name that leaves the folder get 404.
TEST_F(InitiativeSave, AnAttachmentDownloadsToItsReadersOnly) {
  Browser ed = Login("ed");
  http_test_client::Form f = EditorForm("new", 1);
  // The length is given because the text holds a zero byte; without it the string would end after
  // "plan". The 11 bytes also include 0xff and a line break, which a text conversion on the way in
  // or out would change.
  const std::string bytes = std::string("plan\0\xff\r\nend", 11);
  AddFile(f, "plan one.pdf", bytes);
  ExpectSuccess(PostMultipart(ed, kSave, f), "a new initiative with a file");
  ASSERT_EQ(Records("42").size(), 1u);
  ASSERT_EQ(Records("42").front().Attachments.size(), 1u);
  ASSERT_EQ(Records("42").front().Attachments[0].FileName, "plan one.pdf");
  const std::string url = "/web-cb/initiative/downloadattachment?InitiativeID=42&File=plan%20one.pdf";

  for (const char* reader : {"ed", "rita"}) {
    Browser b = Login(reader);
    Answer a = Get(b, url);
    EXPECT_EQ(a.status, 200) << reader;
    EXPECT_EQ(a.body, bytes) << reader;
  }
  { std::ofstream(std::filesystem::path(UploadFolder()) / "42" / "unlisted.pdf") << "not the initiative's"; }
  // The first two accounts lack the right to read. The other targets are asked for by a user who
  // has it: a file on disk that the record does not list, an initiative that does not exist, and
  // two paths with "..". The encoded one decodes to "../42/plan one.pdf", which would lead back to
  // the real file.
  struct Case {
    const char* who;
    std::string target;
  } refused[] = {
      {"nobody", url},
      {"other", url},
      {"ed", "/web-cb/initiative/downloadattachment?InitiativeID=42&File=unlisted.pdf"},
      {"ed", "/web-cb/initiative/downloadattachment?InitiativeID=43&File=plan%20one.pdf"},
      {"ed", "/web-cb/initiative/downloadattachment?InitiativeID=42&File=..%2F42%2Fplan%20one.pdf"},
      {"ed", "/web-cb/initiative/downloadattachment?InitiativeID=..&File=plan%20one.pdf"},
  };
  for (const auto& c : refused) {
    Browser b = Login(c.who);
    Answer a = Get(b, c.target);
    EXPECT_EQ(a.status, 404) << c.who << " " << c.target;
    // The stored bytes and the file's name both begin with "plan", so this catches a refusal that
    // still gives away either of them.
    EXPECT_EQ(a.body.find("plan"), std::string::npos) << c.who << " " << c.target;
  }
  // The file gone from the folder: 404 as well.
  std::filesystem::remove(std::filesystem::path(UploadFolder()) / "42" / "plan one.pdf");
  // The record still lists the file, so the listing alone is not enough for a download.
  EXPECT_EQ(Get(ed, url).status, 404);
}

TEST_F(InitiativeSave, AFileAboveTheCapIsRefusedAndNothingIsWritten) {
  const int64_t cap = webcb::helper::UploadMaxBytes();
  webcb::helper::SetUploadMaxBytes(8);
  Browser ed = Login("ed");
  http_test_client::Form f = EditorForm("new", 1);
  // Exactly 8 bytes is still within the cap and 9 is above it. The message must name FileUpload1,
  // the second file, which shows that the first one passed.
  AddFile(f, "small.pdf", "12345678");
  AddFile(f, "big.pdf", "123456789");
  Answer a = PostMultipart(ed, kSave, f);
  // The cap is put back before the first check, so a failing check cannot leave the limit of 8
  // bytes behind for later tests.
  webcb::helper::SetUploadMaxBytes(cap);
  ExpectFailure(a, "FileUpload1", "above the cap");
  EXPECT_EQ(Counter(), 41);
  EXPECT_EQ(AllRecords(), 0u);
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(std::filesystem::is_empty(UploadFolder()));
}

TEST_F(InitiativeSave, CopyCloneMakesANewInitiativeAndLeavesTheSource) {
  SetCounter(42);
  InitiativeModel first = Store("7", "LC1");
  webcb::Attachment a;
  a.FileName = "plan.pdf";
  first.Attachments = toolkit::NullableList<webcb::Attachment>(std::vector<webcb::Attachment>{a});
  ASSERT_FALSE(base_->Ctx->Save(first));
  Store("7", "LC2");
  const auto source = std::filesystem::path(UploadFolder()) / "7";
  std::filesystem::create_directories(source);
  { std::ofstream(source / "plan.pdf") << "the plan"; }
  const std::string before = RawRecords("7");

  Browser ed = Login("ed");
  http_test_client::Form f = EditorForm("copyclone", 2);
  SetValue(f, "InitiativeID", "7");
  // Id names the record whose attachments go into the copy. Just this one lists plan.pdf, yet both
  // new records must list it, and the file itself is copied from folder 7 to folder 43.
  SetValue(f, "Id", first.Id.Hex());
  ExpectSuccess(PostMultipart(ed, kSave, f), "copy");
  auto copies = Records("43");
  ASSERT_EQ(copies.size(), 2u);
  for (const auto& r : copies) {
    EXPECT_EQ(r.ProjectName, "Faster onboarding");
    ASSERT_EQ(r.Attachments.size(), 1u);
    EXPECT_EQ(r.Attachments[0].FileName, "plan.pdf");
    // Unlike an edit, a copy does not take over the stored comments.
    EXPECT_TRUE(r.CommentList.empty());
  }
  EXPECT_EQ(ReadFile(std::filesystem::path(UploadFolder()) / "43" / "plan.pdf"), "the plan");
  EXPECT_EQ(RawRecords("7"), before);
  ASSERT_FALSE(Log().empty());
  EXPECT_EQ(Log()[0].GetString("do"), "Create a Copy Of Initiative");
  EXPECT_EQ(Log().size(), 53u);
}

TEST_F(InitiativeSave, ConcurrentEditsOfOneInitiativeEndInOneConsistentGroup) {
  Store("7", "LC1");
  Store("7", "LC2");
  Browser one = Login("ed"), two = Login("ed");
  std::vector<std::thread> runs;
  // Each thread has a login of its own, and t is captured by value because the loop variable
  // changes while the threads run.
  for (int t = 0; t < 2; ++t)
    runs.emplace_back([&, t] {
      Browser& b = t == 0 ? one : two;
      for (int n = 0; n < 4; ++n) {
        http_test_client::Form f = EditorForm("edit", 2);
        SetValue(f, "InitiativeID", "7");
        SetValue(f, "ProjectName", "run " + std::to_string(t));
        // The answer is not checked; what counts is the state after both threads have ended.
        PostMultipart(b, kSave, f);
      }
    });
  for (auto& r : runs) r.join();
  auto rows = Records("7");
  ASSERT_EQ(rows.size(), 2u);
  // Either run may come last, but both records must stem from the same one. Different names, or
  // more than two records, would mean that two edits had mixed.
  EXPECT_EQ(rows[0].ProjectName, rows[1].ProjectName);
  EXPECT_NE(rows[0].LifeCycleId, rows[1].LifeCycleId);
}

TEST_F(InitiativeSave, RightsOfTheModes) {
  // Read only: no new initiative.
  Browser rita = Login("rita");
  ExpectFailure(PostMultipart(rita, kSave, EditorForm("new", 1)), "Access denied", "read only");
  EXPECT_EQ(Counter(), 41);
  EXPECT_EQ(AllRecords(), 0u);
  EXPECT_TRUE(Log().empty());

  // Owned: an edit by a whole element of the owners, never by a part of one.
  Store("7", "LC1", {"Pat Lee", "Sam"});
  struct Case {
    const char* fullname;
    bool passes;
  };
  for (const Case& c : {Case{"Pat", false}, Case{"Pat Lee", true}}) {
    Browser olly = Login("olly");
    // Ownership is matched against the session's full name, not the login. "Pat" is a part of the
    // owner "Pat Lee" and must be refused; the full "Pat Lee" passes.
    SetSession(olly, "fullname", c.fullname);
    http_test_client::Form f = EditorForm("edit", 1);
    SetValue(f, "InitiativeID", "7");
    // The posted managers repeat the stored ones, so the form itself changes nothing about who
    // owns the initiative.
    SetValue(f, "ProjectManager", "Pat Lee,Sam");
    Answer a = PostMultipart(olly, kSave, f);
    if (c.passes) {
      ExpectSuccess(a, c.fullname);
      EXPECT_EQ(Records("7").front().ProjectName, "Faster onboarding");
    } else {
      ExpectFailure(a, "Access denied", c.fullname);
      EXPECT_EQ(Records("7").front().ProjectName, "Stored LC1");
    }
  }
  // Owned gives no new initiative.
  Browser olly = Login("olly");
  SetSession(olly, "fullname", "Pat Lee");
  ExpectFailure(PostMultipart(olly, kSave, EditorForm("new", 1)), "Access denied", "owned, new");
}

TEST_F(InitiativeSave, AMapRowNamingAnotherInitiativesRecordIsRefusedAndThatRecordStays) {
  // Field 8 of a map row may name only a record of the group being saved: none for a new initiative
  // or a copy, the stored group for an edit.
  InitiativeModel foreign = Store("8", "LC8");
  InitiativeModel own = Store("7", "LC1");
  const std::string before = RawRecords("8");
  Browser ed = Login("ed");
  struct Case {
    const char* mode;
    const char* initiativeID;
  };
  for (const Case& c : {Case{"new", ""}, Case{"copyclone", "7"}, Case{"edit", "7"}}) {
    http_test_client::Form f = EditorForm(c.mode, 1);
    if (*c.initiativeID) SetValue(f, "InitiativeID", c.initiativeID);
    if (std::string(c.mode) == "copyclone") SetValue(f, "Id", own.Id.Hex());
    // kMap0 ends in a bar, so the appended id becomes field 8 of the row.
    SetValue(f, "Map0", std::string(kMap0) + foreign.Id.Hex());
    ExpectFailure(PostMultipart(ed, kSave, f), "belongs to another initiative", c.mode);
    EXPECT_EQ(RawRecords("8"), before) << c.mode;
  }
  EXPECT_EQ(Counter(), 41);  // refused before a number is drawn
  EXPECT_TRUE(Log().empty());
  // A row naming its own group's record still rewrites it in an edit.
  http_test_client::Form f = EditorForm("edit", 1);
  SetValue(f, "InitiativeID", "7");
  SetValue(f, "Map0", std::string(kMap0) + own.Id.Hex());
  ExpectSuccess(PostMultipart(ed, kSave, f), "own record");
  auto rows = Records("7");
  ASSERT_EQ(rows.size(), 1u);
  // The row named its record, so the edit keeps that id instead of storing the row under a new
  // one.
  EXPECT_EQ(rows[0].Id.Hex(), own.Id.Hex());
  EXPECT_EQ(RawRecords("8"), before);
}

TEST_F(InitiativeSave, SiblingCopyRewritesTheGroupKeepingEachSiblingsOwnFields) {
  InitiativeModel a = Store("7", "LC1");
  InitiativeModel b = Store("7", "LC2");
  Store("8", "LC8");  // another initiative stays as it is
  const std::string other = RawRecords("8");
  InitiativeModel r = a;
  r.ProjectName = "Shared name";
  // The life cycle and the comments belong to each sibling, so neither "LC-NEW" nor the emptied
  // comment list may reach the stored records. The project name is shared and must reach both.
  r.LifeCycleId = "LC-NEW";
  r.CommentList = toolkit::NullableList<webcb::Comment>::Empty();
  webcb::controllers::InitiativeController ctl(base_);
  ctl.reMappingInitiative(r);
  auto rows = Records("7");
  ASSERT_EQ(rows.size(), 2u);
  std::set<std::string> cycles;
  for (const auto& s : rows) {
    EXPECT_EQ(s.ProjectName, "Shared name");
    EXPECT_EQ(s.InitiativeType, "KeyEnablers");
    EXPECT_EQ(s.CommentList.size(), 1u);
    cycles.insert(s.LifeCycleId);
  }
  EXPECT_EQ(cycles, (std::set<std::string>{"LC1", "LC2"}));
  // The call may change r, which can come back with the id of either sibling.
  EXPECT_TRUE(r.Id.Hex() == a.Id.Hex() || r.Id.Hex() == b.Id.Hex());
  EXPECT_EQ(RawRecords("8"), other);

  // One record alone: nothing is written.
  InitiativeModel lone = Records("8").front();
  lone.ProjectName = "changed";
  ctl.reMappingInitiative(lone);
  EXPECT_EQ(RawRecords("8"), other);
}

}  // namespace
}  // namespace webcb_controllers_test
