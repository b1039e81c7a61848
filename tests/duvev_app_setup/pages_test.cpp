// The page list and access items of a hosted application, derived from the module registry, and the
// editor's page-list routes over HTTP.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "apps/duv-ev/models/modules.h"
#include "apps/duv-ev/webext/admin_seed.h"
#include "setup_fixture.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"

namespace duvev_app_setup_test {
namespace {

using duvev::ApplicationSaveRequest;
using duvev::ModulesModel;
using duvev::PageModel;
using toolkit::M;
using toolkit::Value;

// Checks how an application's selected modules become its page list and access items, and how the
// page-list routes read and change them afterwards. Pages fills ss_modules with a small registry,
// and Seed runs preparingBaseConfigurationForApps, which adds dependent, tab and primary modules
// to the selection, groups them by path into pages, and stores the list under the application id
// before its access items. Calling Seed again for the same application acts as a later save. The
// route tests post JSON as an administrator, as a user and without a login, then compare the
// stored pages and item titles.
ModulesModel Module(const std::string& id, const std::string& name, const std::string& param, const std::string& type,
                    std::vector<std::string> parents, const std::string& path, int seq) {
  ModulesModel m;
  m.ID = id;
  m.Name = name;
  m.Param_Name = param;
  m.Type = type;
  m.Parent_ID = parents;
  m.Path = path;
  m.Seq = seq;
  return m;
}

// Three selected modules (two of them on one path), a dependency of two of them, a dependency whose
// second parent is never taken, two tab modules under a dependency, one under a selected module and one under a
// primary module, and three primary modules of which two share a path.
std::vector<ModulesModel> Registry() {
  // M201 is taken because both its parents are selected; M202 is not, because its second parent
  // M999 does not exist. The tabs with mixed-case parameter names still have to end in upper-case
  // item ids such as MILESTONE_TASKS.
  return {
      Module("M101", "Overview", "overview", "core", {}, "overview", 1),
      Module("M102", "Initiatives", "initiative", "core", {}, "initiative", 3),
      Module("M103", "Initiative list", "initiative_list", "core", {}, "initiative", 3),
      Module("M201", "Milestones", "milestone", "dependency", {"M101", "M102"}, "milestone", 2),
      Module("M202", "Orphan", "orphan", "dependency", {"M102", "M999"}, "orphan", 4),
      Module("M301", "Milestone Tasks", "MileStone_Tasks", "tabular_dependency", {"M201"}, "milestone_tasks", 9),
      Module("M304", "Milestone Notes", "milestone_NOTES", "tabular_dependency", {"M201"}, "milestone_notes", 11),
      Module("M302", "Attachments", "attachments", "tabular_dependency", {"M102"}, "attachments", 8),
      Module("M001", "Dashboard", "dashboard", "primary", {}, "dashboard", 0),
      Module("M002", "Reports", "report", "primary", {}, "report", 5),
      Module("M003", "Report archive", "report_archive", "primary", {}, "report", 7),
      Module("M303", "Report Export", "Report_Export", "tabular_dependency", {"M002"}, "report_export", 10),
  };
}

std::vector<ModulesModel> Selected() {
  auto all = Registry();
  // The first three entries are the selected ones, so the order of Registry matters here.
  return {all[0], all[1], all[2]};
}

class Pages : public SetupTest {
 protected:
  void SetUp() override {
    SetupTest::SetUp();
    // Primary modules in the collection become pages without being selected, so any left from
    // elsewhere would add pages the tests do not expect.
    Clear(app_, "ss_modules");
    for (auto m : Registry()) ASSERT_FALSE(base_->Ctx->Save(m));
    appID_ = NewAppID();
  }

  toolkit::Error Seed(std::vector<ModulesModel> selected, ApplicationSaveRequest* out = nullptr) {
    ApplicationSaveRequest req;
    toolkit::ObjectId::FromHex(appID_, &req.Data.ID);
    req.Data.Modules = selected;
    auto err = ctl_->preparingBaseConfigurationForApps(req, "dora");
    // The request is handed back even when the call fails. Its module list is by then the expanded
    // one and no longer just what was selected.
    if (out) *out = req;
    return err;
  }
  PageModel StoredPages() {
    PageModel p;
    // ASSERT macros need a function returning void, so a failed read is recorded by EXPECT and the
    // caller goes on with an empty page list.
    EXPECT_FALSE(base_->Ctx->GetById(p, Value(appID_)));
    return p;
  }
  // The application id is part of the item id, so two applications can both have an OVERVIEW item.
  // The suffix must be given in upper case.
  std::string Item(const std::string& suffix) { return "SS_APP_" + appID_ + "_" + suffix; }

  std::string appID_;
};

std::vector<std::string> Paths(const PageModel& p) {
  std::vector<std::string> out;
  // The stored order is kept, so comparing the result checks the sorting as well as the content.
  for (const auto& e : p.PageList) out.push_back(e.Path);
  return out;
}

std::vector<std::string> ModuleIDs(const duvev::PageContent& e) {
  std::vector<std::string> out;
  for (const auto& m : e.Modules) out.push_back(m.ID);
  return out;
}

TEST_F(Pages, SelectedModulesGiveOrderedPagesAndTheirAccessItems) {
  ApplicationSaveRequest req;
  ::setenv("PXQ_DEBUG", "1", 1);  // the derived pages are printed for debugging only
  // Capturing has to start before the call that prints, and it stops before the checks so that
  // their failure messages reach the console.
  duvev_controllers_test::Capture out(1);
  ASSERT_FALSE(Seed(Selected(), &req));
  std::string printed = out.Stop();
  ::unsetenv("PXQ_DEBUG");

  PageModel pages = StoredPages();
  // Pages follow their sequence numbers: dashboard 0, overview 1, milestone 2, initiative 3,
  // report 5. The dependency's page falls between the selected ones, and tab modules get no page.
  EXPECT_EQ(Paths(pages), (std::vector<std::string>{"dashboard", "overview", "milestone", "initiative", "report"}));
  EXPECT_EQ(pages.Updated_By, "dora");
  ASSERT_EQ(pages.PageList.size(), 5u);
  // The first module met on a path names the page and holds its module list; the dependency of two
  // selected modules is shown once, under the first of them, so its own page shows no module.
  const struct {
    std::string name;
    std::vector<std::string> modules;
  } entries[] = {
      {"Dashboard", {"M001"}}, {"Overview", {"M101", "M201"}}, {"Milestones", {}},
      {"Initiatives", {"M102"}}, {"Reports", {"M002"}},
  };
  for (size_t i = 0; i < pages.PageList.size(); ++i) {
    const auto& e = pages.PageList[i];
    EXPECT_EQ(e.Name, entries[i].name) << e.Path;
    EXPECT_EQ(ModuleIDs(e), entries[i].modules) << e.Path;
    EXPECT_FALSE(e.Is_Custom);
    EXPECT_EQ(e.Icon, "");
  }

  std::vector<std::string> expanded;
  for (const auto& m : req.Data.Modules) expanded.push_back(m.ID);
  // The selection comes first, then M201 with its tabs, then the tab of M102, then the primary
  // modules and the tab of M002. M103 stays because it was selected, though it shares a path with
  // M102; M003 is left out because M002 already holds the path report.
  EXPECT_EQ(expanded,
            (std::vector<std::string>{"M101", "M102", "M103", "M201", "M301", "M304", "M302", "M001", "M002", "M303"}));

  auto items = AccessItems(appID_);
  struct Want {
    std::string id, title;
    // In these rows a page has category 2 and a tab category 5. Page indexes count through the
    // whole list from 0, while tab indexes start at 0 again under each page.
    int64_t category, index;
    std::string parent;
  };
  const std::vector<Want> want = {
      {Item("DASHBOARD"), "Dashboard", 2, 0, ""},
      {Item("OVERVIEW"), "Overview", 2, 1, ""},
      {Item("MILESTONE_TASKS"), "Milestone Tasks", 5, 0, Item("MILESTONE")},
      {Item("MILESTONE_NOTES"), "Milestone Notes", 5, 1, Item("MILESTONE")},
      {Item("MILESTONE"), "Milestones", 2, 2, ""},
      {Item("INITIATIVE"), "Initiatives", 2, 3, ""},
      {Item("ATTACHMENTS"), "Attachments", 5, 0, Item("INITIATIVE")},
      {Item("REPORT"), "Reports", 2, 4, ""},
      {Item("REPORT_EXPORT"), "Report Export", 5, 0, Item("REPORT")},
  };
  // Equal counts together with each wanted id being found mean there is no item beyond those
  // listed.
  ASSERT_EQ(items.size(), want.size());
  for (const auto& w : want) {
    ASSERT_TRUE(items.count(w.id)) << w.id;
    const M& it = items[w.id];
    EXPECT_EQ(it.GetString("title"), w.title) << w.id;
    EXPECT_EQ(it.GetInt("category"), w.category) << w.id;
    EXPECT_EQ(it.GetInt("index"), w.index) << w.id;
    EXPECT_EQ(it.GetString("parentid"), w.parent) << w.id;
    EXPECT_TRUE(it.Get("enable").Bool()) << w.id;
    Value apps = it.Get("application");
    ASSERT_EQ(apps.Len(), 1u) << w.id;
    EXPECT_EQ(apps.Items()[0].Str(), "duv-ev#" + appID_);
    std::string url = it.GetString("url");
    if (w.category == 5) {
      // A tab has no address of its own; it is reached through its parent page.
      EXPECT_EQ(url, "#") << w.id;
    } else {
      const std::string start = "/modules/default?key=";
      // The start is asserted before the key is cut off behind it, since substr throws when its
      // offset lies past the end.
      ASSERT_EQ(url.rfind(start, 0), 0u) << url;
      // Opening the key gives back the application id and the page path. Putting the path in upper
      // case must rebuild the item's own id, report giving the suffix REPORT, which proves that
      // the link and the item belong to the same page.
      auto [id, path] = base_->Open(url.substr(start.size()));
      EXPECT_EQ(id, appID_);
      EXPECT_EQ("SS_APP_" + id + "_" + [](std::string s) {
        for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
      }(path), w.id);
    }
  }
  EXPECT_NE(printed.find("<<< "), std::string::npos);
  EXPECT_NE(printed.find(">>> "), std::string::npos);
  EXPECT_NE(printed.find("--- " + Item("MILESTONE_TASKS") + " " + Item("MILESTONE")), std::string::npos) << printed;
}

TEST_F(Pages, NoSelectedModulesGiveOnePagePerPrimaryPathWithItsTabs) {
  ASSERT_FALSE(Seed({}));
  PageModel pages = StoredPages();
  // With nothing selected the primary modules still count. M002 and M003 share the path report,
  // and the page is named after M002, the first one met.
  EXPECT_EQ(Paths(pages), (std::vector<std::string>{"dashboard", "report"}));
  EXPECT_EQ(pages.PageList[1].Name, "Reports");
  auto items = AccessItems(appID_);
  // Two pages and the one tab under report make three items; the other tabs have parents that were
  // not taken.
  EXPECT_EQ(items.size(), 3u);
  EXPECT_TRUE(items.count(Item("REPORT_EXPORT")));
}

TEST_F(Pages, ReseedRemovesOnlyTheItemsItNoLongerDerives) {
  ASSERT_FALSE(Seed(Selected()));
  std::string otherApp = NewAppID();
  InsertAcl("acl_access", M{{"_id", "SS_APP_" + otherApp + "_OVERVIEW"}, {"id", "SS_APP_" + otherApp + "_OVERVIEW"},
                            {"title", "kept"}});
  // The empty selection needs three of the nine items from the first call, so six have to go,
  // while the other application's item with the same suffix stays.
  ASSERT_FALSE(Seed({}));
  auto items = AccessItems(appID_);
  std::vector<std::string> ids;
  for (const auto& [id, row] : items) ids.push_back(id);
  EXPECT_EQ(ids, (std::vector<std::string>{Item("DASHBOARD"), Item("REPORT"), Item("REPORT_EXPORT")}));
  EXPECT_EQ(AccessItems(otherApp).size(), 1u);
}

TEST_F(Pages, PagesOfEqualSeqKeepTheOrderTheyWereMet) {
  Clear(app_, "ss_modules");
  // All three have sequence 4, and neither names nor paths are in alphabetical order, so breaking
  // ties by text would change the result.
  std::vector<ModulesModel> sel = {Module("M501", "Zeta", "zeta", "core", {}, "zeta", 4),
                                   Module("M502", "Alpha", "alpha", "core", {}, "alpha", 4),
                                   Module("M503", "Mid", "mid", "core", {}, "mid", 4)};
  ASSERT_FALSE(Seed(sel));
  EXPECT_EQ(Paths(StoredPages()), (std::vector<std::string>{"zeta", "alpha", "mid"}));
}

TEST_F(Pages, ViewFolderOfTheApplicationIsMade) {
  ASSERT_FALSE(Seed({}));
  std::string folder = base_->ViewsPath + "playground/" + appID_;
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask 0027 covers the group's write bit and all bits for others. Mode 0750 gives 0 and
  // passes; 0755 leaves 0005 and fails.
  EXPECT_EQ(st.st_mode & 0027, 0u) << "no rights for others, no writing for the group";
}

TEST_F(Pages, FailingThirdItemStoreLeavesThePreviousItemsUsable) {
  ASSERT_FALSE(Seed(Selected()));
  auto before = AccessItems(appID_);
  int writes = 0;
  duvev::controllers::ApplicationController::SetWriteFault([&](const std::string& collection, const Value&) {
    // Only writes to acl_access are counted. The second save derives exactly three items, so two
    // are stored before the last one is refused.
    if (collection == "acl_access" && ++writes == 3) return toolkit::Error("injected store failure");
    return toolkit::Error();
  });
  auto err = Seed({});
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "injected store failure");
  auto after = AccessItems(appID_);
  for (const auto& [id, row] : before) EXPECT_TRUE(after.count(id)) << id;
  // The three derived ids are all among the nine that exist, so storing them adds nothing. A count
  // still at nine shows that outdated items are removed only after each store has succeeded.
  EXPECT_EQ(after.size(), before.size());
}

TEST_F(Pages, FailingPageListStoreTouchesNoAccessItem) {
  ASSERT_FALSE(Seed(Selected()));
  auto before = AccessItems(appID_);
  duvev::controllers::ApplicationController::SetWriteFault([](const std::string& collection, const Value&) {
    // Refusing the page list shows the order of the save: the list is stored before any access
    // item is changed, so this failure leaves both as they were.
    return collection == "ss_pages" ? toolkit::Error("pages refused") : toolkit::Error();
  });
  EXPECT_TRUE(Seed({}));
  EXPECT_EQ(Paths(StoredPages()).size(), 5u);
  EXPECT_EQ(AccessItems(appID_).size(), before.size());
}

// ---- the page-list routes ----

std::string PageListBody(const std::string& id, const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string list;
  for (const auto& [path, name] : entries) {
    if (!list.empty()) list += ",";
    // Names and paths go into the JSON text without escaping, so callers must not pass quotes or
    // backslashes.
    list += R"({"Name":")" + name + R"(","Path":")" + path + R"(","Icon":"","Is_Custom":false,"Modules":[]})";
  }
  return R"({"ID":")" + id + R"(","Data":{"_id":")" + id + R"(","PageList":[)" + list + "]}}";
}

TEST_F(Pages, RetitledPageSurvivesTheNextSaveOnPageAndItem) {
  ASSERT_FALSE(Seed(Selected()));
  Browser admin = Login("vera");
  auto a = Post(admin, "/duv-ev/application/savepagelist",
                PageListBody(appID_, {{"dashboard", "Home"}, {"overview", "Summary"}}));
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.json.AsM().GetString("Status"), "OK") << a.body;
  EXPECT_EQ(AccessItems(appID_)[Item("OVERVIEW")].GetString("title"), "Summary");
  // The shorter list is stored as posted; the other items stay.
  EXPECT_EQ(StoredPages().PageList.size(), 2u);
  // Saving a page list changes titles only. Pages left out of the posted list keep their access
  // items, so all nine remain.
  EXPECT_EQ(AccessItems(appID_).size(), 9u);

  // This save derives five pages from the modules again. The edited names must win over the
  // registry's "Dashboard" and "Overview", on the page and on its access item alike.
  ASSERT_FALSE(Seed(Selected()));
  PageModel pages = StoredPages();
  ASSERT_EQ(pages.PageList.size(), 5u);
  EXPECT_EQ(pages.PageList[1].Name, "Summary");
  EXPECT_EQ(pages.PageList[0].Name, "Home");
  EXPECT_EQ(AccessItems(appID_)[Item("OVERVIEW")].GetString("title"), "Summary");
  EXPECT_EQ(AccessItems(appID_)[Item("DASHBOARD")].GetString("title"), "Home");
}

TEST_F(Pages, DerivedPagesArePrintedOnlyWhenDebugging) {
  ::unsetenv("PXQ_DEBUG");
  duvev_controllers_test::Capture out(1);
  ASSERT_FALSE(Seed(Selected()));
  std::string printed = out.Stop();
  EXPECT_EQ(printed.find("<<< "), std::string::npos) << printed;
  EXPECT_EQ(printed.find(">>> "), std::string::npos) << printed;
  // Without the variable the pages are derived and stored just the same; only the printing depends
  // on it.
  EXPECT_EQ(StoredPages().PageList.size(), 5u);
}

TEST_F(Pages, SavePageListWithAMissingItemPrintsItAndRetitlesTheOthers) {
  ASSERT_FALSE(Seed(Selected()));
  Browser admin = Login("vera");
  duvev_controllers_test::Capture out(1);
  // The unknown path stands first on purpose: the report entry behind it must still be retitled,
  // so a missing item may not end the loop.
  auto a = Post(admin, "/duv-ev/application/savepagelist",
                PageListBody(appID_, {{"ghost", "Nowhere"}, {"report", "All reports"}}));
  std::string printed = out.Stop();
  EXPECT_EQ(a.json.AsM().GetString("Status"), "OK") << a.body;
  EXPECT_NE(printed.find(Item("GHOST")), std::string::npos) << printed;
  auto items = AccessItems(appID_);
  // A page without an access item is reported in the output, but no item is made for it. The page
  // itself is stored, hence the two entries below.
  EXPECT_FALSE(items.count(Item("GHOST")));
  EXPECT_EQ(items[Item("REPORT")].GetString("title"), "All reports");
  EXPECT_EQ(StoredPages().PageList.size(), 2u);
}

TEST_F(Pages, APageListIsCheckedWholeBeforeAnyPageIsStoredOrRetitled) {
  ASSERT_FALSE(Seed(Selected()));
  Browser admin = Login("vera");
  // 1001 entries are one more than the longest list accepted.
  std::vector<std::pair<std::string, std::string>> many(1001, {"overview", "Mine"});
  std::string modules;
  for (int i = 0; i < 1001; ++i) modules += std::string(i ? "," : "") + R"({"ID":"m)" + std::to_string(i) + R"("})";
  auto withPage = [&](const std::string& page) {
    // A valid page renaming the dashboard to "Home" comes before the faulty one. If pages were
    // saved while being checked, that title would already have changed when the second page is
    // refused.
    return R"({"ID":")" + appID_ + R"(","Data":{"_id":")" + appID_ + R"(","PageList":[{"Name":"Home","Path":"dashboard"},)" +
           page + "]}}";
  };
  // Positions in the messages count from 1, and a fault inside a page names the page first: "Item
  // 2" of the pages, then "Item 1" of its modules.
  const std::pair<std::string, std::string> cases[] = {
      {PageListBody(appID_, many), "The list \"PageList\" holds more than 1000 items"},
      {withPage(R"({"Name":"Mine"})"), "Item 2 of \"PageList\": the field \"Path\" is missing"},
      {withPage(R"({"Name":"Mine","Path":7})"), "Item 2 of \"PageList\": the field \"Path\" must be a text"},
      {withPage(R"({"Name":"Mine","Path":"overview","Modules":[)" + modules + "]}"),
       "Item 2 of \"PageList\": The list \"Modules\" holds more than 1000 items"},
      {withPage(R"({"Name":"Mine","Path":"overview","Modules":[{"Name":"chart"}]})"),
       "Item 2 of \"PageList\": Item 1 of \"Modules\": the field \"ID\" is missing"},
      {R"({"Data":{"PageList":[]}})", "The field \"ID\" is missing"},
      {R"({"ID":")" + appID_ + R"(","Data":[]})", "The field \"Data\" must be an object"},
  };
  for (const auto& [body, message] : cases) {
    auto a = Post(admin, "/duv-ev/application/savepagelist", body);
    // The body must be a map before its fields are read, and only the start of it is printed
    // because some of the answers could be long.
    ASSERT_TRUE(a.json.IsMap()) << a.body.substr(0, 300);
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body.substr(0, 300);
    EXPECT_EQ(a.json.AsM().GetString("Message"), message);
  }
  EXPECT_EQ(StoredPages().PageList.size(), 5u);
  EXPECT_EQ(AccessItems(appID_)[Item("OVERVIEW")].GetString("title"), "Overview");
  // The untouched dashboard title is what shows that the valid first page was not applied in any
  // of the cases.
  EXPECT_EQ(AccessItems(appID_)[Item("DASHBOARD")].GetString("title"), "Dashboard");
}

TEST_F(Pages, GetPageListAnswersTheStoredListOrNok) {
  Browser admin = Login("vera");
  auto none = Post(admin, "/duv-ev/application/getpagelist", R"({"ID":")" + appID_ + R"(","Mode":""})");
  // An application with no stored page list answers NOK, which is a status and not a failed
  // request.
  EXPECT_EQ(none.json.AsM().GetString("Status"), "NOK") << none.body;
  ASSERT_FALSE(Seed({}));
  // A user of another application reads no page list of this one.
  Browser user = Login("ann");
  auto refused = Post(user, "/duv-ev/application/getpagelist", R"({"ID":")" + appID_ + R"("})");
  EXPECT_EQ(refused.json.AsM().GetString("Message"), "Access denied") << refused.body;
  // Mode is left out here and was empty in the first request; what changed the answer from NOK to
  // OK is the list stored in between.
  auto some = Post(admin, "/duv-ev/application/getpagelist", R"({"ID":")" + appID_ + R"("})");
  ASSERT_EQ(some.json.AsM().GetString("Status"), "OK") << some.body;
  M data = some.json.AsM().Get("Data").AsM();
  EXPECT_EQ(data.GetString("_id"), appID_);
  EXPECT_EQ(data.Get("PageList").Len(), 2u);
}

TEST_F(Pages, OnlyAnAdministratorSavesAPageList) {
  ASSERT_FALSE(Seed(Selected()));
  Browser user = Login("ann");
  auto a = Post(user, "/duv-ev/application/savepagelist", PageListBody(appID_, {{"overview", "Mine"}}));
  EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << a.body;
  // The answer alone would not prove the refusal, so the store is read too: five pages, not the
  // single posted one, and the old title.
  EXPECT_EQ(StoredPages().PageList.size(), 5u);
  EXPECT_EQ(AccessItems(appID_)[Item("OVERVIEW")].GetString("title"), "Overview");

  Browser none;
  auto anonymous = Post(none, "/duv-ev/application/savepagelist", PageListBody(appID_, {{"overview", "Mine"}}));
  // Without a login the request is redirected with status 307 before any JSON answer, while a
  // logged-in user without the right gets an error message.
  EXPECT_EQ(anonymous.status, 307);
}

// The module registry a fresh install ships, with every module the application editor offers ticked
// (the tab modules are not offered: they come with their pages), gives the new application an access
// item for every right its pages read, so that a role given every right on the access page sees and
// makes initiatives.
TEST_F(Pages, TheShippedRegistryGivesEveryAccessItemThePagesRead) {
  // SetUp has already stored the small test registry, which must not mix with the shipped one
  // loaded next.
  Clear(app_, "ss_modules");
  ASSERT_FALSE(duvev::webext::SeedModuleCatalogue(app_));
  std::vector<ModulesModel> offered;
  for (const auto& row : Rows(app_, "ss_modules")) {
    ModulesModel m = Module(row.GetString("_id"), row.GetString("name"), row.GetString("param_name"),
                            row.GetString("type"), {}, row.GetString("path"), static_cast<int>(row.Get("seq").Int()));
    // The parents are copied one by one from the stored list, because a dependency is taken or
    // left out according to them.
    for (const auto& p : row.Get("parent_id").Items()) m.Parent_ID.push_back(p.Str());
    // Primary modules and tabs are not passed in the selection, since the controller adds them
    // itself.
    if (m.Type != "primary" && m.Type != "tabular_dependency") offered.push_back(m);
  }
  // If the shipped catalogue gains or loses an offered module, this fails first, before the longer
  // list of items below.
  ASSERT_EQ(offered.size(), 8u);
  ASSERT_FALSE(Seed(offered));
  auto items = AccessItems(appID_);
  for (const char* id : {"OVERVIEW", "INITIATIVEMASTER", "SCORECARDINITIATIVE", "METRICVALIDATION", "METRICUPLOAD",
                         "ADOPTIONMODULE", "PXQSPONSOR", "DATAMASTER", "INITIATIVE", "SCORECARD", "SHAREDAGENDA",
                         "COUNTRYANALYSIS", "SUMMARY", "STAKEHOLDERDASHBOARD", "DASHBOARDMANAGEMENT",
                         "SCORECARDIMPACTANALYSIS", "CONFIGURATION", "USERMANAGEMENT", "ROLEMANAGEMENT",
                         "APPLICATIONAUDITTRAIL", "APPLICATIONUSAGEDETAIL", "USERAUDITTRAIL"})
    EXPECT_TRUE(items.count(Item(id))) << id;
  // A tab hangs under its page and is named for people.
  ASSERT_TRUE(items.count(Item("INITIATIVE")));
  // In the small registry INITIATIVE is a page; here it is a tab, so its item must point to the
  // page INITIATIVEMASTER.
  EXPECT_EQ(items[Item("INITIATIVE")].GetString("parentid"), Item("INITIATIVEMASTER"));
  EXPECT_EQ(items[Item("INITIATIVE")].GetString("title"), "Initiatives");
  // The page list shows only the eight pages.
  EXPECT_EQ(StoredPages().PageList.size(), 8u);
}

}  // namespace
}  // namespace duvev_app_setup_test
