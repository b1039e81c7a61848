// The export menu of the initiative master page in headless Chromium over the whole site: a reader
// exports the initiatives and the risks from the menu (opened with the keyboard) and the workbooks are
// served to the session and read back; a user without the initiative right sees the refusal.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "workbook_check/workbook_check.h"
#include "xlsx/cell_name.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The ASSERT macros leave only the function they stand in, and need it to return void. A failed
// insert therefore marks the test as failed while the calling test runs on to its next line.
void ExportInsert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
  q->Close();
}

// A role of the application with the read right on the listed access ids (none: no right at all).
void ExportRole(duvev_site::Site& site, const std::string& app, const std::string& role,
                const std::vector<std::string>& reads) {
  // The group record is made first, because the update after it only sets the applications of a
  // record it finds by _id. The entry is duv-ev# followed by the application id and ties the role
  // to that application.
  duvev_site::AddGroup(role, role);
  auto q = site.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", role))->Update();
  ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"applications", Value(List{Value("duv-ev#" + app)})}})}}));
  q->Close();
  M read{{"create", false}, {"read", true}, {"update", false}, {"delete", false}, {"owned", false}};
  // One accessibility record per access id, with an _id made of role and access so that two rights
  // of a role do not collide. For INITIATIVE the accessid is SS_APP_, the application id, then
  // _INITIATIVE. The same flags serve the global, region and country scopes.
  for (const auto& access : reads)
    ExportInsert(site.acl, "acl_accessibility",
                 M{{"_id", role + "_" + access}, {"roleid", role}, {"accessid", "SS_APP_" + app + "_" + access},
                   {"parentid", ""}, {"islandingpage", false}, {"index", int64_t{0}}, {"global", Value(read)},
                   {"region", Value(read)}, {"country", Value(read)}});
}

// The value of an attribute in the markup ("" when it is not there).
std::string ExportAttribute(const std::string& markup, const std::string& name) {
  // The marker includes the opening quote, so the value starts right behind it and runs to the
  // next quote: from data-ui-name="a.xlsx" comes a.xlsx. The first match in the markup wins.
  const std::string marker = name + "=\"";
  size_t at = markup.find(marker);
  if (at == std::string::npos) return "";
  at += marker.size();
  return markup.substr(at, markup.find('"', at) - at);
}

// Markup writes an ampersand inside an attribute as an entity, which has to be turned back before
// the value can serve as a file name. Other entities are left as they are. Each pass shortens the
// text by four characters, so the loop ends.
std::string ExportUnescape(std::string s) {
  for (size_t at; (at = s.find("&amp;")) != std::string::npos;) s.replace(at, 5, "&");
  return s;
}

TEST(InitiativeMasterExportPage, WorkbooksFromTheMenu) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  REQUIRE_OPENPYXL();
  duvev_site::Site& site = duvev_site::StartSite();
  // The id is used in two forms: as an ObjectId it is the _id of the application record, as text
  // it goes into the role, the access ids and the table name. The other test has its own id, which
  // keeps their records apart.
  const std::string app = "5a1b00000000000000000d1e";
  toolkit::ObjectId appID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(app, &appID));
  ExportInsert(site.app, "ss_application",
               M{{"_id", Value(appID)}, {"name", "Exported register"},
                 {"configsummaryfields", Value(List{Value(M{{"_id", "CF33_1"}, {"name", "Risk"}, {"enable", true}})})}});
  const std::string role = "SS_APP_" + app + "_EXPORTER";
  ExportRole(site, app, role, {"INITIATIVE", "INITIATIVEMASTER"});
  duvev_site::AddUser("mexporter", "Exp0rt-pass", {role}, "Ed Exporter");
  const std::string table = "tb_" + app + "_Initiative";
  auto risk = [](const std::string& name) { return Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"Name", name}}); };
  // Two risks here and none on the next initiative, so the risk workbook must show both cases:
  // Alpha on rows 2 and 3, one for each risk, and Beta on a single row 4 with an empty risk name.
  ExportInsert(site.app, table, M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "1"}, {"ProjectName", "Alpha"},
                                  {"RiskIssues", Value(List{risk("first risk"), risk("second risk")})}});
  ExportInsert(site.app, table, M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "2"}, {"ProjectName", "Beta"}});
  const std::string key = site.duvev->EncodeURL(app, "initiativemaster").substr(site.duvev->ModulesURL.size());

  // Script fragments pasted into the steps below. The element is tested before its attribute is
  // read, because getAttribute on null would throw while the page has not yet drawn im-root.
  const std::string loaded = "d.getElementById('im-root') && d.getElementById('im-root').getAttribute('data-loaded') === '1'";
  const std::string exported = "d.getElementById('im-export').getAttribute('data-exported')";
  // Fetches the offered link with the session and notes the first two bytes and the status.
  const std::string fetchLink =
      "var a = d.getElementById('im-export-link'); fetch(a.href, {credentials: 'same-origin'}).then(function (r) { "
      "return r.arrayBuffer().then(function (b) { var v = new Uint8Array(b); "
      "a.setAttribute('data-head', r.status + ':' + String.fromCharCode(v[0], v[1])); }); });";
  // A step waits for its condition and then acts. The second export overwrites data-exported, so
  // the first name is copied to the body as data-ui-name before it. data-head is removed as well;
  // left in place, the old 200:PK would satisfy the last wait at once. PK are the first two bytes
  // of a zip archive, which an xlsx file is. The two name patterns differ after Initiative Master,
  // so the first file cannot pass for the risk workbook.
  std::vector<std::string> steps = {
      "{what: 'the grid and the export button', wait: function (d) { return " + loaded + " && d.getElementById('im-export-button'); }, "
      "act: function (d) { var b = d.getElementById('im-export-button'); b.focus(); "
      "b.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowDown', bubbles: true})); }}",
      "{what: 'the open menu with the focus on its first kind', wait: function (d) { "
      "return !d.getElementById('im-export-menu').hidden && d.activeElement && d.activeElement.getAttribute('data-kind') === 'UI' && "
      "d.getElementById('im-export-button').getAttribute('aria-expanded') === 'true'; }, "
      "act: function (d) { d.activeElement.click(); }}",
      "{what: 'the initiative workbook', wait: function (d) { var n = " + exported + "; return n && /^Initiative Master_/.test(n) && "
      "d.getElementById('im-export-menu').hidden; }, act: function (d) { " + fetchLink + " }}",
      "{what: 'served to the session', wait: function (d) { return d.getElementById('im-export-link').getAttribute('data-head') === '200:PK'; }, "
      "act: function (d) { d.body.setAttribute('data-ui-name', " + exported + "); d.getElementById('im-export-link').removeAttribute('data-head'); "
      "var b = d.getElementById('im-export-button'); b.focus(); b.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowUp', bubbles: true})); }}",
      "{what: 'the menu from its last kind', wait: function (d) { return d.activeElement && d.activeElement.getAttribute('data-kind') === 'RISKISSUE'; }, "
      "act: function (d) { d.activeElement.click(); }}",
      "{what: 'the risk workbook', wait: function (d) { var n = " + exported + "; return n && /^Initiative Master - Risk_/.test(n); }, "
      "act: function (d) { d.body.setAttribute('data-risk-name', " + exported + "); " + fetchLink + " }}",
      "{what: 'the risk workbook served', wait: function (d) { return d.getElementById('im-export-link').getAttribute('data-head') === '200:PK'; }}",
  };
  std::string dom = duvev_site::RunDriver("mexporter", "Exp0rt-pass", "/duv-ev/initiativemaster/default?key=" + key, steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  const std::string markup = browser_driver::SeenMarkup(dom);
  const std::string folder = site.workdir + "/apps/duv-ev/assets/download/";
  const std::string uiName = ExportUnescape(ExportAttribute(markup, "data-ui-name"));
  const std::string riskName = ExportUnescape(ExportAttribute(markup, "data-risk-name"));
  // An empty name would turn the path into the folder itself, for the reader and for the remove
  // calls at the end.
  ASSERT_FALSE(uiName.empty());
  ASSERT_FALSE(riskName.empty());
  std::vector<workbook_check::SeenSheet> ui = workbook_check::ReadWorkbook(folder + uiName);
  ASSERT_EQ(ui.size(), 1u);
  EXPECT_EQ(ui[0].At("B1"), "Initiative ID");
  EXPECT_EQ(ui[0].At("C2"), "Alpha");
  EXPECT_EQ(ui[0].At("C3"), "Beta");
  EXPECT_EQ(ui[0].At("C4"), "");
  std::vector<workbook_check::SeenSheet> risks = workbook_check::ReadWorkbook(folder + riskName);
  ASSERT_EQ(risks.size(), 1u);
  std::string riskCol;
  // The place of the risk columns depends on the configuration, so the heading is looked up in row
  // 1. Column numbers start at 0, which is A, and the search stops at the first hit or after 60
  // columns.
  for (int c = 0; c < 60 && riskCol.empty(); ++c)
    if (risks[0].At(xlsx::ColumnName(c) + "1") == "Risk Name") riskCol = xlsx::ColumnName(c);
  ASSERT_FALSE(riskCol.empty());
  EXPECT_EQ(risks[0].At(riskCol + "2"), "first risk");
  EXPECT_EQ(risks[0].At(riskCol + "3"), "second risk");
  EXPECT_EQ(risks[0].At("C4"), "Beta");
  EXPECT_EQ(risks[0].At(riskCol + "4"), "");
  EXPECT_EQ(risks[0].At("C5"), "");
  std::filesystem::remove(folder + uiName);
  std::filesystem::remove(folder + riskName);
}

TEST(InitiativeMasterExportPage, AUserWithoutTheInitiativeRightSeesTheRefusal) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  duvev_site::Site& site = duvev_site::StartSite();
  const std::string app = "5a1b00000000000000000d1f";
  toolkit::ObjectId appID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(app, &appID));
  ExportInsert(site.app, "ss_application", M{{"_id", Value(appID)}, {"name", "Closed register"}});
  const std::string role = "SS_APP_" + app + "_LOOKER";
  // The first test grants INITIATIVE as well. With INITIATIVEMASTER alone the page still loads and
  // offers the button; it is the export call that is refused.
  ExportRole(site, app, role, {"INITIATIVEMASTER"});
  duvev_site::AddUser("mlooker", "L00ker-pass", {role}, "Lou Looker");
  const std::string key = site.duvev->EncodeURL(app, "initiativemaster").substr(site.duvev->ModulesURL.size());
  // The second wait holds the whole expectation: the status has the failed class and the exact
  // text, and the link stays hidden.
  std::vector<std::string> steps = {
      "{what: 'the export button', wait: function (d) { return d.getElementById('im-root') && "
      "d.getElementById('im-root').getAttribute('data-loaded') === '1' && d.getElementById('im-export-button'); }, "
      "act: function (d) { d.getElementById('im-export-button').click(); "
      "d.querySelector('#im-export-menu [data-kind=\"UI\"]').click(); }}",
      "{what: 'the refusal next to the menu', wait: function (d) { var s = d.getElementById('im-export-status'); "
      "return s.classList.contains('failed') && s.textContent === 'Access denied' && d.getElementById('im-export-link').hidden; }}",
  };
  std::string dom = duvev_site::RunDriver("mlooker", "L00ker-pass", "/duv-ev/initiativemaster/default?key=" + key, steps, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

}  // namespace
