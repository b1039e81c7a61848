// The one lock of the metric-file loader in this process. A run (the extraction and the merge after it)
// holds it from start to end, and so does every store of an uploaded file into the source folder: a
// second run, or an upload during a run, waits until the run has ended.
#pragma once

#include <mutex>

namespace consoleapp {

std::mutex& MetricFileRunLock();

}  // namespace consoleapp
