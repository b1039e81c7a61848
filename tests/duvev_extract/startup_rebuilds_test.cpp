// The start-up rebuilds over seeded applications, yearly driver collections, initiatives and saved
// filters: the derived initiative fields, the key-metric names, the comment order, the fields left
// alone, the filter lists and the failures that end a job.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "extract_fixture.h"
#include "failing_store/failing_store.h"
#include "mongo/session.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace duvev_extract_test {
namespace {

using duvev::controllers::BaseController;
using duvev_controllers_test::Capture;
using toolkit::List;
using toolkit::M;
using toolkit::ObjectId;
using toolkit::Time;
using toolkit::Value;

// Shared ground for the tests: two applications, Alpha and Beta, whose collections are emptied
// before each test. The static helpers build stored documents and read them back, so each test
// states only its own seeds. Table names come from base_, the controller under test, so the seeds
// land where the jobs look for them.
class StartupRebuilds : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    // Taken from the clock because the tests seed driver collections for this year and the next:
    // the first must be read by the rebuild, the second must not.
    thisYear_ = Time::Now().Local().Year();
    Drop("ss_application");
    for (const std::string& app : {kAppA, kAppB}) {
      Drop(Initiatives(app));
      Drop(Filters(app));
      // The range reaches one year past the present because a test fills next year's drivers too.
      // TearDown drops only the application list, so driver, initiative and filter collections
      // left by one test are cleared here before the next.
      for (int64_t y = 2009; y <= thisYear_ + 1; ++y) Drop(base_->SCTableNameNoKey(y, app, "BusinessDriverL1"));
    }
    for (const auto& [id, name] : {std::pair{kAppA, "Alpha"}, std::pair{kAppB, "Beta"}}) {
      ObjectId oid;
      // A fatal failure in SetUp makes gtest skip the test body, so no test runs against half an
      // application list. Alpha is inserted before Beta, and the failure tests rely on Alpha being
      // handled first.
      ASSERT_TRUE(ObjectId::FromHex(id, &oid));
      Insert("ss_application", M{{"_id", oid}, {"name", name}});
    }
  }
  void TearDown() override {
    Drop("ss_application");
    ExtractTest::TearDown();
  }
  static std::string Initiatives(const std::string& app) { return base_->AppTableNameNoKey(app, "Initiative"); }
  static std::string Filters(const std::string& app) { return base_->AppTableNameNoKey(app, "Filters"); }
  // Each call inserts a new driver document and never extends an earlier one. Two calls for the
  // same year therefore leave two documents that may name the same metric id, which is how a test
  // sets up competing headings. Inside one document the list keeps the order given.
  static void Metrics(const std::string& app, int64_t year, const std::vector<std::pair<std::string, std::string>>& m) {
    List list;
    for (const auto& [id, heading] : m) list.push_back(Value(M{{"id", id}, {"DataPoint", heading}}));
    Insert(base_->SCTableNameNoKey(year, app, "BusinessDriverL1"),
           M{{"_id", ObjectId::New()}, {"businessmetric", Value(list)}});
  }
  // The default name is deliberately stale. A metric with no matching heading must come back with
  // an empty name, so a result that still reads "old name" shows that the rebuild skipped it.
  static Value KeyMetric(const std::string& bm, int year, const std::string& name = "old name") {
    return Value(M{{"BMId", bm}, {"Name", name}, {"DirectIndirect", 1}, {"SCYear", year}});
  }
  // Carries one key, "extra", beyond the six that the rebuild keeps, so that a test can see it
  // dropped. The date is passed as text and may be malformed, because comments are ordered by that
  // text.
  static Value CommentAt(const std::string& id, const std::string& date) {
    return Value(M{{"id", id}, {"Username", "u"}, {"DateInput", date}, {"Comment", "c" + id},
                   {"updated_date", Time::Date(2020, 1, 2)}, {"updated_by", "b"}, {"extra", "dropped"}});
  }
  // Returns the first record with this InitiativeID. A missing one is reported as a non-fatal
  // failure and an empty record is returned, since gtest's fatal assertions can't be used in a
  // function that returns a value. The caller's later checks then fail as well, but nothing
  // crashes.
  static M ById(const std::string& table, const std::string& initiativeID) {
    for (const M& r : Stored(table))
      if (r.GetString("InitiativeID") == initiativeID) return r;
    ADD_FAILURE() << initiativeID << " not stored";
    return M();
  }
  int64_t thisYear_ = 0;
};

TEST_F(StartupRebuilds, InitiativeFieldsAreDerivedAndOnlyTheyAreWritten) {
  // The whole rebuild runs under two local zones, because the stored comment dates must come back
  // as the same instant whatever the zone of the process.
  for (const char* zone : {"UTC", "EST5EDT"}) {
    SCOPED_TRACE(zone);
    ::setenv("TZ", zone, 1);
    ::tzset();
    // Only the initiatives are dropped between the rounds. The driver documents are inserted a
    // second time in the same order, so the last heading for BM1 in 2015 is still "Sales growth".
    Drop(Initiatives(kAppA));
    Metrics(kAppA, 2015, {{"BM1", "first"}, {"BM2", "two"}});
    Metrics(kAppA, 2015, {{"BM1", "Sales growth"}});  // a later entry wins
    Metrics(kAppA, thisYear_, {{"BM3", "this year"}});
    Metrics(kAppA, thisYear_ + 1, {{"BM4", "next year"}});
    // Beta's heading for BM2 in the same year must not leak into Alpha, where BM2 has to resolve
    // to "two".
    Metrics(kAppB, 2015, {{"BM2", "of the other application"}});
    // The match ignores case but not blanks: "MEDIUM" gives 1, while " high" with its leading
    // blank falls to 3, the code shared by empty, missing and unknown texts. "low" gives 0, so a
    // zero here is a real result and not a default.
    const struct {
      const char* impact;  // nullptr: no BusinessImpact stored
      int code;
    } impacts[] = {{"High", 2}, {"MEDIUM", 1}, {" high", 3}, {"", 3}, {nullptr, 3}, {"low", 0}};
    int n = 0;
    for (const auto& c : impacts) {
      // The ids run I0, I1 and so on in table order, and the checks below restart the same count
      // to pair each record with its row.
      M doc{{"_id", ObjectId::New()}, {"InitiativeID", "I" + std::to_string(n++)}, {"Untouched", "kept"}};
      if (c.impact) doc.Set("BusinessImpact", c.impact);
      Insert(Initiatives(kAppA), doc);
    }
    Insert(Initiatives(kAppA),
           M{{"_id", ObjectId::New()}, {"InitiativeID", "WithMetrics"}, {"ProjectName", "Big Push"},
             {"Sponsor", "ÉVA"}, {"ProgressCompletion", 42.5},
             {"KeyMetrics", Value(List{KeyMetric("BM1", 2015), KeyMetric("BM3", static_cast<int>(thisYear_)),
                                       KeyMetric("BM4", static_cast<int>(thisYear_ + 1)), KeyMetric("BM1", 0),
                                       KeyMetric("BM9", 2015), KeyMetric("BM2", 2015)})},
             {"CommentList", Value(List{CommentAt("1", "2021-03-01"), CommentAt("2", "2020-12-31"),
                                        CommentAt("3", "2021-03-01 "), CommentAt("4", "2021-02")})}});
    // Three states of KeyMetrics must stay distinct after the rebuild: an empty list stays an
    // empty list, a stored null stays null, and a key that was never there isn't added.
    Insert(Initiatives(kAppA), M{{"_id", ObjectId::New()}, {"InitiativeID", "EmptyMetrics"}, {"KeyMetrics", Value(List{})}});
    Insert(Initiatives(kAppA), M{{"_id", ObjectId::New()}, {"InitiativeID", "NullMetrics"}, {"KeyMetrics", Value(nullptr)}});

    Capture out(1);
    toolkit::Error err = base_->Reconstructing_Initiative();
    const std::string printed = out.Stop();
    ASSERT_FALSE(err) << err.Text() << printed;

    n = 0;
    for (const auto& c : impacts) {
      const std::string id = "I" + std::to_string(n++);
      M r = ById(Initiatives(kAppA), id);
      EXPECT_EQ(r.Get("BusinessImpactCode").Int(), c.code) << (c.impact ? c.impact : "(missing)");
      // The id alone: its lower case and seven blanks.
      EXPECT_EQ(r.GetString("SearchIndex"), "i" + std::to_string(n - 1) + "       ");
      EXPECT_EQ(r.GetString("Untouched"), "kept");
      // Key metrics are rewritten only where they are stored, whereas a comment list is always
      // written: an initiative without one gains an empty list.
      EXPECT_TRUE(r.Get("KeyMetrics").IsAbsent());
      ASSERT_TRUE(r.Get("CommentList").IsList());
      EXPECT_TRUE(r.Get("CommentList").Items().empty());
    }
    M big = ById(Initiatives(kAppA), "WithMetrics");
    // The index joins eight texts with single blanks, in lower case, and an empty text still keeps
    // its blank. Here the id is followed by two empty texts, hence three blanks before "big push";
    // one empty text separates it from the sponsor, and two more end the line. Lower-casing has to
    // cover letters beyond ASCII, as É shows.
    EXPECT_EQ(big.GetString("SearchIndex"), "withmetrics   big push  éva  ");
    EXPECT_DOUBLE_EQ(big.Get("ProgressCompletion").Float(), 42.5);
    std::vector<std::string> names;
    for (const Value& k : big.Get("KeyMetrics").Items()) {
      const M m = k.AsM();
      names.push_back(m.GetString("BMId") + "=" + m.GetString("Name"));
      EXPECT_EQ(m.Get("DirectIndirect").Int(), 1);
    }
    // BM3 resolves because this year's drivers are read. BM4 stays empty because next year's
    // aren't, BM1 with year 0 because the year is part of the match, and BM9 because no driver has
    // it. The list keeps its stored order and length.
    EXPECT_EQ(names, (std::vector<std::string>{"BM1=Sales growth", "BM3=this year", "BM4=", "BM1=", "BM9=", "BM2=two"}));
    std::vector<std::string> order;
    for (const Value& c : big.Get("CommentList").Items()) {
      const M m = c.AsM();
      order.push_back(m.GetString("id"));
      // Key order is compared too, so a comment is rebuilt from exactly these six keys and "extra"
      // is gone.
      EXPECT_EQ(m.KeyList(), (std::vector<std::string>{"id", "Username", "DateInput", "Comment", "updated_date", "updated_by"}));
      EXPECT_EQ(m.Get("updated_date").AsTime().UnixSec(), Time::Date(2020, 1, 2).UnixSec());
    }
    // Comments are sorted by DateInput as plain text, not as dates. "2020-12-31" comes first,
    // "2021-02" precedes "2021-03-01" because 2 sorts before 3 in the month, and the same date
    // with a trailing blank comes last because the shorter text is its prefix.
    EXPECT_EQ(order, (std::vector<std::string>{"2", "4", "1", "3"}));
    EXPECT_TRUE(ById(Initiatives(kAppA), "EmptyMetrics").Get("KeyMetrics").IsList());
    EXPECT_TRUE(ById(Initiatives(kAppA), "EmptyMetrics").Get("KeyMetrics").Items().empty());
    EXPECT_TRUE(ById(Initiatives(kAppA), "NullMetrics").Get("KeyMetrics").IsNil());
    // Get alone could leave doubt between a null and a missing key, so the presence of the key is
    // checked as well.
    EXPECT_TRUE(ById(Initiatives(kAppA), "NullMetrics").Has("KeyMetrics"));

    EXPECT_NE(printed.find("## [FOUND]  2  APPLICATION TO RECON\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("##   ObjectIdHex(\"" + big.Get("_id").AsObjectId().Hex() + "\")\n"), std::string::npos) << printed;
    // Beta has no initiatives, yet its finishing line is still printed: an empty application
    // doesn't end the job or get passed over silently.
    EXPECT_NE(printed.find("## [RECON][FINISH] APP  Beta\n## ----------------------------------------------\n"),
              std::string::npos);
    EXPECT_NE(printed.find("## [ELAPSED TIME] RECONSTRUCTING_INITIATIVE :  "), std::string::npos);
  }
  ::setenv("TZ", "UTC", 1);
  ::tzset();
}

// Stored values of other kinds than the rebuild writes: texts that are numbers, flags, nulls, lists or
// documents, numbers of other widths, list items that are no documents, repeated keys, ids that are no
// object ids. Each stored document is compared whole, in canonical form (kinds and key order), on the
// embedded store and through the wire front.
TEST_F(StartupRebuilds, StoredValuesOfOtherKindsAreRewrittenByTheirTexts) {
  // These are JSON fragments, spliced into the raw strings below as they stand, braces included.
  const std::string oid = R"({"$oid": "5f0000000000000000000001"})";
  const std::string date = R"({"$date": {"$numberLong": "1600000000123"}})";
  // Items that are no documents differ by list: in KeyMetrics each becomes a blank metric, so six
  // items stay six, while in CommentList the text item is dropped and four become three. A year
  // stored as the text "2015" reads as 0 and finds no heading, 2.9 is cut to 2, and a missing or
  // non-date updated_date becomes one fixed default. With a repeated key the first value counts,
  // so "low" then "high" gives code 0. Keys already stored keep their place; new ones are
  // appended.
  const struct {
    const char* name;
    std::string stored;    // extended JSON
    std::string expected;  // canonical extended JSON of the stored document after the rebuild
  } cases[] = {
      {"texts of other kinds",
       R"({"_id": "text-id", "InitiativeID": {"$numberInt": "42"}, "BusinessImpact": "Medium", "ProjectManager": null,
           "AccountableExecutive": true, "ProjectName": {"$numberDouble": "2.5"}, "TechnologyLead": {"a": "B"},
           "Sponsor": ["X", "y"], "ProblemStatement": {"$numberLong": "7"}, "ProjectDescription": "ÀB"})",
       R"({ "_id" : "text-id", "InitiativeID" : { "$numberInt" : "42" }, "BusinessImpact" : "Medium", )"
       R"("ProjectManager" : null, "AccountableExecutive" : true, )"
       R"("ProjectName" : { "$numberDouble" : "2.5" }, "TechnologyLead" : { "a" : "B" }, "Sponsor" : [ "X", )"
       R"("y" ], "ProblemStatement" : { "$numberLong" : "7" }, "ProjectDescription" : "ÀB", )"
       R"("BusinessImpactCode" : { "$numberInt" : "1" }, "CommentList" : [  ], )"
       R"("SearchIndex" : "42  true 2.500000 map[a:b] [x y] 7 àb" })"},
      {"metrics of other kinds",
       R"({"_id": )" + oid + R"(, "KeyMetrics": [
            {"BMId": "BM1", "SCYear": {"$numberLong": "2015"}, "DirectIndirect": {"$numberDouble": "2.9"}},
            {"BMId": {"$numberInt": "7"}, "SCYear": "2015", "DirectIndirect": null},
            {"BMId": {"$numberInt": "7"}, "SCYear": {"$numberInt": "2015"}, "Name": "stale", "extra": 1},
            "not a metric", ["BM2"], {}],
           "CommentList": ["not a comment",
            {"id": {"$numberInt": "3"}, "DateInput": "2021-01-02", "updated_date": "yesterday", "Comment": null},
            {"Username": "u", "updated_date": )" + date + R"(, "more": true},
            {"DateInput": {"$numberInt": "5"}, "id": "x", "updated_by": {"$numberLong": "8"}}]})",
       R"({ "_id" : { "$oid" : "5f0000000000000000000001" }, "KeyMetrics" : [ { "BMId" : "BM1", )"
       R"("Name" : "Sales", "DirectIndirect" : { "$numberInt" : "2" }, )"
       R"("SCYear" : { "$numberInt" : "2015" } }, { "BMId" : "7", "Name" : "", )"
       R"("DirectIndirect" : { "$numberInt" : "0" }, "SCYear" : { "$numberInt" : "0" } }, { "BMId" : "7", )"
       R"("Name" : "Seven", "DirectIndirect" : { "$numberInt" : "0" }, )"
       R"("SCYear" : { "$numberInt" : "2015" } }, { "BMId" : "", "Name" : "", )"
       R"("DirectIndirect" : { "$numberInt" : "0" }, "SCYear" : { "$numberInt" : "0" } }, { "BMId" : "", )"
       R"("Name" : "", "DirectIndirect" : { "$numberInt" : "0" }, "SCYear" : { "$numberInt" : "0" } }, )"
       R"({ "BMId" : "", "Name" : "", "DirectIndirect" : { "$numberInt" : "0" }, )"
       R"("SCYear" : { "$numberInt" : "0" } } ], "CommentList" : [ { "id" : "", "Username" : "u", )"
       R"("DateInput" : "", "Comment" : "", )"
       R"("updated_date" : { "$date" : { "$numberLong" : "1600000000123" } }, "updated_by" : "" }, )"
       R"({ "id" : "3", "Username" : "", "DateInput" : "2021-01-02", "Comment" : "", )"
       R"("updated_date" : { "$date" : { "$numberLong" : "-62135596800000" } }, "updated_by" : "" }, )"
       R"({ "id" : "x", "Username" : "", "DateInput" : "5", "Comment" : "", )"
       R"("updated_date" : { "$date" : { "$numberLong" : "-62135596800000" } }, "updated_by" : "8" } ], )"
       R"("BusinessImpactCode" : { "$numberInt" : "3" }, "SearchIndex" : "       " })"},
      {"lists that are none",
       R"({"_id": {"$oid": "5f0000000000000000000002"}, "BusinessImpact": {"$numberInt": "2"},
           "KeyMetrics": {"0": {"BMId": "BM1", "SCYear": 2015}}, "CommentList": "a comment"})",
       R"({ "_id" : { "$oid" : "5f0000000000000000000002" }, "BusinessImpact" : { "$numberInt" : "2" }, )"
       R"("KeyMetrics" : { "0" : { "BMId" : "BM1", "SCYear" : { "$numberInt" : "2015" } } }, )"
       R"("CommentList" : [  ], "BusinessImpactCode" : { "$numberInt" : "3" }, "SearchIndex" : "       " })"},
      {"a number id", R"({"_id": {"$numberInt": "9"}, "BusinessImpact": "low", "KeyMetrics": null})",
       R"({ "_id" : { "$numberInt" : "9" }, "BusinessImpact" : "low", "KeyMetrics" : null, )"
       R"("BusinessImpactCode" : { "$numberInt" : "0" }, "CommentList" : [  ], "SearchIndex" : "       " })"},
      {"repeated keys",
       R"({"_id": {"$oid": "5f0000000000000000000003"}, "BusinessImpact": "low", "BusinessImpact": "high",
           "CommentList": [{"DateInput": "b", "DateInput": "a", "id": "1"}]})",
       R"({ "_id" : { "$oid" : "5f0000000000000000000003" }, "BusinessImpact" : "low", )"
       R"("BusinessImpact" : "high", "CommentList" : [ { "id" : "1", "Username" : "", "DateInput" : "b", )"
       R"("Comment" : "", "updated_date" : { "$date" : { "$numberLong" : "-62135596800000" } }, )"
       R"("updated_by" : "" } ], "BusinessImpactCode" : { "$numberInt" : "0" }, )"
       R"("SearchIndex" : "       " })"},
  };
  for (const BaseController& b : {*base_, WireBase()}) {
    SCOPED_TRACE(b.Host);
    auto [session, serr] = mongo::Session::Open(b.Host);
    ASSERT_FALSE(serr) << serr.Text();
    mongo::Database db = session.DB(b.Database);
    // The name depends on the application and not on the store, so the same one serves both hosts.
    // Everything in this loop goes through the session just opened on b.Host, because the
    // fixture's own helpers aren't told which host to use.
    const std::string table = Initiatives(kAppA);
    (void)db.C(table).Drop();
    // SetUp seeded the application list through the fixture only. The other host needs its own
    // entry for Alpha, under the same id, or the job would find no application whose initiatives
    // it should rebuild.
    if (b.Host != base_->Host) {
      (void)db.C("ss_application").Drop();
      auto [app, aerr] = mongo::Document::FromJson(R"({"_id": {"$oid": ")" + std::string(kAppA) + R"("}, "name": "Alpha"})");
      ASSERT_FALSE(aerr);
      ASSERT_FALSE(db.C("ss_application").InsertOne(app).second);
    }
    for (int64_t y = 2015; y <= 2016; ++y) (void)db.C(base_->SCTableNameNoKey(y, kAppA, "BusinessDriverL1")).Drop();
    // The second driver id is the text "7", while the initiative stores the number 7. They match
    // because the rebuild compares the text of the stored id, which is how that metric gets the
    // name "Seven".
    auto [drivers, derr] = mongo::Document::FromJson(
        R"({"_id": 1, "businessmetric": [{"id": "BM1", "DataPoint": "Sales"}, {"id": "7", "DataPoint": "Seven"}]})");
    ASSERT_FALSE(derr);
    ASSERT_FALSE(db.C(base_->SCTableNameNoKey(2015, kAppA, "BusinessDriverL1")).InsertOne(drivers).second);
    for (const auto& c : cases) {
      auto [doc, err] = mongo::Document::FromJson(c.stored);
      ASSERT_FALSE(err) << c.name << ": " << err.Text();
      ASSERT_FALSE(db.C(table).InsertOne(doc).second) << c.name;
    }
    Capture out(1);
    toolkit::Error err = b.Reconstructing_Initiative();
    const std::string printed = out.Stop();
    ASSERT_FALSE(err) << err.Text() << printed;
    auto [cur, ferr] = db.C(table).Find(mongo::Document());
    ASSERT_FALSE(ferr);
    auto [stored, rerr] = cur.All();
    ASSERT_FALSE(rerr);
    // Fatal on purpose, since the loop below uses one index for both the stored documents and the
    // cases. It relies on the documents coming back in insertion order.
    ASSERT_EQ(stored.size(), std::size(cases));
    for (size_t k = 0; k < stored.size(); ++k) EXPECT_EQ(stored[k].CanonicalJson(), cases[k].expected) << cases[k].name;
    (void)db.C(table).Drop();
    (void)db.C(base_->SCTableNameNoKey(2015, kAppA, "BusinessDriverL1")).Drop();
    // On the fixture's own host the list is left alone, because TearDown drops it.
    if (b.Host != base_->Host) (void)db.C("ss_application").Drop();
  }
}

TEST_F(StartupRebuilds, AFailingUpdateEndsTheInitiativeJob) {
  // The updates go to the store in bulks: a failing one ends the job in the first bulk and in a later
  // one, with every update before it written and none after it.
  const struct {
    // With 3 initiatives and update 2 failing, one record is written; with 620 and update 503
    // failing, 502 are.
    int initiatives;
    int failing;  // the failing update, counted from 1
  } cases[] = {{3, 2}, {620, 503}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    Drop(Initiatives(kAppA));
    for (int i = 0; i < c.initiatives; ++i)
      Insert(Initiatives(kAppA), M{{"_id", ObjectId::New()}, {"InitiativeID", "I" + std::to_string(i)}, {"BusinessImpact", "high"}});
    // Armed only after the seeding and limited to updates of Alpha's initiatives, so neither the
    // inserts above nor the reads that check the outcome are hit.
    failing_store::FailOperations fail(failing_store::FailNth("UPDATE", Initiatives(kAppA), c.failing));
    Capture out(1);
    toolkit::Error err = base_->Reconstructing_Initiative();
    const std::string printed = out.Stop();
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Text(), "injected failure");
    EXPECT_NE(printed.find("[ERROR SCHEDULER] RECONSTRUCTING INITIATIVE DATA : injected failure\n"), std::string::npos)
        << printed;
    // The error leaves the job at once: the next application isn't started and no finishing line
    // is printed.
    EXPECT_EQ(printed.find("APP  Beta"), std::string::npos);
    EXPECT_EQ(printed.find("## [FINISH]"), std::string::npos);
    int rewritten = 0, at = 0, firstNot = -1;
    for (const M& r : Stored(Initiatives(kAppA))) {
      // The seeds hold no BusinessImpactCode, so its presence marks a record that the rebuild has
      // written.
      const bool done = r.Has("BusinessImpactCode");
      rewritten += done;
      if (!done && firstNot < 0) firstNot = at;
      ++at;
    }
    // The count alone would also accept a gap, such as the first record skipped and the third
    // written. Together with the position of the first untouched record it proves an unbroken run
    // from the start: for 503 failing, both must be 502.
    EXPECT_EQ(rewritten, c.failing - 1);
    EXPECT_EQ(firstNot, c.failing - 1);  // the ones written are the first ones, in order
  }
}

TEST_F(StartupRebuilds, FilterStatusBecomesAListWhereItIsOneValue) {
  // A single value is wrapped as a list of its text, so 5 becomes "5" and true becomes "true", and
  // even an empty text is wrapped. Lists, nulls and missing keys must cause no write at all.
  const struct {
    const char* name;
    Value stored;     // absent: no ProjectStatus stored
    Value expected;   // absent: the record is not written
  } cases[] = {
      {"text", Value("On Track"), Value(List{Value("On Track")})},
      {"empty text", Value(""), Value(List{Value("")})},
      {"integer", Value(5), Value(List{Value("5")})},
      {"truth value", Value(true), Value(List{Value("true")})},
      {"list", Value(List{Value("Late")}), Value()},
      {"null", Value(nullptr), Value()},
      {"missing", Value(), Value()},
  };
  for (const auto& c : cases) {
    M doc{{"_id", std::string(c.name)}, {"Other", "kept"}};
    // The null case is named explicitly so that the key is really stored, with null as its value;
    // only the "missing" case goes in without it.
    if (!c.stored.IsAbsent() || std::string(c.name) == "null") doc.Set("ProjectStatus", c.stored);
    Insert(Filters(kAppA), doc);
  }
  std::vector<M> writes;
  // The hook fails nothing, as it returns false each time; it only records every operation that
  // isn't a read. It is installed after the seeding so that the inserts above don't count, and the
  // vector is declared before it because the hook holds a reference to it.
  failing_store::FailOperations count([&](const std::string& kind, const std::string& table) {
    if (kind != "READ") writes.push_back(M{{"kind", kind}, {"table", table}});
    return false;
  });
  Capture out(1);
  toolkit::Error err = base_->Reconstructing_Filters();
  const std::string printed = out.Stop();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(writes.size(), 4u);  // the four single values; Beta has neither filters nor initiatives
  for (const M& w : writes) EXPECT_EQ(w.GetString("table"), Filters(kAppA));
  for (const M& r : Stored(Filters(kAppA))) {
    for (const auto& c : cases) {
      // The case name doubles as the record's id, which pairs them without relying on the order in
      // which the store returns records.
      if (r.GetString("_id") != c.name) continue;
      SCOPED_TRACE(c.name);
      EXPECT_EQ(r.GetString("Other"), "kept");
      const Value got = r.Get("ProjectStatus");
      // For records that mustn't be written it is enough that a list is still a list and a null or
      // missing status hasn't become one; the write count above already rules out a needless
      // rewrite.
      if (c.expected.IsAbsent()) {
        EXPECT_EQ(got.IsList(), c.stored.IsList());
        continue;
      }
      ASSERT_TRUE(got.IsList());
      ASSERT_EQ(got.Items().size(), 1u);
      EXPECT_EQ(got.Items()[0].Str(), c.expected.Items()[0].Str());
    }
  }
  EXPECT_NE(printed.find("## [START] RECONSTRUCTING_FILTERS :  "), std::string::npos);
  EXPECT_EQ(printed.find("APPLICATION TO RECON\n## [FOUND]"), std::string::npos);
  EXPECT_NE(printed.find("## [ELAPSED TIME] RECONSTRUCTING_FILTERS :  "), std::string::npos);
}

// The filter job is more lenient than the initiative job: a failed update costs only that one
// record and the job still reports success, while a failed read of the filters is returned as an
// error.
TEST_F(StartupRebuilds, AFailingFilterUpdateIsSkippedAndAFailingReadEndsTheJob) {
  Insert(Filters(kAppA), M{{"_id", "f1"}, {"ProjectStatus", "A"}});
  Insert(Filters(kAppA), M{{"_id", "f2"}, {"ProjectStatus", "B"}});
  {
    // The inner block limits this injected failure to the first run, so that the reads below and
    // the second run start without it.
    failing_store::FailOperations fail(failing_store::FailNth("UPDATE", Filters(kAppA), 1));
    Capture out(1);
    ASSERT_FALSE(base_->Reconstructing_Filters());
    out.Stop();
  }
  int lists = 0;
  for (const M& r : Stored(Filters(kAppA))) lists += r.Get("ProjectStatus").IsList();
  // One of the two filters keeps its single text and the other is converted, so the job went on
  // after the failure.
  EXPECT_EQ(lists, 1);

  // Only Beta's filters can't be read. The job has to return that error even though Alpha's
  // filters are readable.
  failing_store::FailOperations fail(failing_store::FailEvery("READ", Filters(kAppB)));
  Capture out(1);
  toolkit::Error err = base_->Reconstructing_Filters();
  const std::string printed = out.Stop();
  ASSERT_TRUE(err);
  EXPECT_NE(printed.find("[ERROR SCHEDULER] RECONSTRUCTING FILTERS DATA : injected failure\n"), std::string::npos);
  EXPECT_EQ(printed.find("## [FINISH]"), std::string::npos);
}

// Each job meets the refused connection by itself and reports it under its own heading, so the
// second call shows that it doesn't depend on the first having succeeded. The expected lines are
// built from the returned errors, as the wording of a refused connection isn't fixed by this test.
TEST_F(StartupRebuilds, ARefusedConnectionIsEachJobsFailure) {
  duvev::controllers::BaseController refused = RefusedBase();
  Capture out(1);
  toolkit::Error a = refused.Reconstructing_Initiative();
  toolkit::Error b = refused.Reconstructing_Filters();
  const std::string printed = out.Stop();
  ASSERT_TRUE(a);
  ASSERT_TRUE(b);
  EXPECT_NE(printed.find("[ERROR SCHEDULER] RECONSTRUCTING INITIATIVE DATA : " + a.Text()), std::string::npos);
  EXPECT_NE(printed.find("[ERROR SCHEDULER] RECONSTRUCTING FILTERS DATA : " + b.Text()), std::string::npos);
}

}  // namespace
}  // namespace duvev_extract_test
