/*
 * Runs a parsed template tree against a value and writes the escaped page to an Output. Execute
 * finds the tree in a TemplateSet and hands it to an Executor, which walks the nodes, evaluates
 * their pipes and passes one EscapeContext over all that is written, so the order of writing
 * decides the escaping. Evaluation failures are thrown through Fail and turned into a
 * toolkit::Error with the template position in Execute. Text nodes and lone BaseUrl actions keep
 * what they wrote as memos on the node, keyed by the context they started in. Output strings
 * together its own text and referred stretches of memory owned elsewhere, which must outlive it.
 * TemplateSet settles template calls by node in ResolveCalls, to be run after the last Add; until
 * then calls are looked up by name.
 */
#include "wefta/template_exec.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "toolkit/compare.h"
#include "toolkit/convert.h"
#include "toolkit/format.h"
#include "toolkit/m.h"
#include "toolkit/map_data.h"
#include "toolkit/random.h"
#include "wefta/template_escape.h"

namespace wefta::tmpl {

namespace {

using toolkit::Kind;
using toolkit::Special;
using toolkit::Value;

// Nesting limit for template calls: a template that calls itself without end stops with an error
// at the 1001st level instead of using up the stack.
constexpr int kMaxDepth = 1000;

// Thrown by Fail and caught in Execute, which adds the file, line and column; the message itself
// carries no position.
struct ExecFailure {
  std::string msg;
};

// Being noreturn, it may close a function that returns a value, as FieldIn, Cmp and IndexOne do.
[[noreturn]] void Fail(std::string msg) { throw ExecFailure{std::move(msg)}; }

// How a node list ended. Break and Continue stop each enclosing Walk until they reach Iterate,
// which takes them for its loop.
enum class Flow { Normal, Break, Continue };

// Null when the field has neither a type nor a function giving one; FindField skips such embedded
// fields.
const toolkit::TypeInfo* FieldType(const toolkit::FieldInfo& f) {
  return f.type ? f.type : (f.typeFn ? f.typeFn() : nullptr);
}

// Looks a field up by name, through embedded records. Returns false when the record has no such field.
bool FindField(const toolkit::TypeInfo* t, const void* obj, const std::shared_ptr<void>& keep, const std::string& name,
               const toolkit::TypeInfo* outer, Value* out) {
  // The record's own fields are searched before the embedded ones, so an own field hides an
  // embedded one of the same name.
  for (const auto& f : t->fields) {
    if (f.embedded || f.name != name) continue;
    // A non-public match ends the search with an error instead of going on to the embedded
    // records. `outer` is the record the lookup began with, so the message names that type at any
    // depth.
    if (!f.isPublic) Fail(name + " is an unexported field of struct type " + outer->name);
    *out = Value::View(FieldType(f), f.addr(obj), keep);
    return true;
  }
  // Embedded records are searched depth first in field order: a name deep inside the first one
  // wins over the same name directly in the second.
  for (const auto& f : t->fields) {
    if (!f.embedded) continue;
    const toolkit::TypeInfo* ft = FieldType(f);
    if (!ft) continue;
    const void* inner = f.addr(obj);
    if (ft->kind == Kind::Ptr) {
      // A null embedded pointer is passed over, so its fields count as missing rather than as a
      // nil access.
      inner = ft->deref ? ft->deref(inner) : nullptr;
      ft = ft->elem;
      if (!inner || !ft) continue;
    }
    if (ft->kind == Kind::Struct && FindField(ft, inner, keep, name, outer, out)) return true;
  }
  return false;
}

// One shared absent value, so that a lookup returning a reference has something lasting to refer
// to.
const Value& AbsentValue() {
  static const Value absent;
  return absent;
}

// The field `name` of `v`, which is no pointer: the value its map holds, in place (it lives as long as
// `v`'s map), or a record's field made into *made.
const Value& FieldIn(const Value& v, const std::string& name, Value* made) {
  // A field of the absent value is again absent: with no key A in the map, .A.B yields the absent
  // value and no error.
  if (v.IsAbsent()) return AbsentValue();
  if (v.IsMap()) {
    const auto* m = static_cast<const toolkit::MapData*>(v.Heap().get());
    // A map value without heap data is a nil map and reads like an empty one.
    if (!m) return AbsentValue();
    const Value* f = m->Find(name);
    return f ? *f : AbsentValue();
  }
  if (v.IsRecord() && FindField(v.Type(), v.Addr(), v.Heap(), name, v.Type(), made)) return *made;
  Fail("can't evaluate field " + name + " in type " + v.TypeName());
}

// The field `name` of `in` (through a pointer): in place where `in`'s own map holds it, otherwise *made.
const Value& FieldRef(const Value& in, const std::string& name, Value* made) {
  if (in.IsPointer() && in.GetSpecial() != Special::Error) {
    // Unlike the absent value, a nil pointer has a type that was meant to hold the field, so
    // reading through it is an error.
    if (in.IsNil()) Fail("nil pointer evaluating " + in.TypeName() + "." + name);
    const Value target = in.Deref();
    const Value& f = FieldIn(target, name, made);
    // `target` ends with this function and may be the last holder of the map that `f` lies in, so
    // the field is copied out before returning. A record's field is in *made already.
    if (&f != made) *made = f;
    return *made;
  }
  return FieldIn(in, name, made);
}

// What if, with, and, or and not take as true. The special types are settled before their kinds: a
// time or an error is true whatever it holds. Zero numbers, empty texts, lists and maps, and nil
// pointers are false; a record is true, and so is NaN, as it differs from 0.
bool Truth(const Value& v) {
  if (v.IsAbsent()) return false;
  switch (v.GetSpecial()) {
    case Special::Time: return true;
    case Special::Error: return true;
    case Special::ObjectId: return !v.AsObjectId().IsZero();
    case Special::Duration: return v.AsDuration().ns != 0;
    default: break;
  }
  Kind k = v.Kind();
  if (k == Kind::Bool) return v.Bool();
  if (toolkit::IsSignedKind(k)) return v.Int() != 0;
  if (toolkit::IsUnsignedKind(k)) return v.Uint() != 0;
  if (toolkit::IsFloatKind(k)) return v.Float() != 0;
  if (k == Kind::String || k == Kind::Slice || k == Kind::Map) return v.Len() != 0;
  if (k == Kind::Ptr) return !v.IsNil();
  return true;
}

// The basic kinds that comparisons know.
enum class Basic { Nil, Bool, Int, Uint, Float, String, NumText, Time, Other };

// Sorts a value for Cmp. Nil pointers, lists and maps fall together with the absent value, so they
// equal each other; non-nil lists and maps, like records, end as Other, which Cmp refuses. Special
// types come before the kind, as their kind alone would not tell them apart.
Basic BasicOf(const Value& v) {
  if (v.IsAbsent()) return Basic::Nil;
  if (v.IsNil() && (v.IsPointer() || v.IsList() || v.IsMap())) return Basic::Nil;
  switch (v.GetSpecial()) {
    case Special::NumberText: return Basic::NumText;
    case Special::Time: return Basic::Time;
    case Special::ObjectId: return Basic::String;
    default: break;
  }
  Kind k = v.Kind();
  if (k == Kind::Bool) return Basic::Bool;
  if (toolkit::IsSignedKind(k)) return Basic::Int;
  if (toolkit::IsUnsignedKind(k)) return Basic::Uint;
  if (toolkit::IsFloatKind(k)) return Basic::Float;
  if (k == Kind::String) return Basic::String;
  return Basic::Other;
}

// An ObjectId is compared by its hex digits, so it equals a text holding the same digits.
std::string CompareText(const Value& v) {
  if (v.GetSpecial() == Special::ObjectId) return v.AsObjectId().Hex();
  return v.Str();
}

bool IsNumeric(Basic b) { return b == Basic::Int || b == Basic::Uint || b == Basic::Float || b == Basic::NumText; }

// -1, 0 or 1; `ordered` asks for an ordering (lt, le, gt, ge) rather than equality.
int Cmp(const Value& a, const Value& b, bool ordered) {
  Basic ka = BasicOf(a), kb = BasicOf(b);
  if (ka == Basic::Other || kb == Basic::Other) Fail("invalid type for comparison");
  // Nil equals nil and differs from everything else that can be compared; it has no order, so lt
  // and its kin fail. The 1 returned here means no more than "not equal".
  if (ka == Basic::Nil || kb == Basic::Nil) {
    if (ordered) Fail("invalid type for comparison");
    return ka == kb ? 0 : 1;
  }
  // A number text meets a text as a text, a number as a number.
  if (ka == Basic::NumText) ka = (kb == Basic::String || kb == Basic::NumText) ? Basic::String : Basic::Float;
  // `ka` is already settled here, so two number texts are both compared as texts: 1.0 and 1 differ
  // as number texts, while the number text 1.0 meets the integer 1 as a float and equals it.
  if (kb == Basic::NumText) kb = ka == Basic::String ? Basic::String : Basic::Float;
  if (ka == Basic::String && kb == Basic::String) {
    int c = CompareText(a).compare(CompareText(b));
    // Brought down to -1, 0 or 1, since Call tests for exactly these values.
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  if (ka == Basic::Bool && kb == Basic::Bool) {
    if (ordered) Fail("invalid type for comparison");
    return a.Bool() == b.Bool() ? 0 : 1;
  }
  if (ka == Basic::Time && kb == Basic::Time) {
    const auto &ta = a.AsTime(), &tb = b.AsTime();
    return ta.Before(tb) ? -1 : ta.Equal(tb) ? 0 : 1;
  }
  if (IsNumeric(ka) && IsNumeric(kb)) {
    // Integers of the same signedness are compared as integers, which stays exact beyond 2^53,
    // where a double no longer does.
    if (ka == Basic::Int && kb == Basic::Int) return a.Int() < b.Int() ? -1 : a.Int() > b.Int() ? 1 : 0;
    if (ka == Basic::Uint && kb == Basic::Uint) return a.Uint() < b.Uint() ? -1 : a.Uint() > b.Uint() ? 1 : 0;
    if (ka == Basic::Int && kb == Basic::Uint) {
      // A negative number is below every unsigned one; without this test the cast would turn -1
      // into 2^64-1 and make it the largest.
      if (a.Int() < 0) return -1;
      uint64_t ua = static_cast<uint64_t>(a.Int());
      return ua < b.Uint() ? -1 : ua > b.Uint() ? 1 : 0;
    }
    // Swapped and negated: the signed-unsigned branch gives -1, 0 or 1, so the negation stays
    // within the same three values.
    if (ka == Basic::Uint && kb == Basic::Int) return -Cmp(b, a, ordered);
    // The kind is asked for again because `ka` and `kb` no longer say which operand was a number
    // text.
    double fa = BasicOf(a) == Basic::NumText ? toolkit::ToFloat64(a) : a.Float();
    double fb = BasicOf(b) == Basic::NumText ? toolkit::ToFloat64(b) : b.Float();
    // The 2 fits none of the tests in Call, so with a NaN lt, le, gt, ge and eq are false and ne
    // is true.
    if (std::isnan(fa) || std::isnan(fb)) return 2;  // unordered: neither less, equal nor greater
    return fa < fb ? -1 : fa > fb ? 1 : 0;
  }
  Fail("incompatible types for comparison");
}

// Follows one pointer. Nil pointers and errors come back as they are and are left to the caller's
// own kind checks.
Value Through(const Value& v) {
  if (v.IsPointer() && v.GetSpecial() != Special::Error && !v.IsNil()) return v.Deref();
  return v;
}

// An ObjectId is no text here, even where its kind is String: it is printed through FormatValue
// and cannot serve as a map key or a printf format.
bool IsStringArg(const Value& v) { return v.Kind() == Kind::String && v.GetSpecial() != Special::ObjectId; }

// The operands as print writes them: blanks between operands when neither is a text.
std::string PrintArgs(const std::vector<Value>& args, bool line) {
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    // Example: print "a" 1 2 gives "a1 2", as the first pair includes a text and the second does
    // not; println sets a blank between all operands and ends the line.
    if (i > 0 && (line || (!IsStringArg(args[i - 1]) && !IsStringArg(args[i])))) out.push_back(' ');
    out += IsStringArg(args[i]) ? args[i].Str() : toolkit::FormatValue(args[i]);
  }
  if (line) out.push_back('\n');
  return out;
}

// The text the escaping functions work on: a single text as it is, otherwise as print writes them.
std::string EscaperInput(const std::vector<Value>& args) {
  if (args.size() == 1 && IsStringArg(args[0])) return args[0].Str();
  // A single operand goes through PrintedText, so an absent value becomes empty and a pointer is
  // printed as its target.
  if (args.size() == 1) return PrintedText(args[0]);
  return PrintArgs(args, false);
}

// Cuts the format into plain stretches and single verbs, and has SprintfValues format each verb
// with its own operands. Example: "%-5d|%*d" with 7, 4 and 9 gives "%-5d" the 7 and "%*d" the 4 as
// width and the 9 as value.
std::string Printf(const std::string& format, const std::vector<Value>& args) {
  std::string out;
  size_t next = 0;
  size_t i = 0;
  while (i < format.size()) {
    size_t pct = format.find('%', i);
    if (pct == std::string::npos) {
      out.append(format, i, std::string::npos);
      break;
    }
    out.append(format, i, pct - i);
    size_t j = pct + 1;
    while (j < format.size() && std::strchr("+-# 0", format[j])) ++j;
    int stars = 0;
    // Reads a width or a precision: either digits, or one star that takes its number from the
    // operands.
    auto num = [&] {
      if (j < format.size() && format[j] == '*') {
        ++stars;
        ++j;
        return;
      }
      while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) ++j;
    };
    num();
    if (j < format.size() && format[j] == '.') {
      ++j;
      num();
    }
    // The format ended before a verb; the note replaces the unfinished directive and uses up no
    // operand.
    if (j >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    // The verb is one character (a multi-byte one is taken whole).
    size_t vlen = 1;
    unsigned char vb = static_cast<unsigned char>(format[j]);
    // The lead byte tells the length of a UTF-8 character: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives
    // 4. A character cut off by the end of the format is held in by substr and by the min below.
    if (vb >= 0xC0) vlen = vb >= 0xF0 ? 4 : vb >= 0xE0 ? 3 : 2;
    std::string verb = format.substr(pct, j + vlen - pct);
    i = std::min(format.size(), j + vlen);
    // A percent sign as the verb writes one percent sign and takes no operand, whatever flags or
    // width precede it.
    if (format[j] == '%') {
      out.push_back('%');
      continue;
    }
    // One operand for the verb and one per star. Width and precision allow two stars at most, so
    // three slots in `a` are enough.
    size_t need = static_cast<size_t>(stars) + 1;
    Value a[3];
    // Takes no more operands than are left; a verb that comes up short is passed on with those it
    // has, possibly none.
    size_t have = std::min(need, args.size() - std::min(next, args.size()));
    for (size_t k = 0; k < have; ++k) a[k] = args[next + k];
    next += have;
    // The operands are passed as a braced list, whose length is fixed in the code, hence one call
    // for each count.
    switch (have) {
      case 0: out += toolkit::SprintfValues(verb, {}); break;
      case 1: out += toolkit::SprintfValues(verb, {a[0]}); break;
      case 2: out += toolkit::SprintfValues(verb, {a[0], a[1]}); break;
      default: out += toolkit::SprintfValues(verb, {a[0], a[1], a[2]}); break;
    }
  }
  // Operands that no verb used are listed at the end as type=value, separated by commas, so a
  // mismatch shows in the page.
  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = next; k < args.size(); ++k) {
      if (k > next) out += ", ";
      out += args[k].TypeName() + "=" + toolkit::FormatValue(args[k]);
    }
    out += ")";
  }
  return out;
}

// Takes signed and unsigned integers and number texts that parse as an int64. Floats, plain texts
// and number texts such as 1.5 end in the error below; an unsigned value above INT64_MAX is out of
// range, since the cast would make it negative.
int64_t IndexArg(const Value& v) {
  Basic b = BasicOf(v);
  if (b == Basic::Int) return v.Int();
  if (b == Basic::Uint) {
    if (v.Uint() > static_cast<uint64_t>(INT64_MAX)) Fail("index out of range: " + toolkit::FormatValue(v));
    return static_cast<int64_t>(v.Uint());
  }
  if (b == Basic::NumText) {
    int64_t n = 0;
    if (toolkit::ParseInt64(v.Str(), &n)) return n;
  }
  Fail("cannot index slice/array with type " + v.TypeName());
}

Value IndexOne(const Value& in, const Value& idx) {
  Value item = Through(in);
  // Indexing the absent value fails, whereas reading a field of it gives the absent value again.
  if (item.IsAbsent()) Fail("index of untyped nil");
  if (item.IsMap()) {
    if (!IsStringArg(idx)) Fail("value has type " + idx.TypeName() + "; should be string");
    toolkit::M m = item.AsM();
    // A nil map and a missing key both give the absent value; a list or text index out of range is
    // an error.
    if (m.IsNil()) return Value();
    const Value* f = m.Find(idx.Str());
    return f ? *f : Value();
  }
  if (item.IsList()) {
    int64_t i = IndexArg(idx);
    // The sign is tested first, so the cast to size_t never sees a negative index.
    if (i < 0 || static_cast<size_t>(i) >= item.Len()) Fail("index out of range: " + std::to_string(i));
    return item.Items()[static_cast<size_t>(i)];
  }
  if (item.Kind() == Kind::String || item.GetSpecial() == Special::Bytes) {
    int64_t i = IndexArg(idx);
    const std::string& s = item.Str();
    if (i < 0 || static_cast<size_t>(i) >= s.size()) Fail("index out of range: " + std::to_string(i));
    // Texts are indexed by byte, not by character: index 0 of "é" in UTF-8 gives 195, the first of
    // its two bytes.
    return Value::Uint8(static_cast<unsigned char>(s[static_cast<size_t>(i)]));
  }
  Fail("can't index item of type " + item.TypeName());
}

using Vars = std::vector<std::pair<std::string, Value>>;

// The variables' room of the thread's render, kept with its capacity from one render to the next;
// a render that begins while another of the thread runs gets room of its own.
struct VarsRoom {
  Vars kept;
  // Set while an Executor of this thread uses `kept`.
  bool busy = false;
};
thread_local VarsRoom tVarsRoom;

// One run of one template. The set, the environment and the output are held by reference and must
// outlive it.
class Executor {
 public:
  Executor(const TemplateSet& set, const ExecEnv& env, Output* out)
      : room_(!tVarsRoom.busy), set_(set), env_(env), output_(out), out_(&out->Text()),
        vars_(room_ ? tVarsRoom.kept : own_) {
    if (room_) tVarsRoom.busy = true;
  }
  // Clearing drops the values but keeps the capacity for the thread's next render. The room is
  // released only by the Executor that took it; otherwise a nested render would free the room its
  // outer render still uses.
  ~Executor() {
    vars_.clear();
    if (room_) tVarsRoom.busy = false;
  }
  // A copy would release the same room a second time.
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  void Run(const Tree* tree, const Value& data) {
    tree_ = tree;
    vars_.clear();
    base_ = 0;
    // "$" stands at the bottom of the frame, so a lookup that finds no nearer variable of that
    // name ends at the render's data.
    vars_.emplace_back("$", data);
    Walk(tree->root, data);
  }

  // The tree and node being run are left as they stand when a failure is thrown, and Execute reads
  // the error position from them.
  const Tree* tree_ = nullptr;
  const Node* node_ = nullptr;
  EscapeContext ctx_;

 private:
  // Stops at the first node that does not end normally and hands its Flow upward, so the nodes
  // after a break or continue are not run.
  Flow Walk(const std::vector<Node>& list, const Value& dot) {
    for (const Node& n : list) {
      Flow f = WalkNode(n, dot);
      if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
  }

  Flow WalkNode(const Node& n, const Value& dot) {
    // Text depends on nothing but its starting context, so its output is worked out once per
    // context and reused. The branch comes before node_ is set, so text nodes do not appear in
    // error positions.
    if (n.kind == NodeKind::Text) {
      int kept = 0;
      for (const TextMemo* memo = n.memo.Get(); memo; memo = memo->next.load(std::memory_order_acquire), ++kept) {
        if (memo->start == ctx_) {
          // The output may refer to the memo's text instead of copying it, so a memo must stay in
          // place and unchanged until the output has been read.
          output_->AppendHeld(memo->out);
          if (!memo->same) ctx_.CopyFrom(memo->end);
          return Flow::Normal;
        }
      }
      // The node holds its full number of memos: this context is escaped directly each time and
      // nothing more is kept.
      if (kept >= TextMemoSlot::kMaxMemos) {
        WriteTemplateText(ctx_, n.text, out_);
        return Flow::Normal;
      }
      auto made = std::make_unique<TextMemo>();
      made->start = ctx_;
      const size_t at = out_->size();
      WriteTemplateText(ctx_, n.text, out_);
      // WriteTemplateText appends, so what it wrote is everything from `at` on.
      made->out.assign(*out_, at, std::string::npos);
      made->end = ctx_;
      // Noted once, so that a reuse can skip copying a context that did not change.
      made->same = made->start == made->end;
      n.memo.OfferMore(std::move(made));
      return Flow::Normal;
    }
    node_ = &n;
    switch (n.kind) {
      case NodeKind::Action: {
        if (IsBaseUrlAlone(*n.pipe)) return WriteBaseUrl(n);
        Value v = EvalPipe(*n.pipe, dot, true);
        // A pipe that declares or assigns variables writes nothing.
        if (n.pipe->decl.empty()) {
          // The known HTML is recognised by the address of its heap text, not by comparing
          // contents; a text that a function has built anew does not match and is escaped the
          // usual way.
          if (env_.knownOutput && env_.known && v.Heap().get() == env_.known->text && IsSafeHtml(v)) {
            WriteKnownOutput();
            return Flow::Normal;
          }
          PreEscaped pre = PreEscaped::None;
          // The function of the last command decides: {{.X | js}} counts as escaped for JS, while
          // {{js .X | printf "%s"}} does not, as printf had the last word.
          const Arg& head = n.pipe->cmds.back().args[0];
          if (head.fn == Fn::Js) pre = PreEscaped::Js;
          else if (head.fn == Fn::Urlquery) pre = PreEscaped::Url;
          WriteEscapedValue(ctx_, v, out_, pre, env_.known);
        }
        return Flow::Normal;
      }
      case NodeKind::If:
      case NodeKind::With: {
        // Variables declared in the condition or in the bodies end with the block; cutting back to
        // this size removes them all.
        size_t scope = vars_.size();
        Value v = EvalPipe(*n.pipe, dot, true);
        Flow f;
        // With makes the value the dot of its body; the else branch keeps the outer dot.
        if (Truth(v)) f = Walk(n.list, n.kind == NodeKind::With ? v : dot);
        else f = Walk(n.elseList, dot);
        vars_.resize(scope);
        return f;
      }
      case NodeKind::Range: return WalkRange(n, dot);
      case NodeKind::Template: return WalkTemplate(n, dot);
      case NodeKind::Break: return Flow::Break;
      case NodeKind::Continue: return Flow::Continue;
      default: return Flow::Normal;
    }
  }

  // The output the environment's known HTML stands for: referred to in text, where it is written as it
  // is; escaped as its text anywhere else.
  void WriteKnownOutput() {
    // The known render began in text, so its end context holds here only if this one is in text
    // too; then it can be taken over without a scan.
    if (ctx_.html == HtmlState::Text) {
      output_->AppendOutput(*env_.knownOutput);
      ctx_.CopyFrom(env_.known->end);
      return;
    }
    WriteEscapedValue(ctx_, MakeSafeHtml(env_.knownOutput->Joined()), out_, PreEscaped::None, nullptr);
  }

  // {{BaseUrl}} with nothing else: what it writes depends on the base address and the context alone.
  static bool IsBaseUrlAlone(const Pipe& p) {
    // A declaration, a second operand or a field path would make the result depend on more than
    // the address and the context, and the memo would no longer be enough.
    if (!p.decl.empty() || p.cmds.size() != 1 || p.cmds[0].args.size() != 1) return false;
    const Arg& a = p.cmds[0].args[0];
    return a.kind == ArgKind::Function && a.fn == Fn::BaseUrl && a.path.empty();
  }

  // Writes the base address as the node wrote it before from the same context, else escapes it (and
  // keeps what the first render wrote).
  Flow WriteBaseUrl(const Node& n) {
    const TextMemo* memo = n.memo.Get();
    // The memo fits only for the same starting context and the same base address, since another
    // render may bring a different address.
    if (memo && memo->start == ctx_ && memo->input == env_.baseUrl) {
      out_->append(memo->out);
      if (!memo->same) ctx_.CopyFrom(memo->end);
      return Flow::Normal;
    }
    std::unique_ptr<TextMemo> made;
    // The node's memo place is filled once: when a memo is there but does not fit, the value is
    // escaped afresh and nothing is offered.
    if (!memo) {
      made = std::make_unique<TextMemo>();
      made->start = ctx_;
    }
    const size_t at = out_->size();
    WriteEscapedValue(ctx_, Value(env_.baseUrl), out_, PreEscaped::None, env_.known);
    if (made) {
      made->out.assign(*out_, at, std::string::npos);
      made->end = ctx_;
      made->same = made->start == made->end;
      made->input = env_.baseUrl;
      n.memo.Offer(std::move(made));
    }
    return Flow::Normal;
  }

  // One iteration; false when the loop is to stop.
  bool Iterate(const Node& n, size_t scope, const Value& key, const Value& elem) {
    const auto& decl = n.pipe->decl;
    // Drops the variables of the previous round, those the body declared included. One declared
    // name receives the element, two receive the key and the element.
    vars_.resize(scope);
    if (decl.size() == 1) {
      vars_.emplace_back(decl[0], elem);
    } else if (decl.size() == 2) {
      vars_.emplace_back(decl[0], key);
      vars_.emplace_back(decl[1], elem);
    }
    Flow f = Walk(n.list, elem);
    // The body moved node_; a later failure of the loop itself is to be reported at the range.
    node_ = &n;
    // Continue has already cut the body short in Walk, so here it counts like a normal end.
    return f != Flow::Break;
  }

  Flow WalkRange(const Node& n, const Value& dot) {
    size_t scope = vars_.size();
    // Evaluated without declaring, because Iterate binds the variables anew for each round.
    Value v = Through(EvalPipe(*n.pipe, dot, false));
    bool any = false;
    if (v.IsList()) {
      const toolkit::List& items = v.Items();
      for (size_t i = 0; i < items.size(); ++i) {
        any = true;
        if (!Iterate(n, scope, Value(static_cast<int>(i)), items[i])) break;
      }
    } else if (v.IsMap()) {
      toolkit::M m = v.AsM();
      if (!m.IsNil()) {
        // Maps are walked in byte order of their keys, so the same data gives the same page
        // whatever order the map holds.
        std::vector<const toolkit::MapEntry*> entries;
        for (const auto& e : m.Entries()) entries.push_back(&e);
        std::sort(entries.begin(), entries.end(),
                  [](const toolkit::MapEntry* a, const toolkit::MapEntry* b) { return a->key < b->key; });
        // Copies, so that a body changing the map cannot invalidate the loop.
        std::vector<std::pair<std::string, Value>> copy;
        copy.reserve(entries.size());
        for (const auto* e : entries) copy.emplace_back(e->key, e->value);
        for (const auto& [k, e] : copy) {
          any = true;
          if (!Iterate(n, scope, Value(k), e)) break;
        }
      }
    } else if (toolkit::IsSignedKind(v.Kind()) || toolkit::IsUnsignedKind(v.Kind())) {
      // A count has no key to offer, so a second variable is refused; Iterate gets an absent value
      // in the key's place.
      if (n.pipe->decl.size() > 1) Fail("can't use " + toolkit::FormatValue(v) + " to iterate over more than one variable");
      int64_t count = v.Int();
      for (int64_t i = 0; i < count; ++i) {
        any = true;
        if (!Iterate(n, scope, Value(), Value(static_cast<long long>(i)))) break;
      }
    } else if (!v.IsAbsent() && !v.IsNil()) {
      Fail("range can't iterate over " + toolkit::FormatValue(v));
    }
    vars_.resize(scope);
    // The else branch runs when there was no round at all, which includes a count of zero or less,
    // and sees the outer dot.
    if (!any && n.hasElse) {
      Flow f = Walk(n.elseList, dot);
      vars_.resize(scope);
      // A break or continue in the else branch belongs to a loop around this one and is passed up
      // to it.
      return f == Flow::Break || f == Flow::Continue ? f : Flow::Normal;
    }
    return Flow::Normal;
  }

  Flow WalkTemplate(const Node& n, const Value& dot) {
    const Tree* t = set_.Callee(n);
    if (!t) Fail("no such template \"" + n.text + "\"");
    if (depth_ >= kMaxDepth) Fail("exceeded maximum template depth (" + std::to_string(kMaxDepth) + ")");
    // Evaluated before base_ moves, as the pipe still reads the caller's variables. Without a pipe
    // the called template gets an absent dot.
    Value newDot = n.pipe ? EvalPipe(*n.pipe, dot, true) : Value();
    // The called template sees its own variables only: a frame on top of the caller's.
    const size_t savedBase = base_;
    const Tree* savedTree = tree_;
    base_ = vars_.size();
    vars_.emplace_back("$", newDot);
    // A thrown failure skips the restoring below, so tree_ still names the template that failed
    // when Execute reports it.
    tree_ = t;
    ++depth_;
    // The Flow is dropped: a break in the called template does not end a loop of the caller.
    Walk(t->root, newDot);
    --depth_;
    tree_ = savedTree;
    // Must come before base_ is put back: base_ still marks where the called template's frame
    // begins.
    vars_.resize(base_);
    base_ = savedBase;
    node_ = &n;
    return Flow::Normal;
  }

  Value EvalPipe(const Pipe& p, const Value& dot, bool declare) {
    Value v;
    bool has = false;
    for (const Command& c : p.cmds) {
      // Each result becomes the last operand of the next command. `has` tells an absent piped
      // value from none at all, and `v` may be read and assigned in one statement because the call
      // returns a finished value first.
      v = EvalCommand(c, dot, has ? &v : nullptr);
      has = true;
    }
    if (!declare) return v;
    // An assignment changes the nearest variable of that name and fails if there is none; a
    // declaration adds a new one that hides it until its block ends.
    if (p.isAssign) {
      for (const auto& name : p.decl) SetVar(name, v);
    } else {
      for (const auto& name : p.decl) vars_.emplace_back(name, v);
    }
    return v;
  }

  void SetVar(const std::string& name, const Value& v) {
    // Searches from the newest variable down to and including base_, so inner declarations win and
    // the caller's variables stay out of reach. The test comes before the decrement, so an empty
    // frame ends at once.
    for (size_t i = vars_.size(); i-- > base_;) {
      if (vars_[i].first == name) {
        vars_[i].second = v;
        return;
      }
    }
    Fail("undefined variable: " + name);
  }

  // The reference points into vars_ and ends with the next declaration there; Chain copies the
  // result out before that can happen.
  const Value& VarValue(const std::string& name) const {
    for (size_t i = vars_.size(); i-- > base_;)
      if (vars_[i].first == name) return vars_[i].second;
    Fail("undefined variable: " + name);
  }

  Value EvalCommand(const Command& c, const Value& dot, const Value* final) {
    const Arg& head = c.args[0];
    if (head.kind == ArgKind::Function) return Call(head, c, dot, final);
    // A piped value needs a function to receive it.
    if (final) Fail("can't give argument to non-function " + head.text);
    return EvalArg(head, dot);
  }

  // The operand's fields applied in turn, each looked up in place: only the last is copied out.
  static Value Chain(const Value& start, const Arg& a) {
    const Value* v = &start;
    Value held;  // the last field no map holds (a record's field, a field through a pointer)
    for (const auto& name : a.path) {
      Value made;
      const Value* f = &FieldRef(*v, name, &made);
      if (f == &made) {
        // `made` ends with this round, so the field moves to `held`. The old `held` may own what
        // `v` pointed to, and is replaced only after FieldRef has finished reading it.
        held = std::move(made);
        f = &held;
      }
      v = f;
    }
    return *v;
  }

  Value EvalArg(const Arg& a, const Value& dot) {
    switch (a.kind) {
      case ArgKind::Dot: return dot;
      case ArgKind::Nil: return Value();
      case ArgKind::Constant: return a.constant;
      case ArgKind::Field: return Chain(dot, a);
      case ArgKind::Variable: return Chain(VarValue(a.name), a);
      // The pipe's result is a temporary that lasts until the end of the statement, long enough
      // for Chain to return its copy.
      case ArgKind::Pipe: return Chain(EvalPipe(*a.pipe, dot, true), a);
      case ArgKind::Function: {
        // A function standing as an operand gets a command holding itself alone, so it is called
        // without operands.
        Command c;
        c.args.push_back(a);
        return Call(a, c, dot, nullptr);
      }
    }
    return Value();
  }

  std::vector<Value> Args(const Command& c, const Value& dot, const Value* final) {
    std::vector<Value> args;
    args.reserve(c.args.size());
    // Starts at 1, as the first entry is the function itself; the piped value goes last, so "x" |
    // eq .A means eq .A "x".
    for (size_t i = 1; i < c.args.size(); ++i) args.push_back(EvalArg(c.args[i], dot));
    if (final) args.push_back(*final);
    return args;
  }

  static void WantArgs(const std::string& name, const std::vector<Value>& args, size_t n) {
    if (args.size() != n)
      Fail("wrong number of args for " + name + ": want " + std::to_string(n) + " got " + std::to_string(args.size()));
  }

  Value Call(const Arg& fnArg, const Command& c, const Value& dot, const Value* final) {
    const std::string& name = fnArg.name;
    const Fn fn = fnArg.fn;
    if (fn == Fn::And || fn == Fn::Or) {
      // And and or are handled before Args evaluates anything, so operands after the deciding one
      // are never run. The deciding operand itself is returned, not a bool: or "" "x" gives "x",
      // and 1 0 2 gives 0 without looking at 2.
      size_t n = c.args.size() - 1 + (final ? 1 : 0);
      if (n == 0) Fail("wrong number of args for " + name + ": want at least 1 got 0");
      bool isAnd = fn == Fn::And;
      Value v;
      for (size_t i = 1; i <= n; ++i) {
        v = i < c.args.size() ? EvalArg(c.args[i], dot) : *final;
        if (Truth(v) != isAnd) return v;
      }
      return v;
    }
    std::vector<Value> args = Args(c, dot, final);
    if (fn == Fn::Not) {
      WantArgs(name, args, 1);
      return Value(!Truth(args[0]));
    }
    // True when the first operand equals any of the others. The search stops at the first match,
    // so a later operand that could not be compared raises no error then.
    if (fn == Fn::Eq) {
      if (args.size() < 2) Fail("missing argument for comparison");
      for (size_t i = 1; i < args.size(); ++i)
        if (Cmp(args[0], args[i], false) == 0) return Value(true);
      return Value(false);
    }
    if (fn == Fn::Ne) {
      WantArgs(name, args, 2);
      return Value(Cmp(args[0], args[1], false) != 0);
    }
    if (fn == Fn::Lt || fn == Fn::Le || fn == Fn::Gt || fn == Fn::Ge) {
      WantArgs(name, args, 2);
      // The result can also be 2 for NaN, so the tests below ask for exact values and not for r >
      // 0.
      int r = Cmp(args[0], args[1], true);
      if (fn == Fn::Lt) return Value(r == -1);
      if (fn == Fn::Le) return Value(r == -1 || r == 0);
      if (fn == Fn::Gt) return Value(r == 1);
      return Value(r == 1 || r == 0);
    }
    if (fn == Fn::Len) {
      WantArgs(name, args, 1);
      Value v = Through(args[0]);
      if (v.Kind() == Kind::String || v.Kind() == Kind::Slice || v.Kind() == Kind::Map) {
        // An ObjectId is counted by its 12 bytes, not by its 24 hex digits.
        if (v.GetSpecial() == Special::ObjectId) return Value(12);
        return Value(static_cast<int>(v.Len()));
      }
      Fail("len of type " + v.TypeName());
    }
    if (fn == Fn::Index) {
      if (args.empty()) Fail("wrong number of args for index: want at least 1 got 0");
      Value v = args[0];
      // Indexes are applied in turn: index .M "a" 0 takes the entry "a" and then its first item.
      // Without an index the value comes back unchanged.
      for (size_t i = 1; i < args.size(); ++i) v = IndexOne(v, args[i]);
      return v;
    }
    if (fn == Fn::Slice) {
      if (args.empty() || args.size() > 3)
        Fail("wrong number of args for slice: want 1 to 3 got " + std::to_string(args.size()));
      Value v = Through(args[0]);
      size_t len = v.Len();
      int64_t lo = args.size() > 1 ? IndexArg(args[1]) : 0;
      int64_t hi = args.size() > 2 ? IndexArg(args[2]) : static_cast<int64_t>(len);
      // The upper bound is exclusive and may equal the length: slice "hello" 1 3 gives "el". The
      // first two tests together rule out a negative `hi`, so the cast holds.
      if (lo < 0 || hi < lo || static_cast<size_t>(hi) > len)
        Fail("slice index out of range: " + std::to_string(lo) + ":" + std::to_string(hi));
      if (v.Kind() == Kind::String) return Value(v.Str().substr(static_cast<size_t>(lo), static_cast<size_t>(hi - lo)));
      if (v.IsList())
        return Value::ListOf(v.Type(), toolkit::List(v.Items().begin() + lo, v.Items().begin() + hi));
      Fail("can't slice item of type " + v.TypeName());
    }
    if (fn == Fn::Print) return Value(PrintArgs(args, false));
    if (fn == Fn::Println) return Value(PrintArgs(args, true));
    if (fn == Fn::Printf) {
      if (args.empty()) Fail("wrong number of args for printf: want at least 1 got 0");
      if (!IsStringArg(args[0])) Fail("printf: the format is of type " + args[0].TypeName() + ", not a text");
      return Value(Printf(args[0].Str(), std::vector<Value>(args.begin() + 1, args.end())));
    }
    // The html result carries the safe HTML type, so it is not escaped a second time in text. The
    // js and urlquery results are plain texts; WalkNode recognises those by the function's name in
    // the pipe.
    if (fn == Fn::Html) return MakeSafeHtml(HtmlEscape(EscaperInput(args)));
    if (fn == Fn::Js) return Value(JsEscape(EscaperInput(args)));
    if (fn == Fn::Urlquery) return Value(QueryEscape(EscaperInput(args)));
    if (fn == Fn::BaseUrl) {
      WantArgs(name, args, 0);
      return Value(env_.baseUrl);
    }
    if (fn == Fn::UnescapeHTML) {
      WantArgs(name, args, 1);
      // Changes the type alone: the printed text is marked as safe HTML without being altered.
      return MakeSafeHtml(PrintedText(args[0]));
    }
    if (fn == Fn::NoCacheUrl) {
      WantArgs(name, args, 1);
      std::string url = PrintedText(args[0]);
      // An address that already has a query is continued with "&": /a?b=1 becomes /a?b=1&nocache=
      // and 32 random characters.
      return Value(url + (url.find('?') != std::string::npos ? "&" : "?") + "nocache=" + toolkit::RandomString(32));
    }
    Fail("function \"" + name + "\" not defined");
  }

  Vars own_;
  // Members are initialised in the order declared here: `vars_` picks its room by `room_` and may
  // refer to `own_`, so both must stay above it.
  bool room_;
  const TemplateSet& set_;
  const ExecEnv& env_;
  Output* output_;
  std::string* out_;  // output_'s own text
  Vars& vars_;
  size_t base_ = 0;  // where the variables of the template being run begin
  int depth_ = 0;
};

// Follows the template calls from one template through the set, checking how each tree reads a field.
class FieldUseScan {
 public:
  // The field name is kept by reference and the pending names as pointers into the caller's text
  // and the trees, so all of them must last for the whole scan.
  FieldUseScan(const TemplateSet& set, const std::string& field) : set_(set), field_(field) {}

  bool Run(const std::string& name) {
    pending_.push_back(&name);
    while (ok_ && !pending_.empty()) {
      const Tree* t = set_.Find(*pending_.back());
      pending_.pop_back();
      // Trees are compared by address, so a template that calls itself ends the scan and a tree
      // known under two names is read once. A name without a tree is passed over.
      if (!t || std::find(seen_.begin(), seen_.end(), t) != seen_.end()) continue;
      seen_.push_back(t);
      Nodes(t->root);
    }
    return ok_;
  }

 private:
  static bool OneOperand(const Pipe& p) { return p.cmds.size() == 1 && p.cmds[0].args.size() == 1; }

  void Nodes(const std::vector<Node>& list) {
    for (const Node& n : list) {
      if (!ok_) return;
      switch (n.kind) {
        case NodeKind::Action: PipeUse(*n.pipe, n.pipe->decl.empty() && OneOperand(*n.pipe), false); break;
        case NodeKind::If:
        case NodeKind::With:
        case NodeKind::Range:
          PipeUse(*n.pipe, false, false);
          Nodes(n.list);
          Nodes(n.elseList);
          break;
        case NodeKind::Template:
          // Passing the whole data on is allowed here, because the called template is put in the
          // queue and checked itself.
          if (n.pipe) PipeUse(*n.pipe, false, n.pipe->decl.empty() && OneOperand(*n.pipe));
          pending_.push_back(&n.text);
          break;
        default: break;
      }
    }
  }

  // `alone`: the pipe is a written action of this one operand; `passed`: a template call's whole data.
  void PipeUse(const Pipe& p, bool alone, bool passed) {
    for (const Command& c : p.cmds)
      for (const Arg& a : c.args) ArgUse(a, alone, passed);
  }

  void ArgUse(const Arg& a, bool alone, bool passed) {
    // Inside parentheses neither exception holds: a field there is an operand of something larger.
    if (a.kind == ArgKind::Pipe && a.pipe) PipeUse(*a.pipe, false, false);
    // Dot counts as the page's data everywhere, even in with and range bodies where it is another
    // value. The scan may therefore say no where yes would be true.
    const bool data = a.kind == ArgKind::Dot || a.kind == ArgKind::Field || (a.kind == ArgKind::Variable && a.name == "$");
    if (!data) return;
    if (a.path.empty()) {
      // A bare dot or $ hands on the whole data, and with it the field, to something the scan does
      // not follow.
      if (!passed) ok_ = false;
    } else if (a.path[0] == field_ && !(alone && a.path.size() == 1)) {
      // With the field Body, {{.Body}} passes, while {{len .Body}}, {{if .Body}} and {{.Body.X}}
      // do not.
      ok_ = false;
    }
  }

  const TemplateSet& set_;
  const std::string& field_;
  std::vector<const std::string*> pending_;
  std::vector<const Tree*> seen_;
  bool ok_ = true;
};

}  // namespace

// Ends the current stretch of own text as a run. It is stored as an offset, not a pointer, since
// text_ may move as it grows; an empty stretch adds no run.
void Output::CloseOwn() {
  if (text_.size() > open_) runs_.push_back(Run{nullptr, open_, text_.size() - open_});
  open_ = text_.size();
}

// Short runs are copied, longer ones referred to when the output allows it. The memory behind a
// referred run must stay unchanged until the output has been read.
void Output::AppendHeld(std::string_view run) {
  if (!refer_ || run.size() < kMinHeld) {
    text_.append(run);
    return;
  }
  // The own text written so far comes before the held run, so it must be closed first to keep the
  // order.
  CloseOwn();
  runs_.push_back(Run{run.data(), 0, run.size()});
  heldBytes_ += run.size();
}

// Refers to the other output's pieces if both sides allow it, and copies them otherwise. After
// referring, `other` must stay alive and must not grow, since its text could move away from under
// the pointers.
void Output::AppendOutput(const Output& other) {
  if (!refer_ || !other.refer_) {
    other.refer_ ? text_.append(other.Joined()) : text_.append(other.text_);
    return;
  }
  for (const Run& r : other.runs_) AppendHeld(std::string_view(r.held ? r.held : other.text_.data() + r.at, r.len));
  // The text after the last closed run is not in runs_ and has to be added separately.
  if (other.text_.size() > other.open_)
    AppendHeld(std::string_view(other.text_.data() + other.open_, other.text_.size() - other.open_));
}

// text_ holds the own runs as well as the open tail, so only the held bytes come on top.
size_t Output::Size() const { return text_.size() + heldBytes_; }

// Gives the page in order as views, the open tail last; they hold until the output is next written
// to.
void Output::Pieces(std::vector<std::string_view>* out) const {
  out->reserve(out->size() + runs_.size() + 1);
  for (const Run& r : runs_) out->emplace_back(r.held ? r.held : text_.data() + r.at, r.len);
  if (text_.size() > open_) out->emplace_back(text_.data() + open_, text_.size() - open_);
}

std::string Output::Joined() const {
  // Without runs the whole page lies in text_.
  if (runs_.empty()) return text_;
  std::string all;
  all.reserve(Size());
  std::vector<std::string_view> pieces;
  Pieces(&pieces);
  for (std::string_view p : pieces) all.append(p);
  return all;
}

bool WritesFieldOnlyAlone(const TemplateSet& set, const std::string& name, const std::string& field) {
  return FieldUseScan(set, field).Run(name);
}

void TemplateSet::Add(const std::string& name, std::shared_ptr<const Tree> tree) {
  auto it = trees_.find(name);
  // An empty tree does not replace one that is there, but a new name accepts it.
  if (it != trees_.end() && tree->IsEmpty()) return;
  trees_[name] = std::move(tree);
  // Replacing a tree may destroy nodes and trees that calls_ still points to; with resolved_ off,
  // Callee does not touch that table.
  resolved_ = false;  // the calls are settled again once every tree is in
}

void TemplateSet::AddFile(const std::shared_ptr<const ParsedFile>& file, const std::string& name,
                          const std::string& alias) {
  if (file->trees.empty()) return;
  // The first tree is the file's own body, stored under the given name and the alias; the others
  // are stored under the names they carry.
  Add(name, file->trees[0]);
  if (!alias.empty() && alias != name) Add(alias, file->trees[0]);
  for (size_t i = 1; i < file->trees.size(); ++i) Add(file->trees[i]->name, file->trees[i]);
}

const Tree* TemplateSet::Find(const std::string& name) const {
  auto it = trees_.find(name);
  return it == trees_.end() ? nullptr : it->second.get();
}

void TemplateSet::ResolveIn(const std::vector<Node>& list) {
  for (const Node& n : list) {
    // A call without a matching tree is stored as null, so Callee returns null for it and
    // WalkTemplate reports the missing name.
    if (n.kind == NodeKind::Template) calls_.emplace(&n, Find(n.text));
    ResolveIn(n.list);
    ResolveIn(n.elseList);
  }
}

void TemplateSet::ResolveCalls() {
  calls_.clear();
  std::vector<const Tree*> seen;
  for (const auto& [name, tree] : trees_) {
    // A tree stored under both a name and an alias is walked once.
    if (std::find(seen.begin(), seen.end(), tree.get()) != seen.end()) continue;
    seen.push_back(tree.get());
    ResolveIn(tree->root);
  }
  resolved_ = true;
}

const Tree* TemplateSet::Callee(const Node& call) const {
  if (resolved_) {
    auto it = calls_.find(&call);
    // A node that is not in the table falls back to the lookup by name.
    if (it != calls_.end()) return it->second;
  }
  return Find(call.text);
}

// On failure the text already written stays in *out and *end is left untouched, so the caller must
// decide what to do with the partial page.
toolkit::Error Execute(const TemplateSet& set, const std::string& name, const Value& data, const ExecEnv& env,
                       Output* out, EscapeContext* end) {
  const Tree* t = set.Find(name);
  if (!t) return toolkit::Error("template: no such template \"" + name + "\"");
  Executor ex(set, env, out);
  try {
    ex.Run(t, data);
  } catch (const ExecFailure& f) {
    // Names the template that was running, which may be one called from `t`. A message reads like:
    // template: page.html:12:5: executing "page" at <.X.Y>: followed by the reason.
    const Tree* at = ex.tree_ ? ex.tree_ : t;
    std::string where = "template: " + at->file;
    if (ex.node_) where += ":" + std::to_string(ex.node_->line) + ":" + std::to_string(ex.node_->col);
    where += ": executing \"" + at->name + "\"";
    if (ex.node_) where += " at <" + ex.node_->src + ">";
    return toolkit::Error(where + ": " + f.msg);
  }
  if (end) *end = ex.ctx_;
  return toolkit::Error();
}

}  // namespace wefta::tmpl
