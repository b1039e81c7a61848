// The capability go-live snapshot and the initiative snapshot over HTTP on rud-ev's loopback server
// against the embedded store, with the process zone east of UTC: the year's UTC bounds and month, the
// country list, the exact milestone type, the classes, the fourteen keys, a year given as text, a
// failing pipeline, and the session gate.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace rudev_snapshot_test {
namespace {

using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The seeded dates and the default payload are all built from this year, so they move together
// when it changes.
constexpr int kYear = 2031;

// Exec returns an error that tests false when the insert succeeded, hence ASSERT_FALSE.
void InsertDoc(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
}

// Names and ids are derived from id, so a row can be traced to its document. GoLiveDate is 1
// February of kYear for every document, and only LatestGoLiveDate varies, so the year and month a
// test sees can come only from the latter. SlippageStatus is "Delay" throughout, which leaves the
// task status to tell the classes apart.
M GoLive(const std::string& id, const std::string& country, const toolkit::Time& latest, const std::string& task,
         const std::string& type = "Go-Live") {
  return M{{"_id", Value(id)},
           {"ProgramId", Value("PG-" + id)},
           {"ProgramName", Value("Programme " + id)},
           {"ProjectId", Value("PJ-" + id)},
           {"ProjectName", Value("Project " + id)},
           {"TaskName", Value("Task " + id)},
           {"GoLiveDate", Value(toolkit::Time::Date(kYear, 2, 1))},
           {"LatestGoLiveDate", Value(latest)},
           {"Country", Value(country)},
           {"MilestoneType", Value(type)},
           {"TaskStatus", Value(task)},
           {"ProgramType", Value(std::string("ITO"))},
           {"SlippageStatus", Value(std::string("Delay"))},
           {"Region", Value(std::string("ASEAN"))}};
}

// Country is a list here, whereas a document made by GoLive holds a single text; the country
// filters of the two snapshots meet different shapes.
M Milestone(const toolkit::Time& start, const std::vector<std::string>& countries) {
  List c;
  for (const auto& n : countries) c.emplace_back(n);
  return M{{"StartDate", Value(start)}, {"Country", Value(c)}, {"MilestoneType", Value(std::string("Go-Live"))}};
}

M Initiative(const std::string& id, const std::string& programme, const std::string& lifeCycle, List milestones) {
  return M{{"_id", Value(id)},
           {"ProgramName", Value(programme)},
           {"LifeCycleId", Value(lifeCycle)},
           {"Milestones", Value(std::move(milestones))}};
}

// The documents are inserted once for the whole suite and the tests only send requests that read
// them, so expected rows can be stated for all tests together. A document added here changes the
// expectations of several tests.
class Snapshot : public rudev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite() {
    // East of UTC without summer time: a date near a year's or month's edge lies elsewhere locally.
    ServerTest::SetUpTestSuite();
    setenv("TZ", "Asia/Kolkata", 1);
    // Makes the C library take up the changed TZ; setting the variable alone need not reach time
    // conversions already initialised.
    tzset();
    const auto conn = base_->Ctx->Connection;
    // Midnight UTC on 1 January is the first instant that must be inside the year, and the same
    // instant one year later, in the next document, the first that must be outside.
    InsertDoc(conn, "MasterTask", GoLive("first-second", "Singapore", toolkit::Time::Date(kYear, 1, 1), "C"));
    InsertDoc(conn, "MasterTask", GoLive("next-year", "India", toolkit::Time::Date(kYear + 1, 1, 1), "C"));
    // In the process zone this is already 05:29:59 on 1 January of the next year, so bounds or
    // months taken in local time would lose the row or call it January.
    InsertDoc(conn, "MasterTask", GoLive("last-second", "Malaysia", toolkit::Time::Date(kYear, 12, 31, 23, 59, 59), "Not Started"));
    // The date lies well inside the year, so only the lower-case milestone type can keep this
    // document out.
    InsertDoc(conn, "MasterTask", GoLive("lower-type", "Singapore", toolkit::Time::Date(kYear, 6, 1), "C", "go-live"));
    InsertDoc(conn, "MasterTask", GoLive("delayed", "India", toolkit::Time::Date(kYear, 6, 15), "Started"));
    // "On Hold" belongs to none of the classes; the row must still be returned, with every status
    // text empty.
    M unclassed = GoLive("unclassed", "Singapore", toolkit::Time::Date(kYear, 7, 1), "On Hold");
    InsertDoc(conn, "MasterTask", unclassed);

    // One start lies in the year and one after it. The initiative matches through March, and its
    // January start must come along.
    InsertDoc(conn, "Initiative",
              Initiative("march-and-january", "Cards", "LC1",
                         {Value(Milestone(toolkit::Time::Date(kYear, 3, 10), {"Singapore"})),
                          Value(Milestone(toolkit::Time::Date(kYear + 1, 1, 5), {"India"}))}));
    // Shares programme and life cycle with the initiative above, so both must end in one group.
    InsertDoc(conn, "Initiative",
              Initiative("same-pair", "Cards", "LC1", {Value(Milestone(toolkit::Time::Date(kYear, 7, 1), {"Singapore"}))}));
    // The milestone in the year is India's, and Malaysia's lies in the year before. A request for
    // Malaysia matches only if year and country may be met by different milestones.
    InsertDoc(conn, "Initiative",
              Initiative("two-milestones", "Loans", "LC2",
                         {Value(Milestone(toolkit::Time::Date(kYear - 1, 5, 1), {"Malaysia"})),
                          Value(Milestone(toolkit::Time::Date(kYear, 2, 1), {"India"}))}));
    InsertDoc(conn, "Initiative",
              Initiative("other-year", "Deposits", "LC3", {Value(Milestone(toolkit::Time::Date(kYear - 2, 1, 1), {"Singapore"}))}));
    InsertDoc(conn, "Initiative", Initiative("no-milestones", "Wealth", "LC4", List{}));
    // No start lies in the year, but one is after its beginning (the next 1 January) and another
    // before its end (the previous 31 December). A filter that lets different milestones satisfy
    // the two bounds would wrongly match it.
    InsertDoc(conn, "Initiative",
              Initiative("around-the-year", "Savings", "LC5",
                         {Value(Milestone(toolkit::Time::Date(kYear - 1, 12, 31), {"Singapore"})),
                          Value(Milestone(toolkit::Time::Date(kYear + 1, 1, 1), {"Singapore"}))}));
  }

  static void TearDownTestSuite() {
    // The environment belongs to the whole process, so the zone is put back to UTC for suites that
    // run afterwards.
    setenv("TZ", "UTC", 1);
    tzset();
  }

  static std::string Body(const M& payload) { return toolkit::Jsonify(Value(payload)); }
  // An empty countries argument sends an empty CountryList, which the tests expect to mean every
  // country.
  static M Payload(const std::vector<std::string>& countries, int year = kYear) {
    List c;
    for (const auto& n : countries) c.emplace_back(n);
    return M{{"Year", Value(int64_t{year})}, {"CountryList", Value(c)}};
  }
  // The rows of a successful answer.
  static std::vector<M> Rows(const Answer& a) {
    EXPECT_EQ(a.status, 200) << a.body;
    std::vector<M> out;
    // Something other than a map is reported and ends in an empty result, so the caller goes on
    // without reading fields from it.
    if (!a.json.IsMap()) {
      ADD_FAILURE() << a.body;
      return out;
    }
    const M r = a.json.AsM();
    EXPECT_FALSE(r.Get("IsError").Bool()) << a.body;
    EXPECT_EQ(r.GetString("Message"), "") << a.body;
    // Total stays 0 even when Data holds rows; the number of rows has to be taken from Data.
    EXPECT_EQ(r.Get("Total").Int(), 0) << a.body;
    EXPECT_TRUE(r.Get("Data").IsList()) << "Data is a list, never null: " << a.body;
    for (const auto& v : r.Get("Data").Items()) out.push_back(v.AsM());
    return out;
  }
  // A set ignores the order of the rows, which these tests do not fix, and would also hide a
  // repeated id.
  static std::set<std::string> Ids(const std::vector<M>& rows) {
    std::set<std::string> out;
    for (const M& r : rows) out.insert(r.GetString("_id"));
    return out;
  }
  static Answer Capability(Browser& b, const std::string& body) {
    return Post(b, "/rud-ev/countrysnapshot/getcapabilitysnapshot", body);
  }
  static Answer Initiatives(Browser& b, const std::string& body) {
    return Post(b, "/rud-ev/countrysnapshot/getinitiativesnapshot", body);
  }
};

TEST_F(Snapshot, TheCapabilityGoLivesOfTheYearAreThoseOfItsUtcBoundsInTheChosenCountries) {
  Browser b = Login("ann");
  struct Case {
    std::vector<std::string> countries;
    std::set<std::string> ids;
  };
  // "next-year" is India's and "lower-type" Singapore's, yet neither appears under its country or
  // in the unrestricted case. An unknown country gives an empty answer, not an error.
  const Case cases[] = {
      {{}, {"first-second", "last-second", "delayed", "unclassed"}},
      {{"Singapore", "Malaysia"}, {"first-second", "last-second", "unclassed"}},
      {{"India"}, {"delayed"}},
      {{"Atlantis"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Ids(Rows(Capability(b, Body(Payload(c.countries))))), c.ids) << c.countries.size();
  // CountryCodeList and FX change nothing.
  M extra = Payload({"India"});
  // The code is Singapore's while the list names India; if codes took part in the filter, the
  // result would differ from the plain India case.
  extra.Set("CountryCodeList", Value(List{Value(std::string("SG"))}));
  extra.Set("FX", std::string("respective"));
  EXPECT_EQ(Ids(Rows(Capability(b, Body(extra)))), (std::set<std::string>{"delayed"}));
}

TEST_F(Snapshot, EachRowHasTheFourteenKeysTheUtcMonthAndItsClass) {
  Browser b = Login("ann");
  const std::vector<M> rows = Rows(Capability(b, Body(Payload({}))));
  ASSERT_EQ(rows.size(), 4u);
  for (const M& r : rows) {
    SCOPED_TRACE(r.GetString("_id"));
    std::vector<std::string> keys = r.KeyList();
    std::sort(keys.begin(), keys.end());
    // _id stands beside the fourteen keys. Country, Region, MilestoneType, ProgramType and
    // SlippageStatus are in the stored documents but must not be passed on. "StatusNS" precedes
    // "StatusNoChange" because capitals sort before small letters.
    EXPECT_EQ(keys, (std::vector<std::string>{"GoLiveDate", "LatestGoLiveDate", "LatestGoLiveDateMonth", "ProgramId",
                                              "ProgramName", "ProjectId", "ProjectName", "StatusAoS", "StatusDelay",
                                              "StatusLive", "StatusNS", "StatusNoChange", "TaskName", "TaskStatus",
                                              "_id"}));
    const std::string id = r.GetString("_id");
    EXPECT_EQ(r.GetString("ProjectId"), "PJ-" + id);
    struct Expect {
      const char* id;
      int64_t month;
      const char* status;
    };
    // The table covers all four rows, and the loop checks only the entry with the row's own id.
    // "last-second" is expected in month 12, its UTC month, although the process zone puts it in
    // January.
    for (const Expect& e : {Expect{"first-second", 1, "Live"}, Expect{"last-second", 12, "NS"},
                            Expect{"delayed", 6, "Delay"}, Expect{"unclassed", 7, ""}}) {
      if (id != e.id) continue;
      EXPECT_EQ(r.GetInt("LatestGoLiveDateMonth"), e.month);
      for (const char* name : {"Live", "NS", "Delay", "AoS", "NoChange"}) {
        ASSERT_TRUE(r.Get(std::string("Status") + name).IsString()) << name;
        // A status key holds its own class name or an empty text. For "first-second", StatusLive
        // is "Live" and the other four are empty; for "unclassed" the expected status equals no
        // name, so all five are empty.
        EXPECT_EQ(r.GetString(std::string("Status") + name), std::string(e.status) == name ? name : "") << name;
      }
    }
  }
  // Dates go out in the server's zone: the last second of the year is the next year's morning there.
  for (const M& r : rows)
    if (r.GetString("_id") == "last-second") {
      // 23:59:59 UTC plus 5:30 gives 05:29:59 on the following day, hence the year kYear + 1 in
      // the text. The month key of the same row still says 12.
      const std::string text = toolkit::Jsonify(r.Get("LatestGoLiveDate"));
      EXPECT_NE(text.find(std::to_string(kYear + 1) + "-01-01T05:29:59+05:30"), std::string::npos) << text;
    }
}

TEST_F(Snapshot, AMissingYearIsTheYearZeroAndAYearAsTextIsTheDecodersFailure) {
  Browser b = Login("ann");
  // Without a Year the request asks for year 0, in which no document lies. The missing CountryList
  // must not cause an error either.
  EXPECT_TRUE(Rows(Capability(b, "{}")).empty());
  EXPECT_TRUE(Rows(Initiatives(b, "{}")).empty());
  for (const char* route : {"getcapabilitysnapshot", "getinitiativesnapshot"}) {
    Answer a = Post(b, std::string("/rud-ev/countrysnapshot/") + route, "{\"Year\": \"2031\"}");
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    // rfind with position 0 can match only at the start, so the message must begin with this
    // prefix; what the decoder adds after it is left open.
    EXPECT_EQ(a.json.AsM().GetString("Message").rfind("Payload Decode Error: ", 0), 0u) << a.body;
    // Cut off after the colon, this body is not valid JSON at all, unlike the one above, which
    // parses but has the wrong type.
    Answer broken = Post(b, std::string("/rud-ev/countrysnapshot/") + route, "{\"Year\": ");
    EXPECT_TRUE(broken.json.AsM().Get("IsError").Bool()) << broken.body;
  }
}

TEST_F(Snapshot, AFailingPipelineAnswersTheFailureAndTheNextRequestIsServed) {
  Browser b = Login("ann");
  for (const auto& [route, table] : {std::pair{"getcapabilitysnapshot", "MasterTask"}, std::pair{"getinitiativesnapshot", "Initiative"}}) {
    SCOPED_TRACE(route);
    const std::string target = std::string("/rud-ev/countrysnapshot/") + route;
    {
      // Reads of the table fail only while this object lives. The inner block ends before the
      // second request, which must then return rows again and so show that the failure left
      // nothing behind.
      failing_store::FailOperations failing(failing_store::FailEvery("READ", table));
      Answer a = Post(b, target, Body(Payload({})));
      ASSERT_TRUE(a.json.IsMap()) << a.body;
      const M r = a.json.AsM();
      EXPECT_TRUE(r.Get("IsError").Bool()) << a.body;
      EXPECT_EQ(r.GetString("Message"), "injected failure") << a.body;
      // A failed answer must carry no rows, not even partial ones.
      EXPECT_EQ(r.Get("Data").Len(), 0u) << a.body;
    }
    EXPECT_FALSE(Rows(Post(b, target, Body(Payload({})))).empty());
  }
}

TEST_F(Snapshot, WithoutASessionNothingIsRead) {
  Browser none;
  // The predicate is used as an observer: it returns false, so no operation is made to fail, but a
  // touch of either table is recorded as a test failure. Checking the answer alone would not show
  // a read whose result was thrown away.
  failing_store::FailOperations failing([](const std::string& kind, const std::string& table) {
    if (table == "MasterTask" || table == "Initiative") ADD_FAILURE() << kind << " " << table << " read without a session";
    return false;
  });
  for (const char* route : {"getcapabilitysnapshot", "getinitiativesnapshot"}) {
    Answer a = Post(none, std::string("/rud-ev/countrysnapshot/") + route, Body(Payload({})));
    EXPECT_NE(a.body.find("\"IsError\":true"), std::string::npos) << a.body;
  }
}

// The rows of the initiative snapshot by programme and life cycle.
struct Pair {
  // Months and dates are sorted separately, so equal positions need not belong to the same start.
  // For Cards/LC1 the months are 1, 3, 7, but the January start is in the next year and is
  // therefore the last date.
  std::vector<int64_t> months;  // sorted
  std::vector<std::string> dates;  // as answered, sorted
};
// Turns the answer's rows into a map keyed like "Cards/LC1". The order of starts within a row is
// not fixed, so both lists are sorted before tests compare them.
std::map<std::string, Pair> ByPair(const std::vector<M>& rows) {
  std::map<std::string, Pair> out;
  for (const M& r : rows) {
    // The _id of a row is itself a map, holding the programme and life cycle that were grouped by.
    const M id = r.Get("_id").AsM();
    Pair& p = out[id.GetString("ProgramName") + "/" + id.GetString("LifeCycleId")];
    EXPECT_EQ(r.Get("StartDateList").Len(), r.Get("FullStartDateList").Len());
    // The month is read from its JSON text, so the integer kind used for it in the answer does not
    // matter.
    for (const auto& m : r.Get("StartDateList").Items()) p.months.push_back(std::stoll(toolkit::Jsonify(m)));
    // The text keeps its JSON quotes. With the year first and one offset throughout, sorting by
    // text is sorting by time.
    for (const auto& d : r.Get("FullStartDateList").Items()) p.dates.push_back(toolkit::Jsonify(d));
    std::sort(p.months.begin(), p.months.end());
    std::sort(p.dates.begin(), p.dates.end());
  }
  return out;
}

TEST_F(Snapshot, TheInitiativeSnapshotGroupsEveryStartOfTheMatchedInitiativesByProgrammeAndLifeCycle) {
  Browser b = Login("ann");
  const auto all = ByPair(Rows(Initiatives(b, Body(Payload({})))));
  // No row for an initiative without milestones or without a start in the year, also when one start
  // lies before the year and another after it.
  ASSERT_EQ(all.size(), 2u) << "no row for an initiative without starts in the year";
  EXPECT_FALSE(all.count("Savings/LC5"));
  // Two initiatives of one pair make one row; the next January's start comes with the March one.
  ASSERT_TRUE(all.count("Cards/LC1"));
  // 3 and 1 come from "march-and-january" and 7 from "same-pair". The months are bare numbers, so
  // the next year's January shows as 1.
  EXPECT_EQ(all.at("Cards/LC1").months, (std::vector<int64_t>{1, 3, 7}));
  ASSERT_EQ(all.at("Cards/LC1").dates.size(), 3u);
  // Midnight UTC on 5 January is written as 05:30 in the process zone, and the later year sorts it
  // to index 2.
  EXPECT_NE(all.at("Cards/LC1").dates[2].find(std::to_string(kYear + 1) + "-01-05T05:30:00+05:30"), std::string::npos)
      << all.at("Cards/LC1").dates[2];
  // The 5 is May of the previous year: once an initiative matches, its starts outside the year are
  // returned too.
  EXPECT_EQ(all.at("Loans/LC2").months, (std::vector<int64_t>{2, 5}));

  // The year met by one milestone, the country by another.
  const auto malaysia = ByPair(Rows(Initiatives(b, Body(Payload({"Malaysia"})))));
  // India's February start meets the year and Malaysia's milestone the country. No other
  // initiative names Malaysia.
  ASSERT_EQ(malaysia.size(), 1u);
  EXPECT_TRUE(malaysia.count("Loans/LC2"));
  const auto singapore = ByPair(Rows(Initiatives(b, Body(Payload({"Singapore", "Atlantis"})))));
  ASSERT_EQ(singapore.size(), 1u);
  // One known country in the list is enough to match, and the country does not trim the starts:
  // the 1 is India's January milestone. Savings and Deposits also name Singapore but have no start
  // in the year.
  EXPECT_EQ(singapore.at("Cards/LC1").months, (std::vector<int64_t>{1, 3, 7}));
  // No start lies five years on, so the year must limit the result even when no country is chosen.
  EXPECT_TRUE(Rows(Initiatives(b, Body(Payload({}, kYear + 5)))).empty());
}

}  // namespace
}  // namespace rudev_snapshot_test
