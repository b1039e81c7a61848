// rud-ev's access activity reports over HTTP on the controller fixture against the embedded store: the
// grid translation of the login activity list (a table of cases), the list's own criteria and rows, the
// paged lists' tables and orders, the session log, the rights and the sealed session handles.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/shared/activity_grid.h"
#include "apps/shared/session_handles.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace rudev_controllers_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// The suite's records begin with "w-" (groups: the two ids below).
constexpr const char* kSuiteGroups[] = {"CB_W1", "rb_w1"};
constexpr const char* kLogins = R"("LoginID":["w-ana","w-bob","w-cara"])";

class AclActivity : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    ClearRights();
    AddRights("RB_ADMIN", "RBAPPLICATIONAUDITTRAIL", "/rud-ev/acl/default", M{{"read", true}}, M(), M());
    AddRights("RB_USER", "RBAPPLICATIONAUDITTRAIL", "/rud-ev/acl/default", M(), M{{"read", true}}, M());
    RemoveSuiteRecords();
    InsertAcl("acl_groups", M{{"_id", "CB_W1"}, {"id", "CB_W1"}, {"title", "Commercial W"}});
    InsertAcl("acl_groups", M{{"_id", "rb_w1"}, {"id", "rb_w1"}, {"title", "Retail W"}});
    User("w-u1", "w-ana", "Ana", "Lima", {"CB_W1", "rb_w1", "RB_GONE"});
    User("w-u2", "w-bob", "Bob", "Stone", {"RB_USER"});
    User("w-u3", "w-cara", "Cara", "Out", {"CB_W1"});
    Session("w-s1", "w-ana", Time::Date(2018, 1, 5), Time::Date(2018, 1, 31, 12), "MY", "ASIA", "RB_USER", "Old Name");
    Session("w-s2", "w-ana", Time::Date(2018, 1, 5, 0, 0, 1), Time::Date(2018, 2, 1), "ID", "ASIA", "RB_USER,RB_X",
            "Ana Lima");
    Session("w-s3", "w-bob", Time::Date(2018, 1, 6), Time::Date(2018, 2, 1, 0, 0, 1), "SG", "EU", "RB_USER", "Bob");
    Session("w-s4", "w-cara", Time::Date(2018, 1, 7), Time::Date(2018, 2, 2), "SG", "EU", "CB_W1", "Cara Out");
    Log("w-l1", "w-s1", "Save", "Metric", Time::Date(2018, 1, 5, 1));
    Log("w-l2", "w-s2", "View", "Metric", Time::Date(2018, 1, 5, 3));
    Log("w-l3", "w-s2", "Save", "Other", Time::Date(2018, 1, 5, 2));
    Log("w-l4", "w-s3", "Save", "Other", Time::Date(2018, 1, 6, 1));
  }
  void TearDown() override {
    RemoveSuiteRecords();
    ServerTest::TearDown();
  }
  static void Remove(const std::string& table, const Value& id) {
    auto q = acl_->NewQuery()->From(table)->Where({dalven::Eq("_id", id)})->Delete();
    q->Exec(M());
    q->Close();
  }
  static void RemoveSuiteRecords() {
    for (const char* table : {"acl_users", "acl_sessions", "acl_log"})
      for (const M& r : AclRows(table))
        if (r.GetString("_id").rfind("w-", 0) == 0) Remove(table, r.Get("_id"));
    for (const char* g : kSuiteGroups) Remove("acl_groups", Value(g));
  }
  static void User(const std::string& id, const std::string& login, const std::string& first, const std::string& last,
                   const std::vector<std::string>& groups) {
    InsertAcl("acl_users", M{{"_id", id}, {"id", id}, {"loginid", login}, {"firstname", first}, {"lastname", last},
                             {"groups", Value(List(groups.begin(), groups.end()))}, {"password", "stored-hash"}});
  }
  static void Session(const std::string& id, const std::string& login, Time created, Time expired,
                      const std::string& country, const std::string& region, const std::string& group,
                      const std::string& fullname) {
    InsertAcl("acl_sessions", M{{"_id", id}, {"id", id}, {"loginid", login}, {"created", Value(created)},
                                {"expired", Value(expired)}, {"country", country}, {"region", region},
                                {"group", group}, {"fullname", fullname}, {"groupdescription", "stale"}});
  }
  static void Log(const std::string& id, const std::string& session, const std::string& action,
                  const std::string& module, Time at) {
    InsertAcl("acl_log", M{{"_id", id}, {"sessionid", session}, {"do", action}, {"module", module},
                           {"userid", "w-ana"}, {"dateaccess", Value(at)}});
  }

  // A grid answer: the suite's rows in order and the total; `wrapped` for the ResultInfo envelope.
  struct Page {
    std::vector<std::string> ids;
    std::vector<M> rows;
    int64_t total = -1;
    std::string body;
  };
  static Page Ask(Browser& b, const std::string& route, const std::string& body, bool wrapped) {
    Answer a = Post(b, "/rud-ev/acl/" + route, body);
    Page p;
    p.body = a.body;
    if (!a.json.IsMap()) return p;
    M grid = a.json.AsM();
    if (wrapped) {
      EXPECT_FALSE(grid.Get("IsError").Bool()) << a.body;
      grid = grid.Get("Data").IsMap() ? grid.Get("Data").AsM() : M();
    }
    p.total = grid.GetInt("Total");
    if (grid.Get("Data").IsList())
      for (const Value& r : grid.Get("Data").Items()) {
        M row = r.AsM();
        const std::string login = row.GetString("loginid");
        if (!route.starts_with("getdetail") && login.rfind("w-", 0) != 0) continue;
        p.ids.push_back(row.GetString(route.starts_with("getdetail") ? "Id" : "_id"));
        p.rows.push_back(row);
      }
    return p;
  }
  static Page Activity(Browser& b, const std::string& criteria) {
    return Ask(b, "getuserloginactivitylist", "{" + std::string(kLogins) + (criteria.empty() ? "" : ",") + criteria + "}",
               true);
  }
  static Page Paged(Browser& b, const std::string& body, bool old = false) {
    return Ask(b, old ? "getuserloginactivitylist2old" : "getuserloginactivitylist2", body, false);
  }
  using Ids = std::vector<std::string>;
};

// The base form of the grid filter and sort, one row per case.
TEST_F(AclActivity, TheListTranslatesTheGridFilterAndSortInTheBaseForm) {
  Browser admin = Login("ada");
  struct Case {
    const char* name;
    const char* criteria;
    Ids ids;
  };
  const Case cases[] = {
      {"no criteria, newest first", "", {"w-s3", "w-s2", "w-s1"}},
      {"AND joins with or",
       R"("Filter":{"Logic":"AND","Filters":[{"Field":"country","Operator":"eq","Value":"ID"},{"Field":"country","Operator":"eq","Value":"SG"}]})",
       {"w-s3", "w-s2"}},
      {"Or joins with or",
       R"("Filter":{"Logic":"Or","Filters":[{"Field":"country","Operator":"eq","Value":"ID"},{"Field":"country","Operator":"eq","Value":"SG"}]})",
       {"w-s3", "w-s2"}},
      {"and joins with and",
       R"("Filter":{"Logic":"and","Filters":[{"Field":"country","Operator":"eq","Value":"ID"},{"Field":"country","Operator":"eq","Value":"SG"}]})",
       {}},
      {"neq narrows nothing", R"("Filter":{"Logic":"and","Filters":[{"Field":"country","Operator":"neq","Value":"ID"}]})",
       {"w-s3", "w-s2", "w-s1"}},
      {"startswith narrows nothing",
       R"("Filter":{"Logic":"and","Filters":[{"Field":"country","Operator":"startswith","Value":"I"}]})",
       {"w-s3", "w-s2", "w-s1"}},
      {"endswith narrows nothing",
       R"("Filter":{"Logic":"and","Filters":[{"Field":"country","Operator":"endswith","Value":"D"}]})",
       {"w-s3", "w-s2", "w-s1"}},
      {"a date eq is the instant only",
       R"("Filter":{"Logic":"and","Filters":[{"Field":"created","Operator":"eq","Type":"date","Value":"20180105000000"}]})",
       {"w-s1"}},
      {"a date with separators is the zero instant",
       R"("Filter":{"Logic":"and","Filters":[{"Field":"created","Operator":"gte","Type":"date","Value":"2018-01-05"}]})",
       {"w-s3", "w-s2", "w-s1"}},
      {"contains is a literal in any case",
       R"("Filter":{"Logic":"and","Filters":[{"Field":"group","Operator":"contains","Value":"rb_x"}]})",
       {"w-s2"}},
      {"nested conditions ignore the entry's own field",
       R"("Filter":{"Logic":"and","Filters":[{"Field":"country","Operator":"eq","Value":"ZZ","Filters":[{"Field":"country","Operator":"eq","Value":"ID"}]}]})",
       {"w-s2"}},
      {"a $ field narrows nothing",
       R"("Filter":{"Logic":"and","Filters":[{"Field":"$where","Operator":"eq","Value":"1"}]})",
       {"w-s3", "w-s2", "w-s1"}},
      {"a field that is no stored key narrows nothing",
       R"("Filter":{"Logic":"and","Filters":[{"Field":"password","Operator":"eq","Value":"x"}]})",
       {"w-s3", "w-s2", "w-s1"}},
      {"a top-level full name naming nobody",
       R"("Filter":{"Logic":"and","Filters":[{"Field":"fullname","Operator":"eq","Value":"Nobody"}]})", {}},
      {"a top-level full name names in-scope users",
       R"("Filter":{"Logic":"and","Filters":[{"Field":"fullname","Operator":"eq","Value":"Ana L"}]})",
       {"w-s2", "w-s1"}},
      {"a nested full name tests the stored key",
       R"("Filter":{"Logic":"and","Filters":[{"Filters":[{"Field":"fullname","Operator":"eq","Value":"Old Name"}]}]})",
       {"w-s1"}},
      {"loginid asc, created desc",
       R"("Sort":[{"Field":"loginid","Dir":"asc"},{"Field":"created","Dir":"desc"}])", {"w-s2", "w-s1", "w-s3"}},
      {"DESC descends", R"("Sort":[{"Field":"loginid","Dir":"DESC"},{"Field":"created","Dir":"asc"}])",
       {"w-s3", "w-s1", "w-s2"}},
      {"an empty Dir descends", R"("Sort":[{"Field":"created","Dir":""}])", {"w-s3", "w-s2", "w-s1"}},
      {"an empty field is dropped", R"("Sort":[{"Field":"","Dir":"asc"}])", {"w-s3", "w-s2", "w-s1"}},
      {"Take 0 answers all, Skip -5 skips none", R"("Take":0,"Skip":-5)", {"w-s3", "w-s2", "w-s1"}},
      {"skip and take page", R"("Take":1,"Skip":1)", {"w-s2"}},
  };
  for (const Case& c : cases) {
    Page p = Activity(admin, c.criteria);
    EXPECT_EQ(p.ids, c.ids) << c.name << "\n" << p.body;
  }
  EXPECT_EQ(Activity(admin, R"("Take":1,"Skip":1)").total, 3);
}

TEST_F(AclActivity, TheListNarrowsByItsCriteriaAndAnswersCurrentNamesAndTitles) {
  Browser admin = Login("ada");
  struct Case {
    const char* name;
    const char* criteria;
    Ids ids;
  };
  const Case cases[] = {
      {"the finish day is taken in whole", R"("FinishDate":"20180131000000")", {"w-s2", "w-s1"}},
      {"a bad start narrows nothing", R"("StartDate":"2018-01-06")", {"w-s3", "w-s2", "w-s1"}},
      {"a start is a lower bound", R"("StartDate":"20180105000001")", {"w-s3", "w-s2"}},
      {"a bad finish leaves nothing", R"("FinishDate":"tomorrow")", {}},
      {"actions and modules, not necessarily one row", R"("Action":["Save"],"Modules":["Metric"])", {"w-s2", "w-s1"}},
      {"an action nobody did", R"("Action":["Fly"])", {}},
      {"a one-id role misses a two-group session", R"("UserRoles":["RB_USER"])", {"w-s3", "w-s1"}},
      {"regions", R"("Region":["EU"])", {"w-s3"}},
      {"countries", R"("Country":["MY","SG"])", {"w-s3", "w-s1"}},
      {"full-name fragments", R"("FullName":["Bob S","nobody"])", {"w-s3"}},
      {"a fragment naming nobody", R"("FullName":["nobody"])", {}},
  };
  for (const Case& c : cases) {
    Page p = Activity(admin, c.criteria);
    EXPECT_EQ(p.ids, c.ids) << c.name << "\n" << p.body;
  }

  Page all = Activity(admin, "");
  ASSERT_EQ(all.rows.size(), 3u) << all.body;
  EXPECT_EQ(all.total, 3);
  // The out-of-date stored name is answered current; the titles of every group, an unknown one empty.
  EXPECT_EQ(all.rows[2].GetString("fullname"), "Ana Lima");
  EXPECT_EQ(all.rows[2].GetString("groupdescription"), "Commercial W,Retail W,");
  EXPECT_EQ(all.rows[0].GetString("groupdescription"), "RB_USER title");
  EXPECT_EQ(all.rows[0].GetString("region"), "EU") << "the rest of the row as stored";
  // w-cara holds no retail group: never listed, whatever the criteria say.
  EXPECT_TRUE(Activity(admin, R"("LoginID":["w-cara"])").ids.empty());
}

TEST_F(AclActivity, ThePagedListsTranslateByPositionAndOrderWithCreatedLast) {
  Browser admin = Login("ada");
  const std::string suite = R"({"Logic":"and","Filters":[{"Field":"loginid","Operator":"startswith","Value":"w-"}]})";
  struct Case {
    const char* name;
    std::string body;
    Ids ids;
  };
  const Case cases[] = {
      {"loginid desc, then -created", R"({"Filter":)" + suite + R"(,"Sort":[{"Field":"LoginID","Dir":"desc"}]})",
       {"w-s3", "w-s2", "w-s1"}},
      {"loginid asc, country desc, then -created",
       R"({"Filter":)" + suite + R"(,"Sort":[{"Field":"LoginID","Dir":"asc"},{"Field":"Country","Dir":"desc"}]})",
       {"w-s1", "w-s2", "w-s3"}},
      {"DESC ascends", R"({"Filter":)" + suite + R"(,"Sort":[{"Field":"LoginID","Dir":"DESC"}]})",
       {"w-s2", "w-s1", "w-s3"}},
      {"no direction ascends", R"({"Filter":)" + suite + R"(,"Sort":[{"Field":"loginid"}]})", {"w-s2", "w-s1", "w-s3"}},
      {"an empty field: -created alone", R"({"Filter":)" + suite + R"(,"Sort":[{"Field":"","Dir":"asc"}]})",
       {"w-s3", "w-s2", "w-s1"}},
      {"gte and lte dates include both ends",
       R"({"Filter":{"Logic":"and","Filters":[{"Field":"created","Operator":"gte","Type":"date","Value":"20180105000001"},{"Field":"created","Operator":"lte","Type":"date","Value":"20180106000000"}]}})",
       {"w-s3", "w-s2"}},
      {"eq then contains: both contain",
       R"({"Filter":{"Logic":"and","Filters":[{"Field":"country","Operator":"eq","Value":"I"},{"Field":"region","Operator":"contains","Value":"AS"}]}})",
       {"w-s2"}},
      {"eq and eq give nothing",
       R"({"Filter":{"Logic":"and","Filters":[{"Field":"country","Operator":"eq","Value":"ID"},{"Field":"country","Operator":"eq","Value":"SG"}]}})",
       {"w-s3", "w-s2", "w-s1"}},
      {"Eq with a capital E rules both",
       R"({"Filter":{"Logic":"and","Filters":[{"Field":"loginid","Operator":"eq","Value":"w-ana"},{"Field":"country","Operator":"Eq","Value":"ID"}]}})",
       {"w-s2"}},
      {"two or entries give either",
       R"({"Filter":{"Logic":"or","Filters":[{"Field":"country","Operator":"eq","Value":"ID"},{"Field":"country","Operator":"Eq","Value":"SG"}]}})",
       {"w-s3", "w-s2"}},
      {"a dated or startswith is a lower bound",
       R"({"Filter":{"Logic":"or","Filters":[{"Field":"created","Operator":"startswith","Type":"date","Value":"20180105000001"}]}})",
       {"w-s3", "w-s2"}},
      {"AND gives nothing",
       R"({"Filter":{"Logic":"AND","Filters":[{"Field":"country","Operator":"eq","Value":"ID"}]}})",
       {"w-s3", "w-s2", "w-s1"}},
      {"three entries give nothing",
       R"({"Filter":{"Logic":"and","Filters":[{"Field":"country","Operator":"eq","Value":"ID"},{"Field":"country","Operator":"eq","Value":"ID"},{"Field":"country","Operator":"eq","Value":"ID"}]}})",
       {"w-s3", "w-s2", "w-s1"}},
      {"gt gives nothing",
       R"({"Filter":{"Logic":"and","Filters":[{"Field":"created","Operator":"gt","Type":"date","Value":"20180106000000"}]}})",
       {"w-s3", "w-s2", "w-s1"}},
      {"a field that is no stored key gives nothing",
       R"({"Filter":{"Logic":"or","Filters":[{"Field":"$where","Operator":"eq","Value":"1"},{"Field":"country","Operator":"Eq","Value":"SG"}]}})",
       {"w-s3"}},
  };
  // A page large enough for every stored session: the suite's are picked out of it.
  for (const Case& c : cases) {
    Page p = Paged(admin, R"({"Take":1000,)" + c.body.substr(1));
    EXPECT_EQ(p.ids, c.ids) << c.name << "\n" << p.body;
  }
  // The matches, and for the older route every stored session; rows as stored.
  Page matched = Paged(admin, R"({"Filter":)" + suite + R"(,"Take":1})");
  EXPECT_EQ(matched.total, 3) << matched.body;
  Page old = Paged(admin, R"({"Filter":)" + suite + R"(,"Take":1})", true);
  EXPECT_EQ(old.ids, Ids{"w-s3"}) << old.body;
  EXPECT_EQ(old.total, static_cast<int64_t>(AclRows("acl_sessions").size()));
  ASSERT_EQ(old.rows.size(), 1u);
  EXPECT_EQ(old.rows[0].GetString("groupdescription"), "stale");
}

TEST_F(AclActivity, TheSessionLogAnswersOneSessionsActionsOldestFirst) {
  Browser admin = Login("ada");
  Page p = Ask(admin, "getdetaillogbasedonsession",
               R"({"Filter":{"Logic":"and","Filters":[{"Field":"sessionid","Operator":"eq","Value":"w-s2"}]}})", false);
  EXPECT_EQ(p.ids, (Ids{"w-l3", "w-l2"})) << p.body;
  EXPECT_EQ(p.total, 2);
  ASSERT_EQ(p.rows.size(), 2u);
  EXPECT_EQ(p.rows[0].GetString("SessionID"), "w-s2");
  EXPECT_EQ(p.rows[0].GetString("Do"), "Save");
  EXPECT_EQ(p.rows[0].GetString("Module"), "Other");
  EXPECT_TRUE(p.rows[0].Has("DateAccess") && p.rows[0].Has("IPAddress"));

  // A condition that narrows nothing: the first page of every action, with the count of all.
  const int64_t all = static_cast<int64_t>(AclRows("acl_log").size());
  for (const char* body :
       {R"({"Take":0,"Filter":{"Logic":"or","Filters":[{"Field":"sessionid","Operator":"eq","Value":"w-s2"}]}})",
        R"({"Take":0,"Filter":{"Logic":"and","Filters":[{"Field":"sessionid","Operator":"contains","Value":"w-s2"}]}})",
        R"({"Take":0,"Filter":{"Logic":"and","Filters":[{"Field":"$where","Operator":"eq","Value":"w-s2"}]}})"}) {
    Page whole = Ask(admin, "getdetaillogbasedonsession", body, false);
    EXPECT_EQ(whole.total, all) << body;
    EXPECT_EQ(static_cast<int64_t>(whole.rows.size()), std::min(all, appshared::reports::kDefaultGridTake)) << body;
  }

  Answer bad = Post(admin, "/rud-ev/acl/getdetaillogbasedonsession", "not json");
  ASSERT_TRUE(bad.json.IsMap()) << bad.body;
  EXPECT_TRUE(bad.json.AsM().Get("IsError").Bool());
  EXPECT_EQ(bad.json.AsM().GetString("Message").rfind("Payload Decode Error: ", 0), 0u) << bad.body;
}

TEST_F(AclActivity, OnlyAdministratorsSeeSessionIdsAndOthersOpenTheLogWithHandles) {
  Browser admin = Login("ada");
  Page raw = Activity(admin, R"("Action":["View"])");
  EXPECT_EQ(raw.ids, Ids{"w-s2"});
  ASSERT_EQ(raw.rows.size(), 1u);
  EXPECT_EQ(raw.rows[0].GetString("id"), "w-s2");

  Browser ann = Login("ann");
  Answer a = Post(ann, "/rud-ev/acl/getuserloginactivitylist", std::string("{") + kLogins + R"(,"Action":["View"]})");
  EXPECT_EQ(a.body.find("w-s2"), std::string::npos) << a.body;
  Page sealed = Activity(ann, R"("Action":["View"])");
  ASSERT_EQ(sealed.rows.size(), 1u) << sealed.body;
  const std::string handle = sealed.rows[0].GetString("_id");
  EXPECT_EQ(sealed.rows[0].GetString("id"), handle);
  EXPECT_FALSE(handle.empty());
  for (const char* route : {"getuserloginactivitylist2", "getuserloginactivitylist2old"}) {
    Answer paged = Post(ann, std::string("/rud-ev/acl/") + route, R"({"Take":1000})");
    EXPECT_NE(paged.body.find("w-ana"), std::string::npos) << route;
    EXPECT_EQ(paged.body.find("w-s"), std::string::npos) << route << ": " << paged.body;
  }
  // An "_id" condition would spell the id out: it narrows nothing for a non-administrator.
  EXPECT_EQ(Activity(ann, R"("Filter":{"Logic":"and","Filters":[{"Field":"_id","Operator":"eq","Value":"w-s1"}]})").ids.size(),
            3u);

  auto logOf = [&](const std::string& value) {
    return Ask(ann, "getdetaillogbasedonsession",
               R"({"Filter":{"Logic":"and","Filters":[{"Field":"sessionid","Operator":"eq","Value":")" + value +
                   R"("}]}})",
               false);
  };
  Page log = logOf(handle);
  EXPECT_EQ(log.ids, (Ids{"w-l3", "w-l2"})) << log.body;
  EXPECT_EQ(log.body.find("w-s2"), std::string::npos) << log.body;
  ASSERT_EQ(log.rows.size(), 2u);
  // A fresh seal each time, opening to the session's id.
  EXPECT_NE(log.rows[0].GetString("SessionID"), "w-s2");
  EXPECT_EQ(appshared::OpenSessionHandle("rud-ev", log.rows[0].GetString("SessionID")).first, "w-s2");
  EXPECT_EQ(appshared::OpenSessionHandle("rud-ev", handle).first, "w-s2");

  std::string changed = handle;
  changed[changed.size() / 2] = changed[changed.size() / 2] == '0' ? '1' : '0';
  const auto [foreign, ferr] = appshared::SessionHandles(std::string(32, 'k')).Seal("rud-ev", "w-s2");
  ASSERT_FALSE(ferr) << ferr.Text();
  for (const std::string& value : {changed, foreign, std::string("w-s2")}) {
    Page none = logOf(value);
    EXPECT_TRUE(none.ids.empty()) << value << "\n" << none.body;
    EXPECT_EQ(none.total, 0) << none.body;
  }
}

TEST_F(AclActivity, WithoutTheReadRightNothingIsRead) {
  ClearRights();
  AddRights("RB_USER", "RBAPPLICATIONAUDITTRAIL", "/rud-ev/acl/default", M{{"update", true}}, M(), M());
  Browser ann = Login("ann");
  for (const char* route : {"getuserloginactivitylist", "getdetaillogbasedonsession", "getuserloginactivitylist2",
                            "getuserloginactivitylist2old"}) {
    Answer a = Post(ann, std::string("/rud-ev/acl/") + route, "{}");
    ASSERT_TRUE(a.json.IsMap()) << route << ": " << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << route;
    EXPECT_EQ(a.body.find("w-"), std::string::npos) << route;
  }
}

}  // namespace
}  // namespace rudev_controllers_test
