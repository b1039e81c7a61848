// The metric workbook templates the business applications hand to metric owners and the finance team:
// the owner layout (one data month, year-to-date actual and status), the finance layout (one scorecard
// year, baseline, twelve months and the full-year target) and the single-metric layout, with the rules
// of their rows, labels, number formats and file-name parts. An application reads its own region master
// and metric definitions, chooses its rows and labels, and saves and answers the workbook itself.
// Pure functions over their arguments (the map reads only read the store); safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "xlsx/workbook.h"

namespace appshared {

// One entry of the geography list of a template: a region-master row.
struct TemplateGeography {
  std::string MajorRegion;
  std::string Country;
  std::string CountryCode;
};

// One geography row of a metric: the GLOBAL row, a country row or a region total row.
struct TemplateRow {
  std::string Region;   // REGION
  std::string Country;  // COUNTRY ("<major region> TOTAL" for a total row)
  std::string Code;     // COUNTRY CODE
};

// The rows that follow a metric's GLOBAL row: every entry's country row when `countries` is on, and,
// when `regions` is on, a total row closing each major region (after its last entry in list order).
std::vector<TemplateRow> GeographyRows(const std::vector<TemplateGeography>& geographies, bool countries,
                                       bool regions);
// The GLOBAL row followed by GeographyRows.
std::vector<TemplateRow> MetricBlockRows(const std::vector<TemplateGeography>& geographies, bool countries,
                                         bool regions);

// METRIC DENOMINATION of a metric type; "ABC" is "Alphabetical" only where `letters` is on (an
// application with letter-valued metrics), otherwise it is a numeric value like any other type.
std::string TypeLabel(const std::string& metricType, bool letters);
// DECIMAL POINT of a decimal format; empty when none applies (the cell then keeps the number 0).
std::string DecimalLabel(const std::string& decimalFormat);
// The number format of a value cell; a decimal format counts as "0" or "1" only when it is exactly that.
std::string CellNumberFormat(const std::string& metricType, const std::string& decimalFormat);

// Whether a character has the Unicode White_Space property.
bool IsWhiteSpace(uint32_t codePoint);
// The text without leading and trailing white space.
std::string TrimSpace(const std::string& text);
// The text without any white space, then every "/" and every backslash followed by an apostrophe
// turned into "-".
std::string SpaceMap(const std::string& text);
// Every "/" of the text turned into "-".
std::string SlashToDash(const std::string& text);
// Whether a request text may become part of a file name: no path separator, no "..", no NUL or other
// control character.
bool SafeNamePart(const std::string& text);

// The text of a metric value in audit entries: "N/A" for the not-available marker, otherwise the
// shortest plain decimal text that reads back as the same number (never in exponent form); "NaN",
// "+Inf" and "-Inf" for the values that are no number.
std::string MetricValue(double value);

// Metric id -> the key metric's field `field` (e.g. "MetricType") over every category of the table,
// grouped as {bmid, <alias>}; when one id comes with several values, the one read last stays. Empty
// when the store cannot be read.
std::map<std::string, std::string> MetricFieldMap(const dalven::ConnectionPtr& conn, const std::string& table,
                                                  const std::string& field, const std::string& alias);

enum class TemplateLayout { Owner, Finance, SingleMetric };

// One key metric of a template: its name as the request gave it (trimmed when written), its type and
// decimal format.
struct TemplateMetric {
  std::string Name;
  std::string Type;
  std::string Decimal;
};

// The template metric of a key metric from the two maps of MetricFieldMap: an id missing from the type
// map has the empty type, one missing from the decimal map the decimal format "0".
TemplateMetric TemplateMetricOf(const std::string& name, const std::string& metricId,
                                const std::map<std::string, std::string>& types,
                                const std::map<std::string, std::string>& decimals);

struct MetricTemplate {
  TemplateLayout Layout = TemplateLayout::Owner;
  std::string BusinessName;  // the cells of column A and the wanted sheet name, as sent
  std::string Date;          // the owner layout's DATA MONTH, as sent
  std::string SCYear;        // the finance layout's month titles
  std::vector<TemplateMetric> Metrics;
  std::vector<TemplateRow> Rows;  // the geography rows of every metric's block, in order
  bool LettersLabel = false;      // TypeLabel's `letters`
};

// Adds the template's one sheet to the book (named by UniqueSheetName of the business name) with its
// header row and one block of rows per metric, in the layout's cells, styles and number formats. Value
// cells are blank cells carrying the metric's number format. The writer's error, if any.
toolkit::Error WriteMetricTemplate(xlsx::Workbook& book, const MetricTemplate& t);

}  // namespace appshared
