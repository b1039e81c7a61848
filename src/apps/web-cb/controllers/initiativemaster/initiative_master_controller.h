// InitiativeMasterController: the initiative master of web-cb under /web-cb/initiativemaster/: the page,
// the grid of every "Initiative" document, the two reference lists it shows, the documents the user owns,
// the inline save of a grid row, the older whole-record save and the removal of one document.
//   Default               the page (initiativemaster/default.html in "_layout-v2.html" with the standard
//                         include files); audit "Open Initiative Master Page"; view data the rights maps
//                         "InitiativeMaster", "Initiative", "Scorecard"
//   InitiativeMasterData  -> the plain list of every document (audit "Open Initiative Master Data"); with
//                            {Page, PageSize, Sort, Desc, Filter} (apps/shared/grid_paging.h) one page of
//                            them as {"Rows", "Total", "Page", "PageSize"}
//   GetOwnedInitiative    -> ResultInfo, the ids the user owns (every id without Owned on "INITIATIVE")
//   SummaryBusinessDriver, LCList -> the plain lists of drivers and life cycles; a failure its bare text
//   InitiativeMasterSave  {InitiativeData, Logs} -> ResultInfo, or null when no document has the id: the
//                         20 grid fields set on that stored document only (other stored keys stay), then
//                         one audit entry per log
//   InitiativeMasterSaveOld  one whole initiative -> the stored record ("error" without an id; a global
//                         initiative loses its regions and countries)
//   InitiativeMasterRemove   {Id, ...} -> the posted record; that one document removed
// Without Read or Owned on "INITIATIVE" in any scope the grid and the owned ids are empty. The saves need
// Update on "INITIATIVEMASTER", or Owned on "INITIATIVE" with the session's "fullname" one of the stored
// document's owners; the removal Delete on "INITIATIVEMASTER". A refusal answers "Access denied" and
// writes nothing. Every write holds the initiative's lock.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

class InitiativeMasterController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value GetOwnedInitiative(wefta::WebContext& k);
  toolkit::Value InitiativeMasterData(wefta::WebContext& k);
  toolkit::Value SummaryBusinessDriver(wefta::WebContext& k);
  toolkit::Value LCList(wefta::WebContext& k);
  toolkit::Value InitiativeMasterSave(wefta::WebContext& k);
  toolkit::Value InitiativeMasterSaveOld(wefta::WebContext& k);
  toolkit::Value InitiativeMasterRemove(wefta::WebContext& k);

  WEFTA_CONTROLLER(InitiativeMasterController, AppController,
                   (Default)(GetOwnedInitiative)(InitiativeMasterData)(SummaryBusinessDriver)(LCList)
                   (InitiativeMasterSave)(InitiativeMasterSaveOld)(InitiativeMasterRemove))
};

}  // namespace webcb::controllers
