// InitiativeController: the routes under /duv-ev/initiative/ (initiative register and initiative workbook import).
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/app_controller.h"
#include "apps/duv-ev/models/initiative_values.h"
#include "toolkit/error.h"
#include "toolkit/time.h"

namespace duvev {
struct InitiativeModel;
struct InitiativeExcelCBModel;
}

namespace duvev::controllers {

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

 private:
  toolkit::Value ChangeAttachment(wefta::WebContext& k, bool remove);
  toolkit::Value ChangeRisk(wefta::WebContext& k, bool remove);
  toolkit::Value ChangeAttachmentExcel(wefta::WebContext& k, bool remove);

 public:
  WEFTA_CONTROLLER(InitiativeController, AppController,
                   (Save)(Remove)(RemoveAttacment)(UpdateDescriptionAttacment)(SaveRiskIssues)(RemoveRiskIssues)
                   (Get)(GetbyInitiativeID)(GetSummary)(GetReference)(GetExistingPMAE)(GetInscopeEachPortal)
                   (GetbyInitiativeIDExcel)(SaveExcel)(SaveAttachementExcel)(RemoveAttacmentExcel)
                   (UpdateDescriptionAttacmentExcel))

 private:
  mutable std::mutex clockLock_;
  std::function<toolkit::Time()> clock_;
  // ---- end of the initiative register's block -----------------------------------------------------
};

}  // namespace duvev::controllers
