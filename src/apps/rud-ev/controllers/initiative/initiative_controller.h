// InitiativeController: the routes under /rud-ev/initiative/, the initiative register. Its handlers are declared here and
// defined in the files of this folder (initiative_read.cpp: the reads; initiative_save.cpp: the save).
#pragma once

#include <utility>
#include <vector>

#include "acl/v2/records.h"
#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/rud-ev/models/initiative.h"
#include "toolkit/error.h"
#include "toolkit/nullable_list.h"
#include "toolkit/value.h"

namespace rudev::controllers {

class InitiativeController : public AppController {
 public:
  using AppController::AppController;

  // After a save has stored `r`: copies its content onto the other documents of its InitiativeID (each
  // keeping its id and placement) and leaves `r` with the last one's (initiative/remap.h). The caller
  // holds the appshared::InitiativeLock of r.InitiativeID.
  void reMappingInitiative(InitiativeModel& r) const;
  // After a save has stored `r`: rebuilds the "MasterTask" rows of its program name from its milestones
  // over a connection of its own. A failure leaves the rows as they were; it is not the save's.
  void reMapMilestones(const InitiativeModel& r) const;

  // ---- reads (initiative_read.cpp) ----

  // The owner candidates (initiative_read.h). No route.
  std::pair<std::vector<acl::v2::User>, toolkit::Error> GetInitiativeOwnerData() const;
  // The register's progress rule at the progress clock (initiative_read.h). No route.
  double GetProgress(const InitiativeModel& r) const;
  // Result envelopes: the owner candidates; every initiative with its 43 header keys; the milestone
  // types by "_id" ascending. ResultInfo: the first initiative of the posted InitiativeID with its 52
  // detail keys, or "No data found". Without an active session each answers its failure envelope and
  // reads nothing; a user with neither Read nor Owned on "RBINITIATIVE" sees no initiatives.
  toolkit::Value GetInitiativeOwnerList(wefta::WebContext& k);
  toolkit::Value GetData(wefta::WebContext& k);
  toolkit::Value GetDataMilestoneType(wefta::WebContext& k);
  toolkit::Value GetById(wefta::WebContext& k);
  // ResultInfo: for every document of the posted InitiativeID its "_id" and the stored values that
  // getbyid leaves out but an edit through the dashboard's dialog must post back as they are
  // ("Country", "IsGlobal", "SetAsComplete", "CompletedDate"; keys not stored are absent), or
  // "No data found". The session, rights and log-line rules are getbyid's.
  toolkit::Value GetKeptFields(wefta::WebContext& k);
  // ResultInfo: the one initiative document whose "_id" is the posted {"Id"} (24 hexadecimal digits, as
  // the search's hits carry it) with getbyid's 52 detail keys, or "No data found". A session without a
  // rud-ev role, or without Read or Owned on "RBINITIATIVE" in any scope, is answered "Access denied";
  // Owned without Read opens only an initiative the signed-in user owns (initiative::OwnedCondition).
  toolkit::Value GetByRecordId(wefta::WebContext& k);

  // ---- the save (initiative_save.cpp) ----

  // /rud-ev/initiative/save: stores the initiative form, one document per classification row, in the
  // form's mode ("new", "copyclone", "edit", any other as "new"), with its change log and tracker row
  // (initiative_save.cpp).
  toolkit::Value Save(wefta::WebContext& k);

  // ---- the side lists (side_lists.cpp) ----

  // /rud-ev/initiative/saveriskissues, savetraining, saveexecution: {InitiativeID, <the list>} ->
  // ResultInfo, Message "Success". Update on "RBINITIATIVE". Under the initiative's lock the posted list
  // replaces the stored one of the first document of the InitiativeID (only that key is written), after
  // one audit row per posted field ("Inititative", "Save Risk Issues" / "Save Training" / "Save
  // Execution"). An unknown InitiativeID answers the read's failure and writes nothing.
  toolkit::Value SaveRiskIssues(wefta::WebContext& k);
  toolkit::Value SaveTraining(wefta::WebContext& k);
  toolkit::Value SaveExecution(wefta::WebContext& k);

  // ---- removal and attachments (removal.cpp, attachments.cpp) ----

  // /rud-ev/initiative/remove: {Id: 24 hex digits} -> ResultInfo, empty Message. Delete on
  // "RBINITIATIVE". Under the initiative's lock: the document of the id goes, then its audit row
  // ("Program Name"); when no other document keeps its ProgramName, that name's "MasterTask" rows go
  // and its open tracker row is marked removed by the session's "username". A failure stops there,
  // what was done before it stays.
  toolkit::Value Remove(wefta::WebContext& k);
  // The Attachments of the initiative document with the object id (hexadecimal) over a connection of
  // its own: an empty list when no document has it; the connection's or read's error.
  std::pair<toolkit::Error, toolkit::NullableList<Attachment>> attachmentChecker(const std::string& id) const;
  // /rud-ev/initiative/doupload: multipart "Id", "InitiativeID" (the folder: 24 hex digits or empty),
  // "filetotal", "FileUpload"n, "FileDescription"n -> ResultInfo with the stored record, or, when a file
  // or the record cannot be written, the result map. Update on "RBINITIATIVE". The initiative, every
  // posted file and its size are checked before a file is written; files are numbered so that none
  // replaces a stored one; under the initiative's lock only Attachments and the update stamp are written.
  toolkit::Value DoUpload(wefta::WebContext& k);
  // /rud-ev/initiative/removeattacment: {Attachment: {filename}, Initiative_id: 24 hex digits,
  // AttachmentIndex, InitiativeID} -> ResultInfo with the stored record. Update on "RBINITIATIVE". Drops
  // the entries named "<Initiative_id>+<name>" or <name> (the posted name's last path element), writes
  // Attachments, then removes the file from the folder of Initiative_id; no match deletes nothing.
  toolkit::Value RemoveAttacment(wefta::WebContext& k);
  // /rud-ev/initiative/downloadattachment?Id=<object id>&File=<name>: the file of the initiative's folder
  // to a user with Read on "RBINITIATIVE" (or Owned, for an initiative the user owns) when the document
  // lists it; 404 to anyone else.
  toolkit::Value DownloadAttachment(wefta::WebContext& k);

  WEFTA_CONTROLLER(InitiativeController, AppController,
                   (GetById)(GetData)(GetDataMilestoneType)(GetInitiativeOwnerList)(GetKeptFields)(Save)
                   (GetByRecordId)(SaveRiskIssues)(SaveTraining)(SaveExecution)(Remove)(DoUpload)(RemoveAttacment)
                   (DownloadAttachment))
};

}  // namespace rudev::controllers
