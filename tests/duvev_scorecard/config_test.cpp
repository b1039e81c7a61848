// The scorecard configuration over HTTP: key-metric saves with their audit rows and staged rows, the
// order, the description, the positions and the summary-driver rebuild, and the rights they need.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/scorecard/scorecard_config.h"
#include "apps/shared/scorecard_config.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "scorecard_support.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "wefta/http.h"

namespace duvev_scorecard_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Selects the per-year category and summary tables. The fixture clears them for this year before
// each test, so seeding and saving must both use it.
constexpr int kCfgYear = 2023;

// One audit row reduced to the four texts the tests compare. The defaulted comparison lets whole
// vectors be checked at once, order included.
struct Audit {
  std::string action, what, oldValue, newValue;
  bool operator==(const Audit&) const = default;
};
// Lets a failed comparison print the four texts instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Audit& a) {
  return os << "{" << a.action << " | " << a.what << " | " << a.oldValue << " | " << a.newValue << "}";
}

// Adds to the shared scorecard fixture what the configuration routes touch: the staged and
// published rows, the regions, one year's categories and summary rows, and the audit log. The
// helpers write through HTTP and read back straight from the tables, so a test sees what was
// stored and not only what was answered.
class ConfigTest : public ScorecardTest {
 protected:
  void SetUp() override {
    for (const char* t : {"BusinessMetricsDataTemp", "BusinessMetricsData", "Region"}) Clear(Table(t));
    Clear(YearTable(kCfgYear, "BusinessDriverL1"));
    Clear(YearTable(kCfgYear, "SummaryBusinessDriver"));
    // Deletes only the Scorecard entries of the log; rows of other modules stay. The audit counts
    // in the tests start from zero because of this.
    auto q = acl_->NewQuery()->From("acl_log")->Where(dalven::Eq("module", "Scorecard"))->Delete();
    q->Exec(M());
    q->Close();
  }
  // Reads back every Scorecard audit row, whoever caused it. Within a test the rows add up over
  // several saves, so later checks must count the earlier ones too.
  static std::vector<Audit> Audits() {
    std::vector<M> rows;
    auto q = acl_->NewQuery()->From("acl_log")->Where(dalven::Eq("module", "Scorecard"));
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    std::vector<Audit> out;
    for (const auto& r : rows)
      out.push_back({r.GetString("do"), r.GetString("whatchanged"), r.GetString("oldvalue"), r.GetString("newvalue")});
    return out;
  }
  // Posts the full list of a category's metrics. The list replaces the stored one: a metric left
  // out of it counts as removed.
  static Answer Save(Browser& b, int id, const List& metrics) {
    return Call(b, "savebusinessmetrics",
                Json(M{{"Id", id}, {"BusinessMetric", Value(metrics)}, {"SCYear", kCfgYear}, {"Key", Key()}}));
  }
  // Turns the model into the map form that a browser would post, so a test can edit typed fields
  // and still go through the JSON path.
  static Value Posted(const duvev::BusinessMetric& m) { return Value(toolkit::ToM(Value(&m)).first); }
  // Finds the category by scanning the year's table. An unknown id gives an empty map, which
  // StoredMetrics in turn reads as an empty list.
  static M StoredCategory(int id) {
    for (const auto& r : Rows(YearTable(kCfgYear, "BusinessDriverL1")))
      if (r.GetInt("_id") == id) return r;
    return M();
  }
  // A category without the list, or with a null one, gives an empty list, so callers can check the
  // size without a test for the key.
  static List StoredMetrics(int id) {
    Value v = StoredCategory(id).Get("businessmetric");
    return v.IsList() ? v.Items() : List();
  }
  // Looks at the IsError field of the answer's body and not at the HTTP status.
  static bool IsError(const Answer& a) { return a.json.IsMap() && a.json.AsM().Get("IsError").Bool(); }
  // Adds n countries with distinct names, alternating between two major regions. The one at index
  // 3 is marked as deleted, which matters for the number of staged rows when a metric is added.
  static void Regions(int n) {
    for (int i = 0; i < n; ++i)
      Insert(Table("Region"), M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", i % 2 ? "ASA" : "EUR"},
                                {"Region", "R"}, {"Country", "Country " + std::to_string(100 + i)},
                                {"CountryCode", "C" + std::to_string(i)}, {"isdeleted", i == 3}});
  }
};

TEST_F(ConfigTest, UnchangedListWritesNoAuditButSavesAndRebuilds) {
  duvev::BusinessMetric m = Metric("BM5");
  SaveCategory(kCfgYear, Category(1, "BD1", 1, {m}));
  duvev::SummaryBusinessDriverModel s = duvev::NewSummaryBusinessDriverModel();
  // Links the summary row to the category by its code; the rebuild after the save fills the row
  // through this link.
  s.Parentid = "BD1";
  SaveSummary(kCfgYear, s);
  Browser b = Login("dora");
  Answer a = Save(b, 1, List{Posted(m)});
  ASSERT_FALSE(IsError(a)) << a.body;
  EXPECT_TRUE(Audits().empty());
  // With no audit row to look at, the update time is the proof that the save still happened.
  EXPECT_FALSE(StoredCategory(1).Get("updateddate").AsTime().IsZero());
  std::vector<M> rows = Rows(YearTable(kCfgYear, "SummaryBusinessDriver"));
  ASSERT_EQ(rows.size(), 1u);
  // The summary row was stored without this metric, so its presence shows that the save also ran
  // the rebuild.
  ASSERT_EQ(rows[0].Get("BusinessMetrics").Items().size(), 1u);

  // An empty list removes every stored metric, six rows each.
  SaveCategory(kCfgYear, Category(1, "BD1", 1, {m, Metric("BM6")}));
  a = Save(b, 1, List());
  ASSERT_FALSE(IsError(a)) << a.body;
  std::vector<Audit> audits = Audits();
  // Two metrics were stored and each removal writes six rows, so 2 * 6 = 12.
  EXPECT_EQ(audits.size(), 12u);
  for (const auto& au : audits) EXPECT_EQ(au.action, "Remove Scorecard Key Metrics");
  EXPECT_TRUE(StoredMetrics(1).empty());
  // The rebuild drops the key altogether when no metric is left; it does not store an empty list.
  EXPECT_FALSE(Rows(YearTable(kCfgYear, "SummaryBusinessDriver"))[0].Has("BusinessMetrics"));
}

// The first category of a year has the id 0: its key metrics are saved like any other's.
TEST_F(ConfigTest, TheFirstCategoryOfIdZeroSavesItsKeyMetrics) {
  // Stored without metrics, so the one found after the save can only come from the posted list. An
  // id of 0 must not be taken for an absent one.
  SaveCategory(kCfgYear, Category(0, "BD1", 1));
  duvev::BusinessMetric m = Metric("BM7");
  Browser b = Login("dora");
  Answer a = Save(b, 0, List{Posted(m)});
  ASSERT_FALSE(IsError(a)) << a.body;
  ASSERT_EQ(StoredMetrics(0).size(), 1u);
  EXPECT_EQ(StoredMetrics(0)[0].AsM().GetString("id"), "BM7");
}

TEST_F(ConfigTest, NewMetricIsNumberedSeededAndAudited) {
  Regions(40);
  SaveCategory(kCfgYear, Category(1, "BD1", 1));
  // The empty id is what marks a metric as new. The save then gives it a number, stages its rows
  // and writes "Add" audits.
  duvev::BusinessMetric m = Metric("");
  m.DataPoint = "Deposits";
  m.Description = "All deposits";
  m.Type = "Lead";
  m.DecimalFormat = "1";
  // Only the text is set. The save has to derive the stored period from it, while the typed
  // CurrentPeriod goes out as zero.
  m.CurrentPeriodStr = "20170301";
  Browser b = Login("dora");
  Answer a = Save(b, 1, List{Posted(m)});
  ASSERT_FALSE(IsError(a)) << a.body;
  List stored = StoredMetrics(1);
  ASSERT_EQ(stored.size(), 1u);
  const std::string id = stored[0].AsM().GetString("id");
  // rfind with position 0 matches only at the start, so this checks the prefix without fixing the
  // number.
  ASSERT_EQ(id.rfind("BM", 0), 0u) << id;
  EXPECT_TRUE(stored[0].AsM().Get("currentperiod").AsTime().Equal(toolkit::Time::Date(2017, 3, 1)));

  std::vector<M> staged = Rows(Table("BusinessMetricsDataTemp"));
  // One GLOBAL row and one for each of the 40 countries make 41 per month, and 41 * 12 = 492. The
  // country marked as deleted is included.
  ASSERT_EQ(staged.size(), 492u);
  int global = 0;
  std::set<int> months;
  for (const auto& r : staged) {
    EXPECT_EQ(r.GetString("bmid"), id);
    EXPECT_EQ(r.GetString("businessname"), "COMMERCIAL BANKING");
    EXPECT_EQ(r.GetString("scorecardcategory"), "COMMERCIAL BANKING");
    EXPECT_EQ(r.GetString("businessmetric"), "Deposits");
    EXPECT_EQ(r.GetString("businessmetricdescription"), "All deposits");
    // The region column takes the major region; the stored region "R" does not appear.
    EXPECT_EQ(r.GetString("region"), r.GetString("majorregion"));
    // Staged rows start with the not-available number in their values and with the flags raised,
    // so they cannot be read as real zeros.
    EXPECT_EQ(r.GetFloat64("actualytd"), 130895111188.0);
    EXPECT_EQ(r.GetFloat64("remainingbudgetopposite"), 130895111188.0);
    EXPECT_TRUE(r.Get("naactual").Bool() && r.Get("nabudget").Bool() && r.Get("natarget").Bool() &&
                r.Get("nabaseline").Bool());
    EXPECT_EQ(r.GetInt("year"), kCfgYear);
    EXPECT_TRUE(r.Get("createddate").AsTime().IsZero());  // the posted CurrentPeriod, not the text
    EXPECT_EQ(r.GetString("createdby"), "dora");
    toolkit::Time p = r.Get("period").AsTime();
    // Each period is midnight UTC on the first of its month. The check uses UTC because local time
    // could show the last day of the month before.
    EXPECT_EQ(p.UTC().Civil().day, 1);
    EXPECT_EQ(p.UTC().Civil().hour, 0);
    EXPECT_EQ(p.UTC().Civil().year, kCfgYear);
    months.insert(p.UTC().Civil().month);
    if (r.GetString("country") == "GLOBAL") {
      ++global;
      EXPECT_EQ(r.GetString("majorregion"), "GLOBAL");
      EXPECT_EQ(r.GetString("countrycode"), "GLOBAL");
    }
  }
  // Twelve GLOBAL rows over twelve distinct months: one for each month of the year.
  EXPECT_EQ(global, 12);
  EXPECT_EQ(months.size(), 12u);

  std::vector<Audit> audits = Audits();
  // The order is part of the check. "Metric Type" appears twice on purpose: first for the field
  // Type (Lead), then for MetricType (NUMERIC). The old value is "-" because the metric did not
  // exist before.
  std::vector<Audit> expected = {
      {"Add Scorecard Key Metrics", "Metric Heading", "-", "Deposits"},
      {"Add Scorecard Key Metrics", "Metric Denomination", "-", "Higher Is Better"},
      {"Add Scorecard Key Metrics", "Metric Type", "-", "Lead"},
      {"Add Scorecard Key Metrics", "DecimalFormat", "-", "1"},
      {"Add Scorecard Key Metrics", "Metric Type", "-", "NUMERIC"},
      {"Add Scorecard Key Metrics", "Description", "-", "All deposits"},
  };
  EXPECT_EQ(audits, expected);
}

TEST_F(ConfigTest, PeriodTextsAndChangeRows) {
  // The last argument is the value type. 0 reads as "Lower Is Better", so the change to 1 further
  // down gives a denomination row.
  duvev::BusinessMetric stored = Metric("BM1", "NUMERIC", 0);
  stored.Type = "Lead";
  duvev::BusinessMetric second = Metric("BM2", "NUMERIC", 1);
  SaveCategory(kCfgYear, Category(1, "BD1", 1, {stored, second}));
  duvev::BusinessMetric changed = stored;
  changed.ValueType = 1;
  changed.Type = "Lag";
  changed.MetricType = "DOLLAR";
  // A text that is no date does not fail the save; the stored target period becomes the zero time.
  changed.TargetPeriodStr = "not a date";
  changed.ActualData = {duvev::ActualValue()};
  // Only the text of the actual's period is posted, and the save fills the typed period from it.
  changed.ActualData[0].PeriodStr = "20230401";
  duvev::BusinessMetric other = second;
  other.ValueType = 2;  // both higher is better: no row
  // Posted without a text, so the typed period must survive as it is.
  other.TargetPeriod = toolkit::Time::Date(2020, 5, 1);
  Browser b = Login("dora");
  Answer a = Save(b, 1, List{Posted(changed), Posted(other)});
  ASSERT_FALSE(IsError(a)) << a.body;
  // Three rows for BM1 and none for BM2: only these fields differ in a way the audit reports, and
  // the changed period texts are not among them.
  std::vector<Audit> expected = {
      {"Update Scorecard Key Metrics", "Metric Denomination", "Lower Is Better", "Higher Is Better"},
      {"Update Scorecard Key Metrics", "Metric Type", "Lead", "Lag"},
      {"Update Scorecard Key Metrics", "Metric Type", "NUMERIC", "DOLLAR"},
  };
  EXPECT_EQ(Audits(), expected);
  List metrics = StoredMetrics(1);
  ASSERT_EQ(metrics.size(), 2u);
  EXPECT_TRUE(metrics[0].AsM().Get("targetperiod").AsTime().IsZero());
  EXPECT_TRUE(metrics[0].AsM().Get("actualdata").Items()[0].AsM().Get("period").AsTime().Equal(
      toolkit::Time::Date(2023, 4, 1)));
  EXPECT_TRUE(metrics[1].AsM().Get("targetperiod").AsTime().Equal(toolkit::Time::Date(2020, 5, 1)));
  EXPECT_TRUE(Rows(Table("BusinessMetricsDataTemp")).empty());  // changes seed nothing
}

TEST_F(ConfigTest, UnknownAndRepeatedIdsAreKeptAndComparedWithEmptyValues) {
  duvev::BusinessMetric stored = Metric("BM1");
  stored.DataPoint = "Heading";
  SaveCategory(kCfgYear, Category(1, "BD1", 1, {stored}));
  duvev::BusinessMetric unknown = Metric("BM77", "", 0);
  unknown.DataPoint = "Ghost";
  Browser b = Login("dora");
  // The first copy of BM1 matches the stored metric and is unchanged. That uses up the match, so
  // the second copy is compared as if nothing were stored. BM77 was never stored at all.
  Answer a = Save(b, 1, List{Posted(stored), Posted(stored), Posted(unknown)});
  ASSERT_FALSE(IsError(a)) << a.body;
  // The empty side has the value type 0, which reads as "Lower Is Better". BM1 is higher is better
  // and gets a denomination row; BM77 has 0 itself, so there is nothing to report.
  std::vector<Audit> expected = {
      // The second copy of BM1 against empty values.
      {"Update Scorecard Key Metrics", "Metric Heading", "", "Heading"},
      {"Update Scorecard Key Metrics", "Metric Denomination", "Lower Is Better", "Higher Is Better"},
      {"Update Scorecard Key Metrics", "Metric Type", "", "NUMERIC"},
      // BM77 with ValueType 0: no denomination row.
      {"Update Scorecard Key Metrics", "Metric Heading", "", "Ghost"},
  };
  EXPECT_EQ(Audits(), expected);
  List metrics = StoredMetrics(1);
  // Neither the duplicate nor the unknown id is dropped: the list is stored as posted, in the
  // posted order.
  ASSERT_EQ(metrics.size(), 3u);
  EXPECT_EQ(metrics[2].AsM().GetString("id"), "BM77");
  // An id that is set, even an unknown one, does not count as new, so no rows are staged.
  EXPECT_TRUE(Rows(Table("BusinessMetricsDataTemp")).empty());
}

TEST_F(ConfigTest, RemovedMetricKeepsItsRows) {
  SaveCategory(kCfgYear, Category(1, "BD1", 1, {Metric("BM1")}));
  // One published and one staged row for the metric about to be removed. Removal changes the
  // category's list only, so both must still be there afterwards.
  SaveRow(Published("BM1", "GLOBAL", "GLOBAL", kCfgYear, 1, 5));
  Insert(Table("BusinessMetricsDataTemp"), M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", "BM1"}});
  Browser b = Login("dora");
  ASSERT_FALSE(IsError(Save(b, 1, List())));
  EXPECT_EQ(Rows(Table("BusinessMetricsData")).size(), 1u);
  EXPECT_EQ(Rows(Table("BusinessMetricsDataTemp")).size(), 1u);
}

TEST_F(ConfigTest, ConcurrentSavesGiveDistinctIds) {
  // Every save goes to a category of its own, so the only thing the twenty saves compete for is
  // the next metric number.
  for (int i = 1; i <= 20; ++i) SaveCategory(kCfgYear, Category(i, "BD" + std::to_string(i), i));
  std::vector<std::future<Answer>> saves;
  for (int i = 1; i <= 20; ++i)
    saves.push_back(std::async(std::launch::async, [i] {
      // Each thread logs in with its own browser, so no session state is shared between the
      // threads.
      Browser b = Login("dora");
      duvev::BusinessMetric m = Metric("");
      return Save(b, i, List{Posted(m)});
    }));
  // get waits for the save to end, so all twenty are finished before the categories are read.
  for (auto& f : saves) EXPECT_FALSE(IsError(f.get()));
  std::set<std::string> ids;
  for (int i = 1; i <= 20; ++i)
    for (const auto& m : StoredMetrics(i)) ids.insert(m.AsM().GetString("id"));
  // A repeated number would shrink the set, and so would a lost save; 20 rules out both.
  EXPECT_EQ(ids.size(), 20u);
}

TEST_F(ConfigTest, BadInputRightsAndSession) {
  SaveCategory(kCfgYear, Category(1, "BD1", 1, {Metric("BM1")}));
  Browser admin = Login("dora");
  Answer notJson = Call(admin, "savebusinessmetrics", "{oops");
  EXPECT_TRUE(IsError(notJson)) << notJson.body;
  // No category has the id 99. The save must refuse it with a message, not create the category.
  Answer unknown = Save(admin, 99, List());
  EXPECT_TRUE(IsError(unknown)) << unknown.body;
  EXPECT_NE(unknown.json.AsM().GetString("Message"), "");
  // Both refusals come before any audit row is written, and the stored metric is untouched.
  EXPECT_TRUE(Audits().empty());
  EXPECT_EQ(StoredMetrics(1).size(), 1u);

  // SaveOrderData writes its audit row before the payload is read.
  Answer badOrder = Post(admin, "/duv-ev/scorecard/saveorderdata?key=" + wefta::PathEscape(Key()), "{oops");
  EXPECT_TRUE(IsError(badOrder)) << badOrder.body;
  EXPECT_EQ(Audits(), (std::vector<Audit>{{"Order Key Metrics", "-", "-", "-"}}));

  Browser user = Login("ann");  // no "SCORECARD" right
  // All four routes are tried twice: with a logged-in user who lacks the right, then without any
  // login.
  for (const char* route : {"savebusinessmetrics", "saveorderdata", "savebd1", "saveposition"}) {
    Answer a = Call(user, route, Json(M{{"Id", 1}, {"BusinessMetric", Value(List())}, {"SCYear", kCfgYear}, {"Key", Key()}}));
    EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << route << " " << a.body;
    // A fresh browser has no session and is redirected with 307. The user without the right gets a
    // JSON answer with "Access denied" instead.
    Browser stranger;
    Answer out = Call(stranger, route, Json(M{{"Id", 1}, {"SCYear", kCfgYear}, {"Key", Key()}}));
    EXPECT_EQ(out.status, 307) << route;
  }
  // The single row is the one from the bad order above; none of the refused calls added another.
  EXPECT_EQ(Audits().size(), 1u);
  EXPECT_EQ(StoredMetrics(1).size(), 1u);
}

TEST_F(ConfigTest, PostedListsAreCheckedItemByItemAndTheCategoryStays) {
  SaveCategory(kCfgYear, Category(1, "BD1", 1, {Metric("BM1")}));
  Browser admin = Login("dora");
  List tooMany;
  // The loop runs up to and including the limit, so the list holds exactly one item too many.
  for (size_t i = 0; i <= appshared::kMaxKeyMetricsPosted; ++i) tooMany.push_back(Value(M{{"DataPoint", "x"}}));
  const M entry{{"SectionIndex", 0}, {"DataPoint", "x"}, {"OrderIndex", 1}};
  // Like entry but without OrderIndex. It is posted second, after a valid entry, so the refusal
  // must name item 2: items are counted from 1.
  const M noIndex{{"SectionIndex", 0}, {"DataPoint", "x"}};
  struct Case {
    const char* route;
    M body;
    // Matched as a substring, so the wording around it may change without breaking the test.
    const char* refusal;  // a part of the message
  };
  const std::vector<Case> cases = {
      {"savebusinessmetrics", M{{"Id", 1}, {"SCYear", kCfgYear}}, "\"BusinessMetric\" is missing"},
      {"savebusinessmetrics", M{{"Id", 1}, {"SCYear", kCfgYear}, {"BusinessMetric", Value(tooMany)}},
       "The list \"BusinessMetric\" holds more than 1000 items"},
      {"savebusinessmetrics", M{{"Id", 1}, {"SCYear", kCfgYear}, {"BusinessMetric", Value(List{Value(M{{"Description", "d"}})})}},
       "Item 1 of \"BusinessMetric\": the field \"DataPoint\" is missing"},
      {"savebusinessmetrics", M{{"Id", 1}, {"SCYear", kCfgYear}, {"BusinessMetric", Value(List{Value("BM1")})}},
       "must be a list of objects"},
      {"saveorderdata", M{{"SCYear", kCfgYear}, {"NewOrder", Value(List{Value(entry), Value(noIndex)})}},
       "Item 2 of \"NewOrder\": the field \"OrderIndex\" is missing"},
      {"saveorderdata", M{{"SCYear", kCfgYear}}, "\"NewOrder\" is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + c.refusal);
    M body = c.body;
    // The key is added here because the case table leaves it out; without it a refusal could have
    // another cause than the one being checked.
    body.Set("Key", Key());
    Answer a = Call(admin, c.route, Json(body));
    // The body is cut to 300 characters to keep a failure readable.
    ASSERT_TRUE(IsError(a)) << a.body.substr(0, 300);
    EXPECT_NE(a.json.AsM().GetString("Message").find(c.refusal), std::string::npos) << a.json.AsM().GetString("Message");
  }
  EXPECT_EQ(StoredMetrics(1).size(), 1u);
  // The two saveorderdata cases leave their audit row even though they are refused. The
  // savebusinessmetrics cases leave none, so no other kind of row may appear.
  for (const Audit& e : Audits()) EXPECT_EQ(e, (Audit{"Order Key Metrics", "-", "-", "-"}));
}

TEST_F(ConfigTest, OrderEntriesRenumberWithoutMoving) {
  duvev::BusinessMetric a = Metric("BM1"), b2 = Metric("BM2"), c = Metric("BM3");
  a.DataPoint = "Alpha";
  b2.DataPoint = "Beta";
  c.DataPoint = "Alpha";  // the same heading: both take the value
  SaveCategory(kCfgYear, Category(10, "BD1", 2, {a, b2, c}));
  // The second category has the lower seq, so in seq order it comes first although its id is
  // higher.
  SaveCategory(kCfgYear, Category(11, "BD2", 1, {Metric("BM9")}));
  Browser admin = Login("dora");
  auto order = [&](const List& entries) {
    return Call(admin, "saveorderdata", Json(M{{"SCYear", kCfgYear}, {"Key", Key()}, {"NewOrder", Value(entries)}}));
  };
  // The section is a position among the categories in seq order, counted from 0, and not an id.
  // Here 0 is category 11 and 1 is category 10.
  auto entry = [](int section, const std::string& heading, int index) {
    return Value(M{{"SectionIndex", section}, {"DataPoint", heading}, {"OrderIndex", index}});
  };
  // Nothing matches: nothing saved, the categories answered in seq order.
  const std::string before = Json(StoredCategory(10));
  // Section 5 lies past the two categories, and section 0 is category 11, which has no heading
  // "Alpha". Neither entry is an error; they are simply passed over.
  Answer none = order(List{entry(5, "Alpha", 1), entry(0, "Alpha", 1)});
  ASSERT_FALSE(IsError(none)) << none.body;
  List answered = none.json.AsM().Get("Data").Items();
  ASSERT_EQ(answered.size(), 2u);
  EXPECT_EQ(answered[0].AsM().GetInt("Id"), 11);
  // Compares the whole stored record as text, so a new update time would show up as well.
  EXPECT_EQ(Json(StoredCategory(10)), before);

  // Entries are applied in turn, so the later 7 replaces the 4 for both "Alpha" metrics. The 0 for
  // "Beta" is a real value, not a sign that nothing was given.
  Answer done = order(List{entry(1, "Alpha", 4), entry(1, "Beta", 0), entry(1, "Alpha", 7)});
  ASSERT_FALSE(IsError(done)) << done.body;
  List metrics = StoredMetrics(10);
  ASSERT_EQ(metrics.size(), 3u);
  // BM1 stays first although its order index is now the highest: only the numbers change, not the
  // places in the list.
  EXPECT_EQ(metrics[0].AsM().GetString("id"), "BM1");
  EXPECT_EQ(metrics[0].AsM().GetInt("orderindex"), 7);
  EXPECT_EQ(metrics[1].AsM().GetInt("orderindex"), 0);
  EXPECT_EQ(metrics[2].AsM().GetInt("orderindex"), 7);
}

TEST_F(ConfigTest, DescriptionAndPositions) {
  std::vector<duvev::BusinessMetric> five;
  for (int i = 1; i <= 5; ++i) {
    five.push_back(Metric("BM" + std::to_string(i)));
    // A distinct position per metric shows below which ones the save touched.
    five.back().BDId = "S" + std::to_string(i);
  }
  SaveCategory(kCfgYear, Category(1, "BD1", 1, five));
  Browser admin = Login("dora");
  // An unknown category is refused rather than created.
  Answer missing = Call(admin, "savebd1", Json(M{{"BusinessDriver", Value(M{{"Id", 42}})}, {"SCYear", kCfgYear}, {"Key", Key()}}));
  EXPECT_TRUE(IsError(missing)) << missing.body;
  Answer described = Call(admin, "savebd1", Json(M{{"BusinessDriver", Value(M{{"Id", 1}, {"Description", "New text"}, {"Name", "ignored"}})},
                                                  {"SCYear", kCfgYear}, {"Key", Key()}}));
  ASSERT_FALSE(IsError(described)) << described.body;
  EXPECT_EQ(StoredCategory(1).GetString("description"), "New text");
  // The posted name is ignored: this route writes the description only.
  EXPECT_EQ(StoredCategory(1).GetString("name"), "Category BD1");

  // The items carry no metric id, so they are matched by place in the list: the first two metrics
  // change, and S3 to S5 keep their positions because nothing was posted for them.
  List posted{Value(M{{"BDId", ""}}), Value(M{{"BDId", "S9"}})};
  Answer placed = Call(admin, "saveposition", Json(M{{"BusinessDriver", Value(M{{"Id", 1}, {"BusinessMetric", Value(posted)}})},
                                                    {"SCYear", kCfgYear}, {"Key", Key()}}));
  ASSERT_FALSE(IsError(placed)) << placed.body;
  List metrics = StoredMetrics(1);
  ASSERT_EQ(metrics.size(), 5u);
  EXPECT_EQ(metrics[0].AsM().GetString("bdid"), "");
  EXPECT_EQ(metrics[1].AsM().GetString("bdid"), "S9");
  EXPECT_EQ(metrics[2].AsM().GetString("bdid"), "S3");
  EXPECT_EQ(metrics[4].AsM().GetString("bdid"), "S5");
  // The word "empty" clears a position, just as the empty text did for the first metric above. The
  // second metric shows it, going from S9 to an empty text.
  Answer cleared = Call(admin, "saveposition", Json(M{{"BusinessDriver", Value(M{{"Id", 1}, {"BusinessMetric", Value(List{Value(M{{"BDId", "empty"}}), Value(M{{"BDId", "empty"}})})}})},
                                                     {"SCYear", kCfgYear}, {"Key", Key()}}));
  ASSERT_FALSE(IsError(cleared));
  EXPECT_EQ(StoredMetrics(1)[1].AsM().GetString("bdid"), "");
}

TEST_F(ConfigTest, SummaryRebuild) {
  const std::string key = Key();
  // No summary rows: success, nothing written.
  Value none = duvev::controllers::scorecard::ReMappingSummaryBD(*base_, kCfgYear, key);
  // A year without summary rows is not an error, and the rebuild does not create any.
  EXPECT_FALSE(none.AsM().Get("IsError").Bool());
  EXPECT_TRUE(Rows(YearTable(kCfgYear, "SummaryBusinessDriver")).empty());

  SaveCategory(kCfgYear, Category(1, "BD1", 1, {Metric("BM1"), Metric("BM2")}));
  SaveCategory(kCfgYear, Category(2, "BD1", 2, {Metric("BM3")}));  // the same code: the same row
  SaveCategory(kCfgYear, Category(3, "BD3", 3, {Metric("BM4")}));  // no row of its own
  // Each row starts with an old metric in its list, so the checks can tell a rebuilt list from one
  // that was left alone.
  auto summary = [](const std::string& idx, const std::string& parent) {
    duvev::SummaryBusinessDriverModel s = duvev::NewSummaryBusinessDriverModel();
    s.Idx = idx;
    s.Parentid = parent;
    s.BusinessMetrics = {Metric("OLD")};
    return s;
  };
  SaveSummary(kCfgYear, summary("S1", "BD1"));
  SaveSummary(kCfgYear, summary("S2", "BD1"));  // not the first row of BD1: none
  SaveSummary(kCfgYear, summary("S9", "NOPE"));
  // Two rebuilds of the same year at once: both must succeed, and the result must look like that
  // of one run, without doubled metrics.
  std::vector<std::future<Value>> runs;
  for (int i = 0; i < 2; ++i)
    runs.push_back(std::async(std::launch::async, [&] { return duvev::controllers::scorecard::ReMappingSummaryBD(*base_, kCfgYear, key); }));
  for (auto& r : runs) EXPECT_FALSE(r.get().AsM().Get("IsError").Bool());
  std::map<std::string, std::vector<std::string>> lists;
  // Kept apart from the lists because looking up an absent name in lists yields an empty vector,
  // which would hide whether the key is stored.
  std::map<std::string, bool> hasKey;
  for (const auto& r : Rows(YearTable(kCfgYear, "SummaryBusinessDriver"))) {
    hasKey[r.GetString("Id")] = r.Has("BusinessMetrics");
    if (r.Get("BusinessMetrics").IsList())
      for (const auto& m : r.Get("BusinessMetrics").Items()) lists[r.GetString("Id")].push_back(m.AsM().GetString("id"));
  }
  // The metrics of categories 1 and 2 share the code BD1, so they are joined in category order and
  // the old entry is gone. BM4 appears nowhere because no summary row has the parent BD3.
  EXPECT_EQ(lists["S1"], (std::vector<std::string>{"BM1", "BM2", "BM3"}));
  // S2 names a parent that S1 already serves and S9 one that does not exist. Both lose even their
  // old list.
  EXPECT_FALSE(hasKey["S2"]);
  EXPECT_FALSE(hasKey["S9"]);
}

TEST_F(ConfigTest, PublishedValueIntoTheKeyMetric) {
  duvev::BusinessMetric m = Metric("BM1");
  // The month of the metric's current period. Only a published value for this same month also
  // moves into the current, target and baseline values.
  m.CurrentPeriodStr = "20230301";
  m.ActualData = {duvev::ActualValue()};
  // An actual for March is already there, so the value published for March must fill it instead of
  // adding a second one.
  m.ActualData[0].Period = toolkit::Time::Date(2023, 3, 1);
  m.ActualData[0].PeriodStr = "20230301";
  // Not stored beforehand: the call below writes the category it is given, so the table reflects
  // this object and not an earlier record.
  duvev::BusinessDriverL1Model c = Category(1, "BD1", 1, {m, Metric("BM2")});
  duvev::BusinessMetricsDataModel value = Published("BM1", "GLOBAL", "GLOBAL", 2023, 3, 0);
  value.Actual = 42;
  value.Target = 50;
  value.Baseline = 30;
  // The call returns an error value that tests as false on success.
  ASSERT_FALSE(duvev::controllers::scorecard::SyncBMToMasterData(*base_, Key(), kCfgYear, c, "BM1", value));
  List metrics = StoredMetrics(1);
  ASSERT_EQ(metrics.size(), 2u);
  M first = metrics[0].AsM();
  EXPECT_EQ(first.Get("actualdata").Items().size(), 1u);
  EXPECT_EQ(first.Get("actualdata").Items()[0].AsM().GetFloat64("value"), 42);
  EXPECT_EQ(first.GetFloat64("currentvalue"), 42);
  EXPECT_EQ(first.GetFloat64("targetvalue"), 50);
  EXPECT_EQ(first.GetFloat64("baselinevalue"), 30);
  // The metric had no target period of its own; it takes the month of the published value.
  EXPECT_EQ(first.GetString("targetperiodstr"), "20230301");

  // Another month is appended; the current value stays.
  value.Period = toolkit::Time::Date(2023, 4, 1);
  value.Actual = 43;
  ASSERT_FALSE(duvev::controllers::scorecard::SyncBMToMasterData(*base_, Key(), kCfgYear, c, "BM1", value));
  first = StoredMetrics(1)[0].AsM();
  // March comes from the category as passed in, April is added behind it.
  ASSERT_EQ(first.Get("actualdata").Items().size(), 2u);
  // The text is derived from the period of the published value, since the new entry had none.
  EXPECT_EQ(first.Get("actualdata").Items()[1].AsM().GetString("periodstr"), "20230401");
  EXPECT_EQ(first.GetFloat64("currentvalue"), 0);  // from the category as given
}

}  // namespace
}  // namespace duvev_scorecard_test
