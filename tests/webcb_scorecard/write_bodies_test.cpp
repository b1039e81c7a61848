// web-cb's JSON write routes against bodies that lack what they carry: each route with its missing-key,
// wrong-type, "$"-key and empty bodies answers a failure naming the field, and nothing is stored, changed
// or removed (the stored documents and the audit are read back whole); an intended empty list still
// empties, with its audit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "toolkit/json.h"
#include "webcb_scorecard/scorecard_support.h"

namespace webcb_scorecard_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The tests post JSON bodies to the save and publish routes as one logged-in editor and judge the
// outcome twice: by IsError and Message in the answer, and by a text snapshot of the store taken
// before the posts and compared after them. The two table-driven tests want the snapshot unchanged
// by a refused body, while the last test posts an allowed empty list and reads the agenda and its
// audit directly. SetUp clears the tables listed here and Snapshot reads them, so a table added to
// the list is covered on both sides.
const char* const kTables[] = {"SharedAgenda", "BusinessMetricsDataTemp", "BusinessMetricsData", "ScorecardDetail"};

class WriteBodies : public ScorecardServer {
 protected:
  // The grant is made once for the suite, before a test body can log the editor in through
  // Writer().
  static void SetUpTestSuite() {
    ScorecardServer::SetUpTestSuite();
    GrantEditor();
  }
  // Gives a test its own known rows, so an earlier test's accepted save cannot leak into it.
  // BusinessMetricsData is cleared but gets no row, which makes a document written there by a
  // refused publish stand out.
  void SetUp() override {
    ScorecardServer::SetUp();
    for (const char* t : kTables) Clear(t);
    // The last test finds "kept", "green" and "ann" again as the old values in the audit, so
    // changing them here means changing its expectation too.
    Insert("SharedAgenda", M{{"_id", toolkit::ObjectId::New()}, {"name", "kept"}, {"rag", "green"},
                             {"leads", Value(List{Value("ann")})}, {"scid", "C1"}, {"bdid", "B1"}});
    Insert("ScorecardDetail", M{{"_id", toolkit::ObjectId::New()}, {"name", "detail"}, {"scid", "SC1"}});
    Insert("BusinessMetricsDataTemp", M{{"_id", toolkit::ObjectId::New()}, {"bmid", "BM1"}, {"countrycode", "US"},
                                        {"period", Value(toolkit::Time::Date(2018, 3, 1))}, {"actualytd", 5.0}});
  }
  // The session is a function-local static: the first call logs in and later calls, also from
  // other tests, reuse it. A test that compares snapshots has to call this before the first one,
  // or the login would fall between the two.
  static Browser& Writer() {
    static Browser b = Login("editor");
    return b;
  }
  // Every stored document of the tables and every audit row, as JSON texts.
  static std::vector<std::string> Snapshot() {
    std::vector<std::string> out;
    for (const char* t : kTables) {
      auto [rows, err] = appshared::FetchAll(Store()->NewQuery()->From(t));
      // A failed read would leave two snapshots equally short and therefore equal, so the error is
      // reported here. EXPECT is used because ASSERT needs a function returning void.
      EXPECT_FALSE(err) << err.Text();
      // The table name in front keeps equal documents of different tables apart and shows in a
      // failure where the difference lies.
      for (const M& d : rows) out.push_back(std::string(t) + " " + toolkit::Jsonify(Value(d)));
    }
    for (const M& d : AclRows("acl_log")) out.push_back("acl_log " + toolkit::Jsonify(Value(d)));
    // Sorting makes the comparison independent of the order in which the store returns rows; only
    // content and number of copies count.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(WriteBodies, BodiesWithoutWhatTheyCarryAreRefusedAndChangeNothing) {
  struct Case {
    const char* route;
    std::string body;
    std::string field;  // named by the refusal; empty: the body is no JSON object
  };
  // A well-formed list for the cases that break another field, so the refusal can be blamed on
  // that field alone.
  const std::string bm = R"([{"BMId":"BM1"}])";
  // A row breaks one thing, and the field it expects is the first one refused: "{}" on
  // stagingarea/save names SCYear although BMList is missing too. Paths to "$" keys count list
  // items from 0, as in "BMList[0].BMId.$ne".
  const std::vector<Case> cases = {
      // The shared agenda: the list replaces the whole agenda.
      {"sharedagenda/save", "", ""},
      {"sharedagenda/save", "{", ""},
      {"sharedagenda/save", "[]", ""},
      {"sharedagenda/save", "{}", "SharedAgendaList"},
      {"sharedagenda/save", R"({"SharedAgendaList":null})", "SharedAgendaList"},
      {"sharedagenda/save", R"({"SharedAgendaList":"all"})", "SharedAgendaList"},
      {"sharedagenda/save", R"({"SharedAgendaList":{"Name":"x"}})", "SharedAgendaList"},
      {"sharedagenda/save", R"({"SharedAgendaList":[1]})", "SharedAgendaList"},
      {"sharedagenda/save", R"({"SharedAgendaList":[{"Name":"x","$where":"1"}]})", "SharedAgendaList[0].$where"},
      // The metric validation's save and publish.
      {"stagingarea/save", "", ""},
      {"stagingarea/save", "{}", "SCYear"},
      {"stagingarea/save", R"({"SCYear":2018})", "BMList"},
      {"stagingarea/save", R"({"SCYear":"2018","BMList":)" + bm + "}", "SCYear"},
      {"stagingarea/save", R"({"SCYear":2018,"BMList":"BM1"})", "BMList"},
      {"stagingarea/save", R"({"SCYear":2018,"BMList":)" + bm + R"(,"From":201803})", "From"},
      {"stagingarea/save", R"({"SCYear":2018,"BMList":)" + bm + R"(,"LogAction":{"x":1}})", "LogAction"},
      {"stagingarea/save", R"({"SCYear":2018,"BMList":[{"BMId":{"$ne":""}}]})", "BMList[0].BMId.$ne"},
      {"stagingarea/publish", "", ""},
      {"stagingarea/publish", "{}", "SCYear"},
      {"stagingarea/publish", R"({"SCYear":2018})", "BMList"},
      {"stagingarea/publish", R"({"SCYear":true,"BMList":)" + bm + "}", "SCYear"},
      {"stagingarea/publish", R"({"SCYear":2018,"BMList":[["BM1"]]})", "BMList"},
      {"stagingarea/publish", R"({"SCYear":2018,"BMList":)" + bm + R"(,"To":["201803"]})", "To"},
      {"stagingarea/publish", R"({"$SCYear":2018,"BMList":)" + bm + "}", "$SCYear"},
      // The scorecard detail's definitions.
      {"scorecarddetail/save", "", ""},
      {"scorecarddetail/save", "{}", "DataList"},
      {"scorecarddetail/save", R"({"DataList":"x"})", "DataList"},
      {"scorecarddetail/save", R"({"DataList":[],"SCId":7})", "SCId"},
      {"scorecarddetail/save", R"({"DataList":[{"Name":"n","$set":{"a":1}}]})", "DataList[0].$set"},
  };
  Writer();
  const auto before = Snapshot();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + c.body);
    Answer a = Post(Writer(), std::string("/web-cb/") + c.route, c.body);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    const std::string message = a.json.AsM().GetString("Message");
    // An empty field stands for a body that fails as a whole. That includes "[]", which is valid
    // JSON but not an object.
    if (c.field.empty()) {
      EXPECT_EQ(message, "The request body is no JSON object");
    } else {
      // The quotes are part of the search, so a name must match in full: a message about "$SCYear"
      // does not satisfy a case that expects "SCYear".
      EXPECT_NE(message.find("\"" + c.field + "\""), std::string::npos) << message;
    }
    // Compared after each post rather than once at the end, so the trace points at the body that
    // changed something.
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(WriteBodies, PostedListsAreCheckedItemByItemAndCappedBeforeAnythingIsWritten) {
  // A list of `n` copies of `item`, and a list of `good` with `bad` second.
  const auto copies = [](size_t n, const std::string& item) {
    std::string out = "[";
    // The comma goes before each item but the first: three copies of x give [x,x,x], and n = 0
    // gives [].
    for (size_t i = 0; i < n; ++i) out += (i ? "," : "") + item;
    return out + "]";
  };
  const std::string agendaItem = R"({"Name":"one","RAG":"green","Leads":["ann"],"SCId":"C1","SCName":"Cat","BDId":"B1"})";
  const std::string metric = R"({"BMId":"BM1","MetricType":"NUMERIC","DataList":[]})";
  auto [details, derr] = appshared::FetchAll(Store()->NewQuery()->From("ScorecardDetail"));
  ASSERT_FALSE(derr);
  // The id of this single row from SetUp is built into the body below, so indexing details[0]
  // depends on this check.
  ASSERT_EQ(details.size(), 1u);
  // Carries the id of a stored document because the same text is used twice: repeated 101 times it
  // must be refused, and sent once at the end it must be saved.
  const std::string detail = R"({"_id":")" + details[0].Get("_id").AsObjectId().Hex() +
                             R"(","Name":"n","SCId":"SC1","SCDetailCategoryId":"D1","ValueType":1})";
  const std::string log = R"({"NewValue":"1","OldValue":"2","Whatchanged":"x"})";
  struct Case {
    const char* route;
    std::string body;
    std::string refusal;  // a part of the message
  };
  // The size cases go one item over the cap (1001, 10001 and 101) with items that are otherwise
  // complete, so the count is what is refused. Messages number items from 1, so "Item 2" is the
  // second. Where a good item precedes the bad one, the snapshot also proves that the good one was
  // not written before the check reached its neighbour.
  const std::vector<Case> cases = {
      {"sharedagenda/save", R"({"SharedAgendaList":)" + copies(1001, agendaItem) + "}",
       "The list \"SharedAgendaList\" holds more than 1000 items"},
      {"sharedagenda/save", R"({"SharedAgendaList":[)" + agendaItem + R"(,{"Name":"two","RAG":"red"}]})",
       "Item 2 of \"SharedAgendaList\": the field \"BDId\" is missing"},
      {"sharedagenda/save", R"({"SharedAgendaList":[{"Name":"two","BDId":7}]})", "the field \"BDId\" must be a text"},
      {"sharedagenda/save", R"({"SharedAgendaList":[{"Name":"two","BDId":"B1","Leads":"ann"}]})",
       "the field \"Leads\" must be a list"},
      {"stagingarea/save", R"({"SCYear":2018,"BMList":)" + copies(1001, metric) + "}",
       "The list \"BMList\" holds more than 1000 items"},
      {"stagingarea/save", R"({"SCYear":2018,"BMList":[)" + metric + R"(,{"DataList":[]}]})",
       "Item 2 of \"BMList\": the field \"BMId\" is missing"},
      {"stagingarea/save", R"({"SCYear":2018,"BMList":[{"BMId":"BM1"}],"LogAction":[)" + log + "]}",
       "Item 1 of \"BMList\": the field \"DataList\" is missing"},
      {"stagingarea/save", R"({"SCYear":2018,"BMList":[{"BMId":"BM1","DataList":["US"]}]})",
       "the field \"DataList\" must be a list of objects"},
      {"stagingarea/save", R"({"SCYear":2018,"BMList":[)" + metric + R"(],"LogAction":)" + copies(10001, log) + "}",
       "The list \"LogAction\" holds more than 10000 items"},
      {"stagingarea/publish", R"({"SCYear":2018,"BMList":)" + copies(1001, R"({"BMId":"BM1"})") + "}",
       "The list \"BMList\" holds more than 1000 items"},
      {"stagingarea/publish", R"({"SCYear":2018,"BMList":[{"BMId":["BM1"]}]})", "the field \"BMId\" must be a text"},
      {"scorecarddetail/save", R"({"SCId":"SC1","DataList":)" + copies(101, detail) + "}",
       "The list \"DataList\" holds more than 100 items"},
      {"scorecarddetail/save", R"({"SCId":"SC1","DataList":[{"_id":"6b349377604a90eceefe205f","SCId":"SC1"}]})",
       "Item 1 of \"DataList\": the field \"Name\" is missing"},
      {"scorecarddetail/save", R"({"SCId":"SC1","DataList":[{"Name":"n","SCId":"SC1"}]})",
       "Item 1 of \"DataList\": the field \"_id\" is missing"},
      {"scorecarddetail/save",
       R"({"SCId":"SC1","DataList":[{"_id":"6b349377604a90eceefe205f","Name":"n","SCId":"SC1","ValueType":"up"}]})",
       "the field \"ValueType\" must be a number"},
  };
  Writer();
  const auto before = Snapshot();
  for (const Case& c : cases) {
    // Traces the expected refusal instead of the body, which can hold thousands of items; the
    // failure texts below are cut to 300 characters for the same reason.
    SCOPED_TRACE(std::string(c.route) + " " + c.refusal);
    Answer a = Post(Writer(), std::string("/web-cb/") + c.route, c.body);
    ASSERT_TRUE(a.json.IsMap()) << a.body.substr(0, 300);
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body.substr(0, 300);
    EXPECT_NE(a.json.AsM().GetString("Message").find(c.refusal), std::string::npos) << a.json.AsM().GetString("Message");
    EXPECT_EQ(Snapshot(), before);
  }
  // The page's own body of a definition is stored (its save writes no audit row the other tests count).
  Answer page = Post(Writer(), "/web-cb/scorecarddetail/save",
                     R"({"Region":"","Country":"","SCId":"SC1","DataList":[)" + detail + "]}");
  ASSERT_TRUE(page.json.IsMap()) << page.body;
  EXPECT_FALSE(page.json.AsM().Get("IsError").Bool()) << page.body;
  // The counterpart to the refusals: the stored name changes from "detail" to "n", which also
  // shows that a snapshot does notice a write.
  EXPECT_NE(Snapshot(), before);
}

TEST_F(WriteBodies, AnIntendedEmptyAgendaEmptiesItWithItsAudit) {
  // The key is present and holds an empty list, unlike the "{}" and null bodies refused in the
  // first test. That difference separates emptying the agenda from forgetting to send it.
  Answer a = Post(Writer(), "/web-cb/sharedagenda/save", R"({"SharedAgendaList":[]})");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  auto [rows, err] = appshared::FetchAll(Store()->NewQuery()->From("SharedAgenda"));
  ASSERT_FALSE(err);
  EXPECT_TRUE(rows.empty());
  std::vector<std::string> audit;
  // Rows of other modules are skipped, but the rest are compared in full and in order, so a Shared
  // Agenda row left over from another test would fail this one.
  for (const M& row : AclRows("acl_log"))
    if (row.GetString("module") == "Shared Agenda")
      audit.push_back(row.GetString("do") + ": " + row.GetString("oldvalue") + " -> " + row.GetString("newvalue"));
  // One row for each of the name, leads and rag values that vanished, then one for the save
  // itself. The last has neither an old nor a new value, which leaves two spaces before the arrow.
  EXPECT_EQ(audit, (std::vector<std::string>{"Update Shared Agenda: kept -> ", "Update Shared Agenda: ann -> ",
                                             "Update Shared Agenda: green -> ", "Save Changes for Shared Agenda:  -> "}));
}

}  // namespace
}  // namespace webcb_scorecard_test
