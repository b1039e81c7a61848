// The metric workbook templates: the owner and finance templates that the metric upload reads back, and
// the older single-metric template. The pieces here are plain functions; the routes are
// GetBMFileTemplateMultiple and GetBMFileTemplate of ScorecardController. Safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace duvev::controllers {
class BaseController;
}

namespace duvev::controllers::scorecard {

// One entry of the geography list of a template: a region-master row.
struct TemplateGeography {
  std::string MajorRegion;
  std::string Country;
  std::string CountryCode;
};

// One row after the GLOBAL row of a metric: a country row or a region total row.
struct TemplateRow {
  std::string Region;   // REGION
  std::string Country;  // COUNTRY ("<major region> TOTAL" for a total row)
  std::string Code;     // COUNTRY CODE
};

// The rows that follow a metric's GLOBAL row: every entry's country row when `countries` is on, and,
// when `regions` is on, a total row closing each major region (after its last entry in list order).
std::vector<TemplateRow> GeographyRows(const std::vector<TemplateGeography>& geographies, bool countries,
                                       bool regions);

// METRIC DENOMINATION of a metric type.
std::string TypeLabel(const std::string& metricType);
// DECIMAL POINT of a decimal format; empty when none applies (the cell then keeps the number 0).
std::string DecimalLabel(const std::string& decimalFormat);
// The number format of a value cell (setCellFormat's rule).
std::string CellNumberFormat(const std::string& metricType, const std::string& decimalFormat);

// The text without white space, "/" and the pair backslash-apostrophe each turned into "-".
std::string SpaceMap(const std::string& text);

// Metric id -> MetricType / DecimalFormat of the key metrics of the year's categories (the collection
// without year for year 0); empty when the store cannot be read.
std::map<std::string, std::string> loadMasterBusinessL1Type(const BaseController& base, const std::string& key,
                                                            int64_t year);
std::map<std::string, std::string> loadMasterBusinessL1DecimalType(const BaseController& base,
                                                                   const std::string& key, int64_t year);

// What follows the last "/assets/" of the folder; empty when it holds none.
std::string AssetsPathOf(const std::string& folder);

}  // namespace duvev::controllers::scorecard
