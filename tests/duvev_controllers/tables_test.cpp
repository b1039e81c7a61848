// The base controller's pure operations: paths, names, page keys and the answer envelope.
#include <gtest/gtest.h>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/helper/string_cipher.h"
#include "toolkit/json.h"

namespace duvev_controllers_test {
namespace {

using duvev::controllers::BaseController;

// Sets the three fields these tests rely on without any server or store. ModulesURL has to match
// the prefix that KeyOf strips, and the "#" of KeyChainLocker is also what shows up between name
// and id in CreateAppName.
BaseController Base() {
  BaseController b;
  b.APP_NAME = "duv-ev";
  b.ModulesURL = "/modules/default?key=";
  b.KeyChainLocker = "#";
  return b;
}

// The key part of a page link.
std::string KeyOf(const std::string& link) {
  // Must stay equal to ModulesURL in Base(), or each test that takes a key out of a link fails
  // here.
  const std::string start = "/modules/default?key=";
  // With position 0, rfind can match only at the very start, so this is a prefix test.
  EXPECT_EQ(link.rfind(start, 0), 0u) << link;
  return link.substr(start.size());
}

// Empty pieces inside the path go, while a leading or trailing slash survives: "///a///" becomes
// "/a/". A path of two slashes alone comes back as "//", so collapsing each run of slashes to one
// would not pass.
TEST(CleanUrl, DropsEmptyPiecesAndKeepsTheEnds) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/duv-ev//acluser/default", "/duv-ev/acluser/default"},
      {"/duv-ev//", "/duv-ev/"},
      {"a//b/", "a/b/"},
      {"", ""},
      {"/", "/"},
      {"//", "//"},
      {"a", "a"},
      {"///a///", "/a/"},
  };
  for (const auto& c : cases) EXPECT_EQ(BaseController::CleanUrl(c.in), c.out) << c.in;
}

// Without the "ss_" start a name is returned untouched, underscore included. With it, each piece
// gets a capital first letter and keeps its other capitals, and an empty piece adds nothing, so
// "ss_a__b" gives "AB".
TEST(ToCamelCase, RewritesOnlyNamesBeginningWithSs) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Region", "Region"},
      {"ss_functions", "Functions"},
      {"ss_product_assignment", "ProductAssignment"},
      {"ss_config_summary_field", "ConfigSummaryField"},
      {"ss_RiskSubtype", "RiskSubtype"},
      {"Initiative_STAGING", "Initiative_STAGING"},
      {"ss_a__b", "AB"},
      {"ss_", ""},
  };
  BaseController b = Base();
  for (const auto& c : cases) EXPECT_EQ(b.ToCamelCase(c.in), c.out) << c.in;
}

// Role ids are upper-cased as a whole, but the application id inside them keeps its case. Leaving
// the id out drops the "APP_" part too.
TEST(Names, RoleIdsAndApplicationRecords) {
  BaseController b = Base();
  EXPECT_EQ(b.CreateGroupName("admin", "5a1b"), "SS_APP_5a1b_ADMIN");
  EXPECT_EQ(b.CreateGroupName("Admin"), "SS_ADMIN");
  EXPECT_EQ(b.CreateGroupName("Region_Head", "5a1b"), "SS_APP_5a1b_REGION_HEAD");
  EXPECT_EQ(b.CreateAppName(), "duv-ev");
  EXPECT_EQ(b.CreateAppName("5a1b"), "duv-ev#5a1b");
}

TEST(PageKeys, OpenGivesBackTheApplicationAndThePath) {
  BaseController b = Base();
  const struct {
    const char* path;
    const char* opened;
  } cases[] = {
      {"initiative/list", "initiative/list"},
      {"", ""},
      {"scorecard#tab#2", "scorecard"},  // cut at the first "#"
  };
  for (const auto& c : cases) {
    std::string link = b.EncodeURL("5a1b000000000000000000a1", c.path);
    std::string key = KeyOf(link);
    // Nonce of 12 bytes, 24 characters of id plus "#", the path and a tag of 16 bytes, doubled by
    // the hexadecimal form. An empty path gives 106 characters. "scorecard#tab#2" gives 136, so
    // the whole path is sealed and its tail is dropped only on opening.
    EXPECT_EQ(key.size(), 2 * (12 + 25 + std::string(c.path).size() + 16)) << c.path;
    auto [id, path] = b.Open(key);
    EXPECT_EQ(id, "5a1b000000000000000000a1") << c.path;
    EXPECT_EQ(path, c.opened) << c.path;
  }
}

// Equal texts give different keys, so pages can be compared only by what Open returns, not by
// their key strings.
TEST(PageKeys, TwoKeysOfOneTextDifferAndOpenAlike) {
  BaseController b = Base();
  std::string k1 = KeyOf(b.EncodeURL("app1", "overview"));
  std::string k2 = KeyOf(b.EncodeURL("app1", "overview"));
  EXPECT_NE(k1, k2);
  EXPECT_EQ(b.Open(k1), b.Open(k2));
  EXPECT_EQ(b.Open(k1), std::make_pair(std::string("app1"), std::string("overview")));
}

TEST(PageKeys, KeysThatDoNotOpenGiveTwoEmptyTexts) {
  BaseController b = Base();
  std::string good = KeyOf(b.EncodeURL("app1", "overview"));
  std::string changed = good;
  // Character 30 lies in byte 15, past the 12 bytes of the nonce and so in the sealed text. The
  // swap always yields another valid hexadecimal digit, which leaves the tag check as the reason
  // for refusal.
  changed[30] = changed[30] == '0' ? '1' : '0';
  auto [noHash, err] = duvev::helper::Encode("app1-without-separator");
  ASSERT_FALSE(err);
  const std::string cases[] = {
      changed,
      good.substr(0, good.size() - 1),        // odd length
      "",                                     // empty
      std::string(54, 'a'),                   // 27 bytes once decoded: shorter than nonce and tag
      std::string(20, '0'),                   // shorter than the nonce
      "zz" + good.substr(2),                  // not hexadecimal
      noHash,                                 // opens, but holds no "#"
  };
  // Open reports failure through the empty pair alone, so a caller has to test for the empty id.
  for (const auto& key : cases) EXPECT_EQ(b.Open(key), std::make_pair(std::string(), std::string())) << key;
}

TEST(CollectionNames, ForKeysOfReadsAndWrites) {
  BaseController b = Base();
  std::string key = KeyOf(b.EncodeURL("5a1b", "initiative"));
  EXPECT_EQ(b.AppTableNameNoKey("5a1b", "ss_segment"), "tb_5a1b_Segment");
  EXPECT_EQ(b.SCTableNameNoKey(2020, "5a1b", "SummaryBusinessDriver"), "tb_5a1b_2020_SummaryBusinessDriver");
  EXPECT_EQ(b.AppTableName(key, "ss_segment"), "tb_5a1b_Segment");
  EXPECT_EQ(b.SCTableName(2020, key, "SummaryBusinessDriver"), "tb_5a1b_2020_SummaryBusinessDriver");

  // Reads keep the empty application id of a key that does not open.
  EXPECT_EQ(b.AppTableName("not-a-key", "Initiative"), "tb__Initiative");
  // The empty id leaves two underscores in a row, a name that belongs to no application.
  EXPECT_EQ(b.SCTableName(2020, "", "BusinessDriverL1"), "tb__2020_BusinessDriverL1");

  // Writes refuse it.
  auto [wname, werr] = b.AppTableNameForWrite("not-a-key", "Initiative");
  // The write variants return the error beside an empty name, so the error has to be checked
  // before the name is used.
  EXPECT_EQ(werr.Text(), "Invalid page key");
  EXPECT_EQ(wname, "");
  auto [sname, serr] = b.SCTableNameForWrite(2020, "", "SummaryBusinessDriver");
  EXPECT_EQ(serr.Text(), "Invalid page key");
  EXPECT_EQ(sname, "");
  auto [okName, okErr] = b.AppTableNameForWrite(key, "ss_product_assignment");
  EXPECT_FALSE(okErr);
  EXPECT_EQ(okName, "tb_5a1b_ProductAssignment");
  auto [okYear, okYearErr] = b.SCTableNameForWrite(2019, key, "BusinessDriverL1");
  EXPECT_FALSE(okYearErr);
  EXPECT_EQ(okYear, "tb_5a1b_2019_BusinessDriverL1");
}

TEST(ResultInfo, EnvelopesInTheirJsonForm) {
  BaseController b = Base();
  // Comparing the text also fixes the order of the fields and that absent data is written as null.
  EXPECT_EQ(toolkit::Jsonify(toolkit::Value(b.ErrorResultInfo("x"))),
            R"({"IsError":true,"Message":"x","Total":0,"Data":null})");
  // Total stays 0 even though Data is filled.
  EXPECT_EQ(toolkit::Jsonify(toolkit::Value(b.SetResultInfo(false, "", toolkit::Value(toolkit::M{{"a", 1}})))),
            R"({"IsError":false,"Message":"","Total":0,"Data":{"a":1}})");
}

}  // namespace
}  // namespace duvev_controllers_test
