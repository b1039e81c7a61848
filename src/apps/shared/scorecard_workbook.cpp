/*
 * Writes a scorecard grid into one sheet, top to bottom: headings, a block of rows per category,
 * then a closing border. In strict mode a checking pass over the grid runs first and throws; the
 * writing itself uses lenient readings that turn unusable values into blanks. Styles come from a
 * cache that lives for one export, and merged blocks get their frame from the style of their first
 * cell. The writing helpers share one error variable, so the first failure stops further cell
 * writes and is what the caller receives.
 */
#include "apps/shared/scorecard_workbook.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/shared/metric_templates.h"
#include "apps/shared/scorecard_rules.h"
#include "toolkit/convert.h"
#include "toolkit/types.h"
#include "toolkit/value.h"

namespace appshared {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Where a metric's row sits in its category's block, which decides the borders its cells draw.
enum class MbrPlace { First, Middle, Last };

// The styles of the workbook, made once per kind, place, number format and fill.
class MbrStyles {
 public:
  explicit MbrStyles(xlsx::Workbook& book) : book_(book) {}
  xlsx::StyleId Heading() {
    xlsx::Style s = Base();
    s.font.bold = true;
    s.horizontal = xlsx::HAlign::Center;
    s.vertical = xlsx::VAlign::Center;
    s.wrap = true;
    s.Borders(xlsx::BorderStyle::Thin);
    return Get("heading", s);
  }
  xlsx::StyleId Category() {
    xlsx::Style s = Base();
    s.horizontal = xlsx::HAlign::Left;
    s.vertical = xlsx::VAlign::Center;
    s.Borders(xlsx::BorderStyle::Thin);
    return Get("category", s);
  }
  xlsx::StyleId Label(MbrPlace place) {
    xlsx::Style s = Base();
    s.horizontal = xlsx::HAlign::Left;
    s.vertical = xlsx::VAlign::Center;
    Fill(s, "ffffff");
    if (place == MbrPlace::First) s.top = Thin();
    if (place == MbrPlace::Middle) s.left = s.right = Thin();
    if (place == MbrPlace::Last) s.bottom = Thin();
    return Get("label" + std::to_string(int(place)), s);
  }
  // A value cell of the place with the number format and the fill colour.
  xlsx::StyleId ValueCell(MbrPlace place, const std::string& format, const std::string& fill = "ffffff") {
    xlsx::Style s = Base();
    s.horizontal = xlsx::HAlign::Center;
    s.vertical = xlsx::VAlign::Center;
    Fill(s, fill);
    s.number_format = format;
    if (place != MbrPlace::Last) s.left = s.right = Thin();
    if (place == MbrPlace::First) s.top = Thin();
    if (place == MbrPlace::Last) s.bottom = Thin();
    // The name carries each input that shapes the style, such as "value0|0.00|f74e4e" for a first
    // row with format 0.00 and a red fill. A new parameter must be added to it as well.
    return Get("value" + std::to_string(int(place)) + "|" + format + "|" + fill, s);
  }
  xlsx::StyleId Closing() {
    xlsx::Style s = Base();
    s.top = Thin();
    return Get("closing", s);
  }

 private:
  static xlsx::Style Base() {
    xlsx::Style s;
    s.font.name = "calibri";
    s.font.size = 11;
    return s;
  }
  static xlsx::Border Thin() { return xlsx::Border{xlsx::BorderStyle::Thin, {}}; }
  static void Fill(xlsx::Style& s, const std::string& colour) {
    const xlsx::Color c = xlsx::ParseColor(colour).first;
    s.fill = {xlsx::FillPattern::Solid, c, c};
  }
  // Adds a style to the book on the first request for a name and returns the stored id afterwards.
  // The style passed with a known name is ignored, so two different styles must never share a
  // name.
  xlsx::StyleId Get(const std::string& name, const xlsx::Style& s) {
    auto it = ids_.find(name);
    if (it != ids_.end()) return it->second;
    return ids_[name] = book_.AddStyle(s);
  }
  // Held by reference, so the book must outlive this object.
  xlsx::Workbook& book_;
  std::map<std::string, xlsx::StyleId> ids_;
};

// A string marked NumberText counts as a number and not as a text, in step with MbrIsNumber.
bool MbrIsText(const Value& v) { return v.IsString() && v.GetSpecial() != toolkit::Special::NumberText; }
bool MbrIsNumber(const Value& v) {
  return v.IsNumber() || (v.IsString() && v.GetSpecial() == toolkit::Special::NumberText);
}
bool MbrIsFlag(const Value& v) { return v.Kind() == toolkit::Kind::Bool; }

// The readings of the grid's keys: a key of another kind reads as missing.
std::string MbrTextOf(const M& m, const char* key) {
  const Value v = m.Get(key);
  return MbrIsText(v) ? v.Str() : std::string();
}
// Keeps a missing or unreadable flag (no value) apart from a plain false, because only a plain
// false lets a number be written.
std::optional<bool> MbrFlagOf(const M& m, const char* key) {
  const Value v = m.Get(key);
  if (!MbrIsFlag(v)) return std::nullopt;
  return v.Bool();
}
// The objects of a list; anything else in it (and a key that is no list) reads as an empty object.
std::vector<M> MbrObjectsOf(const M& m, const char* key) {
  std::vector<M> out;
  const Value v = m.Get(key);
  if (!v.IsList()) return out;
  // Unusable entries become empty objects instead of being skipped, so the later ones keep their
  // positions and stay under their own headings.
  for (const auto& e : v.Items()) out.push_back(e.IsMap() ? e.AsM() : M{});
  return out;
}

std::string MbrText(const M& m, const char* key) {
  if (!MbrIsText(m.Get(key))) throw std::runtime_error(std::string("The scorecard's ") + key + " is not a text");
  return m.Get(key).Str();
}
// Only checks; the flag is read again with MbrFlagOf when its cell is written.
void MbrFlag(const M& m, const char* key) {
  if (!MbrIsFlag(m.Get(key))) throw std::runtime_error(std::string("The scorecard's ") + key + " is not a flag");
}
// Returns the entries once all of them are known to be objects, so callers may use AsM on each
// without testing.
List MbrObjects(const M& m, const char* key) {
  const Value v = m.Get(key);
  if (!v.IsList()) throw std::runtime_error(std::string("The scorecard's ") + key + " is not a list");
  for (const auto& e : v.Items())
    if (!e.IsMap()) throw std::runtime_error(std::string("An entry of the scorecard's ") + key + " is not an object");
  return v.Items();
}

// Throws when the scorecard holds a value of the wrong kind (nothing is written then).
void MbrCheckStrict(const List& categories) {
  // Covers the texts, flags and lists of the metrics and their entries. A category's "Name" and
  // the numeric values are not looked at here; they go through the lenient readings during
  // writing.
  for (const auto& cv : categories) {
    if (!cv.IsMap()) throw std::runtime_error("A scorecard category is not an object");
    for (const auto& mv : MbrObjects(cv.AsM(), "BusinessMetric")) {
      const M m = mv.AsM();
      for (const char* key : {"Description", "DecimalFormat", "MetricType", "Display", "LastUpdate"}) MbrText(m, key);
      for (const char* key : {"NABaseline", "NATarget", "NAActual", "NABudget"}) MbrFlag(m, key);
      for (const char* list : {"RegionalData", "CountryData"})
        for (const auto& e : MbrObjects(m, list)) {
          MbrFlag(e.AsM(), "NAActual");
          MbrFlag(e.AsM(), "NABudget");
          MbrText(e.AsM(), "Rag");
        }
    }
  }
}

}  // namespace

toolkit::Error MergeFramed(xlsx::Workbook& book, xlsx::Sheet& sheet, const xlsx::Range& range, xlsx::StyleId first) {
  // A failed merge returns before any style is touched.
  if (toolkit::Error err = sheet.Merge(range)) return err;
  const xlsx::Style base = book.StyleOf(first);
  for (int r = range.first_row; r <= range.last_row; ++r)
    for (int c = range.first_col; c <= range.last_col; ++c) {
      // The first cell keeps the full style its caller has already given it.
      if (r == range.first_row && c == range.first_col) continue;
      // Starts from an empty style, so inner cells end up without borders. For a heading merged
      // over rows 2 and 3 of one column, the lower cell gets bottom, left and right but no top.
      xlsx::Style edge;
      if (r == range.first_row) edge.top = base.top;
      if (r == range.last_row) edge.bottom = base.bottom;
      if (c == range.first_col) edge.left = base.left;
      if (c == range.last_col) edge.right = base.right;
      if (toolkit::Error err = sheet.SetStyle(r, c, book.AddStyle(edge))) return err;
    }
  return {};
}

std::string ScorecardStatusFill(const std::string& word) {
  if (word == "red") return "f74e4e";
  if (word == "amber") return "FFD24D";
  if (word == "green") return "6AC17B";
  return "ffffff";
}

toolkit::Error WriteScorecardWorkbook(xlsx::Workbook& book, const List& categories, const ScorecardWorkbookPlan& plan) {
  // Must stay ahead of AddSheet and the font change, so that a throw leaves the book as it was.
  if (plan.Strict) MbrCheckStrict(categories);
  if (!plan.DefaultFont.empty()) book.SetDefaultFont(plan.DefaultFont, plan.DefaultFontSize);
  auto [sheet, serr] = book.AddSheet("Sheet1");
  if (serr) return serr;
  MbrStyles styles(book);
  const int regions = int(plan.Regions.size()), countries = int(plan.Countries.size());
  // Columns count from 0: seven fixed ones (0 to 6), then a pair per heading. Two regions and
  // three countries give 7 + 4 + 6 = 17.
  const int lastCol = 7 + 2 * regions + 2 * countries;
  // Each helper below does nothing once this is set, so the code can run on without testing after
  // every call and the first error survives to the return.
  toolkit::Error err;
  auto put = [&](int row, int col, const std::string& text, xlsx::StyleId style) {
    if (!err) err = sheet->Set(row, col, text, style);
  };
  auto number = [&](int row, int col, double value, xlsx::StyleId style) {
    if (!err) err = sheet->Set(row, col, value, style);
  };
  // Both corners are inclusive, and `first` should be the style already put on the top left cell,
  // since the frame is derived from it.
  auto merge = [&](int r1, int c1, int r2, int c2, xlsx::StyleId first) {
    if (!err) err = MergeFramed(book, *sheet, xlsx::Range::Make(r1, c1, r2, c2), first);
  };
  auto spacer = [&](int row) {
    if (!err) err = sheet->SetText(row, 0, "");
  };

  // Rows 1 and 2 are spacers; rows 3 and 4 the headings.
  if (plan.SpacerRowHeight > 0)
    for (int r : {0, 1})
      if (!err) err = sheet->SetRowHeight(r, plan.SpacerRowHeight);
  const xlsx::StyleId heading = styles.Heading();
  spacer(2);
  put(2, 1, "Framework", heading);
  merge(2, 1, 3, 1, heading);
  put(2, 2, "Key Metrics", heading);
  merge(2, 2, 3, 2, heading);
  put(2, 3, "GLOBAL", heading);
  merge(2, 3, 2, 6, heading);
  // Regions come before countries here and in the data loop below; the two orders must match. With
  // two regions, the first country has i = 2 and starts at column 11.
  std::vector<std::string> names = plan.Regions;
  names.insert(names.end(), plan.Countries.begin(), plan.Countries.end());
  for (size_t i = 0; i < names.size(); ++i) {
    const int col = 7 + 2 * int(i);
    put(2, col, names[i], heading);
    merge(2, col, 2, col + 1, heading);
    put(3, col, "2017 YTD", heading);
    put(3, col + 1, "YTD Actual vs YTD Budget B/(W)", heading);
  }
  put(2, lastCol, "Last Updated", heading);
  merge(2, lastCol, 3, lastCol, heading);
  spacer(3);
  // These sit in columns 3 to 6 under the merged "GLOBAL" heading, in the order in which the
  // metric rows fill those columns.
  const char* globals[] = {"2016 Baseline", "2017 Target", "2017 YTD", "YTD Actual vs YTD Budget B/(W)"};
  for (int i = 0; i < 4; ++i) put(3, 3 + i, globals[i], heading);

  int row = 4;
  for (const auto& cv : categories) {
    const M category = cv.IsMap() ? cv.AsM() : M{};
    const std::vector<M> metrics = MbrObjectsOf(category, "BusinessMetric");
    const std::string name = MbrTextOf(category, "Name");
    // A category without metrics still takes one row, showing just its name.
    if (metrics.empty()) {
      spacer(row);
      put(row, 1, name, styles.Category());
      ++row;
      continue;
    }
    const int first = row, n = int(metrics.size());
    for (int i = 0; i < n; ++i, ++row) {
      const M& m = metrics[i];
      // First is tested before Last, so a lone metric counts as First.
      const MbrPlace place = i == 0 ? MbrPlace::First : (i == n - 1 ? MbrPlace::Last : MbrPlace::Middle);
      const std::string type = MbrTextOf(m, "MetricType");
      const std::string format = CellNumberFormat(type, MbrTextOf(m, "DecimalFormat"));
      // A "PERCENTAGE" value of 45 is written as 0.45.
      const double divisor = type == "PERCENTAGE" ? 100 : 1;
      const xlsx::StyleId value = styles.ValueCell(place, format);
      // A value cell: the number unless its flag is set (or unreadable), it is no number or it is the
      // marker; otherwise blank, or "N/A" where `naText` asks for it and the flag is plainly false.
      auto cell = [&](int col, const M& from, const char* key, const char* flag, xlsx::StyleId style,
                      bool naText = false) {
        const std::optional<bool> na = MbrFlagOf(from, flag);
        const Value v = from.Get(key);
        // The marker is compared before the division; a divided marker would no longer match and
        // would show up as a figure.
        if (na && !*na && MbrIsNumber(v) && toolkit::ToFloat64(v) != kNotAvailableNumber) {
          number(row, col, toolkit::ToFloat64(v) / divisor, style);
        } else {
          // "N/A" therefore means a flag that says available beside a value that is unusable. A
          // flag that is true, missing or of another kind gives a blank even when `naText` is set.
          put(row, col, na && !*na && naText ? "N/A" : "", style);
        }
      };
      spacer(row);
      // Only the first row carries the name; the merge after the loop covers the cells below it
      // and replaces their style.
      put(row, 1, i == 0 ? name : std::string(), i == 0 ? styles.Category() : value);
      put(row, 2, MbrTextOf(m, "Description"), styles.Label(place));
      cell(3, m, "BaseLineValue", "NABaseline", value);
      cell(4, m, "TargetValue", "NATarget", value);
      // The status colour goes on the actual alone; the comparison beside it keeps the plain value
      // style.
      cell(5, m, "CurrentYTDValue", "NAActual", styles.ValueCell(place, format, ScorecardStatusFill(MbrTextOf(m, "Display"))));
      cell(6, m, "CurrentYTDValueVsBudget", "NABudget", value);
      // Runs on from the regions into the countries, so each heading must use up exactly two
      // columns even when its entry is missing.
      int col = 7;
      for (const char* list : {"RegionalData", "CountryData"}) {
        const bool country = std::string(list) == "CountryData";
        const std::vector<M> entries = MbrObjectsOf(m, list);
        const size_t columns = country ? plan.Countries.size() : plan.Regions.size();
        for (size_t e = 0; e < columns; ++e) {
          // Entries are matched to headings by position, not by name. Surplus entries are dropped,
          // and a missing one reads as an empty object whose absent flags blank both cells.
          const M entry = e < entries.size() ? entries[e] : M{};
          cell(col++, entry, "CurrentYTDValue", "NAActual",
               styles.ValueCell(place, format, ScorecardStatusFill(MbrTextOf(entry, "Rag"))));
          cell(col++, entry, "CurrentYTDValueVsBudget", "NABudget", value, country);
        }
      }
      put(row, lastCol, MbrTextOf(m, "LastUpdate"), value);
    }
    // `row` is already one past the block: three metrics starting at row 4 leave it at 7, and rows
    // 4 to 6 are merged. A single row needs no merge.
    if (n > 1) merge(first, 1, row - 1, 1, styles.Category());
  }
  spacer(row);
  // The top borders of this extra row draw the line under the table, from column 1 through the
  // last update.
  for (int c = 1; c <= lastCol; ++c) put(row, c, "", styles.Closing());
  if (!err) err = sheet->SetColumnWidth(0, 0, 2);
  if (!err) err = sheet->SetColumnWidth(1, 1, 20);
  if (!err) err = sheet->SetColumnWidth(2, 2, 30);
  return err;
}

}  // namespace appshared
