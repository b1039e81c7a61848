// The change dashboard over HTTP with an injected clock: the conditions and the initiatives they
// select, the enrichment of each initiative (categories, metrics with a status per region, milestones,
// the stale flag), the status rule, the merge by initiative id and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/overview/overview_controller.h"
#include "apps/duv-ev/models/agenda.h"
#include "apps/duv-ev/models/dashboard.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/scorecard.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "dashboard_support.h"
#include "failing_store/failing_store.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/result.h"
#include "toolkit/time.h"
#include "wefta/app.h"

namespace duvev_dashboard_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

// Part of every role id, access id and table name below, so the suite works on tables of its own
// application. It has the 24 hex digits of an object id.
const std::string kCdApp = "5a1b0000000000000000cd74";
// The fixture dates are laid out around this noon: milestones of 1 April are past, those of June
// are ahead. Two months back from 30 April is 30 February, which rolls over to 2 March, so the day
// also exercises the cut-off of the stale flag.
const Time kCdNow = Time::Date(2026, 4, 30, 12);

List CdTexts(const std::vector<std::string>& t) { return List(t.begin(), t.end()); }

// Shared fixture. The application, roles and accounts are inserted once and stay; the data tables
// are emptied before each test, so a test sees only the rows it inserts itself. Requests go
// through Ask, and Data, Items and Names take the answer apart. The clock is the one setting
// changed inside the running controller, so it is set in SetUp and given back in TearDown.
class ChangeDashboardTest : public DashboardTest {
 protected:
  // The base set-up runs on each call, the seeding once per process: a repeated suite set-up would
  // insert the same account and access ids again.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    AddApplication(kCdApp, "Change bank");
    // Only Read and Owned differ between the roles; create, update and delete are denied
    // throughout, so no test can pass because of a wider right.
    auto scope = [](bool read, bool owned) {
      return Value(M{{"create", false}, {"read", read}, {"update", false}, {"delete", false}, {"owned", owned}});
    };
    // The two Owned flags are separate. READER reads the initiatives and has Owned on the
    // stakeholder dashboard alone, OWNER has Owned on the initiatives and no Read, NONE has
    // neither. This lets RightsAndOwnership tell which flag leads to which part of the answer.
    struct RoleRights {
      const char* role;
      bool read, owned, dashboardOwned;
    } roles[] = {{"READER", true, false, true}, {"OWNER", false, true, false}, {"NONE", false, false, false}};
    for (const auto& r : roles) {
      // Has to match the role ids given to AddAccount below: READER becomes "SS_APP_" + kCdApp +
      // "_CDREADER". Both access rows derive their own id from it, which keeps them distinct per
      // role.
      const std::string id = "SS_APP_" + kCdApp + "_CD" + r.role;
      AddRole(id, kCdApp, {});
      InsertAcl("acl_accessibility", M{{"_id", id + "#INITIATIVE"}, {"roleid", id},
                                       {"accessid", "SS_APP_" + kCdApp + "_INITIATIVE"},
                                       {"global", scope(r.read, r.owned)}});
      // Read is false here for each role, so the dashboard answers although nobody holds Read on
      // this access id. The Owned flag is what later shows up as IsApplyingOwned: true for
      // cd-reader, false for cd-owner.
      InsertAcl("acl_accessibility", M{{"_id", id + "#STAKEHOLDERDASHBOARD"}, {"roleid", id},
                                       {"accessid", "SS_APP_" + kCdApp + "_STAKEHOLDERDASHBOARD"},
                                       {"global", scope(false, r.dashboardOwned)}});
    }
    AddAccount("cd-reader", {"SS_APP_" + kCdApp + "_CDREADER"});
    AddAccount("cd-owner", {"SS_APP_" + kCdApp + "_CDOWNER"});
    AddAccount("cd-none", {"SS_APP_" + kCdApp + "_CDNONE"});
  }
  // Clearing happens before a test and not after it, so rows left behind by an aborted test cannot
  // reach the next one.
  void SetUp() override {
    for (const char* t : {"Initiative", "Region", "ScorecardPeriod", "BusinessMetricsData", "Actionitems", "ImageDashboard"})
      Clear(base_->AppTableNameNoKey(kCdApp, t));
    // Business drivers live in one table per year. 2026 is the only year the tests insert drivers
    // for, so it is the only one cleared.
    Clear(Drivers(2026));
    // Missed milestones, next milestones and the stale flag all depend on the current time; with a
    // fixed clock the expected values do not change with the day of the run.
    Controller()->SetClock([] { return kCdNow; });
  }
  // The controller belongs to the registered app and outlives the test, so a clock set by one test
  // must not stay in it.
  void TearDown() override { Controller()->SetClock(nullptr); }

  // Fetches the instance registered with the running app, not a new one: a clock set on it is the
  // clock the HTTP route uses, and findRAG called on it is the route's own. A missing app or
  // controller name throws from at(); a controller of another type gives a null pointer.
  static std::shared_ptr<duvev::controllers::OverviewController> Controller() {
    return std::dynamic_pointer_cast<duvev::controllers::OverviewController>(
        wefta::Apps().at("duv-ev")->Controllers().at("overviewcontroller"));
  }
  static std::string Drivers(int year) { return base_->SCTableNameNoKey(year, kCdApp, "BusinessDriverL1"); }
  static std::string Table(const char* name) { return base_->AppTableNameNoKey(kCdApp, name); }
  // The delete has no condition, so the whole table is emptied. Tests also call it midway, to
  // replace the initiatives between two requests.
  static void Clear(const std::string& table) {
    auto q = app_->NewQuery()->From(table)->Delete();
    q->Exec(M());
    q->Close();
  }
  // The query is closed before the assertion, because a failed ASSERT returns at once. It returns
  // from this helper only: the failure is recorded and the calling test goes on.
  static void Insert(const std::string& table, const M& doc) {
    auto q = app_->NewQuery()->From(table)->Insert();
    auto err = q->Exec(M{{"data", Value(doc)}});
    q->Close();
    ASSERT_FALSE(err) << err.Text();
  }
  static void Store(const M& initiative) { Insert(Table("Initiative"), initiative); }
  // A key enabler of the reader's dashboard, tagged, in Europe, running through the first half of 2026.
  static M Initiative(const std::string& name) {
    // The defaults pass every condition of a request without a body, so a test changes just the
    // field it is about. The InitiativeID comes from the name: different names stay separate
    // entries, and a test that wants a merge must set the same InitiativeID itself. The update
    // date of 1 April lies after the cut-off of 2 March, so the entry is not stale.
    return M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "INI-" + name}, {"ProjectName", name},
             {"InitiativeType", "KeyEnablers"}, {"Tag1", true}, {"StakeholderID", Value(CdTexts({"cd-reader"}))},
             {"Region", Value(CdTexts({"EUR"}))}, {"Country", Value(CdTexts({"FR"}))}, {"IsGlobal", false},
             {"BusinessImpact", "High"}, {"type", "Project"}, {"ProjectClassification", "A"},
             {"Segment", Value(CdTexts({"S1"}))}, {"RiskSubtype", "R1"}, {"ProductAssignment", Value(List())},
             {"StartDate", Value(Time::Date(2026, 1, 1))}, {"FinishDate", Value(Time::Date(2026, 6, 30))},
             {"updated_date", Value(Time::Date(2026, 4, 1))}};
  }
  // The application travels in the key of the address and the conditions in the JSON body; an
  // empty map means no conditions beyond the defaults.
  static Answer Ask(Browser& b, M body) {
    return Post(b, "/duv-ev/overview/getchangedashboard?key=" + QueryKey(kCdApp, "overview"), toolkit::Jsonify(Value(body)));
  }
  // The expectations do not stop the test. A body that is no JSON object, or an answer without a
  // data map, gives an empty map, so the following look-ups find nothing instead of failing on a
  // wrong type.
  static M Data(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    if (!a.json.IsMap()) return M();
    EXPECT_EQ(a.json.AsM().GetString("Status"), "OK") << a.body;
    Value d = a.json.AsM().Get("Data");
    return d.IsMap() ? d.AsM() : M();
  }
  // A missing key, a null and an empty list all come back as an empty list. Where the difference
  // matters, the tests also check with Find and IsList that a real list was sent.
  static List Items(const M& m, const char* key) {
    const Value* v = m.Find(key);
    return v && v->IsList() ? v->Items() : List();
  }
  // Sorted, so the expected names can be written in a fixed order whatever the order of the
  // report.
  static std::vector<std::string> Names(const Answer& a) {
    std::vector<std::string> out;
    for (const auto& e : Items(Data(a), "InitiativeReport")) out.push_back(e.AsM().GetString("ProjectName"));
    std::sort(out.begin(), out.end());
    return out;
  }
};

// Each stored initiative departs from the default in a few chosen fields, so a name that is
// missing or too many in a result points at the condition that went wrong.
TEST_F(ChangeDashboardTest, ConditionsSelectTheStakeholdersInitiatives) {
  Store(Initiative("base"));
  // Has no region and no country, an empty text as its only segment and an empty risk subtype. It
  // is therefore the row that the region "GLOBAL" and the empty-text conditions must find.
  M global = Initiative("global");
  global.Set("IsGlobal", true);
  global.Set("Region", Value(List()));
  global.Set("Country", Value(List()));
  global.Set("Segment", Value(CdTexts({""})));
  global.Set("RiskSubtype", "");
  Store(global);
  M asia = Initiative("asia");
  asia.Set("Region", Value(CdTexts({"ASA"})));
  asia.Set("Country", Value(CdTexts({"IN"})));
  asia.Set("BusinessImpact", "Low");
  asia.Set("ProjectClassification", "B");
  Store(asia);
  // Left out by default: it appears only once the request asks for both impacts.
  M primary = Initiative("primary");
  primary.Set("BusinessDriverImpact", "Primary");
  Store(primary);
  // Initiative sets Tag1 and leaves the other nine out, so all ten have to be written as false for
  // the row to count as untagged.
  M untagged = Initiative("untagged");
  for (int n = 1; n <= 10; ++n) untagged.Set("Tag" + std::to_string(n), false);  // an absent tag counts as asked for
  Store(untagged);
  // No case expects this name, not even the one with both impacts and every tag: the initiative
  // type alone keeps it out.
  M supporting = Initiative("supporting");
  supporting.Set("InitiativeType", "SupportingEnablers");
  Store(supporting);
  // Must be found for the login cd-reader, since ids are compared without regard to letter case.
  M upper = Initiative("upper case id");
  upper.Set("StakeholderID", Value(CdTexts({"CD-READER"})));
  Store(upper);
  // Ends with the login id but is not equal to it. It must never appear, which fails if the id is
  // matched as a part of a text.
  M longer = Initiative("longer id");
  longer.Set("StakeholderID", Value(CdTexts({"xcd-reader"})));
  Store(longer);

  M allTags;
  for (int n = 1; n <= 10; ++n) allTags.Set("Tag" + std::to_string(n), true);
  // The names must be listed in sorted order. Impact drops what is false: with Low false, asia
  // goes. ProjectClassification drops what is true: with A true and B false, only asia, of class
  // B, stays. Region and Country are joined by "or": ASA finds asia, FR finds base. The window
  // from 1 June overlaps the default run, which ends on 30 June. A condition on S1 also keeps
  // global, whose segment is the empty text.
  struct ConditionCase {
    const char* what;
    M body;
    std::vector<std::string> names;
  } cases[] = {
      {"only the key", M(), {"asia", "base", "global", "upper case id"}},
      {"both impacts and every tag",
       [&] { M m = allTags; m.Set("Primary", true); m.Set("Secondary", true); return m; }(),
       {"asia", "base", "global", "primary", "untagged", "upper case id"}},
      {"GLOBAL and one region", M{{"Region", Value(CdTexts({"GLOBAL", "ASA"}))}}, {"asia", "global"}},
      {"a region or a country", M{{"Region", Value(CdTexts({"ASA"}))}, {"Country", Value(CdTexts({"FR"}))}},
       {"asia", "base", "upper case id"}},
      {"an impact left out", M{{"Impact", Value(M{{"High", true}, {"Low", false}})}}, {"base", "global", "upper case id"}},
      {"a classification kept", M{{"ProjectClassification", Value(M{{"A", true}, {"B", false}})}}, {"asia"}},
      {"a calendar window without dates", M{{"Calendar", true}}, {}},
      {"an overlapping window",
       M{{"StartDate", "2026-06-01T00:00:00Z"}, {"EndDate", "2026-12-31T00:00:00+02:00"}},
       {"asia", "base", "global", "upper case id"}},
      {"the empty segment", M{{"Segment", Value(CdTexts({""}))}}, {"global"}},
      {"one segment", M{{"Segment", Value(CdTexts({"S1"}))}}, {"asia", "base", "global", "upper case id"}},
      {"the empty risk subtype", M{{"RiskSubtype", Value(CdTexts({""}))}}, {"global"}},
      {"another stakeholder's letter case", M{{"StakeholderID", "CD-Reader"}}, {"asia", "base", "global", "upper case id"}},
      {"a part of an id", M{{"StakeholderID", "reader"}}, {}},
  };
  Browser b = Login("cd-reader");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Names(Ask(b, c.body)), c.names);
  }
}

// All three initiatives have cd-owner as a stakeholder, so that condition is met each time and
// only the project manager decides what the Owned right shows.
TEST_F(ChangeDashboardTest, RightsAndOwnership) {
  // The manager id differs from the login in letter case only and must still count as the same
  // person.
  M mine = Initiative("managed by me");
  mine.Set("ProjectManagerID", Value(CdTexts({"CD-Owner"})));
  mine.Set("StakeholderID", Value(CdTexts({"cd-owner"})));
  Store(mine);
  // "xcd-owner" contains the login id at its end; a match on part of the id would wrongly add this
  // row.
  M longer = Initiative("managed by a longer id");
  longer.Set("ProjectManagerID", Value(CdTexts({"xcd-owner"})));
  longer.Set("StakeholderID", Value(CdTexts({"cd-owner"})));
  Store(longer);
  // Has no project manager at all. It is also the one initiative with cd-none as a stakeholder, so
  // its absence from that user's report comes from the missing rights and not from the stakeholder
  // condition.
  M noOwner = Initiative("nobody's");
  noOwner.Set("StakeholderID", Value(CdTexts({"cd-owner", "cd-none"})));
  Store(noOwner);
  // cd-none is the second of two owners, so the look-up has to search the whole list and not just
  // its first entry.
  Insert(Table("Actionitems"), M{{"_id", Value(toolkit::ObjectId::New())}, {"Action", "Shared"},
                                 {"Owner", Value(CdTexts({"someone", "cd-none"}))}});
  Insert(Table("Actionitems"), M{{"_id", Value(toolkit::ObjectId::New())}, {"Action", "Not mine"},
                                 {"Owner", Value(CdTexts({"someone"}))}});
  Insert(Table("ImageDashboard"), M{{"_id", Value(toolkit::ObjectId::New())}, {"filename", "p.png"},
                                    {"assignedto", Value(CdTexts({"cd-none"}))}});

  Browser owner = Login("cd-owner");
  EXPECT_EQ(Names(Ask(owner, M())), (std::vector<std::string>{"managed by me"}));
  M ownerData = Data(Ask(owner, M()));
  EXPECT_FALSE(ownerData.Get("IsApplyingOwned").Bool());
  EXPECT_TRUE(Items(ownerData, "OwnedInitiative").empty());
  // Items would hide a null, so this checks that the key holds a list even when the Owned flag is
  // off.
  ASSERT_TRUE(ownerData.Find("OwnedInitiative") && ownerData.Find("OwnedInitiative")->IsList());

  // Without a Read or an Owned right: no initiative, the action items and pictures all the same.
  Browser none = Login("cd-none");
  M noneData = Data(Ask(none, M()));
  EXPECT_TRUE(Items(noneData, "InitiativeReport").empty());
  EXPECT_EQ(noneData.GetInt("InitiativeTotal"), 0);
  List items = Items(noneData, "ActionItems");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].AsM().GetString("Action"), "Shared");
  // The id goes out as the 24 hex digits of the object id.
  EXPECT_EQ(items[0].AsM().GetString("_id").size(), 24u);
  EXPECT_EQ(Items(noneData, "ImageUpload").size(), 1u);

  // The stakeholder-dashboard Owned flag: the owned initiatives by whole login id.
  Browser reader = Login("cd-reader");
  // Owned through a milestone, not through the project manager: the milestone's owner is the login
  // id in capitals. The initiatives stored earlier have no owner matching cd-reader, so exactly
  // one id is expected.
  M r = Initiative("reader's own");
  r.Set("Milestones", Value(List{Value(M{{"Name", "M1"}, {"OwnerID", Value(CdTexts({"CD-READER"}))}})}));
  Store(r);
  M readerData = Data(Ask(reader, M()));
  EXPECT_TRUE(readerData.Get("IsApplyingOwned").Bool());
  List owned = Items(readerData, "OwnedInitiative");
  ASSERT_EQ(owned.size(), 1u) << toolkit::Jsonify(Value(readerData));
  EXPECT_EQ(owned[0].Str(), r.Get("_id").AsObjectId().Hex());
}

// One initiative with links, metrics and milestones stands beside one with hardly anything, and
// the same request is checked for both. Each milestone, region and category covers one branch of
// the enrichment.
TEST_F(ChangeDashboardTest, Enrichment) {
  // BD1 is inserted first but has seq 2, and BD2 has seq 1, so an answer in the order of insertion
  // or of idx would fail the check on the categories below.
  Insert(Drivers(2026), M{{"_id", 1}, {"idx", "BD1"}, {"seq", 2}, {"name", "Grow"},
                          {"businessmetric", Value(List{Value(M{{"id", "BM1"}, {"MetricType", "NUMERIC"}, {"valuetype", 1}}),
                                                        Value(M{{"id", "BM2"}, {"MetricType", "NUMERIC"}})})}});
  Insert(Drivers(2026), M{{"_id", 2}, {"idx", "BD2"}, {"seq", 1}, {"name", "Care"}, {"businessmetric", Value(List())}});
  for (const char* major : {"EUR", "ASA", "AME"})
    Insert(Table("Region"), M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", major}, {"Country", std::string(major) + "-1"}});
  // Maps year, country and metric to the period whose figures count. BM1 is read at 1 March 2026,
  // the period the rows below carry.
  Insert(Table("ScorecardPeriod"), M{{"_id", "2026|GLOBAL|BM1"}, {"year", 2026}, {"country", "GLOBAL"}, {"bmid", "BM1"},
                                     {"period", Value(Time::Date(2026, 3, 1))}});
  // A row for a whole region repeats the region's name as its country. Both "not available" marks
  // are false, so the figures or the stored status decide.
  auto row = [&](const std::string& region, double actual, double budget, const std::string& rag) {
    Insert(Table("BusinessMetricsData"),
           M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", "BM1"}, {"majorregion", region}, {"country", region},
             {"period", Value(Time::Date(2026, 3, 1))}, {"actualytd", actual}, {"budget", budget}, {"rag", rag},
             {"naactual", false}, {"nabudget", false}});
  };
  // The figures are percentages of a budget of 100. 50 is below 80 and gives red, 90 lies between
  // 80 and 95 and gives amber. ASA would be red with 10, but has a stored status. AME gets no row.
  row("GLOBAL", 50, 100, "");    // computed: red
  row("EUR", 90, 100, "");       // amber
  row("ASA", 10, 100, "green");  // stored wins
  M linked = Initiative("linked");
  linked.Set("SCCategory", "BD1");
  linked.Set("KeyMetrics", Value(List{Value(M{{"BMId", "BM1"}, {"SCYear", 2026}}), Value(M{{"BMId", "BM1"}, {"SCYear", 2026}})}));
  linked.Set("updated_date", Value(Time::Date(2026, 3, 1, 23, 59)));  // before the cut-off of 2 March
  // One milestone per outcome: "late" has ended and is open, so it is missed; "done" has ended but
  // is completed; "now" ends exactly at the clock's time and is neither missed nor next; "soon" is
  // still ahead.
  linked.Set("Milestones",
             Value(List{Value(M{{"Name", "late"}, {"EndDate", Value(Time::Date(2026, 4, 1))}, {"Completed", false}}),
                        Value(M{{"Name", "done"}, {"EndDate", Value(Time::Date(2026, 4, 1))}, {"Completed", true}}),
                        Value(M{{"Name", "now"}, {"EndDate", Value(kCdNow)}, {"Completed", false}}),
                        Value(M{{"Name", "soon"}, {"EndDate", Value(Time::Date(2026, 6, 1))}, {"Completed", false}})}));
  Store(linked);
  M bare = Initiative("bare");
  bare.Set("SCCategory", "BD2");
  bare.Set("updated_date", Value(Time::Date(2026, 3, 2)));  // on the cut-off
  Store(bare);

  Browser b = Login("cd-reader");
  M data = Data(Ask(b, M()));
  std::map<std::string, M> byName;
  // Keyed by name so the checks do not depend on the order of the report.
  for (const auto& e : Items(data, "InitiativeReport")) byName[e.AsM().GetString("ProjectName")] = e.AsM();
  ASSERT_EQ(byName.size(), 2u) << toolkit::Jsonify(Value(data));
  M l = byName["linked"];
  List metrics = Items(l, "ImpactedMetric");
  ASSERT_EQ(metrics.size(), 2u) << toolkit::Jsonify(Value(l));
  // The position in RegionalList is the number in the RAG_ keys of each metric: RAG_0 belongs to
  // regions[0]. The list has to be read first to know which status belongs to which region.
  const std::vector<std::string> regions = [&] {
    std::vector<std::string> out;
    for (const auto& r : Items(l, "RegionalList")) out.push_back(r.Str());
    return out;
  }();
  ASSERT_EQ(regions.size(), 4u);
  EXPECT_EQ(regions[0], "GLOBAL");
  // Only the place of GLOBAL is fixed; the other regions are compared as a set.
  EXPECT_EQ(std::set<std::string>(regions.begin(), regions.end()), (std::set<std::string>{"GLOBAL", "EUR", "ASA", "AME"}));
  // AME is a known region without figures, so its status is the empty text.
  std::map<std::string, std::string> want{{"GLOBAL", "red"}, {"EUR", "amber"}, {"ASA", "green"}, {"AME", ""}};
  for (size_t i = 0; i < regions.size(); ++i)
    EXPECT_EQ(metrics[0].AsM().GetString("RAG_" + std::to_string(i)), want[regions[i]]) << regions[i];
  EXPECT_EQ(metrics[0].AsM().GetString("Id"), "BM1");
  // The 2 is the seq of BD1, the category the metric belongs to.
  EXPECT_EQ(metrics[0].AsM().GetInt("OrderIndexParent"), 2);
  std::vector<std::string> missed, next;
  for (const auto& m : Items(l, "MissedMilestones")) missed.push_back(m.AsM().GetString("Name"));
  for (const auto& m : Items(l, "NextMilestone")) next.push_back(m.AsM().GetString("Name"));
  EXPECT_EQ(missed, (std::vector<std::string>{"late"}));
  EXPECT_EQ(next, (std::vector<std::string>{"soon"}));
  EXPECT_TRUE(l.Get("flagLastUpdate").Bool());
  // Both categories of the year are listed, whether the initiative touches them or not. Sorted by
  // seq, BD2 comes first and BD1 second; BD1 is impacted through the key metric BM1.
  List cats = Items(l, "ImpactedScorecard");
  ASSERT_EQ(cats.size(), 2u);
  EXPECT_EQ(cats[0].AsM().GetString("SCId"), "BD2");  // by seq
  EXPECT_TRUE(cats[1].AsM().Get("Impacted").Bool());
  EXPECT_EQ(l.GetString("Id").size(), 24u);

  // Without key metrics: year 0, the current year's categories, not impacted, counts 0.
  M e = byName["bare"];
  EXPECT_FALSE(e.Get("flagLastUpdate").Bool());
  EXPECT_TRUE(Items(e, "ImpactedMetric").empty());
  // Also without key metrics the answer has to carry an empty list here, not a null.
  ASSERT_TRUE(e.Find("ImpactedMetric") && e.Find("ImpactedMetric")->IsList());
  for (const auto& c : Items(e, "ImpactedScorecard")) EXPECT_FALSE(c.AsM().Get("Impacted").Bool());
  // The summary is the last initiative's ("linked", after "bare" by name): one initiative per category.
  List summary = Items(data, "InitiativeSummary");
  // "linked" counts for BD1 and "bare" for BD2, which gives a total of 1 in each.
  ASSERT_EQ(summary.size(), 2u);
  for (const auto& s : summary) EXPECT_EQ(s.AsM().GetInt("TotalInitiative"), 1) << s.AsM().GetString("SCId");
  // No initiative: empty lists.
  Clear(Table("Initiative"));
  // Drivers, regions and periods are still stored; with the initiatives gone, the report and the
  // summary must still be well formed.
  data = Data(Ask(b, M()));
  EXPECT_TRUE(Items(data, "InitiativeReport").empty());
  ASSERT_TRUE(data.Find("InitiativeSummary") && data.Find("InitiativeSummary")->IsList());
  EXPECT_EQ(data.GetInt("InitiativeTotal"), 0);
}

// The statuses of several metrics answered by one request: metrics of one mapped period are read
// together, so each must get its own rows only (not a neighbour's, not another period's), the "ABC" marker
// only for its metric, and a metric without a mapped period nothing; each is what findRAG gives alone.
TEST_F(ChangeDashboardTest, StatusesOfManyMetrics) {
  List metrics;
  for (const char* id : {"BM1", "BM2", "BM3", "BM4", "BM5"})
    metrics.push_back(Value(M{{"id", id}, {"MetricType", std::string(id) == "BM3" ? "ABC" : "NUMERIC"}, {"valuetype", 1}}));
  Insert(Drivers(2026), M{{"_id", 1}, {"idx", "BD1"}, {"seq", 1}, {"name", "Grow"}, {"businessmetric", Value(metrics)}});
  Insert(Table("Region"), M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "EUR"}, {"Country", "FR"}});
  const Time march = Time::Date(2026, 3, 1), april = Time::Date(2026, 4, 1), february = Time::Date(2026, 2, 1);
  // Holds the same mapping as the ScorecardPeriod rows, under the same "year|country|metric" keys,
  // because findRAG takes the periods as an argument.
  std::map<std::string, Time> periods;
  // BM1 to BM3 share March and so can be read together, BM4 has April to itself, and BM5 is left
  // out on purpose.
  for (const auto& [id, period] : {std::pair{"BM1", march}, std::pair{"BM2", march}, std::pair{"BM3", march}, std::pair{"BM4", april}}) {
    Insert(Table("ScorecardPeriod"), M{{"_id", std::string("2026|GLOBAL|") + id}, {"year", 2026}, {"country", "GLOBAL"},
                                       {"bmid", id}, {"period", Value(period)}});
    periods[std::string("2026|GLOBAL|") + id] = period;
  }
  auto row = [&](const char* id, const char* region, const Time& period, double actual, const char* rag,
                 const char* actualText = "") {
    Insert(Table("BusinessMetricsData"),
           M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", id}, {"majorregion", region}, {"country", region},
             {"period", Value(period)}, {"actualytd", actual}, {"actualytdstr", actualText}, {"budget", 100.0},
             {"rag", rag}, {"naactual", false}, {"nabudget", false}});
  };
  // The rows are laid as traps. BM2 has EUR rows in two periods, and taking the February one would
  // give amber instead of red. BM4 has a March row that must not fill its empty EUR status for
  // April. BM5 has a March row although it has no period.
  row("BM1", "GLOBAL", march, 50, "");                        // red
  row("BM1", "EUR", march, 90, "");                           // amber
  row("BM2", "GLOBAL", march, 100, "");                       // green
  row("BM2", "EUR", march, 10, "red");                        // stored
  row("BM2", "EUR", february, 99, "amber");                   // another period
  row("BM3", "GLOBAL", march, 99, "", "___NOT_AVAILABLE___");  // skipped for an "ABC" metric
  row("BM3", "EUR", march, 96, "", "96");                     // green
  row("BM4", "GLOBAL", april, 85, "");                        // amber, a period of its own
  row("BM4", "EUR", march, 10, "");                           // not its period
  row("BM5", "GLOBAL", march, 10, "");                        // no mapped period
  // Links all five metrics, so a single request has to work out the statuses of all of them.
  M ini = Initiative("many");
  ini.Set("SCCategory", "BD1");
  List links;
  for (const char* id : {"BM1", "BM2", "BM3", "BM4", "BM5"}) links.push_back(Value(M{{"BMId", id}, {"SCYear", 2026}}));
  ini.Set("KeyMetrics", Value(links));
  Store(ini);

  Browser b = Login("cd-reader");
  M data = Data(Ask(b, M()));
  List report = Items(data, "InitiativeReport");
  ASSERT_EQ(report.size(), 1u) << toolkit::Jsonify(Value(data));
  const M entry = report[0].AsM();
  std::vector<std::string> regions;
  for (const auto& r : Items(entry, "RegionalList")) regions.push_back(r.Str());
  // The order is asserted because the expected statuses below are listed by position, GLOBAL first
  // and then EUR.
  ASSERT_EQ(regions, (std::vector<std::string>{"GLOBAL", "EUR"}));
  // BM3 is empty for GLOBAL because its text is marked as not available, and green for EUR with
  // 96. BM4 is amber with 85 in April and empty for EUR, whose only row is for March.
  const std::map<std::string, std::vector<std::string>> want{
      {"BM1", {"red", "amber"}}, {"BM2", {"green", "red"}}, {"BM3", {"", "green"}}, {"BM4", {"amber", ""}}, {"BM5", {"", ""}}};
  const auto controller = Controller();
  // Collects the ids that were compared. Without it, a metric missing from the answer would simply
  // skip its checks in the loop.
  std::set<std::string> seen;
  for (const auto& m : Items(entry, "ImpactedMetric")) {
    const std::string id = m.AsM().GetString("Id");
    seen.insert(id);
    // Built by hand with the same type and value type as the stored driver metric; if the two
    // differed, findRAG would apply another rule than the request.
    duvev::BusinessMetric bm;
    bm.Id = id;
    bm.MetricType = id == "BM3" ? "ABC" : "NUMERIC";
    bm.ValueType = 1;
    for (size_t i = 0; i < regions.size(); ++i) {
      const std::string got = m.AsM().GetString("RAG_" + std::to_string(i));
      EXPECT_EQ(got, want.at(id)[i]) << id << " at " << regions[i];
      EXPECT_EQ(got, controller->findRAG(bm, regions[i], regions[i], KeyOf(kCdApp, "overview"), 2026, periods))
          << id << " at " << regions[i];
    }
  }
  EXPECT_EQ(seen, (std::set<std::string>{"BM1", "BM2", "BM3", "BM4", "BM5"}));
}

// The cut-off is midnight, two calendar months before the clock's day. Each case stores one
// initiative just before it and one exactly on it, and only the first may be flagged.
TEST_F(ChangeDashboardTest, CutOffTwoMonthsBack) {
  // 31 December gives 31 October, and 15 January crosses into the year before. 30 April would give
  // 30 February: in 2026, with 28 days, two days run over to 2 March; in the leap year 2024, with
  // 29 days, one runs over to 1 March.
  struct CutOffCase {
    Time now, cutoff;
  } cases[] = {{Time::Date(2026, 12, 31, 12), Time::Date(2026, 10, 31)},
               {Time::Date(2026, 1, 15, 12), Time::Date(2025, 11, 15)},
               {Time::Date(2026, 4, 30, 12), Time::Date(2026, 3, 2)},
               {Time::Date(2024, 4, 30, 12), Time::Date(2024, 3, 1)}};
  M before = Initiative("before");
  M on = Initiative("on");
  Browser b = Login("cd-reader");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now.RFC3339Nano());
    Clear(Table("Initiative"));
    before.Set("_id", Value(toolkit::ObjectId::New()));
    // The smallest step is not the point; it only has to fall before midnight, on the stale side
    // of the cut-off.
    before.Set("updated_date", Value(c.cutoff.Add(toolkit::Duration{-1000000000})));
    on.Set("_id", Value(toolkit::ObjectId::New()));
    on.Set("updated_date", Value(c.cutoff));
    Store(before);
    Store(on);
    // Copied into the lambda by value, so the clock does not refer to the loop's data once the
    // round is over.
    const Time now = c.now;
    Controller()->SetClock([now] { return now; });
    std::map<std::string, bool> flags;
    for (const auto& e : Items(Data(Ask(b, M())), "InitiativeReport"))
      flags[e.AsM().GetString("ProjectName")] = e.AsM().Get("flagLastUpdate").Bool();
    EXPECT_TRUE(flags["before"]);
    EXPECT_FALSE(flags["on"]);
  }
}

// Asks findRAG directly, without HTTP, so each case shows the rule on its own.
TEST_F(ChangeDashboardTest, StatusRule) {
  const std::string key = KeyOf(kCdApp, "overview");
  // With value type 1 the share of the budget decides: 79.9 is red, 80 already amber, 95 already
  // green. With value type 0 lower is better, so 90 of 100 is green. A budget of 0 allows no
  // share: 0 and 0 is green, 5 against 0 has no status. For -90 against -100 the plain quotient
  // 0.9 would be amber, but -90 is the higher figure and the result is green.
  struct StatusCase {
    const char* what;
    double actual, budget;
    int valueType;
    const char* rag;
    M extra;
    const char* want;
  } cases[] = {
      {"0 and 0", 0, 0, 1, "", M(), "green"},
      {"5 against 0", 5, 0, 1, "", M(), ""},
      {"90 of 100, higher better", 90, 100, 1, "", M(), "amber"},
      {"90 of 100, lower better", 90, 100, 0, "", M(), "green"},
      {"79.9", 79.9, 100, 1, "", M(), "red"},
      {"80", 80, 100, 1, "", M(), "amber"},
      {"95", 95, 100, 1, "", M(), "green"},
      {"negative", -90, -100, 1, "", M(), "green"},
      {"a stored status wins", 10, 100, 1, "green", M(), "green"},
      {"not available actual", 100, 100, 1, "", M{{"naactual", true}}, ""},
  };
  std::map<std::string, Time> periods;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows of earlier cases stay in the table, so each case has a metric id of its own; with a
    // shared id a case could find its neighbour's row.
    const std::string id = "BMS" + std::to_string(++n);
    periods["2026|GLOBAL|" + id] = Time::Date(2026, 3, 1);
    M doc{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", id}, {"majorregion", "GLOBAL"}, {"country", "GLOBAL"},
          {"period", Value(Time::Date(2026, 3, 1))}, {"actualytd", c.actual}, {"budget", c.budget}, {"rag", c.rag},
          {"naactual", false}, {"nabudget", false}};
    // Applied after the defaults so that an extra entry replaces one of them, such as naactual
    // becoming true. That case has 100 of 100, which would be green without the mark.
    for (const auto& e : c.extra.Entries()) doc.Set(e.key, e.value);
    Insert(Table("BusinessMetricsData"), doc);
    duvev::BusinessMetric bm;
    bm.Id = id;
    bm.MetricType = "NUMERIC";
    bm.ValueType = c.valueType;
    EXPECT_EQ(Controller()->findRAG(bm, "GLOBAL", "GLOBAL", key, 2026, periods), c.want);
  }
  // No mapped period: "" without a query.
  duvev::BusinessMetric unmapped;
  // BMS1 is mapped for 2026 only. The call below asks for 2025, so the key "2025|GLOBAL|BMS1" is
  // not in the map although the metric has rows.
  unmapped.Id = "BMS1";
  unmapped.MetricType = "NUMERIC";
  std::vector<std::string> read;
  std::mutex lock;
  {
    // Used as a recorder: returning false lets every operation through, and only the table name is
    // noted. The lock is there because store operations may come from other threads. The block
    // keeps the watch away from the inserts that follow.
    failing_store::FailOperations watch([&](const std::string&, const std::string& table) {
      std::lock_guard<std::mutex> g(lock);
      read.push_back(table);
      return false;
    });
    EXPECT_EQ(Controller()->findRAG(unmapped, "GLOBAL", "GLOBAL", key, 2025, periods), "");
  }
  EXPECT_TRUE(read.empty());
  // A text metric skips the rows whose text is not available.
  for (const auto& [str, rag] : {std::pair{"fine", "amber"}, std::pair{"___NOT_AVAILABLE___", "red"}})
    Insert(Table("BusinessMetricsData"),
           M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", "BMABC"}, {"majorregion", "GLOBAL"}, {"country", "GLOBAL"},
             {"period", Value(Time::Date(2026, 3, 1))}, {"actualytdstr", str}, {"rag", rag}});
  // Both text rows lie in this period. Amber can only come from the row with "fine"; red would
  // mean that the unavailable row was used.
  periods["2026|GLOBAL|BMABC"] = Time::Date(2026, 3, 1);
  duvev::BusinessMetric abc;
  abc.Id = "BMABC";
  abc.MetricType = "ABC";
  EXPECT_EQ(Controller()->findRAG(abc, "GLOBAL", "GLOBAL", key, 2026, periods), "amber");
}

// Two stored records with one InitiativeID must come out as a single entry that joins their
// categories and metrics.
TEST_F(ChangeDashboardTest, MergeByInitiativeID) {
  // BM9 names BM1 as its chain, so the two count as the same metric when the records are merged.
  Insert(Drivers(2026), M{{"_id", 1}, {"idx", "BD1"}, {"seq", 1}, {"name", "Grow"},
                          {"businessmetric", Value(List{Value(M{{"id", "BM1"}}), Value(M{{"id", "BM9"}, {"chainid", "BM1"}})})}});
  Insert(Drivers(2026), M{{"_id", 2}, {"idx", "BD2"}, {"seq", 2}, {"name", "Care"},
                          {"businessmetric", Value(List{Value(M{{"id", "BM3"}})})}});
  M first = Initiative("split");
  first.Set("InitiativeID", "INI-1");
  first.Set("SCCategory", "BD1");
  first.Set("BusinessImpactCode", 2);
  first.Set("KeyMetrics", Value(List{Value(M{{"BMId", "BM1"}, {"SCYear", 2026}})}));
  Store(first);
  // Shares name and InitiativeID with the first record but lies in the other category. Of its two
  // metrics, BM9 repeats BM1 through the chain and only BM3 is new.
  M second = Initiative("split");
  second.Set("InitiativeID", "INI-1");
  second.Set("SCCategory", "BD2");
  second.Set("BusinessImpactCode", 1);
  second.Set("KeyMetrics", Value(List{Value(M{{"BMId", "BM9"}, {"SCYear", 2026}}), Value(M{{"BMId", "BM3"}, {"SCYear", 2026}})}));
  Store(second);
  Browser b = Login("cd-reader");
  M data = Data(Ask(b, M()));
  // Counts merged entries, not stored records.
  EXPECT_EQ(data.GetInt("InitiativeTotal"), 1);
  List report = Items(data, "InitiativeReport");
  ASSERT_EQ(report.size(), 1u) << toolkit::Jsonify(Value(data));
  // BD1 is impacted through BM1 of the first record and BD2 through BM3 of the second, so both
  // flags are true only if the merge takes in both.
  for (const auto& c : Items(report[0].AsM(), "ImpactedScorecard")) EXPECT_TRUE(c.AsM().Get("Impacted").Bool());
  std::vector<std::string> ids;
  for (const auto& m : Items(report[0].AsM(), "ImpactedMetric")) ids.push_back(m.AsM().GetString("Id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"BM1", "BM3"}));  // BM9 chains to the taken BM1
  // Two categories counted once each under the conditions.
  for (const auto& s : Items(data, "InitiativeSummary")) EXPECT_EQ(s.AsM().GetInt("TotalInitiative"), 1);
}

// The answer goes out as the text the route writes itself; it is byte for byte the JSON writer's text of
// the answer's value: the envelope, the action items and pictures as records, each initiative's entry as
// its record's map form (made here through ToM from the stored record) with the six added entries (taken
// from the answer: what they hold is the other tests' concern), every map's keys in byte order.
TEST_F(ChangeDashboardTest, AnswerIsTheWritersText) {
  // Texts to escape, and UTF-8; an invalid byte only where this test takes the text from the record (the
  // added entries come from the answer, where the byte has become U+FFFD).
  const std::string odd = "<b>&amp; \"quoted\" \\ \t caf\xc3\xa9 \xe2\x80\xa8", invalid = odd + " \xff";
  // The figures 0.1 and -2.5e-7 here, and 1234.5 and 1e21 below, cover plain and exponent forms,
  // which are easy to write differently in two writers.
  Insert(Drivers(2026), M{{"_id", 1}, {"idx", "BD1"}, {"seq", 1}, {"name", "Grow " + odd}, {"description", odd},
                          {"businessmetric", Value(List{Value(M{{"id", "BM1"}, {"MetricType", "NUMERIC"}, {"valuetype", 1},
                                                                {"targetvalue", 0.1}, {"description", odd}}),
                                                        Value(M{{"id", "BM2"}, {"chainid", "BM1"}, {"MetricType", "NUMERIC"}})})}});
  Insert(Drivers(2026), M{{"_id", 2}, {"idx", "BD2"}, {"seq", 2}, {"name", "Care"},
                          {"businessmetric", Value(List{Value(M{{"id", "BM3"}, {"MetricType", "ABC"}, {"currentvalue", -2.5e-7}})})}});
  for (const char* major : {"EUR", "ASA"})
    Insert(Table("Region"), M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", major}, {"Country", std::string(major) + "-1"}});
  Insert(Table("ScorecardPeriod"), M{{"_id", "2026|GLOBAL|BM1"}, {"year", 2026}, {"country", "GLOBAL"}, {"bmid", "BM1"},
                                     {"period", Value(Time::Date(2026, 3, 1))}});
  Insert(Table("BusinessMetricsData"), M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", "BM1"}, {"majorregion", "EUR"},
                                         {"country", "EUR"}, {"period", Value(Time::Date(2026, 3, 1))}, {"actualytd", 90.0},
                                         {"budget", 100.0}, {"rag", ""}, {"naactual", false}, {"nabudget", false}});
  // The invalid byte goes only into fields of the record itself, as the expected text for those is
  // made from the stored record.
  M first = Initiative("first " + invalid);
  first.Set("SCCategory", "BD1");
  first.Set("ProjectDescription", invalid);
  first.Set("PlannedCost", 1234.5);
  first.Set("ProgressCompletion", 1e21);
  first.Set("ProjectManagerID", Value(CdTexts({"cd-reader", invalid})));
  first.Set("KeyMetrics", Value(List{Value(M{{"BMId", "BM1"}, {"SCYear", 2026}}), Value(M{{"BMId", "BM3"}, {"SCYear", 2026}})}));
  first.Set("Milestones",
            Value(List{Value(M{{"Name", "late " + odd}, {"EndDate", Value(Time::Date(2026, 4, 1, 8, 30, 0, 5))}, {"Completed", false},
                               {"OwnerID", Value(CdTexts({"cd-reader"}))}}),
                       Value(M{{"Name", "done"}, {"EndDate", Value(Time::Date(2026, 4, 1))}, {"Completed", true}}),
                       Value(M{{"Name", "soon"}, {"EndDate", Value(Time::Date(2026, 6, 1))}, {"PlannedCost", 0.25}})}));
  first.Set("CommentList", Value(List{Value(M{{"Comment", invalid}})}));
  Store(first);
  M again = Initiative("first again");  // the same initiative id: merged into the first
  // Names give different ids by default, so the id is copied over to bring about the merge.
  again.Set("InitiativeID", first.GetString("InitiativeID"));
  again.Set("SCCategory", "BD2");
  again.Set("KeyMetrics", Value(List{Value(M{{"BMId", "BM2"}, {"SCYear", 2026}}), Value(M{{"BMId", "BM3"}, {"SCYear", 2026}})}));
  Store(again);
  Store(Initiative("bare"));  // no key metrics: the current year's cards
  // One row for action items and one for pictures: the expected lists are read back without an
  // order, which a single row makes harmless.
  Insert(Table("Actionitems"), M{{"_id", Value(toolkit::ObjectId::New())}, {"ActionId", 2.5}, {"Action", invalid},
                                 {"Owner", Value(CdTexts({"cd-reader"}))}, {"updated_date", Value(Time::Date(2026, 4, 2))}});
  Insert(Table("ImageDashboard"), M{{"_id", Value(toolkit::ObjectId::New())}, {"filename", "p.png"},
                                    {"assignedto", Value(CdTexts({"cd-reader"}))}, {"isactive", true}});

  Browser b = Login("cd-reader");
  const Answer a = Ask(b, M());
  ASSERT_EQ(a.status, 200) << a.body;
  const M data = Data(a);
  // Three records are stored; two of them share an id, which leaves "first" and "bare".
  ASSERT_EQ(data.GetInt("InitiativeTotal"), 2) << a.body;

  std::vector<duvev::InitiativeModel> records;
  ASSERT_FALSE(appshared::ReadAll(app_->NewQuery()->From(Table("Initiative")), &records));
  std::map<std::string, const duvev::InitiativeModel*> byId;
  // The pointers lead into the records vector, which must not grow or be moved while the map is in
  // use.
  for (const auto& r : records) byId[r.Id.Hex()] = &r;
  List report;
  for (const auto& e : Items(data, "InitiativeReport")) {
    const M got = e.AsM();
    ASSERT_TRUE(byId.count(got.GetString("Id"))) << got.GetString("Id");
    auto [entry, err] = toolkit::ToM(Value(*byId.at(got.GetString("Id"))));
    ASSERT_FALSE(err) << err.Text();
    // These six are worked out per request and are not part of the stored record, so they are
    // copied from the parsed answer. Only their spelling is checked here.
    for (const char* added : {"MissedMilestones", "NextMilestone", "ImpactedMetric", "RegionalList", "flagLastUpdate", "ImpactedScorecard"}) {
      ASSERT_TRUE(got.Find(added)) << added;
      entry.Set(added, got.Get(added));
    }
    report.push_back(Value(entry));
  }
  std::vector<duvev::ActionitemsModel> items;
  std::vector<duvev::ImageDashboardModel> images;
  ASSERT_FALSE(appshared::ReadAll(app_->NewQuery()->From(Table("Actionitems")), &items));
  ASSERT_FALSE(appshared::ReadAll(app_->NewQuery()->From(Table("ImageDashboard")), &images));
  const M envelope = a.json.AsM();
  toolkit::Result want;
  // Duration and its text differ from run to run, so the envelope's fields are taken from the
  // answer itself before being written again.
  want.Status = envelope.GetString("Status");
  want.Message = envelope.GetString("Message");
  want.Duration = toolkit::Duration{envelope.GetInt("Duration")};
  want.DurationTxt = envelope.GetString("DurationTxt");
  want.EncoderID = envelope.GetString("EncoderID");
  want.Data = Value(M{{"ActionItems", Value(List(items.begin(), items.end()))},
                      {"ImageUpload", Value(List(images.begin(), images.end()))},
                      {"InitiativeReport", Value(report)},
                      {"InitiativeSummary", data.Get("InitiativeSummary")},
                      {"InitiativeTotal", data.Get("InitiativeTotal")},
                      {"IsApplyingOwned", data.Get("IsApplyingOwned")},
                      {"OwnedInitiative", data.Get("OwnedInitiative")}});
  // The route ends its body with a line break, which the JSON writer does not add.
  const std::string text = toolkit::Jsonify(Value(want)) + "\n";
  // Stops the test on different lengths. It has to come first: std::mismatch below gets no end for
  // the second text and would read past it if that were shorter.
  ASSERT_EQ(a.body.size(), text.size());
  // Compared as a plain condition so that a failure prints the position of the first difference
  // and not two long texts.
  EXPECT_TRUE(a.body == text) << "the first difference at byte "
                              << std::mismatch(a.body.begin(), a.body.end(), text.begin()).first - a.body.begin();
}

// A value the JSON writer cannot write (a number that is not finite, in an initiative, a milestone or a
// metric) fails the answer as the writer's failure does: status 500 and the short generic text.
TEST_F(ChangeDashboardTest, UnwritableValueFailsTheAnswer) {
  Insert(Table("Region"), M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "EUR"}, {"Country", "FR"}});
  const double inf = std::numeric_limits<double>::infinity();
  // The number sits in a different part of the answer each time. The milestone ended on 1 April
  // and is open, so it lands among the missed ones; the metric's target comes from the driver
  // table and enters through the key metric BM1.
  struct UnwritableCase {
    const char* what;
    M initiative;
    double metricTarget;
  } cases[] = {
      {"an initiative's number", M{{"PlannedCost", std::nan("")}}, 0},
      {"a missed milestone's number",
       M{{"Milestones", Value(List{Value(M{{"Name", "late"}, {"EndDate", Value(Time::Date(2026, 4, 1))}, {"PlannedCost", -inf}})})}}, 0},
      {"a metric's number", M(), inf},
  };
  Browser b = Login("cd-reader");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Clear(Table("Initiative"));
    // The driver row has a fixed _id of 1 and a target that changes per case, so the table is
    // emptied before it is inserted again.
    Clear(Drivers(2026));
    Insert(Drivers(2026), M{{"_id", 1}, {"idx", "BD1"}, {"seq", 1}, {"name", "Grow"},
                            {"businessmetric", Value(List{Value(M{{"id", "BM1"}, {"targetvalue", c.metricTarget}})})}});
    M ini = Initiative("unwritable");
    ini.Set("KeyMetrics", Value(List{Value(M{{"BMId", "BM1"}, {"SCYear", 2026}})}));
    for (const auto& e : c.initiative.Entries()) ini.Set(e.key, e.value);
    Store(ini);
    // A second, ordinary initiative shows that one bad number fails the whole answer and does not
    // just drop its own entry.
    Store(Initiative("fine"));
    const Answer a = Ask(b, M());
    EXPECT_EQ(a.status, 500) << a.body.substr(0, 200);
    // The body must be exactly this text, without the start of an answer that had already been
    // written.
    EXPECT_EQ(a.body, "500 Internal Server Error\n");
  }
}

// Two kinds of bad body: JSON that breaks off, and valid JSON with a value of the wrong type. Both
// are answered with a regular envelope that has IsError and a message.
TEST_F(ChangeDashboardTest, BadInput) {
  Store(Initiative("base"));
  Browser b = Login("cd-reader");
  Answer a = Post(b, "/duv-ev/overview/getchangedashboard?key=" + QueryKey(kCdApp, "overview"), "{\"Region\": ");
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool());
  EXPECT_NE(a.json.AsM().GetString("Message"), "");
  std::vector<std::string> read;
  std::mutex lock;
  {
    // Notes only tables that carry this application's id, since the request may read others, for
    // instance for the login. Nothing is made to fail.
    failing_store::FailOperations watch([&](const std::string&, const std::string& table) {
      std::lock_guard<std::mutex> g(lock);
      if (table.find(kCdApp) != std::string::npos) read.push_back(table);
      return false;
    });
    // "no" is a text where the condition needs another type. The message has to name the field,
    // and no application table may have been read before the body was refused.
    a = Ask(b, M{{"Type", Value(M{{"Project", "no"}})}});
  }
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  EXPECT_NE(a.json.AsM().GetString("Message").find("Type"), std::string::npos) << a.body;
  EXPECT_TRUE(read.empty());
}

}  // namespace
}  // namespace duvev_dashboard_test
