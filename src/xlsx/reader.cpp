#include "xlsx/reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include <pugixml.hpp>

#include "xlsx/element_stream.h"
#include "xlsx/number_format.h"
#include "xlsx/zip_part.h"

namespace xlsx {

namespace internal {

enum : uint8_t { kShared = 1, kHasFormula = 2 };

struct StoredCell {
  double number = 0;
  uint32_t a = 0;  // text offset (arena) or shared-string index
  uint32_t b = 0;  // text length
  uint32_t style = 0;
  CellType type = CellType::Empty;
  uint8_t flags = 0;
};

struct SheetData {
  std::string name;
  std::string part;
  bool loaded = false;
  toolkit::Error error;
  std::vector<StoredCell> cells;
  std::vector<std::pair<uint32_t, uint32_t>> rows;  // first cell, count
  std::string arena;
  std::vector<Range> merges;
  std::unordered_map<uint64_t, std::string> formulas;
};

struct XfInfo {
  Style style;
  bool is_date = false;
};

struct Book {
  std::string path;
  ReadLimits limits;
  ZipParts zip;
  bool date1904 = false;
  std::string sst_text;
  std::vector<std::pair<uint32_t, uint32_t>> sst;
  std::vector<XfInfo> xfs;
  Style default_style;
  std::vector<std::unique_ptr<SheetData>> sheets;
};

}  // namespace internal

namespace {

using internal::Book;
using internal::SheetData;
using internal::StoredCell;

const unsigned int kParseFlags = pugi::parse_escapes | pugi::parse_cdata | pugi::parse_eol | pugi::parse_ws_pcdata_single;

std::string_view Local(const char* name) {
  std::string_view s(name);
  size_t colon = s.rfind(':');
  return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

pugi::xml_node Child(pugi::xml_node n, std::string_view local) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && Local(c.name()) == local) return c;
  }
  return pugi::xml_node();
}

// The r:id attribute (any prefix bound to the relationships namespace; the prefix itself is free).
std::string RelId(pugi::xml_node n) {
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    std::string_view name(a.name());
    if (name.size() > 3 && name.substr(name.size() - 3) == ":id") return a.value();
  }
  return std::string();
}

bool Truthy(pugi::xml_attribute a, bool absent) {
  if (!a) return absent;
  std::string_view v(a.value());
  return v == "1" || v == "true" || v == "on";
}

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendUtf8(std::string* out, uint32_t cp) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Appends a stored text, decoding the "_xHHHH_" escapes of characters XML cannot hold.
void AppendStored(std::string* out, const char* s) {
  const char* p = s;
  while (*p) {
    if (p[0] == '_' && p[1] == 'x') {
      int h[4];
      bool ok = true;
      for (int i = 0; i < 4 && ok; ++i) {
        h[i] = p[2 + i] ? Hex(p[2 + i]) : -1;
        ok = h[i] >= 0;
      }
      if (ok && p[6] == '_') {
        AppendUtf8(out, static_cast<uint32_t>((h[0] << 12) | (h[1] << 8) | (h[2] << 4) | h[3]));
        p += 7;
        continue;
      }
    }
    out->push_back(*p++);
  }
}

// The text of an <si> or <is> element: its <t>, or the <t> of each rich-text run; phonetic runs skipped.
void StringItemText(pugi::xml_node item, std::string* out) {
  for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    std::string_view n = Local(c.name());
    if (n == "t") {
      AppendStored(out, c.child_value());
    } else if (n == "r") {
      pugi::xml_node t = Child(c, "t");
      if (t) AppendStored(out, t.child_value());
    }
  }
}

const uint32_t kPalette[64] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// An rgb or indexed colour; theme and automatic colours read as unset.
Color ReadColor(pugi::xml_node n) {
  if (!n) return Color{};
  if (pugi::xml_attribute rgb = n.attribute("rgb")) {
    auto [c, err] = ParseColor(rgb.value());
    return err ? Color{} : c;
  }
  if (pugi::xml_attribute idx = n.attribute("indexed")) {
    int i = idx.as_int(-1);
    if (i >= 0 && i < 64) return Color::RGB(kPalette[i]);
  }
  return Color{};
}

BorderStyle ReadBorderStyle(std::string_view s) {
  static const char* names[] = {"none", "thin", "medium", "dashed", "dotted", "thick", "double", "hair",
                                "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot",
                                "slantDashDot"};
  for (int i = 0; i < 14; ++i) {
    if (s == names[i]) return static_cast<BorderStyle>(i);
  }
  return BorderStyle::None;
}

FillPattern ReadPattern(std::string_view s) {
  static const char* names[] = {"none", "solid", "mediumGray", "darkGray", "lightGray", "darkHorizontal",
                                "darkVertical", "darkDown", "darkUp", "darkGrid", "darkTrellis",
                                "lightHorizontal", "lightVertical", "lightDown", "lightUp", "lightGrid",
                                "lightTrellis", "gray125", "gray0625"};
  for (int i = 0; i < 19; ++i) {
    if (s == names[i]) return static_cast<FillPattern>(i);
  }
  return FillPattern::None;
}

Font ReadFont(pugi::xml_node f) {
  Font font;
  for (pugi::xml_node c = f.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    std::string_view n = Local(c.name());
    pugi::xml_attribute val = c.attribute("val");
    if (n == "b") font.bold = Truthy(val, true);
    else if (n == "i") font.italic = Truthy(val, true);
    else if (n == "strike") font.strike = Truthy(val, true);
    else if (n == "u") font.underline = !val || std::string_view(val.value()) != "none";
    else if (n == "sz") font.size = val.as_double(0);
    else if (n == "name") font.name = val.value();
    else if (n == "color") font.color = ReadColor(c);
  }
  return font;
}

Border ReadSide(pugi::xml_node b, std::string_view side) {
  pugi::xml_node s = Child(b, side);
  if (!s) return Border{};
  Border out;
  out.style = ReadBorderStyle(s.attribute("style").value());
  if (out.style != BorderStyle::None) out.color = ReadColor(Child(s, "color"));
  return out;
}

std::string ResolveTarget(const std::string& base_dir, std::string target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string path = base_dir + target;
  // Fold "dir/../".
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string seg = path.substr(start, slash - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = slash + 1;
  }
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += "/";
    out += p;
  }
  return out;
}

struct Rel {
  std::string type;
  std::string target;
};

std::unordered_map<std::string, Rel> ReadRels(Book* book, const std::string& part, const std::string& base_dir,
                                              toolkit::Error* err) {
  std::unordered_map<std::string, Rel> rels;
  if (!book->zip.Has(part)) return rels;
  auto [xml, e] = book->zip.ReadAll(part, book->limits.max_meta_bytes);
  if (e) {
    *err = e;
    return rels;
  }
  pugi::xml_document doc;
  if (!doc.load_buffer_inplace(xml.data(), xml.size(), kParseFlags)) {
    *err = toolkit::Error("xlsx: part " + part + " of \"" + book->path + "\" is not well-formed XML");
    return rels;
  }
  for (pugi::xml_node r = doc.document_element().first_child(); r; r = r.next_sibling()) {
    if (Local(r.name()) != "Relationship") continue;
    if (std::string_view(r.attribute("TargetMode").value()) == "External") continue;
    rels[r.attribute("Id").value()] = Rel{r.attribute("Type").value(), ResolveTarget(base_dir, r.attribute("Target").value())};
  }
  return rels;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

toolkit::Error ReadStyles(Book* book, const std::string& part) {
  auto [xml, err] = book->zip.ReadAll(part, book->limits.max_meta_bytes);
  if (err) return err;
  pugi::xml_document doc;
  if (!doc.load_buffer_inplace(xml.data(), xml.size(), kParseFlags)) {
    return toolkit::Error("xlsx: part " + part + " of \"" + book->path + "\" is not well-formed XML");
  }
  pugi::xml_node root = doc.document_element();
  std::unordered_map<int, std::string> codes;
  for (pugi::xml_node n = Child(Child(root, "numFmts"), "numFmt"); n; n = n.next_sibling()) {
    if (Local(n.name()) != "numFmt") continue;
    codes[n.attribute("numFmtId").as_int(-1)] = n.attribute("formatCode").value();
  }
  std::vector<Font> fonts;
  for (pugi::xml_node n = Child(Child(root, "fonts"), "font"); n; n = n.next_sibling()) {
    if (Local(n.name()) == "font") fonts.push_back(ReadFont(n));
  }
  std::vector<Fill> fills;
  for (pugi::xml_node n = Child(Child(root, "fills"), "fill"); n; n = n.next_sibling()) {
    if (Local(n.name()) != "fill") continue;
    Fill f;
    if (pugi::xml_node p = Child(n, "patternFill")) {
      f.pattern = ReadPattern(p.attribute("patternType").value());
      if (f.pattern != FillPattern::None) {
        f.fg = ReadColor(Child(p, "fgColor"));
        f.bg = ReadColor(Child(p, "bgColor"));
      }
    }
    fills.push_back(f);
  }
  struct Sides { Border l, r, t, b; };
  std::vector<Sides> borders;
  for (pugi::xml_node n = Child(Child(root, "borders"), "border"); n; n = n.next_sibling()) {
    if (Local(n.name()) != "border") continue;
    borders.push_back(Sides{ReadSide(n, "left"), ReadSide(n, "right"), ReadSide(n, "top"), ReadSide(n, "bottom")});
  }
  for (pugi::xml_node x = Child(Child(root, "cellXfs"), "xf"); x; x = x.next_sibling()) {
    if (Local(x.name()) != "xf") continue;
    internal::XfInfo info;
    Style& s = info.style;
    size_t fi = x.attribute("fontId").as_uint(0), li = x.attribute("fillId").as_uint(0),
           bi = x.attribute("borderId").as_uint(0);
    if (fi < fonts.size()) s.font = fonts[fi];
    if (li < fills.size()) s.fill = fills[li];
    if (bi < borders.size()) {
      s.left = borders[bi].l;
      s.right = borders[bi].r;
      s.top = borders[bi].t;
      s.bottom = borders[bi].b;
    }
    int id = x.attribute("numFmtId").as_int(0);
    auto it = codes.find(id);
    s.number_format = it != codes.end() ? it->second : std::string(BuiltinFormat(id));
    if (s.number_format == "General") s.number_format.clear();
    if (pugi::xml_node a = Child(x, "alignment")) {
      if (pugi::xml_attribute h = a.attribute("horizontal")) {
        auto [v, e] = ParseHAlign(h.value());
        if (!e) s.horizontal = v;
      }
      if (pugi::xml_attribute v = a.attribute("vertical")) {
        auto [va, e] = ParseVAlign(v.value());
        if (!e) s.vertical = va;
      }
      s.wrap = Truthy(a.attribute("wrapText"), false);
    }
    info.is_date = IsDateFormat(s.number_format);
    book->xfs.push_back(std::move(info));
  }
  if (!book->xfs.empty()) book->default_style = book->xfs[0].style;
  return toolkit::Error();
}

toolkit::Error ReadSharedStrings(Book* book, const std::string& part) {
  const ReadLimits& lim = book->limits;
  pugi::xml_document doc;
  internal::ElementStream stream({"si"}, lim.max_element_bytes, [&](char* data, size_t size, size_t) {
    if (book->sst.size() >= lim.max_shared_strings) {
      return toolkit::Error("xlsx: \"" + book->path + "\" has more than " + std::to_string(lim.max_shared_strings) +
                            " shared strings");
    }
    if (!doc.load_buffer_inplace(data, size, kParseFlags)) {
      return toolkit::Error("xlsx: part " + part + " of \"" + book->path + "\" is not well-formed XML");
    }
    size_t off = book->sst_text.size();
    StringItemText(doc.first_child(), &book->sst_text);
    if (book->sst_text.size() > lim.max_shared_string_bytes) {
      return toolkit::Error("xlsx: the shared strings of \"" + book->path + "\" exceed " +
                            std::to_string(lim.max_shared_string_bytes) + " bytes");
    }
    book->sst.emplace_back(static_cast<uint32_t>(off), static_cast<uint32_t>(book->sst_text.size() - off));
    return toolkit::Error();
  });
  toolkit::Error err = book->zip.Stream(part, lim.max_part_bytes, [&](const char* d, size_t n) { return stream.Feed(d, n); });
  if (err) return err;
  return stream.Finish();
}

// Reads "2024-03-05" or "2024-03-05T10:20:30(.fff)" (zone ignored) as a serial; false when it is not one.
bool IsoToSerial(std::string_view s, bool date1904, double* out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  if (s.size() < 10 || std::sscanf(std::string(s.substr(0, 10)).c_str(), "%4d-%2d-%2d", &y, &mo, &d) != 3) return false;
  if (!toolkit::IsValidDate(y, mo, d)) return false;
  if (s.size() >= 19 && s[10] == 'T') {
    if (std::sscanf(std::string(s.substr(11)).c_str(), "%2d:%2d:%lf", &h, &mi, &sec) != 3) return false;
  }
  int whole = static_cast<int>(sec);
  toolkit::Time t = toolkit::Time::Date(y, mo, d, h, mi, whole, static_cast<int>(std::lround((sec - whole) * 1e9)));
  *out = TimeToSerial(t, date1904);
  return true;
}

class SheetParser {
 public:
  SheetParser(Book* book, SheetData* sheet) : book_(book), sheet_(sheet), lim_(book->limits) {}

  toolkit::Error Run() {
    internal::ElementStream stream({"row", "mergeCell"}, lim_.max_element_bytes,
                                   [&](char* data, size_t size, size_t which) {
                                     return which == 0 ? Row(data, size) : MergeCell(data, size);
                                   });
    toolkit::Error err =
        book_->zip.Stream(sheet_->part, lim_.max_part_bytes, [&](const char* d, size_t n) { return stream.Feed(d, n); });
    if (err) return err;
    return stream.Finish();
  }

 private:
  toolkit::Error Fail(const std::string& why) {
    return toolkit::Error("xlsx: sheet \"" + sheet_->name + "\" of \"" + book_->path + "\": " + why);
  }

  uint32_t Store(std::string_view text) {
    size_t off = sheet_->arena.size();
    sheet_->arena.append(text);
    return static_cast<uint32_t>(off);
  }

  toolkit::Error MergeCell(char* data, size_t size) {
    if (!doc_.load_buffer_inplace(data, size, kParseFlags)) return Fail("malformed merged range");
    const char* ref = doc_.first_child().attribute("ref").value();
    auto [r, err] = ParseRange(ref);
    if (err) return Fail("merged range \"" + std::string(ref) + "\" is not a range");
    if (!r.IsSingleCell()) sheet_->merges.push_back(r);
    return toolkit::Error();
  }

  toolkit::Error Row(char* data, size_t size) {
    // Most rows hold only plain cells: those are read by a scan of their own; a row holding anything
    // else (a formula, an inline string, an entity, a prefixed name, a carriage return) goes through
    // the XML parser, with the same result.
    if (toolkit::Error err; FastRow(data, size, &err)) return err;
    if (!doc_.load_buffer_inplace(data, size, kParseFlags)) return Fail("a row is not well-formed XML");
    pugi::xml_node row = doc_.first_child();
    int64_t r = last_row_ + 1;
    if (pugi::xml_attribute ra = row.attribute("r")) r = ra.as_llong(0);
    if (toolkit::Error err = BeginRow(r)) return err;
    int col = -1;
    for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element || Local(c.name()) != "c") continue;
      pugi::xml_node v;
      pugi::xml_node f;
      pugi::xml_node is;
      for (pugi::xml_node k = c.first_child(); k; k = k.next_sibling()) {
        if (k.type() != pugi::node_element) continue;
        std::string_view n = Local(k.name());
        if (n == "v") v = k;
        else if (n == "f") f = k;
        else if (n == "is") is = k;
      }
      pugi::xml_attribute ref = c.attribute("r");
      if (toolkit::Error err = Cell(r, ref ? ref.value() : nullptr, c.attribute("s").as_uint(0), c.attribute("t").value(),
                                    v ? v.child_value() : nullptr, f ? f.child_value() : nullptr, is, &col))
        return err;
    }
    return EndRow(r);
  }

  toolkit::Error BeginRow(int64_t r) {
    if (r <= last_row_) return Fail("row " + std::to_string(r) + " is out of order");
    if (r > lim_.max_rows) {
      return Fail("more than " + std::to_string(lim_.max_rows) + " rows (refused)");
    }
    last_row_ = r;
    tmp_.clear();
    return toolkit::Error();
  }

  toolkit::Error EndRow(int64_t r) {
    cells_total_ += tmp_.size();
    if (cells_total_ > lim_.max_cells) {
      return Fail("more than " + std::to_string(lim_.max_cells) + " cells (refused)");
    }
    sheet_->rows.resize(static_cast<size_t>(r - 1), {0, 0});
    sheet_->rows.emplace_back(static_cast<uint32_t>(sheet_->cells.size()), static_cast<uint32_t>(tmp_.size()));
    sheet_->cells.insert(sheet_->cells.end(), tmp_.begin(), tmp_.end());
    return toolkit::Error();
  }

  // One cell of row `r`: its reference (or none: the column after `*col`), style index, type, value
  // text (null without a value element), formula text (null without one) and inline string (the
  // element, or the text of its one plain <t> as the row scan finds it).
  toolkit::Error Cell(int64_t r, const char* ref, unsigned style, std::string_view t, const char* vt, const char* formula,
                      pugi::xml_node is, int* col, const char* inline_text = nullptr) {
    if (ref) {
      auto [addr, err] = ParseCellName(ref);
      if (err) return Fail("cell reference \"" + std::string(ref) + "\" is not a cell name");
      *col = addr.col;
    } else {
      ++*col;
    }
    if (*col >= lim_.max_columns) {
      return Fail("row " + std::to_string(r) + " has more than " + std::to_string(lim_.max_columns) + " columns (refused)");
    }
    if (static_cast<size_t>(*col) >= tmp_.size()) tmp_.resize(static_cast<size_t>(*col) + 1);
    StoredCell& sc = tmp_[static_cast<size_t>(*col)];
    sc = StoredCell{};
    sc.style = style < book_->xfs.size() ? style : 0;
    if (formula && *formula) {
      sc.flags |= internal::kHasFormula;
      sheet_->formulas[(static_cast<uint64_t>(r - 1) << 16) | static_cast<uint64_t>(*col)] = formula;
    }
    if (t == "s") {
      if (!vt || !*vt) return toolkit::Error();
      char* end = nullptr;
      unsigned long idx = std::strtoul(vt, &end, 10);
      if (*end || idx >= book_->sst.size()) return Fail("shared string " + std::string(vt) + " does not exist");
      sc.type = CellType::Text;
      sc.flags |= internal::kShared;
      sc.a = static_cast<uint32_t>(idx);
    } else if (t == "inlineStr") {
      std::string text;
      if (is) StringItemText(is, &text);
      else if (inline_text) AppendStored(&text, inline_text);
      else if (vt) AppendStored(&text, vt);
      sc.type = CellType::Text;
      sc.a = Store(text);
      sc.b = static_cast<uint32_t>(text.size());
    } else if (t == "str") {
      if (!vt) return toolkit::Error();
      std::string text;
      AppendStored(&text, vt);
      sc.type = CellType::Text;
      sc.a = Store(text);
      sc.b = static_cast<uint32_t>(text.size());
    } else if (t == "b") {
      if (!vt) return toolkit::Error();
      std::string_view s(vt);
      sc.type = CellType::Boolean;
      sc.number = (s == "1" || s == "true") ? 1 : 0;
    } else if (t == "e") {
      if (!vt) return toolkit::Error();
      sc.type = CellType::Error;
      sc.a = Store(vt);
      sc.b = static_cast<uint32_t>(std::strlen(vt));
    } else if (t == "d") {
      if (!vt) return toolkit::Error();
      double serial = 0;
      sc.a = Store(vt);
      sc.b = static_cast<uint32_t>(std::strlen(vt));
      if (IsoToSerial(vt, book_->date1904, &serial)) {
        sc.type = CellType::Number;
        sc.number = serial;
      } else {
        sc.type = CellType::Text;
      }
    } else {
      if (!vt || !*vt) return toolkit::Error();
      std::string_view s(vt);
      double d = 0;
      auto res = std::from_chars(s.data(), s.data() + s.size(), d);
      sc.a = Store(s);
      sc.b = static_cast<uint32_t>(s.size());
      if (res.ec == std::errc() && res.ptr == s.data() + s.size()) {
        sc.type = CellType::Number;
        sc.number = d;
      } else {
        sc.type = CellType::Text;
      }
    }
    return toolkit::Error();
  }

  // The scan of a plain row: <row attrs> then cells <c attrs/>, <c attrs><v>text</v></c> or
  // <c attrs><is><t>text</t></is></c>, blanks
  // between them, </row>. Returns false, having stored nothing, when the row holds anything else.
  // Values are cut in place (a NUL after each), as the parser would.
  bool FastRow(char* data, size_t size, toolkit::Error* err) {
    const char* end = data + size;
    for (char c : {'&', '\r', '\0'})
      if (std::memchr(data, c, size)) return false;
    struct Attr {
      const char* name;
      size_t len;
      char* value;  // NUL-terminated once the tag is read
    };
    char* p = data;
    auto blanks = [&] {
      while (p < end && (*p == ' ' || *p == '\t' || *p == '\n')) ++p;
    };
    // Reads the attributes of a tag whose name was just passed; `closed` tells "/>" from ">".
    auto attrs = [&](Attr* out, int max, int* n, bool* closed) {
      *n = 0;
      for (;;) {
        blanks();
        if (p >= end) return false;
        if (*p == '>') { ++p; *closed = false; return true; }
        if (*p == '/') {
          if (p + 1 >= end || p[1] != '>') return false;
          p += 2;
          *closed = true;
          return true;
        }
        const char* name = p;
        while (p < end && *p != '=' && *p != ' ' && *p != '>' && *p != '/') ++p;
        size_t len = static_cast<size_t>(p - name);
        blanks();
        if (p >= end || *p != '=' || len == 0 || std::memchr(name, ':', len)) return false;
        ++p;
        blanks();
        if (p >= end || (*p != '"' && *p != '\'')) return false;
        char quote = *p++;
        char* value = p;
        char* close = static_cast<char*>(std::memchr(p, quote, static_cast<size_t>(end - p)));
        if (!close || std::memchr(value, '<', static_cast<size_t>(close - value))) return false;
        p = close + 1;
        // Values are cut only once the whole row is known to be plain, so a row handed back to the
        // parser is unchanged: remember where each ends.
        if (*n >= max) return false;
        ends_[static_cast<size_t>(*n)] = close;
        out[(*n)++] = Attr{name, len, value};
      }
    };
    auto name_is = [&](const char* word, size_t n) {
      return static_cast<size_t>(end - p) > n && std::memcmp(p, word, n) == 0 &&
             (p[n] == ' ' || p[n] == '>' || p[n] == '/' || p[n] == '\t' || p[n] == '\n');
    };
    auto digits = [](const char* s, const char* e, uint64_t* out) {
      if (s == e || e - s > 18) return false;
      uint64_t v = 0;
      for (const char* q = s; q < e; ++q) {
        if (*q < '0' || *q > '9') return false;
        v = v * 10 + static_cast<uint64_t>(*q - '0');
      }
      *out = v;
      return true;
    };
    if (!(p < end && *p == '<')) return false;
    ++p;
    if (!name_is("row", 3)) return false;
    p += 3;
    Attr ra[8];
    int rn = 0;
    bool closed = false;
    if (!attrs(ra, 8, &rn, &closed)) return false;
    int64_t r = last_row_ + 1;
    for (int i = 0; i < rn; ++i) {
      if (ra[i].len == 1 && ra[i].name[0] == 'r') {
        uint64_t v = 0;
        if (!digits(ra[i].value, ends_[static_cast<size_t>(i)], &v)) return false;
        r = static_cast<int64_t>(v);
      }
    }
    // A first pass checks the shape and remembers each cell; nothing is stored before it ends.
    cells_.clear();
    if (!closed) {
      for (;;) {
        blanks();
        if (p + 1 >= end || *p != '<') return false;
        if (p[1] == '/') {
          if (static_cast<size_t>(end - p) < 6 || std::memcmp(p, "</row", 5) != 0) return false;
          p += 5;
          blanks();
          if (p >= end || *p != '>') return false;
          ++p;
          break;
        }
        ++p;
        if (!name_is("c", 1)) return false;
        ++p;
        Attr ca[8];
        int cn = 0;
        bool cclosed = false;
        if (!attrs(ca, 8, &cn, &cclosed)) return false;
        PlainCell cell;
        for (int i = 0; i < cn; ++i) {
          char* ve = ends_[static_cast<size_t>(i)];
          if (ca[i].len == 1 && ca[i].name[0] == 'r') {
            if (cell.ref) return false;
            cell.ref = ca[i].value;
            cell.ref_end = ve;
          } else if (ca[i].len == 1 && ca[i].name[0] == 's') {
            uint64_t v = 0;
            if (!digits(ca[i].value, ve, &v) || v > 0xFFFFFFFFu) return false;
            cell.style = static_cast<unsigned>(v);
          } else if (ca[i].len == 1 && ca[i].name[0] == 't') {
            cell.t = ca[i].value;
            cell.t_end = ve;
          }
        }
        if (!cclosed) {
          blanks();
          if (static_cast<size_t>(end - p) >= 3 && std::memcmp(p, "<v>", 3) == 0) {
            p += 3;
            char* v = p;
            char* lt = static_cast<char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
            if (!lt || static_cast<size_t>(end - lt) < 4 || std::memcmp(lt, "</v>", 4) != 0) return false;
            cell.v = v;
            cell.v_end = lt;
            p = lt + 4;
            blanks();
          } else if (static_cast<size_t>(end - p) >= 7 && std::memcmp(p, "<is><t>", 7) == 0) {
            p += 7;
            char* text = p;
            char* lt = static_cast<char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
            if (!lt || static_cast<size_t>(end - lt) < 9 || std::memcmp(lt, "</t></is>", 9) != 0) return false;
            cell.is = text;
            cell.is_end = lt;
            p = lt + 9;
            blanks();
          }
          if (static_cast<size_t>(end - p) < 4 || std::memcmp(p, "</c>", 4) != 0) return false;
          p += 4;
        }
        cells_.push_back(cell);
      }
    }
    blanks();
    if (p != end) return false;
    // The row is plain: cut the texts in place and store its cells.
    *err = BeginRow(r);
    if (*err) return true;
    int col = -1;
    for (PlainCell& c : cells_) {
      if (c.ref) *c.ref_end = '\0';
      if (c.t) *c.t_end = '\0';
      const char* vt = nullptr;
      if (c.v) {
        *c.v_end = '\0';
        vt = c.v;
      }
      if (c.is) *c.is_end = '\0';
      *err = Cell(r, c.ref, c.style, c.t ? std::string_view(c.t) : std::string_view(), vt, nullptr, pugi::xml_node(), &col,
                  c.is);
      if (*err) return true;
    }
    *err = EndRow(r);
    return true;
  }

  Book* book_;
  SheetData* sheet_;
  const ReadLimits& lim_;
  pugi::xml_document doc_;
  std::vector<StoredCell> tmp_;
  struct PlainCell {
    char* ref = nullptr;
    char* ref_end = nullptr;
    unsigned style = 0;
    char* t = nullptr;
    char* t_end = nullptr;
    char* v = nullptr;
    char* v_end = nullptr;
    char* is = nullptr;  // the text of <is><t>…</t></is>
    char* is_end = nullptr;
  };
  std::vector<PlainCell> cells_;  // the plain row's cells between its two passes
  char* ends_[8] = {};            // where each attribute value of the tag being read ends
  int64_t last_row_ = 0;
  uint64_t cells_total_ = 0;
};

const std::string kEmptyName;
const std::vector<Range> kNoMerges;
const Style kPlainStyle;

}  // namespace

// ---- Reader ----

Reader::Reader() = default;
Reader::~Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;

std::pair<Reader, toolkit::Error> Reader::Open(const std::string& path, const ReadLimits& limits) {
  Reader reader;
  auto book = std::make_unique<Book>();
  book->path = path;
  book->limits = limits;
  auto fail = [](toolkit::Error e) { return std::pair<Reader, toolkit::Error>{Reader(), std::move(e)}; };
  if (auto err = book->zip.Open(path, limits.max_entries, limits.max_total_bytes)) return fail(err);

  toolkit::Error err;
  std::string wb_part = "xl/workbook.xml";
  auto root_rels = ReadRels(book.get(), "_rels/.rels", "", &err);
  if (err) return fail(err);
  for (const auto& [id, rel] : root_rels) {
    if (EndsWith(rel.type, "/officeDocument")) wb_part = rel.target;
  }
  if (!book->zip.Has(wb_part)) {
    return fail(toolkit::Error("xlsx: \"" + path + "\" is not a workbook (no " + wb_part + ")"));
  }
  size_t slash = wb_part.rfind('/');
  std::string wb_dir = slash == std::string::npos ? "" : wb_part.substr(0, slash + 1);
  std::string wb_rels_part = wb_dir + "_rels/" + wb_part.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
  auto rels = ReadRels(book.get(), wb_rels_part, wb_dir, &err);
  if (err) return fail(err);

  auto [xml, e1] = book->zip.ReadAll(wb_part, limits.max_meta_bytes);
  if (e1) return fail(e1);
  pugi::xml_document doc;
  if (!doc.load_buffer_inplace(xml.data(), xml.size(), kParseFlags)) {
    return fail(toolkit::Error("xlsx: part " + wb_part + " of \"" + path + "\" is not well-formed XML"));
  }
  pugi::xml_node root = doc.document_element();
  book->date1904 = Truthy(Child(root, "workbookPr").attribute("date1904"), false);
  for (pugi::xml_node s = Child(Child(root, "sheets"), "sheet"); s; s = s.next_sibling()) {
    if (Local(s.name()) != "sheet") continue;
    if (static_cast<int>(book->sheets.size()) >= limits.max_sheets) {
      return fail(toolkit::Error("xlsx: \"" + path + "\" has more than " + std::to_string(limits.max_sheets) + " sheets"));
    }
    auto sd = std::make_unique<SheetData>();
    sd->name = s.attribute("name").value();
    auto it = rels.find(RelId(s));
    if (it != rels.end()) {
      sd->part = it->second.target;
    } else {
      sd->part = wb_dir + "worksheets/sheet" + std::to_string(book->sheets.size() + 1) + ".xml";
    }
    // Chart sheets and dialog sheets hold no cells.
    if (it != rels.end() && !EndsWith(it->second.type, "/worksheet")) continue;
    book->sheets.push_back(std::move(sd));
  }

  std::string styles_part = wb_dir + "styles.xml", sst_part = wb_dir + "sharedStrings.xml";
  for (const auto& [id, rel] : rels) {
    if (EndsWith(rel.type, "/styles")) styles_part = rel.target;
    if (EndsWith(rel.type, "/sharedStrings")) sst_part = rel.target;
  }
  if (book->zip.Has(styles_part)) {
    if (auto e = ReadStyles(book.get(), styles_part)) return fail(e);
  }
  if (book->zip.Has(sst_part)) {
    if (auto e = ReadSharedStrings(book.get(), sst_part)) return fail(e);
  }
  reader.book_ = std::move(book);
  return {std::move(reader), toolkit::Error()};
}

int Reader::SheetCount() const { return book_ ? static_cast<int>(book_->sheets.size()) : 0; }

const std::string& Reader::SheetName(int index) const {
  if (index < 0 || index >= SheetCount()) return kEmptyName;
  return book_->sheets[static_cast<size_t>(index)]->name;
}

int Reader::SheetIndex(std::string_view name) const {
  for (int i = 0; i < SheetCount(); ++i) {
    if (book_->sheets[static_cast<size_t>(i)]->name == name) return i;
  }
  return -1;
}

std::pair<SheetView, toolkit::Error> Reader::Sheet(int index) {
  if (index < 0 || index >= SheetCount()) {
    return {SheetView(), toolkit::Error("xlsx: the workbook has no sheet " + std::to_string(index + 1))};
  }
  SheetData* s = book_->sheets[static_cast<size_t>(index)].get();
  if (!s->loaded) {
    s->loaded = true;
    SheetParser parser(book_.get(), s);
    s->error = parser.Run();
    if (s->error) {
      s->cells.clear();
      s->cells.shrink_to_fit();
      s->rows.clear();
      s->rows.shrink_to_fit();
      s->arena.clear();
      s->arena.shrink_to_fit();
    }
  }
  if (s->error) return {SheetView(), s->error};
  return {SheetView(book_.get(), s), toolkit::Error()};
}

std::pair<SheetView, toolkit::Error> Reader::Sheet(std::string_view name) {
  int i = SheetIndex(name);
  if (i < 0) return {SheetView(), toolkit::Error("xlsx: the workbook has no sheet \"" + std::string(name) + "\"")};
  return Sheet(i);
}

bool Reader::Date1904() const { return book_ && book_->date1904; }

// ---- SheetView, RowView ----

const std::string& SheetView::Name() const { return sheet_ ? sheet_->name : kEmptyName; }

int SheetView::RowCount() const { return sheet_ ? static_cast<int>(sheet_->rows.size()) : 0; }

RowView SheetView::Row(int row) const {
  if (!sheet_ || row < 0 || row >= RowCount()) return RowView(book_, sheet_, row, 0, 0);
  const auto& r = sheet_->rows[static_cast<size_t>(row)];
  return RowView(book_, sheet_, row, r.first, static_cast<int>(r.second));
}

CellView SheetView::Cell(int row, int col) const { return Row(row).Cell(col); }

CellView SheetView::Cell(std::string_view name) const {
  auto [a, err] = ParseCellName(name);
  if (err) return CellView(book_, sheet_, nullptr, 0, 0);
  return Cell(a.row, a.col);
}

const std::vector<Range>& SheetView::Merges() const { return sheet_ ? sheet_->merges : kNoMerges; }

CellView RowView::Cell(int col) const {
  if (col < 0 || col >= count_) return CellView(book_, sheet_, nullptr, row_, col);
  return CellView(book_, sheet_, &sheet_->cells[first_ + static_cast<uint32_t>(col)], row_, col);
}

// ---- CellView ----

CellType CellView::Type() const { return cell_ ? cell_->type : CellType::Empty; }

std::string_view CellView::Raw() const {
  if (!cell_) return std::string_view();
  switch (cell_->type) {
    case CellType::Empty:
      return std::string_view();
    case CellType::Boolean:
      return cell_->number != 0 ? "1" : "0";
    case CellType::Text:
      if (cell_->flags & internal::kShared) {
        const auto& e = book_->sst[cell_->a];
        return std::string_view(book_->sst_text).substr(e.first, e.second);
      }
      [[fallthrough]];
    case CellType::Number:
    case CellType::Error:
      return std::string_view(sheet_->arena).substr(cell_->a, cell_->b);
  }
  return std::string_view();
}

std::string CellView::Text() const {
  switch (Type()) {
    case CellType::Empty:
      return std::string();
    case CellType::Boolean:
      return cell_->number != 0 ? "TRUE" : "FALSE";
    case CellType::Number:
      return FormatNumber(cell_->number, Format().number_format, book_->date1904);
    case CellType::Text:
      return FormatText(Raw(), Format().number_format);
    case CellType::Error:
      return std::string(Raw());
  }
  return std::string();
}

std::pair<double, toolkit::Error> CellView::Number() const {
  if (Type() == CellType::Number || Type() == CellType::Boolean) return {cell_->number, toolkit::Error()};
  std::string_view s = Raw();
  double d = 0;
  auto res = std::from_chars(s.data(), s.data() + s.size(), d);
  if (s.empty() || res.ec != std::errc() || res.ptr != s.data() + s.size()) {
    return {std::nan(""), toolkit::Error("xlsx: cell " + CellName(row_, col_) + " (\"" + std::string(s) + "\") is not a number")};
  }
  return {d, toolkit::Error()};
}

bool CellView::IsDate() const {
  return Type() == CellType::Number && book_->xfs.size() > cell_->style && book_->xfs[cell_->style].is_date;
}

std::pair<toolkit::Time, toolkit::Error> CellView::Date() const {
  if (Type() != CellType::Number) {
    return {toolkit::Time(), toolkit::Error("xlsx: cell " + CellName(row_, col_) + " holds no date")};
  }
  return SerialToTime(cell_->number, book_->date1904);
}

std::string_view CellView::Formula() const {
  if (!cell_ || !(cell_->flags & internal::kHasFormula)) return std::string_view();
  auto it = sheet_->formulas.find((static_cast<uint64_t>(row_) << 16) | static_cast<uint64_t>(col_));
  return it == sheet_->formulas.end() ? std::string_view() : std::string_view(it->second);
}

const Style& CellView::Format() const {
  if (!book_) return kPlainStyle;
  if (!cell_ || cell_->style >= book_->xfs.size()) return book_->default_style;
  return book_->xfs[cell_->style].style;
}

}  // namespace xlsx
