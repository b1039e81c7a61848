// The module registry page and the configuration page in a real browser: an administrator signs in
// through the portal, creates a module and a configuration item through the pages' forms and finds
// both listed; the records are stored.
#include <gtest/gtest.h>

#include "browser_driver/browser_driver.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "duvev_site/site_fixture.h"
#include "toolkit/convert.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Reads a whole table straight from the store, so that a test can compare what was saved with what
// the page shows. A cursor that fails to open gives an empty vector, not an error: the caller's
// loop then finds nothing and its final expectation fails.
std::vector<M> Rows(const dalven::ConnectionPtr& conn, const std::string& table) {
  std::vector<M> rows;
  auto q = conn->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

class CataloguePages : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and the test body is not run, so without a browser neither the
    // site nor any account is set up.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    duvev_site::StartSite();
    duvev_site::AddGroup(kRole, "Catalogue administrator", true);
    // The module catalogue is duv-ev's own: its writes take a duv-ev administrator.
    duvev_site::AddGroup("SS_ADMIN", "Administrator", true);
    // The account needs both groups: with kRole alone, the saves in these tests would lack the
    // administrator right.
    duvev_site::AddUser("catadmin", "Catalogue-pass-1", {kRole, "SS_ADMIN"}, "Catalogue Admin");
  }
  // The initialiser runs while the fixture is constructed, before SetUp reads the value.
  const std::string kRole = "SS_APP_5a1b00000000000000000c01_ADMIN";
};

TEST_F(CataloguePages, RegistryPageCreatesAndListsAModule) {
  // Each step is a JavaScript object in text form: "wait" is a condition on the document, "act" is
  // what follows once it holds. Adjacent literals join into one step, and the comma after "}}"
  // separates the two. The first step holds back until the "Loading" text is gone, so the form is
  // not submitted while the list is still being filled. The last step has no "act": it only waits
  // for the outcome.
  std::string dom = duvev_site::RunDriver(
      "catadmin", "Catalogue-pass-1", "/duv-ev/modules/default",
      {"{what: 'the registry page, loaded', wait: function (d) { var r = d.getElementById('module-rows'); "
       "return d.getElementById('module-form') && r && r.textContent.indexOf('Loading') === -1; }, "
       "act: function (d) { d.getElementById('module-name').value = 'Browser module'; "
       "d.getElementById('module-param').value = 'browser_module'; d.getElementById('module-type').value = 'primary'; "
       "d.getElementById('module-path').value = 'browsermodule'; d.getElementById('module-save').click(); }}",
       "{what: 'the new module listed', wait: function (d) { var r = d.querySelector('#module-rows tr[data-id]'); "
       "return r && r.textContent.indexOf('Browser module') !== -1; }}"});
  // An empty text means that every step came through. The page markup is printed on failure, cut
  // to 3000 characters; shorter markup is printed whole.
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
  std::string seen = browser_driver::SeenMarkup(dom);
  EXPECT_NE(seen.find("Module registry"), std::string::npos);
  bool stored = false;
  // The listed row alone would not prove a save, so the record is looked up in the store too.
  // rfind with position 0 can match only at the start: "M001" gives 0, while "XM01" gives npos.
  for (const auto& r : Rows(duvev_site::StartSite().app, "ss_modules"))
    if (r.GetString("name") == "Browser module" && r.GetString("type") == "primary" &&
        toolkit::ToString(r.Get("_id")).rfind("M", 0) == 0)
      stored = true;
  EXPECT_TRUE(stored);
}

TEST_F(CataloguePages, ConfigurationPageCreatesAndListsAnItem) {
  // The doubled backslash leaves \n for JavaScript, which turns it into a line break: the options
  // field receives the two lines "y=Yes" and "n=No". The last step searches the text of the whole
  // table, because querySelector returns just the first row and the new item may stand below
  // others.
  std::string dom = duvev_site::RunDriver(
      "catadmin", "Catalogue-pass-1", "/duv-ev/config/default",
      {"{what: 'the configuration page, loaded', wait: function (d) { var r = d.getElementById('config-rows'); "
       "return d.getElementById('config-form') && r && r.textContent.indexOf('Loading') === -1; }, "
       "act: function (d) { d.getElementById('config-name').value = 'Browser item'; "
       "d.getElementById('config-value').value = 'calculated'; d.getElementById('config-enable').checked = true; "
       "d.getElementById('config-options').value = 'y=Yes\\nn=No'; d.getElementById('config-save').click(); }}",
       "{what: 'the new item listed', wait: function (d) { var r = d.querySelector('#config-rows tr[data-id]'); "
       "return r && d.getElementById('config-rows').textContent.indexOf('Browser item') !== -1; }}"});
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
  bool stored = false;
  // Each condition follows one form field into the record: the ticked box has to arrive as a true
  // boolean, and the two option lines as a list of two entries.
  for (const auto& r : Rows(duvev_site::StartSite().app, "ss_config_general"))
    if (r.GetString("name") == "Browser item" && r.GetString("value") == "calculated" && r.Get("enable").Bool() &&
        toolkit::ToString(r.Get("_id")).rfind("CF", 0) == 0 && r.Get("list").Len() == 2)
      stored = true;
  EXPECT_TRUE(stored);
}

TEST_F(CataloguePages, EditingAnItemKeepsItsParentAndTheDisplaySettingsOfItsOptions) {
  // A child of a child (its parent is not offered among the top-level items) with an option that has
  // display settings the form does not show.
  auto& site = duvev_site::StartSite();
  // Removes a record left by an earlier run, so that the insert below starts from a known state
  // under its fixed id.
  auto del = site.app->NewQuery()->From("ss_config_general")->Where(dalven::Eq("_id", "CFB1_0_0"))->Delete();
  del->Exec(M());
  del->Close();
  auto ins = site.app->NewQuery()->From("ss_config_general")->Insert();
  // The record goes in directly, because the form cannot produce "color" and "displayoption". Only
  // the reference to CFB1_0 is written here, not a record for that parent.
  ins->Exec(M{{"data", Value(M{{"_id", "CFB1_0_0"}, {"name", "Nested item"}, {"parent_id", Value(List{Value("CFB1_0")})},
                               {"list", Value(List{Value(M{{"text", "Yes"}, {"value", "y"}, {"color", "#0a0"},
                                                           {"displayoption", "badge"}})})},
                               {"enable", true}})}});
  ins->Close();
  // The second step waits until the form holds the item's id; a name typed earlier could be
  // overwritten when the item is loaded. The third waits for the new name and not merely for the
  // row, which has been in the table since the first step.
  std::string dom = duvev_site::RunDriver(
      "catadmin", "Catalogue-pass-1", "/duv-ev/config/default",
      {"{what: 'the nested item listed', wait: function (d) { return d.querySelector('#config-rows tr[data-id=\"CFB1_0_0\"]'); }, "
       "act: function (d) { d.querySelector('button[aria-label=\"Edit CFB1_0_0\"]').click(); }}",
       "{what: 'the item in the form', wait: function (d) { return d.getElementById('config-id').value === 'CFB1_0_0'; }, "
       "act: function (d) { d.getElementById('config-name').value = 'Nested item renamed'; d.getElementById('config-save').click(); }}",
       "{what: 'the renamed item listed', wait: function (d) { var r = d.querySelector('#config-rows tr[data-id=\"CFB1_0_0\"]'); "
       "return r && r.textContent.indexOf('Nested item renamed') !== -1; }}"});
  EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 3000);
  M stored;
  // If no row has the id, "stored" stays nil and the assertion after the loop ends the test before
  // any field is read.
  for (const auto& r : Rows(site.app, "ss_config_general"))
    if (toolkit::ToString(r.Get("_id")) == "CFB1_0_0") stored = r;
  ASSERT_FALSE(stored.IsNil());
  EXPECT_EQ(stored.GetString("name"), "Nested item renamed");
  // An assertion and not an expectation, since the next line takes element 0 and an empty list has
  // none. The same holds for the option list below.
  ASSERT_EQ(stored.Get("parent_id").Len(), 1u);
  EXPECT_EQ(toolkit::ToString(stored.Get("parent_id").Items()[0]), "CFB1_0");
  ASSERT_EQ(stored.Get("list").Len(), 1u);
  M option = stored.Get("list").Items()[0].AsM();
  EXPECT_EQ(option.GetString("text"), "Yes");
  // The save must carry over the two settings that the form never displayed. Rebuilding the
  // options from the form's text alone would lose them.
  EXPECT_EQ(option.GetString("displayoption"), "badge");
  EXPECT_EQ(option.GetString("color"), "#0a0");
}

}  // namespace
