/*
 * Checks how BaseController turns names into collection names, what controllers built on one base
 * hold and serve, and how the base opens its two databases. The naming and controller tests run
 * without a store. The connection tests build on StoreTest, whose SetUp makes an embedded store in
 * a fresh folder, so a document written through the fixture's connection can be looked for through
 * the connection under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/duv-ev/controllers/all_controllers.h"
#include "apps/duv-ev/controllers/base/base_controller.h"
#include "dalven/cursor.h"
#include "fixture.h"

namespace duvev_webext_test {
namespace {

using duvev::controllers::BaseController;

TEST(ToCamelCase, ConvertsOnlyNamesBeginningWithSs) {
  // "ss_a__b" loses its prefix, the rest splits into "a", "" and "b", and the empty piece adds
  // nothing, so "AB" comes out. The prefix must match in full and in lower case: "ss" and
  // "SS_segment" come back unchanged. The literals are broken after \xA0 because b is a hex digit
  // and would otherwise be read into the escape.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"ss_product_assignment", "ProductAssignment"},
      {"ss_config_summary_field", "ConfigSummaryField"},
      {"ss_RiskSubtype", "RiskSubtype"},
      {"ss_segment", "Segment"},
      {"ss_functions", "Functions"},
      {"Initiative_STAGING", "Initiative_STAGING"},
      {"Region", "Region"},
      {"ss_a__b", "AB"},
      {"ss_", ""},
      {"ss", "ss"},
      {"", ""},
      {"SS_segment", "SS_segment"},
      {"ss_two words", "Two Words"},
      {"ss_a-b.c", "A-B.C"},
      {"ss_x9y", "X9y"},
      {"ss_a\xC2\xA0" "b", "A\xC2\xA0" "B"},      // a non-ASCII blank separates
      {"ss_\xC3\xA9t\xC3\xA9_x", "\xC3\xA9t\xC3\xA9X"},  // other non-ASCII characters stay as they are
  };
  BaseController b;
  for (const auto& c : cases) EXPECT_EQ(b.ToCamelCase(c.in), c.out) << c.in;
}

TEST(CollectionNames, PerApplicationAndPerYear) {
  BaseController b;
  // The table name goes through the same conversion as above, so "ss_segment" ends as "Segment".
  // An empty application id or a year of 0 is not refused: the parts are joined as they are, which
  // gives "tb__Initiative" with two underscores.
  EXPECT_EQ(b.AppTableNameNoKey("5a1b", "ss_segment"), "tb_5a1b_Segment");
  EXPECT_EQ(b.AppTableNameNoKey("5a1b", "Initiative"), "tb_5a1b_Initiative");
  EXPECT_EQ(b.AppTableNameNoKey("", "Initiative"), "tb__Initiative");
  EXPECT_EQ(b.SCTableNameNoKey(2020, "5a1b", "SummaryBusinessDriver"), "tb_5a1b_2020_SummaryBusinessDriver");
  EXPECT_EQ(b.SCTableNameNoKey(0, "5a1b", "BusinessDriverL1"), "tb_5a1b_0_BusinessDriverL1");
}

// A controller with no routes of its own, as every controller starts.
class BareController : public duvev::controllers::AppController {
 public:
  using AppController::AppController;
  DUVEV_CONTROLLER_WITHOUT_OWN_HANDLERS(BareController)
};

TEST(Controllers, HoldTheOneSharedBase) {
  auto base = std::make_shared<BaseController>();
  duvev::controllers::DashboardController dashboard(base);
  duvev::controllers::MasterRegion masterRegion(base);
  // These compare pointers, not contents: both controllers must hold the very object passed to
  // them, so that a change to the base is seen by both.
  EXPECT_EQ(dashboard.Base, base);
  EXPECT_EQ(masterRegion.Base, base);
  EXPECT_STREQ(dashboard.TypeName(), "DashboardController");
  EXPECT_STREQ(masterRegion.TypeName(), "MasterRegion");
  // A controller without routes of its own serves those every controller shares.
  BareController provider(base);
  std::vector<std::string> names;
  for (const auto& h : provider.Handlers()) names.push_back(h.name);
  // The comparison is of ordered vectors, so it fixes the order of Handlers() as well as its
  // content. The names come in alphabetical order, which is why the shared "GetResult" stands
  // among the dashboard's own routes further down.
  EXPECT_EQ(names, (std::vector<std::string>{"AutoComplete", "GetResult"}));
  // One with routes of its own serves them beside the shared ones.
  names.clear();
  for (const auto& h : dashboard.Handlers()) names.push_back(h.name);
  EXPECT_EQ(names, (std::vector<std::string>{"AutoComplete", "CommentSave", "CommentSaveExcel", "Default", "ExportRealXLS", "ExportXLS",
                                             "GetCurtainChartData",
                                             "GetData", "GetFilters", "GetFiltersAsDefault", "GetListImage", "GetPanelData",
                                             "GetPanelDataJoinExcel",
                                             "GetResult", "ListFilters", "LogCommentGet", "LogCommentSave", "MoveUpdate",
                                             "RemoveFilters", "RemoveImage", "SaveAsPdf", "SaveFilters",
                                             "SummaryBusinessDriverSave", "UpdateImage", "UploadImage"}));
}

class BaseConnectionTest : public StoreTest {};

// What the connection reads back from the collection "probe".
std::vector<toolkit::M> Probe(const dalven::ConnectionPtr& conn) {
  std::vector<toolkit::M> rows;
  auto q = conn->NewQuery()->From("probe");
  auto [cur, err] = q->Cursor();
  // A failure is recorded with EXPECT because ASSERT cannot be used in a function that returns a
  // value. The null check below then lets the caller go on with an empty list.
  EXPECT_FALSE(err) << err.Text();
  if (cur) cur->Fetch(&rows, 0, true);
  return rows;
}

TEST_F(BaseConnectionTest, PrepareConnectionOpensTheApplicationAndTheAccessDatabases) {
  // The marker goes into kDatabase alone. One row through the application connection and none
  // through the access connection show that the two databases of one host are kept apart.
  Insert("probe", toolkit::Value(toolkit::M{{"_id", "in-app-db"}}));
  BaseController b;
  b.Host = host_;
  b.Database = kDatabase;
  b.AclDatabase = "duvevacl";
  b.UserName = "";

  auto [app, err] = b.PrepareConnection();
  ASSERT_FALSE(err) << err.Text();
  ASSERT_TRUE(app);
  EXPECT_EQ(app->Info()->Database, kDatabase);
  EXPECT_EQ(app->Info()->Settings.GetInt("timeout"), 10);
  ASSERT_EQ(Probe(app).size(), 1u);
  app->Close();

  auto [acl, aerr] = b.PrepareConnectionAcl();
  ASSERT_FALSE(aerr) << aerr.Text();
  ASSERT_TRUE(acl);
  EXPECT_EQ(acl->Info()->Database, "duvevacl");
  EXPECT_TRUE(Probe(acl).empty());
  acl->Close();
}

TEST_F(BaseConnectionTest, AConnectionThatCannotBeOpenedGivesTheErrorAndNoConnection) {
  // A regular file stands where the store needs a folder, so opening must fail without any network
  // or rights being involved.
  std::string notAFolder = folder_->Path() + "/file";
  WriteFile(notAFolder, "x");
  BaseController b;
  b.Host = "embedded:" + notAFolder;
  b.Database = "x";
  auto [conn, err] = b.PrepareConnection();
  EXPECT_TRUE(err);
  EXPECT_FALSE(conn);
  EXPECT_NE(err.Text().find("quenmar.dalven.dbc.mongo"), std::string::npos) << err.Text();
}

}  // namespace
}  // namespace duvev_webext_test
