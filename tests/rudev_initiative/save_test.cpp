// rud-ev's initiative save over HTTP on the rud-ev fixture: forms posted url-encoded and as multipart to
// /rud-ev/initiative/save, with the documents, the sequence, the master tasks and the tracker read back
// from the embedded store and the change log from "acl_log"; failures injected into the store.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "apps/rud-ev/controllers/initiative/change_log.h"
#include "apps/rud-ev/controllers/initiative/save_unit.h"
#include "apps/rud-ev/models/initiative.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/http.h"

namespace {

using rudev::InitiativeModel;
using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using rudev_controllers_test::ServerTest;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;
namespace ini = rudev::controllers::initiative;
using Pairs = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kSave = "/rud-ev/initiative/save";
// One classification row is seven parts joined by "|": life cycle, sub life cycle, business
// driver, its impact, business impact, type and SC category. The second row differs in every part,
// so a test can see which row a stored document came from.
constexpr const char* kMap0 = "LC1|SUB1|BD1|High|Impact A|Type A|SC1";
constexpr const char* kMap1 = "LC2|SUB2|BD2|Low|Impact B|Type B|SC2";

// A form of one initiative with `rows` classification rows and one milestone.
Pairs SaveForm(const std::string& mode, int rows) {
  // Some values are chosen for what becomes of them: the name has spaces around it and is stored
  // as "Branch refit", the cost of 0 and the progress of 12.5 have special printed forms in the
  // change log, and CompletedDate is left out to stay unset. rows may be 0 to 2, since only two
  // classification texts exist while maptotal repeats whatever number is given.
  Pairs p = {{"mode", mode},
             {"ProgramName", " Branch refit "},
             {"ClarityId", "CL-9"},
             {"ProgramManager", "Pat Doe"},
             {"ProgramManagerBankID", "p1,p2"},
             {"InitiativeType", "Core"},
             {"EX", "false"},
             {"OE", "0"},
             {"IsGlobal", "true"},
             {"PlannedCost", "0"},
             {"ProgressCompletion", "12.5"},
             {"StartDate", "20260115"},
             {"FinishDate", "20261231"},
             {"milestonetotal", "1"},
             {"MilestoneName0", "Go live"},
             {"MilestoneProjectName0", "Refit"},
             {"MilestoneCountry0", "SG"},
             {"MilestoneStartDate0", "20260201"},
             {"MilestoneEndDate0", "20260301"},
             {"maptotal", std::to_string(rows)}};
  if (rows > 0) p.emplace_back("Map0", kMap0);
  if (rows > 1) p.emplace_back("Map1", kMap1);
  return p;
}

// Replaces the value of the first pair with this key, or appends the pair if there is none, so
// tests can change a form without posting a key twice.
void SetKey(Pairs& p, const std::string& key, const std::string& value) {
  for (auto& [k, v] : p)
    if (k == key) {
      v = value;
      return;
    }
  p.emplace_back(key, value);
}
// Removes the key altogether. A missing field and an empty one are different cases to the save, as
// the tests that drop "EX" or "maptotal" show.
void DropKey(Pairs& p, const std::string& key) {
  std::erase_if(p, [&](const auto& kv) { return kv.first == key; });
}

// Keys and values are both encoded, so an "&", "=" or "|" in a value cannot break up the form. The
// pairs mode/new and OE/0 give "mode=new&OE=0".
std::string SaveBody(const Pairs& pairs) {
  std::string s;
  for (const auto& [k, v] : pairs) s += (s.empty() ? "" : "&") + wefta::PercentEncode(k) + "=" + wefta::PercentEncode(v);
  return s;
}

// Three accounts split the rights: "ed" may create and update, "mia" only create, "cal" only
// update. Each test starts without initiatives, tasks, tracker rows or change log, so sizes and
// positions can be checked as exact numbers.
class InitiativeSave : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // Guards against adding the accounts twice if the suite's set-up runs again in the same
    // process.
    static bool once = false;
    if (once) return;
    once = true;
    AddRole("RB_EDITOR", {"rud-ev"}, false);
    AddRole("RB_MAKER", {"rud-ev"}, false);
    AddRole("RB_CHANGER", {"rud-ev"}, false);
    AddAccount("ed", {"RB_EDITOR"});
    AddAccount("mia", {"RB_MAKER"});
    AddAccount("cal", {"RB_CHANGER"});
    // The editor's rights in the region scope only: any scope counts.
    AddRights("RB_EDITOR", "RBINITIATIVE", "", M(), M{{"create", true}, {"update", true}, {"read", true}}, M());
    AddRights("RB_MAKER", "RBINITIATIVE", "", M{{"create", true}, {"read", true}}, M(), M());
    AddRights("RB_CHANGER", "RBINITIATIVE", "", M{{"update", true}, {"read", true}}, M(), M());
  }

  void SetUp() override {
    ServerTest::SetUp();
    for (const char* t : {"Initiative", "Sequence", "MasterTask", "InitiativeTracker"}) Clear(t);
    auto q = acl_->NewQuery()->From("acl_log")->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
    // The counter holds the last number given out, so the first save of each test draws 42. Many
    // expected values below follow from this 41.
    SetCounter(41);
  }

  static void Clear(const std::string& table) {
    auto q = base_->Ctx->Connection->NewQuery()->From(table)->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
  }
  static void Insert(const std::string& table, const M& doc) {
    auto q = base_->Ctx->Connection->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  // Removes whatever the collection holds before inserting, so exactly one counter row exists and
  // Counter can read the first one.
  static void SetCounter(int64_t last) {
    Clear("Sequence");
    Insert("Sequence", M{{"_id", Value(toolkit::ObjectId::New())}, {"collname", "initiative"}, {"lastnumber", last}});
  }
  // -1 stands for a missing counter row, which would otherwise look like a counter at some real
  // number.
  static int64_t Counter() {
    auto rows = AppRows("Sequence");
    return rows.empty() ? -1 : rows.front().Get("lastnumber").Int();
  }
  // The stored documents as records, in store order.
  static std::vector<InitiativeModel> Records() {
    // Reads through the model, so keys the model does not declare are not visible here; tests that
    // care about those read AppRows or RawInitiatives.
    std::vector<InitiativeModel> rows;
    auto q = base_->Ctx->Connection->NewQuery()->From("Initiative");
    EXPECT_FALSE(appshared::ReadAll(q, &rows));
    return rows;
  }
  // Every stored document of the application's initiatives, keys and values, as one text.
  static std::string RawInitiatives() {
    // Used for before-and-after comparisons. It covers undeclared keys as well, and it is
    // sensitive to document order, so a document removed and written again elsewhere in the
    // collection shows up too.
    toolkit::List list;
    for (auto& r : AppRows("Initiative")) list.push_back(Value(r));
    return toolkit::Jsonify(Value(list));
  }
  // The change log rows of the save, in writing order.
  static std::vector<M> Log() {
    // Filters by module because "acl_log" can hold rows of other actions; the fixed positions the
    // tests use count the save's rows alone.
    std::vector<M> rows;
    for (auto& r : AclRows("acl_log"))
      if (r.GetString("module") == ini::kChangeLogModule) rows.push_back(r);
    return rows;
  }
  // A stored initiative made by a "new" save of ed, read back.
  InitiativeModel StoreByNew(Browser& b, const Pairs& form) {
    // Takes the last document in store order as the one just saved, which fits a form with one
    // classification row. The checks do not stop the function, so it returns an empty record if
    // nothing was stored.
    Answer a = Post(b, kSave, SaveBody(form), "application/x-www-form-urlencoded");
    EXPECT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
    auto all = Records();
    EXPECT_FALSE(all.empty());
    return all.empty() ? InitiativeModel() : all.back();
  }
  static Answer PostForm(Browser& b, const Pairs& form) {
    return Post(b, kSave, SaveBody(form), "application/x-www-form-urlencoded");
  }
  // The save has two failure shapes. This one has lower-case success, message and data, and serves
  // for refusals and errors met during the save; an Id that is invalid or unknown comes back as a
  // ResultInfo instead, which the next helper checks.
  static void ExpectFailureMap(const Answer& a, const std::string& text) {
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    const M m = a.json.AsM();
    ASSERT_TRUE(m.Has("success")) << a.body;
    EXPECT_FALSE(m.Get("success").Bool()) << a.body;
    EXPECT_TRUE(m.Get("data").IsNil()) << a.body;
    EXPECT_NE(m.GetString("message").find(text), std::string::npos) << a.body;
  }
  static void ExpectResultInfoFailure(const Answer& a, const std::string& text) {
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    const M m = a.json.AsM();
    EXPECT_TRUE(m.Get("IsError").Bool()) << a.body;
    EXPECT_NE(m.GetString("Message").find(text), std::string::npos) << a.body;
  }
  // An edit is addressed by the document's Id together with its InitiativeID. The other fields
  // come from SaveForm, so an edit of a document stored from the same form posts the same content
  // again.
  static Pairs EditForm(const InitiativeModel& stored, int rows) {
    Pairs f = SaveForm("edit", rows);
    SetKey(f, "Id", stored.Id.Hex());
    SetKey(f, "InitiativeID", stored.InitiativeID);
    return f;
  }
};

TEST_F(InitiativeSave, NoClassificationRowsWriteNothingAndAnswerAnEmptyRecord) {
  Browser b = Login("ed");
  // Both spellings of "no rows" are tried: a total of 0 and no total at all. The casts are needed
  // because a string literal and nullptr have no common type the braced list could deduce.
  for (const char* total : {static_cast<const char*>("0"), static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(total ? total : "missing");
    Pairs f = SaveForm("new", 0);
    // A missing EX makes a save with classification rows fail. That it does no harm here shows
    // that without rows the fields are not even checked.
    DropKey(f, "EX");
    if (!total) DropKey(f, "maptotal");
    Answer a = PostForm(b, f);
    ASSERT_EQ(a.status, 200) << a.body;
    const M m = a.json.AsM();
    EXPECT_TRUE(m.Get("success").Bool()) << a.body;
    EXPECT_EQ(m.GetString("message"), "");
    const M data = m.Get("data").AsM();
    EXPECT_EQ(data.GetString("Id"), toolkit::ObjectId().Hex()) << a.body;
    EXPECT_EQ(data.GetString("InitiativeID"), "") << a.body;
    EXPECT_EQ(data.GetString("ProgramName"), "") << a.body;
  }
  EXPECT_TRUE(AppRows("Initiative").empty());
  EXPECT_TRUE(AppRows("MasterTask").empty());
  EXPECT_TRUE(AppRows("InitiativeTracker").empty());
  EXPECT_TRUE(Log().empty());
  // No row means no number drawn: the counter stays at 41.
  EXPECT_EQ(Counter(), 41);
}

TEST_F(InitiativeSave, NewWithTwoRowsWritesTwoNumberedDocumentsTwoLogsAndOneTrackerRow) {
  Browser b = Login("ed");
  Answer a = PostForm(b, SaveForm("new", 2));
  ASSERT_EQ(a.status, 200) << a.body;
  ASSERT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
  auto docs = Records();
  ASSERT_EQ(docs.size(), 2u);
  // Each classification row becomes a document of its own and draws its own number, 42 and 43
  // after the counter's 41.
  EXPECT_EQ(docs[0].InitiativeID, "42");
  EXPECT_EQ(docs[1].InitiativeID, "43");
  EXPECT_NE(docs[0].Id.Hex(), docs[1].Id.Hex());
  EXPECT_EQ(docs[0].LifeCycleId, "LC1");
  EXPECT_EQ(docs[0].SCCategory, "SC1");
  EXPECT_EQ(docs[1].LifeCycleId, "LC2");
  EXPECT_EQ(docs[1].BusinessImpact, "Impact B");
  EXPECT_EQ(docs[0].ProgramName, "Branch refit");
  EXPECT_EQ(docs[1].Updated_By, "ed");
  // With several rows the answer carries the last document written, not the first.
  EXPECT_EQ(a.json.AsM().Get("data").AsM().GetString("Id"), docs[1].Id.Hex());
  EXPECT_EQ(Counter(), 43);

  auto log = Log();
  // Each saved row logs one label row with the action and 33 field rows, 34 in all, so two rows
  // give 68.
  ASSERT_EQ(log.size(), 68u);
  const auto& labels = ini::ChangeLogLabels();
  ASSERT_EQ(labels.size(), 33u);
  for (size_t row = 0; row < 2; ++row) {
    // Start of a block: 0 for the first document, 34 for the second. The label row sits there and
    // field f follows at at + 1 + f.
    const size_t at = row * 34;
    EXPECT_EQ(log[at].GetString("do"), "Add New Initiative");
    EXPECT_EQ(log[at].GetString("whatchanged"), "");
    EXPECT_EQ(log[at].GetString("userid"), "ed");
    for (size_t f = 0; f < 33; ++f) {
      EXPECT_EQ(log[at + 1 + f].GetString("whatchanged"), labels[f]);
      EXPECT_EQ(log[at + 1 + f].GetString("oldvalue"), "");
      EXPECT_EQ(log[at + 1 + f].GetString("do"), "Add New Initiative");
    }
  }
  EXPECT_EQ(log[1].GetString("whatchanged"), "Program Name");
  EXPECT_EQ(log[33].GetString("whatchanged"), "Completed Date");
  // The second block starts at 34 with its label row, so 34 + 16 is its sixteenth field row,
  // labels[15].
  EXPECT_EQ(log[34 + 16].GetString("newvalue"), "LC2");  // LifeCycle Id of the second row

  auto tracker = AppRows("InitiativeTracker");
  // Two documents but one tracker row, which carries the number of the first document.
  ASSERT_EQ(tracker.size(), 1u);
  EXPECT_EQ(tracker[0].GetString("InitiativeName"), "Branch refit");
  EXPECT_EQ(tracker[0].GetString("InitiativeID"), "42");
  EXPECT_EQ(tracker[0].GetString("ClarityID"), "CL-9");
  EXPECT_EQ(tracker[0].GetString("InitiativeType"), "Core");
  EXPECT_EQ(tracker[0].GetString("InsertBy"), "ed");
  EXPECT_EQ(tracker[0].GetString("FileSource"), "");

  auto tasks = AppRows("MasterTask");
  // Both documents have the same program name and the same milestone, and the rebuild works by
  // program name, so the second row does not add another master task.
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_EQ(tasks[0].GetString("ProgramName"), "Branch refit");
}

TEST_F(InitiativeSave, PrintFormsOfTheChangeLogInNewAndEditMode) {
  Browser b = Login("ed");
  InitiativeModel stored = StoreByNew(b, SaveForm("new", 1));
  SetSession(b, "username", "ed");
  ASSERT_EQ(PostForm(b, EditForm(stored, 1)).json.AsM().Get("success").Bool(), true);
  auto log = Log();
  ASSERT_EQ(log.size(), 68u);
  auto value = [&](size_t save, const std::string& label, const char* column) {
    for (size_t i = save * 34; i < save * 34 + 34; ++i)
      if (log[i].GetString("whatchanged") == label) return log[i].GetString(column);
    return std::string("<none>");
  };
  struct Want {
    const char* label;
    const char* printed;
  };
  // The printed forms differ by field: the cost in exponent form, the progress with six decimals,
  // dates as day-month-year with 01-01-0001 for an unset one. Booleans come in two forms, YES or
  // NO for some fields and true or false for others, so a new field has to be given one
  // deliberately.
  const Want wants[] = {{"Planned Cost", "0E+00"},          {"Completed Date", "01-01-0001"},
                        {"Is Global", "YES"},               {"Progress Completion", "12.500000"},
                        {"Start Date", "15-01-2026"},       {"ProgramManager ID", "p1,p2"},
                        {"EX", "false"},                    {"CBLed Initiatives", "false"},
                        {"SetAs Complete", "NO"},           {"Program Name", "Branch refit"}};
  for (const Want& w : wants) {
    SCOPED_TRACE(w.label);
    EXPECT_EQ(value(0, w.label, "newvalue"), w.printed);
    EXPECT_EQ(value(0, w.label, "oldvalue"), "");
    EXPECT_EQ(value(1, w.label, "newvalue"), w.printed);
    EXPECT_EQ(value(1, w.label, "oldvalue"), w.printed);
  }
  // Index 34 is the first row after the new save's block, so it is the edit's label row.
  EXPECT_EQ(log[34].GetString("do"), "Update Initiative");
  // The edit changed nothing: all 34 rows, every old value the new one.
  for (size_t i = 35; i < 68; ++i) EXPECT_EQ(log[i].GetString("oldvalue"), log[i].GetString("newvalue")) << i;
}

TEST_F(InitiativeSave, SixDecimalsForm) {
  EXPECT_EQ(ini::SixDecimals(12.5), "12.500000");
  EXPECT_EQ(ini::SixDecimals(0), "0.000000");
  // The extra 0.0000004 is less than half of the sixth decimal, so it is rounded away and the
  // trailing zeros stay.
  EXPECT_EQ(ini::SixDecimals(-1.0000004), "-1.000000");
}

TEST_F(InitiativeSave, CopyCloneCarriesNoAttachmentsCommentsProjectIdsOrInvestmentAndCopiesNoSiblings) {
  Browser b = Login("ed");
  // The copied initiative: two siblings under number 7 with what a copy must not take.
  auto sibling = [](const std::string& lc) {
    // The lambda fills just what a copy must not inherit, plus a life cycle to tell the two
    // siblings apart. Its EXPECT stands where an ASSERT could not, as the lambda returns the
    // record.
    InitiativeModel r = rudev::NewInitiativeModel();
    r.InitiativeID = "7";
    r.ProgramName = "Source";
    r.LifeCycleId = lc;
    r.InvestmentId = "INV-1";
    r.ProjectIds = toolkit::NullableList<std::string>(std::vector<std::string>{"P1"});
    rudev::Attachment att;
    att.FileName = "plan.pdf";
    r.Attachments = toolkit::NullableList<rudev::Attachment>(std::vector<rudev::Attachment>{att});
    rudev::Comment c;
    c.Comment = "keep";
    r.CommentList = toolkit::NullableList<rudev::Comment>(std::vector<rudev::Comment>{c});
    EXPECT_FALSE(base_->Ctx->Save(r));
    return r;
  };
  InitiativeModel source = sibling("LCS");
  sibling("LCT");
  const std::string before = RawInitiatives();
  // The form names the source by Id and InitiativeID as an edit would, so only the mode decides
  // that a new document is made and the source is left alone.
  Pairs f = SaveForm("copyclone", 1);
  SetKey(f, "Id", source.Id.Hex());
  SetKey(f, "InitiativeID", "7");
  Answer a = PostForm(b, f);
  ASSERT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
  auto docs = Records();
  ASSERT_EQ(docs.size(), 3u);
  // The two siblings were stored first, so the third document is the copy. Its number 42 comes
  // from the counter and not from the source's 7, and its life cycle from the posted form.
  const InitiativeModel& copy = docs[2];
  EXPECT_EQ(copy.InitiativeID, "42");
  EXPECT_NE(copy.Id.Hex(), source.Id.Hex());
  EXPECT_TRUE(copy.Attachments.empty());
  EXPECT_TRUE(copy.CommentList.empty());
  EXPECT_TRUE(copy.ProjectIds.empty());
  EXPECT_EQ(copy.InvestmentId, "");
  EXPECT_EQ(copy.LifeCycleId, "LC1");
  // The source's documents are as they were.
  std::string after;
  {
    // Built the same way as RawInitiatives but limited to number 7, because the copy is now in the
    // collection too and would make a plain comparison fail.
    toolkit::List list;
    for (auto& r : AppRows("Initiative"))
      if (r.GetString("InitiativeID") == "7") list.push_back(Value(r));
    after = toolkit::Jsonify(Value(list));
  }
  EXPECT_EQ(after, before);
  auto log = Log();
  ASSERT_EQ(log.size(), 34u);
  EXPECT_EQ(log[0].GetString("do"), "Create a Copy Of Initiative");
}

TEST_F(InitiativeSave, AnEmptyOrUnknownModeSavesAsNewWithOnlyTheLabelRow) {
  Browser b = Login("ed");
  // The counter is not reset between the passes although the documents are cleared, so the three
  // modes get 42, 43 and 44.
  int64_t number = 42;
  // "New" with a capital letter counts as unknown: the mode is compared exactly. Such a save still
  // stores a document but logs no field rows, and its label row has an empty action.
  for (const char* mode : {"", "New", "whatever"}) {
    SCOPED_TRACE(mode);
    Clear("Initiative");
    auto q = acl_->NewQuery()->From("acl_log")->Delete();
    ASSERT_FALSE(q->Exec());
    q->Close();
    Answer a = PostForm(b, SaveForm(mode, 1));
    ASSERT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
    auto docs = Records();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].InitiativeID, std::to_string(number++));
    EXPECT_EQ(docs[0].LifeCycleId, "LC1");
    auto log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].GetString("do"), "");
    EXPECT_EQ(log[0].GetString("whatchanged"), "");
  }
}

TEST_F(InitiativeSave, EditAdvancesTheSequenceAndTwoRowsStoreTheOneDocumentTwice) {
  Browser b = Login("ed");
  InitiativeModel stored = StoreByNew(b, SaveForm("new", 1));
  ASSERT_EQ(Counter(), 42);
  // A key the record type does not declare survives the edit.
  {
    // Set by a direct update, as the model has no field for it. An edit that replaced the whole
    // document with the model's fields would lose it.
    auto q = base_->Ctx->Connection->NewQuery()->From("Initiative")->Where(dalven::Eq("_id", Value(stored.Id)));
    q->Update();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"ImportBatch", "B-1"}})}}));
    q->Close();
  }
  Pairs f = EditForm(stored, 2);
  SetKey(f, "ProgramDescription", "Edited");
  Answer a = PostForm(b, f);
  ASSERT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
  // The new save took 42; the edit's two classification rows draw 43 and 44 although the document
  // keeps its number "42". Numbers are used up by rows processed, so gaps between initiatives are
  // normal.
  EXPECT_EQ(Counter(), 44);
  auto docs = Records();
  // Both rows of the edit write to the document named by Id, so the second overwrites the first
  // and "LC2" remains.
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0].Id.Hex(), stored.Id.Hex());
  EXPECT_EQ(docs[0].InitiativeID, "42");
  EXPECT_EQ(docs[0].LifeCycleId, "LC2");
  EXPECT_EQ(docs[0].ProgramDescription, "Edited");
  EXPECT_EQ(AppRows("Initiative")[0].GetString("ImportBatch"), "B-1");
  auto log = Log();
  // Three blocks of 34: rows 0 to 33 from the new save, 34 to 67 from the edit's first
  // classification row, and 68 to 101 from its second.
  ASSERT_EQ(log.size(), 34u * 3);
  // The second row's old values are the first row's write.
  for (size_t i = 68; i < 102; ++i)
    if (log[i].GetString("whatchanged") == "LifeCycle Id") {
      EXPECT_EQ(log[i].GetString("oldvalue"), "LC1");
      EXPECT_EQ(log[i].GetString("newvalue"), "LC2");
    }
  // The edit adds no second tracker row for the same initiative.
  EXPECT_EQ(AppRows("InitiativeTracker").size(), 1u);
}

TEST_F(InitiativeSave, AnEditThatCannotBeStoredLeavesTheStoredInitiativeAsItWas) {
  Browser b = Login("ed");
  InitiativeModel stored = StoreByNew(b, SaveForm("new", 1));
  const std::string before = RawInitiatives();
  {
    SCOPED_TRACE("EX missing");
    Pairs f = EditForm(stored, 1);
    // The failure message has to name the missing field, so the user can tell what to supply.
    DropKey(f, "EX");
    SetKey(f, "ProgramName", "Changed");
    ExpectFailureMap(PostForm(b, f), "EX");
    EXPECT_EQ(RawInitiatives(), before);
  }
  struct Case {
    const char* name;
    failing_store::OperationRule rule;
  };
  // The save stores its documents as one unit of whole-document saves.
  const Case cases[] = {{"every save", failing_store::FailEvery("SAVE", "Initiative")},
                        {"the first save", failing_store::FailNth("SAVE", "Initiative", 1)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pairs f = EditForm(stored, 1);
    // The changed name makes sure that a write that slipped through would alter the stored text;
    // an edit with equal content could hide it.
    SetKey(f, "ProgramName", "Changed");
    Answer a;
    {
      // The rule is in force while this object lives, and the answer is kept outside the block so
      // that the checks below run without injected failures.
      failing_store::FailOperations fail(c.rule);
      a = PostForm(b, f);
    }
    ExpectFailureMap(a, "injected failure");
    EXPECT_EQ(RawInitiatives(), before);
    EXPECT_EQ(Log().size(), 34u);  // the new save's change log only
    // Log rows waiting to be written are part of the unit as well; one left here could later
    // report an edit that was not stored.
    EXPECT_TRUE(AclRows(ini::kPendingSaveAudit).empty());
  }
  {
    SCOPED_TRACE("Id abc");
    Pairs f = EditForm(stored, 1);
    SetKey(f, "Id", "abc");
    const int64_t counter = Counter();
    ExpectResultInfoFailure(PostForm(b, f), "Id is not a valid initiative id");
    EXPECT_EQ(RawInitiatives(), before);
    // The malformed Id is refused before a number is drawn, unlike a failure later in the save,
    // which uses up numbers.
    EXPECT_EQ(Counter(), counter);
  }
  {
    SCOPED_TRACE("an id no document has");
    Pairs f = EditForm(stored, 1);
    SetKey(f, "Id", toolkit::ObjectId::New().Hex());
    // The id is well formed but matches no document. The empty text is found in any message, so
    // this checks the shape of the failure and not its wording.
    ExpectResultInfoFailure(PostForm(b, f), "");
    EXPECT_EQ(RawInitiatives(), before);
  }
}

TEST_F(InitiativeSave, AMissingCounterWritesNothingAndAFailedTrackerRowStoresNothingOfTheSave) {
  Browser b = Login("ed");
  // Without a counter row the save must fail and not start a count of its own, which could give
  // out numbers already in use.
  Clear("Sequence");
  ExpectFailureMap(PostForm(b, SaveForm("new", 1)), "Not found");
  EXPECT_TRUE(AppRows("Initiative").empty());
  EXPECT_TRUE(Log().empty());

  SetCounter(41);
  Answer a;
  {
    // The tracker row fails while documents, tasks and log are part of the same unit, so this
    // shows that all of them are held back together.
    failing_store::FailOperations fail(failing_store::FailEvery("SAVE", "InitiativeTracker"));
    a = PostForm(b, SaveForm("new", 2));
  }
  ExpectFailureMap(a, "injected failure");
  // The save's writes are one unit: neither row's document, master task or change log is stored, and no
  // change log waits; both rows drew their numbers.
  EXPECT_TRUE(Records().empty());
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(AppRows("MasterTask").empty());
  EXPECT_TRUE(AppRows("InitiativeTracker").empty());
  EXPECT_TRUE(AclRows(ini::kPendingSaveAudit).empty());
  // Drawing a number is not part of the unit: 41 plus two rows gives 43 and stays there after the
  // failure. The next save goes on from 44, and a number once drawn is not reused.
  EXPECT_EQ(Counter(), 43);
}

// The form the dashboard's dialog posts for an edit that changes nothing, built as it builds it from the
// answers of getbyid (`doc`) and getkeptfields (`kept`, the row of the same document).
Pairs DialogEditForm(const M& doc, const M& kept) {
  // Turns a date text of the answer into the form's eight digits by cutting out year, month and
  // day: "2026-01-10T00:00:00Z" becomes "20260110". A value that is no text, is too short or has
  // the year 0001, which stands for an unset date, gives an empty text.
  auto eight = [](const Value& v) {
    const std::string t = v.IsString() ? v.Str().substr(0, 10) : "";
    if (t.size() != 10 || t.starts_with("0001-")) return std::string();
    return t.substr(0, 4) + t.substr(5, 2) + t.substr(8, 2);
  };
  // The kind is checked first, so a missing flag or one of another type is posted as "false".
  auto flag = [](const Value& v) { return v.Kind() == toolkit::Kind::Bool && v.Bool() ? "true" : "false"; };
  const std::string id = doc.GetString("_id");
  Pairs f = {{"mode", "edit"},
             {"Id", id},
             {"InitiativeID", doc.GetString("InitiativeID")},
             {"ProgramName", doc.GetString("ProgramName")},
             {"StartDate", eight(doc.Get("StartDate"))},
             {"FinishDate", eight(doc.Get("FinishDate"))},
             {"ClarityId", doc.GetString("ClarityId")},
             {"EX", flag(doc.Get("EX"))},
             {"OE", flag(doc.Get("OE"))},
             {"IsGlobal", flag(kept.Get("IsGlobal"))},
             {"SetAsComplete", flag(kept.Get("SetAsComplete"))},
             {"CompletedDate", eight(kept.Get("CompletedDate"))}};
  // Kept as local values because the loop below holds pointers to them. The regions come from the
  // main answer and the countries from the kept fields.
  const Value regions = doc.Get("Region"), countries = kept.Get("Country");
  for (const auto& [total, prefix, items] : {std::tuple{"regiontotal", "region", &regions},
                                             std::tuple{"countrytotal", "country", &countries}}) {
    // Lists are posted as a total and numbered keys: ["SG","MY"] becomes countrytotal=2,
    // country0=SG and country1=MY. Total and keys have to agree.
    f.emplace_back(total, std::to_string(items->Len()));
    for (size_t i = 0; i < items->Len(); ++i)
      f.emplace_back(prefix + std::to_string(i), items->Items()[i].Str());
  }
  f.emplace_back("maptotal", "1");
  // The dialog's row has the seven parts of kMap0 in the same order and the document's id as an
  // eighth.
  f.emplace_back("Map0", doc.GetString("LifeCycleId") + "|" + doc.GetString("SubLifeCycleId") + "|" +
                             doc.GetString("BusinessDriverId") + "|" + doc.GetString("BusinessDriverImpact") + "|" +
                             doc.GetString("BusinessImpact") + "|" + doc.GetString("type") + "|" +
                             doc.GetString("SCCategory") + "|" + id);
  return f;
}

// getbyid leaves out the countries, the global and complete flags and the completion day; an edit
// through the dialog's requests posts them back from getkeptfields, so an edit that changes nothing
// keeps them.
TEST_F(InitiativeSave, AnEditThroughTheDialogsRequestsKeepsTheStoredCountriesFlagsAndCompletionDay) {
  const toolkit::ObjectId id = toolkit::ObjectId::New();
  // Stored directly so that the fields getbyid leaves out have known values. If the dialog's form
  // dropped them, the edit would overwrite them with empty ones and the checks at the end would
  // fail.
  Insert("Initiative", M{{"_id", Value(id)}, {"InitiativeID", "K-1"}, {"ProgramName", "Kept"},
                         {"ClarityId", "CL-K1"}, {"StartDate", Value(Time::Date(2026, 1, 10))},
                         {"FinishDate", Value(Time::Date(2026, 11, 30))}, {"type", "CBLED"},
                         {"LifeCycleId", "LC1"}, {"SubLifeCycleId", "SUB1"}, {"BusinessDriverId", "BD1"},
                         {"BusinessDriverImpact", "Primary"}, {"BusinessImpact", "High"}, {"SCCategory", "SC1"},
                         {"Region", Value(toolkit::List{Value("ASIA")})},
                         {"Country", Value(toolkit::List{Value("SG"), Value("MY")})}, {"IsGlobal", true},
                         {"SetAsComplete", true}, {"CompletedDate", Value(Time::Date(2026, 6, 15))}});
  Browser b = Login("ed");
  const std::string ask = R"({"InitiativeID": "K-1"})";
  Answer doc = Post(b, "/rud-ev/initiative/getbyid", ask);
  ASSERT_FALSE(doc.json.AsM().Get("IsError").Bool()) << doc.body;
  Answer kept = Post(b, "/rud-ev/initiative/getkeptfields", ask);
  ASSERT_TRUE(kept.json.IsMap()) << kept.body;
  ASSERT_FALSE(kept.json.AsM().Get("IsError").Bool()) << kept.body;
  ASSERT_EQ(kept.json.AsM().Get("Data").Len(), 1u) << kept.body;
  const M own = kept.json.AsM().Get("Data").Items()[0].AsM();
  // Makes sure the kept fields belong to the document being edited; in a group of siblings,
  // another one's countries and flags could be posted by mistake.
  ASSERT_EQ(own.GetString("_id"), id.Hex());

  Answer saved = PostForm(b, DialogEditForm(doc.json.AsM().Get("Data").AsM(), own));
  ASSERT_TRUE(saved.json.AsM().Get("success").Bool()) << saved.body;
  const auto rows = AppRows("Initiative");
  ASSERT_EQ(rows.size(), 1u);
  const M& r = rows.front();
  // Compared as JSON text, so the order of the countries is checked together with their values.
  EXPECT_EQ(toolkit::Jsonify(r.Get("Country")), R"(["SG","MY"])");
  EXPECT_TRUE(r.Get("IsGlobal").Bool());
  EXPECT_TRUE(r.Get("SetAsComplete").Bool());
  EXPECT_EQ(r.Get("CompletedDate").AsTime(), Time::Date(2026, 6, 15));
  EXPECT_EQ(toolkit::Jsonify(r.Get("Region")), R"(["ASIA"])");
  EXPECT_EQ(r.GetString("ProgramName"), "Kept");
}

TEST_F(InitiativeSave, AnEditOfThreeSiblingsKeepsEachPlacementAndAnswersTheLastOne) {
  Browser b = Login("ed");
  std::vector<InitiativeModel> group;
  // Each sibling gets its own life cycle, sub life cycle and type, "LCA" with "SLCA" and "TLCA"
  // and so on, so a placement copied from the wrong sibling can be seen.
  for (const char* lc : {"LCA", "LCB", "LCC"}) {
    InitiativeModel r = rudev::NewInitiativeModel();
    r.InitiativeID = "9";
    r.ProgramName = "Shared";
    r.LifeCycleId = lc;
    r.SubLifeCycleId = std::string("S") + lc;
    r.Type = std::string("T") + lc;
    ASSERT_FALSE(base_->Ctx->Save(r));
    group.push_back(r);
  }
  Pairs f = EditForm(group[0], 1);
  SetKey(f, "ProgramDescription", "Saved content");
  Answer a = PostForm(b, f);
  ASSERT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
  auto docs = Records();
  ASSERT_EQ(docs.size(), 3u);
  // Documents are updated in place, so they are expected in the order in which group was stored;
  // the id check in the loop confirms it.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(docs[i].ProgramDescription, "Saved content");
    EXPECT_EQ(docs[i].ProgramName, "Branch refit");
    EXPECT_EQ(docs[i].Id.Hex(), group[i].Id.Hex());
    // The edited document takes the posted classification; its siblings keep their own.
    EXPECT_EQ(docs[i].LifeCycleId, i == 0 ? "LC1" : group[i].LifeCycleId);
    EXPECT_EQ(docs[i].Type, i == 0 ? "Type A" : group[i].Type);
  }
  // After the copy to the siblings the record in hand is the last sibling read, and that is the
  // one answered, not the document that was edited.
  EXPECT_EQ(a.json.AsM().Get("data").AsM().GetString("Id"), group[2].Id.Hex());
  auto log = Log();
  ASSERT_EQ(log.size(), 34u);
  for (const auto& row : log) {
    if (row.GetString("whatchanged") == "LifeCycle Id") {
      // The log's new value is taken from that same record: the posted row said "LC1" and the
      // edited document had "LCA", yet the new value is the last sibling's "LCC". The old value is
      // from the edited document, so the two columns can describe different documents when there
      // are siblings.
      EXPECT_EQ(row.GetString("newvalue"), "LCC");
      EXPECT_EQ(row.GetString("oldvalue"), "LCA");
    }
    if (row.GetString("whatchanged") == "Type") { EXPECT_EQ(row.GetString("newvalue"), "TLCC"); }
  }
}

TEST_F(InitiativeSave, FiftyConcurrentNewSavesGetFiftyNumbers) {
  // Sized before the threads start, so each thread writes to its own element and the vector is not
  // changed while they run. The thread number is captured by value because the loop goes on
  // changing t.
  std::vector<std::string> answers(50);
  std::vector<std::thread> threads;
  for (int t = 0; t < 50; ++t)
    threads.emplace_back([&, t] {
      Browser b = Login("ed");
      Pairs f = SaveForm("new", 1);
      // Separate program names keep the threads from rebuilding one another's master tasks; the
      // point of contact under test is the counter.
      SetKey(f, "ProgramName", "Programme " + std::to_string(t));
      answers[t] = PostForm(b, f).body;
    });
  for (auto& t : threads) t.join();
  std::set<std::string> numbers;
  for (const auto& d : Records()) numbers.insert(d.InitiativeID);
  // A set drops duplicates, so 50 entries mean that no two saves got the same number. The counter
  // at 91, which is 41 + 50, shows in addition that none was skipped.
  EXPECT_EQ(numbers.size(), 50u);
  EXPECT_EQ(Counter(), 91);
  for (const auto& body : answers) EXPECT_NE(body.find("\"success\":true"), std::string::npos) << body;
}

TEST_F(InitiativeSave, RightsAndTheUserNameAreCheckedBeforeAnythingIsDrawn) {
  Browser editor = Login("ed");
  InitiativeModel stored = StoreByNew(editor, SaveForm("new", 1));
  const std::string before = RawInitiatives();
  const int64_t counter = Counter();
  const size_t logRows = Log().size();
  struct Case {
    const char* account;
    const char* mode;
  };
  // Holding one of the two rights is not enough for the other's modes: "cal" may update but is
  // refused for "new" and "copyclone", and for an empty mode as well, because that saves as new;
  // "mia" may create but not edit.
  const Case refused[] = {{"eve", "new"},  {"eve", "edit"},     {"ann", "copyclone"}, {"cal", "new"},
                          {"cal", ""},     {"cal", "copyclone"}, {"mia", "edit"}};
  for (const Case& c : refused) {
    SCOPED_TRACE(std::string(c.account) + " " + c.mode);
    Browser b = Login(c.account);
    // An edit needs the stored document's ids, so that it is refused for the missing right and not
    // for an invalid Id.
    Pairs f = std::string(c.mode) == "edit" ? EditForm(stored, 1) : SaveForm(c.mode, 1);
    ExpectFailureMap(PostForm(b, f), "Access denied");
  }
  {
    SCOPED_TRACE("no user name");
    Browser b = Login("ed");
    // The session is valid and has the rights but carries no user name, so there would be nobody
    // to record as the author of the change.
    SetSession(b, "username", "");
    ExpectFailureMap(PostForm(b, SaveForm("new", 1)), "no user name");
  }
  {
    SCOPED_TRACE("no session");
    Browser b;
    Answer a = PostForm(b, SaveForm("new", 1));
    EXPECT_NE(a.body.find("Session is not active"), std::string::npos) << a.body;
  }
  // Checked once after all refusals: neither documents nor counter nor change log may have moved,
  // so the checks have to come before the first number is drawn.
  EXPECT_EQ(RawInitiatives(), before);
  EXPECT_EQ(Counter(), counter);
  EXPECT_EQ(Log().size(), logRows);
  // The rights that do allow: mia creates, cal edits.
  Browser mia = Login("mia");
  // The same two accounts succeed with the mode they hold the right for, which shows that the
  // refusals above came from the mode and not from the accounts.
  EXPECT_TRUE(PostForm(mia, SaveForm("new", 1)).json.AsM().Get("success").Bool());
  Browser cal = Login("cal");
  EXPECT_TRUE(PostForm(cal, EditForm(stored, 1)).json.AsM().Get("success").Bool());
}

TEST_F(InitiativeSave, UrlEncodedAndMultipartFormsSaveAlike) {
  Browser b = Login("ed");
  Pairs f = SaveForm("new", 1);
  ASSERT_TRUE(PostForm(b, f).json.AsM().Get("success").Bool());
  http_test_client::Form multipart;
  // The very same pairs are sent, so any difference between the two stored documents comes from
  // reading the form in the other encoding.
  multipart.values = f;
  Answer a = PostMultipart(b, kSave, multipart);
  ASSERT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
  auto docs = Records();
  ASSERT_EQ(docs.size(), 2u);
  // Alike but for the identity and the update stamp.
  for (auto& d : docs) {
    // These three fields differ between any two saves. They are set to the same values so that the
    // comparison below covers the rest of the record.
    d.Id = toolkit::ObjectId();
    d.InitiativeID.clear();
    d.Updated_Date = Time();
  }
  EXPECT_EQ(toolkit::Jsonify(Value(docs[0])), toolkit::Jsonify(Value(docs[1])));
  auto log = Log();
  ASSERT_EQ(log.size(), 68u);
  // The second save's block starts at 34, so row i is compared with row 34 + i. All 34 new values
  // can be equal because none of the logged fields holds the id or the number.
  for (size_t i = 0; i < 34; ++i) EXPECT_EQ(log[i].GetString("newvalue"), log[34 + i].GetString("newvalue")) << i;
}

TEST_F(InitiativeSave, EightDigitDatesReadBackAsMidnightUtc) {
  Browser b = Login("ed");
  Pairs f = SaveForm("new", 1);
  const Time want = Time::Date(2026, 1, 15);
  // Every date field of the form gets the same day, so one expected value serves for all. SetKey
  // overwrites the dates SaveForm already has and appends the others.
  for (const char* key : {"StartDate", "FinishDate", "CompletedDate", "MilestoneStartDate0", "MilestoneEndDate0",
                          "MilestoneCompletedDate0", "RiskTargetResolutionDate0", "TrainingStartDate0",
                          "TrainingEndDate0", "ExecutionStartDate0", "ExecutionEndDate0"})
    SetKey(f, key, "20260115");
  // The indexed risk, training and execution fields need their totals to be read; the milestone's
  // total of 1 is already in SaveForm.
  for (const char* total : {"risktotal", "trainingtotal", "executiontotal"}) SetKey(f, total, "1");
  ASSERT_TRUE(PostForm(b, f).json.AsM().Get("success").Bool());
  auto docs = Records();
  ASSERT_EQ(docs.size(), 1u);
  const InitiativeModel& r = docs[0];
  // The sizes are asserted before element 0 of each list is used, so a list that was not read ends
  // the test with a message and not with an invalid access.
  ASSERT_EQ(r.Milestones.size(), 1u);
  ASSERT_EQ(r.RiskIssues.size(), 1u);
  ASSERT_EQ(r.Training.size(), 1u);
  ASSERT_EQ(r.Execution.size(), 1u);
  const std::pair<const char*, Time> dates[] = {
      {"StartDate", r.StartDate},
      {"FinishDate", r.FinishDate},
      {"CompletedDate", r.CompletedDate},
      {"MilestoneStartDate", r.Milestones[0].StartDate},
      {"MilestoneEndDate", r.Milestones[0].EndDate},
      {"MilestoneCompletedDate", r.Milestones[0].CompletedDate},
      {"RiskTargetResolutionDate", r.RiskIssues[0].TargetResolutionDate},
      {"TrainingStartDate", r.Training[0].StartDate},
      {"TrainingEndDate", r.Training[0].EndDate},
      {"ExecutionStartDate", r.Execution[0].StartDate},
      {"ExecutionEndDate", r.Execution[0].EndDate}};
  for (const auto& [name, t] : dates) EXPECT_TRUE(t == want) << name << " " << toolkit::Jsonify(Value(t));
}

}  // namespace
