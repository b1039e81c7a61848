// The second step of the metric-file loader: every row of the pool "BusinessMetricsDataPool" whose file
// is loaded whole (a row still marked as being loaded is left alone) becomes
// the year-to-date actual of the staged monthly rows "BusinessMetricsDataTemp" of its metric, period
// and country code (matched exactly). A key without a staged row gets a copy of a row of another month
// of the metric and country, or, without any, a new row from the key metric's definition and the region
// master; a value marked not available changes nothing and creates nothing. Each pool row costs one
// lookup; the writes are gathered (later rows see what earlier ones changed or created) and go to the
// store in batches of the base's RowsPerWrite: the new values of stored rows as updates of their
// "actualytd" and "naactual" by id, new rows as bulk inserts. The pool rows merged or deliberately left
// alone are removed; a row whose staged rows could not be read or written stays in the pool for the
// next run and is printed. Progress and errors are printed lines.
//
// The caller holds MetricFileRunLock (run_lock.h) for the run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "consoleapp/loader_base.h"

namespace consoleapp {

// The not-available marker of a new row's baseline, full-year forecast and target.
inline constexpr double kNotAvailableMarker = 130895111188.0;

// What one merge did with the pool rows it read.
struct MergeSummary {
  int64_t Rows = 0;      // pool rows read
  int64_t Merged = 0;    // rows whose value reached the staged rows (updated, copied or created)
  int64_t Skipped = 0;   // rows marked not available: nothing to write
  std::vector<std::string> KeptBack;  // "metric | country" of the rows left in the pool
  bool ReadFailed = false;            // the pool could not be read whole
};

class MergePOCFile {
 public:
  std::shared_ptr<BaseController> Base;

  // Merges the pool over the base's data context (the base replaces the controller's own when given).
  MergeSummary MergeFile(std::shared_ptr<BaseController> base);
};

}  // namespace consoleapp
