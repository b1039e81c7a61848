/*
 * Writes the staging grid into one worksheet: a title row, then for each metric a merged heading
 * row followed by one row per geography. WriteStagingWorkbook drives everything, and the plan
 * decides which months appear, whether they show values, budgets or status colours, and how bad
 * input is treated. In strict mode malformed data throws, while in lenient mode it turns into
 * "N/A", an uncoloured cell or no rows. The cells are placed by counting columns, so their order
 * must stay in step with StagingHeader.
 */
#include "apps/shared/staging_workbook.h"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/shared/report_names.h"
#include "apps/shared/scorecard_rules.h"
#include "apps/shared/scorecard_workbook.h"
#include "toolkit/convert.h"
#include "toolkit/types.h"
#include "toolkit/value.h"
#include "xlsx/style.h"

namespace appshared {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Name and baseline, 12 months and 3 closing columns: 2 + 12 + 3 = 17. The metric heading is
// merged to this width whatever the plan holds, so with 3 months the table is 8 columns wide and
// the heading still spans 17.
constexpr int StagingkMetricColumns = 17;  // the width of a full year's table

struct StagingStyles {
  xlsx::StyleId body, header, metric, total, red, amber, green, white;
};

xlsx::Color StagingColorOf(const char* text) { return xlsx::ParseColor(text).first; }

StagingStyles StagingMakeStyles(xlsx::Workbook& book) {
  // Takes the style by value, so the borders go on a copy and the base styles can still be derived
  // from one another.
  auto framed = [](xlsx::Style s) {
    s.Borders(xlsx::BorderStyle::Thin);
    return s;
  };
  xlsx::Style body;
  body.font.name = "calibri";
  body.font.size = 12;
  xlsx::Style header = body;
  header.font.bold = true;
  header.font.color = StagingColorOf("FFFFFFFF");
  header.fill = {xlsx::FillPattern::Solid, StagingColorOf("00516380"), StagingColorOf("00516380")};
  xlsx::Style metric = header;
  // Set after the metric style was copied from the header, so only the title row wraps; moved
  // above that copy, it would make metric headings wrap too.
  header.wrap = true;
  xlsx::Style total = body;
  total.font.bold = true;
  // A status fill keeps the writer's default font.
  auto fill = [&](const char* colour) {
    xlsx::Style s;
    s.fill = {xlsx::FillPattern::Solid, StagingColorOf(colour), StagingColorOf(colour)};
    return book.AddStyle(framed(s));
  };
  StagingStyles out;
  out.body = book.AddStyle(framed(body));
  out.header = book.AddStyle(framed(header));
  out.metric = book.AddStyle(framed(metric));
  out.total = book.AddStyle(framed(total));
  out.red = fill("f74e4e");
  out.amber = fill("FFD24D");
  out.green = fill("6AC17B");
  out.white = fill("ffffff");
  return out;
}

// A number kept as its text also answers IsString, so the special mark must be checked; otherwise
// such a number would be exported as "N/A".
bool StagingIsText(const Value& v) { return v.IsString() && v.GetSpecial() != toolkit::Special::NumberText; }
bool StagingIsNumber(const Value& v) {
  return v.IsNumber() || (v.IsString() && v.GetSpecial() == toolkit::Special::NumberText);
}

// A text of the line: strict, anything but a text stops the export; lenient, it reads as "N/A".
std::string StagingTextOf(const M& m, const std::string& key, bool strict) {
  const Value* v = m.Find(key);
  if (v && StagingIsText(*v)) return v->Str();
  if (strict) throw std::runtime_error("The value of " + key + " is not a text");
  return "N/A";
}

// A number cell: the number, or "N/A" for anything else and for the marker.
toolkit::Error StagingSummary(xlsx::Sheet& sheet, int row, int col, const Value* v, xlsx::StyleId style) {
  if (v && StagingIsNumber(*v)) {
    const double n = toolkit::ToFloat64(*v);
    if (n != kNotAvailableNumber) return sheet.Set(row, col, n, style);
  }
  return sheet.Set(row, col, "N/A", style);
}

// A month value or budget cell.
toolkit::Error StagingMonthCell(xlsx::Sheet& sheet, int row, int col, const M& line, const std::string& key,
                     const std::string& valueKey, const StagingWorkbookPlan& plan, xlsx::StyleId style) {
  // The keys differ only when budgets are exported. A month whose value is a text then shows "N/A"
  // for its budget, and this return comes before the strict check, so that budget's own kind is
  // not examined.
  if (plan.BudgetAfterValueText && key != valueKey) {
    const Value* value = line.Find(valueKey);
    if (value && StagingIsText(*value)) return sheet.Set(row, col, "N/A", style);
  }
  const Value* v = line.Find(key);
  // Strict mode also rejects a missing key, not just a value of the wrong kind.
  if (plan.Strict && (!v || !(StagingIsText(*v) || StagingIsNumber(*v))))
    throw std::runtime_error("The month value " + key + " is neither a number nor a text");
  if (v && StagingIsText(*v)) return sheet.Set(row, col, "N/A", style);
  return StagingSummary(sheet, row, col, v, style);
}

// The keys the line lists under the plan's unstaged key (none without one).
std::set<std::string> StagingUnstagedOf(const M& line, const StagingWorkbookPlan& plan) {
  std::set<std::string> out;
  if (plan.UnstagedKey.empty()) return out;
  const Value* list = line.Find(plan.UnstagedKey);
  if (!list || !list->IsList()) return out;
  for (const Value& k : list->Items())
    if (StagingIsText(k)) out.insert(k.Str());
  return out;
}

}  // namespace

// Two leading titles, one per month, then three closing ones; the row loop in WriteStagingWorkbook
// fills its cells in this same order.
std::vector<std::string> StagingHeader(const std::vector<StagingMonth>& months) {
  std::vector<std::string> titles{"Metrics", "Baseline 2017"};
  for (const auto& m : months) titles.push_back(m.Title);
  for (const char* t : {"YTD Actual 2017", "Full Year Forecast 2017", "Target 2018"}) titles.push_back(t);
  return titles;
}

// The comparison is exact and case-sensitive: any other name, including a "TOTAL " line of another
// region, gets the plain body style.
bool StagingTotalRow(const std::string& name) {
  return name == "GLOBAL" || name == "TOTAL AME" || name == "TOTAL ASA" || name == "TOTAL GCNA";
}

std::string StagingExportName(const toolkit::Time& now) {
  const std::string stamp = ReportTimeStamp(now.UTC());
  // Splits the stamp after its eighth character. A stamp shorter than 8 characters would make
  // substr(8) throw.
  return "stagingarea_" + stamp.substr(0, 8) + "_" + stamp.substr(8) + ".xlsx";
}

// Failures come back in two ways: sheet errors are returned, strict-mode violations are thrown as
// std::runtime_error. Callers have to handle both, and in either case the book may already hold
// part of the rows.
toolkit::Error WriteStagingWorkbook(xlsx::Workbook& book, const std::vector<M>& metrics,
                                    const StagingWorkbookPlan& plan) {
  if (!plan.DefaultFont.empty()) book.SetDefaultFont(plan.DefaultFont, plan.DefaultFontSize);
  auto [sheet, serr] = book.AddSheet("Sheet1");
  if (serr) return serr;
  const StagingStyles st = StagingMakeStyles(book);
  if (auto err = WriteTitleRow(*sheet, 0, StagingHeader(plan.Months), st.header)) return err;

  // Row 0 holds the titles. A metric with 3 lines takes row 1 for its heading and rows 2 to 4 for
  // the lines, so the next heading lands on row 5.
  int row = 1;
  for (const M& entry : metrics) {
    if (entry.IsNil() && plan.Strict) throw std::runtime_error("A metric entry is not an object");
    if (auto err = sheet->Set(row, 0, StagingTextOf(entry, "DataPoint", plan.Strict), st.metric)) return err;
    if (auto err = MergeFramed(book, *sheet, xlsx::Range::Make(row, 0, row, StagingkMetricColumns - 1), st.metric))
      return err;
    ++row;
    const Value* list = entry.Find("DataList");
    // A missing or null list passes this check even in strict mode. In lenient mode a value of
    // another kind is dropped, leaving the metric with its heading only.
    if (list && !list->IsNil() && !list->IsList()) {
      if (plan.Strict) throw std::runtime_error("The DataList of a metric is not a list");
      list = nullptr;
    }
    for (const Value& rv : list ? list->Items() : List()) {
      if (!rv.IsMap() && plan.Strict) throw std::runtime_error("A row of a metric is not an object");
      // In lenient mode a row that is not an object becomes an empty line, which still takes up a
      // row, with "N/A" as its name and baseline.
      const M line = rv.IsMap() ? rv.AsM() : M{};
      const std::string name = StagingTextOf(line, "CountryName", plan.Strict);
      const xlsx::StyleId style = StagingTotalRow(name) ? st.total : st.body;
      const std::set<std::string> unstaged = StagingUnstagedOf(line, plan);
      int col = 0;
      toolkit::Error err = sheet->Set(row, col++, name, style);
      // The first error is kept in err: the loops below stop on it, and it is returned before the
      // row counter moves. The baseline is written without consulting the unstaged keys.
      if (!err) err = StagingSummary(*sheet, row, col++, line.Find("BaseLine"), style);
      for (const StagingMonth& month : plan.Months) {
        if (err) break;
        if (plan.Option == "RAG") {
          const Value* status = line.Find("RAG" + month.Key);
          if (plan.Strict && !(status && StagingIsText(*status)))
            throw std::runtime_error("The value of RAG" + month.Key + " is not a text");
          // The "-" stands in for a missing status and matches no branch below, so that cell is
          // left untouched, whereas an empty text is painted white.
          const std::string rag = status && StagingIsText(*status) ? status->Str() : std::string("-");
          if (rag == "red") err = sheet->SetStyle(row, col, st.red);
          else if (rag == "amber") err = sheet->SetStyle(row, col, st.amber);
          else if (rag == "green") err = sheet->SetStyle(row, col, st.green);
          else if (rag.empty()) err = sheet->SetStyle(row, col, st.white);
        } else {
          // The unstaged list is searched with the prefixed key: in the budget export, an entry
          // naming only the month key does not blank that month's budget.
          const std::string key = plan.Option == "Budget" ? "Budget" + month.Key : month.Key;
          err = unstaged.count(key) ? sheet->SetStyle(row, col, style)
                                    : StagingMonthCell(*sheet, row, col, line, key, month.Key, plan, style);
        }
        // Advances even when nothing was written, so an uncoloured status does not shift later
        // cells away from their titles.
        ++col;
      }
      for (const char* summary : {"YTDActual", "FullYearForecast", "Target"}) {
        if (err) break;
        // An unstaged summary keeps its frame but stays blank, which sets it apart from a value
        // that is not available and reads "N/A".
        err = unstaged.count(summary) ? sheet->SetStyle(row, col, style)
                                      : StagingSummary(*sheet, row, col, line.Find(summary), style);
        ++col;
      }
      if (err) return err;
      ++row;
    }
  }
  return {};
}

}  // namespace appshared
