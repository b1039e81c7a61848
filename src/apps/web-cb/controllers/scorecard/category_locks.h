// One lock per category collection of web-cb (the master "BusinessDriverL1" and each yearly copy), and
// one per yearly summary-driver collection: every read-change-save of category documents holds the lock
// of its collection from the read to the save, so two such steps never lose each other's changes, and
// the summary-driver mappings of one year run one at a time. Within one process; safe from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace webcb::controllers::scorecard {

// The lock of the named collection (the same object for the same name for the life of the process).
std::shared_ptr<std::mutex> CollectionLock(const std::string& table);
// The lock of one key metric's staged rows, by the id they are staged under: the staging of an upload
// and the publish hold it from the read of the metric's staged rows to their last write.
std::shared_ptr<std::mutex> KeyMetricLock(const std::string& bmid);

}  // namespace webcb::controllers::scorecard
