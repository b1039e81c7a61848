// The single-application extract loader end to end: its cycle loop over a temporary folder into which
// the tests write extract workbooks with another writer (python3-openpyxl), the fake sleeper that ends
// the loop, and the raw rows and initiatives it stores in the embedded store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "extract_fixture.h"
#include "failing_store/failing_store.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace duvev_extract_test {
namespace {

namespace fs = std::filesystem;
using duvev::controllers::BaseController;
using duvev_controllers_test::Capture;
using toolkit::M;
using toolkit::Value;

// A cell of a test workbook: a text or a number.
using WbCell = std::variant<std::string, double>;
using WbRow = std::map<int, WbCell>;

// Quotes a text for JSON by putting a backslash before quotes and backslashes, so a"b becomes
// "a\"b". Control characters are copied as they are, so cell texts must not contain line breaks or
// tabs.
std::string WbJsonText(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Writes the rows (the header first) to an XLSX file with openpyxl; the cells not given stay empty.
void WbWriteWorkbook(const std::string& file, const std::vector<WbRow>& rows) {
  // The data and script files lie beside the workbook, which is inside the watched folder, so they
  // have to be gone before the loader runs.
  const std::string data = file + ".json";
  {
    // The inner block closes the stream, so the data is fully written before Python opens it.
    std::ofstream out(data);
    out << "[";
    for (size_t i = 0; i < rows.size(); ++i) {
      out << (i ? "," : "") << "[";
      // The map is ordered, so its last key is the highest filled cell; an empty row gives -1 and
      // is written as []. A row with cells 1 and 4 becomes five entries: null, text, null, null,
      // text. This length matters, since the loader skips rows that are too short.
      int last = rows[i].empty() ? -1 : rows[i].rbegin()->first;
      for (int c = 0; c <= last; ++c) {
        if (c) out << ",";
        auto it = rows[i].find(c);
        if (it == rows[i].end())
          out << "null";
        else if (const std::string* s = std::get_if<std::string>(&it->second))
          out << WbJsonText(*s);
        else
          out << std::get<double>(it->second);
      }
      out << "]";
    }
    out << "]";
  }
  const std::string script = file + ".py";
  // The temporary stream is destroyed at the end of this statement, which flushes the script
  // before it is started.
  std::ofstream(script) << "import json, sys\n"
                           "from openpyxl import Workbook\n"
                           "book = Workbook()\n"
                           "sheet = book.active\n"
                           "for row in json.load(open(sys.argv[2])):\n"
                           "    sheet.append(row)\n"
                           "book.save(sys.argv[1])\n";
  // The single quotes keep names such as "pxq_core_project_extract (2).XLSX" intact, as the shell
  // would otherwise act on the space and the parentheses. A path must not contain a single quote
  // itself.
  const std::string command = "/usr/bin/python3 '" + script + "' '" + file + "' '" + data + "'";
  // A failed ASSERT leaves just this function, so the calling test goes on without a workbook and
  // the two helper files stay in the folder.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  fs::remove(script);
  fs::remove(data);
}

// A header of `cells` cells.
WbRow WbHeader(int cells) {
  WbRow r;
  for (int c = 0; c < cells; ++c) r[c] = "H" + std::to_string(c);
  return r;
}

// The costs are variants so that a test can put a text where a number belongs. Tests fill the
// struct by position, so the order of the fields must not change.
struct WbCoreLine {
  std::string portfolio, program, project, colour;
  WbCell cost42, cost43;
  std::string manager = "Manager";
  std::string driver = "Driver";
};

// The keys are zero-based cell positions. Cell 55 is the last one, which makes the row 56 cells
// long, as wide as the header that WriteCore gives it.
WbRow WbCoreRow(const WbCoreLine& l) {
  return WbRow{{1, l.portfolio},         {4, l.program},     {5, "Programme " + l.program},
             {6, l.manager},           {7, "pm1"},         {10, "Executive"},
             {14, "Problem"},          {15, "Description"}, {18, l.project},
             {19, "Project " + l.project}, {29, l.driver}, {42, l.cost42},
             {43, l.cost43},           {50, l.colour},     {54, "2024-01-15"},
             {55, "2025-06-30"}};
}

// The "-" in cell 15 is a filler that stretches the row to the 16 cells of its header.
WbRow WbMilestoneRow(const std::string& project, const std::string& name, const std::string& start,
                 const std::string& status, const std::string& country) {
  return WbRow{{1, project}, {2, "Project " + project}, {6, name}, {9, start}, {10, "2024-12-31"},
             {11, status}, {12, "Go-Live"}, {13, country}, {15, "-"}};
}

// The filler in cell 17 brings the row to 18 cells; without it the row would end at the country in
// cell 15.
WbRow WbCountryRow(const std::string& project, const std::string& country) {
  return WbRow{{3, project}, {15, country}, {17, "-"}};
}

// Apart from the program, this row has just the filler that makes it 44 cells long.
WbRow WbRiskRow(const std::string& program) { return WbRow{{4, program}, {43, "-"}}; }

// The loader finds workbooks by name. The tests show that letter case and an addition before the
// extension, such as " (2)", do not prevent a match.
const char* const kWbCoreName = "PXQ_Core_Project_Extract.xlsx";
const char* const kWbCountriesName = "PXQ_Impacted_Countries_Extract.xlsx";
const char* const kWbMilestonesName = "PXQ_Milestones_Extract.xlsx";
const char* const kWbRisksName = "PXQ_Project_Risks_Extract.xlsx";

// Fixture for the loader's loop. SetUp prepares empty tables, a watched folder, a settings file
// and the lookup rows; the Write methods place workbooks in the folder; Run drives the loop with a
// fake sleeper; Listing, ByInitiative and Texts turn the outcome into values that compare easily.
class SingleAppLoader : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    for (const char* t : {"MasterInitiativeGenerate", "MasterExcel", "RawCoreExtract"}) Drop(t);
    Drop(Initiatives());
    watch_ = Folder() + "/watch";
    fs::create_directory(watch_);
    // The loader is a separate object, so tests can change its host, timeout and settings path
    // while base_ keeps working for seeding and reading the store.
    loader_ = *base_;
    // The settings file lies outside the watched folder, so it is neither listed nor cleared with
    // the workbooks.
    loader_.ExtractConfPath = Folder() + "/extract.conf";
    std::ofstream(loader_.ExtractConfPath) << "SingleAppLoaderApp=" << kAppA << "\nSingleAppLoaderPath=" << watch_
                                           << "\nSingleAppLoaderSleepTime=30\n";
    // PRG1 alone has a row here. PRG2 and PRG3 go without, which is how the tests see an empty
    // SCCategory.
    Insert("MasterInitiativeGenerate",
           M{{"_id", toolkit::ObjectId::New()}, {"program_id", "PRG1"}, {"SCCategory", "Growth"}, {"App", kAppA},
             {"LifeCycleId", "LC1"}, {"TechnologyLead", "Lead One"},
             {"TechnologyLeadID", toolkit::List{Value("t1")}}, {"Stakeholder", "Holder"},
             {"StakeholderID", toolkit::List{Value("s1")}}});
    // SG and MY are the known codes, both in the region ASEAN. The code XX used by WriteCountries
    // has no row on purpose.
    for (const auto& [oldval, newval] : {std::pair{"SG", "Singapore"}, std::pair{"MY", "Malaysia"}})
      Insert("MasterExcel", M{{"_id", toolkit::ObjectId::New()}, {"app", kAppA}, {"type", "country"},
                              {"oldval", oldval}, {"newval", newval}, {"region", "ASEAN"}});
  }
  static std::string Initiatives() { return "tb_" + kAppA + "_Initiative"; }

  void WriteCore(const std::string& name = kWbCoreName) {
    // The rows cover two projects of one program, a text in either cost cell, mixed letter case
    // and an unlisted colour. The last row ends at cell 4 and must not be stored.
    WbWriteWorkbook(watch_ + "/" + name,
                  {WbHeader(56),
                   WbCoreRow({"Commercial Banking", "PRG1", "P1a", "red", 10.0, 5.0}),
                   WbCoreRow({"Commercial Banking", "PRG1", "P1b", "Green", std::string("n/a"), 7.0}),
                   WbCoreRow({"Retail", "PRG2", "P2a", "Amber", 9.0, std::string("tbd")}),
                   WbCoreRow({"Retail", "PRG3", "P3a", "blue", 1.0, 2.0}),
                   WbRow{{1, "too short"}, {4, "PRG9"}}});
  }
  void WriteMilestones() {
    WbWriteWorkbook(watch_ + "/" + kWbMilestonesName,
                  {WbHeader(16), WbMilestoneRow("P1a", "Launch", "2024-03-01", "C", "SG"),
                   WbMilestoneRow("P1a", "Launch", "2024-03-01", "C", "MY"),  // the same milestone again
                   WbMilestoneRow("P1b", "Pilot", "2024-05-01", "c", "SG"),
                   WbMilestoneRow("P1b", "Rollout", "not a date", "Started", "SG")});
  }
  void WriteCountries() {
    WbWriteWorkbook(watch_ + "/" + kWbCountriesName, {WbHeader(18), WbCountryRow("P1a", "SG"), WbCountryRow("P1b", "XX")});
  }
  void WriteRisks() { WbWriteWorkbook(watch_ + "/" + kWbRisksName, {WbHeader(44), WbRiskRow("PRG1")}); }
  void WriteAll() {
    WriteCore();
    WriteMilestones();
    WriteCountries();
    WriteRisks();
  }

  // Runs the loop for `cycles` cycles at most; the printed lines and the loop's failure.
  std::string Run(int cycles, toolkit::Error* err = nullptr) {
    int left = cycles;
    Capture out(1);
    // The sleeper decides whether the loop goes on: with cycles = 3 it returns true, true, false,
    // so three cycles run without real waiting. Although 0 is passed as the second argument, the
    // sleeper must be asked for 1 second.
    toolkit::Error e = loader_.RunSchedulerCB(watch_, 0, [&](int64_t seconds) {
      EXPECT_EQ(seconds, 1);
      return --left > 0;
    });
    if (err) *err = e;
    return out.Stop();
  }
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(watch_)) names.push_back(e.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted.
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<M> ByInitiative(const std::string& id) {
    std::vector<M> out;
    for (const M& r : Stored(Initiatives()))
      if (r.GetString("InitiativeID") == id) out.push_back(r);
    return out;
  }
  static std::vector<std::string> Texts(const Value& v) {
    std::vector<std::string> out;
    const Value list = v;
    // An element that is not a string becomes "?", so it shows up as a difference in the
    // comparison.
    for (const Value& e : list.Items()) out.push_back(e.IsString() ? e.Str() : "?");
    return out;
  }

  std::string watch_;
  BaseController loader_;
};

TEST_F(SingleAppLoader, FourWorkbooksMakeOneRunThatClearsTheFolder) {
  WriteAll();
  // The folder must end up empty, so clearing takes unrelated files as well as the workbooks.
  std::ofstream(watch_ + "/notes.txt") << "an unrelated file";
  toolkit::Error err;
  const std::string printed = Run(1, &err);
  ASSERT_FALSE(err) << err.Text() << printed;
  EXPECT_TRUE(Listing().empty()) << printed;

  // Raw rows: the four long rows, "CB" and the costs of the rules.
  std::map<std::string, M> raw;
  // The short row has no project cell. Had it been stored, it would appear under the empty id and
  // make the count five.
  for (const M& r : Stored("RawCoreExtract")) raw[r.GetString("ProjectID")] = r;
  ASSERT_EQ(raw.size(), 4u);
  EXPECT_EQ(raw["P1a"].GetString("App"), "CB");
  EXPECT_DOUBLE_EQ(raw["P1a"].GetFloat64("PlannedCost"), 15);
  EXPECT_DOUBLE_EQ(raw["P1b"].GetFloat64("PlannedCost"), 7);  // a text in cell 42 counts 0
  EXPECT_DOUBLE_EQ(raw["P2a"].GetFloat64("PlannedCost"), 0);  // a text in cell 43: no cost
  EXPECT_EQ(raw["P1a"].GetString("SCCategory"), "Growth");
  EXPECT_EQ(raw["P2a"].GetString("SCCategory"), "");

  // One initiative per group with the table's values.
  const std::vector<M> one = ByInitiative("PRG1");
  ASSERT_EQ(one.size(), 1u) << printed;
  const M& p1 = one[0];
  // P1a is "red" and P1b is "Green"; the initiative that joins them must show red.
  EXPECT_EQ(p1.GetString("DisplayProgress"), "red");
  EXPECT_EQ(p1.GetString("type"), "CBLED");
  EXPECT_TRUE(p1.Get("CBLedInitiatives").Bool());
  // The initiative adds up its projects: P1a gives 10 + 5 = 15 and P1b gives 0 + 7 = 7, together
  // 22.
  EXPECT_DOUBLE_EQ(p1.GetFloat64("PlannedCost"), 22);
  EXPECT_EQ(p1.GetString("ProjectName"), "Programme PRG1");
  EXPECT_EQ(p1.GetString("InvestmentId"), "PRG1");
  EXPECT_EQ(p1.GetString("TechnologyLead"), "Lead One");
  EXPECT_EQ(p1.GetString("Status"), "LIVE");
  EXPECT_EQ(p1.GetString("created_by"), "GENERATEEXCEL");
  // Both projects carry the same driver, yet it appears once, followed by the separator that ends
  // an entry.
  EXPECT_EQ(p1.GetString("ProjectDriver"), "Driver \n ");
  // P1a's SG is translated to Singapore, while P1b's XX finds no lookup row and leaves an empty
  // text in the list, here and in the regions.
  EXPECT_EQ(Texts(p1.Get("Country")), (std::vector<std::string>{"Singapore", ""}));
  EXPECT_EQ(Texts(p1.Get("Region")), (std::vector<std::string>{"ASEAN", ""}));
  // The search text is in lower case and holds the project name of P1b, the later of the two rows,
  // but not that of P1a.
  EXPECT_EQ(p1.GetString("SearchIndex"), "manager executive project p1b lead one problem description");
  EXPECT_EQ(p1.Get("StartDate").AsTime().UnixSec(), toolkit::Time::Date(2024, 1, 15).UnixSec());

  // Milestones: the repeated row once, its countries gathered; "C" completed, "c" open.
  std::vector<std::string> names;
  const Value milestones = p1.Get("Milestones");
  for (const Value& m : milestones.Items()) names.push_back(m.AsM().GetString("Name"));
  EXPECT_EQ(names, (std::vector<std::string>{"P1a - Launch", "P1b - Pilot", "P1b - Rollout"}));
  // The value is kept under a name so that the list reference taken from it below has a living
  // owner.
  const Value completeValue = p1.Get("MilestonesComplete");
  const toolkit::List& complete = completeValue.Items();
  ASSERT_EQ(complete.size(), 1u);
  const M launchGroup = complete[0].AsM();
  EXPECT_EQ(launchGroup.GetString("ProjectID"), "P1a");
  EXPECT_EQ(launchGroup.GetString("ProjectDescription"), "Project P1a");
  const Value launchValue = launchGroup.Get("datamilestones");
  const toolkit::List& launch = launchValue.Items();
  ASSERT_EQ(launch.size(), 1u);
  EXPECT_EQ(launch[0].AsM().GetString("Status"), "Completed");
  EXPECT_EQ(Texts(launch[0].AsM().Get("Country")), (std::vector<std::string>{"Singapore", "Malaysia"}));
  // Singapore and Malaysia share one region, which is listed once.
  EXPECT_EQ(Texts(launch[0].AsM().Get("Region")), (std::vector<std::string>{"ASEAN"}));
  const Value openValue = p1.Get("MilestonesOnGoing");
  const toolkit::List& open = openValue.Items();
  // Pilot and Rollout both belong to P1b, so they form one group with two entries.
  ASSERT_EQ(open.size(), 1u);
  const Value openListValue = open[0].AsM().Get("datamilestones");
  const toolkit::List& openList = openListValue.Items();
  ASSERT_EQ(openList.size(), 2u);
  // The lower-case "c" of Pilot is stored as an empty status, whereas other texts such as
  // "Started" are kept.
  EXPECT_EQ(openList[0].AsM().GetString("Status"), "");
  EXPECT_EQ(openList[1].AsM().GetString("Status"), "Started");
  const Value rolloutCountries = openList[1].AsM().Get("Country");
  EXPECT_TRUE(rolloutCountries.Items().empty());  // its date text was no date: no lists found

  ASSERT_EQ(ByInitiative("PRG2").size(), 1u);
  EXPECT_EQ(ByInitiative("PRG2")[0].GetString("DisplayProgress"), "amber");
  EXPECT_EQ(ByInitiative("PRG2")[0].GetString("type"), "BANKWIDE");
  EXPECT_FALSE(ByInitiative("PRG2")[0].Get("CBLedInitiatives").Bool());
  ASSERT_EQ(ByInitiative("PRG3").size(), 1u);
  // P3a has the colour "blue", which is none of red, amber or green, and it is expected to come
  // out as red.
  EXPECT_EQ(ByInitiative("PRG3")[0].GetString("DisplayProgress"), "red");

  size_t at = 0;
  // Searching onward from the last match checks the order of the steps as well as their presence.
  // Some literals are wrapped in std::string because a braced list in a range-for needs a single
  // element type.
  for (const std::string& line :
       {watch_ + "/DoNotBotherMe.lock >>>>Start Process<<<<<", "Path Core Extract : " + watch_ + "/" + kWbCoreName,
        std::string("1 >>>"), "Path Risk : " + watch_ + "/" + kWbRisksName,
        "Path Milstone : " + watch_ + "/" + kWbMilestonesName,
        "Path Impact Country : " + watch_ + "/" + kWbCountriesName,
        "==Insert Initiative Process== " + Initiatives(), std::string("0 <<"), std::string("==END Initiative Process==")}) {
    at = printed.find(line, at);
    ASSERT_NE(at, std::string::npos) << line << "\n" << printed;
  }

  // A second run over the same workbooks adds a second set.
  WriteAll();
  ASSERT_FALSE(loader_.RunSchedulerCB(watch_, 0, [](int64_t) { return false; }));
  EXPECT_EQ(ByInitiative("PRG1").size(), 2u);
  // The raw rows stay at four although the initiatives doubled: a run replaces the raw rows but
  // adds its initiatives to the earlier ones.
  EXPECT_EQ(Stored("RawCoreExtract").size(), 4u);
}

TEST_F(SingleAppLoader, OnlyFourMatchesStartARun) {
  WriteCore();
  WriteMilestones();
  WriteCountries();
  // Three matches are too few to start but are not reported either, so nothing is printed. The
  // message "No Files Detected" belongs to a folder without any match, as checked below.
  EXPECT_EQ(Run(3), "");
  EXPECT_TRUE(Stored("RawCoreExtract").empty());
  EXPECT_EQ(Listing().size(), 3u);

  fs::remove_all(watch_);
  fs::create_directory(watch_);
  std::ofstream(watch_ + "/PXQ_Core_Project_Extract.csv") << "x";  // not counted: a match needs "xlsx"
  // This file has the right extension but no known extract name, so it does not count either.
  std::ofstream(watch_ + "/readme.xlsx") << "x";
  EXPECT_EQ(Run(3), "No Files Detected\nNo Files Detected\nNo Files Detected\n");
}

TEST_F(SingleAppLoader, TwoCoreWorkbooksCountAsTwoMatches) {
  // Without a risk workbook the empty name reads nothing and the run completes.
  WriteCore();
  // Two core, one milestones and one countries workbook make four matches. The loader counts files
  // and does not ask for one of each kind.
  WriteCore("pxq_core_project_extract (2).XLSX");
  WriteMilestones();
  WriteCountries();
  toolkit::Error err;
  std::string printed = Run(1, &err);
  ASSERT_FALSE(err) << err.Text() << printed;
  EXPECT_TRUE(Listing().empty());

  // Without a milestones workbook the step fails: the loop ends, the lock and the workbooks stay.
  WriteCore();
  // The first run emptied the folder, so these are again exactly four matches, this time with the
  // milestones workbook absent.
  WriteCore("pxq_core_project_extract (2).XLSX");
  WriteRisks();
  WriteCountries();
  printed = Run(3, &err);
  ASSERT_TRUE(err) << printed;
  EXPECT_EQ(printed.find("==Insert Initiative Process=="), std::string::npos);
  // Five entries are the four workbooks plus the lock file that the failed run leaves behind.
  EXPECT_EQ(Listing().size(), 5u);
  EXPECT_TRUE(fs::exists(watch_ + "/DoNotBotherMe.lock"));
}

TEST_F(SingleAppLoader, ALockFileKeepsEveryCycleIdle) {
  WriteAll();
  // An empty file is enough, since it is the presence of the lock that holds the loop back.
  std::ofstream(watch_ + "/DoNotBotherMe.lock");
  EXPECT_EQ(Run(3), "Sceduler Still Running\nSceduler Still Running\nSceduler Still Running\n");
  EXPECT_TRUE(Stored("RawCoreExtract").empty());
  EXPECT_EQ(Listing().size(), 5u);
}

TEST_F(SingleAppLoader, AFileTheReaderRefusesEndsTheRun) {
  // The name matches, so the file counts as the fourth workbook and the run starts; the failure
  // comes when its content is read.
  std::ofstream(watch_ + "/" + kWbCoreName) << "not a workbook at all";
  WriteMilestones();
  WriteCountries();
  WriteRisks();
  toolkit::Error err;
  const std::string printed = Run(3, &err);
  ASSERT_TRUE(err) << printed;
  EXPECT_EQ(Listing().size(), 5u);
  EXPECT_TRUE(fs::exists(watch_ + "/DoNotBotherMe.lock"));
  EXPECT_TRUE(Stored(Initiatives()).empty());
}

TEST_F(SingleAppLoader, ARefusedConnectionDuringTheRowSavesEndsTheRun) {
  WriteAll();
  const std::string refused = RefusedBase().Host;
  // The timeout is taken along with the host, so the refused dial is limited as it is for
  // RefusedBase.
  const toolkit::Duration limit = RefusedBase().DialTimeout;
  // Once the first raw row is stored, the store stops answering connections.
  BaseController* loader = &loader_;
  // The hook returns false, so the save that triggers it still succeeds, and the new host takes
  // effect with the next connection. It holds a pointer to the fixture's loader_, which outlives
  // this local object.
  failing_store::FailOperations cut([loader, refused, limit](const std::string& kind, const std::string& table) {
    if (kind == "SAVE" && table == "RawCoreExtract") {
      loader->Host = refused;
      loader->DialTimeout = limit;
    }
    return false;
  });
  toolkit::Error err;
  const std::string printed = Run(3, &err);
  ASSERT_TRUE(err) << printed;
  // One row is the save that triggered the switch; the next one needed a connection and failed.
  EXPECT_EQ(Stored("RawCoreExtract").size(), 1u);
  EXPECT_EQ(Listing().size(), 5u);
  EXPECT_TRUE(fs::exists(watch_ + "/DoNotBotherMe.lock"));
  EXPECT_EQ(printed.find("==Insert Initiative Process=="), std::string::npos);
}

TEST_F(SingleAppLoader, ARefusedConnectionForTheInitiativesEndsTheRunAndKeepsTheWorkbooks) {
  WriteAll();
  const std::string refused = RefusedBase().Host;
  const toolkit::Duration limit = RefusedBase().DialTimeout;
  // The grouping reads the raw rows over its connection; the initiatives' connection is then refused.
  BaseController* loader = &loader_;
  failing_store::FailOperations cut([loader, refused, limit](const std::string& kind, const std::string& table) {
    // Waiting for the read of the raw rows lets all the row saves finish first, so the failure
    // falls into the initiative step.
    if (kind == "READ" && table == "RawCoreExtract") {
      loader->Host = refused;
      loader->DialTimeout = limit;
    }
    return false;
  });
  toolkit::Error err;
  const std::string printed = Run(3, &err);
  ASSERT_TRUE(err) << printed;
  // The opening line without the closing one places the failure inside the initiative step.
  EXPECT_NE(printed.find("==Insert Initiative Process=="), std::string::npos);
  EXPECT_EQ(printed.find("==END Initiative Process=="), std::string::npos);
  EXPECT_TRUE(Stored(Initiatives()).empty());
  EXPECT_EQ(Listing().size(), 5u);
}

TEST_F(SingleAppLoader, TheLoaderSettingsAndAMissingFolder) {
  const duvev::controllers::ExtractSettings settings = loader_.ReadExtractSettings();
  EXPECT_EQ(settings.SingleAppID, kAppA);
  EXPECT_EQ(settings.SingleAppPath, watch_);
  // The sleep time is kept as the text from the settings file and is not converted to a number
  // here.
  EXPECT_EQ(settings.SingleAppSleepTime, "30");

  const std::string missing = Folder() + "/missing";
  // GrabCB takes no sleeper, so this call relies on the folder check failing before any loop
  // begins.
  EXPECT_EQ(loader_.GrabCB(missing, "5").Text(), "stat " + missing + ": no such file or directory");
}

}  // namespace
}  // namespace duvev_extract_test
