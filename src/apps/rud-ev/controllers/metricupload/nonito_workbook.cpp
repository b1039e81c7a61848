// The Non-ITO workbook: its titles and keys, the two templates and the reading of an uploaded sheet.
#include "apps/rud-ev/controllers/metricupload/nonito_workbook.h"

#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/initiative/initiative_read.h"
#include "apps/shared/metric_upload.h"
#include "toolkit/value.h"
#include "xlsx/reader.h"
#include "xlsx/workbook.h"

namespace rudev::controllers {

namespace {

using toolkit::Value;

constexpr int kColumns = 24;
// Passing 23 to WriteTitles drops exactly "Milestone Type", because it is the last entry of
// NonITOTitles.
constexpr int kOldColumns = 23;     // the older template has no "Milestone Type"
// Counted without the title row: zero-based rows 1 to 1001, which are sheet rows 2 to 1002.
constexpr int kOldPreparedRows = 1001;
constexpr int kOldPreparedCells = 22;  // A to V
constexpr double kColumnWidth = 25;
constexpr double kDefaultRowHeight = 15;

// How a column of an uploaded row is read.
enum class NonITORead {
  Shown,        // displayed text, "" when missing
  ShownDate,    // displayed text without ";@", "" when missing
  StoredTrim,   // stored value trimmed, "0" when missing
  Stored,       // stored value, "0" when missing
};

// The tests run in ascending order and the first that holds decides, so each bound is the last
// zero-based column of its run. Column 7 (H) fails the first test and passes the second, giving
// ShownDate; column 10 (K) reaches the fourth, giving Stored. The bounds follow the order of
// NonITOKeys, so moving or inserting a column there means changing them too.
NonITORead ReadOfColumn(int c) {
  if (c <= 5) return NonITORead::Shown;
  if (c <= 7) return NonITORead::ShownDate;
  if (c <= 9) return NonITORead::StoredTrim;
  if (c <= 17) return NonITORead::Stored;
  if (c <= 21) return NonITORead::ShownDate;
  return NonITORead::Stored;
}

// These are the same six columns that ReadOfColumn reads as ShownDate; the two must change
// together.
bool IsOldDateColumn(int c) { return c == 6 || c == 7 || (c >= 18 && c <= 21); }

// Turns "01/02/24;@" into "01/02/24". The search resumes at the place of the erased pair, as the
// following text has moved there; text without the pair comes back unchanged.
std::string WithoutTextSection(std::string text) {
  for (size_t at = text.find(";@"); at != std::string::npos; at = text.find(";@", at)) text.erase(at, 2);
  return text;
}

// The guide entries of the current template's guide sheet, column by column from row 2 down; the three
// master columns B, C and D come from the store.
std::vector<std::vector<std::string>> GuideColumns(const NonITOMasters& m) {
  const std::vector<std::string> freeText{"Free Text"}, date{"DD/MM/YY"};
  // One list per column, in the order of NonITOTitles. BuildNonITOTemplate indexes the result up
  // to kColumns - 1, so there must be at least 24 lists; an empty master list still holds its
  // place and keeps the later columns aligned.
  return {freeText,
          m.Categories,
          m.Drivers,
          m.Pillars,
          {"Bank Wide", "RB Led Initiative"},
          {"Low", "Medium", "High"},
          date,
          date,
          freeText,
          freeText,
          freeText,
          freeText,
          {"Small", "Medium", "Large"},
          {"%"},
          {"$"},
          freeText,
          freeText,
          {"Country Name(s) (if multiple separate by comma)"},
          date,
          date,
          date,
          date,
          {"Not Started", "In Progress", "Completed"},
          {"Go-Live", "etc."}};
}

// Fills row 0 from column A on. `columns` must not exceed the size of NonITOTitles, as the titles
// are indexed without a check. The first failing write ends the work and leaves the titles before
// it in place.
toolkit::Error WriteTitles(xlsx::Sheet& sheet, int columns, xlsx::StyleId style, bool widths) {
  const auto& titles = NonITOTitles();
  for (int c = 0; c < columns; ++c) {
    if (auto err = sheet.Set(0, c, titles[c], style)) return err;
    if (widths)
      if (auto err = sheet.SetColumnWidth(c, c, kColumnWidth)) return err;
  }
  return {};
}

}  // namespace

const std::vector<std::string>& NonITOTitles() {
  // Built on the first call and shared by later ones, so callers may keep the reference for the
  // life of the program.
  static const std::vector<std::string> titles = {
      "Program Name",        "Scorecard Category",   "RB Driver",           "RB Pillar",
      "Initiative Type",     "Business Impact",      "Program Start Date",  "Program End Date",
      "Program Manager",     "Accountable Executive", "Problem Statement",  "Program Description",
      "Program Classification", "Progress Completion", "Planned Cost",      "Project Name",
      "Milestone Name",      "Milestone Countries",  "Baseline Start Date", "Baseline End Date",
      "Milestone Start Date", "Milestone End Date",  "Milestone Status",    "Milestone Type"};
  return titles;
}

const std::vector<std::string>& NonITOKeys() {
  // Entry c is the key for the column titled by entry c of NonITOTitles. ReadNonITORows stores by
  // position and never looks at the sheet's titles, so an entry out of place would put values
  // under the wrong key.
  static const std::vector<std::string> keys = {
      "ProgramName",        "ScorecardCategory",   "RBDriver",          "RBPillar",
      "InitiativeType",     "BusinessImpact",      "ProgramStartDate",  "ProgramEndDate",
      "ProgramManager",     "AccountableExecutive", "ProblemStatement", "ProgramDescription",
      "ProgramClassification", "ProgressCompletion", "PlannedCost",     "ProjectName",
      "MilestoneName",      "MilestoneCountries",  "BaselineStartDate", "BaselineEndDate",
      "MilestoneStartDate", "MilestoneEndDate",    "MilestoneStatus",   "MilestoneType"};
  return keys;
}

toolkit::Error BuildNonITOTemplate(xlsx::Workbook& book, const NonITOMasters& masters) {
  xlsx::Style header;
  header.fill.pattern = xlsx::FillPattern::Solid;
  header.fill.fg = xlsx::Color::RGB(0x2d6ca2);
  header.font.color = xlsx::Color::RGB(0xffffff);
  const xlsx::StyleId style = book.AddStyle(header);
  auto [data, derr] = book.AddSheet("Sheet1");
  if (derr) return derr;
  if (auto err = WriteTitles(*data, kColumns, style, true)) return err;
  auto [guide, gerr] = book.AddSheet("Sheet2");
  if (gerr) return gerr;
  if (auto err = WriteTitles(*guide, kColumns, style, true)) return err;
  const auto columns = GuideColumns(masters);
  // Unlike the older template, each column starts again at row 1, just under its title, so entry 0
  // lands in sheet row 2 whatever the lengths of the other lists.
  for (int c = 0; c < kColumns; ++c)
    for (size_t i = 0; i < columns[c].size(); ++i)
      if (auto err = guide->SetText(static_cast<int>(i) + 1, c, columns[c][i])) return err;
  return {};
}

xlsx::Style RetailHeaderStyle() {
  xlsx::Style header;
  header.font.name = "Calibri";
  header.font.size = 11;
  header.font.bold = true;
  header.font.color = xlsx::Color::RGB(0xffffff);
  header.fill.pattern = xlsx::FillPattern::Solid;
  header.fill.fg = xlsx::Color::RGB(0x2d6ca2);
  header.fill.bg = xlsx::Color::RGB(0xffffff);
  return header;
}

toolkit::Error BuildNonITOTemplateOld(xlsx::Workbook& book, const NonITOMasters& masters) {
  xlsx::Style body;
  body.font.name = "Calibri";
  body.font.size = 11;
  xlsx::Style dateBody = body;
  // The copy is taken before the format is set, so plain body cells keep the default number
  // format.
  dateBody.number_format = "dd/mm/yy";
  const xlsx::StyleId headerStyle = book.AddStyle(RetailHeaderStyle()), bodyStyle = book.AddStyle(body),
                      dateStyle = book.AddStyle(dateBody);

  auto [data, derr] = book.AddSheet("Sheet 1");
  if (derr) return derr;
  if (auto err = WriteTitles(*data, kOldColumns, headerStyle, false)) return err;
  // The prepared rows: only their date cells carry a style, so only those are stored; the row's extent
  // still reaches V.
  for (int r = 1; r <= kOldPreparedRows; ++r)
    for (int c = 0; c < kOldPreparedCells; ++c)
      if (IsOldDateColumn(c))
        if (auto err = data->SetStyle(r, c, dateStyle)) return err;
  // One further row without cells closes the prepared block.
  if (auto err = data->SetRowHeight(kOldPreparedRows + 1, kDefaultRowHeight)) return err;

  auto [guide, gerr] = book.AddSheet("Sheet 2");
  if (gerr) return gerr;
  if (auto err = WriteTitles(*guide, kOldColumns, headerStyle, false)) return err;
  if (auto err = guide->Set(1, 0, "Free Text", bodyStyle)) return err;
  // Each master list starts in the row after the last entry of the one before it.
  int row = 1;
  // `row` is never reset between lists, which gives a staircase. With 2 categories, 3 drivers and
  // 1 pillar the names fill B2 to B3, C4 to C6 and D7.
  int column = 1;
  for (const auto* list : {&masters.Categories, &masters.Drivers, &masters.Pillars}) {
    for (const std::string& name : *list)
      if (auto err = guide->Set(row++, column, name, bodyStyle)) return err;
    // Moves on even after an empty list, so drivers stay in C and pillars in D.
    ++column;
  }
  return {};
}

toolkit::List ReadNonITORows(const xlsx::SheetView& sheet, const std::map<std::string, std::string>& loginByKey) {
  const auto& keys = NonITOKeys();
  // The name goes through OwnerNameKey before the lookup, so the keys of `loginByKey` must have
  // been made by the same function. An unknown name gives "" and does not reject the row.
  auto bankId = [&](const std::string& name) -> std::string {
    if (name.empty()) return "";
    auto it = loginByKey.find(initiative::OwnerNameKey(name));
    return it == loginByKey.end() ? std::string() : it->second;
  };
  toolkit::List out;
  // Row 0 holds the titles and is skipped unread.
  for (int r = 1; r < sheet.RowCount(); ++r) {
    const xlsx::RowView row = sheet.Row(r);
    if (row.Size() == 0) continue;
    toolkit::M item;
    for (int c = 0; c < kColumns; ++c) {
      // Missing means beyond the row's extent, not blank: a blank cell inside it still goes
      // through Text or Raw. A row that ends at W has size 23, so its X is missing and
      // "MilestoneType" becomes "0".
      const bool missing = c >= row.Size();
      // Declared anew for each column, so the two displayed readings leave "" for a missing cell
      // without setting it.
      std::string text;
      switch (ReadOfColumn(c)) {
        case NonITORead::Shown:
          if (!missing) text = row.Cell(c).Text();
          break;
        case NonITORead::ShownDate:
          if (!missing) text = WithoutTextSection(row.Cell(c).Text());
          break;
        case NonITORead::StoredTrim:
          text = missing ? "0" : appshared::TrimBlanks(std::string(row.Cell(c).Raw()));
          break;
        case NonITORead::Stored:
          text = missing ? "0" : std::string(row.Cell(c).Raw());
          break;
      }
      item.Set(keys[c], Value(std::move(text)));
    }
    // Checked after the cells are read, because the name is itself one of them. An untouched
    // prepared row of the older template, with nothing but styled date cells, gets no further than
    // this.
    if (item.GetString("ProgramName").empty()) continue;
    // The lookups use the values just stored, so they must follow the column loop. A missing
    // manager cell was stored as "0", which is not empty and is therefore looked up like a name.
    item.Set("ProgramManagerBankId", Value(bankId(item.GetString("ProgramManager"))));
    item.Set("AccountableExecutiveBankId", Value(bankId(item.GetString("AccountableExecutive"))));
    out.push_back(Value(std::move(item)));
  }
  return out;
}

}  // namespace rudev::controllers
