// The execution tracker over HTTP against the embedded store: the three lists (never null, a life cycle's
// missing sub life cycles as null), the save of a row (replaced whole, keys in any letter case, a new id
// for a row without one) and the rights gate.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "failing_store/failing_store.h"
#include "rudev_dashboard/dashboard_seed.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace rudev_dashboard_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// "dtracker" reads and updates the tracker; "dtreader" only reads it; "dglobal" holds nothing on it.
class TrackerTest : public DashboardTest {
 protected:
  // The function-local flag keeps the two accounts from being added a second time when the suite
  // is set up again in the same process, as a repeated run does. The base set-up is called on each
  // pass, before the flag is read.
  static void SetUpTestSuite() {
    DashboardTest::SetUpTestSuite();
    static bool once = false;
    if (once) return;
    once = true;
    AddAccountWithRights("dtracker", "RB_DTRACKER", {{"RBEXECUTIONTRACKER", M{{"read", true}, {"update", true}}}});
    AddAccountWithRights("dtreader", "RB_DTREADER", {{"RBEXECUTIONTRACKER", M{{"read", true}}}});
  }
  // The base set-up runs first, then the collections whose rows the cases count are emptied, so
  // that a row left by an earlier case cannot change a length.
  void SetUp() override {
    DashboardTest::SetUp();
    for (const char* t : {"Trackers", "MasterSegment"}) Clear(t);
  }
  // Signs in anew for each call, so a case can switch accounts between two requests. The route is
  // the last part of the path, and the answer goes through Trimmed before its body is compared as
  // exact text.
  static Answer Call(const std::string& login, const std::string& route, const std::string& body) {
    Browser b = Login(login);
    return Trimmed(Post(b, "/rud-ev/dashboard/" + route, body));
  }
  // Gives the Data map of the answer. An answer that is no map, or one flagged as an error,
  // records a failure and the function still returns; the early return keeps AsM from being called
  // on something that is not a map.
  static M Lists(const std::string& login = "dtreader", const std::string& body = "{}") {
    Answer a = Call(login, "getdatatracker", body);
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return M();
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    return a.json.AsM().Get("Data").IsMap() ? a.json.AsM().Get("Data").AsM() : M();
  }
  // Turns an answer into one text to compare: the Message of a flagged error, or "no failure: "
  // and the body for anything else. A case that accepts any error text tests that the result does
  // not start with "no failure".
  static std::string Failure(const Answer& a) {
    if (!a.json.IsMap() || !a.json.AsM().Get("IsError").Bool()) return "no failure: " + a.body;
    return a.json.AsM().GetString("Message");
  }
  // Gives the first row whose _id reads as this text, or an empty map, so a row that has vanished
  // shows up in the caller's field checks.
  static M Stored(const std::string& id) {
    for (const M& r : Rows("Trackers"))
      if (r.GetString("_id") == id) return r;
    return M();
  }
};

TEST_F(TrackerTest, EmptyCollectionsGiveThreeEmptyLists) {
  Answer a = Call("dtreader", "getdatatracker", "{}");
  EXPECT_EQ(a.body, R"({"IsError":false,"Message":"","Total":0,"Data":{"lifeCycles":[],"segments":[],"trackers":[]}})");
  // The keyword changes nothing; an empty body is a failure.
  EXPECT_EQ(Call("dtreader", "getdatatracker", R"({"SearchKeyword": "x"})").body, a.body);
  // rfind with position 0 looks at the start of the text alone and gives 0 on a match, so any
  // other result means the request did fail, whatever its message.
  EXPECT_NE(Failure(Call("dtreader", "getdatatracker", "")).rfind("no failure", 0), 0u);
  EXPECT_EQ(Failure(Call("dglobal", "getdatatracker", "{}")), "Access denied");
}

TEST_F(TrackerTest, TheListsHoldEveryRecordAndASubLifeCycleListOnlyWhenStored) {
  const auto withSubs = toolkit::ObjectId::New(), without = toolkit::ObjectId::New();
  // The record has two identifiers: _id, an ObjectId answered as Id in hex, and Id, a code
  // answered as LifeCycleId.
  Insert("MasterLifeCycle", M{{"_id", Value(withSubs)}, {"Id", "LC1"}, {"Name", "Acquire"}, {"Seq", int64_t{1}},
                              {"sublc", Value(List{Value(M{{"Id", "S1"}, {"Name", "Open"}})})}});
  Insert("MasterLifeCycle", M{{"_id", Value(without)}, {"Id", "LC2"}, {"Name", "Grow"}, {"Seq", int64_t{2}}});
  Insert("MasterSegment", M{{"_id", "SEG1"}, {"name", "Retail"}, {"color", "#2e7d32"}});
  Insert("Trackers", M{{"_id", "T1"}, {"lcid", "LC1"}, {"deliverable", "Cards"}, {"segmentid", "SEG1"}, {"rag", "Green"},
                       {"ytdrollouts", "3"}, {"progressupdate", "On track"}});
  const M d = Lists();
  ASSERT_EQ(d.Get("trackers").Len(), 1u);
  EXPECT_EQ(toolkit::Jsonify(d.Get("trackers").Items()[0]),
            R"({"Deliverable":"Cards","Id":"T1","LCId":"LC1","ProgressUpdate":"On track","RAG":"Green","SegmentId":"SEG1","YtdRollouts":"3"})");
  ASSERT_EQ(d.Get("segments").Len(), 1u);
  EXPECT_EQ(toolkit::Jsonify(d.Get("segments").Items()[0]), R"({"Color":"#2e7d32","Id":"SEG1","Name":"Retail"})");
  ASSERT_EQ(d.Get("lifeCycles").Len(), 2u);
  // The order of the two life cycles is left open: each is recognised by its code, and the length
  // of 2 was checked before.
  for (const Value& lc : d.Get("lifeCycles").Items()) {
    const M m = lc.AsM();
    if (m.GetString("LifeCycleId") == "LC1") {
      EXPECT_EQ(m.GetString("Id"), withSubs.Hex());
      ASSERT_EQ(m.Get("SubLC").Len(), 1u);
      EXPECT_EQ(m.Get("SubLC").Items()[0].AsM().GetString("Name"), "Open");
    } else {
      EXPECT_EQ(m.GetString("Id"), without.Hex());
      // The two checks together ask for the key itself with a null value, not for a key left out.
      EXPECT_TRUE(m.Has("SubLC"));
      EXPECT_TRUE(m.Get("SubLC").IsNil()) << toolkit::Jsonify(lc);
    }
  }
}

TEST_F(TrackerTest, ASaveReplacesTheRowWholeAndMatchesKeysInAnyCase) {
  Insert("Trackers", M{{"_id", "T1"}, {"lcid", "LC1"}, {"deliverable", "Cards"}, {"segmentid", "SEG1"}, {"rag", "Green"},
                       {"ytdrollouts", "3"}, {"progressupdate", "On track"}});
  Answer a = Call("dtracker", "savedatatracker", R"({"Id": "T1", "RAG": "Red"})");
  EXPECT_EQ(a.body, R"({"IsError":false,"Message":"","Total":0,"Data":{}})");
  M row = Stored("T1");
  EXPECT_EQ(row.GetString("rag"), "Red");
  for (const char* key : {"lcid", "deliverable", "segmentid", "ytdrollouts", "progressupdate"}) {
    // A field missing from the request is still stored, as an empty text. A save that merged would
    // have kept "Cards" and "3" here.
    EXPECT_TRUE(row.Has(key)) << key;
    EXPECT_EQ(row.GetString(key), "") << key;
  }
  // Lower-case keys fill the fields.
  a = Call("dtracker", "savedatatracker",
           R"({"id": "T1", "lcid": "LC2", "rag": "Amber", "deliverable": "Loans", "segmentid": "SEG2", "ytdrollouts": "4", "progressupdate": "Late"})");
  EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  row = Stored("T1");
  EXPECT_EQ(row.GetString("lcid"), "LC2");
  EXPECT_EQ(row.GetString("deliverable"), "Loans");
  EXPECT_EQ(row.GetString("segmentid"), "SEG2");
  EXPECT_EQ(row.GetString("rag"), "Amber");
  EXPECT_EQ(row.GetString("ytdrollouts"), "4");
  EXPECT_EQ(row.GetString("progressupdate"), "Late");
  // Two saves under T1 still leave one row, so a save writes over the row of its id and adds no
  // second one.
  EXPECT_EQ(Lists().Get("trackers").Len(), 1u);
}

TEST_F(TrackerTest, RowsWithoutAnIdGetNewOnesAndTheStoredIdNameFillsNothing) {
  for (const char* body : {R"({"Deliverable": "First", "RAG": "Green"})", R"({"Deliverable": "Second", "RAG": "Red"})",
                           R"({"_id": "T9", "Deliverable": "Third"})"}) {
    Answer a = Call("dtracker", "savedatatracker", body);
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << body << ": " << a.body;
  }
  const auto rows = Rows("Trackers");
  ASSERT_EQ(rows.size(), 3u);
  std::set<std::string> ids;
  for (const M& r : rows) {
    const std::string id = r.GetString("_id");
    // An ObjectId written in hex has 24 characters. The third body named T9 under _id, not under
    // Id, so it counts as a row without an id and gets a new one like the others.
    EXPECT_EQ(id.size(), 24u) << id;
    EXPECT_NE(id, "T9");
    ids.insert(id);
  }
  // The set drops duplicates, so three entries mean three different ids.
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(Lists().Get("trackers").Len(), 3u);
}

TEST_F(TrackerTest, RefusalsAndFailuresWriteNothing) {
  Insert("Trackers", M{{"_id", "T1"}, {"rag", "Green"}, {"deliverable", "Cards"}});
  struct Case {
    const char* what;
    const char* login;
    std::string body;
    const char* message;  // empty: any failure text
  } cases[] = {
      {"a reader", "dtreader", R"({"Id": "T1", "RAG": "Red"})", "Access denied"},
      {"no right on the tracker", "dglobal", R"({"Id": "T1", "RAG": "Red"})", "Access denied"},
      {"an empty body", "dtracker", "", ""},
      {"not an object", "dtracker", "[1]", ""},
      {"a number for a text", "dtracker", R"({"Id": "T1", "RAG": 3})", ""},
      {"no field at all", "dtracker", "{}", "The tracker row is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string failure = Failure(Call(c.login, "savedatatracker", c.body));
    EXPECT_NE(failure.rfind("no failure", 0), 0u) << failure;
    // An empty message in the table skips the exact comparison; the check above still asks for an
    // error.
    if (*c.message) { EXPECT_EQ(failure, c.message); }
  }
  // The sign-in comes before the injected failures, so its own store operations stay outside them.
  Browser b = Login("dtracker");
  {
    failing_store::FailOperations failing(failing_store::FailEvery("SAVE", "Trackers"));
    EXPECT_EQ(Failure(Post(b, "/rud-ev/dashboard/savedatatracker", R"({"Id": "T1", "RAG": "Red"})")), "injected failure");
  }
  {
    // Just one of the three lists cannot be read here, and the whole answer is an error, not the
    // other two lists.
    failing_store::FailOperations failing(failing_store::FailEvery("READ", "MasterSegment"));
    EXPECT_EQ(Failure(Post(b, "/rud-ev/dashboard/getdatatracker", "{}")), "injected failure");
  }
  const auto rows = Rows("Trackers");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("rag"), "Green");
  // A save replaces the row whole, so a single {"Id": "T1", "RAG": "Red"} that got through would
  // have emptied this field as well as turned the status red.
  EXPECT_EQ(rows[0].GetString("deliverable"), "Cards");
}

}  // namespace
}  // namespace rudev_dashboard_test
