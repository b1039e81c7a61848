// The rollout map's training views and master waves over HTTP on rud-ev's loopback server against the
// embedded store, the server's zone UTC+8: the line stack and the bubbles (numeric live dates only, the
// country exact, the job family's label, the waves' order and forms, the rounding of sums), the active
// waves (the country a literal without regard to case, "BAU", empty and missing bounds), the treemap and
// its legend, and the master waves (list, save, delete, their audit rows, the rights gate, a failing
// store).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace rudev_map_training_test {
namespace {

using rudev_controllers_test::Answer;
using rudev_controllers_test::Browser;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// A copy of a value's items, for loops over the items of a temporary.
List L(const Value& v) { return v.IsList() ? v.Items() : List{}; }

// The full grant, which RB_MAPPER receives below. RB_VIEWER gets a map holding "read" alone, so
// the two accounts differ in what they may write.
M AllRights() { return M{{"read", true}, {"create", true}, {"update", true}, {"delete", true}}; }

// Every test begins from the same rows: SetUp empties the tables it names and the audit log, then
// seeds Training and TrainingSummary. MasterWave is emptied but not seeded, so a test that counts
// waves counts what it saved itself. The expected sums, bounds and legend in the tests are worked
// out from these seeds by hand; a changed or added seed row shifts them.
class MapTraining : public rudev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // The expected "+08:00" dates and the old values in the audit rows depend on this zone.
    // Setting the variable is not enough for a running process; tzset makes the C library read it
    // again.
    setenv("TZ", "Asia/Singapore", 1);
    tzset();
    static bool seeded = false;
    // The zone is set above this guard because TearDownTestSuite puts it back to UTC after each
    // run of the suite. The roles and accounts below are added once per process, even if the suite
    // is repeated.
    if (seeded) return;
    seeded = true;
    AddRole("RB_MAPPER", {"rud-ev"}, false);
    AddAccount("map", {"RB_MAPPER"});
    AddRole("RB_VIEWER", {"rud-ev"}, false);
    AddAccount("vic", {"RB_VIEWER"});
  }
  static void TearDownTestSuite() {
    // Later suites in the same process would otherwise inherit the +8 zone. It is set to UTC
    // outright, not to whatever value stood before.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void SetUp() override {
    ServerTest::SetUp();
    // Both roles are given rights on the same page, "/map/default". "vic" may read there but lacks
    // create, update and delete, which the denied saves and deletes rely on.
    AddRights("RB_MAPPER", "RBMAP", "/map/default", AllRights(), M(), M());
    AddRights("RB_VIEWER", "RBMAP", "/map/default", M{{"read", true}}, M(), M());
    for (const char* t : {"Training", "TrainingSummary", "MasterWave"}) Clear(t);
    // The tests compare whole lists of audit rows and their exact counts, so rows left by an
    // earlier test would break them.
    auto q = acl_->NewQuery()->From("acl_log")->Delete();
    q->Exec(M());
    q->Close();
    SeedTraining();
    SeedSummary();
  }

  // Deletes without a filter, straight through the store's connection and not over HTTP. One test
  // also calls it midway to see what the treemap answers for an empty collection.
  static void Clear(const std::string& table) {
    auto q = base_->Ctx->Connection->NewQuery()->From(table)->Delete();
    q->Exec(M());
    q->Close();
  }

  // One training record; a nil live date or family leaves the key out when `drop` names it.
  static void Training(const std::string& country, Value live, Value family, Value wave, Value ts, Value tch, Value hc,
                       const std::string& medium = "Class") {
    M d{{"country", Value(country)}, {"training_medium", Value(medium)}};
    if (!live.IsNil() || live.IsString()) d.Set("live_date", live);
    // A nil family or wave leaves the key out of the record instead of storing null. The Kenya
    // record of headcount 2 has no family this way and shows up in the charts under an empty
    // label.
    if (!family.IsNil()) d.Set("job_family", family);
    if (!wave.IsNil()) d.Set("wave_number", wave);
    d.Set("training_session", ts);
    d.Set("time_commitment_hours", tch);
    d.Set("headcount", hc);
    InsertApp("Training", d);
  }
  // These three pick the stored kind as well as the value. The difference is visible: a wave
  // stored as the double 2.0 comes back as the bubble category "2.000000", while the integer 2
  // gives "2".
  static Value S(const char* s) { return Value(std::string(s)); }
  static Value I(int64_t v) { return Value(v); }
  static Value D(double v) { return Value(v); }

  // Uncounted Kenya rows carry sessions of 100 where the counted ones have at most 4, so a row
  // that slipped past the live date filter would be plain in any sum. Counted headcounts of Kenya
  // run from 2 to 7; the 1 and the 1000 sit on uncounted rows, which lets the legend's range be
  // told apart from the country's.
  static void SeedTraining() {
    // Counted records of Kenya.
    Training("Kenya", D(43000.0), S("Retail|Branch"), I(1), I(2), D(1.5), I(5));
    Training("Kenya", I(43001), S("Retail|Branch"), I(1), I(1), D(1.0), I(7), "Online");
    // The half session tests rounding: the line stack and the bubbles show 1 for it, the treemap
    // keeps 0.5.
    Training("Kenya", I(43002), S("Retail|Branch"), I(10), D(0.5), D(1.0), I(4));
    Training("Kenya", I(43003), S("Retail|Branch"), I(2), I(4), D(2.25), I(6));
    Training("Kenya", I(43004), S("Retail|Online"), I(2), I(1), D(1.0), I(3));
    Training("Kenya", I(43005), Value(), I(10), I(1), D(1.0), I(2));
    // This pair shares family and wave. Its hours add up to 0.30000000000000004 in floating point
    // and its headcounts to 12.5, so it shows where a sum is rounded and where it is passed on
    // raw.
    Training("Kenya", I(43006), S("Ops"), D(2.0), I(1), D(0.1), D(6.25));
    Training("Kenya", I(43007), S("Ops"), D(2.0), I(1), D(0.2), D(6.25));
    // Never counted: the live date a text, a date, null.
    Training("Kenya", S("43000"), S("Retail|Branch"), I(1), I(100), D(100), I(1));
    Training("Kenya", Value(toolkit::Time::Date(2018, 1, 1)), S("Retail|Branch"), I(1), I(100), D(100), I(50));
    // Inserted directly because Training() leaves a nil live date out. This row holds the key with
    // a null; the next one has no such key, and neither may be counted.
    InsertApp("Training", M{{"country", S("Kenya")}, {"live_date", Value()}, {"job_family", S("Ghost")},
                            {"wave_number", I(1)}, {"training_session", I(100)}, {"headcount", I(50)}});
    // The headcount of 1000 is the largest in the collection, so it sets the legend's maximum
    // although the row never appears in a chart.
    InsertApp("Training", M{{"country", S("Kenya")}, {"job_family", S("Ghost")}, {"wave_number", I(1)},
                            {"training_session", I(100)}, {"headcount", I(1000)}});
    // Other countries.
    Training("KENYA", I(43000), S("Upper"), I(1), I(9), D(9), I(9));
    // An empty country is a value of its own in the exact match: asking for "" finds this row and
    // not the rows of every country.
    Training("", I(43000), S("Blank"), I(1), I(3), D(3), I(3));
    Training("Ghana", S("text"), S("Ghana family"), I(1), I(1), D(1), I(1));
  }

  static void Summary(const std::string& country, Value live, Value wave, Value start, Value end) {
    M d{{"country", Value(country)}, {"live_date", live}, {"wave_number", wave}};
    // A nil bound leaves the key out, whereas S("") stores an empty text. The active waves treat
    // the two differently, so the seeds need both.
    if (!start.IsNil()) d.Set("wave_start", start);
    if (!end.IsNil()) d.Set("wave_end", end);
    InsertApp("TrainingSummary", d);
  }
  // A wave's bounds are the earliest start and the latest end over its rows. W1 spans
  // 2018-01-01..2018-02-01 in Kenya and 2017-12-01..2018-01-15 in Ghana, which together give
  // 2017-12-01..2018-02-01. The W9 rows have a text and a date as live date and must never show
  // up.
  static void SeedSummary() {
    Summary("Kenya", I(1), S("W1"), S("2018-01-01"), S("2018-02-01"));
    Summary("Ghana", D(1.5), S("W1"), S("2017-12-01"), S("2018-01-15"));
    Summary("Kenya", I(1), S("BAU"), S("2010-01-01"), S("2030-01-01"));
    Summary("Kenya", I(1), S("bau"), S("2018-03-01"), S("2018-04-01"));
    // Dropped for its empty start. Were it counted, W2 would end on 2019-01-01 instead of
    // 2018-06-01.
    Summary("Kenya", I(1), S("W2"), S(""), S("2019-01-01"));
    Summary("Kenya", I(1), S("W2"), S("2018-05-01"), S("2018-06-01"));
    Summary("Kenya", I(1), S("W2"), S("2018-05-15"), Value());
    // Dropped for its empty end; otherwise W2 would start in 2010. A row with no end key at all is
    // kept, as W3 shows: it is listed with an empty end.
    Summary("Kenya", I(1), S("W2"), S("2010-01-01"), S(""));
    Summary("Kenya", I(1), S("W3"), S("2020-01-01"), Value());
    Summary("Kenya", S("1"), S("W9"), S("2018-01-01"), S("2018-02-01"));
    Summary("Kenya", Value(toolkit::Time::Date(2018, 1, 1)), S("W9"), S("2018-01-01"), S("2018-02-01"));
    // With the next row this tells a literal "." from a pattern: as a pattern it would match any
    // character and so find StXLucia too. "[Bracket]" does the same for "[", which is malformed as
    // a regular expression.
    Summary("St. Lucia", I(1), S("W5"), S("2018-01-01"), S("2018-02-01"));
    Summary("StXLucia", I(1), S("W7"), S("2018-01-01"), S("2018-02-01"));
    Summary("[Bracket]", I(1), S("W6"), S("2018-01-01"), S("2018-02-01"));
  }

  // Checks the envelope of the chart routes, which report errors through "IsError" and "Message".
  // On an answer that is no object it records a failure and returns an empty map, so the caller
  // goes on without reading a map that is not there.
  static M Ok(const Answer& a) {
    EXPECT_EQ(a.status, 200) << a.body;
    if (!a.json.IsMap()) {
      ADD_FAILURE() << a.body;
      return M();
    }
    const M r = a.json.AsM();
    EXPECT_FALSE(r.Get("IsError").Bool()) << a.body;
    EXPECT_EQ(r.GetString("Message"), "") << a.body;
    return r;
  }
  static Value Data(Browser& b, const std::string& route, const std::string& body) {
    return Ok(Post(b, "/rud-ev/map/" + route, body)).Get("Data");
  }
  // The Data of an "OK" Result.
  static Value Ok2(const Answer& a) {
    EXPECT_EQ(a.status, 200) << a.body;
    if (!a.json.IsMap()) {
      ADD_FAILURE() << a.body;
      return Value();
    }
    // The master wave routes use another envelope than the chart routes: a "Status" of "OK" or
    // "NOK" in place of "IsError". That is why Ok() cannot serve for them.
    EXPECT_EQ(a.json.AsM().GetString("Status"), "OK") << a.body;
    return a.json.AsM().Get("Data");
  }

 public:
  // Public because Audit(), a free function outside the fixture, reads the audit log through it.
  static std::vector<M> AclRowsOf(const std::string& table) { return AclRows(table); }

 protected:
  // Built by the JSON writer and not by joining strings, so any country text yields a valid body.
  static std::string Country(const std::string& c) { return toolkit::Jsonify(Value(M{{"Country", Value(c)}})); }
};

// The series of the line stack as "Category:wave/ts/tch,..." in answer order.
std::vector<std::string> Lines(const Value& data) {
  std::vector<std::string> out;
  for (const Value& bar : L(data.AsM().Get("result"))) {
    std::string line = bar.AsM().GetString("Category") + ":";
    for (const Value& w : L(bar.AsM().Get("Waves")))
      line += std::to_string(w.AsM().GetInt("Wave")) + "/" + std::to_string(w.AsM().GetInt("Ts")) + "/" +
              toolkit::Jsonify(w.AsM().Get("Tch")) + ",";
    out.push_back(line);
  }
  return out;
}

// Series are grouped by the whole job family but labelled with the part before the "|".
// "Retail|Branch" and "Retail|Online" therefore give two series that are both called "Retail". For
// Retail|Branch in wave 1 the sessions are 2 + 1 = 3 and the hours 1.5 + 1.0 = 2.5.
TEST_F(MapTraining, TheLineStackChartsTheNumericallyDatedRecordsOfTheCountryByLabelAndWave) {
  Browser b = Login("ann");
  std::vector<std::string> kenya = Lines(Data(b, "vizlinestack", Country("Kenya")));
  // The two "Retail" series come in no fixed order between them.
  ASSERT_EQ(kenya.size(), 4u);
  // Sorting just the tail keeps the order of the first two series under test. The size assertion
  // above must come first, since begin() + 2 is out of bounds for a shorter answer.
  std::sort(kenya.begin() + 2, kenya.end());
  // A session sum of 0.5 rounds to 1; the wave 2.0 is 2; waves 1, 2, 10 in numeric order.
  EXPECT_EQ(kenya, (std::vector<std::string>{":10/1/1,", "Ops:2/2/0.3,", "Retail:1/3/2.5,2/4/2.25,10/1/1,",
                                             "Retail:2/1/1,"}));
  EXPECT_EQ(Lines(Data(b, "vizlinestack", Country("KENYA"))), std::vector<std::string>{"Upper:1/9/9,"});
  EXPECT_EQ(Lines(Data(b, "vizlinestack", Country(""))), std::vector<std::string>{"Blank:1/3/3,"});
  // Ghana has a record, but its live date is a text; "kenya" differs in case from the stored name.
  // Both must answer an empty list, not null and not an error.
  for (const char* c : {"Ghana", "Atlantis", "kenya"})
    EXPECT_EQ(toolkit::Jsonify(Data(b, "vizlinestack", Country(c))), R"({"result":[]})") << c;
}

// The bubbles as "name|category|x|y|size|media" sorted.
std::vector<std::string> Bubbles(const Value& data) {
  std::vector<std::string> out;
  for (const Value& v : L(data)) {
    const M m = v.AsM();
    std::vector<std::string> media;
    // Each medium is paired with its live date, so two records of the same medium stay two
    // entries, such as Class@43006 and Class@43007.
    for (const Value& x : L(m.Get("mediums"))) media.push_back(x.AsM().GetString("medium") + "@" + toolkit::Jsonify(x.AsM().Get("date")));
    std::sort(media.begin(), media.end());
    std::string line = m.GetString("name") + "|" + m.GetString("category") + "|" + toolkit::Jsonify(m.Get("x")) + "|" +
                       toolkit::Jsonify(m.Get("y")) + "|" + toolkit::Jsonify(m.Get("size")) + "|";
    for (const auto& x : media) line += x + ",";
    out.push_back(line);
  }
  // Neither the order of the bubbles nor that of their media is under test, so both are sorted
  // before comparing.
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(MapTraining, TheBubblesKeepTheWholeJobFamilyTheWaveAsTextAndTheRoundedHeadcount) {
  Browser b = Login("ann");
  // The Ops headcount shows that the sum is rounded and not its parts: 6.25 + 6.25 = 12.5 gives
  // 13, while rounding first would give 12. The expected lines are in byte order, where "|"
  // follows digits and letters. So wave 10 stands before wave 1, and the bubble without a family
  // comes last.
  EXPECT_EQ(Bubbles(Data(b, "vizbubble", Country("Kenya"))),
            (std::vector<std::string>{"Ops|2.000000|2|0.3|13|Class@43006,Class@43007,",
                                      "Retail|Branch|10|1|1|4|Class@43002,",
                                      "Retail|Branch|1|3|2.5|12|Class@43000,Online@43001,",
                                      "Retail|Branch|2|4|2.25|6|Class@43003,", "Retail|Online|2|1|1|3|Class@43004,",
                                      "|10|1|1|2|Class@43005,"}));
  // The filter compares whole families: "Retail|Online" matches, while the bare label "Retail"
  // used by the line stack matches nothing. An empty list means no filter and brings back all six
  // bubbles.
  EXPECT_EQ(Bubbles(Data(b, "vizbubble", R"({"Country": "Kenya", "JobFamily": ["Ops", "Retail|Online"]})")),
            (std::vector<std::string>{"Ops|2.000000|2|0.3|13|Class@43006,Class@43007,", "Retail|Online|2|1|1|3|Class@43004,"}));
  EXPECT_EQ(Bubbles(Data(b, "vizbubble", R"({"Country": "Kenya", "JobFamily": ["Retail"]})")), std::vector<std::string>{});
  EXPECT_EQ(Bubbles(Data(b, "vizbubble", R"({"Country": "Kenya", "JobFamily": []})")).size(), 6u);
  for (const char* c : {"Ghana", "kenya"}) EXPECT_EQ(toolkit::Jsonify(Data(b, "vizbubble", Country(c))), "[]") << c;
}

TEST_F(MapTraining, TheActiveWavesOfTheCountriesContainingTheLiteralTextWithoutBau) {
  Browser b = Login("ann");
  const auto waves = [&](const std::string& c) {
    std::vector<std::string> out;
    const Value data = Data(b, "getactivewaves", Country(c));
    for (const Value& v : L(data))
      if (!v.IsMap()) ADD_FAILURE() << toolkit::Jsonify(data);
      else out.push_back(v.AsM().GetString("_id") + ":" + v.AsM().GetString("start") + ".." + v.AsM().GetString("end"));
    return out;
  };
  // An empty text is contained in every country, so this lists all waves with usable rows. They
  // come in byte order of the name, which puts "bau" after the capitals. Only the exact "BAU" is
  // left out.
  EXPECT_EQ(waves(""), (std::vector<std::string>{"W1:2017-12-01..2018-02-01", "W2:2018-05-01..2018-06-01",
                                                 "W3:2020-01-01..", "W5:2018-01-01..2018-02-01",
                                                 "W6:2018-01-01..2018-02-01", "W7:2018-01-01..2018-02-01",
                                                 "bau:2018-03-01..2018-04-01"}));
  // Matching part of the name also narrows the bounds: without the Ghana row, W1 starts on
  // 2018-01-01 rather than 2017-12-01.
  EXPECT_EQ(waves("kEN"), (std::vector<std::string>{"W1:2018-01-01..2018-02-01", "W2:2018-05-01..2018-06-01",
                                                    "W3:2020-01-01..", "bau:2018-03-01..2018-04-01"}));
  EXPECT_EQ(waves("."), std::vector<std::string>{"W5:2018-01-01..2018-02-01"});
  EXPECT_EQ(waves("["), std::vector<std::string>{"W6:2018-01-01..2018-02-01"});
  EXPECT_EQ(toolkit::Jsonify(Data(b, "getactivewaves", Country("Atlantis"))), "[]");
}

TEST_F(MapTraining, TheTreemapGroupsTheCountrysWavesAndTheLegendSpansTheWholeCollection) {
  Browser b = Login("ann");
  const M kenya = Data(b, "gettreemapdata", Country("Kenya")).AsM();
  EXPECT_EQ(kenya.KeyList(), (std::vector<std::string>{"LegendData", "TreeMapData"}));
  std::map<std::string, std::string> families;
  for (const Value& row : L(kenya.Get("TreeMapData"))) {
    std::vector<std::string> waves;
    for (const Value& w : L(row.AsM().Get("waves"))) waves.push_back(toolkit::Jsonify(w));
    // Sorts by the JSON text of each wave. As "headcount" is the first key, the three
    // Retail|Branch waves end up as 4, 6, 7, which is waves 10, 2 and 1.
    std::sort(waves.begin(), waves.end());
    std::string text;
    for (const auto& w : waves) text += w;
    families[row.AsM().Get("_id").IsNil() ? "(none)" : row.AsM().GetString("_id")] = text;
  }
  // The four are Retail|Branch, Retail|Online, Ops and the group without a family. The count is
  // taken before the lookups below because operator[] adds an entry for a name it does not find.
  ASSERT_EQ(families.size(), 4u) << toolkit::Jsonify(kenya.Get("TreeMapData"));
  // The headcount of a wave is the largest of its records (7 of 5 and 7), not their sum.
  EXPECT_EQ(families["Retail|Branch"],
            R"({"headcount":4,"time_commitment_hours":1,"training_session":0.5,"wave_number":10})"
            R"({"headcount":6,"time_commitment_hours":2.25,"training_session":4,"wave_number":2})"
            R"({"headcount":7,"time_commitment_hours":2.5,"training_session":3,"wave_number":1})");
  // The treemap passes sums on unrounded, unlike the bubbles, which show 0.3 for the same hours.
  EXPECT_EQ(families["Ops"], R"({"headcount":6.25,"time_commitment_hours":0.30000000000000004,"training_session":2,"wave_number":2})");
  EXPECT_EQ(families.count("Ghost"), 0u) << "non-numeric live dates only in the legend";
  // Taken over all countries and all live dates: 1000 comes from the Ghost row without a live
  // date. Kenya's counted rows alone would give 7 and 2. An unknown country or a body without one
  // gets the same legend.
  const std::string legend = R"({"_id":null,"max":1000,"min":1})";
  EXPECT_EQ(toolkit::Jsonify(kenya.Get("LegendData")), legend);
  const M none = Data(b, "gettreemapdata", Country("Atlantis")).AsM();
  EXPECT_EQ(toolkit::Jsonify(none.Get("TreeMapData")), "[]");
  EXPECT_EQ(toolkit::Jsonify(none.Get("LegendData")), legend);
  EXPECT_EQ(toolkit::Jsonify(Data(b, "gettreemapdata", R"({"Page": "x"})").AsM().Get("LegendData")), legend);
  // With no rows at all the legend is null, not an object with empty bounds, while the treemap
  // stays an empty list.
  Clear("Training");
  EXPECT_EQ(toolkit::Jsonify(Data(b, "gettreemapdata", Country("Kenya"))), R"({"LegendData":null,"TreeMapData":[]})");
}

TEST_F(MapTraining, TheTrainingRoutesAnswerTheFailureOfABadBodyAFailingStoreAndNoSession) {
  Browser b = Login("ann");
  for (const char* route : {"vizlinestack", "vizbubble", "getactivewaves", "gettreemapdata"}) {
    // Three kinds of bad body: nothing at all, valid JSON with a country of the wrong type, and
    // JSON cut off midway. They are sent before the store is made to fail, so their errors come
    // from the body.
    for (const char* body : {"", R"({"Country": 5})", "{\"Country\": "}) {
      Answer a = Post(b, std::string("/rud-ev/map/") + route, body);
      ASSERT_TRUE(a.json.IsMap()) << route << a.body;
      EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route << " " << body << a.body;
      EXPECT_NE(a.json.AsM().GetString("Message"), "") << a.body;
    }
    // Declared inside the loop, so each route has its own and none lasts into the access checks
    // below. It targets reads of the two chart tables and leaves other operations alone.
    failing_store::FailOperations failing([](const std::string& kind, const std::string& table) {
      return kind == "READ" && (table == "Training" || table == "TrainingSummary");
    });
    Answer a = Post(b, std::string("/rud-ev/map/") + route, Country("Kenya"));
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << route << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "injected failure") << a.body;
    EXPECT_EQ(a.json.AsM().Get("Data").Len(), 0u) << a.body;
  }
  // An account that holds no rud-ev role reads nothing of the training or the waves.
  Browser dov = Login("dov");
  for (const char* route : {"vizlinestack", "vizbubble", "getactivewaves", "gettreemapdata", "getmasterwavebycountry"}) {
    Answer a = Post(dov, std::string("/rud-ev/map/") + route, Country("Kenya"));
    EXPECT_NE(a.body.find("Access denied"), std::string::npos) << route << a.body;
    // "Retail" occurs in the seeded job families, so finding it in the body would mean that data
    // came along with the refusal.
    EXPECT_EQ(a.body.find("Retail"), std::string::npos) << route << a.body;
  }
  // A browser that never logged in, as opposed to "dov", who has a session but no role for the
  // application.
  Browser none;
  for (const char* route : {"vizlinestack", "vizbubble", "getactivewaves", "gettreemapdata"}) {
    Answer a = Post(none, std::string("/rud-ev/map/") + route, Country("Kenya"));
    EXPECT_NE(a.body.find("\"IsError\":true"), std::string::npos) << route << a.body;
  }
}

// The "Map View" audit rows of an action, as "whatchanged:old>new".
std::vector<std::string> Audit(const std::string& action) {
  std::vector<std::string> out;
  // The rows keep the order in which AclRows returns them, and the tests compare that order too:
  // name, start, finish for each saved wave.
  for (const M& row : MapTraining::AclRowsOf("acl_log"))
    if (row.GetString("module") == "Map View" && row.GetString("do") == action)
      out.push_back(row.GetString("whatchanged") + ":" + row.GetString("oldvalue") + ">" + row.GetString("newvalue"));
  return out;
}

TEST_F(MapTraining, MasterWavesAreSavedListedInTheServersZoneAuditedAndDeleted) {
  Browser b = Login("map");
  // An empty list is a valid save that does nothing: it answers "ok" but leaves neither a wave nor
  // an audit row.
  EXPECT_EQ(toolkit::Jsonify(Ok2(Post(b, "/rud-ev/map/savemasterwave", R"({"Data": []})"))), R"("ok")");
  EXPECT_TRUE(AppRows("MasterWave").empty());
  EXPECT_TRUE(Audit("Create Master Wave").empty());

  // Two identical waves without an "_id". They are not merged: each gets an id of its own and its
  // own three audit rows.
  const char* two = R"({"Data": [
      {"Country": "Kenya", "CountryCode": "KE", "Name": "W1", "DateStart": "2018-01-15T00:00:00Z", "DateFinish": "2018-02-01T09:30:00+02:00"},
      {"Country": "Kenya", "CountryCode": "KE", "Name": "W1", "DateStart": "2018-01-15T00:00:00Z", "DateFinish": "2018-02-01T09:30:00+02:00"}]})";
  EXPECT_EQ(toolkit::Jsonify(Ok2(Post(b, "/rud-ev/map/savemasterwave", two))), R"("ok")");
  // New values are logged in the offset they were sent with: 09:30+02:00 appears as 09:30, not
  // converted to UTC or to the server's zone.
  EXPECT_EQ(Audit("Create Master Wave"),
            (std::vector<std::string>{"Name:>W1", "DateStart:>2018-01-15 00:00:00", "DateFinish:>2018-02-01 09:30:00",
                                      "Name:>W1", "DateStart:>2018-01-15 00:00:00", "DateFinish:>2018-02-01 09:30:00"}));
  const Value listed = Ok2(Post(b, "/rud-ev/map/getmasterwavebycountry", Country("Kenya")));
  ASSERT_EQ(listed.Len(), 2u) << toolkit::Jsonify(listed);
  const M first = listed.Items()[0].AsM();
  const std::string id = first.GetString("_id");
  EXPECT_EQ(id.size(), 24u) << toolkit::Jsonify(listed);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  EXPECT_NE(id, listed.Items()[1].AsM().GetString("_id"));
  // The same instant as the midnight UTC that was saved, now written in the server's zone.
  EXPECT_EQ(toolkit::Jsonify(first.Get("DateStart")), R"("2018-01-15T08:00:00+08:00")");
  EXPECT_EQ(toolkit::Jsonify(Ok2(Post(b, "/rud-ev/map/getmasterwavebycountry", Country("kenya")))), "[]");

  // Sent back unchanged: three update rows, the old values in the server's zone.
  M back = first;
  back.Set("DateStart", Value(std::string("2018-01-15T00:00:00Z")));
  EXPECT_EQ(toolkit::Jsonify(Ok2(Post(b, "/rud-ev/map/savemasterwave", toolkit::Jsonify(Value(M{{"Data", Value(List{Value(back)})}}))))),
            R"("ok")");
  // The start was sent in UTC again, so one instant reads 08:00 as the old value and 00:00 as the
  // new one. The finish went back as it was listed, in +08:00: 09:30+02:00 is 07:30 UTC, hence
  // 15:30 on both sides.
  EXPECT_EQ(Audit("Update Master Wave"),
            (std::vector<std::string>{"Name:W1>W1", "DateStart:2018-01-15 08:00:00>2018-01-15 00:00:00",
                                      "DateFinish:2018-02-01 15:30:00>2018-02-01 15:30:00"}));
  // A wave sent with a known "_id" replaces the stored one, so there are still two.
  EXPECT_EQ(AppRows("MasterWave").size(), 2u);


  // An id that names no wave: stored under it with empty old values.
  EXPECT_EQ(toolkit::Jsonify(Ok2(Post(b, "/rud-ev/map/savemasterwave", R"({"Data": [{"_id": "abc", "Country": "Yon", "Name": "Y", "DateStart": "2018-01-15T00:00:00Z", "DateFinish": "2018-02-01T00:00:00Z"}]})"))), R"("ok")");
  // Index 3 because the three rows of the update above come first. at() throws if the row is not
  // there, where [] would read past the end.
  EXPECT_EQ(Audit("Update Master Wave").at(3), "Name:>Y");


  // Delete: the audit row first; unknown and empty ids answer the not-found error.
  EXPECT_EQ(toolkit::Jsonify(Ok2(Post(b, "/rud-ev/map/deletemasterwave", toolkit::Jsonify(Value(M{{"_id", Value(id)}}))))), R"("ok")");
  EXPECT_EQ(Ok2(Post(b, "/rud-ev/map/getmasterwavebycountry", Country("Kenya"))).Len(), 1u);
  for (const char* body : {R"({"_id": "nothing"})", R"({"_id": ""})", "{}"}) {
    Answer a = Post(b, "/rud-ev/map/deletemasterwave", body);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Status"), "NOK") << body << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message").find("not found [map[_id:"), std::string::npos) << body << a.body;
  }
  // The failed deletes are logged as well, since the row is written before the wave is looked up.
  // The empty id and the body without one both log "Id:>".
  EXPECT_EQ(Audit("Delete Master Wave"), (std::vector<std::string>{"Id:" + id + ">", "Id:nothing>", "Id:>", "Id:>"}));
  Answer nul = Post(b, "/rud-ev/map/deletemasterwave", "null");
  EXPECT_EQ(nul.json.AsM().GetString("Status"), "NOK") << nul.body;
  // A null body is refused before the audit row is written, so the count stays at one successful
  // and three failed deletes.
  EXPECT_EQ(Audit("Delete Master Wave").size(), 4u);
}

TEST_F(MapTraining, AFailedSecondSaveKeepsTheFirstAndAUserWithoutTheRightChangesNothing) {
  Browser b = Login("map");
  {
    // Lets the first wave be stored and fails the second. The braces end its scope before the
    // checks below read the store.
    failing_store::FailOperations failing(failing_store::FailNth("SAVE", "MasterWave", 2));
    Answer a = Post(b, "/rud-ev/map/savemasterwave",
                    R"({"Data": [{"Country": "Kenya", "Name": "A", "DateStart": "2018-01-15T00:00:00Z", "DateFinish": "2018-02-01T00:00:00Z"}, {"Country": "Kenya", "Name": "B", "DateStart": "2018-01-15T00:00:00Z", "DateFinish": "2018-02-01T00:00:00Z"}]})");
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Status"), "NOK") << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message").find("injected failure"), std::string::npos) << a.body;
  }
  const auto rows = AppRows("MasterWave");
  // A save is not undone as a whole: wave A stays although the request answered "NOK".
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("Name"), "A");
  // Three rows for A and three for B, whose audit rows were written ahead of the save that failed.
  EXPECT_EQ(Audit("Create Master Wave").size(), 6u) << "the failing record's rows written before its save stay";

  // "vic" holds the read right on the map and "ann" can open the charts; neither is enough to
  // change a wave.
  for (const char* login : {"vic", "ann"}) {
    Browser v = Login(login);
    const std::string id = rows[0].GetString("_id");
    // Tries a create, an update of the stored wave and a delete of it, as these may be guarded
    // apart. The first element names its type so that the list's type can be deduced; the other
    // braces follow it.
    for (const auto& [route, body] :
         {std::pair<std::string, std::string>{"savemasterwave", R"({"Data": [{"Country": "Kenya", "Name": "C", "DateStart": "2018-01-15T00:00:00Z", "DateFinish": "2018-02-01T00:00:00Z"}]})"},
          {"savemasterwave", R"({"Data": [{"_id": ")" + id + R"(", "Country": "Kenya", "Name": "D", "DateStart": "2018-01-15T00:00:00Z", "DateFinish": "2018-02-01T00:00:00Z"}]})"},
          {"deletemasterwave", R"({"_id": ")" + id + R"("})"}}) {
      Answer a = Post(v, "/rud-ev/map/" + route, body);
      ASSERT_TRUE(a.json.IsMap()) << a.body;
      EXPECT_EQ(a.json.AsM().GetString("Status"), "NOK") << login << route << a.body;
      EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << a.body;
    }
    // Reading is open to the signed-in.
    EXPECT_EQ(Ok2(Post(v, "/rud-ev/map/getmasterwavebycountry", Country("Kenya"))).Len(), 1u);
  }
  // Count, name and audit log together show that the denied calls left no trace, not even the
  // audit row that a failed delete by a permitted user leaves.
  EXPECT_EQ(AppRows("MasterWave").size(), 1u);
  EXPECT_EQ(AppRows("MasterWave")[0].GetString("Name"), "A");
  EXPECT_EQ(Audit("Create Master Wave").size(), 6u);
  EXPECT_TRUE(Audit("Update Master Wave").empty());
  EXPECT_TRUE(Audit("Delete Master Wave").empty());
  Browser none;
  Answer a = Post(none, "/rud-ev/map/savemasterwave", R"({"Data": [{"Country": "Kenya", "Name": "E", "DateStart": "2018-01-15T00:00:00Z", "DateFinish": "2018-02-01T00:00:00Z"}]})");
  EXPECT_NE(a.body.find("NOK"), std::string::npos) << a.body;
  // Sent by "map", who has every right, so the refusal is due to the body: "Data" as an object, a
  // date that cannot be read, no "Data", and null.
  for (const char* body : {R"({"Data": {}})", R"({"Data": [{"DateStart": "not a date"}]})", "{}", "null"}) {
    Answer bad = Post(b, "/rud-ev/map/savemasterwave", body);
    EXPECT_EQ(bad.json.AsM().GetString("Status"), "NOK") << body << bad.body;
  }
  EXPECT_EQ(AppRows("MasterWave").size(), 1u);
}

TEST_F(MapTraining, AWaveSaveChecksEveryWaveAndItsSizeBeforeWritingAndAListIsBounded) {
  Browser b = Login("map");
  const std::string dates = R"("DateStart": "2018-01-15T00:00:00Z", "DateFinish": "2018-02-01T00:00:00Z")";
  const std::string good = R"({"Country": "Kenya", "Name": "W", )" + dates + "}";
  std::string many = R"({"Data": [)";
  // One more than the accepted hundred; each wave is valid in itself, so the number alone is the
  // reason for the refusal.
  for (int i = 0; i < 101; ++i) many += (i ? "," : "") + good;
  many += "]}";
  std::string nameless = R"({"Data": [)";
  // These waves lack every needed field, yet the expected message is about their number: the size
  // is checked before the fields.
  for (int i = 0; i < 200000; ++i) nameless += (i ? R"(,{"x":)" : R"({"x":)") + std::to_string(i) + "}";
  nameless += "]}";
  struct Case {
    const char* what;
    std::string body;
    const char* message;  // a part of the refusal
  };
  // Each message is a part that identifies the check expected to refuse. Items are numbered from
  // 1, so the bad wave behind a good one is "Item 2". The deeply nested body is turned down as
  // JSON, before any field is looked at.
  const std::vector<Case> cases = {
      {"200,000 waves of no keys", nameless, "more than 100 items"},
      {"101 waves", many, "more than 100 items"},
      {"a wave of no keys after a good one", R"({"Data": [)" + good + R"(, {"x": 1}]})", "Item 2 of \"Data\": the field \"Country\" is missing"},
      {"no name", R"({"Data": [{"Country": "Kenya", )" + dates + "}]}", "the field \"Name\" is missing"},
      {"no dates", R"({"Data": [{"Country": "Kenya", "Name": "W"}]})", "the field \"DateStart\" is missing"},
      {"a number for a name", R"({"Data": [{"Country": "Kenya", "Name": 5, )" + dates + "}]}", "\"Name\" must be a text"},
      {"a blank name", R"({"Data": [{"Country": "Kenya", "Name": "  ", )" + dates + "}]}", "needs a name and a country"},
      {"a wave that is no object", R"({"Data": [7]})", "must be a list of objects"},
      {"an operator key", R"({"Data": [{"Country": {"$ne": 1}, "Name": "W", )" + dates + "}]}", "is not allowed"},
      {"nesting 200,000 deep", R"({"Data": [{"Country": "Kenya", "Name": )" + std::string(200000, '[') +
                                   std::string(200000, ']') + "}]}", "no JSON object"},
  };
  for (const Case& c : cases) {
    Answer a = Post(b, "/rud-ev/map/savemasterwave", c.body);
    ASSERT_TRUE(a.json.IsMap()) << c.what << ": " << a.body.substr(0, 300);
    EXPECT_EQ(a.json.AsM().GetString("Status"), "NOK") << c.what;
    EXPECT_NE(a.json.AsM().GetString("Message").find(c.message), std::string::npos)
        << c.what << ": " << a.json.AsM().GetString("Message");
  }
  // Checked after all cases: the good wave ahead of a bad one was not stored or logged either.
  // This differs from a failing store, where the waves before the failure stay.
  EXPECT_TRUE(AppRows("MasterWave").empty());
  EXPECT_TRUE(Audit("Create Master Wave").empty());

  // A hundred waves are one save; however many a country holds, its list answers at most a thousand.
  std::string hundred = R"({"Data": [)";
  for (int i = 0; i < 100; ++i) hundred += (i ? "," : "") + good;
  hundred += "]}";
  // Eleven saves of exactly the permitted hundred make 1100 waves, enough to pass the list's limit
  // of 1000. They all share one name and country, which a save accepts.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(toolkit::Jsonify(Ok2(Post(b, "/rud-ev/map/savemasterwave", hundred))), R"("ok")");
  EXPECT_EQ(AppRows("MasterWave").size(), 1100u);
  EXPECT_EQ(Ok2(Post(b, "/rud-ev/map/getmasterwavebycountry", Country("Kenya"))).Len(), 1000u);
}

}  // namespace
}  // namespace rudev_map_training_test
