// The adoption analysis: one metric of an initiative and year by month, with sums, cumulative sums,
// not-available marks and the status of the total row (the shared analysis over duv-ev's records).
#include <string>

#include "apps/duv-ev/controllers/adoption/adoption_detail.h"
#include "apps/duv-ev/controllers/adoption/adoption_module_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/shared/adoption_detail.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace adoption_analysis_request {
// The fields a client may send. Key is not read from here; the handler takes the page key through
// PageKey.
struct AdoptionAnalysisRequest {
  std::string InitiativeId;
  int64_t Year = 0;
  std::string Country;
  std::string MetricID;
  std::string Key;
};
// Repeats the field names for the record description, so a field added to the struct has to be
// added here too.
PXQ_RECORD(controllers, AdoptionAnalysisRequest, (InitiativeId)(Year)(Country)(MetricID)(Key))
}  // namespace adoption_analysis_request

double GetRAGValue(const std::string& rag) { return appshared::adoption::GetRAGValue(rag); }

namespace {

using toolkit::Value;

}  // namespace

// Checks the session, reads the payload, opens a connection and resolves the table names, then
// leaves the calculation to the shared analysis. The first step to fail answers the request.
Value AdoptionModuleController::GetAnalysisData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    // Set before LoadBase too, so that a refusal from the guard already has the JSON output type.
    k.Config.OutputType = wefta::OutputJson;
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    adoption_analysis_request::AdoptionAnalysisRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    // A connection failure is worded by UserMessage, whereas the other errors go through
    // ErrorResultInfo.
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    const std::string key = Base->PageKey(k).value_or("");
    // Filled by position: initiatives, milestone values, regions. The record types of the call
    // below come in another order, with the milestone values first, so do not line the two up.
    const appshared::adoption::DetailTables tables{Base->AppTableName(key, "Initiative"),
                                                   Base->AppTableName(key, "MilestoneValue"),
                                                   Base->AppTableName(key, "Region")};
    auto [data, err] = appshared::adoption::Analysis<duvev::MilestoneValueModel, duvev::InitiativeModel, duvev::RegionModel>(
        conn, tables, {payload.InitiativeId, payload.Year, payload.Country, payload.MetricID});
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

}  // namespace duvev::controllers
