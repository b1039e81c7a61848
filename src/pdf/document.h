// PDF documents of pages measured in millimetres, with pictures placed on them.
//
// Positions are millimetres from the page's top-left corner; the writer turns them into the PDF's
// points from the bottom-left (1 mm = 72 / 25.4 pt). A picture given a width and a height of 0 takes
// its pixel size at 96 pixels per inch (25.4 / 96 mm per pixel); one of them 0 keeps its proportion.
// Nothing flows onto another page: a picture, a text or a rectangle is drawn where it is placed, and
// whatever passes the page's edge is cut off (report_pdf.h lays out whole documents). Texts are UTF-8 and
// written in the core fonts' Windows-1252 encoding (a character outside it becomes "?"), so that a reader
// selects and searches them. Streams are compressed.
//
//   auto [doc, err] = pdf::Document::Create("P", "a2");
//   if (!err) err = doc->AddPage();
//   if (!err) err = doc->PlacePNG(pngBytes, 50, 4, 0, 0);
//   auto [bytes, err2] = doc->Output();     // the caller writes the file
//
// A document is used by one thread at a time; documents share nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/error.h"

namespace toolkit {
struct Image;
}

namespace pdf {

// Millimetres per pixel at 96 pixels per inch, and points per millimetre.
constexpr double kMmPerPixel = 25.4 / 96.0;
constexpr double kPointsPerMm = 72.0 / 25.4;

class Document {
 public:
  // A document without pages. `orientation` is "P" (portrait) or "L" (landscape), `size` "a2"
  // (420 x 594 mm), "a3" or "a4", both in any letter case; anything else is an error.
  static std::pair<std::unique_ptr<Document>, toolkit::Error> Create(std::string_view orientation,
                                                                     std::string_view size);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Adds a page of the document's size and orientation; later placements go on it.
  toolkit::Error AddPage();
  // Adds a page of the document's size turned as `orientation` says ("P" portrait, "L" landscape, in any
  // letter case; anything else is an error); the pages after it keep that orientation.
  toolkit::Error AddPage(std::string_view orientation);
  // The number of pages added.
  int PageCount() const;
  // Chooses a core font (no font file) by name: "Arial" and "Helvetica" are Helvetica, "Times" Times,
  // "Courier" Courier; `style` "", "B", "I" or "BI"; `points` above 0. Needs a page.
  toolkit::Error SetFont(std::string_view family, std::string_view style, double points);
  // Places the PNG picture with its top-left corner `x` and `y` millimetres from the page's top-left,
  // `width` x `height` millimetres large (see above for 0). Needs a page.
  toolkit::Error PlacePNG(std::string_view png, double x, double y, double width, double height);
  // The same for decoded pixels.
  toolkit::Error PlaceImage(const toolkit::Image& img, double x, double y, double width, double height);

  // Writes the text in the chosen font and the text colour, its baseline starting `x` millimetres from
  // the left and `y` from the top. Needs a page and a font.
  toolkit::Error PlaceText(std::string_view utf8, double x, double y);
  // The text's width in millimetres in the chosen font (0 without one).
  double TextWidthMm(std::string_view utf8) const;
  // The colour of later texts, red, green and blue 0 to 255 (black at first).
  toolkit::Error SetTextColour(int red, int green, int blue);
  // A rectangle filled in the colour, its top-left corner `x` and `y` millimetres from the page's top-left.
  toolkit::Error FillRect(double x, double y, double width, double height, int red, int green, int blue);
  // A rectangle's outline in the colour, `lineMm` millimetres wide.
  toolkit::Error StrokeRect(double x, double y, double width, double height, int red, int green, int blue,
                            double lineMm);

  // The size of the page last added (before any, the document's) in millimetres.
  double PageWidthMm() const;
  double PageHeightMm() const;

  // The document's bytes. The document stays usable.
  std::pair<std::string, toolkit::Error> Output();

 private:
  struct State;
  explicit Document(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace pdf
