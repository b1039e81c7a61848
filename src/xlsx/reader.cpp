/*
 * Opens an xlsx package and turns its sheets into flat arrays that light views read. Opening loads
 * the relationships, the workbook, the styles and the shared strings; a sheet's own part is parsed
 * at its first request, and the outcome, error included, is kept for later requests. Part bytes
 * flow from the zip into an ElementStream, which cuts out elements; plain ones are read by a
 * hand-written scan and the rest by pugixml, both ending in the same storing code. Styles, shared
 * strings and the date system must be in place before a sheet is parsed, because cells are checked
 * and converted against them. Views hold pointers into the Book and copy nothing, so they are
 * valid only as long as it lives.
 */
#include "xlsx/reader.h"

#include <algorithm>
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

// Flag bits of StoredCell: the first tells whether a text cell's `a` is a shared-string index or
// an arena offset, the second whether the formulas map is worth a lookup.
enum : uint8_t { kShared = 1, kHasFormula = 2 };

// What `a` and `b` mean depends on type and flags: a shared text uses `a` alone as an index, while
// other texts, errors and numbers use both as a slice of the sheet's arena. A number thus keeps
// the digits the file wrote beside the parsed double. Booleans use `number` alone.
struct StoredCell {
  double number = 0;
  uint32_t a = 0;  // text offset (arena) or shared-string index
  uint32_t b = 0;  // text length
  uint32_t style = 0;
  CellType type = CellType::Empty;
  uint8_t flags = 0;
};

// Cells lie row after row in one vector, and column c of a row is cells[first + c]. Columns
// skipped inside a row are filled with Empty cells to keep that sum true. Texts are kept as
// offsets into the arena because its buffer moves as it grows.
struct SheetData {
  std::string name;
  std::string part;
  // Set before parsing starts, so a sheet that failed is not parsed again and its stored error is
  // returned instead.
  bool loaded = false;
  toolkit::Error error;
  std::vector<StoredCell> cells;
  std::vector<std::pair<uint32_t, uint32_t>> rows;  // first cell, count
  std::string arena;
  std::vector<Range> merges;
  // Keyed by zero-based row shifted left 16 bits, or-ed with the zero-based column: B3 is (2 <<
  // 16) | 1 = 131073. The writer in SheetParser::Cell and the reader in CellView::Formula must
  // build the key alike.
  std::unordered_map<uint64_t, std::string> formulas;
};

// One entry of cellXfs, resolved to a full style. The date test on the format code is done once
// here, so that asking a cell whether it is a date costs an index and no scan of the code.
struct XfInfo {
  Style style;
  bool is_date = false;
};

// Everything a Reader owns. Views and the sheet parser point at the Book and at single SheetData
// objects, so each sheet sits behind its own unique_ptr and keeps its address when the vector
// grows.
struct Book {
  std::string path;
  ReadLimits limits;
  ZipParts zip;
  bool date1904 = false;
  // All shared strings end to end; each pair in `sst` is the offset and length of one of them, in
  // file order, since cells name them by position.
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

// The whitespace flag matters for texts: it keeps a blank-only text that is the sole child of its
// element, so <t> </t> reads as one space and not as nothing, while indentation between tags is
// still dropped.
const unsigned int kParseFlags = pugi::parse_escapes | pugi::parse_cdata | pugi::parse_eol | pugi::parse_ws_pcdata_single;

// Drops a namespace prefix, so "x:row" and "row" compare equal. The result points into `name` and
// lives no longer than it.
std::string_view Local(const char* name) {
  std::string_view s(name);
  size_t colon = s.rfind(':');
  return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

// Gives the first match or a null node. A null node has no children, so nested calls such as
// Child(Child(root, "fonts"), "font") need no test for a missing outer element.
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
    // Requiring more than three characters demands a prefix before the colon. A sheet's own
    // "sheetId" does not match, as it has no ":id" ending.
    if (name.size() > 3 && name.substr(name.size() - 3) == ":id") return a.value();
  }
  return std::string();
}

// `absent` is the meaning of a missing attribute: <b/> turns bold on, so fonts pass true, while a
// missing date1904 or wrapText passes false. A present attribute with any other text, such as "0",
// reads as false.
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

// The code points come from four hex digits, so three bytes are the longest form needed. For
// example 0xE9 takes the middle branch: 0xC0 | 3 gives C3 and 0x80 | 0x29 gives A9.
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

// Whether the bytes at `p` (at least as many as the literal) are `lit`, compared inline.
// The first byte at or after `p` that is not a blank between tags (carriage returns excepted: the
// scans leave them to the parser, which folds them).
const char* SkipBlanks(const char* p, const char* end) {
  while (p < end && (*p == ' ' || *p == '\t' || *p == '\n')) ++p;
  return p;
}

template <size_t N>
bool Opens(const char* p, const char (&lit)[N]) {
  // N counts the literal's closing NUL, hence i + 1 < N: "<si>" has N = 5 and four bytes are
  // compared. There is no bounds check here, so each caller first makes sure that many bytes are
  // left.
  for (size_t i = 0; i + 1 < N; ++i)
    if (p[i] != lit[i]) return false;
  return true;
}

// Appends a stored text, decoding the "_xHHHH_" escapes of characters XML cannot hold.
void AppendStored(std::string* out, std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t u = s.find('_', i);
    if (u == std::string_view::npos) {
      out->append(s.substr(i));
      return;
    }
    out->append(s.substr(i, u - i));
    // An escape is seven characters long, so its last one, at u + 6, must still lie inside the
    // text. When the shape or a digit does not fit, only the underscore is copied and the search
    // resumes right after it: "__x0041_" gives "_A".
    if (u + 6 < s.size() && s[u + 1] == 'x' && s[u + 6] == '_') {
      int h[4];
      bool ok = true;
      // Stops at the first character that is not a hex digit, leaving the rest of `h` unset; `h`
      // is read only when all four were good.
      for (int k = 0; k < 4 && ok; ++k) ok = (h[k] = Hex(s[u + 2 + k])) >= 0;
      if (ok) {
        AppendUtf8(out, static_cast<uint32_t>((h[0] << 12) | (h[1] << 8) | (h[2] << 4) | h[3]));
        i = u + 7;
        continue;
      }
    }
    out->push_back('_');
    i = u + 1;
  }
}

// The text of an <si> or <is> element: its <t>, or the <t> of each rich-text run; phonetic runs skipped.
void StringItemText(pugi::xml_node item, std::string* out) {
  // Appends to `out` without clearing it, so callers note the size beforehand to find where the
  // item begins. Phonetic text drops out because no element names but "t" and "r" are looked at.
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
  // An rgb attribute decides the outcome even when it does not parse: the colour is then unset and
  // "indexed" is not tried.
  if (pugi::xml_attribute rgb = n.attribute("rgb")) {
    auto [c, err] = ParseColor(rgb.value());
    return err ? Color{} : c;
  }
  if (pugi::xml_attribute idx = n.attribute("indexed")) {
    int i = idx.as_int(-1);
    // A missing number cannot get here, an unreadable one becomes -1 or 0 by pugixml's rules, and
    // indexes outside the table leave the colour unset.
    if (i >= 0 && i < 64) return Color::RGB(kPalette[i]);
  }
  return Color{};
}

BorderStyle ReadBorderStyle(std::string_view s) {
  // The position in this list is cast to the enum, so the names must stay in the order of
  // BorderStyle's values: "medium" is found at 2 and becomes the value 2. The loop bound must
  // change together with the list. Unknown names read as None.
  static const char* names[] = {"none", "thin", "medium", "dashed", "dotted", "thick", "double", "hair",
                                "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot",
                                "slantDashDot"};
  for (int i = 0; i < 14; ++i) {
    if (s == names[i]) return static_cast<BorderStyle>(i);
  }
  return BorderStyle::None;
}

FillPattern ReadPattern(std::string_view s) {
  // As with the border names, the index becomes the enum value, so order and count are tied to
  // FillPattern.
  static const char* names[] = {"none", "solid", "mediumGray", "darkGray", "lightGray", "darkHorizontal",
                                "darkVertical", "darkDown", "darkUp", "darkGrid", "darkTrellis",
                                "lightHorizontal", "lightVertical", "lightDown", "lightUp", "lightGrid",
                                "lightTrellis", "gray125", "gray0625"};
  for (int i = 0; i < 19; ++i) {
    if (s == names[i]) return static_cast<FillPattern>(i);
  }
  return FillPattern::None;
}

// The bare elements <b/>, <i/> and <strike/> switch their property on, and val="0" switches it
// off. Underline is a named style instead: a missing val or any name but "none" counts as
// underlined.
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
  // The colour is read only for a side that has a line, so sides without one compare alike
  // whatever colour the file gives them.
  if (out.style != BorderStyle::None) out.color = ReadColor(Child(s, "color"));
  return out;
}

// Makes a relationship target into a zip entry name. A leading slash means the package root, so
// "/xl/styles.xml" becomes "xl/styles.xml"; other targets are taken from the directory of the part
// that owns the relationship, so "../a.xml" under "xl/" becomes "a.xml".
std::string ResolveTarget(const std::string& base_dir, std::string target) {
  if (!target.empty() && target[0] == '/') return target.substr(1);
  std::string path = base_dir + target;
  // Fold "dir/../".
  std::vector<std::string> parts;
  size_t start = 0;
  // The test is <= so that the last segment, which has no slash after it, is handled too: `slash`
  // is then the path's size and the next start lies one past it, ending the loop.
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string seg = path.substr(start, slash - start);
    if (seg == "..") {
      // A ".." with nothing left to remove is ignored, so the result cannot climb above the
      // package root.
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

// The type is kept as the full URI text; callers look at its ending.
struct Rel {
  std::string type;
  std::string target;
};

std::unordered_map<std::string, Rel> ReadRels(Book* book, const std::string& part, const std::string& base_dir,
                                              toolkit::Error* err) {
  std::unordered_map<std::string, Rel> rels;
  // A missing relationships part is not an error: the map is empty and callers fall back to the
  // usual part names. On success `*err` is left untouched, so it must hold no error when passed
  // in.
  if (!book->zip.Has(part)) return rels;
  auto [xml, e] = book->zip.ReadAll(part, book->limits.max_meta_bytes);
  if (e) {
    *err = e;
    return rels;
  }
  pugi::xml_document doc;
  // Parsing in place makes the document point into `xml`, so that buffer has to outlive `doc` and
  // must not be changed while nodes are in use. The same holds wherever load_buffer_inplace is
  // called here.
  if (!doc.load_buffer_inplace(xml.data(), xml.size(), kParseFlags)) {
    *err = toolkit::Error("xlsx: part " + part + " of \"" + book->path + "\" is not well-formed XML");
    return rels;
  }
  for (pugi::xml_node r = doc.document_element().first_child(); r; r = r.next_sibling()) {
    if (Local(r.name()) != "Relationship") continue;
    // An external target is an address outside the package, so it is not resolved to a part name.
    if (std::string_view(r.attribute("TargetMode").value()) == "External") continue;
    // Keyed by Id; if an Id occurs twice, the later entry replaces the earlier.
    rels[r.attribute("Id").value()] = Rel{r.attribute("Type").value(), ResolveTarget(base_dir, r.attribute("Target").value())};
  }
  return rels;
}

// Used on relationship types, whose leading URI differs between the transitional and strict forms
// of the format while the last segment is the same.
bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Builds the lists of formats, fonts, fills and borders first, because each xf that follows refers
// to them by position or id. The result is one resolved style per xf, in file order, which is the
// number a cell's "s" attribute gives.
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
    // Pushed even when there is no patternFill, such as for a gradient, so that later fills keep
    // the positions fillId counts by.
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
    // An index past the end leaves the style's default for that part and does not fail the
    // workbook. The same goes for fills and borders.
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
    // A code defined in the file wins over the built-in one of the same id; an id known to neither
    // gives the empty text, which means General.
    s.number_format = it != codes.end() ? it->second : std::string(BuiltinFormat(id));
    // Brings the two spellings of General to one, the empty text.
    if (s.number_format == "General") s.number_format.clear();
    if (pugi::xml_node a = Child(x, "alignment")) {
      if (pugi::xml_attribute h = a.attribute("horizontal")) {
        auto [v, e] = ParseHAlign(h.value());
        // An alignment name that does not parse is passed over and the default kept.
        if (!e) s.horizontal = v;
      }
      if (pugi::xml_attribute v = a.attribute("vertical")) {
        auto [va, e] = ParseVAlign(v.value());
        if (!e) s.vertical = va;
      }
      s.wrap = Truthy(a.attribute("wrapText"), false);
    }
    // Must follow the settling of number_format above, as it judges the final code.
    info.is_date = IsDateFormat(s.number_format);
    book->xfs.push_back(std::move(info));
  }
  // The first xf stands for cells that are not stored at all, which CellView::Format answers with
  // this style.
  if (!book->xfs.empty()) book->default_style = book->xfs[0].style;
  return toolkit::Error();
}

// The text of a plain string item, <si><t>text</t></si> (the <t> with no attribute but
// xml:space="preserve", blanks between the tags, no '&', carriage return or NUL in the text), and
// the item's size; a size of 0 for any other item, ElementStream::kNeedMore when the bytes end first.
size_t PlainStringItem(const char* data, size_t size, std::string_view* text) {
  constexpr size_t kNeedMore = internal::ElementStream::kNeedMore;
  const char* p = data;
  const char* const end = data + size;
  auto blanks = [&] { p = SkipBlanks(p, end); };
  if (size < 4 || !Opens(p, "<si>")) return 0;
  p += 4;
  blanks();
  // The longer of the two openings has 24 bytes. Asking for them all here lets both comparisons
  // below run without bounds checks of their own.
  if (end - p < 24) return kNeedMore;
  if (Opens(p, "<t>")) {
    p += 3;
  } else if (Opens(p, "<t xml:space=\"preserve\">")) {
    p += 24;
  } else {
    return 0;
  }
  const char* lt = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
  if (!lt) return kNeedMore;
  *text = std::string_view(p, static_cast<size_t>(lt - p));
  // These characters need the parser's work, such as decoding an entity or folding a line end, so
  // an item holding one is refused and goes the slower way.
  for (char c : {'&', '\r', '\0'})
    if (text->find(c) != std::string_view::npos) return 0;
  p = lt;
  if (end - p < 4) return kNeedMore;
  // A '<' that opens anything else, such as a CDATA section or a comment inside the text, also
  // sends the item to the parser.
  if (!Opens(p, "</t>")) return 0;
  p += 4;
  blanks();
  if (end - p < 5) return kNeedMore;
  if (!Opens(p, "</si>")) return 0;
  return static_cast<size_t>(p + 5 - data);
}

// Appends every item to one buffer and records its slice. Both the scan and the parser handler go
// through the same two checks, so limits and numbering do not depend on which one read an item.
// Empty items are recorded too, since a skipped one would shift every later index.
toolkit::Error ReadSharedStrings(Book* book, const std::string& part) {
  const ReadLimits& lim = book->limits;
  pugi::xml_document doc;
  // Each item is counted before it is read and its text measured after, whichever way it is read.
  auto counted = [&] {
    if (book->sst.size() >= lim.max_shared_strings) {
      return toolkit::Error("xlsx: \"" + book->path + "\" has more than " + std::to_string(lim.max_shared_strings) +
                            " shared strings");
    }
    return toolkit::Error();
  };
  auto stored = [&](size_t off) {
    if (book->sst_text.size() > lim.max_shared_string_bytes) {
      return toolkit::Error("xlsx: the shared strings of \"" + book->path + "\" exceed " +
                            std::to_string(lim.max_shared_string_bytes) + " bytes");
    }
    book->sst.emplace_back(static_cast<uint32_t>(off), static_cast<uint32_t>(book->sst_text.size() - off));
    return toolkit::Error();
  };
  // Called for the items the scanner declines. The document is reused from item to item, each load
  // replacing the previous content.
  internal::ElementStream stream({"si"}, lim.max_element_bytes, [&](char* data, size_t size, size_t) {
    if (auto err = counted()) return err;
    if (!doc.load_buffer_inplace(data, size, kParseFlags)) {
      return toolkit::Error("xlsx: part " + part + " of \"" + book->path + "\" is not well-formed XML");
    }
    size_t off = book->sst_text.size();
    StringItemText(doc.first_child(), &book->sst_text);
    return stored(off);
  });
  // Most items are one plain text: those are read straight from the stream, the others parsed.
  stream.SetScanner([&](char* data, size_t size, size_t, toolkit::Error* err) -> size_t {
    std::string_view text;
    size_t used = PlainStringItem(data, size, &text);
    if (used == 0 || used == internal::ElementStream::kNeedMore) return used;
    // Past this point the item has been recognised, so a broken limit is reported through `err`
    // with the item's size. Returning 0 instead would mean that the item is for the parser.
    if ((*err = counted())) return used;
    size_t off = book->sst_text.size();
    // A text without XML entities may still hold "_xHHHH_" escapes, so it needs the same decoding
    // as a parsed one.
    AppendStored(&book->sst_text, text);
    *err = stored(off);
    return used;
  });
  toolkit::Error err = book->zip.Stream(part, lim.max_part_bytes, [&](const char* d, size_t n) { return stream.Feed(d, n); });
  if (err) return err;
  return stream.Finish();
}

// Reads "2024-03-05" or "2024-03-05T10:20:30(.fff)" (zone ignored) as a serial; false when it is not one.
bool IsoToSerial(std::string_view s, bool date1904, double* out) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  double sec = 0;
  // sscanf needs a closing NUL, which a string_view does not promise, hence the copy of the ten
  // date characters.
  if (s.size() < 10 || std::sscanf(std::string(s.substr(0, 10)).c_str(), "%4d-%2d-%2d", &y, &mo, &d) != 3) return false;
  if (!toolkit::IsValidDate(y, mo, d)) return false;
  // With fewer than 19 characters, or no 'T' after the date, the time stays at midnight.
  if (s.size() >= 19 && s[10] == 'T') {
    if (std::sscanf(std::string(s.substr(11)).c_str(), "%2d:%2d:%lf", &h, &mi, &sec) != 3) return false;
  }
  int whole = static_cast<int>(sec);
  // Seconds are split into a whole part and nanoseconds: 30.25 gives 30 and 250000000.
  toolkit::Time t = toolkit::Time::Date(y, mo, d, h, mi, whole, static_cast<int>(std::lround((sec - whole) * 1e9)));
  *out = TimeToSerial(t, date1904);
  return true;
}

// The column of a reference in its common form, capital letters then a row number without a
// leading zero ("AB12"); false for any other form, which ParseCellName then judges.
bool PlainRefColumn(std::string_view ref, int* col) {
  size_t i = 0;
  int n = 0;
  while (i < ref.size() && i < 3 && ref[i] >= 'A' && ref[i] <= 'Z') n = n * 26 + (ref[i++] - 'A' + 1);
  size_t digits = ref.size() - i;
  // At most three letters were read, so a fourth is caught below as a non-digit. Seven digits
  // cannot overflow the int that collects the row, and a leading zero also rules out row 0.
  if (i == 0 || n > kMaxColumns || digits == 0 || digits > 7 || ref[i] == '0') return false;
  int row = 0;
  for (; i < ref.size(); ++i) {
    if (ref[i] < '0' || ref[i] > '9') return false;
    row = row * 10 + (ref[i] - '0');
  }
  // The row number is checked for range and then dropped; the caller wants just the column. For
  // "AB12" n is 1 * 26 + 2 = 28, giving the zero-based column 27.
  if (row > kMaxRows) return false;
  *col = n - 1;
  return true;
}

// Reads the common short decimals ("-12", "1234.5678") whose digits make an integer below 2^53
// and whose fraction has at most 22 digits: that integer and the power of ten are exact doubles, so
// their quotient is the correctly rounded value, as from_chars gives. False for any other text.
bool ShortDecimal(std::string_view s, double* out) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && s[i] == '-') {
    negative = true;
    ++i;
  }
  uint64_t m = 0;
  size_t digits = 0, fraction = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      // Fifteen digits stay below 10^15, well under 2^53 (about 9.007 * 10^15), so the integer
      // converts to a double without loss. Leading zeros count as digits too, which merely sends
      // some longer texts to from_chars.
      if (++digits > 15) return false;
      m = m * 10 + static_cast<uint64_t>(c - '0');
      // Adds one for each digit after the point, as `point` counts as 0 or 1.
      fraction += point;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // A point needs digits on both sides here ("5." and ".5" are left to from_chars).
  if (digits == 0 || (point && (fraction == 0 || fraction == digits))) return false;
  // For "1234.5678" m is 12345678 and fraction is 4, so the value is 12345678 / 1e4, rounded once.
  // The sign is applied to the double and not to the integer, so "-0" keeps its negative zero as
  // from_chars would.
  double d = static_cast<double>(m);
  if (fraction > 0) d /= kPow10[fraction];
  *out = negative ? -d : d;
  return true;
}

// Reads one sheet part into its SheetData. Rows arrive by two routes, ScanRow and Row, but both go
// through BeginRow, then Cell for each cell, then EndRow, so limits, order checks and storage are
// shared. The counters belong to a single pass over the part, so each sheet gets a parser of its
// own.
class SheetParser {
 public:
  SheetParser(Book* book, SheetData* sheet) : book_(book), sheet_(sheet), lim_(book->limits) {}

  toolkit::Error Run() {
    internal::ElementStream stream({"row", "mergeCell", "dimension"}, lim_.max_element_bytes,
                                   [&](char* data, size_t size, size_t which) {
                                     // `which` is the position of the element's name in the list
                                     // given to the stream: 0 for row, 1 for mergeCell, 2 for
                                     // dimension. Reordering that list means changing these tests
                                     // and the scanner's.
                                     if (which == 0) return Row(data, size);
                                     if (which == 1) return MergeCell(data, size);
                                     Dimension(data, size);
                                     return toolkit::Error();
                                   });
    // Most rows hold only plain cells: those are read straight from the stream by a scan of their
    // own; a row holding anything else (a formula, an inline string of runs, an entity, a prefixed
    // name, a carriage return) is cut out and goes through the XML parser, with the same result.
    stream.SetScanner([&](char* data, size_t size, size_t which, toolkit::Error* err) -> size_t {
      return which == 0 ? ScanRow(data, size, err) : 0;
    });
    toolkit::Error err =
        book_->zip.Stream(sheet_->part, lim_.max_part_bytes, [&](const char* d, size_t n) { return stream.Feed(d, n); });
    if (err) return err;
    return stream.Finish();
  }

 private:
  // A value as stored, or none (told apart from the empty value); as light as a view.
  class Text {
   public:
    Text() = default;
    // A view of nothing may have a null pointer; mapping it to "" keeps an empty value distinct
    // from the default-made Text, which means that there was no value.
    Text(std::string_view s) : data_(s.data() ? s.data() : ""), size_(s.size()) {}
    explicit operator bool() const { return data_ != nullptr; }
    std::string_view operator*() const { return std::string_view(data_, size_); }

   private:
    const char* data_ = nullptr;
    size_t size_ = 0;
  };

  toolkit::Error Fail(const std::string& why) {
    return toolkit::Error("xlsx: sheet \"" + sheet_->name + "\" of \"" + book_->path + "\": " + why);
  }

  // Returns where the text begins in the arena. The raw length goes into the cell at the call
  // site, as nothing is decoded here.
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
    // A range of one cell merges nothing and is dropped.
    if (!r.IsSingleCell()) sheet_->merges.push_back(r);
    return toolkit::Error();
  }

  // The sheet's own statement of its used range, before its rows: room for its cells is made at
  // once rather than by growing as they come. Only a hint (a wrong or missing one changes nothing
  // read), so it is bounded and never refused.
  void Dimension(char* data, size_t size) {
    constexpr uint64_t kMostCellsReserved = 4u << 20;
    // Just the first dimension element counts; any later one is ignored.
    if (dimension_seen_) return;
    dimension_seen_ = true;
    if (!doc_.load_buffer_inplace(data, size, kParseFlags)) return;
    auto [r, err] = ParseRange(doc_.first_child().attribute("ref").value());
    if (err) return;
    // Rows are stored from column A on, so the width is last_col + 1 and not the width of the
    // range. "B2:D10" needs 9 * 4 = 36 cells.
    uint64_t cells = static_cast<uint64_t>(r.last_row - r.first_row + 1) * static_cast<uint64_t>(r.last_col + 1);
    // Takes the smallest of the claim, the caller's limit and 4194304 cells, so a huge claimed
    // range cannot reserve memory on its own word. Space that proves far too large is given back
    // in Reader::Sheet.
    sheet_->cells.reserve(static_cast<size_t>(std::min({cells, lim_.max_cells, kMostCellsReserved})));
  }

  // A row the scan did not read, through the XML parser.
  toolkit::Error Row(char* data, size_t size) {
    if (!doc_.load_buffer_inplace(data, size, kParseFlags)) return Fail("a row is not well-formed XML");
    pugi::xml_node row = doc_.first_child();
    // A row without a number follows the previous one. A number that cannot be read becomes 0,
    // which BeginRow refuses.
    int64_t r = last_row_ + 1;
    if (pugi::xml_attribute ra = row.attribute("r")) r = ra.as_llong(0);
    if (toolkit::Error err = BeginRow(r)) return err;
    // One before the first column, because a cell without a reference takes the column after this.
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
      // An element that is present but empty is passed as an empty Text, an absent one as no Text.
      // Cell relies on the difference: <v/> under type "str" makes an empty text cell, whereas no
      // <v> leaves the cell Empty.
      if (toolkit::Error err = Cell(r, ref ? Text(ref.value()) : Text(), c.attribute("s").as_uint(0),
                                    c.attribute("t").value(), v ? Text(v.child_value()) : Text(),
                                    f ? f.child_value() : nullptr, is, Text(), &col))
        return err;
    }
    return EndRow(r);
  }

  toolkit::Error BeginRow(int64_t r) {
    // Row numbers must rise strictly. EndRow places a row by resizing the list to its number, so a
    // lower one would cut off rows already read. As last_row_ starts at 0, this also refuses row 0
    // and negative numbers.
    if (r <= last_row_) return Fail("row " + std::to_string(r) + " is out of order");
    if (r > lim_.max_rows) {
      // The caller of the reader may supply its own wording for this refusal, which then replaces
      // the general message entirely.
      if (!lim_.rows_refusal.empty()) return toolkit::Error(lim_.rows_refusal);
      return Fail("more than " + std::to_string(lim_.max_rows) + " rows (refused)");
    }
    last_row_ = r;
    // From here until EndRow, column c of this row is cells[row_first_ + c].
    row_first_ = sheet_->cells.size();
    return toolkit::Error();
  }

  toolkit::Error EndRow(int64_t r) {
    // This is the highest column used plus one, not the number of <c> elements: a row holding only
    // D5 counts 4. Filler cells therefore count towards max_cells, as they take up memory too.
    size_t count = sheet_->cells.size() - row_first_;
    cells_total_ += count;
    if (cells_total_ > lim_.max_cells) {
      return Fail("more than " + std::to_string(lim_.max_cells) + " cells (refused)");
    }
    // Fills the rows the file skipped with empty entries. When row 5 follows row 2, the list grows
    // from 2 to 4 entries and row 5 lands at index 4.
    sheet_->rows.resize(static_cast<size_t>(r - 1), {0, 0});
    sheet_->rows.emplace_back(static_cast<uint32_t>(row_first_), static_cast<uint32_t>(count));
    return toolkit::Error();
  }

  // One cell of row `r`, stored among the row's cells: its reference (or none: the column after
  // `*col`), style index, type, value text (absent without a value element), formula text (null
  // without one) and inline string (the element, or the text of its one plain <t> as the scan finds it).
  toolkit::Error Cell(int64_t r, Text ref, unsigned style, std::string_view t, Text vt, const char* formula,
                      pugi::xml_node is, Text inline_text, int* col) {
    // `*col` carries over from cell to cell: a reference sets it, and cells without one count on
    // from there.
    if (ref) {
      if (!PlainRefColumn(*ref, col)) {
        auto [addr, err] = ParseCellName(*ref);
        if (err) return Fail("cell reference \"" + std::string(*ref) + "\" is not a cell name");
        *col = addr.col;
      }
    } else {
      ++*col;
    }
    // Checked before the vector grows, so a far-off column cannot make the row fill memory with
    // blanks.
    if (*col >= lim_.max_columns) {
      return Fail("row " + std::to_string(r) + " has more than " + std::to_string(lim_.max_columns) + " columns (refused)");
    }
    std::vector<StoredCell>& cells = sheet_->cells;
    size_t at = row_first_ + static_cast<size_t>(*col);
    // The usual cell is the next one and is appended. A jump ahead adds Empty cells for the gap,
    // and a column already passed falls through both tests and reuses its slot.
    if (at == cells.size()) cells.emplace_back();
    else if (at > cells.size()) cells.resize(at + 1);
    StoredCell& sc = cells[at];
    // Clears whatever an earlier cell left in a reused slot, so the last one given for a column
    // wins. That includes the formula flag, which decides whether a formula is reported.
    sc = StoredCell{};
    // An unknown style index becomes 0, the first xf.
    sc.style = style < book_->xfs.size() ? style : 0;
    if (formula && *formula) {
      sc.flags |= internal::kHasFormula;
      sheet_->formulas[(static_cast<uint64_t>(r - 1) << 16) | static_cast<uint64_t>(*col)] = formula;
    }
    std::string& arena = sheet_->arena;
    if (t.empty()) {
      if (vt && !(*vt).empty()) StoreNumber(*vt, &sc);
    } else if (t == "s") {
      // No value leaves the cell Empty, though its style has been kept. Formatted blank cells come
      // out this way for the other types too.
      if (!vt || (*vt).empty()) return toolkit::Error();
      uint64_t idx = 0;
      // Nine digits at most cannot overflow the sum. For longer texts, or ones with other
      // characters, whatever the loop adds up is thrown away and strtoul decides.
      bool digits = (*vt).size() <= 9;
      for (char ch : *vt) {
        if (ch < '0' || ch > '9') digits = false;
        idx = idx * 10 + static_cast<uint64_t>(ch - '0');
      }
      if (!digits) {
        std::string text(*vt);
        char* end = nullptr;
        idx = std::strtoul(text.c_str(), &end, 10);
        // Left-over characters make the index impossibly large, so the test below reports it as
        // missing.
        if (*end) idx = UINT64_MAX;
      }
      // Checking here, with the shared strings already loaded, is what lets CellView::Raw index
      // the table without a test.
      if (idx >= book_->sst.size()) return Fail("shared string " + std::string(*vt) + " does not exist");
      sc.type = CellType::Text;
      sc.flags |= internal::kShared;
      sc.a = static_cast<uint32_t>(idx);
    } else if (t == "inlineStr") {
      size_t off = arena.size();
      if (is) StringItemText(is, &arena);
      else if (inline_text) AppendStored(&arena, *inline_text);
      else if (vt) AppendStored(&arena, *vt);
      sc.type = CellType::Text;
      sc.a = static_cast<uint32_t>(off);
      // Measured from the arena's growth and not from the input, because decoding an escape
      // shortens the text: seven characters may become one.
      sc.b = static_cast<uint32_t>(arena.size() - off);
    } else if (t == "str") {
      if (!vt) return toolkit::Error();
      size_t off = arena.size();
      AppendStored(&arena, *vt);
      sc.type = CellType::Text;
      sc.a = static_cast<uint32_t>(off);
      sc.b = static_cast<uint32_t>(arena.size() - off);
    } else if (t == "b") {
      if (!vt) return toolkit::Error();
      sc.type = CellType::Boolean;
      sc.number = (*vt == "1" || *vt == "true") ? 1 : 0;
    } else if (t == "e") {
      if (!vt) return toolkit::Error();
      sc.type = CellType::Error;
      sc.a = Store(*vt);
      sc.b = static_cast<uint32_t>((*vt).size());
    } else if (t == "d") {
      if (!vt) return toolkit::Error();
      double serial = 0;
      // The ISO text is kept in either case, so Raw returns what the file holds while `number` has
      // the serial.
      sc.a = Store(*vt);
      sc.b = static_cast<uint32_t>((*vt).size());
      if (IsoToSerial(*vt, book_->date1904, &serial)) {
        sc.type = CellType::Number;
        sc.number = serial;
      } else {
        sc.type = CellType::Text;
      }
    } else {
      // The explicit number type "n" comes this way as well.
      if (vt && !(*vt).empty()) StoreNumber(*vt, &sc);
    }
    return toolkit::Error();
  }

  // A value of a cell of no type (or an unknown one): a number when the whole text reads as one,
  // else a text.
  void StoreNumber(std::string_view s, StoredCell* sc) {
    // The original text is stored even for a number, so that Raw shows the file's own digits and
    // not a double printed anew.
    sc->a = Store(s);
    sc->b = static_cast<uint32_t>(s.size());
    double d = 0;
    if (ShortDecimal(s, &d)) {
      sc->type = CellType::Number;
      sc->number = d;
      return;
    }
    // Handles exponents, long digit strings and the other forms ShortDecimal declines, independent
    // of the locale. The whole text must be used up: "12abc" stops early and becomes a text, as
    // does a number too large for a double.
    auto res = std::from_chars(s.data(), s.data() + s.size(), d);
    if (res.ec == std::errc() && res.ptr == s.data() + s.size()) {
      sc->type = CellType::Number;
      sc->number = d;
    } else {
      sc->type = CellType::Text;
    }
  }

  // Reads a row of plain cells straight from the stream's bytes: <row attrs> then cells <c attrs/>,
  // <c attrs><v>text</v></c> or <c attrs><is><t>text</t></is></c>, blanks between them, </row> (or a
  // self-closed <row/>), and no '&', carriage return or NUL anywhere in it. Returns the row's size
  // once it is read (with *err set when it breaks a rule: the parser's errors, the row being
  // otherwise read alike), 0 when the row holds anything else, kNeedMore when the bytes end before the
  // row does; in those two cases nothing is kept.
  size_t ScanRow(char* data, size_t size, toolkit::Error* err) {
    constexpr size_t kNeedMore = internal::ElementStream::kNeedMore;
    const char* p = data;
    const char* const end = data + size;
    bool short_of_bytes = false;
    // Cells are stored while the row is still being scanned, before it is known to be plain. These
    // marks let a declined or cut-off row be taken back completely.
    const size_t cells_mark = sheet_->cells.size(), arena_mark = sheet_->arena.size();
    const int64_t last_row_mark = last_row_;
    // Undoes what BeginRow and Cell changed, so the same row can be read again with more bytes or
    // by Row. The remaining state needs no undoing: row_first_ is set anew by BeginRow, no formula
    // is passed to Cell here, and the row list and total change only in EndRow, which runs after
    // the last point of refusal.
    auto not_plain = [&] {
      sheet_->cells.resize(cells_mark);
      sheet_->arena.resize(arena_mark);
      last_row_ = last_row_mark;
      return short_of_bytes ? kNeedMore : 0;
    };
    // Notes that bytes ran out, which is what makes not_plain ask for more instead of handing the
    // row to the parser. Each failed call must therefore lead straight to a return.
    auto have = [&](size_t n) {
      if (static_cast<size_t>(end - p) >= n) return true;
      short_of_bytes = true;
      return false;
    };
    auto blanks = [&] { p = SkipBlanks(p, end); };
    auto name_ends = [](char c) { return c == ' ' || c == '>' || c == '/' || c == '\t' || c == '\n'; };
    // Reads the attributes of a tag whose name was just passed, handing each to `on` (which may
    // refuse it); `closed` tells "/>" from ">".
    auto attrs = [&](auto&& on, bool* closed) {
      for (;;) {
        blanks();
        if (!have(1)) return false;
        if (*p == '>') {
          ++p;
          *closed = false;
          return true;
        }
        if (*p == '/') {
          if (!have(2) || p[1] != '>') return false;
          p += 2;
          *closed = true;
          return true;
        }
        const char* name = p;
        while (p < end && *p != '=' && !name_ends(*p)) ++p;
        size_t len = static_cast<size_t>(p - name);
        blanks();
        // A name with a colon carries a prefix, which the scan does not interpret, so the row goes
        // to the parser.
        if (!have(1) || *p != '=' || len == 0 || std::find(name, p, ':') != p) return false;
        ++p;
        blanks();
        if (!have(1) || (*p != '"' && *p != '\'')) return false;
        char quote = *p++;
        const char* value = p;
        while (p < end && *p != quote && *p != '<') ++p;
        // A raw '<' is not allowed inside an attribute value; the parser is left to judge it.
        if (!have(1) || *p == '<') return false;
        if (!on(std::string_view(name, len), std::string_view(value, static_cast<size_t>(p - value)))) return false;
        ++p;
      }
    };
    auto digits = [](std::string_view s, uint64_t* out) {
      // Eighteen digits stay below 10^18, so neither the unsigned sum nor a later cast to int64_t
      // can overflow.
      if (s.empty() || s.size() > 18) return false;
      uint64_t v = 0;
      for (char ch : s) {
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + static_cast<uint64_t>(ch - '0');
      }
      *out = v;
      return true;
    };
    // The text up to the next '<', which must open `close`.
    auto text_until = [&]<size_t N>(const char (&close)[N], std::string_view* text) {
      const char* lt = p;
      while (lt < end && *lt != '<') ++lt;
      *text = std::string_view(p, static_cast<size_t>(lt - p));
      // Moves to the '<' before testing the closing tag, which must follow the text directly. N
      // includes the literal's NUL, so N - 1 bytes are needed and skipped.
      p = lt;
      if (!have(N - 1) || !Opens(p, close)) return false;
      p += N - 1;
      return true;
    };

    if (!have(5) || !Opens(p, "<row") || !name_ends(p[4])) return not_plain();
    p += 4;
    int64_t r = last_row_ + 1;
    bool closed = false;
    auto row_attr = [&](std::string_view name, std::string_view value) {
      uint64_t v = 0;
      if (name != "r") return true;
      // Anything but plain digits, such as a sign or blanks, is left to the parser's number
      // reading.
      if (!digits(value, &v)) return false;
      r = static_cast<int64_t>(v);
      return true;
    };
    if (!attrs(row_attr, &closed)) return not_plain();
    // The first rule the row breaks; the rest of it is still read, as only a plain row keeps it.
    toolkit::Error failed = BeginRow(r);
    int col = -1;
    if (!closed) {
      for (;;) {
        blanks();
        if (!have(2) || *p != '<') return not_plain();
        if (p[1] == '/') {
          if (!have(6) || !Opens(p, "</row")) return not_plain();
          p += 5;
          blanks();
          if (!have(1) || *p != '>') return not_plain();
          ++p;
          break;
        }
        ++p;
        // The earlier test for two bytes covers this first character; the following one is needed
        // to tell <c ...> from a longer name.
        if (*p != 'c' || !have(2) || !name_ends(p[1])) return not_plain();
        ++p;
        Text ref;
        unsigned style = 0;
        std::string_view type;
        bool cclosed = false;
        auto cell_attr = [&](std::string_view name, std::string_view value) {
          // The attributes that matter have one-letter names, so all longer ones are passed over.
          if (name.size() != 1) return true;
          if (name[0] == 'r') {
            // A repeated reference is not settled here but left to the parser.
            if (ref) return false;
            ref = value;
          } else if (name[0] == 's') {
            uint64_t v = 0;
            if (!digits(value, &v) || v > 0xFFFFFFFFu) return false;
            style = static_cast<unsigned>(v);
          } else if (name[0] == 't') {
            type = value;
          }
          return true;
        };
        if (!attrs(cell_attr, &cclosed)) return not_plain();
        Text v, inline_text;
        if (!cclosed) {
          blanks();
          // Four bytes are enough for each of the tests that follow: "<v>", "<is>" and "</c>".
          if (!have(4)) return not_plain();
          if (Opens(p, "<v>")) {
            p += 3;
            std::string_view text;
            if (!text_until("</v>", &text)) return not_plain();
            v = text;
            blanks();
          } else if (Opens(p, "<is>")) {
            // Takes an inline string only when it is one <t> without attributes; runs or xml:space
            // go to the parser.
            if (!have(7) || !Opens(p, "<is><t>")) return not_plain();
            p += 7;
            std::string_view text;
            if (!text_until("</t></is>", &text)) return not_plain();
            inline_text = text;
            blanks();
          }
          // A formula, or any other child not handled above, shows up here as something other than
          // "</c>" and makes the row not plain.
          if (!have(4) || !Opens(p, "</c>")) return not_plain();
          p += 4;
        }
        // After the first broken rule no more cells are stored, but scanning goes on: if the row
        // turns out not to be plain, this error is dropped and the parser reads the row afresh and
        // reports its own.
        if (!failed) failed = Cell(r, ref, style, type, v, nullptr, pugi::xml_node(), inline_text, &col);
      }
    }
    const size_t used = static_cast<size_t>(p - data);
    // Looks through the exact bytes of the row in one go, once its end is known. It has to come
    // before EndRow, whose changes not_plain does not undo.
    for (char c : {'&', '\r', '\0'})
      if (std::memchr(data, c, used)) return not_plain();
    if (!failed) failed = EndRow(r);
    *err = failed;
    return used;
  }

  Book* book_;
  SheetData* sheet_;
  // Refers to the limits inside the Book, which outlives the parser.
  const ReadLimits& lim_;
  pugi::xml_document doc_;
  size_t row_first_ = 0;  // where the cells of the row being read begin
  bool dimension_seen_ = false;
  // Number of the last row begun, counted from 1 as in the file; 0 before the first.
  int64_t last_row_ = 0;
  uint64_t cells_total_ = 0;
};

// The next three are returned by reference from views and readers that have nothing behind them,
// so they need to last as long as the program.
const std::string kEmptyName;
const std::vector<Range> kNoMerges;
const Style kPlainStyle;

}  // namespace

// ---- Reader ----

Reader::Reader() = default;
// The special members are defined here because deleting the Book needs its complete type.
Reader::~Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;

// Reads all that sheets depend on but none of their cells. The Book is handed to the Reader as the
// last step, so any failure returns a Reader without one, which reports zero sheets.
std::pair<Reader, toolkit::Error> Reader::Open(const std::string& path, const ReadLimits& limits) {
  Reader reader;
  auto book = std::make_unique<Book>();
  book->path = path;
  book->limits = limits;
  auto fail = [](toolkit::Error e) { return std::pair<Reader, toolkit::Error>{Reader(), std::move(e)}; };
  if (auto err = book->zip.Open(path, limits.max_entries, limits.max_total_bytes)) return fail(err);

  toolkit::Error err;
  // The usual name serves when the root relationships are missing or name no main document.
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
  // For "xl/workbook.xml" the directory is "xl/" and this gives "xl/_rels/workbook.xml.rels".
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
    // Counts the sheets kept so far; chart and dialog sheets are skipped below and do not use up
    // the limit.
    if (static_cast<int>(book->sheets.size()) >= limits.max_sheets) {
      return fail(toolkit::Error("xlsx: \"" + path + "\" has more than " + std::to_string(limits.max_sheets) + " sheets"));
    }
    auto sd = std::make_unique<SheetData>();
    sd->name = s.attribute("name").value();
    auto it = rels.find(RelId(s));
    if (it != rels.end()) {
      sd->part = it->second.target;
    } else {
      // Without a matching relationship the part name is guessed from the position among the kept
      // sheets: the first becomes worksheets/sheet1.xml under the workbook's directory.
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
  // Styles and shared strings are both optional. Without styles the list of xfs stays empty, which
  // is why later lookups check the index even for style 0.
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

// Compares names exactly, case included, and gives the first match or -1.
int Reader::SheetIndex(std::string_view name) const {
  for (int i = 0; i < SheetCount(); ++i) {
    if (book_->sheets[static_cast<size_t>(i)]->name == name) return i;
  }
  return -1;
}

// Takes a zero-based index, while the error text counts from 1. The first call for a sheet parses
// it and fills its SheetData; later ones hand out a view of the same data or the same error.
std::pair<SheetView, toolkit::Error> Reader::Sheet(int index) {
  if (index < 0 || index >= SheetCount()) {
    return {SheetView(), toolkit::Error("xlsx: the workbook has no sheet " + std::to_string(index + 1))};
  }
  SheetData* s = book_->sheets[static_cast<size_t>(index)].get();
  if (!s->loaded) {
    s->loaded = true;
    SheetParser parser(book_.get(), s);
    s->error = parser.Run();
    // Gives back surplus space, mostly from a dimension that claimed too much. With 1000 cells the
    // bound is 2 * 1000 + 4096 = 6096, so a capacity of 10000 is shrunk and one of 5000 is left
    // alone.
    if (!s->error && s->cells.capacity() > 2 * s->cells.size() + 4096) s->cells.shrink_to_fit();
    // A sheet that failed part of the way keeps none of its cells or texts, as no view of it will
    // be handed out.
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

// Counts up to the last row in the file, skipped rows included, so a row's index is its number
// minus one.
int SheetView::RowCount() const { return sheet_ ? static_cast<int>(sheet_->rows.size()) : 0; }

RowView SheetView::Row(int row) const {
  // A row out of range has a count of zero, so every cell asked of it comes back empty and its
  // start index is not used.
  if (!sheet_ || row < 0 || row >= RowCount()) return RowView(book_, sheet_, row, 0, 0);
  const auto& r = sheet_->rows[static_cast<size_t>(row)];
  return RowView(book_, sheet_, row, r.first, static_cast<int>(r.second));
}

CellView SheetView::Cell(int row, int col) const { return Row(row).Cell(col); }

CellView SheetView::Cell(std::string_view name) const {
  auto [a, err] = ParseCellName(name);
  // A name that does not parse gives an empty cell, placed at row 0, column 0.
  if (err) return CellView(book_, sheet_, nullptr, 0, 0);
  return Cell(a.row, a.col);
}

const std::vector<Range>& SheetView::Merges() const { return sheet_ ? sheet_->merges : kNoMerges; }

CellView RowView::Cell(int col) const {
  // A null cell pointer means nothing is stored there. The book is still passed on, so that Format
  // can answer with the workbook's default style.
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
      // Booleans have no stored text, so "true" in the file comes back as "1".
      return cell_->number != 0 ? "1" : "0";
    case CellType::Text:
      if (cell_->flags & internal::kShared) {
        const auto& e = book_->sst[cell_->a];
        return std::string_view(book_->sst_text).substr(e.first, e.second);
      }
      // A text that is not shared lies in the arena just as numbers and errors do.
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
      // Dates come this way too: the style's format code decides how the serial is shown, and the
      // date system has to match the one it was written in.
      return FormatNumber(cell_->number, Format().number_format, book_->date1904);
    case CellType::Text:
      return FormatText(Raw(), Format().number_format);
    case CellType::Error:
      return std::string(Raw());
  }
  return std::string();
}

// Accepts a text cell as well when the whole of it reads as a number, so "12" stored as text gives
// 12. An empty cell is an error, and every error comes with a NaN.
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
  // The index is tested because a workbook without styles has no xfs at all, although its cells
  // carry style 0.
  return Type() == CellType::Number && book_->xfs.size() > cell_->style && book_->xfs[cell_->style].is_date;
}

// Converts any number, whether or not its format is a date; callers who care ask IsDate first.
std::pair<toolkit::Time, toolkit::Error> CellView::Date() const {
  if (Type() != CellType::Number) {
    return {toolkit::Time(), toolkit::Error("xlsx: cell " + CellName(row_, col_) + " holds no date")};
  }
  return SerialToTime(cell_->number, book_->date1904);
}

std::string_view CellView::Formula() const {
  if (!cell_ || !(cell_->flags & internal::kHasFormula)) return std::string_view();
  // The view's row is zero-based, which matches the r - 1 used when the formula was stored.
  auto it = sheet_->formulas.find((static_cast<uint64_t>(row_) << 16) | static_cast<uint64_t>(col_));
  return it == sheet_->formulas.end() ? std::string_view() : std::string_view(it->second);
}

const Style& CellView::Format() const {
  if (!book_) return kPlainStyle;
  // Cells that are not stored, and style indexes without an xf, take the first xf's style, or a
  // default-made one when the workbook has none.
  if (!cell_ || cell_->style >= book_->xfs.size()) return book_->default_style;
  return book_->xfs[cell_->style].style;
}

}  // namespace xlsx
