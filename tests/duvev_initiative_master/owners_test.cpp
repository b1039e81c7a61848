// The initiative owners over HTTP against the embedded store: owner users of the application's flagged
// roles, the combined list with the sponsors, and the owner register.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative_owner/initiative_owner_controller.h"
#include "dalven/filter.h"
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

// This id goes into the collection names, the role ids and the encoded key, so a suite with
// another id does not see these rows.
const std::string kOwnApp = "5a1b0000000000000000d1a9";
// Built from kOwnApp when the program starts, so it has to stay below it in the file.
const std::string kOwnPrefix = "SS_APP_" + kOwnApp + "_";

// One block of rights for an accessibility row. The argument switches create, read, update and
// delete together; owned, curtain and upload stay off either way.
M OwnFlags(bool on) {
  return M{{"create", on}, {"read", on}, {"update", on}, {"delete", on}, {"owned", false}, {"curtain", false},
           {"upload", false}};
}

// Holds the seeded data and the helpers for both tests. The rows are not cleared between tests, so
// a new test must allow for what an earlier one left in the register.
class Owners : public ServerTest {
 protected:
  // The base set-up runs first because the inserts below need its connections. The static flag
  // keeps a second set-up in the same process from inserting the fixed ids again and doubling the
  // sponsors, which get a new id on every insert.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    InsertAcl("acl_groups", M{{"_id", kOwnPrefix + "PM"}, {"id", kOwnPrefix + "PM"}, {"ispartofinitiativeowner", true}});
    InsertAcl("acl_groups", M{{"_id", kOwnPrefix + "AE"}, {"id", kOwnPrefix + "AE"}, {"ispartofinitiativeowner", true}});
    InsertAcl("acl_groups", M{{"_id", kOwnPrefix + "VIEW"}, {"id", kOwnPrefix + "VIEW"}, {"ispartofinitiativeowner", false}});
    // Flagged, but under another application's prefix: its user must not turn up among the owners
    // here.
    InsertAcl("acl_groups", M{{"_id", "SS_APP_5a1b0000000000000000ffff_PM"}, {"ispartofinitiativeowner", true}});
    // Every user carries a password, a reset token and a password hash, so that the list test can
    // look for them in the answer.
    auto user = [](const std::string& login, const std::string& name, List groups) {
      InsertAcl("acl_users", M{{"_id", "own-" + login}, {"loginid", login}, {"fullname", name}, {"groups", Value(groups)},
                               {"password", "secret-hash"}, {"resettoken", "tok"}, {"passwordhash", "h"}});
    };
    // Zed holds both flagged roles and must still be listed once. The users are stored as zed,
    // smith, amy, which differs from their order by name, so the two lists can be told apart by
    // their order.
    user("zed", "zed lower", List{Value(kOwnPrefix + "PM"), Value(kOwnPrefix + "AE")});
    user("smith", "smith john", List{Value(kOwnPrefix + "PM")});
    user("amy", "Amy Upper", List{Value(kOwnPrefix + "AE")});
    user("viewer", "Vi Ewer", List{Value(kOwnPrefix + "VIEW")});
    user("other", "Other App", List{Value("SS_APP_5a1b0000000000000000ffff_PM")});
    // Two accounts share one full name, under a role without the owner flag. They stay out of the
    // owner list, yet the register can find them by name.
    user("twin1", "Twin Name", List{Value(kOwnPrefix + "VIEW")});
    user("twin2", "Twin Name", List{Value(kOwnPrefix + "VIEW")});
    // Gives the CONF role its rights on the configuration access in the global block alone; the
    // other blocks are switched off.
    InsertAcl("acl_accessibility",
              M{{"_id", "owners-config"}, {"roleid", kOwnPrefix + "CONF"}, {"accessid", kOwnPrefix + "CONFIGURATION"},
                {"title", "t"}, {"url", "u"}, {"parentid", ""}, {"allowstatus", true}, {"islandingpage", false},
                {"global", Value(OwnFlags(true))}, {"region", Value(OwnFlags(false))}, {"country", Value(OwnFlags(false))},
                {"segment", Value(OwnFlags(false))}, {"productassignment", Value(OwnFlags(false))}});
    AddAccount("ownlogin", {kOwnPrefix + "CONF"});
    // The VIEW role has no accessibility row, so this account can log in but has no right to save.
    AddAccount("ownview", {kOwnPrefix + "VIEW"});
    // "Smith, John" and the user "smith john" both reduce to the key smithjohn, so that sponsor is
    // dropped from the combined list. "Ann Lee" and "Ann-Lee" share a key too, but no owner has
    // it, so both stay. The deleted sponsor must not appear.
    for (const auto& [name, deleted] : std::vector<std::pair<std::string, bool>>{
             {"Smith, John", false}, {"Ann Lee", false}, {"Ann-Lee", false}, {"Gone Sponsor", true}, {"!!", false}}) {
      auto q = app_->NewQuery()->From("tb_" + kOwnApp + "_PXQSponsor")->Insert();
      EXPECT_FALSE(q->Exec(M{{"data", Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"name", name}, {"isdeleted", deleted}})}}));
      q->Close();
    }
  }
  // Takes what follows the first equals sign of the encoded link, which is the bare key for the
  // query string.
  static std::string Key() {
    std::string link = base_->EncodeURL(kOwnApp, "configuration");
    return link.substr(link.find('=') + 1);
  }
  static Answer Call(Browser& b, const std::string& route, const std::string& body = "{}") {
    return Post(b, "/duv-ev/initiativeowner/" + route + "?key=" + Key(), body);
  }
  // Reads one field from the rows under Data, in the order of the answer. An answer that is not a
  // map gives an empty list, so a test that expects no names has to check the shape first.
  static std::vector<std::string> Names(const Answer& a, const char* field) {
    std::vector<std::string> out;
    if (!a.json.IsMap()) return out;
    for (const auto& r : a.json.AsM().Get("Data").Items()) out.push_back(r.AsM().GetString(field));
    return out;
  }
  // Reads the register straight from the store, past the controller. A failed cursor also gives an
  // empty list.
  static std::vector<M> OwnerRows() {
    auto q = app_->NewQuery()->From("tb_" + kOwnApp + "_InitiativeOwner");
    auto [cur, err] = q->Cursor();
    std::vector<M> rows;
    if (!err) cur->Fetch(&rows, 0, true);
    return rows;
  }
};

TEST_F(Owners, ListsOfOwnersAndSponsors) {
  Browser b = Login("ownlogin");
  Answer data = Call(b, "getdata");
  EXPECT_EQ(Names(data, "fullname"), (std::vector<std::string>{"Amy Upper", "smith john", "zed lower"})) << data.body;
  // Looks for field names as well as values. The quotes around tok make it match a whole JSON
  // string and not a part of a longer word.
  for (const char* secret : {"secret-hash", "resettoken", "passwordhash", "\"tok\""})
    EXPECT_EQ(data.body.find(secret), std::string::npos) << secret;
  Answer combined = Call(b, "getcombineddata");
  // Stored order of the users, then the sponsors whose key no owner has.
  EXPECT_EQ(Names(combined, "FullName"),
            (std::vector<std::string>{"zed lower", "smith john", "Amy Upper", "Ann Lee", "Ann-Lee", "!!"}))
      << combined.body;  // "!!" has the empty key, which no owner has
  // A key that does not open: no owners, and the sponsors of the collection so named (none).
  Answer closed = Post(b, "/duv-ev/initiativeowner/getdata?key=00ff", "{}");
  // Needed before AsM, and because Names would also be empty for an answer of the wrong shape.
  ASSERT_TRUE(closed.json.IsMap()) << closed.body;
  EXPECT_FALSE(closed.json.AsM().Get("IsError").Bool()) << closed.body;
  EXPECT_TRUE(Names(closed, "fullname").empty()) << closed.body;
  Answer closedCombined = Post(b, "/duv-ev/initiativeowner/getcombineddata?key=00ff", "{}");
  ASSERT_TRUE(closedCombined.json.IsMap()) << closedCombined.body;
  EXPECT_FALSE(closedCombined.json.AsM().Get("IsError").Bool()) << closedCombined.body;
  EXPECT_TRUE(Names(closedCombined, "FullName").empty()) << closedCombined.body;
  // The key drops case, spaces, hyphens and apostrophes. Two accented letters in UTF-8 leave
  // nothing, so such a name has the empty key, like "!!".
  EXPECT_EQ(duvev::controllers::InitiativeOwnerController::NameKey("SMITH-JOHN"), "smithjohn");
  EXPECT_EQ(duvev::controllers::InitiativeOwnerController::NameKey("Mary-Jane O'Neil"), "maryjaneoneil");
  EXPECT_EQ(duvev::controllers::InitiativeOwnerController::NameKey("\xc3\xa9\xc3\xa9"), "");
  Answer bad = Call(b, "getdata", "not json");
  EXPECT_TRUE(bad.json.AsM().Get("IsError").Bool()) << bad.body;
}

TEST_F(Owners, TheRegisterKeepsItsRecordsAndTrail) {
  Browser b = Login("ownlogin");
  // Another application's user, or another letter case: not found, nothing stored.
  for (const char* name : {"Other App", "SMITH JOHN"}) {
    // An empty InitiativeOwnerID asks for a new record; a filled one names the record to change.
    Answer a = Call(b, "save", toolkit::Jsonify(Value(M{{"Name", name}, {"InitiativeOwnerID", ""}})));
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  }
  EXPECT_TRUE(OwnerRows().empty());
  Answer created = Call(b, "save", toolkit::Jsonify(Value(M{{"Name", "Twin Name"}, {"InitiativeOwnerID", ""}})));
  EXPECT_FALSE(created.json.AsM().Get("IsError").Bool()) << created.body;
  auto rows = OwnerRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("loginid"), "twin1");  // the first in stored order
  // The later calls use this id, so the delete, the second delete and the update all act on the
  // same row.
  const std::string id = rows[0].Get("_id").AsObjectId().Hex();
  Answer deleted = Call(b, "delete", toolkit::Jsonify(Value(M{{"InitiativeOwnerID", id}})));
  EXPECT_TRUE(deleted.json.AsM().Get("Data").AsM().Get("IsDeleted").Bool()) << deleted.body;
  // Deleting twice is no error, and the second call leaves its own entry in the trail.
  Answer again = Call(b, "delete", toolkit::Jsonify(Value(M{{"InitiativeOwnerID", id}})));
  EXPECT_FALSE(again.json.AsM().Get("IsError").Bool()) << again.body;
  // The update puts another person into the existing row: twin1 becomes zed and the count stays at
  // one.
  Answer updated = Call(b, "save", toolkit::Jsonify(Value(M{{"Name", "zed lower"}, {"InitiativeOwnerID", id}})));
  EXPECT_FALSE(updated.json.AsM().Get("IsError").Bool()) << updated.body;
  rows = OwnerRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("loginid"), "zed");
  EXPECT_EQ(rows[0].GetString("created_by"), "ownlogin");
  EXPECT_TRUE(rows[0].Get("isdeleted").Bool());  // a save does not restore a deleted owner
  // The trail is on the access connection, not with the application's data. The count covers the
  // whole module, so another test that saves or deletes owners earlier would change it.
  auto q = acl_->NewQuery()->From("acl_log")->Where(dalven::Eq("module", "Initiative Owner"));
  auto [cur, err] = q->Cursor();
  ASSERT_FALSE(err);
  std::vector<M> logs;
  cur->Fetch(&logs, 0, true);
  EXPECT_EQ(logs.size(), 4u);  // created, deleted twice, updated
  // A malformed id: the empty answer, no row.
  Answer malformed = Call(b, "save", toolkit::Jsonify(Value(M{{"Name", "zed lower"}, {"InitiativeOwnerID", "xyz"}})));
  EXPECT_TRUE(malformed.json.IsNil()) << malformed.body;
  // Without the configuration right.
  Browser z = Login("ownview");
  Answer denied = Call(z, "save", toolkit::Jsonify(Value(M{{"Name", "zed lower"}, {"InitiativeOwnerID", ""}})));
  EXPECT_EQ(denied.json.AsM().GetString("Message"), "Access denied") << denied.body;
  EXPECT_EQ(OwnerRows().size(), 1u);
  Browser anonymous;
  // Without a session the call is answered with a redirect, whatever key it carries.
  EXPECT_EQ(Call(anonymous, "getdata").status, 307);
}

}  // namespace
