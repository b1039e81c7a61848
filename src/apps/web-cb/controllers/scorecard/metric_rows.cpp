// The reading of a stored metric workbook and the extraction of one key metric's rows.
#include "apps/web-cb/controllers/scorecard/metric_rows.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/scorecard_rules.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/helper/helper.h"
#include "apps/web-cb/models/masters.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/date_format.h"
#include "toolkit/time.h"
#include "wefta/web_context.h"
#include "xlsx/cell_name.h"

namespace webcb::controllers::scorecard {

namespace {

using toolkit::Value;

constexpr int64_t kMarker = 130895111188;

std::string CellText(const xlsx::RowView& row, int col) { return col < row.Size() ? row.Cell(col).Text() : std::string(); }

// A figure of an extracted row: the marker as the whole number it is.
Value Figure(double v) { return v == appshared::kNotAvailableNumber ? Value(kMarker) : Value(v); }

// YTD ACTUAL, BASELINE and FULL YEAR TARGET: the cell's stored number; the marker for a missing cell or a
// text that is empty or "NaN"; false for any other text that is no number.
bool StoredFigure(const xlsx::RowView& row, int col, double* out) {
  *out = appshared::kNotAvailableNumber;
  if (col >= row.Size()) return true;
  xlsx::CellView cell = row.Cell(col);
  if (cell.Type() == xlsx::CellType::Number) {
    const double n = cell.Number().first;
    if (std::isfinite(n)) *out = n;
    return std::isfinite(n);
  }
  const std::string text = appshared::TrimBlanks(cell.Text());
  if (text.empty() || text == "NaN") return true;
  auto [n, err] = cell.Number();
  if (err || !std::isfinite(n)) return false;
  *out = n;
  return true;
}

// A finance month: the marker when the cell is missing or its text, blanks trimmed, empty; otherwise its
// number, a text read whole as a decimal number by ToFloat64 (0 when it is none, blanks around it
// included), at the precision it was uploaded with (a percentage's fraction such as 0.03012 would lose
// its figure if it were rounded before it is scaled to 3.012 %).
double MonthFigure(const xlsx::RowView& row, int col) {
  if (col >= row.Size()) return appshared::kNotAvailableNumber;
  xlsx::CellView cell = row.Cell(col);
  const std::string text = cell.Text();
  if (appshared::TrimBlanks(text).empty()) return appshared::kNotAvailableNumber;
  double n = 0;
  if (cell.Type() == xlsx::CellType::Number || cell.Type() == xlsx::CellType::Boolean)
    n = cell.Number().first;
  else
    n = toolkit::ToFloat64(Value(text));
  return std::isfinite(n) ? n : 0;
}

}  // namespace

OpenedSheet OpenFirstSheet(const std::string& folder, const std::string& name) {
  return appshared::OpenFirstSheet(folder, name, webcb::helper::UploadReadLimits(), kNoSheetText);
}

OpenedSheet OpenUploadedSheet(const std::string& folder, const std::string& name) {
  return appshared::OpenUploadedSheet(folder, name, webcb::helper::UploadReadLimits(), kNoSheetText);
}

bool DigitsOnly(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The year and month digits of a text of six digits or more; false for fewer than five digits or a
// month outside 1 to 12.
bool ReadMonthYear(const std::string& digits, int* year, int* month) {
  if (!DigitsOnly(digits) || digits.size() < 5) return false;
  *year = std::stoi(digits.substr(0, 4));
  *month = std::stoi(digits.substr(4, 2));
  return *year >= 1 && *month >= 1 && *month <= 12;
}

std::string SessionUserOrAdmin(wefta::WebContext& k) {
  Value user = k.Session("username");
  return user.IsString() && !user.Str().empty() ? user.Str() : std::string("admin");
}

toolkit::Error LoadRegionLookups(const dalven::ConnectionPtr& conn, appshared::RegionLookups* out) {
  std::vector<webcb::RegionModel> regions;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From("Region"), &regions)) return err;
  for (const auto& r : regions) out->Add(r.Major_Region, r.Region, r.Country, r.CountryCode);
  return {};
}

SheetRowIndex IndexSheetRows(const xlsx::SheetView& sheet, bool owner) {
  SheetRowIndex index;
  for (int r = 1; r < sheet.RowCount(); ++r) {
    xlsx::RowView row = sheet.Row(r);
    if (row.Size() < 3) continue;
    index[appshared::TrimBlanks(CellText(row, owner ? 2 : 1))].push_back(r);
  }
  return index;
}

toolkit::Error ExtractFromSheet(const xlsx::SheetView& sheet, const appshared::RegionLookups& lookups,
                                const ExtractInput& in, std::vector<toolkit::M>* out, const SheetRowIndex* index) {
  const webcb::BusinessMetric& metric = *in.metric;
  const std::string description = appshared::DescriptionAsMetricText(metric.Description);
  const std::string dataPoint = appshared::TrimBlanks(metric.DataPoint);
  const bool percent = in.metricType == "PERCENTAGE";
  const toolkit::Time now = toolkit::Time::Now();
  const toolkit::Time period = toolkit::Time::Date(in.rowYear, in.rowMonth, 1);
  std::string monthKeys[12];
  for (int m = 1; m <= 12; ++m)
    monthKeys[m - 1] = toolkit::Date2String(toolkit::Time::Date(int(in.scYear), m, 1), "MMMYYYY");
  const char* const figureNames[] = {"YTD ACTUAL", "BASELINE", "FULL YEAR TARGET"};
  // The values every row of the metric shares, made once (a row holds them shared, not copied).
  const Value periodValue(period), categoryValue(in.categoryId), chainValue(in.chain), idValue(metric.Id),
      yearValue(int64_t(in.rowYear)), formatValue(metric.DecimalFormat), typeValue(metric.MetricType),
      descriptionValue(metric.Description), nowValue(now), userValue(in.user);
  std::vector<int> visit;
  if (index) {
    for (const std::string* text : {&description, &dataPoint}) {
      auto it = index->find(*text);
      if (it != index->end()) visit.insert(visit.end(), it->second.begin(), it->second.end());
    }
    std::sort(visit.begin(), visit.end());
    visit.erase(std::unique(visit.begin(), visit.end()), visit.end());
  } else {
    for (int r = 1; r < sheet.RowCount(); ++r) visit.push_back(r);
  }
  for (int r : visit) {
    xlsx::RowView row = sheet.Row(r);
    if (row.Size() < 3) continue;
    const std::string metricText = CellText(row, in.owner ? 2 : 1);
    const std::string trimmed = appshared::TrimBlanks(metricText);
    if (trimmed != description && trimmed != dataPoint) continue;
    const std::string country = CellText(row, in.owner ? 4 : 3);
    const std::string code = CellText(row, in.owner ? 5 : 4);
    auto refuse = [&](int col, int name) {
      return toolkit::Error("The " + std::string(figureNames[name]) + " of " + metricText + " in row " +
                            std::to_string(r + 1) + " (cell " + xlsx::CellName(r, col) + ") is not a number");
    };
    auto scaled = [&](double v) { return percent ? appshared::PercentScaled(v) : v; };
    toolkit::M x;
    if (in.owner) {
      double ytd = 0;
      if (!StoredFigure(row, 8, &ytd)) return refuse(8, 0);
      x.Set("ActualYTD", Figure(scaled(ytd)));
      x.Set("RAG", Value(row.Size() >= 10 ? appshared::StatusWord(row.Cell(9).Text()) : std::string()));
    } else {
      double baseline = 0, target = 0;
      if (!StoredFigure(row, 5, &baseline)) return refuse(5, 1);
      if (!StoredFigure(row, 18, &target)) return refuse(18, 2);
      x.Set("Baseline", Figure(scaled(baseline)));
      for (int m = 1; m <= 12; ++m) x.Set(monthKeys[m - 1], Figure(scaled(MonthFigure(row, 5 + m))));
      x.Set("Target", Figure(scaled(target)));
    }
    const std::string business = CellText(row, 0);
    const Value businessValue(business);
    x.Set("Period", periodValue);
    x.Set("SCId", categoryValue);
    x.Set("ChainId", chainValue);
    x.Set("BMId", idValue);
    x.Set("Year", yearValue);
    x.Set("BusinessName", businessValue);
    x.Set("DecimalFormat", formatValue);
    x.Set("MetricType", typeValue);
    x.Set("ScorecardCategory", businessValue);
    x.Set("BusinessMetric", Value(metricText));
    x.Set("BusinessMetricDescription", descriptionValue);
    x.Set("CountryCode", Value(code));
    const appshared::RowGeography geo = appshared::GeographyOf(country, code, lookups);
    x.Set("MajorRegion", Value(geo.MajorRegion));
    x.Set("Region", Value(geo.Region));
    x.Set("Country", Value(geo.Country));
    x.Set("CreatedDate", nowValue);
    x.Set("CreatedBy", userValue);
    x.Set("UpdatedDate", nowValue);
    x.Set("UpdatedBy", userValue);
    out->push_back(std::move(x));
  }
  return {};
}

}  // namespace webcb::controllers::scorecard
