// Editing and publishing staged initiatives over HTTP: the rights of the three write routes, the fixed
// answers, the publish message and its counts, the live copy, the audit rows, and what a failed or a
// concurrent write leaves.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "apps/duv-ev/controllers/initiative_staging/initiativestaging_controller.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "staging_support.h"
#include "toolkit/json.h"
#include "toolkit/time.h"

namespace duvev_staging_publish_test {
namespace {

using staging_support::Answer;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The tests stage records, call one of the three write routes and then compare both tables with
// what should have moved. Saving changes two values of a staged record, publishing picked ids
// moves finished records into the live table, and the third route publishes a record with the
// values sent along. Staged, live and audit tables are emptied before each test, and the clock can
// be frozen to check the stamps. Many tests also prove that a refused or failed request leaves
// both tables as they were, so they stage a valid record that could have been changed.
const std::string kPubApp = "5a1b0000000000000000e072";
const std::string kOtherApp = "5a1b0000000000000000e073";
const std::string kEditor = "SS_APP_" + kPubApp + "_PUBEDIT";
const std::string kReader = "SS_APP_" + kPubApp + "_PUBREAD";
const std::string kOwner = "SS_APP_" + kPubApp + "_PUBOWN";
const std::string kElsewhere = "SS_APP_" + kOtherApp + "_PUBEDIT";

class StagingPublish : public staging_support::StagingServer {
 protected:
  // Seeds once per process, so a repeated suite does not insert the same roles and accounts twice.
  // The editor's rights are global, the owner's are in the region scope, and the fourth user has
  // full rights, but in the other application.
  static void SetUpTestSuite() {
    StagingServer::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    for (const auto& r : {kEditor, kReader, kOwner}) Role(kPubApp, r);
    Role(kOtherApp, kElsewhere);
    Rights(kPubApp, kEditor, "INITIATIVESTAGING", {"read", "update"}, "global");
    Rights(kPubApp, kReader, "INITIATIVESTAGING", {"read"}, "global");
    Rights(kPubApp, kOwner, "INITIATIVESTAGING", {"owned"}, "region");
    Rights(kOtherApp, kElsewhere, "INITIATIVESTAGING", {"read", "update"}, "global");
    AddAccount("pubeditor", {kEditor});
    AddAccount("pubreader", {kReader});
    AddAccount("pubowner", {kOwner});
    AddAccount("pubelsewhere", {kElsewhere});
  }
  void SetUp() override {
    Clear(StagingTable(kPubApp));
    Clear(LiveTable(kPubApp));
    // The audit log belongs to the access store, not the application store. The last test compares
    // its rows as a complete list, so earlier ones have to go.
    auto q = acl_->NewQuery()->From("acl_log")->Delete();
    q->Exec(M());
    q->Close();
  }
  // Takes the frozen clock out again, also after a failed test, since it is static and would stamp
  // the writes of later tests.
  void TearDown() override { duvev::controllers::InitiativestagingController::SetStagingClock(nullptr); }

  // `extra` is a copy and receives the fixed fields last, so it can add fields such as "Sponsor"
  // but cannot override the id, the project name or the stamps. An empty life cycle or category
  // makes the record unfit for publishing by id.
  static void Stage(const std::string& id, const std::string& lifeCycle, const std::string& category,
                    M extra = M()) {
    extra.Set("_id", Value(id));
    extra.Set("InvestmentId", Value(id));
    extra.Set("ProjectName", Value("Project " + id));
    extra.Set("LifeCycleId", Value(lifeCycle));
    extra.Set("SCCategory", Value(category));
    extra.Set("created_by", Value("GENERATEEXCEL"));
    extra.Set("updated_by", Value("extract"));
    Put(StagingTable(kPubApp), extra);
  }
  // The key and the body are made for the same application. A test that wants them to differ calls
  // Call and Body itself.
  static Answer Send(const std::string& login, const std::string& route, const std::string& rest,
                     const std::string& app = kPubApp) {
    Browser b = Login(login);
    return Call(b, route, Key(app), Body(Key(app), rest));
  }
  // Gives the "Id" member as a list of texts; malformed lists are written by hand in the tests
  // that need them.
  static std::string Ids(const std::vector<std::string>& ids) {
    List l;
    for (const auto& id : ids) l.emplace_back(id);
    return "\"Id\": " + toolkit::Jsonify(Value(l));
  }
  static std::vector<std::string> LiveIDs() {
    std::vector<std::string> out;
    for (const auto& r : Rows(LiveTable(kPubApp))) out.push_back(r.GetString("InitiativeID"));
    return out;
  }
  // Staged records carry their initiative id in "_id", while live ones keep it in "InitiativeID"
  // and have an object id of their own, which is why the two helpers read different fields.
  static std::vector<std::string> StagedIDs() {
    std::vector<std::string> out;
    for (const auto& r : Rows(StagingTable(kPubApp))) out.push_back(r.GetString("_id"));
    return out;
  }
  // Sends an editor name and a date of 2001 on purpose: the server must replace both with its own
  // stamp. `logs` is pasted as raw JSON, so it has to be a complete list.
  static std::string LiveBody(const std::string& id, const std::string& name, const std::string& logs) {
    return "\"Data\": [{\"InitiativeID\": \"" + id + "\", \"ProjectName\": \"" + name +
           "\", \"LifeCycleId\": \"LC2\", \"SCCategory\": \"3\", \"Updated_By\": \"browser\", "
           "\"Updated_Date\": \"2001-01-01T00:00:00Z\", \"Sponsor\": \"Sent sponsor\"}], \"Log\": " + logs;
  }
};

TEST_F(StagingPublish, ReadOnlyIsRefusedOnEveryWriteAndOwnedInTheRegionWorks) {
  Stage("S1", "LC1", "1");
  Stage("S2", "LC1", "1");
  // "LC9" differs from the staged "LC1", so a save that slipped through for the reader is visible
  // in the record.
  const std::string save = "\"Data\": [{\"Id\": \"S1\", \"LifeCycleId\": \"LC9\", \"SCCategory\": \"9\"}]";
  const std::string live = LiveBody("S2", "Edited", "[]");
  // Both records are finished and S2 is staged, so each of the three requests would succeed for a
  // user with the rights.
  for (const auto& [route, rest] : std::vector<std::pair<std::string, std::string>>{
           {"saveexcelstaging", save}, {"publishtoinitiative", Ids({"S1", "S2"})}, {"saveandpublishexcel", live}}) {
    auto a = Send("pubreader", route, rest);
    EXPECT_TRUE(IsFailure(a)) << route << ": " << a.body;
  }
  EXPECT_EQ(StagedIDs(), (std::vector<std::string>{"S1", "S2"}));
  EXPECT_TRUE(LiveIDs().empty());
  EXPECT_EQ(Rows(StagingTable(kPubApp), M{{"_id", "S1"}})[0].GetString("LifeCycleId"), "LC1");

  // A key of an application where the user holds no role is refused before anything is read.
  auto foreign = Send("pubeditor", "publishtoinitiative", Ids({"S1"}), kOtherApp);
  EXPECT_NE(foreign.status, 200) << foreign.body;
  Browser b = Login("pubeditor");
  // The address and the body carry keys of different applications. The user holds rights in the
  // first one, and this must not open the one named in the body.
  auto mixed = Call(b, "publishtoinitiative", Key(kPubApp), Body(Key(kOtherApp), Ids({"S1"})));
  EXPECT_TRUE(IsFailure(mixed) || mixed.status != 200) << mixed.body;
  EXPECT_EQ(StagedIDs(), (std::vector<std::string>{"S1", "S2"}));

  // The owner sends the request that was refused to the reader. It leaves S1 with a life cycle and
  // a category, so the publish that follows can move it.
  auto saved = Send("pubowner", "saveexcelstaging", save);
  ASSERT_TRUE(saved.json.IsMap()) << saved.body;
  EXPECT_TRUE(saved.json.AsM().Get("success").Bool()) << saved.body;
  auto published = Send("pubowner", "publishtoinitiative", Ids({"S1"}));
  EXPECT_FALSE(IsFailure(published)) << published.body;
  // S2 is finished as well but was not picked, so it must not become live.
  EXPECT_EQ(LiveIDs(), (std::vector<std::string>{"S1"}));
}

TEST_F(StagingPublish, SaveExcelStagingSetsTheTwoValuesWithTheEditorsStamp) {
  // The comments are staged with the later date first, so the order checked after the save shows
  // that they were rearranged.
  Stage("S1", "LC1", "1",
        M{{"ProjectManager", "Pat"},
          {"CommentList", Value(List{Value(M{{"id", "c2"}, {"DateInput", "2018-03-02"}, {"Comment", "b"}}),
                                     Value(M{{"id", "c1"}, {"DateInput", "2018-03-01"}, {"Comment", "a"}})})}});
  duvev::controllers::InitiativestagingController::SetStagingClock([] { return toolkit::Time::Date(2020, 5, 6, 7, 8, 9); });

  // Two kinds of answer are covered: the bare JSON text "error", and an object with a false
  // "success" and a message.
  struct Fixed {
    const char* what;
    std::string rest;
    std::string body;  // the exact answer, or "" to check the message below
    std::string message;
  };
  const std::vector<Fixed> fixed = {
      {"no entry", "\"Data\": []", "\"error\"", ""},
      {"an empty id", "\"Data\": [{\"Id\": \"\"}]", "", "No Initiative ID"},
      {"an unknown id", "\"Data\": [{\"Id\": \"NOPE\", \"LifeCycleId\": \"x\"}]", "", "No Initiative ID"},
  };
  // These requests run before the valid one. Since S1 is the one staged record, the row count
  // checked later also shows that the unknown id did not create a record.
  for (const auto& f : fixed) {
    auto a = Send("pubeditor", "saveexcelstaging", f.rest);
    if (!f.body.empty()) {
      EXPECT_TRUE(a.json.IsString() && a.json.Str() == "error") << f.what << ": " << a.body;
    } else {
      ASSERT_TRUE(a.json.IsMap()) << f.what << ": " << a.body;
      EXPECT_FALSE(a.json.AsM().Get("success").Bool()) << f.what;
      EXPECT_EQ(a.json.AsM().GetString("message"), f.message) << f.what;
    }
  }

  // Sends a project name besides the two values. The route must leave it alone, so the record
  // keeps "Project S1".
  auto a = Send("pubeditor", "saveexcelstaging",
                "\"Data\": [{\"Id\": \"S1\", \"LifeCycleId\": \"LC7\", \"SCCategory\": \"\", \"ProjectName\": \"ignored\"}]");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
  auto rows = Rows(StagingTable(kPubApp));
  ASSERT_EQ(rows.size(), 1u);
  const M& s = rows[0];
  EXPECT_EQ(s.GetString("_id"), "S1");
  EXPECT_EQ(s.GetString("LifeCycleId"), "LC7");
  EXPECT_EQ(s.GetString("SCCategory"), "");  // an empty value clears the category
  EXPECT_EQ(s.GetString("ProjectName"), "Project S1");
  EXPECT_EQ(s.GetString("ProjectManager"), "Pat");
  // The stamp moves from "extract" to the editor, while the creator stays as staged.
  EXPECT_EQ(s.GetString("updated_by"), "pubeditor");
  EXPECT_EQ(s.GetString("created_by"), "GENERATEEXCEL");
  EXPECT_TRUE(s.Get("updated_date").AsTime().Equal(toolkit::Time::Date(2020, 5, 6, 7, 8, 9)));
  const List& comments = s.Get("CommentList").Items();
  ASSERT_EQ(comments.size(), 2u);
  // c1 from 1 March now comes before c2 from 2 March.
  EXPECT_EQ(comments[0].AsM().GetString("id"), "c1");

  // Without a category the record no longer qualifies for publishing.
  auto p = Send("pubeditor", "publishtoinitiative", Ids({"S1"}));
  EXPECT_TRUE(IsFailure(p)) << p.body;
  EXPECT_TRUE(LiveIDs().empty());
}

TEST_F(StagingPublish, ThePickedIdsAreCheckedWholeBeforeAnythingIsPublished) {
  Stage("A1", "LC1", "1");
  // One id more than the limit of 100000. The first is a publishable record, so publishing the
  // list up to the limit would show in the tables.
  std::vector<std::string> many(100001, "UNKNOWN");
  many[0] = "A1";
  // The second case puts a valid id before the bad item: the list has to be checked to its end
  // before A1 is touched. The refusals count items from 1, so the number 5 is item 2.
  const std::pair<std::string, const char*> cases[] = {
      {Ids(many), "The list \"Id\" holds more than 100000 items"},
      {R"("Id": ["A1", 5])", "Item 2 of \"Id\": it is no text"},
      {R"("Id": "A1")", "\"Id\" must be a list of texts"},
  };
  for (const auto& [rest, refusal] : cases) {
    auto a = Send("pubeditor", "publishtoinitiative", rest);
    ASSERT_TRUE(a.json.IsMap()) << a.body.substr(0, 300);
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body.substr(0, 300);
    EXPECT_NE(a.json.AsM().GetString("Message").find(refusal), std::string::npos) << a.json.AsM().GetString("Message");
  }
  EXPECT_EQ(StagedIDs(), (std::vector<std::string>{"A1"}));
  EXPECT_TRUE(LiveIDs().empty());
}

TEST_F(StagingPublish, PublishMovesTheFinishedRecordsAndCountsTheOthers) {
  // A1 and A3 have both values, A2 lacks the category. The sponsor is there to show that this
  // route does not copy that field.
  Stage("A1", "LC1", "1", M{{"ProjectManager", "Pat"}, {"Sponsor", "staged sponsor"}});
  Stage("A2", "LC1", "", M());
  Stage("A3", "LC2", "2", M());
  auto a = Send("pubeditor", "publishtoinitiative", Ids({"A1", "A2", "A3", "UNKNOWN"}));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  M r = a.json.AsM();
  EXPECT_FALSE(r.Get("IsError").Bool());
  // The blank record is counted in the second line of the message. "UNKNOWN" appears in neither
  // count, so four picked ids give two and one.
  EXPECT_EQ(r.GetString("Message"),
            "Found 2 Published Successfully\n Found 1 Blank Initiative Life Cycle / Scorecard Category");
  M data = r.Get("Data").AsM();
  EXPECT_EQ(toolkit::Jsonify(data.Get("Published")), "2");
  EXPECT_EQ(toolkit::Jsonify(data.Get("Unpublish")), "1");
  // Lists the ids that were held back, so the user can find the records that still need a value.
  EXPECT_EQ(toolkit::Jsonify(data.Get("Detail")), "[\"A2\"]");
  EXPECT_EQ(StagedIDs(), (std::vector<std::string>{"A2"}));

  auto live = Rows(LiveTable(kPubApp));
  ASSERT_EQ(live.size(), 2u);
  for (const auto& l : live) {
    // The live record gets an object id of its own instead of taking over the staged text id.
    EXPECT_EQ(l.Get("_id").GetSpecial(), toolkit::Special::ObjectId);
    EXPECT_EQ(l.GetString("created_by"), "GENERATEEXCEL");
    EXPECT_EQ(l.GetString("updated_by"), "pubeditor");
  }
  // The live rows may come back in either order, so A1 is looked up by its initiative id.
  const M& first = live[0].GetString("InitiativeID") == "A1" ? live[0] : live[1];
  EXPECT_EQ(first.GetString("ProjectName"), "Project A1");
  EXPECT_EQ(first.GetString("ProjectManager"), "Pat");
  EXPECT_EQ(first.GetString("InvestmentId"), "A1");
  EXPECT_EQ(first.GetString("Sponsor"), "");  // not carried over

  // Nothing left with both values: an error, nothing moves.
  Stage("A4", "", "3", M());
  // A2 is still staged from the first request and lacks the category, A4 lacks the life cycle.
  // Either gap is enough to hold a record back.
  auto none = Send("pubeditor", "publishtoinitiative", Ids({"A2", "A4"}));
  ASSERT_TRUE(none.json.IsMap()) << none.body;
  EXPECT_TRUE(none.json.AsM().Get("IsError").Bool());
  EXPECT_EQ(none.json.AsM().GetString("Message"),
            "0 Data Publish Successfully\n Found 2 Blank Initiative Life Cycle / Scorecard Category");
  EXPECT_EQ(StagedIDs(), (std::vector<std::string>{"A2", "A4"}));

  // Unknown ids: nothing found, no data.
  auto unknown = Send("pubeditor", "publishtoinitiative", Ids({"X1", "X2"}));
  ASSERT_TRUE(unknown.json.IsMap()) << unknown.body;
  EXPECT_FALSE(unknown.json.AsM().Get("IsError").Bool());
  EXPECT_EQ(unknown.json.AsM().GetString("Message"), "Data Publish Successfully");
  EXPECT_TRUE(unknown.json.AsM().Get("Data").IsNil()) << unknown.body;
  EXPECT_EQ(LiveIDs().size(), 2u);
}

TEST_F(StagingPublish, RepublishingReplacesTheLiveRecord) {
  // The older live record holds key metrics that the staged one lacks. They must be gone
  // afterwards, since publishing replaces the record rather than merging into it.
  Put(LiveTable(kPubApp), M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "R1"}, {"ProjectName", "Old"},
                            {"KeyMetrics", Value(List{Value(M{{"BMId", "BM1"}})})}, {"created_by", "GENERATEEXCEL"}});
  Put(LiveTable(kPubApp), M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "OTHER"}, {"ProjectName", "Kept"}});
  Stage("R1", "LC1", "1");
  auto a = Send("pubeditor", "publishtoinitiative", Ids({"R1"}));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  // With no blank record in the request the message is this single line, in other words than the
  // two-line form for a mixed request.
  EXPECT_EQ(a.json.AsM().GetString("Message"), "1 Data Publish Successfully");
  auto live = Rows(LiveTable(kPubApp), M{{"InitiativeID", "R1"}});
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].GetString("ProjectName"), "Project R1");
  EXPECT_FALSE(live[0].Get("KeyMetrics").Len() > 0);
  // The replacement must be limited to the published id.
  EXPECT_EQ(Rows(LiveTable(kPubApp), M{{"InitiativeID", "OTHER"}}).size(), 1u);
}

TEST_F(StagingPublish, AFailedLiveSaveLeavesTheOlderLiveAndTheStagedRecord) {
  Put(LiveTable(kPubApp), M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "F1"}, {"ProjectName", "Old live"}});
  Stage("F1", "LC1", "1");
  {
    // Makes saves to the live table fail until the end of this block. If the older live record or
    // the staged one were removed before the save, the failure would lose it, so this fixes the
    // order of the steps in both routes.
    failing_store::FailOperations fail(failing_store::FailEvery("SAVE", LiveTable(kPubApp)));
    auto a = Send("pubeditor", "publishtoinitiative", Ids({"F1"}));
    EXPECT_TRUE(IsFailure(a)) << a.body;
    auto b = Send("pubeditor", "saveandpublishexcel", LiveBody("F1", "Edited", "[]"));
    EXPECT_TRUE(IsFailure(b)) << b.body;
  }
  auto live = Rows(LiveTable(kPubApp));
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].GetString("ProjectName"), "Old live");
  // The staged record is still there, so the user can publish again once the store works.
  EXPECT_EQ(StagedIDs(), (std::vector<std::string>{"F1"}));
}

TEST_F(StagingPublish, TwoPublishesOfOneInitiativeAtOnceLeaveOneLiveRecord) {
  // A race may not show in a single run, so it is tried five times. Both tables are cleared per
  // round, because the id C1 is staged anew.
  for (int round = 0; round < 5; ++round) {
    Clear(LiveTable(kPubApp));
    Clear(StagingTable(kPubApp));
    Stage("C1", "LC1", "1");
    // Both threads send the same request with a login of their own. Their answers are not
    // compared, as the slower one may find nothing staged any more; what counts is the state after
    // both have joined.
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
      threads.emplace_back([] { Send("pubeditor", "publishtoinitiative", Ids({"C1"})); });
    for (auto& t : threads) t.join();
    // Two entries here would mean that both requests copied the record, and an empty list that one
    // removed what the other had saved.
    EXPECT_EQ(LiveIDs(), (std::vector<std::string>{"C1"})) << "round " << round;
    EXPECT_TRUE(StagedIDs().empty());
  }
}

TEST_F(StagingPublish, PostedRecordsAreCheckedItemByItemAndCappedBeforeAnythingIsWritten) {
  Stage("E1", "LC1", "1");
  // Keeps the whole staged table as text, so the comparison at the end notices a change to any
  // field, stamps included.
  const std::string staged = toolkit::Jsonify(Value(Rows(StagingTable(kPubApp))));
  // Repeats one JSON item n times as a list: copies(2, "{}") gives "[{},{}]".
  const auto copies = [](size_t n, const std::string& item) {
    std::string out = "[";
    for (size_t i = 0; i < n; ++i) out += (i ? "," : "") + item;
    return out + "]";
  };
  const std::string live = R"({"InitiativeID": "E1", "ProjectName": "Edited"})";
  struct Case {
    const char* route;
    std::string rest;
    const char* refusal;  // a part of the message
  };
  // The sizes are one above the limits, 101 for "Data" and 10001 for "Log". E1 is staged and the
  // repeated items are well formed, so just the count can be the reason. Where the second item or
  // the log is bad, the first record is valid and would be published if records were handled one
  // by one.
  const std::vector<Case> cases = {
      {"saveexcelstaging", "\"Data\": " + copies(101, R"({"Id": "E1", "LifeCycleId": "LC7"})"),
       "The list \"Data\" holds more than 100 items"},
      {"saveexcelstaging", R"("Data": [{"LifeCycleId": "LC7"}])", "Item 1 of \"Data\": the field \"Id\" is missing"},
      {"saveexcelstaging", R"("Data": [{"Id": 5}])", "the field \"Id\" must be a text"},
      {"saveexcelstaging", R"("Data": {"Id": "E1"})", "\"Data\" must be a list of objects"},
      {"saveandpublishexcel", "\"Data\": " + copies(101, live) + R"(, "Log": [])", "The list \"Data\" holds more than 100 items"},
      {"saveandpublishexcel", R"("Data": [)" + live + R"(, {"ProjectName": "x"}], "Log": [])",
       "Item 2 of \"Data\": the field \"InitiativeID\" is missing"},
      {"saveandpublishexcel", R"("Data": [)" + live + R"(], "Log": )" + copies(10001, R"({"SCCategory": "Growth"})"),
       "The list \"Log\" holds more than 10000 items"},
      {"saveandpublishexcel", R"("Data": [)" + live + R"(], "Log": ["changed"])", "\"Log\" must be a list of objects"},
  };
  for (const Case& c : cases) {
    // Adds the expected refusal to each failure message, which tells the cases of the loop apart.
    SCOPED_TRACE(c.refusal);
    auto a = Send("pubeditor", c.route, c.rest);
    ASSERT_TRUE(a.json.IsMap()) << a.body.substr(0, 300);
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body.substr(0, 300);
    EXPECT_NE(a.json.AsM().GetString("Message").find(c.refusal), std::string::npos) << a.json.AsM().GetString("Message");
  }
  EXPECT_TRUE(LiveIDs().empty());
  // Compares with the text taken before the first request; in the first case "LC7" would show up
  // here.
  EXPECT_EQ(toolkit::Jsonify(Value(Rows(StagingTable(kPubApp)))), staged);
}

TEST_F(StagingPublish, SaveAndPublishExcelSavesAsSentWithTheServersStampAndAuditRows) {
  duvev::controllers::InitiativestagingController::SetStagingClock([] { return toolkit::Time::Date(2021, 2, 3, 4, 5, 6); });
  struct Fixed {
    const char* what;
    std::string rest;
    std::string body;
    std::string message;
  };
  // The third case sends a complete record under an id that is not staged, so this route cannot be
  // used to create a live record from nothing.
  const std::vector<Fixed> fixed = {
      {"no entry", "\"Data\": [], \"Log\": []", "\"error\"", ""},
      {"no initiative id", "\"Data\": [{\"InitiativeID\": \"\"}], \"Log\": []", "", "No Initiative ID From UI"},
      {"not staged", LiveBody("NOPE", "x", "[]"), "", "Initiative ID not found In Staging"},
  };
  for (const auto& f : fixed) {
    auto a = Send("pubeditor", "saveandpublishexcel", f.rest);
    if (!f.body.empty()) {
      EXPECT_TRUE(a.json.IsString() && a.json.Str() == "error") << f.what << ": " << a.body;
    } else {
      ASSERT_TRUE(a.json.IsMap()) << f.what << ": " << a.body;
      EXPECT_FALSE(a.json.AsM().Get("success").Bool()) << f.what;
      EXPECT_EQ(a.json.AsM().GetString("message"), f.message) << f.what;
    }
  }

  // Staged with both values empty. This route still publishes the record, because the life cycle
  // and the category come from the request.
  Stage("E1", "", "");
  // The year is sent once as a number and once as a text, and both must reach the log as plain
  // text. The third map has a text in place of its metrics and lacks three fields.
  const std::string logs =
      "[{\"SCCategory\": \"Growth\", \"LifeCycle\": \"Build\", \"InitiativeType\": \"Core\", \"Impact\": \"High\", "
      "\"KeyMetrics\": [{\"Name\": \"Revenue\", \"SCYear\": 2021, \"DirectIndirect\": \"Direct\"}]}, "
      "{\"SCCategory\": \"Cost\", \"LifeCycle\": \"Run\", \"InitiativeType\": \"Edge\", \"Impact\": \"Low\", "
      "\"KeyMetrics\": [{\"Name\": \"Margin\", \"SCYear\": \"2022\", \"DirectIndirect\": \"Indirect\"}]}, "
      "{\"SCCategory\": \"Plain\", \"KeyMetrics\": \"not a list\"}]";
  auto a = Send("pubeditor", "saveandpublishexcel", LiveBody("E1", "Edited name", logs));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
  EXPECT_TRUE(StagedIDs().empty());
  auto live = Rows(LiveTable(kPubApp));
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].GetString("InitiativeID"), "E1");
  EXPECT_EQ(live[0].GetString("ProjectName"), "Edited name");
  // The sponsor is kept here as sent, whereas publishing by id leaves that field out.
  EXPECT_EQ(live[0].GetString("Sponsor"), "Sent sponsor");
  EXPECT_EQ(live[0].GetString("LifeCycleId"), "LC2");
  // "browser" and the date of 2001 in the request are replaced by the logged-in user and the
  // frozen clock.
  EXPECT_EQ(live[0].GetString("updated_by"), "pubeditor");
  EXPECT_TRUE(live[0].Get("updated_date").AsTime().Equal(toolkit::Time::Date(2021, 2, 3, 4, 5, 6)));

  // Two maps of one key metric each: seven rows each; the third map has no usable list and gives its
  // four plain rows with what it holds.
  std::vector<std::string> rows;
  auto q = acl_->NewQuery()->From("acl_log")->Where({dalven::Eq("module", "Clarity Staging")});
  auto [cur, err] = q->Cursor();
  // Stops before the cursor is used, since it is not valid after an error.
  ASSERT_FALSE(err);
  std::vector<M> logRows;
  cur->Fetch(&logRows, 0, true);
  q->Close();
  for (const auto& r : logRows) {
    // All rows of one request share this text, with the id and the edited name, not the staged
    // one.
    EXPECT_EQ(r.GetString("do"), "Update New Clarity to Publish ID : E1, Name : Edited name");
    EXPECT_EQ(r.GetString("oldvalue"), "-");
    rows.push_back(r.GetString("whatchanged") + "=" + r.GetString("newvalue"));
  }
  // 18 rows in the order of the maps, 7 + 7 + 4. Fields missing from the third map are logged with
  // an empty value rather than left out.
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "Scorecard Category=Growth", "LifeCycle Stage=Build", "Initiative Type=Core", "Impact=High",
                      "Key Metrics Name=Revenue", "Key Metrics Year=2021", "Key Metrics DirectIndirect=Direct",
                      "Scorecard Category=Cost", "LifeCycle Stage=Run", "Initiative Type=Edge", "Impact=Low",
                      "Key Metrics Name=Margin", "Key Metrics Year=2022", "Key Metrics DirectIndirect=Indirect",
                      "Scorecard Category=Plain", "LifeCycle Stage=", "Initiative Type=", "Impact="}));
}

}  // namespace
}  // namespace duvev_staging_publish_test
