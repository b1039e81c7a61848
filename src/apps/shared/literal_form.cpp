/*
 * Renders a toolkit value as text by recursive descent. WriteLiteral appends to one string shared
 * by the whole walk, choosing the form by the value's special kind first and its shape second, and
 * calls itself for pointer targets, list items, map entries and record fields. The two public
 * functions differ only in the mask flag, which is passed down unchanged; with it set, a value
 * whose key or field name HiddenName accepts is replaced and not walked.
 */
#include "apps/shared/literal_form.h"

#include "toolkit/format.h"
#include "toolkit/m.h"
#include "toolkit/types.h"

namespace appshared {

namespace {

// Folds only A to Z, then looks for two words anywhere but "body" as the whole name:
// "UserPasswordHash" and "Body" are hidden, "bodyText" is not.
bool HiddenName(const std::string& name) {
  std::string lower;
  for (char c : name) lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
  return lower.find("password") != std::string::npos || lower.find("secret") != std::string::npos ||
         lower == "body";
}

void WriteLiteral(const toolkit::Value& v, std::string& out, int depth, bool mask) {
  // Pointers, lists, maps and records each add one level, so a value at depth 33 prints as "...".
  // This also ends the walk of a pointer that leads back to itself.
  if (depth > 32) {
    out += "...";
    return;
  }
  if (v.IsAbsent()) {
    out += "<nil>";
    return;
  }
  const toolkit::TypeInfo* t = v.Type();
  // Settled before the shape tests, so that a special value keeps its type name even if it would
  // also pass as a string or a list.
  switch (v.GetSpecial()) {
    case toolkit::Special::Time:
    case toolkit::Special::Duration:
    case toolkit::Special::ObjectId:
    case toolkit::Special::Error:
      out += t->name + "(" + toolkit::Quote(toolkit::FormatValue(v)) + ")";
      return;
    case toolkit::Special::NumberText:
      out += t->name + "(" + toolkit::Quote(v.Str()) + ")";
      return;
    case toolkit::Special::Bytes:
      out += t->name + "{" + toolkit::Quote(v.Str()) + "}";
      return;
    default:
      break;
  }
  if (v.IsString()) {
    out += toolkit::Quote(v.Str());
  } else if (v.IsPointer()) {
    toolkit::Value target = v.Deref();
    if (target.IsAbsent()) {
      out += "(" + t->name + ")(nil)";
    } else {
      out += "&";
      WriteLiteral(target, out, depth + 1, mask);
    }
  } else if (v.IsList()) {
    out += t->name + "{";
    bool first = true;
    for (const auto& item : v.Items()) {
      if (!first) out += ", ";
      first = false;
      WriteLiteral(item, out, depth + 1, mask);
    }
    out += "}";
  } else if (v.IsMap() && !v.AsM().IsNil()) {
    out += t->name + "{";
    bool first = true;
    toolkit::M m = v.AsM();
    for (const auto& e : m.Entries()) {
      if (!first) out += ", ";
      first = false;
      out += toolkit::Quote(e.key) + ":";
      if (mask && HiddenName(e.key))
        out += kHiddenValue;
      else
        WriteLiteral(e.value, out, depth + 1, mask);
    }
    out += "}";
  } else if (v.IsRecord() && v.Addr()) {
    out += t->name + "{";
    bool first = true;
    for (const auto& f : t->fields) {
      if (!f.addr) continue;
      const toolkit::TypeInfo* ft = f.type ? f.type : (f.typeFn ? f.typeFn() : nullptr);
      // Skipped fields must be passed over before the separator is written, or a stray ", " would
      // appear.
      if (!ft || !ft->view) continue;
      if (!first) out += ", ";
      first = false;
      out += f.name + ":";
      if (mask && HiddenName(f.name))
        out += kHiddenValue;
      else
        WriteLiteral(ft->view(f.addr(v.Addr()), v.Heap()), out, depth + 1, mask);
    }
    out += "}";
  } else {
    out += toolkit::FormatValue(v);
  }
}

}  // namespace

std::string LiteralForm(const toolkit::Value& v) {
  std::string out;
  WriteLiteral(v, out, 0, false);
  return out;
}

std::string MaskedLiteralForm(const toolkit::Value& v) {
  std::string out;
  WriteLiteral(v, out, 0, true);
  return out;
}

}  // namespace appshared
