// Save of the application editor over HTTP: identity and stamps, the set-up it runs, and the logo.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "apps/duv-ev/controllers/applications/app_store_indexes.h"
#include "apps/shared/store_indexes.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/modules.h"
#include "dalven/filter.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"

namespace duvev_application_test {
namespace {

using duvev::ApplicationModel;
using toolkit::M;
using toolkit::Value;

// Builds the request body of a save as JSON text. The model goes through JsonString, but mode, id
// and oldLogo are pasted between quotes without escaping, so callers must pass text free of quotes
// and backslashes; "../x" is fine.
std::string SaveBody(const ApplicationModel& app, const std::string& mode, const std::string& id,
                     const std::string& oldLogo = "") {
  return R"({"Data":)" + toolkit::JsonString(Value(app)) + R"(,"ID":")" + id + R"(","Mode":")" + mode +
         R"(","OldLogo":")" + oldLogo + R"("})";
}

// Saves go over HTTP as the administrator, and results are read back straight from the two
// databases, so a test checks what was stored and not just what was answered.
class Save : public AppTest {
 protected:
  // The base class's set-up has to run first: the steps after it already use app_, base_ and the
  // sign-in.
  void SetUp() override {
    AppTest::SetUp();
    // Emptying the collection leaves the module below as the sole one. The tests rely on it when
    // they expect one stored module, one page and an access item ending in _OVERVIEW.
    Clear(app_, "ss_modules");
    duvev::ModulesModel overview;
    overview.ID = "M001";
    overview.Name = "Overview";
    overview.Param_Name = "overview";
    overview.Type = "primary";
    overview.Path = "overview";
    // Store calls return an error that is true on failure, so ASSERT_FALSE means the write went
    // through.
    ASSERT_FALSE(base_->Ctx->Save(overview));
    admin_ = SignIn("vera");
  }

  // The smallest definition the tests need: a single year (2020 to 2020) and one enabled country.
  // It sets no modules itself; the expanded list is expected from the save.
  ApplicationModel Definition(const std::string& name) {
    ApplicationModel a = duvev::NewApplication();
    a.Name = name;
    a.PeriodFrom = 2020;
    a.PeriodTo = 2020;
    duvev::GeographyModel g = duvev::NewGeography();
    g.Country = "Kenya";
    g.Enable = true;
    a.Geography = {g};
    return a;
  }
  // Saves and gives the answered id ("" on failure).
  std::string SaveApp(const ApplicationModel& a, const std::string& mode, const std::string& id = "",
                      Answer* out = nullptr) {
    Answer r = PostJson(admin_, "/duv-ev/application/save", SaveBody(a, mode, id));
    // The answer is handed out before the error check, so a test can look at the message of a
    // refused save too.
    if (out) *out = r;
    if (r.json.AsM().Get("IsError").Bool()) return "";
    // The id of the saved application is answered under Data.Username, whatever that key suggests.
    return r.json.AsM().Get("Data").AsM().GetString("Username");
  }
  // Reads the application by its ObjectId. False covers both an id that is no valid hex text and a
  // failed read; GetById returns an error, hence the negation.
  bool Stored(const std::string& id, ApplicationModel* out) {
    toolkit::ObjectId oid;
    if (!toolkit::ObjectId::FromHex(id, &oid)) return false;
    return !base_->Ctx->GetById(*out, Value(oid));
  }

  // Carries vera's session; the user name stamps expected by the tests come from this sign-in.
  Browser admin_;
};

TEST_F(Save, CreateMakesANewApplicationEachTimeWithItsSetUp) {
  ApplicationModel def = Definition("Growth");
  const std::string sentID = def.ID.Hex();
  Answer r;
  std::string first = SaveApp(def, "create", sentID, &r);
  // An ObjectId in hex has 24 digits, while a failed save gives "", so the length check also stops
  // the test on a refused save and prints its answer.
  ASSERT_EQ(first.size(), 24u) << r.body;
  EXPECT_NE(first, sentID);
  // The same body sent again must give a second application: in create mode the id in the body is
  // not taken over.
  std::string second = SaveApp(def, "create", sentID);
  ASSERT_EQ(second.size(), 24u);
  EXPECT_NE(first, second);

  ApplicationModel stored;
  ASSERT_TRUE(Stored(first, &stored));
  EXPECT_EQ(stored.Name, "Growth");
  EXPECT_EQ(stored.Created_By, "vera");
  EXPECT_FALSE(stored.Created_Date.IsZero());
  ASSERT_EQ(stored.Modules.size(), 1u) << "the expanded module list is stored";
  EXPECT_FALSE(stored.Geography[0].ID.IsZero());

  bool registered = false;
  // Registrations live in the access database under the key "duv-ev#" plus the application's id.
  for (const auto& row : Rows(acl_, "applications"))
    if (row.GetString("_id") == "duv-ev#" + first) {
      registered = true;
      EXPECT_EQ(row.GetString("Name"), "Growth");
      EXPECT_EQ(row.GetString("LandingURL"), "/dashboard/default");
    }
  EXPECT_TRUE(registered);
  duvev::PageModel pages;
  // The page list is keyed by the id as hex text, unlike the application record, which is looked
  // up by ObjectId.
  ASSERT_FALSE(base_->Ctx->GetById(pages, Value(first)));
  EXPECT_EQ(pages.PageList.size(), 1u);
  bool item = false;
  // The result is gathered with |= over all rows, so a later row that doesn't match can't undo an
  // earlier hit.
  for (const auto& row : Rows(acl_, "acl_access")) item |= row.GetString("_id") == "SS_APP_" + first + "_OVERVIEW";
  EXPECT_TRUE(item);
  // One country in the definition gives one row in the application's own Region table.
  EXPECT_EQ(Rows(app_, base_->AppTableNameNoKey(first, "Region")).size(), 1u);
}

TEST_F(Save, UpdateKeepsTheIdAndTheCreatedStamps) {
  std::string id = SaveApp(Definition("Before"), "create");
  ASSERT_FALSE(id.empty());
  ApplicationModel stored;
  ASSERT_TRUE(Stored(id, &stored));
  stored.Name = "After";
  // The created stamps are changed in the sent record to values the first save never stored.
  // Reading them back shows that an update takes them from the body and doesn't stamp them anew.
  stored.Created_By = "someone else";
  const toolkit::Time created = toolkit::Time::Date(2021, 3, 4, 5, 6, 7);
  stored.Created_Date = created;
  // A fixed clock makes the update stamp comparable to the second; it must be in place before the
  // request is sent.
  duvev::controllers::ApplicationController::SetClock([] { return toolkit::Time::Date(2024, 1, 2, 3, 4, 5); });
  Answer r;
  // An empty mode together with an id acts as an update: the same id comes back.
  EXPECT_EQ(SaveApp(stored, "", id, &r), id) << r.body;
  ApplicationModel again;
  ASSERT_TRUE(Stored(id, &again));
  EXPECT_EQ(again.Name, "After");
  EXPECT_EQ(again.Created_By, "someone else");
  EXPECT_TRUE(again.Created_Date.Equal(created));
  EXPECT_EQ(again.Updated_By, "vera");
  EXPECT_TRUE(again.Updated_Date.Equal(toolkit::Time::Date(2024, 1, 2, 3, 4, 5)));
}

TEST_F(Save, FailingPageListStepLeavesNothingOfThisSave) {
  // The hook sees the collection name of a write and refuses it by returning an error with text;
  // an empty Error lets the write pass. Here just the page list is refused.
  duvev::controllers::ApplicationController::SetWriteFault([](const std::string& collection, const Value&) {
    return collection == "ss_pages" ? toolkit::Error("page list refused") : toolkit::Error();
  });
  // Both counts are taken before the save, so rows that were there already don't matter.
  const size_t apps = Rows(app_, "ss_application").size();
  const size_t registrations = Rows(acl_, "applications").size();
  Answer r;
  EXPECT_EQ(SaveApp(Definition("Broken"), "create", "", &r), "");
  EXPECT_EQ(r.json.AsM().GetString("Message"), "page list refused");
  EXPECT_EQ(Rows(app_, "ss_application").size(), apps);
  EXPECT_EQ(Rows(acl_, "applications").size(), registrations);
}

// A step that fails part-way through an update leaves what the earlier save made: the registration,
// the base collections and the record keep their previous content. A failed store of the record itself
// is answered too.
TEST_F(Save, FailingStepOfAnUpdateLeavesThePreviousApplication) {
  std::string id = SaveApp(Definition("Before"), "create");
  ASSERT_FALSE(id.empty());
  ApplicationModel stored;
  ASSERT_TRUE(Stored(id, &stored));
  const std::string regionTable = base_->AppTableNameNoKey(id, "Region");
  auto registrationName = [&]() {
    for (const auto& row : Rows(acl_, "applications"))
      if (row.GetString("_id") == "duv-ev#" + id) return row.GetString("Name");
    // A text no test uses as a name, so a lost registration shows up as a mismatch and not as an
    // empty name.
    return std::string("(none)");
  };
  auto countries = [&]() {
    std::vector<std::string> out;
    for (const auto& row : Rows(app_, regionTable)) out.push_back(row.GetString("Country"));
    return out;
  };
  ASSERT_EQ(countries(), std::vector<std::string>{"Kenya"});

  // Starting from the stored record keeps its id; name and country both change, so each place that
  // is written can be told apart as old or new.
  ApplicationModel next = stored;
  next.Name = "After";
  duvev::GeographyModel chad = duvev::NewGeography();
  chad.Country = "Chad";
  chad.Enable = true;
  next.Geography = {chad};

  // The flag follows the order of the steps: page list and registration come before the record.
  // When ss_application is refused, the registration has already run, so the checks on its name
  // and on the countries are skipped for that case.
  const struct {
    const char* collection;
    bool registered;  // the registration step ran before the failure
  } cases[] = {{"ss_pages", false}, {"applications", false}, {"ss_application", true}};
  for (const auto& c : cases) {
    const std::string failing = c.collection;
    // The name is captured by value because the hook stays installed after this turn of the loop,
    // when the local string is gone.
    duvev::controllers::ApplicationController::SetWriteFault([failing](const std::string& collection, const Value&) {
      return collection == failing ? toolkit::Error(failing + " refused") : toolkit::Error();
    });
    Answer r;
    EXPECT_EQ(SaveApp(next, "update", id, &r), "") << failing;
    EXPECT_TRUE(r.json.AsM().Get("IsError").Bool()) << failing << " " << r.body;
    EXPECT_EQ(r.json.AsM().GetString("Message"), failing + " refused") << failing;
    ApplicationModel now;
    ASSERT_TRUE(Stored(id, &now));
    // Holds in all three cases, since the record itself is stored after the other two steps.
    EXPECT_EQ(now.Name, "Before") << failing;
    if (!c.registered) {
      EXPECT_EQ(registrationName(), "Before") << failing;
      EXPECT_EQ(countries(), std::vector<std::string>{"Kenya"}) << failing;
    }
  }
  // With the hook removed, the very same update goes through, which shows that the refusals came
  // from the hook and not from the data.
  duvev::controllers::ApplicationController::SetWriteFault(nullptr);
  EXPECT_EQ(SaveApp(next, "update", id), id);
  EXPECT_EQ(registrationName(), "After");
  EXPECT_EQ(countries(), std::vector<std::string>{"Chad"});
}

TEST_F(Save, OnlyAnAdministratorSaves) {
  // A signed-in user without administrator rights, so the refusal is about the role and not about
  // a missing session.
  Browser user = SignIn("ann");
  const size_t apps = Rows(app_, "ss_application").size();
  Answer r = PostJson(user, "/duv-ev/application/save", SaveBody(Definition("Nope"), "create", ""));
  EXPECT_TRUE(r.json.AsM().Get("IsError").Bool()) << r.body;
  EXPECT_EQ(Rows(app_, "ss_application").size(), apps);
  Answer bad = PostJson(admin_, "/duv-ev/application/save", "{not json");
  EXPECT_TRUE(bad.json.AsM().Get("IsError").Bool()) << bad.body;
  // An update whose id is not 24 hexadecimal digits ends with an empty answer and stores nothing.
  const size_t registrations = Rows(acl_, "applications").size();
  Answer badID = PostJson(admin_, "/duv-ev/application/save", SaveBody(Definition("Bad id"), "update", "../x"));
  EXPECT_FALSE(badID.json.IsMap()) << badID.body;
  EXPECT_EQ(Rows(app_, "ss_application").size(), apps);
  EXPECT_EQ(Rows(acl_, "applications").size(), registrations);
}

TEST_F(Save, ADefinitionsListsAreCheckedWholeBeforeAnySetUpStep) {
  const size_t apps = Rows(app_, "ss_application").size();
  const size_t registrations = Rows(acl_, "applications").size();
  ApplicationModel a = Definition("Checked");
  duvev::GeographyModel g = a.Geography.front();
  ApplicationModel manyCountries = a;
  // The definition already holds one country, so 1000 more make 1001, one above the limit.
  for (int i = 0; i < 1000; ++i) manyCountries.Geography.push_back(g);
  // Turns the model into a loose map and swaps one list for raw JSON. That allows items the typed
  // model could not hold, such as a country without its "Country" field or a number among texts.
  auto withData = [&](const std::string& key, const std::string& list) {
    M data = toolkit::ParseJson(toolkit::JsonString(Value(a))).first.AsM();
    data.Set(key, toolkit::ParseJson(list).first);
    return R"({"Data":)" + toolkit::JsonString(Value(data)) + R"(,"ID":"","Mode":"create"})";
  };
  // Item numbers in the messages count from 1: in the Kenya list the second entry lacks the field,
  // so the message says "Item 2".
  const std::pair<std::string, std::string> cases[] = {
      {SaveBody(manyCountries, "create", ""), "The list \"Geography\" holds more than 1000 items"},
      {withData("Geography", R"([{"Country":"Kenya"},{"Enable":true}])"),
       "Item 2 of \"Geography\": the field \"Country\" is missing"},
      {withData("Modules", R"([{"_id":"M001"},{"Name":"Overview"}])"), "Item 2 of \"Modules\": the field \"_id\" is missing"},
      {withData("LifeCycle", R"(["LC1"])"), "Item 1 of \"LifeCycle\": it is no object"},
      {withData("AdditionalTabs", R"(["tab",3])"), "Item 2 of \"AdditionalTabs\": it is no text"},
      {R"({"Data":[],"Mode":"create"})", "The field \"Data\" must be an object"},
  };
  for (const auto& [body, message] : cases) {
    Answer r = PostJson(admin_, "/duv-ev/application/save", body);
    ASSERT_TRUE(r.json.IsMap()) << r.body.substr(0, 300);
    EXPECT_TRUE(r.json.AsM().Get("IsError").Bool()) << r.body.substr(0, 300);
    EXPECT_EQ(r.json.AsM().GetString("Message"), message);
  }
  // Counted once after all cases: had any of them reached a set-up step that adds rows here, the
  // numbers would differ.
  EXPECT_EQ(Rows(app_, "ss_application").size(), apps);
  EXPECT_EQ(Rows(acl_, "applications").size(), registrations);
}

// ---- logos ----

class Logo : public Save {
 protected:
  // Puts a PNG into the upload folder's tmp directory and returns its path relative to the upload
  // folder, the form the Logo field takes. The bytes are PNG even for a .jpg name; just the
  // extension matters to the tests.
  std::string Fresh(const std::string& name) {
    const std::string file = "0123456789abcdefghijklmnopqrstuv-AppLogo-" + name;
    WriteFile(UploadDir() + "/tmp/" + file, Png());
    return "tmp/" + file;
  }
};

TEST_F(Logo, UploadedLogoIsMovedUnderTheApplicationsNameAndKept) {
  ApplicationModel def = Definition("Logo");
  def.Logo = Fresh("a.png");
  std::string id = SaveApp(def, "create");
  ASSERT_FALSE(id.empty());
  // The final name is the application's id, "_LOGO" and the extension of the upload.
  const std::string moved = id + "_LOGO.png";
  EXPECT_TRUE(Exists(UploadDir() + "/" + moved));
  EXPECT_FALSE(Exists(UploadDir() + "/" + def.Logo));
  ApplicationModel stored;
  ASSERT_TRUE(Stored(id, &stored));
  EXPECT_EQ(stored.Logo, moved);

  struct stat before {};
  ::stat((UploadDir() + "/" + moved).c_str(), &before);
  Answer r;
  EXPECT_EQ(SaveApp(stored, "update", id, &r), id) << r.body;
  struct stat after {};
  ASSERT_EQ(::stat((UploadDir() + "/" + moved).c_str(), &after), 0);
  // The same inode means that saving with the logo already in place left the file alone and did
  // not write a fresh copy.
  EXPECT_EQ(before.st_ino, after.st_ino);
  ASSERT_TRUE(Stored(id, &stored));
  EXPECT_EQ(stored.Logo, moved);

  // A new upload replaces the stored logo file.
  stored.Logo = Fresh("b.jpg");
  // The new extension gives another file name, so the old .png is not overwritten by the move and
  // has to be removed separately.
  EXPECT_EQ(SaveApp(stored, "update", id), id);
  EXPECT_FALSE(Exists(UploadDir() + "/" + moved));
  EXPECT_TRUE(Exists(UploadDir() + "/" + id + "_LOGO.jpg"));
}

TEST_F(Logo, EmptyLogoRemovesTheStoredFile) {
  ApplicationModel def = Definition("Logo");
  def.Logo = Fresh("c.png");
  std::string id = SaveApp(def, "create");
  ApplicationModel stored;
  ASSERT_TRUE(Stored(id, &stored));
  stored.Logo = "";
  EXPECT_EQ(SaveApp(stored, "update", id), id);
  EXPECT_FALSE(Exists(UploadDir() + "/" + id + "_LOGO.png"));
  ASSERT_TRUE(Stored(id, &stored));
  EXPECT_EQ(stored.Logo, "");
}

TEST_F(Logo, NamesFromTheBodyNeverMoveOrRemoveOtherFiles) {
  ApplicationModel def = Definition("Logo");
  def.Logo = Fresh("d.png");
  std::string id = SaveApp(def, "create");
  ApplicationModel stored;
  ASSERT_TRUE(Stored(id, &stored));
  const std::string kept = UploadDir() + "/" + id + "_LOGO.png";

  // A missing file is stored as sent and removes nothing.
  stored.Logo = "tmp/missing.png";
  // The save succeeds although no such file exists; from here on the record names the missing path
  // while the earlier logo file stays on disk.
  EXPECT_EQ(SaveApp(stored, "update", id), id);
  EXPECT_TRUE(Exists(kept));
  ApplicationModel now;
  ASSERT_TRUE(Stored(id, &now));
  EXPECT_EQ(now.Logo, "tmp/missing.png");

  // A name leading outside the temporary folder that names a file is refused; nothing moves.
  const std::string outside = UploadDir() + "/../keep/x.png";
  WriteFile(outside, Png());
  // The refusal comes before the set-up: the registration keeps its name.
  now.Name = "Renamed by a refused save";
  // Both spellings lead to the same existing file: the second starts inside tmp but climbs two
  // levels, so a check on the prefix alone would let it through.
  for (const std::string& logo : {std::string("../keep/x.png"), std::string("tmp/../../keep/x.png")}) {
    now.Logo = logo;
    Answer r;
    EXPECT_EQ(SaveApp(now, "update", id, &r), "") << logo;
    EXPECT_TRUE(r.json.AsM().Get("IsError").Bool()) << logo;
    EXPECT_TRUE(Exists(outside)) << logo;
  }
  for (const auto& row : Rows(acl_, "applications")) {
    if (row.GetString("_id") == "duv-ev#" + id) {
      EXPECT_EQ(row.GetString("Name"), "Logo");
    }
  }
  ApplicationModel after;
  ASSERT_TRUE(Stored(id, &after));
  EXPECT_EQ(after.Logo, "tmp/missing.png");

  // OldLogo of the body is not used: the stored logo is what counts.
  WriteFile(UploadDir() + "/victim.png", Png());
  after.Logo = "tmp/missing.png";
  // OldLogo names a real file in both requests. The first keeps the logo as stored; the second
  // empties it, which is the case that removes a file, and victim.png must survive both.
  Answer r = PostJson(admin_, "/duv-ev/application/save", SaveBody(after, "update", id, "victim.png"));
  EXPECT_FALSE(r.json.AsM().Get("IsError").Bool()) << r.body;
  after.Logo = "";
  r = PostJson(admin_, "/duv-ev/application/save", SaveBody(after, "update", id, "victim.png"));
  EXPECT_FALSE(r.json.AsM().Get("IsError").Bool()) << r.body;
  EXPECT_TRUE(Exists(UploadDir() + "/victim.png"));
}

}  // namespace
}  // namespace duvev_application_test

namespace duvev_application_test {
namespace {

TEST_F(Logo, DeleteLogoRemovesOnlyFilesInsideTheUploadFolder) {
  duvev::controllers::ApplicationController ctl(base_);
  const std::string outside = UploadDir() + "/../keep/y.png";
  WriteFile(outside, Png());
  // Climbing paths, an absolute path, the folder itself and an empty name. None of them returns an
  // error, so the result alone doesn't tell whether a file was deleted.
  for (const char* name : {"../keep/y.png", "tmp/../../keep/y.png", "/etc/hostname", ".", ""})
    EXPECT_FALSE(ctl.deleteLogo(name)) << name;
  EXPECT_TRUE(Exists(outside));
  WriteFile(UploadDir() + "/tmp/z.png", Png());
  EXPECT_FALSE(ctl.deleteLogo("tmp/z.png"));
  EXPECT_FALSE(Exists(UploadDir() + "/tmp/z.png"));
  // Deleting a name that has no file counts as success.
  EXPECT_FALSE(ctl.deleteLogo("never-there.png"));
}

// The index names of a collection of the applications' database.
std::set<std::string> IndexesOf(const dalven::ConnectionPtr& conn, const std::string& table) {
  // A set makes the comparison independent of the order in which the store lists its indexes.
  auto [names, err] = appshared::StoreIndexNames(conn, table);
  EXPECT_FALSE(err) << err.Text();
  return std::set<std::string>(names.begin(), names.end());
}

TEST_F(Save, ANewApplicationGetsTheIndexesOfItsTablesAndALaterStartChangesNothing) {
  ApplicationModel def = Definition("Indexed");
  def.PeriodFrom = 2020;
  def.PeriodTo = 2021;
  Answer r;
  const std::string id = SaveApp(def, "create", def.ID.Hex(), &r);
  ASSERT_EQ(id.size(), 24u) << r.body;
  auto [conn, cerr] = base_->PrepareConnection();
  ASSERT_FALSE(cerr) << cerr.Text();
  using Names = std::set<std::string>;
  // Run once after the save and again after the repeated starts, so both moments are held to the
  // same exact sets; an extra index fails as well as a missing one.
  auto expectAll = [&] {
    EXPECT_EQ(IndexesOf(conn, "tb_" + id + "_Initiative"),
              Names({"_id_", "InitiativeID_1", "InitiativeType_1", "Region_1"}));
    // Index names join each key field with its direction: this one is a single index over three
    // ascending fields.
    EXPECT_EQ(IndexesOf(conn, "tb_" + id + "_MilestoneValue"), Names({"_id_", "initiativeid_1_year_1_metricid_1"}));
    EXPECT_EQ(IndexesOf(conn, "tb_" + id + "_BusinessMetricsData"),
              Names({"_id_", "bmid_1_period_1", "businessmetric_1_period_1"}));
    // The yearly tables exist per year of the period, both ends included, so 2020 to 2021 gives
    // two sets.
    for (const char* year : {"2020", "2021"}) {
      EXPECT_EQ(IndexesOf(conn, "tb_" + id + "_" + year + "_BusinessDriverL1"), Names({"_id_", "businessmetric.id_1"}));
      EXPECT_EQ(IndexesOf(conn, "tb_" + id + "_" + year + "_SummaryBusinessDriver"), Names({"_id_", "parentid_1"}));
    }
  };
  expectAll();
  // What a start does for every stored application, twice: nothing changes.
  ApplicationModel stored;
  ASSERT_TRUE(Stored(id, &stored));
  EXPECT_FALSE(duvev::controllers::EnsureHostedAppIndexes(*base_, conn, stored));
  duvev::controllers::EnsureAllHostedAppIndexes(*base_, conn);
  duvev::controllers::EnsureAllHostedAppIndexes(*base_, conn);
  expectAll();
  conn->Close();
}

TEST_F(Save, AnIndexThatCannotBeMadeIsReportedAndStopsNeitherTheOthersNorTheSave) {
  const std::string id = SaveApp(Definition("Clashing"), "create");
  ASSERT_EQ(id.size(), 24u);
  auto [conn, cerr] = base_->PrepareConnection();
  ASSERT_FALSE(cerr) << cerr.Text();
  // The period grows by a year whose summary table holds an index of another key under the name
  // the list's index gets.
  const std::string summaries = "tb_" + id + "_2021_SummaryBusinessDriver";
  // Takes the name parentid_1 for an index on "Other" before the application reaches 2021. The
  // save then asks for the same name with another key, which cannot be made.
  ASSERT_FALSE(appshared::EnsureStoreIndexes(conn, {{summaries, R"({"Other": 1})", false, "parentid_1"}}));
  ApplicationModel stored;
  ASSERT_TRUE(Stored(id, &stored));
  stored.PeriodTo = 2021;
  Answer r;
  EXPECT_EQ(SaveApp(stored, "", id, &r), id) << r.body;
  ApplicationModel again;
  ASSERT_TRUE(Stored(id, &again));
  EXPECT_EQ(again.PeriodTo, 2021);
  // The other table of the same year still got its index, so the clash did not end the run.
  EXPECT_EQ(IndexesOf(conn, "tb_" + id + "_2021_BusinessDriverL1"), std::set<std::string>({"_id_", "businessmetric.id_1"}));

  // Called directly, the function does report the clash, and the error text names the table
  // concerned.
  toolkit::Error err = duvev::controllers::EnsureHostedAppIndexes(*base_, conn, again);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find(summaries), std::string::npos) << err.Text();
  // The run over all stored applications passes the failure on too.
  EXPECT_TRUE(duvev::controllers::EnsureAllHostedAppIndexes(*base_, conn));
  conn->Close();
}

}  // namespace
}  // namespace duvev_application_test
