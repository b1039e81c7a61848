// The project-portfolio extract loader: it watches the folder into which the retail-banking application
// drops the portfolio tool's extract files and, when a change comes while the flag "Upload Clarity" is
// set, runs the converter over the folder, loads the four extracts into their raw collections, runs
// the six database scripts and keeps the run's "Process" record (process_records.h). Runs never
// overlap: one watcher task takes the folder's events one at a time and runs inside it.
//
// The outside programs run without a shell (program_runner.h): the converter is "java" with "-jar",
// <execScriptPath>/xlsbcsv/xlsbcsv.jar and the data path; each script is "mongo" with the address
// <host>/<database> and the script's contents on standard input, after an authentication statement
// when a password is set (the password travels only there). With an embedded store ("embedded:<folder>"
// as host) the scripts reach it through the store's wire front on a loopback port, served only while
// they run.
//
// Threads: after the start only the watcher task touches a DataExtractor; the counters that tests read
// are guarded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace consoleapp {

// The settings of a key=value file read in pieces of at most 4,096 bytes (a longer line is several
// lines), the line end dropped; a line with "=" gives the text before the first "=" as key and the text
// up to the second "=" (or the end) as value, untrimmed; a later key replaces an earlier one. The open
// error when the file cannot be read (the map is then empty).
std::pair<std::map<std::string, std::string>, toolkit::Error> ReadLoaderConfig(const std::string& path);

// The rows grouped by the texts of their values under the keys joined with "|" (a missing or empty
// value gives the empty text, numbers their decimal digits), each list in the rows' order.
std::map<std::string, std::vector<toolkit::M>> mapBy(const std::vector<toolkit::M>& data,
                                                     const std::vector<std::string>& keys);

class DataExtractor {
 public:
  DataExtractor(std::string dataPath, std::string execScriptPath, std::string configPath,
                toolkit::Duration delayBeforeExecution, std::string appName);
  ~DataExtractor();
  DataExtractor(const DataExtractor&) = delete;
  DataExtractor& operator=(const DataExtractor&) = delete;

  // Reads the settings, watches the folder, connects and starts the watcher task; the error of the
  // first step that failed (nothing is started then).
  toolkit::Error Start();
  // Ends the watcher task (tests; the server's loader lives as long as the process).
  void Stop();

  // The folder events the watcher task has handled so far, and a wait until it has handled `count`
  // (false when `limit` passed first).
  int64_t HandledEvents() const;
  bool WaitHandled(int64_t count, toolkit::Duration limit) const;

  // ---- the steps (public for the suites) ----
  void ReadConfig();
  std::pair<dalven::ConnectionPtr, toolkit::Error> prepareConnection();
  bool CheckStatus();
  toolkit::Error run(const dalven::ConnectionPtr& conn);
  void setLog();
  void setStatus(const std::string& process_status, const std::string& message);
  void setProgress(double value);
  toolkit::Error preparationFile();
  toolkit::Error getSumOfFiles(const dalven::ConnectionPtr& conn);
  toolkit::Error populate(const dalven::ConnectionPtr& conn);
  // Reads and builds every row of the file, inserts them, then removes the rows the collection held
  // before; an unreadable file or a failed write leaves the collection as it was and is the error.
  std::pair<std::vector<toolkit::M>, toolkit::Error> populateDo(const dalven::ConnectionPtr& conn,
                                                                 const std::string& path,
                                                                 const std::string& collectionName,
                                                                 const std::vector<std::string>& intHeaders,
                                                                 const std::vector<std::string>& floatHeaders);
  toolkit::Error execFile(const std::string& fileLocation, const std::string& address);

  // The scripts' address for this run: host/database, or the wire front's loopback address over an
  // embedded store (kept open until the returned guard ends).
  std::pair<std::string, toolkit::Error> ScriptAddress(std::shared_ptr<void>* serving);

  dalven::ConnectionPtr conn;
  std::string app;
  std::string processID;
  std::string processName = "CLARITY";
  std::string dataPath;
  std::string execScriptPath;
  std::string configPath;
  std::map<std::string, std::string> config;
  toolkit::Duration delayBeforeExecution;
  std::string sumFileCoreProject, sumFileImpactedCountries, sumFileMilestones, sumFileProjectRisk;
  std::vector<toolkit::M> dataCoreProject;
  std::map<std::string, std::vector<toolkit::M>> dataCoreProjectMapByProjectID;

 private:
  void Watch();
  void Sleep(toolkit::Duration d);
  // Clears the flag when it is set (a conditional update of the record "Upload Clarity"); false when
  // the store refused.
  bool ClearFlag();
  // The current run's record; false when it cannot be read.
  bool FetchRunRecord(struct ProcessModel* p);

  int inotify_ = -1;
  int wake_ = -1;  // eventfd that ends the watcher task
  std::thread task_;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  int64_t handled_ = 0;
};

// Starts the loader for the application (its registration's one call): the error of the step that
// failed; the loader otherwise runs for the life of the process.
toolkit::Error ScheduleRun(const std::string& dataPath, const std::string& execScriptPath,
                           const std::string& configPath, toolkit::Duration delayBeforeExecution,
                           const std::string& appName);
// The loader that ScheduleRun started on the data folder (the first one, the path as given), or null:
// for suites that wait for its handled events.
DataExtractor* ScheduledLoader(const std::string& dataPath);

}  // namespace consoleapp
