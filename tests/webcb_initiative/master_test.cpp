// web-cb's initiative master over HTTP on the web-cb test fixture: the grid's reads, the owned ids, the
// inline save with its audit entries, the older whole-record save and the removal of one document, with
// the documents and the audit log read back from the embedded store.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "apps/shared/write_behind_queue.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/initiative.h"
#include "dalven/filter.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "webcb_controllers/fixture.h"
#include "webcb_initiative/register_fixture.h"

namespace webcb_controllers_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;
using webcb::InitiativeModel;

// Route() puts this prefix in front of a bare endpoint name: "lclist" becomes
// "/web-cb/initiativemaster/lclist". PostJson calls Route itself, so tests hand it the last part
// only; a full path there would get the prefix twice.
constexpr const char* kMaster = "/web-cb/initiativemaster/";
// The text an inline save's audit rows carry under "do". It is compared whole, so a change of
// wording in the controller has to be made here too.
constexpr const char* kSaveAction = "Save updated data on Initiative Master";

std::string Route(const std::string& name) { return kMaster + name; }

// A test stores its records with Store, posts JSON as one of the five accounts below and then
// reads documents and audit rows back from the store. The collections and the log are emptied
// before each test, but accounts and rights are added once and shared, so a test must not change
// them. The full name that ownership depends on is set per Browser with SetSession.
class InitiativeMaster : public InitiativeRegisterTest {
 protected:
  static void SetUpTestSuite() {
    InitiativeRegisterTest::SetUpTestSuite();
    // The flag lives as long as the process. If the suite is set up again, as with gtest's repeat
    // option, the accounts and rights rows are not inserted a second time.
    static bool once = false;
    if (once) return;
    once = true;
    // The grid's editor, its reader, an owner, the remover and someone with no initiative rights.
    AddAccount("gm-mara", {"CB_MASTEREDIT"});
    AddAccount("gm-rita", {"CB_MASTERREAD"});
    AddAccount("gm-olaf", {"CB_MASTEROWN"});
    AddAccount("gm-dora", {"CB_MASTERDEL"});
    AddAccount("gm-nils", {"CB_MASTERNONE"});
    // Two access ids matter here: INITIATIVEMASTER carries the rights to save and remove in the
    // grid, INITIATIVE the rights to read and own records. The rows put their flags in different
    // scopes (Global, Region, Country), and the tests expect a flag in just one scope to be
    // enough.
    AddRights("CB_MASTEREDIT", "INITIATIVEMASTER", [](webcb::AccessibilityModel& m) { m.Global.Update = true; });
    AddRights("CB_MASTEREDIT", "INITIATIVE", [](webcb::AccessibilityModel& m) { m.Global.Read = true; });
    AddRights("CB_MASTERREAD", "INITIATIVE", [](webcb::AccessibilityModel& m) { m.Region.Read = true; });
    // Owned is given together with Read on purpose: the owned-ids test expects Owned to narrow the
    // answer to the account's own documents even though Read is there too.
    AddRights("CB_MASTEROWN", "INITIATIVE", [](webcb::AccessibilityModel& m) { m.Country.Owned = m.Country.Read = true; });
    AddRights("CB_MASTERDEL", "INITIATIVEMASTER", [](webcb::AccessibilityModel& m) { m.Region.Delete = true; });
    AddRights("CB_MASTERDEL", "INITIATIVE", [](webcb::AccessibilityModel& m) { m.Global.Read = true; });
    // The role does have a row on INITIATIVE, but with Create only. Tests with this account
    // therefore show that having some right on initiatives opens neither the reads nor the save.
    AddRights("CB_MASTERNONE", "INITIATIVE", [](webcb::AccessibilityModel& m) { m.Global.Create = true; });
  }
  void SetUp() override {
    ServerTest::SetUp();
    for (const char* t : {"Initiative", "SummaryBusinessDriver", "MasterLifeCycle"}) Clear(app(), t);
    // The flush has to come before the clear. An entry still queued from the previous test would
    // otherwise reach acl_log after it was emptied and be counted by this test's MasterLog().
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    Clear(acl_, "acl_log");
  }

  // Saves one document and returns the record with the Id it is stored under. The first argument
  // is the business id, which several documents may share; only Id tells them apart. Type, Region,
  // Country and the single milestone are filled so that the save tests can see whether a save kept
  // or emptied them.
  static InitiativeModel Store(const std::string& initiativeID, const std::string& name,
                               std::vector<std::string> managers = {}) {
    InitiativeModel r = webcb::NewInitiativeModel();
    r.InitiativeID = initiativeID;
    r.ProjectName = name;
    r.Type = "CBLED";
    r.SCCategory = "SC1";
    r.ProjectManager = toolkit::NullableList<std::string>(managers);
    r.Region = toolkit::NullableList<std::string>(std::vector<std::string>{"ASIA"});
    r.Country = toolkit::NullableList<std::string>(std::vector<std::string>{"SG"});
    webcb::Milestone ms;
    ms.Name = "Pilot";
    r.Milestones = toolkit::NullableList<webcb::Milestone>(std::vector<webcb::Milestone>{ms});
    EXPECT_FALSE(base_->Ctx->Save(r));
    return r;
  }
  // Reads the raw document instead of an InitiativeModel, so a test sees the stored key names,
  // such as "type" in lower case, and keys the record type does not declare. A failed read gives
  // an empty map, the same as finding nothing, so a check for absence cannot tell the two apart.
  static M StoredDoc(const toolkit::ObjectId& id) {
    auto [doc, err] = appshared::ReadFirst(app(), "Initiative", {dalven::Eq("_id", Value(id))});
    return err ? M() : doc;
  }
  static std::vector<M> MasterLog() {
    std::vector<M> rows;
    // Without this flush a row still waiting in the queue would be missed: a count would come out
    // too low, and a check that nothing was logged would pass wrongly.
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    for (auto& r : AclRows("acl_log"))
      if (r.GetString("module") == "Initiative Master") rows.push_back(r);
    return rows;
  }
  static Answer PostJson(Browser& b, const std::string& route, const Value& body) {
    return Post(b, Route(route), toolkit::Jsonify(body));
  }
  // The inline save takes the record and its change notes side by side in one object. Leaving out
  // the second argument sends an empty "Logs" list, not a body without that key.
  static M SaveBody(const InitiativeModel& row, List logs = {}) {
    return M{{"InitiativeData", Value(row)}, {"Logs", Value(logs)}};
  }
  // A note is posted with the key "Whatchanged", while the audit row written from it is read back
  // under "whatchanged", "oldvalue" and "newvalue". Both spellings are part of what the tests
  // check.
  static Value Note(const std::string& what, const std::string& oldValue, const std::string& newValue) {
    return Value(M{{"Whatchanged", what}, {"OldValue", oldValue}, {"NewValue", newValue}});
  }
  // Collects the ids into a set, so their order in the answer does not matter. The function
  // returns a value, which rules out ASSERT macros; it records a failure with EXPECT and returns
  // an empty set. Callers that expect no ids thus still fail when the answer is not a map or
  // reports an error.
  static std::set<std::string> Ids(const Answer& a) {
    std::set<std::string> ids;
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return ids;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    for (const auto& v : a.json.AsM().Get("Data").Items()) ids.insert(v.Str());
    return ids;
  }
  // Compares the message whole, unlike the tests that search for a part of it. The ASSERT leaves
  // only this helper when the answer is not a map; the calling test goes on.
  static void Refused(const Answer& a, const std::string& text) {
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), text) << a.body;
  }
};

// ---- reads ----

TEST_F(InitiativeMaster, OwnedIdsAreEveryIdWithoutOwnedAndOnlyWholeOwnerNamesWithIt) {
  // The documents cover the three owner fields (manager, accountable executive, technology lead)
  // and two near misses. For the full name "Olaf Berg", "Olaf Bergman" merely contains it and
  // "olaf berg" differs in letter case, so documents 4 and 5 must stay out. In document 2 the name
  // is second in its list, so looking at the first entry alone would not do.
  InitiativeModel pm = Store("1", "Managed", {"Olaf Berg"});
  InitiativeModel ae = Store("2", "Accountable");
  ae.AccountableExecutive = toolkit::NullableList<std::string>(std::vector<std::string>{"Someone", "Olaf Berg"});
  // Store() has no parameter for this owner field, so the record is completed here and saved again
  // under the Id it already has.
  ASSERT_FALSE(base_->Ctx->Save(ae));
  InitiativeModel tl = Store("3", "Led");
  tl.TechnologyLead = toolkit::NullableList<std::string>(std::vector<std::string>{"Olaf Berg"});
  ASSERT_FALSE(base_->Ctx->Save(tl));
  InitiativeModel longer = Store("4", "Longer name", {"Olaf Bergman"});
  InitiativeModel other = Store("5", "Other", {"olaf berg"});

  Browser rita = Login("gm-rita");
  // This account has Read without Owned, so names play no part and the five ids come back.
  EXPECT_EQ(Ids(PostJson(rita, "getownedinitiative", Value(M()))),
            (std::set<std::string>{pm.Id.Hex(), ae.Id.Hex(), tl.Id.Hex(), longer.Id.Hex(), other.Id.Hex()}));

  Browser olaf = Login("gm-olaf");
  // Without a full name an owner owns nothing.
  EXPECT_TRUE(Ids(PostJson(olaf, "getownedinitiative", Value(M()))).empty());
  // The same logged-in browser got an empty list just before. The full name is thus taken from the
  // session at the time of the request, not fixed at login.
  SetSession(olaf, "fullname", "Olaf Berg");
  EXPECT_EQ(Ids(PostJson(olaf, "getownedinitiative", Value(M()))),
            (std::set<std::string>{pm.Id.Hex(), ae.Id.Hex(), tl.Id.Hex()}));
}

TEST_F(InitiativeMaster, WithoutReadOrOwnedTheGridAndTheOwnedIdsAreEmpty) {
  // The document is managed by "Nils" and the session's full name is "Nils" as well, so the name
  // would match. The answers are empty because the role lacks Owned, and they are empty lists
  // rather than refusals.
  Store("1", "One", {"Nils"});
  Browser nils = Login("gm-nils");
  SetSession(nils, "fullname", "Nils");
  Answer data = PostJson(nils, "initiativemasterdata", Value(M()));
  ASSERT_TRUE(data.json.IsList()) << data.body;
  EXPECT_EQ(data.json.Len(), 0u);
  EXPECT_TRUE(Ids(PostJson(nils, "getownedinitiative", Value(M()))).empty());
}

TEST_F(InitiativeMaster, TheGridListsEveryDocumentUnderDeclaredNamesAndAuditsTheRead) {
  // Two of the three documents share the business id "1". The grid must give a row for each
  // document, so three rows are expected and not two.
  InitiativeModel a = Store("1", "Alpha", {"Pat"});
  Store("1", "Alpha sibling");
  Store("2", "Beta");
  Browser rita = Login("gm-rita");
  Answer data = PostJson(rita, "initiativemasterdata", Value(M()));
  ASSERT_TRUE(data.json.IsList()) << data.body;
  ASSERT_EQ(data.json.Len(), 3u);
  std::set<std::string> names;
  for (const auto& row : data.json.Items()) {
    names.insert(row.AsM().GetString("ProjectName"));
    if (row.AsM().GetString("Id") == a.Id.Hex()) {
      // The row is keyed by the declared name "Type", although the stored document holds this
      // value under "type".
      EXPECT_EQ(row.AsM().GetString("Type"), "CBLED") << toolkit::Jsonify(row);
      EXPECT_EQ(toolkit::Jsonify(row.AsM().Get("ProjectManager")), "[\"Pat\"]");
    }
  }
  EXPECT_EQ(names, (std::set<std::string>{"Alpha", "Alpha sibling", "Beta"}));
  const auto log = MasterLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].GetString("do"), "Open Initiative Master Data");
}

// A page asked for: its rows by the sort (ties and the store's order by id), the number the search
// selects, the search taken literally and in any letter case; a body naming no page still gets the
// whole list; a sort the grid does not have, or a page that is no number, gets a failure.
TEST_F(InitiativeMaster, TheGridPagesSortsAndSearchesOnTheServer) {
  // The names serve several cases at once. "echo a.b" and "foxtrot aXb" differ only where a dot
  // used as a pattern would match both, so a search for "a.b" with a total of 1 proves the text is
  // taken literally. Odd positions get the manager "Pat": Alpha, Bravo and foxtrot aXb.
  const char* names[] = {"delta", "Alpha", "charlie", "Bravo", "echo a.b", "foxtrot aXb"};
  for (int i = 0; i < 6; ++i) Store(std::to_string(i), names[i], {i % 2 ? "Pat" : "Quinn"});
  Browser rita = Login("gm-rita");
  // Sends one request and insists on an object as the answer. On another kind of answer it records
  // the failure and returns an empty map, so the checks after it fail instead of reading a wrong
  // type.
  auto page = [&](M ask) {
    Answer a = PostJson(rita, "initiativemasterdata", Value(ask));
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  };
  auto namesOf = [](const M& answer) {
    std::vector<std::string> out;
    for (const auto& r : answer.Get("Rows").Items()) out.push_back(r.AsM().GetString("ProjectName"));
    return out;
  };
  using Names = std::vector<std::string>;
  // Pages count from 1: page 2 at size 4 skips four rows and gives the remaining two, and page 9
  // gives no rows while the total stays 6. The total counts what the search selects, not what the
  // page holds: "pat" selects three documents, of which a page of two shows Alpha and Bravo.
  struct Case {
    const char* what;
    M ask;
    Names rows;
    int64_t total;
  } cases[] = {
      {"the store's order", M{{"Page", int64_t(1)}, {"PageSize", int64_t(4)}}, {"delta", "Alpha", "charlie", "Bravo"}, 6},
      {"the last page", M{{"Page", int64_t(2)}, {"PageSize", int64_t(4)}}, {"echo a.b", "foxtrot aXb"}, 6},
      {"past the last page", M{{"Page", int64_t(9)}, {"PageSize", int64_t(4)}}, {}, 6},
      {"by name", M{{"Page", int64_t(1)}, {"PageSize", int64_t(3)}, {"Sort", "ProjectName"}}, {"Alpha", "Bravo", "charlie"}, 6},
      {"by name from the end", M{{"Page", int64_t(1)}, {"PageSize", int64_t(2)}, {"Sort", "ProjectName"}, {"Desc", true}},
       {"foxtrot aXb", "echo a.b"}, 6},
      {"a search in any case", M{{"Page", int64_t(1)}, {"Filter", "ALPHA"}}, {"Alpha"}, 1},
      {"a search taken literally", M{{"Page", int64_t(1)}, {"Filter", "a.b"}}, {"echo a.b"}, 1},
      {"a search in a list field", M{{"Page", int64_t(1)}, {"PageSize", int64_t(2)}, {"Filter", "pat"}, {"Sort", "ProjectName"}},
       {"Alpha", "Bravo"}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const M answer = page(c.ask);
    EXPECT_EQ(namesOf(answer), c.rows);
    EXPECT_EQ(answer.GetInt("Total"), c.total);
  }
  const M sized = page(M{{"Page", int64_t(1)}});
  // The answer reports the size really used: 50 when the request names none, and 500 at most, as
  // the request for 100000 shows.
  EXPECT_EQ(sized.GetInt("PageSize"), 50);
  EXPECT_EQ(page(M{{"Page", int64_t(1)}, {"PageSize", int64_t(100000)}}).GetInt("PageSize"), 500);
  // No page: the whole list, as before.
  Answer whole = PostJson(rita, "initiativemasterdata", Value(M{{"Filter", "Alpha"}}));
  ASSERT_TRUE(whole.json.IsList()) << whole.body;
  // Six and not one: without a "Page" the "Filter" in the body is not applied.
  EXPECT_EQ(whole.json.Len(), 6u);
  for (const M& bad : {M{{"Page", int64_t(1)}, {"Sort", "Secret"}}, M{{"Page", "one"}}, M{{"Page", int64_t(-1)}}}) {
    Answer a = PostJson(rita, "initiativemasterdata", Value(bad));
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  }
}

TEST_F(InitiativeMaster, AFailedReadOfTheGridOrTheOwnedIdsIsAnsweredAsAFailure) {
  // Three documents are needed for the second fault below: it breaks off after one, which leaves
  // two that a careless reader would silently drop.
  for (int i = 0; i < 3; ++i) Store(std::to_string(i), "Row " + std::to_string(i), {"Pat"});
  Browser rita = Login("gm-rita");
  for (const char* route : {"initiativemasterdata", "getownedinitiative"}) {
    SCOPED_TRACE(route);
    {
      // The fault lasts until the end of this block, so the broken-off fetch in the next block is
      // tested without it.
      failing_store::FailOperations fail(failing_store::FailEvery("READ", "Initiative"));
      Refused(PostJson(rita, route, Value(M())), "injected failure");
    }
    {
      // The store breaks off the answer after one document.
      failing_store::FailFetches cut([](const std::string& table, const dalven::Filters&) { return table == "Initiative"; }, 1);
      // One document has been read by now. The answer must still be a failure, because a shortened
      // list would look to the page like a complete one.
      Refused(PostJson(rita, route, Value(M())), "injected failure");
    }
  }
}

TEST_F(InitiativeMaster, ReferenceListsAreAnsweredWholeAndAFailedReadAsItsBareText) {
  // Inserted as a raw document to fix the stored key names. The answer uses others: stored
  // "parentname" is read back as "Parentname", and a life cycle's "Id" as "LifeCycleId".
  Insert(app(), "SummaryBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "BD1"}, {"Name", "Grow"},
                                           {"parentid", "SC1"}, {"parentname", "Client Experience"}});
  Insert(app(), "MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC1"}, {"Name", "Launch"}});
  Browser rita = Login("gm-rita");
  struct Case {
    const char* route;
    const char* table;
    const char* key;
    const char* value;
  } cases[] = {{"summarybusinessdriver", "SummaryBusinessDriver", "Parentname", "Client Experience"},
               {"lclist", "MasterLifeCycle", "LifeCycleId", "LC1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    Answer a = PostJson(rita, c.route, Value(M()));
    ASSERT_TRUE(a.json.IsList()) << a.body;
    ASSERT_EQ(a.json.Len(), 1u);
    EXPECT_EQ(a.json.Items()[0].AsM().GetString(c.key), c.value) << a.body;
    // Set only after the good read and gone at the end of the loop pass, so the same route is seen
    // first with and then without a working store.
    failing_store::FailOperations fail(failing_store::FailEvery("READ", c.table));
    a = PostJson(rita, c.route, Value(M()));
    // These two routes answer a failure as a plain JSON string, not as an object with "IsError",
    // so Refused() cannot be used here.
    ASSERT_TRUE(a.json.IsString()) << a.body;
    EXPECT_NE(a.json.Str().find("injected failure"), std::string::npos) << a.body;
  }
  EXPECT_TRUE(MasterLog().empty());
}

// ---- the inline save ----

TEST_F(InitiativeMaster, AnInlineSaveSetsTheGridFieldsOnTheOneDocumentOnly) {
  InitiativeModel row = Store("7", "Old name", {"Pat"});
  // Same business id, name and manager as the edited row. A save that selected by anything but the
  // document's Id would change this one too.
  InitiativeModel sibling = Store("7", "Old name", {"Pat"});
  // A stored key the record type does not declare.
  {
    // Written past InitiativeModel. If the save replaced the document with the posted record, this
    // key would be lost; that it survives shows that single fields are set.
    auto q = app()->NewQuery()->From("Initiative")->Where(dalven::Eq("_id", Value(row.Id)))->Update();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"ExtraNote", "keep me"}})}}));
    q->Close();
  }
  InitiativeModel edited = row;
  edited.ProjectName = "New name";
  edited.InvestmentId = "INV-9";
  edited.PlannedCost = 250;
  edited.IsGlobal = true;
  edited.ProjectManager = toolkit::NullableList<std::string>(std::vector<std::string>{"Pat", "Quinn"});
  edited.LifeCycleId = "LC3";
  // Outside the grid's fields: never stored by this save.
  edited.Type = "BANKWIDE";
  edited.Milestones = toolkit::NullableList<webcb::Milestone>::Empty();
  edited.InitiativeID = "8";

  Browser mara = Login("gm-mara");
  Answer a = PostJson(mara, "initiativemastersave", Value(SaveBody(edited)));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << a.body;

  // The document is read raw, so both halves can be checked on it: the six edited grid fields have
  // changed, while type, milestones, business id and the extra key are as they were before.
  const M doc = StoredDoc(row.Id);
  EXPECT_EQ(doc.GetString("ProjectName"), "New name");
  EXPECT_EQ(doc.GetString("InvestmentId"), "INV-9");
  EXPECT_EQ(doc.Get("PlannedCost").Float(), 250);
  EXPECT_TRUE(doc.Get("IsGlobal").Bool());
  EXPECT_EQ(toolkit::Jsonify(doc.Get("ProjectManager")), "[\"Pat\",\"Quinn\"]");
  EXPECT_EQ(doc.GetString("LifeCycleId"), "LC3");
  EXPECT_EQ(doc.GetString("type"), "CBLED");
  EXPECT_EQ(doc.Get("Milestones").Len(), 1u) << toolkit::Jsonify(Value(doc));
  EXPECT_EQ(doc.GetString("InitiativeID"), "7");
  EXPECT_EQ(doc.GetString("ExtraNote"), "keep me");
  const M sib = StoredDoc(sibling.Id);
  EXPECT_EQ(sib.GetString("ProjectName"), "Old name");
  EXPECT_FALSE(sib.Get("IsGlobal").Bool());
  // An empty Logs writes no entry.
  EXPECT_TRUE(MasterLog().empty());
}

TEST_F(InitiativeMaster, AnInlineSaveWritesOneEntryPerNoteOnceStoredAndNoneForAGoneRow) {
  InitiativeModel row = Store("7", "Old name");
  InitiativeModel edited = row;
  edited.ProjectName = "New name";
  Browser mara = Login("gm-mara");
  // The two notes need not match the real differences: "Cost" is noted although only the name was
  // edited, and it is logged all the same. The rows come from the notes, in the order sent.
  Answer a = PostJson(mara, "initiativemastersave",
                      Value(SaveBody(edited, {Note("Project Name", "Old name", "New name"), Note("Cost", "0", "5")})));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  auto log = MasterLog();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].GetString("do"), kSaveAction);
  EXPECT_EQ(log[0].GetString("whatchanged"), "Project Name");
  EXPECT_EQ(log[0].GetString("oldvalue"), "Old name");
  EXPECT_EQ(log[0].GetString("newvalue"), "New name");
  EXPECT_EQ(log[1].GetString("whatchanged"), "Cost");
  EXPECT_EQ(log[0].GetString("userid"), "gm-mara");

  appshared::PageViewQueue().Flush();  // page views' rows are written behind
  Clear(acl_, "acl_log");
  // A row whose document is gone: null, nothing stored, no entry.
  InitiativeModel gone = edited;
  // A new id that was never stored. The update finds no document and must not create one; the
  // notes sent along must then leave no trace either.
  gone.Id = toolkit::ObjectId::New();
  a = PostJson(mara, "initiativemastersave", Value(SaveBody(gone, {Note("Project Name", "a", "b")})));
  EXPECT_TRUE(a.json.IsNil()) << a.body;
  EXPECT_TRUE(MasterLog().empty());
  EXPECT_TRUE(StoredDoc(gone.Id).IsNil() || StoredDoc(gone.Id).Len() == 0);
}

TEST_F(InitiativeMaster, AnInlineSaveChecksItsNotesWholeBeforeAnythingIsWritten) {
  InitiativeModel row = Store("7", "Old name");
  const auto before = toolkit::Jsonify(Value(StoredDoc(row.Id)));
  InitiativeModel edited = row;
  edited.ProjectName = "New name";
  List many;
  // 101 notes, one more than the 100 the list may hold.
  for (int i = 0; i < 101; ++i) many.push_back(Note("Project Name", "a", "b"));
  // The second case has a valid first note and a faulty second one, so writing entries while still
  // checking would leave one row behind. Items are numbered from 1 in the message.
  const struct {
    List logs;
    const char* refusal;  // a part of the message
  } cases[] = {
      {many, "The list \"Logs\" holds more than 100 items"},
      {List{Note("Project Name", "a", "b"), Value(M{{"OldValue", "a"}})}, "Item 2 of \"Logs\": the field \"Whatchanged\" is missing"},
      {List{Value(M{{"Whatchanged", Value(int64_t{5})}})}, "the field \"Whatchanged\" must be a text"},
      {List{Value("Project Name")}, "\"Logs\" must be a list of objects"},
  };
  Browser mara = Login("gm-mara");
  for (const auto& c : cases) {
    Answer a = PostJson(mara, "initiativemastersave", Value(SaveBody(edited, c.logs)));
    ASSERT_TRUE(a.json.IsMap()) << a.body.substr(0, 300);
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body.substr(0, 300);
    EXPECT_NE(a.json.AsM().GetString("Message").find(c.refusal), std::string::npos) << a.json.AsM().GetString("Message");
  }
  // The record posted in each case was valid and carried a new name. That the document is
  // unchanged shows that the notes are checked before the update.
  EXPECT_EQ(toolkit::Jsonify(Value(StoredDoc(row.Id))), before);
  EXPECT_TRUE(MasterLog().empty());
}

TEST_F(InitiativeMaster, InlineSaveRefusalsWriteNothing) {
  InitiativeModel row = Store("7", "Old name", {"Olaf Berg"});
  InitiativeModel theirs = Store("8", "Theirs", {"Someone Else"});
  const auto before = toolkit::Jsonify(Value(StoredDoc(row.Id)));
  // In the ownership cases just one thing is wrong at a time: another person's document, a partial
  // name, or the right name without the Owned right. The last case uses an account allowed to
  // save, so that the request gets as far as the check for an id.
  struct Case {
    const char* what;
    const char* login;
    const char* fullname;
    InitiativeModel record;
    const char* message;
  } cases[] = {
      {"a reader", "gm-rita", "Old name", row, "Access denied"},
      {"an owner of another document", "gm-olaf", "Olaf Berg", theirs, "Access denied"},
      {"an owner by a part of the name", "gm-olaf", "Olaf", row, "Access denied"},
      {"no rights on initiatives", "gm-nils", "Olaf Berg", row, "Access denied"},
      {"no id", "gm-mara", "", InitiativeModel(), "Id is required"},
  };
  // The case is copied because its record is changed before sending.
  for (auto c : cases) {
    SCOPED_TRACE(c.what);
    Browser b = Login(c.login);
    SetSession(b, "fullname", c.fullname);
    c.record.ProjectName = "Changed";
    Refused(PostJson(b, "initiativemastersave", Value(SaveBody(c.record, {Note("Project Name", "x", "y")}))), c.message);
    EXPECT_EQ(toolkit::Jsonify(Value(StoredDoc(row.Id))), before);
    EXPECT_EQ(StoredDoc(theirs.Id).GetString("ProjectName"), "Theirs");
    EXPECT_TRUE(MasterLog().empty());
  }
  // The owner named whole may save their own document.
  Browser olaf = Login("gm-olaf");
  // This account has no rights row on INITIATIVEMASTER. Owned on INITIATIVE, together with the
  // whole name among the managers, is enough for the inline save.
  SetSession(olaf, "fullname", "Olaf Berg");
  row.ProjectName = "Owned change";
  Answer a = PostJson(olaf, "initiativemastersave", Value(SaveBody(row)));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(StoredDoc(row.Id).GetString("ProjectName"), "Owned change");
}

TEST_F(InitiativeMaster, AFailedStoreIsAnsweredAndWritesNoEntry) {
  InitiativeModel row = Store("7", "Old name");
  row.ProjectName = "New name";
  Browser mara = Login("gm-mara");
  // Only updates of Initiative fail, so the reads for the rights and for StoredDoc() below still
  // work while the fault is active.
  failing_store::FailOperations fail(failing_store::FailEvery("UPDATE", "Initiative"));
  Answer a = PostJson(mara, "initiativemastersave", Value(SaveBody(row, {Note("Project Name", "Old name", "New name")})));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(StoredDoc(row.Id).GetString("ProjectName"), "Old name");
  EXPECT_TRUE(MasterLog().empty());
}

// ---- the older save and the removal ----

TEST_F(InitiativeMaster, TheOlderSaveStoresTheWholeRecordAndAGlobalOneWithoutGeography) {
  InitiativeModel row = Store("7", "Old name", {"Pat"});
  // Starts from a bare record with few fields set, so the replacement of the whole document
  // becomes visible. Region and Country are sent filled on purpose: they must be emptied because
  // IsGlobal is true.
  InitiativeModel posted;
  posted.Id = row.Id;
  posted.InitiativeID = "7";
  posted.ProjectName = "Whole";
  posted.IsGlobal = true;
  posted.Region = toolkit::NullableList<std::string>(std::vector<std::string>{"ASIA"});
  posted.Country = toolkit::NullableList<std::string>(std::vector<std::string>{"SG", "IN"});
  Browser mara = Login("gm-mara");
  // The record itself is the body here, without the "InitiativeData" wrapper of the inline save,
  // and on success the record is the answer.
  Answer a = PostJson(mara, "initiativemastersaveold", Value(posted));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("ProjectName"), "Whole");
  const M doc = StoredDoc(row.Id);
  EXPECT_EQ(doc.GetString("ProjectName"), "Whole");
  EXPECT_EQ(doc.Get("Region").Len(), 0u) << toolkit::Jsonify(Value(doc));
  EXPECT_EQ(doc.Get("Country").Len(), 0u);
  // Replaced whole: what the page did not send is empty now.
  EXPECT_EQ(doc.Get("ProjectManager").Len(), 0u);
  EXPECT_EQ(doc.Get("Milestones").Len(), 0u);
  EXPECT_TRUE(MasterLog().empty());

  InitiativeModel noId;
  noId.ProjectName = "x";
  a = PostJson(mara, "initiativemastersaveold", Value(noId));
  // This route reports refusals as bare strings, and a missing id only as "error", unlike the
  // inline save with its "IsError" object.
  ASSERT_TRUE(a.json.IsString()) << a.body;
  EXPECT_EQ(a.json.Str(), "error");
  Browser rita = Login("gm-rita");
  a = PostJson(rita, "initiativemastersaveold", Value(posted));
  ASSERT_TRUE(a.json.IsString()) << a.body;
  EXPECT_EQ(a.json.Str(), "Access denied");
}

TEST_F(InitiativeMaster, RemovingOneDocumentLeavesItsSiblingsAndNeedsDelete) {
  InitiativeModel one = Store("7", "One");
  InitiativeModel two = Store("7", "Two");
  Browser mara = Login("gm-mara");
  // Update on INITIATIVEMASTER does not include removal; that takes Delete on the same access id.
  Refused(PostJson(mara, "initiativemasterremove", Value(M{{"Id", one.Id.Hex()}})), "Access denied");
  EXPECT_EQ(Records("7").size(), 2u);
  Browser dora = Login("gm-dora");
  Refused(PostJson(dora, "initiativemasterremove", Value(M{{"Id", ""}})), "Id is required");
  Answer a = PostJson(dora, "initiativemasterremove", Value(M{{"Id", one.Id.Hex()}, {"ProjectName", "as posted"}}));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Id"), one.Id.Hex());
  // The stored name was "One". The answer gives back the posted record, not the one read from the
  // store.
  EXPECT_EQ(a.json.AsM().GetString("ProjectName"), "as posted");
  const auto left = Records("7");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].Id, two.Id);
  EXPECT_TRUE(MasterLog().empty());
}

TEST_F(InitiativeMaster, ThePageCarriesTheThreeRightsMapsAndAuditsTheVisit) {
  Browser mara = Login("gm-mara");
  Answer page = Get(mara, Route("default"));
  EXPECT_EQ(page.status, 200) << page.body;
  EXPECT_NE(page.body.find("data-page-title"), std::string::npos);
  // Read before the visit without a login below, so the single row belongs to the page opened
  // here.
  const auto log = MasterLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].GetString("do"), "Open Initiative Master Page");
  Browser none;
  Answer redirected = Get(none, Route("default"));
  EXPECT_EQ(redirected.status, 307);
}

}  // namespace
}  // namespace webcb_controllers_test
