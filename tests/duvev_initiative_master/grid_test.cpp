// The initiative master routes over HTTP against the embedded store: scope by rights and session,
// filtering, paging and counts, the updater columns, the owned initiatives and the side lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/shared/write_behind_queue.h"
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

// Drives the initiative master routes over HTTP as different logged-in users and checks which
// stored records each of them gets. The suite seeds roles, their rights and the accounts once,
// while the initiative table is emptied before each test, so a test has to store its own rows
// after that. Grid posts a request, Rows unwraps the answer and Ids reduces it to a sorted text
// that a case can compare. What a user sees depends on the seeded rights together with the region,
// country and fullname a test puts in the session.
const std::string kMasterApp = "5a1b0000000000000000d1a0";
// Built from kMasterApp, so it has to stay below it: constants at namespace scope in one file are
// initialised in the order they are defined.
const std::string kMasterTable = "tb_" + kMasterApp + "_Initiative";
const std::string kRolePrefix = "SS_APP_" + kMasterApp + "_";

// Rights of one level. The tests vary read and owned, and the other actions stay denied.
M Flags(bool read, bool owned) {
  return M{{"create", false}, {"read", read}, {"update", false}, {"delete", false}, {"owned", owned},
           {"curtain", false}, {"upload", false}};
}

// Roles and accounts persist across the tests of this class, but initiatives do not. A test that
// needs a new role adds it to the seeding, not to its own body.
class MasterGrid : public ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // The seeded rows have fixed ids, so a second run of the suite setup in the same process, as
    // with repeated tests, must not insert them again.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    // role: Global, Region, Country flags as (read, owned)
    struct RoleRights { const char* role; bool gr, go, rr, ro, cr, co; };
    // READOWN combines read at the global level with owned at the country level, to show which one
    // decides. NOBODY has a rights row with no flag set, so its user can log in and still has no
    // right to any record.
    const RoleRights roles[] = {{"GLOBALREAD", true, false, false, false, false, false},
                                {"REGIONREAD", false, false, true, false, false, false},
                                {"OWNER", false, false, false, false, false, true},
                                {"READOWN", true, false, false, false, false, true},
                                {"NOBODY", false, false, false, false, false, false}};
    for (const auto& r : roles) {
      const std::string role = kRolePrefix + r.role;
      // One row per role, with a flag set for each level. Segment and product assignment stay
      // denied for all of these roles, so they cannot widen a result.
      InsertAcl("acl_accessibility",
                M{{"_id", std::string("master-") + r.role}, {"roleid", role}, {"accessid", kRolePrefix + "INITIATIVE"},
                  {"title", "t"}, {"url", "u"}, {"parentid", ""}, {"allowstatus", true}, {"islandingpage", false},
                  {"global", Value(Flags(r.gr, r.go))}, {"region", Value(Flags(r.rr, r.ro))},
                  {"country", Value(Flags(r.cr, r.co))}, {"segment", Value(Flags(false, false))},
                  {"productassignment", Value(Flags(false, false))}});
      // The title is what the grid shows in its Group column, so UpdaterAndSourceColumns depends
      // on this wording.
      InsertAcl("acl_groups", M{{"_id", role}, {"id", role}, {"title", std::string("Title of ") + r.role},
                                {"applications", Value(List{Value("duv-ev#" + kMasterApp)})}});
    }
    AddAccount("gina", {kRolePrefix + "GLOBALREAD"});
    AddAccount("rona", {kRolePrefix + "REGIONREAD"});
    // The login is short on purpose of the ownership test, where "AB" has to match it and "abc"
    // must not.
    AddAccount("ab", {kRolePrefix + "OWNER"});
    AddAccount("rowan", {kRolePrefix + "READOWN"});
    AddAccount("nobody", {kRolePrefix + "NOBODY"});
    // An updater of the application whose first role is one of it, and one of another application.
    InsertAcl("acl_users", M{{"_id", "u-upd"}, {"loginid", "upd"}, {"fullname", "Una Updater"},
                             {"groups", Value(List{Value(kRolePrefix + "GLOBALREAD"), Value(kRolePrefix + "OWNER")})}});
    // The only group of this user carries another application's id, which is why the grid is
    // expected to leave the updater's name and group blank.
    InsertAcl("acl_users", M{{"_id", "u-out"}, {"loginid", "outsider"}, {"fullname", "Otto Outside"},
                             {"groups", Value(List{Value("SS_APP_5a1b0000000000000000ffff_X")})}});
  }
  void SetUp() override {
    // Deleting without a condition empties the table, so the counts and totals in a test cover its
    // own rows alone.
    auto d = app_->NewQuery()->From(kMasterTable)->Delete();
    d->Exec();
    d->Close();
  }

  // Takes what follows the first equals sign of an encoded link, so a link ending in ?key=abc
  // gives abc. The key is bound to the application id and the route name passed to EncodeURL.
  static std::string Key() {
    std::string link = base_->EncodeURL(kMasterApp, "initiativemaster");
    return link.substr(link.find('=') + 1);
  }
  // Stores an initiative with no region, no country and not global, unless the given fields say
  // otherwise. There is no created_by by default, which matters to the marker filters.
  static void Store(const std::string& id, M fields = M()) {
    M doc{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", id}, {"ProjectName", "Project " + id},
          {"Region", Value(List{})}, {"Country", Value(List{})}, {"IsGlobal", false}};
    // Set after the defaults so that the caller's values win, such as IsGlobal true over false.
    for (const auto& e : fields.Entries()) doc.Set(e.key, e.value);
    auto q = app_->NewQuery()->From(kMasterTable)->Insert();
    EXPECT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  static Answer Grid(Browser& b, const std::string& body) {
    return Post(b, "/duv-ev/initiativemaster/initiativemasterdata?key=" + Key(), body);
  }
  // The answer's rows and total; fails the test on a failure answer.
  static std::pair<std::vector<M>, int64_t> Rows(Browser& b, const std::string& body) {
    Answer a = Grid(b, body);
    EXPECT_EQ(a.status, 200) << a.body;
    std::vector<M> rows;
    // The map check comes first, so a nil answer is reported as a failure before its members are
    // read.
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) {
      ADD_FAILURE() << a.body;
      // A total of -1 tells a failed request from an empty result, whose total is 0.
      return {rows, -1};
    }
    // The answer nests twice: the outer Data holds the page of rows, again under Data, and the
    // Total beside it.
    M data = a.json.AsM().Get("Data").AsM();
    for (const auto& r : data.Get("Data").Items()) rows.push_back(r.AsM());
    return {rows, data.GetInt("Total")};
  }
  // The initiative ids of the rows, sorted.
  static std::string Ids(Browser& b, const std::string& body) {
    // Sorting makes the comparison independent of the order in which the store returns rows. The
    // order is that of text, so "glob" comes before "globnone".
    std::vector<std::string> ids;
    for (const auto& r : Rows(b, body).first) ids.push_back(r.GetString("InitiativeID"));
    std::sort(ids.begin(), ids.end());
    std::string out;
    for (const auto& i : ids) out += (out.empty() ? "" : ",") + i;
    return out;
  }
  // The value is escaped by Jsonify, but field and operator are pasted in as they are and must not
  // need escaping. With no Type given, the value is compared as text.
  static std::string Leaf(const std::string& field, const std::string& op, const std::string& value) {
    return R"({"Filter": {"Logic": "and", "Filters": [{"Field": ")" + field + R"(", "Operator": ")" + op +
           R"(", "Value": )" + toolkit::Jsonify(Value(value)) + "}]}}";
  }
};

// Record 1 carries pattern characters in its name, and "axb" in record 2 would match "a." if the
// dot stood for any character. In the nested case the and group leaves record 2 alone, since
// record 1 has another created_by, and the or adds record 3.
TEST_F(MasterGrid, FiltersMatchTheStoredRecords) {
  Store("1", M{{"ProjectName", "a.b[c]*"}, {"ProjectManager", "Ann Smith"}, {"created_by", "GENERATEEXCEL"}});
  Store("2", M{{"ProjectName", "axb"}, {"ProjectManager", "Bob ANNAN"}, {"created_by", ""}});
  Store("3", M{{"ProjectName", "zz*"}, {"Segment", "S1"}});  // no "created_by" at all
  Browser b = Login("gina");
  struct Case { std::string what, body, ids; };
  const Case cases[] = {
      {"contains ignores case", Leaf("ProjectManagerID", "contains", "ann"), "1,2"},
      {"startswith is literal", Leaf("ProjectName", "startswith", "a.b["), "1"},
      {"endswith is literal", Leaf("ProjectName", "endswith", "*"), "1,3"},
      {"startswith a dot does not match any character", Leaf("ProjectName", "startswith", "a."), "1"},
      {"NOTGENERATEEXCEL keeps records without the key", Leaf("Segment", "eq", "NOTGENERATEEXCEL"), "2,3"},
      {"GENERATEEXCEL", Leaf("ProjectName", "eq", "GENERATEEXCEL"), "1"},
      {"a display column", Leaf("SegmentString ", "eq", "S1"), "3"},
      {"the name without its blank matches no field", Leaf("SegmentString", "eq", "S1"), ""},
      {"an unknown column matches nothing", Leaf("NoSuchColumn", "eq", "S1"), ""},
      {"a boolean gte leaves its sibling",
       R"({"Filter": {"Logic": "and", "Filters": [{"Field": "IsGlobal", "Operator": "gte", "Value": true, "Type": "boolean"},
           {"Field": "ProjectName", "Operator": "eq", "Value": "axb"}]}})", "2"},
      {"an and group in an or root",
       R"({"Filter": {"Logic": "or", "Filters": [{"Logic": "and", "Filters": [
           {"Field": "ProjectName", "Operator": "contains", "Value": "a"}, {"Field": "created_by", "Operator": "eq", "Value": ""}]},
           {"Field": "InitiativeID", "Operator": "eq", "Value": "3"}]}})", "2,3"},
      {"a body that is not JSON is an empty grid request", "this is { not json", "1,2,3"},
  };
  for (const auto& c : cases) EXPECT_EQ(Ids(b, c.body), c.ids) << c.what;
}

TEST_F(MasterGrid, RequestsTheStoreCannotAnswer) {
  Store("1");
  Browser b = Login("gina");
  // An empty root list reaches the store as an empty combination, which it refuses.
  Answer empty = Grid(b, R"({"Filter": {"Logic": "or", "Filters": []}})");
  // The filter tree itself accepts an empty list and renders it; the failure arises when the query
  // runs.
  EXPECT_TRUE(empty.json.AsM().Get("IsError").Bool()) << empty.body;
  // A number under a text type: no answer.
  Answer wrong = Grid(b, R"({"Filter": {"Logic": "and", "Filters": [{"Field": "ProjectName", "Operator": "eq", "Value": 3}]}})");
  EXPECT_EQ(wrong.status, 200);
  // A value of the wrong kind gives status 200 with a nil JSON value, not an IsError answer, so a
  // caller has to handle both forms.
  EXPECT_TRUE(wrong.json.IsNil()) << wrong.body;
  // A field name that could change the query is refused.
  for (const char* body : {R"({"Filter": {"Logic": "and", "Filters": [{"Field": "$where", "Operator": "eq", "Value": "1"}]}})",
                           R"({"Sort": [{"Field": "Milestones.$", "Dir": "asc"}]})"}) {
    Answer a = Grid(b, body);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    // A refused name also comes with a message for the caller.
    EXPECT_FALSE(a.json.AsM().GetString("Message").empty());
  }
}

// Each record differs in place, global flag or owner, so one list of ids shows which rule let it
// in. Names starting with "own" are candidates for the login ab, matched by id list, by milestone
// owner or by full name.
TEST_F(MasterGrid, ScopeByRightsAndSession) {
  Store("none");                                                                       // no place
  Store("sg", M{{"Region", Value(List{Value("ASIA")})}, {"Country", Value(List{Value("SG")})}});
  Store("uk", M{{"Region", Value(List{Value("EUROPE")})}, {"Country", Value(List{Value("UK")})}});
  Store("glob", M{{"Region", Value(List{Value("EUROPE")})}, {"IsGlobal", true}});
  Store("globnone", M{{"IsGlobal", true}});
  Store("ownab", M{{"ProjectManagerID", Value(List{Value("AB")})}, {"Country", Value(List{Value("SG")})}});
  Store("ownabc", M{{"TechnologyLeadID", Value(List{Value("abc")})}});
  Store("ownms", M{{"Milestones", Value(List{Value(M{{"OwnerID", Value(List{Value("ab")})}})})}, {"IsGlobal", true}});
  Store("ownname", M{{"AccountableExecutive", "Dr Ab Owner, Jo Doe"}, {"Country", Value(List{Value("UK")})}});

  Browser g = Login("gina");
  EXPECT_EQ(Ids(g, "{}"), "glob,globnone,none,ownab,ownabc,ownms,ownname,sg,uk");
  SetSession(g, "region", "EUROPE");
  SetSession(g, "country", "SG");  // the country wins over the region
  // Country SG selects sg and ownab. The global records glob, globnone and ownms come along
  // whatever their place, while uk drops out although its region is the session's EUROPE.
  EXPECT_EQ(Ids(g, "{}"), "glob,globnone,ownab,ownms,sg");

  Browser r = Login("rona");
  SetSession(r, "region", "ASIA");
  // With read at the region level, glob is returned though its region is EUROPE, while globnone
  // and ownms, global but without a region, are not.
  EXPECT_EQ(Ids(r, "{}"), "glob,sg");

  Browser o = Login("ab");
  // The full name is needed for ownname, which holds its owner as text in AccountableExecutive and
  // has no owner id.
  SetSession(o, "fullname", "Ab Owner");
  EXPECT_EQ(Ids(o, "{}"), "ownab,ownms,ownname");
  SetSession(o, "country", "SG");  // only those holding the country, or not global
  // ownab holds SG and ownname is not global, so both stay; ownms is global without a country and
  // drops out.
  EXPECT_EQ(Ids(o, "{}"), "ownab,ownname");

  Browser n = Login("nobody");
  auto [rows, total] = Rows(n, "{}");
  EXPECT_TRUE(rows.empty());
  // A total of 0, not -1, shows that a user without rights gets a normal empty answer and no
  // error.
  EXPECT_EQ(total, 0);
}

TEST_F(MasterGrid, PagesCountBeforeSkipAndTake) {
  // Ids are padded to two digits, 00 to 24, so that sorting them as text gives the numeric order.
  for (int i = 0; i < 25; ++i) Store((i < 10 ? "0" : "") + std::to_string(i));
  Browser b = Login("gina");
  auto [first, total] = Rows(b, R"({"Take": 10, "Sort": [{"Field": "InitiativeID", "Dir": "asc"}]})");
  ASSERT_EQ(first.size(), 10u);
  // The total counts the 25 matches, not the 10 rows of the page.
  EXPECT_EQ(total, 25);
  EXPECT_EQ(first.front().GetString("InitiativeID"), "00");
  auto [last, total2] = Rows(b, R"({"Skip": 20, "Take": 10, "Sort": [{"Field": "InitiativeID", "Dir": "asc"}]})");
  // Skipping 20 of 25 leaves 5, fewer than the 10 asked for, and the first of them is "20".
  ASSERT_EQ(last.size(), 5u);
  EXPECT_EQ(total2, 25);
  EXPECT_EQ(last.front().GetString("InitiativeID"), "20");
  auto [down, total3] = Rows(b, R"({"Take": 3, "Sort": [{"Field": "InitiativeID", "Dir": "DESC"}]})");
  ASSERT_EQ(down.size(), 3u);
  EXPECT_EQ(down.front().GetString("InitiativeID"), "24");
  EXPECT_EQ(total3, 25);
}

TEST_F(MasterGrid, UpdaterAndSourceColumns) {
  Store("1", M{{"updated_by", "upd"}, {"created_by", "GENERATEEXCEL"}});
  Store("2", M{{"updated_by", "outsider"}, {"created_by", ""}});
  Browser b = Login("gina");
  auto [rows, total] = Rows(b, R"({"Sort": [{"Field": "InitiativeID", "Dir": "asc"}]})");
  // Must stop the test here if it fails, because the lines below index both rows.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].GetString("Updated_By"), "Una Updater");
  // The group is the title of the user's first role in this application; the second one, OWNER, is
  // not shown.
  EXPECT_EQ(rows[0].GetString("Group"), "Title of GLOBALREAD");
  EXPECT_EQ(rows[0].GetString("Created_By"), "Clarity");
  EXPECT_EQ(rows[1].GetString("Updated_By"), "");
  EXPECT_EQ(rows[1].GetString("Group"), "");
  // Created_By is a label derived from the stored created_by: the GENERATEEXCEL marker gives one
  // text, an empty value the other.
  EXPECT_EQ(rows[1].GetString("Created_By"), "Non - Clarity");
  EXPECT_EQ(rows[0].GetString("ProjectName"), "Project 1");
}

// An owned right narrows this list even beside a read right: rowan may read globally and still
// gets one of the two records. gina, with read alone, gets both.
TEST_F(MasterGrid, OwnedInitiatives) {
  Store("mine", M{{"ProjectManager", "Ro Wan"}});
  Store("theirs", M{{"ProjectManager", "Someone Else"}});
  auto owned = [&](Browser& b) {
    Answer a = Post(b, "/duv-ev/initiativemaster/getownedinitiative?key=" + Key(), "{}");
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    return a.json.AsM().Get("Data").Items().size();
  };
  Browser ro = Login("rowan");
  // The record holds no owner id, so it is matched through the session's full name against
  // ProjectManager.
  SetSession(ro, "fullname", "Ro Wan");
  EXPECT_EQ(owned(ro), 1u);
  Answer ids = Post(ro, "/duv-ev/initiativemaster/getownedinitiative?key=" + Key(), "{}");
  // The list holds the record's 24-digit object id as text, not its InitiativeID "mine".
  EXPECT_EQ(ids.json.AsM().Get("Data").Items()[0].Str().size(), 24u);
  Browser g = Login("gina");
  EXPECT_EQ(owned(g), 2u);
  Browser n = Login("nobody");
  EXPECT_EQ(owned(n), 0u);
}

TEST_F(MasterGrid, SideListsAndTheAuditTrail) {
  Browser b = Login("gina");
  Answer sum = Post(b, "/duv-ev/initiativemaster/summarybusinessdriver?key=" + Key(), R"({"SCYear": 1999})");
  // Both lists have to be present and empty, not left out. The search is on the raw body, so it
  // relies on there being no blank after the colon.
  EXPECT_EQ(sum.body.find("\"BusinessDriver\":[]") != std::string::npos &&
                sum.body.find("\"Scorecard\":[]") != std::string::npos,
            true)
      << sum.body;
  auto lc = app_->NewQuery()->From("tb_" + kMasterApp + "_MasterLifeCycle")->Insert();
  EXPECT_FALSE(lc->Exec(M{{"data", Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LC1"}, {"Name", "Ideation"}})}}));
  lc->Close();
  Answer list = Post(b, "/duv-ev/initiativemaster/lclist?key=" + Key(), "{}");
  // This route answers a bare list, without the IsError and Data wrapper of the grid.
  ASSERT_TRUE(list.json.IsList()) << list.body;
  EXPECT_NE(list.body.find("Ideation"), std::string::npos);

  // This request and the page request below have to run before the loop, which looks for an audit
  // row of each.
  Rows(b, "{}");
  Get(b, "/duv-ev/initiativemaster/default?key=" + Key());  // this fixture has no views: the audit row only
  for (const char* action : {"Open Initiative Master Data", "Open Initiative Master Page"}) {
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    auto q = acl_->NewQuery()->From("acl_log")->Where(dalven::Eq("do", action), dalven::Eq("module", "Initiative Master"),
                                                       dalven::Eq("userid", "gina"));
    auto [cur, err] = q->Cursor();
    // Without a cursor there is nothing to fetch from, so the test ends here.
    ASSERT_FALSE(err) << err.Text();
    std::vector<M> rows;
    cur->Fetch(&rows, 0, true);
    EXPECT_FALSE(rows.empty()) << action;
  }
}

TEST_F(MasterGrid, WithoutASessionNothingIsRead) {
  Browser anonymous;
  // The key is a valid one, so the redirect with status 307 is owed to the absent session. It has
  // to come from each route, whatever the route would answer.
  for (const char* route : {"initiativemasterdata", "getownedinitiative", "summarybusinessdriver", "lclist", "default"}) {
    Answer a = Post(anonymous, std::string("/duv-ev/initiativemaster/") + route + "?key=" + Key(), "{}");
    EXPECT_EQ(a.status, 307) << route << ": " << a.body;
  }
}

}  // namespace
