// The region master and the region pickers over HTTP.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "masters_support.h"
#include "toolkit/object_id.h"

namespace duvev_masters_test {
namespace {

using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;
using toolkit::M;
using toolkit::Value;

const std::string kRegions = "tb_" + kAppA + "_Region";
// A second application, whose regions feed the tree; keeping it apart from the one the page key
// names shows which of the two the tree reads.
const std::string kTreeApp = "5a1b0000000000000000c3c3";
const std::string kTreeRegions = "tb_" + kTreeApp + "_Region";

// Tests seed rows directly, send requests as a logged-in user and then compare both the answer and
// the stored rows. The two region tables and the tree setting are the state they share, so these
// are reset around each test.
class RegionTest : public MastersTest {
 protected:
  void SetUp() override {
    ClearApp(kRegions);
    ClearApp(kTreeRegions);
  }
  void TearDown() override {
    ClearApp(kRegions);
    ClearApp(kTreeRegions);
    // The setting lives on the shared base and would outlast the test; the tree test starts by
    // expecting it to be unset.
    base_->RegionTreeAppID.clear();
  }

  // The setting `regionTreeAppID`, as the registration puts it on the shared base.
  static void SetTreeApp(const std::string& appID) { base_->RegionTreeAppID = appID; }
  // Writes past the server, so a test can start from states such as an already marked record. The
  // region text is derived: "ASIA" is stored with "ASIA region".
  static toolkit::ObjectId Row(const std::string& table, const std::string& major, const std::string& country,
                               const std::string& code, bool deleted = false) {
    toolkit::ObjectId id = toolkit::ObjectId::New();
    InsertApp(table, M{{"_id", Value(id)}, {"Major_Region", major}, {"Region", major + " region"},
                       {"Country", country}, {"CountryCode", code}, {"isdeleted", deleted}});
    return id;
  }
  static Answer Call(Browser& b, const std::string& route, const M& body) {
    M withKey = body;
    // The default key is added only when the body has none, which lets a test send a key of its
    // own that does not open.
    if (!withKey.Has("Key")) withKey.Set("Key", KeyOf(kAppA));
    return Post(b, "/duv-ev/" + route, Json(withKey));
  }
  // For answers whose Data is a map; listings, where it is a list, are read through Items()
  // instead.
  static M Data(const Answer& a) { return a.json.AsM().Get("Data").AsM(); }
};

TEST_F(RegionTest, SaveWithoutIdInsertsANewRecord) {
  Browser b = Login("dora");
  // An empty RegionId asks for a new record, while an unknown one, in the next test, stores
  // nothing.
  Answer a = Call(b, "region/save", M{{"RegionId", ""}, {"Major_Region", "ASIA"}, {"Region", "South"},
                                      {"Country", "SINGAPORE"}, {"CountryCode", "SG"}});
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  auto rows = AppRows(kRegions);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].Get("_id").AsObjectId().IsZero());
  EXPECT_EQ(rows[0].GetString("Country"), "SINGAPORE");
  EXPECT_EQ(rows[0].GetString("CountryCode"), "SG");
  EXPECT_EQ(rows[0].GetString("Major_Region"), "ASIA");
  EXPECT_FALSE(rows[0].Get("isdeleted").Bool());
  // The check above could pass on a missing field too, so this one makes sure the mark is really
  // stored, as false.
  EXPECT_TRUE(rows[0].Has("isdeleted"));
}

TEST_F(RegionTest, SaveOfAnUnknownIdStoresNothing) {
  Browser b = Login("dora");
  Answer a = Call(b, "region/save", M{{"RegionId", toolkit::ObjectId::New().Hex()}, {"Country", "X"}});
  EXPECT_EQ(a.status, 200);
  // An unknown id is answered with status 200 and an empty or null body, not with the usual
  // IsError map.
  EXPECT_TRUE(a.json.IsAbsent() || a.json.IsNil()) << a.body;
  EXPECT_TRUE(AppRows(kRegions).empty());
  // A text that is no object id is refused the same way.
  Answer bad;
  {
    duvev_controllers_test::Capture out(1), err(2);  // the failure guard's report
    bad = Call(b, "region/save", M{{"RegionId", "nope"}, {"Country", "X"}});
  }
  EXPECT_TRUE(AppRows(kRegions).empty()) << bad.body;
}

TEST_F(RegionTest, MarkedRecordStaysMarkedWhenSavedAndRemovalRepeats) {
  // The record starts out marked as deleted, and the save below says nothing about the mark.
  toolkit::ObjectId id = Row(kRegions, "EUROPE", "FRANCE", "FR", true);
  Browser b = Login("dora");
  Answer saved = Call(b, "region/save", M{{"RegionId", id.Hex()}, {"Major_Region", "EUROPE"}, {"Region", "West"},
                                          {"Country", "FRANCE"}, {"CountryCode", "FRA"}});
  EXPECT_FALSE(saved.json.AsM().Get("IsError").Bool()) << saved.body;
  auto rows = AppRows(kRegions);
  ASSERT_EQ(rows.size(), 1u);
  // The mark survives while the other fields take the new values: the code goes from FR to FRA and
  // the region to West.
  EXPECT_TRUE(rows[0].Get("isdeleted").Bool());
  EXPECT_EQ(rows[0].GetString("CountryCode"), "FRA");
  EXPECT_EQ(rows[0].GetString("Region"), "West");

  toolkit::ObjectId live = Row(kRegions, "EUROPE", "SPAIN", "ES");
  // The second removal must answer just like the first: the mark is set, not toggled, and the
  // record can still be found.
  for (int i = 0; i < 2; ++i) {
    Answer del = Call(b, "region/delete", M{{"RegionId", live.Hex()}});
    EXPECT_FALSE(del.json.AsM().Get("IsError").Bool()) << del.body;
    EXPECT_TRUE(Data(del).Get("IsDeleted").Bool()) << del.body;
    EXPECT_EQ(Data(del).GetString("Country"), "SPAIN");
  }
  EXPECT_TRUE(AppRows(kRegions, M{{"_id", Value(live)}})[0].Get("isdeleted").Bool());
  // Removal only marks, so FRANCE and SPAIN are both still stored.
  EXPECT_EQ(AppRows(kRegions).size(), 2u);
}

TEST_F(RegionTest, WritesNeedAnOpeningKeyAndTheRight) {
  toolkit::ObjectId id = Row(kRegions, "EUROPE", "SPAIN", "ES");
  Browser admin = Login("dora");
  Answer badSave = Call(admin, "region/save", M{{"RegionId", ""}, {"Country", "X"}, {"Key", "not-a-key"}});
  EXPECT_TRUE(badSave.json.AsM().Get("IsError").Bool()) << badSave.body;
  Answer badDelete = Call(admin, "region/delete", M{{"RegionId", id.Hex()}, {"Key", "not-a-key"}});
  EXPECT_TRUE(badDelete.json.AsM().Get("IsError").Bool()) << badDelete.body;
  // This is the table name that an empty application id would give, "tb_" + "" + "_Region". A key
  // that does not open must not send the write there.
  EXPECT_TRUE(AppRows("tb__Region").empty());

  Browser user = Login("ann");
  // This key opens, so the refusal comes from the user's missing right.
  Answer save = Call(user, "region/save", M{{"RegionId", ""}, {"Country", "X"}});
  EXPECT_EQ(save.json.AsM().GetString("Message"), "Access denied");
  Answer del = Call(user, "region/delete", M{{"RegionId", id.Hex()}});
  EXPECT_EQ(del.json.AsM().GetString("Message"), "Access denied");
  // The one row, still unmarked, shows that none of the four refused calls wrote anything.
  auto rows = AppRows(kRegions);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_FALSE(rows[0].Get("isdeleted").Bool());
}

TEST_F(RegionTest, ListingsIncludeMarkedRecordsUnderTheirKeys) {
  // SPAIN is marked and stored first. The listing is expected to give it first, while the picker
  // sorts by country and puts INDIA ahead.
  Row(kRegions, "EUROPE", "SPAIN", "ES", true);
  Row(kRegions, "ASIA", "INDIA", "IN");
  Browser b = Login("ann");
  Answer listing = Call(b, "region/getdata", M());
  auto rows = listing.json.AsM().Get("Data").Items();
  ASSERT_EQ(rows.size(), 2u) << listing.body;
  // The two routes spell the mark differently: the listing answers with `IsDeleted`, the picker
  // with the stored name `isdeleted`. Clients read these names, so each route has to keep its own.
  EXPECT_TRUE(rows[0].AsM().Has("IsDeleted"));
  EXPECT_TRUE(rows[0].AsM().Get("IsDeleted").Bool());

  Answer picker = Call(b, "masterregion/getdata", M());
  auto flat = picker.json.AsM().Get("Data").Items();
  ASSERT_EQ(flat.size(), 2u) << picker.body;
  EXPECT_EQ(flat[0].AsM().GetString("Country"), "INDIA");  // ordered by country
  EXPECT_TRUE(flat[1].AsM().Get("isdeleted").Bool());
  EXPECT_FALSE(flat[1].AsM().Has("IsDeleted"));
  EXPECT_TRUE(flat[0].AsM().Has("_id"));
  // Total stays 0 here although two rows are returned.
  EXPECT_EQ(picker.json.AsM().GetInt("Total"), 0);
}

TEST_F(RegionTest, PrototypeAndFixedRead) {
  Browser b = Login("ann");
  Answer proto = Call(b, "region/getprototype", M());
  // 24 is the length of an object id in hex, so the prototype comes with an id already filled in.
  EXPECT_EQ(Data(proto).GetString("Id").size(), 24u) << proto.body;
  EXPECT_FALSE(Data(proto).Get("IsDeleted").Bool());

  Row(kRegions, "ASIA", "INDIA", "IN");
  Answer fixed = Call(b, "region/get", M());
  // A region exists, yet the list is empty: this route looks for one fixed id, not for the
  // application's rows.
  EXPECT_NE(fixed.body.find("\"Data\":[]"), std::string::npos) << fixed.body;
  // The id is stored as text, not as an object id, and in this form the route finds it.
  InsertApp(kRegions, M{{"_id", "580649eae079bb325cd36179"}, {"Country", "TEXT ID"}});
  Answer found = Call(b, "region/get", M());
  auto rows = found.json.AsM().Get("Data").Items();
  ASSERT_EQ(rows.size(), 1u) << found.body;
  EXPECT_EQ(rows[0].AsM().GetString("Country"), "TEXT ID");
}

TEST_F(RegionTest, TreeIsHeadedByGlobalAndKeepsRepeatedCountries) {
  Browser b = Login("ann");
  // No setting: only the head node.
  Answer bare = Call(b, "masterregion/get", M());
  auto top = Data(bare).Get("Filter").Items();
  ASSERT_EQ(top.size(), 1u) << bare.body;
  EXPECT_EQ(top[0].AsM().GetString("text"), "GLOBAL");
  EXPECT_TRUE(top[0].AsM().Get("items").Items().empty());

  SetTreeApp(kTreeApp);
  Answer empty = Call(b, "masterregion/get", M());
  // With the setting in place but no regions stored, the head node still stands alone.
  ASSERT_EQ(Data(empty).Get("Filter").Items().size(), 1u) << empty.body;

  // Stored out of order on purpose: the tree must come back with ASIA before EUROPE and the
  // countries sorted within each.
  Row(kTreeRegions, "EUROPE", "SPAIN", "ES");
  Row(kTreeRegions, "ASIA", "INDIA", "IN");
  Row(kTreeRegions, "ASIA", "CHINA", "CN");
  // The same country under a second code; it must give a second leaf and not be merged with the
  // first.
  Row(kTreeRegions, "ASIA", "INDIA", "IN2");
  Row(kRegions, "AFRICA", "KENYA", "KE");  // another application: not in the tree
  Answer tree = Call(b, "masterregion/get", M());
  top = Data(tree).Get("Filter").Items();
  ASSERT_EQ(top.size(), 3u) << tree.body;
  EXPECT_EQ(top[0].AsM().GetString("text"), "GLOBAL");
  EXPECT_EQ(top[1].AsM().GetString("text"), "ASIA");
  EXPECT_EQ(top[2].AsM().GetString("text"), "EUROPE");
  std::vector<std::string> asia;
  for (const auto& leaf : top[1].AsM().Get("items").Items()) {
    asia.push_back(leaf.AsM().GetString("text"));
    // Leaves have an `items` list as well, an empty one.
    EXPECT_TRUE(leaf.AsM().Get("items").Items().empty());
  }
  EXPECT_EQ(asia, (std::vector<std::string>{"CHINA", "INDIA", "INDIA"}));  // by country code: CN, IN, IN2
  // Four rows were stored for the tree's application; KENYA, from the other one, would make it
  // five.
  EXPECT_EQ(Data(tree).Get("DataList").Items().size(), 4u);
  EXPECT_TRUE(Data(tree).Get("DataList").Items()[0].AsM().Has("Major_Region"));
}

}  // namespace
}  // namespace duvev_masters_test
