// Every duv-ev page in headless Chromium at a 1,366 px wide window, with texts of 150 characters (menu
// addresses, names of countries, regions, stages, modules, configuration items and applications) in its
// tables: each page has a title of its own, the shared style is applied to its buttons and fields, and
// no element reaches past the window's right edge.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/config.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/duv-ev/models/modules.h"
#include "browser_driver/browser_driver.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/format.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "wefta/http.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The id is used as text in the table names, the role, the menu items and the selectors of the
// application list, and in parsed form as the ID of the saved application.
const std::string kApp = "5a1b00000000000000000f03";
const std::string kRole = "SS_APP_" + kApp + "_LOOKADMIN";
// The width is used twice, to size the browser window and to check the width that each page
// reports, so changing it here keeps both in step.
constexpr int kWindowWidth = 1366;

// A text of exactly 150 characters: the start, then words and one long unbroken run.
std::string Long(const std::string& start) {
  // The words stop at the first length of 90 or more, and X fills the rest. Long("Region") starts
  // with 7 characters, gets 17 times "word " to reach 92, then 58 X. The words can wrap in a table
  // cell, while the run of X has no place to break.
  std::string s = start + " ";
  while (s.size() < 90) s += "word ";
  while (s.size() < 150) s += "X";
  // The cut matters only for a start so long that the text is already past 150 characters, in
  // which case neither loop runs. The result has 150 characters either way.
  return s.substr(0, 150);
}

// An address of 150 characters without a blank.
std::string LongAddress() {
  // The 16 characters of the start plus 17 segments of 8 make 152, so the cut below drops the last
  // two and the address ends in "segmen".
  std::string s = "/duv-ev/reports/";
  while (s.size() < 150) s += "segment-";
  return s.substr(0, 150);
}

// Closes the query before it throws, so a failed insert does not leave it open. The exception in
// SetUp makes the test fail at the seed and not later at a page without its row.
void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

// SetUp runs before each of the tests, against the site that StartSite returns, so the records
// with fixed ids are written again each time. What it seeds is the common ground of the tests: the
// walk measures the long texts, and the ready conditions look for the ids given here.
class PagesLook : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    auto& site = duvev_site::StartSite();

    duvev::ApplicationModel app;
    // Sets the known id before the save, because the pages are later opened with keys made from
    // kApp and the list is searched for a row with that id.
    toolkit::ObjectId::FromHex(kApp, &app.ID);
    app.Name = Long("Application");
    app.Description = Long("Description");
    app.PeriodFrom = 2024;
    app.PeriodTo = 2026;
    if (auto err = site.duvev->Ctx->Save(app)) throw std::runtime_error(err.Text());

    duvev::ModulesModel module;
    // The modules page counts as ready once it has a row with this data-id, so the id must stay
    // the same here and in the page lists of the tests.
    module.ID = "MLOOK1";
    module.Name = Long("Module");
    module.Param_Name = "look";
    module.Type = "core";
    module.Path = LongAddress();
    if (auto err = site.duvev->Ctx->Save(module)) throw std::runtime_error(err.Text());

    duvev::ConfigGeneralModel config;
    // Like the module's id, this one is what the configuration page is waited for by.
    config.ID = "CFLOOK1";
    config.Name = Long("Configuration item");
    config.Value = LongAddress();
    config.Type = "text";
    config.Enable = true;
    if (auto err = site.duvev->Ctx->Save(config)) throw std::runtime_error(err.Text());

    // Long returns the same text for the same start, so the country, region and cluster saved here
    // equal those of the application's own region row inserted below.
    duvev::GeographyModel country = duvev::NewGeography();
    country.Country = Long("Country");
    country.Country_Abbreviation = "LK";
    country.Region = Long("Region");
    country.Region_Cluster = Long("Cluster");
    country.Enable = true;
    if (auto err = site.duvev->Ctx->Save(country)) throw std::runtime_error(err.Text());

    Insert(site.app, "tb_" + kApp + "_Region",
           M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", Long("Cluster")}, {"Region", Long("Region")},
             {"Country", Long("Country")}, {"CountryCode", "LK"}, {"isdeleted", false}});
    // Gives the life cycle pages a stage with a long name, so that their tables are measured with
    // a wide text in them.
    Insert(site.app, "tb_" + kApp + "_MasterLifeCycle",
           M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LCLOOK"}, {"Name", Long("Stage")}, {"Seq", 1}});

    // A menu item of the application with a long title and address, granted to the role, and the
    // overview page the walk opens through the router.
    const std::string overview = "SS_APP_" + kApp + "_OVERVIEW";
    // Both menu items have fixed ids, and SetUp runs once per test, so the rows left by an earlier
    // test are deleted before they are inserted again.
    for (const auto& id : {std::string("LOOK_LONG_ITEM"), overview}) {
      auto q = site.acl->NewQuery()->From("acl_access")->Where(dalven::Eq("_id", id))->Delete();
      q->Exec(M());
      q->Close();
    }
    // The long item is linked to the application through the "duv-ev#" entry. The access page is
    // ready only when its menu table shows this id, and the role form's rights table must list it
    // too.
    Insert(site.acl, "acl_access",
           M{{"_id", "LOOK_LONG_ITEM"}, {"id", "LOOK_LONG_ITEM"}, {"title", Long("Menu item")}, {"category", 2},
             {"icon", ""}, {"parentid", ""}, {"url", LongAddress()}, {"index", 2}, {"enable", true},
             {"application", Value(List{Value("duv-ev#" + kApp)})}});
    // The address stored here is the encoded one that the walk opens for the overview, so the
    // router's page is reached by the same address as its menu item.
    Insert(site.acl, "acl_access",
           M{{"_id", overview}, {"id", overview}, {"title", "Overview"}, {"category", 2}, {"icon", ""},
             {"parentid", ""}, {"url", site.duvev->EncodeURL(kApp, "overview")}, {"index", 1}, {"enable", true},
             {"application", Value(List{Value("duv-ev#" + kApp)})}});
    duvev_site::AddGroup("SS_ADMIN", "Administrator", true);
    duvev_site::AddGroup(kRole, "Look administrator", true);
    // Fills the grants of the group added just above, which the filter finds by its _id. The two
    // entries name the menu items inserted before, so the role covers both the overview and the
    // long item.
    auto grant = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", kRole))->Update();
    grant->Exec(M{{"data", Value(M{{"grants", Value(List{Value(M{{"accessid", overview}, {"accessvalue", 15}}),
                                                          Value(M{{"accessid", "LOOK_LONG_ITEM"}, {"accessvalue", 15}})})}})}});
    grant->Close();
    // The accessibility row gets a new _id at each insert and could not be found again by it.
    // Deleting by role instead leaves the role with the one row inserted next.
    auto rows = site.acl->NewQuery()->From("acl_accessibility")->Where(dalven::Eq("roleid", kRole))->Delete();
    rows->Exec(M());
    rows->Close();
    Insert(site.acl, "acl_accessibility",
           M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", kRole}, {"accessid", overview},
             {"islandingpage", true}, {"allowstatus", true}});
    // The user has both roles, and a full name of 150 characters, so a place where a page shows
    // the name is tested with a long text as well.
    duvev_site::AddUser("lookadmin", "L00k-pass", {"SS_ADMIN", kRole}, Long("Look Admin"));
  }

  // The page key of the application's page.
  static std::string Key(const std::string& path) {
    // Asks for the site again because a static helper has no access to what SetUp held in a local
    // variable.
    auto& site = duvev_site::StartSite();
    // Cuts the ModulesURL prefix off the encoded address by its length and escapes what is left,
    // so that the result can follow "key=" in an address.
    return wefta::PathEscape(site.duvev->EncodeURL(kApp, path).substr(site.duvev->ModulesURL.size()));
  }
};

TEST_F(PagesLook, EveryPageHasItsTitleAndFitsTheWindow) {
  // The constructor's defaults let a page without forms be listed with just its path and ready
  // condition. An empty open text is what later decides between one step and two.
  struct Page {
    std::string path;    // opened in the frame
    std::string ready;   // a JavaScript condition on d (the document) once its data is shown
    std::string open;    // then run (on d and w) to open the page's forms, if any
    std::string opened;  // the condition once they are open
    Page(std::string p, std::string r, std::string o = "", std::string d = "")
        : path(std::move(p)), ready(std::move(r)), open(std::move(o)), opened(std::move(d)) {}
  };
  // The pages that take a key share the one for "masters", except the access page, which gets a
  // key of its own. The last entry uses a made-up key and expects the page's error element.
  const std::string key = Key("masters");
  // The list is also the order of the walk: the first page is opened by the driver, and each later
  // one by the step before it. A page added here needs a ready condition that becomes true only
  // when its data is shown, or it is measured while still empty.
  const std::vector<Page> pages{
      {"/duv-ev/application/default",
       "d.getElementById('app-form').getAttribute('data-ready') === '1' && "
       "d.querySelector('#app-list tr[data-app-id=\"" + kApp + "\"] a[data-action=access][href]')"},
      {"/duv-ev/application/defaultbeta",
       "d.getElementById('app-form').getAttribute('data-ready') === '1' && "
       "d.querySelector('#app-list tr[data-app-id=\"" + kApp + "\"]')"},
      {"/duv-ev/modules/default", "d.querySelector('#module-rows tr[data-id=\"MLOOK1\"]')"},
      {"/duv-ev/config/default", "d.querySelector('#config-rows tr[data-id=\"CFLOOK1\"]')"},
      {"/duv-ev/geography/default?key=" + key,
       "d.getElementById('geography-master').getAttribute('data-loaded') === '1'"},
      {"/duv-ev/region/default?key=" + key, "d.getElementById('region-master').getAttribute('data-loaded') === '1'"},
      {"/duv-ev/initiative/import?key=" + key, "d.getElementById('import-form')"},
      {"/duv-ev/initiativemaster/default?key=" + key, "d.getElementById('im-root').getAttribute('data-loaded') === '1'"},
      {"/duv-ev/m/default?key=" + key, "d.getElementById('lifecycle-master').getAttribute('data-loaded') === '1'"},
      {"/duv-ev/m/lifecycle?key=" + key, "d.getElementById('lifecycle-page').getAttribute('data-loaded') === '1'"},
      {"/duv-ev/scorecardinitiative/default?key=" + key,
       "d.getElementById('scorecard-initiatives').getAttribute('data-loaded') === '1'"},
      {"/duv-ev/metricanalysis/default?key=" + key, "d.getElementById('ma-filter')"},
      {"/duv-ev/initiativestaging/default?key=" + key, "d.getElementById('initiative-staging').getAttribute('data-ready') === '1'"},
      {"/duv-ev/acl/default?key=" + Key("acl"),
       "d.getElementById('mm-table').getAttribute('data-loaded') === '1' && "
       "d.getElementById('rm-table').getAttribute('data-loaded') === '1' && "
       "d.getElementById('um-section').getAttribute('data-loaded') === '1' && "
       "d.querySelector('#mm-rows tr[data-id=\"LOOK_LONG_ITEM\"]')",
       // The forms of the sections open too: the role form's rights table lists the long menu item.
       "d.getElementById('um-new').click(); d.getElementById('rm-new').click(); d.getElementById('mm-new').click();",
       "!d.getElementById('um-form').hidden && !d.getElementById('mm-form').hidden && "
       "d.getElementById('rm-form').getAttribute('data-ready') === '1' && "
       "d.querySelector('#rm-rights-rows tr[data-access=\"LOOK_LONG_ITEM\"]')"},
      {"/duv-ev" + duvev_site::StartSite().duvev->EncodeURL(kApp, "overview"), "d.getElementById('page')"},
      {"/duv-ev/modules/default?key=00ff00ff", "d.getElementById('page-error')"},
  };
  // Each step waits for its page, the menu and the title, then writes what it measured into the driver
  // page's body ("path|title|frame width|page width|widest element|style" per page) and opens the next.
  const std::string measure =
      "var W = w.innerWidth, worst = 0, what = '';"
      "Array.prototype.forEach.call(d.body.querySelectorAll('*'), function (e) {"
      "  var r = e.getBoundingClientRect(); if (!r.width || !r.height) return;"
      "  if (r.right > worst) { worst = r.right; what = e.tagName.toLowerCase() + (e.id ? '#' + e.id : '')"
      "    + (typeof e.className === 'string' && e.className ? '.' + e.className.split(' ').join('.') : ''); } });"
      "var b = d.querySelector('main button:not([role=tab])'), f = d.querySelector('main input:not([type=hidden]):not([type=checkbox])');"
      "var styled = (!b || w.getComputedStyle(b).borderTopLeftRadius !== '0px') && "
      "  (!f || w.getComputedStyle(f).borderTopLeftRadius !== '0px') ? 'styled' : 'unstyled';"
      "var line = [w.location.pathname, d.title, W, d.documentElement.scrollWidth, Math.ceil(worst) + ' ' + what, styled].join('|');"
      "var top = w.parent.document.body; top.setAttribute('data-walk', (top.getAttribute('data-walk') || '') + line + '\\n');";
  // A page gives one step, or two when it has forms to open, so the 16 pages make 17 steps. The
  // measurements are collected on the body of the parent document, because the framed document is
  // replaced each time the walk moves on.
  std::vector<std::string> steps;
  for (size_t i = 0; i < pages.size(); ++i) {
    // The old document stays in place for a while after assign is called, so it is marked as left
    // and the next wait cannot mistake it for the new page. The new document comes without the
    // mark. After the last page there is nowhere to go, and the text is empty.
    std::string next = i + 1 < pages.size() ? "d.documentElement.setAttribute('data-left', '1'); w.location.assign('" +
                                                  pages[i + 1].path + "');"
                                            : "";
    // Labels the step with the path up to the question mark, which keeps the long key out of
    // failure messages. Without a question mark, find returns npos and substr keeps the whole
    // path.
    const std::string name = pages[i].path.substr(0, pages[i].path.find('?'));
    // The address must match in full, query included, so a page reached by a redirect does not
    // count. The sidebar is waited for only where the page has one. The brackets around the ready
    // condition keep an "or" inside it from bypassing the checks before it.
    const std::string shown =
        "!d.documentElement.hasAttribute('data-left') && w.location.pathname + w.location.search === '" +
        pages[i].path + "' && d.title.indexOf('PXQ \\u2013 ') === 0 && (!d.getElementById('sidebar-menu') || "
        "d.getElementById('sidebar-menu').textContent.indexOf('Loading') !== 0) && (" + pages[i].ready + ")";
    // Without forms, the page is measured in the act of the step that waited for it, and the same
    // act then opens the next page.
    if (pages[i].open.empty()) {
      steps.push_back("{what: 'the page " + name + "', wait: function (d, w) { return " + shown +
                      "; }, act: function (d, w) { " + measure + next + " }}");
    } else {
      // The first of the two steps only opens the forms and stays on the page, so neither the
      // measurement nor the move to the next page happens yet.
      steps.push_back("{what: 'the page " + name + "', wait: function (d, w) { return " + shown +
                      "; }, act: function (d, w) { " + pages[i].open + " }}");
      // The second step waits until the forms are open and measures then, so their fields and
      // tables count towards the page's width. It need not check the address again, as the page
      // has not changed.
      steps.push_back("{what: 'the forms of " + name + "', wait: function (d, w) { return " + pages[i].opened +
                      "; }, act: function (d, w) { " + measure + next + " }}");
    }
  }
  std::string url = duvev_site::DriverURL("lookadmin", "L00k-pass", pages.front().path, steps, 60000);
  // Takes the width from the constant that the checks below compare with, while the height is
  // fixed.
  std::string dom = browser_driver::RunChromium(url, "--dump-dom --window-size=" + std::to_string(kWindowWidth) + ",900");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);

  std::smatch walk;
  // The attribute sits on the driver page's own body, so the raw dump is searched. The pattern
  // also runs across line breaks, and a double quote inside the value is written as an entity in
  // the dump, so the match covers the lines of all the pages.
  ASSERT_TRUE(std::regex_search(dom, walk, std::regex("data-walk=\"([^\"]*)\""))) << dom.substr(0, 3000);
  std::string text = walk[1].str();
  std::vector<std::vector<std::string>> lines;
  size_t start = 0;
  // Cuts the text at line breaks and treats the end of the text as one more. Each measurement ends
  // in a break, so after the last one start equals the length and the loop ends.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> fields;
    std::string line = text.substr(start, end - start), field;
    // Splits at each bar and keeps empty fields, so "a||b" gives three. A page without a title
    // therefore still has its other values in the right places.
    for (char c : line) {
      if (c == '|') { fields.push_back(field); field.clear(); }
      else field += c;
    }
    // No bar follows the last field, so it is added after the loop. Without this line the style
    // field would be lost.
    fields.push_back(field);
    if (!line.empty()) lines.push_back(fields);
    start = end + 1;
  }
  // One line is expected for each page, so a page that was skipped or measured twice is noticed
  // before the single lines are judged.
  ASSERT_EQ(lines.size(), pages.size()) << text;
  std::map<std::string, std::string> pathOfTitle;
  for (const auto& f : lines) {
    // Six fields must be there before f[0] to f[5] are read. A title that contained a bar would
    // shift the later ones, and this stops the test instead of comparing the wrong values.
    ASSERT_EQ(f.size(), 6u) << text;
    const std::string& path = f[0];
    const std::string title = browser_driver::SeenMarkup("<pre id=\"seen\">" + f[1] + "</pre>");  // entities decoded
    EXPECT_EQ(std::stoi(f[2]), kWindowWidth) << path << ": the frame spans the window";
    // Compares the document's scroll width with the frame's inner width, which catches content
    // that would make the page scroll sideways.
    EXPECT_LE(std::stoi(f[3]), std::stoi(f[2])) << path << ": the page is wider than the window";
    // The field starts with a number followed by a blank and the element's name, and stoi stops at
    // the blank. The script rounds up, so an edge at 1366.2 is reported as 1367 and fails. This
    // finds elements that stick out even where the scroll width does not show it.
    EXPECT_LE(std::stoi(f[4]), std::stoi(f[2])) << path << ": an element reaches past the window: " << f[4];
    // A button or field counts as styled when its top left corner is rounded. The script looks at
    // the first of each in the main part, and a page with neither passes.
    EXPECT_EQ(f[5], "styled") << path;
    EXPECT_NE(title, "PXQ") << path;
    // emplace leaves an existing entry alone, so for a repeated title fresh is false and at still
    // points to the page that had it first, which lets the message name both.
    auto [at, fresh] = pathOfTitle.emplace(title, path);
    EXPECT_TRUE(fresh) << "the title \"" << title << "\" of " << path << " is also that of " << at->second;
  }
  EXPECT_NE(pathOfTitle.count("PXQ \xE2\x80\x93 Regions"), 0u) << text;
}

// Every button "New …" of duv-ev's administration pages shows what it names: on each page that has one,
// each is clicked and the form it opens is seen under its name ("New role" shows the form "New role").
// The page router's pages (the initiative master's "New initiative") are clicked in the month walk.
TEST_F(PagesLook, EveryNewButtonOfEveryPageShowsWhatItNames) {
  struct Page {
    std::string path, ready;
  };
  // These pages are walked in order, as in the test above. The module and configuration pages are
  // waited for by their seeded rows, the access page by its role table and user section.
  const std::vector<Page> pages{
      {"/duv-ev/application/default", "d.getElementById('app-form').getAttribute('data-ready') === '1'"},
      {"/duv-ev/modules/default", "d.querySelector('#module-rows tr[data-id=\"MLOOK1\"]')"},
      {"/duv-ev/config/default", "d.querySelector('#config-rows tr[data-id=\"CFLOOK1\"]')"},
      {"/duv-ev/acl/default?key=" + Key("acl"),
       "d.getElementById('rm-table').getAttribute('data-loaded') === '1' && d.getElementById('um-section').getAttribute('data-loaded') === '1'"},
  };
  std::vector<std::string> steps;
  for (size_t i = 0; i < pages.size(); ++i) {
    // Marks the document as left before moving on, so that the next step's buttons are not looked
    // for in the page that is about to go.
    const std::string next = i + 1 < pages.size() ? "d.documentElement.setAttribute('data-left', '1'); w.location.assign('" +
                                                        pages[i + 1].path + "');"
                                                  : "";
    // The guards come first, so no button is clicked on a page that is left, wrong or not ready.
    // The inserted script then ends the body of wait and supplies its result. Quote turns the
    // label into a string literal, and the last page gets no act because nothing follows it.
    steps.push_back("{what: " + toolkit::Quote("every button New of " + pages[i].path.substr(0, pages[i].path.find('?'))) +
                    ", wait: function (d, w) { if (d.documentElement.hasAttribute('data-left') || w.location.pathname + w.location.search !== '" +
                    pages[i].path + "' || !(" + pages[i].ready + ")) return false; " + browser_driver::EveryNewButtonWorks() + " }" +
                    (next.empty() ? "" : ", act: function (d, w) { " + next + " }") + "}");
  }
  std::string dom = duvev_site::RunDriver("lookadmin", "L00k-pass", pages.front().path, steps, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
}

// The geography page as a user meets it: the table sorts by a click on a header (again: the other way)
// and filters by its search box; Save is disabled while its request runs; a duplicate country code is
// refused with the message under the code's field; a removal asks first and does nothing when declined,
// and once done the message next to the form says what was removed.
TEST_F(PagesLook, GeographyTableSortsFiltersAndTheFormAnswersNextToItsFields) {
  auto& site = duvev_site::StartSite();
  // The names are saved in neither ascending nor descending order, so both orders expected below
  // can come only from sorting the table.
  for (const auto& [name, code] : std::vector<std::pair<std::string, std::string>>{{"BRAZIL", "BR"}, {"ALBANIA", "AL"}, {"CHILE", "CL"}}) {
    duvev::GeographyModel g = duvev::NewGeography();
    g.Country = name;
    g.Country_Abbreviation = code;
    g.Enable = true;
    // Save returns an error object that is false on success, so this stops the test when a country
    // could not be stored.
    ASSERT_FALSE(site.duvev->Ctx->Save(g));
  }
  // The order function below keeps just the three names saved here, because the table also holds
  // the long country from SetUp. It leaves out hidden rows, which is how the effect of the search
  // box becomes visible to it.
  const std::string key = Key("masters");
  // The countries' names in the order the visible rows show them.
  const std::string order =
      "function order(d) { return Array.prototype.filter.call(d.querySelectorAll('#geo-table tbody tr'), function (r) {"
      " return !r.hidden && ['BRAZIL', 'ALBANIA', 'CHILE'].indexOf(r.cells[0].textContent) >= 0; })"
      ".map(function (r) { return r.cells[0].textContent; }).join(','); } ";
  // querySelector returns the first header cell, and the order function reads the first cell of
  // each row, so the click and the check concern the same column.
  const std::string header = "d.querySelector('#geo-table thead th')";
  // Each act prepares the next wait. The disabled state of Save is read in the same act as the
  // click, while the request is still under way. The code is typed as 'br' to show that it clashes
  // with BR despite the case. The confirm function is replaced twice: first it notes that it was
  // asked and declines, then it agrees, and the removal of CHILE goes through. The last step has
  // no act.
  std::vector<std::string> steps = {
      "{what: 'the countries', wait: function (d) { return d.getElementById('geography-master').getAttribute('data-loaded') === '1'"
      " && d.querySelector('#geo-table tbody tr[data-geo-id]'); }, act: function (d) { " + header + ".click(); }}",
      "{what: 'sorted by country', wait: function (d) { " + order + "return " + header +
          ".getAttribute('aria-sort') === 'ascending' && order(d) === 'ALBANIA,BRAZIL,CHILE'; }, act: function (d) { " +
          header + ".click(); }}",
      "{what: 'sorted the other way', wait: function (d) { " + order + "return " + header +
          ".getAttribute('aria-sort') === 'descending' && order(d) === 'CHILE,BRAZIL,ALBANIA'; }, act: function (d, w) { "
          "var s = d.querySelector('input[type=search][data-filter-for=geo-table]'); s.value = 'bra'; "
          "s.dispatchEvent(new w.Event('input')); }}",
      "{what: 'filtered', wait: function (d) { " + order + "return order(d) === 'BRAZIL'; }, act: function (d, w) { "
      "var s = d.querySelector('input[type=search][data-filter-for=geo-table]'); s.value = ''; s.dispatchEvent(new w.Event('input')); "
      "d.getElementById('geo-country').value = 'BRASIL'; d.getElementById('geo-country-code').value = 'br'; "
      "d.getElementById('geo-save').click(); "
      "d.documentElement.setAttribute('data-save-disabled', String(d.getElementById('geo-save').disabled)); }}",
      "{what: 'the duplicate code refused next to its field', wait: function (d) { var e = d.getElementById('geo-country-code-error');"
      " return e && e.textContent.indexOf('BRAZIL') >= 0 && !d.getElementById('geo-save').disabled"
      " && d.getElementById('geo-country-code').getAttribute('aria-invalid') === 'true'; }, act: function (d, w) { "
      "w.confirm = function () { d.documentElement.setAttribute('data-asked', '1'); return false; }; "
      "d.querySelector('#geo-table tr[data-geo-id] button[aria-label=\"Remove CHILE\"]').click(); }}",
      "{what: 'a declined removal', wait: function (d) { return d.documentElement.getAttribute('data-asked') === '1'; }, "
      "act: function (d, w) { w.confirm = function () { return true; }; "
      "d.querySelector('#geo-table tr[data-geo-id] button[aria-label=\"Remove CHILE\"]').click(); }}",
      "{what: 'the removal said next to the form', wait: function (d) { var s = d.getElementById('geo-form-status');"
      " return s.textContent === 'Removed CHILE (CL).' && d.getElementById('geo-table').textContent.indexOf('CHILE') < 0; }}",
  };
  std::string dom = duvev_site::RunDriver("lookadmin", "L00k-pass", "/duv-ev/geography/default?key=" + key, steps, 60000);
  std::string seen = browser_driver::SeenMarkup(dom);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << seen.substr(0, 6000);
  // The attribute was written on the page's root element right after the click and would be gone
  // after a reload, so it can be read at the end because the steps stay in one document.
  EXPECT_NE(seen.find("data-save-disabled=\"true\""), std::string::npos) << "Save is disabled while it runs";
  // Reads the stored countries as well, since the table in the browser shows only what the page
  // displays and not what was kept.
  auto q = site.app->NewQuery()->From("ss_geography");
  auto [cur, err] = q->Cursor();
  ASSERT_FALSE(err);
  std::vector<M> rows;
  cur->Fetch(&rows, 0, true);
  q->Close();
  // A multiset keeps repeated codes, so a second country stored with the code BR would raise the
  // count to 2. A plain set would hide it.
  std::multiset<std::string> codes;
  for (const auto& r : rows) codes.insert(r.GetString("country_abbreviation"));
  EXPECT_EQ(codes.count("BR"), 1u);
  // The refused entry must not have been stored under the code as it was typed either.
  EXPECT_EQ(codes.count("br"), 0u);
  // CHILE is gone after the confirmed removal, while ALBANIA, which no step touched, must still be
  // there once.
  EXPECT_EQ(codes.count("CL"), 0u);
  EXPECT_EQ(codes.count("AL"), 1u);
}

}  // namespace
