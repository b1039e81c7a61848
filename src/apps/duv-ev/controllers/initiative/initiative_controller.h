// InitiativeController: the routes under /duv-ev/initiative/ (initiative register and initiative workbook import).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "apps/duv-ev/models/initiative_values.h"
#include "toolkit/error.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace duvev {
struct InitiativeModel;
struct InitiativeExcelCBModel;
}

namespace duvev::controllers {

struct ImportRun;

class InitiativeController : public AppController {
 public:
  using AppController::AppController;

  // ---- Initiative register (initiative/) ----------------------------------------------------------
  //   Save  multipart form of the editor -> CreateResult {"data": the last record, "success", "message"}
  //         (modes "new", "edit", "copyclone"; any other mode acts as "new" without a field audit).
  // Without a session the guard's 307; "INITIATIVE" Create ("edit": Update) through the gate.
  toolkit::Value Save(wefta::WebContext& k);
  //   Remove  {Id, Key, SCYear} -> ResultInfo; the whole group of the record is deleted (Delete right)
  //           and the removal's trail written once the delete succeeded; attachment files stay.
  toolkit::Value Remove(wefta::WebContext& k);
  //   RemoveAttacment / UpdateDescriptionAttacment  {Attachment: {filename}, InitiativeID,
  //           Initiative_id, Key, Description} -> ResultInfo (the records as read / the new list);
  //           only `Attachments` of the group's records is set (Update right).
  toolkit::Value RemoveAttacment(wefta::WebContext& k);
  toolkit::Value UpdateDescriptionAttacment(wefta::WebContext& k);
  //   SaveRiskIssues / RemoveRiskIssues  {Key, InitiativeID: object id, IDInitiative, ProjectName,
  //           Data: risk} -> Result; the list of every record of the group changes (Update right).
  toolkit::Value SaveRiskIssues(wefta::WebContext& k);
  toolkit::Value RemoveRiskIssues(wefta::WebContext& k);
  //   Get  {Id, Key} -> ResultInfo, the stored document under its stored keys ({} when none)
  //   GetbyInitiativeID  {Id: InitiativeID, Key} -> the group, each ProgressCompletion computed now
  //   GetSummary  {NoCBLED, NoBankWide, NoCompleted, NoRemaining, NoHigh, NoMedium, NoLow, Key} -> counts
  // A user with neither Read nor Owned on "INITIATIVE" gets {}, [] and the zero counts.
  toolkit::Value Get(wefta::WebContext& k);
  toolkit::Value GetbyInitiativeID(wefta::WebContext& k);
  //   DownloadAttachment  GET {key, InitiativeID, File} -> the stored attachment's bytes under its own name, to a
  //              user who sees the initiatives (SeesInitiatives) when a record of the initiative lists the
  //              file; 404 to anyone else and for a file that is not there.
  toolkit::Value DownloadAttachment(wefta::WebContext& k);
  // Whether the user may read the application's initiatives: Read or Owned on "INITIATIVE" in some
  // scope, or administers the application. The register's reads and the attachment download ask it.
  bool SeesInitiatives(wefta::WebContext& k) const;
  toolkit::Value GetSummary(wefta::WebContext& k);
  //   GetReference  {Key} -> Result {RegionalData, RegionList, CountryList, SCCategoryList, LifeCycleList}
  //   GetExistingPMAE  {Key} -> Result [{_id "PM", title, user}, {_id "AE", title, user}] (login id and
  //                    full name of each user only)
  //   GetInscopeEachPortal  {Key} -> ResultInfo, the in-scope entries
  toolkit::Value GetReference(wefta::WebContext& k);
  toolkit::Value GetExistingPMAE(wefta::WebContext& k);
  toolkit::Value GetInscopeEachPortal(wefta::WebContext& k);
  // The pop-up editor (Update right for all but the read):
  //   GetbyInitiativeIDExcel  {Id, Key} -> ResultInfo, the group in the pop-up shape
  //   SaveExcel  {Data: [records], Key} -> CreateResult; new records carrying the stored fields, the old
  //              ones deleted only once every new one is stored
  //   SaveAttachementExcel  multipart {InitiativeID, Key, filetotal, FileUpload<j>, FileDescription<j>}
  //   RemoveAttacmentExcel / UpdateDescriptionAttacmentExcel  as the editor's attachment routes, on each
  //              record's own list (+ OldDescription for the audit)
  toolkit::Value GetbyInitiativeIDExcel(wefta::WebContext& k);
  toolkit::Value SaveExcel(wefta::WebContext& k);
  toolkit::Value SaveAttachementExcel(wefta::WebContext& k);
  toolkit::Value RemoveAttacmentExcel(wefta::WebContext& k);
  toolkit::Value UpdateDescriptionAttacmentExcel(wefta::WebContext& k);
  // The records of the initiative in the workbook shape, in the store's order; every failure an error.
  std::pair<std::vector<InitiativeExcelCBModel>, toolkit::Error> GetInitiativeExcelByID(const std::string& initiativeID,
                                                                                       const std::string& key) const;

  // The attachments and the risks and issues of the first stored record of the initiative (empty when
  // none is stored); every failure (connection, query, fetch) is an error, never an empty list.
  std::pair<NullableList<Attachment>, toolkit::Error> attachmentChecker(const std::string& initiativeID,
                                                                       const std::string& key) const;
  std::pair<NullableList<RiskIssue>, toolkit::Error> riskAndIssuesChecker(const std::string& initiativeID,
                                                                          const std::string& key) const;

  // The progress of the record now (initiative/progress.h); a failure inside gives 0.
  double GetProgress(const InitiativeModel& m) const;
  // The current instant of the register's rules; null restores the system clock (tests set one).
  void SetClock(std::function<toolkit::Time()> clock);
  toolkit::Time Now() const;

  // The largest attachment file the editor's save takes (the setting `uploadAttachmentMaxBytes`).
  static void SetAttachmentLimit(int64_t bytes);
  static int64_t AttachmentLimit();

#define DUVEV_INITIATIVE_REGISTER_ROUTES                                                                  \
  (Save)(Remove)(RemoveAttacment)(UpdateDescriptionAttacment)(SaveRiskIssues)(RemoveRiskIssues)(Get)      \
  (DownloadAttachment)                                                                                    \
  (GetbyInitiativeID)(GetSummary)(GetReference)(GetExistingPMAE)(GetInscopeEachPortal)                    \
  (GetbyInitiativeIDExcel)(SaveExcel)(SaveAttachementExcel)(RemoveAttacmentExcel)                         \
  (UpdateDescriptionAttacmentExcel)

  // ---- initiative workbook import (initiative_import/) ----
  //
  // A user uploads a workbook of initiatives; ProcessImport stores it in UploadPath/tmp and starts one
  // background run per stored workbook, which writes its own log file "Import_Initiative_<stamp>.log"
  // in UploadPath (every line also on standard output) and reads the sheets whose names hold
  // "initiative master". The run owns its state (ImportRun); the lookups below keep none and may run
  // from any thread, each on connections of its own.

  // The upload page "modules/scorecardinitiative/import.html"; view data Result {"Output": "Data"}.
  toolkit::Value Import(wefta::WebContext& k);
  // Multipart form: `AppID` and file fields. Result {"LogFileURL": the last run's log name, "" without a
  // file}; "NOK" with the reason when the application, the rights or a file is refused.
  toolkit::Value ProcessImport(wefta::WebContext& k);
  // Result with the text so far of the log named by the query "name", when this framework session
  // started that run.
  toolkit::Value ImportLog(wefta::WebContext& k);

#define DUVEV_INITIATIVE_IMPORT_ROUTES (Import)(ImportLog)(ProcessImport)

  // Prepares the run of one stored workbook (its log file created exclusively), starts it on a guarded
  // thread of its own and gives the log's name at once ("" when the log could not be created).
  std::string readFileImport(const std::string& path, const std::string& appID);
  // The whole run over a prepared state, on the calling thread (the background thread calls it).
  void RunImport(ImportRun& run);

  // Settings of the installation (app.conf): the size cap of an uploaded workbook and the one-row
  // segment-name correction of findSegment (empty texts: nothing is corrected).
  static void SetImportWorkbookLimit(int64_t bytes);
  static int64_t ImportWorkbookLimit();
  static void SetSegmentCorrection(const std::string& from, const std::string& to);
  // The clock of the log names (local time); tests set it, nullptr restores the system's.
  static void SetImportClock(toolkit::Time (*now)());

  // ---- value parsing ----

  // The text without white space at both ends.
  static std::string clean(const std::string& data);
  // The pieces between the separators, cleaned, empty ones dropped, and with skipNA those equal to "N/A".
  static std::vector<std::string> splitClean(const std::string& data, const std::string& separator, bool skipNA);
  // Whether the text in lower case is exactly "yes".
  static bool isPositive(const std::string& data);
  // "12-05-18" (month, day, two-digit year) or "5/3/2018" (day, month, four-digit year) as midnight
  // UTC; a text with neither "-" nor "/" gives the zero time and no error.
  static std::pair<toolkit::Time, toolkit::Error> parseDate(const std::string& date);
  // "UK", "US", "UAE" in their long forms; every other text unchanged.
  static std::string replace_country(const std::string& country);
  // Sheet names in ascending byte order.
  static void SheetSort(std::vector<std::string>& names);

  // ---- person and reference lookups (a lookup never fails: what cannot be read is left out) ----

  struct PersonLookup {
    std::vector<std::string> IDs;     // one per name looked up; "" for a name nobody has
    std::vector<std::string> Names;   // the names found
    std::vector<toolkit::Error> Errors;  // "[name] NOT FOUND" per unknown name
  };
  PersonLookup findUserBankIDList(const std::vector<std::string>& data, const std::string& appID) const;
  std::string findUserBankID(const std::string& data, const std::string& appID) const;
  std::vector<std::string> findPrincipleRisk(const std::vector<std::string>& names, const std::string& appID) const;
  std::vector<std::string> findRiskSubtype(const std::vector<std::string>& names, const std::string& appID) const;
  std::vector<std::string> findInitiativeCategory(const std::vector<std::string>& names, const std::string& appID) const;
  std::vector<std::string> findInitiativeSubCategory(const std::vector<std::string>& names,
                                                     const std::string& appID) const;
  std::vector<std::string> findConductTheme(const std::vector<std::string>& names, const std::string& appID) const;
  std::vector<std::string> findConductSubtype(const std::vector<std::string>& names, const std::string& appID) const;
  std::vector<std::string> findSegment(const std::vector<std::string>& names, const std::string& appID) const;
  std::vector<std::string> findsubSegment(const std::vector<std::string>& names, const std::string& appID) const;
  std::vector<std::string> findFunctions(const std::vector<std::string>& names, const std::string& appID) const;
  std::vector<std::string> findProductAssignment(const std::vector<std::string>& names, const std::string& appID) const;
  std::vector<std::string> findCountries(const std::string& region, const std::string& appID) const;
  std::string findScorecard(const std::string& name, const std::string& appID) const;
  std::string findLifecycle(const std::string& name, const std::string& appID) const;
  // ---- end of the initiative workbook import ----

 private:
  toolkit::Value ChangeAttachment(wefta::WebContext& k, bool remove);
  toolkit::Value ChangeRisk(wefta::WebContext& k, bool remove);
  toolkit::Value ChangeAttachmentExcel(wefta::WebContext& k, bool remove);

 public:
  // One handler table for both blocks: each block names its routes in its own list.
  WEFTA_CONTROLLER(InitiativeController, AppController,
                   DUVEV_INITIATIVE_REGISTER_ROUTES DUVEV_INITIATIVE_IMPORT_ROUTES)

 private:
  mutable std::mutex clockLock_;
  std::function<toolkit::Time()> clock_;
  // ---- end of the initiative register's block -----------------------------------------------------
};

}  // namespace duvev::controllers
