// ScorecardInitiativeController: the routes under /web-cb/scorecardinitiative/, the initiatives per key
// metric. For one scorecard year and geography, every category of the year with its key metrics, each
// metric with its latest status, its last three statuses, its months by quarter and the initiatives
// whose key metrics name it, counted by direct and indirect impact.
//   Default  the page (view scorecardinitiative/default.html in the application's layout), no audit.
//   GetData  {Region, Country, SCYear, Status, Type, BusinessImpact, MetricImpact}: a ResultInfo whose
//            Data lists the categories by "Seq", each metric by "Orderindex"; the failure result on any
//            failed read but the latest status's.
// Both only read. A user with neither Read nor Owned on "INITIATIVE" is shown no initiative.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <cstddef>
#include <cstdint>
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

namespace webcb {
struct BusinessMetric;
struct InitiativeModel;
}  // namespace webcb

namespace webcb::controllers {

// One status point of a key metric.
struct DataRag {
  std::string BmId;
  std::string BusinessMetric;
  toolkit::Time Period;
  std::string Rag;
};

// One quarter ("1" to "4") of a scorecard year: its three months in order.
struct Quarter {
  std::string QuarterName;
  std::vector<DataRag> Quarters;
};

class ScorecardInitiativeController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value GetData(wefta::WebContext& k);

  // The entries {"id", "name", "type", "aepm"} of the initiatives naming the metric: one per key-metric
  // row that names it, passes the impact codes, of an initiative that passes the progress state and
  // whose "type" and "BusinessImpact" are among `types` and `businessImpact` (when given).
  std::pair<toolkit::Error, std::optional<std::vector<toolkit::M>>> findByInitiativeId(
      const webcb::BusinessMetric& bs, const std::vector<std::string>& status, const std::vector<std::string>& types,
      const std::vector<std::string>& businessImpact, const std::vector<int64_t>& MetricImpactCodes) const;

  // The three newest non-empty statuses of the metric at the geography, newest first. Grouped rows of
  // another shape are skipped and counted in *skipped.
  std::pair<toolkit::Error, std::vector<DataRag>> findRAG(const webcb::BusinessMetric& bs, const std::string& region,
                                                          const std::string& country, size_t* skipped = nullptr) const;
  // The four quarters of the year, each with its three months (an empty status for a month without a
  // value at its very start). Grouped rows of another shape are skipped and counted in *skipped.
  std::pair<toolkit::Error, std::optional<std::vector<Quarter>>> findQuarters(const webcb::BusinessMetric& bs,
                                                                              const std::string& region,
                                                                              const std::string& country,
                                                                              int64_t SCYear,
                                                                              size_t* skipped = nullptr) const;

  // The progress of the initiative: the register's rule (initiative::GetProgress at its clock).
  double getProgress(const webcb::InitiativeModel& r) const;

  WEFTA_CONTROLLER(ScorecardInitiativeController, AppController, (Default)(GetData))
};

}  // namespace webcb::controllers
