// Query filters: compilation and matching with MongoDB's path and array semantics.
#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <random>
#include <string_view>
#include <unordered_set>

#include "docstore/engine.h"

namespace docstore {

// Holds one compiled RE2 pattern, shared through pointers to const, so that predicates can be
// copied without compiling it again.
class Regex {
 public:
  explicit Regex(const std::string& p, const RE2::Options& o) : re(p, o) {}
  RE2 re;
};

namespace {

bool IsIndex(const std::string& s) {
  // At most nine digits keeps the number below 10^9, which std::stoul in CollectPath can return.
  // Leading zeros pass, so "007" names element 7.
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Removes white space and #-comments outside character classes (the "x" option).
std::string StripExtended(const std::string& p) {
  std::string out;
  bool in_class = false;
  for (size_t k = 0; k < p.size(); ++k) {
    char c = p[k];
    // An escaped character is copied before the other tests, so an escaped # or space survives and
    // an escaped ] does not close a class.
    if (c == '\\' && k + 1 < p.size()) {
      out.push_back(c);
      out.push_back(p[++k]);
      continue;
    }
    if (in_class) {
      if (c == ']') in_class = false;
      out.push_back(c);
      continue;
    }
    if (c == '[') {
      in_class = true;
      out.push_back(c);
      continue;
    }
    // The inner loop stops at the newline and the outer step drops it: "a b # c", a newline and
    // "d" become "abd".
    if (c == '#') {
      while (k < p.size() && p[k] != '\n') ++k;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
    out.push_back(c);
  }
  return out;
}

}  // namespace

// Gives at least one component, even for an empty name: "a.b" is {"a", "b"}, "" is {""} and "a."
// is {"a", ""}.
Path SplitPath(std::string_view dotted) {
  Path p;
  size_t start = 0;
  while (true) {
    size_t dot = dotted.find('.', start);
    p.emplace_back(dotted.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return p;
}

// Adds to out each value that the path reaches from component k on, as pointers into v or to a
// shared missing value, so they live only as long as the document. A call adds at least one
// pointer; where the path leads nowhere it is to a missing value, which lets $exists and $ne see
// the absence. For path a.b, {a: [{b: 1}, {b: 2}]} gives 1 and 2.
void CollectPath(const Value& v, const Path& path, size_t k, std::vector<const Value*>* out) {
  static const Value missing;
  if (k >= path.size()) {
    out->push_back(&v);
    return;
  }
  if (v.IsDoc()) {
    const Value& child = v.Get(path[k]);
    if (k + 1 == path.size() || child.IsMissing()) {
      out->push_back(&child);
    } else {
      CollectPath(child, path, k + 1, out);
    }
    return;
  }
  if (v.IsArray()) {
    size_t before = out->size();
    const Fields& items = v.Items();
    // A number is read both as an array index and as a field name of the elements: path a.0 on {a:
    // [{"0": 5}, 7]} gives the document {"0": 5} and then 5.
    if (IsIndex(path[k])) {
      size_t idx = size_t(std::stoul(path[k]));
      if (idx < items.size()) {
        if (k + 1 == path.size()) {
          out->push_back(&items[idx].second);
        } else {
          CollectPath(items[idx].second, path, k + 1, out);
        }
      }
    }
    // The same component k is tried again inside each element, because the array itself uses up
    // none of the path. Arrays directly inside this array are entered only through an index.
    for (const Field& e : items)
      if (e.second.IsDoc()) CollectPath(e.second, path, k, out);
    if (out->size() == before) out->push_back(&missing);
    return;
  }
  out->push_back(&missing);
}

std::pair<std::shared_ptr<const Regex>, Error> CompileRegex(const std::string& pattern, const std::string& options) {
  std::string flags;
  bool extended = false;
  RE2::Options o;
  o.set_log_errors(false);
  for (char c : options) {
    switch (c) {
      case 'i': o.set_case_sensitive(false); break;
      case 'm': flags += 'm'; break;
      case 's': o.set_dot_nl(true); break;
      case 'x': extended = true; break;
      // Accepted without any effect on the pattern.
      case 'u': case 'l': break;
      default:
        return {nullptr, Error(kLocation51108, std::string("invalid flag in regex options: ") + c)};
    }
  }
  // White space and comments are stripped before the flag group is put in front. The pattern "a b"
  // with options "xm" becomes "(?m)ab".
  std::string p = extended ? StripExtended(pattern) : pattern;
  if (!flags.empty()) p = "(?" + flags + ")" + p;
  auto re = std::make_shared<Regex>(p, o);
  // RE2 has no backreferences or lookaround, so patterns that use them end here with an error.
  if (!re->re.ok()) return {nullptr, Error(51091, "Regular expression is invalid: " + re->re.error())};
  return {re, Error()};
}

// The match is not anchored: "b" is found in "abc".
bool RegexMatch(const Regex& re, std::string_view text) { return RE2::PartialMatch(text, re.re); }

// Twelve bytes: 4 of seconds since the epoch, most significant first, 5 random ones drawn once per
// process, and 3 of a counter that starts at a random value. Ids from different seconds therefore
// sort by time, within the range of 32 bits.
std::string NewObjectIdBytes() {
  static std::once_flag once;
  static unsigned char process[5];
  static std::atomic<uint32_t> counter;
  std::call_once(once, [] {
    std::random_device rd;
    for (auto& b : process) b = static_cast<unsigned char>(rd());
    counter = rd();
  });
  uint32_t t = uint32_t(std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count());
  // The atomic increment gives concurrent callers different numbers. Only the low 24 bits are
  // used, so after 0xFFFFFF the counter part goes on from 0.
  uint32_t c = counter.fetch_add(1) & 0xFFFFFF;
  std::string b(12, '\0');
  b[0] = char(t >> 24); b[1] = char(t >> 16); b[2] = char(t >> 8); b[3] = char(t);
  for (int k = 0; k < 5; ++k) b[4 + k] = char(process[k]);
  b[9] = char(c >> 16); b[10] = char(c >> 8); b[11] = char(c);
  return b;
}

// ---------------------------------------------------------------------------------------------
// Compiled filter tree.

namespace {

// The ranks are compared as well, so equality does not cross from one type rank to another
// whatever Compare returns.
bool EqOne(const Value& want, const Value& c) {
  return TypeRank(c.type) == TypeRank(want.type) && Compare(c, want) == 0;
}

// The scalar types whose query equality a hash can follow: each is equal only to values of its
// own rank, and equal values hash alike (numbers across int32, int64, double and decimal).
bool Hashable(Type t) {
  switch (t) {
    case Type::kMissing: case Type::kNull: case Type::kUndefined:
    case Type::kDouble: case Type::kInt32: case Type::kInt64: case Type::kDecimal:
    case Type::kString: case Type::kSymbol: case Type::kObjectId: case Type::kBool: case Type::kDate:
    case Type::kTimestamp: case Type::kBinary: case Type::kMinKey: case Type::kMaxKey:
      return true;
    default:
      return false;
  }
}

// Spreads the bits of h and x over the whole result, so that small neighbouring integers do not
// end up with neighbouring hashes.
uint64_t Mix(uint64_t h, uint64_t x) {
  uint64_t z = h ^ (x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Must give equal hashes for whatever ScalarEqual calls equal; otherwise a $in lookup would miss a
// listed value. The reverse is not needed: a binary's opt is left out, and the equality test
// separates such values.
struct ScalarHash {
  size_t operator()(const Value& v) const {
    uint64_t h = uint64_t(TypeRank(v.type) + 1);
    switch (v.type) {
      case Type::kInt32: case Type::kInt64:
        return size_t(Mix(h, uint64_t(v.i)));
      case Type::kDouble: case Type::kDecimal: {
        double d = v.d;
        // A NaN can have many bit patterns, so all of them get one hash.
        if (std::isnan(d)) return size_t(Mix(h, 0x7ff8000000000000ULL));
        // A whole double within the int64 range hashes as that integer, so 5.0 and the int32 5
        // meet, and -0.0 meets 0. The upper bound is exclusive because 2^63 does not fit in an
        // int64.
        if (std::floor(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
          return size_t(Mix(h, uint64_t(int64_t(d))));
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return size_t(Mix(h ^ 0xd, bits));
      }
      case Type::kString: case Type::kSymbol: case Type::kObjectId: case Type::kBinary:
        return size_t(Mix(h, std::hash<std::string_view>{}(v.s)));
      case Type::kBool:
        return size_t(Mix(h, v.b ? 1 : 0));
      case Type::kDate: case Type::kTimestamp:
        return size_t(Mix(h, uint64_t(v.i)));
      default:
        return size_t(Mix(h, 0));
    }
  }
};

struct ScalarEqual {
  bool operator()(const Value& a, const Value& b) const { return EqOne(a, b); }
};

// The hashable values of a $in or $nin list.
using ScalarSet = std::unordered_set<Value, ScalarHash, ScalarEqual>;

enum class PK { kEq, kNe, kGt, kGte, kLt, kLte, kIn, kNin, kExists, kType, kRegex, kElemValue, kElemDoc, kSize, kAll, kNot };

// One compiled condition on a path; kind decides which of the other fields count. Comparisons use
// v, $exists uses flag, $type uses types and any_number, and $size uses size. $all, $not and the
// value form of $elemMatch keep their inner conditions in sub, while the document form keeps a
// whole filter in node.
struct Pred {
  PK kind = PK::kEq;
  Value v;
  std::vector<Value> vals;  // $in/$nin: the listed values a hash cannot follow (documents, arrays, ...)
  std::shared_ptr<const ScalarSet> set;  // $in/$nin: the other listed values, regular expressions aside
  std::vector<std::shared_ptr<const Regex>> res;
  std::vector<Value> re_lits;  // the listed regular expressions as values, parallel to res
  std::shared_ptr<const Regex> re;
  bool flag = false;
  std::vector<int> types;
  bool any_number = false;
  int64_t size = 0;
  std::vector<Pred> sub;
  std::shared_ptr<Matcher::Node> node;
};

}  // namespace

// One node of the filter tree. Groups use kids; a path node uses path and preds, and all its preds
// must hold; a text node uses the word lists, which CompileText has already put in lower case.
struct Matcher::Node {
  enum Kind { kAnd, kOr, kNor, kPath, kText, kTrue } kind = kTrue;
  std::vector<std::unique_ptr<Node>> kids;
  Path path;
  std::string dotted;
  std::vector<Pred> preds;
  // $text
  std::vector<std::string> terms, negated, phrases;
};

namespace {

Error CompileNode(const Value& filter, std::unique_ptr<Matcher::Node>* out, bool* has_text, int depth);

bool NodeMatches(const Matcher::Node& n, const Value& doc, double* score);

bool TestOne(const Pred& p, PK kind, const Value& c);

bool IsNaN(const Value& v) { return (v.type == Type::kDouble || v.type == Type::kDecimal) && std::isnan(v.d); }

bool RankedCompare(const Pred& p, const Value& c, bool (*ok)(int)) {
  // MinKey and MaxKey are compared across all types, while any other operand matches only values
  // of its own rank: {$gt: 5} does not match "a", whatever the sort order of the two.
  if (p.v.type == Type::kMinKey || p.v.type == Type::kMaxKey) return ok(Compare(c, p.v));
  if (TypeRank(c.type) != TypeRank(p.v.type)) return false;
  // NaN is equal to NaN and neither above nor below any other number (sorting still puts it
  // first): only $gte and $lte of NaN against NaN hold.
  if (IsNaN(c) || IsNaN(p.v)) return IsNaN(c) && IsNaN(p.v) && ok(0) && (ok(1) || ok(-1));
  return ok(Compare(c, p.v));
}

// A stored string is searched with the pattern. A stored regular expression matches only when its
// pattern and options equal those of the query, so /x/i finds a stored /x/i but not a stored /x/.
bool RegexOne(const Regex& re, const Value& c, const Value* literal) {
  if (c.type == Type::kString || c.type == Type::kSymbol) return RegexMatch(re, c.s);
  if (c.type == Type::kRegex && literal) return c.s == literal->s && c.opt == literal->opt;
  return false;
}

bool TypeOne(const Pred& p, const Value& c) {
  if (c.IsMissing()) return false;
  if (p.any_number && c.IsNumber()) return true;
  // The enumerator's low byte serves as the type code, so the values of Type must stay equal to
  // the codes that ParseType accepts. MinKey is mapped by hand to -1.
  int code = c.type == Type::kMinKey ? -1 : int(uint8_t(c.type));
  for (int t : p.types)
    if (t == code) return true;
  return false;
}

bool TestPath(const Pred& p, const std::vector<const Value*>& cands);

bool TestOne(const Pred& p, PK kind, const Value& c) {
  switch (kind) {
    case PK::kEq: return EqOne(p.v, c);
    case PK::kGt: return RankedCompare(p, c, [](int x) { return x > 0; });
    case PK::kGte: return RankedCompare(p, c, [](int x) { return x >= 0; });
    case PK::kLt: return RankedCompare(p, c, [](int x) { return x < 0; });
    case PK::kLte: return RankedCompare(p, c, [](int x) { return x <= 0; });
    case PK::kIn:
      // A hashable value can only equal hashable listed values, any other value only the others.
      if (Hashable(c.type)) {
        // set is null when the list had no hashable value, hence the test before the lookup.
        if (p.set && p.set->count(c)) return true;
      } else {
        for (const Value& w : p.vals)
          if (EqOne(w, c)) return true;
      }
      for (size_t k = 0; k < p.res.size(); ++k)
        if (RegexOne(*p.res[k], c, &p.re_lits[k])) return true;
      return false;
    case PK::kRegex: return RegexOne(*p.re, c, &p.v);
    case PK::kType: return TypeOne(p, c);
    default: return false;
  }
}

// Predicates that see an array's elements as well as the array itself.
bool Expanding(PK k) {
  return k == PK::kEq || k == PK::kGt || k == PK::kGte || k == PK::kLt || k == PK::kLte || k == PK::kIn ||
         k == PK::kRegex || k == PK::kType;
}

// Tries each candidate as a whole and then its elements, one level deep: {a: 2} and {a: [1, 2]}
// both match a document with a: [1, 2], but {a: 2} does not match a: [[2]].
bool AnyExpanded(const Pred& p, PK kind, const std::vector<const Value*>& cands) {
  for (const Value* c : cands) {
    if (TestOne(p, kind, *c)) return true;
    if (c->IsArray())
      for (const Field& e : c->Items())
        if (TestOne(p, kind, e.second)) return true;
  }
  return false;
}

bool TestSingle(const Pred& p, const Value& e);

// Each condition is tested on its own over all candidates, so different elements may satisfy
// different conditions. {$gt: 3, $lt: 2} matches [0, 5], through 5 and then 0, whereas $elemMatch
// with the same conditions needs one element that meets both.
bool TestPath(const Pred& p, const std::vector<const Value*>& cands) {
  if (Expanding(p.kind)) return AnyExpanded(p, p.kind, cands);
  switch (p.kind) {
    case PK::kNe:
      // The whole search is negated, not each comparison: $ne 2 fails on [1, 2] because one
      // element equals 2.
      return !AnyExpanded(p, PK::kEq, cands);
    case PK::kNin:
      return !AnyExpanded(p, PK::kIn, cands);
    case PK::kExists: {
      bool any = false;
      for (const Value* c : cands)
        if (!c->IsMissing()) any = true;
      // One candidate that is present is enough, so {$exists: false} needs every candidate to be
      // missing.
      return any == p.flag;
    }
    case PK::kSize:
      for (const Value* c : cands)
        if (c->IsArray() && int64_t(c->Items().size()) == p.size) return true;
      return false;
    case PK::kElemValue:
      for (const Value* c : cands) {
        if (!c->IsArray()) continue;
        for (const Field& e : c->Items())
          if (TestSingle(p, e.second)) return true;
      }
      return false;
    case PK::kElemDoc:
      for (const Value* c : cands) {
        if (!c->IsArray()) continue;
        for (const Field& e : c->Items())
          if (e.second.IsDoc() && NodeMatches(*p.node, e.second, nullptr)) return true;
      }
      return false;
    case PK::kAll:
      // An empty $all list matches nothing, though the loop below would hold for it.
      if (p.sub.empty()) return false;
      for (const Pred& s : p.sub)
        if (!TestPath(s, cands)) return false;
      return true;
    // The inner conditions are joined by and, so their negation holds as soon as one fails: $not
    // {$gt: 1, $lt: 5} matches 7.
    case PK::kNot:
      for (const Pred& s : p.sub)
        if (!TestPath(s, cands)) return true;
      return false;
    default:
      return false;
  }
}

// One condition of a value $elemMatch on one array element, taken as it is: an element that is an
// array is compared as an array and not opened.
bool SingleCondition(const Pred& p, const Value& e) {
  switch (p.kind) {
    case PK::kEq: case PK::kGt: case PK::kGte: case PK::kLt: case PK::kLte: case PK::kIn: case PK::kRegex:
    case PK::kType:
      return TestOne(p, p.kind, e);
    case PK::kNe: return !TestOne(p, PK::kEq, e);
    case PK::kNin: return !TestOne(p, PK::kIn, e);
    // An array element is there by definition, so only {$exists: true} can hold.
    case PK::kExists: return p.flag;
    case PK::kSize: return e.IsArray() && int64_t(e.Items().size()) == p.size;
    case PK::kElemValue:
      if (!e.IsArray()) return false;
      for (const Field& x : e.Items())
        if (TestSingle(p, x.second)) return true;
      return false;
    case PK::kElemDoc:
      if (!e.IsArray()) return false;
      for (const Field& x : e.Items())
        if (x.second.IsDoc() && NodeMatches(*p.node, x.second, nullptr)) return true;
      return false;
    case PK::kAll:
      if (p.sub.empty()) return false;
      for (const Pred& s : p.sub)
        if (!SingleCondition(s, e)) return false;
      return true;
    case PK::kNot:
      for (const Pred& s : p.sub)
        if (!SingleCondition(s, e)) return true;
      return false;
  }
  return false;
}

// True when the element e satisfies every condition of the value $elemMatch p.
bool TestSingle(const Pred& p, const Value& e) {
  for (const Pred& s : p.sub)
    if (!SingleCondition(s, e)) return false;
  return true;
}

// Splits s into lower-case words: "Iced-Tea 9" gives iced, tea and 9. The query and the document
// both go through here, so their words can be compared directly.
void Tokenize(const std::string& s, std::vector<std::string>* words) {
  std::string w;
  for (unsigned char c : s) {
    // Bytes from 0x80 up count as letters, which keeps the multi-byte characters of UTF-8 inside
    // words. c is unsigned because std::isalnum and std::tolower are undefined for negative values
    // other than EOF.
    if (std::isalnum(c) || c >= 0x80) {
      w.push_back(char(std::tolower(c)));
    } else if (!w.empty()) {
      words->push_back(std::move(w));
      w.clear();
    }
  }
  if (!w.empty()) words->push_back(std::move(w));
}

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Gathers the strings at any depth of v, whatever field holds them, as pointers into v.
void StringsOf(const Value& v, std::vector<const std::string*>* out) {
  if (v.IsString()) out->push_back(&v.s);
  for (const Field& f : v.Items()) StringsOf(f.second, out);
}

// Negated words exclude, quoted phrases are all required, and of the terms one is enough. Phrases
// are sought as plain substrings but terms as whole words, so the phrase "red car" alone does not
// match the text "bored cars": the phrase is found, its words are not.
bool TextMatches(const Matcher::Node& n, const Value& doc, double* score) {
  std::vector<const std::string*> strings;
  StringsOf(doc, &strings);
  double total = 0;
  bool any = false;
  for (const std::string* s : strings) {
    std::vector<std::string> words;
    Tokenize(*s, &words);
    std::string low = Lower(*s);
    for (const std::string& neg : n.negated)
      for (const std::string& w : words)
        if (w == neg) return false;
    size_t hits = 0;
    for (const std::string& t : n.terms)
      for (const std::string& w : words)
        if (w == t) ++hits;
    if (hits) {
      any = true;
      // Repeated hits raise the score and longer strings lower it. For the term red, "red red car"
      // has 2 hits in 3 words and adds 2 * (0.5 + 0.5 / 3), about 1.33. A hit implies a word, so
      // the division is not by zero.
      total += double(hits) * (0.5 + 0.5 / double(words.size()));
    }
  }
  for (const std::string& ph : n.phrases) {
    bool found = false;
    for (const std::string* s : strings)
      if (Lower(*s).find(ph) != std::string::npos) found = true;
    if (!found) return false;
    // With no terms at all, which happens when the quotes hold only punctuation, finding the
    // phrase is enough and the score stays 0.
    if (n.terms.empty()) any = true;
  }
  if (!any) return false;
  if (score) *score = total;
  return true;
}

// score may be null and is written only by a text node that matches; callers that descend into
// array elements pass null.
bool NodeMatches(const Matcher::Node& n, const Value& doc, double* score) {
  switch (n.kind) {
    case Matcher::Node::kTrue: return true;
    case Matcher::Node::kAnd:
      for (const auto& k : n.kids)
        if (!NodeMatches(*k, doc, score)) return false;
      return true;
    case Matcher::Node::kOr:
      for (const auto& k : n.kids)
        if (NodeMatches(*k, doc, score)) return true;
      return false;
    case Matcher::Node::kNor:
      for (const auto& k : n.kids)
        if (NodeMatches(*k, doc, score)) return false;
      return true;
    case Matcher::Node::kText:
      return TextMatches(n, doc, score);
    case Matcher::Node::kPath: {
      // Fast path: a walk through sub-documents only yields one candidate.
      const Value* v = &doc;
      size_t k = 0;
      for (; k < n.path.size() && v->IsDoc(); ++k) v = &v->Get(n.path[k]);
      // A missing value ends the walk as well, and stands for the whole path just as CollectPath
      // would report it. An array or a scalar met before the end of the path goes to the general
      // search below.
      if (k == n.path.size() || v->IsMissing()) {
        thread_local std::vector<const Value*> one(1);
        // The vector is shared by the whole thread to save an allocation, and TestPath can come
        // back here through a document $elemMatch. Putting the former pointer back lets the outer
        // call go on with its own value for its remaining predicates.
        const Value* keep = one[0];
        one[0] = v;
        bool ok = true;
        for (const Pred& p : n.preds)
          if (!TestPath(p, one)) {
            ok = false;
            break;
          }
        one[0] = keep;
        return ok;
      }
      std::vector<const Value*> cands;
      CollectPath(doc, n.path, 0, &cands);
      for (const Pred& p : n.preds)
        if (!TestPath(p, cands)) return false;
      return true;
    }
  }
  return false;
}

Error ParseType(const Value& v, Pred* p) {
  auto one = [&](const Value& t) -> Error {
    if (t.IsNumber()) {
      int64_t code = t.AsInt64();
      // The comparison with the double rejects fractions: 2.5 becomes 2, which is not 2.5.
      if (double(code) != t.AsDouble() || !((code >= 1 && code <= 19) || code == -1 || code == 127))
        return Error(kBadValue, "Invalid numerical type code: " + ToText(t));
      p->types.push_back(int(code));
      return Error();
    }
    if (t.IsString()) {
      if (t.s == "number") {
        // "number" stands for every numeric type, so it sets a flag that TypeOne checks with
        // IsNumber instead of listing codes.
        p->any_number = true;
        return Error();
      }
      static const std::pair<const char*, int> names[] = {
          {"double", 1}, {"string", 2}, {"object", 3}, {"array", 4}, {"binData", 5}, {"undefined", 6},
          {"objectId", 7}, {"bool", 8}, {"date", 9}, {"null", 10}, {"regex", 11}, {"dbPointer", 12},
          {"javascript", 13}, {"symbol", 14}, {"javascriptWithScope", 15}, {"int", 16}, {"timestamp", 17},
          {"long", 18}, {"decimal", 19}, {"minKey", -1}, {"maxKey", 127}};
      for (auto& [name, code] : names)
        if (t.s == name) {
          p->types.push_back(code);
          return Error();
        }
      return Error(kBadValue, "Unknown type name alias: " + t.s);
    }
    return Error(kBadValue, "type must be represented as a number or a string");
  };
  if (v.IsArray()) {
    for (const Field& f : v.Items())
      if (Error e = one(f.second)) return e;
    return Error();
  }
  return one(v);
}

// Only the first field name decides. {$gt: 1, b: 2} is taken as operators, and b then fails as
// unknown, while {b: 2, $gt: 1} is a plain document to compare with.
bool IsOperatorDoc(const Value& v) {
  return v.IsDoc() && !v.Items().empty() && !v.Items()[0].first.empty() && v.Items()[0].first[0] == '$';
}

Error CompilePreds(const Value& ops, std::vector<Pred>* preds, int depth);

// Compiles one operator and appends one predicate to preds; on an error, and for $options, nothing
// is appended. all_ops is the document around op, needed because $regex and $options refer to each
// other.
Error CompileOperator(const std::string& op, const Value& arg, const Value& all_ops, std::vector<Pred>* preds, int depth) {
  Pred p;
  if (op == "$eq" || op == "$ne" || op == "$gt" || op == "$gte" || op == "$lt" || op == "$lte") {
    if (arg.type == Type::kRegex && op != "$eq" && op != "$ne") return Error(kBadValue, "Can't have RegEx as arg to predicate over field");
    p.kind = op == "$eq" ? PK::kEq : op == "$ne" ? PK::kNe : op == "$gt" ? PK::kGt : op == "$gte" ? PK::kGte : op == "$lt" ? PK::kLt : PK::kLte;
    // For $eq and $ne a regular expression is kept as a plain value, so {$eq: /x/} looks for a
    // stored regular expression and does not search strings.
    p.v = arg;
  } else if (op == "$in" || op == "$nin") {
    if (!arg.IsArray()) return Error(kBadValue, op + " needs an array");
    p.kind = op == "$in" ? PK::kIn : PK::kNin;
    auto set = std::make_shared<ScalarSet>();
    // The list is split three ways, as TestOne expects: regular expressions into res and re_lits
    // at the same index, hashable values into the set, and the rest into vals for a linear search.
    for (const Field& f : arg.Items()) {
      if (f.second.type == Type::kRegex) {
        auto [re, err] = CompileRegex(f.second.s, f.second.opt);
        if (err) return err;
        p.res.push_back(re);
        p.re_lits.push_back(f.second);
      } else if (IsOperatorDoc(f.second)) {
        return Error(kBadValue, "cannot nest $ under " + op);
      } else if (Hashable(f.second.type)) {
        set->insert(f.second);
      } else {
        p.vals.push_back(f.second);
      }
    }
    if (!set->empty()) p.set = std::move(set);
  } else if (op == "$exists") {
    p.kind = PK::kExists;
    p.flag = Truthy(arg);
  } else if (op == "$type") {
    p.kind = PK::kType;
    if (Error e = ParseType(arg, &p)) return e;
  } else if (op == "$regex") {
    p.kind = PK::kRegex;
    std::string pattern, options;
    if (arg.type == Type::kRegex) {
      pattern = arg.s;
      options = arg.opt.str();
    } else if (arg.IsString()) {
      pattern = arg.s;
    } else {
      return Error(kBadValue, "$regex has to be a string");
    }
    // $options is looked up by name, so it may stand before or after $regex.
    const Value& o = all_ops.Get("$options");
    if (!o.IsMissing()) {
      if (!o.IsString()) return Error(kBadValue, "$options has to be a string");
      if (arg.type == Type::kRegex && !arg.opt.empty()) return Error(kBadValue, "options set in both $regex and $options");
      options = o.s;
    }
    auto [re, err] = CompileRegex(pattern, options);
    if (err) return err;
    p.re = re;
    // The pattern and options are kept as a value too, so that RegexOne can compare them with a
    // stored regular expression.
    p.v.type = Type::kRegex;
    p.v.s = pattern;
    p.v.opt = options;
  } else if (op == "$options") {
    // Only checks that its partner is present; the $regex branch has read the options itself.
    if (all_ops.Get("$regex").IsMissing()) return Error(kBadValue, "$options needs a $regex");
    return Error();
  } else if (op == "$elemMatch") {
    if (!arg.IsDoc()) return Error(kBadValue, "$elemMatch needs an Object");
    // {$gt: 1} puts conditions on the element itself, while {b: 1} is a filter on element
    // documents. The logical operators start with $ too but hold filters, so {$or: [{b: 1}, {c:
    // 2}]} is turned back to the document form.
    bool value_form = IsOperatorDoc(arg);
    if (value_form) {
      const std::string& first = arg.Items()[0].first;
      if (first == "$and" || first == "$or" || first == "$nor" || first == "$text") value_form = false;
    }
    if (value_form) {
      p.kind = PK::kElemValue;
      if (Error e = CompilePreds(arg, &p.sub, depth + 1)) return e;
    } else {
      p.kind = PK::kElemDoc;
      std::unique_ptr<Matcher::Node> n;
      bool text = false;
      if (Error e = CompileNode(arg, &n, &text, depth + 1)) return e;
      if (text) return Error(kBadValue, "$text can only be applied to the top-level document");
      p.node = std::shared_ptr<Matcher::Node>(std::move(n));
    }
  } else if (op == "$size") {
    if (!arg.IsNumber()) return Error(kBadValue, "$size needs a number");
    double d = arg.AsDouble();
    if (d != double(int64_t(d))) return Error(kBadValue, "$size must be a whole number");
    if (d < 0) return Error(kBadValue, "$size may not be negative");
    p.kind = PK::kSize;
    p.size = int64_t(d);
  } else if (op == "$all") {
    if (!arg.IsArray()) return Error(kBadValue, "$all needs an array");
    p.kind = PK::kAll;
    // Each listed item becomes a condition of its own, tested over all candidates, so {$all: [1,
    // 2]} matches [2, 3, 1]: different elements may supply the items.
    for (const Field& f : arg.Items()) {
      const Value& x = f.second;
      if (x.IsDoc() && !x.Items().empty() && x.Items()[0].first == "$elemMatch") {
        if (Error e = CompilePreds(x, &p.sub, depth + 1)) return e;
      } else if (IsOperatorDoc(x)) {
        return Error(kBadValue, "no $ expressions in $all");
      } else if (x.type == Type::kRegex) {
        Pred r;
        r.kind = PK::kRegex;
        auto [re, err] = CompileRegex(x.s, x.opt);
        if (err) return err;
        r.re = re;
        r.v = x;
        p.sub.push_back(std::move(r));
      } else {
        Pred eq;
        eq.kind = PK::kEq;
        eq.v = x;
        p.sub.push_back(std::move(eq));
      }
    }
  } else if (op == "$not") {
    p.kind = PK::kNot;
    if (arg.type == Type::kRegex) {
      Pred r;
      r.kind = PK::kRegex;
      auto [re, err] = CompileRegex(arg.s, arg.opt);
      if (err) return err;
      r.re = re;
      r.v = arg;
      p.sub.push_back(std::move(r));
    } else if (arg.IsDoc()) {
      if (arg.Items().empty()) return Error(kBadValue, "$not cannot be empty");
      if (!IsOperatorDoc(arg)) return Error(kBadValue, "$not needs a regex or a document");
      if (Error e = CompilePreds(arg, &p.sub, depth + 1)) return e;
    } else {
      return Error(kBadValue, "$not needs a regex or a document");
    }
  } else {
    return Error(kBadValue, "unknown operator: " + op);
  }
  preds->push_back(std::move(p));
  return Error();
}

Error CompilePreds(const Value& ops, std::vector<Pred>* preds, int depth) {
  // The depth is counted together with CompileNode, so $not, $all and $elemMatch inside $and share
  // one limit. It bounds the recursion here and, since matching follows the compiled tree, the
  // recursion there.
  if (depth > 100) return Error(kBadValue, "filter nested too deeply");
  for (const Field& f : ops.Items())
    if (Error e = CompileOperator(f.first, f.second, ops, preds, depth)) return e;
  return Error();
}

// Splits the search string into phrases, terms and negated words. coffee -tea "iced latte" gives
// the terms coffee, iced and latte, the negated word tea and the phrase "iced latte".
Error CompileText(const Value& arg, Matcher::Node* n) {
  if (!arg.IsDoc()) return Error(kBadValue, "$text needs an object");
  const Value& search = arg.Get("$search");
  if (!search.IsString()) return Error(kBadValue, "$search needs a String");
  for (const Field& f : arg.Items())
    if (f.first != "$search" && f.first != "$language" && f.first != "$caseSensitive" && f.first != "$diacriticSensitive")
      return Error(kBadValue, "extra fields in $text");
  // An explicit false is accepted, as it asks for what the matching does.
  for (const char* opt : {"$caseSensitive", "$diacriticSensitive"})
    if (Truthy(arg.Get(opt))) return Error(kBadValue, std::string("$text with ") + opt + " true is not supported by this store");
  const std::string& s = search.s;
  for (size_t k = 0; k < s.size();) {
    if (s[k] == '"') {
      size_t e = s.find('"', k + 1);
      // An unclosed quote takes the rest of the string; k then passes the end and the loop stops.
      if (e == std::string::npos) e = s.size();
      std::string ph = Lower(s.substr(k + 1, e - k - 1));
      if (!ph.empty()) n->phrases.push_back(ph);
      std::vector<std::string> words;
      Tokenize(ph, &words);
      for (auto& w : words) n->terms.push_back(w);
      k = e + 1;
      continue;
    }
    size_t e = k;
    while (e < s.size() && s[e] != ' ' && s[e] != '"') ++e;
    std::string tok = s.substr(k, e - k);
    bool neg = !tok.empty() && tok[0] == '-';
    std::vector<std::string> words;
    Tokenize(neg ? tok.substr(1) : tok, &words);
    for (auto& w : words) (neg ? n->negated : n->terms).push_back(w);
    // e equals k only when s[k] is a space; stepping over it is what keeps the loop moving.
    k = e == k ? k + 1 : e;
  }
  n->kind = Matcher::Node::kText;
  return Error();
}

// Turns a filter document into an and of its fields: {a: 1, b: {$gt: 2}} becomes a group of two
// path nodes. A missing filter counts as an empty one. out is set only on success, and has_text is
// shared by the whole recursion through $and, $or and $nor.
Error CompileNode(const Value& filter, std::unique_ptr<Matcher::Node>* out, bool* has_text, int depth) {
  if (depth > 100) return Error(kBadValue, "filter nested too deeply");
  if (!filter.IsDoc() && !filter.IsMissing()) return Error(kBadValue, "filter must be an object");
  auto node = std::make_unique<Matcher::Node>();
  node->kind = Matcher::Node::kAnd;
  for (const Field& f : filter.Items()) {
    const std::string& key = f.first;
    const Value& val = f.second;
    if (!key.empty() && key[0] == '$') {
      if (key == "$and" || key == "$or" || key == "$nor") {
        if (!val.IsArray()) return Error(kBadValue, key + " must be an array");
        if (val.Items().empty()) return Error(kBadValue, "$and/$or/$nor must be a nonempty array");
        auto group = std::make_unique<Matcher::Node>();
        group->kind = key == "$and" ? Matcher::Node::kAnd : key == "$or" ? Matcher::Node::kOr : Matcher::Node::kNor;
        for (const Field& e : val.Items()) {
          if (!e.second.IsDoc()) return Error(kBadValue, "$or/$and/$nor entries need to be full objects");
          std::unique_ptr<Matcher::Node> kid;
          if (Error err = CompileNode(e.second, &kid, has_text, depth + 1)) return err;
          group->kids.push_back(std::move(kid));
        }
        node->kids.push_back(std::move(group));
      } else if (key == "$text") {
        if (depth > 0) return Error(kBadValue, "$text can only be at the top level or in a top-level $and");
        if (*has_text) return Error(kBadValue, "Too many text expressions");
        auto t = std::make_unique<Matcher::Node>();
        if (Error err = CompileText(val, t.get())) return err;
        *has_text = true;
        node->kids.push_back(std::move(t));
      } else if (key == "$comment") {
        continue;
      } else {
        return Error(kBadValue, "unknown top level operator: " + key);
      }
      continue;
    }
    auto pn = std::make_unique<Matcher::Node>();
    pn->kind = Matcher::Node::kPath;
    pn->path = SplitPath(key);
    pn->dotted = key;
    if (IsOperatorDoc(val)) {
      if (Error err = CompilePreds(val, &pn->preds, depth + 1)) return err;
    } else if (val.type == Type::kRegex) {
      Pred r;
      r.kind = PK::kRegex;
      auto [re, err] = CompileRegex(val.s, val.opt);
      if (err) return err;
      r.re = re;
      r.v = val;
      pn->preds.push_back(std::move(r));
    } else {
      // A document without operators is compared whole: {a: {b: 1}} asks for a equal to {b: 1},
      // not for a field b within a.
      Pred eq;
      eq.kind = PK::kEq;
      eq.v = val;
      pn->preds.push_back(std::move(eq));
    }
    node->kids.push_back(std::move(pn));
  }
  // An empty filter, or one with nothing but $comment, matches every document.
  if (node->kids.empty()) node->kind = Matcher::Node::kTrue;
  *out = std::move(node);
  return Error();
}

// Values the _id index can look up: an _id is never an array, and a regular expression matches
// rather than equals.
bool IdLookupable(const Value& v) { return v.type != Type::kRegex && !v.IsArray(); }

// The shortest list of _id values that the top level of filter (or a top-level $and, at any
// depth of $and) pins _id to, through an equality, $eq or $in; false when there is none.
bool FindIdPins(const Value& filter, int depth, std::vector<Value>* best) {
  bool found = false;
  auto offer = [&](std::vector<Value> pins) {
    // Lists are not intersected; the shortest is kept, and the first among equals. {_id: {$in: [1,
    // 2, 3]}, $and: [{_id: 2}]} gives just 2. Documents found through the pins must therefore
    // still be tested against the filter.
    if (!found || pins.size() < best->size()) *best = std::move(pins);
    found = true;
  };
  for (const Field& f : filter.Items()) {
    if (f.first == "$and" && depth < 100) {
      for (const Field& e : f.second.Items()) {
        std::vector<Value> sub;
        if (e.second.IsDoc() && FindIdPins(e.second, depth + 1, &sub)) offer(std::move(sub));
      }
      continue;
    }
    if (f.first != "_id") continue;
    const Value& v = f.second;
    if (!IsOperatorDoc(v)) {
      if (IdLookupable(v)) offer({v});
      continue;
    }
    for (const Field& op : v.Items()) {
      if (op.first == "$eq" && IdLookupable(op.second)) {
        offer({op.second});
      } else if (op.first == "$in" && op.second.IsArray()) {
        std::vector<Value> pins;
        bool ok = true;
        for (const Field& e : op.second.Items()) {
          if (!IdLookupable(e.second)) {
            // One value that cannot be looked up spoils the list, since it might match an _id that
            // the remaining values do not name. An empty $in does count: it pins _id to no value,
            // and the result is true with an empty list.
            ok = false;
            break;
          }
          pins.push_back(e.second);
        }
        if (ok) offer(std::move(pins));
      }
    }
  }
  return found;
}

// Sets v at path from component k on, creating the documents in between: a.b set to 1 in an empty
// document gives {a: {b: 1}}.
void SetDotted(Value* doc, const Path& path, size_t k, const Value& v) {
  if (k + 1 == path.size()) {
    doc->Set(path[k], v);
    return;
  }
  Value child = doc->Get(path[k]);
  if (!child.IsDoc()) {
    child = Value::Doc();
  } else {
    // The change is made in a deep copy that is then set back in the parent, so a document that
    // came from the filter keeps its content.
    child = DeepCopy(child);
  }
  SetDotted(&child, path, k + 1, v);
  doc->Set(path[k], child);
}

// Takes over only what the filter fixes by equality, also inside $and: {a: 5, b: {$eq: 6}, c:
// {$gt: 1}} gives {a: 5, b: 6}. $or and $nor are skipped, as they do not settle on one value.
void SeedFrom(const Value& filter, Value* seed) {
  for (const Field& f : filter.Items()) {
    if (f.first == "$and") {
      for (const Field& e : f.second.Items()) SeedFrom(e.second, seed);
      continue;
    }
    if (!f.first.empty() && f.first[0] == '$') continue;
    const Value* v = &f.second;
    if (IsOperatorDoc(*v)) {
      v = &f.second.Get("$eq");
      if (v->IsMissing()) continue;
    } else if (v->type == Type::kRegex) {
      continue;
    }
    SetDotted(seed, SplitPath(f.first), 0, *v);
  }
}

}  // namespace

// Defaulted here, where Node is complete, because destroying the tree needs its definition.
Matcher::Matcher() = default;
Matcher::~Matcher() = default;

namespace {
// Adds the first component of each path once: a.b and a.c give a. Filters inside $elemMatch are
// not entered, as their paths start at an array element and not at the document.
void CollectTopFields(const Matcher::Node& n, std::vector<std::string>* out) {
  if (n.kind == Matcher::Node::kPath && !n.path.empty() &&
      std::find(out->begin(), out->end(), n.path[0]) == out->end())
    out->push_back(n.path[0]);
  for (const auto& k : n.kids) CollectTopFields(*k, out);
}
}  // namespace

// Compiles the tree first, so an invalid filter returns before anything is derived from it. The
// fields and _id keys that follow are derived from a filter known to compile.
std::pair<std::shared_ptr<const Matcher>, Error> Matcher::Compile(const Value& filter) {
  auto m = std::make_shared<Matcher>();
  if (Error e = CompileNode(filter, &m->root_, &m->has_text_, 0)) return {nullptr, e};
  m->filter_ = filter;
  CollectTopFields(*m->root_, &m->top_fields_);
  const Value& id = filter.Get("_id");
  if (!id.IsMissing()) {
    if (IsOperatorDoc(id)) {
      // Other operators beside $eq would narrow the match further, so the value is taken only when
      // $eq stands alone.
      if (id.Items().size() == 1 && id.Items()[0].first == "$eq" && id.Items()[0].second.type != Type::kRegex)
        m->id_eq_ = id.Items()[0].second;
    } else if (id.type != Type::kRegex && !id.IsArray()) {
      m->id_eq_ = id;
    }
  }
  std::vector<Value> pins;
  if (FindIdPins(filter, 0, &pins)) {
    m->pins_id_ = true;
    std::unordered_set<std::string> seen;
    for (const Value& v : pins) {
      std::string key = IndexKey(v);
      // Values with the same IndexKey are kept once, at their first place in the list, so that no
      // key is listed twice.
      if (seen.insert(key).second) m->id_keys_.push_back(std::move(key));
    }
  }
  return {m, Error()};
}

bool Matcher::Matches(const Value& doc, double* score) const { return NodeMatches(*root_, doc, score); }

Value Matcher::UpsertSeed() const {
  Value seed = Value::Doc();
  SeedFrom(filter_, &seed);
  return seed;
}

// Finds the first element of the array at array_path that by itself meets the filter's conditions
// on that array, or -1. For {"a.b": 1, "a.c": 2} on a: [{b: 1, c: 1}, {b: 1, c: 2}] the answer is
// 1. Only conditions joined by and are used: those under $or or $nor are left aside, as they need
// not hold for the match.
int Matcher::MatchedIndex(const Value& doc, const Path& array_path) const {
  std::vector<const Value*> arrays;
  CollectPath(doc, array_path, 0, &arrays);
  if (arrays.empty() || !arrays[0]->IsArray()) return -1;
  const Fields& items = arrays[0]->Items();
  // The path conditions of the top-level conjunction that reach into the array.
  std::vector<const Node*> relevant;
  std::vector<const Node*> stack{root_.get()};
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->kind == Node::kAnd)
      for (const auto& k : n->kids) stack.push_back(k.get());
    if (n->kind == Node::kPath && n->path.size() >= array_path.size() &&
        std::equal(array_path.begin(), array_path.end(), n->path.begin()))
      relevant.push_back(n);
  }
  if (relevant.empty()) return -1;
  for (size_t i = 0; i < items.size(); ++i) {
    bool all = true;
    for (const Node* n : relevant) {
      // What remains of the path is followed inside the element; an empty rest means the condition
      // was put on the array itself.
      Path rest(n->path.begin() + long(array_path.size()), n->path.end());
      std::vector<const Value*> cands;
      if (rest.empty()) {
        cands.push_back(&items[i].second);
      } else {
        CollectPath(items[i].second, rest, 0, &cands);
      }
      for (const Pred& p : n->preds) {
        bool ok;
        // On the array, $elemMatch asks for some element that fits. Here the element is already
        // chosen, so the inner filter or conditions are applied to it directly. Other conditions
        // go through SingleCondition: {a: {$gt: 2}} on [1, 3] gives 1.
        if (rest.empty() && p.kind == PK::kElemDoc) {
          ok = items[i].second.IsDoc() && NodeMatches(*p.node, items[i].second, nullptr);
        } else if (rest.empty() && p.kind == PK::kElemValue) {
          ok = TestSingle(p, items[i].second);
        } else if (rest.empty()) {
          ok = SingleCondition(p, items[i].second);
        } else {
          ok = TestPath(p, cands);
        }
        if (!ok) {
          all = false;
          break;
        }
      }
      if (!all) break;
    }
    if (all) return int(i);
  }
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Sort.

std::pair<SortOrder, Error> SortOrder::Compile(const Value& def, bool require_keys) {
  SortOrder s;
  if (!def.IsDoc() && !def.IsMissing()) return {s, Error(kBadValue, "sort must be an object")};
  for (const Field& f : def.Items()) {
    Key k;
    k.path = SplitPath(f.first);
    if (f.second.IsDoc()) {
      const Value& meta = f.second.Get("$meta");
      if (!meta.IsString() || meta.s != "textScore")
        return {s, Error(17312, "$meta is the only expression supported by $sort right now")};
      k.text_score = true;
      // Text scores sort from high to low, so the best match comes first.
      k.dir = -1;
    } else if (f.second.IsNumber()) {
      double d = f.second.AsDouble();
      // 1.0 passes like 1, while 0, 2 and NaN are refused.
      if (d != 1 && d != -1) return {s, Error(15975, "$sort key ordering must be 1 (for ascending) or -1 (for descending)")};
      k.dir = int(d);
    } else {
      return {s, Error(15974, "Illegal key in $sort definition: " + f.first + ": " + ToText(f.second))};
    }
    s.keys_.push_back(std::move(k));
  }
  if (require_keys && s.keys_.empty()) return {s, Error(15976, "$sort stage must have at least one sort key")};
  return {s, Error()};
}

// Orders undefined just after MinKey and before every other value. KeyAt uses undefined as the key
// of an empty array, so this is also where empty arrays sort. The ordered forms of index keys
// follow the same rule with a tag of their own, so the two must change together.
int SortOrder::CompareKeys(const Value& a, const Value& b) {
  bool au = a.type == Type::kUndefined, bu = b.type == Type::kUndefined;
  if (au || bu) {
    if (au && bu) return 0;
    const Value& other = au ? b : a;
    int undefined_side = other.type == Type::kMinKey ? 1 : -1;
    return au ? undefined_side : -undefined_side;
  }
  return Compare(a, b);
}

Value SortOrder::KeyOf(const Value& doc, double score, size_t k) const {
  // The score is not part of the document, so this key is answered before KeyAt, which looks only
  // at paths.
  if (keys_[k].text_score) return Value::Double(score);
  std::vector<const Value*> cands;
  return *KeyAt(doc, k, &cands);
}

// Picks the value a document sorts by under key k: the smallest for an ascending key, the largest
// for a descending one, so [3, 1, 2] sorts as 1 or as 3. The pointer leads into doc or to a static
// value, so doc must outlive it. cands is scratch space, cleared here, that a caller can pass
// again to save allocations.
const Value* SortOrder::KeyAt(const Value& doc, size_t k, std::vector<const Value*>* cands) const {
  const Key& key = keys_[k];
  cands->clear();
  CollectPath(doc, key.path, 0, cands);
  const Value* best = nullptr;
  static const Value undefined = [] { Value v; v.type = Type::kUndefined; return v; }();
  static const Value null = Value::Null();
  auto consider = [&](const Value* v) {
    if (!best) {
      best = v;
      return;
    }
    int c = CompareKeys(*v, *best);
    // Strict comparisons keep the first of equal values.
    if ((key.dir > 0 && c < 0) || (key.dir < 0 && c > 0)) best = v;
  };
  for (const Value* c : *cands) {
    if (c->IsArray()) {
      if (c->Items().empty()) consider(&undefined);
      // Arrays are opened one level; an element that is itself an array is considered as a whole.
      for (const Field& e : c->Items()) consider(&e.second);
    } else {
      consider(c);
    }
  }
  return best ? best : &null;
}

}  // namespace docstore
