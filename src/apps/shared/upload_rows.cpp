#include "apps/shared/upload_rows.h"

#include "toolkit/date_format.h"

namespace appshared {

UploadRowPart ReadUploadRow(const xlsx::RowView& row, const UploadRowChecks& checks, std::string* text) {
  if (row.Size() < 3) return UploadRowPart::Skipped;
  if (!checks.MonthReadable) {
    *text = kUploadMonthMismatch;
    return UploadRowPart::Refused;
  }
  std::string refusal =
      UploadRowRefusal(checks.Variant, row.Cell(1).Text(), checks.MonthText, checks.OriginalFile, checks.SCYear);
  if (!refusal.empty()) {
    *text = std::move(refusal);
    return UploadRowPart::Refused;
  }
  *text = row.Cell(checks.Variant == "owner" ? 2 : 1).Text();
  return UploadRowPart::DataPoint;
}

toolkit::List FinanceColumns(int64_t year) {
  toolkit::List cols;
  for (int m = 1; m <= 12; ++m)
    cols.push_back(toolkit::Value(toolkit::Date2String(toolkit::Time::Date(static_cast<int>(year), m, 1), "MMMYYYY")));
  return cols;
}

void CompleteUploadResult(toolkit::M& element, const std::string& variant, int64_t year, std::vector<toolkit::M> rows,
                          const std::string& metricId, const std::string& dataPoint, const std::string& metricType) {
  if (variant == "finance") element.Set("finCol", toolkit::Value(FinanceColumns(year)));
  toolkit::List data;
  data.reserve(rows.size());
  for (auto& x : rows) data.push_back(toolkit::Value(std::move(x)));
  element.Set("DataList", toolkit::Value(std::move(data)));
  element.Set("MetricsID", toolkit::Value(metricId));
  element.Set("DataPoint", toolkit::Value(dataPoint));
  element.Set("MetricType", toolkit::Value(metricType));
}

}  // namespace appshared
