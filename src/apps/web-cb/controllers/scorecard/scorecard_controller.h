// ScorecardController: the routes under /web-cb/scorecard/.
//
// GetData answers the scorecard grid of one scorecard year for one geography: every category of the
// year (ascending "seq") with its key metrics filled twice by the figure computation
// (scorecard_figures.h), once for the selected geography ("BusinessMetric") and once for the whole bank
// ("BusinessMetricMBR"), with one entry per region column and per country column. GetSCDataName lists
// the year's categories by number, code and name. Both only read and need only an active session.
//
// GetBMFileTemplateMultiple and GetBMFileTemplate write the metric workbooks that owners and the finance
// team fill (metric_template.cpp, layouts in apps/shared/metric_templates.h) into the template folder,
// under a name unique per request, and answer the name written; the registration serves that folder to
// signed-in users below /web-cb/static/template/.
//
// The configuration routes (scorecard_config.cpp) change the year's categories and the category master
// and need the SCORECARD update right ("Access denied" otherwise, before anything is read or written):
// SaveBusinessMetrics, SaveOrderData, SaveBD1 and SavePosition. The operations they share with other
// modules, the summary-driver rebuild and the copy of a published value row, are in scorecard_config.h.
#pragma once

#include <map>
#include <string>

#include "apps/shared/metric_templates.h"
#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

// The file-name cleaning of the metric templates: no white space, "/" and backslash-apostrophe as "-".
using appshared::SpaceMap;

class ScorecardController : public AppController {
 public:
  using AppController::AppController;

  // Payload `Region`, `Country` (texts) and `SCYear` (integer): the grid entries; an empty list when
  // the year has no categories.
  toolkit::Value GetData(wefta::WebContext& k);
  // Payload `SCYear`: the year's categories in stored order with `Id`, `Idx` and `Name` only.
  toolkit::Value GetSCDataName(wefta::WebContext& k);

  // Payload `BusinessName` (first entry used), `DownloadOption` ("owner" gives the owner layout, any
  // other value the finance one; exactly "finance" gives the finance file name), `BmName` (entries
  // {"datapoint", "metricId"}), `Date`, `SCYear`: an owner or finance workbook; Data its file name.
  toolkit::Value GetBMFileTemplateMultiple(wefta::WebContext& k);
  // Payload `BusinessName`, `BmId` and `BmName` (parallel lists), `Date`: the single-metric workbook;
  // Data its file name.
  toolkit::Value GetBMFileTemplate(wefta::WebContext& k);

  // Metric id -> MetricType / DecimalFormat of the key metrics of the category master
  // "BusinessDriverL1"; empty when it cannot be read.
  std::map<std::string, std::string> loadMasterBusinessL1Type() const;
  std::map<std::string, std::string> loadMasterBusinessL1DecimalType() const;
  // The text of a metric value in audit entries (appshared::MetricValue).
  static std::string MetricValue(double value);


  // Payload `Id` (the category), `SCYear` and `BusinessMetric` (the category's whole metric list in the
  // wished order; a metric without `Id` is new): stores the list in the year's category with one audit
  // entry per changed, added and removed field, gives new metrics "BM" ids from the counter
  // "businessmetric" and twelve staged not-available rows for each region-master row and the whole
  // bank, then answers the summary-driver rebuild of the year.
  toolkit::Value SaveBusinessMetrics(wefta::WebContext& k);
  // Payload `SCYear` and `NewOrder` (`SectionIndex`, `DataPoint`, `OrderIndex`): the metrics' display
  // positions inside the year's categories (by `Seq`); answers every category of the year after it.
  toolkit::Value SaveOrderData(wefta::WebContext& k);
  // Payload `BusinessDriver` (`Id`, `Description`): the master category's description.
  toolkit::Value SaveBD1(wefta::WebContext& k);
  // Payload `BusinessDriver` (`Id`, the metrics' `BDId` by position) and `SCYear`: the master category's
  // business drivers of its metrics ("empty" or "" clears one), then the year's summary-driver rebuild.
  toolkit::Value SavePosition(wefta::WebContext& k);

  WEFTA_CONTROLLER(ScorecardController, AppController,
                   (GetData)(GetSCDataName)(GetBMFileTemplateMultiple)(GetBMFileTemplate)
                   (SaveBusinessMetrics)(SaveOrderData)(SaveBD1)(SavePosition))
};

}  // namespace webcb::controllers
