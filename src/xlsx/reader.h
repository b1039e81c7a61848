// xlsx::Reader opens an .xlsx workbook (an uploaded file, so untrusted) and reads its sheets.
//
// Sheets are found by index (in workbook order) or by name and parsed on first use. A sheet gives its
// rows top to bottom, row 0 being the sheet's row 1; a row's size is its cell count as stored: one past
// its last stored cell, gaps before it reading as empty cells, so a row whose last stored cell is in
// column J has ten cells even when some are empty. Rows never stored read as rows of no cells.
// Each cell offers its type, its stored value as text (Raw: a number exactly as written, 1234.5678),
// its displayed text under its number format (Text: 1,234.57 under "#,##0.00"), its number, date,
// formula and style. Shared strings, inline strings, rich text, dates in the 1900 and 1904 systems and
// merged ranges are understood.
//
// Hostile files are bounded by ReadLimits: every part is counted while it is inflated (declared sizes
// are not trusted), the large parts are read as a stream of rows and strings, and a file past a
// limit is refused with an error that names the limit. Memory then stays within about the shared-
// string limit plus 24 bytes per cell of the sheets read plus their stored texts.
//
// A Reader is movable, not copyable, and not safe for concurrent use; views (SheetView, RowView,
// CellView) are small handles valid while their Reader lives.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/time.h"
#include "xlsx/cell_name.h"
#include "xlsx/style.h"

namespace xlsx {

struct ReadLimits {
  uint64_t max_part_bytes = 512ull << 20;          // what any one part may expand to
  uint64_t max_total_bytes = 2048ull << 20;        // all parts read, together
  uint64_t max_meta_bytes = 32ull << 20;           // workbook, relationships and styles (parsed whole)
  uint64_t max_shared_strings = 5000000;           // entries of the shared-strings table
  uint64_t max_shared_string_bytes = 256ull << 20; // their texts, together
  uint64_t max_element_bytes = 64ull << 20;        // one row or one shared string in the markup
  int max_rows = kMaxRows;                         // rows of a sheet (its last row number)
  // The error text of a sheet past max_rows, for a caller that sets its own row cap and shows the
  // refusal as it stands; empty: the reader's own text, naming the sheet and the file.
  std::string rows_refusal;
  int max_columns = kMaxColumns;                   // columns of a row (its last column)
  uint64_t max_cells = 20000000;                   // cells of a sheet, empty ones inside rows included
  uint64_t max_entries = 10000;                    // entries of the zip container
  int max_sheets = 1000;
};

enum class CellType : uint8_t { Empty, Number, Text, Boolean, Error };

namespace internal {
struct Book;
struct SheetData;
struct StoredCell;
}  // namespace internal

class CellView {
 public:
  CellType Type() const;
  bool Empty() const { return Type() == CellType::Empty; }
  // The stored value as text: a number as written in the file, a text as stored, "1" or "0" for a
  // boolean, the error code ("#DIV/0!") for an error; the empty text for an empty cell.
  std::string_view Raw() const;
  // The text shown for the cell: numbers under the cell's number format, texts under its text section
  // (as stored when it has none), booleans as TRUE or FALSE, errors as stored.
  std::string Text() const;
  // The stored value read as a decimal number (the whole text, for text cells too); an error when it
  // is not one. Booleans read as 1 and 0.
  std::pair<double, toolkit::Error> Number() const;
  // A number shown under a date or time format.
  bool IsDate() const;
  // The instant (UTC) of a number cell read as a date serial in the workbook's date system.
  std::pair<toolkit::Time, toolkit::Error> Date() const;
  // The formula as stored, without "="; empty when the cell has none (or shares another's).
  std::string_view Formula() const;
  // The cell's style as stored (the workbook's default style for an empty or unstyled cell).
  const Style& Format() const;
  std::string_view NumberFormat() const { return Format().number_format; }

 private:
  friend class RowView;
  friend class SheetView;
  CellView(const internal::Book* b, const internal::SheetData* s, const internal::StoredCell* c, int row, int col)
      : book_(b), sheet_(s), cell_(c), row_(row), col_(col) {}
  const internal::Book* book_;
  const internal::SheetData* sheet_;
  const internal::StoredCell* cell_;  // null for an empty cell
  int row_, col_;
};

class RowView {
 public:
  // The cell count as stored (see the file comment).
  int Size() const { return count_; }
  // The cell of a zero-based column; an empty cell beyond Size().
  CellView Cell(int col) const;

 private:
  friend class SheetView;
  RowView(const internal::Book* b, const internal::SheetData* s, int row, uint32_t first, int count)
      : book_(b), sheet_(s), row_(row), first_(first), count_(count) {}
  const internal::Book* book_;
  const internal::SheetData* sheet_;
  int row_;
  uint32_t first_;
  int count_;
};

class SheetView {
 public:
  SheetView() = default;  // a sheet of no rows
  const std::string& Name() const;
  // One past the last stored row.
  int RowCount() const;
  RowView Row(int row) const;
  CellView Cell(int row, int col) const;
  // The cell of a name such as "C7"; an empty cell for a name that does not parse.
  CellView Cell(std::string_view name) const;
  const std::vector<Range>& Merges() const;

 private:
  friend class Reader;
  SheetView(const internal::Book* b, const internal::SheetData* s) : book_(b), sheet_(s) {}
  const internal::Book* book_ = nullptr;
  const internal::SheetData* sheet_ = nullptr;
};

class Reader {
 public:
  // Opens a workbook: its container, sheet list, styles and shared strings. Sheets are read later.
  static std::pair<Reader, toolkit::Error> Open(const std::string& path, const ReadLimits& limits = ReadLimits());

  Reader();
  ~Reader();
  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) noexcept;

  int SheetCount() const;
  // The name of a sheet by zero-based index; the empty text beyond the last.
  const std::string& SheetName(int index) const;
  // The zero-based index of a sheet by exact name, or -1.
  int SheetIndex(std::string_view name) const;
  // The sheet, parsed on first use; a sheet that breaks a limit or cannot be read gives an error
  // (and the same error on every later call).
  std::pair<SheetView, toolkit::Error> Sheet(int index);
  std::pair<SheetView, toolkit::Error> Sheet(std::string_view name);
  // True for the 1904 date system.
  bool Date1904() const;

 private:
  std::unique_ptr<internal::Book> book_;
};

}  // namespace xlsx
