#include "apps/web-cb/helper/log.h"

#include <mutex>
#include <utility>

namespace webcb::helper {

namespace {

std::mutex gLogMu;
std::shared_ptr<toolkit::LogEngine> gGivenLog;

std::shared_ptr<toolkit::LogEngine> OwnLog() {
  static const std::shared_ptr<toolkit::LogEngine> own = [] {
    auto [log, err] = toolkit::NewLog(true, false, "", "", "");
    return log;
  }();
  return own;
}

bool CutPrefix(std::string& text, const std::string& prefix) {
  if (text.compare(0, prefix.size(), prefix) != 0) return false;
  text.erase(0, prefix.size());
  return true;
}

}  // namespace

std::shared_ptr<toolkit::LogEngine> Log() {
  std::lock_guard lock(gLogMu);
  return gGivenLog ? gGivenLog : OwnLog();
}

void SetLog(std::shared_ptr<toolkit::LogEngine> log) {
  std::lock_guard lock(gLogMu);
  gGivenLog = std::move(log);
}

void LogLine(const std::string& message) {
  std::string text = message;
  if (CutPrefix(text, "WARNING ")) Log()->Warning(text);
  else if (CutPrefix(text, "ERROR ")) Log()->Error(text);
  else Log()->Info(text);
}

}  // namespace webcb::helper
