// The initiative reads over HTTP against the embedded store, on an application of their own.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative_controller.h"
#include "apps/duv-ev/controllers/store_reads.h"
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

const std::string kReadsApp = "5a1b0000000000000000c0c0";
const std::string kReadsTable = "tb_" + kReadsApp + "_Initiative";

class InitiativeReads : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddAccount("rita", {"SS_APP_" + kReadsApp + "_READER"});
    AddAccount("nora", {"SS_APP_" + kReadsApp + "_NOBODY"});
    M on{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false},
         {"curtain", false}, {"upload", false}};
    M off{{"create", false}, {"read", false}, {"update", false}, {"delete", false}, {"owned", false},
          {"curtain", false}, {"upload", false}};
    InsertAcl("acl_accessibility",
              M{{"_id", "reads-row"}, {"roleid", "SS_APP_" + kReadsApp + "_READER"},
                {"accessid", "SS_APP_" + kReadsApp + "_INITIATIVE"}, {"title", "t"}, {"url", "u"}, {"parentid", ""},
                {"allowstatus", true}, {"islandingpage", false}, {"global", Value(off)}, {"region", Value(on)},
                {"country", Value(off)}, {"segment", Value(off)}, {"productassignment", Value(off)}});
  }
  void SetUp() override {
    auto d = app_->NewQuery()->From(kReadsTable)->Delete();
    d->Exec();
    d->Close();
    Controller()->SetClock([] { return toolkit::Time::Date(2027, 1, 15, 8); });
  }
  void TearDown() override { Controller()->SetClock(nullptr); }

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
  static M Summary(Browser& b, M body) {
    body.Set("Key", Key());
    Answer a = Post(b, "/duv-ev/initiative/getsummary", toolkit::Jsonify(Value(body)));
    EXPECT_EQ(a.status, 200) << a.body;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    return a.json.AsM().Get("Data").AsM();
  }
  static std::string Counts(const M& s) {
    return toolkit::Jsonify(Value(M{{"High", s.Get("BusinessImpactHigh", Value(int64_t{0}))},
                                    {"Initiative", s.Get("Initiative", Value(int64_t{0}))},
                                    {"Completed", s.Get("Initiatives_YTDCompleted", Value(0.0))},
                                    {"Remaining", s.Get("Initiatives_YTDRemaining", Value(0.0))}}));
  }
  static std::string Expect(int high, int initiative, int completed, int remaining) {
    return toolkit::Jsonify(Value(M{{"High", Value(int64_t{high})}, {"Initiative", Value(int64_t{initiative})},
                                    {"Completed", Value(double(completed))}, {"Remaining", Value(double(remaining))}}));
  }
};

TEST_F(InitiativeReads, SummaryCountsRecordsWithTheSwitches) {
  Browser b = Login("rita");
  M empty = Summary(b, M());
  EXPECT_FALSE(empty.Has("_id"));
  for (const char* k : {"BusinessImpactHigh", "BusinessImpactMedium", "BusinessImpactLow", "CBLED", "BANKWIDE", "Initiative"})
    EXPECT_EQ(toolkit::Jsonify(empty.Get(k, Value(int64_t{-1}))), "0") << k;
  EXPECT_EQ(empty.GetFloat64("Initiatives_YTDCompleted"), 0);

  Store("A", true, "High");
  Store("A", true, "High");
  Store("B", false, "High");
  M all = Summary(b, M());
  EXPECT_EQ(Counts(all), Expect(3, 3, 2, 1));
  EXPECT_EQ(toolkit::Jsonify(all.Get("Initiative")), "3");  // no fraction
  EXPECT_EQ(Counts(Summary(b, M{{"NoCompleted", true}})), Expect(2, 2, 2, 0));
  EXPECT_EQ(Counts(Summary(b, M{{"NoRemaining", true}})), Expect(1, 1, 2, -1));
  M both = Summary(b, M{{"NoCompleted", true}, {"NoRemaining", true}});
  EXPECT_EQ(Counts(both), Expect(0, 0, 2, -2));
  EXPECT_FALSE(both.Has("_id"));
}

TEST_F(InitiativeReads, SummaryOfAHalfCompletedGroupAndTheExclusions) {
  Browser b = Login("rita");
  Store("C", true, "Low");
  Store("C", false, "Low");
  M c = Summary(b, M{{"NoCompleted", true}});
  EXPECT_EQ(c.GetInt("Initiative"), 2);
  EXPECT_EQ(c.GetFloat64("Initiatives_YTDCompleted"), 1);
  EXPECT_EQ(c.GetFloat64("Initiatives_YTDRemaining"), 1);

  Store("D", false, "High");
  Store("E", false, "Medium");
  Store("F", false, "");
  Store("G", false, "Low", "CBLED");
  M some = Summary(b, M{{"NoHigh", true}, {"NoMedium", true}});
  EXPECT_EQ(some.GetInt("BusinessImpactHigh"), 0);
  EXPECT_EQ(some.GetInt("BusinessImpactMedium"), 0);
  EXPECT_EQ(some.GetInt("BusinessImpactLow"), 3);
  EXPECT_EQ(some.GetInt("Initiative"), 4);  // C twice, F, G
  EXPECT_EQ(some.GetInt("CBLED"), 1);
  M noCB = Summary(b, M{{"NoCBLED", true}});
  EXPECT_EQ(noCB.GetInt("CBLED"), 0);
  EXPECT_EQ(noCB.GetInt("Initiative"), 5);
  EXPECT_EQ(noCB.GetInt("BusinessImpactLow"), 2);

  // A user without Read or Owned sees nothing; without a session, 307.
  Browser nora = Login("nora");
  M none = Summary(nora, M());
  EXPECT_EQ(none.GetInt("Initiative"), 0);
  EXPECT_EQ(none.GetFloat64("Initiatives_YTDCompleted"), 0);
  Browser anon;
  EXPECT_EQ(Post(anon, "/duv-ev/initiative/getsummary", "{\"Key\":\"" + Key() + "\"}").status, 307);
  // A body that is not JSON gives the counts of no switch.
  Answer bad = PostAs(b, "/duv-ev/initiative/getsummary?key=" + Key(), "application/json", "{not json");
  EXPECT_FALSE(bad.json.AsM().Get("IsError").Bool()) << bad.body;
}

TEST_F(InitiativeReads, GetAndGetByInitiativeId) {
  Browser b = Login("rita");
  M comment{{"Comment", "hi"}, {"id", "c1"}};
  const std::string first = Store("H", false, "High", "T",
                                  M{{"CommentList", Value(List{Value(comment)})}, {"updated_by", "sam"}, {"created_by", ""}});
  Store("H", true, "High", "T", M{{"CommentList", Value(List{Value(comment)})}});

  auto post = [&](Browser& who, const std::string& route, const std::string& id) {
    return Post(who, "/duv-ev/initiative/" + route, toolkit::Jsonify(Value(M{{"Id", id}, {"Key", Key()}})));
  };
  Answer got = post(b, "get", first);
  ASSERT_FALSE(got.json.AsM().Get("IsError").Bool()) << got.body;
  M doc = got.json.AsM().Get("Data").AsM();
  for (const char* k : {"_id", "type", "updated_by", "created_by", "InitiativeID"}) EXPECT_TRUE(doc.Has(k)) << k << got.body;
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
  EXPECT_DOUBLE_EQ(progress[0], 40);
  EXPECT_DOUBLE_EQ(progress[1], 100);
  // Nothing written back.
  auto [stored, err] = duvev::controllers::ReadAll(app_, kReadsTable);
  for (const auto& r : stored) EXPECT_EQ(r.GetFloat64("ProgressCompletion"), 7.0);

  Browser nora = Login("nora");
  EXPECT_EQ(toolkit::Jsonify(post(nora, "get", first).json.AsM().Get("Data")), "{}");
  EXPECT_EQ(post(nora, "getbyinitiativeid", "H").json.AsM().Get("Data").Len(), 0u);
  Browser anon;
  EXPECT_EQ(post(anon, "get", first).status, 307);
}

}  // namespace
