// The page router and the page configuration record over HTTP: a fixture application with its modules,
// configuration lists, tags and reference collections, users with and without roles, and view folders
// made by the suite whose router view writes the view data into the page as JSON.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "apps/shared/write_behind_queue.h"
#include "apps/duv-ev/controllers/modules/page_config.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/modules.h"
#include "apps/main/models/models.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "wefta/sessions.h"
#include "wefta/template.h"
#include "wefta/web_context.h"

namespace duvev_router_test {
namespace {

namespace fs = std::filesystem;
using duvev_controllers_test::Answer;
using duvev_controllers_test::kAppA;
using duvev_controllers_test::kAppB;
using duvev_controllers_test::ServerTest;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// What follows "SS_APP_", the application's id and an underscore is the name the configuration
// reports as Group: REGION_HEAD for the first role and BARE for the second.
const std::string kHeadRole = "SS_APP_" + kAppA + "_REGION_HEAD";
const std::string kBareRole = "SS_APP_" + kAppA + "_BARE";

// Stays empty until the suite has changed the working folder, and the teardown takes an empty
// value as nothing to restore.
std::string gPreviousFolder;

class Router : public ServerTest {
 public:
  // Hides the base class's function of the same name, so the base has to be called explicitly, and
  // first: base_ and the connections are used right after it. The static flag keeps the fixed-id
  // rows from being inserted twice if the suite is set up again in the same process.
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    static bool done = false;
    if (done) return;
    done = true;
    // Page templates are looked up relative to the working folder, as in the server.
    gPreviousFolder = fs::current_path().string();
    std::string views = base_->ViewsPath;
    // Cuts the fixed tail off the views path to get the root folder: "/tmp/x/apps/duv-ev/views/"
    // becomes "/tmp/x/". The path must end in exactly that tail, slash included, or the cut lands
    // in the wrong place.
    fs::current_path(views.substr(0, views.size() - std::string("apps/duv-ev/views/").size()));
    WriteView("_layout.html", "APP-LAYOUT {{.Content}}");
    WriteView("modules/_layout.html", "MODULES-LAYOUT {{.Content}}");
    // The text around the data is a contract with Open, which looks for "var V = " and
    // ";</script>" to cut the JSON out again. Changing one side alone leaves every opened page
    // without data.
    WriteView("modules/router.html", "<script>var V = {{.}};</script>");
    // The word REGISTRY tells this page apart from the router view, which has the same script but
    // no such marker.
    WriteView("modules/default.html", "REGISTRY<script>var V = {{.}};</script>");
    WriteView("modules/overview/_overview.html", "{{define \"overview-part\"}}part{{end}}");
    // Entries that would break every page if read as templates.
    WriteView("modules/shared/.DS_Store", "{{ broken");
    WriteView("modules/shared/sub/_nested.html", "{{ broken");
    WriteView("modules/overview/default.html", "{{ broken");

    AddAccount("hana", {kHeadRole});
    AddAccount("bert", {kBareRole});
    // This role has both things the role test looks for: the risk flag, which shows up as
    // IsRiskIssues, and a grant of the overview access, from which the landing name OVERVIEW is
    // expected.
    InsertAcl("acl_groups", M{{"_id", kHeadRole}, {"id", kHeadRole}, {"ispartofadmin", false},
                              {"isdisplayriskissues", true},
                              {"grants", Value(List{Value(M{{"accessid", "SS_APP_" + kAppA + "_OVERVIEW"},
                                                             {"accessvalue", 1}})})}});
    InsertAcl("acl_groups", M{{"_id", kBareRole}, {"id", kBareRole}, {"ispartofadmin", false}});
    InsertAcl("acl_accessibility", M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", kHeadRole},
                                     {"accessid", "SS_APP_" + kAppA + "_OVERVIEW"}, {"islandingpage", true}});
    // The bare role gets a landing page row just like the other one but has no grants. Its empty
    // TabularName in the role test therefore comes from the missing grants, not from a missing
    // row.
    InsertAcl("acl_accessibility", M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", kBareRole},
                                     {"accessid", "SS_APP_" + kAppA + "_OVERVIEW"}, {"islandingpage", true}});
    SeedApplication();
  }
  static void TearDownTestSuite() {
    if (!gPreviousFolder.empty()) fs::current_path(gPreviousFolder);
  }

 protected:
  void SetUp() override {
    // The order matters: rows still queued by the previous test would otherwise be written after
    // the delete and be counted in the next test. With the log empty at the start, tests can
    // compare exact totals.
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    auto q = acl_->NewQuery()->From("acl_log")->Delete();
    q->Exec(M());
    q->Close();
  }

  // Creates missing folders and replaces a file that is already there. The stream is a temporary,
  // so it is flushed and closed at the end of the statement and the template is complete when the
  // function returns.
  static void WriteView(const std::string& rel, const std::string& text) {
    fs::path p = fs::path(base_->ViewsPath) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  static void InsertApp(const std::string& table, const M& doc) {
    auto q = app_->NewQuery()->From(table)->Insert();
    auto err = q->Exec(M{{"data", Value(doc)}});
    q->Close();
    if (err) throw std::runtime_error(err.Text());
  }
  static void ClearApp(const std::string& table) {
    auto q = app_->NewQuery()->From(table)->Delete();
    q->Exec(M());
    q->Close();
  }
  static std::string Table(const std::string& name) { return "tb_" + kAppA + "_" + name; }

  // Param_Name is the key under which the page configuration reports the module, so module P1 is
  // looked up as "param_P1" in the tests.
  static duvev::ModulesModel Module(const std::string& id, const std::string& type, std::vector<std::string> parents) {
    duvev::ModulesModel m;
    m.ID = id;
    m.Name = "Module " + id;
    m.Param_Name = "param_" + id;
    m.Type = type;
    m.Parent_ID = parents;
    return m;
  }
  // IsRequired is set to the opposite of Enable, so a mix-up of the two flags would show. Both
  // options go into the list but just the first has a DisplayOption, which lets a test tell the
  // full Option list (two entries) from the display map (the key "s" alone).
  static duvev::ConfigGeneralModel ConfigItem(const std::string& id, bool enable, std::vector<std::string> special) {
    duvev::ConfigGeneralModel c;
    c.ID = id;
    c.Name = "Label " + id;
    c.Value = "value " + id;
    c.Enable = enable;
    c.IsRequired = !enable;
    c.SpecialList = special;
    duvev::ConfigListExtended shown, hidden;
    shown.Text = "Shown";
    shown.Value = "s";
    shown.DisplayOption = "badge";
    hidden.Text = "Hidden";
    hidden.Value = "h";
    c.List = std::vector<duvev::ConfigListExtended>{shown, hidden};
    return c;
  }

  static void SeedApplication() {
    // The parents cover the ways a dependency can resolve: D1 names P1 directly, D2 and D3 first
    // name a parent that does not exist, and then P2 or P1. T1 shares D1's parent but has another
    // type, and C1 has no parent at all.
    for (const auto& m : {Module("P1", "primary", {}), Module("P2", "primary", {}), Module("D1", "dependency", {"P1"}),
                          Module("D2", "dependency", {"GONE", "P2"}), Module("D3", "dependency", {"GONE", "P1"}),
                          Module("T1", "tabular_dependency", {"P1"}), Module("C1", "core", {})}) {
      duvev::ModulesModel copy = m;
      if (auto err = base_->Ctx->Save(copy)) throw std::runtime_error(err.Text());
    }
    duvev::ApplicationModel app;
    toolkit::ObjectId::FromHex(kAppA, &app.ID);
    app.Name = "Fixture application";
    // P1 is the one module chosen for the application; P2 is stored in the registry but left out
    // here. This choice decides which dependants the module map test expects to be on.
    app.Modules = std::vector<duvev::ModulesModel>{Module("P1", "primary", {})};
    app.ConfigSummaryFields = std::vector<duvev::ConfigGeneralModel>{ConfigItem("CF7", true, {"ALL"}),
                                                                     ConfigItem("CF8", false, {"NA", "ALL"})};
    app.ConfigFilters = std::vector<duvev::ConfigGeneralModel>{ConfigItem("CF17", true, {"ALL"})};
    app.ConfigScorecard = std::vector<duvev::ConfigGeneralModel>{ConfigItem("CF39", false, {})};
    std::vector<duvev::InitiativeTagModel> tags(3);
    // Ids count from 0 and names from 1, so "tag1" is "Tag name 2". That middle tag is the
    // disabled one and the last alone has the additional detail, which makes a shift by one
    // position visible.
    for (int i = 0; i < 3; ++i) {
      tags[i].ID = "tag" + std::to_string(i);
      tags[i].Name = "Tag name " + std::to_string(i + 1);
      tags[i].Enable = i != 1;
      tags[i].EnableAdditionalDetail = i == 2;
    }
    app.InitiativeTags = tags;
    if (auto err = base_->Ctx->Save(app)) throw std::runtime_error(err.Text());

    // Inserted out of alphabetical order and with N/A in the middle, so the expected list (All
    // Segments, N/A, Corporate, Retail) can't come from insertion order.
    for (const char* name : {"Retail", "N/A", "Corporate"})
      InsertApp(Table("Segment"), M{{"_id", Value(toolkit::ObjectId::New())}, {"name", name},
                                    {"subsegment", Value(List())}});
    for (const char* name : {"Cards", "N/A"})
      InsertApp(Table("ProductAssignment"), M{{"_id", Value(toolkit::ObjectId::New())}, {"name", name}});
    struct Row {
      const char* major;
      const char* country;
    };
    // The rows probe how country names containing "team" are handled. Europe and Oceania have
    // nothing else, STEAM included, and are expected to be missing from the tree. Asia and Africa
    // also have a plain country and stay, with the team name first: Team Lead Office comes before
    // Kenya although the alphabet says otherwise.
    for (Row r : {Row{"Asia", "Asia Team"}, Row{"Asia", "India"}, Row{"Europe", "Europe Team"},
                  Row{"Africa", "Team Lead Office"}, Row{"Africa", "Kenya"}, Row{"Oceania", "STEAM"}})
      InsertApp(Table("Region"), M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", r.major},
                                   {"Region", r.major}, {"Country", r.country}, {"isdeleted", false}});
  }

  // Takes what follows the first '=' of the encoded link, so a link ending in "?key=ab12" gives
  // "ab12". This lets a test put the key into a request of its own.
  static std::string Key(const std::string& app, const std::string& path) {
    std::string link = base_->EncodeURL(app, path);
    return link.substr(link.find('=') + 1);
  }
  // The session token is the part of the cookie after its first '='. Tests use it to write
  // straight into the session table.
  static std::string Token(const Browser& b) { return b.cookie.substr(b.cookie.find('=') + 1); }

  // The page and the view data its router view wrote.
  struct Page {
    Answer answer;
    // Keeps its default value when the page has no script data or the data can't be parsed. Tests
    // for pages without data therefore accept nil as well as absent.
    Value data;
    // Falls back to an empty map, so a page without data fails a test's checks on its keys instead
    // of breaking on the conversion. The config accessor does the same one level down.
    M view() const { return data.IsMap() ? data.AsM() : M(); }
    M config() const { return view().Get("Config").IsMap() ? view().Get("Config").AsM() : M(); }
  };
  // Requests the page and reads back the JSON its router view wrote. The answer is kept even if no
  // data is found, so a test can still check status, redirect and body.
  static Page Open(Browser& b, const std::string& key) {
    Page p;
    p.answer = Get(b, "/duv-ev/modules/default?key=" + key);
    const std::string open = "var V = ", close = ";</script>";
    size_t from = p.answer.body.find(open);
    // Searching from the end finds the last closing mark, so the same characters inside a value
    // would not cut the JSON short.
    size_t to = p.answer.body.rfind(close);
    if (from != std::string::npos && to != std::string::npos && to > from) {
      auto [v, err] = toolkit::ParseJson(p.answer.body.substr(from + open.size(), to - from - open.size()));
      if (!err) p.data = v;
    }
    return p;
  }
  // Counts rows where both module and action match exactly. Tests pair it with AuditTotal: one
  // matching row and a total of one mean that nothing else was logged.
  static size_t AuditCount(const std::string& module, const std::string& action) {
    std::vector<M> rows;
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    auto q = acl_->NewQuery()->From("acl_log")->Where(dalven::Eq("module", module), dalven::Eq("do", action));
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows.size();
  }
  static size_t AuditTotal() {
    std::vector<M> rows;
    appshared::PageViewQueue().Flush();  // page views' rows are written behind
    auto q = acl_->NewQuery()->From("acl_log");
    auto [cur, err] = q->Cursor();
    if (!err && cur) cur->Fetch(&rows, 0, true);
    q->Close();
    return rows.size();
  }
  // Keeps the list's order, so comparing the result checks sorting as well as content. A value
  // that is not a list gives an empty result. The field is a parameter because some records spell
  // it "name" and others "Name".
  static std::vector<std::string> Names(const Value& list, const char* field = "name") {
    std::vector<std::string> out;
    if (!list.IsList()) return out;
    for (const auto& item : list.Items()) out.push_back(item.AsM().GetString(field));
    return out;
  }
};

TEST_F(Router, WithoutKeyTheRegistryPageGetsAFreshBlankModule) {
  Browser b = Login("dora");
  Answer one = Get(b, "/duv-ev/modules/default");
  Answer two = Get(b, "/duv-ev/modules/default");
  ASSERT_EQ(one.status, 200) << one.body;
  EXPECT_NE(one.body.find("APP-LAYOUT REGISTRY"), std::string::npos) << one.body;
  // Reads the 24 characters of an object id after the first "_id" in the page; the 7 skipped
  // characters are the searched text itself. A page without an id gives an empty string, which the
  // length check below catches before the comparison of the two ids could pass by accident.
  auto idOf = [](const std::string& body) {
    size_t at = body.find("\"_id\":\"");
    return at == std::string::npos ? std::string() : body.substr(at + 7, 24);
  };
  EXPECT_EQ(idOf(one.body).size(), 24u) << one.body;
  EXPECT_NE(idOf(one.body), idOf(two.body));
  EXPECT_EQ(AuditTotal(), 0u);
}

TEST_F(Router, OverviewWritesItsAuditEntryAndCarriesSevenRightsMaps) {
  Browser b = Login("dora");
  const std::string key = Key(kAppA, "overview");
  Page p = Open(b, key);
  ASSERT_EQ(p.answer.status, 200) << p.answer.body;
  // A search from the end limited to position 0 is a prefix test: the result is 0 just when the
  // body starts with the layout's text.
  EXPECT_EQ(p.answer.body.rfind("MODULES-LAYOUT ", 0), 0u) << p.answer.body;
  EXPECT_EQ(AuditCount("Overview", "Open Overview Page"), 1u);
  EXPECT_EQ(AuditTotal(), 1u);
  M view = p.view();
  // The loop variable hides the page key declared above; after the loop the name means the page
  // key again, which is compared with the view's Key.
  for (const char* key : {"Overview", "Stakeholder", "DashboardManagement", "ScorecardImpactAnalysis",
                          "SummaryDashboard", "Scorecard", "Initiative"})
    EXPECT_TRUE(view.Get(key).IsMap()) << key << " " << p.answer.body;
  EXPECT_TRUE(view.Get("SummaryDashboard").AsM().Has("Global"));
  EXPECT_FALSE(view.Has("UserRegion"));
  EXPECT_EQ(view.GetString("Module_Name"), "overview");
  EXPECT_EQ(view.GetString("App_ID"), kAppA);
  EXPECT_EQ(view.GetString("Key"), key);
  EXPECT_EQ(view.GetString("Segment"), "");
  EXPECT_TRUE(view.Get("ProductAssignment").IsList() || view.Get("ProductAssignment").IsNil());
  EXPECT_EQ(view.Get("User").AsM().GetString("username"), "dora");
  EXPECT_EQ(view.Get("User").AsM().GetString("fullname"), "");
  M display = p.config().Get("DisplayOption").AsM();
  EXPECT_FALSE(display.Get("CurtainChartButton").Bool());
  EXPECT_FALSE(display.Get("MetricUploadButton").Bool());
}

TEST_F(Router, APathOutsideTheTableHasNoAuditNoRightsAndNoButtons) {
  Browser b = Login("dora");
  // Differs from the known path "overview" in its capital letter alone. The page still opens and
  // reports the name as given, but it has no audit entry and no rights maps, so paths are matched
  // with case.
  Page p = Open(b, Key(kAppA, "Overview"));
  ASSERT_EQ(p.answer.status, 200) << p.answer.body;
  EXPECT_EQ(AuditTotal(), 0u);
  M view = p.view();
  for (const char* key : {"Overview", "SummaryDashboard", "Scorecard", "Initiative"}) EXPECT_FALSE(view.Has(key)) << key;
  EXPECT_EQ(view.GetString("Module_Name"), "Overview");
  M display = p.config().Get("DisplayOption").AsM();
  EXPECT_FALSE(display.Get("CurtainChartButton").Bool()) << p.answer.body;
  EXPECT_FALSE(display.Get("MetricUploadButton").Bool());
}

TEST_F(Router, EachPageOfTheTableHasItsRightsButtonsAndUserData) {
  struct Case {
    const char* path;
    const char* module;
    std::vector<const char*> keys;
    bool curtain, upload, region, country;
  };
  // The button columns are independent of the rights: initiativemaster carries the MetricUpload
  // map and still has no upload button. The last row is the one page with both buttons, the region
  // and the country.
  const std::vector<Case> cases = {
      {"pxqsponsor", "PXQ Sponsor", {"Scorecard", "Initiative", "PXQSponsor"}, false, false, false, false},
      {"metricupload", "Metric Upload", {"MetricUpload", "Initiative", "Scorecard"}, false, true, false, false},
      {"configuration", "Configuration",
       {"Configuration", "ConfigUser", "ConfigRole", "ApplicationAuditTrail", "ApplicationUsageDetails",
        "UserAuditTrail", "Scorecard", "Initiative"},
       false, false, false, false},
      {"adoptionmodule", "Adoption Module", {"AdoptionModule", "Initiative", "Scorecard"}, false, false, false, true},
      {"initiativemaster", "Initiative Master", {"InitiativeMaster", "Initiative", "Scorecard", "MetricUpload"}, true,
       false, false, false},
      {"metricvalidation", "Metric Validation", {"StagingArea", "Initiative"}, false, true, false, true},
      {"scorecardinitiative", "Scorecard",
       {"Access", "Scorecard", "Initiative", "SharedAgenda", "MetricUpload", "METRICCOUNTRYANALYSIS"}, true, true, true,
       true},
  };
  Browser b = Login("dora");
  // Both values are in the session before the first page is opened, so a page without UserRegion
  // or UserCountry leaves them out by its own rule and not because there was nothing to show.
  SetSession(b, "region", "ASEAN");
  SetSession(b, "country", "Singapore");
  for (const auto& c : cases) {
    Page p = Open(b, Key(kAppA, c.path));
    ASSERT_EQ(p.answer.status, 200) << c.path;
    M view = p.view();
    for (const char* key : c.keys) EXPECT_TRUE(view.Get(key).IsMap()) << c.path << " " << key;
    M display = p.config().Get("DisplayOption").AsM();
    EXPECT_EQ(display.Get("CurtainChartButton").Bool(), c.curtain) << c.path;
    EXPECT_EQ(display.Get("MetricUploadButton").Bool(), c.upload) << c.path;
    EXPECT_EQ(view.Has("UserRegion"), c.region) << c.path;
    if (c.region) {
      EXPECT_EQ(view.GetString("UserRegion"), "ASEAN");
    }
    if (c.country) {
      EXPECT_EQ(view.GetString("UserCountry"), "Singapore") << c.path;
    } else {
      EXPECT_FALSE(view.Has("UserCountry")) << c.path;
    }
    EXPECT_GE(AuditTotal(), 1u) << c.path;
  }
  EXPECT_EQ(AuditCount("Scorecard", "Open Scorecard Page"), 1u);
  EXPECT_EQ(AuditCount("Metric Validation", "Open Metric Validation Page"), 1u);
  // The log is cleared between tests but not between the pages of this loop, so the rows add up:
  // seven pages opened once must leave seven entries, one per page.
  EXPECT_EQ(AuditTotal(), cases.size());
}

TEST_F(Router, ModuleMapFollowsTheChosenPrimaryAndItsDependants) {
  Browser b = Login("dora");
  M modules = Open(b, Key(kAppA, "overview")).config().Get("Module").AsM();
  EXPECT_TRUE(modules.Get("param_P1").Bool());
  EXPECT_TRUE(modules.Get("param_D1").Bool());
  EXPECT_TRUE(modules.Get("param_D3").Bool()) << "a missing parent counts as not chosen, the next one decides";
  EXPECT_FALSE(modules.Get("param_D2").Bool());
  // T1 has the chosen P1 as its parent, as D1 does, and is still off: the type
  // "tabular_dependency" does not follow its parent the way "dependency" does.
  EXPECT_FALSE(modules.Get("param_T1").Bool());
  EXPECT_FALSE(modules.Get("param_P2").Bool());
  EXPECT_FALSE(modules.Get("param_C1").Bool());
  // A missing key could also read as false, so this makes sure that a module that is off is still
  // listed in the map.
  EXPECT_TRUE(modules.Has("param_C1"));
}

TEST_F(Router, ConfigurationMapsTagsAndSpecialLists) {
  Browser b = Login("dora");
  M c = Open(b, Key(kAppA, "overview")).config();
  // The number of fields is fixed on purpose: a field added to or dropped from the configuration
  // record has to be reflected here.
  EXPECT_EQ(c.Len(), 27u) << toolkit::Jsonify(Value(c));
  EXPECT_TRUE(c.Get("SummaryList").AsM().Get("CF7").Bool());
  EXPECT_FALSE(c.Get("SummaryList").AsM().Get("CF8").Bool());
  EXPECT_TRUE(c.Get("IsRequired").AsM().Get("CF8").Bool());
  EXPECT_TRUE(c.Get("Filter").AsM().Get("CF17").Bool());
  // CF39 is disabled, so its presence is checked and not its value; a disabled item must still
  // have an entry.
  EXPECT_TRUE(c.Get("Scorecard").AsM().Has("CF39"));
  EXPECT_EQ(c.Get("Label").AsM().Get("Filter").AsM().GetString("CF17"), "Label CF17");
  EXPECT_EQ(c.Get("Value").AsM().Get("Scorecard").AsM().GetString("CF39"), "value CF39");
  EXPECT_EQ(c.Get("Option").AsM().Get("SummaryList").AsM().Get("CF7").Len(), 2u);
  M display = c.Get("DisplayOption").AsM();
  M shown = display.Get("SummaryList").AsM().Get("CF7").AsM();
  EXPECT_EQ(shown.GetString("s"), "badge");
  // The second option has no DisplayOption, so it is left out here although the Option list above
  // counts it.
  EXPECT_FALSE(shown.Has("h"));
  // Inside DisplayOption the scorecard's key is lower case, unlike the "Scorecard" used in the
  // record itself, in Value and elsewhere. Page scripts that read this map depend on the spelling.
  EXPECT_TRUE(display.Get("scorecard").AsM().Has("CF39"));
  EXPECT_FALSE(display.Has("Scorecard"));

  M special = c.Get("SpecialList").AsM();
  EXPECT_TRUE(special.Get("SummaryList").AsM().Get("CF7").AsM().Get("ALL").Bool());
  // CF7 was stored with ALL alone and CF8 with NA and ALL, so the pair of checks shows that each
  // item's own list decides.
  EXPECT_FALSE(special.Get("SummaryList").AsM().Get("CF7").AsM().Get("NA").Bool());
  EXPECT_TRUE(special.Get("SummaryList").AsM().Get("CF8").AsM().Get("NA").Bool());
  // CF17 was stored with the special value ALL, yet the Filter section is expected to be present
  // and empty.
  EXPECT_EQ(special.Get("Filter").AsM().Len(), 0u);

  M tags = c.Get("InitiativeTag").AsM();
  // The keys come from the position in the stored list, counted from 1, and not from the tags'
  // ids, which start at tag0.
  EXPECT_EQ(tags.KeyList(), (std::vector<std::string>{"Tag1", "Tag2", "Tag3"}));
  EXPECT_EQ(tags.Get("Tag2").AsM().GetString("Name"), "Tag name 2");
  EXPECT_FALSE(tags.Get("Tag2").AsM().Get("Enable").Bool());
  EXPECT_TRUE(tags.Get("Tag3").AsM().Get("EnableAdditionalDetail").Bool());
  EXPECT_EQ(c.Get("Application").AsM().GetString("Name"), "Fixture application");
  EXPECT_TRUE(c.Get("IsAdmin").Bool());
}

TEST_F(Router, ReferenceListsAndTheGeographyTree) {
  Browser b = Login("dora");
  M c = Open(b, Key(kAppA, "overview")).config();
  EXPECT_EQ(Names(c.Get("SegmentList")), (std::vector<std::string>{"All Segments", "N/A", "Corporate", "Retail"}));
  EXPECT_EQ(Names(c.Get("ProductAssignment"), "Name"), (std::vector<std::string>{"All Products", "N/A", "Cards"}));
  // The suite stores no functions, and the list still holds its leading "All" entry. The
  // categories and themes below have no such entry and stay empty.
  EXPECT_EQ(Names(c.Get("Functions"), "Name"), (std::vector<std::string>{"All Functions"}));
  EXPECT_TRUE(c.Get("InitiativeCategory").IsList());
  EXPECT_EQ(c.Get("InitiativeCategory").Len(), 0u);
  EXPECT_EQ(c.Get("ConductTheme").Len(), 0u);

  Value geo = c.Get("Geography");
  ASSERT_TRUE(geo.IsList()) << toolkit::Jsonify(geo);
  // Just the two regions with a country beyond a team name remain, in alphabetical order although
  // Asia was inserted first.
  EXPECT_EQ(Names(geo), (std::vector<std::string>{"Africa", "Asia"}));
  for (const auto& entry : geo.Items()) {
    M e = entry.AsM();
    EXPECT_EQ(e.GetString("_id"), e.GetString("name"));
    if (e.GetString("name") == "Asia") {
      EXPECT_EQ(Names(e.Get("countries")), (std::vector<std::string>{"Asia Team", "India"}));
    } else {
      EXPECT_EQ(Names(e.Get("countries")), (std::vector<std::string>{"Team Lead Office", "Kenya"}));
    }
  }
}

TEST_F(Router, RoleNameLandingNameAndRiskFlag) {
  Browser hana = Login("hana");
  M c = Open(hana, Key(kAppA, "overview")).config();
  EXPECT_EQ(c.GetString("GroupID"), kHeadRole);
  // The group is the role id without its "SS_APP_", application id and underscore. The landing
  // name is shortened in the same way from the access id, which leaves OVERVIEW.
  EXPECT_EQ(c.GetString("Group"), "REGION_HEAD");
  EXPECT_EQ(c.GetString("TabularName"), "OVERVIEW");
  EXPECT_TRUE(c.Get("IsRiskIssues").Bool());
  EXPECT_FALSE(c.Get("IsAdmin").Bool());

  Browser bert = Login("bert");
  M bare = Open(bert, Key(kAppA, "overview")).config();
  EXPECT_EQ(bare.GetString("Group"), "BARE");
  EXPECT_EQ(bare.GetString("TabularName"), "") << "a role without grants has no landing page";
}

TEST_F(Router, WithoutARoleRecordThePageGetsNothing) {
  Browser carl = Login("carl");  // holds roles of A that "acl_groups" does not store
  Page p = Open(carl, Key(kAppA, "overview"));
  EXPECT_EQ(p.answer.status, 200);
  EXPECT_TRUE(p.data.IsNil() || p.data.IsAbsent()) << p.answer.body;
  // The audit entry is there although the view got no data, so logging the visit does not depend
  // on the configuration being found.
  EXPECT_EQ(AuditCount("Overview", "Open Overview Page"), 1u);
}

TEST_F(Router, KeysThatDoNotOpenAndApplicationsWithoutRole) {
  Browser dora = Login("dora");
  testing::internal::CaptureStderr();
  // With a key that can't be opened there is no page name, which is why the expected log line has
  // two spaces after "Loading". The line that reports a finished load must be missing.
  Page p = Open(dora, "00ff00ff");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(p.answer.status, 200);
  EXPECT_TRUE(p.data.IsNil() || p.data.IsAbsent()) << p.answer.body;
  EXPECT_NE(log.find("# Loading  configuration"), std::string::npos) << log;
  EXPECT_EQ(log.find("configuration loaded"), std::string::npos) << log;
  EXPECT_EQ(AuditTotal(), 0u);

  // This key is well formed, but the application id inside it is not an object id. It ends like an
  // unreadable key: no view data and no audit entry.
  Page bad = Open(dora, Key("not-an-application-id", "overview"));
  EXPECT_TRUE(bad.data.IsNil() || bad.data.IsAbsent()) << bad.answer.body;
  EXPECT_EQ(AuditTotal(), 0u);

  Browser ann = Login("ann");
  // A readable key is not enough: ann has no role in application B, so she is redirected with
  // status 307 and the visit is not logged.
  Answer foreign = Get(ann, "/duv-ev/modules/default?key=" + Key(kAppB, "overview"));
  EXPECT_EQ(foreign.status, 307);
  EXPECT_EQ(foreign.location, "/duv-ev/acluser/default");
  EXPECT_EQ(AuditTotal(), 0u);
}

TEST_F(Router, LoadedPagesAreLogged) {
  Browser dora = Login("dora");
  testing::internal::CaptureStderr();
  Open(dora, Key(kAppA, "overview"));
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("# Loading overview configuration"), std::string::npos) << log;
  EXPECT_NE(log.find("# overview configuration loaded"), std::string::npos) << log;
}

TEST_F(Router, AFormThatCannotBeReadIsLoggedAndOpensTheRegistryPage) {
  Browser dora = Login("dora");
  testing::internal::CaptureStderr();
  // "%zz" is not a valid percent escape, so reading the request's form fails before there is a key
  // to look at. The request then gets the same registry page as one without a key, plus an error
  // line in the log.
  Answer a = Get(dora, "/duv-ev/modules/default?key=%zz");
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("#ERROR Load Page. "), std::string::npos) << log;
  EXPECT_EQ(a.status, 200) << a.body;
  EXPECT_NE(a.body.find("REGISTRY"), std::string::npos) << a.body;
  EXPECT_EQ(AuditTotal(), 0u);
}

TEST_F(Router, InternalApplicationsOfTheSession) {
  Browser dora = Login("dora");
  Page none = Open(dora, Key(kAppA, "overview"));
  EXPECT_FALSE(none.view().Get("InternalApp").Bool());
  EXPECT_TRUE(none.view().Get("InternalAppList").IsMap());
  EXPECT_EQ(none.view().Get("InternalAppList").AsM().Len(), 0u);

  std::vector<portal::ApplicationModel> apps(2);
  apps[0].ID = "crm";
  apps[0].Name = "CRM";
  apps[0].Type = "internal";
  apps[1].ID = "ledger";
  apps[1].Name = "Ledger";
  apps[1].Type = "internal";
  // Written straight into the session table under the browser's token. The list comes first with
  // its switch off, to show that stored applications alone leave InternalAppList empty; the switch
  // is turned on afterwards.
  wefta::SessionTable().Set(Token(dora), "internalapp_list", Value(apps));
  wefta::SessionTable().Set(Token(dora), "apply_internalapp", Value(false));
  EXPECT_EQ(Open(dora, Key(kAppA, "overview")).view().Get("InternalAppList").AsM().Len(), 0u);

  wefta::SessionTable().Set(Token(dora), "apply_internalapp", Value(true));
  Page with = Open(dora, Key(kAppA, "overview"));
  EXPECT_TRUE(with.view().Get("InternalApp").Bool());
  M list = with.view().Get("InternalAppList").AsM();
  // Each application adds two entries, its id with true and its id plus "#config" with its record,
  // so two applications give four.
  EXPECT_EQ(list.Len(), 4u) << with.answer.body;
  EXPECT_TRUE(list.Get("crm").Bool());
  EXPECT_TRUE(list.Get("ledger").Bool());
  EXPECT_EQ(list.Get("ledger#config").AsM().GetString("Name"), "Ledger");
}

TEST_F(Router, TheLatestRecordIsKeptInTheSession) {
  Browser hana = Login("hana");
  // The check before the page is opened shows that the role name is not in the session yet, so its
  // appearance afterwards comes from opening the page.
  EXPECT_EQ(SessionValue(hana, "app_config").find("REGION_HEAD"), std::string::npos);
  Open(hana, Key(kAppA, "overview"));
  EXPECT_NE(SessionValue(hana, "app_config").find(kHeadRole), std::string::npos);
}

TEST_F(Router, ASharedLayoutFileBecomesTheLayout) {
  WriteView("modules/shared/layout.html", "SHARED-LAYOUT {{.Content}}");
  Browser dora = Login("dora");
  Page p = Open(dora, Key(kAppA, "overview"));
  std::error_code ec;
  // Removed before the checks, since the views folder is shared by the whole suite and other tests
  // expect the modules layout. The error code form keeps a failed removal from throwing.
  fs::remove(fs::path(base_->ViewsPath) / "modules/shared/layout.html", ec);
  EXPECT_EQ(p.answer.body.rfind("SHARED-LAYOUT ", 0), 0u) << p.answer.body;
  EXPECT_TRUE(p.view().Has("Config"));
}

TEST_F(Router, ThePlaygroundFolderOfThePageWinsOverTheModulesFolder) {
  const std::string playground = "playground/" + kAppA + "/overview/layout.html";
  // Both folders offer a layout for the same page, so the answer shows which one is preferred;
  // with one file alone the test would prove nothing about precedence.
  WriteView("modules/overview/layout.html", "MODULE-PAGE-LAYOUT {{.Content}}");
  WriteView(playground, "PLAYGROUND-PAGE-LAYOUT {{.Content}}");
  Browser dora = Login("dora");
  Page a = Open(dora, Key(kAppA, "overview"));
  // Another page of the same application keeps the modules layout.
  Page other = Open(dora, Key(kAppA, "pxqsponsor"));
  std::error_code ec;
  fs::remove(fs::path(base_->ViewsPath) / "modules/overview/layout.html", ec);
  fs::remove_all(fs::path(base_->ViewsPath) / "playground", ec);
  EXPECT_EQ(a.answer.body.rfind("PLAYGROUND-PAGE-LAYOUT ", 0), 0u) << a.answer.body.substr(0, 200);
  EXPECT_TRUE(a.view().Has("Config"));
  EXPECT_EQ(other.answer.body.rfind("MODULES-LAYOUT ", 0), 0u) << other.answer.body.substr(0, 200);
}

TEST_F(Router, AnUnreadableListGivesAFailureEnvelope) {
  // The request's connection is closed before the lists are read.
  auto [conn, err] = dalven::NewConnection("mongo", dalven::ConnectionInfo{base_->Host, base_->Database, "", "", M()});
  // The connection must open properly first, where an empty error means success. The failure under
  // test is then the closed connection and not a wrong host or database.
  ASSERT_FALSE(err) << err.Text();
  ASSERT_FALSE(conn->Connect());
  conn->Close();
  wefta::HttpRequest request;
  wefta::WebContext k(wefta::ResponseConfig(), nullptr, &request, nullptr);
  auto outcome = duvev::controllers::LoadPageConfig(*base_, k, kAppA, conn, false, false);
  // Has to stop the test when there is no failure, because the next lines reach into the optional,
  // which is not allowed while it is empty.
  ASSERT_TRUE(outcome.Failure.has_value());
  EXPECT_TRUE(outcome.Failure->IsError);
  EXPECT_FALSE(outcome.Failure->Message.empty());
  EXPECT_TRUE(outcome.Record.IsNil());
}

}  // namespace
}  // namespace duvev_router_test
