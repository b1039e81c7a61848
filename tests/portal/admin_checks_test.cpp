// What the administration refuses: malformed e-mail addresses, landing and menu addresses that do not
// begin with "/" or name their application again, login ids and group titles that another record
// already holds. And the signed-in user's own password change.
#include <gtest/gtest.h>

#include "acl/common/password.h"
#include "acl/v1/acl.h"
#include "acl/v2/acl.h"
#include "apps/main/controllers/admin_checks.h"
#include "dalven/query.h"
#include "portal/fixture.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"

namespace portaltest {
namespace {

// Tests the refusals on two levels: first the check functions are called directly with tables of
// values, then the same rules are sent through the save routes as JSON, where a refusal must also
// leave the store as it was. A check function answers the refusal as text, and an empty text means
// accepted; a route answers "NOK" with that text in its Message. The password tests work on a
// login with two user records, which AddUserRecord makes by writing past the access control. The
// last test asks for addresses no page serves. The tests share one store, so their records carry
// prefixes of their own and "applications" is emptied where it matters.
TEST(AdminChecks, EmailAddresses) {
  struct Case {
    std::string email;
    bool accepted;
  };
  // An empty address is accepted, so the field is optional. The refused ones break one rule at a
  // time: a missing or doubled "@", nothing before or after it, a blank on either side, a domain
  // without a dot, and a domain with an empty part at its start, middle or end.
  for (const Case& c : std::vector<Case>{{"", true},
                                         {"ann@example.com", true},
                                         {"a.b-c+d@mail.example.co.uk", true},
                                         {"not-an-email", false},
                                         {"@example.com", false},
                                         {"ann@", false},
                                         {"ann@example", false},
                                         {"ann@@example.com", false},
                                         {"ann@exa mple.com", false},
                                         {"ann @example.com", false},
                                         {"ann@example..com", false},
                                         {"ann@.example.com", false},
                                         {"ann@example.com.", false}}) {
    std::string refusal = portal::CheckEmail(c.email);
    EXPECT_EQ(refusal.empty(), c.accepted) << c.email << ": " << refusal;
    if (!c.accepted) {
      // The refusal has to quote the value it is about, so that the administrator sees which
      // address was meant.
      EXPECT_NE(refusal.find(c.email), std::string::npos) << refusal;
    }
  }
}

TEST(AdminChecks, LandingAndMenuAddresses) {
  // The member menu selects the function under test. The member outside is passed on to the
  // landing check alone, as the menu check has no such parameter.
  struct Case {
    std::string address, application;
    bool outside, menu;
    std::string refusal;  // a part of the refusal; "" when accepted
  };
  // An application's address is compared by the part of its id before "#": "duv-ev#5f0c" is
  // refused "/duv-ev/acl/default". The whole first segment must be equal, so "/duv-evolution/x"
  // passes for "duv-ev", while "/duv-ev?app=1" is refused because the query ends the segment; the
  // advice then keeps the query and reads "/?app=1". A bare "#" is accepted for a menu item but
  // not as a landing address. For an outside application the first segment may equal its id, yet
  // the leading "/" is still required.
  for (const Case& c : std::vector<Case>{
           {"/dashboard/default", "duv-ev#5f0c", false, false, ""},
           {"", "web-cb", false, false, ""},
           {"/duv-ev/acl/default", "duv-ev#5f0c", false, false, "names the application duv-ev again"},
           {"/duv-ev/acl/default", "duv-ev", false, true, "write /acl/default"},
           {"/duv-ev", "duv-ev", false, false, "write /."},
           {"/duv-ev?app=1", "duv-ev", false, true, "write /?app=1"},
           {"/duv-evolution/x", "duv-ev", false, false, ""},
           {"/web-cb/x", "duv-ev", false, false, ""},
           {"dashboard/default", "duv-ev", false, false, "must begin with \"/\""},
           {"acl/default", "duv-ev", false, true, "must begin with \"/\""},
           {"#", "duv-ev", false, true, ""},
           {"#", "duv-ev", false, false, "must begin with \"/\""},
           {"/start", "outside", true, false, ""},
           {"/outside/start", "outside", true, false, ""},
           {"start", "outside", true, false, "must begin with \"/\""},
       }) {
    std::string got = c.menu ? portal::CheckMenuAddress(c.address, c.application)
                             : portal::CheckLandingAddress(c.address, c.application, c.outside);
    // The accepted cases need a comparison of their own: searching for "" succeeds in every text,
    // so the find below would pass even when an address was wrongly refused.
    if (c.refusal.empty()) {
      EXPECT_EQ(got, "") << c.address << " of " << c.application;
    } else {
      EXPECT_NE(got.find(c.refusal), std::string::npos) << c.address << " of " << c.application << ": " << got;
    }
  }
}

// One more "acl_users" record of a login that already has one (the access control refuses a second
// record of a login id; the provisioning makes one per group assignment this way).
std::string AddUserRecord(const std::string& login, const std::string& password, const std::string& group) {
  // The counter gives each call a different id, "extra-record-1", "extra-record-2" and so on, so
  // two extra records of one login do not collide on "_id".
  static int n = 0;
  std::string id = "extra-record-" + std::to_string(++n);
  // The document is written by its stored key names, in lower case, and not through a record type.
  // It therefore has to bring what a login needs by itself: the enable flag, the group and a
  // password that is already hashed.
  toolkit::M doc{{"_id", toolkit::Value(id)},
                 {"id", toolkit::Value(id)},
                 {"loginid", toolkit::Value(login)},
                 {"fullname", toolkit::Value(login + " Person")},
                 {"enable", toolkit::Value(true)},
                 {"groups", toolkit::Value(toolkit::List{toolkit::Value(group)})},
                 {"password", toolkit::Value(acl::HashPassword(password))},
                 {"logintype", toolkit::Value(int64_t(0))}};
  // Exec answers an error that converts to true when it is set, so the expectation is that there
  // is none.
  EXPECT_FALSE(Conn()->NewQuery()->From("acl_users")->Insert()->Exec(toolkit::M{{"data", toolkit::Value(doc)}}));
  return id;
}

// An answer that is not JSON gets a status of its own, which equals neither "OK" nor "NOK". A
// comparison then fails with a readable text in the log.
std::string Status(const Response& r) { return r.json.IsNil() ? std::string("(no JSON)") : r.json.GetString("Status"); }

TEST(AdminChecks, SavesRefuseDuplicatesAndBadValuesAndStoreNothing) {
  Clear("applications");
  AddGroup("CHK_ANALYSTS", "Checked Analysts", {});
  AddUser("chk-ann", "ann-pw", {"CHK_ANALYSTS"});
  // Bob's id is kept because one case below needs a stored record that tries to take over another
  // user's login id, which is a different path from creating a new user.
  std::string bobID = AddUser("chk-bob", "bob-pw", {"CHK_ANALYSTS"});
  Browser admin = AdminBrowser();
  struct Case {
    std::string route, body, refusal, table;
  };
  // An empty "_id" stands for a new record. The duplicates are also tried with blanks around them
  // and, for group titles, in another case: "  checked ANALYSTS " counts as "Checked Analysts". In
  // the list of two applications the first is fine and the second is not; nothing may be stored,
  // so the whole list has to be checked before the first record is written.
  const std::vector<Case> cases = {
      {"saveuser", R"({"_id":"","LoginID":"chk-ann","Email":"other@example.com"})",
       "The login id \"chk-ann\" is already taken by another user.", "acl_users"},
      {"saveuser", R"({"_id":"","LoginID":"  chk-ann ","Email":""})", "The login id \"chk-ann\" is already taken",
       "acl_users"},
      {"saveuser", R"({"_id":")" + bobID + R"(","LoginID":"chk-ann","Email":""})",
       "The login id \"chk-ann\" is already taken", "acl_users"},
      {"saveuser", R"({"_id":"","LoginID":"chk-carla","Email":"not-an-email"})",
       "The e-mail address \"not-an-email\" is not valid", "acl_users"},
      {"saveuser", R"({"_id":"","LoginID":"   ","Email":""})", "Please give the user a login id.", "acl_users"},
      {"savegroup", R"({"_id":"","Title":"Checked Analysts"})",
       "The title \"Checked Analysts\" is already the title of another group.", "acl_groups"},
      {"savegroup", R"({"_id":"","Title":"  checked ANALYSTS "})", "is already the title of another group",
       "acl_groups"},
      {"savegroups", R"([{"_id":"","Title":"Checked Analysts"}])", "is already the title of another group",
       "acl_groups"},
      {"savegroup", R"({"_id":"","Title":" "})", "Please give the group a title.", "acl_groups"},
      {"saveapplication", R"([{"_id":"duv-ev#chk1","Name":"Twice","Type":"internal","LandingURL":"/duv-ev/acl/default"}])",
       "names the application duv-ev again", "applications"},
      {"saveapplication",
       R"([{"_id":"chk-ok","Name":"Fine","Type":"internal","LandingURL":"/a"},)"
       R"({"_id":"chk-2","Name":"Bare","Type":"internal","LandingURL":"dashboard/default"}])",
       "must begin with \"/\"", "applications"},
      {"saveapplication", R"([{"_id":"chk-out","Name":"Out","Type":"external","Host":"https://o.example","LandingURL":"start"}])",
       "must begin with \"/\"", "applications"},
      {"saveaccessmenu", R"({"_id":"","Title":"Twice","Url":"/duv-ev/acl/default","ApplicationID":"duv-ev"})",
       "names the application duv-ev again", "acl_access"},
      {"saveaccessmenu", R"({"_id":"","Title":"Bare","Url":"reports","ApplicationID":"web-cb"})",
       "must begin with \"/\"", "acl_access"},
  };
  for (const Case& c : cases) {
    // The count is taken anew for each case from the collection that case would write to, so one
    // case's result does not depend on the others.
    size_t before = Docs(c.table).size();
    Response r = admin.Post("/main/access/" + c.route, c.body);
    EXPECT_EQ(Status(r), "NOK") << c.route << " " << c.body << ": " << r.body;
    EXPECT_NE(r.json.GetString("Message").find(c.refusal), std::string::npos) << c.body << ": " << r.body;
    EXPECT_EQ(Docs(c.table).size(), before) << c.route << " " << c.body;
  }
  // The records refused above stay as they were.
  EXPECT_EQ(Docs("acl_users", {dalven::Eq("loginid", "chk-ann")}).size(), 1u);
  // Counting records does not reveal an overwritten one. Bob's record is therefore read back to
  // see that the refused save did not give it the login id "chk-ann".
  auto bob = Docs("acl_users", {dalven::Eq("_id", bobID)});
  ASSERT_EQ(bob.size(), 1u);
  EXPECT_EQ(bob[0].GetString("loginid"), "chk-bob");

  // What is unique to its own record is accepted: a stored user or group saved again unchanged, and
  // one of several records of one login (one per group assignment).
  Response same = admin.Post("/main/access/saveuser",
                             R"({"_id":")" + bobID + R"(","LoginID":"chk-bob","Email":"bob@example.com"})");
  EXPECT_EQ(Status(same), "OK") << same.body;
  // Now two records hold "chk-bob". Saving the second under its own id must still pass, because
  // the login id it posts is the one it already has; refusing it would make such records
  // impossible to edit.
  std::string second = AddUserRecord("chk-bob", "bob-pw", "CHK_ANALYSTS");
  Response again = admin.Post("/main/access/saveuser",
                              R"({"_id":")" + second + R"(","LoginID":"chk-bob","Email":""})");
  EXPECT_EQ(Status(again), "OK") << again.body;
  // The title is in use, but by the very group being saved, so the search for another holder must
  // leave out the record's own id.
  Response group = admin.Post("/main/access/savegroup", R"({"_id":"CHK_ANALYSTS","Title":"Checked Analysts"})");
  EXPECT_EQ(Status(group), "OK") << group.body;
  // The same id was refused above with another landing address. Its acceptance here shows that the
  // refusal was about the address and not about the "#" in the id.
  Response app = admin.Post("/main/access/saveapplication",
                            R"([{"_id":"duv-ev#chk1","Name":"Hosted","Type":"internal","LandingURL":"/dashboard/default"}])");
  EXPECT_EQ(Status(app), "OK") << app.body;
  Clear("applications");
}

// Two records with the same password are set up for one login before the first sign-in. Refused
// changes are sent first and both records are checked to be untouched, then one accepted change
// must reach both.
TEST(OwnPassword, ChangeChecksTheCurrentPasswordAndSetsTheNewOneOnEveryRecordOfTheLogin) {
  AddGroup("PW_GROUP", "Password Group", {});
  std::string first = AddUser("pw-dora", "dora-old-pw", {"PW_GROUP"});
  std::string second = AddUserRecord("pw-dora", "dora-old-pw", "PW_GROUP");
  Browser dora;
  ASSERT_EQ(dora.Login("pw-dora", "dora-old-pw").json.GetString("Status"), "OK");
  EXPECT_EQ(dora.Get("/main/account/password").status, 200);

  struct Case {
    std::string oldPassword, newPassword, confirmation, refusal;
  };
  // Apart from the fault under test the values are acceptable, so the message identifies the rule
  // that was broken. The third case has a new password of five characters against the required
  // eight; the last repeats the current password, which is correct and long enough but not new.
  for (const Case& c : std::vector<Case>{
           {"", "dora-new-pw", "dora-new-pw", "Please enter your current password."},
           {"wrong-pw", "dora-new-pw", "dora-new-pw", "The current password is not correct."},
           {"dora-old-pw", "short", "short", "at least 8 characters"},
           {"dora-old-pw", "dora-new-pw", "dora-new-px", "The two new passwords differ."},
           {"dora-old-pw", "dora-old-pw", "dora-old-pw", "The new password is the current one."},
       }) {
    Response r = PostJson(dora, "/main/account/changepassword",
                          toolkit::Value(toolkit::M{{"OldPassword", toolkit::Value(c.oldPassword)},
                                                    {"NewPassword", toolkit::Value(c.newPassword)},
                                                    {"Confirmation", toolkit::Value(c.confirmation)}}));
    EXPECT_EQ(Status(r), "NOK") << r.body;
    EXPECT_NE(r.json.GetString("Message").find(c.refusal), std::string::npos) << r.body;
  }
  // The check comes after all refusals and covers both records: a refused change that had reached
  // just one of them would show here.
  for (const std::string& id : {first, second})
  {
    auto docs = Docs("acl_users", {dalven::Eq("_id", id)});
    ASSERT_EQ(docs.size(), 1u) << id;
    EXPECT_TRUE(acl::CheckPassword("dora-old-pw", docs[0].GetString("password")).match);
  }

  Response ok = PostJson(dora, "/main/account/changepassword",
                         toolkit::Value(toolkit::M{{"OldPassword", toolkit::Value("dora-old-pw")},
                                                   {"NewPassword", toolkit::Value("dora-new-pw")},
                                                   {"Confirmation", toolkit::Value("dora-new-pw")}}));
  EXPECT_EQ(Status(ok), "OK") << ok.body;
  // If one record kept the old password, the login could still be opened with it, since both
  // records belong to the same login id.
  for (const std::string& id : {first, second}) {
    auto docs = Docs("acl_users", {dalven::Eq("_id", id)});
    ASSERT_EQ(docs.size(), 1u) << id;
    EXPECT_TRUE(acl::CheckPassword("dora-new-pw", docs[0].GetString("password")).match) << id;
  }
  EXPECT_EQ(ok.body.find("dora-new-pw"), std::string::npos) << "no answer carries the password";
  // A separate browser signs in, so the result comes from the stored passwords and not from the
  // session that dora already has. The old password is tried first, before this browser has a
  // session.
  Browser later;
  EXPECT_EQ(later.Login("pw-dora", "dora-old-pw").json.GetString("Status"), "NOK");
  EXPECT_EQ(later.Login("pw-dora", "dora-new-pw").json.GetString("Status"), "OK");

  // Without a session nothing changes, and the page sends the browser to the login.
  Browser stranger;
  // The current password given here is the right one and the new one is long enough and confirmed.
  // What is left as the ground for the refusal is the missing session.
  Response none = PostJson(stranger, "/main/account/changepassword",
                           toolkit::Value(toolkit::M{{"OldPassword", toolkit::Value("dora-new-pw")},
                                                     {"NewPassword", toolkit::Value("stolen-pw-1")},
                                                     {"Confirmation", toolkit::Value("stolen-pw-1")}}));
  EXPECT_EQ(Status(none), "NOK");
  EXPECT_EQ(stranger.Get("/main/account/password").status, 307);
  // The stored password is read once more, because "NOK" alone would not show whether the record
  // had been written before the answer was made.
  auto firstDocs = Docs("acl_users", {dalven::Eq("_id", first)});
  ASSERT_EQ(firstDocs.size(), 1u);
  EXPECT_TRUE(acl::CheckPassword("dora-new-pw", firstDocs[0].GetString("password")).match);
}

}  // namespace
}  // namespace portaltest

namespace portaltest {
namespace {

// The landing address of an application whose route is not there yet answers a page saying so; other
// addresses nobody serves answer "not found".
TEST(RootRoute, LandingAddressWithoutPagesSaysSoOtherAddressesAreNotFound) {
  Clear("applications");
  // The part of the id after "#" is what the address carries in its "app" parameter. The name
  // contains angle brackets on purpose: the page must show them as &lt; and &gt;, in the text as
  // well as in the title.
  portal::ApplicationModel hosted = App("duv-ev#5f0c0c0c0c0c0c0c0c0c0c0c", "internal", "/dashboard/default");
  hosted.Name = "Bank <One>";
  AddApplication(hosted);
  Browser admin = AdminBrowser();
  struct Case {
    std::string url;
    int status;
    std::string shown;
  };
  // The first two cases show that "app" is found wherever it stands in the query. The next three
  // each miss in one respect: an id that differs in its last character, no id at all, and a path
  // with one letter too many. So both the path and the id must match exactly. The last two tell an
  // address without a known application from one below "main", which names the application in its
  // message.
  for (const Case& c : std::vector<Case>{
           {"/duv-ev/dashboard/default?app=5f0c0c0c0c0c0c0c0c0c0c0c", 200, "The pages of Bank &lt;One&gt; are still being built"},
           {"/duv-ev/dashboard/default?x=1&app=5f0c0c0c0c0c0c0c0c0c0c0c", 200, "<title>PXQ \u2013 Bank &lt;One&gt;</title>"},
           {"/duv-ev/dashboard/default?app=5f0c0c0c0c0c0c0c0c0c0c0d", 404, "Page not found"},
           {"/duv-ev/dashboard/default", 404, "Page not found"},
           {"/duv-ev/dashboard/defaults?app=5f0c0c0c0c0c0c0c0c0c0c0c", 404, "Page not found"},
           {"/nothing/here", 404, "<code>/nothing/here</code>"},
           {"/main/nothing/here", 404, "The application main has no page at this address."},
       }) {
    Response r = admin.Get(c.url);
    EXPECT_EQ(r.status, c.status) << c.url;
    EXPECT_NE(r.body.find(c.shown), std::string::npos) << c.url << ": " << r.body;
  }
  // Without a login every such address leads to the login page.
  Browser stranger;
  // The address is the one that answered 200 to the administrator, so the redirect is due to the
  // missing login and not to the address.
  Response r = stranger.Get("/duv-ev/dashboard/default?app=5f0c0c0c0c0c0c0c0c0c0c0c");
  EXPECT_EQ(r.status, 307);
  // Searching backwards from position 0 can match at the very start alone, so this tests that the
  // location begins with the login page's address and leaves the text after "NotAllowed=" open.
  EXPECT_EQ(r.location.rfind("/main/auth/login?NotAllowed=", 0), 0u) << r.location;
  Clear("applications");
}

}  // namespace
}  // namespace portaltest
