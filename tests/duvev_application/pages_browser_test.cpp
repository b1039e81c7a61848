// The application editor in headless Chromium, on the whole site: an administrator creates an
// application with a logo, a chosen module and two countries, finds it listed and opens one of its
// pages from its page menu; the step-by-step editor opens the same application; a user who is not an
// administrator is sent to the module registry.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/duv-ev/models/modules.h"
#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/value.h"

namespace {

using toolkit::Value;

// SetUp fills the masters and the administrator's account. The tests and TearDown call StartSite
// again and rely on getting that same site, with its databases and folders.
class EditorPages : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP leaves SetUp and the test body is not run, but GoogleTest still calls TearDown,
    // which therefore makes the same check before it touches the site.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    duvev_site::Site& site = duvev_site::StartSite();
    // The masters have to hold exactly the rows added below: the creating steps wait for three
    // country boxes, and a leftover country would keep that wait from ending. The applications are
    // not emptied here, so a test finds its own by name.
    for (const char* table : {"ss_modules", "ss_geography"}) {
      auto q = site.app->NewQuery()->From(table)->Delete();
      ASSERT_FALSE(q->Exec(toolkit::M()));
      q->Close();
    }
    // ASSERT leaves the lambda and not SetUp, so the remaining rows are still tried after a
    // failure. The fatal failure is recorded all the same, and GoogleTest then does not run the
    // test body.
    auto module = [&](const std::string& id, const std::string& name, const std::string& type, const std::string& path,
                      int seq) {
      duvev::ModulesModel m;
      m.ID = id;
      m.Name = name;
      m.Param_Name = path;
      m.Type = type;
      m.Path = path;
      m.Seq = seq;
      m.Parent_ID.MakeEmptyList();
      ASSERT_FALSE(site.duvev->Ctx->Save(m));
    };
    module("M001", "Overview", "primary", "overview", 1);
    // The first test ticks this module and later looks for its path, initiative, as the data-page
    // of a link in the page menu.
    module("M101", "Initiatives", "core", "initiative", 2);
    module("M102", "Tasks", "core", "task", 3);
    // The pages mark a country's box with its code, so the steps look for KE and not for Kenya.
    // The region cluster given here, EMEA, turns up as the major region in the application's
    // region table.
    auto country = [&](const std::string& name, const std::string& code) {
      duvev::GeographyModel g = duvev::NewGeography();
      g.Country = name;
      g.Country_Abbreviation = code;
      g.Region = "Africa";
      g.Region_Cluster = "EMEA";
      g.Enable = true;
      ASSERT_FALSE(site.duvev->Ctx->Save(g));
    };
    country("Kenya", "KE");
    country("Ghana", "GH");
    // Offered but not ticked by these tests, so that a count of two shows the chosen countries
    // were stored and not the offered ones.
    country("Chad", "TD");
    duvev_site::AddGroup("SS_ADMIN", "Administrator", true);
    duvev_site::AddUser("editoradmin", "Editor-pass-1", {"SS_ADMIN"}, "Editor Admin");
  }
  // A save makes the application's view folder under the site's views, which are the repository's:
  // the folders of the applications made here go again.
  void TearDown() override {
    if (browser_driver::ChromiumPath().empty()) return;
    duvev_site::Site& site = duvev_site::StartSite();
    std::vector<duvev::ApplicationModel> apps;
    auto q = site.app->NewQuery()->From("ss_application");
    auto [cur, err] = q->Cursor();
    // If the table can't be read the list stays empty and no application folder is removed.
    if (!err) cur->Fetch(&apps, 0, true);
    q->Close();
    // ViewsPath is joined without a separator and so has to end with one.
    const std::string playground = site.duvev->ViewsPath + "playground";
    // rmdir removes empty folders only, so a folder with files in it stays. The result is ignored,
    // because an application read here need not have a folder, for instance when an earlier
    // TearDown removed it.
    for (const auto& a : apps) ::rmdir((playground + "/" + a.ID.Hex()).c_str());
    ::rmdir(playground.c_str());  // only when nothing else is left in it
  }
};

// JavaScript source text and not bytes for C++: it is pasted into the step that builds the file
// object inside the page.
const char* kPng =
    "new Uint8Array([137,80,78,71,13,10,26,10,0,0,0,13,73,72,68,82,0,0,0,1,0,0,0,1,8,2,0,0,0,144,119,83,222])";

TEST_F(EditorPages, AdministratorCreatesAnApplicationAndOpensItsPage) {
  duvev_site::Site& site = duvev_site::StartSite();
  // Each step is the source of a JavaScript object: its wait has to hold before its act runs, so a
  // click belongs in the step whose wait shows that the page is ready for it. d and w are the
  // document and window of the page under test, and w.parent is the page around it, whose markup
  // comes back as dom. The logo is placed through a DataTransfer and the change event sent by
  // hand, because setting files from a script raises none. Saving waits for the tmp/ name that
  // shows the upload is finished.
  const std::vector<std::string> create = {
      "{what: 'the editor, ready', wait: function (d) { var f = d.getElementById('app-form'); "
      "return f && f.getAttribute('data-ready') === '1' && d.querySelector(\"#app-module-list input[value='M101']\") "
      "&& d.querySelectorAll('#app-country-list input').length === 3; }, act: function (d, w) { "
      "d.getElementById('app-name').value = 'Browser made'; "
      "d.querySelector(\"#app-module-list input[value='M101']\").checked = true; "
      "d.querySelector(\"#app-country-list input[data-country='KE']\").checked = true; "
      "d.querySelector(\"#app-country-list input[data-country='GH']\").checked = true; "
      "var f = new w.File([" + std::string(kPng) + "], 'a.png', {type: 'image/png'}); "
      "var dt = new w.DataTransfer(); dt.items.add(f); var input = d.getElementById('app-logo-file'); "
      "input.files = dt.files; input.dispatchEvent(new w.Event('change')); }}",
      "{what: 'the logo uploaded', wait: function (d) { return d.getElementById('app-logo-name').textContent"
      ".indexOf('tmp/') === 0; }, act: function (d) { d.getElementById('app-save').click(); }}",
      // Once created, the page says what to do next and links the new application's access page, as
      // its row in the list does.
      "{what: 'saved and listed', wait: function (d) { var id = d.getElementById('app-form').getAttribute('data-saved-id'); "
      "var next = d.getElementById('app-next'), link = d.getElementById('app-next-access'); "
      "var row = id && d.querySelector(\"#app-list tr[data-app-id='\" + id + \"'] a[data-action=access][href]\"); "
      "return row && next && !next.hidden && next.textContent.indexOf('Next: give') === 0 && link "
      "&& (link.getAttribute('href') || '').indexOf('/duv-ev/acl/default?key=') === 0 "
      "&& row.getAttribute('href').indexOf('/duv-ev/acl/default?key=') === 0; }, act: function (d, w) { "
      "var id = d.getElementById('app-form').getAttribute('data-saved-id'); "
      "w.parent.document.body.setAttribute('data-access', d.getElementById('app-next-access').getAttribute('href')); "
      "w.parent.document.body.setAttribute('data-row-access', "
      "d.querySelector(\"#app-list tr[data-app-id='\" + id + \"'] a[data-action=access]\").getAttribute('href')); "
      "d.querySelector(\"#app-list tr[data-app-id='\" + id + \"'] button[data-action=pages]\").click(); }}",
      "{what: 'its page menu', wait: function (d) { var a = d.querySelector(\"#app-page-rows a[data-page='initiative']\"); "
      "return a && a.getAttribute('href') && a.getAttribute('href').indexOf('key=') > 0; }}",
  };
  std::string dom = duvev_site::RunDriver("editoradmin", "Editor-pass-1", "/duv-ev/application/default", create, 15000);
  // ASSERT, because the rest of the test works on the application these steps create. The start of
  // the markup is printed to show where the page stood.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);

  // The stored application.
  std::vector<duvev::ApplicationModel> apps;
  auto q = site.app->NewQuery()->From("ss_application");
  auto [cur, err] = q->Cursor();
  ASSERT_FALSE(err);
  ASSERT_FALSE(cur->Fetch(&apps, 0, true));
  q->Close();
  // Points into apps, which must not change while made is in use.
  const duvev::ApplicationModel* made = nullptr;
  for (const auto& a : apps)
    if (a.Name == "Browser made") made = &a;
  ASSERT_NE(made, nullptr);
  const std::string id = made->ID.Hex();
  // The upload first had a name under tmp/; the save gives the logo a name made of the
  // application's id and the ending of a.png. The file itself is then looked for under that new
  // name.
  EXPECT_EQ(made->Logo, id + "_LOGO.png");
  struct stat st {};
  EXPECT_EQ(::stat((site.duvev->UploadPath + "/" + made->Logo).c_str(), &st), 0);
  EXPECT_EQ(made->Geography.size(), 2u);
  bool chosen = false;
  // Asks that M101 is among the modules, not that it is the only one.
  for (const auto& m : made->Modules) chosen |= m.ID == "M101";
  EXPECT_TRUE(chosen);

  // Both links to the access page carry the page key of the new application's access page.
  for (const char* attribute : {"data-access", "data-row-access"}) {
    // The match refers into dom, which must stay as it is until the key has been copied out.
    std::smatch access;
    ASSERT_TRUE(std::regex_search(dom, access, std::regex(std::string(attribute) + "=\"/duv-ev/acl/default\\?key=([0-9a-f]+)\"")))
        << attribute << ": " << dom.substr(0, 2000);
    // The site's own controller opens the key, and its two parts, application id and page path,
    // are compared. The test so needs no expectation about the text of the key.
    auto [accessID, accessPath] = site.duvev->Open(access[1].str());
    EXPECT_EQ(accessID, id) << attribute;
    EXPECT_EQ(accessPath, "acl") << attribute;
  }

  // A role of the new application lets the administrator open its pages.
  const std::string role = "SS_APP_" + id + "_ADMIN";
  duvev_site::AddGroup(role, "Administrator of Browser made", true);
  // The same account is given again with both roles: SS_ADMIN for the editor and the new role for
  // the application's pages.
  duvev_site::AddUser("editoradmin", "Editor-pass-1", {"SS_ADMIN", role}, "Editor Admin");
  {
    // The role is granted the page the test opens, so the sidebar lists it.
    toolkit::List grants{Value(toolkit::M{{"accessid", "SS_APP_" + id + "_INITIATIVE"}})};
    // Changes the group row directly in the store, so the group has to be added first. The access
    // id has the form SS_APP_, application id, underscore, page, here ending in INITIATIVE.
    auto grant = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
    ASSERT_FALSE(grant->Exec(toolkit::M{{"data", Value(toolkit::M{{"grants", Value(grants)}})}}));
    grant->Close();
  }
  // The link's address is noted on the surrounding page, because the document inside is replaced
  // by the click. Before the click the old document is marked with data-left: a document without
  // that mark is the new one, so the next wait can't be met by the page being left.
  const std::vector<std::string> open = {
      "{what: 'the list', wait: function (d) { return d.querySelector(\"#app-list tr[data-app-id='" + id +
          "'] button[data-action=pages]\"); }, act: function (d) { d.querySelector(\"#app-list tr[data-app-id='" + id +
          "'] button[data-action=pages]\").click(); }}",
      "{what: 'the page menu', wait: function (d) { var a = d.querySelector(\"#app-page-rows a[data-page='initiative']\"); "
      "return a && (a.getAttribute('href') || '').indexOf('key=') > 0; }, act: function (d, w) { "
      "var a = d.querySelector(\"#app-page-rows a[data-page='initiative']\"); "
      "w.parent.document.body.setAttribute('data-opened', a.getAttribute('href')); "
      "d.documentElement.setAttribute('data-left', '1'); a.click(); }}",
      "{what: 'the page of the application', wait: function (d, w) { return !d.documentElement.hasAttribute('data-left') "
      "&& w.location.pathname === '/duv-ev/modules/default' && w.location.search.indexOf('key=') > 0 "
      "&& d.readyState === 'complete'; }}",
      // The router renders the page inside the application layout: its sidebar loads the menu the
      // role is granted, and the content holds the page of this application, not the error notice.
      "{what: 'the routed page in its layout', wait: function (d) { "
      "var page = d.querySelector(\"main#content #page[data-module='initiative'][data-app='" + id + "']\"); "
      "var nav = d.querySelector('nav#sidebar'); if (!page || !nav || d.getElementById('page-error')) return false; "
      "var links = nav.querySelectorAll('#sidebar-menu a'); for (var i = 0; i < links.length; i++) { "
      "var href = links[i].getAttribute('href') || ''; "
      "if (links[i].textContent === 'Initiatives' && href.indexOf('/duv-ev/modules/default?key=') === 0) return true; } "
      "return false; }}",
  };
  // A second run with its own sign-in, made after the role and its grant were stored so that the
  // session can have them.
  dom = duvev_site::RunDriver("editoradmin", "Editor-pass-1", "/duv-ev/application/default", open, 15000);
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  std::smatch opened;
  ASSERT_TRUE(std::regex_search(dom, opened, std::regex("data-opened=\"/duv-ev/modules/default\\?key=([0-9a-f]+)\""))) << dom.substr(0, 2000);
  // The key has to be read before the next run overwrites dom, into which the match refers.
  auto [openedID, openedPath] = site.duvev->Open(opened[1].str());
  EXPECT_EQ(openedID, id);
  EXPECT_EQ(openedPath, "initiative");

  // The step-by-step editor opens the same application.
  const std::vector<std::string> beta = {
      "{what: 'the beta list', wait: function (d) { return d.getElementById('application-editor') && "
      "d.getElementById('application-editor').getAttribute('data-layout') === 'beta' && "
      "d.querySelector(\"#app-list tr[data-app-id='" + id + "'] button[data-action=edit]\"); }, act: function (d) { "
      "d.querySelector(\"#app-list tr[data-app-id='" + id + "'] button[data-action=edit]\").click(); }}",
      "{what: 'the application in the beta form', wait: function (d) { return d.getElementById('app-name').value === "
      "'Browser made' && d.querySelectorAll('#app-country-list input:checked').length === 2; }}",
  };
  dom = duvev_site::RunDriver("editoradmin", "Editor-pass-1", "/duv-ev/application/defaultbeta", beta, 15000);
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

// The editor offers the scorecard views (on for a new application) and keeps the regions that Data
// Master, Regions stored for the application; a save that would remove one asks first, naming it.
TEST_F(EditorPages, ScorecardViewsAndTheStoredRegionsAreKept) {
  duvev_site::Site& site = duvev_site::StartSite();
  // The steps do not touch the boxes CF39 and CF40 but wait for both to be checked, which makes
  // that the tested default. No logo and no module is chosen here, so the save has to work without
  // them.
  const std::vector<std::string> create = {
      "{what: 'the editor with both views checked', wait: function (d) { var f = d.getElementById('app-form'); "
      "var r = d.querySelector(\"#app-scorecard-config-list input[data-config='CF39']\"), "
      "c = d.querySelector(\"#app-scorecard-config-list input[data-config='CF40']\"); "
      "return f && f.getAttribute('data-ready') === '1' && r && r.checked && c && c.checked "
      "&& d.querySelectorAll('#app-country-list input').length === 3; }, act: function (d) { "
      "d.getElementById('app-name').value = 'Regions kept'; "
      "d.querySelector(\"#app-country-list input[data-country='KE']\").checked = true; "
      "d.querySelector(\"#app-country-list input[data-country='GH']\").checked = true; "
      "d.getElementById('app-save').click(); }}",
      "{what: 'created', wait: function (d) { return d.getElementById('app-form').getAttribute('data-saved-id'); }}",
  };
  std::string dom = duvev_site::RunDriver("editoradmin", "Editor-pass-1", "/duv-ev/application/default", create, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);

  // Reads the application afresh at each call, once after creating and once after editing. It uses
  // EXPECT because ASSERT returns without a value and would not compile in a lambda that returns a
  // model. With no row found it gives an empty model, so that the later comparisons fail instead
  // of reading the front of an empty vector.
  auto stored = [&]() {
    std::vector<duvev::ApplicationModel> apps;
    auto q = site.app->NewQuery()->From("ss_application")->Where(dalven::Eq("name", std::string("Regions kept")));
    auto [cur, err] = q->Cursor();
    EXPECT_FALSE(err);
    if (!err) EXPECT_FALSE(cur->Fetch(&apps, 0, true));
    q->Close();
    EXPECT_EQ(apps.size(), 1u);
    return apps.empty() ? duvev::ApplicationModel() : apps.front();
  };
  const duvev::ApplicationModel made = stored();
  const std::string id = made.ID.Hex();
  std::vector<std::string> views;
  // Id and state become one text, such as "CF39 on", so a single comparison checks the number of
  // views, their order and their state.
  for (const auto& c : made.ConfigScorecard) views.push_back(c.ID + (c.Enable ? " on" : " off"));
  EXPECT_EQ(views, (std::vector<std::string>{"CF39 on", "CF40 on"}));

  // Data Master, Regions: Kenya moved under AME, a country of its own added.
  const std::string regionTable = "tb_" + id + "_Region";
  // Gives one text per region row, sorted because the query asks for no order. A row that is
  // merely flagged as deleted would show as "Ghana EMEA removed", so the last comparison demands
  // that the row itself is gone.
  auto regions = [&]() {
    std::vector<duvev::RegionModel> rows;
    auto q = site.app->NewQuery()->From(regionTable);
    auto [cur, err] = q->Cursor();
    EXPECT_FALSE(err);
    if (!err) EXPECT_FALSE(cur->Fetch(&rows, 0, true));
    q->Close();
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.Country + " " + r.Major_Region + (r.IsDeleted ? " removed" : ""));
    std::sort(out.begin(), out.end());
    return out;
  };
  // EMEA is the region cluster of the geography master, copied to the region rows when the
  // application was created.
  ASSERT_EQ(regions(), (std::vector<std::string>{"Ghana EMEA", "Kenya EMEA"}));
  {
    // Stands in for the work in Data Master by writing to the store directly. The update carries
    // the major region alone; the row keeps its country, as the check below shows.
    auto q = site.app->NewQuery()->From(regionTable)->Where(dalven::Eq("Country", std::string("Kenya")))->Update();
    ASSERT_FALSE(q->Exec(toolkit::M{{"data", Value(toolkit::M{{"Major_Region", "AME"}})}}));
    q->Close();
    // Mali is not in the geography master, so the editor can learn of it from the stored regions
    // only.
    duvev::RegionModel mali;
    mali.Id = toolkit::ObjectId::New();
    mali.Major_Region = "AFR";
    mali.Region = "West";
    mali.Country = "Mali";
    mali.CountryCode = "ML";
    auto add = site.app->NewQuery()->From(regionTable)->Save();
    ASSERT_FALSE(add->Exec(toolkit::M{{"data", Value(&mali)}}));
    add->Close();
  }
  ASSERT_EQ(regions(), (std::vector<std::string>{"Ghana EMEA", "Kenya AME", "Mali AFR"}));

  // The editor shows them; Ghana taken off and the region view turned off: the first save is declined
  // at the question, the second confirmed.
  const std::vector<std::string> edit = {
      "{what: 'the list', wait: function (d) { return d.querySelector(\"#app-list tr[data-app-id='" + id +
          "'] button[data-action=edit]\"); }, act: function (d) { d.querySelector(\"#app-list tr[data-app-id='" + id +
          "'] button[data-action=edit]\").click(); }}",
      "{what: 'the stored regions shown', wait: function (d) { var f = d.getElementById('app-form'); "
      "var ke = d.querySelector(\"#app-country-list input[data-country='KE']\"), "
      "ml = d.querySelector(\"#app-country-list input[data-country='ML']\"); "
      "return f.getAttribute('data-regions') === '1' && ke && ke.checked && ke.getAttribute('data-major') === 'AME' "
      "&& ke.parentNode.textContent.indexOf('major region AME') > 0 && ml && ml.checked; }, act: function (d, w) { "
      "d.querySelector(\"#app-country-list input[data-country='GH']\").checked = false; "
      "d.querySelector(\"#app-scorecard-config-list input[data-config='CF39']\").checked = false; "
      "w.confirm = function (q) { w.parent.document.body.setAttribute('data-asked', q.replace(/\\n/g, ' | ')); "
      "return false; }; d.getElementById('app-save').click(); }}",
      "{what: 'declined', wait: function (d) { return d.getElementById('app-status').textContent.indexOf('Not saved') === 0; }, "
      "act: function (d, w) { w.confirm = function () { return true; }; d.getElementById('app-save').click(); }}",
      "{what: 'saved', wait: function (d) { return d.getElementById('app-status').textContent.indexOf('Saved the "
      "application Regions kept') === 0; }}",
  };
  dom = duvev_site::RunDriver("editoradmin", "Editor-pass-1", "/duv-ev/application/default", edit, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  // The text is matched from its heading to the final question with Ghana as its one entry, so
  // naming Kenya or Mali as changed would fail. Kenya differs from the master, but not from what
  // is stored.
  EXPECT_NE(dom.find("data-asked=\"Saving changes the regions stored for this application (Data Master, Regions): | "
                     "Ghana (EMEA): removed | Save anyway?\""),
            std::string::npos)
      << dom.substr(0, 3000);
  // Kenya keeps AME and Mali stays; Ghana left with the confirmed save.
  EXPECT_EQ(regions(), (std::vector<std::string>{"Kenya AME", "Mali AFR"}));
  // Read again, since made is a copy from before the edit.
  const duvev::ApplicationModel saved = stored();
  views.clear();
  for (const auto& c : saved.ConfigScorecard) views.push_back(c.ID + (c.Enable ? " on" : " off"));
  EXPECT_EQ(views, (std::vector<std::string>{"CF39 off", "CF40 on"}));
  std::vector<std::string> geography;
  // The application's own list has to follow the stored regions: Kenya with AME although the
  // master says EMEA, and Mali although the master lacks it.
  for (const auto& g : saved.Geography) geography.push_back(g.Country + " " + g.Region_Cluster);
  std::sort(geography.begin(), geography.end());
  EXPECT_EQ(geography, (std::vector<std::string>{"Kenya AME", "Mali AFR"}));
}

TEST_F(EditorPages, UserWhoIsNotAnAdministratorIsSentToTheRegistry) {
  // The last argument is false here, where the administrators' groups pass true.
  duvev_site::AddGroup("SS_VIEWER", "Viewer", false);
  duvev_site::AddUser("editorviewer", "Viewer-pass-1", {"SS_VIEWER"}, "Viewer");
  // The run is started on the editor's address and the single step has no act, so reaching the
  // registry is the site's doing and not that of a click.
  const std::vector<std::string> steps = {
      "{what: 'sent to the registry', wait: function (d, w) { return w.location.pathname === '/duv-ev/modules/default' "
      "&& d.readyState === 'complete'; }}",
  };
  std::string dom = duvev_site::RunDriver("editorviewer", "Viewer-pass-1", "/duv-ev/application/default", steps, 10000);
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
  std::string seen = browser_driver::SeenMarkup(dom);
  // The address alone would not show what was delivered, so the markup is searched for the
  // editor's form as well.
  EXPECT_EQ(seen.find("id=\"app-form\""), std::string::npos);
}

}  // namespace
