// The one-metric workbook of rud-ev's scorecard: the folder its uploads are kept in, the period of an
// upload, and the extraction of one key metric's rows from a stored workbook into value rows for review.
//
// The extraction reads the country master and the category that holds the metric, opens the workbook of
// the metric's file entry and turns the first sheet's rows of that metric into value rows; it writes
// nothing (not to the store, not to the folder). Stateless; safe from any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/models/scorecard.h"
#include "dalven/connection.h"
#include "toolkit/error.h"

namespace rudev::controllers::scorecard {

// The metric-file folder of the one-metric upload: the configuration's "metricFilePath" as it reads now,
// else "metricfiles" in the working folder.
std::string OneMetricFileFolder();

// The year and month of an upload's period of exactly six digits, year then month 01 to 12; false for
// any other text or number.
bool ReadUploadPeriod(const std::string& digits, int* year, int* month);

// What the extraction needs besides the store: the folder, the user the rows are made by, the metric,
// its type ("PERCENTAGE" scales the figures by 100) and the stored name of its file entry.
struct MetricExtraction {
  std::string folder;
  std::string user;
  std::string metricId;
  std::string metricType;
  std::string storedName;
};

// The value rows of the metric in the workbook of its file entry, in sheet order. Failures (each with no
// rows): the master or the category cannot be read (the category read's error is also printed on
// standard output after a line "Err"; no category holding the metric gives the store's not-found
// error), no entry of that stored name (the reader's error on the folder), an entry whose period is not
// six digits of year and month, a workbook that cannot be read or holds no sheet. Texts never name a
// path of the server.
std::pair<std::vector<rudev::BusinessMetricsDataModel>, toolkit::Error> ExtractMetricRows(
    const dalven::ConnectionPtr& conn, const MetricExtraction& in);

}  // namespace rudev::controllers::scorecard
