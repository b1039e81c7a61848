// xlsx::Workbook builds a styled workbook in memory and writes it to an .xlsx file in one pass.
//
// A workbook holds named sheets (none until AddSheet; no default "Sheet1") and a table of styles.
// Each sheet is a grid of cells addressed by zero-based row and column: a value (text, number,
// boolean, date, formula, or an empty text) and a style id, set independently, so ranges may be
// styled before or after their values are written; merges, column widths, row heights, list
// validations, comments, images, frozen panes and hidden grid lines complete the sheet.
// Save writes the file under a temporary name in the target folder and renames it when complete:
// the target is either the whole new workbook or untouched, and every failure is reported.
//
// A cell that was written (even with the empty text) or styled is stored in the file, so a reader
// sees it among its row's cells; a cell never touched is absent. Texts longer than 32,767 bytes are
// cut to that length at a character boundary, as the file format allows no more.
//
// A Workbook is neither copyable nor movable (its sheets point back to it) and, with its sheets, not
// safe for concurrent use; distinct workbooks are independent.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/time.h"
#include "xlsx/cell_name.h"
#include "xlsx/style.h"

namespace xlsx {

// The id of a style added to a workbook; 0 is the default style (no formatting).
using StyleId = uint32_t;
inline constexpr StyleId kDefaultStyle = 0;
inline constexpr StyleId kMaxStyles = (1u << 24) - 1;

class Workbook;

class Sheet {
 public:
  const std::string& Name() const { return name_; }

  // Values. Each keeps the cell's style; an address outside the sheet's limits is an error and
  // changes nothing (Save then fails with the first such error, so it cannot pass unnoticed).
  toolkit::Error SetText(int row, int col, std::string_view text);
  toolkit::Error SetNumber(int row, int col, double value);
  toolkit::Error SetBool(int row, int col, bool value);
  // The serial number of the date and time `t` shows in its own zone; the cell's style decides how
  // it is shown (give it a date format, e.g. "dd/mm/yyyy").
  toolkit::Error SetDate(int row, int col, const toolkit::Time& t);
  // A formula such as "=SUM(A1:A3)" (the leading "=" is optional) with the result shown until the
  // reading application recalculates.
  toolkit::Error SetFormula(int row, int col, std::string_view formula, double result = 0);
  // Value and style in one call.
  toolkit::Error Set(int row, int col, std::string_view text, StyleId style);
  toolkit::Error Set(int row, int col, double value, StyleId style);

  // Styles. An id the workbook did not give is an error.
  toolkit::Error SetStyle(int row, int col, StyleId style);
  // Gives every cell of the range the style, written or not.
  toolkit::Error SetStyle(const Range& range, StyleId style);

  // Merges a range; the top-left cell's value shows across it. A single cell merges nothing; a
  // range overlapping an earlier merge is an error.
  toolkit::Error Merge(const Range& range);
  const std::vector<Range>& Merges() const { return merges_; }

  // Width in characters of the default font's digits, for columns first..last; a later call wins
  // for the columns it names.
  toolkit::Error SetColumnWidth(int first_col, int last_col, double width);
  // Height in points.
  toolkit::Error SetRowHeight(int row, double height);

  // A drop-down list of fixed items on the range. The items joined by "," may not exceed 255
  // characters (the file format's limit); use a source range for longer lists.
  toolkit::Error AddValidationList(const Range& range, const std::vector<std::string>& items);
  // A drop-down list whose items come from cells, e.g. "Lists!$A$1:$A$40" or "=$H$1:$H$9".
  // (libxlsxwriter 1.1.4 keeps a copy of the source text for good: a few bytes per call of Save.)
  toolkit::Error AddValidationSource(const Range& range, std::string_view source);

  // A comment on a cell, shown on hover; "\n" in the text breaks lines.
  toolkit::Error AddComment(int row, int col, std::string_view text, std::string_view author = {});

  // A PNG, JPEG, GIF or BMP picture with its top-left corner at the cell, at its own size. The file is
  // read now; a missing or unrecognised file is an error.
  toolkit::Error AddImage(int row, int col, const std::string& path);
  toolkit::Error AddImageData(int row, int col, std::string bytes);

  // Freezes the rows above `row` and the columns left of `col` (FreezePanes(1, 0) keeps row 1 in view).
  void FreezePanes(int row, int col);
  void HideGridLines();

  // The number of rows holding a stored cell or a height (one past the last such row).
  int RowCount() const { return static_cast<int>(rows_.size()); }

 private:
  friend class Workbook;
  friend struct SheetWriter;
  Sheet(Workbook* book, std::string name) : book_(book), name_(std::move(name)) {}

  enum class Kind : uint8_t { None, Blank, Text, Number, Bool, Formula };
  // 16 bytes a cell: a sheet of a million cells holds 16 MB of them.
  struct CellData {
    union {
      double number = 0;  // Number, Bool, and a Formula's result
      uint64_t text;      // Text: where its bytes begin in texts_
    };
    uint32_t formula = 0;  // Formula: its index in formulas_
    StyleId style : 24 = kDefaultStyle;
    Kind kind : 8 = Kind::None;
  };
  struct RowData {
    std::vector<CellData> cells;  // dense from column 0
    double height = 0;
  };
  struct Validation {
    Range range;
    std::vector<std::string> items;
    std::string source;
  };
  struct Comment {
    int row, col;
    std::string text, author;
  };
  struct Image {
    int row, col;
    std::string bytes;
  };

  toolkit::Error Check(int row, int col);
  toolkit::Error CheckStyled(int row, int col, StyleId style);
  CellData* At(int row, int col);
  void StoreText(CellData* c, std::string_view text);
  uint64_t AddText(std::string_view text);

  Workbook* book_;
  std::string name_;
  std::vector<RowData> rows_;
  std::string texts_;                  // the texts of Text cells, each ended by a NUL
  std::vector<std::string> formulas_;  // the formulas, "=" first
  size_t row_width_ = 0;               // the cells the last grown row holds: room for the next
  std::vector<Range> merges_;
  std::vector<std::pair<int, double>> widths_;  // (column, width), in request order
  std::vector<Validation> validations_;
  std::vector<Comment> comments_;
  std::vector<Image> images_;
  int freeze_row_ = 0, freeze_col_ = 0;
  bool hide_grid_ = false;
  toolkit::Error first_error_;
};

class Workbook {
 public:
  Workbook();
  ~Workbook();
  Workbook(const Workbook&) = delete;
  Workbook& operator=(const Workbook&) = delete;

  // The font of every cell whose style names none (and of unstyled cells); "Calibri" 11 unless set.
  void SetDefaultFont(std::string_view name, double size);

  // Adds a sheet. Names are 1 to 31 characters without []:*?/\ , not beginning or ending with an
  // apostrophe, and unique regardless of letter case; others are refused.
  std::pair<Sheet*, toolkit::Error> AddSheet(std::string_view name);
  // The sheet of that name (letter case ignored), or null.
  Sheet* FindSheet(std::string_view name);
  // Removes a sheet; false when there is none of that name.
  bool RemoveSheet(std::string_view name);
  size_t SheetCount() const { return sheets_.size(); }
  Sheet* SheetAt(size_t index) { return index < sheets_.size() ? sheets_[index].get() : nullptr; }

  // The id of a style; equal styles share one id. A workbook holds at most kMaxStyles distinct
  // styles (spreadsheet applications open no more than 64,000): past that the default style's id
  // is given and Save fails.
  StyleId AddStyle(const Style& style);
  // The style of an id (the default style for unknown ids).
  const Style& StyleOf(StyleId id) const;

  // Writes the workbook to `path` (conventionally ending in ".xlsx"), replacing an existing file only
  // when the new one is complete. A workbook without sheets, a missing folder, an unwritable file or
  // an earlier cell error is reported and leaves no file behind.
  toolkit::Error Save(const std::string& path) const;

 private:
  friend class Sheet;
  friend struct SheetWriter;
  std::vector<std::unique_ptr<Sheet>> sheets_;
  std::vector<Style> styles_;
  std::unordered_map<std::string, StyleId> style_ids_;
  toolkit::Error style_error_;
  std::string default_font_ = "Calibri";
  double default_size_ = 11;
};

}  // namespace xlsx
