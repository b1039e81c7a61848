// AdoptionModuleController: the routes under /web-cb/adoptionmodule/, the adoption of tracked
// key-enabler initiatives country by country after their go-live:
//   Default    the module's page (adoptionmodule/default.html in "_layout-v2.html" with the standard
//              include files and the detail and analysis views); one audit row per visit;
//   GetData    {Geography, Country, FromData, ToData, From, To}: the tracked initiatives the user may
//              see in the geography, country and go-live period ("Mar-2019" months), each with the latest
//              status of its adoption metrics: {"Sources", "OwnedInitiative", "IsApplyingOwnedFeature"};
//              [] when the adoption-module rights neither read nor own;
//   SaveExcel  {Geography, Country}: every tracked initiative of the geography and country as a
//              workbook in the download folder; the file's name. Needs "ADOPTIONMODULE" read or owned;
//   GetDataDetail     {InitiativeId, Year}: every metric of the initiative (of any year) with
//              "DetailData", its records of the year, one per milestone country and "TOTAL";
//   GetDataDetailOld  {InitiativeId, Year, MetricId}: {"DetailData", "IsResultAvailable", "MetricData"};
//   GetAnalysisData   {InitiativeId, Year, Country, MetricID}: one metric by month ("MetricData",
//              "ActiveMetric", "IsResultAvailable", "DetailData", "AnalyticData", "NASumData",
//              "GoLiveDate", "TotalValue"); the three reads need "ADOPTIONMODULE" read or owned;
//   SaveDetail        {InitiativeId, Year, MetricData: [metric with "DetailData"]}: replaces the year's
//              records, carries renamed texts to the metric's other years and removes the metrics the
//              post keeps neither by id nor by a new one; the records saved;
//   SaveDetailOld     {InitiativeId, MetricData: {name: metric with "Data"}}: replaces every record of
//              the initiative. Both saves need Update on "ADOPTIONMODULE", or Owned with the session's
//              full name a whole element of the initiative's people lists ("Access denied" otherwise);
//              a post is checked whole before anything is written, a failure part-way leaves the
//              records as they were, and saves of one initiative run one at a time.
// The list and the workbook are the business applications' shared adoption tracking
// (apps/shared/adoption_tracking.h), the detail, analysis and saves their shared adoption detail
// (adoption_detail.h, adoption_save.h), over "Initiative", "MilestoneValue" and "Region".
//
// Every route passes the session gate (without an active session: the gate's 307 with the failure
// envelope as its body). Threads: one object serves every request at once; it holds nothing but the
// shared base.
#pragma once

#include "apps/web-cb/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace webcb::controllers {

class AdoptionModuleController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value GetData(wefta::WebContext& k);
  toolkit::Value SaveExcel(wefta::WebContext& k);
  toolkit::Value GetDataDetail(wefta::WebContext& k);
  toolkit::Value GetDataDetailOld(wefta::WebContext& k);
  toolkit::Value GetAnalysisData(wefta::WebContext& k);
  toolkit::Value SaveDetail(wefta::WebContext& k);
  toolkit::Value SaveDetailOld(wefta::WebContext& k);

  WEFTA_CONTROLLER(AdoptionModuleController, AppController,
                   (Default)(GetData)(SaveExcel)(GetDataDetail)(GetDataDetailOld)(GetAnalysisData)(SaveDetail)(SaveDetailOld))
};

}  // namespace webcb::controllers
