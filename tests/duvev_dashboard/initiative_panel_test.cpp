// The dashboard's initiative panel over HTTP: the grid of cards per life-cycle stage (and scorecard
// category), its counts, tasks, categories and owned ids, for readers, owners and users without a right,
// and its failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dalven/query.h"
#include "dashboard_support.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"

namespace duvev_dashboard_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// This id is part of the table names and role ids below, so it has to stay first: constants in one
// file are initialised in the order they are written.
const std::string kPanelApp = "5a1b0000000000000000a9e1";
const std::string kPanelReader = "SS_APP_" + kPanelApp + "_READER";
const std::string kPanelOwner = "SS_APP_" + kPanelApp + "_OWNER";
const std::string kPanelNobody = "SS_APP_" + kPanelApp + "_NOBODY";
const std::string kPanelInitiatives = "tb_" + kPanelApp + "_Initiative";

// The fixture seeds one application whose records all the tests here read, so the expected counts
// belong to the whole seed. One more initiative of type "KeyEnablers" changes card lists,
// summaries and owned ids in several tests at once.
class InitiativePanelTest : public DashboardTest {
 protected:
  // The assertion is fatal only for this helper: after a failed insert the test reports the
  // store's text, but the calling setup goes on with its next record.
  static void Insert(const std::string& table, const M& doc) {
    auto q = app_->NewQuery()->From(table)->Insert();
    auto err = q->Exec(M{{"data", Value(doc)}});
    q->Close();
    ASSERT_FALSE(err) << err.Text();
  }
  // Takes the record by value and completes it. A given InitiativeType is kept, while the ten tags
  // and "_id" are overwritten whatever the caller passed. The fresh "_id" lets two records share
  // one InitiativeID, which the I1 case needs.
  static void Initiative(M doc) {
    if (!doc.Has("InitiativeType")) doc.Set("InitiativeType", "KeyEnablers");
    for (int t = 1; t <= 10; ++t) doc.Set("Tag" + std::to_string(t), false);
    doc.Set("_id", Value(toolkit::ObjectId::New()));
    Insert(kPanelInitiatives, doc);
  }
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // The derived fixture further down calls this setup again, so the flag keeps the records from
    // being inserted twice, which would repeat the fixed category ids 1 and 2. It is set before
    // the inserts, so a seeding that broke off is not tried again.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddApplication(kPanelApp, "Panelled");
    const std::string stages = "tb_" + kPanelApp + "_MasterLifeCycle";
    // The stages are stored as LC2, LC1, LC3 so that the expected order LC1, LC2, LC3 can only
    // come from sorting by "Seq", not from the order of insertion.
    Insert(stages, M{{"Id", "LC2"}, {"Name", "Build"}, {"Seq", 2}});
    Insert(stages, M{{"Id", "LC1"}, {"Name", "Idea"}, {"Seq", 1}});
    Insert(stages, M{{"Id", "LC3"}, {"Name", "Done"}, {"Seq", 3}});
    const std::string categories = "tb_" + kPanelApp + "_2030_BusinessDriverL1";
    // "seq" runs against the ids here: C2 has 1 and C1 has 2, so rows per category must come out
    // as C2, C1. The year in the table name has to match the SCYear that Open sends.
    Insert(categories, M{{"_id", 1}, {"idx", "C1"}, {"name", "Growth"}, {"seq", 2}});
    Insert(categories, M{{"_id", 2}, {"idx", "C2"}, {"name", "Lean"}, {"seq", 1}});
    const std::string drivers = "tb_" + kPanelApp + "_2030_SummaryBusinessDriver";
    // Drivers spell the type "Key Enablers" with a space, initiatives "KeyEnablers" without. Both
    // drivers hang under C1, so only their type can explain why D1 is listed and D2 is not.
    Insert(drivers, M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "D1"}, {"Name", "Faster"}, {"parentid", "C1"},
                      {"Seq", 1}, {"Type", "Key Enablers"}});
    Insert(drivers, M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "D2"}, {"Name", "Elsewhere"},
                      {"parentid", "C1"}, {"Seq", 2}, {"Type", "Other"}});
    // Two records of one initiative and impact in one cell: one card, counted once per state.
    Initiative(M{{"InitiativeID", "I1"}, {"ProjectName", "Alpha"}, {"LifeCycleId", "LC1"}, {"SCCategory", "C1"},
                 {"type", "A"}, {"BusinessImpact", "High"}, {"BusinessImpactCode", 3}, {"SetAsComplete", false}});
    // Differs from the record above only in its name and its completed state. That makes I1 count
    // once as completed and once as remaining, while type and impact still count it once.
    Initiative(M{{"InitiativeID", "I1"}, {"ProjectName", "Alpha again"}, {"LifeCycleId", "LC1"}, {"SCCategory", "C1"},
                 {"type", "A"}, {"BusinessImpact", "High"}, {"BusinessImpactCode", 3}, {"SetAsComplete", true}});
    // The manager id "nancy" starts with the account name "nan" used for the owner. It is there to
    // show that ownership compares whole ids and not beginnings.
    Initiative(M{{"InitiativeID", "I2"}, {"ProjectName", "Beta"}, {"LifeCycleId", "LC2"}, {"SCCategory", "C2"},
                 {"type", "B"}, {"BusinessImpact", "Low"}, {"BusinessImpactCode", 1},
                 {"ProjectManagerID", Value(List{Value("nancy")})}, {"ProjectManager", "Nancy Road"}});
    // A type the payload does not name: shown, not counted.
    Initiative(M{{"InitiativeID", "I3"}, {"ProjectName", "Gamma"}, {"LifeCycleId", "LC2"}, {"SCCategory", "C1"},
                 {"type", "Z"}, {"BusinessImpact", "Medium"}, {"BusinessImpactCode", 2},
                 {"ProjectManagerID", Value(List{Value("NAN")})}, {"TechnologyLead", "Gamma Lead"}});
    // Of another initiative type: never a card, but counted on the first call.
    Initiative(M{{"InitiativeID", "I9"}, {"InitiativeType", "Other"}, {"ProjectName", "Other"}, {"LifeCycleId", "LC1"},
                 {"type", "A"}, {"BusinessImpact", "High"}});
    // The task's fields are lower case, unlike those of the initiatives. Its stage and category
    // put it in the same cell as I1, so the order of initiatives and tasks within a cell can be
    // checked.
    Insert("tb_" + kPanelApp + "_Task", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "Task one"},
                                          {"tasktype", "KeyEnablers"}, {"lifecycleid", "LC1"}, {"sccategory", "C1"}});

    AddRole(kPanelReader, kPanelApp, {});
    AddRights(kPanelReader, "SS_APP_" + kPanelApp + "_INITIATIVE", false, true);
    AddRole(kPanelOwner, kPanelApp, {});
    // The owner's role has just the owned flag, without read, so what such a user sees has to come
    // from ownership alone.
    M owned{{"create", false}, {"read", false}, {"update", false}, {"delete", false}, {"owned", true}};
    M none{{"create", false}, {"read", false}, {"update", false}, {"delete", false}, {"owned", false}};
    const std::string access = "SS_APP_" + kPanelApp + "_INITIATIVE";
    // The owned flag is set at the global level only. The joined fixture below sets it at the
    // country level instead, so between them the tests cover two of the three levels.
    InsertAcl("acl_accessibility", M{{"_id", kPanelOwner + "#" + access}, {"roleid", kPanelOwner}, {"accessid", access},
                                     {"parentid", ""}, {"islandingpage", false}, {"index", int64_t{0}},
                                     {"global", Value(owned)}, {"region", Value(none)}, {"country", Value(none)}});
    AddRole(kPanelNobody, kPanelApp, {});
    AddAccount("panelreader", {kPanelReader});
    // The account is lower case while the Gamma record stores its manager as "NAN", so a match
    // needs a comparison that ignores case.
    AddAccount("nan", {kPanelOwner});
    AddAccount("panelnobody", {kPanelNobody});
  }

  // The filter that shows everything of the year 2030.
  static M Open(M extra = M()) {
    // Both types, all three impacts, both completion states and all ten tags are switched on, so a
    // test only has to name what it narrows. "Task", "FirstCall", "Alignment" and "TopFilter" are
    // left out and must be asked for.
    M body{{"Key", KeyOf(kPanelApp, "overview")}, {"SCYear", 2030}, {"YtdComplete", true}, {"Remaining", true},
           {"Type", Value(M{{"A", true}, {"B", true}})},
           {"Impact", Value(M{{"High", true}, {"Low", true}, {"Medium", true}})}};
    for (int t = 1; t <= 10; ++t) body.Set("Tag" + std::to_string(t), true);
    // The extras go in last so that they win over the defaults, for example "Tag3" false over the
    // loop's true. A nested map is replaced whole, not merged: a "Type" given with only "A" drops
    // "B".
    for (const auto& e : extra.Entries()) body.Set(e.key, e.value);
    return body;
  }
  static Answer Panel(Browser& b, const M& body) {
    return Post(b, "/duv-ev/dashboard/getpaneldata", toolkit::Jsonify(Value(body)));
  }
  // The project names of one cell's cards, tasks marked "task:".
  static std::vector<std::string> Cards(const Value& cell) {
    // The cards keep the order of the answer, so comparing the list also checks the sorting and
    // that tasks follow initiatives.
    std::vector<std::string> out;
    for (const auto& c : cell.AsM().Get("Initiatives").Items()) {
      M m = c.AsM();
      out.push_back((m.Get("IsTask").Bool() ? "task:" : "") + m.GetString("ProjectName"));
    }
    return out;
  }
  static std::vector<std::string> Keys(const M& m) {
    std::vector<std::string> keys;
    for (const auto& e : m.Entries()) keys.push_back(e.key);
    return keys;
  }
  static std::string Json(const Value& v) { return toolkit::Jsonify(v); }
  // The stored value of the key as JSON ("missing" when absent).
  static std::string JsonAt(const M& m, const std::string& key) {
    // Find tells an absent key from a stored value, so a comparison with "[]" fails both when the
    // list is null and when the key is gone.
    const Value* v = m.Find(key);
    return v ? toolkit::Jsonify(*v) : "missing";
  }
};

TEST_F(InitiativePanelTest, OneRowOfStagesWithCardsCountsAndTasks) {
  Browser b = Login("panelreader");
  Answer a = Panel(b, Open(M{{"Task", true}, {"FirstCall", true}, {"TopFilter", Value(M{{"x", 1}})}}));
  ASSERT_EQ(a.status, 200) << a.body;
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  M res = a.json.AsM();
  // The eight keys (the JSON reader gives them sorted).
  EXPECT_EQ(Keys(res), (std::vector<std::string>{"LifecycleList", "OwnedInitiative", "ScorecardList", "Sources", "Summary",
                                                 "Summary_All", "TaskList", "TopFilter"}));
  const List& rows = res.Get("Sources").Items();
  // Without "Alignment" the grid has a single row with the id "All", and its cells are the
  // life-cycle stages.
  ASSERT_EQ(rows.size(), 1u) << a.body;
  EXPECT_EQ(rows[0].AsM().GetString("Id"), "All");
  const List& cells = rows[0].AsM().Get("Sources").Items();
  ASSERT_EQ(cells.size(), 3u);
  std::vector<std::string> ids, idx, names;
  for (const auto& c : cells) {
    ids.push_back(c.AsM().GetString("Id"));
    idx.push_back(c.AsM().GetString("Idx"));
    names.push_back(c.AsM().GetString("Name"));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"LC1", "LC2", "LC3"}));
  EXPECT_EQ(idx, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(names, (std::vector<std::string>{"Idea", "Build", "Done"}));
  // One card for the two records of I1, the task after the initiatives; highest impact code first.
  EXPECT_EQ(Cards(cells[0]), (std::vector<std::string>{"Alpha", "task:Task one"}));
  // Gamma has impact code 2 and Beta 1, so Gamma leads although it was stored later. Gamma is also
  // of type "Z", which the payload does not name, and still gets its card.
  EXPECT_EQ(Cards(cells[1]), (std::vector<std::string>{"Gamma", "Beta"}));
  EXPECT_EQ(JsonAt(cells[2].AsM(), "Initiatives"), "[]");
  // The raw text is searched as well as the parsed value, so that an empty cell is known to be
  // sent as a list and not as null.
  EXPECT_NE(a.body.find("\"Initiatives\":[]"), std::string::npos) << a.body;
  M task = cells[0].AsM().Get("Initiatives").Items()[1].AsM();
  // The seeded task has no such field, so "Primary" is filled in by the panel.
  EXPECT_EQ(task.GetString("BusinessDriverImpact"), "Primary");
  EXPECT_FALSE(cells[0].AsM().Get("Initiatives").Items()[0].AsM().Get("IsTask").Bool());

  M summary = res.Get("Summary").AsM();
  // Only the second record of I1 has SetAsComplete true, hence 1. The 3 remaining are I1 by its
  // first record, I2 and I3; the last two have no such field at all and count as open.
  EXPECT_EQ(summary.GetInt("ytd_data"), 1);
  EXPECT_EQ(summary.GetInt("remaining_data"), 3);  // I1 counts as open and as completed
  // "A" is 1 because the two records of I1 count as one initiative. I3's type "Z" gets no key of
  // its own.
  EXPECT_EQ(Json(summary.Get("type_data")), R"({"A":1,"B":1})");
  // "Medium" is I3, so a type outside the payload is missing from the type counts only. In the
  // count over all initiative types below, I9 joins I1 and raises "High" to 2.
  EXPECT_EQ(Json(summary.Get("impact_data")), R"({"High":1,"Low":1,"Medium":1})");
  // The first call counts every initiative type too.
  EXPECT_EQ(Json(res.Get("Summary_All")), R"({"impact_data":{"High":2,"Low":1,"Medium":1}})");
  EXPECT_EQ(res.Get("TaskList").Len(), 1u);
  // The 4 are records, not initiatives: two of I1, then I2 and I3. I9 is left out because of its
  // initiative type.
  EXPECT_EQ(res.Get("OwnedInitiative").Len(), 4u);  // no owned right: everything of queryOwned
  EXPECT_EQ(Json(res.Get("TopFilter")), R"({"x":1})");
  EXPECT_EQ(res.Get("LifecycleList").Len(), 3u);
  EXPECT_EQ(res.Get("ScorecardList").Len(), 2u);

  // Not the first call: zeros; no TopFilter: null.
  Answer later = Panel(b, Open(M{{"Task", true}}));
  M l = later.json.AsM();
  EXPECT_EQ(Json(l.Get("Summary_All")), R"({"impact_data":{"High":0,"Low":0,"Medium":0}})");
  EXPECT_NE(later.body.find("\"TopFilter\":null"), std::string::npos) << later.body;

  // Tasks only with Task and every tag; a colour choice gives none.
  for (const M& extra : {M{{"Task", false}}, M{{"Task", true}, {"Tag3", false}},
                         M{{"Task", true}, {"DisplayColor", Value(List{Value("red")})}}}) {
    Answer t = Panel(b, Open(extra));
    EXPECT_EQ(JsonAt(t.json.AsM(), "TaskList"), "[]") << Json(Value(extra));
    // The task list and the cards are separate parts of the answer, so the text is searched too: a
    // task must not linger in some cell once the list is empty.
    EXPECT_EQ(t.body.find("\"IsTask\":true"), std::string::npos) << Json(Value(extra));
  }
  // A type left out leaves the grid and keeps its count key at 0.
  Answer typed = Panel(b, Open(M{{"Type", Value(M{{"A", false}, {"B", true}})}}));
  M t = typed.json.AsM();
  // I1 is the only initiative in LC1 and is of type "A", so switching "A" off empties the cell.
  // The task is absent because this request does not ask for tasks.
  EXPECT_EQ(Cards(t.Get("Sources").Items()[0].AsM().Get("Sources").Items()[0]), std::vector<std::string>{});
  EXPECT_EQ(Json(t.Get("Summary").AsM().Get("type_data")), R"({"A":0,"B":1})");
}

TEST_F(InitiativePanelTest, RowsPerScorecardCategory) {
  Browser b = Login("panelreader");
  Answer a = Panel(b, Open(M{{"Alignment", true}, {"Task", true}}));
  M res = a.json.AsM();
  const List& rows = res.Get("Sources").Items();
  ASSERT_EQ(rows.size(), 2u) << a.body;
  EXPECT_EQ(rows[0].AsM().GetString("Id"), "C2");  // categories in "seq" order
  EXPECT_EQ(rows[1].AsM().GetString("Id"), "C1");
  const List& lean = rows[0].AsM().Get("Sources").Items();
  const List& growth = rows[1].AsM().Get("Sources").Items();
  // The cell index is still the stage, so lean[1] is C2 in LC2 and growth[0] is C1 in LC1. The
  // "All" cell of LC2, Gamma and Beta, is split here between the two rows.
  EXPECT_EQ(Cards(lean[1]), std::vector<std::string>{"Beta"});
  EXPECT_EQ(Cards(growth[0]), (std::vector<std::string>{"Alpha", "task:Task one"}));
  EXPECT_EQ(Cards(growth[1]), std::vector<std::string>{"Gamma"});
  const List& list = res.Get("ScorecardList").Items();
  ASSERT_EQ(list.size(), 2u);
  M c2 = list[0].AsM(), c1 = list[1].AsM();
  EXPECT_EQ(c2.GetString("Idx"), "C2");
  EXPECT_EQ(c2.GetString("Name"), "Lean");
  // A category without drivers must still have the list, empty, and not drop the key.
  EXPECT_EQ(JsonAt(c2, "BusinessDriverList"), "[]");
  ASSERT_EQ(c1.Get("BusinessDriverList").Len(), 1u);  // the key enablers' drivers only
  EXPECT_EQ(c1.Get("BusinessDriverList").Items()[0].AsM().GetString("Name"), "Faster");

  // A year without categories: no rows, no categories, the counts still there.
  Answer empty = Panel(b, Open(M{{"Alignment", true}, {"SCYear", 2031}}));
  M e = empty.json.AsM();
  EXPECT_EQ(JsonAt(e, "Sources"), "[]") << empty.body;
  EXPECT_EQ(JsonAt(e, "ScorecardList"), "[]");
  // The same 3 as with the year 2030: the counts do not depend on the categories having been
  // found.
  EXPECT_EQ(e.Get("Summary").AsM().GetInt("remaining_data"), 3);
}

TEST_F(InitiativePanelTest, OwnersAndUsersWithoutARight) {
  // "nan" owns what "NAN" manages, not what "nancy" manages.
  Browser nan = Login("nan");
  // The name is stored with spaces around it on purpose. Gamma's TechnologyLead holds it without
  // them, and Gamma's id is expected in the owned list all the same.
  SetSession(nan, "fullname", "  Gamma Lead ");
  Answer a = Panel(nan, Open());
  M res = a.json.AsM();
  const List& cells = res.Get("Sources").Items()[0].AsM().Get("Sources").Items();
  EXPECT_EQ(Cards(cells[0]), std::vector<std::string>{}) << a.body;
  EXPECT_EQ(Cards(cells[1]), std::vector<std::string>{"Gamma"});
  ASSERT_EQ(res.Get("OwnedInitiative").Len(), 1u);
  const std::string owned = res.Get("OwnedInitiative").Items()[0].Str();
  // Owned entries are the ids found in a card's "Id", which is how the list can be matched with
  // the grid.
  EXPECT_EQ(owned, cells[1].AsM().Get("Initiatives").Items()[0].AsM().GetString("Id"));

  // Without a full name the owned list is empty.
  Browser unnamed = Login("nan");
  Answer u = Panel(unnamed, Open());
  EXPECT_EQ(JsonAt(u.json.AsM(), "OwnedInitiative"), "[]") << u.body;

  // Neither read nor owned: the shape with empty cells.
  Browser nobody = Login("panelnobody");
  // "FirstCall" is sent although the user has no right, to show that the totals over all
  // initiative types stay at zero for such a user as well.
  Answer n = Panel(nobody, Open(M{{"FirstCall", true}}));
  M nr = n.json.AsM();
  const List& row = nr.Get("Sources").Items();
  ASSERT_EQ(row.size(), 1u) << n.body;
  for (const auto& c : row[0].AsM().Get("Sources").Items()) EXPECT_EQ(Cards(c), std::vector<std::string>{});
  EXPECT_EQ(Json(nr.Get("OwnedInitiative")), "[]");
  EXPECT_EQ(Json(nr.Get("Summary_All")), R"({"impact_data":{"High":0,"Low":0,"Medium":0}})");
}

TEST_F(InitiativePanelTest, BadInputAndFailures) {
  Browser b = Login("panelreader");
  // The application key normally travels inside the body. A body that cannot be parsed cannot
  // supply it, so that request gives it in the address.
  const std::string key = "?key=" + QueryKey(kPanelApp, "overview");
  // A flag that is no boolean: the guard's empty answer, before any read (every read would fail).
  {
    // The failure lasts as long as this object, so the braces matter: the later parts of the test
    // need the store to answer again.
    failing_store::FailOperations fail(failing_store::FailEvery("READ", "ss_application"));
    Answer a = Panel(b, Open(M{{"Type", Value(M{{"A", "yes"}})}}));
    EXPECT_TRUE(a.json.IsNil()) << a.body;
    EXPECT_EQ(a.body.find("injected"), std::string::npos) << a.body;
  }
  // A body that is not JSON: the decoder's text.
  Answer notJson = Post(b, "/duv-ev/dashboard/getpaneldata" + key, "{not json");
  ASSERT_TRUE(notJson.json.IsMap()) << notJson.body;
  EXPECT_TRUE(notJson.json.AsM().Get("IsError").Bool());
  EXPECT_FALSE(notJson.json.AsM().GetString("Message").empty());
  // A blank five-shift choice of an application without a record, and a blank choice over an empty
  // master table: answered, never a store error.
  {
    // This application gets a role, rights and an account, but neither an application record nor
    // tables of its own.
    const std::string ghost = "5a1b0000000000000000a9e2";
    AddRole("SS_APP_" + ghost + "_READER", ghost, {});
    AddRights("SS_APP_" + ghost + "_READER", "SS_APP_" + ghost + "_INITIATIVE", false, true);
    AddAccount("ghostreader", {"SS_APP_" + ghost + "_READER"});
    Browser g = Login("ghostreader");
    M body = Open(M{{"FiveShifts", Value(List{Value("")})}, {"Segment", Value(List{Value("")})}});
    // Set after Open, which has already written the key of the seeded application.
    body.Set("Key", KeyOf(ghost, "overview"));
    Answer a = Panel(g, body);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_FALSE(a.json.AsM().Has("IsError")) << a.body;
    EXPECT_EQ(Keys(a.json.AsM()).size(), 8u);
  }
  // The empty segment table with the blank choice selects every initiative.
  {
    Answer a = Panel(b, Open(M{{"Segment", Value(List{Value("")})}}));
    EXPECT_EQ(a.json.AsM().Get("Summary").AsM().GetInt("remaining_data"), 3) << a.body;
  }
  // A failing read answers the failure alone.
  for (const std::string& table : {kPanelInitiatives, "tb_" + kPanelApp + "_MasterLifeCycle",
                                  "tb_" + kPanelApp + "_2030_SummaryBusinessDriver"}) {
    // Created inside the loop so that one table fails at a time and each read is shown to end the
    // request by itself. The driver table is read even though "Alignment" is not sent.
    failing_store::FailOperations fail(failing_store::FailEvery("READ", table));
    Answer a = Panel(b, Open());
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    M r = a.json.AsM();
    EXPECT_TRUE(r.Get("IsError").Bool()) << table << ": " << a.body;
    EXPECT_EQ(r.GetString("Message"), "injected failure");
    // The rows must be absent, not merely empty, so a failed read cannot be taken for a grid
    // without cards.
    EXPECT_FALSE(r.Has("Sources"));
  }
}

}  // namespace
}  // namespace duvev_dashboard_test

namespace duvev_dashboard_test {
namespace {

// A separate application id gives this fixture its own tables, so its records do not disturb the
// counts of the tests above.
const std::string kJoinApp = "5a1b0000000000000000a9e3";
const std::string kJoinTable = "tb_" + kJoinApp + "_Initiative";

// The joined panel: generated initiatives in or out, its assembly and its owner condition.
class JoinedPanelTest : public InitiativePanelTest {
 protected:
  // The base setup runs first, since it prepares the server and the shared helpers. Its flag
  // guards only its own records, so this fixture needs a second one.
  static void SetUpTestSuite() {
    InitiativePanelTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddApplication(kJoinApp, "Joined");
    Insert("tb_" + kJoinApp + "_MasterLifeCycle", M{{"Id", "L1"}, {"Name", "Only"}, {"Seq", 1}});
    Insert("tb_" + kJoinApp + "_2030_BusinessDriverL1", M{{"_id", 1}, {"idx", "C1"}, {"name", "Growth"}, {"seq", 1}});
    // Places every record in the single cell of stage L1 and category C1, so the tests look at how
    // records are merged and not at where they land. The other helper cannot serve here, as it
    // writes to the first application's table.
    auto add = [](M doc) {
      doc.Set("InitiativeType", "KeyEnablers");
      doc.Set("LifeCycleId", "L1");
      doc.Set("SCCategory", "C1");
      doc.Set("_id", Value(toolkit::ObjectId::New()));
      for (int t = 1; t <= 10; ++t) doc.Set("Tag" + std::to_string(t), false);
      Insert(kJoinTable, doc);
    };
    // One id, cell and impact: the higher impact code stands. One id with two impacts: both stand.
    add(M{{"InitiativeID", "J1"}, {"ProjectName", "Alpha low"}, {"BusinessImpact", "High"}, {"BusinessImpactCode", 1},
          {"type", "A"}});
    // Stored after the record with code 1 and expected to replace it. Both have the same impact,
    // so the code alone decides.
    add(M{{"InitiativeID", "J1"}, {"ProjectName", "Beta high"}, {"BusinessImpact", "High"}, {"BusinessImpactCode", 2},
          {"type", "A"}});
    // The manager "janet" begins with the owner's account name "jan", so a match on beginnings
    // would wrongly show these two records to that owner.
    add(M{{"InitiativeID", "J2"}, {"ProjectName", "Two impacts H"}, {"BusinessImpact", "High"}, {"type", "A"},
          {"ProjectManagerID", Value(List{Value("janet")})}});
    add(M{{"InitiativeID", "J2"}, {"ProjectName", "Two impacts L"}, {"BusinessImpact", "Low"}, {"type", "A"},
          {"ProjectManagerID", Value(List{Value("janet")})}});
    // The one record marked as generated, and also the one "jan" owns, through the technology
    // lead's id and in the other case.
    add(M{{"InitiativeID", "G1"}, {"ProjectName", "Generated"}, {"BusinessImpact", "Low"}, {"type", "A"},
          {"created_by", "GENERATEEXCEL"}, {"TechnologyLeadID", Value(List{Value("JAN")})}});
    Insert("tb_" + kJoinApp + "_Task", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "Join task"},
                                         {"tasktype", "KeyEnablers"}, {"lifecycleid", "L1"}, {"sccategory", "C1"}});
    const std::string reader = "SS_APP_" + kJoinApp + "_READER", owner = "SS_APP_" + kJoinApp + "_OWNER",
                      nobody = "SS_APP_" + kJoinApp + "_NOBODY";
    const std::string access = "SS_APP_" + kJoinApp + "_INITIATIVE";
    AddRole(reader, kJoinApp, {});
    AddRights(reader, access, false, true);
    AddRole(owner, kJoinApp, {});
    M owned{{"create", false}, {"read", false}, {"update", false}, {"delete", false}, {"owned", true}};
    M none{{"create", false}, {"read", false}, {"update", false}, {"delete", false}, {"owned", false}};
    // Ownership is granted at the country level only, with nothing at global or region.
    InsertAcl("acl_accessibility", M{{"_id", owner + "#" + access}, {"roleid", owner}, {"accessid", access},
                                     {"parentid", ""}, {"islandingpage", false}, {"index", int64_t{0}},
                                     {"global", Value(none)}, {"region", Value(none)}, {"country", Value(owned)}});
    AddRole(nobody, kJoinApp, {});
    AddAccount("joinreader", {reader});
    AddAccount("jan", {owner});
    AddAccount("joinnobody", {nobody});
  }
  static M Body(M extra = M()) {
    M body = Open(extra);
    // Written after Open, so the joined application's key replaces the default one and also a
    // "Key" passed among the extras.
    body.Set("Key", KeyOf(kJoinApp, "overview"));
    return body;
  }
  static Answer Joined(Browser& b, const M& body) {
    return Post(b, "/duv-ev/dashboard/getpaneldatajoinexcel", toolkit::Jsonify(Value(body)));
  }
  // The fixture has one stage, so the cell is the first of its row. The row only matters when the
  // grid is split by category.
  static std::vector<std::string> Cell(const Answer& a, size_t row = 0) {
    return Cards(a.json.AsM().Get("Sources").Items().at(row).AsM().Get("Sources").Items().at(0));
  }
};

TEST_F(JoinedPanelTest, OriginAndAssembly) {
  Browser b = Login("joinreader");
  Answer all = Joined(b, Body(M{{"Impact", Value(M{{"High", true}, {"Low", true}, {"Medium", true}})}}));
  ASSERT_TRUE(all.json.IsMap()) << all.body;
  EXPECT_EQ(Keys(all.json.AsM()), (std::vector<std::string>{"LifecycleList", "OwnedInitiative", "ScorecardList", "Sources",
                                                           "Summary", "Summary_All", "TaskList", "TopFilter"}));
  // Five records give four cards: the two of J1 merge, the two of J2 stay apart by impact.
  EXPECT_EQ(Cell(all), (std::vector<std::string>{"Beta high", "Generated", "Two impacts H", "Two impacts L"}));
  M summary = all.json.AsM().Get("Summary").AsM();
  // "High" counts J1 and J2, "Low" counts J2 and G1, so J2 appears under both of its impacts.
  EXPECT_EQ(Json(summary.Get("impact_data")), R"({"High":2,"Low":2,"Medium":0})");
  // By type J2 counts once despite its two cards, which gives J1, J2 and G1.
  EXPECT_EQ(Json(summary.Get("type_data")), R"({"A":3,"B":0})");
  EXPECT_EQ(Json(all.json.AsM().Get("Summary_All")), R"({"impact_data":{"High":0,"Low":0,"Medium":0}})");

  // The origin: generated only, or all but the generated ("GENERATE" exactly).
  EXPECT_EQ(Cell(Joined(b, Body(M{{"Founded", "GENERATEEXCEL"}}))), std::vector<std::string>{"Generated"});
  // In lower case the word selects the generated records, just like the longer value; only the
  // exact upper-case form tested next leaves them out.
  EXPECT_EQ(Cell(Joined(b, Body(M{{"Founded", "generate"}}))), std::vector<std::string>{"Generated"});
  EXPECT_EQ(Cell(Joined(b, Body(M{{"Founded", "GENERATE"}}))),
            (std::vector<std::string>{"Beta high", "Two impacts H", "Two impacts L"}));

  // With alignment the task stands in "C1#L1" after its initiatives.
  Answer aligned = Joined(b, Body(M{{"Alignment", true}, {"Task", true}, {"Founded", "GENERATEEXCEL"}}));
  // The task has no origin, yet the choice of generated initiatives does not remove it.
  EXPECT_EQ(Cell(aligned), (std::vector<std::string>{"Generated", "task:Join task"}));
  EXPECT_EQ(JsonAt(aligned.json.AsM().Get("ScorecardList").Items().at(0).AsM(), "BusinessDriverList"), "[]");
}

TEST_F(JoinedPanelTest, OwnersRightsAndFailures) {
  // "jan" owns what "JAN" leads, not what "janet" manages.
  Browser jan = Login("jan");
  Answer a = Joined(jan, Body());
  EXPECT_EQ(Cell(a), std::vector<std::string>{"Generated"}) << a.body;
  // No full name was set in this session, and the owned list still has its entry. The first panel
  // gives an empty list in that situation.
  ASSERT_EQ(a.json.AsM().Get("OwnedInitiative").Len(), 1u) << a.body;
  Browser nobody = Login("joinnobody");
  EXPECT_EQ(Cell(Joined(nobody, Body())), std::vector<std::string>{});

  Browser b = Login("joinreader");
  // A flag that is no boolean, before any read (every read would fail).
  {
    failing_store::FailOperations fail(failing_store::FailEvery("READ", "ss_application"));
    Answer t = Joined(b, Body(M{{"Type", Value(M{{"A", "yes"}})}}));
    // The same bad flag gets a null answer from the first panel, but an error object here.
    ASSERT_TRUE(t.json.IsMap()) << t.body;
    EXPECT_TRUE(t.json.AsM().Get("IsError").Bool());
    EXPECT_EQ(t.json.AsM().GetString("Message").find("injected"), std::string::npos) << t.body;
  }
  Answer notJson = Post(b, "/duv-ev/dashboard/getpaneldatajoinexcel?key=" + QueryKey(kJoinApp, "overview"), "[1,");
  EXPECT_TRUE(notJson.json.IsMap() && notJson.json.AsM().Get("IsError").Bool()) << notJson.body;
  // An empty category master with the blank choice: every initiative.
  EXPECT_EQ(Cell(Joined(b, Body(M{{"InitiativeCategory", Value(List{Value("")})}}))).size(), 4u);
  {
    // Drivers are read for this panel too, even without "Alignment", so their failure has to
    // replace the whole answer.
    failing_store::FailOperations fail(failing_store::FailEvery("READ", "tb_" + kJoinApp + "_2030_SummaryBusinessDriver"));
    Answer f = Joined(b, Body());
    EXPECT_EQ(f.json.AsM().GetString("Message"), "injected failure") << f.body;
    EXPECT_FALSE(f.json.AsM().Has("Sources"));
  }
  // Without a session: the redirect, nothing read.
  Browser stranger;
  {
    // With reads of the initiatives failing, a redirect shows that the session is checked before
    // that table is touched.
    failing_store::FailOperations fail(failing_store::FailEvery("READ", kJoinTable));
    Answer r = Joined(stranger, Body());
    EXPECT_EQ(r.status, 307);
    EXPECT_EQ(r.location, "/duv-ev/acluser/default");
  }
}

}  // namespace
}  // namespace duvev_dashboard_test
