/*
 * Turns a posted value into a Report and lays a Report out as an A4 PDF. ReportReader checks the
 * shape and limits of the whole value first and unwraps the base64 pictures in a second pass.
 * Layout then works down the pages, with y_ as the top of what comes next, and starts a new page
 * where a line, row or picture no longer fits. Wrapping and column widths are measured in the
 * document's current font, so the font must be set before measuring as well as before drawing. The
 * first error ends either half, and the partial result is dropped.
 */
#include "pdf/report_pdf.h"

#include <algorithm>
#include <cmath>

#include "pdf/document.h"
#include "toolkit/m.h"
#include "toolkit/types.h"

namespace pdf {

namespace {

using toolkit::Error;
using toolkit::Value;

// ---- reading the posted document ----

struct ReportReader {
  // The limits are held by reference and must outlive the reader. The counters below run over the
  // whole document, so a reader serves one document only.
  const ReportLimits& limits;
  size_t blocks = 0, cells = 0, pictures = 0;

  // A missing key and a JSON null count alike: the field keeps its default.
  static bool Empty(const Value* v) { return !v || v->IsAbsent() || v->IsNil(); }
  // A JSON text (a JSON number reads as a number's text, which is no text here).
  static bool IsText(const Value& v) { return v.IsString() && v.GetSpecial() != toolkit::Special::NumberText; }

  Error Text(const Value* v, const std::string& where, std::string* out) const {
    if (Empty(v)) return Error();
    if (!IsText(*v)) return Error("the document's " + where + " is no text");
    // The limit counts bytes, so a text with characters outside ASCII reaches it with fewer
    // characters.
    if (v->Str().size() > limits.MaxTextBytes)
      return Error("the document's " + where + " is longer than " + std::to_string(limits.MaxTextBytes) + " bytes");
    *out = v->Str();
    return Error();
  }

  static Error Colour(const Value* v, const std::string& where, ReportColour* out) {
    if (Empty(v)) return Error();
    const std::string bad = "the document's " + where + " is no colour \"#rrggbb\"";
    if (!IsText(*v)) return Error(bad);
    const std::string& s = v->Str();
    if (s.size() != 7 || s[0] != '#') return Error(bad);
    int parts[3];
    for (int i = 0; i < 3; ++i) {
      int n = 0;
      for (int k = 0; k < 2; ++k) {
        // Part i has its two digits at 1 + 2i and 2 + 2i. For "#1e90ff" the first pair is 1 * 16 +
        // 14 = 30, and the others give 144 and 255.
        const char c = s[static_cast<size_t>(1 + i * 2 + k)];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return Error(bad);
        n = n * 16 + d;
      }
      parts[i] = n;
    }
    *out = ReportColour{true, parts[0], parts[1], parts[2]};
    return Error();
  }

  static const Value* Key(const toolkit::M& m, const char* key) { return m.Find(key); }

  // Serves a table's head and its body alike, so head cells count towards MaxCells too. Positions
  // in the messages count from 1.
  Error Rows(const Value* v, const std::string& where, std::vector<ReportRow>* out) {
    if (Empty(v)) return Error();
    if (!v->IsList()) return Error("the document's " + where + " is no list of rows");
    for (size_t r = 0; r < v->Items().size(); ++r) {
      const Value& row = v->Items()[r];
      const std::string at = where + " row " + std::to_string(r + 1);
      if (!row.IsList()) return Error("the document's " + at + " is no list of cells");
      if (row.Items().size() > limits.MaxColumns)
        return Error("the document's " + at + " has more than " + std::to_string(limits.MaxColumns) + " cells");
      // The row's cells are counted before they are copied, so a document over the limit is
      // refused without building that row.
      cells += row.Items().size();
      if (cells > limits.MaxCells)
        return Error("the document has more than " + std::to_string(limits.MaxCells) + " table cells");
      ReportRow cellsOut;
      for (size_t c = 0; c < row.Items().size(); ++c) {
        const Value& cell = row.Items()[c];
        const std::string cat = at + " cell " + std::to_string(c + 1);
        ReportCell made;
        // A cell is either a bare text, or null for an empty one, or an object with text and
        // style. A JSON number is neither and ends in the error below.
        if (IsText(cell) || Empty(&cell)) {
          if (Error e = Text(&cell, cat, &made.Text)) return e;
        } else if (cell.IsMap()) {
          const toolkit::M m = cell.AsM();
          if (Error e = Text(Key(m, "Text"), cat + "'s text", &made.Text)) return e;
          if (Error e = Colour(Key(m, "Fill"), cat + "'s fill", &made.Fill)) return e;
          if (Error e = Colour(Key(m, "Ink"), cat + "'s ink", &made.Ink)) return e;
          const Value* bold = Key(m, "Bold");
          if (!Empty(bold)) {
            if (bold->Kind() != toolkit::Kind::Bool) return Error("the document's " + cat + "'s bold is no true or false");
            made.Bold = bold->Bool();
          }
        } else {
          return Error("the document's " + cat + " is no text and no cell");
        }
        cellsOut.push_back(std::move(made));
      }
      out->push_back(std::move(cellsOut));
    }
    return Error();
  }

  Error Block(const Value& v, const std::string& where, ReportBlock* out) {
    if (!v.IsMap()) return Error("the document's " + where + " is no block");
    // Counted before comparing, so exactly MaxBlocks blocks pass and the next one fails.
    if (++blocks > limits.MaxBlocks)
      return Error("the document has more than " + std::to_string(limits.MaxBlocks) + " tables and pictures");
    const toolkit::M m = v.AsM();
    if (Error e = Text(Key(m, "Heading"), where + "'s heading", &out->Heading)) return e;
    if (Error e = Text(Key(m, "Caption"), where + "'s caption", &out->Caption)) return e;
    const Value* picture = Key(m, "Picture");
    if (!Empty(picture)) {
      if (!IsText(*picture)) return Error("the document's " + where + "'s picture is no text");
      if (++pictures > limits.MaxPictures)
        return Error("the document has more than " + std::to_string(limits.MaxPictures) + " pictures");
      // Base64 takes four characters for three bytes.
      if (picture->Str().size() / 4 * 3 > limits.Pictures.MaxBytes)
        return Error("the document's " + where + "'s picture is larger than " +
                     std::to_string(limits.Pictures.MaxBytes) + " bytes");
      out->Png = picture->Str();  // decoded once the whole document has passed its limits
    }
    if (Error e = Rows(Key(m, "Head"), where + "'s head", &out->Head)) return e;
    if (Error e = Rows(Key(m, "Rows"), where, &out->Rows)) return e;
    // The test looks at the stored text: a picture given as "" leaves Png empty, and the block is
    // handled as a table.
    if (!out->Png.empty() && (!out->Head.empty() || !out->Rows.empty()))
      return Error("the document's " + where + " is a table and a picture at once");
    return Error();
  }

  Error Read(const Value& posted, Report* out) {
    if (!posted.IsMap()) return Error("the document is no object");
    const toolkit::M m = posted.AsM();
    if (Error e = Text(Key(m, "Title"), "title", &out->Title)) return e;
    // Catches a missing title, a null one and "" alike, since each leaves the field empty.
    if (out->Title.empty()) return Error("the document has no title");
    if (Error e = Text(Key(m, "Subtitle"), "subtitle", &out->Subtitle)) return e;
    const Value* sections = Key(m, "Sections");
    // Sections are optional; the report then consists of its title and subtitle.
    if (Empty(sections)) return Error();
    if (!sections->IsList()) return Error("the document's sections are no list");
    if (sections->Items().size() > limits.MaxSections)
      return Error("the document has more than " + std::to_string(limits.MaxSections) + " sections");
    for (size_t i = 0; i < sections->Items().size(); ++i) {
      const Value& s = sections->Items()[i];
      const std::string where = "section " + std::to_string(i + 1);
      if (!s.IsMap()) return Error("the document's " + where + " is no section");
      const toolkit::M sm = s.AsM();
      ReportSection section;
      if (Error e = Text(Key(sm, "Heading"), where + "'s heading", &section.Heading)) return e;
      const Value* blocks = Key(sm, "Blocks");
      if (!Empty(blocks)) {
        if (!blocks->IsList()) return Error("the document's " + where + "'s blocks are no list");
        for (size_t b = 0; b < blocks->Items().size(); ++b) {
          ReportBlock block;
          if (Error e = Block(blocks->Items()[b], where + " block " + std::to_string(b + 1), &block)) return e;
          section.Blocks.push_back(std::move(block));
        }
      }
      out->Sections.push_back(std::move(section));
    }
    // Within the limits as a whole: now the pictures are decoded, each within its own.
    for (size_t i = 0; i < out->Sections.size(); ++i)
      for (size_t b = 0; b < out->Sections[i].Blocks.size(); ++b) {
        ReportBlock& block = out->Sections[i].Blocks[b];
        if (block.Png.empty()) continue;
        const std::string where = "section " + std::to_string(i + 1) + " block " + std::to_string(b + 1);
        auto [bytes, err] = toolkit::DecodeBase64Picture(block.Png);
        if (err) return Error("the document's " + where + "'s picture: " + err.Text());
        // Only the signature is tested here; the pixels are decoded later, in Layout::Picture, so
        // a damaged PNG can pass this point and fail there.
        if (toolkit::SniffFormat(std::string_view(bytes).substr(0, toolkit::kSniffBytes)) != toolkit::ContentFormat::PNG)
          return Error("the document's " + where + "'s picture is no PNG");
        // The decoded bytes replace the base64 text in the same field, so from here on Png holds a
        // real PNG.
        block.Png = std::move(bytes);
      }
    return Error();
  }
};

// ---- laying it out ----

constexpr double kMargin = 15;       // mm, every side
constexpr double kFooterGap = 8;     // mm between the content's end and the footer's baseline
constexpr double kCellPoints = 8.5;
constexpr double kCellPad = 1.4;     // mm inside a cell
constexpr double kMinColumn = 12;    // mm
// Bounds a row's height: 30 lines of 3.75 mm and the padding are about 115 mm, which fits the 172
// mm of content on a landscape page.
constexpr size_t kMaxCellLines = 30;
constexpr size_t kPortraitColumns = 8;  // a section with a wider table is laid out on landscape pages

// A line is 1.25 times the font size high: 10 points give 12.5 pt, about 4.41 mm.
double LineMm(double points) { return points * 1.25 / kPointsPerMm; }

// The document, the report and the limits are held by reference and must outlive the layout. bold_
// and points_ remember the font last chosen through Font. The table methods set fonts on the
// document directly without updating them, so whoever calls Lines after a table must call Font
// first, as Heading and Picture do.
class Layout {
 public:
  Layout(Document& doc, const Report& report, const toolkit::ImageLimits& pictures)
      : doc_(doc), report_(report), pictures_(pictures) {}

  Error Run() {
    // Decided before the first page is made, because the title shares its page with the first
    // section.
    landscape_ = !report_.Sections.empty() && Wide(report_.Sections[0]);
    if (Error e = NewPage()) return e;
    if (Error e = Font(true, 18)) return e;
    if (Error e = Lines(report_.Title, kMargin, ContentWidth(), 18, nullptr)) return e;
    if (!report_.Subtitle.empty()) {
      if (Error e = Font(false, 10)) return e;
      if (Error e = Lines(report_.Subtitle, kMargin, ContentWidth(), 10, nullptr)) return e;
    }
    y_ += 4;
    for (size_t i = 0; i < report_.Sections.size(); ++i) {
      // The first section continues below the title; each later one starts a page, since its
      // orientation may differ.
      if (i > 0) {
        landscape_ = Wide(report_.Sections[i]);
        if (Error e = NewPage()) return e;
      }
      if (Error e = Section(report_.Sections[i])) return e;
    }
    return Error();
  }

  // Whether the section holds a table of more than kPortraitColumns columns: its pages are landscape.
  static bool Wide(const ReportSection& section) {
    // Head and body rows both count: nine cells in a single row turn the whole section, eight do
    // not.
    for (const ReportBlock& b : section.Blocks)
      for (const auto* rows : {&b.Head, &b.Rows})
        for (const ReportRow& r : *rows)
          if (r.size() > kPortraitColumns) return true;
    return false;
  }

 private:
  // Read from the document each time because it changes with the orientation: 180 mm on A4
  // portrait, 267 mm on landscape.
  double ContentWidth() const { return doc_.PageWidthMm() - 2 * kMargin; }
  // 274 mm from the top on A4 portrait and 187 mm on landscape, 8 mm above the footer's baseline.
  double Bottom() const { return doc_.PageHeightMm() - kMargin - kFooterGap; }

  // A new page with its footer ("<title> – page n"); the font chosen before stays chosen.
  Error NewPage() {
    if (Error e = doc_.AddPage(landscape_ ? "L" : "P")) return e;
    y_ = kMargin;
    if (Error e = doc_.SetFont("Helvetica", "", 8)) return e;
    // The footer's grey stays set on return, so a caller that goes on writing must set its own ink
    // again.
    if (Error e = doc_.SetTextColour(90, 100, 110)) return e;
    if (Error e = doc_.PlaceText(report_.Title + " \u2013 page " + std::to_string(doc_.PageCount()), kMargin,
                                 doc_.PageHeightMm() - kMargin))
      return e;
    // Without this, text that runs over a page break would continue in the footer's 8 points.
    return doc_.SetFont("Helvetica", bold_ ? "B" : "", points_);
  }
  Error Font(bool bold, double points) {
    bold_ = bold;
    points_ = points;
    return doc_.SetFont("Helvetica", bold ? "B" : "", points);
  }
  Error Ink(const ReportColour& c) { return c.Set ? doc_.SetTextColour(c.Red, c.Green, c.Blue) : doc_.SetTextColour(29, 43, 58); }

  // The text broken into lines no wider than `width` in the current font: at spaces, a longer word
  // between its characters (never inside a UTF-8 sequence).
  std::vector<std::string> Wrap(const std::string& text, double width) const {
    std::vector<std::string> lines;
    std::string line;
    size_t at = 0;
    // `at` ends one past the text's size after the last word, which stops the loop. An empty text
    // enters once, finds an empty word and breaks.
    while (at <= text.size()) {
      size_t end = text.find(' ', at);
      if (end == std::string::npos) end = text.size();
      std::string word = text.substr(at, end - at);
      at = end + 1;
      // Empty words come from repeated, leading or trailing spaces, so runs of spaces shrink to
      // one.
      if (word.empty()) {
        if (end >= text.size()) break;
        continue;
      }
      std::string tried = line.empty() ? word : line + " " + word;
      if (doc_.TextWidthMm(tried) <= width) {
        line = std::move(tried);
        continue;
      }
      if (!line.empty()) lines.push_back(std::move(line));
      // A moved-from string has no guaranteed content, so it is emptied explicitly.
      line.clear();
      // Cuts a word wider than the line into pieces: where two characters fit, "ABCDE" gives the
      // lines "AB" and "CD", and "E" begins the next line, which later words may join.
      while (doc_.TextWidthMm(word) > width) {
        size_t cut = 0, next = 0;
        while (next < word.size()) {
          size_t n = next + 1;
          while (n < word.size() && (static_cast<unsigned char>(word[n]) & 0xC0) == 0x80) ++n;
          // The test applies from the second character on. Each piece thus takes at least one, and
          // the loop advances even where the width is less than a character.
          if (cut > 0 && doc_.TextWidthMm(word.substr(0, n)) > width) break;
          cut = next = n;
        }
        // A lone character wider than the line is all that is left; it is kept whole instead of
        // being cut for ever.
        if (cut >= word.size()) break;
        lines.push_back(word.substr(0, cut));
        word = word.substr(cut);
      }
      line = std::move(word);
    }
    // An empty text still gives one empty line, so callers can count on at least one.
    if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
    return lines;
  }

  // Writes the wrapped text from the current line down, in the current font; a page break where the
  // page ends (the font is kept).
  Error Lines(const std::string& text, double x, double width, double points, const ReportColour* ink) {
    if (Error e = Ink(ink ? *ink : ReportColour{})) return e;
    for (const std::string& line : Wrap(text, width)) {
      if (y_ + LineMm(points) > Bottom()) {
        if (Error e = NewPage()) return e;
        // NewPage left the footer's colour behind.
        if (Error e = Ink(ink ? *ink : ReportColour{})) return e;
      }
      // The baseline lies 0.95 of the font size below the line's top. At 10 points that is 9.5 of
      // the 12.5 pt, with 3 pt left for descenders.
      if (Error e = doc_.PlaceText(line, x, y_ + points * 0.95 / kPointsPerMm)) return e;
      y_ += LineMm(points);
    }
    return Error();
  }

  // A heading kept with what follows it: a new page first when less than `keep` millimetres are left.
  Error Heading(const std::string& text, double points, double keep) {
    if (text.empty()) return Error();
    // At the top of a page a break would only leave an empty page behind, hence the second
    // condition. A section heading needs 6.2 + 30 mm, so on portrait it moves on once y_ is past
    // about 237.8 mm.
    if (y_ + LineMm(points) + keep > Bottom() && y_ > kMargin)
      if (Error e = NewPage()) return e;
    if (Error e = Font(true, points)) return e;
    if (Error e = Lines(text, kMargin, ContentWidth(), points, nullptr)) return e;
    y_ += 1.5;
    return Error();
  }

  Error Section(const ReportSection& section) {
    if (Error e = Heading(section.Heading, 14, 30)) return e;
    for (const ReportBlock& block : section.Blocks) {
      if (Error e = Heading(block.Heading, 11, 20)) return e;
      Error e = block.Png.empty() ? Table(block) : Picture(block);
      if (e) return e;
      // The gap may carry y_ past Bottom(); the page checks of whatever follows deal with that.
      y_ += 5;
    }
    return Error();
  }

  // ---- tables ----

  // The columns' widths: what each column's cells take on one line where the line holds them all (a
  // narrow table keeps its widths, a wider one fills the line); else each column at least its longest
  // word (up to a fair share), the rest of the line shared in proportion to what the columns lack.
  std::vector<double> Columns(const ReportBlock& t) {
    // The widest row of head and body sets the number of columns; shorter rows are allowed.
    size_t n = 0;
    for (const auto* rows : {&t.Head, &t.Rows})
      for (const ReportRow& r : *rows) n = std::max(n, r.size());
    std::vector<double> natural(n, 0), word(n, 0);
    for (const auto* rows : {&t.Head, &t.Rows})
      for (const ReportRow& r : *rows)
        for (size_t c = 0; c < r.size(); ++c) {
          (void)doc_.SetFont("Helvetica", r[c].Bold || rows == &t.Head ? "B" : "", kCellPoints);
          // Measured in the font the cell is drawn in, bold for the head, because a bold text is
          // wider than a regular one.
          natural[c] = std::max(natural[c], doc_.TextWidthMm(r[c].Text));
          for (size_t at = 0; at <= r[c].Text.size();) {
            size_t end = r[c].Text.find(' ', at);
            if (end == std::string::npos) end = r[c].Text.size();
            word[c] = std::max(word[c], doc_.TextWidthMm(std::string_view(r[c].Text).substr(at, end - at)));
            at = end + 1;
          }
        }
    // The 0.5 mm on top of the padding is slack, so that a text measured to fit does not wrap in
    // Lay through rounding.
    const double avail = ContentWidth(), pad = 2 * kCellPad + 0.5;
    const double fair = std::max(avail / static_cast<double>(std::max<size_t>(n, 1)), kMinColumn);
    double total = 0;
    std::vector<double> widths(n), least(n);
    for (size_t c = 0; c < n; ++c) {
      widths[c] = std::max(kMinColumn, natural[c] + pad);
      // Never more than the wanted width. With four columns on portrait the fair share is 45 mm,
      // so one very long word can claim at most 67.5 mm.
      least[c] = std::min(widths[c], std::max(kMinColumn, std::min(word[c] + pad, fair * 1.5)));
      total += widths[c];
    }
    if (n == 0) return widths;
    if (total <= avail) {
      // On a 180 mm line the threshold is 108 mm: columns of 120 mm in total are stretched by 1.5,
      // while 100 mm stay as they are.
      if (total > avail * 0.6)
        for (double& w : widths) w *= avail / total;
      return widths;
    }
    double floor = 0, lack = 0;
    for (size_t c = 0; c < n; ++c) floor += least[c], lack += widths[c] - least[c];
    // Even the least widths do not fit, so all shrink by the same factor and may fall below
    // kMinColumn.
    if (floor >= avail) {
      for (size_t c = 0; c < n; ++c) widths[c] = least[c] * avail / floor;
      return widths;
    }
    // With 180 mm available, wanted widths 200 and 60 and least widths 40 and 20, 120 mm are spare
    // and the lack is 160 + 40. The columns get 40 + 96 = 136 and 20 + 24 = 44 mm, together 180.
    for (size_t c = 0; c < n; ++c)
      widths[c] = least[c] + (lack > 0 ? (avail - floor) * (widths[c] - least[c]) / lack : 0);
    return widths;
  }

  // A row wrapped but not yet drawn. Its height must be known first, for the page break and
  // because all its boxes share it. `lines` has an entry for each cell the row really has.
  struct LaidRow {
    std::vector<std::vector<std::string>> lines;
    double height = 0;
  };

  LaidRow Lay(const ReportRow& row, const std::vector<double>& widths, bool head) {
    LaidRow out;
    // Starts at 1 so that a row without cells is still one line high.
    size_t most = 1;
    for (size_t c = 0; c < row.size(); ++c) {
      (void)doc_.SetFont("Helvetica", row[c].Bold || head ? "B" : "", kCellPoints);
      // The floor of 1 mm keeps the width positive where Columns had to shrink a column below its
      // padding.
      auto lines = Wrap(row[c].Text, std::max(1.0, widths[c] - 2 * kCellPad));
      if (lines.size() > kMaxCellLines) {
        lines.resize(kMaxCellLines);
        lines.back() += "…";
      }
      most = std::max(most, lines.size());
      out.lines.push_back(std::move(lines));
    }
    out.height = static_cast<double>(most) * LineMm(kCellPoints) + 2 * kCellPad;
    return out;
  }

  Error DrawRow(const ReportRow& row, const LaidRow& laid, const std::vector<double>& widths, bool head) {
    double x = kMargin;
    // Runs over the columns, not the cells, so a short row still gets its empty boxes. The caller
    // has already made sure of the room; nothing here breaks the page.
    for (size_t c = 0; c < widths.size(); ++c) {
      const ReportCell* cell = c < row.size() ? &row[c] : nullptr;
      ReportColour fill = cell ? cell->Fill : ReportColour{};
      if (!fill.Set && head) fill = ReportColour{true, 232, 238, 244};
      if (fill.Set)
        if (Error e = doc_.FillRect(x, y_, widths[c], laid.height, fill.Red, fill.Green, fill.Blue)) return e;
      // Drawn after the fill, which would otherwise cover the inner half of the line.
      if (Error e = doc_.StrokeRect(x, y_, widths[c], laid.height, 190, 200, 210, 0.15)) return e;
      if (cell) {
        // The weights below give a fill's brightness. A fill of 30, 144, 255 comes to about 122.6,
        // under 140, and gets white text; the head's default fill comes to about 237 and keeps the
        // dark ink.
        ReportColour ink = cell->Ink;
        // White on a dark fill where the page gave no text colour.
        if (!ink.Set && fill.Set && 0.299 * fill.Red + 0.587 * fill.Green + 0.114 * fill.Blue < 140)
          ink = ReportColour{true, 255, 255, 255};
        if (Error e = Ink(ink)) return e;
        if (Error e = doc_.SetFont("Helvetica", cell->Bold || head ? "B" : "", kCellPoints)) return e;
        // Each cell runs down with its own `ly`; y_ stays at the row's top until all boxes are
        // drawn.
        double ly = y_ + kCellPad + kCellPoints * 0.95 / kPointsPerMm;
        for (const std::string& line : laid.lines[c]) {
          if (Error e = doc_.PlaceText(line, x + kCellPad, ly)) return e;
          ly += LineMm(kCellPoints);
        }
      }
      x += widths[c];
    }
    y_ += laid.height;
    return Error();
  }

  Error Table(const ReportBlock& t) {
    const std::vector<double> widths = Columns(t);
    if (widths.empty()) return Error();
    // The head is laid out once and drawn again on each page the table reaches. That works because
    // the pages of a section share one orientation and so the widths stay valid.
    std::vector<LaidRow> head;
    double headHeight = 0;
    for (const ReportRow& r : t.Head) {
      head.push_back(Lay(r, widths, true));
      headHeight += head.back().height;
    }
    auto drawHead = [&]() -> Error {
      for (size_t i = 0; i < t.Head.size(); ++i)
        if (Error e = DrawRow(t.Head[i], head[i], widths, true)) return e;
      return Error();
    };
    bool headDrawn = false;
    for (const ReportRow& r : t.Rows) {
      LaidRow laid = Lay(r, widths, false);
      // The first row on a page needs room for the head too, so a head is not left alone above a
      // break. At the top of a page the row is drawn whatever its height, as another page would
      // offer no more room.
      if (y_ + laid.height + (headDrawn ? 0 : headHeight) > Bottom() && y_ > kMargin) {
        if (Error e = NewPage()) return e;
        headDrawn = false;
      }
      if (!headDrawn) {
        if (Error e = drawHead()) return e;
        headDrawn = true;
      }
      if (Error e = DrawRow(r, laid, widths, false)) return e;
    }
    // A table without body rows still shows its head.
    if (!headDrawn) return drawHead();
    return Error();
  }

  // ---- pictures ----

  Error Picture(const ReportBlock& p) {
    // Decoded only when its turn comes, so the pixels of one picture at a time are held here.
    auto [img, err] = toolkit::DecodeImage(p.Png, pictures_);
    if (err) return err;
    // Printed at 300 pixels per inch: 2400 x 1200 pixels are 203.2 x 101.6 mm, which the next
    // steps reduce to 180 x 90 on a portrait page.
    double width = img.Width * 25.4 / 300.0, height = img.Height * 25.4 / 300.0;
    // Room for two caption lines and the 1 mm gap below the picture, about 8.5 mm. A longer
    // caption runs on through the page breaks in Lines.
    const double captionH = p.Caption.empty() ? 0 : LineMm(kCellPoints) * 2 + 1;
    const double most = Bottom() - kMargin - captionH;
    // The height is scaled first because the factor needs the old width; the next line keeps the
    // same order for the other side.
    if (width > ContentWidth()) height *= ContentWidth() / width, width = ContentWidth();
    if (height > most) width *= most / height, height = most;
    if (y_ + height + captionH > Bottom() && y_ > kMargin)
      if (Error e = NewPage()) return e;
    if (Error e = doc_.PlaceImage(img, kMargin, y_, width, height)) return e;
    y_ += height + 1;
    if (!p.Caption.empty()) {
      if (Error e = Font(false, kCellPoints)) return e;
      if (Error e = Lines(p.Caption, kMargin, ContentWidth(), kCellPoints, nullptr)) return e;
    }
    return Error();
  }

  Document& doc_;
  const Report& report_;
  const toolkit::ImageLimits& pictures_;
  double y_ = 0;
  bool bold_ = false;
  // Must be above 0 from the start: the first NewPage sets this font again before Font has been
  // called.
  double points_ = 10;
  bool landscape_ = false;  // the pages of the section being laid out are landscape
};

}  // namespace

std::pair<Report, Error> ReportFromValue(const Value& posted, const ReportLimits& limits) {
  Report report;
  ReportReader reader{limits};
  if (Error e = reader.Read(posted, &report)) return {Report{}, e};
  return {std::move(report), Error()};
}

std::pair<std::string, Error> ReportToPdf(const Report& report, const ReportLimits& limits) {
  // The orientation given here is provisional, since Layout names one for each page it adds.
  auto [doc, err] = Document::Create("P", "a4");
  if (err) return {"", err};
  Layout layout(*doc, report, limits.Pictures);
  if (Error e = layout.Run()) return {"", e};
  return doc->Output();
}

}  // namespace pdf
