// The first step of the metric-file loader: every CSV file of the source folder is moved through the
// processing folder, each data line becomes a row of the pool "BusinessMetricsDataPool" and a row of
// its lasting log "BusinessMetricsDataPoolLogs", and the file goes on to the done folder, or to the
// failed folder when it cannot be opened or read or one of its lines cannot be stored (its rows are
// then taken out of the pool again, and it gets no log rows). The rows go to the store in batches of
// the base's RowsPerWrite. Outside the source folder a file is named by a fresh object id and ".csv".
// Progress and errors are printed lines; the summary tells the caller what became of the files.
//
// A file is loaded whole or not at all, also across a stopped process: its pool rows carry the run and
// the file and are marked as being loaded until its last row (and log row) is in, and the merge takes
// no marked row. A run first looks at the files a stopped run left in the processing folder: a file
// whose rows are all in goes on to the done folder; of any other, the rows it had loaded go (pool and
// log) and it is loaded again, or moved to the failed folder with a line saying why when they cannot
// be removed.
//
// The caller holds MetricFileRunLock (run_lock.h) for the run; the operation is not reentrant over one
// data path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "consoleapp/failed_files.h"  // a failed file's note (its own name and reason) for the loader's page
#include "consoleapp/loader_base.h"
#include "toolkit/time.h"

namespace consoleapp {

// What one extraction did: the files taken and where they ended, and the data lines stored.
struct ExtractSummary {
  std::vector<std::string> DoneFiles;    // names in the source folder, in order
  std::vector<std::string> FailedFiles;  // the same, of the files that failed
  std::vector<std::string> StuckFiles;   // files left in a folder because a copy to the next one failed
  int64_t Lines = 0;                     // data lines stored in the pool, of the files done
};

class BusinessMetricsData {
 public:
  std::shared_ptr<BaseController> Base;

  // Runs over the folders of the base (which replaces the controller's own when given).
  ExtractSummary Extract(std::shared_ptr<BaseController> base);
};

// The period of a first field: the first day of the month of its second ("Jan", any letter case) and
// third ("17": 69..99 the 1900s, 00..68 the 2000s) "-"-separated parts, 00:00 UTC; the zero time for a
// blank field or one that does not parse.
toolkit::Time ParseMetricPeriod(const std::string& field);
// Whether a non-blank first field has fewer than three "-"-separated parts (such a record is skipped).
bool IsShortPeriodField(const std::string& field);
// The value of a sixth field: (value, not available). Blank: (0, true); otherwise the field read as a
// decimal number by ToFloat64 (no blanks around it, no hexadecimal form; 0 when it does not read or is
// not finite) and false.
std::pair<double, bool> ParseMetricValue(const std::string& field);

}  // namespace consoleapp
