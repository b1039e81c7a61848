// The master grid's reference lists: one family of routes, each the whole of one collection of the
// application, sorted, answered as a bare object under the list's name.
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/initiative_master/initiative_master_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/masters.h"
#include "dalven/query.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace master_reference {

struct ReferenceKeyRequest {
  std::string Key;
};
PXQ_RECORD(controllers, ReferenceKeyRequest, (Key))

namespace {

// One list of the family: the collection's base name, its sort key and the answer's key.
template <class Record>
toolkit::Value ReferenceList(BaseController& base, wefta::WebContext& k, const char* baseName, const char* sortKey,
                             const char* answerKey) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  k.Config.OutputType = wefta::OutputJson;
  ReferenceKeyRequest req;
  (void)k.GetPayload(&req);  // a body that does not decode reads as an empty key
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr) return toolkit::Value(base.UserMessage(cerr.Text()));
  ConnectionCloser closer(conn);
  std::vector<Record> rows;
  auto q = conn->NewQuery()->From(base.AppTableName(base.PageKey(k).value_or(""), baseName))->Order(sortKey);
  if (auto err = ReadAll(q, &rows)) return toolkit::Value(base.UserMessage(err.Text()));
  toolkit::M out;
  out.Set(answerKey, toolkit::Value(rows));
  return toolkit::Value(out);
}

}  // namespace
}  // namespace master_reference

toolkit::Value InitiativeMasterController::GetProductAssignment(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    return master_reference::ReferenceList<ProductAssignmentModel>(*Base, k, "ss_product_assignment", "name", "ProductAssignment");
  });
}
toolkit::Value InitiativeMasterController::GetFunctions(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    return master_reference::ReferenceList<FunctionsModel>(*Base, k, "ss_functions", "name", "Functions");
  });
}
toolkit::Value InitiativeMasterController::GetPrincipleRisk(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    return master_reference::ReferenceList<PrincipleRiskModel>(*Base, k, "PrincipleRisk", "name", "PrincipleRisk");
  });
}
toolkit::Value InitiativeMasterController::GetConductTheme(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    return master_reference::ReferenceList<ConductThemeModel>(*Base, k, "ConductTheme", "subtype", "ConductTheme");
  });
}
toolkit::Value InitiativeMasterController::GetInitiativeCategory(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    return master_reference::ReferenceList<InitiativeCategoryModel>(*Base, k, "InitiativeCategory", "name", "InitiativeCategory");
  });
}
toolkit::Value InitiativeMasterController::GetSegment(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    return master_reference::ReferenceList<SegmentModel>(*Base, k, "ss_segment", "name", "Segment");
  });
}

}  // namespace duvev::controllers
