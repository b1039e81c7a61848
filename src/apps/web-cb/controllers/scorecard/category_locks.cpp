/*
 * Keeps a process-wide map from name to mutex, filled on first request and never erased, so
 * callers giving the same name share one mutex.
 */
#include "apps/web-cb/controllers/scorecard/category_locks.h"

#include <map>

namespace webcb::controllers::scorecard {

std::shared_ptr<std::mutex> CollectionLock(const std::string& table) {
  static std::mutex guard;
  static std::map<std::string, std::shared_ptr<std::mutex>> locks;
  // This guards only the map; the caller locks the returned mutex itself.
  std::lock_guard<std::mutex> g(guard);
  auto& lock = locks[table];
  if (!lock) lock = std::make_shared<std::mutex>();
  return lock;
}

std::shared_ptr<std::mutex> KeyMetricLock(const std::string& bmid) {
  return CollectionLock("BusinessMetricsDataTemp/" + bmid);
}

}  // namespace webcb::controllers::scorecard
