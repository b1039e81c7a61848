// The per-file upload cap of a business application: the setting "uploadMaxBytes" of its configuration
// (32 MiB without it), installed once by the registration and read by its upload handlers. The server's
// own request limit (wefta::ServerLimits::bodyLimit, setting maxUploadBytes) lies above it: a request
// beyond that never reaches a handler. Thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "toolkit/m.h"
#include "xlsx/reader.h"

namespace appshared {

// The setting of the per-file upload cap and its default (32 MiB).
inline constexpr const char* kUploadMaxBytesSetting = "uploadMaxBytes";
inline constexpr int64_t kDefaultUploadMaxBytes = int64_t{32} << 20;

// The per-file upload cap of the configuration: its positive whole number of bytes, or the default when
// the setting is missing; a value that is not a positive whole number goes to `log` as one line and the
// default is used.
int64_t ReadUploadMaxBytes(const toolkit::M& config, const std::function<void(const std::string&)>& log);
// The same rule for another byte cap: the setting's positive whole number, else its default.
int64_t ReadByteCap(const toolkit::M& config, const std::string& setting, int64_t fallback,
                    const std::function<void(const std::string&)>& log);

// One application's installed cap: kDefaultUploadMaxBytes until Set is given a positive number.
class UploadCap {
 public:
  void Set(int64_t bytes) { bytes_.store(bytes > 0 ? bytes : kDefaultUploadMaxBytes); }
  int64_t Get() const { return bytes_.load(); }

 private:
  std::atomic<int64_t> bytes_{kDefaultUploadMaxBytes};
};

// The setting of the row cap of an uploaded workbook and its default (100,000 rows: the largest month a
// business uploads, with room). A sheet whose rows go past it is refused while it is read, so what an
// upload holds in memory is bounded by the cap.
inline constexpr const char* kUploadMaxRowsSetting = "uploadMaxRows";
inline constexpr int kDefaultUploadMaxRows = 100000;

// The row cap of the configuration: its positive whole number (at most the rows a sheet can hold), or
// the default when the setting is missing; another value goes to `log` as one line and the default is
// used.
int ReadUploadMaxRows(const toolkit::M& config, const std::function<void(const std::string&)>& log);

// The refusal of a workbook past the row cap, for the upload field:
// "The workbook holds more than 100,000 rows; split it".
std::string TooManyRowsText(int maxRows);

// The reader limits of an uploaded workbook: the reader's own bounds, with its sheets cut at `maxRows`
// rows and refused with TooManyRowsText.
xlsx::ReadLimits UploadReadLimits(int maxRows);

// One application's installed row cap: kDefaultUploadMaxRows until Set is given a positive number.
class UploadRowCap {
 public:
  void Set(int rows) { rows_.store(rows > 0 ? rows : kDefaultUploadMaxRows); }
  int Get() const { return rows_.load(); }

 private:
  std::atomic<int> rows_{kDefaultUploadMaxRows};
};

}  // namespace appshared
