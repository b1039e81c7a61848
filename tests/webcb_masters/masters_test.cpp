// web-cb's masters over HTTP on the web-cb test fixture, the records read back from the embedded store:
// scorecard categories, the scorecard parent list, business drivers, shared agenda items, life cycles,
// regions and the country and region lists, the rights of their writes and their session check.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/masters.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "webcb_controllers/fixture.h"

namespace webcb_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Posts to the master routes as a user who may write or one who may only read, then compares the
// answers with documents read directly from the store. PostJson and PostRaw send a body, Ok and
// Failed judge the common answer form, and routes with bare answers are compared by their exact
// text. Records are mostly seeded past the routes with Insert, Category and Driver. RawAll taken
// before and after a request shows that a refused one changed nothing. The two accounts and their
// rights are made once per process, and six master tables are emptied before each test.
class MastersTest : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool once = false;
    if (once) return;
    once = true;
    // "mara" may write every master; "rita" may read them all and write none.
    AddAccount("mara", {"CB_MASTERS"});
    AddAccount("rita", {"CB_READER"});
    // Each of the three access ids gets one row per role, so six rights rows are stored in all.
    for (const char* access : {"SCORECARD", "APPCONFIG", "SHAREDAGENDA"}) {
      webcb::AccessibilityModel all;
      all.ID = toolkit::ObjectId::New();
      all.RoleID = "CB_MASTERS";
      all.AccessID = access;
      all.AllowStatus = true;
      all.Global.Read = all.Global.Create = all.Global.Update = all.Global.Delete = true;
      ASSERT_FALSE(base_->AclCtx->Save(all));
      // The reader's row starts as a copy of the writer's. It needs its own ID to be a separate
      // row, and Global is reset so that the copied create, update and delete flags do not stay
      // on.
      webcb::AccessibilityModel read = all;
      read.ID = toolkit::ObjectId::New();
      read.RoleID = "CB_READER";
      read.Global = {};
      read.Global.Read = true;
      ASSERT_FALSE(base_->AclCtx->Save(read));
    }
  }

  void SetUp() override {
    ServerTest::SetUp();
    // A test that uses a table outside this list, such as the ones with a year in their name, has
    // to clear it itself.
    for (const char* t : {"BusinessDriverL1", "SummaryBusinessDriver", "MasterBusinessDriver", "SharedAgenda",
                          "MasterLifeCycle", "Region"})
      Clear(t);
  }

  static dalven::ConnectionPtr app() { return base_->Ctx->Connection; }
  static void Clear(const std::string& table) {
    auto q = app()->NewQuery()->From(table)->Delete();
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // after the failure is recorded.
    ASSERT_FALSE(q->Exec());
    q->Close();
  }
  // The document goes in under its stored key names and passes no route, so a test can seed stale
  // names, missing fields or repeated countries that it wants a route to deal with.
  static void Insert(const std::string& table, const M& doc) {
    auto q = app()->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  // Every stored document of the table as JSON text, in id order.
  static std::string RawAll(const std::string& table) {
    // The fixed id order makes two snapshots of unchanged documents give the same text, so a plain
    // string comparison catches a changed field as well as an added or removed row.
    auto [rows, err] = appshared::ReadAll(app(), table, {}, {"_id"});
    EXPECT_FALSE(err);
    toolkit::List list;
    for (auto& r : rows) list.push_back(Value(r));
    return toolkit::Jsonify(Value(list));
  }
  static std::vector<M> Rows(const std::string& table, const std::vector<std::string>& order = {"_id"}) {
    auto [rows, err] = appshared::ReadAll(app(), table, {}, order);
    EXPECT_FALSE(err);
    return rows;
  }
  // The answer with the line end the JSON writer closes its text with taken off the body.
  static Answer PostRaw(Browser& b, const std::string& target, const std::string& body) {
    Answer a = Post(b, target, body);
    // At most one line end is taken off and a.json is left alone. Bare answers such as null, {}
    // and an empty JSON string can then be matched exactly.
    if (!a.body.empty() && a.body.back() == '\n') a.body.pop_back();
    return a;
  }
  static Answer PostJson(Browser& b, const std::string& target, const M& body) {
    return PostRaw(b, target, toolkit::Jsonify(Value(body)));
  }
  // The Data of a successful ResultInfo.
  static Value Ok(const Answer& a, const std::string& what) {
    EXPECT_EQ(a.status, 200) << what << ": " << a.body;
    EXPECT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    // EXPECT does not stop the helper, so an answer that is not a map has to leave here before
    // AsM. The caller then gets a nil Value, which Maps turns into an empty vector.
    if (!a.json.IsMap()) return Value();
    const M m = a.json.AsM();
    EXPECT_FALSE(m.Get("IsError").Bool()) << what << ": " << a.body;
    return m.Get("Data");
  }
  static void Failed(const Answer& a, const std::string& text, const std::string& what) {
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    const M m = a.json.AsM();
    EXPECT_TRUE(m.Get("IsError").Bool()) << what << ": " << a.body;
    // The text only has to occur somewhere in the message, so callers pass the telling part of it.
    EXPECT_NE(m.GetString("Message").find(text), std::string::npos) << what << ": " << a.body;
  }
  static std::vector<M> Maps(const Value& list) {
    std::vector<M> out;
    // Anything that is not a list gives an empty vector, so a size of 0 does not tell an empty
    // list from null. A test that cares must check IsList on the value first.
    if (list.IsList())
      for (const Value& v : list.Items()) out.push_back(v.AsM());
    return out;
  }
  static void Category(int id, const std::string& idx, const std::string& name) {
    // The id is stored as an integer and also serves as the position. The single business metric
    // is there so that a save can be shown to leave it in place.
    Insert("BusinessDriverL1", M{{"_id", Value(id)}, {"idx", idx}, {"name", name}, {"description", "about " + name},
                                 {"seq", Value(id)}, {"businessmetric", Value(toolkit::List{Value(M{{"id", "BM1"}})})}});
  }
  static void Driver(const std::string& parentID, const std::string& parentName, const std::string& code,
                     const std::string& name) {
    // Each call makes a new _id, so the same code and parent can be stored twice, which the
    // grouping and first-match tests rely on. The driver's code sits under "Id", apart from the
    // record's _id.
    Insert("SummaryBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", code}, {"Name", name},
                                      {"parentid", parentID}, {"parentname", parentName}});
  }
};

// ---- scorecard categories ----

TEST_F(MastersTest, TheCategoryPageGetsAnEmptyPrivilegeAndShowsTheSaveFormOnlyWithTheRight) {
  for (const char* login : {"mara", "rita"}) {
    Browser b = Login(login);
    Answer page = Get(b, "/web-cb/m/scorecard");
    ASSERT_EQ(page.status, 200) << login << ": " << page.body;
    EXPECT_NE(page.body.find("data-page-title=\"Scorecard categories\""), std::string::npos) << login;
    // The six flags false, the three texts empty.
    for (const char* flag : {"view", "create", "edit", "delete", "approve", "process"})
      EXPECT_NE(page.body.find(std::string("data-previlege-") + flag + "=\"false\""), std::string::npos) << flag;
    for (const char* text : {"menuid", "menuname", "username"})
      EXPECT_NE(page.body.find(std::string("data-previlege-") + text + "=\"\""), std::string::npos) << text;
    // The privilege attributes above are false for both users, even for mara, who holds all the
    // rights. The form therefore has to follow the stored rights and not those flags.
    const bool form = page.body.find("id=\"category-form\"") != std::string::npos;
    EXPECT_EQ(form, std::string(login) == "mara") << login;
  }
}

TEST_F(MastersTest, CategoryReadsAnswerTheListAndTheFirstCategoryAndAFailedReadAsAFailure) {
  Browser b = Login("mara");
  EXPECT_EQ(Maps(Ok(PostJson(b, "/web-cb/m/getscorecard", M()), "no TBD1")).size(), 0u);
  Category(1, "TBD2", "Growth");
  // "TBD1" gets the larger id and is inserted second, so a route that simply took the first row or
  // the lowest id would answer "Growth" and fail.
  Category(2, "TBD1", "Financial");
  auto first = Maps(Ok(PostJson(b, "/web-cb/m/getscorecard", M()), "TBD1"));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].GetString("Name"), "Financial");
  EXPECT_EQ(first[0].GetInt("Id"), 2);
  EXPECT_EQ(Maps(Ok(PostJson(b, "/web-cb/m/getdatascorecard", M()), "all")).size(), 2u);
  for (const char* route : {"/web-cb/m/getscorecard", "/web-cb/m/getdatascorecard"}) {
    // A failed read must come back as an error. An empty list would look the same as the case with
    // no categories at the top of this test.
    failing_store::FailOperations fail(failing_store::FailEvery("READ", "BusinessDriverL1"));
    Failed(PostJson(b, route, M()), "injected failure", route);
  }
}

TEST_F(MastersTest, ACategorySaveChangesOnlyNameAndDescriptionOfAKnownIntegerId) {
  Category(3, "TBD3", "Risk");
  Browser b = Login("mara");
  const std::string before = RawAll("BusinessDriverL1");
  // An id that is well formed but unknown is answered with a bare null, while an id that is no
  // whole number is a failure with a message. Both must leave the table exactly as it was.
  struct Case {
    const char* what;
    const char* id;
    bool failure;  // else null
    const char* message;
  };
  const Case refused[] = {
      {"an unknown id", "99", false, ""},
      {"a text id", "three", true, "ScoreCardId \"three\" is not a whole number"},
      {"a decimal id", "3.5", true, "is not a whole number"},
  };
  for (const Case& c : refused) {
    Answer a = PostJson(b, "/web-cb/m/savescorecard", M{{"ScoreCardId", c.id}, {"Name", "X"}, {"Description", "Y"}});
    if (c.failure) {
      Failed(a, c.message, c.what);
    } else {
      EXPECT_EQ(a.body, "null") << c.what;
    }
    EXPECT_EQ(RawAll("BusinessDriverL1"), before) << c.what;
  }

  // The key is posted in lower case here and still has to be recognised, and the text "3" has to
  // find the integer id 3. The blank description is a real value that overwrites "about Risk".
  Ok(PostJson(b, "/web-cb/m/savescorecard", M{{"scorecardid", "3"}, {"Name", "Risk and control"}, {"Description", ""}}),
     "save");
  auto rows = Rows("BusinessDriverL1");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("name"), "Risk and control");
  // Has tells a description stored as empty text from one that was dropped from the document.
  EXPECT_TRUE(rows[0].Has("description"));
  EXPECT_EQ(rows[0].GetString("description"), "");
  EXPECT_EQ(rows[0].GetString("idx"), "TBD3");
  EXPECT_EQ(rows[0].GetInt("seq"), 3);
  EXPECT_EQ(Maps(rows[0].Get("businessmetric")).size(), 1u) << "the key metrics stay";
}

TEST_F(MastersTest, NewCategoriesGetDistinctIdsAboveTheLargestAndReplaceNothing) {
  Category(7, "TBD1", "Financial");
  const std::string kept = toolkit::Jsonify(Value(Rows("BusinessDriverL1")[0]));
  Browser b = Login("mara");
  for (const char* name : {"Client", "People"})
    Ok(PostJson(b, "/web-cb/m/savescorecard", M{{"ScoreCardId", ""}, {"Name", name}, {"Description", "new"}}), name);
  auto rows = Rows("BusinessDriverL1");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(toolkit::Jsonify(Value(rows[0])), kept);
  // The largest stored id is 7, so the two new categories get 7 + 1 = 8 and then 8 + 1 = 9.
  EXPECT_EQ(rows[1].GetInt("_id"), 8);
  EXPECT_EQ(rows[1].GetString("name"), "Client");
  EXPECT_EQ(rows[2].GetInt("_id"), 9);
  EXPECT_EQ(rows[2].GetString("name"), "People");

  // The insert never replaces: a taken id makes the save try the next one once, then fail.
  Clear("BusinessDriverL1");
  {
    failing_store::FailOperations fail(failing_store::FailEvery("INSERT", "BusinessDriverL1"));
    Failed(PostJson(b, "/web-cb/m/savescorecard", M{{"Name", "Lost"}}), "injected failure", "every insert fails");
  }
  EXPECT_TRUE(Rows("BusinessDriverL1").empty());
  {
    // Only the first insert fails, so the save succeeds on its second attempt. With every insert
    // failing, as above, it gives up and reports the error.
    failing_store::FailOperations fail(failing_store::FailNth("INSERT", "BusinessDriverL1", 1));
    Ok(PostJson(b, "/web-cb/m/savescorecard", M{{"Name", "Second try"}}), "the first insert fails");
  }
  ASSERT_EQ(Rows("BusinessDriverL1").size(), 1u);
  EXPECT_EQ(Rows("BusinessDriverL1")[0].GetInt("_id"), 1) << "never 0";
}

// A category made on the page gets its code and the last position; a driver filed under it for a year
// places it in that year's categories (where the key-metric form finds it) with the driver under it in
// the year's summary drivers, so the year's mapping finds it; the driver is a scorecard parent's driver
// for the shared agenda, so an agenda item saves.
TEST_F(MastersTest, ADriverFiledUnderANewCategoryPlacesItInTheYearAndMakesAnAgendaItemPossible) {
  const std::string year = "cb_2031_BusinessDriverL1", yearDrivers = "cb_2031_SummaryBusinessDriver";
  // The year tables are not in the list that SetUp empties. They are cleared at the start as well
  // as at the end because a failed ASSERT skips the end of the test.
  Clear(year);
  Clear(yearDrivers);
  Category(2, "SC2", "Serve clients");
  // The year's copy has position 7 while the master's has 2. The new category must therefore get 2
  // + 1 = 3 in the master and 7 + 1 = 8 in the year, which shows that each table is counted on its
  // own.
  Insert(year, M{{"_id", Value(2)}, {"idx", "SC2"}, {"name", "Serve clients"}, {"seq", Value(7)}});
  Browser b = Login("mara");
  Ok(PostJson(b, "/web-cb/m/savescorecard", M{{"ScoreCardId", ""}, {"Name", "Sustainable finance"}, {"Description", "green"}}), "new");
  auto master = Rows("BusinessDriverL1");
  ASSERT_EQ(master.size(), 2u);
  EXPECT_EQ(master[1].GetInt("_id"), 3);
  EXPECT_EQ(master[1].GetString("idx"), "SC3");
  EXPECT_EQ(master[1].GetInt("seq"), 3) << "after the master's last";
  EXPECT_EQ(master[1].GetString("updatedby"), "mara");

  // A driver with an unknown parent or a year that is none is refused with its reason; nothing is written.
  struct Refusal {
    M body;
    const char* answer;
  };
  // This route answers with a bare JSON string holding the reason, so the expected text includes
  // its quotes and escapes. The second case uses the existing parent SC3, which leaves the year 31
  // as the only ground for refusal.
  const Refusal refusals[] = {
      {M{{"BusinessDriverId", "BD9"}, {"Name", "X"}, {"ParentId", "SC77"}},
       "\"No scorecard category has the code \\\"SC77\\\": the business driver was not saved.\""},
      {M{{"BusinessDriverId", "BD9"}, {"Name", "X"}, {"ParentId", "SC3"}, {"SCYear", Value(31)}},
       "\"SCYear 31 is not a scorecard year: the business driver was not saved.\""}};
  for (const Refusal& r : refusals) EXPECT_EQ(PostJson(b, "/web-cb/m/savebusinessdriver", r.body).body, r.answer);
  EXPECT_TRUE(Rows("MasterBusinessDriver").empty());
  EXPECT_TRUE(Rows("SummaryBusinessDriver").empty());
  EXPECT_TRUE(Rows(yearDrivers).empty());
  EXPECT_EQ(Rows(year).size(), 1u);

  // An empty JSON string means that the driver was saved. The category's name is not posted, so
  // the parentname checked below must have been looked up from the code SC3.
  EXPECT_EQ(PostJson(b, "/web-cb/m/savebusinessdriver", M{{"Id", ""}, {"BusinessDriverId", "BD4"}, {"Name", "Green lending"},
                                                          {"Seq", Value(4)}, {"ParentId", "SC3"}, {"SCYear", Value(2031)}})
                .body,
            "\"\"");
  for (const std::string& table : {std::string("SummaryBusinessDriver"), yearDrivers}) {
    auto filed = Rows(table);
    ASSERT_EQ(filed.size(), 1u) << table;
    EXPECT_EQ(filed[0].GetString("Id"), "BD4") << table;
    EXPECT_EQ(filed[0].GetString("Name"), "Green lending") << table;
    EXPECT_EQ(filed[0].GetString("parentid"), "SC3") << table;
    EXPECT_EQ(filed[0].GetString("parentname"), "Sustainable finance") << table;
  }
  auto placed = Rows(year);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[1].GetInt("_id"), 3);
  EXPECT_EQ(placed[1].GetString("idx"), "SC3");
  EXPECT_EQ(placed[1].GetString("name"), "Sustainable finance");
  EXPECT_EQ(placed[1].GetInt("seq"), 8) << "after the year's last";

  // A changed code moves the same entries; the year keeps its one copy of the category.
  const std::string driverId = Rows("MasterBusinessDriver")[0].Get("_id").AsObjectId().Hex();
  EXPECT_EQ(PostJson(b, "/web-cb/m/savebusinessdriver", M{{"Id", driverId}, {"BusinessDriverId", "BD40"}, {"Name", "Green lending"},
                                                          {"ParentId", "SC3"}, {"SCYear", Value(2031)}})
                .body,
            "\"\"");
  for (const std::string& table : {std::string("SummaryBusinessDriver"), yearDrivers}) {
    // One row in each table means that the BD4 entry was changed into BD40. Filing the new code
    // beside the old one would leave two.
    ASSERT_EQ(Rows(table).size(), 1u) << table;
    EXPECT_EQ(Rows(table)[0].GetString("Id"), "BD40") << table;
  }
  EXPECT_EQ(Rows(year).size(), 2u);

  auto parents = Maps(Ok(PostJson(b, "/web-cb/m/scorecardlist", M{}), "parents"));
  // SC2 exists as a category but has no driver filed under it, so this list, built from the
  // summary drivers, holds SC3 alone. The driverparents answer below offers both.
  ASSERT_EQ(parents.size(), 1u);
  EXPECT_EQ(parents[0].GetString("Text"), "SC3");
  EXPECT_EQ(parents[0].GetString("Value"), "Sustainable finance");
  auto drivers = Maps(Ok(PostJson(b, "/web-cb/m/businessdriverlist", M{{"ParentId", "SC3"}}), "drivers"));
  ASSERT_EQ(drivers.size(), 1u);
  EXPECT_EQ(drivers[0].GetString("Idx"), "BD40");
  auto offered = Ok(PostJson(b, "/web-cb/m/driverparents", M{}), "offered").AsM();
  EXPECT_EQ(toolkit::Jsonify(offered.Get("Parents")),
            R"([{"Idx":"SC2","Name":"Serve clients"},{"Idx":"SC3","Name":"Sustainable finance"}])");
  EXPECT_EQ(offered.Get("Filed").AsM().Get("BD40").AsM().GetString("ParentId"), "SC3");
  // Only the two codes are posted. Both names checked in the stored item must come from the driver
  // filed above, so this step fails if the filing went wrong.
  Answer item = PostJson(b, "/web-cb/m/sharedagendasave", M{{"Id", ""}, {"Name", "Green pipeline"}, {"SCId", "SC3"}, {"BDId", "BD40"}});
  EXPECT_EQ(item.json.AsM().GetString("Message"), "Save Success") << item.body;
  auto items = Rows("SharedAgenda");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].GetString("scname"), "Sustainable finance");
  EXPECT_EQ(items[0].GetString("businessdrivername"), "Green lending");
  Clear(year);
  Clear(yearDrivers);
}

TEST_F(MastersTest, ACategoryIsNeverRemovedThroughTheMaster) {
  Category(4, "TBD4", "Operations");
  const std::string before = RawAll("BusinessDriverL1");
  Browser b = Login("mara");
  Answer a = PostJson(b, "/web-cb/m/deletescorecard", M{{"ScoreCardId", "4"}});
  // The refusal still carries the category in Data, and an unknown id gets a bare null instead of
  // a failure. The table is the same after both.
  Failed(a, "not removed", "delete");
  EXPECT_EQ(a.json.AsM().Get("Data").AsM().GetString("Name"), "Operations");
  EXPECT_EQ(PostJson(b, "/web-cb/m/deletescorecard", M{{"ScoreCardId", "5"}}).body, "null");
  EXPECT_EQ(RawAll("BusinessDriverL1"), before);
}

TEST_F(MastersTest, TheScorecardParentListGroupsPairsLeavesOutTheFrameworkWithItsBlankAndSortsByCode) {
  struct Parent {
    const char* parentID;
    const char* parentName;
  };
  struct Case {
    const char* what;
    std::vector<Parent> drivers;
    std::vector<std::string> expected;  // "Text=Value"
    bool anyOrder;                      // equal codes come in no fixed order
  };
  // The codes sort as text, so "SC10" comes before "SC5" because '1' is less than '5'. The
  // framework case differs only in one trailing blank: the name with it is dropped and the name
  // without it stays.
  const Case cases[] = {
      {"empty", {}, {}, false},
      {"the framework with its blank is left out",
       {{"SC9", "Financial Framework "}, {"SC8", "Financial Framework"}},
       {"SC8=Financial Framework"},
       false},
      {"one pair twice", {{"SC2", "Client"}, {"SC2", "Client"}}, {"SC2=Client"}, false},
      {"one code, two names", {{"SC3", "People"}, {"SC3", "Staff"}}, {"SC3=People", "SC3=Staff"}, true},
      {"by code in byte order", {{"SC5", "E"}, {"SC1", "A"}, {"SC10", "J"}}, {"SC1=A", "SC10=J", "SC5=E"}, false},
  };
  Browser b = Login("rita");
  int n = 0;
  for (const Case& c : cases) {
    // The cases share one table, so each starts by emptying it. The counter n runs on across the
    // cases and gives every inserted driver its own code.
    Clear("SummaryBusinessDriver");
    for (const Parent& d : c.drivers) Driver(d.parentID, d.parentName, "BD" + std::to_string(++n), "driver");
    Answer a = PostJson(b, "/web-cb/m/scorecardlist", M());
    Value data = Ok(a, c.what);
    // Maps would hide a null answer, so this makes sure that the empty case is answered with an
    // actual empty list.
    ASSERT_TRUE(data.IsList()) << c.what << ": " << a.body;
    std::vector<std::string> got;
    for (const M& e : Maps(data)) got.push_back(e.GetString("Text") + "=" + e.GetString("Value"));
    if (c.anyOrder) {
      EXPECT_EQ(std::set<std::string>(got.begin(), got.end()),
                std::set<std::string>(c.expected.begin(), c.expected.end()))
          << c.what;
    } else {
      EXPECT_EQ(got, c.expected) << c.what;
    }
  }
}

// ---- business drivers ----

TEST_F(MastersTest, TheDriverGridSortsPagesAndCountsAsRequested) {
  // Twelve drivers: Seq 1..12, names "D01".."D12" but for two that share the name "Same".
  for (int i = 1; i <= 12; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "D%02d", i);
    // Seq runs against the insertion order: D01 gets 13 - 1 = 12 and D12 gets 1. A grid that
    // returned rows as stored would fail the default order. The two drivers named "Same", i = 4
    // and i = 9, get Seq 9 and 4.
    Insert("MasterBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "BD" + std::to_string(i)},
                                     {"Name", i == 4 || i == 9 ? std::string("Same") : std::string(name)},
                                     {"Seq", Value(13 - i)}, {"Type", "T"}});
  }
  // The entries are passed as a list of pairs because their order is the precedence of the sort:
  // the second field only decides among rows equal in the first.
  auto sort = [](std::vector<std::pair<std::string, std::string>> entries) {
    toolkit::List l;
    for (auto& [f, d] : entries) l.push_back(Value(M{{"Field", f}, {"Dir", d}}));
    return Value(l);
  };
  struct Case {
    const char* what;
    std::string body;
    std::vector<int> seqs;  // the Seq of the answered rows, in order; empty: only the count is checked
    size_t count;
  };
  // With name descending, "Same" comes before every "D" name, so its rows lead with Seq 4 and 9 in
  // ascending order. D12 down to D01 follow as 1, 2, 3, 5 and so on. Only lower-case "desc"
  // reverses the order. An entry with an unusable field is dropped, and if none is left the grid
  // falls back to Seq. Skipping 10 of 12 leaves 2 rows, and a Take of 0 sets no limit.
  const Case cases[] = {
      {"no sort: by Seq", toolkit::Jsonify(Value(M{{"Sort", Value(toolkit::List{})}})),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 12},
      {"name desc then seq", toolkit::Jsonify(Value(M{{"Sort", sort({{"Name", "desc"}, {"Seq", "asc"}})}})),
       {4, 9, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12}, 12},
      {"DESC is ascending", toolkit::Jsonify(Value(M{{"Sort", sort({{"Seq", "DESC"}})}})),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 12},
      {"skip 10 take 5", toolkit::Jsonify(Value(M{{"Skip", Value(10)}, {"Take", Value(5)}})), {11, 12}, 2},
      {"take 0 from the eleventh", toolkit::Jsonify(Value(M{{"Skip", Value(10)}, {"Take", Value(0)}})), {11, 12}, 2},
      {"not JSON: all by Seq", "this is not JSON", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 12},
      {"$where gives no key", toolkit::Jsonify(Value(M{{"Sort", sort({{"$where", "desc"}, {"Seq", "desc"}})}})),
       {12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}, 12},
      {"no stored key: by Seq", toolkit::Jsonify(Value(M{{"Sort", sort({{"$where", "desc"}, {"seq", "desc"}})}})),
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 12},
  };
  Browser b = Login("rita");
  for (const Case& c : cases) {
    // PostRaw is used because one of the bodies is deliberately not JSON, which PostJson could not
    // send.
    Answer a = PostRaw(b, "/web-cb/m/getbusinessdriverlist", c.body);
    ASSERT_TRUE(a.json.IsMap()) << c.what << ": " << a.body;
    const M m = a.json.AsM();
    // Total counts all stored drivers and stays 12 when Skip and Take cut the page down to 2 rows.
    EXPECT_EQ(m.GetInt("Total"), 12) << c.what;
    std::vector<int> seqs;
    for (const M& r : Maps(m.Get("Data"))) seqs.push_back(static_cast<int>(r.GetInt("Seq")));
    EXPECT_EQ(seqs.size(), c.count) << c.what;
    EXPECT_EQ(seqs, c.seqs) << c.what << ": " << a.body;
  }
}

TEST_F(MastersTest, DriversAreSavedReadAndRemovedWithBareAnswers) {
  Browser b = Login("mara");
  Answer saved = PostJson(b, "/web-cb/m/savebusinessdriver", M{{"Id", ""}, {"BusinessDriverId", "BD1"}, {"Name", "Growth"},
                                                               {"Seq", Value(3)}, {"Type", "Core"}});
  EXPECT_EQ(saved.body, "\"\"");
  auto rows = Rows("MasterBusinessDriver");
  ASSERT_EQ(rows.size(), 1u);
  // The posted BusinessDriverId is stored under "Id", while the record itself is known by _id.
  // When it is read back below, "Id" holds the record id again.
  EXPECT_EQ(rows[0].GetString("Id"), "BD1");
  EXPECT_EQ(rows[0].GetString("Name"), "Growth");
  const std::string id = rows[0].Get("_id").AsObjectId().Hex();

  Answer one = PostJson(b, "/web-cb/m/getbusinessdriver", M{{"Id", id}});
  EXPECT_EQ(one.json.AsM().GetString("Name"), "Growth") << one.body;
  EXPECT_EQ(one.json.AsM().GetString("Id"), id) << one.body;
  // An unknown id is answered with a blank driver and not with an error, so a caller has to look
  // at the contents.
  Answer none = PostJson(b, "/web-cb/m/getbusinessdriver", M{{"Id", toolkit::ObjectId::New().Hex()}});
  EXPECT_EQ(none.json.AsM().GetString("Name"), "") << none.body;

  // Removing an unknown id gives the same empty string as a real removal. Only the row count tells
  // the two apart.
  EXPECT_EQ(PostJson(b, "/web-cb/m/deletebusinessdriver", M{{"Id", toolkit::ObjectId::New().Hex()}}).body, "\"\"");
  EXPECT_EQ(Rows("MasterBusinessDriver").size(), 1u);
  {
    failing_store::FailOperations fail(failing_store::FailEvery("DELETE", "MasterBusinessDriver"));
    // A failed removal or save is answered with an empty object that carries no message. A
    // malformed id in a save gets the same answer further down.
    EXPECT_EQ(PostJson(b, "/web-cb/m/deletebusinessdriver", M{{"Id", id}}).body, "{}");
  }
  EXPECT_EQ(Rows("MasterBusinessDriver").size(), 1u);
  EXPECT_EQ(PostJson(b, "/web-cb/m/deletebusinessdriver", M{{"Id", id}}).body, "\"\"");
  EXPECT_TRUE(Rows("MasterBusinessDriver").empty());
  {
    failing_store::FailOperations fail(failing_store::FailEvery("SAVE", "MasterBusinessDriver"));
    EXPECT_EQ(PostJson(b, "/web-cb/m/savebusinessdriver", M{{"Name", "Lost"}}).body, "{}");
  }
  EXPECT_EQ(PostRaw(b, "/web-cb/m/savebusinessdriver", "{\"Id\": \"not an id\"}").body, "{}");
  EXPECT_TRUE(Rows("MasterBusinessDriver").empty());
}

// ---- shared agenda ----

TEST_F(MastersTest, AgendaItemsAreListedWithTheirDriversNamesDeletedOnesToo) {
  // All three drivers share the code BD1, so the code alone cannot pick a name. The parent is part
  // of the key: SC1 with BD1 gives "Acquisition" and SC2 with BD1 gives "Hiring".
  Driver("SC1", "Client", "BD1", "Acquisition");
  Driver("SC1", "Client (again)", "BD1", "Second name");  // the first read keeps the key
  Driver("SC2", "People", "BD1", "Hiring");
  // The stored driver names are wrong on purpose, and the positions 1, 2 and 0 disagree with the
  // item names. The expected order a, b, c therefore shows a sort by name and not by position or
  // insertion.
  Insert("SharedAgenda", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "b item"}, {"seq", Value(1)},
                           {"scid", "SC1"}, {"bdid", "BD1"}, {"businessdrivername", "stale"}});
  Insert("SharedAgenda", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "a item"}, {"seq", Value(2)},
                           {"scid", "SC2"}, {"bdid", "BD1"}, {"isdeleted", true}});
  Insert("SharedAgenda", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "c item"}, {"seq", Value(0)},
                           {"scid", "SC3"}, {"bdid", "BD7"}, {"businessdrivername", "stale"}});
  const std::string before = RawAll("SharedAgenda");
  Browser b = Login("rita");
  Answer a = PostJson(b, "/web-cb/m/sharedagendagetdata", M());
  auto items = Maps(Ok(a, "list"));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(a.json.AsM().GetInt("Total"), 3);
  EXPECT_EQ(items[0].GetString("Name"), "a item");
  EXPECT_EQ(items[0].GetString("BusinessDriverName"), "Hiring");
  EXPECT_TRUE(items[0].Get("IsDeleted").Bool());
  EXPECT_EQ(items[1].GetString("BusinessDriverName"), "Acquisition");
  // The item was stored with the name "stale", so a missing driver must blank the name in the
  // answer and not let the old one through.
  EXPECT_EQ(items[2].GetString("BusinessDriverName"), "") << "no driver matches";
  EXPECT_EQ(RawAll("SharedAgenda"), before) << "the list writes nothing";
}

TEST_F(MastersTest, AnAgendaSaveTakesTheNamesFromItsDriverOrStoresNothing) {
  Driver("SC1", "Client", "BD1", "Acquisition");
  Browser b = Login("mara");
  // No Id is posted, which makes this a new item. The category and driver names are left out as
  // well, so the stored ones must come from the driver found by SCId and BDId.
  Answer saved = PostJson(b, "/web-cb/m/sharedagendasave",
                          M{{"Name", "Onboarding"}, {"RAG", "G"}, {"SCId", "SC1"}, {"BDId", "BD1"}, {"Seq", Value(2)}});
  Ok(saved, "new item");
  EXPECT_EQ(saved.json.AsM().GetString("Message"), "Save Success");
  auto rows = Rows("SharedAgenda");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("scname"), "Client");
  EXPECT_EQ(rows[0].GetString("businessdrivername"), "Acquisition");
  EXPECT_EQ(rows[0].GetString("createdby"), "mara");
  EXPECT_EQ(rows[0].GetString("updatedby"), "mara");
  const std::string id = rows[0].Get("_id").AsObjectId().Hex();

  // An update stores the posted record: without CreatedBy it is stored empty.
  Ok(PostJson(b, "/web-cb/m/sharedagendasave", M{{"Id", id}, {"Name", "Onboarding 2"}, {"SCId", "SC1"}, {"BDId", "BD1"}}),
     "update");
  rows = Rows("SharedAgenda");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("name"), "Onboarding 2");
  EXPECT_EQ(rows[0].GetString("createdby"), "");

  const std::string before = RawAll("SharedAgenda");
  // SC1 exists as a parent but has no driver BD9. Without that pair there are no names to take, so
  // the save is refused before it stores anything.
  Failed(PostJson(b, "/web-cb/m/sharedagendasave", M{{"Name", "Orphan"}, {"SCId", "SC1"}, {"BDId", "BD9"}}),
         "No business driver \"BD9\"", "no driver");
  EXPECT_EQ(RawAll("SharedAgenda"), before);

  Answer one = PostJson(b, "/web-cb/m/getby", M{{"Id", id}});
  EXPECT_EQ(Ok(one, "get by").AsM().GetString("Name"), "Onboarding 2");
  auto drivers = Maps(Ok(PostJson(b, "/web-cb/m/businessdriverlist", M{{"ParentId", "SC1"}}), "drivers"));
  ASSERT_EQ(drivers.size(), 1u);
  EXPECT_EQ(drivers[0].GetString("Idx"), "BD1");
}

TEST_F(MastersTest, AnAgendaDeleteIsSoftAndRefusesUnknownAndMalformedIds) {
  const toolkit::ObjectId id = toolkit::ObjectId::New();
  // The seeded item has no isdeleted field at all, so the flag found after the delete was written
  // by the route.
  Insert("SharedAgenda", M{{"_id", Value(id)}, {"name", "Item"}, {"scid", "SC1"}, {"bdid", "BD1"}});
  Browser b = Login("mara");
  Answer gone = PostJson(b, "/web-cb/m/sharedagendadelete", M{{"Id", id.Hex()}});
  Ok(gone, "delete");
  EXPECT_EQ(gone.json.AsM().GetString("Message"), "Delete Success");
  auto rows = Rows("SharedAgenda");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].Get("isdeleted").Bool());
  // A deleted item can still be read by its id, now with the flag set; the delete hides nothing
  // from this route.
  EXPECT_TRUE(Ok(PostJson(b, "/web-cb/m/getby", M{{"Id", id.Hex()}}), "read after").AsM().Get("IsDeleted").Bool());

  const std::string before = RawAll("SharedAgenda");
  struct Case {
    const char* what;
    std::string route;
    std::string id;
    const char* message;
  };
  // A well-formed id without a record gives "Not found", while text that cannot be an id is
  // refused for its form. An empty id counts as malformed for a delete, although a save takes it
  // as a new item.
  const Case cases[] = {
      {"delete of an unknown id", "/web-cb/m/sharedagendadelete", toolkit::ObjectId::New().Hex(), "Not found"},
      {"delete of a malformed id", "/web-cb/m/sharedagendadelete", "12345", "Id is not 24 hexadecimal digits"},
      {"delete without an id", "/web-cb/m/sharedagendadelete", "", "Id is not 24 hexadecimal digits"},
      {"read of an unknown id", "/web-cb/m/getby", toolkit::ObjectId::New().Hex(), "Not found"},
      {"read of a malformed id", "/web-cb/m/getby", "zz", "Id is not 24 hexadecimal digits"},
  };
  for (const Case& c : cases) Failed(PostJson(b, c.route, M{{"Id", c.id}}), c.message, c.what);
  EXPECT_EQ(RawAll("SharedAgenda"), before);
}

// ---- life cycles ----

TEST_F(MastersTest, ALifeCycleSaveReplacesItsSubStagesAndADeleteOfAnUnknownIdAnswersEmpty) {
  Browser b = Login("mara");
  EXPECT_EQ(Maps(Ok(PostJson(b, "/web-cb/m/getlifecycledata", M()), "empty")).size(), 0u);
  toolkit::List subs{Value(M{{"Id", "S1"}, {"Name", "First"}}), Value(M{{"Id", "S2"}, {"Name", "Second"}})};
  EXPECT_EQ(PostJson(b, "/web-cb/m/savelivecircle",
                     M{{"LifeCycleId", "LC1"}, {"Name", "Launch"}, {"Seq", Value(1)}, {"SubLC", Value(subs)}})
                .body,
            "\"\"");
  auto listed = Maps(Ok(PostJson(b, "/web-cb/m/getlifecycledata", M()), "one"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(Maps(listed[0].Get("SubLC")).size(), 2u);
  // The list's Id is the record id, which the update and the deletes post back. The code LC1 goes
  // under LifeCycleId.
  const std::string id = listed[0].GetString("Id");

  // The posted empty list has to wipe S1 and S2. A save that merged the stages, or took an empty
  // list as no change, would leave two.
  EXPECT_EQ(PostJson(b, "/web-cb/m/savelivecircle",
                     M{{"Id", id}, {"LifeCycleId", "LC1"}, {"Name", "Launch"}, {"SubLC", Value(toolkit::List{})}})
                .body,
            "\"\"");
  auto rows = Rows("MasterLifeCycle");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(Maps(rows[0].Get("sublc")).size(), 0u) << toolkit::Jsonify(Value(rows[0]));

  EXPECT_EQ(PostJson(b, "/web-cb/m/deletelivecircle", M{{"Id", toolkit::ObjectId::New().Hex()}}).body, "\"\"");
  EXPECT_EQ(Rows("MasterLifeCycle").size(), 1u);
  {
    // With reads failing, the delete cannot know whether the record exists. It must answer {} and
    // not the empty string that stands for a delete with nothing left to do; the record is still
    // there for the delete below.
    failing_store::FailOperations fail(failing_store::FailEvery("READ", "MasterLifeCycle"));
    EXPECT_EQ(PostJson(b, "/web-cb/m/deletelivecircle", M{{"Id", id}}).body, "{}") << "a failed read is no absence";
    Failed(PostJson(b, "/web-cb/m/getlifecycledata", M()), "injected failure", "failed list");
  }
  EXPECT_EQ(PostJson(b, "/web-cb/m/deletelivecircle", M{{"Id", id}}).body, "\"\"");
  EXPECT_TRUE(Rows("MasterLifeCycle").empty());
}

// ---- regions and countries ----

TEST_F(MastersTest, TheCountryListHasOneEntryPerStoredCountryNullFirst) {
  for (const char* country : {"Singapore", "Hong Kong", "Singapore"})
    Insert("Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "ASA"}, {"Country", country}});
  // This region has no Country field. Four rows then make three entries: the two Singapore rows
  // fold into one and the missing country becomes a null entry that sorts before the names.
  Insert("Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "ASA"}});
  Browser b = Login("rita");
  Answer a = PostJson(b, "/web-cb/mastercountry/getdata", M());
  auto rows = Maps(Ok(a, "countries"));
  ASSERT_EQ(rows.size(), 3u) << a.body;
  // The null entry must have the _id key with a null value. Checking Has first tells that from an
  // entry without the key.
  EXPECT_TRUE(rows[0].Has("_id"));
  EXPECT_TRUE(rows[0].Get("_id").IsNil()) << a.body;
  EXPECT_EQ(rows[1].GetString("_id"), "Hong Kong");
  EXPECT_EQ(rows[2].GetString("_id"), "Singapore");
}

TEST_F(MastersTest, RegionsAreSavedAndSoftDeletedAndStayListedUnderEachListsKeys) {
  Browser b = Login("mara");
  Ok(PostJson(b, "/web-cb/region/save", M{{"RegionId", ""}, {"Major_Region", "ASA"}, {"Region", "ASEAN"},
                                          {"Country", "Singapore"}, {"CountryCode", "SG"}}),
     "new");
  auto rows = Rows("Region");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].Get("isdeleted").Bool());
  const std::string id = rows[0].Get("_id").AsObjectId().Hex();

  // The delete answers with the region itself, already flagged, and leaves the row in the table.
  Answer gone = PostJson(b, "/web-cb/region/delete", M{{"RegionId", id}});
  EXPECT_TRUE(Ok(gone, "delete").AsM().Get("IsDeleted").Bool());
  // Saving a deleted region changes its fields but must not bring it back. The blank CountryCode
  // overwrites "SG", so an empty posted value counts as a change.
  Ok(PostJson(b, "/web-cb/region/save", M{{"RegionId", id}, {"Major_Region", "ASA"}, {"Region", "ASEAN"},
                                          {"Country", "Singapura"}, {"CountryCode", ""}}),
     "save of the deleted region");
  rows = Rows("Region");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("Country"), "Singapura");
  EXPECT_EQ(rows[0].GetString("CountryCode"), "");
  EXPECT_TRUE(rows[0].Get("isdeleted").Bool()) << "it stays deleted";

  // Two routes list the same table under different key names: this one answers Id and IsDeleted,
  // while the stored list below keeps _id and isdeleted. The Has checks make sure that neither
  // spelling leaks into the other list.
  auto mine = Maps(Ok(PostJson(b, "/web-cb/region/getdata", M()), "region list"));
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].GetString("Id"), id);
  EXPECT_TRUE(mine[0].Get("IsDeleted").Bool());
  EXPECT_FALSE(mine[0].Has("_id"));
  auto stored = Maps(Ok(PostJson(b, "/web-cb/masterregion/getdata", M()), "stored list"));
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].GetString("_id"), id);
  EXPECT_TRUE(stored[0].Get("isdeleted").Bool());
  EXPECT_FALSE(stored[0].Has("IsDeleted"));
  EXPECT_EQ(Maps(Ok(PostJson(b, "/web-cb/mastercountry/getdata", M()), "countries")).size(), 1u);

  auto one = Maps(Ok(PostJson(b, "/web-cb/region/get", M{{"RegionId", id}}), "get"));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].GetString("Country"), "Singapura");
  // The get route answers with a list even for one region, and without an id the list is empty and
  // no error is raised.
  EXPECT_TRUE(Maps(Ok(PostJson(b, "/web-cb/region/get", M()), "get without id")).empty());

  const std::string before = RawAll("Region");
  const std::string unknown = toolkit::ObjectId::New().Hex();
  // An id that matches no region gives null from save and delete, and one that cannot be an id
  // gives a failure. An empty RegionId means a new region to save but is malformed to delete.
  EXPECT_EQ(PostJson(b, "/web-cb/region/save", M{{"RegionId", unknown}, {"Country", "X"}}).body, "null");
  EXPECT_EQ(PostJson(b, "/web-cb/region/delete", M{{"RegionId", unknown}}).body, "null");
  Failed(PostJson(b, "/web-cb/region/delete", M{{"RegionId", ""}}), "RegionId is not 24 hexadecimal digits", "no id");
  Failed(PostJson(b, "/web-cb/region/save", M{{"RegionId", "SG"}}), "RegionId is not 24 hexadecimal digits", "bad id");
  Failed(PostJson(b, "/web-cb/region/get", M{{"RegionId", "SG"}}), "RegionId is not 24 hexadecimal digits", "bad get");
  EXPECT_EQ(RawAll("Region"), before);
}

// ---- rights and the session ----

TEST_F(MastersTest, AUserWithoutTheWriteRightIsRefusedAndTheCollectionStaysAsItWas) {
  Category(1, "TBD1", "Financial");
  // The agenda save in the cases below names SC1 and BD1. With this driver present it would be a
  // valid save, so the refusal can only come from the missing right.
  Driver("SC1", "Client", "BD1", "Acquisition");
  const toolkit::ObjectId item = toolkit::ObjectId::New(), driver = toolkit::ObjectId::New(),
                          cycle = toolkit::ObjectId::New(), region = toolkit::ObjectId::New();
  // Every table gets exactly one record, so the lists at the end can all be checked for a size of
  // 1, and each delete below has a real target.
  Insert("SharedAgenda", M{{"_id", Value(item)}, {"name", "Item"}, {"scid", "SC1"}, {"bdid", "BD1"}});
  Insert("MasterBusinessDriver", M{{"_id", Value(driver)}, {"Id", "BD1"}, {"Name", "Growth"}});
  Insert("MasterLifeCycle", M{{"_id", Value(cycle)}, {"Id", "LC1"}, {"Name", "Launch"}});
  Insert("Region", M{{"_id", Value(region)}, {"Country", "Singapore"}});
  struct Case {
    const char* route;
    M body;
    const char* table;
    bool bare;  // {} rather than "Access denied"
  };
  // Categories appear twice because changing a known one and adding a new one are separate rights.
  // The driver and life cycle routes answer a refusal with a bare {}, and the others name it in a
  // message.
  const Case cases[] = {
      {"/web-cb/m/savescorecard", M{{"ScoreCardId", "1"}, {"Name", "X"}}, "BusinessDriverL1", false},
      {"/web-cb/m/savescorecard", M{{"Name", "New"}}, "BusinessDriverL1", false},
      {"/web-cb/m/sharedagendasave", M{{"Name", "New"}, {"SCId", "SC1"}, {"BDId", "BD1"}}, "SharedAgenda", false},
      {"/web-cb/m/sharedagendadelete", M{{"Id", item.Hex()}}, "SharedAgenda", false},
      {"/web-cb/m/savebusinessdriver", M{{"Name", "New"}}, "MasterBusinessDriver", true},
      {"/web-cb/m/deletebusinessdriver", M{{"Id", driver.Hex()}}, "MasterBusinessDriver", true},
      {"/web-cb/m/savelivecircle", M{{"Name", "New"}}, "MasterLifeCycle", true},
      {"/web-cb/m/deletelivecircle", M{{"Id", cycle.Hex()}}, "MasterLifeCycle", true},
      {"/web-cb/region/save", M{{"RegionId", region.Hex()}, {"Country", "X"}}, "Region", false},
      {"/web-cb/region/delete", M{{"RegionId", region.Hex()}}, "Region", false},
  };
  Browser rita = Login("rita");
  for (const Case& c : cases) {
    // The snapshot is taken again for each case, from the table that the route would write to.
    const std::string before = RawAll(c.table);
    Answer a = PostJson(rita, c.route, c.body);
    if (c.bare) {
      EXPECT_EQ(a.body, "{}") << c.route;
    } else {
      Failed(a, "Access denied", c.route);
    }
    EXPECT_EQ(RawAll(c.table), before) << c.route;
  }
  // The same user reads every list.
  for (const char* route : {"/web-cb/m/getdatascorecard", "/web-cb/m/sharedagendagetdata", "/web-cb/m/getlifecycledata",
                            "/web-cb/region/getdata", "/web-cb/masterregion/getdata", "/web-cb/mastercountry/getdata"})
    EXPECT_EQ(Maps(Ok(PostJson(rita, route, M()), route)).size(), 1u) << route;
}

TEST_F(MastersTest, WithoutASessionEveryRouteRedirectsToTheLoginAndWritesNothing) {
  Insert("Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Country", "Singapore"}});
  const std::string before = RawAll("Region");
  // This browser never logs in, so its requests carry no session.
  Browser none;
  for (const char* route :
       {"/web-cb/m/default", "/web-cb/m/scorecard", "/web-cb/m/getdatascorecard", "/web-cb/m/savescorecard",
        "/web-cb/m/scorecardlist", "/web-cb/m/businessdriver", "/web-cb/m/getbusinessdriverlist",
        "/web-cb/m/savebusinessdriver", "/web-cb/m/sharedagenda", "/web-cb/m/sharedagendasave", "/web-cb/m/lifecycle",
        "/web-cb/m/savelivecircle", "/web-cb/region/default", "/web-cb/region/save", "/web-cb/region/delete",
        "/web-cb/mastercountry/getdata", "/web-cb/masterregion/getdata"}) {
    // The same body is posted to every route, pages and reads included. It would store a country
    // if the region save ran, which is why the Region table is the one compared afterwards.
    Answer a = Post(none, route, "{\"Country\": \"X\"}");
    // A 307 tells the client to repeat the same method at the new address, so the test looks at
    // the redirect itself and at its location.
    EXPECT_EQ(a.status, 307) << route;
    EXPECT_NE(a.location.find("/acluser/default"), std::string::npos) << route << ": " << a.location;
  }
  EXPECT_EQ(RawAll("Region"), before);
}

// The pages render in their forms with the controls of the session's rights.
TEST_F(MastersTest, ThePagesRenderInTheirFormsWithTheWriteControlsOfTheRights) {
  struct Case {
    const char* path;
    const char* title;
    bool dedicated;
    const char* form;  // shown with the write right only; "" for none
  };
  const Case cases[] = {
      {"/web-cb/m/default", "Masters", false, ""},
      {"/web-cb/m/scorecard", "Scorecard categories", true, "category-form"},
      {"/web-cb/m/businessdriver", "Business drivers", false, "driver-form"},
      {"/web-cb/m/sharedagenda", "Shared agenda items", true, "agenda-form"},
      {"/web-cb/m/lifecycle", "Life cycles", false, "lifecycle-form"},
      {"/web-cb/region/default", "Regions and countries", true, "region-form"},
  };
  for (const char* login : {"mara", "rita"}) {
    Browser b = Login(login);
    for (const Case& c : cases) {
      Answer page = Get(b, c.path);
      ASSERT_EQ(page.status, 200) << c.path << ": " << page.body;
      EXPECT_NE(page.body.find(std::string("data-page-title=\"") + c.title + "\""), std::string::npos) << c.path;
      // The comparison works both ways: pages marked dedicated must have this body class and the
      // other pages must not.
      EXPECT_EQ(page.body.find("<body class=\"dedicated\">") != std::string::npos, c.dedicated) << c.path;
      // An empty form name has the terminating zero as its first character, so the check is
      // skipped for the page that has no form.
      if (*c.form) {
        EXPECT_EQ(page.body.find(std::string("id=\"") + c.form + "\"") != std::string::npos,
                  std::string(login) == "mara")
            << login << " " << c.path;
      }
    }
  }
}

}  // namespace
}  // namespace webcb_controllers_test
