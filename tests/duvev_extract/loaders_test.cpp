// The country map and impacted-country loader, the milestone loader, the user maps and the settings
// file of the extracts, against the embedded store.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "extract_fixture.h"
#include "failing_store/failing_store.h"

namespace duvev_extract_test {
namespace {

using duvev::controllers::BaseController;
using duvev::controllers::ExtractSettings;
using duvev::controllers::TextMap;
using duvev::controllers::TextSet;
using duvev_controllers_test::Capture;
using toolkit::M;

// Each width is one more than the highest column the row builders fill: 15 for countries, 23 for
// milestones. The loader tests also expect these numbers in the printed output.
constexpr size_t kCountryColumns = 16;
constexpr size_t kMilestoneColumns = 24;

// Gives each loader test emptied collections, a known unit mapping and builders for well-formed
// rows. Tests change a few cells and compare what the loader stored.
class Loaders : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    // Dropped before each test so that the row counts and the country maps come from that test's
    // own inserts.
    for (const char* t : {"MasterExcel", "RawImpactedCountry", "RawMilestones"}) Drop(t);
    // Covers two outcomes of a unit lookup: a real application and an empty one. "Unit X", used in
    // the rows below, is left out on purpose as the third, a unit with no entry.
    settings_.AppMap = {{"Unit A", kAppA}, {"Unit B", kAppB}, {"Unit None", ""}};
    // For a project-level application the loaders store the project's own ID as ProgramID,
    // whatever the programs map says.
    settings_.ProjectLevelApps = {kAppB};
  }
  std::string File(const std::string& name, size_t total, const std::vector<std::string>& rows) const {
    std::string content = Header(total) + "\n";
    for (const std::string& r : rows) content += r + "\n";
    // Writing the same name again replaces the earlier file of the test, which the failure test
    // relies on when it reuses countries.txt and milestones.txt.
    return WriteFile(name, content);
  }
  static void Country(const std::string& app, const std::string& oldval, const std::string& newval,
                      const std::string& region) {
    // The pair of app and oldval is what MasterCountryAll builds its keys from; newval and region
    // become the values of its two maps.
    Insert("MasterExcel", M{{"app", app}, {"type", "country"}, {"oldval", oldval}, {"newval", newval}, {"region", region}});
  }
  // An impacted-country row: unit (1), project (3), country text (15).
  static std::string Impact(const std::string& unit, const std::string& project, const std::string& country) {
    return Row(kCountryColumns, {{1, unit}, {3, project}, {15, country}});
  }
  // A milestone row: project (1), name (6), type (12), unit (19) and further columns.
  static std::string Milestone(const std::string& unit, const std::string& project, const std::string& name,
                               const std::string& type, std::map<size_t, std::string> more = {}) {
    // The map is taken by value, so it can be filled here without touching the caller's. These
    // four cells are set last and win over entries with the same index in the extra columns.
    more[1] = project;
    more[6] = name;
    more[12] = type;
    more[19] = unit;
    return Row(kMilestoneColumns, more);
  }
  ExtractSettings settings_;
};

TEST_F(Loaders, CountriesAreMappedPerApplicationAndTheLastMapRecordWins) {
  Country(kAppA, "Deutschland", "Germany", "Europe");
  Country(kAppB, "Mexico", "Mexico", "Americas");
  // Two records share the key kAppA + "UK". The later insert must replace both values, so neither
  // "Britain" nor "EU" may show up afterwards.
  Country(kAppA, "UK", "Britain", "EU");
  Country(kAppA, "UK", "United Kingdom", "Europe");
  auto [maps, merr] = base_->MasterCountryAll();
  ASSERT_FALSE(merr) << merr.Text();
  EXPECT_EQ(maps.DataMaster.at(kAppA + "UK"), "United Kingdom");
  EXPECT_EQ(maps.DataMaster2.at(kAppA + "UK"), "Europe");

  // PRJB is mapped to PRG-B, yet its row must be stored with ProgramID PRJB, because kAppB is
  // project-level. The differing value shows that the map is not consulted there.
  const TextMap programs{{"PRJ1", "PRG1"}, {"PRJB", "PRG-B"}};
  // Seven rows go in and five come out: "Unit X" has no application and "Unit None" has an empty
  // one, so both are skipped without an error.
  const std::string name = File("countries.txt", kCountryColumns,
                                {Impact("Unit A", "PRJ1", "Deutschland"), Impact("Unit A", "PRJ1", "Mexico"),
                                 Impact("Unit A", "PRJ1", "UK"), Impact("Unit A", "PRJ-missing", "Deutschland"),
                                 Impact("Unit B", "PRJB", "Mexico"), Impact("Unit X", "PRJ1", "UK"),
                                 Impact("Unit None", "PRJ1", "UK")});
  Capture out(1);
  toolkit::Error err = base_->ImpactCountryRAW(Folder(), name, programs, maps.DataMaster, maps.DataMaster2, settings_);
  std::string printed = out.Stop();
  ASSERT_FALSE(err) << err.Text();
  // The printed 16 is the number of columns, not of rows; the file has seven data rows.
  EXPECT_EQ(printed, "Path Impact Country :  " + Folder() + "/countries.txt\n**********>  16  <*********\n");
  std::vector<std::vector<std::string>> got;
  for (const M& r : Stored("RawImpactedCountry")) {
    // The comparison is on an ordered list, so the order of the stored fields matters as well as
    // their names.
    EXPECT_EQ(r.KeyList(), (std::vector<std::string>{"_id", "ProgramID", "ProjectID", "Country", "Region", "App"}));
    got.push_back({r.GetString("App"), r.GetString("ProgramID"), r.GetString("ProjectID"), r.GetString("Country"),
                   r.GetString("Region")});
  }
  // The second row has empty country and region because "Mexico" is mapped for kAppB only, and the
  // keys include the application. The fourth keeps its row with an empty ProgramID, since an
  // unknown project does not drop it.
  EXPECT_EQ(got, (std::vector<std::vector<std::string>>{{kAppA, "PRG1", "PRJ1", "Germany", "Europe"},
                                                        {kAppA, "PRG1", "PRJ1", "", ""},
                                                        {kAppA, "PRG1", "PRJ1", "United Kingdom", "Europe"},
                                                        {kAppA, "", "PRJ-missing", "Germany", "Europe"},
                                                        {kAppB, "PRJB", "PRJB", "Mexico", "Americas"}}));
}

TEST_F(Loaders, AnEmptyCountryMapGivesEmptyFields) {
  auto [maps, merr] = base_->MasterCountryAll();
  ASSERT_FALSE(merr);
  EXPECT_TRUE(maps.DataMaster.empty());
  EXPECT_TRUE(maps.DataMaster2.empty());
  const std::string name = File("countries.txt", kCountryColumns, {Impact("Unit A", "PRJ1", "Deutschland")});
  // With no programs and no country entries the row is still stored; a failed lookup blanks a
  // field and does not reject the row.
  ASSERT_FALSE(base_->ImpactCountryRAW(Folder(), name, {}, maps.DataMaster, maps.DataMaster2, settings_));
  std::vector<M> rows = Stored("RawImpactedCountry");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("Country"), "");
  EXPECT_EQ(rows[0].GetString("Region"), "");
  // No file name: nothing read, success.
  EXPECT_FALSE(base_->ImpactCountryRAW(Folder(), "", {}, {}, {}, settings_));
}

TEST_F(Loaders, GoLiveMilestones) {
  const TextMap country{{kAppA + "DE", "Germany"}};
  const TextMap region{{kAppA + "DE", "Europe"}};
  const TextMap programs{{"PRJ1", "PRG1"}, {"PRJ2", "PRJ2"}};
  // Of ten rows, six are stored. The type is compared without regard to case, so "go-LIVE" passes,
  // but not trimmed or loosened: "go live" and "go-live " with its trailing space are dropped, as
  // are "Design" and the unmapped unit.
  const std::vector<std::string> rows = {
      Milestone("Unit A", "PRJ1", "m-golive", "Go-Live",
                {{2, "Desc"}, {9, "2019-03-05 10:00"}, {10, "2019-04-01"}, {11, "C"}, {13, "DE"}, {22, "o1"}, {23, "Owner One"}}),
      Milestone("Unit A", "PRJ1", "m-pilot", "PILOT GO-LIVE", {{11, "Completed"}}),
      Milestone("Unit A", "PRJ1", "m-started", "go-LIVE", {{11, "Started"}, {9, "05/03/2019"}}),
      Milestone("Unit A", "PRJ1", "m-space", "go live"),
      Milestone("Unit A", "PRJ1", "m-trailing", "go-live "),
      Milestone("Unit A", "PRJ1", "m-design", "Design"),
      Milestone("Unit X", "PRJ1", "m-unmapped", "Go-Live"),
      Milestone("Unit A", "PRJ-missing", "m-no-program", "Go-Live"),
      Milestone("Unit A", "PRJ2", "m-standalone", "Go-Live"),
      Milestone("Unit B", "PRJB", "m-project-level", "Go-Live"),
  };
  Capture out(1);
  auto [notStandAlone, err] =
      base_->MilestoneRAW(Folder(), File("milestones.txt", kMilestoneColumns, rows), programs, country, region, settings_);
  std::string printed = out.Stop();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(printed, "Path Milstone :  " + Folder() + "/milestones.txt\n**********>  24  <*********\n");
  // Keys are application plus program, collected where the program differs from the project. PRJ1
  // under PRG1 gives kAppA + "PRG1"; PRJ-missing has an empty program and gives kAppA alone. PRJ2
  // maps to itself and PRJB is project-level, so neither adds a key.
  EXPECT_EQ(notStandAlone, (TextSet{kAppA + "PRG1", kAppA}));

  std::map<std::string, M> stored;
  // Keyed by name, so the names come out sorted whatever the stored order. This needs a distinct
  // name on each row, as equal names would collapse into one entry.
  for (const M& r : Stored("RawMilestones")) stored[r.GetString("Name")] = r;
  std::vector<std::string> names;
  for (const auto& [n, r] : stored) names.push_back(n);
  EXPECT_EQ(names, (std::vector<std::string>{"m-golive", "m-no-program", "m-pilot", "m-project-level", "m-standalone",
                                             "m-started"}));
  const M& g = stored["m-golive"];
  EXPECT_EQ(g.KeyList(), (std::vector<std::string>{"_id", "App", "ProgramID", "ProjectID", "ProjectDescription", "Name",
                                                   "StartDate", "EndDate", "Region", "Country", "Completed",
                                                   "CompletedDate", "Status", "Type", "ProgressCompletion", "RAG",
                                                   "StatusComment", "Owner", "OwnerID", "PlannedCost",
                                                   "RevisedEndDateReasonChange", "Seq"}));
  EXPECT_EQ(g.GetString("App"), kAppA);
  EXPECT_EQ(g.GetString("ProgramID"), "PRG1");
  EXPECT_EQ(g.GetString("ProjectDescription"), "Desc");
  // The cell held "2019-03-05 10:00"; the time of day is cut off and midnight UTC is stored.
  EXPECT_EQ(g.Get("StartDate").AsTime().UTC().RFC3339Nano(), "2019-03-05T00:00:00Z");
  EXPECT_EQ(g.Get("EndDate").AsTime().UTC().RFC3339Nano(), "2019-04-01T00:00:00Z");
  EXPECT_EQ(g.GetString("Country"), "Germany");
  EXPECT_EQ(g.GetString("Region"), "Europe");
  // The code "C" in column 11 becomes "Completed" and brings a progress of 100. The Completed flag
  // and CompletedDate, checked below, stay at false and the zero time even so.
  EXPECT_EQ(g.GetString("Status"), "Completed");
  EXPECT_EQ(g.GetString("Type"), "Go-Live");
  EXPECT_DOUBLE_EQ(g.GetFloat64("ProgressCompletion"), 100);
  EXPECT_EQ(g.GetString("Owner"), "Owner One");
  EXPECT_EQ(g.Get("OwnerID").Items().size(), 1u);
  EXPECT_FALSE(g.Get("Completed").Bool());
  EXPECT_TRUE(g.Get("CompletedDate").AsTime().IsZero());

  EXPECT_EQ(stored["m-pilot"].GetString("Type"), "PILOT GO-LIVE");
  // The full word "Completed" in the file is not a recognised code, so the status is empty and the
  // progress 0.
  EXPECT_EQ(stored["m-pilot"].GetString("Status"), "");
  EXPECT_DOUBLE_EQ(stored["m-pilot"].GetFloat64("ProgressCompletion"), 0);
  EXPECT_EQ(stored["m-started"].GetString("Status"), "Started");
  EXPECT_DOUBLE_EQ(stored["m-started"].GetFloat64("ProgressCompletion"), 0);
  // "05/03/2019" is not in the year-first layout; it gives the zero time and the row is kept.
  EXPECT_TRUE(stored["m-started"].Get("StartDate").AsTime().IsZero());
  toolkit::List owner = stored["m-pilot"].Get("OwnerID").Items();
  // An empty owner cell still yields a list of one item, the empty string, not an empty list.
  ASSERT_EQ(owner.size(), 1u);
  EXPECT_EQ(owner[0].Str(), "");
  EXPECT_EQ(stored["m-no-program"].GetString("ProgramID"), "");
  // PRJB is absent from the programs map in this test, so the value can only come from the project
  // column.
  EXPECT_EQ(stored["m-project-level"].GetString("ProgramID"), "PRJB");
}

// MasterUserAllApp fills two opposite maps from the group names: application plus login to full
// name, and application plus full name to login.
TEST_F(Loaders, UserMapsFromTheApplicationGroups) {
  const std::string app = "5a1b00000000000000000e5e";
  auto user = [&](const std::string& login, const std::string& name, const std::vector<std::string>& groups) {
    // The _id joins login and name because two users below share the login "dup"; the login alone
    // would give them the same _id.
    InsertAcl("acl_users", M{{"_id", "x-" + login + name}, {"loginid", login}, {"fullname", name},
                             {"groups", toolkit::List(groups.begin(), groups.end())}});
  };
  user("ed1", "Eddie One", {"SS_APP_" + app + "_EDITOR"});
  // Belongs to an editor group too, but SS_ADMIN keeps the account out of both maps.
  user("adm", "Admin Person", {"SS_ADMIN", "SS_APP_" + app + "_EDITOR"});
  user("su1", "Super User", {"SS_APP_" + app + "_SUPER_USER"});
  user("dup", "Dup First", {"SS_APP_" + app + "_READER"});
  user("dup", "Dup Second", {"SS_APP_" + app + "_READER"});
  auto [maps, err] = base_->MasterUserAllApp();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(maps.MasterUser.at(app + "ed1"), "Eddie One");
  EXPECT_EQ(maps.UserID.at(app + "Eddie One"), "ed1");
  EXPECT_EQ(maps.MasterUser.count(app + "adm"), 0u);
  EXPECT_EQ(maps.UserID.count(app + "Admin Person"), 0u);
  EXPECT_EQ(maps.MasterUser.count(app + "su1"), 0u);
  // The two "dup" users collide on login, so the later name wins here. Their full names differ, so
  // the opposite map keeps an entry for each.
  EXPECT_EQ(maps.MasterUser.at(app + "dup"), "Dup Second");
  EXPECT_EQ(maps.UserID.at(app + "Dup First"), "dup");
  // The fixture's accounts of application A count too.
  EXPECT_EQ(maps.UserID.count(kAppA + "Dup Second"), 0u);
  EXPECT_EQ(maps.MasterUser.count(kAppA + "ann"), 1u);
}

TEST_F(Loaders, TheSettingsFileIsReadAtEveryCall) {
  BaseController b = *base_;
  b.ExtractConfPath = Folder() + "/extract.conf";
  {
    std::ofstream out(b.ExtractConfPath);
    // Unit entries take the form AppMap:unit=application, lists are split at semicolons and the #
    // line is ignored.
    out << "# comment\nAppMap:Unit A=" << kAppA << "\nAppMap:Unit Empty=\nProjectLevelApps=" << kAppB << ";" << kAppA
        << "\nYesFilterApp=" << kAppB << "\nApprovalFilterApp=" << kAppA
        << "\nCbLedPortals=Unit A;Unit Z\nCompliancePortal=Unit C\n";
  }
  ExtractSettings first = b.ReadExtractSettings();
  // A unit with nothing after the equals sign stays in the map with an empty application, the same
  // state as "Unit None" in SetUp.
  EXPECT_EQ(first.AppMap, (TextMap{{"Unit A", kAppA}, {"Unit Empty", ""}}));
  EXPECT_EQ(first.ProjectLevelApps, (std::vector<std::string>{kAppB, kAppA}));
  EXPECT_EQ(first.YesFilterApp, kAppB);
  EXPECT_EQ(first.ApprovalFilterApp, kAppA);
  EXPECT_EQ(first.CbLedPortals, (std::vector<std::string>{"Unit A", "Unit Z"}));
  EXPECT_EQ(first.CompliancePortal, "Unit C");

  // The temporary stream closes at the end of the statement, so the added line is in the file
  // before the next read.
  std::ofstream(b.ExtractConfPath, std::ios::app) << "AppMap:Unit B=" << kAppB << "\n";
  ExtractSettings second = b.ReadExtractSettings();
  EXPECT_EQ(second.AppOf("Unit B"), kAppB);
  // The loaders see it: a country row of the new unit is stored.
  const std::string name = File("countries.txt", kCountryColumns, {Impact("Unit B", "PRJB", "MX")});
  ASSERT_FALSE(b.ImpactCountryRAW(Folder(), name, {}, {}, {}, second));
  EXPECT_EQ(Stored("RawImpactedCountry").size(), 1u);

  b.ExtractConfPath = Folder() + "/absent.conf";
  // Descriptor 2 is standard error, where the warning about a missing settings file is expected;
  // the load messages in the other tests go to descriptor 1.
  Capture log(2);
  ExtractSettings none = b.ReadExtractSettings();
  std::string logged = log.Stop();
  // A missing file is not an exception: the settings come back empty, and the log names the path
  // and the consequence.
  EXPECT_TRUE(none.AppMap.empty());
  EXPECT_TRUE(none.ProjectLevelApps.empty());
  EXPECT_NE(logged.find(Folder() + "/absent.conf"), std::string::npos) << logged;
  EXPECT_NE(logged.find("no business unit is mapped"), std::string::npos) << logged;
}

TEST_F(Loaders, FailuresAreReturnedByEachLoader) {
  // Files that cannot be read.
  EXPECT_TRUE(base_->ImpactCountryRAW(Folder(), "absent.txt", {}, {}, {}, settings_));
  EXPECT_TRUE(base_->MilestoneRAW(Folder(), "absent.txt", {}, {}, {}, settings_).second);
  // A refused connection.
  const BaseController refused = RefusedBase();
  // Both files exist and hold a row that would be stored, so the errors below come from the
  // connection and not from reading or filtering.
  const std::string countries = File("countries.txt", kCountryColumns, {Impact("Unit A", "P", "DE")});
  const std::string milestones = File("milestones.txt", kMilestoneColumns, {Milestone("Unit A", "P", "m", "Go-Live")});
  {
    Capture out(1);
    toolkit::Error err = refused.ImpactCountryRAW(Folder(), countries, {}, {}, {}, settings_);
    std::string printed = out.Stop();
    ASSERT_TRUE(err);
    // The connection error is both printed and returned, and the two texts must agree.
    EXPECT_NE(printed.find("Error Connection :  " + err.Text()), std::string::npos) << printed;
  }
  auto [set, merr] = refused.MilestoneRAW(Folder(), milestones, {}, {}, {}, settings_);
  EXPECT_TRUE(merr);
  EXPECT_TRUE(refused.MasterCountryAll().second);
  EXPECT_TRUE(refused.MasterUserAllApp().second);
  // Read through the fixture's own connection, which still works. It also confirms that the counts
  // of 2 further down start from zero.
  EXPECT_TRUE(Stored("RawImpactedCountry").empty());
  EXPECT_TRUE(Stored("RawMilestones").empty());

  // The third save fails: two rows stay.
  std::vector<std::string> rows;
  for (int i = 1; i <= 4; ++i) rows.push_back(Impact("Unit A", "P" + std::to_string(i), "DE"));
  const std::string many = File("countries.txt", kCountryColumns, rows);
  BaseController single = *base_;
  // With one row per save, the third save is the third row. P1 and P2 are stored before the
  // failure, and P4 is not stored after it.
  single.ExtractSaveBatch = 1;  // one save per row
  toolkit::Error err;
  {
    // The injected failure lasts until the closing brace, so the stored rows are counted with the
    // store working normally again.
    failing_store::FailOperations fail(failing_store::FailNth("SAVE", "RawImpactedCountry", 3));
    err = single.ImpactCountryRAW(Folder(), many, {}, {}, {}, settings_);
  }
  EXPECT_EQ(err.Text(), "injected failure");
  EXPECT_EQ(Stored("RawImpactedCountry").size(), 2u);

  rows.clear();
  for (int i = 1; i <= 4; ++i) rows.push_back(Milestone("Unit A", "P" + std::to_string(i), "m", "Go-Live"));
  const std::string manyMilestones = File("milestones.txt", kMilestoneColumns, rows);
  {
    failing_store::FailOperations fail(failing_store::FailNth("SAVE", "RawMilestones", 3));
    auto [keys, serr] = single.MilestoneRAW(Folder(), manyMilestones, {}, {}, {}, settings_);
    EXPECT_EQ(serr.Text(), "injected failure");
    // The set of keys is returned empty on failure, even though two milestones were already saved.
    EXPECT_TRUE(keys.empty());
  }
  EXPECT_EQ(Stored("RawMilestones").size(), 2u);
}

}  // namespace
}  // namespace duvev_extract_test
