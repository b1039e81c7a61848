// InitiativeController: the routes under /web-cb/initiative/ (the initiative register).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/web-cb/controllers/base/app_controller.h"
#include "apps/web-cb/models/initiative.h"
#include "toolkit/error.h"
#include "toolkit/nullable_list.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace webcb::controllers {

class InitiativeController : public AppController {
 public:
  using AppController::AppController;

  //   Save  multipart form of the editor -> CreateResult {"data": the last record, "success", "message"}
  //         (modes "new", "edit", "copyclone"; any other mode saves as "new" without field entries).
  // Without a session the guard's 307. Rights on "INITIATIVE": Create for every mode but "edit", which
  // needs Update, or Owned with the session's "fullname" one of the stored initiative's owners. The whole
  // form is checked before anything is stored; the records of the map rows are all written before an
  // edit removes the group's records that no row wrote; every save holds the initiative's lock.
  toolkit::Value Save(wefta::WebContext& k);

  // The attachments of the record with the object id (hexadecimal): the read's error when the read
  // fails, "Not found" when no record has that id.
  std::pair<toolkit::Error, toolkit::NullableList<Attachment>> attachmentChecker(const std::string& id) const;

  // The sibling copy: every stored record of r's InitiativeID takes r's shared content and keeps its own
  // id, mapping, key metrics, comments and deleted attachments (KeepSiblingFields), and is stored; r
  // ends holding the last sibling written. Fewer than two records: nothing changes. A failed read or
  // write prints "ERR : " and the error and the copy goes on with what it has.
  void reMappingInitiative(InitiativeModel& r) const;

  //   Remove  {"Id": one record id of the initiative} -> ResultInfo, Data null. Needs Delete on
  //           "INITIATIVE". Every record of the initiative's InitiativeID goes (attachment files, tasks and
  //           comments stay); after the delete succeeded the 22 removal entries of the change log are
  //           written from the record read. Holds the initiative's lock.
  toolkit::Value Remove(wefta::WebContext& k);
  //   RemoveAttacment  {"Attachment": {"filename": N}, "InitiativeID", "Initiative_id": record id}
  //           -> ResultInfo, Data the stored record. Needs Update, or Owned for one of the record's
  //           owners. Drops every entry named N or "<Initiative_id>+N", stores the record, then removes
  //           the file from the attachment folder (a missing file is a failure). A file name that is
  //           not one plain name inside the folder is refused before anything changes.
  toolkit::Value RemoveAttacment(wefta::WebContext& k);
  //   Get  {"Id": record id} -> ResultInfo, Data the record under its stored keys ({} when none).
  //   GetbyInitiativeID  {"Id": InitiativeID} -> ResultInfo, Data the initiative's records ([] when none).
  //   GetSummary  {"NoCBLED", "NoBankWide", "NoCompleted", "NoRemaining", "NoHigh", "NoMedium", "NoLow"}
  //           -> ResultInfo, Data the summary counts (a failed read or count answers its error).
  // Without Read or Owned on "INITIATIVE" in any scope the reads answer {}, [] and the zero summary.
  toolkit::Value Get(wefta::WebContext& k);
  toolkit::Value GetbyInitiativeID(wefta::WebContext& k);
  //   DownloadAttachment  GET {InitiativeID, File} -> the stored attachment's bytes under its own name, to a user
  //           who sees the initiatives (SeesInitiatives) when a record of the initiative lists the file;
  //           404 to anyone else and for a file that is not there.
  toolkit::Value DownloadAttachment(wefta::WebContext& k);
  // Whether the user may read the register: Read or Owned on "INITIATIVE" in some scope. The reads and
  // the attachment download ask it.
  bool SeesInitiatives(wefta::WebContext& k) const;
  toolkit::Value GetSummary(wefta::WebContext& k);

  // The progress rule of the register at the register's clock (initiative::ProgressNow): the exact rule
  // of appshared::initiative::ExactProgress, neither rounded nor limited.
  double GetProgress(const InitiativeModel& r) const;

  // The page of the menu's "Initiatives": the dashboard's initiative panel (filters, key metrics,
  // initiatives by life cycle, tasks) on a page of its own, with the initiative editor of the standard
  // includes. Without a session the guard's 307.
  toolkit::Value Default(wefta::WebContext& k);

  WEFTA_CONTROLLER(InitiativeController, AppController,
                   (Default)(Save)(Remove)(RemoveAttacment)(Get)(GetbyInitiativeID)(GetSummary)(DownloadAttachment))
};

namespace initiative {

// The fields a sibling keeps in the sibling copy: its id, its mapping (SCCategory, LifeCycleId,
// SubLifeCycleId, BusinessDriverId, BusinessDriverImpact, Type, BusinessImpact), its key metrics, its
// comments and its deleted attachments; `to` also gets InitiativeType "KeyEnablers".
void KeepSiblingFields(const InitiativeModel& from, InitiativeModel* to);

struct ChangeLogNames;

// Reads the change log's name tables ("SummaryBusinessDriver", "MasterLifeCycle"); the read's error.
toolkit::Error ReadChangeLogNames(const std::shared_ptr<orm::DataContext>& ctx, ChangeLogNames* names);

// Whether the full name is a whole element of the record's ProjectManager, AccountableExecutive or
// TechnologyLead (never for an empty name).
bool IsOwnedBy(const InitiativeModel& r, const std::string& fullname);

// The progress of the record at `now` (the exact shared rule over its milestones, dates and flag).
double GetProgress(const InitiativeModel& r, const toolkit::Time& now);

// The clock of the register's progress: the real clock unless a test set one (nullptr gives it back).
// Safe from any thread.
void SetProgressClock(std::function<toolkit::Time()> clock);
toolkit::Time ProgressNow();

}  // namespace initiative

}  // namespace webcb::controllers
