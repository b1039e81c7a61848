// The user lists, reads, reference lists and removal over HTTP.
#include <gtest/gtest.h>

#include <set>

#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "users_fixture.h"

namespace duvev_acl_users_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Seeds accounts, roles and application tables, signs in as a chosen user, calls a duv-ev access
// route and checks the JSON envelope (IsError, Message, Data) that comes back. Seeding comes
// before the call, since the answers are built from what is stored at that moment. Tests that
// count rows of the user lists give their accounts login ids starting with t25_, and OwnRows keeps
// just those, so accounts from elsewhere do not upset the numbers. The removal tests also read the
// stored records, the audit trail and the log, because the answer alone does not show what was
// written.
class UserLists : public UsersTest {};

// The rows of the answer's Data whose loginid is one of the suite's.
std::vector<M> OwnRows(const Answer& a) {
  std::vector<M> out;
  M env = a.json.AsM();
  // A failed envelope is recorded but does not stop the helper, so the calling test goes on and
  // its own size checks report the missing rows too.
  EXPECT_FALSE(env.Get("IsError").Bool()) << a.body;
  Value data = env.Get("Data");
  // A paged answer, whose Data is a map, also ends here with no rows; this helper reads the
  // unpaged form.
  if (!data.IsList()) return out;
  for (const auto& r : data.Items()) {
    M m = r.AsM();
    // Searching backwards from position 0 can match only at position 0, so this is a prefix test
    // and not a search through the whole login id.
    if (m.GetString("loginid").rfind("t25_", 0) == 0) out.push_back(m);
  }
  return out;
}

// The user grid pages on the server when its page asks: a row per account and role as the whole list
// gives them, sorted (by the names unless a sort is named), searched letter case aside, the page's roles
// joined, Total the rows the search selects; a request that asks no page gets the whole list.
TEST_F(UserLists, TheUserGridAnswersThePageItsPageAsksFor) {
  // Both titles begin with "Pager role ", so the check of a row's title below holds whichever of
  // the two roles the row stands for.
  const std::string one = Role(kAppA, "PGONE"), two = Role(kAppA, "PGTWO");
  AddRole(one, "Pager role one", {"duv-ev#" + kAppA});
  AddRole(two, "Pager role two", {"duv-ev#" + kAppA});
  for (int i = 0; i < 25; ++i) {
    // The leading zero keeps text order equal to number order; without it "p10" would sort before
    // "p2" and the expected pages would be wrong.
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    std::vector<std::string> groups{one};
    if (i % 5 == 0) groups.push_back(two);  // p00, p05, p10, p15 and p20 have two rows
    // The number is in the full name as well, so the search "PAGER 1" meets "Pager 10" to "Pager
    // 19" but not "Pager 01".
    AddUser("t25-p" + n, "t25_p" + n, groups, M{{"firstname", "Pager"}, {"lastname", n}, {"fullname", "Pager " + n}});
  }
  auto b = Login("vera");
  struct Case {
    M ask;
    int64_t total;
    std::vector<std::string> logins;  // of the page's rows, in order
  };
  // Twenty accounts with one role and five with two give 30 rows, and Total counts rows, not
  // accounts. Page 1 has 00 and 05 twice and eight others once, 12 rows; page 2 has the same shape
  // from 10 on; page 3 has the last 6. The descending case stops at three rows whose accounts have
  // one role each, so no tie matters. "PAGER 1" meets ten accounts, of which 10 and 15 count
  // twice: 12 rows.
  const Case cases[] = {
      {M{{"Page", 1}, {"PageSize", 12}, {"Sort", "loginid"}, {"Filter", "t25_p"}}, 30,
       {"t25_p00", "t25_p00", "t25_p01", "t25_p02", "t25_p03", "t25_p04", "t25_p05", "t25_p05", "t25_p06", "t25_p07",
        "t25_p08", "t25_p09"}},
      {M{{"Page", 2}, {"PageSize", 12}, {"Sort", "loginid"}, {"Filter", "t25_p"}}, 30,
       {"t25_p10", "t25_p10", "t25_p11", "t25_p12", "t25_p13", "t25_p14", "t25_p15", "t25_p15", "t25_p16", "t25_p17",
        "t25_p18", "t25_p19"}},
      {M{{"Page", 3}, {"PageSize", 12}, {"Sort", "loginid"}, {"Filter", "t25_p"}}, 30,
       {"t25_p20", "t25_p20", "t25_p21", "t25_p22", "t25_p23", "t25_p24"}},
      {M{{"Page", 1}, {"PageSize", 3}, {"Sort", "loginid"}, {"Desc", true}, {"Filter", "T25_P"}}, 30,
       {"t25_p24", "t25_p23", "t25_p22"}},
      {M{{"Page", 1}, {"Filter", "PAGER 1"}}, 12,  // by the names: lastname "10" .. "19"
       {"t25_p10", "t25_p10", "t25_p11", "t25_p12", "t25_p13", "t25_p14", "t25_p15", "t25_p15", "t25_p16", "t25_p17",
        "t25_p18", "t25_p19"}},
      {M{{"Page", 1}, {"Filter", "t25_p.*"}}, 0, {}},  // the search taken literally
  };
  for (const Case& c : cases) {
    // The request as JSON text labels each failure, since the same checks run for several cases.
    const std::string what = c.ask.ToBytes("json");
    Answer a = Call(b, "getuserlist", c.ask);
    ASSERT_TRUE(a.json.IsMap()) << what << ": " << a.body;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << what << ": " << a.body;
    const M page = a.json.AsM().Get("Data").AsM();
    EXPECT_EQ(page.GetInt("Total"), c.total) << what;
    std::vector<std::string> logins;
    for (const Value& r : page.Get("Rows").Items()) {
      logins.push_back(r.AsM().GetString("loginid"));
      const Value groups = r.AsM().Get("groups");
      // A row stands for one account and one role, so its joined list has exactly one entry.
      // Stopping here also keeps Items()[0] below from reading an empty list.
      ASSERT_TRUE(groups.IsList() && groups.Len() == 1) << what << ": " << a.body;
      EXPECT_EQ(groups.Items()[0].AsM().GetString("title").rfind("Pager role ", 0), 0u) << what;
    }
    EXPECT_EQ(logins, c.logins) << what;
  }
  // A sort the grid lacks is refused; no page asked: the whole list, every row of the suite's accounts.
  Answer refused = Call(b, "getuserlist", M{{"Page", 1}, {"Sort", "email"}});
  EXPECT_TRUE(refused.json.AsM().Get("IsError").Bool()) << refused.body;
  // Without Page, Data is the bare list that OwnRows reads, not the map with Total and Rows.
  EXPECT_EQ(OwnRows(Call(b, "getuserlist", M())).size(), 30u);
}

TEST_F(UserLists, WithKeyOneRowPerGroupJoinedAndSorted) {
  const std::string mine = Role(kAppA, "VIEW");
  AddRole(mine, "Viewer", {"duv-ev#" + kAppA});
  // Zed holds three role ids, but only the first has a group record added here. He is listed
  // because of that role of A, and then all three of his ids give a row, including those that are
  // not A's.
  AddUser("t25-1", "t25_zed", {mine, Role(kAppB, "OTHER"), "T25UNKNOWN"}, M{{"firstname", "Zed"}});
  AddUser("t25-2", "t25_al", {mine}, M{{"firstname", "Al"}});
  AddUser("t25-3", "t25_bee", {Role(kAppB, "OTHER")}, M{{"firstname", "Bee"}});
  auto b = Login("vera");
  auto rows = OwnRows(Call(b, "getuserlist", M{{"Key", KeyOf(kAppA)}}));
  ASSERT_EQ(rows.size(), 4u);  // Al once, Zed three times, Bee not at all
  // Al is stored after Zed, so finding him first shows that the rows are sorted.
  EXPECT_EQ(rows[0].GetString("loginid"), "t25_al");
  int joined = 0, empty = 0;
  // Which of Zed's three rows carries the title is left open; the loop counts one joined and two
  // empty ones in whatever order they come.
  for (size_t i = 1; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].GetString("loginid"), "t25_zed");
    Value g = rows[i].Get("groups");
    ASSERT_TRUE(g.IsList());
    if (g.Len() == 1) {
      ++joined;
      EXPECT_EQ(g.Items()[0].AsM().GetString("title"), "Viewer");
    } else {
      EXPECT_EQ(g.Len(), 0u);
      ++empty;
    }
  }
  EXPECT_EQ(joined, 1);
  EXPECT_EQ(empty, 2);
}

TEST_F(UserLists, OrderedByFirstLastAndFullNameWithEachUsersRowsTogether) {
  // Two roles per person give two rows each. That matters for t25-s4 and t25-s5, whose three names
  // are all equal: an order that looked at the names alone could mix their rows.
  const std::string view = Role(kAppA, "VIEW"), edit = Role(kAppA, "EDIT");
  struct Person {
    const char *id, *first, *last, *full;
  };
  // Stored out of order; the names tie on the first key, then on the first two.
  for (const Person& p : {Person{"t25-s1", "Bo", "Zed", "Bo Zed"}, Person{"t25-s2", "Bo", "Ash", "Bo Ash 2"},
                          Person{"t25-s3", "Al", "Ray", "Al Ray"}, Person{"t25-s4", "Bo", "Ash", "Bo Ash 1"},
                          Person{"t25-s5", "Bo", "Ash", "Bo Ash 1"}})
    AddUser(p.id, std::string("t25_") + p.id, {view, edit},
            M{{"firstname", p.first}, {"lastname", p.last}, {"fullname", p.full}});
  auto b = Login("vera");
  std::vector<std::string> ids;
  // Al comes first by first name. Among the four named Bo, Ash precedes Zed, which puts t25-s1
  // last, and "Bo Ash 1" precedes "Bo Ash 2", which puts t25-s4 and t25-s5 before t25-s2.
  for (const auto& r : OwnRows(Call(b, "getuserlist", M{{"Key", KeyOf(kAppA)}}))) ids.push_back(r.GetString("_id"));
  // Equal names keep the stored order; every user's rows stand together.
  EXPECT_EQ(ids, (std::vector<std::string>{"t25-s3", "t25-s3", "t25-s4", "t25-s4", "t25-s5", "t25-s5", "t25-s2",
                                           "t25-s2", "t25-s1", "t25-s1"}));
}

TEST_F(UserLists, WithoutKeyListsDuvevGroupsOnly) {
  AddUser("t25-1", "t25_retail", {"RB_ONLY"});
  AddUser("t25-2", "t25_admin", {"SS_ADMIN"});
  // The lower-case id shows that the SS_ prefix is matched without regard to letter case; the
  // account with only RB_ONLY is the one left out.
  AddUser("t25-3", "t25_lower", {"ss_x"});
  auto b = Login("vera");
  std::set<std::string> seen;
  for (const auto& r : OwnRows(Call(b, "getuserlist", M()))) seen.insert(r.GetString("loginid"));
  EXPECT_EQ(seen, (std::set<std::string>{"t25_admin", "t25_lower"}));
  // An unreadable body counts as empty.
  Answer raw = Post(b, "/duv-ev/acl/getuserlist", "not json");
  std::set<std::string> again;
  for (const auto& r : OwnRows(raw)) again.insert(r.GetString("loginid"));
  EXPECT_EQ(again, seen);
}

TEST_F(UserLists, RedactedRowsHoldThreeKeys) {
  // Two roles would make two rows in the full list, while the redacted list must give one per
  // account. The email is stored so that its absence from the answer means something.
  AddUser("t25-1", "t25_red", {Role(kAppA, "VIEW"), Role(kAppA, "EDIT")}, M{{"fullname", "Red Dot"}, {"email", "r@x"}});
  auto b = Login("vera");
  auto rows = OwnRows(Call(b, "getredacteduserlist", M{{"Key", KeyOf(kAppA)}}));
  ASSERT_EQ(rows.size(), 1u);
  auto keys = rows[0].KeyList();
  // The sets are compared whole, so an extra key in the row fails the test just as a missing one
  // does.
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), (std::set<std::string>{"_id", "loginid", "fullname"}));
  EXPECT_EQ(rows[0].GetString("_id"), "t25-1");
  EXPECT_EQ(rows[0].GetString("fullname"), "Red Dot");
}

TEST_F(UserLists, ReadsByLoginIdAndById) {
  // Two records share one login id. The one without a role of A is stored first, so a lookup that
  // took the first match and ignored the key would return t25-1.
  AddUser("t25-1", "t25_reader", {Role(kAppB, "VIEW")}, M{{"fullname", "B Reader"}});
  AddUser("t25-2", "t25_reader", {Role(kAppA, "VIEW")}, M{{"fullname", "A Reader"}});
  auto b = Login("vera");
  Answer byLogin = Call(b, "getuserbyuserid", M{{"UserId", "t25_reader"}, {"Key", KeyOf(kAppA)}});
  EXPECT_EQ(byLogin.json.AsM().Get("Data").AsM().GetString("_id"), "t25-2") << byLogin.body;
  // An id names one record, so this read needs no key and reaches t25-1, which the lookup by login
  // id passed over.
  Answer byID = Call(b, "getuser", M{{"Id", "t25-1"}});
  EXPECT_EQ(byID.json.AsM().Get("Data").AsM().GetString("fullname"), "B Reader");
  Answer missing = Call(b, "getuser", M{{"Id", "t25-none"}});
  EXPECT_TRUE(missing.json.AsM().Get("IsError").Bool());
  EXPECT_NE(missing.json.AsM().GetString("Message"), "");
  // An Id of the wrong type must end in the error envelope, just like an id that is not found.
  Answer wrongType = Call(b, "getuser", M{{"Id", 7}});
  EXPECT_TRUE(wrongType.json.AsM().Get("IsError").Bool());
  Answer noSuchLogin = Call(b, "getuserbyuserid", M{{"UserId", "t25_nobody"}, {"Key", KeyOf(kAppA)}});
  EXPECT_TRUE(noSuchLogin.json.AsM().Get("IsError").Bool()) << noSuchLogin.body;
  // A key that is no text is refused before anything is read, in the route's envelope.
  Answer keyNumber = Call(b, "getuserlist", M{{"Key", 42}});
  EXPECT_EQ(keyNumber.status, 200);
  ASSERT_TRUE(keyNumber.json.IsMap()) << keyNumber.body;
  EXPECT_TRUE(keyNumber.json.AsM().Get("IsError").Bool()) << keyNumber.body;
  EXPECT_TRUE(keyNumber.json.AsM().Get("Data").IsNil()) << keyNumber.body;
}

TEST_F(UserLists, ReferencesWithKey) {
  const std::string mine = Role(kAppA, "VIEW");
  AddRole(mine, "Viewer", {"duv-ev#" + kAppA});
  AddRole(Role(kAppB, "VIEW"), "B Viewer", {"duv-ev#" + kAppB});
  const std::string segments = base_->AppTableNameNoKey(kAppA, "ss_segment");
  // Retail is stored first and Corporate is expected first, so the segments cannot simply be
  // coming back in stored order.
  InsertApp(segments, M{{"_id", "s2"}, {"name", "Retail"}});
  InsertApp(segments, M{{"_id", "s1"}, {"name", "Corporate"}});
  auto b = Login("vera");
  Answer a = Call(b, "getusermanagementreferences", M{{"Key", KeyOf(kAppA)}});
  // The table is dropped before the first ASSERT, because a failing ASSERT returns from the test
  // at once and would leave the table behind for later tests.
  DropApp(segments);
  M data = a.json.AsM().Get("Data").AsM();
  ASSERT_FALSE(data.IsNil()) << a.body;
  Value products = data.Get("ProductAssignmentList");
  ASSERT_EQ(products.Len(), 1u);
  EXPECT_EQ(products.Items()[0].AsM().GetString("_id"), "");
  EXPECT_EQ(products.Items()[0].AsM().GetString("name"), "All Products");
  EXPECT_EQ(data.Get("FunctionsList").Items()[0].AsM().GetString("name"), "All Functions");
  Value seg = data.Get("SegmentList");
  ASSERT_EQ(seg.Len(), 2u);
  EXPECT_EQ(seg.Items()[0].AsM().GetString("name"), "Corporate");
  std::set<std::string> groups;
  for (const auto& g : data.Get("GroupList").Items()) groups.insert(g.AsM().GetString("_id"));
  // With a key, the groups are those of that application: A's role is offered and B's is not.
  EXPECT_TRUE(groups.count(mine));
  EXPECT_FALSE(groups.count(Role(kAppB, "VIEW")));
  // The key also decides which lists are filled. Here segments are given and applications are
  // empty; without a key it is the other way round.
  EXPECT_EQ(data.Get("ApplicationList").Len(), 0u);
  EXPECT_TRUE(data.Get("UserData").IsMap());
}

TEST_F(UserLists, ReferencesWithoutKey) {
  // The two rows share country and code and differ in region and enable, so neither may be folded
  // into the other.
  InsertApp("ss_geography", M{{"_id", "g1"}, {"country", "Kenya"}, {"country_abbreviation", "KE"},
                              {"region", "Africa"}, {"region_cluster", "AME"}, {"enable", true}});
  InsertApp("ss_geography", M{{"_id", "g2"}, {"country", "Kenya"}, {"country_abbreviation", "KE"},
                              {"region", "East Africa"}, {"region_cluster", "AME"}, {"enable", false}});
  // The application's _id is stored as an ObjectId, not as its hex text, so the text has to be
  // parsed first.
  toolkit::ObjectId appID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(kAppA, &appID));
  InsertApp("ss_application", M{{"_id", Value(appID)}, {"name", "Alpha"}, {"description", "dropped"}});
  const std::string regions = base_->AppTableNameNoKey(kAppA, "Region");
  // The three rows reduce to two lists. AME, AME, ASIA gives two major regions, and Kenya,
  // Nigeria, Kenya gives two countries, where the repeated Kenya has another code (KX) to show
  // which row won.
  InsertApp(regions, M{{"_id", "r1"}, {"Country", "Kenya"}, {"CountryCode", "KE"}, {"Major_Region", "AME"}});
  InsertApp(regions, M{{"_id", "r2"}, {"Country", "Nigeria"}, {"CountryCode", "NG"}, {"Major_Region", "AME"}});
  InsertApp(regions, M{{"_id", "r3"}, {"Country", "Kenya"}, {"CountryCode", "KX"}, {"Major_Region", "ASIA"}});
  auto b = Login("vera");
  Answer a = Call(b, "getusermanagementreferences", M());
  DropApp("ss_geography");
  DropApp("ss_application");
  DropApp(regions);
  M data = a.json.AsM().Get("Data").AsM();
  ASSERT_FALSE(data.IsNil()) << a.body;
  Value geo = data.Get("RegionList");
  ASSERT_EQ(geo.Len(), 2u);
  M g0 = geo.Items()[0].AsM(), g1 = geo.Items()[1].AsM();
  // The order of the two rows is left open, so they are compared with each other: different ids
  // here, and opposite IsDeleted values below, one being enabled and the other not.
  EXPECT_NE(g0.GetString("Id"), g1.GetString("Id"));
  EXPECT_EQ(g0.GetString("CountryCode"), "KE");
  EXPECT_EQ(g0.GetString("Major_Region"), "AME");
  EXPECT_NE(g0.Get("IsDeleted").Bool(), g1.Get("IsDeleted").Bool());
  Value apps = data.Get("ApplicationList");
  ASSERT_EQ(apps.Len(), 1u);
  M app = apps.Items()[0].AsM();
  EXPECT_FALSE(app.Has("description"));
  EXPECT_EQ(app.GetString("name"), "Alpha");
  Value majors = app.Get("RegionList");
  ASSERT_EQ(majors.Len(), 2u);
  EXPECT_EQ(majors.Items()[0].AsM().GetString("Name"), "AME");
  EXPECT_EQ(majors.Items()[1].AsM().GetString("Value"), "ASIA");
  Value countries = app.Get("CountryList");
  ASSERT_EQ(countries.Len(), 2u);
  EXPECT_EQ(countries.Items()[0].AsM().GetString("CountryCode"), "KE");  // the first Kenya row met
  EXPECT_EQ(data.Get("SegmentList").Len(), 0u);
  EXPECT_EQ(data.Get("ProductAssignmentList").Len(), 0u);
}

TEST_F(UserLists, RemoveTwice) {
  // Of these three groups the answer's Groups names only GROUP_PRODUCTIVITY; the two ids starting
  // with SS_ are left out of it.
  AddUser("t25-1", "t25_gone", {Role(kAppA, "VIEW"), "GROUP_PRODUCTIVITY", "SS_ACL25KEEP"});
  AddUser("t25-2", "t25_gone", {Role(kAppB, "VIEW")});
  auto b = Login("vera");
  // Counts the log entries for this account. The log may already hold some from before, so the
  // test compares with a count taken ahead of the removal and not with a fixed number.
  auto removals = [] {
    size_t n = 0;
    for (const auto& r : LogRows("Remove User Management", "ID")) n += r.GetString("oldvalue") == "t25-1";
    return n;
  };
  const size_t logged = removals();
  Answer first = Call(b, "removeuser", M{{"Id", "t25-1"}});
  M data = first.json.AsM().Get("Data").AsM();
  ASSERT_FALSE(data.IsNil()) << first.body;
  EXPECT_EQ(data.GetString("_id"), "t25-1");
  EXPECT_EQ(Texts(data.Get("Groups")), (std::vector<std::string>{"GROUP_PRODUCTIVITY"}));
  EXPECT_TRUE(UserByID("t25-1").IsNil());
  EXPECT_FALSE(UserByID("t25-2").IsNil());  // the other record of the login id stays
  auto trail = TrailOf("t25-1");
  ASSERT_EQ(trail.size(), 1u);
  EXPECT_EQ(trail[0].GetString("typeofchange"), "Remove User Management");
  EXPECT_EQ(trail[0].GetString("oldvalue"), "t25-1");
  EXPECT_EQ(trail[0].GetString("newvalue"), "-");
  EXPECT_EQ(trail[0].GetString("application"), "duv-ev#");
  EXPECT_EQ(removals(), logged + 1);

  // Removing an account that is gone is no error: the status is 200 and the body is empty or null,
  // not an envelope.
  Answer second = Call(b, "removeuser", M{{"Id", "t25-1"}});
  EXPECT_EQ(second.status, 200);
  EXPECT_TRUE(second.json.IsAbsent() || second.json.IsNil()) << second.body;
  EXPECT_EQ(TrailOf("t25-1").size(), 1u);  // nothing more written
  EXPECT_EQ(removals(), logged + 1);
}

// An account that also holds a role of another application (rud-ev's, web-cb's, the portal's) is not
// duv-ev's to remove: the removal is refused and the account stays as stored.
TEST_F(UserLists, AnAccountOfOtherApplicationsIsNotRemoved) {
  auto b = Login("vera");
  int n = 0;
  for (const char* other : {"RB_KEEP", "CB_KEEP", "admin"}) {
    const std::string id = "t25-shared-" + std::to_string(++n);
    AddUser(id, id, {Role(kAppA, "VIEW"), other});
    // The whole record is kept as JSON text, so a change to any field, not just to the groups,
    // shows up in the comparison after the refusal.
    const std::string before = toolkit::Jsonify(Value(UserByID(id)));
    Answer a = Call(b, "removeuser", M{{"Id", id}});
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << other << ": " << a.body;
    // The message has to name the role that stands in the way, so the caller can tell why the
    // removal was refused.
    EXPECT_NE(a.json.AsM().GetString("Message").find(other), std::string::npos) << a.body;
    EXPECT_EQ(toolkit::Jsonify(Value(UserByID(id))), before) << other;
  }
}

TEST_F(UserLists, RightsGate) {
  AddUser("t25-1", "t25_kept", {Role(kAppA, "VIEW")});
  auto b = Login("ann");  // a user of A without USERMANAGEMENT rights
  for (const char* route : {"getuserlist", "getredacteduserlist", "getusermanagementreferences"}) {
    Answer a = Call(b, route, M{{"Key", KeyOf(kAppA)}});
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << route;
  }
  // These two routes read a single account, so besides the message the test checks that Data is
  // empty: a refusal must not carry the record along.
  for (const auto& [route, body] : std::vector<std::pair<std::string, M>>{
           {"getuser", M{{"Id", "t25-1"}, {"Key", KeyOf(kAppA)}}},
           {"getuserbyuserid", M{{"UserId", "t25_kept"}, {"Key", KeyOf(kAppA)}}}}) {
    Answer a = Call(b, route, body);
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << route;
    EXPECT_TRUE(a.json.AsM().Get("Data").IsAbsent() || a.json.AsM().Get("Data").IsNil()) << route << " " << a.body;
  }
  Answer r = Call(b, "removeuser", M{{"Id", "t25-1"}, {"Key", KeyOf(kAppA)}});
  EXPECT_EQ(r.json.AsM().GetString("Message"), "Access denied");
  // The refusal has to come before the deletion, so the account must still be stored.
  EXPECT_FALSE(UserByID("t25-1").IsNil());
  // Without a login the guard redirects and nothing is answered.
  Browser none;
  Answer anon = Post(none, "/duv-ev/acl/getuserlist", "{}");
  EXPECT_EQ(anon.status, 307);
}

}  // namespace
}  // namespace duvev_acl_users_test
