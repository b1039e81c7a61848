#include "apps/shared/upload_cap.h"

#include <cerrno>
#include <cstdlib>

namespace appshared {

int64_t ReadUploadMaxBytes(const toolkit::M& config, const std::function<void(const std::string&)>& log) {
  const std::string text = config.GetString(kUploadMaxBytesSetting);
  if (text.empty()) return kDefaultUploadMaxBytes;
  char* end = nullptr;
  errno = 0;
  const long long bytes = std::strtoll(text.c_str(), &end, 10);
  if (errno == 0 && end && *end == '\0' && bytes > 0) return bytes;
  if (log)
    log(std::string(kUploadMaxBytesSetting) + " is not a positive whole number (" + text + "): the default of " +
        std::to_string(kDefaultUploadMaxBytes) + " bytes applies");
  return kDefaultUploadMaxBytes;
}

}  // namespace appshared
