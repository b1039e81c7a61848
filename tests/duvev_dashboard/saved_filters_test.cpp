// A user's saved dashboard filter sets over HTTP: names kept unique per user, one default, loading and
// removing only the user's own sets.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "dalven/cursor.h"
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

const std::string kFilterApp = "5a1b0000000000000000f11e";
const std::string kFilterRole = "SS_APP_" + kFilterApp + "_USER";
const std::string kFilterTable = "tb_" + kFilterApp + "_Filters";

class SavedFiltersTest : public DashboardTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddRole(kFilterRole, kFilterApp, {});
    AddAccount("filterer", {kFilterRole});
    AddAccount("otherfilterer", {kFilterRole});
  }
  void SetUp() override {
    auto q = app_->NewQuery()->From(kFilterTable)->Delete();
    q->Exec(M());
    q->Close();
  }
  static Answer Call(Browser& b, const std::string& route, M body = M()) {
    body.Set("Key", KeyOf(kFilterApp, "overview"));
    Answer a = Post(b, "/duv-ev/dashboard/" + route, toolkit::Jsonify(Value(body)));
    while (!a.body.empty() && a.body.back() == '\n') a.body.pop_back();  // the writer's line end
    return a;
  }
  static Answer Save(Browser& b, const std::string& name, bool isDefault, const std::string& id = "") {
    M data{{"Name", name}, {"IsDefault", isDefault}, {"Region", Value(List{Value("ASA")})}, {"Tag3", true}};
    if (!id.empty()) data.Set("_id", id);
    return Call(b, "savefilters", M{{"Data", Value(data)}});
  }
  static std::vector<M> Stored() {
    auto q = app_->NewQuery()->From(kFilterTable)->Order("Name");
    std::vector<M> rows;
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows;
  }
  static M Saved(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap() && !a.json.AsM().Get("IsError").Bool()) << a.body;
    return a.json.AsM().Get("Data").AsM();
  }
  static std::vector<std::string> Defaults() {
    std::vector<std::string> out;
    for (auto& r : Stored())
      if (r.Get("isdefault").Bool()) out.push_back(r.GetString("Name") + "@" + r.GetString("updated_by"));
    return out;
  }
};

TEST_F(SavedFiltersTest, NamesAndDefaults) {
  Browser b = Login("filterer");
  Answer empty = Call(b, "listfilters");
  EXPECT_NE(empty.body.find("\"Data\":[]"), std::string::npos) << empty.body;
  EXPECT_EQ(Call(b, "getfiltersasdefault").body, "[]");

  M first = Saved(Save(b, "Asia", false));
  M again = Saved(Save(b, "Asia", false, toolkit::ObjectId::New().Hex()));
  EXPECT_EQ(again.GetString("_id"), first.GetString("_id"));  // the same name replaces, the sent id is not kept
  EXPECT_GE(again.GetString("Updated_Date"), first.GetString("Updated_Date"));
  EXPECT_EQ(again.GetString("Updated_By"), "filterer");
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_EQ(Stored()[0].Get("Region").Items()[0].Str(), "ASA");

  // A name only another user has makes a new record; the lists are the user's own.
  Browser other = Login("otherfilterer");
  M others = Saved(Save(other, "Asia", true));
  EXPECT_NE(others.GetString("_id"), first.GetString("_id"));
  EXPECT_EQ(Call(b, "listfilters").json.AsM().Get("Data").Len(), 1u);

  // Defaults: false leaves the others; true clears every other set of the user only.
  Saved(Save(b, "Europe", true));
  Saved(Save(b, "Africa", false));
  Saved(Save(b, "Americas", false));
  EXPECT_EQ(Defaults(), (std::vector<std::string>{"Asia@otherfilterer", "Europe@filterer"}));
  Saved(Save(b, "Oceania", true));
  EXPECT_EQ(Defaults(), (std::vector<std::string>{"Asia@otherfilterer", "Oceania@filterer"}));
  Answer def = Call(b, "getfiltersasdefault");
  ASSERT_EQ(def.json.Len(), 1u) << def.body;
  EXPECT_EQ(def.json.Items()[0].AsM().GetString("Name"), "Oceania");

  // A refused save keeps the old default.
  {
    failing_store::FailWrites fail([](const std::string& command, const std::string&) { return command == "SAVE"; });
    Answer refused = Save(b, "Arctic", true);
    EXPECT_TRUE(refused.json.AsM().Get("IsError").Bool()) << refused.body;
  }
  EXPECT_EQ(Defaults(), (std::vector<std::string>{"Asia@otherfilterer", "Oceania@filterer"}));

  // A loaded set saved under a new name is a new record; the old one stays.
  M loaded = Call(b, "getfilters", M{{"ID", first.GetString("_id")}}).json.AsM().Get("Data").AsM();
  EXPECT_EQ(loaded.GetString("Name"), "Asia");
  loaded.Set("Name", "Asia copy");
  M copy = Saved(Call(b, "savefilters", M{{"Data", Value(loaded)}}));
  EXPECT_NE(copy.GetString("_id"), first.GetString("_id"));
  EXPECT_EQ(Call(b, "listfilters").json.AsM().Get("Data").Len(), 6u);
}

TEST_F(SavedFiltersTest, OnlyTheUsersOwnSetsAreReadOrRemoved) {
  Browser b = Login("filterer");
  Browser other = Login("otherfilterer");
  const std::string mine = Saved(Save(b, "Mine", false)).GetString("_id");
  const std::string theirs = Saved(Save(other, "Theirs", false)).GetString("_id");
  Answer foreign = Call(b, "getfilters", M{{"ID", theirs}});
  EXPECT_TRUE(foreign.json.AsM().Get("IsError").Bool());
  EXPECT_NE(foreign.json.AsM().GetString("Message").find("ot found"), std::string::npos) << foreign.body;
  Answer bad = Call(b, "getfilters", M{{"ID", "abc"}});
  EXPECT_TRUE(bad.json.AsM().Get("IsError").Bool()) << bad.body;

  Answer none = Call(b, "removefilters", M{{"ID", Value(List())}});
  EXPECT_FALSE(none.json.AsM().Get("IsError").Bool()) << none.body;
  Answer abc = Call(b, "removefilters", M{{"ID", Value(List{Value(mine), Value("abc")})}});
  EXPECT_TRUE(abc.json.AsM().Get("IsError").Bool()) << abc.body;
  EXPECT_EQ(Stored().size(), 2u);  // nothing removed, not even the valid id before it
  // More ids than sets a user keeps, or an id that is no text: refused, nothing removed.
  List many(1001, Value(theirs));
  many[0] = Value(mine);
  for (const auto& [ids, refusal] : {std::pair<List, std::string>{many, "The list \"ID\" holds more than 1000 items"},
                                     {List{Value(mine), Value(int64_t{5})}, "Item 2 of \"ID\": it is no text"}}) {
    Answer refused = Call(b, "removefilters", M{{"ID", Value(ids)}});
    EXPECT_TRUE(refused.json.AsM().Get("IsError").Bool()) << refused.body.substr(0, 300);
    EXPECT_NE(refused.json.AsM().GetString("Message").find(refusal), std::string::npos) << refused.body.substr(0, 300);
  }
  EXPECT_EQ(Stored().size(), 2u);
  Answer removed = Call(b, "removefilters", M{{"ID", Value(List{Value(mine), Value(theirs)})}});
  EXPECT_FALSE(removed.json.AsM().Get("IsError").Bool()) << removed.body;
  EXPECT_EQ(toolkit::Jsonify(removed.json.AsM().Get("Data").AsM().Get("ID")), "[\"" + mine + "\",\"" + theirs + "\"]");
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_EQ(Stored()[0].GetString("Name"), "Theirs");
  // The removed set is gone for GetFilters.
  EXPECT_TRUE(Call(b, "getfilters", M{{"ID", mine}}).json.AsM().Get("IsError").Bool());
  // A body that is not JSON.
  Answer notJson = Post(b, "/duv-ev/dashboard/savefilters?key=" + QueryKey(kFilterApp, "overview"), "{nope");
  EXPECT_TRUE(notJson.json.AsM().Get("IsError").Bool()) << notJson.body;
  EXPECT_EQ(Stored().size(), 1u);
}

}  // namespace
}  // namespace duvev_dashboard_test
