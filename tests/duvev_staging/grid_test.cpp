// The staged-initiative grid over HTTP (/duv-ev/initiativestaging/getinitiativestaging): paging, sort,
// the filter's operators, the checked field names and the staging rights.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/duv-ev/controllers/initiative_staging/initiativestaging_controller.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "toolkit/json.h"

namespace duvev_staging_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The tests log in as one of three users, post a JSON body to the grid route and compare the
// returned rows and total with what they staged. Roles, rights and accounts are seeded once per
// process, while the staging table is emptied before each test, so a test stages its records
// before it asks for them. Filter and Entry build JSON fragments, Body joins them to the page key,
// Grid posts the result, and Column unpacks one field per row. The application id runs through
// role ids, table name and key, so all of these have to come from this one constant.
const std::string kApp = "5a1b0000000000000000e071";
const std::string kReader = "SS_APP_" + kApp + "_STAGEREAD";
const std::string kOwner = "SS_APP_" + kApp + "_STAGEOWN";
const std::string kNobody = "SS_APP_" + kApp + "_STAGENONE";
const std::string kRoute = "/duv-ev/initiativestaging/getinitiativestaging";

class StagingGrid : public duvev_controllers_test::ServerTest {
 protected:
  // The local flag outlives the call: when gtest repeats the suite in one process, the same roles
  // and accounts are not inserted a second time. The base set-up still runs on each call, ahead of
  // the inserts.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    Role(kReader);
    Role(kOwner);
    Role(kNobody);
    Rights(kReader, "INITIATIVESTAGING", "read", "global");
    // The owner's right sits in the region scope and its global flags are all false, so the owner
    // passes only if the gate looks beyond the global scope.
    Rights(kOwner, "INITIATIVESTAGING", "owned", "region");
    // The reader gets a second access id that the owner lacks. The rights test depends on this
    // difference when it switches StagingInitiativeAppID.
    Rights(kReader, "STAGINGINITIATIVE", "read", "global");
    AddAccount("stagereader", {kReader});
    AddAccount("stageowner", {kOwner});
    AddAccount("stagenobody", {kNobody});
  }

  void SetUp() override {
    // A delete without a Where takes the whole table. The tests compare complete row lists and
    // totals, so a row left by an earlier test would break them.
    auto q = app_->NewQuery()->From(Table())->Delete();
    q->Exec(M());
    q->Close();
  }
  // The rights test points this shared field at the test application. Putting it back here, even
  // after a failed assertion, keeps later tests from running under the stricter gate.
  void TearDown() override { base_->StagingInitiativeAppID = "5a6ec6d877b8a9f91600003a"; }

  // The group's grants stay empty; what the role may do comes from the rows that Rights adds, tied
  // to it by "roleid".
  static void Role(const std::string& id) {
    InsertAcl("acl_groups", M{{"_id", id}, {"id", id}, {"grants", Value(List{})}, {"ispartofadmin", false},
                              {"applications", Value(List{Value("duv-ev#" + kApp)})}});
  }
  // Writes one row that grants a single right in a single scope. Rights(kOwner,
  // "INITIATIVESTAGING", "owned", "region") sets region.owned to true and the other 14 of the 15
  // flags to false.
  static void Rights(const std::string& role, const std::string& accessID, const std::string& right,
                     const std::string& scope) {
    auto flags = [&](const std::string& s) {
      M m;
      for (const char* r : {"create", "read", "update", "delete", "owned"}) m.Set(r, Value(s == scope && r == right));
      return Value(m);
    };
    const std::string acc = "SS_APP_" + kApp + "_" + accessID;
    InsertAcl("acl_accessibility", M{{"_id", role + "#" + acc}, {"roleid", role}, {"accessid", acc},
                                     {"parentid", ""}, {"islandingpage", false}, {"index", int64_t{0}},
                                     {"global", flags("global")}, {"region", flags("region")},
                                     {"country", flags("country")}});
  }
  static std::string Table() { return base_->AppTableNameNoKey(kApp, "Initiative_STAGING"); }
  // Cuts the modules prefix off the encoded URL so that just the key remains. This holds only
  // while EncodeURL's result begins with ModulesURL. The key is made for the default page, and the
  // tests send it to the grid route.
  static std::string Key() { return base_->EncodeURL(kApp, "/duv-ev/initiativestaging/default").substr(base_->ModulesURL.size()); }
  // The id is set after the copy, so an "_id" among the fields is overwritten. A failed insert
  // marks the test as failed but returns from this helper alone; the test itself runs on.
  static void Stage(const std::string& id, const M& fields) {
    M doc = fields;
    doc.Set("_id", Value(id));
    auto q = app_->NewQuery()->From(Table())->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  // Gives the names the ids P001, P002 and so on. The zero padding makes text order equal list
  // order up to 999 names, and the tests without a sort rely on that.
  static void StageNamed(const std::vector<std::string>& names) {
    int n = 0;
    for (const auto& name : names) {
      char id[16];
      std::snprintf(id, sizeof id, "P%03d", ++n);
      Stage(id, M{{"ProjectName", Value(name)}, {"LifeCycleId", ""}, {"SCCategory", ""}, {"ProjectManager", "pm"}});
    }
  }

  // The request body: `rest` holds the other fields' JSON ("Take": 0, ...).
  static std::string Body(const std::string& rest) {
    // The comma is added only when there are further fields, so an empty `rest` still gives valid
    // JSON with the key alone.
    return "{\"Key\": " + toolkit::Jsonify(Value(Key())) + (rest.empty() ? "" : ", " + rest) + "}";
  }
  // Logs in anew on each call, so a test can switch users between two requests without sharing a
  // session.
  static Answer Grid(const std::string& login, const std::string& rest) {
    Browser b = Login(login);
    return Post(b, kRoute, Body(rest));
  }
  // The rows' values of `key` of a passing answer, and its Total.
  static std::vector<std::string> Column(const Answer& a, const std::string& key, int64_t* total = nullptr) {
    // Uses EXPECT with an early return because gtest's ASSERT macros need a void function. After
    // an answer that is no JSON object the list is empty and `total` keeps the caller's value.
    std::vector<std::string> out;
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return out;
    M r = a.json.AsM();
    EXPECT_FALSE(r.Get("IsError").Bool()) << a.body;
    M data = r.Get("Data").AsM();
    if (total) *total = std::stoll(toolkit::Jsonify(data.Get("Total")));  // a JSON number reads as its text
    for (const auto& row : data.Get("Data").Items()) out.push_back(row.AsM().Get(key).Str());
    return out;
  }
  // An answer that is no JSON object, such as a redirect, does not count as a failure here; the
  // session test checks the status instead.
  static bool IsFailure(const Answer& a) { return a.json.IsMap() && a.json.AsM().Get("IsError").Bool(); }
  // Returns a member of the body, not an object of its own, so it can be joined to "Take" or
  // "Skip" with a comma. The logic text goes in unescaped.
  static std::string Filter(const std::string& logic, const std::string& entries) {
    return "\"Filter\": {\"Logic\": \"" + logic + "\", \"Filters\": [" + entries + "]}";
  }
  // Only the value is escaped by Jsonify; field and operator are pasted as they are. The value is
  // sent as text, so a case that needs a number writes its JSON by hand.
  static std::string Entry(const std::string& field, const std::string& op, const std::string& value) {
    return "{\"Field\": \"" + field + "\", \"Operator\": \"" + op + "\", \"Value\": " + toolkit::Jsonify(Value(value)) + "}";
  }
};

TEST_F(StagingGrid, PagesInTheStoreAndCountsEveryFilteredRow) {
  std::vector<std::string> names;
  for (int i = 1; i <= 25; ++i) names.push_back("Item " + std::string(i < 10 ? "0" : "") + std::to_string(i));
  StageNamed(names);
  // This row misses the prefix: a total of 26 instead of 25 would mean that the count ignores the
  // filter.
  Stage("Z999", M{{"ProjectName", "Other"}});
  // The lower-case "item" has to find "Item 01", so the prefix match must ignore case.
  const std::string f = Filter("and", Entry("ProjectName", "startswith", "item"));

  // No real count is -1, so a total that Column did not fill in shows up in the comparison.
  int64_t total = -1;
  // Skipping 20 of the 25 matches leaves five rows although ten are asked for, while the total
  // stays 25.
  auto page = Column(Grid("stagereader", "\"Take\": 10, \"Skip\": 20, " + f), "ProjectName", &total);
  EXPECT_EQ(page, (std::vector<std::string>{"Item 21", "Item 22", "Item 23", "Item 24", "Item 25"}));
  EXPECT_EQ(total, 25);

  // With a Take of 0 the Skip must be ignored too: 50 lies beyond the 25 matches, yet all of them
  // come back.
  auto all = Column(Grid("stagereader", "\"Take\": 0, \"Skip\": 50, " + f), "ProjectName", &total);
  EXPECT_EQ(all, names);
  EXPECT_EQ(total, 25);
}

TEST_F(StagingGrid, SortsByTheFirstEntryAndOnlyExactDescIsDescending) {
  // Staged as b, c, a, so the id order differs from both the ascending and the descending order of
  // the names.
  StageNamed({"b", "c", "a"});
  auto sorted = [&](const std::string& dir) {
    return Column(Grid("stagereader", "\"Sort\": [{\"field\": \"ProjectName\", \"dir\": \"" + dir + "\"}]"), "ProjectName");
  };
  EXPECT_EQ(sorted("desc"), (std::vector<std::string>{"c", "b", "a"}));
  // "DESC" is neither refused nor ignored: it sorts upwards. Without any sort the answer would be
  // b, c, a.
  EXPECT_EQ(sorted("DESC"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Column(Grid("stagereader", ""), "_id"), (std::vector<std::string>{"P001", "P002", "P003"}));
}

TEST_F(StagingGrid, RowsCarryTheGridKeysOnly) {
  Stage("X1", M{{"ProjectName", "One"}, {"LifeCycleId", "L"}, {"SCCategory", "S"}, {"ProjectManager", "pm"},
                {"Region", "Asia"}});
  auto a = Grid("stagereader", "");
  // The assertion also protects the index [0] below from an empty list.
  ASSERT_EQ(Column(a, "_id"), (std::vector<std::string>{"X1"}));
  M row = a.json.AsM().Get("Data").AsM().Get("Data").Items()[0].AsM();
  // "InitiativeID" is not in the stored record, and the answer must not add it as an empty key;
  // "Region" is stored but must be left out.
  EXPECT_FALSE(row.Has("InitiativeID")) << a.body;
  EXPECT_FALSE(row.Has("Region")) << a.body;
  EXPECT_EQ(row.Get("SCCategory").Str(), "S");
}

TEST_F(StagingGrid, FilterOperators) {
  StageNamed({"Retail Banking App", "bank", "BANKING", "Cards", "a.c plan", "abc plan", "x one", "y two", "xy three"});
  // A record with no "ProjectName" at all, which Column reads as "". It separates filters that
  // demand a match from negated ones, which list it.
  Stage("ZNOKEY", M{{"LifeCycleId", ""}});
  struct Case {
    const char* what;
    std::string filter;
    std::vector<std::string> names;  // sorted by _id; "" for the record without a name
  };
  // Some cases tell two readings apart. As a pattern, "a.c" would also find "abc plan". If both
  // entries of one key applied, "x" with neq "y" would leave just "x one". In the last case
  // "BANKING" is missing because the negated match ignores case as well.
  const std::vector<Case> cases = {
      {"eq matches anywhere, case ignored", Filter("and", Entry("ProjectName", "eq", "bank")),
       {"Retail Banking App", "bank", "BANKING"}},
      {"startswith", Filter("or", Entry("ProjectName", "startswith", "ban")), {"bank", "BANKING"}},
      {"endswith", Filter("and", Entry("ProjectName", "endswith", "plan")), {"a.c plan", "abc plan"}},
      {"the value matches literally", Filter("and", Entry("ProjectName", "contains", "a.c")), {"a.c plan"}},
      {"a lone parenthesis is a character", Filter("and", Entry("ProjectName", "contains", "(")), {}},
      {"empty logic applies nothing",
       Filter("", Entry("ProjectName", "eq", "bank") + "," + Entry("ProjectName", "eq", "zz") + "," +
                      Entry("ProjectManager", "eq", "none")),
       {"Retail Banking App", "bank", "BANKING", "Cards", "a.c plan", "abc plan", "x one", "y two", "xy three", ""}},
      {"an empty value is skipped",
       Filter("and", Entry("ProjectName", "eq", "cards") + "," + Entry("ProjectManager", "eq", "")), {"Cards"}},
      {"the last entry of a key wins",
       Filter("and", Entry("ProjectName", "contains", "x") + "," + Entry("ProjectName", "neq", "y")),
       {"Retail Banking App", "bank", "BANKING", "Cards", "a.c plan", "abc plan", "x one", ""}},
      {"doesnotcontain lists a record without the key",
       Filter("and", Entry("ProjectName", "doesnotcontain", "a")), {"x one", "y two", "xy three", ""}},
  };
  for (const auto& c : cases) {
    auto a = Grid("stagereader", c.filter);
    int64_t total = -1;
    EXPECT_EQ(Column(a, "ProjectName", &total), c.names) << c.what << ": " << a.body;
    EXPECT_EQ(total, static_cast<int64_t>(c.names.size())) << c.what;
  }
}

TEST_F(StagingGrid, RefusesUncheckedNamesAndUndecodableBodies) {
  StageNamed({"one"});
  struct Case {
    const char* what;
    std::string rest;
  };
  // Each request would be answered with the staged row if the bad part were dropped or ignored, so
  // the test demands an outright failure.
  const std::vector<Case> cases = {
      {"a $-field", Filter("and", Entry("$where", "eq", "1"))},
      {"an unknown field", Filter("and", Entry("NoSuchKey", "eq", "1"))},
      {"a $-sort field", "\"Sort\": [{\"field\": \"$natural\", \"dir\": \"asc\"}]"},
      {"a sort without a field", "\"Sort\": [{\"dir\": \"asc\"}]"},
      {"a sort dir that is no text", "\"Sort\": [{\"field\": \"ProjectName\", \"dir\": 1}]"},
      {"a value sent as a number",
       "\"Filter\": {\"Logic\": \"and\", \"Filters\": [{\"Field\": \"ProjectName\", \"Operator\": \"eq\", \"Value\": 5}]}"},
  };
  for (const auto& c : cases) {
    auto a = Grid("stagereader", c.rest);
    EXPECT_TRUE(IsFailure(a)) << c.what << ": " << a.body;
    // The quotes make this look for the stored value rather than the bare word, which a message
    // might contain.
    EXPECT_EQ(a.body.find("\"one\""), std::string::npos) << c.what;
  }
}

TEST_F(StagingGrid, NeedsTheStagingReadOrOwnedRight) {
  StageNamed({"one"});
  EXPECT_EQ(Column(Grid("stageowner", ""), "ProjectName"), (std::vector<std::string>{"one"}));
  auto refused = Grid("stagenobody", "");
  EXPECT_TRUE(IsFailure(refused)) << refused.body;
  EXPECT_EQ(refused.body.find("\"one\""), std::string::npos);

  // The owner holds no "STAGINGINITIATIVE" right: once this application is the one that reads it, the
  // owner is refused and the reader (who holds both) still passes.
  base_->StagingInitiativeAppID = kApp;
  // The same login passed a few lines above, so the changed field alone causes the refusal.
  EXPECT_TRUE(IsFailure(Grid("stageowner", "")));
  EXPECT_EQ(Column(Grid("stagereader", ""), "ProjectName"), (std::vector<std::string>{"one"}));
}

TEST_F(StagingGrid, WithoutASessionRedirectsAndReadsNothing) {
  StageNamed({"one"});
  // A browser that has not logged in. The body still carries a valid key, so the missing session
  // is what leads to the redirect.
  Browser b;
  auto a = Post(b, kRoute, Body(""));
  EXPECT_EQ(a.status, 307) << a.body;
  EXPECT_EQ(a.body.find("\"one\""), std::string::npos);
}

}  // namespace
}  // namespace duvev_staging_test
