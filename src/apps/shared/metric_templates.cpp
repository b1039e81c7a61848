// The metric workbook templates: rows, labels, formats, file-name parts and the writer of the layouts.
#include "apps/shared/metric_templates.h"

#include <charconv>
#include <cmath>

#include "apps/shared/report_names.h"
#include "apps/shared/scorecard_rules.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/value.h"
#include "xlsx/style.h"

namespace appshared {

namespace {

// The next code point of the UTF-8 text at i (advancing i); a byte that starts no sequence reads as itself.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  // The high bits of the first byte give the sequence length: 110 starts two bytes, 1110 three and
  // 11110 four. Anything else counts as one byte, so i moves forward on every call and the
  // callers' loops end.
  int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  // A sequence cut off by the end of the text is read as a single byte, which keeps the loop below
  // inside the string.
  if (i + len > s.size()) len = 1;
  uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  // Each following byte adds its low six bits: 0xC2 0xA0 gives 0x02, then (0x02 << 6) | 0x20 =
  // 0xA0, the no-break space.
  for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

const char* const kMonthTitles[] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                    "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};

// The styles of one template workbook.
class TemplateStyles {
 public:
  // The book is held by reference and must outlive this object. Both members are set before the
  // body runs, which matters because DataWith, called at its end, reads them.
  TemplateStyles(xlsx::Workbook& book, bool single) : book_(book), single_(single) {
    xlsx::Style title;
    title.font.name = "Calibri";
    title.font.bold = true;
    // The single-metric layout has plain bold titles; the other two get a filled, wrapped and
    // bordered header. DataWith follows the same flag for the body borders.
    if (single) {
      title.font.size = 11;
    } else {
      title.font.size = 12;
      title.font.color = xlsx::Color::RGB(0x000000);
      title.wrap = true;
      title.fill = {xlsx::FillPattern::Solid, xlsx::Color::RGB(0xa5c5f7), xlsx::Color::RGB(0xa5c5f7)};
      title.Borders(xlsx::BorderStyle::Thin);
    }
    Title = book.AddStyle(title);
    Data = DataWith("");
  }
  xlsx::StyleId Title = xlsx::kDefaultStyle;
  xlsx::StyleId Data = xlsx::kDefaultStyle;

  // The body style with the number format.
  xlsx::StyleId DataWith(const std::string& format) {
    xlsx::Style data;
    data.font.name = "Calibri";
    data.font.size = 11;
    if (!single_) data.Borders(xlsx::BorderStyle::Thin);
    data.number_format = format;
    return book_.AddStyle(data);
  }
  // The grey style of the owner's own columns. It names the writer's default font, Verdana 12, itself:
  // the workbook's default font is another one.
  xlsx::StyleId GreyWith(const std::string& format) {
    xlsx::Style grey;
    grey.font.name = "Verdana";
    grey.font.size = 12;
    grey.fill = {xlsx::FillPattern::Solid, xlsx::Color::RGB(0xd1cfcf), xlsx::Color::RGB(0xd1cfcf)};
    grey.Borders(xlsx::BorderStyle::Thin);
    grey.number_format = format;
    return book_.AddStyle(grey);
  }

 private:
  xlsx::Workbook& book_;
  bool single_;
};

// The order of the titles must match the order in which WriteMetricTemplate writes a row's cells,
// since the two are tied only by column position.
std::vector<std::string> HeaderOf(const MetricTemplate& t) {
  switch (t.Layout) {
    case TemplateLayout::Owner:
      return {"BUSINESS NAME", "DATA MONTH", "METRIC", "REGION", "COUNTRY", "COUNTRY CODE",
              "METRIC DENOMINATION", "DECIMAL POINT", "YTD ACTUAL", "RAG"};
    case TemplateLayout::Finance: {
      std::vector<std::string> titles = {"BUSINESS NAME", "METRIC", "REGION", "COUNTRY", "COUNTRY CODE", "BASELINE"};
      // The titles carry their own trailing space, so a year of "2024" gives "Jan 2024". Six fixed
      // titles, twelve months and the target make 19 columns, matching the five text cells and 14
      // blank cells of a finance row.
      for (const char* m : kMonthTitles) titles.push_back(m + t.SCYear);
      titles.push_back("FULL YEAR TARGET");
      return titles;
    }
    case TemplateLayout::SingleMetric:
      break;
  }
  return {"BUSINESS NAME", "METRIC 1", "REGION", "COUNTRY", "COUNTRY CODE", "BASELINE",
          "MONTHLY ACTUAL", "YTD ACTUAL", "FULL ACTUAL FORECAST", "FULL YEAR TARGET"};
}

// Keeps the first error of a run of writes.
struct FirstError {
  toolkit::Error err;
  // Writing goes on after a failure; later errors are dropped, so the one reported is the
  // earliest.
  void operator()(toolkit::Error e) {
    if (!err && e) err = std::move(e);
  }
};

}  // namespace

std::vector<TemplateRow> GeographyRows(const std::vector<TemplateGeography>& geographies, bool countries,
                                       bool regions) {
  std::vector<TemplateRow> rows;
  for (size_t i = 0; i < geographies.size(); ++i) {
    const auto& g = geographies[i];
    if (countries) rows.push_back({g.MajorRegion, g.Country, g.CountryCode});
    // Only the next entry is compared, so the entries of a major region must stand together in the
    // list. With both flags on, (A, x), (A, y), (B, z) gives x, y, "A TOTAL", z, "B TOTAL"; a list
    // ordered A, B, A would get "A TOTAL" twice.
    const bool closes = i + 1 == geographies.size() || geographies[i + 1].MajorRegion != g.MajorRegion;
    if (regions && closes) rows.push_back({g.MajorRegion, g.MajorRegion + " TOTAL", g.MajorRegion});
  }
  return rows;
}

std::vector<TemplateRow> MetricBlockRows(const std::vector<TemplateGeography>& geographies, bool countries,
                                         bool regions) {
  // This row does not depend on the list or the flags, so a metric still has one row when no
  // geography follows.
  std::vector<TemplateRow> rows{{"GLOBAL", "GLOBAL", "GLOBAL"}};
  const auto after = GeographyRows(geographies, countries, regions);
  rows.insert(rows.end(), after.begin(), after.end());
  return rows;
}

std::string TypeLabel(const std::string& metricType, bool letters) {
  if (metricType == "DOLLAR") return "Dollar Value ($)";
  if (metricType == "PERCENTAGE") return "Percentage (%)";
  if (letters && metricType == "ABC") return "Alphabetical";
  return "Numeric Value";
}

std::string DecimalLabel(const std::string& decimalFormat) {
  if (decimalFormat == "0" || decimalFormat.empty()) return "No Decimal";
  if (decimalFormat == "1") return "0.0";
  if (decimalFormat == "2") return "0.00";
  return "";
}

std::string CellNumberFormat(const std::string& metricType, const std::string& decimalFormat) {
  const bool percent = metricType == "PERCENTAGE";
  if (decimalFormat == "0") return percent ? "#0%" : "#,##0";
  if (decimalFormat == "1") return percent ? "#0.0%" : "#,##0.0";
  // Every other text ends here, the empty one included: "PERCENTAGE" with "" gives "#0.00%".
  return percent ? "#0.00%" : "#,##0.00";
}

bool IsWhiteSpace(uint32_t cp) {
  // The zero-width space 0x200B lies just outside the 0x2000 range and is therefore kept as text.
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

std::string TrimSpace(const std::string& s) {
  // A first equal to the text's size means that no visible character has been found yet. last is
  // the byte just after the latest one, so inner spaces survive: " a b " ends with first 1 and
  // last 4, and substr(1, 3) gives "a b".
  size_t first = s.size(), last = 0;
  for (size_t i = 0; i < s.size();) {
    size_t at = i;
    uint32_t cp = NextCodePoint(s, i);
    if (!IsWhiteSpace(cp)) {
      if (first == s.size()) first = at;
      last = i;
    }
  }
  return first == s.size() ? std::string() : s.substr(first, last - first);
}

// White space goes first, so a backslash and an apostrophe that were apart only by a space also
// become one dash. "A / B" becomes "A/B" and then "A-B".
std::string SpaceMap(const std::string& text) {
  std::string kept;
  for (size_t i = 0; i < text.size();) {
    size_t at = i;
    uint32_t cp = NextCodePoint(text, i);
    if (!IsWhiteSpace(cp)) kept.append(text, at, i - at);
  }
  std::string out;
  // Walking bytes is enough here, because neither "/" nor a backslash occurs inside a multi-byte
  // UTF-8 sequence. A backslash without an apostrophe after it is copied unchanged.
  for (size_t i = 0; i < kept.size(); ++i) {
    if (kept[i] == '/') {
      out += '-';
    } else if (kept[i] == '\\' && i + 1 < kept.size() && kept[i + 1] == '\'') {
      out += '-';
      ++i;
    } else {
      out += kept[i];
    }
  }
  return out;
}

std::string SlashToDash(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c == '/') c = '-';
  return out;
}

bool SafeNamePart(const std::string& s) {
  if (s.find('/') != std::string::npos || s.find('\\') != std::string::npos || s.find("..") != std::string::npos)
    return false;
  // The bytes are compared unsigned; as signed values, those of non-ASCII letters could be
  // negative and count as control characters.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string MetricValue(double value) {
  // The marker is an ordinary finite number, so it has to be caught before the formatting below,
  // which would print its digits.
  if (value == kNotAvailableNumber) return "N/A";
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  // The fixed form of the shortest round trip: the largest finite double has 309 digits.
  char buf[400];
  // The fixed format rules out exponents: 1e21 is written as 1 followed by 21 zeros, and 0.1 stays
  // "0.1". The buffer also holds the smallest magnitudes, whose long run of leading zeros needs
  // fewer than 340 characters.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(value);
  return std::string(buf, end);
}

std::map<std::string, std::string> MetricFieldMap(const dalven::ConnectionPtr& conn, const std::string& table,
                                                  const std::string& field, const std::string& alias) {
  std::map<std::string, std::string> out;
  // A missing connection and a failed read both give an empty map, so a caller cannot tell them
  // from a table without metrics.
  if (!conn) return out;
  toolkit::M key{{"bmid", toolkit::Value("$businessmetric.id")}};
  key.Set(alias, toolkit::Value("$businessmetric." + field));
  // Unwinding makes one row per listed metric, and grouping then folds equal pairs of id and
  // value. An id with two different values still gives two rows, and the loop below overwrites the
  // first with the second.
  toolkit::List stages{
      toolkit::Value(toolkit::M{{"$unwind", toolkit::Value("$businessmetric")}}),
      toolkit::Value(toolkit::M{{"$group", toolkit::Value(toolkit::M{{"_id", toolkit::Value(key)}})}}),
  };
  auto [rows, err] = FetchAll(conn->NewQuery()->From(table)->Command("pipe", toolkit::Value(stages)));
  if (err) return out;
  for (const auto& r : rows) {
    toolkit::Value id = r.Get("_id");
    if (!id.IsMap()) continue;
    toolkit::M group = id.AsM();
    out[group.GetString("bmid")] = group.GetString(alias);
  }
  return out;
}

TemplateMetric TemplateMetricOf(const std::string& name, const std::string& metricId,
                                const std::map<std::string, std::string>& types,
                                const std::map<std::string, std::string>& decimals) {
  auto t = types.find(metricId);
  auto d = decimals.find(metricId);
  // The default "0" applies to an absent id only and leads to "#,##0" for a type other than
  // "PERCENTAGE". An id present with an empty text keeps it, and CellNumberFormat then gives two
  // decimals.
  return {name, t == types.end() ? std::string() : t->second, d == decimals.end() ? std::string("0") : d->second};
}

toolkit::Error WriteMetricTemplate(xlsx::Workbook& book, const MetricTemplate& t) {
  const bool single = t.Layout == TemplateLayout::SingleMetric;
  const bool owner = t.Layout == TemplateLayout::Owner;
  TemplateStyles styles(book, single);
  auto [sheet, serr] = book.AddSheet(UniqueSheetName(book, t.BusinessName));
  // Without a sheet there is nothing to write to, so this error ends the call at once, while cell
  // errors are collected in first.
  if (serr) return serr;
  FirstError first;
  first(WriteTitleRow(*sheet, 0, HeaderOf(t), styles.Title));
  const int valueCells = single ? 6 : 14;
  // Row 0 is the header. The counter runs on across metrics: two metrics with three geography rows
  // each fill rows 1 to 3 and 4 to 6.
  int row = 1;
  for (const auto& metric : t.Metrics) {
    const std::string format = CellNumberFormat(metric.Type, metric.Decimal);
    const xlsx::StyleId value = styles.DataWith(format);
    const std::string heading = TrimSpace(metric.Name);
    const std::string typeLabel = TypeLabel(metric.Type, t.LettersLabel);
    const std::string decimalLabel = DecimalLabel(metric.Decimal);
    // The grey styles are added to the book for the owner layout only; the defaults in the other
    // layouts are never used.
    const xlsx::StyleId greyValue = owner ? styles.GreyWith(format) : xlsx::kDefaultStyle;
    const xlsx::StyleId grey = owner ? styles.GreyWith("") : xlsx::kDefaultStyle;
    for (const auto& geo : t.Rows) {
      // The column is advanced by each write, so the extra date cell of the owner layout shifts
      // everything after it by one. A cell added or moved here needs the same change in HeaderOf.
      int col = 0;
      first(sheet->Set(row, col++, t.BusinessName, styles.Data));
      if (owner) first(sheet->Set(row, col++, t.Date, styles.Data));
      first(sheet->Set(row, col++, heading, styles.Data));
      first(sheet->Set(row, col++, geo.Region, styles.Data));
      first(sheet->Set(row, col++, geo.Country, styles.Data));
      first(sheet->Set(row, col++, geo.Code, styles.Data));
      if (owner) {
        first(sheet->Set(row, col++, typeLabel, value));
        // A decimal format without a label, such as "3", leaves a numeric 0 in the cell, shown
        // through the metric's number format.
        if (decimalLabel.empty())
          first(sheet->Set(row, col++, 0.0, value));
        else
          first(sheet->Set(row, col++, decimalLabel, value));
        first(sheet->Set(row, col++, "", greyValue));
        first(sheet->Set(row, col++, "", grey));
      } else {
        for (int i = 0; i < valueCells; ++i) first(sheet->Set(row, col++, "", value));
      }
      ++row;
    }
  }
  return first.err;
}

}  // namespace appshared
