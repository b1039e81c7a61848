/*
 * Turns a format string and a list of Values into text. SprintfValuesMapped walks the format,
 * gathers flags, width and precision into a FormatVerb and hands the next argument to FormatOne,
 * which picks a rendering by verb and kind and pads it. Default forms come from AppendDefault,
 * which recurses through lists, maps, records and a top-level pointer. A mismatch between format
 * and arguments is not returned as an error but written into the result as a "%!" note.
 */
#include "toolkit/format.h"

#include "toolkit/text_case.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "toolkit/m.h"
#include "toolkit/map_data.h"

namespace toolkit {

namespace {

// One parsed directive. Width and precision use -1 for "not given", because 0 is a meaningful
// precision: "%.0f" prints no decimals while "%f" prints six.
struct FormatVerb {
  bool minus = false, plus = false, zero = false, space = false, sharp = false;
  int width = -1, prec = -1;
  char verb = 'v';
};

// Fills the text up to the width and never cuts it. Minus wins over zero, and zeros go in only for
// numeric text, behind a leading sign or space: "-5" at width 5 with the zero flag becomes
// "-0005".
std::string Pad(std::string s, const FormatVerb& sp, bool numeric) {
  if (sp.width < 0) return s;
  // Widths count characters (code points), not bytes.
  int len = 0;
  // UTF-8 continuation bytes look like 10xxxxxx and are not counted, so a two-byte letter such as
  // "é" takes one column.
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++len;
  if (len >= sp.width) return s;
  size_t n = static_cast<size_t>(sp.width - len);
  if (sp.minus) return s + std::string(n, ' ');
  if (sp.zero && numeric) {
    size_t signPos = (!s.empty() && (s[0] == '-' || s[0] == '+' || s[0] == ' ')) ? 1 : 0;
    return s.substr(0, signPos) + std::string(n, '0') + s.substr(signPos);
  }
  return std::string(n, ' ') + s;
}

// %g: with the shortest digits (prec < 0) the exponent form is used below 1e-4 and from 1e+06 on.
std::string FormatG(double f, bool is32, int prec) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "+Inf" : "-Inf";
  char buf[64];
  if (prec < 0) {
    // The exponent form is made first because its exponent decides the layout: 1234567 gives
    // "1.234567e+06" and stays so, while 123456 gives "1.23456e+05" and is written again as
    // "123456". The cast to float keeps the digits short, since 0.1f widened to double would need
    // many more digits to be exact.
    std::to_chars_result r = is32 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(f), std::chars_format::scientific)
                                  : std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific);
    // to_chars writes no terminating zero, so the text is copied up to r.ptr before atoi may read
    // it.
    std::string sci(buf, r.ptr);
    auto e = sci.find('e');
    int exp = std::atoi(sci.c_str() + e + 1);
    const int eprec = 6;  // the shortest form switches to an exponent from 1e+06 on
    if (exp < -4 || exp >= eprec) return sci;
    r = is32 ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(f), std::chars_format::fixed)
             : std::to_chars(buf, buf + sizeof buf, f, std::chars_format::fixed);
    return std::string(buf, r.ptr);
  }
  std::snprintf(buf, sizeof buf, "%.*g", prec == 0 ? 1 : prec, f);
  return buf;
}

// Measures with a null buffer first and then writes, because a large double in fixed notation can
// need more than 300 characters. The verb becomes the printf conversion itself, so callers must
// pass a floating-point one such as 'f', 'e' or 'a'.
std::string FormatF(double f, int prec, char verb) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "+Inf" : "-Inf";
  char fmt[8] = {'%', '.', '*', verb, 0};
  int n = std::snprintf(nullptr, 0, fmt, prec, f);
  std::string s(static_cast<size_t>(n), '\0');
  // The extra byte in the size is for snprintf's terminator, which lands on the string's own
  // closing zero.
  std::snprintf(s.data(), s.size() + 1, fmt, prec, f);
  return s;
}

// Declared ahead because records and their field values recurse into each other.
void AppendDefault(std::string& out, const Value& v, int depth, bool plusV);

// Reads each field in place, through a view on its address inside obj, in the order of the type's
// field list. The result looks like "{a 1}", or "{Name:a Age:1}" with plusV.
void AppendRecord(std::string& out, const TypeInfo* t, const void* obj, const std::shared_ptr<void>& keep, int depth,
                  bool plusV) {
  out += '{';
  bool first = true;
  for (const auto& f : t->fields) {
    if (!first) out += ' ';
    first = false;
    if (plusV) {
      out += f.name;
      out += ':';
    }
    AppendDefault(out, Value::View(f.type, f.addr(obj), keep), depth + 1, plusV);
  }
  out += '}';
}

// Looks at the special type before the plain kind, since a Duration or Bytes value would otherwise
// be written by its underlying kind. The depth grows with each level of nesting and decides
// whether a pointer is followed or printed as an address.
void AppendDefault(std::string& out, const Value& v, int depth, bool plusV) {
  const TypeInfo* t = v.Type();
  if (!t) {
    out += "<nil>";
    return;
  }
  switch (t->special) {
    case Special::Time: out += v.AsTime().String(); return;
    case Special::Duration: out += DurationText(v.AsDuration()); return;
    case Special::ObjectId: out += "ObjectIdHex(\"" + v.AsObjectId().Hex() + "\")"; return;
    case Special::NumberText: out += v.Str(); return;
    case Special::Error: out += v.Str(); return;
    case Special::Bytes: {
      out += '[';
      const std::string& b = v.Str();
      for (size_t i = 0; i < b.size(); ++i) {
        if (i) out += ' ';
        // The cast keeps bytes above 127 positive, so 0xFF is written as 255 and "Hi" as "[72
        // 105]".
        out += std::to_string(static_cast<unsigned char>(b[i]));
      }
      out += ']';
      return;
    }
    default: break;
  }
  Kind k = t->kind;
  switch (k) {
    case Kind::Bool: out += v.Bool() ? "true" : "false"; return;
    case Kind::Float32: out += FormatG(v.Float(), true, -1); return;
    case Kind::Float64:
      if (std::isnan(v.Float())) out += "NaN";
      else if (std::isinf(v.Float())) out += v.Float() > 0 ? "+Inf" : "-Inf";
      else out += FormatG(v.Float(), false, -1);
      return;
    case Kind::String: out += v.Str(); return;
    case Kind::Slice: {
      if (v.IsNil() && depth == 0 && false) return;
      out += '[';
      const auto& items = v.Items();
      for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ' ';
        AppendDefault(out, items[i], depth + 1, plusV);
      }
      out += ']';
      return;
    }
    case Kind::Map: {
      out += "map[";
      M m = v.AsM();
      // Pointers are sorted rather than entries, which avoids copying keys and values. They lead
      // into the map's entries, so m has to stay in scope until the loop below is done.
      std::vector<const MapEntry*> es;
      for (const auto& e : m.Entries()) es.push_back(&e);
      std::sort(es.begin(), es.end(), [](const MapEntry* a, const MapEntry* b) { return a->key < b->key; });
      for (size_t i = 0; i < es.size(); ++i) {
        if (i) out += ' ';
        out += es[i]->key;
        out += ':';
        AppendDefault(out, es[i]->value, depth + 1, plusV);
      }
      out += ']';
      return;
    }
    case Kind::Struct: AppendRecord(out, t, v.Addr(), v.Heap(), depth, plusV); return;
    case Kind::Ptr: {
      if (v.IsNil()) {
        out += "<nil>";
        return;
      }
      const TypeInfo* e = t->elem;
      // Only a top-level pointer is followed, giving for example "&{a 1}". Deeper ones print as an
      // address, so records that point back to each other cannot make this recurse forever.
      if (depth == 0 && e && (e->kind == Kind::Struct || e->kind == Kind::Slice || e->kind == Kind::Map) &&
          e->special != Special::Time) {
        out += '&';
        AppendDefault(out, v.Deref(), depth + 1, plusV);
        return;
      }
      char buf[32];
      std::snprintf(buf, sizeof buf, "%p", v.Addr());
      out += buf;
      return;
    }
    default:
      if (IsSignedKind(k)) out += std::to_string(v.Int());
      else if (IsUnsignedKind(k)) out += std::to_string(v.Uint());
      else out += "?";
      return;
  }
}

// Writes the argument with FormatValue instead of FormatOne, so a verb that does not fit cannot
// lead back here. The note is returned without padding.
std::string BadVerb(char verb, const Value& v) {
  if (v.IsAbsent()) return std::string("%!") + verb + "(<nil>)";
  return std::string("%!") + verb + "(" + v.TypeName() + "=" + FormatValue(v) + ")";
}

// Picks the values whose Str() is used directly by the s, q, x and X verbs. ObjectId is left out
// so that %s reaches FormatValue and gets the ObjectIdHex form.
bool IsTextual(const Value& v) {
  auto s = v.GetSpecial();
  return (v.Kind() == Kind::String && s != Special::ObjectId) || s == Special::Bytes || s == Special::Error;
}

std::string FormatOne(const FormatVerb& sp, const Value& v);

// Applies the same verb, flags and precision to each element, nested lists included. The width is
// cleared for the elements because the caller pads the whole list: "%8d" for 1 and 2 gives "   [1
// 2]".
std::string FormatList(const FormatVerb& sp, const Value& v) {
  std::string out = "[";
  const auto& items = v.Items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ' ';
    FormatVerb inner = sp;
    inner.width = -1;
    out += FormatOne(inner, items[i]);
  }
  return out + "]";
}

std::string FormatInt(const FormatVerb& sp, const Value& v, int base, bool upper) {
  bool neg = false;
  uint64_t mag;
  if (IsSignedKind(v.Kind())) {
    int64_t i = v.Int();
    neg = i < 0;
    // Negating as unsigned avoids overflow for the smallest int64_t, whose magnitude
    // 9223372036854775808 does not fit the signed type.
    mag = neg ? 0 - static_cast<uint64_t>(i) : static_cast<uint64_t>(i);
  } else {
    mag = v.Uint();
  }
  // The longest case is 64 binary digits, so to_chars cannot run out of room.
  char buf[80];
  auto r = std::to_chars(buf, buf + sizeof buf, mag, base);
  std::string digits(buf, r.ptr);
  if (upper) std::transform(digits.begin(), digits.end(), digits.begin(), ::toupper);
  // Precision is a minimum number of digits, filled up before prefix and sign are added: -7 with
  // precision 3 gives "-007".
  if (sp.prec >= 0 && static_cast<int>(digits.size()) < sp.prec)
    digits = std::string(static_cast<size_t>(sp.prec) - digits.size(), '0') + digits;
  if (sp.sharp && base == 16) digits = (upper ? "0X" : "0x") + digits;
  std::string sign = neg ? "-" : (sp.plus ? "+" : (sp.space ? " " : ""));
  return sign + digits;
}

std::string FormatOne(const FormatVerb& sp, const Value& v) {
  char verb = sp.verb;
  Kind k = v.Kind();
  bool isInt = IsSignedKind(k) || IsUnsignedKind(k);
  bool isFloat = IsFloatKind(k);
  switch (verb) {
    case 'v': {
      if (sp.plus && v.Kind() == Kind::Struct) {
        std::string out;
        AppendDefault(out, v, 0, true);
        return Pad(out, sp, false);
      }
      if (isFloat && sp.prec >= 0) return Pad(FormatG(v.Float(), k == Kind::Float32, sp.prec), sp, true);
      // A Duration passes on to FormatValue, because FormatInt would print its bare count.
      if (isInt && v.GetSpecial() != Special::Duration) {
        return Pad(FormatInt(sp, v, 10, false), sp, true);
      }
      return Pad(FormatValue(v), sp, isFloat);
    }
    case 's':
    case 'q': {
      // The IsTextual test keeps byte values out of the element-wise branch, so %s writes them as
      // text and not as a list.
      if (v.IsList() && !IsTextual(v)) return Pad(FormatList(sp, v), sp, false);
      std::string s;
      if (IsTextual(v)) s = v.Str();
      else if (v.GetSpecial() == Special::Time || v.GetSpecial() == Special::ObjectId ||
               v.GetSpecial() == Special::Duration)
        s = FormatValue(v);
      else if (v.Kind() == Kind::Map || v.Kind() == Kind::Struct) {
        if (verb == 's') return Pad(FormatValue(v), sp, false);
        return BadVerb(verb, v);
      } else
        return BadVerb(verb, v);
      // Precision keeps that many characters, counted before quoting. The loop stops on the lead
      // byte of the first character too many, so none is split: "héllo" with precision 2 keeps
      // "hé", which is three bytes.
      if (sp.prec >= 0) {
        size_t count = 0, i = 0;
        for (; i < s.size(); ++i) {
          if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (count == static_cast<size_t>(sp.prec)) break;
            ++count;
          }
        }
        s = s.substr(0, i);
      }
      return Pad(verb == 'q' ? Quote(s) : s, sp, false);
    }
    case 'd':
      if (isInt) return Pad(FormatInt(sp, v, 10, false), sp, true);
      if (v.IsList()) return Pad(FormatList(sp, v), sp, false);
      return BadVerb(verb, v);
    case 'x':
    case 'X':
      if (isInt) return Pad(FormatInt(sp, v, 16, verb == 'X'), sp, true);
      if (IsTextual(v)) {
        static const char* lo = "0123456789abcdef";
        static const char* up = "0123456789ABCDEF";
        const char* d = verb == 'X' ? up : lo;
        std::string out;
        // The loop variable is unsigned so that c >> 4 stays within 0 to 15; a negative char would
        // index in front of the digit table.
        for (unsigned char c : v.Str()) {
          out += d[c >> 4];
          out += d[c & 15];
        }
        return Pad(out, sp, false);
      }
      if (isFloat) return Pad(FormatF(v.Float(), sp.prec < 0 ? 6 : sp.prec, 'a'), sp, true);
      return BadVerb(verb, v);
    case 'o':
      if (isInt) return Pad(FormatInt(sp, v, 8, false), sp, true);
      return BadVerb(verb, v);
    case 'b':
      if (isInt) return Pad(FormatInt(sp, v, 2, false), sp, true);
      return BadVerb(verb, v);
    case 'c':
      if (isInt) {
        uint32_t cp = static_cast<uint32_t>(v.Int());
        std::string out;
        AppendUtf8(cp, &out);
        return Pad(out, sp, false);
      }
      return BadVerb(verb, v);
    case 't':
      if (k == Kind::Bool) return Pad(v.Bool() ? "true" : "false", sp, false);
      return BadVerb(verb, v);
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G': {
      // Integers are not converted for these verbs: %f with an integer gives the bad-verb note.
      // Lists apply the verb to each element.
      if (!isFloat) {
        if (v.IsList()) return Pad(FormatList(sp, v), sp, false);
        return BadVerb(verb, v);
      }
      std::string s;
      double f = v.Float();
      if (verb == 'g' || verb == 'G')
        s = FormatG(f, k == Kind::Float32, sp.prec);
      else
        s = FormatF(f, sp.prec < 0 ? 6 : sp.prec, verb == 'F' ? 'f' : verb);
      // The sign is added before padding so that Pad can put zeros behind it: 3.5 with "%+07.1f"
      // gives "+0003.5". The test of s[0] keeps "+Inf" from getting a second plus.
      if (sp.plus && f >= 0 && !std::isnan(f) && s[0] != '+') s = "+" + s;
      else if (sp.space && f >= 0 && s[0] != '+') s = " " + s;
      // Infinities and NaN do not count as numeric, so the zero flag pads them with spaces.
      return Pad(s, sp, std::isfinite(f));
    }
    case 'T': return Pad(v.TypeName(), sp, false);
    case 'p':
      if (k == Kind::Ptr || k == Kind::Map || k == Kind::Slice) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%p", v.IsPointer() ? v.Addr() : static_cast<const void*>(v.Heap().get()));
        return Pad(buf, sp, false);
      }
      return BadVerb(verb, v);
    default: return BadVerb(verb, v);
  }
}

}  // namespace

std::string FormatValue(const Value& v) {
  std::string out;
  AppendDefault(out, v, 0, false);
  return out;
}

namespace {
const char kQuoteHex[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence at text[i], or 0 when the bytes there are not one.
size_t Utf8Length(std::string_view text, size_t i, uint32_t* cp) {
  auto b = static_cast<uint8_t>(text[i]);
  size_t n;
  uint32_t c;
  // The lead byte gives the length and the top bits. 0xC0 and 0xC1 are missing because they could
  // only start overlong forms, and bytes above 0xF4 would lead past U+10FFFF.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    c = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    c = b & 0x07;
  } else {
    return 0;
  }
  // Comes before the loop so that a sequence cut off by the end of the text is not read past it.
  if (i + n > text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    auto x = static_cast<uint8_t>(text[i + k]);
    if ((x & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
    // sign.
    c = (c << 6) | (x & 0x3F);
  }
  // Refuses overlong forms, values beyond Unicode and surrogates. E0 81 81, for instance, would
  // decode to 0x41, a second spelling of "A".
  if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
      (c >= 0xD800 && c <= 0xDFFF)) {
    return 0;
  }
  *cp = c;
  return n;
}

}  // namespace

// Moves on by one byte for ASCII and for invalid bytes, and by the whole sequence for valid UTF-8.
// After an invalid byte the scan resumes at the very next one, so FF 41 becomes "\xffA".
std::string Quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x80) {
      switch (b) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
          if (b < 0x20 || b == 0x7F) {
            out += "\\x";
            out.push_back(kQuoteHex[b >> 4]);
            out.push_back(kQuoteHex[b & 0xF]);
          } else {
            out.push_back(static_cast<char>(b));
          }
      }
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t n = Utf8Length(text, i, &cp);
    if (n == 0) {
      out += "\\x";
      out.push_back(kQuoteHex[b >> 4]);
      out.push_back(kQuoteHex[b & 0xF]);
      ++i;
      continue;
    }
    if (cp >= 0x80 && cp <= 0x9F) {
      out += "\\u00";
      out.push_back(kQuoteHex[cp >> 4]);
      out.push_back(kQuoteHex[cp & 0xF]);
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  out.push_back('"');
  return out;
}


std::string SprintfValues(std::string_view format, std::initializer_list<Value> args) {
  return SprintfValuesMapped(format, args, nullptr);
}

// Makes one pass over the format, with i on the first unread byte and next on the first unused
// argument. A '*' uses up an argument just as a verb does, so both move next in the order they
// appear.
std::string SprintfValuesMapped(std::string_view format, std::initializer_list<Value> args,
                                std::string (*piece)(std::string_view)) {
  auto put = [piece](std::string text) { return piece ? piece(text) : text; };
  std::string out;
  const Value* argv = args.begin();
  size_t argc = args.size(), next = 0;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c != '%') {
      size_t j = format.find('%', i);
      if (j == std::string_view::npos) j = format.size();
      out.append(format.substr(i, j - i));
      i = j;
      continue;
    }
    ++i;
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    FormatVerb sp;
    // Flags may come in any order and repeat. A leading 0 is taken here, which is why "%08d" means
    // the zero flag with width 8.
    for (; i < format.size(); ++i) {
      char f = format[i];
      if (f == '-') sp.minus = true;
      else if (f == '+') sp.plus = true;
      else if (f == '0') sp.zero = true;
      else if (f == ' ') sp.space = true;
      else if (f == '#') sp.sharp = true;
      else break;
    }
    // Leaves the target alone when there is neither a digit nor an argument for '*'. A missing
    // width therefore stays -1, while "%.f" keeps the precision 0 set after the dot.
    auto readNum = [&](int* dst) {
      if (i < format.size() && format[i] == '*') {
        ++i;
        if (next < argc) *dst = static_cast<int>(argv[next++].Int());
        return;
      }
      int n = -1;
      while (i < format.size() && std::isdigit(static_cast<unsigned char>(format[i]))) {
        n = (n < 0 ? 0 : n * 10) + (format[i] - '0');
        ++i;
      }
      if (n >= 0) *dst = n;
    };
    readNum(&sp.width);
    if (i < format.size() && format[i] == '.') {
      ++i;
      sp.prec = 0;
      readNum(&sp.prec);
    }
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    sp.verb = format[i++];
    // A literal percent uses no argument, and flags or width given with it have no effect.
    if (sp.verb == '%') {
      out += '%';
      continue;
    }
    if (next >= argc) {
      out += std::string("%!") + sp.verb + "(MISSING)";
      continue;
    }
    out += put(FormatOne(sp, argv[next++]));
  }
  // Leftovers are noted once, behind the finished text: "%d" with 1 and "x" gives "1%!(EXTRA
  // string=x)".
  if (next < argc) {
    out += "%!(EXTRA ";
    for (size_t j = next; j < argc; ++j) {
      if (j > next) out += ", ";
      out += argv[j].TypeName() + "=" + put(FormatValue(argv[j]));
    }
    out += ")";
  }
  return out;
}

}  // namespace toolkit
