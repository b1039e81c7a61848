// DashboardController: the routes under /web-cb/dashboard/, the landing page of web-cb and its summary.
//
// Threads: one object serves every request at once; it holds only the shared base. The dashboard's clock
// is process-wide (SetDashboardClock).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

// The initiatives of one client life cycle by the two types the dashboard counts.
struct ClientLifeCycle {
  int64_t BankWide = 0;  // "type" "BANKWIDE"
  int64_t CBLead = 0;    // "type" "CBLED"
  std::string LifeCycle;
  std::string LifeCycleId;
};

// The life cycles in the dashboard's order: by LifeCycleId, byte-wise ascending.
using ClientLifeCycles = std::vector<ClientLifeCycle>;
void SortClientLifeCycles(ClientLifeCycles& list);

// What getClientLifeCycle gives: the life cycles and the two type totals.
struct ClientLifeCycleCounts {
  toolkit::Error Err;
  ClientLifeCycles List;
  int64_t BankWide = 0;
  int64_t CBLed = 0;
};

// The major regions of the counts by region, in this order.
inline const std::vector<std::string>& DashboardMajorRegions() {
  static const std::vector<std::string> kRegions = {"AME", "ASA", "GCNA"};
  return kRegions;
}

class DashboardController : public AppController {
 public:
  using AppController::AppController;

  // The "Scorecard & Initiatives" page: dashboard/default.html in the application's layout with the
  // standard include files and the dashboard's sixteen; audited as "Dashboard", "Open Scorecard &
  // Initiatives Page"; the access maps "Access" (DASHBOARD), "Scorecard", "Initiative", "SharedAgenda"
  // and "METRICCOUNTRYANALYSIS". A user whose first allowed page (the lowest "index" among the allowed
  // rows of the session's "CB_" roles) is not the requested address gets a 307 there ("/web-cb" when
  // there is none); the page is audited either way. Keys "UserCountry", "IsFINADMIN" (none of the
  // administrators), "IsDedicated" (false), "IsProdADMIN".
  toolkit::Value Default(wefta::WebContext& k);

  // The summary tiles (ResultInfo, Data {"Initiatives", "Metrics", "Summary", "MetricDirection",
  // "MetricStatus", "ClientLifeCycle", "InitiativeComparison", "NumberOfMetric", "NumberOfMetricRegion"})
  // of the current year's categories and the latest period with reported values. Needs Read on
  // "DASHBOARD". Without any reported value the status counts are zero (a fresh store shows a
  // dashboard); a failed read ends it with IsError true and the read's text.
  toolkit::Value GetData(wefta::WebContext& k);

  // The lists of the initiative editor (ResultInfo, Data {"SCYear", "Categories": [{"Idx", "Name",
  // "Metrics": [{"Id", "Name"}]}], "LifeCycles": [{"Id", "Name", "SubLC": [{"Id", "Name"}]}], "Drivers":
  // [{"Id", "Name", "Category"}]}) of the current year. Needs Create or Update on "INITIATIVE"; no
  // redirect without a session.
  toolkit::Value EditorLists(wefta::WebContext& k);

  // The initiative panel (a bare map {"SummaryBusinessDriver", "BusinessDriverL1", "MasterLifeCycle",
  // "Project", "TaskList", "AllSummaryBusinessDriver", "OwnedInitiative"}) for the posted PanelRequest
  // (panel_data.h): the year's key-enabler drivers with their key metrics refreshed for the geography,
  // the initiatives within the filters and the rights on "INITIATIVE" (none without Read or Owned), the
  // owned ids, the tasks, the life cycles, the categories and every driver. A failed read ends it with a
  // failure ResultInfo, but for the metric values, whose metrics then show zeros.
  toolkit::Value GetPanelData(wefta::WebContext& k);
  // The header's six counts (ResultInfo "Total Header") for the posted HeaderCountRequest.
  toolkit::Value CountHeader(wefta::WebContext& k);

  // {"Red", "Amber", "Green"} of the period's qualifying values; zeros without a period.
  std::pair<toolkit::Error, toolkit::M> getMetricStatus(const std::optional<toolkit::Time>& period) const;
  // The life cycles of the master "MasterLifeCycle" that initiatives among `initiatives` (stored
  // documents with "type" and "LifeCycleId") name, with their BANKWIDE and CBLED counts, sorted; the
  // master's read error.
  ClientLifeCycleCounts getClientLifeCycle(const std::vector<toolkit::M>& initiatives) const;
  // The status counts of the categories' key metrics at the period per country of the "Region" master
  // ({"Country", "MajorRegion", "AMBER", "GREEN", "RED"}) and per major region; zero rows without a
  // period. The reads' errors.
  std::pair<toolkit::Error, toolkit::Value> getNumberOfMetric(const std::vector<toolkit::M>& categories,
                                                              const std::optional<toolkit::Time>& period) const;
  std::pair<toolkit::Error, toolkit::Value> getNumberOfMetricByRegion(
      const std::vector<toolkit::M>& categories, const std::optional<toolkit::Time>& period) const;

  WEFTA_CONTROLLER(DashboardController, AppController, (Default)(GetData)(EditorLists)(GetPanelData)(CountHeader))
};

namespace dashboard {

// The dashboard's clock: the real one unless a test set one (nullptr gives it back). Safe from any thread.
void SetDashboardClock(std::function<toolkit::Time()> clock);
toolkit::Time DashboardNow();

}  // namespace dashboard

}  // namespace webcb::controllers
