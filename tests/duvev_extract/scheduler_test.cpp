// The extract scheduler over a real watched folder: detection, the lock file, one run in its order, the
// clearing of the folder and the failures that leave the extract files for the next cycle.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/extract/extract_lock.h"
#include "extract_fixture.h"
#include "failing_store/failing_store.h"
#include "toolkit/object_id.h"

namespace duvev_extract_test {
namespace {

using duvev::controllers::BaseController;
using duvev_controllers_test::Capture;
using toolkit::M;
namespace fs = std::filesystem;

// The names differ on purpose: a date at the end of one, small letters and a capital ending on
// another. A run has to start with them all the same.
const char* const kCoreFile = "PXQ_Core_Project_Extract_20240101.csv";
const char* const kCountryFile = "PXQ_Impacted_Countries_Extract.csv";
const char* const kMilestoneFile = "PXQ_Milestones_Extract.csv";
const char* const kRiskFile = "pxq_project_risks_extract.CSV";

// Each test has a watched folder below its own test folder and a scheduler set up by its own
// configuration file. Put and PutAll lay files there, Cycles lets the scheduler look a given
// number of times, and Entries and Stored show what the looks left in the folder and in the store.
class Scheduler : public ExtractTest {
 protected:
  void SetUp() override {
    ExtractTest::SetUp();
    // Counts of these collections are the evidence that a run took place or did not, so nothing
    // may be left in them from an earlier test.
    for (const char* t : {"RawCoreExtract", "RawRisk", "RawImpactedCountry", "RawMilestones", "RawLogScheduler"}) Drop(t);
    for (const char* base : {"_Initiative", "_Initiative_STAGING", "_Region", "_Inscope"}) Drop("tb_" + kAppA + base);
    watch_ = Folder() + "/watch";
    fs::create_directory(watch_);
    // A copy takes the path of the configuration file, so the shared base is not changed.
    base_copy_ = *base_;
    base_copy_.ExtractConfPath = Folder() + "/extract.conf";
    // Maps Unit A and Unit B to their apps and marks the second as project level. Unit X, used by
    // several tests, is left out so that its rows have no app.
    std::ofstream(base_copy_.ExtractConfPath) << "AppMap:Unit A=" << kAppA << "\nAppMap:Unit B=" << kAppB
                                              << "\nProjectLevelApps=" << kAppB << "\n";
    Insert("tb_" + kAppA + "_Region", M{{"_id", toolkit::ObjectId::New()}, {"Major_Region", "EMEA"}, {"Country", "Germany"}});
  }
  // Overwrites a file of the same name. The name may lead into a sub folder, which has to exist
  // already.
  void Put(const std::string& name, const std::string& content) const {
    std::ofstream(watch_ + "/" + name, std::ios::binary) << content;
  }
  // A core extract with one row per pair of unit and programme; an empty list gives the header
  // alone. The project id follows from the programme, so PRG1 gets PRJ-PRG1, the id the other
  // three files refer to.
  static std::string CoreFile(const std::vector<std::pair<std::string, std::string>>& unitAndProgram) {
    std::string out = Header(61) + "\n";
    for (const auto& [unit, program] : unitAndProgram)
      out += Row(61, {{1, unit}, {4, program}, {5, "Programme " + program}, {18, "PRJ-" + program},
                      {19, "Project " + program}, {50, "green"}}) + "\n";
    return out;
  }
  // Lays down a complete set of four files. Only the core rows vary: the country, milestone and
  // risk rows belong to PRJ-PRG1, so they find their programme only when the core file has PRG1.
  void PutAll(const std::string& core) const {
    Put(kCoreFile, core);
    Put(kCountryFile, Header(16) + "\n" + Row(16, {{1, "Unit A"}, {3, "PRJ-PRG1"}, {15, "DE"}}) + "\n");
    Put(kMilestoneFile,
        Header(24) + "\n" + Row(24, {{1, "PRJ-PRG1"}, {6, "Launch"}, {12, "Go-Live"}, {19, "Unit A"}}) + "\n");
    Put(kRiskFile, Header(44) + "\n" + Row(44, {{1, "Unit A"}, {4, "PRG1"}, {15, "PRJ-PRG1"}, {36, "Risk one"}}) + "\n");
  }
  // Runs `cycles` looks at the folder; gives what they wrote on standard output.
  std::string Cycles(int cycles, const std::function<void(int)>& between = {}) const {
    // Capturing starts before the scheduler and stops after it, so the text holds all it printed
    // and nothing of the checks.
    Capture out(1);
    int done = 0;
    std::vector<int64_t> pauses;
    // RunScheduler calls the function after each look and goes on while it gives true. With two
    // cycles, the first call runs between(1) and gives true, and the second gives false and ends
    // the loop. So between runs once less than there are looks.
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
    // A directory is listed in no fixed order, so the names are sorted to be comparable with a
    // written list. Sub folders are in it as well.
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
    // Each line is searched from the start of the text, not from the last hit. That way a line
    // printed too early shows up as a smaller position instead of as missing.
    size_t at = text.find(l);
    out.push_back(at == std::string::npos ? -1 : static_cast<long>(at));
  }
  return out;
}

TEST_F(Scheduler, FourFilesGiveOneRunInItsOrder) {
  const std::string live = "tb_" + kAppA + "_Initiative";
  const toolkit::ObjectId liveID = toolkit::ObjectId::New();
  // A programme that is already live. The run has to update this row in place: the id and
  // LifeCycleId stay, the name becomes that of the extract, and no staging row is made for it.
  Insert(live, M{{"_id", liveID}, {"InitiativeID", "PRG-LIVE"}, {"ProjectName", "Old"}, {"LifeCycleId", "LC"}});
  // One new programme, one live one and one of a unit without an app: two raw rows, one staging
  // row and one updated live row are the result.
  PutAll(CoreFile({{"Unit A", "PRG1"}, {"Unit A", "PRG-LIVE"}, {"Unit X", "PRG-X"}}));
  // Not an extract file, so it does not count for the detection, but it is cleared away with the
  // others at the end of the run.
  Put("notes.txt", "unrelated");
  std::string printed = Cycles(1);

  std::vector<long> at = Positions(printed, {watch_ + "/DoNotBotherMe.lock >>>>Start Process<<<<<",
                                             "1. Core Project Successfully inserted in DB",
                                             "2. Risk Successfully inserted in DB",
                                             "3. Impacted Country Successfully inserted in DB",
                                             "4. Milestone Successfully inserted in DB", "<<<<<<<<GENERATE E",
                                             "Start Generate :  Unit A " + kAppA, "==END Initiative Process==",
                                             ">>Process Done, Removing Files now ..."});
  // A missing line has position -1 and fails the first check; a line out of its place fails the
  // second.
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
  // Stops the test here when there is no row, as the next lines index the list.
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_EQ(staged[0].GetString("_id"), "PRG1");
  // The risk and the milestone of PRJ-PRG1 have found their way into the row of PRG1, so the
  // staging rows are built after all four loads.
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

// Goes from three matches to five and then to four in one folder. Each step without a run must
// print nothing and leave no record, or the last step would prove little.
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
  // The date and the prefix in a name do not matter, so this is a second match for the core
  // extract.
  Put("old_PXQ_Core_Project_Extract.csv", CoreFile({}));
  EXPECT_EQ(Cycles(1), "");
  EXPECT_TRUE(Stored("RawLogScheduler").empty());
  // The fourth file arrives (the extra core file gone): a run.
  fs::remove(watch_ + "/old_PXQ_Core_Project_Extract.csv");
  std::string printed = Cycles(1);
  EXPECT_NE(printed.find(">>>>Start Process<<<<<"), std::string::npos) << printed;
  EXPECT_EQ(Stored("RawLogScheduler").size(), 1u);
  // The partial file and the .txt file have not taken part in the run, but they are gone with the
  // rest.
  EXPECT_TRUE(Entries().empty());
}

// The empty lock names no process, so nothing can show that its holder has ended and it keeps
// holding, also for a scheduler started anew.
TEST_F(Scheduler, ALockFileLeftBehindStopsEveryCycle) {
  PutAll(CoreFile({{"Unit A", "PRG1"}}));
  Put("DoNotBotherMe.lock", "");
  EXPECT_EQ(Cycles(2), "Sceduler Still Running\nSceduler Still Running\n");
  EXPECT_EQ(Cycles(1), "Sceduler Still Running\n");  // started again
  EXPECT_TRUE(Stored("RawCoreExtract").empty());
  // The four extract files and the lock: none was touched.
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
  // The clearing may take only what was there when the run began. Removing whatever lies in the
  // folder at the end would lose a file that has not been loaded.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"late.csv"})) << printed;
}

TEST_F(Scheduler, ASubFolderIsLeftAloneAndTheRunCompletes) {
  PutAll(CoreFile({{"Unit A", "PRG1"}}));
  fs::create_directory(watch_ + "/archive");
  Put("archive/old.csv", "old");
  // Its name fits the core extract down to the ending. If folders were counted there would be five
  // matches and no run.
  fs::create_directory(watch_ + "/PXQ_Core_Project_Extract_old.csv");  // a folder is no extract file
  std::string printed = Cycles(1);
  EXPECT_NE(printed.find(">>>>Start Process<<<<<"), std::string::npos) << printed;
  EXPECT_EQ(Stored("tb_" + kAppA + "_Initiative_STAGING").size(), 1u);
  EXPECT_EQ(printed.find("[ERROR SCHEDULER]"), std::string::npos) << printed;
  EXPECT_NE(printed.find("Not a file, left in the extract folder : " + watch_ + "/archive\n"), std::string::npos)
      << printed;
  // Leaving a folder behind is no failure: the lock is released and the run is recorded.
  EXPECT_FALSE(Locked());
  EXPECT_EQ(Stored("RawLogScheduler").size(), 1u);
  // Capital letters sort before small ones, hence this order.
  EXPECT_EQ(Entries(), (std::vector<std::string>{"PXQ_Core_Project_Extract_old.csv", "archive"}));
  EXPECT_TRUE(fs::exists(watch_ + "/archive/old.csv"));
  // The next files give the next run.
  Drop("RawLogScheduler");
  // Both folders are still there, and they must not keep the next set of files from being taken.
  PutAll(CoreFile({{"Unit A", "PRG1"}}));
  printed = Cycles(1);
  EXPECT_NE(printed.find(">>>>Start Process<<<<<"), std::string::npos) << printed;
  EXPECT_EQ(Stored("RawLogScheduler").size(), 1u);
}

// The lock text of a holder.
std::string LockText(long long pid, const std::string& start, const std::string& boot, const std::string& host) {
  // Four lines of key and value, in the form the scheduler writes itself. The start is a tick
  // count that tells two processes with the same id apart.
  return "pid=" + std::to_string(pid) + "\nstart=" + start + "\nboot=" + boot + "\nhost=" + host + "\n";
}

std::string ThisBootID() {
  // Linux makes this id anew at each boot, so it tells whether a lock was written before the
  // machine was restarted.
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string line;
  std::getline(in, line);
  return line;
}

std::string ThisHostName() {
  // The array is zeroed and one byte is held back, because gethostname need not end a shortened
  // name with a zero byte.
  char name[256] = {};
  ::gethostname(name, sizeof name - 1);
  return name;
}

TEST_F(Scheduler, WhoHoldsTheLock) {
  using duvev::controllers::extract::ExtractLockState;
  using duvev::controllers::extract::LookAtExtractLock;
  using duvev::controllers::extract::TakeExtractLock;
  const std::string lock = watch_ + "/DoNotBotherMe.lock";
  // The lock of this process: held, and a second take fails and leaves it.
  ASSERT_FALSE(TakeExtractLock(lock));
  // Read inside a function of its own, so that the file is closed again before the lock is looked
  // at and removed.
  const std::string ours = [&] {
    std::ifstream in(lock);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_NE(ours.find("pid=" + std::to_string(::getpid()) + "\n"), std::string::npos) << ours;
  EXPECT_EQ(LookAtExtractLock(lock).State, ExtractLockState::Held);
  // The error is the wanted result here: a lock that exists cannot be taken again, not even by the
  // process that holds it.
  EXPECT_TRUE(TakeExtractLock(lock));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"DoNotBotherMe.lock"}));  // no temporary file stays
  EXPECT_EQ(Cycles(1), "Sceduler Still Running\n");
  fs::remove(lock);

  // A process that has ended (and been reaped).
  const pid_t gone = ::fork();
  // _exit leaves at once, without the exit handlers and the buffered output the child has
  // inherited from the test process.
  if (gone == 0) ::_exit(0);
  ASSERT_GT(gone, 0);
  // Waiting also removes the ended child from the process table. Before that its id would still
  // exist and the lock could not count as stale.
  ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
  struct Case {
    std::string name;
    std::string text;
    ExtractLockState want;
  };
  const std::string boot = ThisBootID(), host = ThisHostName();
  // A lock is stale only when this machine can prove that its holder is gone: no such process, the
  // same id with another start, or another boot. The id on another host cannot be checked from
  // here, and text without a readable id names nobody, so those locks hold.
  for (const Case& c : {
           Case{"an ended process", LockText(gone, "12345", boot, host), ExtractLockState::Stale},
           Case{"this process id, another start", LockText(::getpid(), "1", boot, host), ExtractLockState::Stale},
           Case{"a process of an earlier boot", LockText(::getpid(), "1", "an-earlier-boot", host),
                ExtractLockState::Stale},
           Case{"another machine", LockText(gone, "12345", boot, "another-host"), ExtractLockState::Held},
           Case{"an empty lock", "", ExtractLockState::Held},
           Case{"no holder in it", "written by hand\n", ExtractLockState::Held},
           Case{"a process id that is no number", "pid=12a\nstart=5\nhost=" + host + "\n", ExtractLockState::Held},
       }) {
    Put("DoNotBotherMe.lock", c.text);
    EXPECT_EQ(LookAtExtractLock(lock).State, c.want) << c.name;
  }
  fs::remove(lock);
  // The lock file has to be removed first, since a directory of that name could not be made beside
  // it.
  fs::create_directory(lock);  // not a file: nobody can tell, so it holds
  EXPECT_EQ(LookAtExtractLock(lock).State, ExtractLockState::Held);
  fs::remove(lock);
}

TEST_F(Scheduler, AStaleLockIsNamedRemovedAndTheLookRuns) {
  PutAll(CoreFile({{"Unit A", "PRG1"}}));
  // The id is that of the running test, but the start does not fit. The lock must be judged by
  // both, or the scheduler would take itself for the holder and wait without end.
  Put("DoNotBotherMe.lock", LockText(::getpid(), "1", ThisBootID(), ThisHostName()));
  const std::string printed = Cycles(1);
  EXPECT_NE(printed.find("[WARNING SCHEDULER] STALE LOCK : " + watch_ + "/DoNotBotherMe.lock of process " +
                         std::to_string(::getpid()) + " started at tick 1 on host " + ThisHostName() +
                         ", which no longer runs, removed\n"),
            std::string::npos)
      << printed;
  // The stale lock has to be gone before the run takes its own.
  EXPECT_LT(printed.find("[WARNING SCHEDULER]"), printed.find(">>>>Start Process<<<<<")) << printed;
  EXPECT_EQ(Stored("RawLogScheduler").size(), 1u);
  EXPECT_TRUE(Entries().empty());
}

// The child of the next test: started by it with the watched folder and the write end of a pipe in
// its environment, it runs the scheduler on that folder and, at the first risk row it stores, writes
// one byte into the pipe and waits to be killed.
TEST_F(Scheduler, DISABLED_RunUntilKilled) {
  // DISABLED_ keeps this out of a normal run; the parent test names it in a filter and allows
  // disabled tests.
  const char* folder = std::getenv("PXQ_TEST_KILLED_RUN_FOLDER");
  const char* fd = std::getenv("PXQ_TEST_KILLED_RUN_FD");
  ASSERT_TRUE(folder && fd);
  // The number of the pipe end as text; the descriptor stays open over the exec, so the number is
  // still good in this process.
  const int signal = std::atoi(fd);
  // The hook does not return once the first risk row is to be saved. The run is thus held at a
  // known point: lock taken, extract files in place, the risk row not yet stored.
  failing_store::FailOperations stop([signal](const std::string& kind, const std::string& table) {
    if (kind == "SAVE" && table == "RawRisk") {
      (void)!::write(signal, "x", 1);
      for (;;) ::pause();
    }
    return false;
  });
  // Gives only one look. Control comes back here only when no risk row was saved, which is a
  // failure.
  base_copy_.RunScheduler(folder, 0, [](int64_t) { return false; });
  ADD_FAILURE() << "the run was not stopped at its risk rows";
}

// Starts this same test program as a second process, waits until its run has reached the risk
// rows, and kills it. One look before the kill must respect the lock, and one look after it must
// replace the lock and do the whole run.
TEST_F(Scheduler, ARunKilledMidWayIsFollowedByTheNextRun) {
  PutAll(CoreFile({{"Unit A", "PRG1"}}));
  // Gives the child a place for its temporary files inside this test's folder, so they do not
  // depend on a cleanup the killed child cannot do.
  const std::string childTmp = Folder() + "/child-tmp";
  fs::create_directory(childTmp);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // Everything the child needs is made before the fork: only exec follows it.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> args = {self, "--gtest_filter=Scheduler.DISABLED_RunUntilKilled",
                                   "--gtest_also_run_disabled_tests"};
  std::vector<std::string> env;
  // The old TMPDIR is left out because the child gets its own below, and a second entry of the
  // same name would be ambiguous. The GTEST_ settings are left out because they could change which
  // tests the child runs or where it writes.
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0 && std::strncmp(*e, "GTEST_", 6) != 0) env.emplace_back(*e);
  env.push_back("TMPDIR=" + childTmp);
  env.push_back("PXQ_TEST_KILLED_RUN_FOLDER=" + watch_);
  env.push_back("PXQ_TEST_KILLED_RUN_FD=" + std::to_string(pipeFds[1]));
  std::vector<char*> argv, envp;
  // The pointers lead into the strings of args and env, so neither list may change from here until
  // the exec.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // The descriptor itself closes at the exec, but its copy on standard output does not take over
  // that flag and stays open.
  const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t child = ::fork();
  // execve returns only when it has failed. The child then leaves with 127 and must not run on
  // into the rest of the test.
  if (child == 0) {
    ::close(pipeFds[0]);
    ::dup2(quiet, 1);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ASSERT_GT(child, 0);
  ::close(quiet);
  ::close(pipeFds[1]);
  char byte = 0;
  // Waits for the byte that says the child is at its risk rows. The parent has closed its own
  // write end first; otherwise a child that ended early would leave this read waiting instead of
  // giving 0.
  const ssize_t got = ::read(pipeFds[0], &byte, 1);
  ::close(pipeFds[0]);
  ASSERT_EQ(got, 1) << "the child ended before its run reached the risk rows";
  // Mid-way: the lock names the child, the extract files lie there still.
  EXPECT_TRUE(fs::exists(watch_ + "/DoNotBotherMe.lock"));
  {
    // The exec keeps the process id, so the id from the fork is the one in the lock.
    std::ifstream in(watch_ + "/DoNotBotherMe.lock");
    std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(text.find("pid=" + std::to_string(child) + "\n"), std::string::npos) << text;
  }
  EXPECT_EQ(Cycles(1), "Sceduler Still Running\n");  // while the child runs, its lock holds
  // SIGKILL cannot be caught, so the child gets no chance to remove its lock or tidy the folder.
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  // Has to come before the next look: until it is waited for, the killed child still has an entry
  // in the process table.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  const std::string printed = Cycles(1);
  EXPECT_NE(printed.find("[WARNING SCHEDULER] STALE LOCK : " + watch_ + "/DoNotBotherMe.lock of process " +
                         std::to_string(child) + " "),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find(">>>>Start Process<<<<<"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("[ERROR SCHEDULER]"), std::string::npos) << printed;
  EXPECT_TRUE(Entries().empty());
  // One row, as in an undisturbed run: what the killed run did must not add to it.
  EXPECT_EQ(Stored("RawRisk").size(), 1u);
  EXPECT_EQ(Stored("RawLogScheduler").size(), 1u);
}

TEST_F(Scheduler, AFailedLoadKeepsTheFilesAndTheNextCycleRunsAgain) {
  PutAll(CoreFile({{"Unit A", "PRG1"}}));
  std::string printed;
  {
    // The rule lives for the first cycle only, so the second one meets a store that works.
    failing_store::FailOperations fail(failing_store::FailEvery("SAVE", "RawRisk"));
    printed = Cycles(1);
  }
  EXPECT_NE(printed.find("[ERROR SCHEDULER] LOAD EXTRACT FILES : injected failure"), std::string::npos) << printed;
  // A failed run must still give up its lock. This process goes on living, so a lock left behind
  // would count as held and stop the next cycle.
  EXPECT_FALSE(Locked());
  // All four files are kept, though only the risk load failed, because the next run starts again
  // from the full set.
  EXPECT_EQ(Entries().size(), 4u);
  EXPECT_TRUE(Stored("RawLogScheduler").empty());
  EXPECT_TRUE(Stored("tb_" + kAppA + "_Initiative_STAGING").empty());

  printed = Cycles(1);
  EXPECT_EQ(printed.find("[ERROR SCHEDULER]"), std::string::npos) << printed;
  EXPECT_TRUE(Entries().empty());
  // The repeated load leaves a single row, and the run is now recorded.
  EXPECT_EQ(Stored("RawRisk").size(), 1u);
  EXPECT_EQ(Stored("RawLogScheduler").size(), 1u);
}

TEST_F(Scheduler, GarbageOrNoMappedRowsStillClearTheFolderAndRecordTheRun) {
  // The length is given because the text begins with a zero byte; without it the string would end
  // there and the core file would be empty. The other three files are in order.
  PutAll(std::string("\x00\xff\xfe garbage \"|\" \n\x01\x02\"|\"\xc3\n", 24));
  std::string printed = Cycles(1);
  EXPECT_EQ(printed.find("Start Generate"), std::string::npos) << printed;
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(Stored("RawLogScheduler").size(), 1u);

  // The first run has cleared the folder, so a new set is needed. This time the core file is well
  // formed, but its unit has no app.
  PutAll(CoreFile({{"Unit X", "PRG1"}}));
  printed = Cycles(1);
  EXPECT_EQ(printed.find("Start Generate"), std::string::npos) << printed;
  // The generating step is entered even without a single unit to generate for, and the run counts
  // as complete.
  EXPECT_NE(printed.find("<<<<<<<<GENERATE E"), std::string::npos) << printed;
  EXPECT_TRUE(Stored("RawCoreExtract").empty());
  EXPECT_TRUE(Entries().empty());
  EXPECT_TRUE(Stored("tb_" + kAppA + "_Initiative_STAGING").empty());
}

TEST_F(Scheduler, AFolderMissingAtTheStartIsLookedForAtEveryLook) {
  // SetUp has made the folder, so it is taken away before the scheduler starts.
  fs::remove_all(watch_);
  // Missing: said once over three looks, nothing run.
  std::string printed = Cycles(3);
  EXPECT_EQ(printed, "[WARNING SCHEDULER] WATCHED FOLDER MISSING : " + watch_ + " - looked for again at every look\n");
  // It appears between two looks: said once, and the next look takes its files.
  printed = Cycles(2, [&](int) {
    fs::create_directories(watch_);
    PutAll(CoreFile({{"Unit A", "PRG1"}}));
  });
  // A search bounded to position 0 tests that the output begins with the warning.
  EXPECT_EQ(printed.rfind("[WARNING SCHEDULER] WATCHED FOLDER MISSING : " + watch_, 0), 0u) << printed;
  EXPECT_NE(printed.find("[SCHEDULER] WATCHED FOLDER FOUND : " + watch_ + "\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find(">>>>Start Process<<<<<"), std::string::npos) << printed;
  EXPECT_EQ(Stored("RawLogScheduler").size(), 1u);
}

TEST_F(Scheduler, StartRulesAndThePause) {
  // An empty folder name is refused at the start with an error, whatever the pause is.
  EXPECT_EQ(base_copy_.GrabClarity("", "5").Text(), "stat : no such file or directory");
  struct Case {
    std::string text;
    int64_t want;
  };
  // The text must be digits with at most one sign before them. A blank on either side, a sign
  // alone or a letter gives 0, while "-3" passes as a negative number.
  for (const Case& c : {Case{"", 0}, Case{"abc", 0}, Case{"5 ", 0}, Case{"-3", -3}, Case{"+7", 7}, Case{"7", 7},
                        Case{"+", 0}, Case{" 7", 0}})
    EXPECT_EQ(BaseController::SchedulerSleepTime(c.text), c.want) << "\"" << c.text << "\"";
}

// The two halves of tests/kill_loops/extract_run.sh, run by it in processes of their own on one kept
// folder (PXQ_TEST_SERVER_FOLDER) and one watched folder (PXQ_KILL_LOOP_WATCH): the first puts the four
// extract files there (each written beside and renamed in) and looks at the folder again and again,
// writing a line into PXQ_KILL_LOOP_ACKS after each run it saw complete, until the script kills it; the
// second starts again and checks that the next look runs to its end.
class SchedulerKillLoop : public Scheduler {
 protected:
  // The base class makes a watched folder of its own. It is replaced by the one the script names,
  // because both halves have to work on the same folder although they are separate processes.
  void SetUp() override {
    Scheduler::SetUp();
    const char* watch = std::getenv("PXQ_KILL_LOOP_WATCH");
    ASSERT_TRUE(watch);
    watch_ = watch;
    fs::create_directories(watch_);
  }
  // The files of a run of many programmes, so that a run takes a while; those still there are kept.
  void PutFilesOfARun() const {
    std::vector<std::pair<std::string, std::string>> programmes;
    // PRG0 to PRG399, all of the mapped unit, so one finished run gives 400 staging rows.
    for (int i = 0; i < 400; ++i) programmes.push_back({"Unit A", "PRG" + std::to_string(i)});
    const std::pair<const char*, std::string> files[] = {
        {kCoreFile, CoreFile(programmes)},
        {kCountryFile, Header(16) + "\n" + Row(16, {{1, "Unit A"}, {3, "PRJ-PRG1"}, {15, "DE"}}) + "\n"},
        {kMilestoneFile, Header(24) + "\n" + Row(24, {{1, "PRJ-PRG1"}, {6, "Launch"}, {12, "Go-Live"}, {19, "Unit A"}}) + "\n"},
        {kRiskFile, Header(44) + "\n" + Row(44, {{1, "Unit A"}, {4, "PRG1"}, {15, "PRJ-PRG1"}, {36, "Risk one"}}) + "\n"}};
    for (const auto& [name, content] : files) {
      // A killed run may have left some of the files. They are complete, since they got their
      // names only by the rename, so only the missing ones are written.
      if (fs::exists(watch_ + "/" + name)) continue;
      // Written under a name the detection does not count and renamed within the same folder. A
      // kill in the middle of the writing leaves a partial file, not a short extract that looks
      // finished.
      const std::string part = watch_ + "/" + name + ".filepart";
      std::ofstream(part, std::ios::binary) << content;
      fs::rename(part, watch_ + "/" + name);
    }
  }
};

TEST_F(SchedulerKillLoop, DISABLED_Runs) {
  const char* acks = std::getenv("PXQ_KILL_LOOP_ACKS");
  ASSERT_TRUE(acks);
  for (int run = 0; run < 10000; ++run) {
    // Without this, the record of the previous run would vouch for a run that did not complete.
    Drop("RawLogScheduler");
    PutFilesOfARun();
    base_copy_.RunScheduler(watch_, 0, [](int64_t) { return false; });
    // The stream is opened and closed for each line, so the line has left this process before the
    // next run starts and a later kill does not lose it.
    if (Stored("RawLogScheduler").size() == 1u) std::ofstream(acks, std::ios::app) << "run " << run << "\n";
  }
}

// Partial files are dropped first; the extracts they belong to are then written whole by
// PutFilesOfARun.
TEST_F(SchedulerKillLoop, DISABLED_Check) {
  // Whatever the kill left (a lock, half-loaded raw collections, files), the next look runs to its end.
  for (const auto& e : fs::directory_iterator(watch_))
    if (e.path().extension() == ".filepart") fs::remove(e.path());
  PutFilesOfARun();
  const std::string printed = Cycles(1);
  // The killed process no longer runs, so its lock must not hold this look back.
  EXPECT_EQ(printed.find("Sceduler Still Running"), std::string::npos) << printed;
  EXPECT_NE(printed.find(">>>>Start Process<<<<<"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("[ERROR SCHEDULER]"), std::string::npos) << printed;
  EXPECT_EQ(Stored("RawLogScheduler").size(), 1u);
  // One row per programme, also when the killed run had staged some of them already.
  EXPECT_EQ(Stored("tb_" + kAppA + "_Initiative_STAGING").size(), 400u);
  EXPECT_TRUE(Entries().empty());
  // Both outcomes are right, depending on where the kill fell. The line only tells the reader of
  // the log which one this round has tested.
  std::printf("kill loop check: %s\n", printed.find("[WARNING SCHEDULER] STALE LOCK") != std::string::npos
                                            ? "a stale lock was named and removed, the run completed"
                                            : "no lock was left, the run completed");
}

}  // namespace
}  // namespace duvev_extract_test
