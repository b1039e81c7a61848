#include "toolkit/text_case.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace toolkit {

namespace {

// The locale object of the mappings; (locale_t)0 when the C library has no "C.UTF-8".
locale_t CaseLocale() {
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

// The code point of the valid UTF-8 sequence at the start of s and its length in bytes; 0 as length
// when s does not start with one.
size_t Decode(std::string_view s, char32_t* cp) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c < 0x80) {
    *cp = c;
    return 1;
  }
  size_t n;
  char32_t v, min;
  if (c >= 0xC2 && c <= 0xDF) n = 2, v = c & 0x1F, min = 0x80;
  else if (c >= 0xE0 && c <= 0xEF) n = 3, v = c & 0x0F, min = 0x800;
  else if (c >= 0xF0 && c <= 0xF4) n = 4, v = c & 0x07, min = 0x10000;
  else return 0;
  if (s.size() < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    v = (v << 6) | (b(i) & 0x3F);
  }
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
  *cp = v;
  return n;
}


// The upper-case form of one code point (ASCII always, others through the locale object when there is one).
char32_t UpperOf(char32_t cp, locale_t loc) {
  if (cp < 0x80) return cp >= 'a' && cp <= 'z' ? cp - 'a' + 'A' : cp;
  if (!loc) return cp;
  wint_t w = towupper_l(static_cast<wint_t>(cp), loc);
  return w <= 0x10FFFF && !(w >= 0xD800 && w <= 0xDFFF) ? static_cast<char32_t>(w) : cp;
}

// Whether a code point ends a word for TitleText.
bool SeparatesWords(char32_t cp, locale_t loc) {
  if (cp < 0x80) {
    const bool alnum = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
    return !alnum && cp != '_';
  }
  return loc && iswspace_l(static_cast<wint_t>(cp), loc);
}

template <bool Upper>
std::string MapCase(std::string_view text) {
  locale_t loc = CaseLocale();
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    size_t n = Decode(text.substr(i), &cp);
    if (n == 0) {  // not valid UTF-8: the byte stays
      out.push_back(text[i]);
      ++i;
      continue;
    }
    i += n;
    char32_t mapped = cp;
    if (cp < 0x80) {
      if (Upper && cp >= 'a' && cp <= 'z') mapped = cp - 'a' + 'A';
      if (!Upper && cp >= 'A' && cp <= 'Z') mapped = cp - 'A' + 'a';
    } else if (loc) {
      wint_t w = Upper ? towupper_l(static_cast<wint_t>(cp), loc) : towlower_l(static_cast<wint_t>(cp), loc);
      // A mapping outside Unicode's range or into a surrogate would not encode; the code point stays.
      if (w <= 0x10FFFF && !(w >= 0xD800 && w <= 0xDFFF)) mapped = static_cast<char32_t>(w);
    }
    AppendUtf8(mapped, &out);
  }
  return out;
}

}  // namespace

std::string LowerText(std::string_view text) { return MapCase<false>(text); }
std::string UpperText(std::string_view text) { return MapCase<true>(text); }

std::string TitleText(std::string_view text) {
  locale_t loc = CaseLocale();
  std::string out;
  out.reserve(text.size());
  bool start = true;
  size_t i = 0;
  while (i < text.size()) {
    char32_t cp = 0;
    size_t n = Decode(text.substr(i), &cp);
    if (n == 0) {  // not valid UTF-8: the byte stays and is no separator
      out.push_back(text[i]);
      ++i;
      start = false;
      continue;
    }
    i += n;
    AppendUtf8(start ? UpperOf(cp, loc) : cp, &out);
    start = SeparatesWords(cp, loc);
  }
  return out;
}

void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace toolkit
