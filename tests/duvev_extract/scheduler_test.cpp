// The extract scheduler over a real watched folder: detection, the lock file, one run in its order, the
// clearing of the folder and the failures that leave the extract files for the next cycle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "extract_fixture.h"
#include "failing_store/failing_store.h"
#include "toolkit/object_id.h"

namespace duvev_extract_test {
namespace {

using duvev::controllers::BaseController;
using duvev_controllers_test::Capture;
using toolkit::M;
namespace fs = std::filesystem;

const char* const kCoreFile = "PXQ_Core_Project_Extract_20240101.csv";
const char* const kCountryFile = "PXQ_Impacted_Countries_Extract.csv";
const char* const kMilestoneFile = "PXQ_Milestones_Extract.csv";
const char* const kRiskFile = "pxq_project_risks_extract.CSV";

class Scheduler : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    for (const char* t : {"RawCoreExtract", "RawRisk", "RawImpactedCountry", "RawMilestones", "RawLogScheduler"}) Drop(t);
    for (const char* base : {"_Initiative", "_Initiative_STAGING", "_Region", "_Inscope"}) Drop("tb_" + kAppA + base);
    watch_ = Folder() + "/watch";
    fs::create_directory(watch_);
    base_copy_ = *base_;
    base_copy_.ExtractConfPath = Folder() + "/extract.conf";
    std::ofstream(base_copy_.ExtractConfPath) << "AppMap:Unit A=" << kAppA << "\nAppMap:Unit B=" << kAppB
                                              << "\nProjectLevelApps=" << kAppB << "\n";
    Insert("tb_" + kAppA + "_Region", M{{"_id", toolkit::ObjectId::New()}, {"Major_Region", "EMEA"}, {"Country", "Germany"}});
  }
  void Put(const std::string& name, const std::string& content) const {
    std::ofstream(watch_ + "/" + name, std::ios::binary) << content;
  }
  static std::string CoreFile(const std::vector<std::pair<std::string, std::string>>& unitAndProgram) {
    std::string out = Header(61) + "\n";
    for (const auto& [unit, program] : unitAndProgram)
      out += Row(61, {{1, unit}, {4, program}, {5, "Programme " + program}, {18, "PRJ-" + program},
                      {19, "Project " + program}, {50, "green"}}) + "\n";
    return out;
  }
  void PutAll(const std::string& core) const {
    Put(kCoreFile, core);
    Put(kCountryFile, Header(16) + "\n" + Row(16, {{1, "Unit A"}, {3, "PRJ-PRG1"}, {15, "DE"}}) + "\n");
    Put(kMilestoneFile,
        Header(24) + "\n" + Row(24, {{1, "PRJ-PRG1"}, {6, "Launch"}, {12, "Go-Live"}, {19, "Unit A"}}) + "\n");
    Put(kRiskFile, Header(44) + "\n" + Row(44, {{1, "Unit A"}, {4, "PRG1"}, {15, "PRJ-PRG1"}, {36, "Risk one"}}) + "\n");
  }
  // Runs `cycles` looks at the folder; gives what they wrote on standard output.
  std::string Cycles(int cycles, const std::function<void(int)>& between = {}) const {
    Capture out(1);
    int done = 0;
    std::vector<int64_t> pauses;
    base_copy_.RunScheduler(watch_, 0, [&](int64_t seconds) {
      pauses.push_back(seconds);
      ++done;
      if (between && done < cycles) between(done);
      return done < cycles;
    });
    for (int64_t p : pauses) EXPECT_EQ(p, 1);  // no pause configured: one second between looks
    return out.Stop();
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(watch_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  bool Locked() const { return fs::exists(watch_ + "/DoNotBotherMe.lock"); }

  std::string watch_;
  BaseController base_copy_;
};

// The positions of the lines in the text, in order; -1 for a line missing.
std::vector<long> Positions(const std::string& text, const std::vector<std::string>& lines) {
  std::vector<long> out;
  for (const std::string& l : lines) {
    size_t at = text.find(l);
    out.push_back(at == std::string::npos ? -1 : static_cast<long>(at));
  }
  return out;
}

TEST_F(Scheduler, FourFilesGiveOneRunInItsOrder) {
  const std::string live = "tb_" + kAppA + "_Initiative";
  const toolkit::ObjectId liveID = toolkit::ObjectId::New();
  Insert(live, M{{"_id", liveID}, {"InitiativeID", "PRG-LIVE"}, {"ProjectName", "Old"}, {"LifeCycleId", "LC"}});
  PutAll(CoreFile({{"Unit A", "PRG1"}, {"Unit A", "PRG-LIVE"}, {"Unit X", "PRG-X"}}));
  Put("notes.txt", "unrelated");
  std::string printed = Cycles(1);

  std::vector<long> at = Positions(printed, {watch_ + "/DoNotBotherMe.lock >>>>Start Process<<<<<",
                                             "1. Core Project Successfully inserted in DB",
                                             "2. Risk Successfully inserted in DB",
                                             "3. Impacted Country Successfully inserted in DB",
                                             "4. Milestone Successfully inserted in DB", "<<<<<<<<GENERATE E",
                                             "Start Generate :  Unit A " + kAppA, "==END Initiative Process==",
                                             ">>Process Done, Removing Files now ..."});
  for (size_t i = 0; i < at.size(); ++i) {
    EXPECT_GE(at[i], 0) << i << "\n" << printed;
    if (i) {
      EXPECT_LT(at[i - 1], at[i]) << i << "\n" << printed;
    }
  }
  EXPECT_EQ(printed.find("[ERROR SCHEDULER]"), std::string::npos) << printed;
  EXPECT_EQ(Stored("RawCoreExtract").size(), 2u);
  EXPECT_EQ(Stored("RawRisk").size(), 1u);
  EXPECT_EQ(Stored("RawImpactedCountry").size(), 1u);
  EXPECT_EQ(Stored("RawMilestones").size(), 1u);
  std::vector<M> staged = Stored("tb_" + kAppA + "_Initiative_STAGING");
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_EQ(staged[0].GetString("_id"), "PRG1");
  EXPECT_EQ(staged[0].Get("RiskIssues").Len(), 1u);
  EXPECT_EQ(staged[0].Get("Milestones").Len(), 1u);
  std::vector<M> lives = Stored(live);
  ASSERT_EQ(lives.size(), 1u);
  EXPECT_EQ(lives[0].Get("_id").AsObjectId().Hex(), liveID.Hex());
  EXPECT_EQ(lives[0].GetString("ProjectName"), "Programme PRG-LIVE");
  EXPECT_EQ(lives[0].GetString("LifeCycleId"), "LC");
  EXPECT_TRUE(Entries().empty());
  std::vector<M> record = Stored("RawLogScheduler");
  ASSERT_EQ(record.size(), 1u);
  EXPECT_EQ(record[0].GetString("_id"), "Scheduler");
}

TEST_F(Scheduler, DetectionWantsExactlyTheFourFiles) {
  Put(kCoreFile, CoreFile({}));
  Put(kCountryFile, Header(16) + "\n");
  Put(kMilestoneFile, Header(24) + "\n");
  // Three files: nothing happens and nothing is written.
  EXPECT_EQ(Cycles(2), "");
  // The risk file still in transfer, or without "csv" in its name: still three.
  Put("PXQ_Project_Risks_Extract.csv.filepart", "");
  Put("PXQ_Project_Risks_Extract.txt", "");
  EXPECT_EQ(Cycles(1), "");
  // A second core file: five matches, no run.
  Put("PXQ_Project_Risks_Extract.csv", Header(44) + "\n");
  Put("old_PXQ_Core_Project_Extract.csv", CoreFile({}));
  EXPECT_EQ(Cycles(1), "");
  EXPECT_TRUE(Stored("RawLogScheduler").empty());
  // The fourth file arrives (the extra core file gone): a run.
  fs::remove(watch_ + "/old_PXQ_Core_Project_Extract.csv");
  std::string printed = Cycles(1);
  EXPECT_NE(printed.find(">>>>Start Process<<<<<"), std::string::npos) << printed;
  EXPECT_EQ(Stored("RawLogScheduler").size(), 1u);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(Scheduler, ALockFileLeftBehindStopsEveryCycle) {
  PutAll(CoreFile({{"Unit A", "PRG1"}}));
  Put("DoNotBotherMe.lock", "");
  EXPECT_EQ(Cycles(2), "Sceduler Still Running\nSceduler Still Running\n");
  EXPECT_EQ(Cycles(1), "Sceduler Still Running\n");  // started again
  EXPECT_TRUE(Stored("RawCoreExtract").empty());
  EXPECT_EQ(Entries().size(), 5u);
}

TEST_F(Scheduler, AFileArrivingDuringTheRunStays) {
  PutAll(CoreFile({{"Unit A", "PRG1"}}));
  std::string printed;
  {
    // The first risk save puts a new file into the folder.
    failing_store::FailOperations hook([&](const std::string& kind, const std::string& table) {
      if (kind == "SAVE" && table == "RawRisk") std::ofstream(watch_ + "/late.csv") << "late";
      return false;
    });
    printed = Cycles(1);
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"late.csv"})) << printed;
}

TEST_F(Scheduler, ANonEmptySubFolderKeepsTheLock) {
  PutAll(CoreFile({{"Unit A", "PRG1"}}));
  fs::create_directory(watch_ + "/archive");
  Put("archive/old.csv", "old");
  std::string printed = Cycles(1);
  EXPECT_EQ(Stored("tb_" + kAppA + "_Initiative_STAGING").size(), 1u);
  EXPECT_NE(printed.find("[ERROR SCHEDULER] REMOVE EXTRACT FILES : "), std::string::npos) << printed;
  EXPECT_TRUE(Locked());
  EXPECT_TRUE(Stored("RawLogScheduler").empty());
  // From now on the folder stays locked.
  EXPECT_EQ(Cycles(1), "Sceduler Still Running\n");
}

TEST_F(Scheduler, AFailedLoadKeepsTheFilesAndTheNextCycleRunsAgain) {
  PutAll(CoreFile({{"Unit A", "PRG1"}}));
  std::string printed;
  {
    failing_store::FailOperations fail(failing_store::FailEvery("SAVE", "RawRisk"));
    printed = Cycles(1);
  }
  EXPECT_NE(printed.find("[ERROR SCHEDULER] LOAD EXTRACT FILES : injected failure"), std::string::npos) << printed;
  EXPECT_FALSE(Locked());
  EXPECT_EQ(Entries().size(), 4u);
  EXPECT_TRUE(Stored("RawLogScheduler").empty());
  EXPECT_TRUE(Stored("tb_" + kAppA + "_Initiative_STAGING").empty());

  printed = Cycles(1);
  EXPECT_EQ(printed.find("[ERROR SCHEDULER]"), std::string::npos) << printed;
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(Stored("RawRisk").size(), 1u);
  EXPECT_EQ(Stored("RawLogScheduler").size(), 1u);
}

TEST_F(Scheduler, GarbageOrNoMappedRowsStillClearTheFolderAndRecordTheRun) {
  PutAll(std::string("\x00\xff\xfe garbage \"|\" \n\x01\x02\"|\"\xc3\n", 24));
  std::string printed = Cycles(1);
  EXPECT_EQ(printed.find("Start Generate"), std::string::npos) << printed;
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(Stored("RawLogScheduler").size(), 1u);

  PutAll(CoreFile({{"Unit X", "PRG1"}}));
  printed = Cycles(1);
  EXPECT_EQ(printed.find("Start Generate"), std::string::npos) << printed;
  EXPECT_NE(printed.find("<<<<<<<<GENERATE E"), std::string::npos) << printed;
  EXPECT_TRUE(Stored("RawCoreExtract").empty());
  EXPECT_TRUE(Entries().empty());
  EXPECT_TRUE(Stored("tb_" + kAppA + "_Initiative_STAGING").empty());
}

TEST_F(Scheduler, StartRulesAndThePause) {
  EXPECT_EQ(base_copy_.GrabClarity("", "5").Text(), "stat : no such file or directory");
  EXPECT_TRUE(base_copy_.GrabClarity(Folder() + "/absent", "5"));
  struct Case {
    std::string text;
    int64_t want;
  };
  for (const Case& c : {Case{"", 0}, Case{"abc", 0}, Case{"5 ", 0}, Case{"-3", -3}, Case{"+7", 7}, Case{"7", 7},
                        Case{"+", 0}, Case{" 7", 0}})
    EXPECT_EQ(BaseController::SchedulerSleepTime(c.text), c.want) << "\"" << c.text << "\"";
}

}  // namespace
}  // namespace duvev_extract_test
