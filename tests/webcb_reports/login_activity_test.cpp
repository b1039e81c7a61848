// The login activity lists and their picker lists over HTTP: the application's scope, the first list's
// selection lists, audit lookups and narrowed tree, the second list's tables of one and two entries and
// its sort keys, the references, the rights gate and the session handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/role_application.h"
#include "apps/shared/session_handles.h"
#include "dalven/filter.h"
#include "reports_fixture.h"
#include "toolkit/m.h"

namespace webcb_reports_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Posts filter, sort and paging bodies to the two login activity routes and compares the session
// ids that come back, in order, with those of four known sessions. The fixture evens out the
// different shapes of the two answers, so the case tables need only a body and the ids wanted.
// Classes derived from it change the stored rows, either removing the application's users or
// altering what the picker lists are built from, and then ask again. This constant is the expected
// answer whenever a request neither narrows nor reorders the list.
const Strings kNewestFirst{"s15-bob-2", "s15-amy-2", "s15-bob-1", "s15-amy-1"};

// Both page readers hand back a record with Data and Total, so a test can treat the two routes
// alike once the answer has been unwrapped.
class LoginActivity : public ReportsTest {
 protected:
  // The grid record of the first list (in its envelope) or of the second (bare).
  static M FirstPage(Browser& b, const M& body) {
    Answer a = PostReport(b, "getuserloginactivitylist", body);
    M env = a.json.AsM();
    // gtest's fatal assertions need a void function, so a helper that returns a value uses EXPECT:
    // a refused call is reported with its body and the test carries on.
    EXPECT_FALSE(env.Get("IsError").Bool()) << a.body;
    return env.Get("Data").AsM();
  }
  static M SecondPage(Browser& b, const M& body) {
    Answer a = PostReport(b, "getuserloginactivitylist2", body);
    M page = a.json.AsM();
    // A successful answer of this route has no envelope, so the mere presence of IsError marks a
    // failure, whatever its value.
    EXPECT_FALSE(page.Has("IsError")) << a.body;
    return page;
  }
  // Keeps only the ids of the pair; tests that care about the total read it from the page.
  static Strings First(Browser& b, const M& body) { return IdsOf(FirstPage(b, body), "s15-").first; }
  static Strings Second(Browser& b, const M& body) { return IdsOf(SecondPage(b, body), "s15-").first; }
  // The body holds nothing but the filter, so the order of the result is the route's default one.
  static M Tree(const std::string& logic, const List& entries) {
    return M{{"Filter", Value(FilterOf(logic, entries))}};
  }
  static M Sorted(const List& sort) { return M{{"Sort", Value(sort)}}; }
};

TEST_F(LoginActivity, BothListsKeepToTheApplicationsUsersNewestFirst) {
  auto b = Login("t15_admin");
  M first = FirstPage(b, M());
  EXPECT_EQ(IdsOf(first, "s15-").first, kNewestFirst);  // never s15-cat-1 of an SS_ user
  // Without Take the page holds every match, so the total must equal the number of rows returned.
  EXPECT_EQ(first.GetInt("Total"), static_cast<int64_t>(first.Get("Data").Items().size()));
  M second = SecondPage(b, M());
  EXPECT_EQ(IdsOf(second, "s15-").first, kNewestFirst);
  EXPECT_EQ(second.GetInt("Total"), first.GetInt("Total"));
  // Paging counts every match.
  M paged = FirstPage(b, M{{"LoginID", Value(Texts({"t15_amy", "t15_bob"}))}, {"Skip", 1}, {"Take", 2}});
  // The two users have four sessions. Skip 1 passes over s15-bob-2 and Take 2 returns the next
  // two, while the total stays 4. Naming the users keeps that total independent of other sessions
  // in the store.
  EXPECT_EQ(IdsOf(paged, "s15-"), (std::pair<Strings, int64_t>{{"s15-amy-2", "s15-bob-1"}, 4}));
}

// Selections combine by narrowing: "Save" alone finds both of bob's sessions, and adding the
// module "Dashboard" leaves s15-bob-1. An action that no record carries must give an empty list,
// not an unfiltered one.
TEST_F(LoginActivity, TheFirstListSelectsByItsFieldsAndItsNarrowTree) {
  auto b = Login("t15_admin");
  // The tree cases show what this list does with an operator: "startswith" is passed over and all
  // four sessions remain, while "contains" works without regard to case, "_B" finding t15_bob.
  struct Case {
    const char* what;
    M body;
    Strings want;
  } cases[] = {
      {"a March period: created from 1 March, expired by 1 April 00:00",
       M{{"StartDate", "20170301000000"}, {"FinishDate", "20170331000000"}}, {"s15-amy-2", "s15-bob-1", "s15-amy-1"}},
      {"an action no record carries", M{{"Action", Value(Texts({"Nothing"}))}, {"LoginID", Value(Texts({"t15_bob"}))}}, {}},
      {"an action", M{{"Action", Value(Texts({"Save"}))}}, {"s15-bob-2", "s15-bob-1"}},
      {"an action and a module, in one record or two", M{{"Action", Value(Texts({"Save"}))}, {"Modules", Value(Texts({"Dashboard"}))}},
       {"s15-bob-1"}},
      {"one role id keeps only its own users' sessions", M{{"UserRoles", Value(Texts({"CB_VIEW"}))}}, {"s15-amy-2", "s15-amy-1"}},
      {"countries", M{{"Country", Value(Texts({"DE", "BE"}))}}, {"s15-bob-2", "s15-amy-2", "s15-bob-1"}},
      {"\"startswith\" is no operator of the list", Tree("and", {Value(Entry("loginid", "startswith", "t15_b"))}), kNewestFirst},
      {"\"contains\" is", Tree("and", {Value(Entry("loginid", "contains", "_B"))}), {"s15-bob-2", "s15-bob-1"}},
      {"a date range of the tree",
       Tree("and", {Value(Entry("created", "gte", "20170310000000", "date")), Value(Entry("created", "lte", "20170401000000", "date"))}),
       {"s15-amy-2", "s15-bob-1"}},
      {"a sort entry", Sorted({Value(M{{"Field", "created"}, {"Dir", "asc"}})}),
       {"s15-amy-1", "s15-bob-1", "s15-amy-2", "s15-bob-2"}},
  };
  // The vectors are compared element by element, so a wrong order fails as much as a wrong set.
  for (const auto& c : cases) EXPECT_EQ(First(b, c.body), c.want) << c.what;
}

// What an entry means here depends on how many entries there are, its place among them, the logic
// word and the exact spelling of operator and direction. The same entry can therefore select rows
// in one case and do nothing in another.
TEST_F(LoginActivity, TheSecondListTranslatesByPosition) {
  auto b = Login("t15_admin");
  // A case that wants this list asserts that its filter added no condition at all.
  const Strings all = kNewestFirst;
  // Bob's sessions are in BE, s15-amy-2 in DE and s15-amy-1 in NL. That explains "eq" BE followed
  // by a date "eq" under "and": the answer is s15-amy-1, which is not in BE, so only the second
  // entry counted. With "gte" 20 March and "lte" 1 April under "or", both are read as starts and
  // two sessions remain; an "lte" read as an end would have let in all four.
  struct Case {
    const char* what;
    M body;
    Strings want;
  } cases[] = {
      {"one \"startswith\" under \"and\"", Tree("and", {Value(Entry("loginid", "startswith", "T15_B"))}), {"s15-bob-2", "s15-bob-1"}},
      {"one \"lte\" without a type under \"and\" reads a date",
       Tree("and", {Value(Entry("created", "lte", "20170310000000"))}), {"s15-amy-1"}},
      {"the same under \"or\" adds nothing", Tree("or", {Value(Entry("created", "lte", "20170310000000"))}), all},
      {"one \"startswith\" of type date under \"or\" is a start",
       Tree("or", {Value(Entry("created", "startswith", "20170320000000", "date"))}), {"s15-bob-2", "s15-amy-2"}},
      {"one \"eq\" of type date", Tree("and", {Value(Entry("created", "eq", "20170301080000", "date"))}), {"s15-amy-1"}},
      {"one \"neq\"", Tree("and", {Value(Entry("country", "neq", "BE"))}), {"s15-amy-2", "s15-amy-1"}},
      {"two \"eq\" under \"or\"", Tree("or", {Value(Entry("country", "eq", "NL")), Value(Entry("country", "eq", "BE"))}),
       {"s15-bob-2", "s15-bob-1", "s15-amy-1"}},
      {"two \"eq\" under \"and\"", Tree("and", {Value(Entry("country", "eq", "NL")), Value(Entry("country", "eq", "BE"))}), {}},
      {"a second \"eq\" of type date under \"and\" alone",
       Tree("and", {Value(Entry("country", "eq", "BE")), Value(Entry("created", "eq", "20170301080000", "date"))}),
       {"s15-amy-1"}},
      {"\"gte\" then \"lte\" under \"and\": the range",
       Tree("and", {Value(Entry("created", "gte", "20170310000000")), Value(Entry("created", "lte", "20170401000000"))}),
       {"s15-amy-2", "s15-bob-1"}},
      {"the same under \"or\": two starts",
       Tree("or", {Value(Entry("created", "gte", "20170320000000")), Value(Entry("created", "lte", "20170401000000"))}),
       {"s15-bob-2", "s15-amy-2"}},
      {"a second \"contains\" tests both", Tree("and", {Value(Entry("loginid", "eq", "x")), Value(Entry("country", "contains", "b"))}),
       {}},
      {"three entries give no condition",
       Tree("and", {Value(Entry("country", "eq", "NL")), Value(Entry("country", "eq", "NL")), Value(Entry("country", "eq", "NL"))}),
       all},
      {"\"And\" gives no condition", Tree("And", {Value(Entry("country", "eq", "NL"))}), all},
      {"sort \"LoginID\" \"desc\", then newest", Sorted({Value(M{{"Field", "LoginID"}, {"Dir", "desc"}})}),
       {"s15-bob-2", "s15-bob-1", "s15-amy-2", "s15-amy-1"}},
      {"\"asc\" ascends", Sorted({Value(M{{"Field", "LoginID"}, {"Dir", "asc"}})}),
       {"s15-amy-2", "s15-amy-1", "s15-bob-2", "s15-bob-1"}},
      {"an empty Dir ascends", Sorted({Value(M{{"Field", "loginid"}})}), {"s15-amy-2", "s15-amy-1", "s15-bob-2", "s15-bob-1"}},
      {"\"DESC\" ascends", Sorted({Value(M{{"Field", "loginid"}, {"Dir", "DESC"}})}),
       {"s15-amy-2", "s15-amy-1", "s15-bob-2", "s15-bob-1"}},
      {"two sort entries, each in its order",
       Sorted({Value(M{{"Field", "Country"}, {"Dir", "asc"}}), Value(M{{"Field", "loginid"}, {"Dir", "desc"}})}),
       {"s15-bob-2", "s15-bob-1", "s15-amy-2", "s15-amy-1"}},
      {"a filter without a sort: newest first", Tree("and", {Value(Entry("loginid", "startswith", "t15"))}), all},
  };
  // In the sort cases, sessions with equal keys are expected newest first, s15-amy-2 ahead of
  // s15-amy-1 even when the login ascends. Only the lower-case "desc" descends.
  for (const auto& c : cases) EXPECT_EQ(Second(b, c.body), c.want) << c.what;
}

// Field names arrive in the request, both in filter entries and in sort entries, so each way in is
// tried on each route.
TEST_F(LoginActivity, FieldsOutsideTheSessionAreRefused) {
  auto b = Login("t15_admin");
  for (const char* route : {"getuserloginactivitylist", "getuserloginactivitylist2"}) {
    struct Case {
      M body;
      const char* named;
    } cases[] = {
        {Tree("and", {Value(Entry("$where", "eq", "1"))}), "$where"},
        {Sorted({Value(M{{"Field", "password"}})}), "password"},
    };
    for (const auto& c : cases) {
      Answer a = PostReport(b, route, c.body);
      EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route << ": " << a.body;
      // The message has to name the refused field, which also shows that the request failed for
      // that reason and not for another.
      EXPECT_NE(a.json.AsM().GetString("Message").find(c.named), std::string::npos) << route << ": " << a.body;
    }
  }
}

// Three accounts see three things: no rights gives a refusal, an administrator gets the stored
// session ids, and a plain reader gets handles in their place.
TEST_F(LoginActivity, RightsAndSessionHandles) {
  auto none = Login("t15_none");
  for (const char* route : {"getuserloginactivitylist", "getuserloginactivitylist2", "getuserloginactivityreferences"}) {
    Answer a = PostReport(none, route, M());
    // The second list, bare on success, answers a refusal in the envelope too.
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route << ": " << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << route;
  }

  auto admin = Login("t15_admin");
  M adminPage = SecondPage(admin, M{{"Filter", Value(FilterOf("and", {Value(Entry("loginid", "eq", "t15_amy"))}))}});
  // The row carries its id twice, and both copies must agree for an administrator as they must for
  // the reader below.
  for (const auto& r : adminPage.Get("Data").Items()) EXPECT_EQ(r.AsM().GetString("_id"), r.AsM().GetString("id"));
  EXPECT_EQ(IdsOf(adminPage, "s15-").first, (Strings{"s15-amy-2", "s15-amy-1"}));

  auto reader = Login("t15_reader");
  for (const char* route : {"getuserloginactivitylist", "getuserloginactivitylist2"}) {
    // Both keys are given so that the two routes must return the same order, which lets one
    // expectation serve both.
    Answer a = PostReport(reader, route, Sorted({Value(M{{"Field", "loginid"}, {"Dir", "asc"}}),
                                                 Value(M{{"Field", "created"}, {"Dir", "desc"}})}));
    // The whole body is searched, so a stored id showing up in any column fails, not just one in
    // _id.
    EXPECT_EQ(a.body.find("s15-"), std::string::npos) << route << ": " << a.body;
    M page = std::string(route) == "getuserloginactivitylist" ? a.json.AsM().Get("Data").AsM() : a.json.AsM();
    Strings opened;
    for (const auto& r : page.Get("Data").Items()) {
      const M row = r.AsM();
      EXPECT_EQ(row.GetString("_id"), row.GetString("id")) << route;
      // A handle is opened under the application's name and must give back the stored id, which is
      // how the rows are recognised below.
      auto [id, err] = appshared::OpenSessionHandle("web-cb", row.GetString("_id"));
      EXPECT_FALSE(err) << route << ": " << row.GetString("_id");
      // Handles of sessions outside the fixture may be on the page too; they must open, but they
      // are not part of the expected order.
      if (id.rfind("s15-", 0) == 0) opened.push_back(id);
    }
    EXPECT_EQ(opened, (Strings{"s15-amy-2", "s15-amy-1", "s15-bob-2", "s15-bob-1"})) << route;
    // Nobody but an administrator filters by the session id.
    Answer byID = PostReport(reader, route, Tree("and", {Value(Entry("_id", "eq", "s15-amy-1"))}));
    // Filtering by a stored id must be an error for the reader; an empty list would not pass.
    EXPECT_TRUE(byID.json.AsM().Get("IsError").Bool()) << route << ": " << byID.body;
  }
}

// The users of the application are removed after the sign-in and put back when the test ends.
class WithoutApplicationUsers : public LoginActivity {
 protected:
  // The copy has to be taken before the delete. It holds every user, not just those about to go,
  // because TearDown rebuilds the whole table from it.
  void RemoveApplicationUsers() {
    saved_ = AclRows("acl_users");
    DeleteAcl("acl_users", {dalven::Startwith("groups", "CB_")});
  }
  void TearDown() override {
    // Empty if the test ended before RemoveApplicationUsers ran; then nothing was taken away and
    // the table is left alone.
    if (!saved_.empty()) {
      // Users that survived the removal are in the copy as well, so they are cleared first;
      // otherwise they would be inserted a second time under the same _id.
      DeleteAcl("acl_users", {dalven::Ne("_id", Value(""))});
      for (const M& u : saved_) InsertAcl("acl_users", u);
    }
    LoginActivity::TearDown();
  }
  std::vector<M> saved_;
};

// With no users in scope, the lists must be empty: an empty set of logins has to mean nobody, not
// a missing restriction that would let every session through.
TEST_F(WithoutApplicationUsers, BothListsAnswerNoRows) {
  auto b = Login("t15_admin");
  RemoveApplicationUsers();
  M first = FirstPage(b, M());
  EXPECT_TRUE(first.Get("Data").Items().empty()) << toolkit::Jsonify(Value(first));
  EXPECT_EQ(first.GetInt("Total"), 0);
  M second = SecondPage(b, M());
  EXPECT_TRUE(second.Get("Data").Items().empty()) << toolkit::Jsonify(Value(second));
  EXPECT_EQ(second.GetInt("Total"), 0);
}

// Each call to Lists posts again, so a test can change the stored rows between two calls and
// compare the answers.
class References : public LoginActivity {
 protected:
  static M Lists(Browser& b) {
    Answer a = PostReport(b, "getuserloginactivityreferences", M());
    M env = a.json.AsM();
    EXPECT_FALSE(env.Get("IsError").Bool()) << a.body;
    return env.Get("Data").AsM();
  }
};

TEST_F(References, ActionsOfTheApplicationAndTheirModules) {
  auto b = Login("t15_admin");
  // The application's own actions go and one of another application comes in, so the empty lists
  // below come from the selection by app and not from an empty table.
  DeleteAcl("acl_action", {dalven::Eq("app", Value("web-cb"))});
  InsertAcl("acl_action", M{{"_id", "t15-other-app"}, {"app", "duv-ev"}, {"modules", "Elsewhere"}});
  M none = Lists(b);
  for (const char* key : {"ActionList", "ModuleList"}) {
    // An empty result must still be a list; a null would fail here before the check on its items.
    EXPECT_TRUE(none.Get(key).IsList()) << key << ": " << toolkit::Jsonify(none.Get(key));
    EXPECT_TRUE(none.Get(key).Items().empty()) << key;
  }
  // The lack of actions must not empty the other pickers of the same answer.
  EXPECT_FALSE(none.Get("LoginIDList").Items().empty());

  InsertAcl("acl_action", M{{"_id", "t15-a1"}, {"app", "web-cb"}, {"modules", "Dashboard"}, {"action", "Open"}});
  InsertAcl("acl_action", M{{"_id", "t15-a2"}, {"app", "web-cb"}, {"modules", "Dashboard"}, {"action", "Save"}});
  InsertAcl("acl_action", M{{"_id", "t15-a3"}, {"app", "web-cb"}, {"action", "Nowhere"}});
  M three = Lists(b);
  EXPECT_EQ(three.Get("ActionList").Items().size(), 3u);
  Strings modules;
  for (const auto& m : three.Get("ModuleList").Items()) modules.push_back(m.Str());
  // Sorted because the order of modules is not part of the check. Three actions give two entries:
  // "Dashboard" appears once though two actions carry it, and the action without a module
  // contributes the empty text.
  std::sort(modules.begin(), modules.end());
  EXPECT_EQ(modules, (Strings{"", "Dashboard"}));
  for (const auto& a : three.Get("ActionList").Items()) EXPECT_EQ(a.AsM().GetString("app"), "web-cb");
}

TEST_F(References, UsersRolesAndABlankSession) {
  auto b = Login("t15_admin");
  M lists = Lists(b);
  const auto& logins = lists.Get("LoginIDList").Items();
  const auto& names = lists.Get("FullNameList").Items();
  // Logins and names are parallel lists matched by index, so unequal lengths stop the test before
  // nameOf reads names by a login's position.
  ASSERT_EQ(logins.size(), names.size());
  // The accounts offered are web-cb's: those holding a web-cb role.
  size_t webcbAccounts = 0;
  // The expected number is counted from the stored users themselves, so accounts outside the
  // fixture do not upset it.
  for (const M& u : AclRows("acl_users"))
    for (const Value& g : u.Get("groups").Items())
      if (g.IsString() && appshared::RoleBelongsTo(g.Str(), appshared::Application::WebCb)) {
        ++webcbAccounts;
        // A user holding several of the application's roles counts once.
        break;
      }
  EXPECT_EQ(logins.size(), webcbAccounts);
  // Returns a marker for a login that is not offered, which keeps that case apart from a login
  // offered with an empty name.
  auto nameOf = [&](const std::string& login) {
    for (size_t i = 0; i < logins.size(); ++i)
      if (logins[i].Str() == login) return names[i].Str();
    return std::string("<missing>");
  };
  // A user without a full name has an empty one; a user of another application only is not offered.
  EXPECT_EQ(nameOf("t15_amy"), "Amy Brook");
  EXPECT_EQ(nameOf("t15_cat"), "<missing>");
  EXPECT_EQ(nameOf("t15_admin"), "");
  // The roles offered are web-cb's, with their fields.
  bool roleSeen = false;
  for (const auto& g : lists.Get("UserRolesList").Items()) {
    const std::string id = g.AsM().GetString("_id");
    EXPECT_TRUE(appshared::RoleBelongsTo(id, appshared::Application::WebCb)) << id;
    // The role must be present with both fields; if it is not offered, roleSeen stays false and
    // the check after the loop fails.
    if (id == "CB_ANALYST") roleSeen = g.AsM().Has("Title") && g.AsM().Has("IsPartOfAdmin");
  }
  EXPECT_TRUE(roleSeen) << toolkit::Jsonify(lists.Get("UserRolesList"));
  M blank = lists.Get("LoginActivity").AsM();
  // The keys must exist even though the session is blank, so Has is used rather than a look at the
  // values.
  for (const char* key : {"_id", "LoginID", "FullName", "Group", "Created", "Expired"}) EXPECT_TRUE(blank.Has(key)) << key;
  EXPECT_EQ(blank.GetString("LoginID"), "");
}

TEST_F(References, AnEmptyRegionMasterStillSucceeds) {
  auto b = Login("t15_admin");
  // Copied before the extra row goes in, so that row is not among those put back at the end.
  std::vector<M> saved = AppRows("Region");
  InsertApp("Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "Europe"}, {"Region", "West"},
                        {"Country", "Netherlands"}, {"CountryCode", "NL"}, {"isdeleted", true}});
  M with = Lists(b);
  bool deletedShown = false;
  for (const auto& r : with.Get("CountryList").Items())
    if (r.AsM().GetString("CountryCode") == "NL" && r.AsM().Get("IsDeleted").Bool()) deletedShown = r.AsM().Has("Id");
  EXPECT_TRUE(deletedShown) << toolkit::Jsonify(with.Get("CountryList"));

  // The condition holds for any country other than a single control character, so it clears the
  // table, the row added above included.
  DeleteApp("Region", {dalven::Ne("Country", Value("\x01"))});
  M empty = Lists(b);
  EXPECT_TRUE(empty.Get("CountryList").IsList()) << toolkit::Jsonify(empty.Get("CountryList"));
  EXPECT_TRUE(empty.Get("CountryList").Items().empty());
  // The checks above are non-fatal, so the saved rows are put back even when one of them fails.
  for (const M& r : saved) InsertApp("Region", r);
}

}  // namespace
}  // namespace webcb_reports_test
