// The action items of the overview page over HTTP: saves that create and replace whole records under
// their id with the server's author and time, removals by "ID", the bare list, and the rights of each
// write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "dashboard_support.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace duvev_dashboard_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Drives the action item routes as a browser would: an account logs in, posts JSON, and the test
// then reads the table directly to compare the answer with what was stored. The suite seeds one
// application, three roles and an account per role once per process, while the table is emptied
// before each test. Later steps use the id that the first save answers, so that save has to
// succeed before replacing, deleting or refusing can be checked.
const std::string kItemsApp = "5a1b0000000000000000ac71";
const std::string kItemsTable = "tb_" + kItemsApp + "_Actionitems";

// "owned" is fixed at false, so the roles differ only by the four flags passed in.
M ItemsScope(bool create, bool read, bool update, bool del) {
  return M{{"create", create}, {"read", read}, {"update", update}, {"delete", del}, {"owned", false}};
}

class ActionItemsTest : public DashboardTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // gtest can run the suite's setup again in one process, for example when tests are repeated;
    // the flag keeps the same ids from being inserted twice.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddApplication(kItemsApp, "Items bank");
    // CREATOR may add but not change. Adding and changing share one save route, so this role shows
    // that the route tells the two rights apart.
    struct RoleRights {
      const char* role;
      bool create, update, del;
    } roles[] = {{"KEEPER", true, true, true}, {"CREATOR", true, false, false}, {"VIEWER", false, false, false}};
    for (const auto& r : roles) {
      const std::string id = "SS_APP_" + kItemsApp + "_" + r.role;
      AddRole(id, kItemsApp, {});
      // Read is granted to all three roles, so what a role is refused comes from a missing write
      // right.
      InsertAcl("acl_accessibility",
                M{{"_id", id + "#OVERVIEW"}, {"roleid", id}, {"accessid", "SS_APP_" + kItemsApp + "_OVERVIEW"},
                  {"global", Value(ItemsScope(r.create, true, r.update, r.del))}});
      // The account name, such as "items-KEEPER", is also the author the save test expects in
      // "Updated_By".
      AddAccount(std::string("items-") + r.role, {id});
    }
  }
  void SetUp() override {
    // Without a filter the delete empties the whole table, so the row counts in each test start
    // from zero.
    auto q = app_->NewQuery()->From(kItemsTable)->Delete();
    q->Exec(M());
    q->Close();
  }

  static std::string Route(const std::string& name) {
    return "/duv-ev/overview/" + name + "?key=" + QueryKey(kItemsApp, "overview");
  }
  // The item travels under "ActionItems", while a delete sends its "ID" at the top level of the
  // body.
  static Answer Save(Browser& b, const M& item) {
    return Post(b, Route("saveactionitems"), toolkit::Jsonify(Value(M{{"ActionItems", Value(item)}})));
  }
  static Answer Delete(Browser& b, const M& body) { return Post(b, Route("deleteactionitems"), toolkit::Jsonify(Value(body))); }
  // Reads past the HTTP layer, so stored key names and values are seen as they are. A cursor that
  // fails gives an empty list.
  static std::vector<M> Stored() {
    std::vector<M> rows;
    auto q = app_->NewQuery()->From(kItemsTable);
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows;
  }
  // Only a JSON object with a true "IsError" counts as failed; an answer of another shape does
  // not.
  static bool Failed(const Answer& a) { return a.json.IsMap() && a.json.AsM().Get("IsError").Bool(); }
};

TEST_F(ActionItemsTest, SavesCreateAndReplaceWholeRecords) {
  Browser b = Login("items-KEEPER");
  // Never saved: a bare empty array.
  Answer list = Post(b, Route("getactionitemslist"), "{}");
  ASSERT_TRUE(list.json.IsList()) << list.body;
  EXPECT_TRUE(list.json.Items().empty());

  // The author and the date of 2001 are forged on purpose: the server has to overwrite both.
  Answer first = Save(b, M{{"_id", ""}, {"ActionId", 3}, {"Action", "Call the sponsor"},
                           {"RelatedInitiativeScorecardMetric", "BM7"}, {"Owner", Value(List{Value("ann"), Value("bob")})},
                           {"Status", "Open"}, {"Updated_By", "mallory"}, {"Updated_Date", "2001-02-03T00:00:00Z"}});
  ASSERT_FALSE(Failed(first)) << first.body;
  EXPECT_EQ(first.json.AsM().GetString("Message"), "Saving Success");
  M data = first.json.AsM().Get("Data").AsM();
  const std::string id = data.GetString("_id");
  ASSERT_EQ(id.size(), 24u) << first.body;
  EXPECT_EQ(data.GetString("Updated_By"), "items-KEEPER");
  std::vector<M> rows = Stored();
  ASSERT_EQ(rows.size(), 1u);
  // The table holds these two fields in lower case, while the answer spells them "Updated_By" and
  // "Updated_Date".
  EXPECT_EQ(rows[0].GetString("updated_by"), "items-KEEPER");
  EXPECT_GE(rows[0].Get("updated_date").AsTime().UTC().Year(), 2024) << "the page's date was stored";
  EXPECT_EQ(rows[0].GetString("Action"), "Call the sponsor");

  // Only "Action" for the same id: the record is replaced whole.
  Answer second = Save(b, M{{"_id", id}, {"Action", "Write to the sponsor"}});
  ASSERT_FALSE(Failed(second)) << second.body;
  rows = Stored();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("Action"), "Write to the sponsor");
  // Fields left out of the second save fall back to their empty values instead of keeping "Open"
  // and 3, which is what tells a replacement from a merge.
  EXPECT_EQ(rows[0].GetString("Status"), "");
  EXPECT_EQ(rows[0].GetFloat64("ActionId"), 0);
  // A missing, null or empty list is accepted alike as having no owners.
  const Value* owners = rows[0].Find("Owner");
  EXPECT_TRUE(!owners || owners->IsNil() || owners->Items().empty()) << toolkit::Jsonify(Value(rows[0]));

  // A made-up id is kept; an id sent as "ID" is not read, so a new record is made.
  const std::string madeUp = "5a1b0000000000000000ee01";
  ASSERT_FALSE(Failed(Save(b, M{{"_id", madeUp}, {"Action", "Made up"}})));
  ASSERT_FALSE(Failed(Save(b, M{{"ID", id}, {"Action", "Under ID"}})));
  rows = Stored();
  // The first record, the made-up id and the new one for the unread "ID" make three.
  ASSERT_EQ(rows.size(), 3u);
  // Stays false both when the made-up id is missing and when its record holds another text.
  bool madeUpSeen = false;
  for (const auto& r : rows)
    if (r.Get("_id").AsObjectId().Hex() == madeUp) madeUpSeen = r.GetString("Action") == "Made up";
  EXPECT_TRUE(madeUpSeen);

  // The list answers the declared keys.
  list = Post(b, Route("getactionitemslist"), "{}");
  ASSERT_TRUE(list.json.IsList()) << list.body;
  ASSERT_EQ(list.json.Items().size(), 3u);
  M shown = list.json.Items()[0].AsM();
  for (const char* key : {"_id", "ActionId", "Action", "RelatedInitiativeScorecardMetric", "Owner", "Status",
                          "Updated_Date", "Updated_By"})
    EXPECT_TRUE(shown.Has(key) || shown.Find(key)) << key << " in " << list.body;
}

TEST_F(ActionItemsTest, DeletesByID) {
  Browser b = Login("items-KEEPER");
  Answer saved = Save(b, M{{"_id", ""}, {"Action", "Keep me"}});
  const std::string id = saved.json.AsM().Get("Data").AsM().GetString("_id");
  // A null message means that the wording is left unchecked and only the failure counts.
  struct DeleteCase {
    const char* what;
    M body;
    bool failed;
    const char* message;
  } cases[] = {
      {"an unknown id", M{{"ID", "5a1b0000000000000000ee99"}}, false, "Delete Success"},
      {"an empty id", M{{"ID", ""}}, true, nullptr},
      {"no hexadecimal id", M{{"ID", "not-an-id"}}, true, nullptr},
      {"the id under _id", M{{"_id", id}}, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Answer a = Delete(b, c.body);
    EXPECT_EQ(Failed(a), c.failed) << a.body;
    if (c.message) { EXPECT_EQ(a.json.AsM().GetString("Message"), c.message); }
    // The unknown id is well formed and answers success, so only the row count shows that nothing
    // was removed.
    EXPECT_EQ(Stored().size(), 1u);
  }
  // The real removal comes last, because the cases above need the record to be there.
  Answer gone = Delete(b, M{{"ID", id}});
  ASSERT_FALSE(Failed(gone)) << gone.body;
  EXPECT_EQ(gone.json.AsM().GetString("Data"), id);
  EXPECT_TRUE(Stored().empty());
}

TEST_F(ActionItemsTest, WritesNeedTheirRights) {
  Browser keeper = Login("items-KEEPER");
  const std::string id = Save(keeper, M{{"_id", ""}, {"Action", "Stored"}}).json.AsM().Get("Data").AsM().GetString("_id");
  Browser viewer = Login("items-VIEWER");
  Browser creator = Login("items-CREATOR");
  struct RightCase {
    const char* what;
    Browser* who;
    bool save;
    M body;
    bool refused;
  } cases[] = {
      {"a viewer adds", &viewer, true, M{{"_id", ""}, {"Action", "New"}}, true},
      {"a viewer changes", &viewer, true, M{{"_id", id}, {"Action", "Changed"}}, true},
      {"a viewer deletes", &viewer, false, M{{"ID", id}}, true},
      {"a creator changes", &creator, true, M{{"_id", id}, {"Action", "Changed"}}, true},
      {"a creator deletes", &creator, false, M{{"ID", id}}, true},
      {"a creator adds", &creator, true, M{{"_id", ""}, {"Action", "New"}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Counted anew for each case, since the permitted add leaves one more row behind.
    const size_t before = Stored().size();
    Answer a = c.save ? Save(*c.who, c.body) : Delete(*c.who, c.body);
    EXPECT_EQ(Failed(a), c.refused) << a.body;
    if (c.refused) {
      EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied");
      EXPECT_EQ(Stored().size(), before);
    }
  }
  // A refused change would not alter the row count if it went through, so the text of the keeper's
  // record is compared as well.
  for (const auto& r : Stored())
    if (r.Get("_id").AsObjectId().Hex() == id) { EXPECT_EQ(r.GetString("Action"), "Stored"); }
}

}  // namespace
}  // namespace duvev_dashboard_test
