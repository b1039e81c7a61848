// ZipParts reads the parts of a workbook's zip container with bounds on what they expand to.
//
// Sizes declared in the container are not trusted: every part is counted as it is inflated, and
// reading stops with an error as soon as a part or all parts together pass their limits, so a
// zip bomb costs at most the limits in time and one chunk in memory. Internal; not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "toolkit/error.h"

namespace xlsx::internal {

class ZipParts {
 public:
  ZipParts() = default;
  ~ZipParts();
  ZipParts(const ZipParts&) = delete;
  ZipParts& operator=(const ZipParts&) = delete;

  toolkit::Error Open(const std::string& path, uint64_t max_entries, uint64_t max_total_bytes);
  bool Has(const std::string& name) const;
  // The whole part, at most `max_bytes` long.
  std::pair<std::string, toolkit::Error> ReadAll(const std::string& name, uint64_t max_bytes);
  // The part in chunks handed to `sink`; an error of the sink stops reading.
  toolkit::Error Stream(const std::string& name, uint64_t max_bytes,
                        const std::function<toolkit::Error(const char*, size_t)>& sink);

 private:
  int64_t Locate(const std::string& name) const;

  void* zip_ = nullptr;
  std::string path_;
  uint64_t max_total_ = 0;
  uint64_t total_ = 0;
};

}  // namespace xlsx::internal
