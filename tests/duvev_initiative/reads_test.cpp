// The initiative reads over HTTP against the embedded store, on an application of their own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative/initiative_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "wefta/app.h"

namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::ServerTest;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// An application of its own, so that emptying its table before each test can't remove records of
// other suites. The text must be a valid ObjectId in hex, because some tests turn it into the _id
// of the application's settings.
const std::string kReadsApp = "5a1b0000000000000000c0c0";
const std::string kReadsTable = "tb_" + kReadsApp + "_Initiative";

// Every test starts with an empty initiative table and the clock at 15 January 2027. The accounts,
// the access row and the other tables are not reset by SetUp, so a test that fills those has to
// clean up or guard against a second insert itself.
class InitiativeReads : public ServerTest {
 protected:
  // Hides the base function of the same name, so it has to call that one itself, and first. The
  // static flag keeps the fixed names and _ids from being inserted again when the suite is run
  // repeatedly in one process.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    // The READER role gets an access row below and the NOBODY role gets none here, so nora can log
    // in but has no right to read the initiatives.
    AddAccount("rita", {"SS_APP_" + kReadsApp + "_READER"});
    AddAccount("nora", {"SS_APP_" + kReadsApp + "_NOBODY"});
    M on{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false},
         {"curtain", false}, {"upload", false}};
    M off{{"create", false}, {"read", false}, {"update", false}, {"delete", false}, {"owned", false},
          {"curtain", false}, {"upload", false}};
    // Only the region level is switched on, and there only "read". Whatever rita sees rests on
    // that single right.
    InsertAcl("acl_accessibility",
              M{{"_id", "reads-row"}, {"roleid", "SS_APP_" + kReadsApp + "_READER"},
                {"accessid", "SS_APP_" + kReadsApp + "_INITIATIVE"}, {"title", "t"}, {"url", "u"}, {"parentid", ""},
                {"allowstatus", true}, {"islandingpage", false}, {"global", Value(off)}, {"region", Value(on)},
                {"country", Value(off)}, {"segment", Value(off)}, {"productassignment", Value(off)}});
  }
  void SetUp() override {
    // Has no condition, so it empties the whole table; the tests compare absolute counts and would
    // otherwise include the records of the one before.
    auto d = app_->NewQuery()->From(kReadsTable)->Delete();
    d->Exec();
    d->Close();
    // The date decides the 40 percent of Store's open records and the year in the name of the
    // business driver table, so changing it means changing both.
    Controller()->SetClock([] { return toolkit::Time::Date(2027, 1, 15, 8); });
  }
  // The controller belongs to the running application and outlives the test, so the fixed clock
  // has to be taken off again.
  void TearDown() override { Controller()->SetClock(nullptr); }

  // Fetches the controller registered with the application, not a new one, so that the clock set
  // on it holds for the requests sent over HTTP. A wrong name makes at() throw.
  static std::shared_ptr<duvev::controllers::InitiativeController> Controller() {
    return std::dynamic_pointer_cast<duvev::controllers::InitiativeController>(
        wefta::Apps().at("duv-ev")->Controllers().at("initiativecontroller"));
  }
  static std::string Key() {
    std::string link = base_->EncodeURL(kReadsApp, "initiative");
    return link.substr(link.find('=') + 1);
  }
  // A record at progress 100 (complete) or 40 (4 of 10 days by the suite's clock).
  static std::string Store(const std::string& id, bool complete, const std::string& impact, const std::string& type = "",
                           M extra = M()) {
    // The stored ProgressCompletion of 7 is neither 40 nor 100, so a test can tell a computed
    // progress from one merely read back. As extra is set last, it can replace any of these
    // fields.
    toolkit::ObjectId oid = toolkit::ObjectId::New();
    M doc{{"_id", Value(oid)},
          {"InitiativeID", id},
          {"BusinessImpact", impact},
          {"type", type},
          {"SetAsComplete", complete},
          {"StartDate", Value(toolkit::Time::Date(2027, 1, 11))},
          {"FinishDate", Value(toolkit::Time::Date(2027, 1, 21))},
          {"ProgressCompletion", 7.0}};
    for (const auto& e : extra.Entries()) doc.Set(e.key, e.value);
    auto q = app_->NewQuery()->From(kReadsTable)->Insert();
    EXPECT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
    return oid.Hex();
  }
  // Uses EXPECT and not ASSERT, since the ASSERT macros only work in functions that return void.
  // After a failure the test therefore goes on with whatever the answer held.
  static M Summary(Browser& b, M body) {
    body.Set("Key", Key());
    Answer a = Post(b, "/duv-ev/initiative/getsummary", toolkit::Jsonify(Value(body)));
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    return a.json.AsM().Get("Data").AsM();
  }
  // Puts the four figures into one text, so a single comparison covers them and a failure shows
  // them together. A figure missing from the answer counts as 0 here.
  static std::string Counts(const M& s) {
    return toolkit::Jsonify(Value(M{{"High", s.Get("BusinessImpactHigh", Value(int64_t{0}))},
                                    {"Initiative", s.Get("Initiative", Value(int64_t{0}))},
                                    {"Completed", s.Get("Initiatives_YTDCompleted", Value(0.0))},
                                    {"Remaining", s.Get("Initiatives_YTDRemaining", Value(0.0))}}));
  }
  // Must keep the keys, their order and the number types of Counts, integers for the first two and
  // doubles for the others, because the two are compared as text.
  static std::string Expect(int high, int initiative, int completed, int remaining) {
    return toolkit::Jsonify(Value(M{{"High", Value(int64_t{high})}, {"Initiative", Value(int64_t{initiative})},
                                    {"Completed", Value(double(completed))}, {"Remaining", Value(double(remaining))}}));
  }
};

TEST_F(InitiativeReads, SummaryCountsRecordsWithTheSwitches) {
  Browser b = Login("rita");
  M empty = Summary(b, M());
  EXPECT_FALSE(empty.Has("_id"));
  // The default of -1 separates a missing field from a zero: with no records the answer must still
  // hold each of these fields as 0.
  for (const char* k : {"BusinessImpactHigh", "BusinessImpactMedium", "BusinessImpactLow", "CBLED", "BANKWIDE", "Initiative"})
    EXPECT_EQ(toolkit::Jsonify(empty.Get(k, Value(int64_t{-1}))), "0") << k;
  EXPECT_EQ(empty.GetFloat64("Initiatives_YTDCompleted"), 0);

  Store("A", true, "High");
  Store("A", true, "High");
  Store("B", false, "High");
  M all = Summary(b, M());
  // A is stored twice and counts twice: three records, of which two are complete, leave 3 - 2 = 1
  // remaining.
  EXPECT_EQ(Counts(all), Expect(3, 3, 2, 1));
  EXPECT_EQ(toolkit::Jsonify(all.Get("Initiative")), "3");  // no fraction
  // NoCompleted takes out the open record B and leaves the two complete ones of A.
  EXPECT_EQ(Counts(Summary(b, M{{"NoCompleted", true}})), Expect(2, 2, 2, 0));
  // NoRemaining leaves only B. The completed figure stays at 2 under either switch, and the
  // remaining one is the initiatives left less that figure, so 1 - 2 = -1 is expected.
  EXPECT_EQ(Counts(Summary(b, M{{"NoRemaining", true}})), Expect(1, 1, 2, -1));
  M both = Summary(b, M{{"NoCompleted", true}, {"NoRemaining", true}});
  // With both switches no record is left, but the completed figure is still 2, which gives 0 - 2 =
  // -2.
  EXPECT_EQ(Counts(both), Expect(0, 0, 2, -2));
  EXPECT_FALSE(both.Has("_id"));
}

TEST_F(InitiativeReads, SummaryOfAHalfCompletedGroupAndTheExclusions) {
  Browser b = Login("rita");
  Store("C", true, "Low");
  Store("C", false, "Low");
  // One record of C is complete and one is open, and both stay under NoCompleted. The switch thus
  // works on the whole group of an InitiativeID: one complete record keeps its open neighbour in
  // the count.
  M c = Summary(b, M{{"NoCompleted", true}});
  EXPECT_EQ(c.GetInt("Initiative"), 2);
  EXPECT_EQ(c.GetFloat64("Initiatives_YTDCompleted"), 1);
  EXPECT_EQ(c.GetFloat64("Initiatives_YTDRemaining"), 1);

  Store("D", false, "High");
  Store("E", false, "Medium");
  Store("F", false, "");
  Store("G", false, "Low", "CBLED");
  // D and E drop out. F has no impact, so it is in none of the three impact figures but still
  // counts as an initiative: three Low ones and F make 4.
  M some = Summary(b, M{{"NoHigh", true}, {"NoMedium", true}});
  EXPECT_EQ(some.GetInt("BusinessImpactHigh"), 0);
  EXPECT_EQ(some.GetInt("BusinessImpactMedium"), 0);
  EXPECT_EQ(some.GetInt("BusinessImpactLow"), 3);
  EXPECT_EQ(some.GetInt("Initiative"), 4);  // C twice, F, G
  EXPECT_EQ(some.GetInt("CBLED"), 1);
  // Of the six records only G has the type CBLED. Without it 5 are left, and the Low ones fall
  // from 3 to 2.
  M noCB = Summary(b, M{{"NoCBLED", true}});
  EXPECT_EQ(noCB.GetInt("CBLED"), 0);
  EXPECT_EQ(noCB.GetInt("Initiative"), 5);
  EXPECT_EQ(noCB.GetInt("BusinessImpactLow"), 2);

  // A user without Read or Owned sees nothing; without a session, 307.
  Browser nora = Login("nora");
  M none = Summary(nora, M());
  EXPECT_EQ(none.GetInt("Initiative"), 0);
  EXPECT_EQ(none.GetFloat64("Initiatives_YTDCompleted"), 0);
  // The key sent is valid, so the redirect can only come from the missing session.
  Browser anon;
  EXPECT_EQ(Post(anon, "/duv-ev/initiative/getsummary", "{\"Key\":\"" + Key() + "\"}").status, 307);
  // A body that is not JSON gives the counts of no switch.
  Answer bad = PostAs(b, "/duv-ev/initiative/getsummary?key=" + Key(), "application/json", "{not json");
  EXPECT_FALSE(bad.json.AsM().Get("IsError").Bool()) << bad.body;
}

TEST_F(InitiativeReads, GetAndGetByInitiativeId) {
  Browser b = Login("rita");
  M comment{{"Comment", "hi"}, {"id", "c1"}};
  // created_by is stored as an empty text, to check that "get" returns the field even when it has
  // no value.
  const std::string first = Store("H", false, "High", "T",
                                  M{{"CommentList", Value(List{Value(comment)})}, {"updated_by", "sam"}, {"created_by", ""}});
  Store("H", true, "High", "T", M{{"CommentList", Value(List{Value(comment)})}});

  // Takes the browser as an argument, so the same request can be sent as rita, as nora and without
  // a session.
  auto post = [&](Browser& who, const std::string& route, const std::string& id) {
    return Post(who, "/duv-ev/initiative/" + route, toolkit::Jsonify(Value(M{{"Id", id}, {"Key", Key()}})));
  };
  Answer got = post(b, "get", first);
  ASSERT_FALSE(got.json.AsM().Get("IsError").Bool()) << got.body;
  M doc = got.json.AsM().Get("Data").AsM();
  for (const char* k : {"_id", "type", "updated_by", "created_by", "InitiativeID"}) EXPECT_TRUE(doc.Has(k)) << k << got.body;
  // A well-formed ID that matches nothing gives an empty object and no error, whereas the ID cut
  // to 23 digits below can't be an ObjectId and gives an error.
  Answer missing = post(b, "get", toolkit::ObjectId::New().Hex());
  EXPECT_FALSE(missing.json.AsM().Get("IsError").Bool());
  EXPECT_EQ(toolkit::Jsonify(missing.json.AsM().Get("Data")), "{}");
  EXPECT_TRUE(post(b, "get", first.substr(1)).json.AsM().Get("IsError").Bool());
  Answer notJson = PostAs(b, "/duv-ev/initiative/get?key=" + Key(), "application/json", "{not json");
  EXPECT_TRUE(notJson.json.AsM().Get("IsError").Bool());

  Answer group = post(b, "getbyinitiativeid", "H");
  ASSERT_FALSE(group.json.AsM().Get("IsError").Bool()) << group.body;
  const auto& items = group.json.AsM().Get("Data").Items();
  ASSERT_EQ(items.size(), 2u);
  std::vector<double> progress;
  for (const auto& r : items) {
    EXPECT_EQ(r.AsM().Get("CommentList").Len(), 1u);
    progress.push_back(r.AsM().GetFloat64("ProgressCompletion"));
  }
  // The records come in the order they were stored: the open one at 4 of 10 days, then the one set
  // as complete. The 7 in the store appears in neither.
  EXPECT_DOUBLE_EQ(progress[0], 40);
  EXPECT_DOUBLE_EQ(progress[1], 100);
  // Nothing written back.
  auto [stored, err] = duvev::controllers::ReadAll(app_, kReadsTable);
  for (const auto& r : stored) EXPECT_EQ(r.GetFloat64("ProgressCompletion"), 7.0);

  Browser nora = Login("nora");
  // A user without the right to read gets the same empty object as for an unknown ID, so the
  // answer doesn't reveal that the record exists.
  EXPECT_EQ(toolkit::Jsonify(post(nora, "get", first).json.AsM().Get("Data")), "{}");
  EXPECT_EQ(post(nora, "getbyinitiativeid", "H").json.AsM().Get("Data").Len(), 0u);
  Browser anon;
  EXPECT_EQ(post(anon, "get", first).status, 307);
}

TEST_F(InitiativeReads, ReferenceLists) {
  Browser b = Login("rita");
  auto insert = [](const std::string& table, M doc) {
    auto q = app_->NewQuery()->From(table)->Insert();
    EXPECT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  };
  const std::string regions = "tb_" + kReadsApp + "_Region";
  {
    // SetUp empties only the initiative table, so the regions are cleared here before their exact
    // lists are compared.
    auto d = app_->NewQuery()->From(regions)->Delete();
    d->Exec();
    d->Close();
  }
  insert(regions, M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "Asia"}, {"Country", "Japan"}});
  insert(regions, M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "Europe"}, {"Country", "France"}});
  insert(regions, M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "Asia"}, {"Country", "France"}});
  insert("tb_" + kReadsApp + "_MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "lc1"}, {"Name", "Build"}});
  // Takes the key as an argument so that the end of the test can send one that does not open.
  auto call = [&](const std::string& key) {
    return Post(b, "/duv-ev/initiative/getreference", toolkit::Jsonify(Value(M{{"Key", key}})));
  };
  Answer a = call(Key());
  ASSERT_EQ(a.json.AsM().GetString("Status"), "OK") << a.body;
  M data = a.json.AsM().Get("Data").AsM();
  // Regions come sorted and each once, but countries are only sorted: France belongs to both Asia
  // and Europe and is listed for each.
  EXPECT_EQ(toolkit::Jsonify(data.Get("RegionList")), R"(["Asia","Europe"])");
  EXPECT_EQ(toolkit::Jsonify(data.Get("CountryList")), R"(["France","France","Japan"])");
  EXPECT_EQ(data.Get("RegionalData").Len(), 3u);
  EXPECT_EQ(data.Get("SCCategoryList").Len(), 0u);  // no business drivers this year
  ASSERT_EQ(data.Get("LifeCycleList").Len(), 1u);
  // A missing field could read as nil too, so the key is looked up first: SubLC must be present
  // and hold null.
  EXPECT_TRUE(data.Get("LifeCycleList").Items()[0].AsM().Find("SubLC") != nullptr);
  EXPECT_TRUE(data.Get("LifeCycleList").Items()[0].AsM().Get("SubLC").IsNil());

  // The year in the table name is that of the suite's clock. The description is stored but must
  // come back empty, which shows that the answer holds only chosen fields.
  insert("tb_" + kReadsApp + "_2027_BusinessDriverL1", M{{"_id", int64_t{4}}, {"idx", "BD4"}, {"name", "Growth"}, {"description", "not selected"}});
  M withDrivers = call(Key()).json.AsM().Get("Data").AsM();
  ASSERT_EQ(withDrivers.Get("SCCategoryList").Len(), 1u);
  M driver = withDrivers.Get("SCCategoryList").Items()[0].AsM();
  EXPECT_EQ(driver.GetString("Idx"), "BD4");
  EXPECT_EQ(driver.GetString("Name"), "Growth");
  EXPECT_EQ(driver.GetString("Description"), "");
  EXPECT_TRUE(driver.Get("BusinessMetric").IsNil());

  // Whether the application computes progress (a summary field "calculated"): the editor shows it.
  EXPECT_FALSE(withDrivers.Get("ProgressCalculated").Bool());
  toolkit::ObjectId appOid;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(kReadsApp, &appOid));
  {
    // Clears a settings record with this _id before inserting one, so the insert can't meet a
    // duplicate.
    auto d = app_->NewQuery()->From("ss_application")->Where(dalven::Eq("_id", Value(appOid)))->Delete();
    d->Exec();
    d->Close();
  }
  insert("ss_application", M{{"_id", Value(appOid)}, {"configsummaryfields", Value(List{Value(M{{"_id", "CF8"}, {"value", "calculated"}})})}});
  EXPECT_TRUE(call(Key()).json.AsM().Get("Data").AsM().Get("ProgressCalculated").Bool());
  {
    // Takes the settings away again, since they would otherwise apply to later tests on this
    // application.
    auto d = app_->NewQuery()->From("ss_application")->Where(dalven::Eq("_id", Value(appOid)))->Delete();
    d->Exec();
    d->Close();
  }

  // A key that does not open: five empty lists.
  M none = call("nokey").json.AsM().Get("Data").AsM();
  for (const char* k : {"RegionalData", "RegionList", "CountryList", "SCCategoryList", "LifeCycleList"})
    EXPECT_EQ(none.Get(k).Len(), 0u) << k;
}

// The lists the editor offers from the application's settings: a milestone's status ("CF19"), RAG
// ("CF7_11") and type ("CF7_10" and the types the application's milestones carry, each once) and a risk's
// status ("CF33_7"), as {Text, Value}; an option without a text shows its value, an empty one is left out.
TEST_F(InitiativeReads, ReferenceChoicesFromTheSettings) {
  Browser b = Login("rita");
  toolkit::ObjectId appOid;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(kReadsApp, &appOid));
  const std::string initiatives = "tb_" + kReadsApp + "_Initiative";
  // Called before the inserts and again as soon as the answer is in, ahead of the first ASSERT, so
  // a failing check can't leave the settings or CH-1 behind.
  auto drop = [&] {
    for (const auto& [table, where] : {std::pair<std::string, dalven::FilterPtr>{"ss_application", dalven::Eq("_id", Value(appOid))},
                                       {initiatives, dalven::Eq("InitiativeID", "CH-1")}}) {
      auto d = app_->NewQuery()->From(table)->Where(where)->Delete();
      d->Exec();
      d->Close();
    }
  };
  auto insert = [](const std::string& table, M doc) {
    auto q = app_->NewQuery()->From(table)->Insert();
    EXPECT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  };
  auto option = [](const std::string& text, const std::string& value) { return Value(M{{"text", text}, {"value", value}}); };
  drop();
  // Leaves out "CF7_11", so the RAG list is expected to be empty. The second option of "CF19" has
  // only a value and the third has nothing, which gives "R=R" for the one and no entry for the
  // other.
  insert("ss_application",
         M{{"_id", Value(appOid)},
           {"configsummaryfields",
            Value(List{Value(M{{"_id", "CF19"}, {"list", Value(List{option("On track", "G"), option("", "R"), option("", "")})}}),
                       Value(M{{"_id", "CF7_10"}, {"list", Value(List{option("Go-Live", "Go-Live")})}}),
                       Value(M{{"_id", "CF33_7"}, {"list", Value(List{option("Open", "O")})}})})}});
  // Rollout occurs twice, Go-Live is also in the settings, and one type is empty. Together with
  // the settings that leaves two types.
  insert(initiatives, M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "CH-1"},
                        {"Milestones", Value(List{Value(M{{"Name", "a"}, {"Type", "Rollout"}}), Value(M{{"Name", "b"}, {"Type", "Go-Live"}}),
                                                  Value(M{{"Name", "c"}, {"Type", ""}}), Value(M{{"Name", "d"}, {"Type", "Rollout"}})})}});
  Answer a = Post(b, "/duv-ev/initiative/getreference", toolkit::Jsonify(Value(M{{"Key", Key()}})));
  drop();
  ASSERT_EQ(a.json.AsM().GetString("Status"), "OK") << a.body;
  const M choices = a.json.AsM().Get("Data").AsM().Get("Choices").AsM();
  // Joins the options into one text, so a single comparison checks their number, their order and
  // both of their fields.
  auto pairs = [&](const char* name) {
    std::string out;
    for (const auto& o : choices.Get(name).Items()) out += o.AsM().GetString("Text") + "=" + o.AsM().GetString("Value") + ";";
    return out;
  };
  EXPECT_EQ(pairs("MilestoneStatus"), "On track=G;R=R;");
  EXPECT_EQ(pairs("MilestoneRAG"), "");
  // The type from the settings comes first, followed by the one found only on milestones.
  EXPECT_EQ(pairs("MilestoneType"), "Go-Live=Go-Live;Rollout=Rollout;");
  EXPECT_EQ(pairs("RiskStatus"), "Open=O;");
}

TEST_F(InitiativeReads, ExistingManagersAndExecutives) {
  Browser b = Login("rita");
  auto call = [&]() {
    Answer a = Post(b, "/duv-ev/initiative/getexistingpmae", toolkit::Jsonify(Value(M{{"Key", Key()}})));
    EXPECT_EQ(a.json.AsM().GetString("Status"), "OK") << a.body;
    return a;
  };
  // Both rows are there even without any initiative, managers first and executives second. The
  // checks further down rely on these positions.
  Answer empty = call();
  ASSERT_EQ(empty.json.AsM().Get("Data").Len(), 2u);
  EXPECT_EQ(empty.json.AsM().Get("Data").Items()[0].AsM().GetString("_id"), "PM");
  EXPECT_EQ(empty.json.AsM().Get("Data").Items()[1].AsM().GetString("title"), "Account Executive");
  EXPECT_EQ(empty.json.AsM().Get("Data").Items()[0].AsM().Get("user").Len(), 0u);

  // SetUp doesn't clear the users, and their _ids are fixed, so a repeated run in the same process
  // must not insert them again.
  static bool users = false;
  if (!users) {
    users = true;
    InsertAcl("acl_users", M{{"_id", "pm-u1"}, {"loginid", "pmu1"}, {"fullname", "Ann"}, {"password", "secret-hash-1"}});
    InsertAcl("acl_users", M{{"_id", "pm-u2"}, {"loginid", "pmu2"}, {"fullname", "Bob"}, {"password", "secret-hash-2"}});
  }
  // Bob's ID is listed before Ann's, an empty one follows, and P2 names Ann again. The answer must
  // hold two managers, Ann first, so it neither repeats a person nor keeps the stored order.
  Store("P1", false, "High", "", M{{"ProjectManagerID", Value(List{Value("pmu2"), Value("pmu1"), Value("")})},
                                   {"AccountableExecutiveID", Value(List{Value("pmu1"), Value("ghost")})}});
  Store("P2", false, "High", "", M{{"ProjectManagerID", Value(List{Value("pmu1")})}});
  Answer a = call();
  // Searches the whole body, not one field, so a stored password would be found wherever in the
  // answer it turned up.
  EXPECT_EQ(a.body.find("secret-hash"), std::string::npos);
  M pm = a.json.AsM().Get("Data").Items()[0].AsM();
  M ae = a.json.AsM().Get("Data").Items()[1].AsM();
  ASSERT_EQ(pm.Get("user").Len(), 2u) << a.body;
  M annRow = pm.Get("user").Items()[0].AsM();
  EXPECT_EQ(annRow.GetString("loginid"), "pmu1");
  EXPECT_EQ(annRow.GetString("fullname"), "Ann");
  EXPECT_EQ(annRow.Get("_id").AsM().GetString("loginid"), "pmu1");
  EXPECT_EQ(annRow.Get("_id").AsM().GetString("fullname"), "Ann");
  // Exactly _id, loginid and fullname: the count fails as soon as another field of the user record
  // gets into the row.
  EXPECT_EQ(annRow.Len(), 3u);
  EXPECT_EQ(pm.Get("user").Items()[1].AsM().GetString("fullname"), "Bob");
  ASSERT_EQ(ae.Get("user").Len(), 1u);  // the ghost id is left out
  EXPECT_EQ(ae.Get("user").Items()[0].AsM().GetString("loginid"), "pmu1");

  Answer inscope = Post(b, "/duv-ev/initiative/getinscopeeachportal", toolkit::Jsonify(Value(M{{"Key", Key()}})));
  EXPECT_FALSE(inscope.json.AsM().Get("IsError").Bool()) << inscope.body;
  EXPECT_EQ(inscope.json.AsM().Get("Data").Len(), 0u);
  Browser anon;
  EXPECT_EQ(Post(anon, "/duv-ev/initiative/getexistingpmae", toolkit::Jsonify(Value(M{{"Key", Key()}}))).status, 307);
}

}  // namespace
