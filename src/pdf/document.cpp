/*
 * Draws text, rectangles and pictures, placed in millimetres, onto PDF pages through libharu.
 * Create makes the library's document; a page must be added before anything is drawn on it, and a
 * font chosen before text. The shared State carries the current page, its size, the font and the
 * text colour from call to call. Library results that can fail go through State::Check, which
 * joins the returned status with what the error handler recorded and then clears the record, so
 * one failure does not surface again in a later call. Output serialises the document in memory and
 * copies the bytes out.
 */
#include "pdf/document.h"

#include <hpdf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "toolkit/image.h"

namespace pdf {

namespace {

using toolkit::Error;

// What libharu's error handler saw: the first error of a call, kept until the call's status is read.
struct HaruErrors {
  HPDF_STATUS code = HPDF_OK;
  HPDF_STATUS detail = 0;
};

// The handler only records; it returns to the library, which then returns the status to its caller.
void HPDF_STDCALL RecordHaruError(HPDF_STATUS code, HPDF_STATUS detail, void* userData) {
  auto* errors = static_cast<HaruErrors*>(userData);
  // Later errors of the same call are often consequences of the first, so they must not replace
  // it; State::Check empties the record for the next call.
  if (errors->code == HPDF_OK) {
    errors->code = code;
    errors->detail = detail;
  }
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char may hold for bytes above 0x7F.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

struct PaperSize {
  const char* name;
  double width, height;  // portrait, millimetres
};
// The names are lower case because Create compares them with a lowered argument.
constexpr PaperSize kPaperSizes[] = {{"a2", 420, 594}, {"a3", 297, 420}, {"a4", 210, 297}};

// The core font of a family and style, or nullptr.
const char* CoreFont(std::string_view family, std::string_view style) {
  const std::string f = Lower(family), s = Lower(style);
  // The style becomes an index into the three tables below: 0 regular, 1 bold, 2 italic, 3 both.
  // "Arial" with "IB" gives 3 and so "Helvetica-BoldOblique"; another style gives -1 and no font.
  int kind = s.empty() ? 0 : s == "b" ? 1 : s == "i" ? 2 : (s == "bi" || s == "ib") ? 3 : -1;
  if (kind < 0) return nullptr;
  static const char* const helvetica[] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"};
  static const char* const times[] = {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"};
  static const char* const courier[] = {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"};
  if (f == "arial" || f == "helvetica") return helvetica[kind];
  if (f == "times" || f == "times new roman") return times[kind];
  if (f == "courier" || f == "courier new") return courier[kind];
  return nullptr;
}

// The characters of Windows-1252's 0x80 to 0x9F by their code points (0 where the code is unused).
constexpr uint16_t kWindows1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The UTF-8 text in Windows-1252: characters outside it, broken sequences and control characters become
// "?" (tabs and line breaks a space).
std::string ToWindows1252(std::string_view utf8) {
  std::string out;
  // Enough for any input, since a character of one to four bytes becomes a single byte.
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = 0;
    size_t len = 1;
    // The lead byte gives the sequence's length and its first bits. The euro sign, E2 82 AC,
    // starts with 2 and length 3; the two following bytes add six bits each and make 0x20AC, which
    // the table below turns into the byte 0x80.
    if (b < 0x80) cp = b;
    else if ((b & 0xE0) == 0xC0) cp = b & 0x1F, len = 2;
    else if ((b & 0xF0) == 0xE0) cp = b & 0x0F, len = 3;
    else if ((b & 0xF8) == 0xF0) cp = b & 0x07, len = 4;
    else cp = 0xFFFD;
    // A sequence cut off by the text's end counts as broken before the loop runs, so the loop
    // never reads past the last byte.
    bool broken = cp == 0xFFFD || i + len > utf8.size();
    for (size_t k = 1; !broken && k < len; ++k) {
      const auto c = static_cast<unsigned char>(utf8[i + k]);
      if ((c & 0xC0) != 0x80) broken = true;
      else cp = (cp << 6) | (c & 0x3F);
    }
    if (broken) {
      out.push_back('?');
      ++i;
      continue;
    }
    i += len;
    if (cp == '\t' || cp == '\n' || cp == '\r') out.push_back(' ');
    else if (cp < 0x20 || cp == 0x7F) out.push_back('?');
    else if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) out.push_back(static_cast<char>(cp));
    else if (cp == 0x00A0) out.push_back(' ');
    else {
      // The table's unused entries are 0 and cannot match here, because code points below 0x80
      // were handled above.
      char c = '?';
      for (int k = 0; k < 32; ++k)
        if (kWindows1252High[k] == cp) c = static_cast<char>(0x80 + k);
      out.push_back(c);
    }
  }
  return out;
}

bool ColourOk(int v) { return v >= 0 && v <= 255; }
// libharu takes a colour's parts as 0 to 1, so 255 becomes 1.0.
HPDF_REAL Channel(int v) { return static_cast<HPDF_REAL>(v / 255.0); }

}  // namespace

// The handler holds the address of `errors`, so a State must stay where it was made; it lives on
// the heap and only its unique_ptr moves. The page and font handles belong to `doc` and end with
// it.
struct Document::State {
  HaruErrors errors;
  HPDF_Doc doc = nullptr;
  HPDF_Page page = nullptr;
  // The size for the next page and, once one is added, of the current page. The height is also
  // what turns positions from the top into positions from the bottom.
  double widthMm = 0, heightMm = 0;
  int pages = 0;
  HPDF_Font font = nullptr;  // the chosen font and size, set again on each new page
  double fontPoints = 0;
  int ink[3] = {0, 0, 0};    // the text colour

  // The document is freed before the members are destroyed, so `errors` still exists if the
  // library calls the handler while freeing.
  ~State() {
    if (doc) HPDF_Free(doc);
  }
  // The error of a call: its status or what the handler recorded; the record is cleared either way.
  Error Check(HPDF_STATUS status, const char* what) {
    // The handler's code goes first because it comes with a detail. For calls that return a
    // pointer or a number it is the only cause known.
    HPDF_STATUS code = errors.code != HPDF_OK ? errors.code : status;
    HPDF_STATUS detail = errors.detail;
    errors = HaruErrors{};
    if (code == HPDF_OK) return Error();
    // libharu keeps an error in the document and refuses later output work until it is reset.
    // `doc` is still null when creating it failed.
    if (doc) HPDF_ResetError(doc);
    char buf[96];
    // snprintf cuts a message that is too long for the buffer instead of writing past it.
    std::snprintf(buf, sizeof buf, "pdf: %s failed (error 0x%04X, detail %u)", what, static_cast<unsigned>(code),
                  static_cast<unsigned>(detail));
    return Error(buf);
  }
  // A null pointer without a recorded error is reported as failed memory allocation. A recorded
  // error fails the call even when the pointer is not null.
  Error CheckPointer(const void* p, const char* what) { return Check(p ? HPDF_OK : HPDF_FAILD_TO_ALLOC_MEM, what); }
  // Whether a rectangle of the colour can be drawn: a page, finite millimetres, no negative size.
  Error Rectangle(double x, double y, double width, double height, int red, int green, int blue) const {
    // FillRect and StrokeRect ask this before they touch the page, so a refused rectangle changes
    // neither its colours nor its path.
    if (!page) return Error("pdf: a rectangle is drawn on a page; add one first");
    if (!ColourOk(red) || !ColourOk(green) || !ColourOk(blue)) return Error("pdf: a colour's parts are 0 to 255");
    // The finite test is needed beside the sign test because NaN is not less than 0 and would pass
    // the latter.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) || width < 0 ||
        height < 0)
      return Error("pdf: a rectangle's position and size must be finite, its size not negative");
    return Error();
  }
  // The rectangle's path on the page, its top-left corner in millimetres from the page's top-left.
  Error Path(double x, double y, double width, double height) {
    // libharu wants the lower-left corner, measured from the page's bottom. On an A4 portrait page
    // a rectangle at y 20 with height 10 starts at 297 - 20 - 10 = 267 mm, about 756.9 pt. The
    // caller must fill or stroke the path next, since an open path keeps the page from taking
    // other drawing.
    return Check(HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(x * kPointsPerMm),
                                     static_cast<HPDF_REAL>((heightMm - y - height) * kPointsPerMm),
                                     static_cast<HPDF_REAL>(width * kPointsPerMm),
                                     static_cast<HPDF_REAL>(height * kPointsPerMm)),
                 "drawing a rectangle");
  }
};

Document::Document(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here because destroying the unique_ptr needs the complete State, which the header only
// declares.
Document::~Document() = default;

std::pair<std::unique_ptr<Document>, Error> Document::Create(std::string_view orientation, std::string_view size) {
  const std::string o = Lower(orientation), sz = Lower(size);
  if (o != "p" && o != "l") return {nullptr, Error("pdf: unknown orientation \"" + std::string(orientation) + "\" (P or L)")};
  const PaperSize* paper = nullptr;
  for (const auto& p : kPaperSizes)
    if (sz == p.name) paper = &p;
  if (!paper) return {nullptr, Error("pdf: unknown page size \"" + std::string(size) + "\" (a2, a3 or a4)")};
  auto state = std::make_unique<State>();
  // Landscape swaps the sides: "a3" with "L" is 420 mm wide and 297 mm high.
  state->widthMm = o == "p" ? paper->width : paper->height;
  state->heightMm = o == "p" ? paper->height : paper->width;
  // The State has to exist first, as the handler gets a pointer into it. On the error returns
  // below its destructor frees whatever document was made.
  state->doc = HPDF_New(&RecordHaruError, &state->errors);
  if (Error err = state->CheckPointer(state->doc, "creating the document")) return {nullptr, err};
  if (Error err = state->Check(HPDF_SetCompressionMode(state->doc, HPDF_COMP_ALL), "setting the compression"))
    return {nullptr, err};
  // The constructor is private, so std::make_unique could not call it.
  return {std::unique_ptr<Document>(new Document(std::move(state))), Error()};
}

double Document::PageWidthMm() const { return state_->widthMm; }
double Document::PageHeightMm() const { return state_->heightMm; }

Error Document::AddPage(std::string_view orientation) {
  const std::string o = Lower(orientation);
  if (o != "p" && o != "l") return Error("pdf: unknown orientation \"" + std::string(orientation) + "\" (P or L)");
  State& s = *state_;
  // Taking the shorter and longer side, rather than swapping, makes the result independent of the
  // present orientation: two calls with "L" both give landscape.
  const double shorter = std::min(s.widthMm, s.heightMm), longer = std::max(s.widthMm, s.heightMm);
  s.widthMm = o == "p" ? shorter : longer;
  s.heightMm = o == "p" ? longer : shorter;
  return AddPage();
}

Error Document::AddPage() {
  State& s = *state_;
  HPDF_Page page = HPDF_AddPage(s.doc);
  if (Error err = s.CheckPointer(page, "adding a page")) return err;
  // From here the page is part of the library's document, so it becomes current and is counted
  // before its size is set.
  s.page = page;
  ++s.pages;
  if (Error err = s.Check(HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(s.widthMm * kPointsPerMm)), "sizing the page"))
    return err;
  if (Error err = s.Check(HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(s.heightMm * kPointsPerMm)), "sizing the page"))
    return err;
  // A PDF page starts without a font, so the chosen one is set again. The text colour needs no
  // such step because PlaceText sets it for each text.
  if (s.font)
    if (Error err = s.Check(HPDF_Page_SetFontAndSize(page, s.font, static_cast<HPDF_REAL>(s.fontPoints)), "setting the font"))
      return err;
  return Error();
}

int Document::PageCount() const { return state_->pages; }

Error Document::SetFont(std::string_view family, std::string_view style, double points) {
  State& s = *state_;
  if (!s.page) return Error("pdf: a font is set on a page; add one first");
  const char* name = CoreFont(family, style);
  if (!name) return Error("pdf: no core font for \"" + std::string(family) + "\" style \"" + std::string(style) + "\"");
  // The negated comparison also refuses NaN, which compares false with everything.
  if (!(points > 0) || !std::isfinite(points)) return Error("pdf: a font size must be above 0");
  // WinAnsiEncoding is the PDF name of the Windows-1252 encoding, so it must match the bytes
  // ToWindows1252 produces.
  HPDF_Font font = HPDF_GetFont(s.doc, name, "WinAnsiEncoding");
  if (Error err = s.CheckPointer(font, "loading the font")) return err;
  if (Error err = s.Check(HPDF_Page_SetFontAndSize(s.page, font, static_cast<HPDF_REAL>(points)), "setting the font"))
    return err;
  // Stored only once the page has accepted the font; after a failure, new pages and TextWidthMm go
  // on with the earlier one.
  s.font = font;
  s.fontPoints = points;
  return Error();
}

Error Document::PlaceText(std::string_view utf8, double x, double y) {
  State& s = *state_;
  if (!s.page) return Error("pdf: a text is placed on a page; add one first");
  if (!s.font) return Error("pdf: a text needs a font; set one first");
  if (!std::isfinite(x) || !std::isfinite(y)) return Error("pdf: a text's position must be finite");
  const std::string text = ToWindows1252(utf8);
  if (text.empty()) return Error();
  const auto left = static_cast<HPDF_REAL>(x * kPointsPerMm);
  // The vertical axis is turned round: y 20 on an A4 portrait page is 277 mm from the bottom,
  // about 785.2 pt.
  const auto baseline = static_cast<HPDF_REAL>((s.heightMm - y) * kPointsPerMm);
  // PDF text is painted in the fill colour, which FillRect changes too, so the text colour is
  // written before each text.
  if (Error err = s.Check(HPDF_Page_SetRGBFill(s.page, Channel(s.ink[0]), Channel(s.ink[1]), Channel(s.ink[2])),
                          "colouring the text"))
    return err;
  if (Error err = s.Check(HPDF_Page_BeginText(s.page), "writing a text")) return err;
  // c_str() reaches the text's end because ToWindows1252 turns a zero character into "?".
  Error err = s.Check(HPDF_Page_TextOut(s.page, left, baseline, text.c_str()), "writing a text");
  // The text block is closed even when writing failed; otherwise the page would stay in text mode
  // and refuse later drawing. The writing error takes precedence over one from closing.
  Error end = s.Check(HPDF_Page_EndText(s.page), "writing a text");
  return err ? err : end;
}

double Document::TextWidthMm(std::string_view utf8) const {
  const State& s = *state_;
  if (!s.font) return 0;
  // The same conversion as in PlaceText, so the width is that of the bytes really drawn, "?"
  // included.
  const std::string text = ToWindows1252(utf8);
  if (text.empty()) return 0;
  // Widths in thousandths of the font's size.
  HPDF_TextWidth w = HPDF_Font_TextWidth(s.font, reinterpret_cast<const HPDF_BYTE*>(text.data()),
                                         static_cast<HPDF_UINT>(text.size()));
  // A sum of 5000 at 11 points is 5000 * 11 / 1000 = 55 pt, about 19.4 mm.
  return w.width * s.fontPoints / 1000.0 / kPointsPerMm;
}

Error Document::SetTextColour(int red, int green, int blue) {
  // All three parts are tested before one is stored, so a refused colour leaves the earlier one
  // whole.
  if (!ColourOk(red) || !ColourOk(green) || !ColourOk(blue)) return Error("pdf: a colour's parts are 0 to 255");
  state_->ink[0] = red;
  state_->ink[1] = green;
  state_->ink[2] = blue;
  return Error();
}

Error Document::FillRect(double x, double y, double width, double height, int red, int green, int blue) {
  State& s = *state_;
  if (Error err = s.Rectangle(x, y, width, height, red, green, blue)) return err;
  if (Error err = s.Check(HPDF_Page_SetRGBFill(s.page, Channel(red), Channel(green), Channel(blue)), "colouring a rectangle"))
    return err;
  if (Error err = s.Path(x, y, width, height)) return err;
  // Filling also ends the path, after which the page takes other drawing again.
  return s.Check(HPDF_Page_Fill(s.page), "filling a rectangle");
}

Error Document::StrokeRect(double x, double y, double width, double height, int red, int green, int blue,
                           double lineMm) {
  State& s = *state_;
  if (Error err = s.Rectangle(x, y, width, height, red, green, blue)) return err;
  if (!std::isfinite(lineMm) || lineMm <= 0) return Error("pdf: a rectangle's line must be finite and above 0");
  if (Error err = s.Check(HPDF_Page_SetRGBStroke(s.page, Channel(red), Channel(green), Channel(blue)), "colouring a line"))
    return err;
  // A PDF line is centred on its path, so half of its width lies outside the given rectangle. 0.15
  // mm becomes about 0.43 pt.
  if (Error err = s.Check(HPDF_Page_SetLineWidth(s.page, static_cast<HPDF_REAL>(lineMm * kPointsPerMm)), "sizing a line"))
    return err;
  if (Error err = s.Path(x, y, width, height)) return err;
  return s.Check(HPDF_Page_Stroke(s.page), "drawing a rectangle");
}

Error Document::PlacePNG(std::string_view png, double x, double y, double width, double height) {
  State& s = *state_;
  if (!s.page) return Error("pdf: a picture is placed on a page; add one first");
  // The content is tested because the decoder reads other picture formats too. This and the
  // position tests come before decoding, the costly step.
  if (toolkit::SniffFormat(png.substr(0, toolkit::kSniffBytes)) != toolkit::ContentFormat::PNG)
    return Error("pdf: the picture is no PNG");
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) || width < 0 ||
      height < 0)
    return Error("pdf: a picture's position and size must be finite, its size not negative");
  // Our own decoder reads the PNG (bounded, no jumps); the document gets the pixels as raw samples.
  auto [img, err] = toolkit::DecodeImage(png);
  if (err) return err;
  return PlaceImage(img, x, y, width, height);
}

Error Document::PlaceImage(const toolkit::Image& img, double x, double y, double width, double height) {
  State& s = *state_;
  if (!s.page) return Error("pdf: a picture is placed on a page; add one first");
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height) || width < 0 ||
      height < 0)
    return Error("pdf: a picture's position and size must be finite, its size not negative");
  // Pixels are four bytes each, red, green, blue and alpha, so a 2 x 3 picture needs exactly 24.
  // The loops below index by width and height and rely on this.
  if (img.Width < 1 || img.Height < 1 || img.Pixels.size() != static_cast<size_t>(img.Width) * img.Height * 4)
    return Error("pdf: the picture has no pixels");
  const size_t n = static_cast<size_t>(img.Width) * static_cast<size_t>(img.Height);
  // A PDF image keeps transparency apart from its colours, so the pixels are split into three
  // colour bytes here and, where needed, a grey mask of one byte each.
  std::vector<HPDF_BYTE> rgb(n * 3);
  std::vector<HPDF_BYTE> alpha;
  bool opaque = true;
  for (size_t i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) rgb[i * 3 + static_cast<size_t>(c)] = img.Pixels[i * 4 + static_cast<size_t>(c)];
    opaque = opaque && img.Pixels[i * 4 + 3] == 255;
  }
  HPDF_Image image = HPDF_LoadRawImageFromMem(s.doc, rgb.data(), static_cast<HPDF_UINT>(img.Width),
                                              static_cast<HPDF_UINT>(img.Height), HPDF_CS_DEVICE_RGB, 8);
  if (Error e = s.CheckPointer(image, "loading the picture")) return e;
  // A single alpha below 255 is enough to need the mask; a fully opaque picture goes without and
  // keeps the document smaller.
  if (!opaque) {
    alpha.resize(n);
    for (size_t i = 0; i < n; ++i) alpha[i] = img.Pixels[i * 4 + 3];
    HPDF_Image mask = HPDF_LoadRawImageFromMem(s.doc, alpha.data(), static_cast<HPDF_UINT>(img.Width),
                                               static_cast<HPDF_UINT>(img.Height), HPDF_CS_DEVICE_GRAY, 8);
    if (Error e = s.CheckPointer(mask, "loading the picture's transparency")) return e;
    if (Error e = s.Check(HPDF_Image_AddSMask(image, mask), "adding the picture's transparency")) return e;
  }
  // The pixel size at 96 pixels per inch where no size is given; one side given keeps the proportion.
  if (width == 0 && height == 0) {
    width = img.Width * kMmPerPixel;
    height = img.Height * kMmPerPixel;
  } else if (width == 0) {
    // The product is a double before the division, so no fraction is lost: 50 mm high with 400 x
    // 200 pixels gives 100 mm wide.
    width = height * img.Width / img.Height;
  } else if (height == 0) {
    height = width * img.Height / img.Width;
  }
  const double left = x * kPointsPerMm;
  // Computed only now because the height may have been derived just above.
  const double bottom = (s.heightMm - y - height) * kPointsPerMm;
  return s.Check(HPDF_Page_DrawImage(s.page, image, static_cast<HPDF_REAL>(left), static_cast<HPDF_REAL>(bottom),
                                     static_cast<HPDF_REAL>(width * kPointsPerMm),
                                     static_cast<HPDF_REAL>(height * kPointsPerMm)),
                 "placing the picture");
}

std::pair<std::string, Error> Document::Output() {
  State& s = *state_;
  if (Error err = s.Check(HPDF_SaveToStream(s.doc), "writing the document")) return {"", err};
  const HPDF_UINT32 size = HPDF_GetStreamSize(s.doc);
  // HPDF_GetStreamSize returns no status, so passing HPDF_OK makes Check look at the handler's
  // record alone.
  if (Error err = s.Check(HPDF_OK, "writing the document")) return {"", err};
  std::string out;
  out.resize(size);
  HPDF_UINT32 got = 0;
  while (got < size) {
    // `n` goes in as the room left and comes back as the number of bytes read.
    HPDF_UINT32 n = size - got;
    HPDF_STATUS st = HPDF_ReadFromStream(s.doc, reinterpret_cast<HPDF_BYTE*>(out.data()) + got, &n);
    got += n;
    // The last read reports the stream's end.
    if (st == HPDF_STREAM_EOF) {
      // The stream's end is expected here, but it may have been recorded as an error; left in
      // place, it would fail the next checked call.
      s.errors = HaruErrors{};
      HPDF_ResetError(s.doc);
      break;
    }
    if (Error err = s.Check(st, "reading the document")) return {"", err};
    // A read that brings nothing without an error would otherwise repeat for ever; the size test
    // below then reports the shortfall.
    if (n == 0) break;
  }
  out.resize(got);
  // Rewinds the library's stream after the read.
  HPDF_ResetStream(s.doc);
  if (got != size) return {"", Error("pdf: the document came out short")};
  return {std::move(out), Error()};
}

}  // namespace pdf
