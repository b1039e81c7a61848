// DashboardController: the routes under /rud-ev/dashboard/, the dashboard and its landing page. Its handlers are declared here and
// defined in the files of this folder as their module is built (landing.cpp: the landing route and the
// dashboard page; summary.cpp: the summary of getdata; panel.cpp: the initiative panel of getpaneldata,
// whose rules are in dashboard_filter.h; header_counts.cpp: the header counters of countheader;
// edits.cpp: moves, comments and the driver summary; tracker.cpp: the execution tracker;
// save_as_pdf.cpp: the PDF and the page's own audit rows).
#pragma once

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace rudev::controllers {

class DashboardController : public AppController {
 public:
  using AppController::AppController;

  // /rud-ev/dashboard/landing: a 307 to the first real entry of the session's menu (SessionMenu: after
  // "Back To Home" when it leads; a productivity entry goes to its hand-over link). The menu read's
  // failure text, or an empty answer when the menu has no such entry; nothing is written.
  toolkit::Value Landing(wefta::WebContext& k);
  // /rud-ev/dashboard/default: the "Scorecard & Initiatives" page: one audit row per visit, the rights
  // of its tabs ("Scorecard", "Initiative", "RBINITIATIVE_ITO", "RBINITIATIVE_NONITO",
  // "ExecutionTracker"; the absent value when a read fails), "UserRegion", "UserCountry", the login's
  // internal applications and the 24 include files. A session value of another kind than the login
  // writes ends in the failure guard's lines and an empty page.
  toolkit::Value Default(wefta::WebContext& k);
  // /rud-ev/dashboard/countheader: the six header counters of the posted CountHeaderFilter in one
  // ResultInfo ("Total Header"); the keys keep their trailing blanks. Reads only.
  toolkit::Value CountHeader(wefta::WebContext& k);

  // /rud-ev/dashboard/getdata: the ResultInfo of the dashboard summary (per scorecard category the key
  // metrics and initiatives, the status and direction tallies, the life cycles, the active and completed
  // initiatives and the status tally per geography row, GLOBAL last). Reads only; unscoped counts.
  toolkit::Value GetData(wefta::WebContext& k);
  // /rud-ev/dashboard/getpaneldata: the posted DashboardFilter's initiatives, owned ids, tasks, the
  // driver summary with the metric values of the chosen scope and the reference lists, as one object (a
  // failure ResultInfo otherwise). Reads only: initiatives whose ClarityId is "undefined" are left out.
  toolkit::Value GetPanelData(wefta::WebContext& k);

  // ---- the dashboard's writes (edits.cpp, tracker.cpp, save_as_pdf.cpp) ----
  // Each refuses, before it reads or writes, a session without the right it names ("Access denied" in
  // its failure form) and a body without its keys.

  // /rud-ev/dashboard/moveupdate (Update on "RBINITIATIVE"): the posted initiative replaces every record
  // of its InitiativeID, stored under a new Id; the posted record is saved and the others removed as one
  // unit under the initiative's lock, so that a failed save removes nothing. {"Res": "OK"}, one audit row
  // "Move Initiative"; a failure ResultInfo otherwise.
  toolkit::Value MoveUpdate(wefta::WebContext& k);
  // /rud-ev/dashboard/summarybusinessdriversave (Update on "RBSCORECARDTAB"): the driver summary row
  // stored whole (without Id: added under a new one). The JSON text "success"; {} for an undecodable
  // body; a failure ResultInfo when the save fails.
  toolkit::Value SummaryBusinessDriverSave(wefta::WebContext& k);
  // /rud-ev/dashboard/commentsave (Update on "RBINITIATIVE"): the posted CommentList becomes the stored
  // initiative's (only that key is written; a comment not stored yet, by author and input-date text,
  // gets the session's user as its author), one audit row "Save Comment" per posted comment. A
  // ResultInfo with the initiative as saved; "error" for an empty Id; a failure ResultInfo otherwise.
  toolkit::Value CommentSave(wefta::WebContext& k);
  // /rud-ev/dashboard/logcommentsave (Update on "RBINITIATIVE"): one comment-log row under a new Id
  // (a posted Id is ignored). {"Res": "OK"}; {} for an undecodable body; a failure ResultInfo when the
  // save fails.
  toolkit::Value LogCommentSave(wefta::WebContext& k);
  // /rud-ev/dashboard/logcommentget (a rud-ev role): the log rows of the comment whose "Username" and
  // "DateInput" texts are posted (exact), in stored order, as {"Res": "OK", "Data": [...]}; {} for an
  // undecodable body.
  toolkit::Value LogCommentGet(wefta::WebContext& k);
  // /rud-ev/dashboard/initiativerecords (Read or Update on "RBINITIATIVE"): every stored record of the
  // posted "InitiativeID" whole, in the form moveupdate and commentsave take (the panel and getbyid
  // answer only some keys: a move posting those would lose the rest), in one ResultInfo. Reads only.
  toolkit::Value InitiativeRecords(wefta::WebContext& k);
  // /rud-ev/dashboard/getdatatracker (Read on "RBEXECUTIONTRACKER"): every tracker row, segment and life
  // cycle as "trackers", "segments" and "lifeCycles" (never null) in one ResultInfo. Reads only.
  toolkit::Value GetDataTracker(wefta::WebContext& k);
  // /rud-ev/dashboard/savedatatracker (Update on "RBEXECUTIONTRACKER"): the posted tracker row replaces
  // the stored row of its Id whole (keys in any letter case; an empty Id gets a new one). ResultInfo
  // with an empty object.
  toolkit::Value SaveDataTracker(wefta::WebContext& k);
  // /rud-ev/dashboard/saveaspdf (Read on "RBSCORECARDTAB"): the posted picture on an A2 page in the
  // download folder of the configuration read now, answered as {"downloadLink": "/rb/static/download/"
  // + name} (appshared::SaveAsPdfRoute through files).
  toolkit::Value SaveAsPdf(wefta::WebContext& k);
  // /rud-ev/dashboard/saveactionlog (a rud-ev role): the posted Module and Do as one audit row of the
  // caller; the ResultInfo with "ok"; {} and nothing recorded for a body without both texts.
  toolkit::Value SaveActionLog(wefta::WebContext& k);

  WEFTA_CONTROLLER(DashboardController, AppController, (Landing)(Default)(GetData)(GetPanelData)(CountHeader)(MoveUpdate)
                   (SummaryBusinessDriverSave)(CommentSave)(LogCommentSave)(LogCommentGet)(GetDataTracker)
                   (SaveDataTracker)(SaveAsPdf)(SaveActionLog)(InitiativeRecords))

 private:
  // The road of the dashboard's data routes before any read: JSON output, the session gate (its 307 and
  // failure body) and a session of a rud-ev role ("Access denied" otherwise). False with the answer to
  // return when refused.
  bool AdmitDashboardRead(wefta::WebContext& k, toolkit::Value* refusal) const;
};

}  // namespace rudev::controllers
