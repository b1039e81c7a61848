/*
 * Turns the colour and alignment spellings of a style description into the values a Style holds,
 * and a colour back into hex text. Nothing is shared between calls. A parser that fails still
 * returns a usable default beside its error, so a caller must test the error to tell bad text from
 * a valid "general" or "bottom".
 */
#include "xlsx/style.h"

#include <cstdio>

namespace xlsx {

namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// For "#FFA5C5F7" the "#" goes first, then the two leading digits of the remaining eight, leaving
// A5C5F7. Shorthand such as "#abc" has three digits and is refused. The error quotes the text as
// given, before any stripping.
std::pair<Color, toolkit::Error> ParseColor(std::string_view text) {
  std::string_view s = text;
  if (!s.empty() && s[0] == '#') s.remove_prefix(1);
  if (s.size() == 8) s.remove_prefix(2);
  if (s.size() != 6) return {Color{}, toolkit::Error("xlsx: \"" + std::string(text) + "\" is not a colour")};
  uint32_t v = 0;
  for (char c : s) {
    int h = Hex(c);
    if (h < 0) return {Color{}, toolkit::Error("xlsx: \"" + std::string(text) + "\" is not a colour")};
    v = v * 16 + static_cast<uint32_t>(h);
  }
  return {Color::RGB(v), toolkit::Error()};
}

std::string ColorText(Color c) {
  if (!c.set) return std::string();
  char buf[8];
  // The mask holds the output to six digits even when rgb was assigned directly, so the digits and
  // the closing NUL fit in buf.
  std::snprintf(buf, sizeof buf, "%06X", c.rgb & 0xFFFFFFu);
  return buf;
}

std::pair<HAlign, toolkit::Error> ParseHAlign(std::string_view text) {
  std::string s = Lowered(text);
  if (s == "general") return {HAlign::General, toolkit::Error()};
  if (s == "left") return {HAlign::Left, toolkit::Error()};
  if (s == "center" || s == "centre") return {HAlign::Center, toolkit::Error()};
  if (s == "right") return {HAlign::Right, toolkit::Error()};
  if (s == "fill") return {HAlign::Fill, toolkit::Error()};
  if (s == "justify") return {HAlign::Justify, toolkit::Error()};
  if (s == "centercontinuous" || s == "center_across") return {HAlign::CenterContinuous, toolkit::Error()};
  if (s == "distributed") return {HAlign::Distributed, toolkit::Error()};
  return {HAlign::General, toolkit::Error("xlsx: \"" + std::string(text) + "\" is not a horizontal alignment")};
}

std::pair<VAlign, toolkit::Error> ParseVAlign(std::string_view text) {
  std::string s = Lowered(text);
  if (s == "bottom") return {VAlign::Bottom, toolkit::Error()};
  if (s == "top") return {VAlign::Top, toolkit::Error()};
  if (s == "center" || s == "centre") return {VAlign::Center, toolkit::Error()};
  if (s == "justify") return {VAlign::Justify, toolkit::Error()};
  if (s == "distributed") return {VAlign::Distributed, toolkit::Error()};
  return {VAlign::Bottom, toolkit::Error("xlsx: \"" + std::string(text) + "\" is not a vertical alignment")};
}

}  // namespace xlsx
