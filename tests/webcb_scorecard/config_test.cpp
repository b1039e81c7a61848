// The scorecard configuration of web-cb over HTTP on its loopback server: key-metric saves with their
// audit entries and the staged rows of new metrics, the summary-driver rebuild, ordering, a category's
// description and driver positions, the copy of a published value row, the rights gate and parallel saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/shared/scorecard_rules.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/scorecard/scorecard_config.h"
#include "apps/web-cb/controllers/scorecard/scorecard_controller.h"
#include "apps/web-cb/models/access.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "wefta/web_context.h"
#include "webcb_scorecard/scorecard_support.h"

namespace webcb_scorecard_test {
namespace {

using toolkit::M;
using toolkit::Value;

// The same year is written out as 2160 in both collection names below and in the JSON bodies of
// the tests. Changing the constant alone would store the rows under one year and post for another.
constexpr int64_t kCfgYear = 2160;
const char* const kCfgCategories = "cb_2160_BusinessDriverL1";
const char* const kCfgSummary = "cb_2160_SummaryBusinessDriver";

// One audit entry as the tests compare it.
struct Entry {
  // The order follows the log columns "do", "whatchanged", "oldvalue" and "newvalue". The expected
  // lists fill an Entry by position, so swapping two of these strings would still compile and
  // compare the wrong columns.
  std::string doing, label, before, after;
  bool operator==(const Entry&) const = default;
};
// GoogleTest picks this operator up when a comparison fails and prints the entries as text;
// without it the message would show raw bytes.
std::ostream& operator<<(std::ostream& os, const Entry& e) {
  return os << "{" << e.doing << " | " << e.label << " | " << e.before << " | " << e.after << "}";
}

// Starts each test with empty scorecard collections, the id counter at 56 and an empty audit log.
// A test puts rows straight into the store, posts through Edit or As, and reads the outcome back
// with Stored, Rows, Drivers and Audit.
class Config : public ScorecardServer {
 protected:
  static void SetUpTestSuite() {
    ScorecardServer::SetUpTestSuite();
    // The flag outlives the suite, so a repeated run in one process, as with --gtest_repeat, does
    // not add the accounts and rights rows again.
    static bool accounts = false;
    if (accounts) return;
    accounts = true;
    AddAccount("ed", {"CB_SCEDIT"});
    AddAccount("rae", {"CB_SCREAD"});
    // "ed" may read and update, "rae" may read. "eve", the third user of As, gets no rights row
    // here, and the refusal tests depend on that.
    Grant("CB_SCEDIT", true);
    Grant("CB_SCREAD", false);
  }

  void SetUp() override {
    ScorecardServer::SetUp();
    SetRegions({{"AME", "USA", "US"}, {"ASA", "Singapore", "SG"}});
    for (const char* t : {kCfgCategories, kCfgSummary, "BusinessMetricsDataTemp", "BusinessDriverL1", "Sequence"})
      Clear(t);
    // With the counter at 56 the next new metric becomes BM57. Tests also read the row back: 57
    // proves that one number was drawn, 56 that none was.
    Insert("Sequence", M{{"_id", toolkit::ObjectId::New()}, {"collname", "businessmetric"}, {"lastnumber", int64_t(56)},
                         {"locked", false}});
    // The log lives in the access store, outside the collections cleared above, so entries of the
    // preceding test would otherwise be counted in the next one.
    ClearAudit();
  }

  // A rights row of the role on SCORECARD: read always, update when asked.
  static void Grant(const std::string& role, bool update) {
    webcb::AccessibilityModel row;
    row.ID = toolkit::ObjectId::New();
    row.RoleID = role;
    row.AccessID = "SCORECARD";
    row.AllowStatus = true;
    row.Global.Read = true;
    row.Global.Update = update;
    // Throwing stops the suite's setup at the cause; a missing rights row would otherwise surface
    // much later as "Access denied" in unrelated tests.
    if (auto err = base_->AclCtx->Save(row)) throw std::runtime_error(err.Text());
  }

  static void ClearAudit() {
    auto q = acl_->NewQuery()->From("acl_log")->Delete();
    // No filter is set, so the delete covers the entries of other modules too.
    q->Exec(M());
    q->Close();
  }

  // The audit entries of the scorecard module, in the order they were written.
  static std::vector<Entry> Audit() {
    std::vector<Entry> out;
    // Entries of other modules are dropped. The tests compare the whole remaining list, so an
    // entry too many fails just as a missing one does.
    for (const M& r : AclRows("acl_log"))
      if (r.GetString("module") == "Scorecard")
        out.push_back({r.GetString("do"), r.GetString("whatchanged"), r.GetString("oldvalue"), r.GetString("newvalue")});
    return out;
  }

  static Answer As(const std::string& who, const std::string& route, const std::string& body) {
    // Function statics: the first call logs all three users in, and later calls from any test
    // reuse those sessions. A name other than "ed" or "rae" falls through to eve's browser.
    static Browser ed = Login("ed"), rae = Login("rae"), eve = Login("eve");
    Browser& b = who == "ed" ? ed : who == "rae" ? rae : eve;
    return Post(b, "/web-cb/scorecard/" + route, body);
  }
  static Answer Edit(const std::string& route, const std::string& body) { return As("ed", route, body); }

  // Fits routes that answer without data: no error, an empty message and a null Data. Routes that
  // return a list, such as saveorderdata, are checked by hand. The ASSERT leaves this helper only;
  // the calling test goes on.
  static void ExpectSuccess(const Answer& a) {
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(a.json.AsM().GetString("Message"), "") << a.body;
    EXPECT_TRUE(a.json.AsM().Get("Data").IsNil()) << a.body;
  }
  // An empty part is found at position 0 of any message, so passing "" checks just the error flag;
  // callers doing so compare the full message themselves.
  static void ExpectFailure(const Answer& a, const std::string& part) {
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message").find(part), std::string::npos) << a.body;
  }

  // Returns raw documents, which lets a test see a field's stored name and whether the field is
  // there at all, where Stored returns the typed category.
  static std::vector<M> Rows(const std::string& table) {
    auto [rows, err] = appshared::ReadAll(Store(), table);
    EXPECT_FALSE(err) << err.Text();
    return rows;
  }
  static webcb::BusinessDriverL1Model Stored(const std::string& table, int id) {
    webcb::BusinessDriverL1Model c;
    auto err = appshared::ReadOne(Store(), table, {dalven::Eq("_id", id)}, &c);
    // A failed read is recorded and a default-built category returned, so checks after it may fail
    // as well; the first failure of the test is the one to look at.
    EXPECT_FALSE(err) << err.Text();
    return c;
  }
  static std::vector<std::string> Ids(const webcb::NullableList<webcb::BusinessMetric>& list) {
    std::vector<std::string> ids;
    for (const auto& m : list) ids.push_back(m.Id);
    return ids;
  }
  // Saving an id the master already holds replaces that row. The published-row test uses this to
  // put in a change made behind the caller's back.
  static void SaveMaster(webcb::BusinessDriverL1Model c) {
    auto q = Store()->NewQuery()->From("BusinessDriverL1")->Save();
    ASSERT_FALSE(q->Exec(M{{"data", Value(&c)}}));
    q->Close();
  }
  // A summary-driver row of the category `parent` holding the metrics.
  static void SaveDriver(const std::string& idx, const std::string& parent, std::vector<webcb::BusinessMetric> metrics = {}) {
    webcb::SummaryBusinessDriverModel row;
    // A fresh key on each call means that a second call with the same code adds a second row and
    // replaces nothing. The parent is the category's text code, such as "C21", not its number.
    row.Id = toolkit::ObjectId::New();
    row.Idx = idx;
    row.Name = "Driver " + idx;
    row.Parentid = parent;
    for (auto& m : metrics) row.BusinessMetrics.push_back(m);
    auto q = Store()->NewQuery()->From(kCfgSummary)->Save();
    ASSERT_FALSE(q->Exec(M{{"data", Value(&row)}}));
    q->Close();
  }
  // The metric ids of each summary-driver row in stored order, by the row's code.
  static std::vector<std::pair<std::string, std::vector<std::string>>> Drivers() {
    // A list of pairs keeps the stored order and repeated codes, both of which a map would lose;
    // the mapping tests depend on which row of a category comes first.
    std::vector<webcb::SummaryBusinessDriverModel> rows;
    EXPECT_FALSE(appshared::ReadAll(Store()->NewQuery()->From(kCfgSummary), &rows));
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const auto& r : rows) out.push_back({r.Idx, Ids(r.BusinessMetrics)});
    return out;
  }
  static std::string Json(const webcb::BusinessMetric& m) { return toolkit::Jsonify(Value(&m)); }
  // Builds the body of a savebusinessmetrics request and sends nothing. Declaring it hides the
  // inherited Post that does the sending, hence the using-declaration below. Post(21, {}) yields
  // Id 21 with an empty "BusinessMetric" list.
  static std::string Post(int id, const std::vector<webcb::BusinessMetric>& metrics) {
    std::string list;
    for (const auto& m : metrics) list += (list.empty() ? "" : ",") + Json(m);
    return R"({"Id":)" + std::to_string(id) + R"(,"SCYear":2160,"Region":"ASA","BusinessMetric":[)" + list + "]}";
  }
  using ServerTest::Post;
};

// The audit entries expected when a metric is added or removed: one per field in this fixed order,
// even for a field that is empty. The label "Metric Type" occurs twice, first for Type and then
// for MetricType. A removal has the value as "before", an addition as "after".
std::vector<Entry> SixOf(const std::string& doing, const webcb::BusinessMetric& m, bool removed) {
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"Metric Heading", m.DataPoint},
      {"Metric Denomination", m.ValueType ? "Higher Is Better" : "Lower Is Better"},
      {"Metric Type", m.Type},
      {"DecimalFormat", m.DecimalFormat},
      {"Metric Type", m.MetricType},
      {"Description", m.Description}};
  std::vector<Entry> out;
  for (const auto& [label, value] : fields)
    out.push_back(removed ? Entry{doing, label, value, ""} : Entry{doing, label, "", value});
  return out;
}

// Closes the entries of a successful save, after those of the fields. It is written even when the
// posted list changes nothing.
const Entry kSaved{"Save Changes for Scorecard Key Metrics", "", "", ""};

TEST_F(Config, EmptyListRemovesEveryMetricAndRebuildsTheDrivers) {
  auto m1 = Metric("BM1"), m2 = Metric("BM2");
  // Giving one metric a Type and the other a Description makes their expected entries differ, so
  // entries mixed up between the two metrics would be noticed.
  m1.Type = "KPI";
  m2.Description = "second";
  SaveCategory(kCfgYear, Category(21, 1, {m1, m2}));
  // The save ends with a rebuild of the year's drivers, which answers "Not found" for a category
  // without a driver row. Tests that expect success therefore store one first.
  SaveDriver("D1", "C21", {m1, m2});
  ExpectSuccess(Edit("savebusinessmetrics", Post(21, {})));

  auto want = SixOf("Remove Scorecard Key Metrics", m1, true);
  for (const auto& e : SixOf("Remove Scorecard Key Metrics", m2, true)) want.push_back(e);
  // Two removed metrics give six entries each, so the expected list holds 13 with the closing one.
  want.push_back(kSaved);
  EXPECT_EQ(Audit(), want);
  M stored;
  // Setup emptied the collection, so the loop finds a single row. The raw document is read to show
  // that the list is stored as an empty list and not left out.
  for (const M& r : Rows(kCfgCategories)) stored = r;
  ASSERT_TRUE(stored.Get("businessmetric").IsList());
  EXPECT_EQ(stored.Get("businessmetric").Len(), 0u);
  EXPECT_FALSE(Stored(kCfgCategories, 21).UpdatedDate.IsZero());
  // The driver row is emptied, and its empty list is left out of the stored document.
  for (const M& r : Rows(kCfgSummary)) EXPECT_FALSE(r.Has("BusinessMetrics"));
  EXPECT_TRUE(Rows("BusinessMetricsDataTemp").empty());
}

// Each case saves the metrics BM1 and BM2 afresh, changes BM2 alone and expects one entry per
// field whose audit text differs, in the field order of SixOf.
TEST_F(Config, ChangedFieldsWriteOneUpdateEntryEach) {
  struct Case {
    const char* name;
    std::function<void(webcb::BusinessMetric&)> change;
    std::vector<Entry> entries;
  };
  const std::string u = "Update Scorecard Key Metrics";
  // Denominations are compared by their text, not their number. Zero reads "Lower Is Better" and
  // other values "Higher Is Better", so going to 3 from a metric that already reads "Higher Is
  // Better" writes nothing.
  const Case cases[] = {
      {"nothing", [](webcb::BusinessMetric&) {}, {}},
      {"denomination down", [](webcb::BusinessMetric& m) { m.ValueType = 0; },
       {{u, "Metric Denomination", "Higher Is Better", "Lower Is Better"}}},
      {"any non-zero is higher", [](webcb::BusinessMetric& m) { m.ValueType = 3; }, {}},
      {"both types", [](webcb::BusinessMetric& m) { m.Type = "KRI"; m.MetricType = "DOLLAR"; },
       {{u, "Metric Type", "", "KRI"}, {u, "Metric Type", "NUMERIC", "DOLLAR"}}},
      {"heading, format, description",
       [](webcb::BusinessMetric& m) { m.DataPoint = "New"; m.DecimalFormat = "0"; m.Description = "d"; },
       {{u, "Metric Heading", "Metric BM2", "New"}, {u, "DecimalFormat", "1", "0"}, {u, "Description", "", "d"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Saving category 22 again overwrites what the previous case left, so each case starts from
    // the same two metrics.
    SaveCategory(kCfgYear, Category(22, 1, {Metric("BM1"), Metric("BM2")}));
    SaveDriver("D2", "C22");
    // Without this the entries of the earlier cases would still be in the log and break the
    // comparison.
    ClearAudit();
    auto changed = Metric("BM2");
    c.change(changed);
    // Posted in the other order: the order alone writes no entry.
    ExpectSuccess(Edit("savebusinessmetrics", Post(22, {changed, Metric("BM1")})));
    auto want = c.entries;
    want.push_back(kSaved);
    EXPECT_EQ(Audit(), want);
    // The order did change in the store, although no audit entry speaks of it.
    EXPECT_EQ(Ids(Stored(kCfgCategories, 22).BusinessMetric), (std::vector<std::string>{"BM2", "BM1"}));
    // SaveDriver adds a row on each call, so the rows must be removed here or they would pile up
    // from case to case.
    Clear(kCfgSummary);
  }
  // And back up: "Lower Is Better" to "Higher Is Better".
  auto lower = Metric("BM1");
  lower.ValueType = 0;
  SaveCategory(kCfgYear, Category(22, 1, {lower}));
  SaveDriver("D2", "C22");
  ClearAudit();
  ExpectSuccess(Edit("savebusinessmetrics", Post(22, {Metric("BM1")})));
  EXPECT_EQ(Audit(), (std::vector<Entry>{{u, "Metric Denomination", "Lower Is Better", "Higher Is Better"}, kSaved}));
}

// An id that is filled in but unknown to the category does not count as new: no number is drawn,
// no rows are staged, and the audit says "Update" instead of "Add".
TEST_F(Config, UnknownIdIsStoredAsPostedAndComparedWithAnEmptyMetric) {
  SaveCategory(kCfgYear, Category(23, 1, {}));
  SaveDriver("D3", "C23");
  auto m = Metric("BM900");
  // Only the text is set and the date itself left empty, so the date found in the store below must
  // have been parsed from this text.
  m.CurrentPeriodStr = "20180301";
  m.TargetPeriodStr = "2018-03";  // no such date: the zero time
  webcb::ActualValue point;
  point.PeriodStr = "20180201";
  point.Value = 4;
  m.ActualData.push_back(point);
  ExpectSuccess(Edit("savebusinessmetrics", Post(23, {m})));
  const std::string u = "Update Scorecard Key Metrics";
  // An empty metric has ValueType 0, which reads "Lower Is Better", so the denomination gets an
  // entry although no earlier value existed. Type and Description are empty on both sides and get
  // none.
  EXPECT_EQ(Audit(), (std::vector<Entry>{{u, "Metric Heading", "", "Metric BM900"},
                                         {u, "Metric Denomination", "Lower Is Better", "Higher Is Better"},
                                         {u, "DecimalFormat", "", "1"},
                                         {u, "Metric Type", "", "NUMERIC"},
                                         kSaved}));
  const auto stored = Stored(kCfgCategories, 23);
  ASSERT_EQ(stored.BusinessMetric.size(), 1u);
  const auto& s = stored.BusinessMetric[0];
  EXPECT_EQ(s.Id, "BM900");
  EXPECT_TRUE(s.CurrentPeriod.Equal(toolkit::Time::Date(2018, 3, 1)));
  EXPECT_TRUE(s.TargetPeriod.IsZero());
  ASSERT_EQ(s.ActualData.size(), 1u);
  EXPECT_TRUE(s.ActualData[0].Period.Equal(toolkit::Time::Date(2018, 2, 1)));
  EXPECT_TRUE(Rows("BusinessMetricsDataTemp").empty());
  // The posted id was kept, so the counter must stand where setup left it.
  EXPECT_EQ(Rows("Sequence").at(0).GetInt("lastnumber"), 56);
}

TEST_F(Config, NewMetricGetsTheNextIdAndTwelveStagedRowsPerGeography) {
  // 40 region rows, given out of order and some deleted: all count, sorted by major region, country.
  Clear("Region");
  // Inserted from 39 down to 0 so that the expected order can only come from sorting. The rows 0,
  // 7, 14, 21, 28 and 35 are marked deleted and still get staged rows. The Region text "x" must
  // not reach those rows.
  for (int i = 39; i >= 0; --i)
    Insert("Region", M{{"_id", toolkit::ObjectId::New()}, {"Major_Region", "R" + std::to_string(i / 10)},
                       {"Region", "x"}, {"Country", "C" + std::to_string(i)}, {"CountryCode", "K" + std::to_string(i)},
                       {"IsDeleted", i % 7 == 0}});
  SaveCategory(kCfgYear, Category(24, 1, {Metric("BM3")}));
  SaveDriver("D4", "C24");
  webcb::BusinessMetric fresh;
  fresh.DataPoint = "Heading";
  fresh.Description = "What it counts";
  fresh.DecimalFormat = "2";
  fresh.MetricType = "PERCENTAGE";
  fresh.ValueType = 0;
  // The date and its text differ on purpose. The text "20180301" decides the stored CurrentPeriod,
  // while this date with its time of day turns up as CreatedDate of the staged rows.
  fresh.CurrentPeriod = toolkit::Time::Date(2018, 3, 5, 10, 11, 12);
  fresh.CurrentPeriodStr = "20180301";
  ExpectSuccess(Edit("savebusinessmetrics", Post(24, {Metric("BM3"), fresh})));

  const auto stored = Stored(kCfgCategories, 24);
  // The metric was posted without an id; it keeps its place after BM3 and takes 56 + 1 as its
  // number.
  ASSERT_EQ(Ids(stored.BusinessMetric), (std::vector<std::string>{"BM3", "BM57"}));
  EXPECT_TRUE(stored.BusinessMetric[1].CurrentPeriod.Equal(toolkit::Time::Date(2018, 3, 1)));
  EXPECT_EQ(Rows("Sequence").at(0).GetInt("lastnumber"), 57);
  fresh.Id = "BM57";
  auto want = SixOf("Add Scorecard Key Metrics", fresh, false);
  want.push_back(kSaved);
  EXPECT_EQ(Audit(), want);

  std::vector<webcb::BusinessMetricsDataTempModel> rows;
  ASSERT_FALSE(appshared::ReadAll(Store()->NewQuery()->From("BusinessMetricsDataTemp"), &rows));
  // 40 regions and one GLOBAL geography, twelve months each: 41 * 12 = 492.
  ASSERT_EQ(rows.size(), 492u);
  std::set<std::string> ids;
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    SCOPED_TRACE(i);
    // Rows come geography by geography with the months inside. Row 25 is geography 25 / 12 = 2 and
    // month 25 % 12 + 1 = 2, that is February of country C2.
    const size_t geography = i / 12;
    const int month = int(i % 12) + 1;
    ids.insert(r.Id.Hex());
    EXPECT_TRUE(r.Period.Equal(toolkit::Time::Date(2160, month, 1)));
    EXPECT_EQ(r.Year, kCfgYear);
    EXPECT_EQ(r.BusinessName, "COMMERCIAL BANKING");
    EXPECT_EQ(r.ScorecardCategory, "COMMERCIAL BANKING");
    EXPECT_EQ(r.BMId, "BM57");
    EXPECT_EQ(r.BusinessMetric, "Heading");
    EXPECT_EQ(r.BusinessMetricDescription, "What it counts");
    EXPECT_TRUE(r.CreatedDate.Equal(toolkit::Time::Date(2018, 3, 5, 10, 11, 12)));
    EXPECT_EQ(r.CreatedBy, "ed");
    // A staged row starts with no figures: its numbers hold the shared marker for "not available"
    // and not 0, which could be taken for a real value.
    for (double v : {r.Baseline, r.Actual, r.ActualYTD, r.FullYearForecast, r.Target, r.Budget, r.RemainingBudget,
                     r.RemainingBudgetOpposite})
      EXPECT_EQ(v, appshared::kNotAvailableNumber);
    EXPECT_TRUE(r.NABaseline && r.NAActual && r.NATarget && r.NABudget);
    EXPECT_EQ(r.SCId, 0);
    EXPECT_EQ(r.IsCurrent, 0);
    // Joining the three texts gives an empty string only if each of them is empty.
    EXPECT_EQ(r.RAG + r.Source + r.SourceUID, "");
    if (geography < 40) {
      // Sorted: R0 holds C0..C9 (as texts: C0, C1, ..., C9), R1 C10..C19 and so on.
      const int n = int(geography);
      EXPECT_EQ(r.MajorRegion, "R" + std::to_string(n / 10));
      EXPECT_EQ(r.Region, r.MajorRegion);
      EXPECT_EQ(r.Country, "C" + std::to_string(n));
      EXPECT_EQ(r.CountryCode, "K" + std::to_string(n));
    } else {
      // The geography with index 40, rows 480 to 491, comes after the sorted regions and carries
      // the same word in its four place fields.
      for (const auto& g : {r.MajorRegion, r.Region, r.Country, r.CountryCode}) EXPECT_EQ(g, "GLOBAL");
    }
  }
  // A set merges equal keys, so 492 members mean that no two staged rows share an id.
  EXPECT_EQ(ids.size(), 492u);
}

// The owner and finance workbooks read a metric's type and decimals from the category master: the save
// of a year's list writes them there, for the metrics it changes and for the new ones.
TEST_F(Config, TheSavedMetricsTypeAndDecimalsEnterTheCategoryMaster) {
  auto kept = Metric("BM5"), other = Metric("BM6");
  // The master holds BM5 and BM6 but the year's list just BM5, so a save that replaced the
  // master's whole list would lose BM6.
  SaveMaster(Category(26, 1, {kept, other}));
  SaveCategory(kCfgYear, Category(26, 1, {kept}));
  SaveDriver("D6", "C26");
  auto changed = kept;
  changed.MetricType = "PERCENTAGE";
  changed.DecimalFormat = "0";
  webcb::BusinessMetric fresh;
  fresh.DataPoint = "Fees";
  fresh.MetricType = "DOLLAR";
  fresh.DecimalFormat = "2";
  // A file is attached to the new metric to show below that the master's copy of the metric comes
  // without it.
  webcb::MetricFile file;
  file.FileName = "x.xlsx";
  fresh.MetricFiles.push_back(file);
  ExpectSuccess(Edit("savebusinessmetrics", Post(26, {changed, fresh})));
  const auto master = Stored("BusinessDriverL1", 26);
  // BM6, which this year's list does not hold, stays; the new metric is added after it.
  ASSERT_EQ(Ids(master.BusinessMetric), (std::vector<std::string>{"BM5", "BM6", "BM57"}));
  std::vector<std::string> formats;
  for (const auto& m : master.BusinessMetric) formats.push_back(m.MetricType + " " + m.DecimalFormat);
  // The changed metric carries its new type and decimals, BM6 keeps its old ones, and the new
  // metric brings its own.
  EXPECT_EQ(formats, (std::vector<std::string>{"PERCENTAGE 0", "NUMERIC 1", "DOLLAR 2"}));
  EXPECT_EQ(master.BusinessMetric[2].DataPoint, "Fees");
  EXPECT_TRUE(master.BusinessMetric[2].MetricFiles.empty());
  EXPECT_FALSE(master.UpdatedDate.IsZero());

  // A category the master lacks is added with the year's metrics.
  SaveCategory(kCfgYear, Category(27, 2, {Metric("BM7")}));
  SaveDriver("D7", "C27");
  // The metric is posted unchanged, so it is the save itself, not a changed field, that brings the
  // category into the master.
  ExpectSuccess(Edit("savebusinessmetrics", Post(27, {Metric("BM7")})));
  const auto added = Stored("BusinessDriverL1", 27);
  EXPECT_EQ(Ids(added.BusinessMetric), (std::vector<std::string>{"BM7"}));
  EXPECT_EQ(added.BusinessMetric[0].MetricType, "NUMERIC");
  EXPECT_EQ(added.Name, Stored(kCfgCategories, 27).Name);
}

TEST_F(Config, FailuresAnswerTheirTextAndLeaveTheCategory) {
  SaveCategory(kCfgYear, Category(25, 1, {Metric("BM4")}));
  SaveDriver("D5", "C25");
  webcb::BusinessMetric fresh;
  fresh.DataPoint = "New one";
  // A category the year lacks: nothing written, no number drawn.
  ExpectFailure(Edit("savebusinessmetrics", Post(99, {fresh})), "Not found");
  EXPECT_TRUE(Audit().empty());
  EXPECT_TRUE(Rows("BusinessMetricsDataTemp").empty());
  EXPECT_EQ(Rows("Sequence").at(0).GetInt("lastnumber"), 56);
  // The staged rows' write fails: the store's text, and the category keeps its list.
  {
    // The first insert of a staged row fails. The category still has its old list afterwards, so
    // it must be saved after the staged rows; the other order would leave a metric without them.
    failing_store::FailOperations failing(failing_store::FailNth("INSERT", "BusinessMetricsDataTemp", 1));
    ExpectFailure(Edit("savebusinessmetrics", Post(25, {fresh})), "injected failure");
  }
  EXPECT_EQ(Ids(Stored(kCfgCategories, 25).BusinessMetric), (std::vector<std::string>{"BM4"}));
  EXPECT_TRUE(Rows("BusinessMetricsDataTemp").empty());
  // The counter has no row: its error, nothing stored.
  Clear("Sequence");
  // Category 25 exists, so this "Not found" comes from the missing counter row, although the text
  // is the same as for the unknown category above.
  ExpectFailure(Edit("savebusinessmetrics", Post(25, {fresh})), "Not found");
  EXPECT_EQ(Ids(Stored(kCfgCategories, 25).BusinessMetric), (std::vector<std::string>{"BM4"}));
  // An unreadable payload.
  ExpectFailure(Edit("savebusinessmetrics", ""), "Payload Decode Error");
}

// A save rebuilds the drivers of the whole year, not just those of the posted category. The first
// row of a category takes its metrics; its further rows, and rows whose parent the year lacks, are
// emptied.
TEST_F(Config, MappingFillsTheFirstDriverRowOfEachCategory) {
  SaveCategory(kCfgYear, Category(31, 2, {Metric("X1"), Metric("X2")}));
  SaveCategory(kCfgYear, Category(32, 1, {Metric("Y1")}));
  SaveDriver("D1", "C31");
  SaveDriver("D2", "C31", {Metric("OLD")});
  SaveDriver("D3", "C32");
  SaveDriver("D4", "C99", {Metric("OLD")});
  ExpectSuccess(Edit("savebusinessmetrics", Post(31, {Metric("X2"), Metric("X1")})));
  using Tree = std::vector<std::pair<std::string, std::vector<std::string>>>;
  // D1 takes the metrics in the newly posted order. D3 is filled although category 32 was not
  // posted, D2 is a second row of C31, and C99 is no category of the year.
  EXPECT_EQ(Drivers(), (Tree{{"D1", {"X2", "X1"}}, {"D2", {}}, {"D3", {"Y1"}}, {"D4", {}}}));

  // A category without a driver row: "Not found", and no row is emptied (the category is saved).
  SaveCategory(kCfgYear, Category(33, 3, {Metric("Z1")}));
  // Category 33 has no driver row, and that fails the rebuild for the posted category 31 too. The
  // category save came earlier and stays, so list and drivers differ afterwards: X1 alone against
  // X2 and X1.
  ExpectFailure(Edit("savebusinessmetrics", Post(31, {Metric("X1")})), "Not found");
  EXPECT_EQ(Drivers(), (Tree{{"D1", {"X2", "X1"}}, {"D2", {}}, {"D3", {"Y1"}}, {"D4", {}}}));
  EXPECT_EQ(Ids(Stored(kCfgCategories, 31).BusinessMetric), (std::vector<std::string>{"X1"}));
  // An empty summary collection with categories.
  Clear(kCfgSummary);
  // Category 32 had its row D3 a moment ago; with the collection empty the rebuild must fail and
  // not create rows.
  ExpectFailure(Edit("savebusinessmetrics", Post(32, {Metric("Y1")})), "Not found");
  EXPECT_TRUE(Drivers().empty());
}

TEST_F(Config, MappingSavesNothingWhenTheUnitFails) {
  SaveCategory(kCfgYear, Category(34, 1, {Metric("X1")}));
  SaveDriver("D1", "C34", {Metric("OLD")});
  SaveDriver("D2", "C34", {Metric("OLD")});
  {
    // The second save is the one that fails, when the first row has already been written. D1 still
    // holding OLD afterwards shows that the rebuild is undone as one unit.
    failing_store::FailOperations failing(failing_store::FailNth("SAVE", kCfgSummary, 2));
    ExpectFailure(Edit("savebusinessmetrics", Post(34, {Metric("X1")})), "injected failure");
  }
  using Tree = std::vector<std::pair<std::string, std::vector<std::string>>>;
  EXPECT_EQ(Drivers(), (Tree{{"D1", {"OLD"}}, {"D2", {"OLD"}}}));
}

TEST_F(Config, OrderingMovesMetricsOfTheNamedSection) {
  auto same = [](const std::string& id) {
    auto m = Metric(id);
    m.DataPoint = "Same";
    return m;
  };
  auto other = Metric("B2");
  other.DataPoint = "Other";
  // The category with order 2 is stored first. Sections count from 0 in the categories' order, so
  // section 0 is C42 and section 1 is C41, the reverse of the stored order.
  SaveCategory(kCfgYear, Category(41, 2, {same("A1"), other}));
  SaveCategory(kCfgYear, Category(42, 1, {same("C1")}));
  // The heading "Same" occurs in both categories but is addressed in section 0 alone, so A1 must
  // stay at 0. It is also named twice, with 4 and then 5, to show which entry counts.
  const std::string body =
      R"({"SCYear":2160,"NewOrder":[{"SectionIndex":0,"DataPoint":"Same","OrderIndex":4},)"
      R"({"SectionIndex":0,"DataPoint":"Same","OrderIndex":5},{"SectionIndex":1,"DataPoint":"Other","OrderIndex":7}]})";
  Answer a = Edit("saveorderdata", body);
  ASSERT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
  std::vector<std::string> order;
  for (const auto& c : DataList(a)) order.push_back(c.AsM().GetString("Idx"));
  EXPECT_EQ(order, (std::vector<std::string>{"C42", "C41"}));
  // The heading picks the metric inside the section only; the last entry wins.
  EXPECT_EQ(Stored(kCfgCategories, 42).BusinessMetric[0].OrderIndex, 5);
  const auto c41 = Stored(kCfgCategories, 41);
  EXPECT_EQ(c41.BusinessMetric[0].OrderIndex, 0);
  EXPECT_EQ(c41.BusinessMetric[1].OrderIndex, 7);
  // One entry covers the whole request, however many metrics were moved.
  EXPECT_EQ(Audit(), (std::vector<Entry>{{"Order Key Metrics", "", "", ""}}));

  // Entries that match nothing save nothing (a save would fail here) and still answer every category.
  ClearAudit();
  {
    failing_store::FailOperations failing(failing_store::FailEvery("SAVE", kCfgCategories));
    // One entry names a heading that section 1 lacks, the other a section beyond the two that
    // exist; neither is an error.
    Answer none = Edit("saveorderdata", R"({"SCYear":2160,"NewOrder":[{"SectionIndex":1,"DataPoint":"Nope","OrderIndex":1},)"
                                        R"({"SectionIndex":5,"DataPoint":"Same","OrderIndex":1}]})");
    EXPECT_FALSE(none.json.AsM().Get("IsError").Bool()) << none.body;
    EXPECT_EQ(DataList(none).size(), 2u);
  }
  // The entry is written before the payload is read.
  Answer bad = Edit("saveorderdata", "{");
  ExpectFailure(bad, "Payload Decode Error");
  // The log was cleared before the request that matched nothing, so one entry is from that request
  // and the other from the unreadable one.
  EXPECT_EQ(Audit(), (std::vector<Entry>{{"Order Key Metrics", "", "", ""}, {"Order Key Metrics", "", "", ""}}));
}

TEST_F(Config, DescriptionAndPositionsChangeOnlyTheirFieldsOfTheMaster) {
  std::vector<webcb::BusinessMetric> metrics;
  for (const char* bd : {"D1", "D2", "D3", "D4"}) {
    auto m = Metric(std::string("P") + bd);
    // The drivers D1 to D4 sit on the metrics PD1 to PD4, so both a changed position and a metric
    // that moved would be seen.
    m.BDId = bd;
    metrics.push_back(m);
  }
  auto master = Category(51, 1, metrics);
  master.Description = "old";
  SaveMaster(master);
  // The posted body also brings another name and an empty metric list. The save must take the
  // description from it and nothing else, or the four metrics would be lost.
  ExpectSuccess(Edit("savebd1", R"({"BusinessDriver":{"Id":51,"Name":"Renamed","Description":"new text",)"
                                R"("BusinessMetric":[]}})"));
  auto stored = Stored("BusinessDriverL1", 51);
  EXPECT_EQ(stored.Description, "new text");
  EXPECT_EQ(stored.Name, "Category 51");
  EXPECT_EQ(stored.BusinessMetric.size(), 4u);
  EXPECT_FALSE(stored.UpdatedDate.IsZero());

  // Positions: by place only; "empty" and "" clear; the fifth posted metric and other fields are ignored.
  SaveCategory(kCfgYear, Category(52, 1, {Metric("Q1")}));
  SaveDriver("D1", "C52");
  // Five metrics are posted against four stored ones. The places become "", "", "D9" and "D4", and
  // "D7" has no metric to go to. The posted id "x" and the new heading show that metrics are
  // matched by place, not by id.
  ExpectSuccess(Edit("saveposition", R"({"SCYear":2160,"BusinessDriver":{"Id":51,"BusinessMetric":[)"
                                     R"({"Id":"x","DataPoint":"changed","BDId":"empty"},{"BDId":""},{"BDId":"D9"},)"
                                     R"({"BDId":"D4"},{"BDId":"D7"}]}})"));
  stored = Stored("BusinessDriverL1", 51);
  ASSERT_EQ(stored.BusinessMetric.size(), 4u);
  std::vector<std::string> bds;
  for (const auto& m : stored.BusinessMetric) bds.push_back(m.BDId);
  EXPECT_EQ(bds, (std::vector<std::string>{"", "", "D9", "D4"}));
  EXPECT_EQ(Ids(stored.BusinessMetric), (std::vector<std::string>{"PD1", "PD2", "PD3", "PD4"}));
  EXPECT_EQ(stored.BusinessMetric[0].DataPoint, "Metric PD1");
  EXPECT_EQ(stored.Description, "new text");
  // The answer is the year's mapping.
  using Tree = std::vector<std::pair<std::string, std::vector<std::string>>>;
  // The drivers take their metrics from the year's category 52; category 51, whose positions were
  // saved, is held in the master only and adds nothing.
  EXPECT_EQ(Drivers(), (Tree{{"D1", {"Q1"}}}));
  // The log has not been cleared since setup, so this covers the description save as well as the
  // position save.
  EXPECT_TRUE(Audit().empty());
  ExpectFailure(Edit("savebd1", R"({"BusinessDriver":{"Id":77,"Description":"x"}})"), "Not found");
}

// The summary drivers of a year beside a category's driver positions, as the key-metric form reads them:
// the drivers by "Seq" (stored order among equals), the master's metrics by position with their
// drivers, and after a driver-position save the changed driver; a reader may read them.
TEST_F(Config, SummaryDriversListTheYearsDriversInOrderAndTheMastersPositions) {
  // A builder of its own, because SaveDriver sets neither Seq nor Parentname, which this read
  // returns.
  auto driver = [](const std::string& idx, int seq, const std::string& parent) {
    webcb::SummaryBusinessDriverModel row;
    row.Id = toolkit::ObjectId::New();
    row.Idx = idx;
    row.Name = "Driver " + idx;
    row.Seq = seq;
    row.Parentid = parent;
    row.Parentname = "Category " + parent;
    // The metric is put in so that its absence from the answer proves something; a row without
    // metrics would pass either way.
    row.BusinessMetrics.push_back(Metric("copy"));
    auto q = Store()->NewQuery()->From(kCfgSummary)->Save();
    ASSERT_FALSE(q->Exec(M{{"data", Value(&row)}}));
    q->Close();
  };
  // Stored as D3, D1, D2b, D2a. Sorting by Seq must give D1, D2b, D2a, D3: the two rows with Seq 2
  // keep their stored order, where sorting by code would swap them.
  driver("D3", 3, "C55");
  driver("D1", 1, "C55");
  driver("D2b", 2, "C56");
  driver("D2a", 2, "C55");
  auto first = Metric("PA"), second = Metric("PB");
  first.BDId = "D1";
  SaveMaster(Category(55, 1, {first, second}));
  SaveCategory(kCfgYear, Category(55, 1, {first, second}));
  SaveCategory(kCfgYear, Category(56, 2, {}));

  auto codes = [](const Answer& a) {
    std::vector<std::string> out;
    for (const Value& d : a.json.AsM().Get("Data").AsM().Get("Drivers").Items()) out.push_back(d.AsM().GetString("Idx"));
    return out;
  };
  // Gives "PA=D1" for a metric under a driver and "PB=" for one without, so one comparison covers
  // the order, the ids and the drivers.
  auto positions = [](const Answer& a) {
    std::vector<std::string> out;
    for (const Value& m : a.json.AsM().Get("Data").AsM().Get("Category").AsM().Get("BusinessMetric").Items())
      out.push_back(m.AsM().GetString("Id") + "=" + m.AsM().GetString("BDId"));
    return out;
  };
  // The year may come as a number or as a text of four digits, and both must give the same answer.
  for (const char* body : {R"({"SCYear":2160,"Id":55})", R"({"SCYear":"2160","Id":55})"}) {
    SCOPED_TRACE(body);
    Answer a = As("rae", "getsummarydrivers", body);
    ASSERT_EQ(a.status, 200) << a.body;
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    // Total counts the drivers of the whole year, D2b of C56 among them; the id in the request
    // chooses the category part and does not filter the drivers.
    EXPECT_EQ(a.json.AsM().GetInt("Total"), 4) << a.body;
    const M data = a.json.AsM().Get("Data").AsM();
    EXPECT_EQ(data.GetInt("SCYear"), kCfgYear);
    EXPECT_EQ(codes(a), (std::vector<std::string>{"D1", "D2b", "D2a", "D3"}));
    const M d1 = data.Get("Drivers").Items()[0].AsM();
    EXPECT_EQ(d1.GetString("Name"), "Driver D1");
    EXPECT_EQ(d1.GetInt("Seq"), 1);
    EXPECT_EQ(d1.GetString("Parentid"), "C55");
    EXPECT_EQ(d1.GetString("Parentname"), "Category C55");
    EXPECT_TRUE(d1.Get("BusinessMetrics").IsAbsent()) << "the drivers come without their metric copies";
    const M category = data.Get("Category").AsM();
    EXPECT_EQ(category.GetInt("Id"), 55);
    EXPECT_EQ(category.GetString("Idx"), "C55");
    EXPECT_EQ(positions(a), (std::vector<std::string>{"PA=D1", "PB="}));
    EXPECT_EQ(category.Get("BusinessMetric").Items()[1].AsM().GetString("DataPoint"), "Metric PB");
  }

  // Without a category, or with one the master does not hold: the drivers and a null category.
  for (const char* body : {R"({"SCYear":2160})", R"({"SCYear":2160,"Id":99})"}) {
    Answer a = As("ed", "getsummarydrivers", body);
    ASSERT_TRUE(a.json.IsMap()) << a.body;
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    EXPECT_EQ(codes(a).size(), 4u) << body;
    // The raw body is searched to show that the key is sent with a null, which a missing key would
    // not satisfy.
    EXPECT_NE(a.body.find(R"("Category":null)"), std::string::npos) << a.body;
  }

  // A driver-position save, then the read: the second metric sits under D3.
  ExpectSuccess(Edit("saveposition", R"({"SCYear":2160,"BusinessDriver":{"Id":55,"BusinessMetric":[)"
                                     R"({"BDId":"D1"},{"BDId":"D3"}]}})"));
  Answer after = Edit("getsummarydrivers", R"({"SCYear":2160,"Id":55})");
  EXPECT_EQ(positions(after), (std::vector<std::string>{"PA=D1", "PB=D3"})) << after.body;

  // A year without summary drivers: an empty list, no failure.
  Answer none = Edit("getsummarydrivers", R"({"SCYear":2161,"Id":55})");
  ASSERT_TRUE(none.json.IsMap()) << none.body;
  EXPECT_FALSE(none.json.AsM().Get("IsError").Bool()) << none.body;
  EXPECT_EQ(none.json.AsM().GetInt("Total"), 0);
  // A client that loops over the drivers gets an empty list here, not a null.
  EXPECT_TRUE(none.json.AsM().Get("Data").AsM().Get("Drivers").IsList()) << none.body;
  EXPECT_EQ(none.json.AsM().Get("Data").AsM().Get("Drivers").Len(), 0u) << none.body;
  EXPECT_TRUE(Audit().empty()) << "a read writes no audit entry";
}

// The refusals and failures of the summary-driver read: no session (the gate's redirect), no SCORECARD
// right, a year that is no four-digit year, and store failures answered as a clear text.
TEST_F(Config, SummaryDriversRefuseStrangersAndBadYearsAndNameTheirFailuresClearly) {
  SaveDriver("D1", "C57");
  SaveMaster(Category(57, 1, {Metric("PC")}));
  // A browser that has not logged in is turned away by a redirect before the scorecard can answer
  // in JSON, so status and location are checked instead of a message.
  Browser nobody;
  Answer gate = Post(nobody, "/web-cb/scorecard/getsummarydrivers", R"({"SCYear":2160})");
  EXPECT_EQ(gate.status, 307) << gate.body;
  EXPECT_EQ(gate.location, "/acluser/default");

  Answer refused = As("eve", "getsummarydrivers", R"({"SCYear":2160,"Id":57})");
  ExpectFailure(refused, "Access denied");
  EXPECT_EQ(refused.json.AsM().GetString("Message"), "Access denied");
  EXPECT_TRUE(refused.json.AsM().Get("Data").IsNil()) << refused.body;

  // The values sit close to valid ones: "0216" has four characters but is the number 216, " 2160"
  // has a leading blank, 2160.5 a fraction, and 1e300 fits no integer type. Null, a boolean and a
  // missing year are refused with the same message.
  for (const char* body : {R"({"SCYear":"20x6"})", R"({"SCYear":"216"})", R"({"SCYear":"21600"})", R"({"SCYear":" 2160"})",
                           R"({"SCYear":216})", R"({"SCYear":21600})", R"({"SCYear":2160.5})", R"({"SCYear":0})",
                           R"({"SCYear":"0216"})", R"({"SCYear":1e300})", R"({"SCYear":-2160})",
                           R"({"SCYear":null})", R"({"SCYear":true})", R"({"Id":57})", "{}"}) {
    SCOPED_TRACE(body);
    Answer a = As("rae", "getsummarydrivers", body);
    // The empty part checks the error flag alone; the next line compares the message as a whole.
    ExpectFailure(a, "");
    EXPECT_EQ(a.json.AsM().GetString("Message"), webcb::controllers::kBadScorecardYear);
  }
  // A body that is no JSON gets the decode error, not the message about the year.
  ExpectFailure(As("rae", "getsummarydrivers", "{"), "Payload Decode Error");

  // Store failures: the answer names what could not be read, never the store's own text.
  {
    // The store's own text would be "injected failure"; comparing the whole message shows that it
    // does not reach the user.
    failing_store::FailOperations failing(failing_store::FailEvery("READ", kCfgSummary));
    Answer a = As("rae", "getsummarydrivers", R"({"SCYear":2160,"Id":57})");
    ExpectFailure(a, "");
    EXPECT_EQ(a.json.AsM().GetString("Message"), "The summary drivers of 2160 could not be read");
  }
  {
    failing_store::FailOperations failing(failing_store::FailEvery("READ", "BusinessDriverL1"));
    Answer a = As("rae", "getsummarydrivers", R"({"SCYear":2160,"Id":57})");
    ExpectFailure(a, "");
    EXPECT_EQ(a.json.AsM().GetString("Message"), "The category master could not be read");
  }
  // The injected failures end with their blocks. The same request now succeeds, so the two
  // refusals above were due to the store and not to the data.
  Answer fine = As("rae", "getsummarydrivers", R"({"SCYear":2160,"Id":57})");
  EXPECT_FALSE(fine.json.AsM().Get("IsError").Bool()) << fine.body;
}

TEST_F(Config, PublishedRowIsCopiedIntoItsMetric) {
  // BM1 is in its current period, March 2018, and already has a point for that month, so a March
  // row must replace the value 1 and add no second point.
  auto withPoints = [] {
    auto m = Metric("BM1");
    m.CurrentPeriodStr = "20180301";
    webcb::ActualValue p;
    p.Period = toolkit::Time::Date(2018, 3, 1);
    p.PeriodStr = "20180301";
    p.Value = 1;
    m.ActualData.push_back(p);
    return m;
  };
  auto category = Category(61, 1, {Metric("BM0"), withPoints()});
  SaveMaster(category);
  // The function is called directly and not over HTTP, so the context it takes is made by hand.
  wefta::WebContext k(wefta::ResponseConfig(), nullptr, nullptr, nullptr);
  auto row = Row("BM1", "GLOBAL", 2018, 3, 0);
  row.Actual = 42;
  row.Target = 90;
  row.Baseline = 10;
  // The master holds a change made since the caller read the category: it is kept.
  auto later = category;
  later.Description = "changed meanwhile";
  SaveMaster(later);
  // The category passed in is the copy from before the later change. Saving that copy would bring
  // back the old description, so the function has to work on the row as the master holds it now.
  ASSERT_FALSE(webcb::controllers::scorecard::SyncBMToMasterData(*base_, k, category, "BM1", row));
  auto stored = Stored("BusinessDriverL1", 61);
  EXPECT_EQ(stored.Description, "changed meanwhile");
  auto m = stored.BusinessMetric[1];
  // Still one point: March was found by its month and its value went from 1 to 42. The row's month
  // is also the metric's current period, so CurrentValue follows.
  ASSERT_EQ(m.ActualData.size(), 1u);
  EXPECT_EQ(m.ActualData[0].Value, 42);
  EXPECT_EQ(m.CurrentValue, 42);
  EXPECT_EQ(m.TargetValue, 90);
  EXPECT_EQ(m.BaseLineValue, 10);
  EXPECT_EQ(m.TargetPeriodStr, "20180301");
  EXPECT_EQ(m.BaseLinePeriodStr, "20180301");
  EXPECT_TRUE(m.TargetPeriod.Equal(toolkit::Time::Date(2018, 3, 1)));
  EXPECT_FALSE(m.UpdatedDate.IsZero());
  // BM0 sits in the same category but was not named, so it must not be stamped as updated.
  EXPECT_TRUE(stored.BusinessMetric[0].UpdatedDate.IsZero());

  // Another month: a point is appended and the current value stays.
  auto april = Row("BM1", "GLOBAL", 2018, 4, 0);
  april.Actual = 7;
  ASSERT_FALSE(webcb::controllers::scorecard::SyncBMToMasterData(*base_, k, stored, "BM1", april));
  m = Stored("BusinessDriverL1", 61).BusinessMetric[1];
  ASSERT_EQ(m.ActualData.size(), 2u);
  EXPECT_EQ(m.ActualData[1].PeriodStr, "20180401");
  EXPECT_EQ(m.ActualData[1].Value, 7);
  EXPECT_EQ(m.ActualData[1].Flag, "");
  // April is not the metric's current period, so CurrentValue keeps March's 42, while the target
  // period moves on to the row's month.
  EXPECT_EQ(m.CurrentValue, 42);
  EXPECT_EQ(m.TargetPeriodStr, "20180401");

  // A failed save is printed and returned.
  failing_store::FailOperations failing(failing_store::FailEvery("SAVE", "BusinessDriverL1"));
  webcb_controllers_test::Capture out(1);
  toolkit::Error err = webcb::controllers::scorecard::SyncBMToMasterData(*base_, k, stored, "BM1", april);
  // The capture stops before the checks, so that what a failing check prints does not end up in
  // the captured text.
  const std::string printed = out.Stop();
  ASSERT_TRUE(err);
  // A line of its own on standard output, not an entry of the application's log.
  const std::string line = "errorrr >>> " + err.Text() + "\n";
  // Other output may surround the line, so it is accepted at the very start or right after a line
  // break. The text in the middle of a log entry does not count.
  EXPECT_TRUE(printed.rfind(line, 0) == 0 || printed.find("\n" + line) != std::string::npos) << printed;
}

TEST_F(Config, PostedKeyMetricListsAreCheckedItemByItemAndNothingChanges) {
  SaveCategory(kCfgYear, Category(81, 1, {Metric("BM1")}));
  // Builds a JSON list of n equal items: copies(2, "x") gives [x,x]. With 1001 the list is one
  // item over the limit of 1000.
  const auto copies = [](size_t n, const std::string& item) {
    std::string out = "[";
    for (size_t i = 0; i < n; ++i) out += (i ? "," : "") + item;
    return out + "]";
  };
  struct Case {
    const char* route;
    std::string body;
    std::string refusal;  // a part of the message
  };
  // A null list counts as missing, and item numbers in the messages start at 1. One bad item
  // refuses the whole list: in the case of "Item 2" the first item is valid and must still not be
  // stored.
  const std::vector<Case> cases = {
      {"savebusinessmetrics", R"({"Id":81,"SCYear":2160})", "\"BusinessMetric\" is missing"},
      {"savebusinessmetrics", R"({"Id":81,"SCYear":2160,"BusinessMetric":null})", "\"BusinessMetric\" is missing"},
      {"savebusinessmetrics", R"({"Id":"81","SCYear":2160,"BusinessMetric":[]})", "\"Id\" must be a number"},
      {"savebusinessmetrics", R"({"Id":81,"SCYear":2160,"BusinessMetric":)" + copies(1001, R"({"DataPoint":"x"})") + "}",
       "The list \"BusinessMetric\" holds more than 1000 items"},
      {"savebusinessmetrics", R"({"Id":81,"SCYear":2160,"BusinessMetric":[{"DataPoint":"x"},{"Description":"no heading"}]})",
       "Item 2 of \"BusinessMetric\": the field \"DataPoint\" is missing"},
      {"savebusinessmetrics", R"({"Id":81,"SCYear":2160,"BusinessMetric":[{"DataPoint":7}]})", "\"DataPoint\" must be a text"},
      {"savebusinessmetrics", R"({"Id":81,"SCYear":2160,"BusinessMetric":[{"DataPoint":"x","ValueType":"up"}]})",
       "\"ValueType\" must be a number"},
      {"saveorderdata", R"({"SCYear":2160})", "\"NewOrder\" is missing"},
      {"saveorderdata", R"({"SCYear":2160,"NewOrder":)" + copies(1001, R"({"SectionIndex":0,"DataPoint":"Metric BM1","OrderIndex":3})") + "}",
       "The list \"NewOrder\" holds more than 1000 items"},
      {"saveorderdata", R"({"SCYear":2160,"NewOrder":[{"SectionIndex":0,"DataPoint":"Metric BM1"}]})",
       "Item 1 of \"NewOrder\": the field \"OrderIndex\" is missing"},
      {"saveorderdata", R"({"SCYear":2160,"NewOrder":[{"SectionIndex":"0","DataPoint":"Metric BM1","OrderIndex":3}]})",
       "\"SectionIndex\" must be a number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.route) + " " + c.refusal);
    Answer a = Edit(c.route, c.body);
    ExpectFailure(a, c.refusal);
  }
  const auto stored = Stored(kCfgCategories, 81);
  ASSERT_EQ(stored.BusinessMetric.size(), 1u);
  // The ordering bodies name the stored heading "Metric BM1" with index 3, so 0 here shows that
  // none of them was applied in part.
  EXPECT_EQ(stored.BusinessMetric[0].OrderIndex, 0);
  EXPECT_TRUE(stored.UpdatedDate.IsZero());
  EXPECT_TRUE(Rows("BusinessMetricsDataTemp").empty());
  // Only the order's own entry, written before its body is read.
  for (const Entry& e : Audit()) EXPECT_EQ(e, (Entry{"Order Key Metrics", "", "", ""}));
}

TEST_F(Config, ReadersAndStrangersAreRefusedAndNothingChanges) {
  SaveCategory(kCfgYear, Category(71, 1, {Metric("BM1")}));
  SaveMaster(Category(71, 1, {Metric("BM1")}));
  SaveDriver("D1", "C71");
  webcb::BusinessMetric fresh;
  fresh.DataPoint = "x";
  // The bodies would be accepted from an editor, so the refusals below can only come from the
  // missing right.
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"savebusinessmetrics", Post(71, {fresh})},
      {"saveorderdata", R"({"SCYear":2160,"NewOrder":[{"SectionIndex":0,"DataPoint":"Metric BM1","OrderIndex":3}]})"},
      {"savebd1", R"({"BusinessDriver":{"Id":71,"Description":"x"}})"},
      {"saveposition", R"({"SCYear":2160,"BusinessDriver":{"Id":71,"BusinessMetric":[{"BDId":"D5"}]}})"},
  };
  for (const char* who : {"rae", "eve"})
    for (const auto& [route, body] : routes) {
      SCOPED_TRACE(std::string(who) + " " + route);
      Answer a = As(who, route, body);
      ExpectFailure(a, "Access denied");
      EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied");
    }
  // Even saveorderdata leaves no entry, although it logs before reading its body: the rights check
  // comes earlier still.
  EXPECT_TRUE(Audit().empty());
  EXPECT_TRUE(Rows("BusinessMetricsDataTemp").empty());
  EXPECT_EQ(Rows("Sequence").at(0).GetInt("lastnumber"), 56);
  const auto yearly = Stored(kCfgCategories, 71), master = Stored("BusinessDriverL1", 71);
  EXPECT_EQ(yearly.BusinessMetric[0].OrderIndex, 0);
  EXPECT_TRUE(yearly.UpdatedDate.IsZero());
  EXPECT_EQ(master.Description, "");
  EXPECT_EQ(master.BusinessMetric[0].BDId, "");
}

TEST_F(Config, ParallelSavesGetDistinctIdsAndKeepEachOthersOrder) {
  // One region keeps the work small: with GLOBAL that is 2 * 12 = 24 staged rows per new metric,
  // 480 for the twenty saves.
  SetRegions({{"AME", "USA", "US"}});
  constexpr int kSaves = 20;
  for (int i = 0; i < kSaves; ++i) SaveCategory(kCfgYear, Category(100 + i, i, {}));
  // All driver rows must be there before the threads start, because each save rebuilds the drivers
  // of the whole year and fails on a category without one.
  for (int i = 0; i < kSaves; ++i) SaveDriver("D" + std::to_string(i), "C" + std::to_string(100 + i));
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int i = 0; i < kSaves; ++i)
    threads.emplace_back([&, i] {
      // Each thread logs in for itself; Edit would have them share one static browser.
      Browser b = Login("ed");
      webcb::BusinessMetric fresh;
      fresh.DataPoint = "Parallel " + std::to_string(i);
      // The inner Post builds the body and the outer one sends it. Failures are counted here and
      // checked after the threads have been joined.
      Answer a = Post(b, "/web-cb/scorecard/savebusinessmetrics", Post(100 + i, {fresh}));
      if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool()) ++failures;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  std::set<std::string> ids;
  for (int i = 0; i < kSaves; ++i)
    for (const auto& id : Ids(Stored(kCfgCategories, 100 + i).BusinessMetric)) ids.insert(id);
  // Each category got one new metric, so two saves that drew the same number would leave fewer
  // than 20 ids in the set.
  EXPECT_EQ(ids.size(), size_t(kSaves));
  std::set<std::string> seeded;
  for (const M& r : Rows("BusinessMetricsDataTemp")) seeded.insert(r.GetString("bmid"));
  // The staged rows must carry the same ids as the stored metrics, so no save may stage rows under
  // a number that another one stored.
  EXPECT_EQ(seeded, ids);
  // 56 + 20 = 76: no number was skipped and no update of the counter was lost.
  EXPECT_EQ(Rows("Sequence").at(0).GetInt("lastnumber"), 56 + kSaves);

  // Two orderings of different metrics of one category, run together, both stay.
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    auto p = Metric("P"), q = Metric("Q");
    p.DataPoint = "P";
    q.DataPoint = "Q";
    // This also drops the twenty categories from above; otherwise category 120 would not be
    // section 0, which both bodies name.
    Clear(kCfgCategories);
    SaveCategory(kCfgYear, Category(120, 1, {p, q}));
    std::thread first([&] {
      Browser b = Login("ed");
      Post(b, "/web-cb/scorecard/saveorderdata", R"({"SCYear":2160,"NewOrder":[{"SectionIndex":0,"DataPoint":"P","OrderIndex":7}]})");
    });
    std::thread second([&] {
      Browser b = Login("ed");
      Post(b, "/web-cb/scorecard/saveorderdata", R"({"SCYear":2160,"NewOrder":[{"SectionIndex":0,"DataPoint":"Q","OrderIndex":9}]})");
    });
    first.join();
    second.join();
    const auto stored = Stored(kCfgCategories, 120);
    // If one request wrote back a category it had read before the other one saved, one of these
    // two values would be back at 0.
    EXPECT_EQ(stored.BusinessMetric[0].OrderIndex, 7);
    EXPECT_EQ(stored.BusinessMetric[1].OrderIndex, 9);
  }
}

}  // namespace
}  // namespace webcb_scorecard_test
