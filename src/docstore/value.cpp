/*
 * Converts between BSON bytes and Value trees, and gives those values an order, byte keys, text
 * and type names. Decoding runs through ReadDoc and ReadElement, which call each other with a
 * Reader cursor that bounds what may be read; encoding runs through WriteDoc and WriteValue, with
 * DocSize and ValueSize adding up the same bytes beforehand. CopyFields and CanonicalElements
 * build no Value tree: StepCanonical tests the bytes of an element, which are then used as they
 * are. Compare and IndexKey both start from TypeRank. A Value's fields sit behind a shared
 * pointer, so an in-place change shows in any other Value holding that pointer; DeepCopy separates
 * them.
 */
#include "docstore/value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace docstore {

namespace {

// Items() and Get() return references, so they need an object that outlives the call when there is
// nothing to return. These two stand in for "no fields" and "no such key".
const Fields kNoFields;
const Value kMissingValue;

// Reads little-endian on any host. The casts to uint8_t matter: a plain char of 0x80 or above may
// be negative, and its sign bits would spill over the higher bytes. The caller has already checked
// that four bytes are there.
int32_t ReadI32(const char* p) {
  uint32_t x = uint8_t(p[0]) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
               uint32_t(uint8_t(p[3])) << 24;
  return int32_t(x);
}
int64_t ReadI64(const char* p) {
  uint64_t x = 0;
  for (int k = 7; k >= 0; --k) x = x << 8 | uint8_t(p[k]);
  return int64_t(x);
}
void PutI32(std::string& out, int32_t v) {
  uint32_t x = uint32_t(v);
  char b[4] = {char(x), char(x >> 8), char(x >> 16), char(x >> 24)};
  out.append(b, 4);
}
void PutI64(std::string& out, int64_t v) {
  uint64_t x = uint64_t(v);
  char b[8];
  for (int k = 0; k < 8; ++k) b[k] = char(x >> (8 * k));
  out.append(b, 8);
}
// Overwrites four bytes that are already in the string; it does not grow it. Writers put a zero
// placeholder down first and fill in the length here once it is known.
void SetI32At(std::string& out, size_t at, int32_t v) {
  uint32_t x = uint32_t(v);
  out[at] = char(x);
  out[at + 1] = char(x >> 8);
  out[at + 2] = char(x >> 16);
  out[at + 3] = char(x >> 24);
}

// Approximate double of a decimal128 (enough for ordering; exact values are kept in the bytes).
double DecimalToDouble(const std::string& bytes) {
  if (bytes.size() != 16) return 0;
  // The low half comes first in the bytes. The high half carries the sign in bit 63, then the
  // exponent and the upper part of the coefficient.
  uint64_t lo = uint64_t(ReadI64(bytes.data())), hi = uint64_t(ReadI64(bytes.data() + 8));
  bool neg = hi >> 63;
  int exp;
  uint64_t coef_hi;
  // Both bits set means there is no ordinary coefficient here: the value is an infinity or NaN if
  // the next two bits are set as well, otherwise an encoding that counts as zero.
  if (((hi >> 61) & 3) == 3) {
    if (((hi >> 59) & 3) == 3) {
      bool nan = ((hi >> 58) & 1);
      if (nan) return std::numeric_limits<double>::quiet_NaN();
      return neg ? -INFINITY : INFINITY;
    }
    return 0;  // non-canonical: zero
  }
  // The 14-bit exponent is stored with 6176 added. For 1.5 the coefficient is 15 and the stored
  // exponent 6175, so exp is -1 and the result is 15 * 10^-1.
  exp = int((hi >> 49) & 0x3FFF) - 6176;
  coef_hi = hi & ((uint64_t(1) << 49) - 1);
  // The coefficient spans both halves, so the upper 49 bits are scaled by 2^64 before the lower 64
  // are added. Digits beyond a double's precision are rounded away here.
  double c = double(coef_hi) * 18446744073709551616.0 + double(lo);
  double v = c * std::pow(10.0, exp);
  return neg ? -v : v;
}

// A cursor over the bytes of one document: p moves forward and end is the first byte that may not
// be read. depth counts the documents and arrays entered so far and is handed on to nested
// readers, which is how the nesting limit holds across the recursion.
struct Reader {
  const char* p;
  const char* end;
  int depth = 0;
};

Error Bad(const char* what) { return Error(kBadValue, std::string("invalid BSON: ") + what); }

Error ReadDoc(Reader& r, Value* out, bool array);

// The search stops at r.end, so a key without its zero byte is an error rather than a read into
// whatever follows. On failure r.p has not moved.
Error ReadCString(Reader& r, std::string* s) {
  const char* z = static_cast<const char*>(memchr(r.p, 0, size_t(r.end - r.p)));
  if (!z) return Bad("unterminated key");
  s->assign(r.p, size_t(z - r.p));
  r.p = z + 1;
  return Error();
}

Error ReadString(Reader& r, std::string* s) {
  if (r.end - r.p < 5) return Bad("short string");
  int32_t n = ReadI32(r.p);
  // The stored length counts the closing zero but not its own four bytes, so an empty string has
  // length 1. "ab" is stored with length 3 and takes 7 bytes in all. The range test has to come
  // before the look at the last byte, since n picks that byte.
  if (n < 1 || n > r.end - r.p - 4 || r.p[4 + n - 1] != 0) return Bad("bad string length");
  s->assign(r.p + 4, size_t(n - 1));
  r.p += 4 + n;
  return Error();
}

// Reads the value that follows a type byte and key, and leaves r.p just after it. Each case checks
// the remaining room before reading, and which members of v get filled depends on the type, so
// WriteValue, ValueSize and Compare must use the same ones.
Error ReadElement(Reader& r, uint8_t t, Value* v) {
  auto need = [&](ptrdiff_t n) { return r.end - r.p >= n; };
  v->type = Type(t);
  switch (Type(t)) {
    case Type::kDouble:
      if (!need(8)) return Bad("short double");
      {
        // Going through the integer keeps the exact bit pattern, so negative zero and the payload
        // of a NaN come out of WriteValue as they went in.
        int64_t bits = ReadI64(r.p);
        memcpy(&v->d, &bits, 8);
      }
      r.p += 8;
      return Error();
    case Type::kString:
    case Type::kCode:
    case Type::kSymbol:
      return ReadString(r, &v->s);
    case Type::kDocument:
      return ReadDoc(r, v, false);
    case Type::kArray:
      return ReadDoc(r, v, true);
    case Type::kBinary: {
      if (!need(5)) return Bad("short binary");
      int32_t n = ReadI32(r.p);
      if (n < 0 || n > r.end - r.p - 5) return Bad("bad binary length");
      // The subtype byte lives in opt and the payload in s. The stored length covers the payload
      // alone, hence the 5 bytes added to step over the length and the subtype.
      v->opt.assign(1, r.p[4]);
      v->s.assign(r.p + 5, size_t(n));
      r.p += 5 + n;
      return Error();
    }
    case Type::kUndefined:
    case Type::kNull:
    case Type::kMinKey:
    case Type::kMaxKey:
      return Error();
    case Type::kObjectId:
      if (!need(12)) return Bad("short ObjectId");
      v->s.assign(r.p, 12);
      r.p += 12;
      return Error();
    case Type::kBool:
      if (!need(1)) return Bad("short bool");
      v->b = *r.p != 0;
      r.p += 1;
      return Error();
    case Type::kDate:
    case Type::kTimestamp:
    case Type::kInt64:
      if (!need(8)) return Bad("short integer");
      v->i = ReadI64(r.p);
      r.p += 8;
      return Error();
    case Type::kInt32:
      if (!need(4)) return Bad("short int32");
      // The value is sign-extended into the 64-bit member that the other integer types use too, so
      // comparisons can read v.i without asking which width was stored.
      v->i = ReadI32(r.p);
      r.p += 4;
      return Error();
    case Type::kRegex: {
      Error e = ReadCString(r, &v->s);
      if (e) return e;
      std::string options;
      e = ReadCString(r, &options);
      v->opt = std::move(options);
      return e;
    }
    case Type::kDBPointer: {
      Error e = ReadString(r, &v->s);
      if (e) return e;
      if (!need(12)) return Bad("short DBPointer");
      v->opt.assign(r.p, 12);
      r.p += 12;
      return Error();
    }
    case Type::kCodeWScope: {
      if (!need(4)) return Bad("short code with scope");
      int32_t n = ReadI32(r.p);
      // The length counts itself. The smallest valid value is 14: 4 bytes of length, 5 for an
      // empty string and 5 for an empty document.
      if (n < 14 || n > r.end - r.p) return Bad("bad code with scope length");
      // The nested reader keeps the string and the scope inside the declared length, and starts
      // from the current depth so the scope counts towards the nesting limit.
      Reader sub{r.p + 4, r.p + n, r.depth};
      Error e = ReadString(sub, &v->s);
      if (e) return e;
      Value scope;
      e = ReadDoc(sub, &scope, false);
      if (e) return e;
      v->kids = scope.kids;
      r.p += n;
      return Error();
    }
    case Type::kDecimal:
      if (!need(16)) return Bad("short decimal");
      // The 16 bytes are what gets written back, while d is the approximation that comparisons,
      // keys and text work with. Both have to be set together.
      v->s.assign(r.p, 16);
      v->d = DecimalToDouble(v->s);
      r.p += 16;
      return Error();
    default:
      return Bad("unknown element type");
  }
}

Error ReadDoc(Reader& r, Value* out, bool array) {
  // The outermost document is depth 1, so 200 levels are accepted and the 201st is refused. This
  // bounds the recursion, and StepCanonical applies the same limit so that both agree on what can
  // be decoded. The count goes back down at the end, so siblings do not add up.
  if (++r.depth > 200) return Bad("nesting too deep");
  if (r.end - r.p < 5) return Bad("short document");
  int32_t n = ReadI32(r.p);
  if (n < 5 || n > r.end - r.p) return Bad("bad document length");
  // The elements lie between the 4-byte length and the closing zero. Leaving that last byte out of
  // the range lets the loop stop on position alone, without looking for the zero.
  Reader sub{r.p + 4, r.p + n - 1, r.depth};
  if (r.p[n - 1] != 0) return Bad("document not terminated");
  out->type = array ? Type::kArray : Type::kDocument;
  out->kids = std::make_shared<Fields>();
  while (sub.p < sub.end) {
    uint8_t t = uint8_t(*sub.p++);
    Field f;
    Error e = ReadCString(sub, &f.first);
    if (e) return e;
    e = ReadElement(sub, t, &f.second);
    if (e) return e;
    // Array keys are dropped because position says the same thing; WriteDoc makes them anew. An
    // array whose stored keys were not "0", "1" and so on thus encodes to different bytes, which
    // is why StepCanonical checks them.
    if (array) f.first.clear();
    out->kids->push_back(std::move(f));
  }
  if (sub.p != sub.end) return Bad("element overruns document");
  r.p += n;
  --r.depth;
  return Error();
}

void WriteDoc(std::string& out, const Fields& fields, bool array);

// Appends the value alone; WriteDoc has already written the type byte and key. Null, undefined,
// MinKey and MaxKey have no bytes of their own and fall to the default. Any change to what is
// appended must be made in ValueSize as well.
void WriteValue(std::string& out, const Value& v) {
  switch (v.type) {
    case Type::kDouble: {
      int64_t bits;
      memcpy(&bits, &v.d, 8);
      PutI64(out, bits);
      break;
    }
    case Type::kString:
    case Type::kCode:
    case Type::kSymbol:
      PutI32(out, int32_t(v.s.size() + 1));
      out.append(v.s);
      out.push_back(0);
      break;
    case Type::kDocument:
      WriteDoc(out, v.Items(), false);
      break;
    case Type::kArray:
      WriteDoc(out, v.Items(), true);
      break;
    case Type::kBinary:
      PutI32(out, int32_t(v.s.size()));
      out.push_back(v.opt.empty() ? 0 : v.opt[0]);
      out.append(v.s);
      break;
    case Type::kObjectId:
      // This type has no length prefix, so a reader steps over exactly 12 bytes. A string of
      // another size is replaced by zeros to keep the following elements in place; decimals and
      // the DBPointer id are treated likewise.
      out.append(v.s.size() == 12 ? v.s : std::string(12, '\0'));
      break;
    case Type::kBool:
      out.push_back(v.b ? 1 : 0);
      break;
    case Type::kDate:
    case Type::kTimestamp:
    case Type::kInt64:
      PutI64(out, v.i);
      break;
    case Type::kInt32:
      PutI32(out, int32_t(v.i));
      break;
    case Type::kRegex:
      // The format ends both parts at a zero byte, so c_str() cuts the text at the first zero it
      // holds. Otherwise the rest would be read back as the next part or element.
      out.append(v.s.c_str());
      out.push_back(0);
      out.append(v.opt.c_str());
      out.push_back(0);
      break;
    case Type::kDBPointer:
      PutI32(out, int32_t(v.s.size() + 1));
      out.append(v.s);
      out.push_back(0);
      out.append(v.opt.size() == 12 ? v.opt.str() : std::string(12, '\0'));
      break;
    case Type::kCodeWScope: {
      // The total length is known only after the scope is written, so its place is remembered as
      // an offset. A pointer would not do, since appending may move the buffer.
      size_t at = out.size();
      PutI32(out, 0);
      PutI32(out, int32_t(v.s.size() + 1));
      out.append(v.s);
      out.push_back(0);
      WriteDoc(out, v.Items(), false);
      SetI32At(out, at, int32_t(out.size() - at));
      break;
    }
    case Type::kDecimal:
      out.append(v.s.size() == 16 ? v.s : std::string(16, '\0'));
      break;
    default:
      break;
  }
}

// An empty document comes to 5 bytes: the length, which counts itself, and the closing zero.
void WriteDoc(std::string& out, const Fields& fields, bool array) {
  size_t at = out.size();
  PutI32(out, 0);
  size_t index = 0;
  for (const Field& f : fields) {
    // Missing values leave no trace, and in an array the index does not advance for them. An array
    // of 1, missing and 3 is written with the keys "0" and "1", and so reads back with two
    // elements.
    if (f.second.type == Type::kMissing) continue;
    out.push_back(char(uint8_t(f.second.type)));
    if (array) {
      out.append(std::to_string(index++));
    } else {
      out.append(f.first.c_str());
    }
    out.push_back(0);
    WriteValue(out, f.second);
  }
  out.push_back(0);
  SetI32At(out, at, int32_t(out.size() - at));
}

// -1, 0, 1 comparison of two numbers of any numeric type, exact for int64 against double.
int CompareNumbers(const Value& a, const Value& b) {
  bool ai = a.type == Type::kInt32 || a.type == Type::kInt64;
  bool bi = b.type == Type::kInt32 || b.type == Type::kInt64;
  // Two integers are compared as such, because beyond 2^53 distinct ones can turn into the same
  // double.
  if (ai && bi) return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
  double x = a.AsDouble(), y = b.AsDouble();
  // NaN sorts below every other number and equals itself.
  bool xn = std::isnan(x), yn = std::isnan(y);
  if (xn || yn) return xn && yn ? 0 : (xn ? -1 : 1);
  if (ai || bi) {
    // One int64 and one double: compare without losing the int64's low bits.
    int64_t n = ai ? a.i : b.i;
    // From here one side is an integer and the other a double or a decimal's approximation. For
    // 9007199254740993 against 9007199254740992.0, turning the integer into a double would give a
    // tie; the integer comparison below finds it greater.
    double f = ai ? y : x;
    int sign = ai ? 1 : -1;  // result for "n > f"
    // These bounds are 2^63 and -2^63. Anything outside them, infinities included, is settled
    // here, since casting it to int64_t below would be undefined.
    if (f >= 9223372036854775808.0) return -sign;
    if (f < -9223372036854775808.0) return sign;
    double fl = std::floor(f);
    int64_t fi = int64_t(fl);
    if (n < fi) return -sign;
    if (n > fi) return sign;
    // The integer equals the floor, so only the fraction can decide. For 3 against 3.5 the floor
    // is 3 and differs from f, so 3 is the smaller; -4 against -3.5 works the same way because
    // floor rounds down.
    return fl == f ? 0 : -sign;
  }
  return x < y ? -1 : (x > y ? 1 : 0);
}

int CompareBytes(const std::string& a, const std::string& b) {
  int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Goes pair by pair, looking at the type rank first, then the name, then the value. {b: 1}
// therefore sorts before {a: "x"}, since numbers rank below strings and the names are never
// reached. When the shared part is equal, the shorter list comes first.
int CompareFields(const Fields& a, const Fields& b, bool array) {
  size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) {
    int c = TypeRank(a[k].second.type) - TypeRank(b[k].second.type);
    if (c) return c < 0 ? -1 : 1;
    if (!array) {
      c = CompareBytes(a[k].first, b[k].first);
      if (c) return c;
    }
    c = Compare(a[k].second, b[k].second);
    if (c) return c;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

void AppendText(std::string& out, const Value& v);

void AppendQuoted(std::string& out, const std::string& s) {
  out.push_back('"');
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : bytes) {
    h.push_back(d[c >> 4]);
    h.push_back(d[c & 15]);
  }
  return h;
}

std::string NumberText(double d) {
  // These two cases return early: NaN equals nothing, so the read-back test below could not
  // succeed for it, and both need a fixed spelling.
  if (std::isnan(d)) return "nan.0";
  if (std::isinf(d)) return d < 0 ? "-inf.0" : "inf.0";
  char buf[40];
  snprintf(buf, sizeof buf, "%.17g", d);
  // Shortest form that reads back the same.
  for (int p = 1; p <= 17; ++p) {
    char t[40];
    snprintf(t, sizeof t, "%.*g", p, d);
    // Tries 1 digit, then 2, and stops at the first text that parses to the same double. 0.1 needs
    // one digit, 12 needs two, and 100 already fits in one as "1e+02".
    if (strtod(t, nullptr) == d) {
      snprintf(buf, sizeof buf, "%s", t);
      break;
    }
  }
  std::string s = buf;
  // Marks the text as a double, so that 5.0 prints as "5.0" and is told apart from the integer 5.
  // An exponent is mark enough.
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

void AppendText(std::string& out, const Value& v) {
  switch (v.type) {
    case Type::kMissing: out += "missing"; break;
    case Type::kNull: out += "null"; break;
    case Type::kUndefined: out += "undefined"; break;
    case Type::kMinKey: out += "MinKey"; break;
    case Type::kMaxKey: out += "MaxKey"; break;
    case Type::kBool: out += v.b ? "true" : "false"; break;
    case Type::kInt32: out += std::to_string(v.i); break;
    case Type::kInt64: out += std::to_string(v.i); break;
    case Type::kDouble: out += NumberText(v.d); break;
    case Type::kDecimal: out += "NumberDecimal(" + NumberText(v.d) + ")"; break;
    case Type::kString: case Type::kSymbol: case Type::kCode: AppendQuoted(out, v.s); break;
    case Type::kObjectId: out += "ObjectId('" + Hex(v.s) + "')"; break;
    case Type::kDate: out += "new Date(" + std::to_string(v.i) + ")"; break;
    // The upper 32 bits and the lower 32 bits are printed as two numbers. The cast to unsigned
    // keeps the shift from bringing in sign bits.
    case Type::kTimestamp: out += "Timestamp(" + std::to_string(uint64_t(v.i) >> 32) + ", " +
                                  std::to_string(uint64_t(v.i) & 0xffffffffu) + ")"; break;
    case Type::kRegex: out += "/" + v.s + "/" + v.opt.str(); break;
    case Type::kBinary: out += "BinData(" + std::to_string(v.opt.empty() ? 0 : uint8_t(v.opt[0])) + ", " + Hex(v.s) + ")"; break;
    case Type::kDocument: {
      if (v.Items().empty()) { out += "{}"; break; }
      out += "{ ";
      bool first = true;
      for (const Field& f : v.Items()) {
        if (f.second.IsMissing()) continue;
        if (!first) out += ", ";
        first = false;
        out += f.first + ": ";
        AppendText(out, f.second);
      }
      out += " }";
      break;
    }
    case Type::kArray: {
      if (v.Items().empty()) { out += "[]"; break; }
      out += "[ ";
      bool first = true;
      // Unlike in a document, missing elements are printed here, so the positions that can be read
      // off the text are the ones in memory.
      for (const Field& f : v.Items()) {
        if (!first) out += ", ";
        first = false;
        AppendText(out, f.second);
      }
      out += " ]";
      break;
    }
    default: out += "?"; break;
  }
}

}  // namespace

// Picks the narrowest type that holds the number: 2147483647 becomes an Int32 and 2147483648 an
// Int64.
Value Value::Integer(int64_t x) {
  if (x >= std::numeric_limits<int32_t>::min() && x <= std::numeric_limits<int32_t>::max()) return Int32(int32_t(x));
  return Int64(x);
}

double Value::AsDouble() const {
  switch (type) {
    case Type::kDouble: case Type::kDecimal: return d;
    case Type::kInt32: case Type::kInt64: return double(i);
    default: return 0;
  }
}

int64_t Value::AsInt64() const {
  switch (type) {
    case Type::kDouble: case Type::kDecimal:
      if (std::isnan(d)) return 0;
      // The cast below is defined just for values that fit, so NaN gives 0 and large values are
      // clamped. The limits lie slightly inside the int64 range, so a double from 9.2e18 up
      // already gives the maximum. Other values lose their fraction towards zero: -2.7 gives -2.
      if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
      if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
      return int64_t(d);
    case Type::kInt32: case Type::kInt64: return i;
    default: return 0;
  }
}

const Fields& Value::Items() const { return kids && (type == Type::kDocument || type == Type::kArray || type == Type::kCodeWScope) ? *kids : kNoFields; }

// Linear search that returns the first match when a key occurs twice. The reference points into
// the shared field list and does not outlast a change to it.
const Value& Value::Get(std::string_view key) const {
  if (type != Type::kDocument || !kids) return kMissingValue;
  for (const Field& f : *kids)
    if (f.first == key) return f.second;
  return kMissingValue;
}

// Replaces the first field with this key in its place, or appends a new one, so the order of
// existing fields is kept. The type is not touched, and Get finds the field only if that is
// kDocument.
void Value::Set(std::string_view key, Value v) {
  if (!kids) kids = std::make_shared<Fields>();
  for (Field& f : *kids)
    if (f.first == key) {
      f.second = std::move(v);
      return;
    }
  kids->emplace_back(std::string(key), std::move(v));
}

// Removes the first field with this key and reports whether there was one. A second field of the
// same name stays.
bool Value::Remove(std::string_view key) {
  if (!kids) return false;
  for (auto it = kids->begin(); it != kids->end(); ++it)
    if (it->first == key) {
      kids->erase(it);
      return true;
    }
  return false;
}

Value DeepCopy(const Value& v) {
  Value c = v;
  if (v.kids) {
    // The copy gets a list of its own before it is filled, and the recursion does the same at each
    // level, so no field list is shared with v afterwards.
    c.kids = std::make_shared<Fields>();
    c.kids->reserve(v.kids->size());
    for (const Field& f : *v.kids) c.kids->emplace_back(f.first, DeepCopy(f.second));
  }
  return c;
}

namespace {

// Steps over the value of one element of type t.
Error SkipElement(Reader& r, uint8_t t) {
  // Checks the room and moves in one step. Sizes here must match what ReadElement consumes, or the
  // caller would take the middle of a value for the next type byte.
  auto skip = [&](ptrdiff_t n) -> Error {
    if (r.end - r.p < n) return Bad("short element");
    r.p += n;
    return Error();
  };
  switch (Type(t)) {
    case Type::kDouble:
    case Type::kDate:
    case Type::kTimestamp:
    case Type::kInt64:
      return skip(8);
    case Type::kInt32:
      return skip(4);
    case Type::kBool:
      return skip(1);
    case Type::kObjectId:
      return skip(12);
    case Type::kDecimal:
      return skip(16);
    case Type::kUndefined:
    case Type::kNull:
    case Type::kMinKey:
    case Type::kMaxKey:
      return Error();
    case Type::kString:
    case Type::kCode:
    case Type::kSymbol: {
      if (r.end - r.p < 5) return Bad("short string");
      int32_t n = ReadI32(r.p);
      if (n < 1 || n > r.end - r.p - 4) return Bad("bad string length");
      r.p += 4 + n;
      return Error();
    }
    case Type::kDocument:
    case Type::kArray:
    // A document, an array and code with scope all begin with a length that counts itself, so one
    // jump passes the whole value. What lies inside is not looked at, which is what makes skipping
    // cheap.
    case Type::kCodeWScope: {
      if (r.end - r.p < 5) return Bad("short document");
      int32_t n = ReadI32(r.p);
      if (n < 5 || n > r.end - r.p) return Bad("bad document length");
      r.p += n;
      return Error();
    }
    case Type::kBinary: {
      if (r.end - r.p < 5) return Bad("short binary");
      int32_t n = ReadI32(r.p);
      if (n < 0 || n > r.end - r.p - 5) return Bad("bad binary length");
      r.p += 5 + n;
      return Error();
    }
    default: {
      // Rare types: decode and drop.
      Value v;
      return ReadElement(r, t, &v);
    }
  }
}

}  // namespace

Error DecodeFields(std::string_view bson, const std::vector<std::string>& names, Value* out) {
  // The list is reused only when no other Value holds it, since clearing a shared one would empty
  // those too. Reuse spares an allocation when the same out serves for many rows.
  if (out->type == Type::kDocument && out->kids && out->kids.use_count() == 1) {
    out->kids->clear();
  } else {
    *out = Value::Doc();
  }
  if (bson.size() < 5) return Bad("short document");
  int32_t n = ReadI32(bson.data());
  // Bytes after the document are accepted here, whereas DecodeDocument refuses them. The size test
  // must precede the look at the last byte.
  if (n < 5 || size_t(n) > bson.size() || bson[size_t(n) - 1] != 0) return Bad("bad document length");
  if (names.empty()) return Error();
  // Depth starts at 1 because this loop stands in for ReadDoc on the outermost document, so nested
  // values meet the same limit as in a full decode.
  Reader r{bson.data() + 4, bson.data() + n - 1, 1};
  while (r.p < r.end) {
    uint8_t t = uint8_t(*r.p++);
    const char* z = static_cast<const char*>(memchr(r.p, 0, size_t(r.end - r.p)));
    if (!z) return Bad("unterminated key");
    std::string_view key(r.p, size_t(z - r.p));
    r.p = z + 1;
    bool wanted = false;
    for (const std::string& name : names)
      if (name == key) {
        wanted = true;
        break;
      }
    if (!wanted) {
      if (Error e = SkipElement(r, t)) return e;
      continue;
    }
    // The field is appended first and decoded in place, which saves moving the value. Fields come
    // out in the order of the bytes, not of names, a key found twice is added twice, and after an
    // error out keeps what was read up to then.
    out->kids->emplace_back(std::string(key), Value());
    if (Error e = ReadElement(r, t, &out->kids->back().second)) return e;
  }
  if (r.p != r.end) return Bad("element overruns document");
  return Error();
}

namespace {

// Steps over the value of type t at r.p when decoding it and encoding the result gives back the same
// bytes: an array's elements keyed "0", "1", ... in order, flags stored as 0 or 1, no code with scope, and
// everything within the bounds and nesting ReadElement accepts. False otherwise (r is then unspecified).
bool StepCanonical(Reader& r, uint8_t t) {
  // Taken once on entry, so the checks below that use it must come before r.p moves. The DBPointer
  // case measures again after its string.
  const ptrdiff_t room = r.end - r.p;
  auto fixed = [&](ptrdiff_t n) {
    if (room < n) return false;
    r.p += n;
    return true;
  };
  switch (Type(t)) {
    case Type::kDouble: case Type::kDate: case Type::kTimestamp: case Type::kInt64:
      return fixed(8);
    case Type::kInt32:
      return fixed(4);
    case Type::kBool:
      // Decoding takes any nonzero byte as true and encoding writes 1, so a stored 2 would come
      // back changed.
      return room >= 1 && uint8_t(*r.p) <= 1 && fixed(1);
    case Type::kObjectId:
      return fixed(12);
    case Type::kDecimal:
      return fixed(16);
    case Type::kUndefined: case Type::kNull: case Type::kMinKey: case Type::kMaxKey:
      return true;
    case Type::kString: case Type::kCode: case Type::kSymbol: case Type::kDBPointer: {
      if (room < 5) return false;
      int32_t n = ReadI32(r.p);
      if (n < 1 || n > room - 4 || r.p[4 + n - 1] != 0) return false;
      r.p += 4 + n;
      if (Type(t) != Type::kDBPointer) return true;
      if (r.end - r.p < 12) return false;
      r.p += 12;
      return true;
    }
    case Type::kBinary: {
      if (room < 5) return false;
      int32_t n = ReadI32(r.p);
      if (n < 0 || n > room - 5) return false;
      r.p += 5 + n;
      return true;
    }
    case Type::kRegex:
      for (int k = 0; k < 2; ++k) {
        const char* z = static_cast<const char*>(memchr(r.p, 0, size_t(r.end - r.p)));
        if (!z) return false;
        r.p = z + 1;
      }
      return true;
    case Type::kDocument: case Type::kArray: {
      // r.depth is that of the enclosing document, so the one about to be entered is one deeper.
      if (r.depth + 1 > 200 || room < 5) return false;
      int32_t n = ReadI32(r.p);
      if (n < 5 || n > room || r.p[n - 1] != 0) return false;
      Reader sub{r.p + 4, r.p + n - 1, r.depth + 1};
      for (size_t index = 0; sub.p < sub.end; ++index) {
        uint8_t et = uint8_t(*sub.p++);
        const char* z = static_cast<const char*>(memchr(sub.p, 0, size_t(sub.end - sub.p)));
        if (!z) return false;
        if (Type(t) == Type::kArray) {
          // Writes the expected index in decimal and compares it with the key, length first. The
          // eleventh element must be keyed "10"; "010" fails on length. 24 characters are enough
          // for the 20 digits of the largest 64-bit index.
          char want[24];
          const char* wend = std::to_chars(want, want + sizeof want, index).ptr;
          if (z - sub.p != wend - want || memcmp(sub.p, want, size_t(wend - want)) != 0) return false;
        }
        sub.p = z + 1;
        if (!StepCanonical(sub, et)) return false;
      }
      if (sub.p != sub.end) return false;
      r.p += n;
      return true;
    }
    default:
      return false;
  }
}

}  // namespace

namespace {

// The reader of a document's elements, `depth` documents deep, when its frame is sound: a length of at least
// 5 that fits the bytes (that is all of them when `whole`) and the end byte.
bool Frame(std::string_view bson, int depth, bool whole, Reader* r) {
  // The smallest document has 5 bytes, which also ensures that the length can be read. The depth
  // counts this document itself, as in ReadDoc.
  if (bson.size() < 5 || depth > 200) return false;
  int32_t n = ReadI32(bson.data());
  if (n < 5 || size_t(n) > bson.size() || (whole && size_t(n) != bson.size()) || bson[size_t(n) - 1] != 0) return false;
  *r = Reader{bson.data() + 4, bson.data() + n - 1, depth};
  return true;
}

// Reads the type and key of the next element; false when the key has no end.
bool Head(Reader& r, uint8_t* t, std::string_view* key) {
  *t = uint8_t(*r.p++);
  // The type byte was taken without a check, so callers must make sure that r.p is before r.end.
  // The key is a view into the document's bytes and lives no longer than they do.
  const char* z = static_cast<const char*>(memchr(r.p, 0, size_t(r.end - r.p)));
  if (!z) return false;
  *key = std::string_view(r.p, size_t(z - r.p));
  r.p = z + 1;
  return true;
}

}  // namespace

bool CopyFields(std::string_view bson, const std::vector<std::string>& names, std::string_view first,
                std::string* out) {
  // Keeps room for the length that is filled in at the end. Nothing else is added until the whole
  // document has been scanned, so after a false return out holds just these four zeros.
  out->assign(4, '\0');
  Reader r{nullptr, nullptr};
  if (!Frame(bson, 1, false, &r)) return false;
  // The elements to copy, each at most once: found first, then copied into a document made at its size.
  constexpr size_t kFew = 32;
  std::string_view fewSpans[kFew];
  char fewCopied[kFew] = {};
  std::vector<std::string_view> manySpans;
  std::vector<char> manyCopied;
  // Up to 32 names are handled with arrays on the stack, so the usual small selection allocates
  // nothing but the output. The vectors take over for longer lists.
  if (names.size() > kFew) {
    manySpans.resize(names.size());
    manyCopied.resize(names.size(), 0);
  }
  std::string_view* spans = names.size() > kFew ? manySpans.data() : fewSpans;
  char* copied = names.size() > kFew ? manyCopied.data() : fewCopied;
  size_t found = 0, size = 4 + 1;
  // The order matters only if first is among the names wanted; otherwise the copy could not
  // contain it anyway.
  const bool ordered = !first.empty() && std::find(names.begin(), names.end(), first) != names.end();
  while (r.p < r.end) {
    const char* start = r.p;
    uint8_t t;
    std::string_view key;
    if (!Head(r, &t, &key)) return false;
    size_t k = 0;
    while (k < names.size() && names[k] != key) ++k;
    if (k == names.size()) {
      // Elements that are left out need not be canonical, since their bytes are not passed on.
      // They just have to be stepped over correctly.
      if (SkipElement(r, t)) return false;
      continue;
    }
    // Gives up on a repeated key, and also when first turns up after another field was copied,
    // because the copy keeps the document's order and could not put it in front.
    if (copied[k] || (ordered && found > 0 && key == first)) return false;
    if (!StepCanonical(r, t)) return false;
    copied[k] = 1;
    // copied is indexed by position in names and spans by order of discovery. As a name is taken
    // at most once, found stays within names.size() and the arrays cannot overflow.
    spans[found++] = std::string_view(start, size_t(r.p - start));
    // Adds the type byte, key and value together. Copying one int32 field named "b" gives 1 + 2 +
    // 4 = 7 bytes, and with the 5 of the frame a document of 12.
    size += size_t(r.p - start);
  }
  if (r.p != r.end) return false;
  out->reserve(size);
  for (size_t i = 0; i < found; ++i) out->append(spans[i]);
  out->push_back('\0');
  SetI32At(*out, 0, int32_t(out->size()));
  return true;
}

bool CanonicalElements(std::string_view bson, int depth, std::vector<StoredElement>* out) {
  out->clear();
  Reader r{nullptr, nullptr};
  // The length must cover bson exactly, so no trailing bytes go unnoticed. depth says how deep
  // this document already sits in an outer one, which lets the nesting limit count from the top.
  if (!Frame(bson, depth, true, &r)) return false;
  while (r.p < r.end) {
    const char* start = r.p;
    uint8_t t;
    std::string_view key;
    if (!Head(r, &t, &key)) return false;
    const char* value = r.p;
    if (!StepCanonical(r, t)) return false;
    // The views point into bson, which must outlive the list: one covers the value alone, the
    // other the type byte, key and value. After a false return the list may hold the elements that
    // passed before the failure.
    out->push_back({t, key, std::string_view(value, size_t(r.p - value)), std::string_view(start, size_t(r.p - start))});
  }
  return r.p == r.end;
}

Error DecodeDocument(std::string_view bson, Value* out) {
  Reader r{bson.data(), bson.data() + bson.size()};
  Error e = ReadDoc(r, out, false);
  if (e) return e;
  // ReadDoc stops at the length the document declares, so this is where extra bytes behind it are
  // noticed.
  if (r.p != r.end) return Bad("trailing bytes after document");
  return Error();
}

namespace {

size_t DocSize(const Fields& fields, bool array);

// The bytes WriteValue appends for `v`, so a document is encoded into one buffer of its final size
// (a large document is not copied again at every growth of the buffer).
size_t ValueSize(const Value& v) {
  switch (v.type) {
    case Type::kDouble: case Type::kDate: case Type::kTimestamp: case Type::kInt64: return 8;
    case Type::kInt32: return 4;
    case Type::kBool: return 1;
    case Type::kString: case Type::kCode: case Type::kSymbol: return 4 + v.s.size() + 1;
    case Type::kDocument: return DocSize(v.Items(), false);
    case Type::kArray: return DocSize(v.Items(), true);
    case Type::kBinary: return 4 + 1 + v.s.size();
    case Type::kObjectId: return 12;
    // Uses strlen rather than size() because WriteValue cuts both parts at their first zero byte.
    // The size() of a text with a zero inside would be too large.
    case Type::kRegex: return std::strlen(v.s.c_str()) + 1 + std::strlen(v.opt.c_str()) + 1;
    case Type::kDBPointer: return 4 + v.s.size() + 1 + 12;
    case Type::kCodeWScope: return 4 + 4 + v.s.size() + 1 + DocSize(v.Items(), false);
    case Type::kDecimal: return 16;
    default: return 0;
  }
}

size_t DocSize(const Fields& fields, bool array) {
  // Starts with the 4-byte length and the closing zero. The skipping of missing values and the
  // numbering must follow WriteDoc step by step.
  size_t n = 4 + 1, index = 0;
  for (const Field& f : fields) {
    if (f.second.type == Type::kMissing) continue;
    n += 1 + (array ? std::to_string(index++).size() : std::strlen(f.first.c_str())) + 1 + ValueSize(f.second);
  }
  return n;
}

}  // namespace

std::string EncodeDocument(const Value& doc) {
  std::string out;
  out.reserve(DocSize(doc.Items(), false));
  WriteDoc(out, doc.Items(), false);
  return out;
}

void EncodeNumbered(const std::vector<Value>& values, const Value& missing, std::string* out) {
  EncodeNumbered(values.data(), values.size(), missing, out);
}

// Writes a document keyed "0", "1" and so on. In contrast to WriteDoc, a missing value is replaced
// by the given one instead of being left out, so the key stays equal to the position in values.
void EncodeNumbered(const Value* values, size_t count, const Value& missing, std::string* out) {
  size_t n = 4 + 1;
  for (size_t k = 0; k < count; ++k) {
    const Value& v = values[k].IsMissing() ? missing : values[k];
    // One byte each for the type and the key's closing zero, around the key's digits. Keys below
    // 10 have one digit, which spares making a string here and in the loop below.
    n += 1 + (k < 10 ? 1 : std::to_string(k).size()) + 1 + ValueSize(v);
  }
  out->clear();
  out->reserve(n);
  PutI32(*out, 0);
  for (size_t k = 0; k < count; ++k) {
    const Value& v = values[k].IsMissing() ? missing : values[k];
    out->push_back(char(uint8_t(v.type)));
    if (k < 10) {
      out->push_back(char('0' + k));
    } else {
      out->append(std::to_string(k));
    }
    out->push_back(0);
    WriteValue(*out, v);
  }
  out->push_back(0);
  SetI32At(*out, 0, int32_t(out->size()));
}

// Places types in order before their values are looked at. Types with the same rank are compared
// by value, which lets an int32 meet a double or a symbol meet a string; the gaps between the
// numbers carry no meaning. AppendKey stores the rank in one byte, so it must stay between -1 and
// 254.
int TypeRank(Type t) {
  switch (t) {
    case Type::kMinKey: return -1;
    case Type::kMissing: case Type::kUndefined: case Type::kNull: return 5;
    case Type::kDouble: case Type::kInt32: case Type::kInt64: case Type::kDecimal: return 10;
    case Type::kString: case Type::kSymbol: return 15;
    case Type::kDocument: return 20;
    case Type::kArray: return 25;
    case Type::kBinary: return 30;
    case Type::kObjectId: return 35;
    case Type::kBool: return 40;
    case Type::kDate: return 45;
    case Type::kTimestamp: return 47;
    case Type::kRegex: return 50;
    case Type::kDBPointer: return 55;
    case Type::kCode: return 60;
    case Type::kCodeWScope: return 65;
    case Type::kMaxKey: return 127;
  }
  return 0;
}

int Compare(const Value& a, const Value& b) {
  int ra = TypeRank(a.type), rb = TypeRank(b.type);
  // Past this point b's type belongs to the same rank as a's, so switching on a.type alone is
  // enough.
  if (ra != rb) return ra < rb ? -1 : 1;
  switch (a.type) {
    case Type::kMinKey: case Type::kMaxKey: case Type::kMissing: case Type::kNull: case Type::kUndefined:
      // Missing, null and undefined are equal to one another, not just each to itself.
      return 0;
    case Type::kDouble: case Type::kInt32: case Type::kInt64: case Type::kDecimal:
      return CompareNumbers(a, b);
    case Type::kString: case Type::kSymbol: case Type::kCode:
      return CompareBytes(a.s, b.s);
    case Type::kDocument:
      return CompareFields(a.Items(), b.Items(), false);
    case Type::kArray:
      return CompareFields(a.Items(), b.Items(), true);
    case Type::kBinary:
      // Binary values go by length first, then subtype, then content, so a short value precedes a
      // longer one whatever bytes it holds.
      if (a.s.size() != b.s.size()) return a.s.size() < b.s.size() ? -1 : 1;
      if (a.opt != b.opt) return CompareBytes(a.opt, b.opt);
      return CompareBytes(a.s, b.s);
    case Type::kObjectId:
      return CompareBytes(a.s, b.s);
    case Type::kBool:
      return a.b == b.b ? 0 : (a.b ? 1 : -1);
    case Type::kDate:
      return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
    case Type::kTimestamp:
      // Compared as unsigned, so a timestamp whose top bit is set sorts last instead of first.
      // AppendKey leaves the sign bit alone for the same reason.
      return uint64_t(a.i) < uint64_t(b.i) ? -1 : (uint64_t(a.i) > uint64_t(b.i) ? 1 : 0);
    case Type::kRegex: {
      int c = CompareBytes(a.s, b.s);
      return c ? c : CompareBytes(a.opt, b.opt);
    }
    case Type::kDBPointer: {
      int c = CompareBytes(a.s, b.s);
      return c ? c : CompareBytes(a.opt, b.opt);
    }
    case Type::kCodeWScope: {
      int c = CompareBytes(a.s, b.s);
      return c ? c : CompareFields(a.Items(), b.Items(), false);
    }
  }
  return 0;
}

namespace {

// The length in front marks where the string ends, even if it holds zero bytes. Without it "a"
// followed by "bc" would give the same key as "ab" followed by "c".
void AppendSized(std::string& k, const std::string& s) {
  uint32_t n = uint32_t(s.size());
  k.append(reinterpret_cast<const char*>(&n), sizeof n);
  k.append(s);
}

// Most significant byte first, so that growing numbers, dates and ids give growing keys: the store keeps
// rows in the order of these keys, and new ones then go to the end.
void AppendFixed(std::string& k, uint64_t x) {
  for (int shift = 56; shift >= 0; shift -= 8) k.push_back(char(uint8_t(x >> shift)));
}

// A signed value with its sign bit flipped: the negative ones then come first.
uint64_t Ordered(int64_t x) { return uint64_t(x) ^ (uint64_t(1) << 63); }

void AppendFieldsKey(std::string& k, const Fields& f, bool names);

// Self-delimiting, so keys of nested values concatenate without ambiguity.
void AppendKey(std::string& k, const Value& v) {
  // Adding 1 brings MinKey's rank of -1 to 0 and MaxKey's to 128, so both fit in an unsigned byte.
  // For types without content this byte is the whole key.
  k.push_back(char(TypeRank(v.type) + 1));
  switch (v.type) {
    case Type::kDouble: case Type::kInt32: case Type::kInt64: case Type::kDecimal: {
      // Equal numbers share one form whatever their type: integral values as int64, NaN as one
      // value, the rest as the double's bits.
      if (v.type == Type::kInt32 || v.type == Type::kInt64) {
        k.push_back('i');
        // The int32 5, the int64 5 and the double 5.0 all become the rank byte 11, the letter i
        // and the bytes 80 00 00 00 00 00 00 05, 10 bytes in all.
        AppendFixed(k, Ordered(v.i));
        return;
      }
      double d = v.d;
      // NaN has many bit patterns, and Compare treats them as equal, so the key leaves the bits
      // out.
      if (std::isnan(d)) {
        k.push_back('n');
      } else if (std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        k.push_back('i');
        // The range test before this keeps the cast defined and sends infinities to the branch
        // below. Negative zero becomes the integer 0 and so shares its key.
        AppendFixed(k, Ordered(int64_t(d)));
      } else {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        k.push_back('d');
        AppendFixed(k, bits);
      }
      return;
    }
    case Type::kMissing: case Type::kNull: case Type::kUndefined: case Type::kMinKey: case Type::kMaxKey:
      return;
    case Type::kString: case Type::kSymbol: case Type::kCode: case Type::kObjectId:
      AppendSized(k, v.s);
      return;
    case Type::kBool:
      k.push_back(v.b ? '1' : '0');
      return;
    case Type::kDate:
      AppendFixed(k, Ordered(v.i));
      return;
    case Type::kTimestamp:
      AppendFixed(k, uint64_t(v.i));
      return;
    case Type::kBinary: case Type::kRegex: case Type::kDBPointer:
      // Both parts carry their own length, so a byte cannot move from one to the other without
      // changing the key.
      AppendSized(k, v.s);
      AppendSized(k, v.opt.str());
      return;
    case Type::kDocument:
      AppendFieldsKey(k, v.Items(), true);
      return;
    case Type::kArray:
      AppendFieldsKey(k, v.Items(), false);
      return;
    case Type::kCodeWScope:
      AppendSized(k, v.s);
      AppendFieldsKey(k, v.Items(), true);
      return;
  }
}

// The count in front shows where the list ends when more key bytes follow. Array elements go
// without names, just as CompareFields ignores names in arrays.
void AppendFieldsKey(std::string& k, const Fields& f, bool names) {
  AppendFixed(k, uint64_t(f.size()));
  for (const Field& e : f) {
    if (names) AppendSized(k, e.first);
    AppendKey(k, e.second);
  }
}

}  // namespace

std::string IndexKey(const Value& v) {
  std::string k;
  AppendKey(k, v);
  return k;
}

const char* TypeName(Type t) {
  switch (t) {
    case Type::kDouble: return "double";
    case Type::kString: return "string";
    case Type::kDocument: return "object";
    case Type::kArray: return "array";
    case Type::kBinary: return "binData";
    case Type::kUndefined: return "undefined";
    case Type::kObjectId: return "objectId";
    case Type::kBool: return "bool";
    case Type::kDate: return "date";
    case Type::kNull: return "null";
    case Type::kRegex: return "regex";
    case Type::kDBPointer: return "dbPointer";
    case Type::kCode: return "javascript";
    case Type::kSymbol: return "symbol";
    case Type::kCodeWScope: return "javascriptWithScope";
    case Type::kInt32: return "int";
    case Type::kTimestamp: return "timestamp";
    case Type::kInt64: return "long";
    case Type::kDecimal: return "decimal";
    case Type::kMinKey: return "minKey";
    case Type::kMaxKey: return "maxKey";
    case Type::kMissing: return "missing";
  }
  return "unknown";
}

std::string TypeNameOf(const Value& v) { return TypeName(v.type); }

std::string ToText(const Value& v) {
  std::string out;
  AppendText(out, v);
  return out;
}

// Zero of any numeric type is false, while NaN is true because it differs from 0. Strings, arrays
// and documents are true even when empty.
bool Truthy(const Value& v) {
  switch (v.type) {
    case Type::kMissing: case Type::kNull: case Type::kUndefined: return false;
    case Type::kBool: return v.b;
    case Type::kInt32: case Type::kInt64: return v.i != 0;
    case Type::kDouble: case Type::kDecimal: return v.d != 0;
    default: return true;
  }
}

}  // namespace docstore
