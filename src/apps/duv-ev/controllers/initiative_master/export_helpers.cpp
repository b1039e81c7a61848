// The texts the master workbook export writes into its cells.
#include <map>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/initiative_master/initiative_master_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/query.h"

namespace duvev::controllers {

std::string InitiativeMasterController::getSeparatorComma(const std::vector<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + texts[i];
  return out;
}

std::string InitiativeMasterController::getDataMultiSelect(const std::map<std::string, std::string>& names,
                                                           const std::vector<std::string>& ids) {
  std::string out;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ",";
    auto it = names.find(ids[i]);
    if (it != names.end()) out += it->second;
  }
  return out;
}

void InitiativeMasterController::getDataSummaryBusinessDriverL1Sources(std::map<std::string, std::string>& out,
                                                                       const std::string& appID,
                                                                       const std::string& baseName,
                                                                       int64_t year) const {
  AvoidPanic([&]() -> toolkit::Value {
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value();
    ConnectionCloser closer(conn);
    std::vector<BusinessDriverL1Model> drivers;
    auto q = conn->NewQuery()->From(Base->SCTableNameNoKey(year, appID, baseName))->Select("businessmetric.id", "businessmetric.DataPoint");
    if (ReadAll(q, &drivers)) return toolkit::Value();
    const std::string prefix = std::to_string(year) + "_";
    for (const auto& d : drivers)
      for (const auto& m : d.BusinessMetric) out[prefix + m.Id] = m.DataPoint;
    return toolkit::Value();
  });
}

}  // namespace duvev::controllers
