// The master grid's reference lists and the data-provider lists over HTTP against the embedded store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::ServerTest;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Checks the reference lists and the data-provider lists over HTTP, for a user who is logged in
// and for one who is not. Put and Clear change this application's tables directly and Call posts
// to a route with an encoded key, so each check is a store step followed by a request. Tables are
// not emptied between tests; a test clears those whose exact content it counts. The two route
// families differ in shape: reference lists answer an object named after the list, while
// data-provider lists put their rows under Data.
const std::string kListsApp = "5a1b0000000000000000d1a7";

class MasterLists : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // Keeps a repeated suite setup in the same process from adding the account twice.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    // No rights row is seeded here for this role; the lists are answered to the logged-in user all
    // the same.
    AddAccount("lena", {"SS_APP_" + kListsApp + "_READER"});
  }
  static std::string Key() {
    std::string link = base_->EncodeURL(kListsApp, "initiativemaster");
    return link.substr(link.find('=') + 1);
  }
  // The base is the last part of the table name: "Segment" gives tb_, the application id, then
  // _Segment.
  static void Put(const std::string& base, const M& doc) {
    auto q = app_->NewQuery()->From("tb_" + kListsApp + "_" + base)->Insert();
    EXPECT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  static void Clear(const std::string& base) {
    auto d = app_->NewQuery()->From("tb_" + kListsApp + "_" + base)->Delete();
    d->Exec();
    d->Close();
  }
  // An empty body is sent as {}, so a caller who wants unreadable input has to pass some text.
  static Answer Call(Browser& b, const std::string& route, const std::string& body = "") {
    return Post(b, route + "?key=" + Key(), body.empty() ? "{}" : body);
  }
};

TEST_F(MasterLists, ReferenceListsAnswerBareObjectsSortedByCharacterCode) {
  Browser b = Login("lena");
  // Has to run before the Segment row is stored further down, because it expects the list to be
  // empty.
  Answer none = Call(b, "/duv-ev/initiativemaster/getsegment");
  EXPECT_EQ(toolkit::Jsonify(none.json), R"({"Segment":[]})");
  Answer bad = Call(b, "/duv-ev/initiativemaster/getsegment", "not json");  // reads as an empty key
  EXPECT_EQ(toolkit::Jsonify(bad.json), R"({"Segment":[]})");

  Clear("ProductAssignment");
  Put("ProductAssignment", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "beta"}, {"extra", "x"}});
  Put("ProductAssignment", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "Zulu"}});
  Answer pa = Call(b, "/duv-ev/initiativemaster/getproductassignment");
  ASSERT_TRUE(pa.json.IsMap()) << pa.body;
  auto items = pa.json.AsM().Get("ProductAssignment").Items();
  ASSERT_EQ(items.size(), 2u) << pa.body;
  // Sorted by character code, "Z" (90) comes before "b" (98); an order that ignores case would put
  // beta first.
  EXPECT_EQ(items[0].AsM().GetString("Name"), "Zulu");  // capitals first
  // The stored _id and name are renamed to ID and Name here, whereas the segment list below keeps
  // its stored names.
  EXPECT_EQ(items[0].AsM().GetString("ID").size(), 24u);
  EXPECT_EQ(pa.body.find("extra"), std::string::npos);

  Clear("Segment");
  Put("Segment", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "Retail"},
                   {"subsegment", Value(List{Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "Mass"}})})}});
  Answer seg = Call(b, "/duv-ev/initiativemaster/getsegment");
  auto s = seg.json.AsM().Get("Segment").Items();
  ASSERT_EQ(s.size(), 1u) << seg.body;
  EXPECT_EQ(s[0].AsM().GetString("name"), "Retail");
  EXPECT_EQ(s[0].AsM().Get("subsegment").Items()[0].AsM().GetString("name"), "Mass");
  // Object ids inside nested entries have to be turned into text as well, not just the outer one.
  EXPECT_EQ(s[0].AsM().Get("subsegment").Items()[0].AsM().GetString("_id").size(), 24u);

  Clear("ConductTheme");
  Put("ConductTheme", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "A theme"},
                        {"subtype", Value(List{Value(M{{"name", "z"}})})}});
  Put("ConductTheme", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "B theme"},
                        {"subtype", Value(List{Value(M{{"name", "a"}})})}});
  Answer ct = Call(b, "/duv-ev/initiativemaster/getconducttheme");
  auto c = ct.json.AsM().Get("ConductTheme").Items();
  ASSERT_EQ(c.size(), 2u) << ct.body;
  // The list is ordered by subtype, not by name: the sub-type "a" of B theme comes before the "z"
  // of A theme.
  EXPECT_EQ(c[0].AsM().GetString("name"), "B theme");  // by their sub-type lists
  // Nothing is stored for these lists here, so the check stops at the shape of the answer.
  for (const char* route : {"getfunctions", "getprinciplerisk", "getinitiativecategory"}) {
    Answer a = Call(b, std::string("/duv-ev/initiativemaster/") + route);
    EXPECT_TRUE(a.json.IsMap()) << route << ": " << a.body;
  }
}

TEST_F(MasterLists, DataProviderLists) {
  Browser b = Login("lena");
  Clear("BusinessDriverL1");
  // The four drivers cover the ways to compute a flat row's orderindex, which is seq times 1000
  // plus the metric's own orderindex, with an absent number counted as 0.
  Put("BusinessDriverL1", M{{"_id", Value(int64_t{1})}, {"seq", Value(int64_t{3})}, {"name", "D3"},
                            {"businessmetric", Value(List{Value(M{{"id", "m1"}, {"orderindex", Value(int64_t{7})}}),
                                                          Value(M{{"id", "m2"}})})}});
  Put("BusinessDriverL1", M{{"_id", Value(int64_t{2})}, {"name", "noseq"},
                            {"businessmetric", Value(List{Value(M{{"id", "m3"}, {"orderindex", Value(int64_t{4})}})})}});
  Put("BusinessDriverL1", M{{"_id", Value(int64_t{3})}, {"seq", Value(int64_t{1})},
                            {"businessmetric", Value(List{Value(M{{"id", "m4"}, {"orderindex", Value(int64_t{1005})}})})}});
  // A driver without metrics gives no flat row, yet it still counts as a driver below.
  Put("BusinessDriverL1", M{{"_id", Value(int64_t{4})}, {"seq", Value(int64_t{5})}, {"businessmetric", Value(List{})}});
  Answer flat = Call(b, "/duv-ev/dataprovider/getdatabusinessdriverl1flat");
  ASSERT_TRUE(flat.json.IsMap()) << flat.body;
  auto rows = flat.json.AsM().Get("Data").Items();
  ASSERT_EQ(rows.size(), 4u) << flat.body;
  struct Want { const char* id; int64_t order; };
  // m1 is 3 * 1000 + 7 and m2 is 3 * 1000 + 0. m3 has no seq and keeps its 4. For m4, 1 * 1000 +
  // 1005 gives 2005, so an index above 999 runs into the next driver's range. The rows follow the
  // drivers and are not sorted by this number.
  const Want want[] = {{"m1", 3007}, {"m2", 3000}, {"m3", 4}, {"m4", 2005}};
  for (size_t i = 0; i < 4; ++i) {
    M r = rows[i].AsM();
    EXPECT_EQ(r.GetString("id"), want[i].id);
    EXPECT_EQ(r.GetInt("orderindex"), want[i].order) << want[i].id;
    EXPECT_TRUE(r.Get("parent").AsM().Has("_id"));
    // Each flat row carries its driver as parent, with the metric list removed so that the metrics
    // are not repeated in every row.
    EXPECT_FALSE(r.Get("parent").AsM().Has("businessmetric"));
  }
  EXPECT_EQ(rows[0].AsM().Get("parent").AsM().GetInt("seq"), 3);

  Answer drivers = Call(b, "/duv-ev/dataprovider/getdatabusinessdriverl1");
  EXPECT_EQ(drivers.json.AsM().Get("Data").Items().size(), 4u) << drivers.body;
  Answer metrics = Call(b, "/duv-ev/dataprovider/getdatabusinessmetric");
  // A table with no rows still gives an empty Data list, not a nil or an error.
  EXPECT_EQ(toolkit::Jsonify(metrics.json), R"({"Data":[]})");
  Answer staged = Call(b, "/duv-ev/dataprovider/getdatabusinessmetrictemp");
  EXPECT_EQ(toolkit::Jsonify(staged.json), R"({"Data":[]})");
  Put("Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Region", "ASIA"}, {"Country", "SG"}, {"stray", "x"}});
  Answer regions = Call(b, "/duv-ev/dataprovider/getdataregion");
  EXPECT_NE(regions.body.find("\"ASIA\""), std::string::npos) << regions.body;
  // The region list returns known fields and drops the rest, while the life cycle list below
  // passes a stored extra field through.
  EXPECT_EQ(regions.body.find("stray"), std::string::npos);
  Put("MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC1"}, {"stray", "kept"}});
  Answer lc = Call(b, "/duv-ev/dataprovider/getdatalifecycle");
  EXPECT_NE(lc.body.find("\"stray\":\"kept\""), std::string::npos) << lc.body;
  Answer bad = Call(b, "/duv-ev/dataprovider/getdataregion", "not json");
  // Unreadable JSON is an error for this route, unlike the reference lists, which read it as an
  // empty request.
  EXPECT_TRUE(bad.json.AsM().Get("IsError").Bool()) << bad.body;
  Browser anonymous;
  // Both route families redirect a caller without a session, even though the key is valid.
  EXPECT_EQ(Call(anonymous, "/duv-ev/dataprovider/getdataregion").status, 307);
  EXPECT_EQ(Call(anonymous, "/duv-ev/initiativemaster/getsegment").status, 307);
}

}  // namespace
