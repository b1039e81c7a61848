// xlsx::Style is the look of one cell: font, fill, borders per side, alignment, wrap and number format.
//
// The same value type describes a style to write (Workbook::AddStyle) and the style a read cell carries
// (CellView::Format). Colours are RGB; unset parts keep the workbook's defaults: a font without a name
// or size takes the workbook's default font, an unset colour the application's automatic colour.
// Plain values, safe to copy and share between threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "toolkit/error.h"

namespace xlsx {

// An RGB colour (0xRRGGBB) or unset.
struct Color {
  bool set = false;
  uint32_t rgb = 0;

  static Color RGB(uint32_t rgb) { return Color{true, rgb & 0xFFFFFFu}; }
  friend bool operator==(const Color& a, const Color& b) {
    return a.set == b.set && (!a.set || a.rgb == b.rgb);
  }
};

// Reads "a5c5f7", "#a5c5f7" or the eight-digit ARGB form "FFA5C5F7" (alpha ignored).
std::pair<Color, toolkit::Error> ParseColor(std::string_view text);
// Six upper-case hexadecimal digits; the empty text for an unset colour.
std::string ColorText(Color c);

// Border line styles; the numbering is the file format's (1 is thin).
enum class BorderStyle : uint8_t {
  None = 0, Thin, Medium, Dashed, Dotted, Thick, Double, Hair, MediumDashed, DashDot, MediumDashDot,
  DashDotDot, MediumDashDotDot, SlantDashDot
};

// Fill patterns in the file format's order (1 is solid).
enum class FillPattern : uint8_t {
  None = 0, Solid, MediumGray, DarkGray, LightGray, DarkHorizontal, DarkVertical, DarkDown, DarkUp,
  DarkGrid, DarkTrellis, LightHorizontal, LightVertical, LightDown, LightUp, LightGrid, LightTrellis,
  Gray125, Gray0625
};

enum class HAlign : uint8_t { General = 0, Left, Center, Right, Fill, Justify, CenterContinuous, Distributed };
// Bottom is the file format's default.
enum class VAlign : uint8_t { Bottom = 0, Top, Center, Justify, Distributed };

// Alignment names as style descriptions write them: "left", "center" (or "centre"), "right", "fill",
// "justify", "centerContinuous", "distributed", "general"; "top", "center", "bottom", "justify",
// "distributed". Letter case is ignored; any other text is an error.
std::pair<HAlign, toolkit::Error> ParseHAlign(std::string_view text);
std::pair<VAlign, toolkit::Error> ParseVAlign(std::string_view text);

struct Font {
  std::string name;   // empty: the workbook's default font
  double size = 0;    // points; 0: the workbook's default size
  bool bold = false;
  bool italic = false;
  bool underline = false;  // single underline
  bool strike = false;
  Color color;
  friend bool operator==(const Font&, const Font&) = default;
};

// A fill. For the solid pattern the cell shows `fg`; `bg` matters only for the other patterns.
struct Fill {
  FillPattern pattern = FillPattern::None;
  Color fg;
  Color bg;
  friend bool operator==(const Fill&, const Fill&) = default;
};

struct Border {
  BorderStyle style = BorderStyle::None;
  Color color;  // unset: automatic (black)
  friend bool operator==(const Border&, const Border&) = default;
};

struct Style {
  Font font;
  Fill fill;
  Border left, right, top, bottom;
  HAlign horizontal = HAlign::General;
  VAlign vertical = VAlign::Bottom;
  bool wrap = false;
  // The number format code ("#,##0.00", "dd/mm/yyyy", "0%"); empty means General.
  std::string number_format;

  // Sets the same border on all four sides.
  Style& Borders(BorderStyle s, Color c = Color{}) {
    left = right = top = bottom = Border{s, c};
    return *this;
  }
  friend bool operator==(const Style&, const Style&) = default;
};

}  // namespace xlsx
