/*
 * Checks a posted save or publish body in two passes, the top-level keys first and then the items
 * inside its lists, and answers the first fault found.
 */
#include "apps/shared/validation_request.h"

#include "toolkit/text_case.h"
#include "wefta/web_context.h"

namespace appshared {

std::string StagingWriteFault(const wefta::JsonBodyTree& body, bool save) {
  if (std::string fault = WriteBodyFault(body, StagingWriteKeys(save)); !fault.empty()) return fault;
  const toolkit::M& m = body.Tree.AsM();
  std::vector<BodyKey> metric = {{"BMId", BodyType::Text}, {"MetricType", BodyType::Text, false}};
  // A publish is accepted without the grid; only a save requires it in each metric.
  if (save) metric.push_back({"DataList", BodyType::ObjectList});
  // WriteBodyFault found the lists under any letter case; the record decoder reads them so too.
  for (const auto& e : m.Entries()) {
    const std::string lower = toolkit::LowerText(e.key);
    if (lower == "bmlist") {
      if (std::string fault = ListItemsFault(e.value, "BMList", kMaxStagedMetrics, metric); !fault.empty()) return fault;
    } else if (save && lower == "logaction" && !e.value.IsNil()) {
      if (std::string fault = ListItemsFault(e.value, "LogAction", kMaxLoggedChanges, {}); !fault.empty()) return fault;
    }
  }
  return {};
}

}  // namespace appshared
