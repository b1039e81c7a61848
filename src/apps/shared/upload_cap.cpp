#include "apps/shared/upload_cap.h"

#include <cerrno>
#include <cstdlib>

namespace appshared {

int64_t ReadUploadMaxBytes(const toolkit::M& config, const std::function<void(const std::string&)>& log) {
  return ReadByteCap(config, kUploadMaxBytesSetting, kDefaultUploadMaxBytes, log);
}

int64_t ReadByteCap(const toolkit::M& config, const std::string& setting, int64_t fallback,
                    const std::function<void(const std::string&)>& log) {
  const std::string text = config.GetString(setting);
  if (text.empty()) return fallback;
  char* end = nullptr;
  errno = 0;
  const long long bytes = std::strtoll(text.c_str(), &end, 10);
  if (errno == 0 && end && *end == '\0' && bytes > 0) return bytes;
  if (log)
    log(setting + " is not a positive whole number (" + text + "): the default of " + std::to_string(fallback) +
        " bytes applies");
  return fallback;
}

}  // namespace appshared
