// A page's content as a document read on A4: its title, then its sections, each beginning on a page of
// its own, holding tables of text and pictures. A section holding a table of more than 8 columns is laid
// out on landscape pages (267 mm wide between the margins), every other section on portrait pages.
//
// Texts are real text (Helvetica, selectable and searchable): the title at 18 pt, a section's heading at
// 14 pt, a block's heading at 11 pt, table cells and captions at 8.5 pt, the footer ("<title> – page n")
// at 8 pt. A table's columns share the line between the 15 mm margins by what their cells hold; a cell's
// text wraps at word boundaries (a longer word is broken); a row that does not fit on the page goes
// onto the next with the table's head rows repeated. A cell may have a fill and a text colour (a status
// cell's colour, say); without a text colour the text is dark, or white on a dark fill. A picture (PNG) is
// placed at 300 pixels per inch, narrower when the line is shorter, smaller when the page is, and
// starts a new page when the rest of the page cannot hold it.
//
//   auto [report, err] = pdf::ReportFromValue(posted, pdf::ReportLimits{});
//   if (!err) std::tie(bytes, err) = pdf::ReportToPdf(report);
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/error.h"
#include "toolkit/image.h"
#include "toolkit/value.h"

namespace pdf {

struct ReportColour {
  bool Set = false;
  int Red = 0, Green = 0, Blue = 0;
};

struct ReportCell {
  std::string Text;
  ReportColour Fill;
  ReportColour Ink;
  bool Bold = false;
};

using ReportRow = std::vector<ReportCell>;

// A table (Head and Rows) or, with a PNG picture, a picture and its caption; either under its heading.
struct ReportBlock {
  std::string Heading;
  std::vector<ReportRow> Head;
  std::vector<ReportRow> Rows;
  std::string Png;  // the picture's bytes
  std::string Caption;
};

struct ReportSection {
  std::string Heading;
  std::vector<ReportBlock> Blocks;
};

struct Report {
  std::string Title;
  std::string Subtitle;
  std::vector<ReportSection> Sections;
};

// What one document may hold; ReportFromValue refuses more before it decodes any picture.
struct ReportLimits {
  size_t MaxSections = 20;
  size_t MaxBlocks = 80;       // in the whole document
  size_t MaxCells = 20000;     // table cells in the whole document
  size_t MaxColumns = 40;      // cells of one row
  size_t MaxPictures = 24;
  size_t MaxTextBytes = 2000;  // of one text (a cell, a heading, a caption, the title)
  toolkit::ImageLimits Pictures{16'000'000, size_t{16} << 20};  // each picture
};

// The posted document: {"Title": text, "Subtitle": text, "Sections": [{"Heading": text, "Blocks":
// [{"Heading": text, "Head": [[cell]], "Rows": [[cell]]} or {"Heading": text, "Picture": PNG as base64,
// bare or as a data URL, "Caption": text}]}]}; a cell is a text or {"Text": text, "Fill": "#rrggbb",
// "Ink": "#rrggbb", "Bold": true or false}. Keys are matched exactly; absent keys are empty. A value of
// the wrong type, a colour that is no "#rrggbb", a picture that is no PNG, a document without a title
// or beyond the limits is refused with a text naming what and where.
std::pair<Report, toolkit::Error> ReportFromValue(const toolkit::Value& posted, const ReportLimits& limits = {});

// The report's A4 document; its pictures are decoded within the limits' Pictures.
std::pair<std::string, toolkit::Error> ReportToPdf(const Report& report, const ReportLimits& limits = {});

}  // namespace pdf
