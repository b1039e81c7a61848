// Aggregation expressions: field paths, variables, literals and the expression operators.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "docstore/engine.h"

namespace docstore {

namespace {

// Turns a definition value into a tree of nodes once, then computes that tree against any number
// of root documents. Compile runs CompileExpr, which recurses over the definition and settles
// names, operand counts and operand positions. The evaluators rely on those checks when they index
// operands. Eval enters at EvalNode, which hands operators to EvalOp; EvalTruth and ArgRef are
// shortcuts for conditions that avoid building intermediate values. A default-constructed Value
// stands for "missing" throughout, and errors are returned up the recursion rather than thrown.
enum class EK { kLiteral, kPath, kRoot, kRemove, kObject, kArray, kOp };

// Howard Hinnant's civil-from-days.
void CivilFromDays(int64_t z, int64_t* y, int* m, int* d) {
  // Moves day 0 from 1970-01-01 to 0000-03-01. With years starting in March the leap day is the
  // last day of the year, so month lengths need no leap test.
  z += 719468;
  // An era is 400 years, or 146097 days. Subtracting 146096 first makes the division round down
  // for negative days, which keeps doe in 0..146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // Takes out the leap days seen so far so that dividing by 365 gives the year of the era. For
  // 1970-01-01, doe is 135080 and yoe is 369, giving the March-based year 1969.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // mp counts months from March as 0. In the 1970-01-01 example doy is 306 and mp is 10, so the
  // month is 1, the day is 1, and the year goes up by one because January and February belong to
  // the next calendar year.
  const unsigned mp = (5 * doy + 2) / 153;
  *d = int(doy - (153 * mp + 2) / 5 + 1);
  *m = int(mp < 10 ? mp + 3 : mp - 9);
  *y = yy + (*m <= 2);
}

// Calendar fields of one instant as ToCivil fills them: month, day and yday start at 1, while wday
// starts at 0 for Sunday. Callers add 1 to wday where they need a 1-based weekday.
struct Civil {
  int64_t year;
  int month, day, hour, minute, second, millis, wday, yday;
};

Civil ToCivil(int64_t ms) {
  // Rounds down for times before 1970, so that rem is never negative. For ms = -1, days is -1 and
  // rem is 86399999, which reads as 23:59:59.999 of the previous day.
  int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  int64_t rem = ms - days * 86400000;
  Civil c{};
  CivilFromDays(days, &c.year, &c.month, &c.day);
  c.hour = int(rem / 3600000);
  c.minute = int(rem / 60000 % 60);
  c.second = int(rem / 1000 % 60);
  c.millis = int(rem % 1000);
  // In C++ days % 7 can be as low as -6, and adding 11 makes it positive before the second
  // remainder. Day 0 gives 4 (Thursday) and day -1 gives 3 (Wednesday).
  c.wday = int(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday; 0 = Sunday
  int64_t y0;
  int m0, d0;
  // Day of the year: days since January 1 of the same year.
  int64_t jan1 = days;
  CivilFromDays(days, &y0, &m0, &d0);
  static const int cum[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  bool leap = (y0 % 4 == 0 && y0 % 100 != 0) || y0 % 400 == 0;
  // cum holds the days before each month in a common year, so a leap year adds one from March on.
  // 1 March 2024 gives 59 + 1 + 1 = 61.
  c.yday = cum[m0 - 1] + d0 + (leap && m0 > 2 ? 1 : 0);
  (void)jan1;
  return c;
}

Value NullV() { return Value::Null(); }

// Comparison of the expression language: missing sorts below null.
int ExprCompare(const Value& a, const Value& b) {
  // Undefined is treated as missing here. Missing against an explicit null gives -1, so an $eq
  // test of an absent field with null is false. Only MinKey sorts below missing.
  bool am = a.IsMissing() || a.type == Type::kUndefined, bm = b.IsMissing() || b.type == Type::kUndefined;
  if (am || bm) {
    if (am && bm) return 0;
    if (am) return b.type == Type::kMinKey ? 1 : -1;
    return a.type == Type::kMinKey ? -1 : 1;
  }
  return Compare(a, b);
}

// Resolves the path from component k on. An array does not use up a component: the same k is
// applied to each document in it, and elements without the field are left out. Path a.b over {a:
// [{b: 1}, 5, {c: 2}, {b: 3}]} gives [1, 3]. If no element matches, the result is an empty array,
// not missing.
Value AggPath(const Value& v, const Path& p, size_t k) {
  if (k == p.size()) return v;
  if (v.IsDoc()) {
    const Value& c = v.Get(p[k]);
    if (c.IsMissing()) return Value();
    return AggPath(c, p, k + 1);
  }
  if (v.IsArray()) {
    // The path goes on into the document elements only: scalars and arrays nested in the array
    // have no fields.
    Value out = Value::Array();
    for (const Field& e : v.Items()) {
      if (!e.second.IsDoc()) continue;
      Value r = AggPath(e.second, p, k);
      if (!r.IsMissing()) out.kids->emplace_back(std::string(), std::move(r));
    }
    return out;
  }
  return Value();
}

}  // namespace

// The operators evaluated most (every row of a group's or a projection's class conditions), known by a
// code given at compile time rather than by their names.
enum class FastOp : uint8_t { kNone, kAnd, kOr, kCond, kEq, kNe, kGt, kGte, kLt, kLte };

// Compares strings one by one, which is affordable because CompileExpr calls it once per operator
// node and evaluation then reads only the stored code.
static FastOp FastOpOf(const std::string& op) {
  static const std::pair<const char*, FastOp> known[] = {{"$and", FastOp::kAnd}, {"$or", FastOp::kOr},   {"$cond", FastOp::kCond},
                                                         {"$eq", FastOp::kEq},   {"$ne", FastOp::kNe},   {"$gt", FastOp::kGt},
                                                         {"$gte", FastOp::kGte}, {"$lt", FastOp::kLt},   {"$lte", FastOp::kLte}};
  for (const auto& [name, code] : known)
    if (op == name) return code;
  return FastOp::kNone;
}

// One node of the compiled tree; kind decides which of the other members are in use. An empty path
// means the whole root document. For operators with named arguments, args follows the order of
// names, and an optional argument that was not given stays a null pointer.
struct Expression::Node {
  EK kind = EK::kLiteral;
  FastOp fast = FastOp::kNone;  // for kOp
  Value literal;
  Path path;
  std::string op;
  std::vector<std::pair<std::string, std::unique_ptr<Node>>> fields;  // object
  std::vector<std::unique_ptr<Node>> args;                            // array elements or operator arguments
  std::vector<std::string> names;                                     // named arguments of $cond/$dateToString/...
};

namespace {

using Node = Expression::Node;

Error CompileExpr(const Value& def, std::unique_ptr<Node>* out, int depth);

// Anything but an array counts as a single operand, so {$not: "$a"} and {$not: ["$a"]} compile
// alike. It follows that a literal array operand needs a second pair of brackets: {$size: [1, 2]}
// is read as two operands and fails the arity check, while {$size: [[1, 2]]} passes.
Error CompileArgs(const std::string& op, const Value& arg, Node* n, int depth) {
  if (arg.IsArray()) {
    for (const Field& f : arg.Items()) {
      std::unique_ptr<Node> a;
      if (Error e = CompileExpr(f.second, &a, depth + 1)) return e;
      n->args.push_back(std::move(a));
    }
  } else {
    std::unique_ptr<Node> a;
    if (Error e = CompileExpr(arg, &a, depth + 1)) return e;
    n->args.push_back(std::move(a));
  }
  (void)op;
  return Error();
}

// Run after CompileArgs, so that EvalOp and Arith can read their fixed operands by index without
// checking the size again.
Error Arity(const std::string& op, const Node& n, size_t lo, size_t hi) {
  if (n.args.size() < lo || n.args.size() > hi) {
    std::string want = lo == hi ? "exactly " + std::to_string(lo) : "between " + std::to_string(lo) + " and " + std::to_string(hi);
    return Error(16020, "Expression " + op + " takes " + want + " arguments. " + std::to_string(n.args.size()) + " were passed in.");
  }
  return Error();
}

// Named-argument operators: the names in order, and which are required.
Error CompileNamed(const std::string& op, const Value& arg, Node* n, const std::vector<std::string>& names,
                   const std::vector<std::string>& required, int depth) {
  if (!arg.IsDoc()) return Error(kFailedToParse, op + " only supports an object as its argument");
  // Every name gets a slot up front, so an argument lands at its position in names whatever its
  // order in the definition. For $cond, {else: 3, if: 1, then: 2} ends up as if, then, else, the
  // same layout as the array form.
  n->args.resize(names.size());
  n->names = names;
  for (const Field& f : arg.Items()) {
    auto it = std::find(names.begin(), names.end(), f.first);
    if (it == names.end()) return Error(kFailedToParse, "Unrecognized parameter to " + op + ": " + f.first);
    std::unique_ptr<Node> a;
    if (Error e = CompileExpr(f.second, &a, depth + 1)) return e;
    n->args[size_t(it - names.begin())] = std::move(a);
  }
  for (const std::string& r : required) {
    auto it = std::find(names.begin(), names.end(), r);
    // The index is taken from names without an end check, so every entry of required must also be
    // in names.
    if (!n->args[size_t(it - names.begin())]) return Error(kFailedToParse, "Missing '" + r + "' parameter to " + op);
  }
  return Error();
}

// Gates the operators that take plain positional operands. A name added here also needs a branch
// in EvalOp, or it compiles and then fails on evaluation as unrecognized; if it has a fixed
// operand count, it needs an entry in the arity choices of CompileExpr as well.
bool KnownOp(const std::string& op) {
  static const char* ops[] = {"$eq", "$ne", "$gt", "$gte", "$lt", "$lte", "$cmp", "$and", "$or", "$not", "$in", "$size",
                              "$concat", "$toLower", "$toUpper", "$substr", "$substrBytes", "$add", "$subtract",
                              "$multiply", "$divide", "$mod", "$year", "$month", "$dayOfMonth", "$hour", "$minute",
                              "$second", "$millisecond", "$dayOfWeek", "$dayOfYear", "$dateToString", "$type",
                              "$arrayElemAt", "$ifNull", "$cond", "$sum", "$avg", "$min", "$max", "$abs",
                              "$toString", "$strLenBytes"};
  for (const char* o : ops)
    if (op == o) return true;
  return false;
}

Error CompileExpr(const Value& def, std::unique_ptr<Node>* out, int depth) {
  // Compile starts at depth 0 and each nested operand adds one. The limit bounds the recursion
  // here and also that of the evaluators, which walk the same tree.
  if (depth > 150) return Error(kBadValue, "expression nested too deeply");
  auto n = std::make_unique<Node>();
  if (def.IsString() && !def.s.empty() && def.s[0] == '$') {
    if (def.s.size() > 1 && def.s[1] == '$') {
      std::string rest = def.s.substr(2);
      Path p = SplitPath(rest);
      // ROOT and CURRENT both mean the document being evaluated. The variable name is dropped from
      // the path, so "$$ROOT.a" becomes the path a, and a bare "$$ROOT" leaves an empty path that
      // yields the whole document.
      if (p[0] == "ROOT" || p[0] == "CURRENT") {
        n->kind = EK::kPath;
        n->path.assign(p.begin() + 1, p.end());
      } else if (p[0] == "REMOVE" && p.size() == 1) {
        n->kind = EK::kRemove;
      } else {
        return Error(17276, "Use of undefined variable: " + p[0]);
      }
    } else {
      if (def.s.size() == 1) return Error(16872, "'$' by itself is not a valid FieldPath");
      n->kind = EK::kPath;
      n->path = SplitPath(def.s.substr(1));
      for (const std::string& c : n->path)
        if (c.empty()) return Error(15998, "FieldPath field names may not be empty strings.");
    }
  } else if (def.IsArray()) {
    n->kind = EK::kArray;
    if (Error e = CompileArgs("", def, n.get(), depth)) return e;
  } else if (def.IsDoc()) {
    const Fields& f = def.Items();
    // The first field name decides: a leading '$' makes the document an operator call, which must
    // then be its only field. An empty document is an object expression and evaluates to an empty
    // document.
    if (!f.empty() && !f[0].first.empty() && f[0].first[0] == '$') {
      if (f.size() != 1)
        return Error(kLocation15983, "an expression definition must contain exactly one field, the name of the expression. Found " +
                                         std::to_string(f.size()) + " fields in " + ToText(def));
      const std::string& op = f[0].first;
      const Value& arg = f[0].second;
      n->kind = EK::kOp;
      n->op = op;
      n->fast = FastOpOf(op);
      if (op == "$literal") {
        // The argument is stored without being compiled, so {$literal: "$a"} yields the text "$a"
        // instead of reading field a. The kind set just above has to be replaced, since this node
        // has no operands.
        n->kind = EK::kLiteral;
        n->literal = arg;
      } else if (op == "$cond") {
        if (arg.IsDoc()) {
          if (Error e = CompileNamed(op, arg, n.get(), {"if", "then", "else"}, {"if", "then", "else"}, depth)) return e;
        } else {
          if (Error e = CompileArgs(op, arg, n.get(), depth)) return e;
          if (Error e = Arity(op, *n, 3, 3)) return e;
        }
      } else if (op == "$dateToString") {
        if (Error e = CompileNamed(op, arg, n.get(), {"date", "format", "timezone", "onNull"}, {"date"}, depth)) return e;
      } else if (op == "$year" || op == "$month" || op == "$dayOfMonth" || op == "$hour" || op == "$minute" ||
                 op == "$second" || op == "$millisecond" || op == "$dayOfWeek" || op == "$dayOfYear") {
        // Only a document whose first field is "date" is the named form. Other documents are
        // expressions in their own right, such as {$year: {$add: ["$d", 1000]}}.
        if (arg.IsDoc() && !arg.Items().empty() && arg.Items()[0].first == "date") {
          if (Error e = CompileNamed(op, arg, n.get(), {"date", "timezone"}, {"date"}, depth)) return e;
        } else {
          if (Error e = CompileArgs(op, arg, n.get(), depth)) return e;
          if (Error e = Arity(op, *n, 1, 1)) return e;
          // Adds an empty timezone slot so that both forms have the same layout. EvalArgs leaves
          // that slot missing, and ParseTimezone reads missing as UTC.
          n->args.resize(2);
        }
      } else if (KnownOp(op)) {
        if (Error e = CompileArgs(op, arg, n.get(), depth)) return e;
        // The default range in effect means any number of operands, including none. It stays in
        // force for $and, $or, $concat, $add, $multiply, $sum, $avg, $min and $max, whose
        // evaluation loops over the operands.
        size_t lo = 0, hi = 1000000;
        if (op == "$eq" || op == "$ne" || op == "$gt" || op == "$gte" || op == "$lt" || op == "$lte" || op == "$cmp" ||
            op == "$in" || op == "$subtract" || op == "$divide" || op == "$mod" || op == "$arrayElemAt")
          lo = hi = 2;
        else if (op == "$not" || op == "$size" || op == "$toLower" || op == "$toUpper" || op == "$type" || op == "$abs" ||
                 op == "$toString" || op == "$strLenBytes")
          lo = hi = 1;
        else if (op == "$substr" || op == "$substrBytes")
          lo = hi = 3;
        else if (op == "$ifNull")
          lo = 2;
        if (Error e = Arity(op, *n, lo, hi)) return e;
      } else {
        return Error(kInvalidPipelineOperator, "Unrecognized expression '" + op + "'");
      }
    } else {
      n->kind = EK::kObject;
      for (const Field& x : f) {
        if (x.first.find('.') != std::string::npos)
          return Error(16412, "FieldPath field names may not contain '.'. Consider using $getField or $setField.");
        std::unique_ptr<Node> a;
        if (Error e = CompileExpr(x.second, &a, depth + 1)) return e;
        n->fields.emplace_back(x.first, std::move(a));
      }
    }
  } else {
    // Numbers, booleans, null, and strings that do not start with '$' stand for themselves.
    n->kind = EK::kLiteral;
    n->literal = def;
  }
  *out = std::move(n);
  return Error();
}

Error EvalNode(const Node& n, const Value& root, Value* out);

Error EvalArgs(const Node& n, const Value& root, std::vector<Value>* vals) {
  // Sized before the loop, so the pointers handed to EvalNode stay valid. A slot whose argument
  // was not given keeps its default value, which reads as missing.
  vals->resize(n.args.size());
  for (size_t k = 0; k < n.args.size(); ++k) {
    if (!n.args[k]) continue;
    if (Error e = EvalNode(*n.args[k], root, &(*vals)[k])) return e;
  }
  return Error();
}

// Numeric result kinds: 0 int32, 1 int64, 2 double.
int NumKind(const Value& v) {
  if (v.type == Type::kInt32) return 0;
  if (v.type == Type::kInt64) return 1;
  return 2;
}

// x is the floating result and exact the integer one; exact_ok tells whether the integer
// arithmetic stayed in range. Int32 operands widen as needed: 2147483647 + 1 gives the Int64
// 2147483648. An Int64 overflow falls back to the double. An Int64 operand keeps the result Int64
// even when it is small.
Value MakeNum(int kind, long double x, int64_t exact, bool exact_ok) {
  if (kind == 2 || !exact_ok) return Value::Double(double(x));
  if (kind == 0 && exact >= INT32_MIN && exact <= INT32_MAX) return Value::Int32(int32_t(exact));
  return Value::Int64(exact);
}

// Operands are expected to be evaluated already, and for the two-operand operators their count to
// be checked. $add and $multiply take any number; with none they give the Int32 values 0 and 1.
Error Arith(const std::string& op, const std::vector<Value>& a, Value* out) {
  if (op == "$add") {
    int kind = 0;
    bool has_date = false;
    int64_t isum = 0;
    long double dsum = 0;
    bool exact_ok = true;
    // The integer and floating sums run side by side, since the kind of the result is known only
    // after the last operand. Operands are checked from left to right, so a null ends the sum
    // before a later operand of a wrong type is looked at.
    for (const Value& v : a) {
      if (v.IsNullish()) {
        *out = NullV();
        return Error();
      }
      if (v.type == Type::kDate) {
        if (has_date) return Error(16612, "only one date allowed in an $add expression");
        has_date = true;
        // A date counts as an Int64 of milliseconds. A double operand still raises the kind to 2,
        // and the sum is then rounded: a date of 1000 ms plus 1.5 gives 1002 ms.
        kind = std::max(kind, 1);
        if (__builtin_add_overflow(isum, v.i, &isum)) exact_ok = false;
        dsum += v.i;
        continue;
      }
      if (!v.IsNumber()) return Error(16554, "$add only supports numeric or date types, not " + TypeNameOf(v));
      kind = std::max(kind, NumKind(v));
      if (NumKind(v) < 2) {
        if (__builtin_add_overflow(isum, v.i, &isum)) exact_ok = false;
      }
      dsum += (long double)v.AsDouble();
    }
    if (has_date) {
      *out = Value::Date(kind == 2 || !exact_ok ? int64_t(std::llround(double(dsum))) : isum);
      return Error();
    }
    *out = MakeNum(kind, dsum, isum, exact_ok);
    return Error();
  }
  if (op == "$multiply") {
    int kind = 0;
    int64_t iprod = 1;
    long double dprod = 1;
    bool exact_ok = true;
    for (const Value& v : a) {
      if (v.IsNullish()) {
        *out = NullV();
        return Error();
      }
      if (!v.IsNumber()) return Error(16555, "$multiply only supports numeric types, not " + TypeNameOf(v));
      kind = std::max(kind, NumKind(v));
      // After an overflow iprod is no longer meaningful, but exact_ok stays false and MakeNum then
      // uses dprod.
      if (NumKind(v) < 2 && __builtin_mul_overflow(iprod, v.i, &iprod)) exact_ok = false;
      dprod *= (long double)v.AsDouble();
    }
    *out = MakeNum(kind, dprod, iprod, exact_ok);
    return Error();
  }
  const Value& x = a[0];
  const Value& y = a[1];
  // Null is tested before types and before zero divisors, so {$divide: [null, 0]} is null and not
  // an error.
  if (x.IsNullish() || y.IsNullish()) {
    *out = NullV();
    return Error();
  }
  if (op == "$subtract") {
    // The difference of two dates is a plain count of milliseconds, while a date minus a number is
    // again a date.
    if (x.type == Type::kDate && y.type == Type::kDate) {
      *out = Value::Int64(x.i - y.i);
      return Error();
    }
    if (x.type == Type::kDate && y.IsNumber()) {
      *out = Value::Date(x.i - (y.type == Type::kDouble ? int64_t(std::llround(y.d)) : y.AsInt64()));
      return Error();
    }
    if (!x.IsNumber() || !y.IsNumber())
      return Error(16556, "cant $subtract a " + TypeNameOf(y) + " from a " + TypeNameOf(x));
    int kind = std::max(NumKind(x), NumKind(y));
    int64_t r = 0;
    // Testing the kind first keeps the integer members of double operands from being read.
    bool ok = kind < 2 && !__builtin_sub_overflow(x.i, y.i, &r);
    *out = MakeNum(kind, (long double)x.AsDouble() - y.AsDouble(), r, ok);
    return Error();
  }
  if (op == "$divide") {
    if (!x.IsNumber() || !y.IsNumber())
      return Error(16609, "$divide only supports numeric types, not " + TypeNameOf(x) + " and " + TypeNameOf(y));
    // Tested as a double, which covers integer zero as well as 0.0 and -0.0. The quotient is a
    // double even for integers: 4 / 2 gives 2.0.
    if (y.AsDouble() == 0) return Error(kLocation16608, "can't $divide by zero");
    *out = Value::Double(x.AsDouble() / y.AsDouble());
    return Error();
  }
  if (op == "$mod") {
    if (!x.IsNumber() || !y.IsNumber())
      return Error(16611, "$mod only supports numeric types, not " + TypeNameOf(x) + " and " + TypeNameOf(y));
    if (y.AsDouble() == 0) return Error(16610, "can't $mod by zero");
    int kind = std::max(NumKind(x), NumKind(y));
    // A divisor of -1 is answered with 0 directly, because INT64_MIN % -1 overflows. In both
    // branches the result takes the sign of the dividend: -7 mod 3 is -1.
    if (kind < 2) {
      *out = MakeNum(kind, 0, y.i == -1 ? 0 : x.i % y.i, true);
    } else {
      *out = Value::Double(std::fmod(x.AsDouble(), y.AsDouble()));
    }
    return Error();
  }
  return Error(kInternalError, "unknown arithmetic operator " + op);
}

// Gives the offset to add to a UTC time to get local time. "+05:30" gives 330 minutes, or 19800000
// ms, and "-03" gives -10800000 ms. Beyond the listed UTC names only numeric offsets are
// understood; regional zone names end in the error.
Error ParseTimezone(const Value& tz, int64_t* offset_ms) {
  *offset_ms = 0;
  if (tz.IsMissing()) return Error();
  if (!tz.IsString()) return Error(40517, "timezone must evaluate to a string, found " + TypeNameOf(tz));
  const std::string& s = tz.s;
  if (s == "UTC" || s == "GMT" || s == "Etc/UTC" || s == "Etc/GMT" || s == "Z") return Error();
  if ((s[0] == '+' || s[0] == '-') && s.size() >= 3) {
    std::string digits;
    for (size_t k = 1; k < s.size(); ++k)
      if (s[k] != ':') digits += s[k];
    // Checking for two or four decimal digits first means std::stoi cannot throw below. "+05:3"
    // leaves three digits and is refused.
    bool ok = (digits.size() == 2 || digits.size() == 4) &&
              std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (ok) {
      int h = std::stoi(digits.substr(0, 2)), m = digits.size() == 4 ? std::stoi(digits.substr(2)) : 0;
      *offset_ms = (int64_t(h) * 60 + m) * 60000 * (s[0] == '-' ? -1 : 1);
      return Error();
    }
  }
  return Error(40485, "unrecognized time zone identifier: \"" + s + "\"");
}

Error DateMillis(const std::string& op, const Value& v, int64_t* ms) {
  if (v.type == Type::kDate) {
    *ms = v.i;
    return Error();
  }
  if (v.type == Type::kObjectId && v.s.size() == 12) {
    // The first four bytes of an ObjectId are its creation time in seconds, most significant byte
    // first. The uint8_t casts stop bytes above 127 from being sign-extended into the higher bits.
    uint32_t t = uint32_t(uint8_t(v.s[0])) << 24 | uint32_t(uint8_t(v.s[1])) << 16 | uint32_t(uint8_t(v.s[2])) << 8 |
                 uint32_t(uint8_t(v.s[3]));
    *ms = int64_t(t) * 1000;
    return Error();
  }
  // A timestamp keeps its seconds in the upper 32 bits; the lower half is dropped. Shifting as
  // unsigned avoids a negative result when the top bit is set.
  if (v.type == Type::kTimestamp) {
    *ms = int64_t(uint64_t(v.i) >> 32) * 1000;
    return Error();
  }
  (void)op;
  return Error(16006, "can't convert from BSON type " + TypeNameOf(v) + " to Date");
}

// The width counts digits and not the sign, so Pad(-5, 4) gives "-0005". Longer numbers are kept
// whole.
std::string Pad(int64_t v, int w) {
  std::string s = std::to_string(v < 0 ? -v : v);
  while (int(s.size()) < w) s = "0" + s;
  return v < 0 ? "-" + s : s;
}

// Appends to *out without clearing it, and may have written part of the text when it returns an
// error. $dateToString therefore formats into a local string.
Error FormatDate(const std::string& fmt, int64_t ms, std::string* out) {
  Civil c = ToCivil(ms);
  for (size_t k = 0; k < fmt.size(); ++k) {
    if (fmt[k] != '%') {
      out->push_back(fmt[k]);
      continue;
    }
    if (k + 1 >= fmt.size()) return Error(18535, "Unmatched '%' at end of format string");
    char t = fmt[++k];
    switch (t) {
      case 'Y': *out += Pad(c.year, 4); break;
      case 'm': *out += Pad(c.month, 2); break;
      case 'd': *out += Pad(c.day, 2); break;
      case 'H': *out += Pad(c.hour, 2); break;
      case 'M': *out += Pad(c.minute, 2); break;
      case 'S': *out += Pad(c.second, 2); break;
      case 'L': *out += Pad(c.millis, 3); break;
      case 'j': *out += Pad(c.yday, 3); break;
      // The two weekday formats differ: %w runs from 1 for Sunday to 7 for Saturday, %u from 1 for
      // Monday to 7 for Sunday. A Wednesday prints as 4 and 3.
      case 'w': *out += std::to_string(c.wday + 1); break;
      case 'u': *out += std::to_string(c.wday == 0 ? 7 : c.wday); break;
      case '%': *out += '%'; break;
      default: return Error(18536, std::string("Invalid format character '%") + t + "' in format string");
    }
  }
  return Error();
}

std::string ToStringValue(const Value& v) {
  switch (v.type) {
    case Type::kString: return v.s;
    case Type::kInt32: case Type::kInt64: return std::to_string(v.i);
    case Type::kDouble: case Type::kDecimal: {
      std::string t = ToText(v);
      // A whole double drops the trailing ".0" of its text, so "3.0" becomes "3".
      if (v.type == Type::kDouble && t.size() > 2 && t.compare(t.size() - 2, 2, ".0") == 0) t.resize(t.size() - 2);
      return t;
    }
    case Type::kBool: return v.b ? "true" : "false";
    case Type::kObjectId: {
      std::string t = ToText(v);
      // Cuts 24 characters, the hex form of 12 bytes, out of the text from position 10. This
      // relies on how ToText lays out an ObjectId.
      return t.substr(10, 24);
    }
    case Type::kDate: {
      std::string s;
      // The format is a constant using only letters that FormatDate handles, so no error can come
      // back.
      FormatDate("%Y-%m-%dT%H:%M:%S.%LZ", v.i, &s);
      return s;
    }
    default: return ToText(v);
  }
}

// The value of a path, a literal or the root where it is: *scratch is not touched. Any other argument (and
// a path that meets an array, whose value is made of its elements) is evaluated into *scratch.
const Value* ArgRef(const Node& n, const Value& root, Value* scratch, Error* err) {
  // The pointer returned may lead into the node, the root, this static value or *scratch, so it
  // must not outlive any of them. *err is written only when the argument has to be evaluated, so
  // callers pass in a fresh Error.
  static const Value missing;
  if (n.kind == EK::kLiteral) return &n.literal;
  if (n.kind == EK::kRoot) return &root;
  if (n.kind == EK::kPath) {
    const Value* v = &root;
    size_t k = 0;
    for (; k < n.path.size() && v->IsDoc(); ++k) {
      v = &v->Get(n.path[k]);
      if (v->IsMissing()) return &missing;
    }
    // The walk stops at the end of the path or at the first value that is not a document. For
    // a.b.c over {a: {b: [{c: 1}]}} it stops on the array with k = 2, and AggPath continues from
    // there to give [1]. A scalar in the middle of a path makes the result missing.
    if (k == n.path.size()) return v;
    if (!v->IsArray()) return &missing;
    *scratch = AggPath(*v, n.path, k);
    return scratch;
  }
  *err = EvalNode(n, root, scratch);
  return scratch;
}

// Whether the expression's value is true: a comparison, an $and or an $or gives it without a value.
Error EvalTruth(const Node& n, const Value& root, bool* out) {
  if (n.kind == EK::kOp && n.fast != FastOp::kNone && n.fast != FastOp::kCond) {
    if (n.fast == FastOp::kAnd || n.fast == FastOp::kOr) {
      const bool is_and = n.fast == FastOp::kAnd;
      for (const auto& a : n.args) {
        bool t = false;
        if (Error e = EvalTruth(*a, root, &t)) return e;
        // The first operand that settles the result ends the loop, so later operands are not
        // evaluated and cannot raise errors. With no operands $and is true and $or is false.
        if (t != is_and) {
          *out = !is_and;
          return Error();
        }
      }
      *out = is_and;
      return Error();
    }
    // Each operand needs its own scratch value, because both pointers are in use during the
    // comparison.
    Value s0, s1;
    Error err;
    const Value* a = ArgRef(*n.args[0], root, &s0, &err);
    if (err) return err;
    const Value* b = ArgRef(*n.args[1], root, &s1, &err);
    if (err) return err;
    const int c = ExprCompare(*a, *b);
    switch (n.fast) {
      case FastOp::kEq: *out = c == 0; break;
      case FastOp::kNe: *out = c != 0; break;
      case FastOp::kGt: *out = c > 0; break;
      case FastOp::kGte: *out = c >= 0; break;
      case FastOp::kLt: *out = c < 0; break;
      default: *out = c <= 0; break;
    }
    return Error();
  }
  // $cond is left to this path too: EvalOp picks the branch, and the truth of the value it yields
  // is what counts.
  Value v;
  if (Error e = EvalNode(n, root, &v)) return e;
  *out = Truthy(v);
  return Error();
}

Error EvalOp(const Node& n, const Value& root, Value* out) {
  if (n.fast == FastOp::kCond) {
    bool t = false;
    if (Error e = EvalTruth(*n.args[0], root, &t)) return e;
    // Only the chosen branch is evaluated. A condition can thus guard a division by zero in the
    // other branch.
    return EvalNode(*n.args[t ? 1 : 2], root, out);
  }
  // EvalTruth handles each of these operators itself and does not come back to EvalOp for the same
  // node; $cond must be dealt with above, or the two would call each other without end.
  if (n.fast != FastOp::kNone) {
    bool t = false;
    if (Error e = EvalTruth(n, root, &t)) return e;
    *out = Value::Bool(t);
    return Error();
  }
  const std::string& op = n.op;
  // Short-circuit operators first.
  if (op == "$and" || op == "$or") {
    bool is_and = op == "$and";
    for (const auto& a : n.args) {
      Value v;
      if (Error e = EvalNode(*a, root, &v)) return e;
      if (Truthy(v) != is_and) {
        *out = Value::Bool(!is_and);
        return Error();
      }
    }
    *out = Value::Bool(is_and);
    return Error();
  }
  if (op == "$cond") {
    Value c;
    if (Error e = EvalNode(*n.args[0], root, &c)) return e;
    return EvalNode(*n.args[Truthy(c) ? 1 : 2], root, out);
  }
  if (op == "$ifNull") {
    for (size_t k = 0; k < n.args.size(); ++k) {
      Value v;
      if (Error e = EvalNode(*n.args[k], root, &v)) return e;
      // The last operand is returned whatever it is, so the result can still be null or missing.
      // Operands after the first usable one are not evaluated.
      if (!v.IsNullish() || k + 1 == n.args.size()) {
        *out = v;
        return Error();
      }
    }
    return Error();
  }
  std::vector<Value> a;
  // From here on all operands are evaluated before the operator looks at them, so an error in any
  // of them is returned first.
  if (Error e = EvalArgs(n, root, &a)) return e;
  if (op == "$eq" || op == "$ne" || op == "$gt" || op == "$gte" || op == "$lt" || op == "$lte" || op == "$cmp") {
    int c = ExprCompare(a[0], a[1]);
    if (op == "$cmp") {
      *out = Value::Int32(c < 0 ? -1 : c > 0 ? 1 : 0);
      return Error();
    }
    bool r = op == "$eq" ? c == 0 : op == "$ne" ? c != 0 : op == "$gt" ? c > 0 : op == "$gte" ? c >= 0 : op == "$lt" ? c < 0 : c <= 0;
    *out = Value::Bool(r);
    return Error();
  }
  if (op == "$not") {
    *out = Value::Bool(!Truthy(a[0]));
    return Error();
  }
  if (op == "$in") {
    if (!a[1].IsArray()) return Error(kLocation40081, "$in requires an array as a second argument, found: " + TypeNameOf(a[1]));
    bool found = false;
    for (const Field& f : a[1].Items())
      if (ExprCompare(f.second, a[0]) == 0) found = true;
    *out = Value::Bool(found);
    return Error();
  }
  if (op == "$size") {
    if (!a[0].IsArray())
      return Error(kLocation17124, "The argument to $size must be an array. Type of argument: " + TypeNameOf(a[0]));
    *out = Value::Int32(int32_t(a[0].Items().size()));
    return Error();
  }
  if (op == "$concat") {
    std::string s;
    for (const Value& v : a) {
      if (v.IsNullish()) {
        *out = NullV();
        return Error();
      }
      if (!v.IsString()) return Error(kLocation16702, "$concat only supports strings, not " + TypeNameOf(v));
      s += v.s;
    }
    *out = Value::String(std::move(s));
    return Error();
  }
  if (op == "$toLower" || op == "$toUpper") {
    // Null or missing becomes an empty string here and in $substr, whereas $concat and $toString
    // give null.
    if (a[0].IsNullish()) {
      *out = Value::String("");
      return Error();
    }
    if (!a[0].IsString() && !a[0].IsNumber() && a[0].type != Type::kDate && a[0].type != Type::kSymbol)
      return Error(16007, "can't convert from BSON type " + TypeNameOf(a[0]) + " to String");
    std::string s = ToStringValue(a[0]);
    // Works byte by byte. The cast to unsigned char is required because std::tolower and
    // std::toupper are undefined for negative values.
    for (char& ch : s) ch = char(op == "$toLower" ? std::tolower((unsigned char)ch) : std::toupper((unsigned char)ch));
    *out = Value::String(std::move(s));
    return Error();
  }
  if (op == "$toString") {
    *out = a[0].IsNullish() ? NullV() : Value::String(ToStringValue(a[0]));
    return Error();
  }
  if (op == "$strLenBytes") {
    if (!a[0].IsString()) return Error(34473, "$strLenBytes requires a string argument, found: " + TypeNameOf(a[0]));
    *out = Value::Int32(int32_t(a[0].s.size()));
    return Error();
  }
  if (op == "$substr" || op == "$substrBytes") {
    std::string s = a[0].IsNullish() ? std::string() : ToStringValue(a[0]);
    if (!a[1].IsNumber()) return Error(16034, op + ":  starting index must be a numeric type (is BSON type " + TypeNameOf(a[1]) + ")");
    if (!a[2].IsNumber()) return Error(16035, op + ":  length must be a numeric type (is BSON type " + TypeNameOf(a[2]) + ")");
    int64_t start = a[1].AsInt64(), len = a[2].AsInt64();
    // Positions and lengths are in bytes. For "hello", start 1 and length 3 give "ell"; a negative
    // length takes the rest, "ello". A start outside the string gives an empty string, and the
    // check also keeps substr from throwing.
    if (start < 0 || size_t(start) >= s.size()) {
      *out = Value::String("");
      return Error();
    }
    size_t l = len < 0 ? std::string::npos : size_t(len);
    *out = Value::String(s.substr(size_t(start), l));
    return Error();
  }
  if (op == "$add" || op == "$subtract" || op == "$multiply" || op == "$divide" || op == "$mod") return Arith(op, a, out);
  if (op == "$abs") {
    if (a[0].IsNullish()) {
      *out = NullV();
      return Error();
    }
    if (!a[0].IsNumber()) return Error(28765, "$abs only supports numeric types, not " + TypeNameOf(a[0]));
    // For integers, the magnitude of INT64_MIN does not fit an Int64 and is returned as a double.
    // The smallest Int32 widens to the Int64 2147483648 through MakeNum.
    if (a[0].type == Type::kDouble || a[0].type == Type::kDecimal) {
      *out = Value::Double(std::fabs(a[0].d));
    } else {
      *out = a[0].i == INT64_MIN ? Value::Double(9223372036854775808.0) : MakeNum(NumKind(a[0]), 0, std::llabs(a[0].i), true);
    }
    return Error();
  }
  if (op == "$year" || op == "$month" || op == "$dayOfMonth" || op == "$hour" || op == "$minute" || op == "$second" ||
      op == "$millisecond" || op == "$dayOfWeek" || op == "$dayOfYear") {
    if (a[0].IsNullish()) {
      *out = NullV();
      return Error();
    }
    int64_t ms, off;
    if (Error e = DateMillis(op, a[0], &ms)) return e;
    if (Error e = ParseTimezone(a.size() > 1 ? a[1] : Value(), &off)) return e;
    // The offset is added before the split into fields, so that hour, day and even year are those
    // of the local time.
    Civil c = ToCivil(ms + off);
    int64_t r = op == "$year" ? c.year : op == "$month" ? c.month : op == "$dayOfMonth" ? c.day : op == "$hour" ? c.hour
              : op == "$minute" ? c.minute : op == "$second" ? c.second : op == "$millisecond" ? c.millis
              : op == "$dayOfWeek" ? c.wday + 1 : c.yday;
    *out = Value::Int32(int32_t(r));
    return Error();
  }
  // The null pointers in n.args tell an argument that was not given from one that evaluated to
  // null. A null date returns onNull when it was given; a format that was given but is not a
  // string is an error, not a reason to use the default.
  if (op == "$dateToString") {
    // args: date, format, timezone, onNull
    if (a[0].IsNullish()) {
      *out = n.args[3] ? a[3] : NullV();
      return Error();
    }
    std::string fmt = "%Y-%m-%dT%H:%M:%S.%LZ";
    if (n.args[1]) {
      if (!a[1].IsString()) return Error(18533, "$dateToString requires that 'format' be a string, found: " + TypeNameOf(a[1]));
      fmt = a[1].s;
    }
    int64_t ms, off;
    if (Error e = DateMillis(op, a[0], &ms)) return e;
    if (Error e = ParseTimezone(a[2], &off)) return e;
    std::string s;
    if (Error e = FormatDate(fmt, ms + off, &s)) return e;
    *out = Value::String(std::move(s));
    return Error();
  }
  if (op == "$type") {
    *out = Value::String(TypeNameOf(a[0]));
    return Error();
  }
  if (op == "$arrayElemAt") {
    if (a[0].IsNullish() || a[1].IsNullish()) {
      *out = NullV();
      return Error();
    }
    if (!a[0].IsArray()) return Error(28689, "$arrayElemAt's first argument must be an array, but is " + TypeNameOf(a[0]));
    // Accepts any numeric type that holds a whole number: 1.0 is a valid index, 1.5 is not.
    if (!a[1].IsNumber() || a[1].AsDouble() != double(a[1].AsInt64()))
      return Error(28690, "$arrayElemAt's second argument must be a numeric value, but is " + TypeNameOf(a[1]));
    int64_t idx = a[1].AsInt64();
    int64_t size = int64_t(a[0].Items().size());
    // Negative indexes count from the end: in an array of 3, -1 becomes 2, while -4 becomes -1 and
    // is out of range. Out of range gives missing, not null, so an enclosing object expression
    // omits the field.
    if (idx < 0) idx += size;
    *out = idx < 0 || idx >= size ? Value() : a[0].Items()[size_t(idx)].second;
    return Error();
  }
  if (op == "$sum" || op == "$avg" || op == "$min" || op == "$max") {
    std::vector<Value> items;
    // A lone array operand is spread into its elements, so {$sum: "$scores"} adds the scores.
    // Among several operands an array stays a single value, which $sum and $avg then skip as not
    // numeric.
    if (a.size() == 1 && a[0].IsArray()) {
      for (const Field& f : a[0].Items()) items.push_back(f.second);
    } else {
      items = a;
    }
    if (op == "$min" || op == "$max") {
      Value best;
      for (const Value& v : items) {
        if (v.IsNullish()) continue;
        // best starts out missing, which marks that nothing has been found yet. Nulls were skipped
        // above, so the result is null only when no other value exists.
        if (best.IsMissing() || (op == "$min" ? Compare(v, best) < 0 : Compare(v, best) > 0)) best = v;
      }
      *out = best.IsMissing() ? NullV() : best;
      return Error();
    }
    int kind = 0;
    int64_t isum = 0;
    long double dsum = 0;
    bool exact = true;
    size_t count = 0;
    for (const Value& v : items) {
      // Values that are not numbers are skipped and do not count towards the average: {$avg: [1,
      // "x", 4]} is 5 / 2 = 2.5. Without any number $sum gives 0 and $avg gives null.
      if (!v.IsNumber()) continue;
      ++count;
      kind = std::max(kind, NumKind(v));
      if (NumKind(v) < 2 && __builtin_add_overflow(isum, v.i, &isum)) exact = false;
      dsum += (long double)v.AsDouble();
    }
    if (op == "$avg") {
      *out = count ? Value::Double(double(dsum / count)) : NullV();
    } else {
      *out = MakeNum(kind, dsum, isum, exact);
    }
    return Error();
  }
  return Error(kInvalidPipelineOperator, "Unrecognized expression '" + op + "'");
}

Error EvalNode(const Node& n, const Value& root, Value* out) {
  switch (n.kind) {
    case EK::kLiteral: *out = n.literal; return Error();
    case EK::kRemove: *out = Value(); return Error();
    case EK::kRoot: *out = root; return Error();
    case EK::kPath: *out = AggPath(root, n.path, 0); return Error();
    case EK::kArray: {
      Value arr = Value::Array();
      for (const auto& a : n.args) {
        Value v;
        if (Error e = EvalNode(*a, root, &v)) return e;
        // A missing element becomes null so that the others keep their positions. Object
        // expressions differ: they leave out a field whose value is missing, which is how $$REMOVE
        // drops one.
        arr.kids->emplace_back(std::string(), v.IsMissing() ? NullV() : std::move(v));
      }
      *out = std::move(arr);
      return Error();
    }
    case EK::kObject: {
      Value doc = Value::Doc();
      doc.kids->reserve(n.fields.size());
      for (const auto& [name, a] : n.fields) {
        Value v;
        if (Error e = EvalNode(*a, root, &v)) return e;
        if (!v.IsMissing()) doc.kids->emplace_back(name, std::move(v));
      }
      *out = std::move(doc);
      return Error();
    }
    case EK::kOp: return EvalOp(n, root, out);
  }
  return Error();
}

}  // namespace

Expression::Expression() = default;
// Defined here, where Node is a complete type, since destroying the owned root node requires its
// definition.
Expression::~Expression() = default;

// On failure the pointer is null and the Error says why, so callers have to test the Error before
// using the expression.
std::pair<std::shared_ptr<const Expression>, Error> Expression::Compile(const Value& def) {
  auto x = std::make_shared<Expression>();
  if (Error e = CompileExpr(def, &x->root_, 0)) return {nullptr, e};
  return {x, Error()};
}

// Requires an expression obtained from a successful Compile; a default-constructed one has no root
// node to dereference.
Error Expression::Eval(const Value& root, Value* out) const { return EvalNode(*root_, root, out); }

}  // namespace docstore
