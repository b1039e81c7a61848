#include "apps/shared/literal_form.h"

#include "toolkit/format.h"
#include "toolkit/m.h"
#include "toolkit/types.h"

namespace appshared {

namespace {

void WriteLiteral(const toolkit::Value& v, std::string& out, int depth) {
  if (depth > 32) {
    out += "...";
    return;
  }
  if (v.IsAbsent()) {
    out += "<nil>";
    return;
  }
  const toolkit::TypeInfo* t = v.Type();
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
      WriteLiteral(target, out, depth + 1);
    }
  } else if (v.IsList()) {
    out += t->name + "{";
    bool first = true;
    for (const auto& item : v.Items()) {
      if (!first) out += ", ";
      first = false;
      WriteLiteral(item, out, depth + 1);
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
      WriteLiteral(e.value, out, depth + 1);
    }
    out += "}";
  } else if (v.IsRecord() && v.Addr()) {
    out += t->name + "{";
    bool first = true;
    for (const auto& f : t->fields) {
      if (!f.addr) continue;
      const toolkit::TypeInfo* ft = f.type ? f.type : (f.typeFn ? f.typeFn() : nullptr);
      if (!ft || !ft->view) continue;
      if (!first) out += ", ";
      first = false;
      out += f.name + ":";
      WriteLiteral(ft->view(f.addr(v.Addr()), v.Heap()), out, depth + 1);
    }
    out += "}";
  } else {
    out += toolkit::FormatValue(v);
  }
}

}  // namespace

std::string LiteralForm(const toolkit::Value& v) {
  std::string out;
  WriteLiteral(v, out, 0);
  return out;
}

}  // namespace appshared
