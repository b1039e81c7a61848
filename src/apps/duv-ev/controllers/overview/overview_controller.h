// OverviewController: the routes under /duv-ev/overview/ (overview and change dashboard, action items and tasks).
//
// GetAnalysis is the driver analysis of the overview: per requested scorecard year, the year's drivers by
// "seq" with the number of their initiatives that pass the request's filters, and "Max", the largest
// unfiltered count of any driver.
//
// Threads: one object serves every request at once; it holds the shared base and the clock (under its
// own lock).
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "apps/duv-ev/controllers/base/app_controller.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace duvev {
struct BusinessMetric;
}

namespace duvev::controllers {

// The overview's include files: its panels, the shared initiative panels, and "overview/_page.html"
// (the template "overview-page" of all of them), which the overview page and the router's overview page
// both show.
const std::vector<std::string>& OverviewPageIncludes();

class OverviewController : public AppController {
 public:
  using AppController::AppController;

  // The overview page of the page key's application: "_layout-v2.html" with the sidebar, the shared
  // initiative panels and the six overview panels; view data {"Overview", "Initiative", "Scorecard"},
  // the rights maps of "OVERVIEW", "INITIATIVE" and "SCORECARD" (null for a map that cannot be read).
  toolkit::Value Default(wefta::WebContext& k);

  // The driver analysis (JSON): a Result, "OK" with {"Radar": {"<year>": [{"Id", "Idx", "Name", "Seq",
  // "Initiatives"}]}, "Max"}, "NOK" with the failure's text; null through the guard for a key that does
  // not open or an application without the progress setting "CF8".
  toolkit::Value GetAnalysis(wefta::WebContext& k);

  // The selections of the analysis: the initiatives linked to the key metric (a document with "Id"), or
  // attached to the driver (its key metrics' ids in "businessmetric", its category in "idx"), within the
  // user's geography and the requested origin: the error, those also of the requested types and business
  // impacts, and all of them. No routes.
  using Selection = std::tuple<toolkit::Error, std::vector<toolkit::M>, std::vector<toolkit::M>>;
  Selection getInitiativeByKeyMetric(wefta::WebContext& k, const toolkit::M& bm, const std::vector<std::string>& status,
                                     const std::vector<std::string>& types,
                                     const std::vector<std::string>& businessImpact, const std::string& Key,
                                     const std::vector<std::string>& Founded) const;
  Selection getInitiativeByScorecard(wefta::WebContext& k, const toolkit::M& scorecard,
                                     const std::vector<std::string>& status, const std::vector<std::string>& types,
                                     const std::vector<std::string>& businessImpact, const std::string& Key,
                                     const std::vector<std::string>& Founded) const;

  // The progress the analysis filters by, at Now(): the stored "ProgressCompletion" unless calculated,
  // else the register's rule in fractional days and unclamped (overview/analysis_progress.h).
  double getProgress(const toolkit::M& o, bool usingCalculatedMethod) const;

  // The current instant of the analysis; null restores the system clock (tests set one).
  void SetClock(std::function<toolkit::Time()> clock);
  toolkit::Time Now() const;

  // Action items of the page key's application ("tb_<app>_Actionitems", overview/action_items.cpp):
  //   GetActionItemsList  {Key} -> a bare JSON array of the items under their declared keys ("_id", ...)
  //   SaveActionItems     {ActionItems, Key} -> ResultInfo "Saving Success" with the item as written
  //                       (Updated_By and Updated_Date from the server); Create (new) or Update right
  //   DeleteActionItems   {ID, Key} -> ResultInfo "Delete Success" with the id; Delete right
  //   GetActionItemOwners {Key} -> ResultInfo, the application's users [{loginid, fullname}] by name
  // The rights are those of "OVERVIEW"; a refused write answers "Access denied" and changes nothing.
  toolkit::Value GetActionItemsList(wefta::WebContext& k);
  toolkit::Value SaveActionItems(wefta::WebContext& k);
  toolkit::Value DeleteActionItems(wefta::WebContext& k);
  toolkit::Value GetActionItemOwners(wefta::WebContext& k);

  // The change dashboard (overview/change_dashboard.cpp): a stakeholder's key-enabler initiatives that
  // pass the filters of the `ChangeDashboardPayload`, each with its categories, missed and next
  // milestones, its key metrics with a status per region ("RAG_0" for "GLOBAL", ...) and the stale flag;
  // the stakeholder's action items and pictures; the owned initiatives. A Result ("OK") on success, a
  // failure ResultInfo otherwise. Owners and stakeholders are matched by whole login ids, case aside.
  toolkit::Value GetChangeDashboard(wefta::WebContext& k);
  // The status of a key metric at a region in a year (change dashboard): the stored "rag" of the
  // metric's row of its latest global period (`periods`: scorecard-period id -> period), else computed
  // from the year-to-date actual against the budget (red below 80 %, amber below 95 %, green); "" for
  // no period, no row, a zero budget or a value not available; a store failure's text.
  std::string findRAG(const duvev::BusinessMetric& bs, const std::string& region, const std::string& country,
                      const std::string& Key, int64_t SCYear, const std::map<std::string, toolkit::Time>& periods) const;

  WEFTA_CONTROLLER(OverviewController, AppController,
                   (Default)(GetAnalysis)(GetActionItemsList)(SaveActionItems)(DeleteActionItems)(GetActionItemOwners)
                   (GetChangeDashboard))

 private:
  mutable std::mutex clockLock_;
  std::function<toolkit::Time()> clock_;
};

}  // namespace duvev::controllers
