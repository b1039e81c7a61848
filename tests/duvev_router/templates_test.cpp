// The template folders of a keyed page, on real folders: precedence, the layout, and the entries that
// never count (dot names, sub-folders, default.html, page paths that are not one plain folder).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "apps/duv-ev/controllers/modules/modules_templates.h"

namespace duvev_router_test {
namespace {

namespace fs = std::filesystem;
using duvev::controllers::AssemblePageTemplates;
using duvev::controllers::PageTemplates;

// Also the folder name under playground/, so the expected paths below are built from it.
constexpr const char* kApp = "5a1b000000000000000000c3";

// Each test works in a fresh folder tree of its own, so files written by one test cannot show up
// in another.
class Templates : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "duvev-templates-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so root_ can be taken from the buffer only
    // after this call.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    // Only the path is set here. The folder itself appears with the first File call, so a test
    // that writes nothing runs without any views folder.
    views_ = root_ + "/views/";
  }
  void TearDown() override {
    // With an error_code, remove_all reports a failure there instead of throwing out of the
    // teardown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Takes a path relative to the views folder. The parent folders come first because ofstream
  // creates none, and the temporary stream closes the file at the end of its statement.
  void File(const std::string& rel) {
    fs::path p = fs::path(views_) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  std::string root_, views_;
};

TEST_F(Templates, LaterFoldersReplaceEntriesOfTheSameName) {
  File("modules/shared/_header.html");
  File("modules/shared/_table.html");
  File("modules/overview/_table.html");
  File("modules/overview/_chart.html");
  File("playground/" + std::string(kApp) + "/shared/_header.html");
  File("playground/" + std::string(kApp) + "/overview/_chart.html");
  File("modules/other/_other.html");
  // The page's folder replaces shared entries (_table.html), and the application's folders replace
  // those under modules (_header.html, _chart.html). The result is in file-name order, and
  // modules/other is another page's folder, so it adds nothing.
  PageTemplates t = AssemblePageTemplates(views_, kApp, "overview");
  // No layout file was written, so the default name comes back without that file having to exist.
  EXPECT_EQ(t.Layout, "modules/_layout.html");
  EXPECT_EQ(t.Includes, (std::vector<std::string>{"playground/" + std::string(kApp) + "/overview/_chart.html",
                                                  "playground/" + std::string(kApp) + "/shared/_header.html",
                                                  "modules/overview/_table.html"}));
}

TEST_F(Templates, ALayoutFileBecomesTheLayoutByPrecedence) {
  File("modules/shared/layout.html");
  File("modules/shared/_a.html");
  PageTemplates shared = AssemblePageTemplates(views_, kApp, "overview");
  EXPECT_EQ(shared.Layout, "modules/shared/layout.html");
  EXPECT_EQ(shared.Includes, (std::vector<std::string>{"modules/shared/_a.html"}));
  File("playground/" + std::string(kApp) + "/overview/layout.html");
  EXPECT_EQ(AssemblePageTemplates(views_, kApp, "overview").Layout,
            "playground/" + std::string(kApp) + "/overview/layout.html");
  // Another application keeps the shared one.
  EXPECT_EQ(AssemblePageTemplates(views_, "5a1b000000000000000000d4", "overview").Layout, "modules/shared/layout.html");
}

TEST_F(Templates, DotNamesFoldersAndDefaultNeverCount) {
  for (const char* folder : {"modules/shared", "modules/overview", "playground/5a1b000000000000000000c3/shared",
                             "playground/5a1b000000000000000000c3/overview"}) {
    File(std::string(folder) + "/.DS_Store");
    File(std::string(folder) + "/default.html");
    File(std::string(folder) + "/sub/_deep.html");
  }
  File("modules/overview/_page.html");
  PageTemplates t = AssemblePageTemplates(views_, kApp, "overview");
  EXPECT_EQ(t.Includes, (std::vector<std::string>{"modules/overview/_page.html"}));
}

TEST_F(Templates, APathThatIsNotOnePlainFolderOpensNoPageFolder) {
  File("modules/shared/_shared.html");
  // Lies directly in the views folder, where modules/.. would lead, so it would be listed if the
  // path ".." were opened.
  File("secret.html");
  File("modules/x/_x.html");
  for (const char* path : {"..", ".", "", "../..", "x/..", "overview/../.."}) {
    PageTemplates t = AssemblePageTemplates(views_, kApp, path);
    EXPECT_EQ(t.Includes, (std::vector<std::string>{"modules/shared/_shared.html"})) << "path '" << path << "'";
  }
  // The control case: the same tree with a plain folder name does add that page's entry.
  EXPECT_EQ(AssemblePageTemplates(views_, kApp, "x").Includes,
            (std::vector<std::string>{"modules/shared/_shared.html", "modules/x/_x.html"}));
}

TEST_F(Templates, MissingFoldersGiveTheModulesLayoutAlone) {
  PageTemplates t = AssemblePageTemplates(views_, kApp, "overview");
  EXPECT_EQ(t.Layout, "modules/_layout.html");
  EXPECT_TRUE(t.Includes.empty());
}

}  // namespace
}  // namespace duvev_router_test
