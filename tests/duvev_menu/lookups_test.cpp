// The application configuration and the reference lookups of the base controller, over the fixture's
// embedded store.
#include <gtest/gtest.h>

#include <algorithm>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/config.h"
#include "dalven/query.h"
#include "duvev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"

namespace duvev_menu_test {
namespace {

using duvev::controllers::BaseController;
using toolkit::M;
using toolkit::Value;

const std::string kConfApp = "6c6f6f6b7570000000000001";
const std::string kBareApp = "6c6f6f6b7570000000000002";  // a record without lists
// No application is saved under this id; it occurs only in the group names of users, which is
// enough for the member lookup.
const std::string kOtherApp = "6c6f6f6b7570000000000003";

duvev::ConfigGeneralModel Config(const std::string& id, const std::string& name, bool enable) {
  duvev::ConfigGeneralModel c;
  c.ID = id;
  c.Name = name;
  c.Enable = enable;
  return c;
}

// The store is seeded once for the suite, and the tests compare what the base controller's lookups
// return with that data. Expected orders and counts follow from the seed, so a change there has to
// be carried into the tests.
class LookupsTest : public duvev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite() {
    ServerTest::SetUpTestSuite();
    // Keeps the seeding to once per process even if the suite set-up runs again. The region rows
    // carry no id of their own, so another pass would add them a second time.
    static bool seeded = false;
    if (seeded) return;
    seeded = true;
    duvev::ApplicationModel a = duvev::NewApplication();
    ASSERT_TRUE(toolkit::ObjectId::FromHex(kConfApp, &a.ID));
    a.Name = "Lookups";
    // One entry is on and one off; both are expected in the result, so the lookup does not filter
    // on Enable.
    a.ConfigSummaryFields = {Config("CF4", "Status", true), Config("CF7", "Owner", false)};
    // CF2 is there twice to show which of two entries with one id wins.
    a.ConfigFilters = {Config("CF1", "Region filter", true), Config("CF2", "First", true), Config("CF2", "Second", false)};
    a.ConfigScorecard = {Config("CF39", "Switch", false), Config("CF40", "Other switch", true)};
    duvev::GeographyModel g = duvev::NewGeography();
    g.Country = "India";
    g.Region = "ASA";
    a.Geography = {g};
    duvev::InitiativeTagModel t;
    t.ID = "T1";
    t.Name = "Digital";
    a.InitiativeTags = {t};
    ASSERT_FALSE(base_->Ctx->Save(a));

    duvev::ApplicationModel bare = duvev::NewApplication();
    ASSERT_TRUE(toolkit::ObjectId::FromHex(kBareApp, &bare.ID));
    ASSERT_FALSE(base_->Ctx->Save(bare));

    // The first pair is written out in full to fix the element type for the others. The rows hold
    // a repeated major region, an empty one and a repeated country, and their order decides the
    // expected lists.
    for (auto [major, country] : {std::pair<const char*, const char*>{"ASA", "India"}, {"ASA", "China"},
                                  {"AME", "Kenya"}, {"", "Nowhere"}, {"AME", "Kenya"}}) {
      Insert(base_->AppTableNameNoKey(kConfApp, "Region"),
             M{{"Major_Region", major}, {"Region", "r"}, {"Country", country}, {"isdeleted", false}});
    }
    // Membership is carried by the group names alone, in the form "SS_APP_" + id + "_" + role.
    auto user = [](const std::string& login, const std::string& name, const std::vector<std::string>& groups) {
      toolkit::List g(groups.begin(), groups.end());
      InsertAcl("acl_users", M{{"_id", "ref-" + login}, {"id", "ref-" + login}, {"loginid", login},
                               {"fullname", name}, {"groups", Value(g)}});
    };
    user("lu1", "Lee One", {"SS_APP_" + kConfApp + "_USER"});
    // A member of two applications, expected in the reference of both.
    user("lu2", "Lee Two", {"SS_APP_" + kOtherApp + "_USER", "SS_APP_" + kConfApp + "_ADMIN"});
    user("lu3", "Lee Three", {"SS_APP_" + kOtherApp + "_READER"});
    user("lu4", "Not A Member", {"SS_APP_" + kConfApp});  // no role name after the id
  }
  static void Insert(const std::string& table, const M& doc) {
    auto q = app_->NewQuery()->From(table)->Insert();
    auto err = q->Exec(M{{"data", Value(doc)}});
    q->Close();
    ASSERT_FALSE(err) << err.Text();
  }
  static std::vector<std::string> Texts(const Value& v) {
    std::vector<std::string> out;
    // An item that is not text appears as its type name in angle brackets, so a wrong kind shows
    // up in the failed comparison.
    for (const auto& item : v.Items()) out.push_back(item.IsString() ? item.Str() : "<" + item.TypeName() + ">");
    return out;
  }
};

TEST_F(LookupsTest, ConfigurationOfAnApplication) {
  M cfg = base_->GetApplicationConfig(kConfApp);

  M labels = cfg.Get("Label").AsM();
  // Labels are given for the summary fields only, although filters and scorecard entries have
  // names too.
  EXPECT_EQ(labels.KeyList(), std::vector<std::string>{"SummaryField"});
  M summaryLabels = labels.Get("SummaryField").AsM();
  EXPECT_EQ(summaryLabels.Len(), 2u);
  EXPECT_EQ(summaryLabels.GetString("CF4"), "Status");
  EXPECT_EQ(summaryLabels.GetString("CF7"), "Owner");

  M summary = cfg.Get("SummaryField").AsM();
  ASSERT_EQ(summary.Len(), 2u);
  // Summary fields hold the whole model. As<> gives a null pointer for any other content, hence
  // the checks before the pointers are used.
  const auto* cf4 = summary.Get("CF4").As<duvev::ConfigGeneralModel>();
  const auto* cf7 = summary.Get("CF7").As<duvev::ConfigGeneralModel>();
  ASSERT_NE(cf4, nullptr);
  ASSERT_NE(cf7, nullptr);
  EXPECT_EQ(cf4->Name, "Status");
  EXPECT_TRUE(cf4->Enable);
  EXPECT_EQ(cf7->Name, "Owner");

  M scorecard = cfg.Get("Scorecard").AsM();
  const Value* cf39 = scorecard.Find("CF39");
  ASSERT_NE(cf39, nullptr);
  // The scorecard is different: it keeps just the Enable flag, as a plain bool under the id.
  EXPECT_EQ(cf39->Kind(), toolkit::Kind::Bool);
  EXPECT_FALSE(cf39->Bool());
  EXPECT_TRUE(scorecard.Find("CF40")->Bool());
  // An id that was not configured has no entry at all, which differs from CF39, present and false.
  EXPECT_EQ(scorecard.Find("CF41"), nullptr);

  // the later of two entries with one id stands
  M filter = cfg.Get("Filter").AsM();
  // Three filter entries with two distinct ids give two keys.
  EXPECT_EQ(filter.Len(), 2u);
  ASSERT_NE(filter.Get("CF2").As<duvev::ConfigGeneralModel>(), nullptr);
  EXPECT_EQ(filter.Get("CF2").As<duvev::ConfigGeneralModel>()->Name, "Second");

  // distinct major regions and countries in the order first met, empty texts counted
  EXPECT_EQ(Texts(cfg.Get("Region")), (std::vector<std::string>{"ASA", "AME", ""}));
  // Five rows give four countries: Kenya is stored twice and listed once.
  EXPECT_EQ(Texts(cfg.Get("Country")), (std::vector<std::string>{"India", "China", "Kenya", "Nowhere"}));

  std::string geography = toolkit::Jsonify(cfg.Get("Geography"));
  EXPECT_NE(geography.find("\"Country\":\"India\""), std::string::npos) << geography;
  std::string tags = toolkit::Jsonify(cfg.Get("Initiative_Tags"));
  EXPECT_NE(tags.find("\"Name\":\"Digital\""), std::string::npos) << tags;
  // the whole summary-field record in the JSON answer
  std::string json = toolkit::Jsonify(Value(cfg));
  EXPECT_NE(json.find(R"("CF4":{"_id":"CF4","Name":"Status",)"), std::string::npos) << json;
}

TEST_F(LookupsTest, UnknownOrMalformedIdsGiveTheEmptyShape) {
  // In turn: a well-formed id without a record, a text that is no id, an empty text, 24 hex digits
  // with one character too many, and the right length with letters outside hex.
  for (const std::string& id : {std::string("6c6f6f6b75700000000000ff"), std::string("not-an-id"), std::string(""),
                                std::string("6C6F6F6B7570000000000001x"), std::string("zz6f6f6b7570000000000001")}) {
    M cfg = base_->GetApplicationConfig(id);
    ASSERT_FALSE(cfg.IsNil()) << id;
    // The key order is compared too. Region and Country are empty maps in this shape, whereas an
    // application that exists but has no regions gives empty lists.
    EXPECT_EQ(cfg.KeyList(), (std::vector<std::string>{"Filter", "SummaryField", "Scorecard", "Label", "Geography",
                                                       "Region", "Country"}))
        << id;
    for (const auto& e : cfg.Entries()) {
      EXPECT_TRUE(e.value.IsMap()) << id << " " << e.key;
      EXPECT_EQ(e.value.AsM().Len(), 0u) << id << " " << e.key;
    }
    // The tags key is left out here but present for a stored application even without tags, so it
    // tells the two cases apart.
    EXPECT_FALSE(cfg.Has("Initiative_Tags")) << id;
  }
}

TEST_F(LookupsTest, AnApplicationWithoutListsOrRegions) {
  M cfg = base_->GetApplicationConfig(kBareApp);
  EXPECT_TRUE(cfg.Has("Initiative_Tags"));
  EXPECT_EQ(cfg.Get("SummaryField").AsM().Len(), 0u);
  EXPECT_EQ(cfg.Get("Label").AsM().Get("SummaryField").AsM().Len(), 0u);
  // The pointer is used without a check because the key is there for every stored application;
  // what is tested is that its value is a list.
  EXPECT_TRUE(cfg.Find("Region")->IsList());
  EXPECT_TRUE(cfg.Find("Region")->Items().empty());
  EXPECT_TRUE(cfg.Find("Country")->Items().empty());
}

TEST_F(LookupsTest, RegionListDropsEmptyMajorRegions) {
  std::string url = base_->EncodeURL(kConfApp, "/initiative/default");
  // Takes everything after "key="; the 4 is the length of that text.
  std::string key = url.substr(url.find("key=") + 4);
  // Makes sure the cut-out text is a working key, so that a wrong region list cannot come from a
  // bad key.
  ASSERT_EQ(base_->Open(key).first, kConfApp);
  auto [regions, err] = base_->GetRegionList(key);
  ASSERT_FALSE(err) << err.Text();
  // Sorted first, so the test does not depend on the order of the list.
  std::sort(regions.begin(), regions.end());
  // The row with the empty major region is dropped here, although the application configuration
  // keeps it.
  EXPECT_EQ(regions, (std::vector<std::string>{"AME", "ASA"}));

  // A text that does not open as a key gives an empty list and no error.
  auto [none, nerr] = base_->GetRegionList("not a key");
  EXPECT_FALSE(nerr) << nerr.Text();
  EXPECT_TRUE(none.empty());
}

TEST_F(LookupsTest, UserReferenceOfTheApplicationsMembers) {
  M refs = base_->GetUserReference(kConfApp);
  // lu1 counts through its USER group and lu2 through ADMIN, its second group. lu3 belongs only to
  // the other application, and the group of lu4 ends at the id.
  EXPECT_EQ(refs.Len(), 2u) << toolkit::Jsonify(Value(refs));
  EXPECT_EQ(refs.GetString("lu1"), "Lee One");
  EXPECT_EQ(refs.GetString("lu2"), "Lee Two");
  M other = base_->GetUserReference(kOtherApp);
  EXPECT_EQ(other.Len(), 2u);
  EXPECT_EQ(other.GetString("lu2"), "Lee Two");
  EXPECT_EQ(other.GetString("lu3"), "Lee Three");
  M empty = base_->GetUserReference("6c6f6f6b75700000000000ee");
  EXPECT_FALSE(empty.IsNil());
  EXPECT_EQ(empty.Len(), 0u);
  // pattern characters in the id are plain text
  EXPECT_EQ(base_->GetUserReference(".*").Len(), 0u);
}

TEST_F(LookupsTest, DataFromTheApplicationDatabase) {
  const std::string table = "lookups_rows";
  // Emptied first, so the count of four below holds whatever an earlier run left behind.
  auto clear = app_->NewQuery()->From(table)->Delete();
  ASSERT_FALSE(clear->Exec(M()));
  clear->Close();
  for (int i = 1; i <= 4; ++i) Insert(table, M{{"_id", "row" + std::to_string(i)}, {"n", i}, {"odd", i % 2 == 1}});

  // With no stages the whole table is returned.
  auto [all, err] = base_->GetDataFromDBTkm({}, table);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(all.size(), 4u);

  // The match keeps rows 1 and 3, and the descending sort on n puts row3 ahead of row1.
  auto [odd, oerr] = base_->GetDataFromDBTkm(
      {M{{"$match", Value(M{{"odd", true}})}}, M{{"$sort", Value(M{{"n", -1}})}}}, table);
  ASSERT_FALSE(oerr) << oerr.Text();
  ASSERT_EQ(odd.size(), 2u);
  EXPECT_EQ(odd[0].GetString("_id"), "row3");
  EXPECT_EQ(odd[1].GetString("_id"), "row1");

  // A stage the store does not know gives an error and no rows.
  auto [bad, berr] = base_->GetDataFromDBTkm({M{{"$nosuchstage", Value(M())}}}, table);
  EXPECT_TRUE(berr);
  EXPECT_TRUE(bad.empty());

  // Works on a copy, so the changed Host does not reach the base the other tests share.
  BaseController broken = *base_;
  broken.Host = "embedded:/dev/null/store";  // a store that cannot be opened
  auto [none, cerr] = broken.GetDataFromDBTkm({}, table);
  EXPECT_TRUE(cerr);
  EXPECT_TRUE(none.empty());
  // Here the failed store does give an error, unlike the unreadable key in the region list test.
  auto [noRegions, rerr] = broken.GetRegionList("");
  EXPECT_TRUE(rerr);
  EXPECT_TRUE(noRegions.empty());
  // This lookup returns no error value, so a failed store shows only as an empty map.
  EXPECT_EQ(broken.GetUserReference(kConfApp).Len(), 0u);
}

TEST(StringAfter, TheTextAfterTheLastSeparator) {
  struct Case {
    std::string value, separator, out;
  };
  // The last separator counts when there are several. The result is empty when the text ends with
  // the separator, when the separator is empty and when it does not occur; in that last case the
  // text itself is not returned.
  for (const Case& c : {Case{"a/b/c", "/", "c"}, Case{"a/b/", "/", ""}, Case{"a/b/c", "", ""}, Case{"a/b/c", "#", ""},
                        Case{"apps/duv-ev/assets/template", "/assets/", "template"},
                        Case{"x/assets/a/assets/b", "/assets/", "b"}, Case{"", "/", ""}, Case{"abc", "abc", ""}}) {
    EXPECT_EQ(BaseController::GetStringAfter(c.value, c.separator), c.out) << c.value << " | " << c.separator;
  }
}

}  // namespace
}  // namespace duvev_menu_test
