// rud-ev's metric validation over HTTP on the controller fixture against the embedded store: the page's
// view data, include files and audit entry; the grid's columns, the metrics kept by id, search and FX,
// the grid rows by geography and their values by scenario, and the reads it leaves out; the save of
// corrected cells (new, updated and removed staged rows, their audit records, the country map, the
// skipped keys, cells of another year, injected failures, the right) and the numeric FX mirroring.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/stagingarea/staging_area_controller.h"
#include "apps/shared/write_behind_queue.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "rudev_metric_upload/app_rows.h"
#include "rudev_staging/staging_fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"

namespace rudev_controllers_test {

// The page's handler with its view data written out as JSON by a view of its own; the include files the
// handler set are kept for the test.
class StagingViewProbe : public rudev::controllers::StagingAreaController {
 public:
  using rudev::controllers::StagingAreaController::StagingAreaController;
  // A function-local static shared by the handler and the test, which run in one process. It holds
  // the list of the latest request, so read it after that request was answered.
  static std::vector<std::string>& Includes() {
    static std::vector<std::string> seen;
    return seen;
  }
  // Runs the real page handler, so rights, view data and the audit entry are those of the page;
  // just the rendering is changed afterwards.
  toolkit::Value View(wefta::WebContext& k) {
    toolkit::Value v = Default(k);
    // Copied before the lines below empty the configuration; the other way round the test would
    // see no include files.
    Includes() = k.Config.Includes();
    // Without layout and include files the answer is the probe's own small view, from which the
    // test can cut the JSON.
    k.Config.LayoutTemplate = "";
    k.Config.IncludeFiles = {};
    k.Config.IncludeList.reset();
    return v;
  }
  // View becomes the action behind /rud-ev/stagingviewprobe/view, rendered with the view.html the
  // fixture writes in the folder of the same name.
  WEFTA_CONTROLLER(StagingViewProbe, rudev::controllers::AppController, (View))
};

namespace {

namespace fs = std::filesystem;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The value itself is not needed: initialising it at namespace scope registers the probe before
// main runs the tests, and so before the suite's set-up.
const bool kStagingProbeServed = AddSuiteController(
    [](const std::shared_ptr<rudev::controllers::BaseController>& base) -> std::shared_ptr<wefta::Controller> {
      return std::make_shared<StagingViewProbe>(base);
    });

// ---- the page ----

TEST_F(Staging, ThePageHandsItsViewTheRightsTheCountryAndTheInternalAppsAndIsAudited) {
  // Page openings are written behind the request. Flushing first brings entries of earlier tests
  // into the log where ClearAudit removes them; left in the queue, they could arrive later and be
  // counted below.
  appshared::PageViewQueue().Flush();
  ClearAudit();
  Browser b = Login("ann");
  // These session values have to come back in the view data: the country as "Usercountry", the
  // flag as "InternalApp" and the list as "InternalAppList".
  SetSession(b, "country", "SG");
  SetSessionJson(b, "apply_internalapp", "true");
  SetSessionJson(b, "internalapp_list", R"([{"_id":"crm","Name":"CRM","Type":"internal"}])");
  Answer a = Get(b, "/rud-ev/stagingviewprobe/view");
  ASSERT_EQ(a.status, 200) << a.body;
  // The last closing tag is taken as the end, matching the view, which ends with it.
  const size_t from = a.body.find(kViewOpen), to = a.body.rfind("</script>");
  ASSERT_NE(from, std::string::npos) << a.body;
  // The JSON starts after the opening tag, so the tag's length is added to the start and taken off
  // the length.
  auto [v, err] = toolkit::ParseJson(a.body.substr(from + std::string(kViewOpen).size(), to - from - std::string(kViewOpen).size()));
  ASSERT_FALSE(err) << a.body;
  const M data = v.AsM();
  EXPECT_EQ(data.GetString("Usercountry"), "SG");
  EXPECT_TRUE(data.Get("InternalApp").Bool());
  // The session's list arrives as a map: the app's id "crm" leads to true and "crm#config" to the
  // app's whole record.
  EXPECT_TRUE(data.Get("InternalAppList").AsM().Get("crm").Bool());
  EXPECT_EQ(data.Get("InternalAppList").AsM().Get("crm#config").AsM().GetString("Name"), "CRM");
  ASSERT_TRUE(data.Get("RBMETRICVALIDATION").IsMap()) << toolkit::Jsonify(v);
  // The "update" right given in SetUp appears under "Global" as "Update".
  EXPECT_TRUE(data.Get("RBMETRICVALIDATION").AsM().Get("Global").AsM().Get("Update").Bool());
  EXPECT_EQ(data.GetString("PageTitle"), "Metric Validation");
  // Compared as a vector, so a changed order fails just like a missing file.
  const std::vector<std::string> includes = {
      "notification.html", "stagingarea/staticpage.html", "dashboard/search.html", "dashboard/initiativeTab.html",
      "dashboard/scorecard.html", "dashboard/scorecard_new_partial.html", "dashboard/scorecard_bm.html",
      "dashboard/summarychart.html", "dashboard/detailbusinessdriver.html", "dashboard/task.html",
      "dashboard/content.html", "dashboard/initiative.html", "dashboard/supportingEnablers.html",
      "dashboard/modalinitiative.html", "dashboard/modalclone.html", "dashboard/summarybusinessdriver.html",
      "dashboard/scorecard_new.html", "dashboard/scorecard_new_bm.html", "metric-upload.html", "clarity-upload.html"};
  EXPECT_EQ(StagingViewProbe::Includes(), includes);

  // The page itself; a user without the right gets it too, with no right to update.
  Answer page = Get(b, "/rud-ev/stagingarea/default");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<title>Metric Validation"), std::string::npos);
  // The page carries the right as an attribute: "true" with it, and empty for the user without it
  // further down.
  EXPECT_NE(page.body.find("data-can-update=\"true\""), std::string::npos);
  // A rud-ev user without the right (an account of no rud-ev role is sent to sign-in).
  static const bool seeded = [] {
    // Being the initialiser of a static, this runs once per process, so a repeated run of the test
    // does not add the role and the account again.
    AddRole("RB_NOVALIDATION", {"rud-ev"}, false);
    AddAccount("noel", {"RB_NOVALIDATION"});
    return true;
  }();
  (void)seeded;
  Browser noel = Login("noel");
  Answer other = Get(noel, "/rud-ev/stagingarea/default");
  ASSERT_EQ(other.status, 200);
  EXPECT_NE(other.body.find("id=\"staging-grid\""), std::string::npos);
  EXPECT_NE(other.body.find("data-can-update=\"\""), std::string::npos);
  // The openings just made may still be queued; they must be in the log before it is counted.
  appshared::PageViewQueue().Flush();
  size_t opened = 0;
  for (const M& r : AclRows("acl_log"))
    opened += r.GetString("module") == "Metric Validation" && r.GetString("do") == "Open Metric Validation Page" &&
              r.GetString("userid") == "ann" && r.GetString("whatchanged").empty() && r.GetString("newvalue").empty();
  // Ann opened the page twice, once through the probe, which calls the same handler, and once
  // directly. Noel's visit is kept out by the user id.
  EXPECT_EQ(opened, 2u);

  // Without a session the page redirects with an empty body, while the data route may answer
  // either something other than an object or an object with "IsError".
  Browser none;
  Answer anon = Get(none, "/rud-ev/stagingarea/default");
  EXPECT_EQ(anon.status, 307);
  EXPECT_EQ(anon.body, "");
  Answer data2 = Post(none, "/rud-ev/stagingarea/getdata", M{{"Year", int64_t{2018}}}.ToBytes());
  EXPECT_TRUE(!data2.json.IsMap() || data2.json.AsM().Get("IsError").Bool()) << data2.body;
}

// ---- the grid ----

TEST_F(Staging, WithoutAMetricEveryKeptMetricIsListedWithoutRowsAndNoStagedRowIsRead) {
  // A row that would match, so the empty row lists below come from not naming a metric and not
  // from an empty collection.
  Stage("BM1", "SG", 2018, 3, "constant", 5, 6, 7);
  Browser b = Login("ann");
  // Atomic because the hook runs on the threads that serve the requests while the test thread
  // reads the count.
  std::atomic<int> stagedReads{0};
  // Returning false lets the operation go ahead; the hook counts and fails nothing.
  failing_store::FailOperations counting([&](const std::string& kind, const std::string& table) {
    if (kind == "READ" && table == kStaged) ++stagedReads;
    return false;
  });
  struct Case {
    const char* fx;
    const char* search;
    std::vector<std::string> ids;
  };
  // The search must be typed in lower case to match: "card" finds "Card Share" but "Card" finds
  // nothing. FX and search apply together, so "deposits" under "na" is empty although BM1 has that
  // word in its name.
  const Case cases[] = {
      {"constant", "", {"BM1", "BM3"}}, {"", "", {"BM1", "BM3"}},        {"na", "", {"BM2"}},
      {"respective", "card", {"BM3"}},  {"constant", "growth", {"BM1"}}, {"constant", "Card", {}},
      {"na", "deposits", {}},
  };
  for (const Case& c : cases) {
    const M answer = Grid(b, M{{"Year", int64_t{2018}}, {"FX", Value(c.fx)}, {"Search", Value(c.search)},
                               {"SelectedScenario", "Actuals"}});
    ASSERT_FALSE(answer.Get("IsError").Bool()) << answer.ToBytes();
    EXPECT_EQ(Ids(answer), c.ids) << c.fx << " " << c.search;
    for (const Value& block : Blocks(answer)) {
      const M m = block.AsM();
      EXPECT_TRUE(m.Get("DataList").IsList() && m.Get("DataList").Items().empty()) << m.ToBytes();
      // KeyList keeps the order of the fields, so this fixes their order in the answer as well as
      // their names.
      EXPECT_EQ(m.KeyList(), (std::vector<std::string>{"BMId", "DataList", "DataPoint", "Description", "IsRollUp",
                                                       "DecimalFormat", "ValueDisplay", "MetricType"}));
    }
  }
  // Checked after the whole table of cases: none of the requests touched the staged rows.
  EXPECT_EQ(stagedReads.load(), 0);
  // The metric's definition fields; a search is ignored once a metric is named.
  const M one = Grid(b, M{{"Year", int64_t{2018}}, {"BMID", "BM3"}, {"Search", "nothing like it"}, {"FX", "constant"}});
  ASSERT_EQ(Ids(one), std::vector<std::string>{"BM3"});
  const M block = Blocks(one)[0].AsM();
  EXPECT_EQ(block.GetString("DataPoint"), "Card Share");
  EXPECT_EQ(block.GetString("Description"), "Card Share described");
  EXPECT_TRUE(block.Get("IsRollUp").Bool());
  EXPECT_EQ(block.GetString("DecimalFormat"), "2");
  EXPECT_EQ(block.GetString("ValueDisplay"), "$");
  EXPECT_EQ(block.GetString("MetricType"), "PERCENTAGE");
}

TEST_F(Staging, TheTwentyColumnsOfTheYear) {
  Browser b = Login("ann");
  const M answer = Grid(b, M{{"Year", int64_t{2018}}, {"FX", "constant"}});
  const List periods = answer.Get("Data").AsM().Get("Period").Items();
  // Twelve months, four quarters, year to date, full year and two half years, in the order of the
  // period numbers 1 to 20.
  ASSERT_EQ(periods.size(), 20u);
  const char* titles[] = {"Jan-18", "Feb-18", "Mar-18", "Apr-18", "May-18", "Jun-18", "Jul-18",
                          "Aug-18", "Sep-18", "Oct-18", "Nov-18", "Dec-18", "Q1-18",  "Q2-18",
                          "Q3-18",  "Q4-18",  "YTD-18", "FY-18",  "HY1-18", "HY2-18"};
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(periods[i].AsM().GetString("Title"), titles[i]);
    // Six digits and the terminator need seven of the eight bytes.
    char key[8];
    // The period is padded to two digits, so index 0 gives "201801" and index 19 gives "201820".
    std::snprintf(key, sizeof key, "2018%02d", static_cast<int>(i + 1));
    EXPECT_EQ(periods[i].AsM().GetString("Period"), key);
  }
  EXPECT_EQ(periods[12].AsM().GetString("Period"), "201813");
  // A year of one digit has no title text: refused.
  for (int64_t year : {int64_t{0}, int64_t{7}}) {
    const M bad = Grid(b, M{{"Year", Value(year)}, {"FX", "constant"}});
    EXPECT_TRUE(bad.Get("IsError").Bool()) << year;
    EXPECT_NE(bad.GetString("Message").find("is not valid"), std::string::npos) << bad.ToBytes();
  }
  // A year sent as text already fails when the body is decoded; here the failure itself counts and
  // its wording is left open.
  const M undecodable = Grid(b, M{{"Year", "twenty"}});
  EXPECT_TRUE(undecodable.Get("IsError").Bool()) << undecodable.ToBytes();
}

TEST_F(Staging, TheRowsOfAMetricByGeographyAndTheirValuesByScenario) {
  // The figures differ from row to row, so a wrong value shows which FX, year, metric or scenario
  // was mixed in.
  Stage("BM1", "SG", 2018, 3, "constant", 5, 6, 7);
  Stage("BM1", "SG", 2018, 3, "respective", 50, 60, 70);  // another FX
  Stage("BM1", "SG", 2019, 3, "constant", 500, 600, 700);  // another year
  Stage("BM1", "GLOBAL", 2018, 1, "constant", 11, 12, 13);
  Stage("BM1", "ASA ex THPH", 2018, 13, "constant", 21, 22, 23);
  Stage("BM1", "HK", 2018, 20, "constant", 31, 32, 33);
  Stage("BM3", "SG", 2018, 3, "constant", 99, 99, 99);  // another metric
  Browser b = Login("ann");
  // Budget is the second figure of a staged row, so Singapore's March should read 6, not 5 or 7.
  const M answer = Grid(b, M{{"Year", int64_t{2018}}, {"BMID", "BM1"}, {"FX", "constant"}, {"SelectedScenario", "Budget"}});
  ASSERT_FALSE(answer.Get("IsError").Bool()) << answer.ToBytes();
  const List rows = RowsOf(answer);
  // GLOBAL leads, then the major regions in order, each with its countries by name and its total
  // last. AME shows Kenya without a total, although EA with its single country has one; asked for
  // by region, AME does get its total (see the test of country and region).
  EXPECT_EQ(Names(rows), (std::vector<std::string>{"GLOBAL", "Kenya", "Singapore", "Thailand", "TOTAL ASA ex THPH",
                                                   "Hong Kong", "TOTAL EA"}));
  ASSERT_EQ(rows.size(), 7u);
  // Taken by position, which the check of the names above makes reliable.
  const M global = rows[0].AsM(), sg = rows[2].AsM(), asa = rows[4].AsM(), hk = rows[5].AsM();
  EXPECT_EQ(global.GetString("CountryCode"), "GLOBAL");
  EXPECT_EQ(global.GetString("MajorRegion"), "GLOBAL");
  EXPECT_EQ(sg.GetString("CountryCode"), "SG");
  EXPECT_EQ(sg.GetString("MajorRegion"), "ASA ex THPH");
  EXPECT_EQ(asa.GetString("CountryCode"), "ASA ex THPH");
  EXPECT_EQ(asa.GetString("MajorRegion"), "ASA ex THPH");
  EXPECT_EQ(sg.KeyList().size(), 24u);  // the three names, the twenty periods, "Unstaged"
  // The unquoted 0 in the JSON shows that a period without a row is sent as a number.
  EXPECT_NE(sg.ToBytes().find("\"201801\":0,"), std::string::npos) << sg.ToBytes();  // numbers, not texts
  EXPECT_DOUBLE_EQ(sg.GetFloat64("201803"), 6);
  EXPECT_DOUBLE_EQ(sg.GetFloat64("201804"), 0);  // no staged row
  EXPECT_DOUBLE_EQ(global.GetFloat64("201801"), 12);
  EXPECT_DOUBLE_EQ(asa.GetFloat64("201813"), 22);
  EXPECT_DOUBLE_EQ(hk.GetFloat64("201820"), 32);
  // Kenya has no staged row at all but still appears, filled with zeros.
  EXPECT_DOUBLE_EQ(rows[1].AsM().GetFloat64("201803"), 0);

  struct Case {
    const char* scenario;
    double sg;
  };
  // Scenario names are matched with their case: "actuals" and an empty scenario give 0 although
  // the row holds figures.
  for (const Case& c : {Case{"Actuals", 5}, Case{"Forecast", 7}, Case{"Budget", 6}, Case{"actuals", 0}, Case{"", 0}}) {
    const List r = RowsOf(Grid(b, M{{"Year", int64_t{2018}}, {"BMID", "BM1"}, {"FX", "constant"},
                                    {"SelectedScenario", Value(c.scenario)}}));
    ASSERT_EQ(r.size(), 7u) << c.scenario;
    EXPECT_DOUBLE_EQ(r[2].AsM().GetFloat64("201803"), c.sg) << c.scenario;
  }
  // The same cell read under another FX and, below, another year gives those rows' own actuals, 50
  // and 500.
  EXPECT_DOUBLE_EQ(RowsOf(Grid(b, M{{"Year", int64_t{2018}}, {"BMID", "BM1"}, {"FX", "respective"},
                                    {"SelectedScenario", "Actuals"}}))[2].AsM().GetFloat64("201803"),
                   50);
  EXPECT_DOUBLE_EQ(RowsOf(Grid(b, M{{"Year", int64_t{2019}}, {"BMID", "BM1"}, {"FX", "constant"},
                                    {"SelectedScenario", "Actuals"}}))[2].AsM().GetFloat64("201903"),
                   500);
}

// A period nothing was uploaded for answers 0 like a stored 0; the row's "Unstaged" tells them apart,
// and the page shows the one as "–" and the other as 0.
TEST_F(Staging, ARowListsThePeriodsWithoutAStagedRowApartFromAStoredZero) {
  Stage("BM1", "SG", 2018, 3, "constant", 0, 6, 0);    // a real 0 in March's actual
  Stage("BM1", "SG", 2018, 13, "constant", 4, 0, 0);   // Q1
  Stage("BM1", "SG", 2018, 4, "respective", 9, 9, 9);  // another FX: no figure of April here
  Stage("BM1", "ASA ex THPH", 2018, 3, "constant", 0, 0, 0);
  Browser b = Login("ann");
  // The expected lists, in period order: 18 keys for Singapore, which has March and Q1 staged, 19
  // for the ASA ex THPH total with March alone, and 20 for the rows without any figure.
  std::vector<std::string> allButMarchAndQ1, allButMarch, all;
  for (int p = 1; p <= 20; ++p) {
    char key[8];
    std::snprintf(key, sizeof key, "2018%02d", p);
    all.push_back(key);
    if (p != 3) allButMarch.push_back(key);
    if (p != 3 && p != 13) allButMarchAndQ1.push_back(key);
  }
  auto unstaged = [](const M& row) {
    std::vector<std::string> out;
    for (const Value& v : row.Get("Unstaged").Items()) out.push_back(v.Str());
    return out;
  };
  // "other" is no known scenario and makes the values 0, yet the list of unstaged periods must
  // stay the same.
  for (const char* scenario : {"Actuals", "Budget", "Forecast", "other"}) {
    const List rows = RowsOf(Grid(b, M{{"Year", int64_t{2018}}, {"BMID", "BM1"}, {"FX", "constant"},
                                       {"SelectedScenario", Value(scenario)}}));
    ASSERT_EQ(Names(rows), (std::vector<std::string>{"GLOBAL", "Kenya", "Singapore", "Thailand", "TOTAL ASA ex THPH",
                                                     "Hong Kong", "TOTAL EA"}))
        << scenario;
    const M sg = rows[2].AsM();
    ASSERT_TRUE(sg.Get("Unstaged").IsList()) << sg.ToBytes();
    EXPECT_EQ(unstaged(sg), allButMarchAndQ1) << scenario;  // whatever the scenario: the row is there
    EXPECT_EQ(unstaged(rows[4].AsM()), allButMarch) << scenario;
    // GLOBAL, Kenya, Thailand, Hong Kong and the EA total: no row of theirs was staged, so their
    // lists hold the twenty periods.
    for (size_t i : {size_t{0}, size_t{1}, size_t{3}, size_t{5}, size_t{6}})
      EXPECT_EQ(unstaged(rows[i].AsM()), all) << scenario << " " << rows[i].AsM().GetString("CountryName");
    // The period keys keep their numbers: 0 for both kinds of cell.
    EXPECT_NE(sg.ToBytes().find("\"201804\":0,"), std::string::npos) << sg.ToBytes();
  }
  const List actuals = RowsOf(Grid(b, M{{"Year", int64_t{2018}}, {"BMID", "BM1"}, {"FX", "constant"},
                                        {"SelectedScenario", "Actuals"}}));
  // March reads 0 here and is missing from "Unstaged", which is how a stored zero is recognised;
  // Q1 reads its 4.
  EXPECT_DOUBLE_EQ(actuals[2].AsM().GetFloat64("201803"), 0);
  EXPECT_DOUBLE_EQ(actuals[2].AsM().GetFloat64("201813"), 4);
}

TEST_F(Staging, ACountryGivesItsRowAloneAndARegionItsCountriesAndOneTotal) {
  Stage("BM1", "SG", 2018, 2, "constant", 4, 0, 0);
  Browser b = Login("ann");
  // Adds the given filters to one base request and returns the names of the rows, so the cases
  // below differ in their filter alone.
  auto names = [&](const M& extra) {
    M body{{"Year", int64_t{2018}}, {"BMID", "BM1"}, {"FX", "constant"}, {"SelectedScenario", "Actuals"}};
    for (const auto& e : extra.Entries()) body.Set(e.key, e.value);
    return Names(RowsOf(Grid(b, body)));
  };
  // A country filter drops GLOBAL and the region totals too.
  EXPECT_EQ(names(M{{"Country", "SG"}}), std::vector<std::string>{"Singapore"});
  EXPECT_EQ(names(M{{"Region", "ASA ex THPH"}}), (std::vector<std::string>{"Singapore", "Thailand", "TOTAL ASA ex THPH"}));
  // With the region named, AME has a total row, unlike in the unfiltered grid.
  EXPECT_EQ(names(M{{"Region", "AME"}}), (std::vector<std::string>{"Kenya", "TOTAL AME"}));
  EXPECT_EQ(names(M{{"Region", "ASA ex THPH"}, {"Country", "SG"}}), std::vector<std::string>{"Singapore"});
  // The two filters must both hold: Singapore lies outside AME, so nothing is left.
  EXPECT_EQ(names(M{{"Region", "AME"}, {"Country", "SG"}}), std::vector<std::string>{});
  // An empty master: the blocks have no rows.
  Clear("Region");
  const M empty = Grid(b, M{{"Year", int64_t{2018}}, {"BMID", "BM1"}, {"FX", "constant"}});
  // The metric is still listed, because the blocks come from the categories and the rows from the
  // Region collection.
  ASSERT_EQ(Ids(empty), std::vector<std::string>{"BM1"});
  EXPECT_TRUE(RowsOf(empty).empty());
}

TEST_F(Staging, AFailedReadOfTheStagedRowsGivesZerosAndAFailedMasterReadAFailure) {
  Stage("BM1", "SG", 2018, 3, "constant", 5, 6, 7);
  Browser b = Login("ann");
  const M body{{"Year", int64_t{2018}}, {"BMID", "BM1"}, {"FX", "constant"}, {"SelectedScenario", "Actuals"}};
  {
    // The failure lasts as long as this object lives; the braces end it before the next part.
    failing_store::FailOperations failing(failing_store::FailEvery("READ", kStaged));
    // A lost read of the figures still answers the grid as a success, with its rows and zeros in
    // them.
    const M answer = Grid(b, body);
    ASSERT_FALSE(answer.Get("IsError").Bool()) << answer.ToBytes();
    const List rows = RowsOf(answer);
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_DOUBLE_EQ(rows[2].AsM().GetFloat64("201803"), 0);
    // With the read lost, the twenty periods count as unstaged, so the zeros are not taken for
    // stored ones.
    EXPECT_EQ(rows[2].AsM().Get("Unstaged").Items().size(), 20u);  // no figure shown
  }
  // Without countries or metric definitions no grid can be built, so a failure of either read is
  // answered as an error.
  for (const char* table : {"Region", "BusinessDriverL1"}) {
    failing_store::FailOperations failing(failing_store::FailEvery("READ", table));
    const M answer = Grid(b, body);
    EXPECT_TRUE(answer.Get("IsError").Bool()) << table;
    // The store's own error text contains "injected" and must not reach the user.
    EXPECT_EQ(answer.GetString("Message").find("injected"), std::string::npos) << answer.ToBytes();
  }
}

// ---- the save ----

TEST_F(Staging, AnEmptyFxSavesEachCellAsConstantAndRespectiveWithItsThirteenRecords) {
  // The card share is not summed here, so its typed GLOBAL cell stands (a summed metric's totals are
  // made again from the countries: the next test).
  Categories(false);
  // The destructor runs even when an ASSERT leaves the test early, so the summed definition is put
  // back in any case.
  struct Restore {
    ~Restore() { Categories(true); }
  } restore;
  ClearAudit();
  Browser b = Login("ann");
  // Of these keys just "201803" counts: "2018" has no period, "20181" and "2018013" have the wrong
  // length, and period 25 lies beyond 20. The other rows try a number as text with blanks around
  // it, and a country the master does not know.
  const List rows = {Value(M{{"CountryName", "Singapore"}, {"CountryCode", "SG"}, {"MajorRegion", "ASA ex THPH"},
                             {"201803", 1234.5}, {"2018", 9.0}, {"20181", 9.0}, {"2018013", 9.0}, {"201825", 9.0}}),
                     Value(M{{"CountryCode", "GLOBAL"}, {"201801", "  12.25 "}}),
                     Value(M{{"CountryCode", "XX"}, {"201813", 1.23456789012345}})};
  const M answer = SaveGrid(b, SaveBody(2018, "Actuals", "", "BM3", "PERCENTAGE", rows));
  ASSERT_FALSE(answer.Get("IsError").Bool()) << answer.ToBytes();
  // A successful save answers an empty object as its data.
  EXPECT_TRUE(answer.Get("Data").IsMap() && answer.Get("Data").AsM().Len() == 0) << answer.ToBytes();

  auto staged = Staged();
  EXPECT_EQ(staged.size(), 6u);  // three cells, two variants; every other key skipped
  for (const char* fx : {"CONSTANT", "RESPECTIVE"}) {
    const M sg = staged[std::string("BM3|SG|Mar-2018|") + fx];
    // Indexing the map with a missing key gives a nil row, so this check must come before the
    // fields are read.
    ASSERT_FALSE(sg.IsNil()) << fx;
    EXPECT_DOUBLE_EQ(sg.GetFloat64("actual"), 1234.5);
    EXPECT_DOUBLE_EQ(sg.GetFloat64("budget"), 0);
    EXPECT_EQ(sg.GetString("bmid"), "BM3");
    EXPECT_EQ(sg.GetString("countrycode"), "SG");
    EXPECT_EQ(sg.GetInt("year"), 2018);
    EXPECT_EQ(sg.GetInt("month"), 3);
    EXPECT_EQ(sg.GetString("shortperiodstring"), "Mar-2018");
    EXPECT_EQ(sg.GetInt("shortperiodnumber"), 201803);
    // Region, major region and country name are looked up in the Region collection by the code;
    // the request's own names are not needed for it.
    EXPECT_EQ(sg.GetString("region"), "ASEAN");
    EXPECT_EQ(sg.GetString("majorregion"), "ASA ex THPH");
    EXPECT_EQ(sg.GetString("country"), "Singapore");
    EXPECT_EQ(sg.GetString("createdby"), "ann");
    EXPECT_EQ(sg.GetString("updatedby"), "ann");
    // A row made on this page gets 0 here, unlike a row staged by the fixture, which has 20183 for
    // 2018.
    EXPECT_EQ(sg.GetInt("latestyearmonth"), 0);
    const M global = staged[std::string("BM3|GLOBAL|Jan-2018|") + fx];
    EXPECT_DOUBLE_EQ(global.GetFloat64("actual"), 12.25);
    // GLOBAL is no country of the master, so the code itself fills the three fields; the unknown
    // XX below is treated the same way.
    for (const char* f : {"region", "majorregion", "country"}) EXPECT_EQ(global.GetString(f), "GLOBAL") << f;
    const M xx = staged[std::string("BM3|XX|Q1-2018|") + fx];
    EXPECT_DOUBLE_EQ(xx.Get("actual").Float(), 1.2345678901);  // ten decimals
    EXPECT_EQ(xx.GetInt("shortperiodnumber"), 201813);
    for (const char* f : {"region", "majorregion", "country"}) EXPECT_EQ(xx.GetString(f), "XX") << f;
  }
  EXPECT_EQ(staged["BM3|SG|Mar-2018|CONSTANT"].GetString("fx"), "constant");
  EXPECT_EQ(staged["BM3|SG|Mar-2018|RESPECTIVE"].GetString("fx"), "respective");

  const auto audit = Audit();
  // Six rows were written with thirteen records each, 78 in all.
  ASSERT_EQ(audit.size(), 6u * 13u);
  // The records of one row come in this fixed order. Values are logged as text, the figures with
  // six decimals, and the old value is empty.
  const std::vector<std::vector<std::string>> first = {
      {"Save Staging Area", "BMId", "BM3", ""},
      {"Save Staging Area", "CountryCode", "SG", ""},
      {"Save Staging Area", "Year", "2018", ""},
      {"Save Staging Area", "Month", "3", ""},
      {"Save Staging Area", "ShortPeriodString", "Mar-2018", ""},
      {"Save Staging Area", "ShortPeriodNumber", "201803", ""},
      {"Save Staging Area", "FX", "constant", ""},
      {"Save Staging Area", "Region", "ASEAN", ""},
      {"Save Staging Area", "MajorRegion", "ASA ex THPH", ""},
      {"Save Staging Area", "Country", "Singapore", ""},
      {"Save Staging Area", "Actual", "1234.500000", ""},
      {"Save Staging Area", "Budget", "0.000000", ""},
      {"Save Staging Area", "Forecast", "0.000000", ""},
  };
  EXPECT_EQ(std::vector<std::vector<std::string>>(audit.begin(), audit.begin() + 13), first);
  // The three constant rows take records 0 to 38, so the fourth row starts at 39 and its FX record
  // is 39 + 6 = 45. Item 2 of a record is the new value.
  EXPECT_EQ(audit[3 * 13 + 6][2], "respective");  // the second variant after the first
}

// After a save the region and GLOBAL totals of a summed metric are the sums of its country rows of the
// saved year and FX (a total typed or uploaded before is replaced, a region without one gets it); a
// metric not summed keeps the total rows it was given and gets none.
TEST_F(Staging, ASaveMakesTheSummedMetricsTotalsAgainAndLeavesThoseOfAMetricNotSummed) {
  // Unlike Stage, this stores the real major region. The sums are made by region, and the check
  // below takes a row whose code equals its major region for a total.
  const auto country = [](const std::string& bm, const std::string& code, const std::string& major, double actual) {
    Insert(kStaged, M{{"_id", Value(toolkit::ObjectId::New())}, {"keyid", Value(bm + "|" + code + "|Mar-2018|CONSTANT")},
                      {"bmid", Value(bm)}, {"countrycode", Value(code)}, {"majorregion", Value(major)},
                      {"region", Value(major)}, {"country", Value(code)}, {"year", int64_t{2018}}, {"month", int64_t{3}},
                      {"shortperiodstring", "Mar-2018"}, {"shortperiodnumber", int64_t{201803}}, {"fx", "constant"},
                      {"actual", Value(actual)}, {"budget", 0.0}, {"forecast", 0.0}});
  };
  // Singapore is saved as 25, so the summed case gives 10 + 25 = 35 for ASA ex THPH, 5 for AME and
  // 40 for GLOBAL. In the other case the given 1 and 2 stay and AME gets no total.
  struct Case {
    bool summed;
    std::map<std::string, double> totals;  // the total rows' March actuals after the save ("" for none)
  } cases[] = {
      {true, {{"ASA ex THPH", 35}, {"AME", 5}, {"GLOBAL", 40}}},
      {false, {{"ASA ex THPH", 1}, {"GLOBAL", 2}}},
  };
  for (const Case& c : cases) {
    // Both cases start from the same five rows; totals left by the first would spoil the second.
    Clear(kStaged);
    Categories(c.summed);
    country("BM3", "TH", "ASA ex THPH", 10);
    country("BM3", "SG", "ASA ex THPH", 20);
    country("BM3", "KE", "AME", 5);
    Stage("BM3", "ASA ex THPH", 2018, 3, "constant", 1, 0, 0);  // totals given before, not the sums
    Stage("BM3", "GLOBAL", 2018, 3, "constant", 2, 0, 0);
    Browser b = Login("ann");
    const M answer = SaveGrid(b, SaveBody(2018, "Actuals", "constant", "BM3", "PERCENTAGE",
                                          List{Value(M{{"CountryCode", "SG"}, {"201803", 25.0}})}));
    ASSERT_FALSE(answer.Get("IsError").Bool()) << answer.ToBytes();
    std::map<std::string, double> totals;
    // Picks out the total rows: the code equals the major region, or it is GLOBAL.
    for (const auto& [key, row] : Staged())
      if (row.GetString("countrycode") == row.GetString("majorregion") || row.GetString("countrycode") == "GLOBAL")
        totals[row.GetString("countrycode")] = row.GetFloat64("actual");
    // Whole maps are compared, so a total too many fails as well, such as an AME row for the
    // metric that is not summed.
    EXPECT_EQ(totals, c.totals) << "summed " << c.summed;
    // The grid the page reloads shows the same totals.
    const M grid = Grid(b, M{{"Year", int64_t{2018}}, {"BMID", "BM3"}, {"FX", "constant"}, {"SelectedScenario", "Actuals"}});
    for (const Value& r : RowsOf(grid)) {
      const M row = r.AsM();
      // Rows without an expected total, such as the countries, are passed over.
      auto want = c.totals.find(row.GetString("CountryCode"));
      if (want != c.totals.end()) EXPECT_DOUBLE_EQ(row.GetFloat64("201803"), want->second) << row.GetString("CountryName");
    }
  }
  Categories(true);
}

TEST_F(Staging, ZerosRemoveAllZeroRowsAndKeepRowsWithAnotherValue) {
  Stage("BM3", "SG", 2018, 1, "constant", 8, 0, 0);   // becomes all zero: removed
  Stage("BM3", "SG", 2018, 2, "constant", 8, 3, 0);   // keeps its budget: saved
  Stage("BM3", "SG", 2018, 4, "constant", 8, 0, 2);   // a text cell: 0, saved with the forecast
  Stage("BM3", "SG", 2018, 6, "constant", 6, 0, 0);   // a numeric text: 6.5
  ClearAudit();
  Browser b = Login("ann");
  // A text that is no number and an empty text both count as 0. May has no staged row, so its
  // empty cell must not create one; April survives through its forecast of 2.
  const List rows = {Value(M{{"CountryCode", "SG"}, {"201801", 0.0}, {"201802", 0.0}, {"201803", 0.0},
                             {"201804", "twelve"}, {"201805", ""}, {"201806", "6.5"}})};
  const M answer = SaveGrid(b, SaveBody(2018, "Actuals", "constant", "BM3", "PERCENTAGE", rows));
  ASSERT_FALSE(answer.Get("IsError").Bool()) << answer.ToBytes();
  auto staged = Staged();
  EXPECT_FALSE(staged.count("BM3|SG|Jan-2018|CONSTANT"));
  EXPECT_FALSE(staged.count("BM3|SG|Mar-2018|CONSTANT"));  // a new row of 0 is never stored
  EXPECT_FALSE(staged.count("BM3|SG|May-2018|CONSTANT"));
  ASSERT_TRUE(staged.count("BM3|SG|Feb-2018|CONSTANT"));
  EXPECT_DOUBLE_EQ(staged["BM3|SG|Feb-2018|CONSTANT"].GetFloat64("actual"), 0);
  EXPECT_DOUBLE_EQ(staged["BM3|SG|Feb-2018|CONSTANT"].GetFloat64("budget"), 3);
  EXPECT_EQ(staged["BM3|SG|Feb-2018|CONSTANT"].GetString("region"), "ASEAN");  // fresh region fields
  // An update keeps who created the row and changes who updated it.
  EXPECT_EQ(staged["BM3|SG|Feb-2018|CONSTANT"].GetString("createdby"), "loader");
  EXPECT_EQ(staged["BM3|SG|Feb-2018|CONSTANT"].GetString("updatedby"), "ann");
  EXPECT_DOUBLE_EQ(staged["BM3|SG|Apr-2018|CONSTANT"].GetFloat64("actual"), 0);
  EXPECT_DOUBLE_EQ(staged["BM3|SG|Apr-2018|CONSTANT"].GetFloat64("forecast"), 2);
  EXPECT_DOUBLE_EQ(staged["BM3|SG|Jun-2018|CONSTANT"].GetFloat64("actual"), 6.5);

  const auto audit = Audit();
  // February, April and June are saved with thirteen records each, while a removed row leaves a
  // single record naming its metric. The cells of March and May, which were never stored, leave
  // none.
  size_t saves = 0, deletes = 0;
  for (const auto& r : audit) {
    saves += r[0] == "Save Staging Area";
    if (r[0] == "Delete Staging Area") {
      ++deletes;
      EXPECT_EQ(r[1], "BMId");
      EXPECT_EQ(r[2], "BM3");
    }
  }
  EXPECT_EQ(deletes, 1u);
  EXPECT_EQ(saves, 3u * 13u);
}

TEST_F(Staging, AnotherScenarioChangesNoValueButResavesDeletesOrDrops) {
  // No figure is taken over under the scenario "Plan", so each row is judged by what it already
  // holds: January's 8 is saved again, February is all zero and goes, and March would be a new
  // all-zero row and is dropped.
  Stage("BM3", "SG", 2018, 1, "constant", 8, 0, 0);
  Stage("BM3", "SG", 2018, 2, "constant", 0, 0, 0);
  ClearAudit();
  Browser b = Login("ann");
  const List rows = {Value(M{{"CountryCode", "SG"}, {"201801", 5.0}, {"201802", 5.0}, {"201803", 5.0}})};
  const M answer = SaveGrid(b, SaveBody(2018, "Plan", "constant", "BM3", "PERCENTAGE", rows));
  ASSERT_FALSE(answer.Get("IsError").Bool()) << answer.ToBytes();
  auto staged = Staged();
  ASSERT_TRUE(staged.count("BM3|SG|Jan-2018|CONSTANT"));
  EXPECT_DOUBLE_EQ(staged["BM3|SG|Jan-2018|CONSTANT"].GetFloat64("actual"), 8);
  // The row was really written again, since the region the fixture staged as "SG" is now the
  // looked-up one.
  EXPECT_EQ(staged["BM3|SG|Jan-2018|CONSTANT"].GetString("region"), "ASEAN");
  EXPECT_FALSE(staged.count("BM3|SG|Feb-2018|CONSTANT"));
  EXPECT_FALSE(staged.count("BM3|SG|Mar-2018|CONSTANT"));
  const auto audit = Audit();
  // Thirteen records for January saved again and one for February's removal, which comes last.
  ASSERT_EQ(audit.size(), 14u);
  EXPECT_EQ(audit[13][0], "Delete Staging Area");
}

TEST_F(Staging, ANumericMetricSavedInOneVariantBringsTheOthersOfItsYearInLine) {
  Stage("BM1", "SG", 2018, 3, "constant", 1, 1, 1, "old");
  Stage("BM1", "SG", 2018, 3, "respective", 2, 2, 2, "old");
  Stage("BM1", "SG", 2018, 3, "na", 3, 3, 3, "old");
  Stage("BM1", "KE", 2018, 5, "respective", 4, 4, 4, "old");  // no constant counterpart
  Stage("BM1", "SG", 2019, 3, "respective", 9, 9, 9, "old");  // another year
  Stage("BM3", "SG", 2018, 3, "respective", 7, 7, 7, "old");  // not numeric
  Browser b = Login("ann");
  const List rows = {Value(M{{"CountryCode", "SG"}, {"201803", 40.0}})};
  // Both metrics get the same cell in one request, so the different outcome for BM3 comes from its
  // metric type.
  List data = {Value(M{{"BMId", "BM1"}, {"MetricType", "NUMERIC"}, {"DataList", Value(rows)}}),
               Value(M{{"BMId", "BM3"}, {"MetricType", "PERCENTAGE"}, {"DataList", Value(rows)}})};
  const M answer = SaveGrid(b, M{{"Year", int64_t{2018}}, {"SelectedScenario", "Budget"}, {"FX", "constant"}, {"Data", Value(data)}});
  ASSERT_FALSE(answer.Get("IsError").Bool()) << answer.ToBytes();
  auto staged = Staged();
  const M constant = staged["BM1|SG|Mar-2018|CONSTANT"];
  EXPECT_DOUBLE_EQ(constant.GetFloat64("budget"), 40);
  // The other variants take over the whole constant row, 1, 40 and 1, not just the budget that was
  // typed; their own actuals and forecasts of 2 and 3 are lost.
  for (const char* fx : {"RESPECTIVE", "NA"}) {
    const M other = staged[std::string("BM1|SG|Mar-2018|") + fx];
    EXPECT_DOUBLE_EQ(other.GetFloat64("actual"), 1) << fx;
    EXPECT_DOUBLE_EQ(other.GetFloat64("budget"), 40) << fx;
    EXPECT_DOUBLE_EQ(other.GetFloat64("forecast"), 1) << fx;
    EXPECT_EQ(other.GetString("updatedby"), "ann") << fx;
    EXPECT_EQ(other.GetString("createdby"), "old") << fx;
    // Mirroring leaves this field as staged: 2018 * 10 + 3.
    EXPECT_EQ(other.GetInt("latestyearmonth"), 20183) << fx;
  }
  // With no constant row to copy from, the row stays but its three figures become 0 and its
  // creator is blank.
  const M lonely = staged["BM1|KE|May-2018|RESPECTIVE"];
  ASSERT_FALSE(lonely.IsNil());
  for (const char* f : {"actual", "budget", "forecast"}) EXPECT_DOUBLE_EQ(lonely.GetFloat64(f), 0) << f;
  EXPECT_EQ(lonely.GetString("createdby"), "");
  // Mirroring stops at the saved year and at numeric metrics, so these two rows keep their 9 and
  // 7.
  EXPECT_DOUBLE_EQ(staged["BM1|SG|Mar-2019|RESPECTIVE"].GetFloat64("budget"), 9);
  EXPECT_DOUBLE_EQ(staged["BM3|SG|Mar-2018|RESPECTIVE"].GetFloat64("budget"), 7);
}

TEST_F(Staging, ACellOfAnotherYearUpdatesThatYearsRow) {
  Stage("BM3", "SG", 2019, 2, "constant", 3, 0, 0);
  Browser b = Login("ann");
  // The key names February 2019 while the body's year is 2018. The existing row has to be found by
  // the year in the key; otherwise a second row with the same key would be stored.
  const List rows = {Value(M{{"CountryCode", "SG"}, {"201902", 8.0}})};
  const M answer = SaveGrid(b, SaveBody(2018, "Actuals", "constant", "BM3", "PERCENTAGE", rows));
  ASSERT_FALSE(answer.Get("IsError").Bool()) << answer.ToBytes();
  auto staged = Staged();  // fails on a second row of the key
  ASSERT_TRUE(staged.count("BM3|SG|Feb-2019|CONSTANT"));
  EXPECT_DOUBLE_EQ(staged["BM3|SG|Feb-2019|CONSTANT"].GetFloat64("actual"), 8);
  EXPECT_EQ(staged["BM3|SG|Feb-2019|CONSTANT"].GetString("createdby"), "loader");
}

TEST_F(Staging, AFailedRowSaveStopsTheSaveAndKeepsWhatWasWritten) {
  ClearAudit();
  Browser b = Login("ann");
  const List rows = {Value(M{{"CountryCode", "SG"}, {"201801", 1.0}, {"201802", 2.0}, {"201803", 3.0}})};
  M answer;
  {
    // January is the first save of a staged row and goes through; February is the second and
    // fails, which stops March and the respective variant too.
    failing_store::FailOperations failing(failing_store::FailNth("SAVE", kStaged, 2));
    answer = SaveGrid(b, SaveBody(2018, "Actuals", "", "BM1", "NUMERIC", rows));
  }
  EXPECT_TRUE(answer.Get("IsError").Bool()) << answer.ToBytes();
  EXPECT_EQ(answer.GetString("Message").find("injected"), std::string::npos) << answer.ToBytes();
  const auto staged = Staged();
  EXPECT_EQ(staged.size(), 1u);  // the first cell; neither the rest nor the second variant
  // The failed row has its thirteen records as well, so an audit record alone does not prove that
  // a row was stored.
  EXPECT_EQ(Audit().size(), 2u * 13u);  // the written row's and the failed one's
  // A failed read of the existing rows saves nothing.
  {
    // Without knowing the existing rows a save could store duplicates, so it has to stop before
    // the first write.
    failing_store::FailOperations failing(failing_store::FailEvery("READ", kStaged));
    answer = SaveGrid(b, SaveBody(2018, "Actuals", "", "BM1", "NUMERIC", rows));
  }
  EXPECT_TRUE(answer.Get("IsError").Bool());
  EXPECT_EQ(Staged().size(), 1u);
  // A failed mirroring (its first read, after the one of the existing rows) keeps the saved cells.
  {
    // FX is "constant" here, so the existing rows are read once and the second read belongs to the
    // mirroring.
    failing_store::FailOperations failing(failing_store::FailNth("READ", kStaged, 2));
    answer = SaveGrid(b, SaveBody(2018, "Actuals", "constant", "BM1", "NUMERIC", rows));
  }
  EXPECT_TRUE(answer.Get("IsError").Bool());
  // The message has to tell the user that the cells were saved although the request as a whole
  // failed.
  EXPECT_NE(answer.GetString("Message").find("saved"), std::string::npos) << answer.ToBytes();
  // January from the first attempt and now February and March. No total row is among them,
  // although BM1 is a summed metric.
  EXPECT_EQ(Staged().size(), 3u);
}

TEST_F(Staging, ASaveNeedsTheUpdateRightAndAWholeBody) {
  Stage("BM3", "SG", 2018, 1, "constant", 8, 0, 0);
  ClearAudit();
  // SetUp gave the update right; it is removed before the login and replaced by reading alone.
  ClearRights();
  AddRights("RB_USER", "RBMETRICVALIDATION", "/stagingarea/default", M{{"read", true}}, M(), M());
  Browser b = Login("ann");
  // If the save went through, the 0 would remove January's row and the 4 would add one for
  // February, so the unchanged single row shows that neither happened.
  const List rows = {Value(M{{"CountryCode", "SG"}, {"201801", 0.0}, {"201802", 4.0}})};
  M answer = SaveGrid(b, SaveBody(2018, "Actuals", "constant", "BM3", "PERCENTAGE", rows));
  EXPECT_TRUE(answer.Get("IsError").Bool());
  EXPECT_EQ(answer.GetString("Message"), "Access denied");
  Browser eve = Login("eve");
  EXPECT_EQ(SaveGrid(eve, SaveBody(2018, "Actuals", "constant", "BM3", "PERCENTAGE", rows)).GetString("Message"),
            "Access denied");
  EXPECT_EQ(Staged().size(), 1u);
  EXPECT_DOUBLE_EQ(Staged()["BM3|SG|Jan-2018|CONSTANT"].GetFloat64("actual"), 8);
  // A refused save leaves no audit record either.
  EXPECT_TRUE(Audit().empty());

  AddRights("RB_USER", "RBMETRICVALIDATION", "/stagingarea/default", M{{"read", true}, {"update", true}}, M(), M());
  // In turn: no year, data that is no list, no scenario, and an FX that is a number. Each must be
  // refused as a whole.
  for (const M& body : {M{{"SelectedScenario", "Actuals"}, {"Data", Value(List())}},
                        M{{"Year", int64_t{2018}}, {"SelectedScenario", "Actuals"}, {"Data", "rows"}},
                        M{{"Year", int64_t{2018}}, {"Data", Value(List())}},
                        M{{"Year", int64_t{2018}}, {"SelectedScenario", "Actuals"}, {"FX", int64_t{3}}, {"Data", Value(List())}}}) {
    answer = SaveGrid(b, body);
    EXPECT_TRUE(answer.Get("IsError").Bool()) << body.ToBytes();
  }
  EXPECT_DOUBLE_EQ(Staged()["BM3|SG|Jan-2018|CONSTANT"].GetFloat64("actual"), 8);
}

TEST_F(Staging, TheMetricBlocksAreCheckedWholeBeforeAnyCellIsSaved) {
  Stage("BM3", "SG", 2018, 1, "constant", 8, 0, 0);
  ClearAudit();
  Browser b = Login("ann");
  // A valid block that would change January from 8 to 5. It stands first in the cases with a
  // faulty block, so a save that checked block by block would already have written it.
  const Value good(M{{"BMId", "BM3"}, {"MetricType", "PERCENTAGE"},
                     {"DataList", Value(List{Value(M{{"CountryCode", "SG"}, {"201801", 5.0}})})}});
  auto withBlocks = [](List blocks) {
    return M{{"Year", int64_t{2018}}, {"SelectedScenario", "Actuals"}, {"FX", "constant"}, {"Data", Value(std::move(blocks))}};
  };
  // One row over the limit of 1000; the first case below does the same with the blocks.
  List manyRows(1001, Value(M{{"CountryCode", "SG"}, {"201802", 1.0}}));
  // Items are counted from 1, and the message names the path to the fault: the second block is
  // "Item 2", and a fault in its first row adds "Item 1 of \"DataList\"".
  const std::pair<M, std::string> cases[] = {
      {withBlocks(List(1001, good)), "The list \"Data\" holds more than 1000 items"},
      {withBlocks({good, Value(M{{"MetricType", "PERCENTAGE"}, {"DataList", Value(List())}})}),
       "Item 2 of \"Data\": the field \"BMId\" is missing"},
      {withBlocks({good, Value(M{{"BMId", "BM4"}, {"DataList", "rows"}})}),
       "Item 2 of \"Data\": the field \"DataList\" must be a list"},
      {withBlocks({good, Value(M{{"BMId", "BM4"}, {"DataList", Value(manyRows)}})}),
       "Item 2 of \"Data\": The list \"DataList\" holds more than 1000 items"},
      {withBlocks({good, Value(M{{"BMId", "BM4"}, {"DataList", Value(List{Value(M{{"201801", 2.0}})})}})}),
       "Item 2 of \"Data\": Item 1 of \"DataList\": the field \"CountryCode\" is missing"},
      {withBlocks({good, Value(M{{"BMId", "BM4"}, {"DataList", Value(List{Value("SG")})}})}),
       "Item 2 of \"Data\": Item 1 of \"DataList\": it is no object"},
  };
  for (const auto& [body, message] : cases) {
    const M answer = SaveGrid(b, body);
    EXPECT_TRUE(answer.Get("IsError").Bool()) << message;
    EXPECT_EQ(answer.GetString("Message"), message);
  }
  // After the six refusals the staged row still holds its 8 and nothing was logged.
  EXPECT_EQ(Staged().size(), 1u);
  EXPECT_DOUBLE_EQ(Staged()["BM3|SG|Jan-2018|CONSTANT"].GetFloat64("actual"), 8);
  EXPECT_TRUE(Audit().empty());
  // The good block alone is saved.
  EXPECT_FALSE(SaveGrid(b, withBlocks({good})).Get("IsError").Bool());
  // Proves that the valid block can be saved, so the refusals above were due to the faulty parts.
  EXPECT_DOUBLE_EQ(Staged()["BM3|SG|Jan-2018|CONSTANT"].GetFloat64("actual"), 5);
}

}  // namespace
}  // namespace rudev_controllers_test
