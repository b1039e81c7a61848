/*
 * Turns configuration text into upload caps, and a row cap into the limits and refusal text given
 * to the workbook reader. Both setting readers treat missing text as a silent default and unusable
 * text as a logged default, so a bad setting never stops the caller.
 */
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
  // The end check refuses trailing text, so "32MB" gives the fallback instead of 32; errno catches
  // numbers too large for long long.
  if (errno == 0 && end && *end == '\0' && bytes > 0) return bytes;
  if (log)
    log(setting + " is not a positive whole number (" + text + "): the default of " + std::to_string(fallback) +
        " bytes applies");
  return fallback;
}

int ReadUploadMaxRows(const toolkit::M& config, const std::function<void(const std::string&)>& log) {
  const std::string text = config.GetString(kUploadMaxRowsSetting);
  if (text.empty()) return kDefaultUploadMaxRows;
  char* end = nullptr;
  errno = 0;
  const long long rows = std::strtoll(text.c_str(), &end, 10);
  if (errno == 0 && end && *end == '\0' && rows > 0 && rows <= xlsx::kMaxRows) return static_cast<int>(rows);
  if (log)
    log(std::string(kUploadMaxRowsSetting) + " is not a whole number of rows from 1 to " +
        std::to_string(xlsx::kMaxRows) + " (" + text + "): the default of " + std::to_string(kDefaultUploadMaxRows) +
        " rows applies");
  return kDefaultUploadMaxRows;
}

std::string TooManyRowsText(int maxRows) {
  std::string digits = std::to_string(maxRows);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma precedes a digit when the digits left are a multiple of three: 100000 gets one at i
    // = 3, giving 100,000.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return "The workbook holds more than " + grouped + " rows; split it";
}

xlsx::ReadLimits UploadReadLimits(int maxRows) {
  xlsx::ReadLimits limits;
  // The cap can only tighten the reader's own bound; zero, negative or larger values leave it, and
  // the refusal names the bound in force.
  if (maxRows > 0 && maxRows < limits.max_rows) limits.max_rows = maxRows;
  limits.rows_refusal = TooManyRowsText(limits.max_rows);
  return limits;
}

}  // namespace appshared
