// rud-ev's masters, shared agenda and tasks over HTTP against the embedded store: the life-cycle save
// and removal with their audit records, the business-driver list's paging and sort, the country and
// region lists, the agenda tree and its replacement, the task save, move and removal; the rights gate
// of every write and the answers of a store that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/m/m_controller.h"
#include "dalven/filter.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace rudev_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

// Rights with the six action flags set to true. SetUp gives them to RB_MASTERS, so a failure
// answered to mae comes from the request or the store and not from a right she lacks.
M AllFlags() {
  return M{{"read", true}, {"create", true}, {"update", true}, {"delete", true}, {"approve", true}, {"upload", true}};
}

// Base of the tests here: static helpers that write to the stores directly, post to the routes and
// turn answers and audit rows into values that are easy to compare. Tables are emptied before a
// test and not after it, so a test may count rows from zero but must not expect anything from the
// test before.
class MastersTest : public ServerTest {
 protected:
  // gtest runs this once per fixture class, and AgendaTest inherits it, so it can run twice in one
  // process. The base set-up runs on each of those calls; the local static stops the role and the
  // account from being added a second time.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddRole("RB_MASTERS", {"rud-ev"}, false);
    AddAccount("mae", {"RB_MASTERS"});
  }
  // The base set-up comes first, then the rights, then the empty tables. A test that needs a
  // further access adds it itself and does so before Login, as the country and segment tests do.
  void SetUp() override {
    ServerTest::SetUp();
    for (const char* access : {"RBCONF", "RBSCORECARD"})
      AddRights("RB_MASTERS", access, "", AllFlags(), M(), M());
    // These are the tables that the tests fill, by direct inserts or through the routes. A test
    // that stores into another table must add it to this list, or its rows stay for the tests that
    // run later.
    for (const char* table : {"MasterLifeCycle", "MasterBusinessDriver", "Region", "BusinessDriverL1",
                              "SummaryBusinessDriver", "SharedAgenda", "Task", "MasterSegment", "Trackers",
                              "BusinessMetricsData", "BusinessMetricsDataTemp", "MasterWave", "Initiative"})
      Clear(table);
  }

  // Without a Where the delete covers the whole table. It goes straight to the connection and past
  // the routes, so it meets no rights gate and leaves no audit record.
  static void Clear(const std::string& table) {
    auto q = base_->Ctx->Connection->NewQuery()->From(table)->Delete();
    q->Exec(M());
    q->Close();
  }
  // Takes out one region by its _id and leaves the others. Clear would not do where a test has to
  // go on with the remaining countries.
  static void RemoveRegion(const toolkit::ObjectId& id) {
    auto q = base_->Ctx->Connection->NewQuery()->From("Region")->Where(dalven::Eq("_id", Value(id)))->Delete();
    q->Exec(M());
    q->Close();
  }
  // Stores one document under the "data" key, past the routes and their checks, which lets a test
  // seed forms that the routes would not write. A true value from Exec means an error.
  // ASSERT_FALSE leaves this helper only: the test is marked as failed but runs on.
  static void Insert(const std::string& table, const M& doc) {
    auto q = base_->Ctx->Connection->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  // The route is given without its application prefix: "m/deleteregion" is posted to
  // "/rud-ev/m/deleteregion". The rights that apply are those of the account logged in on the
  // browser.
  static Answer Call(Browser& b, const std::string& route, const std::string& body) {
    return Post(b, "/rud-ev/" + route, body);
  }
  // The audit rows of the action, in the order written.
  static std::vector<M> Audit(const std::string& action) {
    std::vector<M> out;
    // The action is compared whole, so "Create Life Cycle" does not pick up the rows of "Create
    // Sub Life Cycle".
    for (const M& r : AclRows("acl_log"))
      if (r.GetString("do") == action) out.push_back(r);
    return out;
  }
  // Empties the whole audit log, which is reached over acl_ and not over base_. Tests call it just
  // before the request whose records they compare, so that rows of earlier steps do not enter the
  // expected text.
  static void ClearAudit() {
    auto q = acl_->NewQuery()->From("acl_log")->Delete();
    q->Exec(M());
    q->Close();
  }
  // Turns audit rows into one text of "field=old>new;" pieces, so a single comparison checks the
  // number of rows, their order and their values. A created Seq of 3 has no old value and gives
  // "Seq=>3;"; a removed LC1 has no new value and gives "Id=LC1>;".
  static std::string Changes(const std::vector<M>& rows) {
    std::string s;
    for (const M& r : rows) s += r.GetString("whatchanged") + "=" + r.GetString("oldvalue") + ">" + r.GetString("newvalue") + ";";
    return s;
  }
  // The master saves and removals answer the JSON text "" on success. IsString is asked first, so
  // Str is read from a text only.
  static bool IsEmptyText(const Answer& a) { return a.json.IsString() && a.json.Str().empty(); }
  // True for a map whose IsError is set. A text or a list gives false, so a passed
  // EXPECT_FALSE(IsFailure(a)) says that no error was reported, not that the answer has the
  // expected form.
  static bool IsFailure(const Answer& a) { return a.json.IsMap() && a.json.AsM().Get("IsError").Bool(); }
  // Gives "" for an answer that is no map. Comparing it with an expected message therefore also
  // fails when the request was accepted and answered with a plain text.
  static std::string Message(const Answer& a) { return a.json.IsMap() ? a.json.AsM().GetString("Message") : ""; }
};

// ---- life cycles ----

TEST_F(MastersTest, ALifeCycleIsCreatedUpdatedAndRemovedWithItsAuditRecords) {
  Browser b = Login("mae");
  ClearAudit();
  // An empty "Id" asks for a new record. "Id" in the request is the store's _id, whereas
  // "LifeCycleId" is the code, which ends up in the stored field "Id".
  Answer made = Call(b, "m/savelivecircle",
                     R"({"Id": "", "LifeCycleId": "LC1", "Name": "Open", "Seq": 3,
                         "SubLC": [{"Id": "LC1.1", "Name": "Ask"}, {"Id": "LC1.2", "Name": "Sign"}]})");
  ASSERT_EQ(made.status, 200);
  EXPECT_TRUE(IsEmptyText(made)) << made.body;
  auto stored = AppRows("MasterLifeCycle");
  // Asserted and not just expected, because the next lines index stored[0].
  ASSERT_EQ(stored.size(), 1u);
  ASSERT_FALSE(stored[0].Get("_id").AsObjectId().IsZero());
  // The later requests address the record by this hex form of its _id, not by its code LC1.
  const std::string id = stored[0].Get("_id").AsObjectId().Hex();
  EXPECT_EQ(stored[0].GetString("Id"), "LC1");
  // A creation writes one audit row per field, here three, with an empty old value.
  EXPECT_EQ(Changes(Audit("Create Life Cycle")), "LifeCycleId=>LC1;Name=>Open;Seq=>3;");
  // Of a sub life cycle only the name is recorded, one row for each, in the order posted.
  EXPECT_EQ(Changes(Audit("Create Sub Life Cycle")), "Name=>Ask;Name=>Sign;");
  for (const M& r : Audit("Create Life Cycle")) EXPECT_EQ(r.GetString("module"), "Dashboard");

  // Saved again unchanged: three updates with equal values; then a sub life cycle dropped.
  Answer same = Call(b, "m/savelivecircle", R"({"Id": ")" + id + R"(", "LifeCycleId": "LC1", "Name": "Open", "Seq": 3,
                         "SubLC": [{"Id": "LC1.1", "Name": "Ask"}, {"Id": "LC1.2", "Name": "Sign"}]})");
  EXPECT_TRUE(IsEmptyText(same)) << same.body;
  // A life cycle's update records its three fields even when old and new are equal. Region and
  // segment updates differ: they record changed fields only, as their tests further down show.
  EXPECT_EQ(Changes(Audit("Update Life Cycle")), "LifeCycleId=LC1>LC1;Name=Open>Open;Seq=3>3;");
  // Clears the records of the unchanged save, so that the comparison below sees those of the next
  // save alone.
  ClearAudit();
  Call(b, "m/savelivecircle", R"({"Id": ")" + id + R"(", "LifeCycleId": "LC1", "Name": "Opened", "Seq": 4,
                         "SubLC": [{"Id": "LC1.2", "Name": "Sign"}]})");
  stored = AppRows("MasterLifeCycle");
  ASSERT_EQ(stored.size(), 1u);
  // The posted list replaces the stored one whole: LC1.1 was not posted again and is gone. A merge
  // by Id would have left two entries.
  EXPECT_EQ(toolkit::Jsonify(stored[0].Get("sublc")), R"([{"Id":"LC1.2","Name":"Sign"}])");
  // A sub life cycle's update record has no old value, and the dropped "Ask" leaves no row under
  // this action.
  EXPECT_EQ(Changes(Audit("Update Sub Life Cycle")), "Name=>Sign;");

  Answer listed = Call(b, "m/getlifecycledata", "{}");
  ASSERT_FALSE(IsFailure(listed)) << listed.body;
  // The quotes are part of the text searched for, so a longer word that merely contains Opened
  // would not match.
  EXPECT_NE(listed.body.find("\"Opened\""), std::string::npos) << listed.body;

  Answer gone = Call(b, "m/deletelivecircle", R"({"Id": ")" + id + R"("})");
  EXPECT_TRUE(IsEmptyText(gone)) << gone.body;
  EXPECT_TRUE(AppRows("MasterLifeCycle").empty());
  // The removal record names the life cycle by its code LC1 and not by the hex id that was posted,
  // so the code has to be read before the row is gone.
  EXPECT_EQ(Changes(Audit("Delete Life Cycle")), "Id=LC1>;");
}

// The two requests treat an unknown id differently: the removal succeeds and still leaves an audit
// row, while the update fails and leaves none. The stored KEEP row shows that neither request
// touches another record.
TEST_F(MastersTest, ARemovalOfAnUnknownIdAndAnUpdateOfOneAnswerAsTheyShould) {
  Browser b = Login("mae");
  Insert("MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "KEEP"}, {"Name", "Kept"}});
  ClearAudit();
  // A freshly made id is well formed but belongs to no row, which keeps this case apart from that
  // of a malformed id.
  const std::string unknown = toolkit::ObjectId::New().Hex();
  Answer gone = Call(b, "m/deletelivecircle", R"({"Id": ")" + unknown + R"("})");
  EXPECT_TRUE(IsEmptyText(gone)) << gone.body;
  EXPECT_EQ(AppRows("MasterLifeCycle").size(), 1u);
  // No stored code could be read for the id, so the record has both its old and its new value
  // empty.
  EXPECT_EQ(Changes(Audit("Delete Life Cycle")), "Id=>;");

  // An update of an id no life cycle has writes nothing.
  ClearAudit();
  // An id that is not empty makes this an update. With no row to match it must fail and not fall
  // back to a creation: the count stays at 1.
  Answer update = Call(b, "m/savelivecircle", R"({"Id": ")" + unknown + R"(", "LifeCycleId": "X", "Name": "X"})");
  EXPECT_TRUE(IsFailure(update)) << update.body;
  EXPECT_EQ(AppRows("MasterLifeCycle").size(), 1u);
  EXPECT_TRUE(AclRows("acl_log").empty());
}

// Runs a save and a removal of both masters against a store whose writes on the table concerned
// fail, and expects an error with a message each time.
TEST_F(MastersTest, AFailedStoreWriteOfAMasterIsAnsweredAsAFailure) {
  Browser b = Login("mae");
  struct Case {
    std::string route, body, kind, table;
  } cases[] = {
      {"m/savelivecircle", R"({"Id": "", "LifeCycleId": "F", "Name": "Fails"})", "SAVE", "MasterLifeCycle"},
      {"m/savebusinessdriver", R"({"Id": "", "BusinessDriverId": "F", "Name": "Fails"})", "SAVE", "MasterBusinessDriver"},
      {"m/deletelivecircle", R"({"Id": ")" + toolkit::ObjectId::New().Hex() + R"("})", "DELETE", "MasterLifeCycle"},
      {"m/deletebusinessdriver", R"({"Id": ")" + toolkit::ObjectId::New().Hex() + R"("})", "DELETE", "MasterBusinessDriver"},
  };
  for (const Case& c : cases) {
    Answer a;
    {
      // An operation fails when the predicate answers true. Reads pass, so the failure comes from
      // the write itself. The inner block ends the failing before the answers are checked and
      // before the tables are read below.
      failing_store::FailOperations failing(
          [&](const std::string& kind, const std::string& table) { return table == c.table && kind != "READ"; });
      Capture out(1);
      a = Call(b, c.route, c.body);
      out.Stop();
    }
    EXPECT_TRUE(IsFailure(a)) << c.route << ": " << a.body;
    EXPECT_NE(Message(a), "") << c.route;
  }
  // Both tables were emptied in SetUp, so any row found here would have come from a save that was
  // answered as failed.
  EXPECT_TRUE(AppRows("MasterLifeCycle").empty());
  EXPECT_TRUE(AppRows("MasterBusinessDriver").empty());
}

// ---- business drivers ----

TEST_F(MastersTest, TheDriverListPagesAndSortsOnStoredKeysOnly) {
  Browser b = Login("mae");
  // Seq runs against the order of insertion: BD1 gets 25 and BD25 gets 1, so a list in stored
  // order cannot pass for a sorted one. The step of 7 over 26 letters gives 25 different names: i
  // = 1 gives "Nh", i = 2 gives "No". Thirteen drivers are "Odd" and twelve are "Even".
  for (int i = 1; i <= 25; ++i)
    Insert("MasterBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "BD" + std::to_string(i)},
                                     {"Name", "N" + std::string(1, char('a' + (i * 7) % 26))},
                                     {"Seq", Value(int64_t{26 - i})}, {"Type", i % 2 ? "Odd" : "Even"}});
  // Posts the list request and returns its rows with the reported Total. An answer that is no map
  // fails the expectation and returns no rows with a Total of -1, so the callers' size checks fail
  // too instead of reading Data from something that has none.
  auto list = [&](const std::string& body) {
    Answer a = Call(b, "m/getbusinessdriverlist", body);
    std::vector<M> rows;
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return std::make_pair(rows, int64_t{-1});
    for (const auto& v : a.json.AsM().Get("Data").Items()) rows.push_back(v.AsM());
    return std::make_pair(rows, a.json.AsM().GetInt("Total"));
  };
  // Without a Sort the list is ordered by Seq, rising. Skipping 10 of the 25 and taking 10 gives
  // Seq 11 to 20, the first of them being BD15 (26 - 15 = 11). Total counts the whole list and not
  // the page.
  auto [page, total] = list(R"({"Skip": 10, "Take": 10})");
  EXPECT_EQ(total, 25);
  ASSERT_EQ(page.size(), 10u);
  for (size_t i = 0; i < page.size(); ++i) EXPECT_EQ(page[i].GetInt("Seq"), int64_t(11 + i));

  // Two sort keys, the first falling and the second rising. "Odd" is greater than "Even", so the
  // thirteen odd drivers come first. There is no Take, and the 25 rows all come back.
  auto [two, t2] = list(R"({"Sort": [{"Field": "Type", "Dir": "desc"}, {"Field": "Name", "Dir": "asc"}]})");
  ASSERT_EQ(two.size(), 25u);
  for (size_t i = 1; i < two.size(); ++i) {
    const std::string a = two[i - 1].GetString("Type"), c = two[i].GetString("Type");
    EXPECT_GE(a, c);
    // Names are compared within one type only, since at the step from "Odd" to "Even" the name may
    // fall back.
    if (a == c) { EXPECT_LE(two[i - 1].GetString("Name"), two[i].GetString("Name")); }
  }
  EXPECT_EQ(two.front().GetString("Type"), "Odd");

  auto seqs = [](const std::vector<M>& rows) {
    std::vector<int64_t> s;
    for (const M& r : rows) s.push_back(r.GetInt("Seq"));
    return s;
  };
  // The direction is matched by letter case: "DESC" is not "desc" and sorts rising, so the largest
  // Seq comes last.
  const std::vector<int64_t> upper = seqs(list(R"({"Sort": [{"Field": "Seq", "Dir": "DESC"}]})").first);
  // The size is checked as well because std::is_sorted is true for an empty list, which would hide
  // a refused request.
  EXPECT_EQ(upper.size(), 25u);
  EXPECT_TRUE(std::is_sorted(upper.begin(), upper.end())) << "only \"desc\" descends";
  // The field starts with a dollar sign and is not a stored key. The request is still answered,
  // but the sort entry has no effect, its "desc" included: the rows come in the default order, by
  // rising Seq.
  const std::vector<int64_t> sneaky = seqs(list(R"({"Sort": [{"Field": "$where", "Dir": "desc"}]})").first);
  EXPECT_EQ(sneaky.size(), 25u);
  EXPECT_TRUE(std::is_sorted(sneaky.begin(), sneaky.end())) << "a field that is no stored key orders nothing";
}

TEST_F(MastersTest, TheDriverListRefusesWhatIsNoListRequestAndAnswersAtMostItsMost) {
  Browser b = Login("mae");
  // Five rows more than the list may answer, so that a cut-off list and the full count can be told
  // apart.
  const int64_t stored = rudev::controllers::kMaxDriversListed + 5;
  // The rows go in as one list with a single Exec and not one by one through Insert, since there
  // are more than a thousand of them.
  toolkit::List docs;
  for (int64_t i = 1; i <= stored; ++i)
    docs.emplace_back(M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "BD" + std::to_string(i)}, {"Seq", Value(i)}});
  auto q = base_->Ctx->Connection->NewQuery()->From("MasterBusinessDriver")->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(std::move(docs))}}));
  q->Close();
  {
    // The predicate never fails an operation; it only watches. Any operation on the table while
    // the block lasts is reported, which proves that these bodies are refused before the store is
    // asked. The rows were inserted before the block, so they do not trip it.
    failing_store::FailOperations watch([](const std::string& kind, const std::string& table) {
      if (table == "MasterBusinessDriver") ADD_FAILURE() << kind << " " << table << " read";
      return false;
    });
    // The bodies cover an empty text, a text that is no JSON, a list in place of an object, a text
    // or a list where a number belongs, a Sort that is no list or whose entries are no objects,
    // unknown keys at both levels, and a Take that is not whole.
    for (const char* body : {"", "this is not JSON", "[]", "[{\"Take\": 5}]", R"({"Take": "5"})", R"({"Skip": [1]})",
                             R"({"Sort": {"Field": "Seq"}})", R"({"Sort": ["Seq"]})", R"({"$where": "1"})",
                             R"({"Sort": [{"Field": "Seq", "$natural": 1}]})", R"({"Take": 1.5})"}) {
      Answer a = Call(b, "m/getbusinessdriverlist", body);
      EXPECT_TRUE(IsFailure(a)) << body << ": " << a.body.substr(0, 200);
      EXPECT_NE(Message(a), "") << body;
    }
  }
  // The pickers' whole list (Take 0), no Take and a Take past the most: the most, counted against all.
  for (const char* body : {R"({"Skip": 0, "Take": 0, "Sort": [{"Field": "Seq", "Dir": "asc"}]})", "{}", R"({"Take": 1000000})"}) {
    // A Take of 0, none at all and one of a million are treated alike: Data is cut at
    // kMaxDriversListed while Total still reports the stored rows, five more.
    Answer a = Call(b, "m/getbusinessdriverlist", body);
    ASSERT_TRUE(a.json.IsMap()) << body;
    EXPECT_EQ(int64_t(a.json.AsM().Get("Data").Len()), rudev::controllers::kMaxDriversListed) << body;
    EXPECT_EQ(a.json.AsM().GetInt("Total"), stored) << body;
  }
  // A page past the most's start still comes.
  Answer last = Call(b, "m/getbusinessdriverlist", R"({"Skip": 1000, "Take": 10})");
  ASSERT_TRUE(last.json.IsMap()) << last.body.substr(0, 200);
  EXPECT_EQ(last.json.AsM().Get("Data").Len(), 5u);
}

TEST_F(MastersTest, ADriverIsSavedReadAndRemoved) {
  Browser b = Login("mae");
  // As with life cycles, an empty "Id" creates the record and the answer is an empty text; the
  // driver's own code travels as "BusinessDriverId".
  EXPECT_TRUE(IsEmptyText(Call(b, "m/savebusinessdriver", R"({"Id": "", "BusinessDriverId": "BD1", "Name": "Grow", "Seq": 2, "Type": "Core"})")));
  auto rows = AppRows("MasterBusinessDriver");
  ASSERT_EQ(rows.size(), 1u);
  const std::string id = rows[0].Get("_id").AsObjectId().Hex();
  Answer read = Call(b, "m/getbusinessdriver", R"({"Id": ")" + id + R"("})");
  ASSERT_TRUE(read.json.IsMap()) << read.body;
  EXPECT_EQ(read.json.AsM().GetString("BusinessDriverId"), "BD1");
  EXPECT_EQ(read.json.AsM().GetString("Name"), "Grow");
  // An id that no driver has is still answered with a map, in which the name and the code read as
  // empty.
  Answer none = Call(b, "m/getbusinessdriver", R"({"Id": ")" + toolkit::ObjectId::New().Hex() + R"("})");
  ASSERT_TRUE(none.json.IsMap()) << none.body;
  EXPECT_EQ(none.json.AsM().GetString("Name"), "");
  EXPECT_EQ(none.json.AsM().GetString("BusinessDriverId"), "");
  EXPECT_TRUE(IsEmptyText(Call(b, "m/deletebusinessdriver", R"({"Id": ")" + id + R"("})")));
  EXPECT_TRUE(AppRows("MasterBusinessDriver").empty());
  // Saving a driver leaves no record under this action, unlike the saves of life cycles, regions
  // and segments. The log is not cleared first, as no such row may be there at all.
  EXPECT_TRUE(Audit("Save Business Driver").empty());
}

// ---- countries and regions ----

TEST_F(MastersTest, TheCountryListGivesEachCountryOnceWithItsFirstCodeAndTheRegionsByCountry) {
  // The four rows hold Peru twice, with the codes PE and PX, Chile once, and one row without a
  // country, inserted in no sorted order.
  Browser b = Login("mae");
  Insert("Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Country", "Peru"}, {"CountryCode", "PE"}});
  Insert("Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Country", "Chile"}, {"CountryCode", "CL"}});
  Insert("Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"Country", "Peru"}, {"CountryCode", "PX"}});
  Insert("Region", M{{"_id", Value(toolkit::ObjectId::New())}, {"CountryCode", "ZZ"}});
  Answer countries = Call(b, "mastercountry/getdata", "{}");
  ASSERT_FALSE(IsFailure(countries)) << countries.body;
  // One entry per country: the row without one comes first under null, then Chile and Peru by
  // name. Peru keeps PE, the code of the row stored first, and PX does not appear. The comparison
  // of the JSON text fixes the order of the keys as well.
  EXPECT_EQ(toolkit::Jsonify(countries.json.AsM().Get("Data")),
            R"([{"_id":null,"code":"ZZ"},{"_id":"Chile","code":"CL"},{"_id":"Peru","code":"PE"}])");
  // This list is not grouped: the four stored rows come back, ordered by country.
  Answer regions = Call(b, "masterregion/getdata", "{}");
  ASSERT_FALSE(IsFailure(regions)) << regions.body;
  std::vector<std::string> order;
  for (const auto& v : regions.json.AsM().Get("Data").Items()) order.push_back(v.AsM().GetString("CountryCode"));
  // Only the first two places are compared afterwards. Both Peru rows have the same country, and
  // which of them comes first is left open.
  ASSERT_EQ(order.size(), 4u);
  EXPECT_EQ(order[0], "ZZ");
  EXPECT_EQ(order[1], "CL");
}

// Calls four reading routes and then looks in the server's log for their request lines. The calls
// must succeed first, so that a line missing from the log cannot be the result of a failed
// request.
TEST_F(MastersTest, TheMastersDataRoutesKeepTheirRequestLineAndTheCountryAndRegionListsDoNot) {
  Browser b = Login("mae");
  for (const char* route : {"m/getlifecycledata", "m/getbusinessdriverlist", "mastercountry/getdata", "masterregion/getdata"})
    ASSERT_FALSE(IsFailure(Call(b, route, "{}"))) << route;
  const std::string log = ServerLogText();
  // The text searched for is the path, a space and the client's address up to the colon before the
  // port. The port differs from run to run, so the text stops there.
  EXPECT_NE(log.find("/rud-ev/m/getlifecycledata 127.0.0.1:"), std::string::npos) << log;
  EXPECT_NE(log.find("/rud-ev/m/getbusinessdriverlist 127.0.0.1:"), std::string::npos);
  // For the country and region lists the absence of the same text is checked. Should the form of
  // the request line change, these two checks would still pass, and only the two above would show
  // it.
  EXPECT_EQ(log.find("/rud-ev/mastercountry/getdata 127.0.0.1:"), std::string::npos);
  EXPECT_EQ(log.find("/rud-ev/masterregion/getdata 127.0.0.1:"), std::string::npos);
}

// ---- shared agenda ----

class AgendaTest : public MastersTest {
 protected:
  // Adds a small agenda to the empty tables: SC1 with two drivers, TBD3 with one driver and an
  // item, and SC3 with no driver. TBD3 has the lowest seq, so it would head the tree if it were
  // not left out.
  void SetUp() override {
    MastersTest::SetUp();
    Insert("BusinessDriverL1", M{{"_id", Value(1)}, {"idx", "SC1"}, {"name", "Growth"}, {"seq", Value(int64_t{2})}});
    Insert("BusinessDriverL1", M{{"_id", Value(2)}, {"idx", "TBD3"}, {"Name", "Hidden"}, {"seq", Value(int64_t{1})}});
    Insert("BusinessDriverL1", M{{"_id", Value(3)}, {"idx", "SC3"}, {"Name", "Empty"}, {"seq", Value(int64_t{3})}});
    // BD2 is stored before BD1 although its Seq is higher, so the order BD1, BD2 expected from the
    // tree can only come from sorting.
    Insert("SummaryBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "BD2"}, {"Seq", Value(2)}, {"parentid", "SC1"}});
    Insert("SummaryBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "BD1"}, {"Seq", Value(1)}, {"parentid", "SC1"}});
    Insert("SummaryBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "BDH"}, {"Seq", Value(1)}, {"parentid", "TBD3"}});
    // BD1 gets two items and BD2 none. "orphan" names a driver, BDX, that has no row, and "hidden"
    // hangs below TBD3; neither of them shows up in the tree.
    Item("first", "SC1", "BD1");
    Item("second", "SC1", "BD1");
    Item("orphan", "SC1", "BDX");
    Item("hidden", "TBD3", "BDH");
  }
  // The stored keys are in small letters (name, scid, bdid), unlike the Name, SCId and BDId that
  // the save route takes and the tree answers.
  static void Item(const std::string& name, const std::string& sc, const std::string& bd) {
    Insert("SharedAgenda", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", name}, {"scid", sc}, {"bdid", bd}});
  }
  // Reads the categories of the tree. The route is called with an empty body, which it accepts,
  // whereas the save route refuses one. An answer that is no map gives an empty list, and the size
  // checks of the callers stop the test there.
  static std::vector<M> Tree(Browser& b) {
    Answer a = Call(b, "sharedagenda/getdata", "");
    std::vector<M> out;
    EXPECT_FALSE(IsFailure(a)) << a.body;
    if (!a.json.IsMap()) return out;
    for (const auto& v : a.json.AsM().Get("Data").Items()) out.push_back(v.AsM());
    return out;
  }
  // The names of the stored items, sorted, so that comparisons do not depend on the order in which
  // the store answers. Expected lists have to be written in alphabetical order.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const M& r : AppRows("SharedAgenda")) names.push_back(r.GetString("name"));
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(AgendaTest, TheTreeGroupsItemsPerDriverAndLeavesOutTBD3AndOrphans) {
  Browser b = Login("mae");
  auto tree = Tree(b);
  ASSERT_EQ(tree.size(), 1u) << "TBD3 and the category without drivers are left out";
  EXPECT_EQ(tree[0].GetString("Idx"), "SC1");
  std::string drivers;
  for (const auto& d : tree[0].Get("BusinessDriverList").Items()) drivers += d.AsM().GetString("Idx") + ",";
  EXPECT_EQ(drivers, "BD1,BD2,");
  std::vector<M> items;
  for (const auto& v : tree[0].Get("SharedAgendaDrivers").Items()) items.push_back(v.AsM());
  // Three items come back for SC1: the two stored ones of BD1 and a blank one made up for BD2,
  // which has none. The orphan is stored under SC1 as well but has no driver to be listed under.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].GetString("Name"), "first");
  EXPECT_EQ(items[1].GetString("Name"), "second");
  EXPECT_EQ(items[2].GetString("Name"), "");
  EXPECT_EQ(items[2].GetString("BDId"), "BD2");
  EXPECT_EQ(items[2].GetString("SCName"), "Growth");
  // The blank item carries an id although it is not stored. The second call below must give it
  // another one, so a caller cannot use this id to find the item again.
  const std::string newId = items[2].GetString("Id");
  auto again = Tree(b);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NE(again[0].Get("SharedAgendaDrivers").Items()[2].AsM().GetString("Id"), newId) << "a new unsaved item each call";
  EXPECT_EQ(AppRows("SharedAgenda").size(), 4u) << "the new item is not stored";
}

TEST_F(AgendaTest, ASaveReplacesTheAgendaWithNewIdsAndAFailureKeepsThePrevious) {
  Browser b = Login("mae");
  const std::string body = R"({"SharedAgendaList": [{"Id": "", "Name": "kept", "RAG": "green", "Leads": ["Ann"], "SCId": "SC1", "BDId": "BD1"},
                                                   {"Name": "added", "SCId": "SC1", "BDId": "BD2"}]})";
  Answer failed;
  {
    // The first of the two new items is stored and the second fails. The seeded names must then be
    // the same as before: the old agenda is not removed too early, and the new item "kept" does
    // not stay behind half saved.
    failing_store::FailOperations failing(failing_store::FailNth("SAVE", "SharedAgenda", 2));
    Capture out(1);
    failed = Call(b, "sharedagenda/save", body);
    out.Stop();
  }
  EXPECT_TRUE(IsFailure(failed)) << failed.body;
  EXPECT_EQ(Names(), (std::vector<std::string>{"first", "hidden", "orphan", "second"}));

  Answer saved = Call(b, "sharedagenda/save", body);
  ASSERT_FALSE(IsFailure(saved)) << saved.body;
  // The save replaces the whole agenda and not just the drivers posted, so "hidden" of TBD3 goes
  // together with the orphan.
  EXPECT_EQ(Names(), (std::vector<std::string>{"added", "kept"})) << "the orphan is gone after the save";
  auto first = AppRows("SharedAgenda");
  for (const M& r : first) EXPECT_EQ(r.GetString("createdby"), "mae");
  // The same body is saved again. None of the new _ids may match one of the first save, so ids
  // read before a save cannot be used after it.
  ASSERT_FALSE(IsFailure(Call(b, "sharedagenda/save", body)));
  auto second = AppRows("SharedAgenda");
  ASSERT_EQ(second.size(), 2u);
  for (const M& r : second)
    for (const M& o : first) EXPECT_NE(toolkit::Jsonify(r.Get("_id")), toolkit::Jsonify(o.Get("_id")));

  // An empty list is a valid agenda and removes every item. It must stay distinct from a missing
  // or null list, which the next test expects to be refused.
  ASSERT_FALSE(IsFailure(Call(b, "sharedagenda/save", R"({"SharedAgendaList": []})")));
  EXPECT_TRUE(AppRows("SharedAgenda").empty());
}

// The page posts the whole agenda with several items of one driver; a body of the wrong form is refused
// before the stored agenda is read, and nothing is written.
TEST_F(AgendaTest, AMalformedAgendaIsRefusedUnreadAndSeveralItemsOfADriverAreKeptInOrder) {
  Browser b = Login("mae");
  // Each body is paired with a piece of the message it must cause. The cases go from the outer
  // form through the list and its entries to single fields. Positions in the messages count from
  // 1: the only item of the last case is "Item 1".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "no JSON object"},
      {"[]", "no JSON object"},
      {"{}", "SharedAgendaList"},
      {R"({"SharedAgendaList": null})", "SharedAgendaList"},
      {R"({"SharedAgendaList": {"Name": "x"}})", "SharedAgendaList"},
      {R"({"SharedAgendaList": [1]})", "SharedAgendaList"},
      {R"({"SharedAgendaList": [{"Name": "x", "$where": "1"}]})", "$where"},
      {R"({"SharedAgendaList": [{"Name": 5, "SCId": "SC1", "BDId": "BD1"}]})", "\"Name\" must be a text"},
      {R"({"SharedAgendaList": [{"Name": "x", "Leads": "Ann", "SCId": "SC1", "BDId": "BD1"}]})", "\"Leads\" must be a list"},
      {R"({"SharedAgendaList": [{"Name": "x", "Leads": [1], "SCId": "SC1", "BDId": "BD1"}]})", "Payload Decode Error"},
      {R"({"SharedAgendaList": [{"Name": "x", "RAG": {"a": 1}, "SCId": "SC1", "BDId": "BD1"}]})", "\"RAG\" must be a text"},
      {R"({"SharedAgendaList": [{"Name": "x", "SCId": "SC1", "BDId": ["BD1"]}]})", "\"BDId\" must be a text"},
      {R"({"SharedAgendaList": [{"Name": "x", "SCId": "SC1"}]})", "Item 1 of \"SharedAgendaList\": the field \"BDId\" is missing"},
  };
  // Atomic because the store operations that count it up may run on a thread of the server while
  // the test waits for the answer.
  std::atomic<int> touched{0};
  for (const auto& [body, named] : cases) {
    SCOPED_TRACE(body);
    Answer a;
    {
      failing_store::FailOperations counting([&](const std::string&, const std::string& table) {
        // rfind with position 0 tests the beginning of the name: it gives 0 for "acl_log", which
        // is skipped, and npos for "SharedAgenda", which counts.
        if (table.rfind("acl_", 0) != 0) ++touched;  // the session's rights may be read, nothing else
        return false;
      });
      a = Call(b, "sharedagenda/save", body);
    }
    ASSERT_TRUE(IsFailure(a)) << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message").find(named), std::string::npos) << a.body;
    // The counter is not reset between the cases, so it has to stay 0 through the whole loop. The
    // read by Names() below does not add to it, because the counting ended with the inner block.
    EXPECT_EQ(touched.load(), 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"first", "hidden", "orphan", "second"}));
  }

  // Three items of BD2 (which had none) and one of BD1: each driver's items come back in posted order.
  const std::string three = R"({"SharedAgendaList": [
      {"Name": "b1", "RAG": "red", "Leads": ["Ann"], "SCId": "SC1", "SCName": "Growth", "BDId": "BD2"},
      {"Name": "a1", "SCId": "SC1", "BDId": "BD1"},
      {"Name": "b2", "RAG": "green", "Leads": ["Bo", "Cy"], "SCId": "SC1", "BDId": "BD2"},
      {"Name": "b3", "SCId": "SC1", "BDId": "BD2"}]})";
  {
    // The same counter, now with a valid body. That it rises shows that the predicate does see the
    // agenda's operations; without this the zeros above would prove nothing.
    failing_store::FailOperations counting([&](const std::string&, const std::string& table) {
      if (table.rfind("acl_", 0) != 0) ++touched;
      return false;
    });
    ASSERT_FALSE(IsFailure(Call(b, "sharedagenda/save", three)));
  }
  EXPECT_GT(touched.load(), 0) << "a whole body reads and writes the agenda";
  auto tree = Tree(b);
  ASSERT_EQ(tree.size(), 1u);
  std::vector<std::string> shown;
  for (const auto& v : tree[0].Get("SharedAgendaDrivers").Items())
    shown.push_back(v.AsM().GetString("BDId") + ":" + v.AsM().GetString("Name"));
  // Posted as b1, a1, b2, b3: the tree puts the drivers in the order of their Seq and keeps the
  // posted order within a driver. Place 2 is therefore b2, whose two leads are checked next.
  EXPECT_EQ(shown, (std::vector<std::string>{"BD1:a1", "BD2:b1", "BD2:b2", "BD2:b3"}));
  EXPECT_EQ(toolkit::Jsonify(tree[0].Get("SharedAgendaDrivers").Items()[2].AsM().Get("Leads")), R"(["Bo","Cy"])");
}

// ---- tasks ----

const char* kTwoCells = R"("Map": [{"LifeCycle": "LC1", "BusinessDriver": "BD6", "SCCategory": "SC1"},
                                   {"LifeCycle": "LC2", "BusinessDriver": "BD2", "SCCategory": "SC1"}])";

// Puts together the body of a task save. The map argument is the whole member with its name, such
// as "Map": [...], and not the bare list. Nothing is escaped, so the mode and the id must be plain
// text. The defaults give two cells, hence two tasks for one request.
std::string TaskBody(const std::string& mode, const std::string& id, const std::string& map = kTwoCells) {
  return R"({"Mode": ")" + mode + R"(", "Id": ")" + id +
         R"(", "Name": "Plan", "Owner": "Ann", "Statement": "S", "Description": "D", "TaskType": "KeyEnablers",
             "IsGlobal": true, "Region": ["ASA"], "Country": ["PE"], )" + map + "}";
}

// An edit does not change the old task in place: it stores a new task for each cell and removes
// the one that was posted by id.
TEST_F(MastersTest, AnEditStoresOneTaskPerCellRemovesTheOldAndAuditsNineRecordsEach) {
  Browser b = Login("mae");
  const toolkit::ObjectId old = toolkit::ObjectId::New();
  Insert("Task", M{{"_id", Value(old)}, {"Name", "Old"}});
  ClearAudit();
  Answer a = Call(b, "task/save", TaskBody("edit", old.Hex()));
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("success").Bool()) << a.body;
  auto tasks = AppRows("Task");
  // One task for each of the two cells; a third row would mean that the old task is still there.
  ASSERT_EQ(tasks.size(), 2u);
  for (const M& t : tasks) EXPECT_NE(toolkit::Jsonify(t.Get("_id")), toolkit::Jsonify(Value(old)));
  // Looked up by its driver, as the order of the stored rows is not assumed. The check against
  // end() must come before the iterator is used.
  auto bd6 = std::find_if(tasks.begin(), tasks.end(), [](const M& t) { return t.GetString("businessdriverid") == "BD6"; });
  ASSERT_NE(bd6, tasks.end());
  // The body said "KeyEnablers" for the whole request, but the task of the BD6 cell is stored as
  // "SupportingEnablers". The move route does not do this and stores the posted type, also for
  // BD6.
  EXPECT_EQ(bd6->GetString("tasktype"), "SupportingEnablers");
  auto audit = Audit("Save Task");
  // Two cells with nine audited fields each make 18 rows.
  ASSERT_EQ(audit.size(), 18u);
  // The first nine rows belong to the first cell, LC1 with BD6. They hold the posted type
  // KeyEnablers and not the stored SupportingEnablers; Region and Country are posted but have no
  // row.
  EXPECT_EQ(Changes({audit.begin(), audit.begin() + 9}),
            "LifeCycleId=>LC1;BusinessDriverId=>BD6;Name=>Plan;Owner=>Ann;Statement=>S;Description=>D;"
            "TaskType=>KeyEnablers;IsGlobal=>true;SCCategory=>SC1;");
  for (const M& r : audit) EXPECT_EQ(r.GetString("module"), "Dashboard");
}

TEST_F(MastersTest, ATaskSaveOtherThanAnEditNeverRemovesAndABadCellWritesNothing) {
  Browser b = Login("mae");
  const toolkit::ObjectId old = toolkit::ObjectId::New();
  Insert("Task", M{{"_id", Value(old)}, {"Name", "Old"}});
  // With an empty mode the posted id is not used for a removal: the old task and the two new ones
  // make three.
  Answer a = Call(b, "task/save", TaskBody("", old.Hex()));
  EXPECT_TRUE(a.json.IsMap() && a.json.AsM().Get("success").Bool()) << a.body;
  EXPECT_EQ(AppRows("Task").size(), 3u);

  ClearAudit();
  // The second cell has no SCCategory. Nothing of the first, complete cell is stored either, and
  // the old task survives even though the mode is "edit", so the cells have to be checked before
  // the first write.
  Answer bad = Call(b, "task/save", TaskBody("edit", old.Hex(),
                                             R"("Map": [{"LifeCycle": "LC1", "BusinessDriver": "BD1", "SCCategory": "SC1"},
                                                        {"LifeCycle": "LC1", "BusinessDriver": "BD1"}])"));
  EXPECT_TRUE(IsFailure(bad)) << bad.body;
  EXPECT_EQ(AppRows("Task").size(), 3u);
  EXPECT_TRUE(AclRows("acl_log").empty());

  // Lists past what the page can make are refused whole: nothing stored, nothing audited.
  std::string cells = R"("Map": [)", places;
  // Writes 1001 cells and 1001 countries, one more than the limit of 1000 named in the messages.
  // The comma goes before each entry except the first, which keeps the JSON valid so that only the
  // length can be refused.
  for (int i = 0; i < 1001; ++i) {
    cells += std::string(i ? "," : "") + R"({"LifeCycle": "LC1", "BusinessDriver": "BD1", "SCCategory": "SC1"})";
    places += std::string(i ? "," : "") + "\"PE\"";
  }
  cells += "]";
  // The Region and Country cases use a single valid cell, so the message cannot come from the Map.
  const std::string oneCell = R"("Map": [{"LifeCycle": "LC1", "BusinessDriver": "BD1", "SCCategory": "SC1"}])";
  const std::pair<std::string, std::string> tooLong[] = {
      {TaskBody("", "", cells), "The list \"Map\" holds more than 1000 items"},
      {R"({"Mode": "", "Name": "Plan", "Region": [)" + places + "], " + oneCell + "}",
       "The list \"Region\" holds more than 1000 items"},
      {R"({"Mode": "", "Name": "Plan", "Country": [)" + places + "], " + oneCell + "}",
       "The list \"Country\" holds more than 1000 items"},
  };
  for (const auto& [body, message] : tooLong) {
    Answer refused = Call(b, "task/save", body);
    EXPECT_TRUE(IsFailure(refused)) << refused.body.substr(0, 300);
    EXPECT_EQ(refused.json.AsM().GetString("Message"), message);
  }
  // Still the old task and the two of the first save, and the log cleared above is still empty: a
  // body that is too long leaves no trace of its valid part.
  EXPECT_EQ(AppRows("Task").size(), 3u);
  EXPECT_TRUE(AclRows("acl_log").empty());
}

TEST_F(MastersTest, AMoveStoresThePostedTaskUnderANewIdAndAFailedMoveKeepsTheOld) {
  Browser b = Login("mae");
  const toolkit::ObjectId old = toolkit::ObjectId::New();
  // Seeded with the small-letter keys that the move writes, so the checks of name and owner below
  // compare the same fields before and after.
  Insert("Task", M{{"_id", Value(old)}, {"name", "Old"}, {"owner", "Gone"}});
  const std::string moved = R"({"Id": ")" + old.Hex() +
                            R"(", "Name": "Moved", "LifeCycleId": "LC9", "BusinessDriverId": "BD6", "SCCategory": "SC2",
                               "TaskType": "KeyEnablers", "InitiativeType": "ITO"})";
  Answer failed;
  {
    // Every save of a task fails here. The old task must still be there afterwards, so its removal
    // may not take effect before the new one is stored.
    failing_store::FailOperations failing(failing_store::FailEvery("SAVE", "Task"));
    Capture out(1);
    failed = Call(b, "task/moveupdate", moved);
    out.Stop();
  }
  EXPECT_TRUE(IsFailure(failed)) << failed.body;
  auto kept = AppRows("Task");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].GetString("name"), "Old");

  Answer a = Call(b, "task/moveupdate", moved);
  // This route has its own form of success, {"Res":"OK"}, neither the empty text of the masters
  // nor the success flag of the task save.
  EXPECT_EQ(toolkit::Jsonify(a.json), R"({"Res":"OK"})");
  auto tasks = AppRows("Task");
  ASSERT_EQ(tasks.size(), 1u);
  EXPECT_NE(toolkit::Jsonify(tasks[0].Get("_id")), toolkit::Jsonify(Value(old)));
  EXPECT_EQ(tasks[0].GetString("name"), "Moved");
  // The owner was not posted, and it is not taken over from the old record: the move builds the
  // new task from the request alone. A caller has to send every field it wants to keep.
  EXPECT_EQ(tasks[0].GetString("owner"), "") << "nothing of the old record is kept";
  EXPECT_EQ(tasks[0].GetString("tasktype"), "KeyEnablers") << "stored as posted";
  EXPECT_EQ(tasks[0].GetString("lifecycleid"), "LC9");
  // This key keeps its capital letters in the store, while the name, the task type and the life
  // cycle id are stored under small-letter keys.
  EXPECT_EQ(tasks[0].GetString("InitiativeType"), "ITO");
}

// Tells two wrong ids apart: a well-formed one that no task has is answered without a failure, a
// malformed one is refused. The stored task stays in both cases.
TEST_F(MastersTest, ARemovalTakesAWellFormedIdOnly) {
  Browser b = Login("mae");
  Insert("Task", M{{"_id", Value(toolkit::ObjectId::New())}, {"Name", "Stays"}});
  Answer unknown = Call(b, "task/remove", R"({"Id": ")" + toolkit::ObjectId::New().Hex() + R"("})");
  EXPECT_FALSE(IsFailure(unknown)) << unknown.body;
  // An object id is written as 24 hexadecimal digits, so five digits cannot be one.
  Answer bad = Call(b, "task/remove", R"({"Id": "12345"})");
  EXPECT_TRUE(IsFailure(bad)) << bad.body;
  EXPECT_EQ(AppRows("Task").size(), 1u);
}

// ---- rights ----

TEST_F(MastersTest, AUserWithoutTheRightIsRefusedOnEveryWriteAndNothingChanges) {
  // One id serves for the life cycle, the driver and the region, which lie in different tables, so
  // a single body fits their three removal routes.
  const toolkit::ObjectId lc = toolkit::ObjectId::New(), task = toolkit::ObjectId::New();
  Insert("MasterLifeCycle", M{{"_id", Value(lc)}, {"Id", "LC"}, {"Name", "Stays"}});
  Insert("MasterBusinessDriver", M{{"_id", Value(lc)}, {"Id", "BD"}, {"Name", "Stays"}});
  Insert("Task", M{{"_id", Value(task)}, {"name", "Stays"}});
  Insert("SharedAgenda", M{{"_id", Value(toolkit::ObjectId::New())}, {"name", "Stays"}});
  Insert("BusinessDriverL1", M{{"_id", 7}, {"idx", "SC7"}, {"name", "Stays"}});
  Insert("Region", M{{"_id", Value(lc)}, {"Country", "Stays"}, {"CountryCode", "ST"}});
  Insert("MasterSegment", M{{"_id", "S1"}, {"name", "Stays"}, {"color", "#ffffff"}});
  ClearAudit();
  // The log is cleared before this login, so the empty log checked at the end covers the login as
  // well as the refused requests. The account holds none of the rights given to RB_MASTERS in
  // SetUp.
  Browser b = Login("ann");
  const std::string id = R"({"Id": ")" + lc.Hex() + R"("})";
  // Where a route both creates and changes, it is called in both forms, so the gate is tested on
  // each path. The changes and removals point at the rows stored above, which would show a write
  // that slipped through. A new write route belongs in this list.
  const std::pair<std::string, std::string> writes[] = {
      {"m/savelivecircle", R"({"Id": "", "LifeCycleId": "N", "Name": "New"})"},
      {"m/savelivecircle", R"({"Id": ")" + lc.Hex() + R"(", "LifeCycleId": "N", "Name": "New"})"},
      {"m/deletelivecircle", id},
      {"m/savebusinessdriver", R"({"Id": "", "BusinessDriverId": "N", "Name": "New"})"},
      {"m/deletebusinessdriver", id},
      {"sharedagenda/save", R"({"SharedAgendaList": []})"},
      {"task/save", TaskBody("", "")},
      {"task/moveupdate", R"({"Id": ")" + task.Hex() + R"(", "Name": "Moved"})"},
      {"task/remove", R"({"Id": ")" + task.Hex() + R"("})"},
      {"m/savescorecard", R"({"Name": "New"})"},
      {"m/savescorecard", R"({"Id": 7, "Name": "New"})"},
      {"m/deletescorecard", R"({"Id": 7})"},
      {"m/saveregion", R"({"Country": "New", "CountryCode": "NW", "Region": "R", "Major_Region": "M"})"},
      {"m/saveregion", R"({"Id": ")" + lc.Hex() + R"(", "Country": "New", "CountryCode": "NW", "Region": "R", "Major_Region": "M"})"},
      {"m/deleteregion", id},
      {"m/savesegment", R"({"Name": "New", "Color": "#000000"})"},
      {"m/savesegment", R"({"Id": "S1", "Name": "New", "Color": "#000000"})"},
      {"m/deletesegment", R"({"Id": "S1"})"},
  };
  // The message is compared whole and not just IsError: a refusal for another reason, such as a
  // missing field, would not prove the gate.
  for (const auto& [route, body] : writes) {
    Answer a = Call(b, route, body);
    EXPECT_EQ(Message(a), "Access denied") << route << ": " << a.body;
  }
  EXPECT_EQ(AppRows("MasterLifeCycle")[0].GetString("Name"), "Stays");
  EXPECT_EQ(AppRows("MasterBusinessDriver").size(), 1u);
  EXPECT_EQ(AppRows("Task").size(), 1u);
  EXPECT_EQ(AppRows("Task")[0].GetString("name"), "Stays");
  EXPECT_EQ(AppRows("SharedAgenda").size(), 1u);
  ASSERT_EQ(AppRows("BusinessDriverL1").size(), 1u);
  EXPECT_EQ(AppRows("BusinessDriverL1")[0].GetString("name"), "Stays");
  ASSERT_EQ(AppRows("Region").size(), 1u);
  EXPECT_EQ(AppRows("Region")[0].GetString("Country"), "Stays");
  ASSERT_EQ(AppRows("MasterSegment").size(), 1u);
  EXPECT_EQ(AppRows("MasterSegment")[0].GetString("name"), "Stays");
  // A refused write leaves no audit record, so the log holds changes that took place and not
  // attempts.
  EXPECT_TRUE(AclRows("acl_log").empty());
}

// ---- scorecard categories ----

// A new category is numbered after the stored ones with an unused code; a change keeps its key metrics;
// a category holding key metrics is not removed; the list follows the positions.
TEST_F(MastersTest, ScorecardCategoriesAreNumberedChangedAndRemovedOnlyWithoutKeyMetrics) {
  Browser b = Login("mae");
  // The number and the code are out of step on purpose: _id 2 carries SC3. The next free number,
  // 3, thus leads to a code that is already taken. The one key metric matters for the change and
  // the removal below.
  Insert("BusinessDriverL1", M{{"_id", 2}, {"idx", "SC3"}, {"name", "Clients"}, {"seq", int64_t{5}},
                               {"businessmetric", Value(toolkit::List{Value(M{{"id", "BM1"}, {"DataPoint", "Deposits"}})})}});
  ClearAudit();
  // A name made of spaces counts as empty, since names are trimmed before the check.
  Answer blank = Call(b, "m/savescorecard", R"({"Name": "  ", "Description": "x"})");
  EXPECT_EQ(Message(blank), "Enter a name: nothing was saved.") << blank.body;
  EXPECT_EQ(Message(Call(b, "m/savescorecard", R"({"Name": 4})")), "The field \"Name\" must be a text");
  // Here an "Id" of 0 asks for a new category; the ids are numbers and not object ids. The name is
  // stored without its outer spaces.
  Answer made = Call(b, "m/savescorecard", R"({"Id": 0, "Name": " Digital ", "Description": "Online banking", "Seq": 1})");
  EXPECT_TRUE(IsEmptyText(made)) << made.body;
  // Number 3 follows the stored 2; its code SC3 is taken, so the new one is number 4, SC4.
  auto rows = AppRows("BusinessDriverL1");
  ASSERT_EQ(rows.size(), 2u);
  // Points into rows, which is assigned again further down; the pointer must not be used after
  // that, so the later check looks its row up anew.
  const M* digital = rows[0].GetString("name") == "Digital" ? &rows[0] : &rows[1];
  EXPECT_EQ(digital->GetInt("_id"), 4);
  EXPECT_EQ(digital->GetString("idx"), "SC4");
  EXPECT_EQ(digital->GetString("description"), "Online banking");
  // The record holds the code and the name; the description and the position were posted too but
  // are not audited.
  EXPECT_EQ(Changes(Audit("Create Business Driver L1")), "Idx=>SC4;Name=>Digital;");

  Answer listed = Call(b, "m/getscorecardlist", "{}");
  ASSERT_FALSE(IsFailure(listed)) << listed.body;
  const auto& items = listed.json.AsM().Get("Data").Items();
  // Digital with position 1 comes before Clients with position 5, although its number 4 is the
  // higher one.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].AsM().GetString("Name"), "Digital");
  EXPECT_EQ(items[1].AsM().GetString("Idx"), "SC3");

  // The request carries neither the code nor the key metrics. Both must survive the change, as the
  // checks of idx and businessmetric show.
  EXPECT_TRUE(IsEmptyText(Call(b, "m/savescorecard", R"({"Id": 2, "Name": "Client growth", "Description": "", "Seq": 9})")));
  rows = AppRows("BusinessDriverL1");
  const M* clients = rows[0].GetInt("_id") == 2 ? &rows[0] : &rows[1];
  EXPECT_EQ(clients->GetString("name"), "Client growth");
  EXPECT_EQ(clients->GetInt("seq"), 9);
  EXPECT_EQ(clients->GetString("idx"), "SC3");
  EXPECT_EQ(clients->Get("businessmetric").Items().size(), 1u) << "the key metrics stay";
  EXPECT_EQ(Message(Call(b, "m/savescorecard", R"({"Id": 99, "Name": "None"})")), "No scorecard category has the id 99: nothing was saved.");

  // The refusal names the category by its changed name and counts its metrics. Removing it would
  // take the metrics along, as they are stored inside the category.
  Answer held = Call(b, "m/deletescorecard", R"({"Id": 2})");
  EXPECT_EQ(Message(held), "The category \u201cClient growth\u201d holds 1 key metric: remove them on the scorecard first. Nothing was removed.");
  EXPECT_EQ(AppRows("BusinessDriverL1").size(), 2u);
  EXPECT_TRUE(IsEmptyText(Call(b, "m/deletescorecard", R"({"Id": 4})")));
  EXPECT_TRUE(IsEmptyText(Call(b, "m/deletescorecard", R"({"Id": 4})"))) << "a removal of an id none has";
  ASSERT_EQ(AppRows("BusinessDriverL1").size(), 1u);
  // Three removals were asked for, but one record is expected: neither the refused one nor the
  // repeated one is audited. The life cycle route differs here, for it records the removal of an
  // unknown id too.
  EXPECT_EQ(Changes(Audit("Delete Business Driver L1")), "Idx=SC4>;");
}

// ---- countries and regions ----

// An uploaded workbook row of one value, as the reading route answers it.
M CountryUploadRow(const std::string& metric, const std::string& country) {
  M row{{"UploadType", "replace"}, {"Metric", Value(metric)}, {"Country", Value(country)}, {"Scenario", "actuals"},
        {"Year", "2026"}, {"Fx", "constant"}, {"ReportingMonth", "Mar"}};
  // The value is given as a text, like the other fields of the row, and January is the only month
  // that has one.
  row.Set("Jan", Value(std::string("5")));
  return row;
}

// Builds the body of a region save with ASIA as its major region. Further members go into more,
// which must begin with its own comma, for example , "Latitude": 91 after the last fixed member.
std::string CountryBody(const std::string& id, const std::string& country, const std::string& code,
                        const std::string& region, const std::string& more = "") {
  return R"({"Id": ")" + id + R"(", "Country": ")" + country + R"(", "CountryCode": ")" + code + R"(", "Region": ")" +
         region + R"(", "Major_Region": "ASIA")" + more + "}";
}

// A country made on the master is the one the country and region lists answer and the metric upload
// rolls up; its code and name are its own; while records use it, it keeps its code and name and stays.
TEST_F(MastersTest, ACountryIsMadeListedUsedByTheUploadAndKeptWhileRecordsUseIt) {
  // The upload route called below needs this access on top of those from SetUp. It is granted
  // before the login.
  AddRights("RB_MASTERS", "RBMETRICUPLOAD", "", AllFlags(), M(), M());
  Browser b = Login("mae");
  const toolkit::ObjectId sg = toolkit::ObjectId::New();
  // "Flag" is a key that the region form does not post. It is stored to show at the end that a
  // change keeps what it does not know.
  Insert("Region", M{{"_id", Value(sg)}, {"Major_Region", "ASIA"}, {"Region", "ASEAN"}, {"Country", "Singapore"},
                     {"CountryCode", "SG"}, {"Idx", 4}, {"Flag", "kept"}});
  ClearAudit();

  // Pairs of a body and its message; an empty message means that any failure will do. "sg" and
  // "singapore" are refused although the master holds "SG" and "Singapore": both comparisons
  // ignore letter case, and the code is quoted in capitals.
  const std::pair<std::string, std::string> refusals[] = {
      {R"({"Country": 4, "CountryCode": "TH", "Region": "ASEAN", "Major_Region": "ASIA"})", "The field \"Country\" must be a text"},
      {R"({"Country": "Thailand", "Region": "ASEAN", "Major_Region": "ASIA"})", "The field \"CountryCode\" is missing"},
      {CountryBody("", "Thailand", "TH", "ASEAN", R"(, "IsTop": "yes")"), "The field \"IsTop\" must be true or false"},
      {CountryBody("", " ", "TH", "ASEAN"), "Enter the country's name: nothing was saved."},
      {CountryBody("", "Thailand", "TH", ""), "Enter the region: nothing was saved."},
      {CountryBody("", "Thailand", "TH", "ASEAN", R"(, "Latitude": 91)"), "The latitude must lie between -90 and 90: nothing was saved."},
      {CountryBody("", "Thailand", "sg", "ASEAN"), "The country code \u201cSG\u201d is already given to \u201cSingapore\u201d: nothing was saved."},
      {CountryBody("", "singapore", "TH", "ASEAN"), "\u201csingapore\u201d is already in the region master (code SG): nothing was saved."},
      {CountryBody(toolkit::ObjectId::New().Hex(), "Thailand", "TH", "ASEAN"), ""},
  };
  for (const auto& [body, message] : refusals) {
    Answer a = Call(b, "m/saveregion", body);
    EXPECT_TRUE(IsFailure(a)) << body << ": " << a.body;
    if (!message.empty()) { EXPECT_EQ(Message(a), message) << body; }
  }
  // None of the refusals added a row or an audit record; Singapore is still alone.
  EXPECT_EQ(AppRows("Region").size(), 1u);
  EXPECT_TRUE(AclRows("acl_log").empty());

  // The name and the code are trimmed and the code is set in capitals, " th " becoming "TH". The
  // audit names four fields; the coordinates are stored but not recorded.
  Answer made = Call(b, "m/saveregion", CountryBody("", " Thailand ", " th ", "ASEAN", R"(, "Latitude": 15.87, "Longitude": 100.99)"));
  ASSERT_TRUE(IsEmptyText(made)) << made.body;
  EXPECT_EQ(Changes(Audit("Create Region")), "Country=>Thailand;CountryCode=>TH;Region=>ASEAN;Major_Region=>ASIA;");
  auto rows = AppRows("Region");
  ASSERT_EQ(rows.size(), 2u);
  const M th = rows[0].GetString("CountryCode") == "TH" ? rows[0] : rows[1];
  EXPECT_EQ(th.GetString("Country"), "Thailand");
  EXPECT_EQ(th.GetInt("Idx"), 5) << "after the stored positions";
  EXPECT_DOUBLE_EQ(th.GetFloat64("Latitude"), 15.87);
  const std::string thId = th.Get("_id").AsObjectId().Hex();

  // The lists the other pages read answer it.
  Answer master = Call(b, "m/getregionlist", "{}");
  ASSERT_FALSE(IsFailure(master)) << master.body;
  // The list follows Idx: Singapore has 4 and Thailand 5, so Thailand is the second entry.
  ASSERT_EQ(master.json.AsM().Get("Data").Items().size(), 2u);
  EXPECT_EQ(master.json.AsM().Get("Data").Items()[1].AsM().GetString("CountryCode"), "TH");
  Answer regions = Call(b, "masterregion/getdata", "{}");
  EXPECT_NE(regions.body.find(R"("Country":"Thailand")"), std::string::npos) << regions.body;
  Answer countries = Call(b, "mastercountry/getdata", "{}");
  EXPECT_NE(countries.body.find(R"({"_id":"Thailand","code":"TH"})"), std::string::npos) << countries.body;

  // The upload's rows of the new country are staged under its region and major region.
  const M upload{{"Data", Value(toolkit::List{Value(CountryUploadRow("BMTH", "TH"))})}, {"Metrics", Value(toolkit::List{Value("BMTH")})},
                 {"Countries", Value(toolkit::List{Value("TH")})}, {"Years", Value(toolkit::List{Value("2026")})},
                 {"FXs", Value(toolkit::List{Value("constant")})}, {"Region", Value(toolkit::List())}};
  // The uploaded row carries just the code TH. The country's name, region and major region found
  // in the staged rows below must therefore have been read from the master.
  Answer staged = Call(b, "metricupload/processuploadedmetricdata", upload.ToBytes());
  ASSERT_FALSE(IsFailure(staged)) << staged.body;
  bool found = false;
  for (const M& r : AppRows("BusinessMetricsDataTemp"))
    if (r.GetString("countrycode") == "TH") {
      found = true;
      EXPECT_EQ(r.GetString("country"), "Thailand");
      EXPECT_EQ(r.GetString("region"), "ASEAN");
      EXPECT_EQ(r.GetString("majorregion"), "ASIA");
    }
  EXPECT_TRUE(found) << staged.body;

  // Used: its region changes, its code neither changes nor is it removed.
  ClearAudit();
  // The coordinates and the position are posted again with their stored values, so the region is
  // the one field that differs and gives the single record expected.
  EXPECT_TRUE(IsEmptyText(Call(b, "m/saveregion", CountryBody(thId, "Thailand", "TH", "Indochina", R"(, "Latitude": 15.87, "Longitude": 100.99, "Idx": 5)"))));
  EXPECT_EQ(Changes(Audit("Update Region")), "Region=ASEAN>Indochina;");
  // The count is read from the store and not assumed, since one uploaded row may be staged as more
  // than one. The wording follows it: 1 gives "1 staged metric value", 3 gives "3 staged metric
  // values".
  const int64_t stagedCount = static_cast<int64_t>(AppRows("BusinessMetricsDataTemp").size());
  const std::string used = std::to_string(stagedCount) + (stagedCount == 1 ? " staged metric value" : " staged metric values");
  EXPECT_EQ(Message(Call(b, "m/saveregion", CountryBody(thId, "Thailand", "TT", "Indochina"))),
            "\u201cThailand\u201d keeps its code TH while records carry it (" + used + "): nothing was saved.");
  EXPECT_EQ(Message(Call(b, "m/deleteregion", R"({"Id": ")" + thId + R"("})")),
            "\u201cThailand\u201d (TH) is used by " + used + ": nothing was removed.");
  // The staged values are cleared so that the next messages count only the two other uses, an
  // initiative and a rollout wave.
  Clear("BusinessMetricsDataTemp");
  // Initiatives refer to countries by name, in a list, whereas waves carry the code. That decides
  // which change is blocked by which record.
  Insert("Initiative", M{{"_id", Value(toolkit::ObjectId::New())}, {"Country", Value(toolkit::List{Value("Kenya"), Value("Thailand")})}});
  Insert("MasterWave", M{{"_id", "W1"}, {"CountryCode", "TH"}});
  // The code stays TH and the name changes, so the refusal counts the initiative and leaves out
  // the wave. The removal below concerns both and lists both.
  EXPECT_EQ(Message(Call(b, "m/saveregion", CountryBody(thId, "Siam", "TH", "Indochina"))),
            "\u201cThailand\u201d keeps its name while records list it (1 initiative): nothing was saved.");
  EXPECT_EQ(Message(Call(b, "m/deleteregion", R"({"Id": ")" + thId + R"("})")),
            "\u201cThailand\u201d (TH) is used by 1 rollout wave and 1 initiative: nothing was removed.");
  EXPECT_EQ(AppRows("Region").size(), 2u);

  // A stored code in small letters stays as the records carry it when only its letter case is posted otherwise.
  const toolkit::ObjectId ke = toolkit::ObjectId::New();
  // The code is stored in small letters and a metric value uses it. Posting "KE" must not count as
  // a new code: it would either be refused or part the master from the value that still says "ke".
  Insert("Region", M{{"_id", Value(ke)}, {"Major_Region", "AME"}, {"Region", "Africa"}, {"Country", "Kenya"}, {"CountryCode", "ke"}});
  Insert("BusinessMetricsData", M{{"_id", Value(toolkit::ObjectId::New())}, {"countrycode", "ke"}});
  EXPECT_TRUE(IsEmptyText(Call(b, "m/saveregion", CountryBody(ke.Hex(), "Kenya", "KE", "East Africa"))));
  for (const M& r : AppRows("Region"))
    if (r.Get("_id").AsObjectId() == ke) {
      EXPECT_EQ(r.GetString("CountryCode"), "ke");
      EXPECT_EQ(r.GetString("Region"), "East Africa");
    }
  // Kenya and its metric value are taken out again, so that the last count of this test is about
  // Singapore alone.
  Clear("BusinessMetricsData");
  RemoveRegion(ke);

  // Unused: renamed and recoded, the keys other writers added kept; then removed.
  Clear("Initiative");
  Clear("MasterWave");
  // With its uses cleared, a country may change name and code in one save. Singapore was never
  // used by a record here, and Idx is posted as the stored 4.
  EXPECT_TRUE(IsEmptyText(Call(b, "m/saveregion", CountryBody(sg.Hex(), "Singapura", "SGP", "ASEAN", R"(, "IsTop": true, "Idx": 4)"))));
  M singapura;
  for (const M& r : AppRows("Region"))
    if (r.Get("_id").AsObjectId() == sg) singapura = r;
  // Stops the test if no row has the id any more, which would mean that the change had replaced
  // the record instead of keeping its _id.
  ASSERT_FALSE(singapura.IsNil());
  EXPECT_EQ(singapura.GetString("CountryCode"), "SGP");
  EXPECT_TRUE(singapura.Get("IsTop").Bool());
  EXPECT_EQ(singapura.GetString("Flag"), "kept");
  ClearAudit();
  EXPECT_TRUE(IsEmptyText(Call(b, "m/deleteregion", R"({"Id": ")" + thId + R"("})")));
  EXPECT_TRUE(IsEmptyText(Call(b, "m/deleteregion", R"({"Id": ")" + thId + R"("})"))) << "a removal of an id none has";
  // Two removals of the same id were answered as successes, but only the first one found a row and
  // was recorded.
  EXPECT_EQ(Changes(Audit("Delete Region")), "CountryCode=TH>;");
  EXPECT_EQ(AppRows("Region").size(), 1u);
}

// ---- tracker segments ----

// A segment made on the master is the one the execution tracker lists; its name is its own, and one
// that tracker rows name stays.
TEST_F(MastersTest, ATrackerSegmentIsMadeListedByTheTrackerAndKeptWhileRowsNameIt) {
  // The tracker page has an access of its own, needed for the call of getdatatracker below.
  AddRights("RB_MASTERS", "RBEXECUTIONTRACKER", "", AllFlags(), M(), M());
  Browser b = Login("mae");
  ClearAudit();
  EXPECT_EQ(Message(Call(b, "m/savesegment", R"({"Name": "Retail", "Color": "blue"})")),
            "Choose a colour as # and six hexadecimal digits: nothing was saved.");
  EXPECT_EQ(Message(Call(b, "m/savesegment", R"({"Name": "Retail"})")), "The field \"Color\" is missing");
  EXPECT_EQ(Message(Call(b, "m/savesegment", R"({"Name": " ", "Color": "#000000"})")), "Enter a name: nothing was saved.");
  EXPECT_TRUE(AppRows("MasterSegment").empty());

  // The name is stored trimmed and the colour in small letters: "#AABBCC" becomes "#aabbcc", in
  // the row and in the audit record.
  ASSERT_TRUE(IsEmptyText(Call(b, "m/savesegment", R"({"Id": "", "Name": " Retail ", "Color": "#AABBCC"})")));
  auto rows = AppRows("MasterSegment");
  ASSERT_EQ(rows.size(), 1u);
  // The _id of a segment is a text of 24 characters and not an object id, so it is read with
  // GetString and used in requests as it is.
  const std::string id = rows[0].GetString("_id");
  EXPECT_EQ(id.size(), 24u);
  EXPECT_EQ(rows[0].GetString("name"), "Retail");
  EXPECT_EQ(rows[0].GetString("color"), "#aabbcc");
  EXPECT_EQ(Changes(Audit("Create Segment")), "Name=>Retail;Color=>#aabbcc;");
  // Names are compared without regard to letter case; the message quotes the stored spelling
  // "Retail", not the posted one.
  EXPECT_EQ(Message(Call(b, "m/savesegment", R"({"Name": "RETAIL", "Color": "#000000"})")),
            "A segment is already named \u201cRetail\u201d: nothing was saved.");
  // Any text is accepted as an id and simply looked up, so "nope" is reported as unknown and not
  // as malformed.
  EXPECT_EQ(Message(Call(b, "m/savesegment", R"({"Id": "nope", "Name": "X", "Color": "#000000"})")),
            "No segment has the id nope: nothing was saved.");

  // A tracker row points to its segment by id, so the segment can be renamed while rows use it,
  // but not removed.
  Insert("Trackers", M{{"_id", "T1"}, {"segmentid", Value(id)}, {"deliverable", "Cards"}});
  Answer tracker = Post(b, "/rud-ev/dashboard/getdatatracker", "{}");
  ASSERT_FALSE(IsFailure(tracker)) << tracker.body;
  const auto& segments = tracker.json.AsM().Get("Data").AsM().Get("segments").Items();
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].AsM().GetString("Name"), "Retail");

  ClearAudit();
  EXPECT_TRUE(IsEmptyText(Call(b, "m/savesegment", R"({"Id": ")" + id + R"(", "Name": "Retail banking", "Color": "#aabbcc"})")));
  // The colour was posted unchanged and gives no record; only the new name does.
  EXPECT_EQ(Changes(Audit("Update Segment")), "Name=Retail>Retail banking;");
  EXPECT_EQ(Message(Call(b, "m/deletesegment", R"({"Id": ")" + id + R"("})")),
            "The segment \u201cRetail banking\u201d is named by 1 tracker row of the execution tracker: nothing was removed.");
  Clear("Trackers");
  EXPECT_TRUE(IsEmptyText(Call(b, "m/deletesegment", R"({"Id": ")" + id + R"("})")));
  EXPECT_TRUE(AppRows("MasterSegment").empty());
  // One record for two requests: the removal refused because of the tracker row left none. Its old
  // value is the name after the change.
  EXPECT_EQ(Changes(Audit("Delete Segment")), "Name=Retail banking>;");
}

// ---- status bounds ----

// The bounds of a key metric are written into its definition under the four flat keys (its other keys
// and the category's other metrics kept), listed back, refused when they contradict each other, and
// removed; every change has its audit record.
TEST_F(MastersTest, AKeyMetricsStatusBoundsAreSavedIntoItsDefinitionListedAndRemoved) {
  Browser b = Login("mae");
  // BM1 already has a cond with a foreign key, "Note", and BM2 has no cond, so the test can show
  // that the save adds to the first and leaves the second alone.
  Insert("BusinessDriverL1",
         M{{"_id", 2}, {"idx", "SC2"}, {"name", "Clients"}, {"seq", int64_t{1}},
           {"businessmetric", Value(toolkit::List{Value(M{{"id", "BM1"}, {"DataPoint", "Deposits"}, {"type", "period"},
                                                          {"valuetype", int64_t{1}}, {"cond", Value(M{{"Note", "kept"}})}}),
                                                  Value(M{{"id", "BM2"}, {"DataPoint", "Loans"}, {"type", "specific"}})})}});
  ClearAudit();
  // The refusals cover a wrong type, a missing bound, an amber band turned round (low 0.1 above
  // high -0.1), a red bound above the green one (0.05 above -1), and an unknown category and
  // metric. The last two use zeros throughout, which are valid bounds, so that only the ids can be
  // at fault.
  const std::pair<std::string, std::string> refusals[] = {
      {R"({"CategoryId": 2, "MetricId": "BM1", "Green": "high", "Red": 0, "AmberHigh": 0, "AmberLow": 0})",
       "The field \"Green\" must be a number"},
      {R"({"CategoryId": 2, "MetricId": "BM1", "Green": 0.05, "Red": -1, "AmberHigh": 0.05})", "The field \"AmberLow\" is missing"},
      {R"({"CategoryId": 2, "MetricId": "BM1", "Green": 0.05, "Red": -1, "AmberHigh": -0.1, "AmberLow": 0.1})",
       "The amber band's lower bound lies above its upper bound: nothing was saved."},
      {R"({"CategoryId": 2, "MetricId": "BM1", "Green": -1, "Red": 0.05, "AmberHigh": 0, "AmberLow": 0})",
       "The red bound lies above the green bound: nothing was saved."},
      {R"({"CategoryId": 9, "MetricId": "BM1", "Green": 0, "Red": 0, "AmberHigh": 0, "AmberLow": 0})",
       "No scorecard category has the id 9: nothing was changed."},
      {R"({"CategoryId": 2, "MetricId": "BM7", "Green": 0, "Red": 0, "AmberHigh": 0, "AmberLow": 0})",
       "The category \u201cClients\u201d holds no key metric BM7: nothing was changed."},
  };
  for (const auto& [body, message] : refusals) EXPECT_EQ(Message(Call(b, "m/savestatusbounds", body)), message) << body;
  EXPECT_TRUE(AclRows("acl_log").empty());

  // Green goes to "Green.gte", Red to "Red.gt", AmberHigh to "Amber.gte" and AmberLow to
  // "Amber.lte". AmberHigh has a tenth decimal, which the save rounds away: 0.0500000004 is stored
  // as 0.05.
  Answer saved = Call(b, "m/savestatusbounds",
                      R"({"CategoryId": 2, "MetricId": "BM1", "Green": 0.05, "Red": -1, "AmberHigh": 0.0500000004, "AmberLow": -0.05})");
  ASSERT_TRUE(IsEmptyText(saved)) << saved.body;
  auto rows = AppRows("BusinessDriverL1");
  ASSERT_EQ(rows.size(), 1u);
  const auto& metrics = rows[0].Get("businessmetric").Items();
  ASSERT_EQ(metrics.size(), 2u);
  // The dots belong to the key names: the four bounds lie side by side in cond, next to "Note",
  // and not in nested maps.
  const M cond = metrics[0].AsM().Get("cond").AsM();
  EXPECT_DOUBLE_EQ(cond.GetFloat64("Green.gte"), 0.05);
  EXPECT_DOUBLE_EQ(cond.GetFloat64("Red.gt"), -1);
  EXPECT_EQ(toolkit::Jsonify(cond.Get("Amber.gte")), "0.05") << "stored rounded to six decimals";
  EXPECT_DOUBLE_EQ(cond.GetFloat64("Amber.lte"), -0.05);
  EXPECT_EQ(cond.GetString("Note"), "kept");
  EXPECT_EQ(metrics[0].AsM().GetString("DataPoint"), "Deposits");
  // Either form is accepted for BM2, no cond or an empty one; what counts is that it received no
  // bounds.
  EXPECT_TRUE(metrics[1].AsM().Get("cond").IsNil() || metrics[1].AsM().Get("cond").AsM().Entries().empty());
  // One record for each bound, with the metric's id before the key, in the order green, red, upper
  // amber, lower amber.
  EXPECT_EQ(Changes(Audit("Update Status Bounds")),
            "BM1 Green.gte=>0.05;BM1 Red.gt=>-1;BM1 Amber.gte=>0.05;BM1 Amber.lte=>-0.05;");

  Answer listed = Call(b, "m/getstatusboundslist", "{}");
  ASSERT_FALSE(IsFailure(listed)) << listed.body;
  const auto& items = listed.json.AsM().Get("Data").Items();
  // Metrics without bounds are listed too, marked by HasBounds, so BM2 appears although nothing
  // was saved for it.
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].AsM().GetString("Metric"), "Deposits");
  EXPECT_TRUE(items[0].AsM().Get("HasBounds").Bool());
  EXPECT_DOUBLE_EQ(items[0].AsM().GetFloat64("AmberLow"), -0.05);
  EXPECT_EQ(items[1].AsM().GetString("Type"), "specific");
  EXPECT_FALSE(items[1].AsM().Get("HasBounds").Bool());

  ClearAudit();
  // Of the four bounds only Green differs from the stored one, 0.1 against 0.05, so one record is
  // written and not four.
  EXPECT_TRUE(IsEmptyText(Call(b, "m/savestatusbounds",
                               R"({"CategoryId": 2, "MetricId": "BM1", "Green": 0.1, "Red": -1, "AmberHigh": 0.05, "AmberLow": -0.05})")));
  EXPECT_EQ(Changes(Audit("Update Status Bounds")), "BM1 Green.gte=0.05>0.1;");
  ClearAudit();
  EXPECT_TRUE(IsEmptyText(Call(b, "m/deletestatusbounds", R"({"CategoryId": 2, "MetricId": "BM1"})")));
  // Taken by value, because the rows that AppRows answers are a temporary that ends with this
  // statement.
  const M after = AppRows("BusinessDriverL1")[0].Get("businessmetric").Items()[0].AsM().Get("cond").AsM();
  EXPECT_FALSE(after.Find("Green.gte"));
  EXPECT_EQ(after.GetString("Note"), "kept");
  // A removal writes a single record for the metric, whose old value joins the four bounds, each
  // closed by a semicolon, with Green at the 0.1 saved last. Changes then adds ">" and its own
  // ";", hence the ">;" at the end.
  EXPECT_EQ(Changes(Audit("Delete Status Bounds")), "BM1=Green.gte=0.1;Red.gt=-1;Amber.gte=0.05;Amber.lte=-0.05;>;");
  // After the first removal cond still exists with its Note but has no bounds. Asking again is
  // answered as a success, like the repeated removals of categories and countries.
  EXPECT_TRUE(IsEmptyText(Call(b, "m/deletestatusbounds", R"({"CategoryId": 2, "MetricId": "BM1"})"))) << "none left to remove";
}

}  // namespace
}  // namespace rudev_controllers_test
