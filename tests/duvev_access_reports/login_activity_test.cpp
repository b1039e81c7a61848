// The login activity lists and their references over HTTP: scopes, selection lists, the filter tree,
// paging, the rights gate, the field check and the sealed session handles of non-administrators.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "apps/shared/session_handles.h"
#include "reports_fixture.h"
#include "toolkit/m.h"

namespace duvev_access_reports_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;
using Strings = std::vector<std::string>;

// These ids must match the session() calls in the fixture's seeding. The sealed handle test looks
// each returned "_id" up here, so a seeded session left out of this set would slip past that
// check.
const std::set<std::string> kSeededSessions{"s-amy-1", "s-amy-2", "s-bob-1", "s-cat-1"};


// The seeded records are inserted once and shared by every test here, so a test may log in and
// post requests but must not change the seeded users, sessions or log records.
class LoginActivity : public ReportsTest {
 protected:
  // Unwraps the envelope {IsError, Data} of the first list. EXPECT is used because gtest's ASSERT
  // macros cannot stand in a function that returns a value, so after a failure the test goes on
  // with whatever "Data" held.
  static M Page(const Answer& a) {
    M env = a.json.AsM();
    EXPECT_FALSE(env.Get("IsError").Bool()) << a.body;
    return env.Get("Data").AsM();
  }
};

// The seeded sessions were created on 25, 20, 15 and 10 January 2024, which gives the order cat-1,
// amy-2, bob-1, amy-1.
TEST_F(LoginActivity, AnAdministratorWithoutKeySeesEveryDuvEvUserNewestFirst) {
  auto b = Login("vera");
  M page = Page(PostReport(b, "getuserloginactivitylist", M()));
  auto rows = SeededRows(page);
  EXPECT_EQ(Column(rows, "_id"), (Strings{"s-cat-1", "s-amy-2", "s-bob-1", "s-amy-1"}));
  // The total also counts sessions of accounts outside the t93_ set, which SeededRows hides. Their
  // number is read from the database after the answer, so nothing may add a session between the
  // two.
  EXPECT_EQ(page.GetInt("Total"), 4 + OtherSessions("SS"));
  // The current full name replaces the stored one in the first list only.
  EXPECT_EQ(Column(rows, "fullname"), (Strings{"Cat Dune", "Amy Brook", "Bob ROSS", "Amy Brook"}));
  Answer second = PostReport(b, "getuserloginactivitylist2", M());
  ASSERT_TRUE(second.json.IsMap()) << second.body;
  EXPECT_FALSE(second.json.AsM().Has("IsError")) << "the second list answers the bare page";
  auto stored = SeededRows(second.json.AsM());
  // Amy's sessions were stored with "Amy Old" while her user record says "Amy Brook", which is
  // what tells the two lists apart. Bob and Cat have the same name in both places.
  EXPECT_EQ(Column(stored, "fullname"), (Strings{"Cat Dune", "Amy Old", "Bob ROSS", "Amy Old"}));
}

TEST_F(LoginActivity, TheKeysApplicationListsOnlyItsOwnUsers) {
  auto b = Login("vera");
  // Amy and Bob belong to A's VIEW role and Cat to B's, so only s-cat-1 drops out when A's key is
  // sent.
  M page = Page(PostReport(b, "getuserloginactivitylist", M(), KeyOf(kAppA)));
  EXPECT_EQ(Column(SeededRows(page), "_id"), (Strings{"s-amy-2", "s-bob-1", "s-amy-1"}));
  EXPECT_EQ(page.GetInt("Total"), 3 + OtherSessions("SS_APP_" + kAppA));
}

TEST_F(LoginActivity, SelectionListsDateRangeAndPaging) {
  auto b = Login("vera");
  // An empty "want" also demands a total of 0, see the loop below. In the date case the finish is
  // 20 January at 00:00, yet s-amy-2, created at 09:00 that day, is expected: the finishing day
  // counts as a whole. "Open" stands in two log records of s-amy-1, and the session is still
  // listed once.
  struct Case {
    const char* what;
    M body;
    Strings want;
  } cases[] = {
      {"an action no record carries", M{{"Action", Value(List{Value("Nothing")})}}, {}},
      {"an action's sessions", M{{"Action", Value(List{Value("Open")})}}, {"s-amy-1"}},
      {"an action and a module of other records", M{{"Action", Value(List{Value("Open")})},
                                                   {"Modules", Value(List{Value("Users")})}}, {}},
      {"countries", M{{"Country", Value(List{Value("BE")})}}, {"s-amy-2"}},
      {"login ids", M{{"LoginID", Value(List{Value("t93_bob"), Value("t93_cat")})}}, {"s-cat-1", "s-bob-1"}},
      {"a start and a finishing day", M{{"StartDate", "20240115000000"}, {"FinishDate", "20240120000000"}},
       {"s-amy-2", "s-bob-1"}},
      {"a finish that does not read keeps nothing", M{{"FinishDate", "2024-01-20"}}, {}},
  };
  for (const auto& c : cases) {
    M page = Page(PostReport(b, "getuserloginactivitylist", c.body));
    EXPECT_EQ(Column(SeededRows(page), "_id"), c.want) << c.what;
    // SeededRows drops rows of other accounts, so an empty column alone would not prove an empty
    // answer. The total does.
    if (c.want.empty()) { EXPECT_EQ(page.GetInt("Total"), 0) << c.what; }
  }
  // Skip and Take page the list, the total counts every match.
  M body{{"LoginID", Value(List{Value("t93_amy"), Value("t93_bob"), Value("t93_cat")})}, {"Skip", 1}, {"Take", 2}};
  M page = Page(PostReport(b, "getuserloginactivitylist", body));
  // Newest first the four matches are cat-1, amy-2, bob-1, amy-1. Skipping one and taking two
  // leaves the middle pair.
  EXPECT_EQ(Column(SeededRows(page), "_id"), (Strings{"s-amy-2", "s-bob-1"}));
  EXPECT_EQ(page.GetInt("Total"), 4);
  // A "Take" of 0 sets no page size while "Skip" still applies, so three of the four rows remain.
  // PostReport leaves the 0 alone because the body names "Take" itself.
  body.Set("Take", 0);
  EXPECT_EQ(Column(SeededRows(Page(PostReport(b, "getuserloginactivitylist", body))), "_id"),
            (Strings{"s-amy-2", "s-bob-1", "s-amy-1"}));
}

// The rule is checked against the users' current names, and the sessions are then found by login
// id. "eq" works as "contains" here: "ro" is only a part of "Brook".
TEST_F(LoginActivity, TheFullNameRuleMatchesLetterCaseByLoginID) {
  auto b = Login("vera");
  // "ro" is in "Amy Brook"; "Bob ROSS" holds it in capitals only. The stored names play no part.
  M body{{"Filter", Value(FilterOf("and", List{Value(Entry("fullname", "eq", "ro"))}))}};
  EXPECT_EQ(Column(SeededRows(Page(PostReport(b, "getuserloginactivitylist", body))), "_id"),
            (Strings{"s-amy-2", "s-amy-1"}));
  body.Set("Filter", Value(FilterOf("and", List{Value(Entry("fullname", "neq", "Old"))})));
  // No seeded user's current name holds "Old", yet the expected total is 0, so "neq" must not be
  // read as listing everybody whose name lacks the text.
  EXPECT_EQ(Page(PostReport(b, "getuserloginactivitylist", body)).GetInt("Total"), 0);
  // With "or" the tree's plain entries are alternatives.
  body.Set("Filter", Value(FilterOf("or", List{Value(Entry("country", "eq", "BE")),
                                              Value(Entry("loginid", "contains", "BOB"))})));
  // s-amy-2 comes in through its country and s-bob-1 through its login id. "BOB" finds "t93_bob",
  // so unlike the full name rule this one ignores letter case.
  EXPECT_EQ(Column(SeededRows(Page(PostReport(b, "getuserloginactivitylist", body))), "_id"),
            (Strings{"s-amy-2", "s-bob-1"}));
}

TEST_F(LoginActivity, TheSecondListsPositionalForm) {
  auto b = Login("vera");
  // The second list answers the page without an envelope, so the rows are taken straight from the
  // body and Page() cannot be used.
  auto ids = [&](const M& body) {
    Answer a = PostReport(b, "getuserloginactivitylist2", body);
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    return Column(SeededRows(a.json.AsM()), "_id");
  };
  const Strings all{"s-cat-1", "s-amy-2", "s-bob-1", "s-amy-1"};
  // Read as a plain "and", these entries would match nothing, since no session is in both BE and
  // NL. The expected answer is all four sessions, so the logic word alone does not decide how the
  // entries combine.
  EXPECT_EQ(ids(M{{"Filter", Value(FilterOf("and", List{Value(Entry("country", "eq", "BE")),
                                                       Value(Entry("country", "Eq", "NL")),
                                                       Value(Entry("country", "Eq", "BE"))}))}}),
            all);
  // Filtered without sort entries: newest first.
  EXPECT_EQ(ids(M{{"Filter", Value(FilterOf("and", List{Value(Entry("country", "eq", "NL"))}))}}),
            (Strings{"s-cat-1", "s-bob-1", "s-amy-1"}));
  // A sort entry, then newest first among equals.
  EXPECT_EQ(ids(M{{"Sort", Value(List{Value(M{{"Field", "Country"}, {"Dir", "asc"}})})}}),
            (Strings{"s-amy-2", "s-cat-1", "s-bob-1", "s-amy-1"}));
  // The first entry carries the operator "x" and still counts: two sessions of amy and one of cat
  // make 3.
  Answer total = PostReport(b, "getuserloginactivitylist2",
                            M{{"Filter", Value(FilterOf("or", List{Value(Entry("loginid", "x", "t93_amy")),
                                                                  Value(Entry("loginid", "Eq", "t93_cat"))}))}});
  EXPECT_EQ(total.json.AsM().GetInt("Total"), 3);
}

TEST_F(LoginActivity, ReferencesWithoutKeyCoverDuvEv) {
  auto b = Login("vera");
  Answer a = PostReport(b, "getuserloginactivityreferences", M());
  M refs = a.json.AsM().Get("Data").AsM();
  ASSERT_FALSE(refs.IsNil()) << a.body;
  List countries = refs.Get("CountryList").Items();
  // The size is asserted before the entries are indexed, since reading past the end would crash
  // the run instead of failing the test. Belgium is expected first although Netherlands was
  // inserted before it, so the list does not follow the order of insertion.
  ASSERT_EQ(countries.size(), 2u) << a.body;
  EXPECT_EQ(countries[0].AsM().GetString("Country"), "Belgium");
  // Belgium's geography record has "enable" false, which the reference shows turned round as
  // "IsDeleted" true. "Major_Region" below is filled from the record's "region_cluster".
  EXPECT_TRUE(countries[0].AsM().Get("IsDeleted").Bool());
  EXPECT_EQ(countries[1].AsM().GetString("CountryCode"), "NL");
  EXPECT_FALSE(countries[1].AsM().Get("IsDeleted").Bool());
  EXPECT_EQ(countries[1].AsM().GetString("Major_Region"), "Europe");
  EXPECT_FALSE(countries[0].AsM().GetString("_id").empty());
  std::set<std::string> roles;
  for (const auto& g : refs.Get("UserRolesList").Items()) roles.insert(g.AsM().GetString("_id"));
  // Only membership is checked for roles and logins, because the tables also hold records from
  // other parts of the setup.
  EXPECT_TRUE(roles.count("SS_APP_" + kAppA + "_VIEW") && roles.count("SS_APP_" + kAppB + "_VIEW")) << a.body;
  std::set<std::string> logins;
  for (const auto& l : refs.Get("LoginIDList").Items()) logins.insert(l.Str());
  EXPECT_TRUE(logins.count("t93_amy") && logins.count("t93_cat"));
  std::set<std::string> actions;
  for (const auto& x : refs.Get("ActionList").Items()) actions.insert(x.AsM().GetString("_id"));
  // act-4 is the one seeded action whose "app" is exactly "duv-ev". The others name a hosted
  // application after a "#".
  EXPECT_EQ(actions, (std::set<std::string>{"act-4"}));
  EXPECT_TRUE(refs.Get("LoginActivity").IsMap());
}

TEST_F(LoginActivity, ReferencesWithKeyTakeTheApplicationsTables) {
  auto b = Login("vera");
  // Here the key travels in the body as "Key", while the list tests send it in the query string.
  Answer a = PostReport(b, "getuserloginactivityreferences", M{{"Key", KeyOf(kAppA)}});
  M refs = a.json.AsM().Get("Data").AsM();
  ASSERT_FALSE(refs.IsNil()) << a.body;
  List countries = refs.Get("CountryList").Items();
  ASSERT_EQ(countries.size(), 1u) << a.body;
  // Japan is stored in A's own Region table only, so finding it alone shows that the shared
  // geography table was not used.
  EXPECT_EQ(countries[0].AsM().GetString("Country"), "Japan");
  std::set<std::string> actions;
  for (const auto& x : refs.Get("ActionList").Items()) actions.insert(x.AsM().GetString("_id"));
  // act-3 belongs to an application whose id is A's with one more "0". Matching "app" by its
  // beginning would wrongly bring it in.
  EXPECT_EQ(actions, (std::set<std::string>{"act-1", "act-2"}));
  Strings modules;
  for (const auto& m : refs.Get("ModuleList").Items()) modules.push_back(m.Str());
  // act-1 and act-2 both carry the module "Reports", and it must appear once.
  EXPECT_EQ(modules, Strings{"Reports"});
  std::set<std::string> logins, roles;
  for (const auto& l : refs.Get("LoginIDList").Items()) logins.insert(l.Str());
  EXPECT_TRUE(logins.count("t93_amy"));
  EXPECT_FALSE(logins.count("t93_cat"));
  for (const auto& g : refs.Get("UserRolesList").Items()) roles.insert(g.AsM().GetString("_id"));
  EXPECT_FALSE(roles.count("SS_APP_" + kAppB + "_VIEW"));
}

TEST_F(LoginActivity, ANonAdministratorSeesSealedHandlesOnly) {
  auto b = Login("carl");
  const std::string key = KeyOf(kAppA);
  M page = Page(PostReport(b, "getuserloginactivitylist", M(), key));
  Answer second = PostReport(b, "getuserloginactivitylist2", M(), key);
  ASSERT_TRUE(second.json.IsMap()) << second.body;
  // Both lists must seal the ids, so the page of the first and the bare page of the second go
  // through the same checks.
  for (const M& p : {page, second.json.AsM()}) {
    auto rows = SeededRows(p);
    ASSERT_EQ(rows.size(), 3u) << "only A's users' sessions";
    std::set<std::string> opened;
    for (const auto& r : rows) {
      const std::string handle = r.GetString("_id");
      EXPECT_FALSE(kSeededSessions.count(handle)) << "a session id reached a non-administrator";
      // Opening the handle must give back the stored session id. The opened ids are collected and
      // compared after the loop, which also shows that each handle leads to a different session.
      auto [id, err] = appshared::OpenSessionHandle("duv-ev", handle);
      ASSERT_FALSE(err) << err.Text();
      opened.insert(id);
      // One digit changed: the handle does not open.
      std::string changed = handle;
      size_t at = changed.find_first_of("0123456789");
      ASSERT_NE(at, std::string::npos);
      // The digit moves up by one, with 9 turning to 0, so the handle keeps its length and its
      // kind of characters and differs in value alone.
      changed[at] = changed[at] == '9' ? '0' : static_cast<char>(changed[at] + 1);
      EXPECT_TRUE(appshared::OpenSessionHandle("duv-ev", changed).second);
    }
    EXPECT_EQ(opened, (std::set<std::string>{"s-amy-1", "s-amy-2", "s-bob-1"}));
    // The whole page is searched, not just "_id", so a raw id in any other field would fail too. A
    // new field whose text begins with "s-" would also trip this.
    EXPECT_EQ(p.ToBytes("json").find("\"s-"), std::string::npos) << p.ToBytes("json");
  }
  // The session id cannot be filtered or sorted on by a non-administrator.
  M byID{{"Filter", Value(FilterOf("and", List{Value(Entry("_id", "contains", "amy"))}))}};
  EXPECT_TRUE(PostReport(b, "getuserloginactivitylist", byID, key).json.AsM().Get("IsError").Bool());
}

TEST_F(LoginActivity, TheRightIsRequired) {
  for (const char* who : {"ann", "eve"}) {
    auto b = Login(who);
    for (const char* route : {"getuserloginactivitylist", "getuserloginactivitylist2", "getuserloginactivityreferences"}) {
      Answer without = PostReport(b, route, M());
      EXPECT_TRUE(without.json.AsM().Get("IsError").Bool()) << who << " " << route << ": " << without.body;
      // A refusal must not carry seeded rows along with its error, and every seeded login begins
      // with "t93_".
      EXPECT_EQ(without.body.find("t93_"), std::string::npos);
      // ann is tried with A's key as well, so that naming an application is shown not to stand in
      // for the right.
      if (std::string(who) == "ann") {
        Answer with = PostReport(b, route, M(), KeyOf(kAppA));
        EXPECT_TRUE(with.json.AsM().Get("IsError").Bool()) << route << ": " << with.body;
      }
    }
  }
  // carl holds the right for A only, never without a key.
  auto c = Login("carl");
  EXPECT_TRUE(PostReport(c, "getuserloginactivitylist", M()).json.AsM().Get("IsError").Bool());
}

TEST_F(LoginActivity, ClientFieldsMustBeStoredKeys) {
  auto b = Login("vera");
  // "named" is the field name the error message must contain. The second case hides "$where" in a
  // nested "Filters" group, so the check has to walk the whole tree. The last sends "Password" and
  // expects "password", the lower-case form.
  struct Case {
    const char* route;
    M body;
    const char* named;
  } cases[] = {
      {"getuserloginactivitylist", M{{"Filter", Value(FilterOf("and", List{Value(Entry("$where", "eq", "1"))}))}},
       "$where"},
      {"getuserloginactivitylist",
       M{{"Filter", Value(FilterOf("or", List{Value(M{{"Filters", Value(List{Value(Entry("$where", "eq", "1"))})}})}))}},
       "$where"},
      {"getuserloginactivitylist", M{{"Sort", Value(List{Value(M{{"Field", "password"}, {"Dir", "asc"}})})}},
       "password"},
      {"getuserloginactivitylist2", M{{"Filter", Value(FilterOf("or", List{Value(Entry("$where", "neq", "1"))}))}},
       "$where"},
      {"getuserloginactivitylist2", M{{"Sort", Value(List{Value(M{{"Field", "Password"}})})}}, "password"},
  };
  for (const auto& c : cases) {
    Answer a = PostReport(b, c.route, c.body);
    M env = a.json.AsM();
    EXPECT_TRUE(env.Get("IsError").Bool()) << c.route << ": " << a.body;
    EXPECT_NE(env.GetString("Message").find(c.named), std::string::npos) << a.body;
  }
  // A sort entry without a field is dropped.
  M page = Page(PostReport(b, "getuserloginactivitylist", M{{"Sort", Value(List{Value(M{{"Dir", "asc"}})})}}));
  // With its only sort entry dropped, the list falls back to newest first.
  EXPECT_EQ(Column(SeededRows(page), "_id"), (Strings{"s-cat-1", "s-amy-2", "s-bob-1", "s-amy-1"}));
}

TEST_F(LoginActivity, WithoutASessionNothingIsRead) {
  Browser b;
  Answer a = PostReport(b, "getuserloginactivitylist", M());
  EXPECT_EQ(a.body.find("t93_"), std::string::npos) << a.body;
  // Any status but 200 passes, so the test does not fix how the server turns the caller away.
  EXPECT_NE(a.status, 200) << a.body;
}

}  // namespace
}  // namespace duvev_access_reports_test
