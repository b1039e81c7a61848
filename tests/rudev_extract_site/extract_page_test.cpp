// rud-ev's core-project extract page in a real browser on the whole site: on the fresh install the source
// folder does not exist, and the seeded administrator's first load makes it and says that the workbook
// could not be opened; with a workbook of two sheets written by python3-openpyxl in it, the page shows
// the twenty rows stored, and the store holds them with their dates as the days the workbook shows. A
// user without the Upload right on the configuration sees the refusal and loads nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/initiativedata/initiative_data_controller.h"
#include "apps/shared/store_reads.h"
#include "browser_driver/browser_driver.h"
#include "rudev_extract/extract_workbook.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace rudev_site::extract_page {
namespace {

namespace fs = std::filesystem;
using toolkit::M;

constexpr const char* kPopulate = "/rud-ev/initiativedata/populate";

std::vector<M> ExtractStored() {
  auto [rows, err] = appshared::ReadAll(StartSite().app, "InitiativeData");
  EXPECT_FALSE(err);
  return rows;
}

// The page's status once it shows, and then the count when it is the stored count's page.
std::vector<std::string> SeenStatus(const std::string& className, const std::string& text) {
  return {"{what: 'the load\\'s outcome: " + text + "', wait: function (d) { var s = "
          "d.getElementById('initiative-data-status'); return d.title.indexOf('Core Project Extract') >= 0 && s && "
          "s.className.indexOf('" + className + "') >= 0 && s.textContent.indexOf('" + text + "') >= 0; }}"};
}

class ExtractPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    StartSite();
  }
  static std::string Source() { return StartSite().workdir + "/data/rud-ev/isource"; }
};

TEST_F(ExtractPageTest, TheAdministratorLoadsTheExtractAndAUserWithoutTheRightIsRefused) {
  Site& site = StartSite();
  fs::remove_all(Source());  // as on a fresh install whose folders were never made
  std::string dom = RunDriver("admin", site.adminPassword, kPopulate,
                              SeenStatus("error", "The extract could not be opened"), 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  EXPECT_TRUE(fs::is_directory(Source()));
  EXPECT_TRUE(ExtractStored().empty());

  std::string failure;
  ASSERT_TRUE(rudev_extract_test::WriteExtract(Source() + "/" + rudev::controllers::kInitiativeDataFile,
                                               {rudev_extract_test::ExtractSheetOf("Core", 10),
                                                rudev_extract_test::ExtractSheetOf("More", 10)},
                                               &failure))
      << failure;
  std::vector<std::string> steps = SeenStatus("ok", "The extract was loaded");
  steps.push_back(
      "{what: 'twenty rows stored, none skipped', wait: function (d) { return "
      "d.getElementById('initiative-data-stored').textContent === '20' && "
      "d.getElementById('initiative-data-skipped').textContent === '0'; }}");
  dom = RunDriver("admin", site.adminPassword, kPopulate, steps, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  std::vector<M> rows = ExtractStored();
  ASSERT_EQ(rows.size(), 20u);
  for (const M& r : rows) {
    SCOPED_TRACE(r.GetString("ProjectName"));
    EXPECT_EQ(r.Get("ProjectStartDate").AsTime().UnixSec(), toolkit::Time::Date(2016, 12, 28).UnixSec());
    EXPECT_EQ(r.Get("BaselineFinishDate").AsTime().UnixSec(), toolkit::Time::Date(2016, 12, 31).UnixSec());
  }

  AddRetailUser("noor", "Noor-pass-1", "RB_SITE_NOEXTRACT", {"RBINITIATIVE"});
  dom = RunDriver("noor", "Noor-pass-1", kPopulate, SeenStatus("error", "Access denied"), 15000, SignIn::Retail);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  EXPECT_EQ(ExtractStored().size(), 20u);
}

// The import section of the configuration's portfolio page names the load, its workbook and folder, and
// leads to it; a person who may not load sees no such section.
TEST_F(ExtractPageTest, TheImportSectionNamesTheWorkbookAndFolderAndLeadsToTheLoad) {
  Site& site = StartSite();
  const std::string file = rudev::controllers::kInitiativeDataFile;
  const std::string folder = fs::path(Source()).lexically_normal().string();
  std::vector<std::string> steps = {
      "{what: 'the import section naming the workbook and its folder', wait: function (d) {"
      " var p = d.getElementById('core-extract-source'); return p && p.textContent.indexOf('" + file + "') >= 0 &&"
      " p.textContent.indexOf('" + folder + "') >= 0 && d.getElementById('core-extract-load'); },"
      " act: function (d) { d.getElementById('core-extract-load').click(); }}",
      "{what: 'the load page naming them too', wait: function (d, w) {"
      " var p = d.getElementById('initiative-data-source');"
      " return w.location.pathname === '" + std::string(kPopulate) + "' && p && p.textContent.indexOf('" + file + "') >= 0 &&"
      " p.textContent.indexOf('" + folder + "') >= 0 && d.getElementById('initiative-data-status'); }}",
  };
  std::string dom = RunDriver("admin", site.adminPassword, "/rud-ev/businessconfig/default", steps, 15000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);

  AddRetailUser("nils", "Nils-pass-1", "RB_SITE_NOLOAD", {"RBINITIATIVE"});
  dom = RunDriver("nils", "Nils-pass-1", "/rud-ev/businessconfig/default",
                  {"{what: 'the page without the load', wait: function (d) { return d.getElementById('businessconfig-page') &&"
                   " !d.getElementById('core-extract'); }}"},
                  15000, SignIn::Retail);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  EXPECT_EQ(browser_driver::SeenMarkup(dom).find(folder), std::string::npos);
}

}  // namespace
}  // namespace rudev_site::extract_page
