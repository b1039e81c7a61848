// The reads of rud-ev's initiative register: the owner candidates against an access-control database of
// each test's own on the embedded store, the owner-name lookups, the four read routes over HTTP on the
// rud-ev fixture (with the rights mend: no Read nor Owned on "RBINITIATIVE", no initiatives), and a table
// of the progress rule at a fixed clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/rud-ev/controllers/initiative/initiative_read.h"
#include "apps/rud-ev/models/initiative.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "rudev_initiative/own_databases.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using rudev::InitiativeModel;
using rudev::Milestone;
using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using rudev_controllers_test::ServerTest;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;
namespace ini = rudev::controllers::initiative;
using rudev_initiative_test::InsertInto;

// Removes every row: the delete has no Where clause, so nothing narrows it. The query is closed
// before the assertion because a failed ASSERT returns from this helper at once. That return ends
// the helper and not the calling test, which goes on with the failure recorded.
void ClearTable(const dalven::ConnectionPtr& conn, const std::string& table) {
  auto q = conn->NewQuery()->From(table)->Delete();
  auto err = q->Exec(M());
  q->Close();
  ASSERT_FALSE(err) << err.Text();
}

// ---- the owner candidates, on a database of the test's own ----

class OwnerLookupTest : public rudev_initiative_test::OwnDatabasesTest {
 protected:
  // Stores the group record that turns a name in a user's groups into a role the lookup can find.
  // Without it a user's membership counts for nothing, as the "ghost" users below show.
  void Role(const std::string& id) { InsertInto(acl, "acl_groups", M{{"_id", id}, {"id", id}, {"title", id}}); }
  // Derives each field from the login, so an expected value can be read off the test: "two" gets
  // the id "id-two", the first name "twoF", the last name "twoL" and, with no full name passed,
  // "two Full". The e-mail, password, enable flag, groups and grants are filled on purpose: a
  // blank in the result then means that the lookup dropped the value, not that none was stored.
  void User(const std::string& login, const std::vector<std::string>& groups, const std::string& full = "") {
    InsertInto(acl, "acl_users",
               M{{"_id", "id-" + login}, {"loginid", login}, {"fullname", full.empty() ? login + " Full" : full},
                 {"firstname", login + "F"}, {"lastname", login + "L"}, {"email", login + "@bank.example"},
                 {"password", "$2a$hash-of-" + login}, {"enable", true},
                 {"groups", Value(toolkit::List(groups.begin(), groups.end()))},
                 {"grants", Value(toolkit::List{Value(M{{"accessid", "RBINITIATIVE"}, {"accessvalue", 7}})})}});
  }
  // Keeps the order and any repeats of the result, so a user listed twice stays visible to the
  // caller's comparison. Inside this class `acl` is also the inherited connection; `acl::v2::User`
  // still names the namespace, because a name before `::` is looked up among namespaces and types,
  // not data members.
  std::vector<std::string> Logins(const std::vector<acl::v2::User>& users) {
    std::vector<std::string> l;
    for (const auto& u : users) l.push_back(u.LoginID);
    return l;
  }

};

TEST_F(OwnerLookupTest, RetailRolesInAnyCaseListEachUserOnceWithOnlyTheirNames) {
  // The names probe the edges of the retail prefix. "RB_A", "RB_B", "rb_x" and the bare "RB_"
  // count as retail, so case is ignored and nothing need follow the underscore. "CB_X" has another
  // prefix, and "XRB_" holds the text but does not start with it.
  for (const char* r : {"RB_A", "RB_B", "CB_X", "rb_x", "RB_", "XRB_"}) Role(r);
  // Holds two retail roles, so a lookup that added users role by role without removing repeats
  // would list this login twice.
  User("two", {"RB_A", "RB_B"}, "Two Roles");
  User("cb", {"CB_X"});
  User("lower", {"rb_x"});
  User("bare", {"RB_"});
  User("ghost", {"RB_NOROLE"});  // a retail-looking group without a role record
  User("inner", {"XRB_"});
  User("none", {});
  auto [users, err] = ini::GetInitiativeOwnerData(base);
  ASSERT_FALSE(err) << err.Text();
  std::vector<std::string> logins = Logins(users);
  // The order of the answer is not part of the rule, so the logins are sorted before the
  // comparison. Sorting keeps repeats: a second "two" would make four entries and fail the
  // equality.
  std::sort(logins.begin(), logins.end());
  EXPECT_EQ(logins, (std::vector<std::string>{"bare", "lower", "two"}));
  for (const auto& u : users) {
    // The id and the names are carried over; the fields checked next were stored with values and
    // must come back empty.
    EXPECT_FALSE(u.ID.empty());
    EXPECT_EQ(u.Email, "") << u.LoginID;
    EXPECT_EQ(u.Password, "") << u.LoginID;
    EXPECT_TRUE(u.Groups.empty()) << u.LoginID;
    EXPECT_TRUE(u.Grants.empty()) << u.LoginID;
    // Stored as true for each user, so false here shows that the flag was left out of the result.
    EXPECT_FALSE(u.Enable) << u.LoginID;
    if (u.LoginID == "two") {
      EXPECT_EQ(u.FullName, "Two Roles");
      EXPECT_EQ(u.FirstName, "twoF");
      EXPECT_EQ(u.LastName, "twoL");
    }
  }
}

// With no retail role on record the answer must be an empty list, neither an error nor a search
// without a role filter that would return everybody. "ghost" names "RB_A" in its groups, but no
// such role record exists here, so that name alone must not bring the user in.
TEST_F(OwnerLookupTest, NoRetailRoleGivesAnEmptyListAndNoError) {
  Role("CB_X");
  User("cb", {"CB_X"});
  User("ghost", {"RB_A"});
  auto [users, err] = ini::GetInitiativeOwnerData(base);
  EXPECT_FALSE(err) << err.Text();
  EXPECT_TRUE(users.empty());
}

TEST_F(OwnerLookupTest, AFailedUserReadIsReported) {
  Role("RB_A");
  User("a", {"RB_A"});
  // Set up after the inserts and aimed at reads of the user table alone. A retail role and a
  // member of it are stored, so the empty list below comes from the failed read and not from a
  // lack of matches.
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "acl_users"));
  auto [users, err] = ini::GetInitiativeOwnerData(base);
  EXPECT_EQ(err.Text(), "injected failure");
  EXPECT_TRUE(users.empty());
}

// The key drops blanks wherever they stand and keeps the comma, so spacing differences in a typed
// name do not matter while "Jane Tan" and "Tan, Jane" stay two separate keys. The lookups
// therefore file a user under both forms: the full name, and the last and first name joined by a
// comma.
TEST(OwnerNames, KeysAndLookupsALaterUserReplacingAnEarlier) {
  EXPECT_EQ(ini::OwnerNameKey(" Jane  Tan "), "JaneTan");
  EXPECT_EQ(ini::OwnerNameKey("Tan, Jane"), "Tan,Jane");
  auto user = [](const std::string& login, const std::string& full, const std::string& first, const std::string& last) {
    acl::v2::User u;
    u.LoginID = login;
    u.FullName = full;
    u.FirstName = first;
    u.LastName = last;
    return u;
  };
  // "u1" and "u3" differ in the blanks of their full names, so both reduce to "JaneTan" and
  // compete for one entry. Their last and first names differ, giving "Tan,Jane" and "T,J", which
  // do not collide. "u2" has no first name and tests the key made without a comma.
  const ini::OwnerLookups l = ini::BuildOwnerLookups(
      {user("u1", "Jane Tan", "Jane", "Tan"), user("u2", "Solo", "", " Mono Name "), user("u3", "Jane  Tan", "J", "T")});
  // Names by login are keyed on the login itself, so the clash over "JaneTan" leaves this entry
  // alone.
  EXPECT_EQ(l.FullNameByLogin.at("u1"), "Jane Tan");
  EXPECT_EQ(l.LoginByKey.at("JaneTan"), "u3");  // the later user
  // Losing the full-name key to "u3" does not cost "u1" its other key.
  EXPECT_EQ(l.LoginByKey.at("Tan,Jane"), "u1");
  EXPECT_EQ(l.LoginByKey.at("MonoName"), "u2");  // only a last name: that name alone
  EXPECT_EQ(l.LoginByKey.at("T,J"), "u3");
  EXPECT_EQ(l.LoginByKey.count("Solo"), 1u);
}

// ---- the routes over HTTP ----

class InitiativeReadTest : public ServerTest {
 protected:
  // The fixture must be set up first, since the connection is taken from its base controller.
  // Rights and accounts are added once, while the two tables are emptied before each test, so a
  // test can count rows without regard to what ran before it.
  void SetUp() override {
    ServerTest::SetUp();
    // The initialiser of a function-local static runs once per process, so later tests do not add
    // the same role, account and rights again. This relies on the fixture's store keeping them
    // from one test to the next.
    static bool once = [] {
      AddRights("RB_USER", "RBINITIATIVE", "/initiative/default", M{{"read", true}}, M(), M());
      AddRole("RB_PLAIN", {"rud-ev"}, false);
      AddAccount("pia", {"RB_PLAIN"});
      // The role has an entry for the register with create and update but no read. What "pia"
      // cannot see is thus down to the missing read right, not to having no entry at all.
      AddRights("RB_PLAIN", "RBINITIATIVE", "/initiative/default", M{{"create", true}, {"update", true}}, M(), M());
      return true;
    }();
    (void)once;
    // Borrowed from the fixture's controller, so this class has no TearDown that closes it, unlike
    // the tests that open connections of their own.
    app = base_->Ctx->Connection;
    ClearTable(app, "Initiative");
    ClearTable(app, "MasterMilestoneType");
  }

  // Mixes keys that the routes answer with keys they must leave out, such as "Country",
  // "CommentList" and "SetAsComplete", so that each absence check has a stored value behind it.
  // The "_id" is new on each call, which lets a test store two documents under one InitiativeID.
  M Initiative(const std::string& initiativeID, const std::string& name) {
    return M{{"_id", Value(toolkit::ObjectId::New())},
             {"InitiativeID", initiativeID},
             {"ProgramName", name},
             {"ProgramManager", "Jane Tan"},
             {"ProgramManagerBankID", Value(toolkit::List{Value("u123")})},
             {"Region", Value(toolkit::List{Value("ASIA")})},
             {"Country", Value(toolkit::List{Value("SG")})},
             {"CommentList", Value(toolkit::List{Value(M{{"Comment", "hidden"}})})},
             {"SetAsComplete", true},
             {"type", "CBLED"},
             {"updated_by", "ann"},
             {"Milestones", Value(toolkit::List{Value(M{{"Name", "Go live"}})})},
             {"Attachments", Value(toolkit::List{Value(M{{"filename", "1 - plan.pdf"},
                                                         {"description", "plan"},
                                                         {"updated_date", Value(Time::Date(2026, 1, 2))},
                                                         {"updated_by", "ann"}})})}};
  }

  dalven::ConnectionPtr app;
};

// Asks twice: first with the table just cleared, where "Data" must be an empty list and not null,
// then with one stored document, which shows the keys of a row.
TEST_F(InitiativeReadTest, GetDataAnswersTheHeaderKeysAndAnEmptyRegisterAnEmptyList) {
  Browser ann = Login("ann");
  Answer empty = Post(ann, "/rud-ev/initiative/getdata", "");
  ASSERT_EQ(empty.status, 200) << empty.body;
  EXPECT_EQ(empty.json.AsM().GetString("Status"), "OK") << empty.body;
  ASSERT_TRUE(empty.json.AsM().Get("Data").IsList()) << empty.body;
  EXPECT_EQ(empty.json.AsM().Get("Data").Len(), 0u);

  InsertInto(app, "Initiative", Initiative("I-1", "Alpha"));
  Answer one = Post(ann, "/rud-ev/initiative/getdata", "");
  // The length is asserted, not merely expected, because the next line takes the front element and
  // needs one to exist.
  ASSERT_EQ(one.json.AsM().Get("Data").Len(), 1u) << one.body;
  const M row = one.json.AsM().Get("Data").Items().front().AsM();
  EXPECT_EQ(row.GetString("ProgramName"), "Alpha");
  EXPECT_EQ(row.GetString("type"), "CBLED");
  EXPECT_EQ(row.GetString("updated_by"), "ann");
  EXPECT_TRUE(row.Has("_id"));
  // All of these are stored by Initiative(). "Milestones", "Attachments" and
  // "ProgramManagerBankID" are left out of the list but do appear in the single document that
  // getbyid answers.
  for (const char* absent : {"Milestones", "Country", "CommentList", "ProgramManagerBankID", "SetAsComplete", "Attachments"})
    EXPECT_FALSE(row.Has(absent)) << absent << " " << one.body;
}

TEST_F(InitiativeReadTest, MilestoneTypesComeInByteOrder) {
  // Inserted out of order and in mixed case to tell byte order from alphabetical order. Capitals
  // have lower codes than small letters: B is 66, G 71, U 85, a 97 and b 98, hence "B", "Go Live",
  // "UAT", "a", "b". An order that ignored case would put "a" first.
  for (const char* t : {"b", "Go Live", "B", "a", "UAT"}) InsertInto(app, "MasterMilestoneType", M{{"_id", t}});
  Browser ann = Login("ann");
  Answer a = Post(ann, "/rud-ev/initiative/getdatamilestonetype", "");
  ASSERT_EQ(a.json.AsM().GetString("Status"), "OK") << a.body;
  std::vector<std::string> types;
  for (const Value& row : a.json.AsM().Get("Data").Items()) types.push_back(row.AsM().GetString("_id"));
  EXPECT_EQ(types, (std::vector<std::string>{"B", "Go Live", "UAT", "a", "b"}));
}

// Two documents share the InitiativeID "I-2", yet the answer holds a single one. Which of the two
// comes back is not fixed, so the test accepts either name.
TEST_F(InitiativeReadTest, GetByIdAnswersOneDocumentWithTheDetailKeys) {
  InsertInto(app, "Initiative", Initiative("I-2", "Shared one"));
  InsertInto(app, "Initiative", Initiative("I-2", "Shared two"));
  Browser ann = Login("ann");
  Answer unknown = Post(ann, "/rud-ev/initiative/getbyid", R"({"InitiativeID": "I-9"})");
  EXPECT_TRUE(unknown.json.AsM().Get("IsError").Bool()) << unknown.body;
  EXPECT_EQ(unknown.json.AsM().GetString("Message"), "No data found");
  EXPECT_TRUE(unknown.json.AsM().Get("Data").IsNil()) << unknown.body;
  // The key is in small letters here and in the request that succeeds below, so the key's case is
  // accepted and the refusal comes from the value "i-2".
  Answer lower = Post(ann, "/rud-ev/initiative/getbyid", R"({"initiativeid": "i-2"})");
  EXPECT_EQ(lower.json.AsM().GetString("Message"), "No data found") << lower.body;  // the id is case-sensitive

  Answer found = Post(ann, "/rud-ev/initiative/getbyid", R"({"initiativeid": "I-2"})");
  ASSERT_FALSE(found.json.AsM().Get("IsError").Bool()) << found.body;
  EXPECT_EQ(found.json.AsM().GetString("Message"), "Success");
  const M doc = found.json.AsM().Get("Data").AsM();
  EXPECT_TRUE(doc.GetString("ProgramName") == "Shared one" || doc.GetString("ProgramName") == "Shared two") << found.body;
  for (const char* present : {"_id", "ProgramManagerBankID", "Region", "Milestones", "Attachments", "type"})
    EXPECT_TRUE(doc.Has(present)) << present << " " << found.body;
  for (const char* absent : {"Country", "CommentList", "SetAsComplete"})
    EXPECT_FALSE(doc.Has(absent)) << absent << " " << found.body;
  // Attachments come back as whole entries, with the date and the user of the last update as well
  // as the file name and description.
  const M attachment = doc.Get("Attachments").Items().front().AsM();
  for (const char* key : {"filename", "description", "updated_date", "updated_by"})
    EXPECT_TRUE(attachment.Has(key)) << key << " " << found.body;
  EXPECT_EQ(attachment.GetString("filename"), "1 - plan.pdf");
}

// Missing rights do not show up as an error of their own. The list route answers "OK" with no
// rows, and getbyid gives the same "No data found" as for an unknown id, so its answer does not
// reveal that "I-3" exists.
TEST_F(InitiativeReadTest, AUserWithoutReadOrOwnedSeesNoInitiatives) {
  InsertInto(app, "Initiative", Initiative("I-3", "Hidden"));
  Browser pia = Login("pia");
  Answer list = Post(pia, "/rud-ev/initiative/getdata", "");
  EXPECT_EQ(list.json.AsM().GetString("Status"), "OK") << list.body;
  EXPECT_EQ(list.json.AsM().Get("Data").Len(), 0u) << list.body;
  Answer one = Post(pia, "/rud-ev/initiative/getbyid", R"({"InitiativeID": "I-3"})");
  EXPECT_TRUE(one.json.AsM().Get("IsError").Bool()) << one.body;
  EXPECT_EQ(one.json.AsM().GetString("Message"), "No data found");
  // The owner list and the milestone types are not the register's.
  Answer owners = Post(pia, "/rud-ev/initiative/getinitiativeownerlist", "");
  // Answered to the same user, which shows that the register's read right does not govern this
  // route.
  EXPECT_EQ(owners.json.AsM().GetString("Status"), "OK") << owners.body;
  EXPECT_GT(owners.json.AsM().Get("Data").Len(), 0u) << owners.body;
}

TEST_F(InitiativeReadTest, TheOwnerListAnswersTheRetailUsersOnceWithoutSecrets) {
  Browser ann = Login("ann");
  Answer a = Post(ann, "/rud-ev/initiative/getinitiativeownerlist", "");
  ASSERT_EQ(a.json.AsM().GetString("Status"), "OK") << a.body;
  std::vector<std::string> logins;
  for (const Value& u : a.json.AsM().Get("Data").Items()) {
    logins.push_back(u.AsM().GetString("LoginID"));
    EXPECT_EQ(u.AsM().GetString("Password"), "") << a.body;
  }
  // Counting instead of searching catches both a missing user and a repeated one. The four logins
  // are accounts of the fixture, not of this class: "ann" and "ada" must be listed, "cid" and
  // "eve" must not.
  EXPECT_EQ(std::count(logins.begin(), logins.end(), "ann"), 1) << a.body;
  EXPECT_EQ(std::count(logins.begin(), logins.end(), "ada"), 1) << a.body;
  EXPECT_EQ(std::count(logins.begin(), logins.end(), "cid"), 0) << a.body;
  EXPECT_EQ(std::count(logins.begin(), logins.end(), "eve"), 0) << a.body;
  // A failed read answers "NOK" with what was read (nothing here).
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "acl_users"));
  // The login was made before the failure was set up, so the injected error meets the route's own
  // read and not the sign-in.
  Answer failed = Post(ann, "/rud-ev/initiative/getinitiativeownerlist", "");
  EXPECT_EQ(failed.json.AsM().GetString("Status"), "NOK") << failed.body;
  EXPECT_EQ(failed.json.AsM().GetString("Message"), "injected failure") << failed.body;
  // This route keeps a list in "Data" even when it fails, whereas getdata answers null there.
  EXPECT_TRUE(failed.json.AsM().Get("Data").IsList()) << failed.body;
}

// Both routes must pass on the store's error text, each in its own form: getdata with "Status" set
// to "NOK" and null "Data", getbyid with "IsError". The stored "I-4" makes sure that a working
// read would have found something.
TEST_F(InitiativeReadTest, AFailedReadAnswersTheFailureWithoutData) {
  InsertInto(app, "Initiative", Initiative("I-4", "Alpha"));
  Browser ann = Login("ann");
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "Initiative"));
  Answer list = Post(ann, "/rud-ev/initiative/getdata", "");
  EXPECT_EQ(list.json.AsM().GetString("Status"), "NOK") << list.body;
  EXPECT_EQ(list.json.AsM().GetString("Message"), "injected failure");
  EXPECT_TRUE(list.json.AsM().Get("Data").IsNil()) << list.body;
  Answer one = Post(ann, "/rud-ev/initiative/getbyid", R"({"InitiativeID": "I-4"})");
  EXPECT_TRUE(one.json.AsM().Get("IsError").Bool()) << one.body;
  EXPECT_EQ(one.json.AsM().GetString("Message"), "injected failure");
  Answer bad = Post(ann, "/rud-ev/initiative/getbyid", R"({"InitiativeID": 12})");
  EXPECT_TRUE(bad.json.AsM().Get("IsError").Bool()) << bad.body;
}

TEST_F(InitiativeReadTest, WithoutALoginEachRouteAnswersItsFailureAndReadsNothing) {
  InsertInto(app, "Initiative", Initiative("I-5", "Alpha"));
  InsertInto(app, "MasterMilestoneType", M{{"_id", "UAT"}});
  // Any read of the routes' tables would answer "injected failure".
  failing_store::FailOperations fail([](const std::string& kind, const std::string& table) {
    // Covers the three tables that the routes would read. Getting the session message instead of
    // the injected one then proves that the login check comes before the first read.
    return kind == "READ" && (table == "Initiative" || table == "MasterMilestoneType" || table == "acl_users");
  });
  Browser none;
  for (const char* route : {"getinitiativeownerlist", "getdata", "getdatamilestonetype"}) {
    Answer a = Post(none, std::string("/rud-ev/initiative/") + route, "");
    // Asserted first because the checks that follow treat the body as a map.
    ASSERT_TRUE(a.json.IsMap()) << route << " " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Status"), "NOK") << route << " " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), rudev::controllers::kSessionNotActive) << route;
    EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << route << " " << a.body;
  }
  Answer one = Post(none, "/rud-ev/initiative/getbyid", R"({"InitiativeID": "I-5"})");
  ASSERT_TRUE(one.json.IsMap()) << one.body;
  EXPECT_TRUE(one.json.AsM().Get("IsError").Bool()) << one.body;
  EXPECT_EQ(one.json.AsM().GetString("Message"), rudev::controllers::kSessionNotActive);
}

// The search text joins the route, a blank and the start of the client's address, as the request
// log writes them. The blank matters: "getdata" is a prefix of "getdatamilestonetype", and without
// it a line for the longer route would match the shorter one.
TEST_F(InitiativeReadTest, OnlyGetByIdKeepsItsRequestLogLine) {
  InsertInto(app, "Initiative", Initiative("I-6", "Alpha"));
  Browser ann = Login("ann");
  for (const char* route : {"getinitiativeownerlist", "getdata", "getdatamilestonetype"})
    Post(ann, std::string("/rud-ev/initiative/") + route, "");
  Post(ann, "/rud-ev/initiative/getbyid", R"({"InitiativeID": "I-6"})");
  const std::string log = ServerLogText();
  EXPECT_NE(log.find("/rud-ev/initiative/getbyid 127.0.0.1:"), std::string::npos) << log;
  for (const char* route : {"getinitiativeownerlist", "getdata", "getdatamilestonetype"})
    EXPECT_EQ(log.find(std::string("/rud-ev/initiative/") + route + " 127.0.0.1:"), std::string::npos) << route;
}

// getkeptfields: what an edit through the dashboard's dialog must post back although getbyid leaves it
// out, for each document of the InitiativeID with its own values, under getbyid's rules.
TEST_F(InitiativeReadTest, GetKeptFieldsAnswersEachDocumentsStoredCountriesFlagsAndCompletionDay) {
  // The two documents share an id but differ in each kept field. The first has two countries, a
  // global flag, a completion day and, from Initiative(), a true completion flag. The second has
  // one country and a false flag, and stores neither "IsGlobal" nor "CompletedDate".
  M first = Initiative("I-7", "Kept one");
  first.Set("IsGlobal", Value(true));
  first.Set("CompletedDate", Value(Time::Date(2026, 5, 4)));
  first.Set("Country", Value(toolkit::List{Value("SG"), Value("MY")}));
  M second = Initiative("I-7", "Kept two");
  second.Set("SetAsComplete", Value(false));
  second.Set("Country", Value(toolkit::List{Value("TH")}));
  InsertInto(app, "Initiative", first);
  InsertInto(app, "Initiative", second);
  // Belongs to another id, so a filter that let it through would raise the count below from 2 to
  // 3.
  InsertInto(app, "Initiative", Initiative("I-8", "Other"));

  Browser ann = Login("ann");
  Answer a = Post(ann, "/rud-ev/initiative/getkeptfields", R"({"InitiativeID": "I-7"})");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Message"), "Success");
  ASSERT_EQ(a.json.AsM().Get("Data").Len(), 2u) << a.body;
  // Rows may come in either order, so they are filed by "_id" and matched to the stored documents
  // through the hex form of their object ids.
  std::map<std::string, M> byID;
  for (const Value& row : a.json.AsM().Get("Data").Items()) {
    const M m = row.AsM();
    const Value keys = m.Keys();
    for (const Value& key : keys.Items())  // nothing but the five keys
      EXPECT_TRUE(std::set<std::string>({"_id", "Country", "IsGlobal", "SetAsComplete", "CompletedDate"}).count(key.Str()))
          << toolkit::Jsonify(row);
    byID[m.GetString("_id")] = m;
  }
  // Indexing a map with a missing key adds an empty document, so an absent row would show up as
  // failed checks, not as a crash. The reference stays valid when the second lookup runs, because
  // a std::map does not move its elements.
  const M& one = byID[first.Get("_id").AsObjectId().Hex()];
  EXPECT_TRUE(one.Get("IsGlobal").Bool()) << a.body;
  EXPECT_TRUE(one.Get("SetAsComplete").Bool()) << a.body;
  EXPECT_EQ(toolkit::Jsonify(one.Get("Country")), R"(["SG","MY"])");
  // Compares the first ten characters, the day, and leaves the form of the time after it open.
  EXPECT_EQ(one.GetString("CompletedDate").substr(0, 10), "2026-05-04") << a.body;
  const M& two = byID[second.Get("_id").AsObjectId().Hex()];
  EXPECT_FALSE(two.Get("SetAsComplete").Bool()) << a.body;
  EXPECT_FALSE(two.Has("IsGlobal")) << a.body;  // not stored: absent
  EXPECT_EQ(toolkit::Jsonify(two.Get("Country")), R"(["TH"])");

  // Holds the request as a function, so it is sent when the loop reaches the case and not while
  // the table is built. A failure set up inside one case then ends with that call and cannot touch
  // the next.
  struct Case {
    const char* what;
    std::function<Answer()> ask;
    std::string message;
  };
  const std::vector<Case> refused = {
      {"an unknown id", [&] { return Post(ann, "/rud-ev/initiative/getkeptfields", R"({"InitiativeID": "I-9"})"); },
       "No data found"},
      {"a user without Read or Owned",
       [&] {
         Browser pia = Login("pia");
         return Post(pia, "/rud-ev/initiative/getkeptfields", R"({"InitiativeID": "I-7"})");
       },
       "No data found"},
      {"no login",
       [&] {
         Browser none;
         // Makes a read of the register fail, so the session message expected for this case shows
         // that the route refused before reading.
         failing_store::FailOperations fail(failing_store::FailEvery("READ", "Initiative"));
         return Post(none, "/rud-ev/initiative/getkeptfields", R"({"InitiativeID": "I-7"})");
       },
       rudev::controllers::kSessionNotActive},
      {"a failed read",
       [&] {
         failing_store::FailOperations fail(failing_store::FailEvery("READ", "Initiative"));
         return Post(ann, "/rud-ev/initiative/getkeptfields", R"({"InitiativeID": "I-7"})");
       },
       "injected failure"},
  };
  // Whatever the cause, a refusal has the same shape: "IsError" true, the reason in "Message" and
  // null "Data".
  for (const Case& c : refused) {
    Answer r = c.ask();
    ASSERT_TRUE(r.json.IsMap()) << c.what << " " << r.body;
    EXPECT_TRUE(r.json.AsM().Get("IsError").Bool()) << c.what << " " << r.body;
    EXPECT_EQ(r.json.AsM().GetString("Message"), c.message) << c.what;
    EXPECT_TRUE(r.json.AsM().Get("Data").IsNil()) << c.what << " " << r.body;
  }
  // The request keeps its log line, as getbyid's does.
  EXPECT_NE(ServerLogText().find("/rud-ev/initiative/getkeptfields 127.0.0.1:"), std::string::npos);
}

// ---- the progress rule ----

struct ProgressCase {
  // The record is built by a function of the clock, so its dates are offsets from the very time
  // that is later passed to GetProgress and the spans come out exact.
  const char* name;
  std::function<InitiativeModel(const Time& now)> record;
  double expected;
};

// Seconds in a day. The limit below works out at about 106752 days, some 292 years, so a span from
// the zero time to 2026 goes past it and is held at the limit.
constexpr double kDay = 86400;
// The saturation limit in days: the largest signed 64-bit count of nanoseconds.
const double kLimitDays = (9223372036854775807.0 / 3.6e12) / 24;

// Moves a time by whole seconds: -10 days is -864000 s. The cast cuts off any fraction of a
// second, which does not arise for the whole days used here.
Time Days(const Time& t, double d) { return t.Add(toolkit::Duration{static_cast<int64_t>(d * kDay) * toolkit::Duration::Second}); }

// Leaves the milestones empty and the completion flag at its default, so a record made here falls
// under the date rule unless a case changes it.
InitiativeModel Dated(const Time& start, const Time& finish) {
  InitiativeModel r;
  r.StartDate = start;
  r.FinishDate = finish;
  return r;
}

Milestone Ms(const std::string& name, const Time& start, const Time& end, bool completed = false) {
  Milestone m;
  m.Name = name;
  m.StartDate = start;
  m.EndDate = end;
  m.Completed = completed;
  return m;
}

TEST(InitiativeProgress, TheRuleAtAFixedClock) {
  const Time now = Time::Date(2026, 6, 1, 12);
  // Without a named milestone, progress is elapsed time over the whole span: 10 of 40 days gives
  // 25. The result is not held between 0 and 100: a start 10 days ahead with a 20-day span gives
  // -10/20, so -50. A finish before the clock gives 100, and a zero span ahead gives 0 instead of
  // a division by zero.
  const std::vector<ProgressCase> cases = {
      {"started 10 days ago, finishing in 30", [](const Time& n) { return Dated(Days(n, -10), Days(n, 30)); }, 25},
      {"set as complete",
       [](const Time& n) {
         auto r = Dated(Days(n, -10), Days(n, 30));
         // The same dates as in the first case, which give 25 without the flag.
         r.SetAsComplete = true;
         return r;
       },
       100},
      {"finished a second ago",
       [](const Time& n) { return Dated(Days(n, -10), n.Add(toolkit::Duration{-toolkit::Duration::Second})); }, 100},
      {"finishing now is not finished", [](const Time& n) { return Dated(Days(n, -10), n); }, 100},
      {"start equal to finish, ahead", [](const Time& n) { return Dated(Days(n, 5), Days(n, 5)); }, 0},
      {"starting in 10, finishing in 30", [](const Time& n) { return Dated(Days(n, 10), Days(n, 30)); }, -50},
      {"unnamed milestones use the date rule",
       [](const Time& n) {
         // Neither milestone has a name, so their dates are ignored and the record's own span
         // still gives 25.
         auto r = Dated(Days(n, -10), Days(n, 30));
         r.Milestones.push_back(Ms("", Days(n, -100), Days(n, -90)));
         r.Milestones.push_back(Ms("", Days(n, 1), Days(n, 2)));
         return r;
       },
       25},
      {"two named milestones",
       [](const Time& n) {
         // Each milestone weighs its length over the total, here 10 + 30 = 40 days. "Build" has
         // ended and adds its full 10/40, or 25; "Run" is 15 of 30 days in and adds half of 75, or
         // 37.5; together 62.5. The record's own dates lie wholly ahead and play no part.
         auto r = Dated(Days(n, 100), Days(n, 200));
         r.SetAsComplete = true;  // no part in the milestone rule
         r.Milestones.push_back(Ms("Build", Days(n, -11), Days(n, -1)));
         r.Milestones.push_back(Ms("Run", Days(n, -15), Days(n, 15)));
         return r;
       },
       62.5},
      {"an unnamed milestone counts in the total once one is named",
       [](const Time& n) {
         // Both milestones last 20 days, so each weighs 50. "Build" is half done and adds 25, the
         // ended unnamed one adds its full 50. Leaving the unnamed one out would give 50.
         InitiativeModel r;
         r.Milestones.push_back(Ms("Build", Days(n, -10), Days(n, 10)));
         r.Milestones.push_back(Ms("", Days(n, -30), Days(n, -10)));
         return r;
       },
       75},
      {"a zero-length named milestone has weight 0",
       [](const Time& n) {
         // "Gate" adds nothing to the total of 20 days and nothing to the result, so the
         // half-elapsed "Run" decides it alone.
         InitiativeModel r;
         r.Milestones.push_back(Ms("Gate", Days(n, -5), Days(n, -5)));
         r.Milestones.push_back(Ms("Run", Days(n, -10), Days(n, 10)));
         return r;
       },
       50},
      {"every milestone of zero length",
       [](const Time& n) {
         // The total length is 0 here, so the weights have no divisor and the rule must answer 0.
         InitiativeModel r;
         r.Milestones.push_back(Ms("Gate", Days(n, 1), Days(n, 1)));
         return r;
       },
       0},
      {"a completed flag with the end ahead counts its elapsed share",
       [](const Time& n) {
         // The flag does not round the share up: 10 of 20 days gives 50.
         InitiativeModel r;
         r.Milestones.push_back(Ms("Run", Days(n, -10), Days(n, 10), true));
         return r;
       },
       50},
      {"a running milestone that starts ahead adds a negative share",
       [](const Time& n) {
         // Each weighs half. "Done" adds 50, while "Later" has an elapsed share of -10/10 and
         // takes 50 away, so the sum is 0.
         InitiativeModel r;
         r.Milestones.push_back(Ms("Done", Days(n, -20), Days(n, -10)));
         r.Milestones.push_back(Ms("Later", Days(n, 10), Days(n, 20)));
         return r;
       },
       50 + 50 * -1.0},
      {"no start date and a finish ahead: both spans saturate", [](const Time& n) { return Dated(Time(), Days(n, 30)); },
       100},
      {"no finish date has finished", [](const Time& n) { return Dated(Days(n, -10), Time()); }, 100},
      {"a milestone without an end counts with the saturated length and its full weight",
       [](const Time& n) {
         // The missing end is the zero time, so the length of "Open" is the limit with a minus
         // sign, and the total is that plus the 20 days of "Run". That end lies before the clock,
         // so "Open" adds its full weight. Both parts of the fraction are negative, which puts the
         // result slightly above 100, at about 100.009.
         InitiativeModel r;
         r.Milestones.push_back(Ms("Open", Days(n, -10), Time()));
         r.Milestones.push_back(Ms("Run", Days(n, -10), Days(n, 10)));
         return r;
       },
       100 * ((-kLimitDays) / (-kLimitDays + 20) + 0.5 * 20 / (-kLimitDays + 20))},
  };
  for (const auto& c : cases) {
    // One fixed time serves both to build the record and to measure it; the tolerance covers
    // floating-point rounding alone.
    const InitiativeModel r = c.record(now);
    EXPECT_NEAR(ini::GetProgress(r, now), c.expected, 1e-9) << c.name;
  }
}

TEST(InitiativeProgress, TheControllersClockIsInjectable) {
  const Time now = Time::Date(2026, 6, 1);
  // The clock is shared state that outlives the test, so the empty function set below is needed to
  // bring back the default and keep the fixed time from reaching later tests.
  ini::SetProgressClock([now] { return now; });
  EXPECT_EQ(ini::ProgressNow().UnixSec(), now.UnixSec());
  ini::SetProgressClock({});
  // Real time moves on, so this is a lower bound and not an exact value: 400 days before the fixed
  // date.
  EXPECT_GT(ini::ProgressNow().UnixSec(), now.UnixSec() - 400 * 86400);
}

}  // namespace
