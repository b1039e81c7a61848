// The extract scheduler: the watched folder, its lock file, the detection of the four extract files
// and the run in its order.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/extract/extract_groups.h"
#include "apps/duv-ev/controllers/extract/extract_lock.h"
#include "apps/duv-ev/controllers/extract/extract_store.h"
#include "apps/duv-ev/controllers/base/standard_log.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/text_case.h"

namespace duvev::controllers {

namespace {

// These four texts do double duty: lower-cased, they are searched for anywhere in a file name, and
// as written they are the keys of the file map and of RawTableClarity. A changed text therefore
// changes which files are picked up as well.
constexpr const char* kCorePart = "PXQ_Core_Project_Extract";
constexpr const char* kCountryPart = "PXQ_Impacted_Countries_Extract";
constexpr const char* kMilestonePart = "PXQ_Milestones_Extract";
constexpr const char* kRiskPart = "PXQ_Project_Risks_Extract";

// A part without a file gives an empty name. RunScheduler starts a run only with all four parts
// present, so an empty name can come only from another caller of InsertFilesClarity.
std::string FileOf(const TextMap& files, const char* part) {
  auto it = files.find(part);
  return it == files.end() ? std::string() : it->second;
}

// "+7", "-3", "12": the number; anything else 0.
int64_t SleepSeconds(const std::string& text) {
  // Steps over one leading sign; a sign alone then leaves no digits and gives 0 on the next line,
  // as does an empty text.
  size_t i = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  // Eighteen digits stay below the int64_t limit, which has nineteen, so std::stoll cannot
  // overflow; longer texts give 0.
  if (i == text.size() || text.size() - i > 18) return 0;
  for (size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return 0;
  // The sign was left out of the parsed part and is applied on the next line: "-3" is read as 3
  // and returned as -3.
  int64_t n = std::stoll(text.substr(i));
  return text[0] == '-' ? -n : n;
}

// Returning true keeps the scheduler loop going, so with this sleeper RunScheduler does not
// return.
bool DefaultSleeper(int64_t seconds) {
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return true;
}

// What one cycle found in the folder: the entries in name order and the extract files by name part.
struct Look {
  // Holds every entry name, not just the extract files, because RunExtract passes the whole
  // listing to RemoveFiles.
  std::vector<std::string> listing;
  TextMap files;
  // Counts matches rather than distinct parts, which is how a second file for the same part is
  // noticed.
  int total = 0;
};

}  // namespace

// Answers whether a run may start, and clears a stale lock on the way, so the call can change the
// folder. Just the state Free gives true; a lock that is still there after the removal counts as
// held.
bool BaseController::ExtractLockFree(const std::string& lockPath) const {
  extract::ExtractLockLook lock = extract::LookAtExtractLock(lockPath);
  if (lock.State == extract::ExtractLockState::Stale) {
    // A run cut short (the process killed or ended) left its lock: nobody holds it any more.
    toolkit::Println("[WARNING SCHEDULER] STALE LOCK : " + lockPath + " of " + lock.Holder +
                     ", which no longer runs, removed");
    extract::RemoveStaleExtractLock(lockPath, lock.Holder);
    // The state is looked up again instead of assumed free, since another process may have taken
    // the lock after the removal, or the removal may have failed.
    lock = extract::LookAtExtractLock(lockPath);
  }
  return lock.State == extract::ExtractLockState::Free;
}

// Returns the parsed number as it is, zero and negatives included; RunScheduler raises those to
// one second when it sleeps.
int64_t BaseController::SchedulerSleepTime(const std::string& configTime) { return SleepSeconds(configTime); }

void BaseController::log_scheduler(const std::string& label, const toolkit::Error& err) const {
  toolkit::Println("[ERROR SCHEDULER] " + label + " : " + err.Text());
}

TextMap BaseController::MappingApp() const { return ReadExtractSettings().AppMap; }

// Uses the same keys as the file map, so a part leads to both its file and its raw table.
TextMap BaseController::RawTableClarity() const {
  return TextMap{{kCorePart, "RawCoreExtract"},
                 {kRiskPart, "RawRisk"},
                 {kMilestonePart, "RawMilestones"},
                 {kCountryPart, "RawImpactedCountry"}};
}

// Loads the four files in a fixed order, because the country and milestone loads need the
// project-to-program map that the core load returns. The first error ends the load with empty
// results; rows stored by the earlier steps are not taken back here.
std::tuple<TextMap, TextSet, toolkit::Error> BaseController::InsertFilesClarity(const ExtractSettings& settings,
                                                                               const TextMap& /*MapTableRaw*/,
                                                                               const std::string& path,
                                                                               const TextMap& FileName) const {
  auto [users, uerr] = MasterUserAllApp();
  if (uerr) return {{}, {}, uerr};
  auto [core, cerr] = CoreExtractRAW(path, FileOf(FileName, kCorePart), users.MasterUser, users.UserID, settings);
  if (cerr) return {{}, {}, cerr};
  toolkit::Println("1. Core Project Successfully inserted in DB");
  if (toolkit::Error err = RiskIssueRAW(path, FileOf(FileName, kRiskPart), settings)) return {{}, {}, err};
  toolkit::Println("2. Risk Successfully inserted in DB");
  // Read once and used twice: the country load and the milestone load below both get these two
  // maps.
  auto [countries, merr] = MasterCountryAll();
  if (merr) return {{}, {}, merr};
  if (toolkit::Error err = ImpactCountryRAW(path, FileOf(FileName, kCountryPart), core.ProgramProjectID,
                                            countries.DataMaster, countries.DataMaster2, settings))
    return {{}, {}, err};
  toolkit::Println("3. Impacted Country Successfully inserted in DB");
  auto [notStandAlone, serr] = MilestoneRAW(path, FileOf(FileName, kMilestonePart), core.ProgramProjectID,
                                            countries.DataMaster, countries.DataMaster2, settings);
  if (serr) return {{}, {}, serr};
  toolkit::Println("4. Milestone Successfully inserted in DB");
  // Returns the applications to generate and the milestone load's set. Both are members or names
  // of structured bindings, which are not moved by themselves, hence the explicit moves.
  return {std::move(core.AppWillGenerate), std::move(notStandAlone), toolkit::Error()};
}

// Starts the watch in the background and returns at once. A success therefore says only that the
// thread was started; problems with the folder or a run show up on the console.
toolkit::Error BaseController::GrabClarity(const std::string& path, const std::string& configTime) const {
  // Without a folder there is nothing to watch; a folder missing now is looked for at every look.
  if (path.empty()) return toolkit::Error("stat " + path + ": no such file or directory");
  const int64_t pause = SchedulerSleepTime(configTime);
  // The thread works on its own copy, so it does not depend on this controller object still
  // existing after the return.
  BaseController copy = *this;
  std::thread([copy, path, pause] { (void)copy.RunScheduler(path, pause); }).detach();
  return toolkit::Error();
}

// Looks at the folder, runs the extract when it is complete, sleeps and starts again. The one way
// out is a sleeper that returns false, which lets a caller limit the number of looks.
toolkit::Error BaseController::RunScheduler(const std::string& path, int64_t SleepTime,
                                            const std::function<bool(int64_t seconds)>& sleeper) const {
  const std::function<bool(int64_t)> sleep = sleeper ? sleeper : DefaultSleeper;
  const std::string lockPath = extract::JoinExtractPath(path, kExtractLockFile);
  bool missing = false;  // the folder was missing at the last look (said once)
  for (;;) {
    // The try block sits inside the loop, so an exception costs one look and not the watch. On the
    // detached thread of GrabClarity an escaping exception would end the whole process.
    try {
      std::error_code ec;
      // With an error code the test does not throw; a path that cannot be examined gives false and
      // is handled as a missing folder.
      const bool present = std::filesystem::is_directory(path, ec);
      if (!present) {
        if (!missing)
          toolkit::Println("[WARNING SCHEDULER] WATCHED FOLDER MISSING : " + path + " - looked for again at every look");
        missing = true;
      } else if (missing) {
        toolkit::Println("[SCHEDULER] WATCHED FOLDER FOUND : " + path);
        missing = false;
      }
      ec.clear();
      if (!present) {
        // Nothing to look at until the folder is there.
      } else if (!ExtractLockFree(lockPath)) {
        toolkit::Println("Sceduler Still Running");
      } else {
        Look look;
        // If opening or stepping fails, ec stops the loop, and the part of the listing read so far
        // is dropped instead of being taken for the whole folder.
        std::filesystem::directory_iterator it(path, ec);
        for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
          look.listing.push_back(it->path().filename().string());
        if (ec) {
          log_scheduler("LISTING EXTRACT FOLDER", toolkit::Error(path + ": " + ec.message()));
        } else {
          // Directory order is unspecified; sorting makes the matching and the listing handed to
          // RunExtract the same for the same folder content.
          std::sort(look.listing.begin(), look.listing.end());
          for (const std::string& name : look.listing) {
            const std::string lower = toolkit::LowerText(name);
            // Both tests look anywhere in the lower-cased name. For example,
            // "PXQ_Milestones_Extract.csv.filepart" contains "csv" but is still passed over, so
            // the run waits until the name has lost its "filepart".
            if (lower.find("csv") == std::string::npos || lower.find("filepart") != std::string::npos) continue;
            if (!extract::IsExtractFolderFile(extract::JoinExtractPath(path, name))) continue;
            for (const char* part : {kCorePart, kCountryPart, kMilestonePart, kRiskPart}) {
              if (lower.find(toolkit::LowerText(part)) == std::string::npos) continue;
              look.files[part] = name;
              ++look.total;
            }
          }
          // Both counts are needed. One core, one country, one milestone and two risk files give 4
          // parts but a total of 5, and no run starts, since it would be unclear which risk file
          // to load.
          if (look.files.size() == 4 && look.total == 4) RunExtract(path, lockPath, look.listing, look.files);
        }
      }
    } catch (const std::exception& e) {
      log_scheduler("EXTRACT RUN", toolkit::Error(e.what()));
    } catch (...) {
      log_scheduler("EXTRACT RUN", toolkit::Error("Unknown panic"));
    }
    // The pause follows the work, so a long run delays the next look. The minimum of one second
    // keeps a setting of 0, a negative or an unreadable number from turning the loop into a busy
    // one.
    if (!sleep(SleepTime > 0 ? SleepTime : 1)) return toolkit::Error();
  }
}

// One complete run under the lock: drop the raw tables, load the files, generate each application,
// remove the files and record the run. Errors are logged here and not returned, so the scheduler
// loop goes on either way.
void BaseController::RunExtract(const std::string& path, const std::string& lockPath,
                                const std::vector<std::string>& listing, const TextMap& files) const {
  toolkit::Println(lockPath, ">>>>Start Process<<<<<");
  // Created only when absent, so two processes on one folder never both run.
  if (toolkit::Error err = extract::TakeExtractLock(lockPath)) return log_scheduler("LOCK FILE", err);
  // A failed step: logged, the lock of this run removed, the extract files kept for the next cycle.
  auto failed = [&](const std::string& label, const toolkit::Error& err) {
    log_scheduler(label, err);
    // The overload with an error code keeps a failed removal from throwing out of the error path;
    // its result is not looked at.
    std::error_code ec;
    std::filesystem::remove(lockPath, ec);
  };
  // Read once, so loading and generating work with the same settings throughout one run.
  const ExtractSettings settings = ReadExtractSettings();
  const TextMap rawTables = RawTableClarity();
  // The drop comes before the load, so that a repeated run does not add its rows to those of a run
  // that failed half way.
  if (toolkit::Error err = DropAllRawTable(rawTables)) return failed("DROP RAW TABLES", err);
  auto [generate, notStandAlone, lerr] = InsertFilesClarity(settings, rawTables, path, files);
  if (lerr) return failed("LOAD EXTRACT FILES", lerr);
  toolkit::M printed;
  for (const auto& [unit, app] : generate) printed.Set(unit, app);
  toolkit::Println(toolkit::Value(printed), "<<<<<<<<GENERATE E");
  // The first failing application ends the run. Applications finished before it keep their
  // results, and as the extract files stay in place, the next complete look starts again from the
  // load.
  for (const auto& [unit, app] : generate) {
    toolkit::Println("Start Generate : ", unit, app);
    // All four reads must succeed before FinalProcessAll is called, so an application is not
    // generated from partial data.
    auto [regions, e1] = GetMasterRegionApps(app);
    if (e1) return failed("GENERATE " + app, e1);
    auto [risks, e2] = GetRiskByApp(app);
    if (e2) return failed("GENERATE " + app, e2);
    auto [countries, e3] = GetImpactedCountryByProgramID(app);
    if (e3) return failed("GENERATE " + app, e3);
    auto [milestones, e4] = GetMilestoneByProgramID(app);
    if (e4) return failed("GENERATE " + app, e4);
    if (toolkit::Error err = FinalProcessAll(app, milestones, countries, risks, regions, notStandAlone, settings))
      return failed("GENERATE " + app, err);
  }
  // A folder half cleared keeps its lock until an operator looks at it.
  if (toolkit::Error err = RemoveFiles(listing, path)) return log_scheduler("REMOVE EXTRACT FILES", err);
  // Reached once the files are removed. A failure to write the run record is logged but does not
  // undo or repeat the run.
  if (toolkit::Error err = LogScheduler()) log_scheduler("RUN RECORD", err);
}

}  // namespace duvev::controllers
