// MController: the routes under /web-cb/m/, four masters of the application's database.
//
//   scorecard categories ("BusinessDriverL1"): the page, reads, save of a name and description, and
//     the list of scorecard parents of "SummaryBusinessDriver"; answers are ResultInfo (null where a
//     category to update is not found). Saves need Update on "SCORECARD".
//   business drivers ("MasterBusinessDriver"): the page, a paged and sorted grid, read, save and hard
//     delete; bare answers ("" when done, {} on a failure). Writes need Update / Delete on "APPCONFIG".
//   shared agenda items ("SharedAgenda"): the page, the list joined with the drivers' names, save,
//     soft delete, one item, and the drivers of one scorecard parent; ResultInfo answers. Save needs
//     Update, delete needs Delete on "SHAREDAGENDA".
//   life cycles ("MasterLifeCycle"): the page, the list, save and hard delete; bare answers like the
//     drivers'. Writes need Update / Delete on "APPCONFIG".
//
// The pages (Scorecard, BusinessDriver, SharedAgenda, LifeCycle) run LoadBase; the data routes run the
// same session check without switching the request line off (master_routes.h). A refused write
// answers "Access denied" in the route's failure form and writes nothing.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

class MController : public AppController {
 public:
  using AppController::AppController;

  // The masters' landing page in the application's default layout; page data "".
  toolkit::Value Default(wefta::WebContext& k);

  // ---- scorecard categories ----
  // Dedicated form; page data {"Previlege", "CanSave"}.
  toolkit::Value Scorecard(wefta::WebContext& k);
  toolkit::Value GetPrototypeScorecard(wefta::WebContext& k);
  toolkit::Value GetDataScorecard(wefta::WebContext& k);
  // The categories whose "idx" is "TBD1" (at most one).
  toolkit::Value GetScorecard(wefta::WebContext& k);
  // {ScoreCardId, Name, Description}: an empty id makes a new category with the next integer id.
  toolkit::Value SaveScorecard(wefta::WebContext& k);
  // {ScoreCardId}: categories are not removed here; a failure naming why (null when not found).
  toolkit::Value DeleteScorecard(wefta::WebContext& k);
  // The distinct ("parentid", "parentname") pairs as {Text, Value}, by Text.
  toolkit::Value ScorecardList(wefta::WebContext& k);

  // ---- business drivers ----
  // Plain form; page data {"Previlege", "CanSave", "CanDelete"}.
  toolkit::Value BusinessDriver(wefta::WebContext& k);
  // {Skip, Take, Sort: [{Field, Dir}]}: {Data, Total}.
  toolkit::Value GetBusinessDriverList(wefta::WebContext& k);
  toolkit::Value GetBusinessDriver(wefta::WebContext& k);
  // A whole BusinessDriverModel, an optional `ParentId` (a category code of the master) and `SCYear`:
  // with a parent, the driver is also filed under it in "SummaryBusinessDriver", and with a year in that
  // year's summary drivers, the category joining the year's categories when they lack it (an unknown
  // code or a year that is none answers its reason as text and writes nothing).
  toolkit::Value SaveBusinessDriver(wefta::WebContext& k);
  // {Parents: [{Idx, Name}] the master's categories with a code, Filed: {driver code: {ParentId,
  // ParentName}}}: what the driver page offers and shows.
  toolkit::Value DriverParents(wefta::WebContext& k);
  toolkit::Value DeleteBusinessDriver(wefta::WebContext& k);

  // ---- shared agenda ----
  // Dedicated form; page data {"CanSave", "CanDelete"}.
  toolkit::Value SharedAgenda(wefta::WebContext& k);
  toolkit::Value SharedAgendaGetData(wefta::WebContext& k);
  toolkit::Value SharedAgendaSave(wefta::WebContext& k);
  toolkit::Value SharedAgendaDelete(wefta::WebContext& k);
  toolkit::Value GetBy(wefta::WebContext& k);
  // {ParentId}: the drivers of "SummaryBusinessDriver" under that scorecard parent.
  toolkit::Value BusinessDriverList(wefta::WebContext& k);

  // ---- life cycles ----
  // Plain form; page data {"Previlege", "CanSave", "CanDelete"}.
  toolkit::Value LifeCycle(wefta::WebContext& k);
  toolkit::Value GetLifeCycleData(wefta::WebContext& k);
  toolkit::Value SaveLiveCircle(wefta::WebContext& k);
  toolkit::Value DeleteLiveCircle(wefta::WebContext& k);

  WEFTA_CONTROLLER(MController, AppController,
                   (Default)(Scorecard)(GetPrototypeScorecard)(GetDataScorecard)(GetScorecard)(SaveScorecard)
                   (DeleteScorecard)(ScorecardList)(BusinessDriver)(GetBusinessDriverList)(GetBusinessDriver)
                   (SaveBusinessDriver)(DriverParents)(DeleteBusinessDriver)(SharedAgenda)(SharedAgendaGetData)(SharedAgendaSave)
                   (SharedAgendaDelete)(GetBy)(BusinessDriverList)(LifeCycle)(GetLifeCycleData)(SaveLiveCircle)
                   (DeleteLiveCircle))
};

}  // namespace webcb::controllers
