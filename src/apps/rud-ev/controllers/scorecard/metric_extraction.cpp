// The extraction of one key metric's rows from its uploaded workbook.
#include "apps/rud-ev/controllers/scorecard/metric_extraction.h"

#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "apps/rud-ev/helper/config.h"
#include "apps/rud-ev/helper/helper.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/print.h"
#include "toolkit/time.h"
#include "xlsx/reader.h"

namespace rudev::controllers::scorecard {

namespace {

// Turns the first sheet of a metric's stored workbook into value rows, which are returned and not
// saved. The country master is loaded into lookups, the category is found by the metric's id, and
// the metric's file entry supplies both the workbook's name and the period. Sheet rows are then
// kept by metric name and a filled actual figure, and mapped by fixed column positions. The upload
// route uses the same folder and period helpers, so files are stored where they are read here and
// periods are tested by one rule.
constexpr const char* kOneMetricNoSheet = "The workbook has no sheet";

// The columns of the one-metric workbook (zero-based).
enum OneMetricColumn {
  kOneMetricName = 0,
  kOneMetricMetric = 1,
  // The numbering jumps from 1 to 3 because the sheet's column 2 is not read. Cells are found by
  // position alone; the heading texts are not compared.
  kOneMetricCountry = 3,
  kOneMetricCode = 4,
  kOneMetricBaseline = 5,
  kOneMetricActual = 6,
  kOneMetricActualYTD = 7,
  kOneMetricForecast = 8,
  kOneMetricTarget = 9
};

// A row may end early: one of four cells has no code at index 4 and gives an empty text.
std::string OneMetricCellText(const xlsx::RowView& row, int col) {
  return col < row.Size() ? row.Cell(col).Text() : std::string();
}

// The stored value as a decimal number; 0 for a missing or blank cell and for a value that is none.
double OneMetricCellNumber(const xlsx::RowView& row, int col) {
  if (col >= row.Size()) return 0;
  auto [n, err] = row.Cell(col).Number();
  // NaN and infinity become 0 as well, so the scaling that follows works on finite numbers.
  return err || !std::isfinite(n) ? 0 : n;
}

}  // namespace

std::string OneMetricFileFolder() {
  const std::string configured = rudev::helper::ReadConfig().GetString("metricFilePath");
  if (!configured.empty()) return configured;
  // The error-code form does not throw. If the working folder cannot be read, the path is empty
  // and the result is the relative "metricfiles".
  std::error_code ec;
  return (std::filesystem::current_path(ec) / "metricfiles").string();
}

// Length and digits are tested before the conversion, so std::stoi cannot throw. "201703" gives
// 2017 and 3. "201713" also fills both outputs but returns false, so use them only after a true
// result.
bool ReadUploadPeriod(const std::string& digits, int* year, int* month) {
  if (digits.size() != 6) return false;
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  *year = std::stoi(digits.substr(0, 4));
  *month = std::stoi(digits.substr(4, 2));
  return *month >= 1 && *month <= 12;
}

std::pair<std::vector<rudev::BusinessMetricsDataModel>, toolkit::Error> ExtractMetricRows(
    const dalven::ConnectionPtr& conn, const MetricExtraction& in) {
  if (!conn) return {{}, toolkit::Error("No connection")};
  std::vector<rudev::RegionModel> master;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From("Region"), &master)) return {{}, err};
  appshared::RegionLookups lookups;
  for (const auto& r : master) lookups.Add(r.Major_Region, r.Region, r.Country, r.CountryCode);

  rudev::BusinessDriverL1Model category;
  if (auto err = appshared::ReadOne(conn, "BusinessDriverL1", {dalven::Eq("businessmetric.id", in.metricId)}, &category)) {
    toolkit::Println("Err");
    toolkit::Println(err.Text());
    return {{}, err};
  }
  // This pointer and the entry below point into the category's own lists, so the category must
  // stay unchanged while they are used.
  const rudev::BusinessMetric* metric = nullptr;
  for (const auto& m : category.BusinessMetric)
    if (m.Id == in.metricId) {
      metric = &m;
      break;
    }
  // The search runs to the end of the list, so the last entry of that name counts when several
  // share it.
  const rudev::MetricFile* entry = nullptr;
  if (metric)
    for (const auto& f : metric->MetricFiles)
      if (f.FileName == in.storedName) entry = &f;

  // Without an entry the workbook is looked for at the folder itself, which the reader refuses.
  const std::string name = entry ? entry->FileName : std::string();
  // The stored period is a number, so 201703 passes as text while 20173 is refused for having five
  // digits. Without an entry both stay 0, and the function returns before they are used.
  int year = 0, month = 0;
  if (entry && !ReadUploadPeriod(std::to_string(entry->MonthYear), &year, &month))
    return {{}, toolkit::Error("The upload's period " + std::to_string(entry->MonthYear) +
                               " is not a year and month of six digits (such as 201703)")};
  auto [book, oerr] = xlsx::Reader::Open(name.empty() ? in.folder : in.folder + "/" + name, rudev::helper::UploadReadLimits());
  if (oerr) return {{}, toolkit::Error(appshared::WorkbookErrorText(oerr, in.folder, name))};
  // Past this point the metric is known to exist too, because an entry is only looked for within a
  // found metric.
  if (!entry) return {{}, toolkit::Error("The metric " + in.metricId + " holds no upload of that name")};
  if (book.SheetCount() == 0) return {{}, toolkit::Error(kOneMetricNoSheet)};
  auto [sheet, serr] = book.Sheet(0);
  if (serr) return {{}, toolkit::Error(appshared::WorkbookErrorText(serr, in.folder, name))};

  const std::string description = appshared::TrimBlanks(metric->Description);
  const std::string dataPoint = appshared::TrimBlanks(metric->DataPoint);
  const bool percent = in.metricType == "PERCENTAGE";
  // The factor applies to all five figures: a cell of 0.25 becomes 25 for a percentage metric and
  // stays 0.25 for any other type.
  const double scale = percent ? 100.0 : 1.0;
  const toolkit::Time period = toolkit::Time::Date(year, month, 1);
  const toolkit::Time now = toolkit::Time::Now();
  std::vector<rudev::BusinessMetricsDataModel> rows;
  // Row 0 is skipped as the heading row.
  for (int r = 1; r < sheet.RowCount(); ++r) {
    const xlsx::RowView row = sheet.Row(r);
    if (row.Size() < 3) continue;
    std::string metricText = OneMetricCellText(row, kOneMetricMetric);
    const std::string trimmed = appshared::TrimBlanks(metricText);
    // A row without a metric name belongs to no metric, also not to one without a heading.
    if (trimmed.empty() || (trimmed != description && trimmed != dataPoint)) continue;
    // A blank actual drops the row, while a written 0 keeps it. A text that is no number also
    // keeps it, with an actual of 0.
    if (appshared::TrimBlanks(OneMetricCellText(row, kOneMetricActual)).empty()) continue;
    rudev::BusinessMetricsDataModel x = rudev::NewBusinessMetricsDataModel();
    x.Period = period;
    x.Year = year;
    x.SCId = category.Id;
    x.BMId = in.metricId;
    x.BusinessMetricDescription = metric->Description;
    x.BusinessName = OneMetricCellText(row, kOneMetricName);
    x.ScorecardCategory = x.BusinessName;
    // The name is stored as the sheet has it, blanks included; the trimmed copy served only for
    // the comparison. The move is the last use of the text.
    x.BusinessMetric = std::move(metricText);
    x.CountryCode = OneMetricCellText(row, kOneMetricCode);
    // The country code has to be set before this call, which takes it together with the country's
    // name.
    appshared::RowGeography geo = appshared::GeographyOf(OneMetricCellText(row, kOneMetricCountry), x.CountryCode, lookups);
    x.MajorRegion = std::move(geo.MajorRegion);
    x.Region = std::move(geo.Region);
    x.Country = std::move(geo.Country);
    x.Baseline = OneMetricCellNumber(row, kOneMetricBaseline) * scale;
    x.Actual = OneMetricCellNumber(row, kOneMetricActual) * scale;
    x.ActualYTD = OneMetricCellNumber(row, kOneMetricActualYTD) * scale;
    x.FullYearForecast = OneMetricCellNumber(row, kOneMetricForecast) * scale;
    x.Target = OneMetricCellNumber(row, kOneMetricTarget) * scale;
    x.CreatedDate = x.UpdatedDate = now;
    x.CreatedBy = x.UpdatedBy = in.user;
    rows.push_back(std::move(x));
  }
  return {std::move(rows), {}};
}

}  // namespace rudev::controllers::scorecard
