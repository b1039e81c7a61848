// OverviewController: the routes under /web-cb/overview/, the overview of the initiatives behind the
// scorecard categories.
//   Default      the page (view overview/default.html, "_layout-v2.html", the standard include files
//                then "overview/_summary.html" and "overview/_analysis.html"); no audit; the access maps
//                "Overview" (OVERVIEW), "Scorecard" (SCORECARD) and "Initiative" (INITIATIVE).
//   GetAnalysis  {SCYear, Status, Type, BusinessImpact, MetricImpact, InitiativeOrMetric}: a Result,
//                "OK" with {"Radar": {"<year>": [{"Id", "Idx", "Name", "Seq", "Initiatives"}]}, "Max"},
//                "NOK" with the failure's text. The counts read every initiative (they name none).
//
// Threads: one object serves every request at once; it holds only the shared base.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/error.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb {
struct BusinessMetric;
struct InitiativeModel;
}  // namespace webcb

namespace webcb::controllers {

class OverviewController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value GetAnalysis(wefta::WebContext& k);

  // The initiative documents linked to the key metric: the error, those also of the types and business
  // impacts asked (when given), and all of them. The status list is the caller's to apply.
  using Selection = std::tuple<toolkit::Error, std::vector<webcb::InitiativeModel>, std::vector<webcb::InitiativeModel>>;
  Selection getInitiative(const std::string& metricID, const std::vector<std::string>& status,
                          const std::vector<std::string>& types, const std::vector<std::string>& businessImpact) const;

  // The initiatives linked to any of the key metrics, read at once: all of them, and those also of the
  // types and business impacts asked (the same rows when neither is asked), each with the positions of
  // its metrics' initiatives. A metric's initiatives are those getInitiative gives for it.
  struct LinkedInitiatives {
    std::vector<webcb::InitiativeModel> all, filtered;
    std::map<std::string, std::vector<size_t>> allByMetric, filteredByMetric;
    bool filteredIsAll = false;
    std::vector<const webcb::InitiativeModel*> AllOf(const std::string& metricID) const;
    std::vector<const webcb::InitiativeModel*> FilteredOf(const std::string& metricID) const;
  };
  toolkit::Error getLinkedInitiatives(const std::vector<std::string>& metricIDs, const std::vector<std::string>& types,
                                      const std::vector<std::string>& businessImpact, LinkedInitiatives* out) const;

  // The progress of the initiative: the register's rule (initiative::GetProgress at its clock).
  double getProgress(const webcb::InitiativeModel& r) const;

  WEFTA_CONTROLLER(OverviewController, AppController, (Default)(GetAnalysis))
};

}  // namespace webcb::controllers
