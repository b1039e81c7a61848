// ScorecardInitiativeController: the routes under /duv-ev/scorecardinitiative/ (scorecard analysis and
// metric analysis). For one scorecard year and geography, every category of the year with its key
// metrics, each metric with its status, its last three statuses, its quarters and the initiatives that
// carry it; per category the initiatives that carry no key metric (sources in scorecard_initiative/).
//   Default  the page (view scorecardinitiative/default.html); the page key comes from the query "key".
//   GetData  {InitiativeOrMetric, Region, Country, SCYear, Calendar, Status, Type, BusinessImpact,
//            MetricImpact, Founded, Page, Key}: a ResultInfo whose Data lists the categories by "Seq".
// Both only read. A user without a Read or an Owned right on "INITIATIVE" is shown no initiative.
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

// One reported month of a key metric.
struct DataRag {
  std::string BmId;
  std::string BusinessMetric;
  toolkit::Time Period;
  std::string Rag;
  bool NAToTargetYTD = false;
  double ToTargetYTD = 0;
  std::string MetricType;
  std::string ActualYTDStr;
  bool NAActualYTDStr = false;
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

  // The initiatives of the hosted application within the user's geography that pass the view's
  // filters. An error and no list when the store fails; no error and no list after a caught fault.
  using InitiativeRows = std::optional<std::vector<toolkit::M>>;
  // One row of twelve keys per entry of "KeyMetrics" naming the metric and passing the impact test.
  std::pair<toolkit::Error, InitiativeRows> findByInitiativeId(
      const toolkit::M& Overview, const toolkit::M& Initiative, const duvev::BusinessMetric& bs,
      const std::vector<std::string>& status, const std::vector<std::string>& types,
      const std::vector<std::string>& businessImpact, const std::vector<int64_t>& MetricImpactCodes,
      const std::string& Key, bool isCalculated, const std::string& page, bool isApplyGlobal,
      const toolkit::M& getUserFullname, wefta::WebContext& k, const std::vector<std::string>& Founded) const;
  // One row of six keys per initiative of the category `bs` (its code) without key metrics, of the year.
  std::pair<toolkit::Error, InitiativeRows> findByInitiativeIdnoImpact(
      const toolkit::M& Overview, const toolkit::M& Initiative, const std::string& bs,
      const std::vector<std::string>& status, const std::vector<std::string>& types,
      const std::vector<std::string>& businessImpact, const std::vector<int64_t>& MetricImpactCodes,
      const std::string& Key, bool isCalculated, int64_t year, bool calendar, const std::string& page,
      bool isApplyGlobal, const toolkit::M& getUserFullname, wefta::WebContext& k,
      const std::vector<std::string>& Founded) const;

  // The three newest statuses of the metric at the geography, newest first.
  std::pair<toolkit::Error, std::optional<std::vector<DataRag>>> findRAG(const duvev::BusinessMetric& bs,
                                                                         const std::string& region,
                                                                         const std::string& country,
                                                                         const std::string& Key) const;
  // The four quarters of the year, each with its three months (placeholders for months not reported).
  std::pair<toolkit::Error, std::optional<std::vector<Quarter>>> findQuarters(const duvev::BusinessMetric& bs,
                                                                              const std::string& region,
                                                                              const std::string& country,
                                                                              const std::string& Key,
                                                                              int64_t SCYear) const;

  WEFTA_CONTROLLER(ScorecardInitiativeController, AppController, (Default)(GetData))
};

}  // namespace duvev::controllers
