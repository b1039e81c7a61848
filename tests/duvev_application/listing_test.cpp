// Listing, reading and removal of hosted applications over HTTP, and the editor pages' gate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "apps/duv-ev/models/application.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"

namespace duvev_application_test {
namespace {

using duvev::ApplicationModel;
using toolkit::M;
using toolkit::Value;

// Each test starts with an empty ss_application table and a session of vera, the administrator of
// these tests. The table is emptied before a test and not after it, so rows left by a test that
// stopped early do no harm.
class Listing : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    Clear(app_, "ss_application");
    admin_ = SignIn("vera");
  }
  // Stores the application through the model and not over HTTP, so the listing tests do not depend
  // on the save route. A given id replaces that of the new model, which the role tests need
  // because the accounts' roles refer to fixed ids. The hexadecimal id returned goes into request
  // bodies.
  std::string StoreApp(const std::string& name, const std::string& id = "") {
    ApplicationModel a = duvev::NewApplication();
    a.Name = name;
    if (!id.empty()) {
      EXPECT_TRUE(toolkit::ObjectId::FromHex(id, &a.ID));
    }
    // Save returns an error value that is true on failure, so false means stored.
    EXPECT_FALSE(base_->Ctx->Save(a));
    return a.ID.Hex();
  }
  static M Body(const Answer& a) { return a.json.AsM(); }

  Browser admin_;
};

TEST_F(Listing, NoApplicationGivesAnEmptyList) {
  for (const char* route : {"getdata", "getreference"}) {
    Answer a = PostJson(admin_, std::string("/duv-ev/application/") + route, "{}");
    ASSERT_TRUE(a.json.IsMap()) << route << " " << a.body;
    EXPECT_FALSE(Body(a).Get("IsError").Bool()) << route;
    // IsList is asked besides the length, so that a null Data would fail here.
    EXPECT_TRUE(Body(a).Get("Data").IsList()) << route << " " << a.body;
    EXPECT_EQ(Body(a).Get("Data").Len(), 0u) << route;
  }
}

TEST_F(Listing, ListAndReferenceOfStoredApplications) {
  std::string one = StoreApp("One");
  StoreApp("Two");
  Browser& user = admin_;
  Answer list = PostJson(user, "/duv-ev/application/getdata", "{}");
  // ASSERT, not EXPECT: item 0 is read next and must exist.
  ASSERT_EQ(Body(list).Get("Data").Len(), 2u) << list.body;
  M first = Body(list).Get("Data").Items()[0].AsM();
  EXPECT_EQ(first.GetString("Name"), "One");
  EXPECT_EQ(first.GetString("ID"), one);
  Answer ref = PostJson(user, "/duv-ev/application/getreference", "{}");
  ASSERT_EQ(Body(ref).Get("Data").Len(), 2u) << ref.body;
  M r = Body(ref).Get("Data").Items()[0].AsM();
  // The reference rows carry the names name and _id where getdata gives Name and ID. The length of
  // 2 below makes a further field fail the test.
  EXPECT_EQ(r.GetString("name"), "One");
  EXPECT_TRUE(r.Has("_id"));
  EXPECT_EQ(r.Len(), 2u) << ref.body;
}

TEST_F(Listing, ReadsCoverOnlyTheApplicationsOfTheSessionsRoles) {
  using duvev_controllers_test::kAppA;
  using duvev_controllers_test::kAppB;
  // The names are markers searched for in the raw body, so a leak outside Data, for instance in a
  // message, would be noticed too.
  StoreApp("Alpha marker", kAppA);
  StoreApp("Bravo marker", kAppB);
  // ann holds a role of A, dora administers A: neither reads B; the duv-ev administrator reads both.
  for (const char* who : {"ann", "dora"}) {
    Browser b = SignIn(who);
    for (const char* route : {"getdata", "getreference"}) {
      Answer a = PostJson(b, std::string("/duv-ev/application/") + route, "{}");
      ASSERT_EQ(Body(a).Get("Data").Len(), 1u) << who << " " << route << " " << a.body;
      EXPECT_NE(a.body.find("Alpha marker"), std::string::npos) << who << " " << route;
      EXPECT_EQ(a.body.find("Bravo marker"), std::string::npos) << who << " " << route;
    }
    // The two routes spell their parameter differently: id for getdatabyid, ID for getpagelist.
    const struct {
      const char* route;
      std::string body;
    } reads[] = {{"getdatabyid", R"({"id":")" + kAppB + R"("})"}, {"getpagelist", R"({"ID":")" + kAppB + R"("})"}};
    for (const auto& r : reads) {
      Answer a = PostJson(b, std::string("/duv-ev/application/") + r.route, r.body);
      EXPECT_EQ(Body(a).GetString("Status"), "NOK") << who << " " << r.route << " " << a.body;
      EXPECT_EQ(Body(a).GetString("Message"), "Access denied") << who << " " << r.route << " " << a.body;
      EXPECT_EQ(a.body.find("Bravo marker"), std::string::npos) << who << " " << r.route;
    }
    // The same route answers OK for the account's own application, so the refusals above come from
    // the application asked for and not from the route.
    Answer own = PostJson(b, "/duv-ev/application/getdatabyid", R"({"id":")" + kAppA + R"("})");
    EXPECT_EQ(Body(own).GetString("Status"), "OK") << who << " " << own.body;
  }
  Answer all = PostJson(admin_, "/duv-ev/application/getdata", "{}");
  EXPECT_EQ(Body(all).Get("Data").Len(), 2u) << all.body;
  Answer other = PostJson(admin_, "/duv-ev/application/getdatabyid", R"({"id":")" + kAppB + R"("})");
  EXPECT_EQ(Body(other).GetString("Status"), "OK") << other.body;
}

// The editor reads the application's region rows to show and keep them: an administrator's read.
TEST_F(Listing, TheStoredRegionsOfAnApplication) {
  const std::string id = StoreApp("With regions");
  // The table name holds the application's id, so each application has a region table of its own.
  // SetUp empties ss_application alone, which is why this table is cleared here.
  const std::string table = "tb_" + id + "_Region";
  Clear(app_, table);
  Insert(app_, table, M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", "AME"}, {"Region", "North"},
                        {"Country", "Canada"}, {"CountryCode", "CA"}, {"IsDeleted", false}});
  Answer a = PostJson(admin_, "/duv-ev/application/getregions", R"({"id":")" + id + R"("})");
  ASSERT_EQ(Body(a).GetString("Status"), "OK") << a.body;
  ASSERT_EQ(Body(a).Get("Data").Len(), 1u) << a.body;
  const M row = Body(a).Get("Data").Items()[0].AsM();
  EXPECT_EQ(row.GetString("Major_Region"), "AME");
  EXPECT_EQ(row.GetString("Country"), "Canada");
  // The row is stored under _id but answered under Id, as text of 24 hexadecimal digits.
  EXPECT_EQ(row.GetString("Id").size(), 24u) << a.body;

  Browser ann = SignIn("ann");
  Answer refused = PostJson(ann, "/duv-ev/application/getregions", R"({"id":")" + id + R"("})");
  EXPECT_EQ(Body(refused).GetString("Status"), "NOK") << refused.body;
  // The refusal must not carry the stored data in another part of the body either.
  EXPECT_EQ(refused.body.find("Canada"), std::string::npos);
  EXPECT_EQ(Body(PostJson(admin_, "/duv-ev/application/getregions", "{}")).GetString("Message"),
            "Parameter ID is not defined.");
  Clear(app_, table);
}

TEST_F(Listing, ReadingSortsTheSummaryFieldsByteWise) {
  ApplicationModel a = duvev::NewApplication();
  a.Name = "Sorted";
  // Stored out of order on purpose, so that the expected order can't come from the order of
  // storing.
  for (const char* id : {"CF2", "CF10", "CF1"}) {
    duvev::ConfigGeneralModel f;
    f.ID = id;
    a.ConfigSummaryFields.push_back(f);
  }
  ASSERT_FALSE(base_->Ctx->Save(a));
  Answer r = PostJson(admin_, "/duv-ev/application/getdatabyid", R"({"id":")" + a.ID.Hex() + R"("})");
  ASSERT_EQ(Body(r).GetString("Status"), "OK") << r.body;
  Value fields = Body(r).Get("Data").AsM().Get("ConfigSummaryFields");
  ASSERT_EQ(fields.Len(), 3u);
  std::vector<std::string> ids;
  for (const auto& f : fields.Items()) ids.push_back(f.AsM().GetString("_id"));
  // Byte order compares character by character: CF10 comes before CF2 because '1' is less than
  // '2'. An order by number would give CF1, CF2, CF10.
  EXPECT_EQ(ids, (std::vector<std::string>{"CF1", "CF10", "CF2"}));

  // A well-formed id that is not stored must give NOK. For a malformed one the check is looser:
  // the answer may be something other than a JSON object, as long as it is not one with the status
  // OK.
  Answer unknown = PostJson(admin_, "/duv-ev/application/getdatabyid",
                            R"({"id":")" + toolkit::ObjectId::New().Hex() + R"("})");
  EXPECT_EQ(Body(unknown).GetString("Status"), "NOK");
  Answer bad = PostJson(admin_, "/duv-ev/application/getdatabyid", R"({"id":"not-an-id"})");
  EXPECT_FALSE(bad.json.IsMap() && Body(bad).GetString("Status") == "OK") << bad.body;
}

// The texts are compared whole and differ in the final full stop, which the read has and the
// removal has not.
TEST_F(Listing, MissingIdTexts) {
  Answer read = PostJson(admin_, "/duv-ev/application/getdatabyid", "{}");
  EXPECT_EQ(Body(read).GetString("Message"), "Parameter ID is not defined.");
  Answer del = PostJson(admin_, "/duv-ev/application/delete", "{}");
  EXPECT_EQ(Body(del).GetString("Message"), "Parameter ID is not defined");
}

TEST_F(Listing, DeleteEmptiesTheCollectionsOfTheCurrentYearOnly) {
  ApplicationModel a = duvev::NewApplication();
  // The period reaches to both sides of 2019, the year the clock is set to below, so the
  // neighbouring years are within the application's period and still have to be kept.
  a.PeriodFrom = 2016;
  a.PeriodTo = 2020;
  ASSERT_FALSE(base_->Ctx->Save(a));
  const std::string id = a.ID.Hex();
  std::vector<std::string> emptied = {base_->AppTableNameNoKey(id, "MasterLifeCycle"),
                                      base_->SCTableNameNoKey(2019, id, "BusinessDriverL1"),
                                      base_->SCTableNameNoKey(2019, id, "SummaryBusinessDriver"),
                                      base_->AppTableNameNoKey(id, "Region"),
                                      base_->AppTableNameNoKey(id, "InitiativeTags"),
                                      base_->AppTableNameNoKey(id, "ConfigFilter"),
                                      base_->AppTableNameNoKey(id, "ss_config_summary_field")};
  // The yearly tables of 2018 and 2020 and a table without a year that the removal leaves alone.
  std::vector<std::string> kept = {base_->SCTableNameNoKey(2018, id, "BusinessDriverL1"),
                                   base_->SCTableNameNoKey(2020, id, "SummaryBusinessDriver"),
                                   base_->AppTableNameNoKey(id, "Initiative")};
  // One row per table makes the later counts plain: 1 means untouched, 0 means emptied.
  for (const auto& t : emptied) Insert(app_, t, M{{"_id", "row"}});
  for (const auto& t : kept) Insert(app_, t, M{{"_id", "row"}});

  // The refused removal runs first, while the rows are still there, to show that it changes
  // nothing.
  Browser user = SignIn("ann");
  Answer refused = PostJson(user, "/duv-ev/application/delete", R"({"id":")" + id + R"("})");
  EXPECT_EQ(Body(refused).GetString("Status"), "NOK");
  EXPECT_EQ(Rows(app_, "ss_application").size(), 1u);
  for (const auto& t : emptied) EXPECT_EQ(Rows(app_, t).size(), 1u) << t;

  // Fixes the current year at 2019; with the real clock the emptied tables would depend on the day
  // of the run. It has to be set before the request, and TearDown resets it.
  duvev::controllers::ApplicationController::SetClock([] { return toolkit::Time::Date(2019, 6, 1, 12); });
  Answer r = PostJson(admin_, "/duv-ev/application/delete", R"({"id":")" + id + R"("})");
  EXPECT_EQ(Body(r).GetString("Status"), "OK") << r.body;
  // The envelope's Duration is the handler's own time from the making of its answer: never negative,
  // never the span from the year 1 (which overflowed into a garbage number).
  EXPECT_GE(Body(r).GetInt("Duration"), 0) << r.body;
  // The bound is 3,600,000,000,000, which does not fit a 32-bit int, hence the int64_t factor.
  EXPECT_LT(Body(r).GetInt("Duration"), int64_t{3600} * 1000000000) << r.body;
  EXPECT_TRUE(Rows(app_, "ss_application").empty());
  for (const auto& t : emptied) EXPECT_TRUE(Rows(app_, t).empty()) << t;
  for (const auto& t : kept) EXPECT_EQ(Rows(app_, t).size(), 1u) << t;

  // Removing an id that is not stored counts as done and is no error.
  Answer unknown = PostJson(admin_, "/duv-ev/application/delete", R"({"id":")" + toolkit::ObjectId::New().Hex() + R"("})");
  EXPECT_EQ(Body(unknown).GetString("Status"), "OK");
}

TEST_F(Listing, EditorPagesSendOtherUsersToTheRegistry) {
  Browser user = SignIn("ann");
  for (const char* route : {"default", "defaultbeta"}) {
    Answer a = Call(user, "GET", std::string("/duv-ev/application/") + route, "");
    EXPECT_EQ(a.status, 307) << route;
    // The redirect itself is checked, its status and target, and not the page it leads to.
    EXPECT_EQ(a.location, "/duv-ev/modules/default") << route;
  }
  // The gate covers the pages: the same user still gets the prototype, with its limits and an id
  // of 24 digits already filled in.
  Answer proto = PostJson(user, "/duv-ev/application/getprototype", "{}");
  M data = Body(proto).Get("Data").AsM();
  EXPECT_EQ(data.GetInt("ProjectNameMaxLength"), 30);
  EXPECT_EQ(data.GetInt("InitiativeTagMaxLimit"), 5);
  EXPECT_EQ(data.GetString("ID").size(), 24u);
}

}  // namespace
}  // namespace duvev_application_test
