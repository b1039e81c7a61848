// InitiativestagingController: the routes under /duv-ev/initiativestaging/ (initiative staging review and
// publish). The extract scheduler leaves the initiatives of a portfolio extract that are not live yet in
// the application's "tb_<app>_Initiative_STAGING"; reviewers list them here, give each a life cycle and a
// scorecard category and publish them into the live "tb_<app>_Initiative".
//
//   Default               the staging page (views/initiativestaging/default.html in _layout-v2.html)
//   GetInitiativeStaging  {Take, Skip, Sort: [{field, dir}], Filter: {Filters: [{Field, Operator, Value}],
//                         Logic}, Key} -> ResultInfo {Data: the rows ("_id", "ProjectName", "LifeCycleId",
//                         "SCCategory", "ProjectManager"), Total: the number of filtered records}
//   SaveExcelStaging      {Data: [staged record], Key} -> CreateResult: the first entry's LifeCycleId and
//                         SCCategory written onto the staged record of its Id
//   PublishToInitiative   {Id: [staged ids], Key} -> ResultInfo {Unpublish, Published, Detail}: the staged
//                         records with both values become live records (replacing the older live records
//                         of their InitiativeID), the others stay staged
//   SaveAndPublishExcel   {Data: [live record], Key, Log: [choices]} -> CreateResult: the records saved live
//                         as sent (Updated_By and Updated_Date set here), audit rows, the staged one removed
//   GetInitiativeStagingMenu        {Key, Search, StartDate, EndDate, Calendar} -> ResultInfo {New, Publish}
//   GetInitiativeStagingMenuSearch  the same body -> ResultInfo {Keyword, six hit lists}
//   GetInitiativeStagingRole        {Key} -> {IsUpdate}
//   GetNotification / GetNotificationUpdate / GetDateScheduler  {App} -> whether a scheduler run is newer
//                         than the user's last look, record the look, the last run
//   GetDetailClarity      {Id, Key, Staging} -> ResultInfo: one staged or live initiative in full
//
// Rights: the staging access id of the key's application (StagingAccessID). Reads need its Read or Owned
// right, the three write routes its Update or Owned right; the notice routes pass the read gate too.
// Every write first saves the new record and only then removes what it replaces, so a failed write loses
// nothing; the writes of one application are serialised within the process.
//
// Threads: one object serves every request at once; it holds nothing but the shared base. The clock is
// process-wide (tests set it).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace duvev::controllers {

// One entry of the grid's filter.
struct FiltersGroup {
  std::string Field;
  std::string Operator;
  std::string Value;
};

class InitiativestagingController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value GetInitiativeStaging(wefta::WebContext& k);
  toolkit::Value SaveExcelStaging(wefta::WebContext& k);
  toolkit::Value PublishToInitiative(wefta::WebContext& k);
  toolkit::Value SaveAndPublishExcel(wefta::WebContext& k);
  toolkit::Value GetInitiativeStagingMenu(wefta::WebContext& k);
  toolkit::Value GetInitiativeStagingMenuSearch(wefta::WebContext& k);
  toolkit::Value GetInitiativeStagingRole(wefta::WebContext& k);
  toolkit::Value GetNotification(wefta::WebContext& k);
  toolkit::Value GetNotificationUpdate(wefta::WebContext& k);
  toolkit::Value GetDateScheduler(wefta::WebContext& k);
  toolkit::Value GetDetailClarity(wefta::WebContext& k);

  // Adds one condition per entry with a value to `conditions` (none at all when `logic` is empty); a
  // later entry on a key replaces an earlier one. The value matches literally, case ignored; "neq" and
  // "doesnotcontain" negate it (a record without the key satisfies them). The caller checks the fields.
  static toolkit::M FilterDatagrid(const std::vector<FiltersGroup>& filters, const std::string& logic,
                                   toolkit::M conditions);

  // The access id of the staging rights for the application of the page key: "STAGINGINITIATIVE" for
  // the application of BaseController::StagingInitiativeAppID, "INITIATIVESTAGING" for every other one
  // (and for a key that does not open).
  std::string StagingAccessID(const std::string& key) const;

  // The current time of the staging routes (stamps of edits, publishing and looks); null restores the
  // system clock.
  static void SetStagingClock(std::function<toolkit::Time()> clock);
  static toolkit::Time StagingNow();

  WEFTA_CONTROLLER(InitiativestagingController, ::duvev::controllers::AppController,
                   (Default)(GetInitiativeStaging)(SaveExcelStaging)(PublishToInitiative)(SaveAndPublishExcel)
                   (GetInitiativeStagingMenu)(GetInitiativeStagingMenuSearch)(GetInitiativeStagingRole)
                   (GetNotification)(GetNotificationUpdate)(GetDateScheduler)(GetDetailClarity))
};

}  // namespace duvev::controllers
