// CountrySnapshotController: the routes under /rud-ev/countrysnapshot/, the country snapshot.
//   Default                the page (countrysnapshot/default.html) by the guarded page steps: audit
//                          "Country Snapshot" / "Open Country Snapshot Page", the "RBCOUNTRYSNAPSHOT"
//                          grants under that key, "Usercountry", "UserRegion", the internal applications
//   GetCapabilitySnapshot  CSParam: the go-live milestones of "MasterTask" whose latest go-live falls in
//                          `Year` (UTC), in `CountryList` when given, with their month and status class
//   GetInitiativeSnapshot  CSParam: per programme and life cycle, the month and date of every milestone
//                          start of the initiatives with a milestone starting in `Year` (and in
//                          `CountryList` when given)
//   GetFinancialSnapshot   CSParam: per metric of every category the latest month with a positive actual,
//                          its actual and the year-to-date sums of `CountryCodeList` ("GLOBAL" when
//                          empty) in `FX` ("constant" when empty)
//   GetFinanceSnapshot     scorecard::ScorecardDataParam: the finance grid {"Result": categories, "ColumnInfo": titles}
// The data routes are reads for every signed-in user; each runs one pipeline over a connection of its own
// and answers a ResultInfo (the rows as Data, never null).
//
// Threads: one object serves every request at once; it holds nothing but the shared base.
#pragma once

#include <string>
#include <vector>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/rud-ev/controllers/countrysnapshot/finance_snapshot.h"
#include "toolkit/record.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

// The country snapshot request; the payload's keys are the field names.
struct CSParam {
  std::vector<std::string> CountryList;
  std::vector<std::string> CountryCodeList;
  int64_t Year = 0;
  std::string FX;
};
PXQ_RECORD(controllers, CSParam, (CountryList)(CountryCodeList)(Year)(FX))

namespace countrysnapshot {
// The two pipelines, for the routes and the benchmark.
toolkit::List CapabilitySnapshotPipeline(const CSParam& p);
toolkit::List InitiativeSnapshotPipeline(const CSParam& p);
}  // namespace countrysnapshot

class CountrySnapshotController : public AppController {
 public:
  using AppController::AppController;

  toolkit::Value Default(wefta::WebContext& k);
  toolkit::Value GetCapabilitySnapshot(wefta::WebContext& k);
  toolkit::Value GetInitiativeSnapshot(wefta::WebContext& k);
  toolkit::Value GetFinancialSnapshot(wefta::WebContext& k);
  toolkit::Value GetFinanceSnapshot(wefta::WebContext& k);

  // The finance grid over a connection of its own (closed before it returns).
  countrysnapshot::FinanceGrid ProcessData(bool paramIsPreviewMode, const std::string& paramFX,
                                           const std::string& paramMajorRegion, const std::string& paramCountry,
                                           const std::string& parmYear) const;

  WEFTA_CONTROLLER(CountrySnapshotController, AppController,
                   (Default)(GetCapabilitySnapshot)(GetInitiativeSnapshot)(GetFinancialSnapshot)(GetFinanceSnapshot))
};

}  // namespace rudev::controllers
