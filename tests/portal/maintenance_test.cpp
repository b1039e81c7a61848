// The maintenance operations over another application's database, reached through the root route:
// the clearing of repeated initiatives with their tracking rows, and the tracking-row listing.
#include <gtest/gtest.h>

#include "dalven/query.h"
#include "portal/fixture.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"
#include "wefta/template_escape.h"

namespace portaltest {
namespace {

// Serves both as the application folder's name and as the first segment of the routes the tests
// call.
constexpr const char* kApp = "rud-ev";

// The tests write and read the application's database directly through conn_ and start the
// operations over HTTP, so a result is checked in the stored rows and not only in the answer.
class Maintenance : public ::testing::Test {
 protected:
  void SetUp() override {
    // The database is named after the running test, so tests do not see each other's rows.
    database_ = std::string("maint_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    AddApplicationFolder(kApp, database_);
    conn_ = DatabaseConn(database_);
    // A failed ASSERT here skips the test body, but gtest still runs TearDown, which is why that
    // one checks conn_ before closing it.
    ASSERT_TRUE(conn_);
    // A database of the same name may still hold rows from an earlier run, and the tests count
    // rows exactly.
    for (const char* t : {"Initiative", "InitiativeTracker"})
      ASSERT_FALSE(conn_->NewQuery()->From(t)->Delete()->Exec());
  }
  void TearDown() override {
    RemoveApplicationFolder(kApp);
    if (conn_) conn_->Close();
  }

  // Initiatives in this order, each with a fresh object id; their ids.
  std::vector<std::string> AddInitiatives(const std::vector<std::string>& names,
                                          const toolkit::Time& updated = toolkit::Time::Date(2020, 1, 1)) {
    // The ids are returned in the order of the names, so a test can say which position has to
    // survive.
    std::vector<std::string> ids;
    for (const auto& n : names) {
      toolkit::ObjectId id = toolkit::ObjectId::New();
      toolkit::M doc;
      doc.Set("_id", toolkit::Value(id));
      doc.Set("ProgramName", toolkit::Value(n));
      doc.Set("updated_date", toolkit::Value(updated));
      doc.Set("Owner", toolkit::Value("someone"));
      EXPECT_FALSE(conn_->NewQuery()->From("Initiative")->Insert()->Exec(toolkit::M{{"data", toolkit::Value(doc)}}));
      ids.push_back(id.Hex());
    }
    return ids;
  }
  // Tracking rows get plain text ids, unlike the initiatives. InsertBy is set only to show later
  // that an update leaves the other keys alone.
  void AddTracker(const std::string& id, const std::string& name, bool removed) {
    toolkit::M doc;
    doc.Set("_id", toolkit::Value(id));
    doc.Set("InitiativeName", toolkit::Value(name));
    doc.Set("IsRemoved", toolkit::Value(removed));
    doc.Set("RemovedBy", toolkit::Value(""));
    doc.Set("InsertBy", toolkit::Value("loader"));
    EXPECT_FALSE(conn_->NewQuery()->From("InitiativeTracker")->Insert()->Exec(toolkit::M{{"data", toolkit::Value(doc)}}));
  }
  // Without a filter the whole table is read. A query error is recorded as a test failure and
  // gives an empty list, so a check for no rows cannot pass unnoticed on an error.
  std::vector<toolkit::M> Rows(const std::string& table, const dalven::Filters& where = {}) {
    std::vector<toolkit::M> out;
    auto q = conn_->NewQuery()->From(table);
    if (!where.empty()) q = q->Where(where);
    auto [cur, err] = q->Cursor();
    EXPECT_FALSE(err) << err.Text();
    if (!err) {
      EXPECT_FALSE(cur->Fetch(&out, 0, true));
    }
    return out;
  }
  // Reads each _id as an object id, so it fits only tables filled by AddInitiatives; the test with
  // text ids counts rows instead.
  std::vector<std::string> RemainingIds() {
    std::vector<std::string> ids;
    for (const auto& r : Rows("Initiative")) ids.push_back(r.Get("_id").AsObjectId().Hex());
    return ids;
  }
  // Inside the TEST_F bodies this member hides the fixture's free function Clear, which empties a
  // table. Both values are escaped because they travel as a form body, where characters such as &
  // or + would change their meaning.
  Response Clear(Browser& b, const std::string& name, const std::string& lastUpdate, const std::string& app = kApp) {
    return b.Post("/" + app + "/api/clearduplicateinitiative",
                  "Name=" + wefta::tmpl::QueryEscape(name) + "&LastUpdate=" + wefta::tmpl::QueryEscape(lastUpdate),
                  "application/x-www-form-urlencoded");
  }

  std::string database_;
  dalven::ConnectionPtr conn_;
};

// Only a row with the same name as the one right before it is a repeat. In A A B A B B these are
// positions 1 and 5; the A at position 3 stays because a B stands before it.
TEST_F(Maintenance, RepeatsNextToTheirTwinsAreRemoved) {
  auto ids = AddInitiatives({"A", "A", "B", "A", "B", "B"});
  Browser admin = AdminBrowser();
  Response r = Clear(admin, "", "");
  ASSERT_EQ(r.status, 200) << r.body;
  ASSERT_FALSE(r.json.IsNil()) << r.body;
  EXPECT_EQ(r.json.GetString("Status"), "Done |  2  Data Deleted");
  // The count is of the rows looked at, 6, not of those removed. The key ends in a blank, and the
  // status has doubled blanks; both are compared exactly.
  EXPECT_EQ(r.json.GetInt("Data Count "), 6);
  // The filters are named in the answer only when they were given.
  EXPECT_FALSE(r.json.Has("Initiative Name"));
  EXPECT_FALSE(r.json.Has("Last Updated Date Greater Or Equal Than "));
  EXPECT_EQ(RemainingIds(), (std::vector<std::string>{ids[0], ids[2], ids[3], ids[4]}));
}

// One Alpha initiative is removed. Of its open rows t1 is marked as removed and t2 is deleted,
// while t0, which was removed before, and t3 of another name stay as they are.
TEST_F(Maintenance, TrackingRowsOfARemovedInitiativeCollapseIntoOneRemovedRow) {
  AddInitiatives({"Alpha", "Alpha"});
  AddTracker("t1", "Alpha", false);
  AddTracker("t2", "Alpha", false);
  AddTracker("t0", "Alpha", true);
  AddTracker("t3", "Beta", false);
  Browser admin = AdminBrowser();
  // Taken before the request and in whole seconds, so a removal within the same second still
  // passes the comparison below.
  int64_t before = toolkit::Time::Now().UnixSec();
  Response r = Clear(admin, "", "");
  EXPECT_EQ(r.json.GetString("Status"), "Done |  1  Data Deleted") << r.body;
  auto open = Rows("InitiativeTracker", {dalven::Eq("InitiativeName", "Alpha"), dalven::Eq("IsRemoved", false)});
  EXPECT_TRUE(open.empty());
  auto first = Rows("InitiativeTracker", {dalven::Eq("_id", "t1")});
  ASSERT_EQ(first.size(), 1u) << "the first open row is updated in place";
  EXPECT_TRUE(first[0].Get("IsRemoved").Bool());
  EXPECT_EQ(first[0].GetString("RemovedBy"), "API Clear Duplicate Initiative");
  EXPECT_EQ(first[0].GetString("InsertBy"), "loader") << "the row's other keys stay";
  EXPECT_GE(first[0].Get("RemovedOn").AsTime().UnixSec(), before);
  EXPECT_TRUE(Rows("InitiativeTracker", {dalven::Eq("_id", "t2")}).empty());
  EXPECT_EQ(Rows("InitiativeTracker", {dalven::Eq("_id", "t0")}).size(), 1u);
  auto beta = Rows("InitiativeTracker", {dalven::Eq("_id", "t3")});
  ASSERT_EQ(beta.size(), 1u);
  EXPECT_FALSE(beta[0].Get("IsRemoved").Bool());
}

TEST_F(Maintenance, FiltersByDateAndByEscapedName) {
  // One second before the given day, so these two are left out, while the pair at midnight of that
  // day is included. Three rows remain: both old ones and one new one.
  AddInitiatives({"Old", "Old"}, toolkit::Time::Date(2018, 2, 28, 23, 59, 59));
  auto recent = AddInitiatives({"New", "New"}, toolkit::Time::Date(2018, 3, 1));
  Browser admin = AdminBrowser();
  Response dated = Clear(admin, "", "2018-03-01");
  EXPECT_EQ(dated.json.GetString("Status"), "Done |  1  Data Deleted") << dated.body;
  EXPECT_EQ(dated.json.GetInt("Data Count "), 2);
  EXPECT_TRUE(dated.json.Has("Last Updated Date Greater Or Equal Than "));
  EXPECT_EQ(RemainingIds().size(), 3u);

  AddInitiatives({"P.1", "PX1", "P.1", "P.1"});
  Response named = Clear(admin, "p.1", "");
  EXPECT_EQ(named.json.GetString("Initiative Name"), "p.1");
  // P.1 is found three times in any case, and PX1 is not, as the dot stands for itself. Names are
  // filtered before neighbours are compared: the PX1 between the first two no longer parts them,
  // so two rows go.
  EXPECT_EQ(named.json.GetInt("Data Count "), 3) << "the name is a text, not a pattern: " << named.body;
  EXPECT_EQ(named.json.GetString("Status"), "Done |  2  Data Deleted");
  (void)recent;
}

TEST_F(Maintenance, RefusalsAndBadInputRemoveNothing) {
  AddInitiatives({"A", "A"});
  Browser admin = AdminBrowser();
  // The accepted form is a four-digit year with two-digit month and day. Refused are another
  // order, a day that does not exist, missing zeros and an added time; each answers 200 with the
  // body null.
  for (const char* date : {"01/03/2018", "2018-02-30", "2018-3-1", "2018-03-01T00:00:00Z"}) {
    Response badDate = Clear(admin, "", date);
    EXPECT_EQ(badDate.status, 200) << date;
    EXPECT_EQ(badDate.body, "null") << date;
  }

  Response unknown = Clear(admin, "", "", "nowhere");
  // The quotes around the name are looked for with backslashes because the message stands inside a
  // JSON string.
  EXPECT_NE(unknown.body.find("No application named \\\"nowhere\\\""), std::string::npos) << unknown.body;

  Response get = admin.Get(std::string("/") + kApp + "/api/clearduplicateinitiative");
  EXPECT_EQ(get.status, 405);

  AddGroup("MAINT_G", "Plain", {});
  AddUser("maint-user", "maint-pw", {"MAINT_G"});
  Browser plain;
  ASSERT_EQ(plain.Login("maint-user", "maint-pw").json.GetString("Status"), "OK");
  Response refused = Clear(plain, "", "");
  EXPECT_NE(refused.status, 200);
  EXPECT_EQ(refused.body.find("Done"), std::string::npos);
  Browser anonymous;
  // A visitor without a login is redirected, whereas the logged-in user without rights above gets
  // an answer other than 200.
  EXPECT_EQ(Clear(anonymous, "", "").status, 307);
  // Checked once after all the refusals: the pair of repeats would have lost a row if any of them
  // had gone through.
  EXPECT_EQ(RemainingIds().size(), 2u);
}

// Both pairs are neighbours with equal names. The first stays because its ids are text and not
// object ids, the second because its names are empty.
TEST_F(Maintenance, RecordsWithoutObjectIdsOrNamesStay) {
  for (const char* id : {"text-1", "text-2"}) {
    toolkit::M doc;
    doc.Set("_id", toolkit::Value(id));
    doc.Set("ProgramName", toolkit::Value("Z"));
    ASSERT_FALSE(conn_->NewQuery()->From("Initiative")->Insert()->Exec(toolkit::M{{"data", toolkit::Value(doc)}}));
  }
  AddInitiatives({"", ""});
  Browser admin = AdminBrowser();
  Response r = Clear(admin, "", "");
  EXPECT_EQ(r.json.GetString("Status"), "Done |  0  Data Deleted") << r.body;
  EXPECT_EQ(Rows("Initiative").size(), 4u);
}

TEST_F(Maintenance, GetRestListsTrackingRowsByNameInAnyCase) {
  AddTracker("r1", "Digital Onboarding", false);
  AddTracker("r2", "DIGITAL payments", true);
  AddTracker("r3", "Branch refit", false);
  Browser admin = AdminBrowser();
  Response r = admin.Get(std::string("/") + kApp + "/api/getrest?param=digital");
  ASSERT_EQ(r.status, 200);
  // The answer is a JSON array, so the body is parsed here instead of being read through r.json by
  // key.
  auto [v, err] = toolkit::ParseJson(r.body);
  ASSERT_FALSE(err) << r.body;
  // r2 is listed although it is marked as removed, so the listing filters by name alone.
  ASSERT_EQ(v.Len(), 2u) << r.body;
  EXPECT_EQ(v.Items()[0].AsM().GetString("_id"), "r1");
  EXPECT_EQ(v.Items()[1].AsM().GetString("InitiativeName"), "DIGITAL payments");
  Response all = admin.Get(std::string("/") + kApp + "/api/getrest");
  EXPECT_EQ(toolkit::ParseJson(all.body).first.Len(), 3u) << all.body;
  Response pattern = admin.Get(std::string("/") + kApp + "/api/getrest?param=" + wefta::tmpl::QueryEscape(".*"));
  // The parameter is matched as plain text: .* occurs in no name and finds nothing, where a
  // pattern would find all three.
  EXPECT_EQ(toolkit::ParseJson(pattern.body).first.Len(), 0u) << pattern.body;

  AddGroup("REST_G", "Plain", {});
  AddUser("rest-user", "rest-pw", {"REST_G"});
  Browser plain;
  ASSERT_EQ(plain.Login("rest-user", "rest-pw").json.GetString("Status"), "OK");
  Response refused = plain.Get(std::string("/") + kApp + "/api/getrest?param=digital");
  // A user without administrator rights gets null, not an empty list.
  EXPECT_EQ(refused.body, "null");
}

}  // namespace
}  // namespace portaltest
