// The chain walk of the staging area over web-cb's yearly category collections.
#include "apps/shared/chain_walk.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/stagingarea/staging_area_controller.h"
#include "dalven/filter.h"

namespace webcb::controllers {

// Save and Publish call this when the requested months lie in an earlier year than the scorecard.
// An empty id tells them to keep the posted one, as for scorecard year 2024 with data year 2024.
std::pair<std::string, webcb::BusinessMetric> StagingAreaController::getChain(const std::string& bmid, int64_t scYear,
                                                                             int64_t dataYear) const {
  if (dataYear >= scYear) return {std::string(), webcb::BusinessMetric()};
  const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
  // The walk itself knows no tables: one callback names a year's collection, the other reads the
  // category holding a metric id.
  auto step = appshared::WalkChain<webcb::BusinessDriverL1Model>(
      bmid, scYear, dataYear, [&](int64_t y) { return Base->SCTableName(y, "BusinessDriverL1"); },
      [&](const std::string& table, const std::string& id, webcb::BusinessDriverL1Model* out) {
        return appshared::ReadOne(conn, table, {dalven::Eq("businessmetric.id", id)}, out);
      });
  return {step.Id, step.Matched};
}

}  // namespace webcb::controllers
