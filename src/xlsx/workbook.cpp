/*
 * Holds a workbook while it is built. A Sheet keeps one small record per cell in rows_ and stores
 * texts and formulas aside, in texts_ and formulas_, reached by offset or index. A cell setter
 * checks its address first, then reaches the cell through At, which grows the grid, and changes
 * its value, its style or both. Styles belong to the Workbook: AddStyle gives the ids that sheets
 * test against styles_, so a style must be added before a cell can use it. Address errors are
 * returned, and the first is also kept in first_error_.
 */
#include "xlsx/workbook.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

#include "xlsx/number_format.h"

namespace xlsx {

namespace {

// Applies to cell texts, formulas and comments alike. It counts bytes, so text in three-byte
// characters is cut after 10,922 of them.
constexpr size_t kMaxTextBytes = 32767;

// The longest prefix of at most `max` bytes that ends on a UTF-8 character boundary.
std::string_view CutText(std::string_view s, size_t max) {
  if (s.size() <= max) return s;
  // s[n] is the first byte to be dropped; while it is a continuation byte the cut would split a
  // character, so n steps back. Cutting "abcé" (five bytes) to 4 finds the second byte of "é" at
  // s[4], moves to its lead byte at s[3] and keeps "abc".
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// Folds ASCII letters only; the bytes of multi-byte UTF-8 characters pass through unchanged.
std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// An unset colour is keyed as "-", which keeps it apart from black, "000000". Its leftover rgb
// value is ignored, as in Color's operator==.
void KeyColor(std::string* k, Color c) {
  k->append(c.set ? ColorText(c) : "-");
  k->push_back('|');
}

// AddStyle treats equal keys as equal styles, so each field of Style has to appear here. A field
// added to Style but not to this key would make two different looks share one id, and the second
// would be shown as the first.
std::string StyleKey(const Style& s) {
  std::string k;
  k += s.font.name + "|" + std::to_string(s.font.size) + "|";
  k.push_back(static_cast<char>('0' + s.font.bold));
  k.push_back(static_cast<char>('0' + s.font.italic));
  k.push_back(static_cast<char>('0' + s.font.underline));
  k.push_back(static_cast<char>('0' + s.font.strike));
  k.push_back('|');
  KeyColor(&k, s.font.color);
  k += std::to_string(static_cast<int>(s.fill.pattern)) + "|";
  KeyColor(&k, s.fill.fg);
  KeyColor(&k, s.fill.bg);
  for (const Border* b : {&s.left, &s.right, &s.top, &s.bottom}) {
    k += std::to_string(static_cast<int>(b->style)) + "|";
    KeyColor(&k, b->color);
  }
  k += std::to_string(static_cast<int>(s.horizontal)) + "|" + std::to_string(static_cast<int>(s.vertical)) + "|";
  k.push_back(static_cast<char>('0' + s.wrap));
  k += "|" + s.number_format;
  return k;
}

// Compares leading bytes only and does not decode the picture. The size test comes first, so empty
// or very short data matches nothing.
bool ImageKnown(const std::string& b) {
  auto starts = [&](std::string_view sig) { return b.size() >= sig.size() && std::string_view(b).substr(0, sig.size()) == sig; };
  return starts("\x89PNG\r\n\x1a\n") || starts("\xff\xd8\xff") || starts("GIF87a") || starts("GIF89a") ||
         starts("BM");
}

}  // namespace

// ---- Sheet ----

toolkit::Error Sheet::Check(int row, int col) {
  if (row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns) {
    toolkit::Error err("xlsx: sheet \"" + name_ + "\": cell (row " + std::to_string(row) + ", column " +
                       std::to_string(col) + ") is outside the sheet");
    // Later address errors are returned but do not replace the first.
    if (!first_error_) first_error_ = err;
    return err;
  }
  return toolkit::Error();
}

// Expects an address that has passed Check, since a negative index would turn into a huge size. On
// an empty sheet At(2, 3) makes three rows and gives row 2 four cells, of which 0 to 2 stay
// Kind::None. The pointer holds until rows_ or that row's cells grow again, so use it before the
// next call.
Sheet::CellData* Sheet::At(int row, int col) {
  if (static_cast<size_t>(row) >= rows_.size()) rows_.resize(static_cast<size_t>(row) + 1);
  auto& cells = rows_[static_cast<size_t>(row)].cells;
  if (static_cast<size_t>(col) >= cells.size()) {
    // Rows of a sheet tend to be alike: a new row gets the room the last grown one needed.
    if (cells.capacity() == 0) cells.reserve(std::max(row_width_, static_cast<size_t>(col) + 1));
    cells.resize(static_cast<size_t>(col) + 1);
    row_width_ = cells.size();
  }
  return &cells[static_cast<size_t>(col)];
}

// Returns an offset, not a pointer, because texts_ may move as it grows. After "ab" is stored at
// 0, the next text starts at 3, past the NUL. Overwriting a cell leaves its old bytes in place, so
// repeated writes keep adding to texts_.
uint64_t Sheet::AddText(std::string_view text) {
  uint64_t at = texts_.size();
  texts_.append(CutText(text, kMaxTextBytes));
  texts_.push_back('\0');
  return at;
}

toolkit::Error Sheet::SetText(int row, int col, std::string_view text) {
  if (auto err = Check(row, col)) return err;
  StoreText(At(row, col), text);
  return toolkit::Error();
}

// Empty text becomes Blank, not None, which marks the cell as written. The cell pointer stays
// valid across AddText because that grows texts_ and not the grid.
void Sheet::StoreText(CellData* c, std::string_view text) {
  if (text.empty()) {
    c->kind = Kind::Blank;
  } else {
    c->kind = Kind::Text;
    c->text = AddText(text);
  }
}

// number shares its storage with text, so kind must change together with it: a stale Text kind
// would make the bits of the double be read as an offset.
toolkit::Error Sheet::SetNumber(int row, int col, double value) {
  if (auto err = Check(row, col)) return err;
  CellData* c = At(row, col);
  c->kind = Kind::Number;
  c->number = value;
  return toolkit::Error();
}

toolkit::Error Sheet::SetBool(int row, int col, bool value) {
  if (auto err = Check(row, col)) return err;
  CellData* c = At(row, col);
  c->kind = Kind::Bool;
  c->number = value ? 1 : 0;
  return toolkit::Error();
}

// The cell becomes a plain Number; nothing in it records that it was a date, so without a date
// format it shows as a serial number.
toolkit::Error Sheet::SetDate(int row, int col, const toolkit::Time& t) {
  return SetNumber(row, col, TimeToSerial(t));
}

toolkit::Error Sheet::SetFormula(int row, int col, std::string_view formula, double result) {
  if (auto err = Check(row, col)) return err;
  CellData* c = At(row, col);
  c->kind = Kind::Formula;
  c->number = result;
  std::string f(formula);
  // The "=" is added before the cut, so it counts towards the byte limit.
  if (f.empty() || f[0] != '=') f.insert(f.begin(), '=');
  // The index is taken before the append, so it names the entry about to be added. A formula set
  // again on the same cell gets a new entry and the old one remains.
  c->formula = static_cast<uint32_t>(formulas_.size());
  formulas_.emplace_back(CutText(f, kMaxTextBytes));
  return toolkit::Error();
}

// Both the address and the style id are checked before At, so a refused call neither grows the
// grid nor leaves a cell half changed.
toolkit::Error Sheet::Set(int row, int col, std::string_view text, StyleId style) {
  if (auto err = CheckStyled(row, col, style)) return err;
  CellData* c = At(row, col);
  c->style = style;
  StoreText(c, text);
  return toolkit::Error();
}

toolkit::Error Sheet::Set(int row, int col, double value, StyleId style) {
  if (auto err = CheckStyled(row, col, style)) return err;
  CellData* c = At(row, col);
  c->style = style;
  c->kind = Kind::Number;
  c->number = value;
  return toolkit::Error();
}

toolkit::Error Sheet::CheckStyled(int row, int col, StyleId style) {
  if (auto err = Check(row, col)) return err;
  // Ids are positions in styles_, so this comparison is the whole test; an id from another
  // workbook passes if it is small enough. Unlike an address error, this one is not kept in
  // first_error_.
  if (style >= book_->styles_.size()) {
    return toolkit::Error("xlsx: sheet \"" + name_ + "\": style " + std::to_string(style) + " is unknown");
  }
  return toolkit::Error();
}

toolkit::Error Sheet::SetStyle(int row, int col, StyleId style) {
  if (auto err = CheckStyled(row, col, style)) return err;
  At(row, col)->style = style;
  return toolkit::Error();
}

toolkit::Error Sheet::SetStyle(const Range& r, StyleId style) {
  if (auto err = Check(r.first_row, r.first_col)) return err;
  if (auto err = Check(r.last_row, r.last_col)) return err;
  if (style >= book_->styles_.size()) {
    return toolkit::Error("xlsx: sheet \"" + name_ + "\": style " + std::to_string(style) + " is unknown");
  }
  for (int row = r.first_row; row <= r.last_row; ++row) {
    // Growing the row to its last column first lets the inner loop index cells directly. The
    // reference to cells must be taken afterwards, as this call may reallocate rows_. Cells not
    // written before keep Kind::None and gain just the style.
    At(row, r.last_col);
    auto& cells = rows_[static_cast<size_t>(row)].cells;
    for (int col = r.first_col; col <= r.last_col; ++col) cells[static_cast<size_t>(col)].style = style;
  }
  return toolkit::Error();
}

toolkit::Error Sheet::Merge(const Range& range) {
  Range r = Range::Make(range.first_row, range.first_col, range.last_row, range.last_col);
  if (auto err = Check(r.first_row, r.first_col)) return err;
  if (auto err = Check(r.last_row, r.last_col)) return err;
  // A single cell counts as success but is not recorded, so it cannot conflict with a later merge.
  if (r.IsSingleCell()) return toolkit::Error();
  for (const Range& m : merges_) {
    if (m.Overlaps(r)) {
      return toolkit::Error("xlsx: sheet \"" + name_ + "\": merge " + RangeName(r) + " overlaps merge " + RangeName(m));
    }
  }
  merges_.push_back(r);
  return toolkit::Error();
}

toolkit::Error Sheet::SetColumnWidth(int first_col, int last_col, double width) {
  // Swapped bounds are accepted: columns 3 to 1 at width 12 add entries for columns 1, 2 and 3.
  if (first_col > last_col) std::swap(first_col, last_col);
  if (auto err = Check(0, first_col)) return err;
  if (auto err = Check(0, last_col)) return err;
  // Written as a negated comparison so that NaN, which fails every ordering test, is refused too.
  if (!(width >= 0) || width > 255) {
    return toolkit::Error("xlsx: sheet \"" + name_ + "\": column width " + std::to_string(width) + " is outside 0..255");
  }
  for (int c = first_col; c <= last_col; ++c) widths_.emplace_back(c, width);
  return toolkit::Error();
}

toolkit::Error Sheet::SetRowHeight(int row, double height) {
  if (auto err = Check(row, 0)) return err;
  if (!(height >= 0) || height > 409) {
    return toolkit::Error("xlsx: sheet \"" + name_ + "\": row height " + std::to_string(height) + " is outside 0..409");
  }
  // A height alone is enough to create the row, with no cells in it, and so it counts in RowCount.
  if (static_cast<size_t>(row) >= rows_.size()) rows_.resize(static_cast<size_t>(row) + 1);
  rows_[static_cast<size_t>(row)].height = height;
  return toolkit::Error();
}

toolkit::Error Sheet::AddValidationList(const Range& range, const std::vector<std::string>& items) {
  if (auto err = Check(range.first_row, range.first_col)) return err;
  if (auto err = Check(range.last_row, range.last_col)) return err;
  if (items.empty()) return toolkit::Error("xlsx: sheet \"" + name_ + "\": a validation list needs at least one item");
  size_t total = 0;
  for (const auto& it : items) {
    if (it.find('"') != std::string::npos) {
      return toolkit::Error("xlsx: sheet \"" + name_ + "\": validation item \"" + it + "\" holds a double quote");
    }
    // Each item adds its size plus one for a comma, and the test takes off the one comma too many:
    // "Yes" and "No" give 4 + 3 - 1 = 6, the length of "Yes,No".
    total += it.size() + 1;
  }
  if (total - 1 > 255) {
    return toolkit::Error("xlsx: sheet \"" + name_ + "\": validation list items exceed 255 characters; use a source range");
  }
  validations_.push_back(Validation{Range::Make(range.first_row, range.first_col, range.last_row, range.last_col), items, ""});
  return toolkit::Error();
}

toolkit::Error Sheet::AddValidationSource(const Range& range, std::string_view source) {
  if (auto err = Check(range.first_row, range.first_col)) return err;
  if (auto err = Check(range.last_row, range.last_col)) return err;
  std::string s(source);
  // Stripping the "=" here and adding it back below makes both spellings store the same text, and
  // lets a lone "=" be refused as empty. A Validation fills either items or source, never both.
  if (!s.empty() && s[0] == '=') s.erase(0, 1);
  if (s.empty()) return toolkit::Error("xlsx: sheet \"" + name_ + "\": a validation source needs a range");
  validations_.push_back(Validation{Range::Make(range.first_row, range.first_col, range.last_row, range.last_col), {}, "=" + s});
  return toolkit::Error();
}

toolkit::Error Sheet::AddComment(int row, int col, std::string_view text, std::string_view author) {
  if (auto err = Check(row, col)) return err;
  // A cell holds one comment: a second call replaces both text and author, so leaving out the
  // author clears the earlier one.
  for (auto& c : comments_) {
    if (c.row == row && c.col == col) {
      c.text = std::string(CutText(text, kMaxTextBytes));
      c.author = std::string(author);
      return toolkit::Error();
    }
  }
  comments_.push_back(Comment{row, col, std::string(CutText(text, kMaxTextBytes)), std::string(author)});
  return toolkit::Error();
}

toolkit::Error Sheet::AddImage(int row, int col, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return toolkit::Error("xlsx: cannot read image \"" + path + "\"");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return toolkit::Error("xlsx: cannot read image \"" + path + "\"");
  // AddImageData repeats this test for callers that pass bytes directly; testing here as well lets
  // the error name the file. The cell address is checked last, after the file has been read.
  if (!ImageKnown(bytes)) return toolkit::Error("xlsx: \"" + path + "\" is not a PNG, JPEG, GIF or BMP image");
  return AddImageData(row, col, std::move(bytes));
}

toolkit::Error Sheet::AddImageData(int row, int col, std::string bytes) {
  if (auto err = Check(row, col)) return err;
  if (!ImageKnown(bytes)) return toolkit::Error("xlsx: image data is not a PNG, JPEG, GIF or BMP image");
  images_.push_back(Image{row, col, std::move(bytes)});
  return toolkit::Error();
}

// There is no error to return, so values out of range are clamped: -3 becomes 0, which freezes
// nothing in that direction.
void Sheet::FreezePanes(int row, int col) {
  freeze_row_ = std::clamp(row, 0, kMaxRows - 1);
  freeze_col_ = std::clamp(col, 0, kMaxColumns - 1);
}

void Sheet::HideGridLines() { hide_grid_ = true; }

// ---- Workbook ----

Workbook::Workbook() {
  styles_.push_back(Style{});
  style_ids_.emplace(StyleKey(Style{}), kDefaultStyle);
}

Workbook::~Workbook() = default;

void Workbook::SetDefaultFont(std::string_view name, double size) {
  if (!name.empty()) default_font_ = std::string(name);
  if (size > 0) default_size_ = size;
}

std::pair<Sheet*, toolkit::Error> Workbook::AddSheet(std::string_view name) {
  auto refuse = [&](const std::string& why) {
    return std::pair<Sheet*, toolkit::Error>{nullptr, toolkit::Error("xlsx: sheet name \"" + std::string(name) + "\" " + why)};
  };
  if (name.empty()) return refuse("is empty");
  size_t chars = 0;
  // Counts characters by skipping UTF-8 continuation bytes, so "Café" is four characters although
  // it takes five bytes.
  for (unsigned char c : name) chars += (c & 0xC0) != 0x80;
  if (chars > 31) return refuse("is longer than 31 characters");
  if (name.find_first_of("[]:*?/\\") != std::string_view::npos) return refuse("holds one of []:*?/\\");
  if (name.front() == '\'' || name.back() == '\'') return refuse("begins or ends with an apostrophe");
  if (FindSheet(name)) return refuse("is already taken");
  // The Sheet sits behind a unique_ptr, so the pointer returned here stays valid when sheets_
  // grows; RemoveSheet ends its life.
  sheets_.push_back(std::unique_ptr<Sheet>(new Sheet(this, std::string(name))));
  return {sheets_.back().get(), toolkit::Error()};
}

Sheet* Workbook::FindSheet(std::string_view name) {
  std::string want = Lowered(name);
  for (auto& s : sheets_) {
    if (Lowered(s->Name()) == want) return s.get();
  }
  return nullptr;
}

bool Workbook::RemoveSheet(std::string_view name) {
  std::string want = Lowered(name);
  for (auto it = sheets_.begin(); it != sheets_.end(); ++it) {
    if (Lowered((*it)->Name()) == want) {
      sheets_.erase(it);
      return true;
    }
  }
  return false;
}

StyleId Workbook::AddStyle(const Style& style) {
  std::string key = StyleKey(style);
  auto it = style_ids_.find(key);
  // The lookup comes before the limit test, so a style already known still gets its own id when
  // the table is full.
  if (it != style_ids_.end()) return it->second;
  // The limit also keeps ids within the 24 bits that CellData gives them.
  if (styles_.size() >= kMaxStyles) {
    if (!style_error_) style_error_ = toolkit::Error("xlsx: more than " + std::to_string(kMaxStyles) + " styles");
    return kDefaultStyle;
  }
  auto id = static_cast<StyleId>(styles_.size());
  styles_.push_back(style);
  style_ids_.emplace(std::move(key), id);
  return id;
}

// The reference points into styles_, so a later AddStyle that adds an entry may invalidate it.
const Style& Workbook::StyleOf(StyleId id) const { return id < styles_.size() ? styles_[id] : styles_[0]; }

}  // namespace xlsx
