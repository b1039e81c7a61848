// The metric workbook upload: the form reader (uploadTemplate), the sheet processing
// (multiSheetProcess), the row extraction (ExtractMetrics) and the chain lookup (getChainID). The routes
// are CheckUploadMetrics, CheckUploadFinanceMetrics and UploadMetricsTemplate of ScorecardController.
// Safe from any thread; the size cap is set once at registration.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/upload_rows.h"
#include "apps/duv-ev/models/scorecard.h"
#include "toolkit/error.h"
#include "toolkit/m.h"

namespace wefta {
class WebContext;
}

namespace duvev {
struct BusinessMetricsDataTempModel;
}

namespace duvev::controllers {
class BaseController;
}

namespace xlsx {
class Reader;
}

namespace duvev::controllers::scorecard {

// The largest workbook an upload stores (`metricUploadMaxBytes`, 20 MiB by default).
void SetMetricUploadLimit(int64_t bytes);
int64_t MetricUploadLimit();

// Reads the upload form ("file", "date", "downloadOption", "SCYear", "Key") and stores the workbook in
// the metric-file folder under 20 random characters and ".xlsx". Only a ".xlsx" whose content is a zip
// container, within the size cap, is stored. The fields read so far come with a failure too.
std::pair<toolkit::Error, toolkit::M> uploadTemplate(const BaseController& base, wefta::WebContext& k);

// The extracted rows of one key metric from the stored workbook.
std::pair<std::vector<toolkit::M>, toolkit::Error> ExtractMetrics(const BaseController& base, wefta::WebContext& k,
                                                                  const std::string& bmid,
                                                                  const std::string& metricType,
                                                                  const std::string& fileName,
                                                                  const std::string& variant, int64_t scYear,
                                                                  const std::string& dataMonth,
                                                                  const std::string& key);

// The workbooks and the region master one run of the processing has read, kept for its next key
// metrics (the key metrics of one workbook read it once). Belongs to one request.
struct ExtractCache;
std::shared_ptr<ExtractCache> NewExtractCache();
// As ExtractMetrics, reading each workbook and the region master once per cache.
std::pair<std::vector<toolkit::M>, toolkit::Error> ExtractMetricsCached(
    ExtractCache& cache, const BaseController& base, wefta::WebContext& k, const std::string& bmid,
    const std::string& metricType, const std::string& fileName, const std::string& variant, int64_t scYear,
    const std::string& dataMonth, const std::string& key);

// Records the workbook on every key metric its rows name and extracts their rows: one result per turn
// to a known key metric. `notes`, when given, gathers the metric texts that matched no key metric and
// the status cells the scorecard cannot colour.
std::pair<toolkit::Error, std::vector<toolkit::M>> multiSheetProcess(
    const BaseController& base, wefta::WebContext& k, const toolkit::M& fields,
    std::vector<duvev::BusinessDriverL1Model>& categories, const std::string& folder, const std::string& scYear,
    const std::string& dataMonth, appshared::UploadRowNotes* notes = nullptr);
// The same on the stored workbook already opened (its first sheet is read once for the whole upload).
std::pair<toolkit::Error, std::vector<toolkit::M>> multiSheetProcess(
    const BaseController& base, wefta::WebContext& k, const toolkit::M& fields,
    std::vector<duvev::BusinessDriverL1Model>& categories, xlsx::Reader& book, const std::string& scYear,
    const std::string& dataMonth, appshared::UploadRowNotes* notes = nullptr);

// The id the key metric had in year `to`, following ChainId down from year `from`; empty when from is
// not after to, or a year's record cannot be read.
std::string getChainID(const BaseController& base, const std::string& bmid, int64_t from, int64_t to,
                       const std::string& key);

// The staged row of one month of an extracted finance row `x` (its values under the period keys, such as
// "Jan2024", and "Baseline" and "Target"; a numeric metric unless `alpha`): a fresh id, the file as its
// source, the month's period and year, the month's value as the budget (a row without the month's key:
// 0). False when the month is skipped, a numeric metric whose month value, baseline and target are all
// not available, or when `x` does not decode (then `err` is set).
bool FinanceMonthRow(const toolkit::M& x, const std::string& periodKey, bool alpha, const std::string& fileName,
                     duvev::BusinessMetricsDataTempModel* out, toolkit::Error* err);

}  // namespace duvev::controllers::scorecard
