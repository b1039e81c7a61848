// web-cb's user administration over HTTP with the embedded store: web-cb's "CB_" roles on the shared
// accounts, the rows of "acl_useraudittrail" and the entries of "acl_log" a save leaves, the password,
// the way a failed save leaves no trail, the removal of web-cb's roles, the rights gate, the lists
// without password hashes, and the user workbook read back by two readers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "acl/common/password.h"
#include "acl/v2/acl.h"
#include "apps/shared/report_names.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "toolkit/time.h"
#include "webcb_controllers/fixture.h"
#include "workbook_check/workbook_check.h"

namespace webcb_controllers_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

std::string Json(const M& m) { return toolkit::Jsonify(Value(m)); }

// Builds the list form in which roles are stored and posted under "groups" and "Groups"; an empty
// vector gives an empty list, not a missing key.
List Texts(const std::vector<std::string>& items) {
  List out;
  for (const auto& s : items) out.push_back(Value(s));
  return out;
}

// An item that is not a string is kept as its JSON text, so a wrongly typed entry shows up in a
// comparison instead of being dropped.
std::vector<std::string> TextsOf(const Value& v) {
  std::vector<std::string> out;
  for (const Value& item : v.Items()) out.push_back(item.IsString() ? item.Str() : toolkit::Jsonify(item));
  return out;
}

// Fixture for the user administration tests. The helpers read whole tables from the store, so the
// tests check what was really saved and not just what the server answered. The accounts, roles and
// log rows outlive a single test, which is why each test uses its own login ids and row ids.
class AclUsers : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // The base set-up runs on every call, but the rows below have fixed ids and are inserted once
    // per process, for instance when the suite is repeated.
    static bool once = false;
    if (once) return;
    once = true;
    // Writes the row that gives a role its rights on "CONFIGUSER", the access the user
    // administration routes ask for.
    auto grant = [](const std::string& role, const M& rights) {
      InsertAcl("acl_accessibility", M{{"_id", "u-" + role}, {"roleid", role}, {"accessid", "CONFIGUSER"},
                                       {"allowstatus", true}, {"global", rights}});
    };
    grant("CB_USERADMIN", M{{"create", true}, {"read", true}, {"update", true}, {"delete", true}});
    // Two accounts that can both log in: "useradmin" holds the role granted above, while the role
    // of "norights" gets no grant, so that account reaches the rights gate and is stopped there.
    AddAccount("useradmin", {"CB_USERADMIN"});
    AddAccount("norights", {"CB_NOTHING"});
    // The roles need stored titles because "acl_log" names a role by its title: a change from
    // CB_AB to CB_A is logged as "Role AB," to "Role A".
    for (const auto& [id, title] : std::vector<std::pair<std::string, std::string>>{
             {"CB_VIEWER", "Viewer"}, {"CB_OLD", "Old role"}, {"CB_NEW", "New role"}, {"CB_A", "Role A"},
             {"CB_AB", "Role AB"}, {"CB_X", "Role X"}, {"CB_Y", "Role Y"}}) {
      acl::v2::Group g;
      g.ID = id;
      g.Title = title;
      g.Enable = true;
      ASSERT_FALSE(acl::v2::Save(g));
    }
  }

  // An account as another application leaves it.
  static void StoreAccount(const std::string& id, const std::string& loginID, const std::vector<std::string>& groups,
                           const M& more = M()) {
    // The password is a plain marker, not a real hash, so any write to that field is visible as a
    // difference from "stored-hash".
    M doc{{"_id", id}, {"id", id}, {"loginid", loginID}, {"password", "stored-hash"}, {"enable", true},
          {"fullname", "Full " + loginID}, {"email", loginID + "@bank.example"}, {"groups", Value(Texts(groups))}};
    // Set last, so that an entry of `more` replaces the default of the same key.
    for (const auto& e : more.Entries()) doc.Set(e.key, e.value);
    InsertAcl("acl_users", doc);
  }
  // Returns every row with the login id rather than the first, so that a size check notices a
  // second account for the same person.
  static std::vector<M> AccountsOf(const std::string& loginID) {
    std::vector<M> out;
    for (const M& r : AclRows("acl_users"))
      if (r.GetString("loginid") == loginID) out.push_back(r);
    return out;
  }
  // Looks the account up by its id, which stays the same when a save changes the login id; gives a
  // nil map when there is no such row.
  static M AccountByID(const std::string& id) {
    for (const M& r : AclRows("acl_users"))
      if (r.GetString("_id") == id) return r;
    return M::Nil();
  }
  // "field: old -> new" of the audit-trail rows of the login id.
  static std::vector<std::string> TrailOf(const std::string& loginID, const std::string& type) {
    // Keeps the order of the rows. The tests mostly compare the whole list, so a missing,
    // additional or reordered row fails them.
    std::vector<std::string> out;
    for (const M& r : AclRows("acl_useraudittrail"))
      if (r.GetString("useridchanged") == loginID && r.GetString("typeofchange") == type)
        out.push_back(r.GetString("fieldchanged") + ": " + r.GetString("oldvalue") + " -> " + r.GetString("newvalue"));
    return out;
  }
  // "field: old -> new" of the "User Management" entries with the action, from the `from`-th row of
  // "acl_log" on.
  static std::vector<std::string> EntriesSince(size_t from, const std::string& doing) {
    // `from` is the row count taken just before the save under test. This relies on AclRows
    // returning newer rows after older ones.
    std::vector<std::string> out;
    std::vector<M> rows = AclRows("acl_log");
    for (size_t i = from; i < rows.size(); ++i)
      if (rows[i].GetString("module") == "User Management" && rows[i].GetString("do") == doing)
        out.push_back(rows[i].GetString("whatchanged") + ": " + rows[i].GetString("oldvalue") + " -> " +
                      rows[i].GetString("newvalue"));
    return out;
  }
  // Unwraps an answer that must be a JSON object. Anything else is recorded as a failure with the
  // raw body, and an empty map lets the caller go on; a fatal ASSERT cannot be used in a function
  // that returns a value.
  static M Envelope(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }
  // `previousGroup` is the web-cb role the account held when the form was opened. The server gets
  // it beside the new roles in "Groups"; a create leaves it empty.
  static M Save(Browser& b, const std::string& mode, const M& data, const std::string& previousGroup = "") {
    return Envelope(Post(b, "/web-cb/acl/saveuser",
                         Json(M{{"Mode", mode}, {"Data", Value(data)}, {"PreviousGroup", previousGroup}})));
  }
};

TEST_F(AclUsers, ANewPersonGetsAnAccountWithTheRoleThePasswordAndTheTrail) {
  Browser admin = Login("useradmin");
  // Counted after the login, so that only rows written from the save onwards are looked at.
  const size_t logFrom = AclRows("acl_log").size();
  M answer = Save(admin, "create",
                  M{{"LoginID", "newperson"}, {"FullName", "New Person"}, {"Email", "new@bank.example"},
                    {"Groups", Value(Texts({"CB_VIEWER"}))}, {"Enable", true}, {"Password", "S3cret-pass"}});
  ASSERT_FALSE(answer.Get("IsError").Bool()) << toolkit::Jsonify(Value(answer));
  std::vector<M> accounts = AccountsOf("newperson");
  ASSERT_EQ(accounts.size(), 1u);
  // No id was posted, so the server has to make one, 32 characters long.
  EXPECT_EQ(accounts[0].GetString("_id").size(), 32u);
  EXPECT_EQ(TextsOf(accounts[0].Get("groups")), std::vector<std::string>{"CB_VIEWER"});
  const std::string stored = accounts[0].GetString("password");
  // rfind with position 0 is a prefix test: it looks for the text at the start only.
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u) << "the new salted form";
  // The stored form is salted, so its text cannot be predicted; the password is checked against it
  // instead.
  EXPECT_TRUE(acl::CheckPassword("S3cret-pass", stored).match);
  EXPECT_EQ(TrailOf("newperson", "Add User"),
            (std::vector<std::string>{"UserName:  -> newperson", "FullName:  -> New Person",
                                      "Email:  -> new@bank.example", "User Role:  -> CB_VIEWER"}));
  // Each trail row of the new person names the administrator who made the change, with the login
  // id in both columns.
  for (const M& r : AclRows("acl_useraudittrail"))
    if (r.GetString("useridchanged") == "newperson") {
      EXPECT_EQ(r.GetString("userid"), "useradmin");
      EXPECT_EQ(r.GetString("sessionid"), "useradmin");
    }
  // The log entries carry no line for the role, unlike the audit trail above, which has "User
  // Role".
  EXPECT_EQ(EntriesSince(logFrom, "Create New User"),
            (std::vector<std::string>{"LoginID:  -> newperson", "FullName:  -> New Person",
                                      "Email:  -> new@bank.example"}));
}

// "Create" with a login id that is already held turns into a change of the holder. Of {"RB_A",
// "CB_OLD"} the web-cb role is replaced and the other kept, giving {"RB_A", "CB_NEW"}; the stored
// password stays.
TEST_F(AclUsers, ACreateForAnExistingPersonGivesTheHolderTheRoleBesideItsOtherRoles) {
  StoreAccount("holder-1", "sharedperson", {"RB_A", "CB_OLD"});
  Browser admin = Login("useradmin");
  M answer = Save(admin, "create", M{{"LoginID", "sharedperson"}, {"Groups", Value(Texts({"CB_NEW"}))}, {"Enable", true}});
  ASSERT_FALSE(answer.Get("IsError").Bool()) << toolkit::Jsonify(Value(answer));
  std::vector<M> accounts = AccountsOf("sharedperson");
  ASSERT_EQ(accounts.size(), 1u) << "no second account";
  EXPECT_EQ(TextsOf(accounts[0].Get("groups")), (std::vector<std::string>{"RB_A", "CB_NEW"}));
  EXPECT_EQ(accounts[0].GetString("password"), "stored-hash");

  // With a password the create is refused before anything changes.
  answer = Save(admin, "create", M{{"LoginID", "sharedperson"}, {"Groups", Value(Texts({"CB_X"}))}, {"Password", "pw"}});
  EXPECT_TRUE(answer.Get("IsError").Bool());
  EXPECT_NE(answer.GetString("Message").find("password is not changed"), std::string::npos) << answer.GetString("Message");
  // Still the roles of the first save: the refusal comes before CB_X is stored, not just before
  // the password is.
  EXPECT_EQ(TextsOf(AccountByID("holder-1").Get("groups")), (std::vector<std::string>{"RB_A", "CB_NEW"}));
  EXPECT_EQ(AccountByID("holder-1").GetString("password"), "stored-hash");
}

// Runs each case against a fresh account, then compares the stored row, the audit trail and the
// log. The two records differ: a change of country or state is expected in the log only, and a
// role appears by id in the trail but by title in the log.
TEST_F(AclUsers, ChangesStoreThePostedDetailsAndLeaveTheirTrail) {
  Browser admin = Login("useradmin");
  struct Case {
    const char* what;
    std::vector<std::string> groups;  // held before
    M posted;                         // over the account's id and login id
    std::string previousGroup;
    std::vector<std::string> wantGroups;
    std::vector<std::string> wantTrail;    // "Update User" rows
    std::vector<std::string> wantEntries;  // "Update User" entries
  };
  // In the last case CB_A is a part of the text "CB_AB", so a substring test would see no change
  // of role. Whole ids must be compared: CB_AB goes, RB_X stays and CB_A is appended, giving
  // {"RB_X", "CB_A"}. The old value in the trail joins all roles held, "CB_AB|RB_X", while the log
  // names only the web-cb one. An account stored without a country counts as "GLOBAL" in the log.
  const std::vector<Case> cases = {
      {"the same role as the previous one", {"RB_X", "CB_A"},
       M{{"Groups", Value(Texts({"CB_A"}))}, {"Enable", true}, {"FullName", "Full chg1"}}, "CB_A", {"RB_X", "CB_A"}, {}, {}},
      {"names and country kept with the account", {"CB_A"},
       M{{"Groups", Value(Texts({"CB_A"}))}, {"Enable", true}, {"FullName", "Renamed Person"}, {"FirstName", "Renamed"},
         {"Country", "SG"}, {"CountryCode", "SG"}},
       "CB_A", {"CB_A"}, {"FullName: Full chg2 -> Renamed Person"},
       {"FullName: Full chg2 -> Renamed Person", "Country: GLOBAL -> SG"}},
      {"enabled to disabled", {"CB_A"}, M{{"Groups", Value(Texts({"CB_A"}))}, {"Enable", false}}, "CB_A", {"CB_A"}, {},
       {"Status: ENABLED -> DISABLED"}},
      {"a role only contained as text in a previous one", {"CB_AB", "RB_X"},
       M{{"Groups", Value(Texts({"CB_A"}))}, {"Enable", true}}, "CB_AB", {"RB_X", "CB_A"},
       {"User Role: CB_AB|RB_X -> CB_A"}, {"Role: Role AB, -> Role A"}},
  };
  // Numbers the logins chg1, chg2 and so on. The first two cases spell out "Full chg1" and "Full
  // chg2", so moving a case means changing those texts too.
  int n = 0;
  for (const Case& c : cases) {
    const std::string login = "chg" + std::to_string(++n), id = "acct-" + login;
    StoreAccount(id, login, c.groups);
    const size_t logFrom = AclRows("acl_log").size();
    // Maps share their entries, so the fields set below also land in the case's own map. Each case
    // is run once, so nothing reads them again.
    M data = c.posted;
    data.Set("_id", Value(id));
    data.Set("LoginID", Value(login));
    // Posts the name StoreAccount gave the account, so that a case without a name of its own
    // expects no "FullName" row.
    if (!data.Has("FullName")) data.Set("FullName", Value("Full " + login));
    data.Set("Email", Value(login + "@bank.example"));
    M answer = Save(admin, "update", data, c.previousGroup);
    ASSERT_FALSE(answer.Get("IsError").Bool()) << c.what << ": " << toolkit::Jsonify(Value(answer));
    ASSERT_EQ(AccountsOf(login).size(), 1u) << c.what;
    M stored = AccountByID(id);
    EXPECT_EQ(TextsOf(stored.Get("groups")), c.wantGroups) << c.what;
    EXPECT_EQ(stored.GetString("fullname"), data.GetString("FullName")) << c.what;
    EXPECT_EQ(stored.GetString("country"), data.GetString("Country")) << c.what;
    EXPECT_EQ(stored.Get("enable").Bool(), data.Get("Enable").Bool()) << c.what;
    EXPECT_EQ(stored.GetString("password"), "stored-hash") << c.what;
    EXPECT_EQ(TrailOf(login, "Update User"), c.wantTrail) << c.what;
    EXPECT_EQ(EntriesSince(logFrom, "Update User"), c.wantEntries) << c.what;
  }
}

// The account holds web-cb roles only, so its login id, e-mail and login type may be changed here
// too.
TEST_F(AclUsers, AChangeToAFreeLoginIdStoresEveryPostedField) {
  StoreAccount("acct-mover", "oldlogin", {"CB_A"});
  Browser admin = Login("useradmin");
  M answer = Save(admin, "update",
                  M{{"_id", "acct-mover"}, {"LoginID", "newlogin"}, {"FullName", "Moved Person"}, {"FirstName", "Moved"},
                    {"LastName", "Person"}, {"Email", "moved@bank.example"}, {"Groups", Value(Texts({"CB_X"}))},
                    {"Enable", true}, {"Country", "HK"}, {"CountryCode", "HK"}, {"LoginType", 1}},
                  "CB_A");
  ASSERT_FALSE(answer.Get("IsError").Bool()) << toolkit::Jsonify(Value(answer));
  M stored = AccountByID("acct-mover");
  EXPECT_EQ(stored.GetString("loginid"), "newlogin");
  EXPECT_EQ(stored.GetString("fullname"), "Moved Person");
  EXPECT_EQ(stored.GetString("lastname"), "Person");
  EXPECT_EQ(stored.GetString("country"), "HK");
  // Compared as JSON text, which checks the number without depending on the integer type the store
  // gives back.
  EXPECT_EQ(toolkit::Jsonify(stored.Get("logintype")), "1");
  EXPECT_EQ(TextsOf(stored.Get("groups")), std::vector<std::string>{"CB_X"});
  // The trail is filed under the new login id, with the old one kept as the old value of
  // "UserName".
  std::vector<std::string> trail = TrailOf("newlogin", "Update User");
  ASSERT_FALSE(trail.empty());
  EXPECT_EQ(trail[0], "UserName: oldlogin -> newlogin");
}

// An account that also holds roles of other applications is changed here only in its web-cb roles and
// plain details: its other roles stay as stored, a posted role of another application refuses the save,
// and its password, login id, e-mail, state and login type are its own application's to change.
TEST_F(AclUsers, AnAccountOfOtherApplicationsChangesOnlyInItsWebcbRolesAndDetails) {
  StoreAccount("acct-shared", "sharedlogin", {"RB_Q", "CB_A", "SS_APP_6f08000000000000000000aa_ISOREADER"});
  Browser admin = Login("useradmin");
  // A save that is acceptable as it stands. Each refused case below changes or adds one key, so
  // the refusal can be put down to that key.
  const M base{{"_id", "acct-shared"}, {"LoginID", "sharedlogin"}, {"FullName", "Shared Person"},
               {"Email", "sharedlogin@bank.example"}, {"Groups", Value(Texts({"CB_X"}))}, {"Enable", true},
               {"LoginType", 0}};
  // The whole row as text, so that a change to any field is noticed, not just to the one posted.
  const std::string before = toolkit::Jsonify(Value(AccountByID("acct-shared")));
  struct Refused {
    const char* key;
    Value value;
  };
  // The "Groups" case mixes a valid web-cb role with two foreign ones: the save is refused as a
  // whole, and CB_X is not stored on its own.
  for (const Refused& r : {Refused{"LoginID", Value("takenover")}, Refused{"Email", Value("attacker@bank.example")},
                           Refused{"Enable", Value(false)}, Refused{"LoginType", Value(int64_t{1})},
                           Refused{"Password", Value("N3w-pass")},
                           Refused{"Groups", Value(Texts({"CB_X", "SS_ADMIN", "admin"}))}}) {
    M data;  // a copy: maps share their entries
    for (const auto& e : base.Entries()) data.Set(e.key, e.value);
    data.Set(r.key, r.value);
    M answer = Save(admin, "update", data, "CB_A");
    EXPECT_TRUE(answer.Get("IsError").Bool()) << r.key << ": " << toolkit::Jsonify(Value(answer));
    EXPECT_EQ(toolkit::Jsonify(Value(AccountByID("acct-shared"))), before) << r.key;
  }
  // The unaltered base goes through, which shows that the refusals above did not come from the
  // base itself.
  M answer = Save(admin, "update", base, "CB_A");
  ASSERT_FALSE(answer.Get("IsError").Bool()) << toolkit::Jsonify(Value(answer));
  M stored = AccountByID("acct-shared");
  EXPECT_EQ(stored.GetString("fullname"), "Shared Person");
  // CB_A is taken out of the middle, the two foreign roles keep their order, and CB_X is added at
  // the end.
  EXPECT_EQ(TextsOf(stored.Get("groups")),
            (std::vector<std::string>{"RB_Q", "SS_APP_6f08000000000000000000aa_ISOREADER", "CB_X"}));
  EXPECT_EQ(stored.GetString("password"), "stored-hash");
  // An account holding no web-cb role is none of web-cb's to change.
  StoreAccount("acct-duvev", "duvevlogin", {"SS_APP_6f08000000000000000000aa_ISOREADER"});
  const std::string duvev = toolkit::Jsonify(Value(AccountByID("acct-duvev")));
  M other = Save(admin, "update",
                 M{{"_id", "acct-duvev"}, {"LoginID", "duvevlogin"}, {"FullName", "Renamed"}, {"Groups", Value(Texts({}))},
                   {"Password", "N3w-pass"}},
                 "");
  EXPECT_TRUE(other.Get("IsError").Bool()) << toolkit::Jsonify(Value(other));
  EXPECT_EQ(toolkit::Jsonify(Value(AccountByID("acct-duvev"))), duvev);
}

// An empty password means "leave it as it is", which is what a form sends back when the field is
// untouched. A single blank is a password like any other: it is neither trimmed nor taken for
// empty.
TEST_F(AclUsers, OnlyANonEmptyPasswordIsSet) {
  StoreAccount("acct-pw", "pwperson", {"CB_A"});
  Browser admin = Login("useradmin");
  const M base{{"_id", "acct-pw"}, {"LoginID", "pwperson"}, {"Groups", Value(Texts({"CB_A"}))}, {"Enable", true}};
  M data = base;
  data.Set("Password", Value(""));
  ASSERT_FALSE(Save(admin, "update", data, "CB_A").Get("IsError").Bool());
  EXPECT_EQ(AccountByID("acct-pw").GetString("password"), "stored-hash");
  data.Set("Password", Value(" "));
  ASSERT_FALSE(Save(admin, "update", data, "CB_A").Get("IsError").Bool());
  EXPECT_TRUE(acl::CheckPassword(" ", AccountByID("acct-pw").GetString("password")).match);
}

TEST_F(AclUsers, AFailedSaveLeavesNoTrailAndNoPassword) {
  StoreAccount("acct-fail", "failperson", {"CB_A"});
  Browser admin = Login("useradmin");
  // Changes name, role and password at once, so that a part stored in spite of the failure would
  // show.
  const M data{{"_id", "acct-fail"}, {"LoginID", "failperson"}, {"FullName", "Changed Name"},
               {"Groups", Value(Texts({"CB_X"}))}, {"Enable", true}, {"Password", "N3w-pass"}};
  // Counts the whole table, so a trail row written under any login id would be seen.
  const size_t trailBefore = AclRows("acl_useraudittrail").size();
  {
    // The failure is limited to this block; the checks after it read the store without it.
    failing_store::FailOperations fail(failing_store::FailEvery("UPDATE", "acl_users"));
    M answer = Save(admin, "update", data, "CB_A");
    EXPECT_TRUE(answer.Get("IsError").Bool());
  }
  EXPECT_EQ(AclRows("acl_useraudittrail").size(), trailBefore);
  M stored = AccountByID("acct-fail");
  EXPECT_EQ(stored.GetString("password"), "stored-hash");
  EXPECT_EQ(stored.GetString("fullname"), "Full failperson");

  // A holder look-up that fails answers the failure and creates nothing.
  {
    failing_store::FailOperations fail(failing_store::FailNth("READ", "acl_users", 1));
    M answer = Save(admin, "create", M{{"LoginID", "lookupfails"}, {"Groups", Value(Texts({"CB_A"}))}});
    EXPECT_TRUE(answer.Get("IsError").Bool());
  }
  // Taking a failed look-up for "nobody holds this login id" would add a second account for a
  // person who already has one.
  EXPECT_TRUE(AccountsOf("lookupfails").empty());
}

// "Remove" here does not delete the account. {"RB_A", "CB_X", "CB_Y"} loses both web-cb roles and
// keeps "RB_A", and the row and its password remain for the other applications.
TEST_F(AclUsers, RemovalTakesOnlyTheWebcbRoles) {
  StoreAccount("acct-rm", "rmperson", {"RB_A", "CB_X", "CB_Y"});
  Browser admin = Login("useradmin");
  M answer = Envelope(Post(admin, "/web-cb/acl/removeuser", Json(M{{"Id", "acct-rm"}})));
  ASSERT_FALSE(answer.Get("IsError").Bool()) << toolkit::Jsonify(Value(answer));
  EXPECT_EQ(answer.Get("Data").AsM().GetString("Password"), "");
  EXPECT_EQ(TextsOf(AccountByID("acct-rm").Get("groups")), std::vector<std::string>{"RB_A"});
  EXPECT_EQ(AccountByID("acct-rm").GetString("password"), "stored-hash");
  // Exactly one row, with empty field name, old value and new value: the removal is recorded as an
  // event without details.
  EXPECT_EQ(TrailOf("rmperson", "Delete User"), std::vector<std::string>{":  -> "});
  // An unknown id is answered with a JSON null and not with an error envelope, so Envelope, which
  // insists on an object, is not used here.
  Answer none = Post(admin, "/web-cb/acl/removeuser", Json(M{{"Id", "no-such-account"}}));
  EXPECT_TRUE(none.json.IsNil()) << none.body;
}

TEST_F(AclUsers, WithoutTheUserRightsEveryRouteIsDeniedAndNothingChanges) {
  StoreAccount("acct-guard", "guarded", {"RB_A", "CB_A"});
  Browser nobody = Login("norights");
  const size_t trailBefore = AclRows("acl_useraudittrail").size();
  // A complete change of an existing account, so that the missing rights are the reason it is
  // refused.
  const std::string save =
      Json(M{{"Mode", "update"},
             {"Data", Value(M{{"_id", "acct-guard"}, {"LoginID", "guarded"}, {"Groups", Value(Texts({"CB_X"}))}})}});
  // "saveuser" is listed twice because both of its modes write: one to an existing account, the
  // other by adding a new one.
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"getuserbyuserid", Json(M{{"UserId", "guarded"}})}, {"getuserlist", "{}"},
      {"getusermanagementreferences", "{}"},               {"getuser", Json(M{{"Id", "acct-guard"}})},
      {"saveuser", save},
      {"saveuser", Json(M{{"Mode", "create"}, {"Data", Value(M{{"LoginID", "intruder"}})}})},
      {"removeuser", Json(M{{"Id", "acct-guard"}})},       {"exportxlsusermanagement", "{}"}};
  for (const auto& [route, body] : routes) {
    M answer = Envelope(Post(nobody, "/web-cb/acl/" + route, body));
    EXPECT_TRUE(answer.Get("IsError").Bool()) << route;
    EXPECT_EQ(answer.GetString("Message"), "Access denied") << route;
  }
  EXPECT_EQ(TextsOf(AccountByID("acct-guard").Get("groups")), (std::vector<std::string>{"RB_A", "CB_A"}));
  EXPECT_TRUE(AccountsOf("intruder").empty());
  EXPECT_EQ(AclRows("acl_useraudittrail").size(), trailBefore);
}

TEST_F(AclUsers, ReadsAnswerNoPasswordHash) {
  StoreAccount("acct-read", "readperson", {"CB_A"});
  Browser admin = Login("useradmin");
  M refs = Envelope(Post(admin, "/web-cb/acl/getusermanagementreferences", "{}")).Get("Data").AsM();
  std::vector<std::string> roles;
  // Held in named values, so that the lists stay alive while the loops below walk their items.
  const Value groupList = refs.Get("GroupList"), regionList = refs.Get("RegionList");
  for (const Value& g : groupList.Items()) roles.push_back(g.AsM().GetString("_id"));
  // Only web-cb roles are offered for choice, although the accounts in the store hold roles of
  // other applications too.
  for (const std::string& r : roles) EXPECT_EQ(r.rfind("CB_", 0), 0u) << r;
  EXPECT_NE(std::find(roles.begin(), roles.end(), "CB_VIEWER"), roles.end());
  std::vector<std::string> countries;
  for (const Value& r : regionList.Items()) countries.push_back(r.AsM().GetString("Country"));
  EXPECT_TRUE(std::is_sorted(countries.begin(), countries.end()));
  EXPECT_EQ(refs.Get("UserData").AsM().GetString("Password"), "");
  // Tells a blank password from a missing one: the template for a new user must have the key.
  EXPECT_TRUE(refs.Get("UserData").AsM().Has("Password"));

  std::vector<Answer> answers = {Post(admin, "/web-cb/acl/getuserlist", "{}"),
                                 Post(admin, "/web-cb/acl/getuser", Json(M{{"Id", "acct-read"}})),
                                 Post(admin, "/web-cb/acl/getuserbyuserid", Json(M{{"UserId", "readperson"}}))};
  for (const Answer& a : answers) {
    EXPECT_FALSE(Envelope(a).Get("IsError").Bool()) << a.body;
    // Looks for the stored field name, in lower case and with its quotes; the next check looks for
    // the value, in case it is sent under another name.
    EXPECT_EQ(a.body.find("\"password\""), std::string::npos) << a.body.substr(0, 400);
    EXPECT_EQ(a.body.find("stored-hash"), std::string::npos);
  }
  EXPECT_EQ(Envelope(answers[1]).Get("Data").AsM().GetString("loginid"), "readperson");
}

TEST_F(AclUsers, TheWorkbookListsTheAccountsWithTheirProfileAndLatestLogin) {
  REQUIRE_OPENPYXL();
  StoreAccount("acct-wb1", "wbadmin", {"RB_A", "CB_ADMIN"});
  StoreAccount("acct-wb2", "wbnever", {"CB_A"});
  StoreAccount("acct-wb3", "wbbadtime", {"CB_A"});
  // Two logins of the same account, with the later one expected in the report. The third row, for
  // another account, has a time that cannot be parsed.
  InsertAcl("acl_log", M{{"_id", "log-wb1"}, {"userid", "wbadmin"}, {"logintime", "2026-03-04T10:00:00Z"}});
  InsertAcl("acl_log", M{{"_id", "log-wb2"}, {"userid", "wbadmin"}, {"logintime", "2026-11-21T08:30:00Z"}});
  InsertAcl("acl_log", M{{"_id", "log-wb3"}, {"userid", "wbbadtime"}, {"logintime", "not a time"}});
  Browser admin = Login("useradmin");
  // Date and stamp are taken before and after the two exports, so the test also holds when
  // midnight or a second passes in between. The run date in the sheet is in UTC, the stamp in the
  // file name in local time.
  const std::string dayBefore = appshared::ReportDate(toolkit::Time::Now().UTC(), "MDY", '/');
  const std::string stampBefore = appshared::ReportTimeStamp(toolkit::Time::Now().Local());
  Answer first = Post(admin, "/web-cb/acl/exportxlsusermanagement", "{}");
  Answer second = Post(admin, "/web-cb/acl/exportxlsusermanagement", "{}");
  const std::string stampAfter = appshared::ReportTimeStamp(toolkit::Time::Now().Local());
  const std::string dayAfter = appshared::ReportDate(toolkit::Time::Now().UTC(), "MDY", '/');
  ASSERT_FALSE(Envelope(first).Get("IsError").Bool()) << first.body;
  ASSERT_FALSE(Envelope(second).Get("IsError").Bool()) << second.body;
  const std::string name = first.json.AsM().GetString("Data");
  // Two exports in quick succession must get different names, or the second would overwrite the
  // first.
  EXPECT_NE(name, second.json.AsM().GetString("Data"));
  const std::string prefix = "User Metrics Report ";
  ASSERT_EQ(name.rfind(prefix, 0), 0u) << name;
  // The stamp is 14 characters of fixed width, so comparing it as text also compares it in time.
  const std::string stamp = name.substr(prefix.size(), 14);
  EXPECT_TRUE(stamp >= stampBefore && stamp <= stampAfter) << name;
  const std::string path = base_->DownloadPath + "/" + name;
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The owner may read and write, the group may read, others have no access; the mask drops the
  // file type bits of st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0640u);

  auto sheets = workbook_check::ReadWorkbook(path);
  ASSERT_EQ(sheets.size(), 1u);
  const workbook_check::SeenSheet& s = sheets[0];
  EXPECT_EQ(s.At("A1"), "Appilcation : PXQ CB");
  EXPECT_EQ(s.At("B1"), "");
  EXPECT_TRUE(s.At("C1") == "Run Date : " + dayBefore || s.At("C1") == "Run Date : " + dayAfter) << s.At("C1");
  EXPECT_EQ(s.At("E1"), "User : useradmin");
  ASSERT_GE(s.rowSizes.size(), 3u);
  // rowSizes counts from 0, so index 1 is row 2 of the sheet.
  EXPECT_EQ(s.rowSizes[1], 1);
  EXPECT_TRUE(s.bold.at("A2"));
  const std::vector<std::string> heads = {"UserId", "User Name", "BankId", "Profile", "Country", "Last Loggged In"};
  for (size_t c = 0; c < heads.size(); ++c) {
    // Builds the cell name from the column number: c = 3 gives "D3", the "Profile" head.
    const std::string cell = std::string(1, static_cast<char>('A' + c)) + "3";
    EXPECT_EQ(s.At(cell), heads[c]);
    EXPECT_TRUE(s.bold.at(cell)) << cell;
  }
  // The sheet also lists accounts of the fixture and of other tests, so the rows are found by the
  // login id in column B and not by a fixed position. The data starts at row 4, below the heads.
  std::map<std::string, int> rowOf;
  for (int r = 4; r <= static_cast<int>(s.rowSizes.size()); ++r) rowOf[s.At("B" + std::to_string(r))] = r;
  ASSERT_TRUE(rowOf.count("wbadmin") && rowOf.count("wbnever") && rowOf.count("wbbadtime"));
  const std::string a = std::to_string(rowOf["wbadmin"]);
  EXPECT_EQ(s.At("A" + a), "acct-wb1");
  EXPECT_EQ(s.At("C" + a), "acct-wb1");
  // The profile joins the roles with a comma and drops the "CB_" of web-cb's own: "CB_ADMIN"
  // becomes "ADMIN", while "RB_A" stays whole.
  EXPECT_EQ(s.At("D" + a), "RB_A,ADMIN");
  EXPECT_EQ(s.At("F" + a), "11/21/2026");
  EXPECT_FALSE(s.bold.at("A" + a));
  // An account without any login has cells A to E only: the row ends before the login column. The
  // -1 turns the sheet's row number into an index.
  EXPECT_EQ(s.rowSizes[rowOf["wbnever"] - 1], 5);
  // A login time that cannot be read does not stop the export; it appears as the zero date.
  EXPECT_EQ(s.At("F" + std::to_string(rowOf["wbbadtime"])), "01/01/0001");
}

}  // namespace
}  // namespace webcb_controllers_test
