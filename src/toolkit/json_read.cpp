// The JSON reader: Boost.JSON's SAX parser builds untyped value trees; DecodeValue moves a tree into
// typed C++ objects by their descriptors.
#include <boost/json/basic_parser_impl.hpp>

#include <cctype>
#include <cstdlib>

#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/map_data.h"

namespace toolkit {

namespace {

struct Frame {
  Value value;  // the container being filled
  MapData* map = nullptr;
  List* list = nullptr;
  std::string key;
};

class TreeBuilder {
 public:
  static constexpr std::size_t max_object_size = std::size_t(-1);
  static constexpr std::size_t max_array_size = std::size_t(-1);
  static constexpr std::size_t max_key_size = std::size_t(-1);
  static constexpr std::size_t max_string_size = std::size_t(-1);

  explicit TreeBuilder(bool numbersAsText) : numbersAsText_(numbersAsText) { stack_.reserve(16); }

  bool on_document_begin(boost::json::error_code&) { return true; }
  bool on_document_end(boost::json::error_code&) { return true; }
  bool on_object_begin(boost::json::error_code&) {
    auto d = std::make_shared<MapData>();
    Frame f;
    f.map = d.get();
    f.value = Value::Boxed(types::PlainMap(), d.get(), d);
    stack_.push_back(std::move(f));
    return true;
  }
  bool on_object_end(std::size_t, boost::json::error_code&) { return Close(); }
  bool on_array_begin(boost::json::error_code&) {
    Frame f;
    f.value = Value::ListOf(types::List(), {});
    f.list = f.value.MutableItems();
    stack_.push_back(std::move(f));
    return true;
  }
  bool on_array_end(std::size_t, boost::json::error_code&) { return Close(); }
  bool on_key_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    buf_.append(s.data(), s.size());
    return true;
  }
  bool on_key(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    Frame& f = stack_.back();
    if (buf_.empty()) {
      f.key.assign(s.data(), s.size());
    } else {
      buf_.append(s.data(), s.size());
      f.key = std::move(buf_);
      buf_.clear();
    }
    return true;
  }
  bool on_string_part(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    buf_.append(s.data(), s.size());
    return true;
  }
  bool on_string(boost::json::string_view s, std::size_t, boost::json::error_code&) {
    if (buf_.empty()) return Emit(Value(std::string(s.data(), s.size())));
    buf_.append(s.data(), s.size());
    Value v(std::move(buf_));
    buf_.clear();
    return Emit(std::move(v));
  }
  bool on_number_part(boost::json::string_view s, boost::json::error_code&) {
    buf_.append(s.data(), s.size());
    return true;
  }
  bool on_int64(int64_t i, boost::json::string_view s, boost::json::error_code&) {
    return Number(s, static_cast<double>(i));
  }
  bool on_uint64(uint64_t u, boost::json::string_view s, boost::json::error_code&) {
    return Number(s, static_cast<double>(u));
  }
  bool on_double(double d, boost::json::string_view s, boost::json::error_code&) { return Number(s, d); }
  bool on_bool(bool b, boost::json::error_code&) { return Emit(Value(b)); }
  bool on_null(boost::json::error_code&) { return Emit(Value()); }
  bool on_comment_part(boost::json::string_view, boost::json::error_code&) { return true; }
  bool on_comment(boost::json::string_view, boost::json::error_code&) { return true; }

  Value root;

 private:
  bool Number(boost::json::string_view s, double d) {
    if (!numbersAsText_) {
      buf_.clear();
      return Emit(Value(d));
    }
    if (buf_.empty()) return Emit(Value::NumberText(std::string(s.data(), s.size())));
    buf_.append(s.data(), s.size());
    Value v = Value::NumberText(std::move(buf_));
    buf_.clear();
    return Emit(std::move(v));
  }
  bool Emit(Value v) {
    if (stack_.empty()) {
      root = std::move(v);
      return true;
    }
    Frame& f = stack_.back();
    if (f.map) {
      f.map->Set(std::move(f.key), std::move(v));
      f.key.clear();
    } else {
      f.list->push_back(std::move(v));
    }
    return true;
  }
  bool Close() {
    Value v = std::move(stack_.back().value);
    stack_.pop_back();
    return Emit(std::move(v));
  }
  bool numbersAsText_;
  std::string buf_;
  std::vector<Frame> stack_;
};

std::string What(const Value& v) {
  switch (v.Kind()) {
    case Kind::Bool: return "bool";
    case Kind::String: return v.GetSpecial() == Special::NumberText ? "number " + v.Str() : "string";
    case Kind::Slice: return "array";
    case Kind::Map: return "object";
    default: return v.IsNumber() ? "number" : "value";
  }
}

class Decoder {
 public:
  Error first;
  void Into(const Value& v, const TypeInfo* t, void* obj);

 private:
  void Fail(const Value& v, const TypeInfo* t) {
    if (!first) first = Error("json: cannot unmarshal " + What(v) + " into Go value of type " + t->name);
  }
  void Record(const Value& v, const TypeInfo* t, void* obj);
  bool Number(const Value& v, const TypeInfo* t, void* obj);
};

bool EqualFold(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Record members for decoding: JSON name and path through embedded records.
struct Member {
  std::string name;
  std::vector<const FieldInfo*> path;
  int depth;
};

void CollectMembers(const TypeInfo* t, std::vector<const FieldInfo*>& path, int depth, std::vector<Member>& out) {
  for (const auto& f : t->fields) {
    if (f.jsonSkip) continue;
    bool tagged = !f.tag.empty() && f.jsonName != f.name;
    if (f.embedded && !tagged) {
      const TypeInfo* et = f.type->kind == Kind::Ptr ? f.type->elem : f.type;
      if (et && et->kind == Kind::Struct && et->special == Special::None) {
        path.push_back(&f);
        CollectMembers(et, path, depth + 1, out);
        path.pop_back();
        continue;
      }
    }
    if (!f.isPublic) continue;
    Member m{f.jsonName, path, depth};
    m.path.push_back(&f);
    out.push_back(std::move(m));
  }
}

const std::vector<Member>& MembersOf(const TypeInfo* t) {
  std::call_once(t->decodePlanOnce, [t] {
    std::vector<const FieldInfo*> path;
    std::vector<Member> all;
    auto kept = std::make_shared<std::vector<Member>>();
    CollectMembers(t, path, 0, all);
    for (auto& m : all) {
      bool hidden = false;
      for (const auto& o : all)
        if (&o != &m && o.name == m.name && o.depth < m.depth) hidden = true;
      if (!hidden) kept->push_back(std::move(m));
    }
    t->decodePlan = kept;
  });
  return *static_cast<const std::vector<Member>*>(t->decodePlan.get());
}

void Decoder::Record(const Value& v, const TypeInfo* t, void* obj) {
  if (!v.IsMap()) {
    Fail(v, t);
    return;
  }
  const auto& members = MembersOf(t);
  for (const auto& e : v.AsM().Entries()) {
    const Member* m = nullptr;
    for (const auto& c : members)
      if (c.name == e.key) {
        m = &c;
        break;
      }
    if (!m)
      for (const auto& c : members)
        if (EqualFold(c.name, e.key)) {
          m = &c;
          break;
        }
    if (!m) continue;
    void* addr = obj;
    for (size_t i = 0; i < m->path.size(); ++i) {
      const FieldInfo* f = m->path[i];
      addr = f->mutAddr(addr);
      if (i + 1 < m->path.size() && f->type->kind == Kind::Ptr) {
        void* target = const_cast<void*>(f->type->deref(addr));
        addr = target ? target : f->type->alloc(addr);
      }
    }
    const FieldInfo* f = m->path.back();
    if (f->asString && e.value.Kind() == Kind::String && f->type->kind != Kind::String) {
      auto [inner, err] = ParseJson(e.value.Str());
      if (err) {
        if (!first) first = Error("json: invalid use of ,string struct tag, trying to unmarshal \"" + e.value.Str() +
                                  "\" into " + f->type->name);
        continue;
      }
      Into(inner, f->type, addr);
      continue;
    }
    Into(e.value, f->type, addr);
  }
}

bool Decoder::Number(const Value& v, const TypeInfo* t, void* obj) {
  Kind k = t->kind;
  if (v.GetSpecial() == Special::NumberText) {
    const std::string& s = v.Str();
    if (IsFloatKind(k)) {
      auto [d, ok] = StringToFloat(s);
      if (!ok) return false;
      return t->assign(obj, Value(d));
    }
    int64_t n;
    if (IsSignedKind(k) || t->special == Special::Duration) {
      if (!ParseInt64(s, &n)) return false;
      return t->assign(obj, Value::Int64(n));
    }
    if (IsUnsignedKind(k)) {
      if (s.empty() || s[0] == '-') return false;
      char* end = nullptr;
      errno = 0;
      unsigned long long u = std::strtoull(s.c_str(), &end, 10);
      if (errno || *end) return false;
      return t->assign(obj, Value(u));
    }
    return false;
  }
  if (!v.IsNumber()) return false;
  if ((IsSignedKind(k) || IsUnsignedKind(k)) && IsFloatKind(v.Kind()) && v.Float() != std::trunc(v.Float()))
    return false;
  return t->assign(obj, v);
}

void Decoder::Into(const Value& v, const TypeInfo* t, void* obj) {
  Kind k = t->kind;
  if (v.IsAbsent()) {
    // null: leaves records, numbers, texts and booleans; clears lists, maps, pointers and untyped slots.
    if (k == Kind::Slice || k == Kind::Map || k == Kind::Ptr || k == Kind::Interface) t->assign(obj, Value());
    return;
  }
  switch (t->special) {
    case Special::Time: {
      if (v.IsTime()) {
        t->assign(obj, v);
        return;
      }
      Time tm;
      if (v.Kind() != Kind::String || v.GetSpecial() == Special::NumberText) {
        Fail(v, t);
        return;
      }
      if (!Time::ParseRFC3339(v.Str(), &tm)) {
        if (!first) first = Error("parsing time \"" + v.Str() + "\" as \"2006-01-02T15:04:05Z07:00\": cannot parse");
        return;
      }
      t->assign(obj, Value(tm));
      return;
    }
    case Special::ObjectId:
      if (!t->assign(obj, v)) {
        if (!first) first = Error("invalid ObjectId in JSON: " + Jsonify(v));
      }
      return;
    case Special::Bytes: {
      if (v.GetSpecial() == Special::Bytes) {
        t->assign(obj, v);
        return;
      }
      if (v.Kind() != Kind::String) {
        Fail(v, t);
        return;
      }
      std::string raw;
      if (!Base64Decode(v.Str(), &raw)) {
        if (!first) first = Error("illegal base64 data in JSON input");
        return;
      }
      t->assign(obj, Value::Bytes(std::move(raw)));
      return;
    }
    case Special::M: {
      if (!v.IsMap()) {
        Fail(v, t);
        return;
      }
      M* target = static_cast<M*>(obj);
      if (target->IsNil()) *target = M();
      for (const auto& e : v.AsM().Entries()) target->Set(e.key, e.value);
      return;
    }
    case Special::Duration:
      if (!Number(v, t, obj)) Fail(v, t);
      return;
    default: break;
  }
  switch (k) {
    case Kind::Interface: t->assign(obj, v); return;
    case Kind::Bool:
      if (v.Kind() != Kind::Bool) Fail(v, t);
      else t->assign(obj, v);
      return;
    case Kind::String:
      if (v.Kind() != Kind::String || v.GetSpecial() == Special::NumberText) Fail(v, t);
      else t->assign(obj, v);
      return;
    case Kind::Struct:
      if (v.IsRecord() && v.Type() == t) {
        t->assign(obj, v);
        return;
      }
      Record(v, t, obj);
      return;
    case Kind::Slice: {
      if (!v.IsList() || !t->resize) {
        Fail(v, t);
        return;
      }
      const auto& items = v.Items();
      t->resize(obj, 0);
      t->resize(obj, items.size());
      for (size_t i = 0; i < items.size(); ++i) Into(items[i], t->elem, t->mutAt(obj, i));
      return;
    }
    case Kind::Map: {
      if (!v.IsMap() || !t->slot) {
        Fail(v, t);
        return;
      }
      for (const auto& e : v.AsM().Entries()) Into(e.value, t->elem, t->slot(obj, e.key));
      return;
    }
    case Kind::Ptr: {
      if (!t->deref) {
        Fail(v, t);
        return;
      }
      void* target = const_cast<void*>(t->deref(obj));
      if (!target) target = t->alloc(obj);
      Into(v, t->elem, target);
      return;
    }
    default:
      if (IsSignedKind(k) || IsUnsignedKind(k) || IsFloatKind(k)) {
        if (!Number(v, t, obj)) Fail(v, t);
        return;
      }
      Fail(v, t);
  }
}

}  // namespace

std::pair<Value, Error> ParseJson(std::string_view text, JsonReadOptions opt) {
  size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  if (start == text.size()) return {Value(), Error("unexpected end of JSON input")};
  boost::json::parse_options po;
  po.max_depth = 10000;
  po.allow_invalid_utf8 = true;
  boost::json::basic_parser<TreeBuilder> p(po, opt.numbersAsText);
  boost::json::error_code ec;
  p.write_some(false, text.data(), text.size(), ec);
  if (ec) {
    if (ec == boost::json::error::incomplete) return {Value(), Error("unexpected end of JSON input")};
    return {Value(), Error("invalid JSON: " + ec.message())};
  }
  return {std::move(p.handler().root), Error()};
}

Error DecodeValue(const Value& tree, const TypeInfo* type, void* obj) {
  Decoder d;
  d.Into(tree, type, obj);
  return d.first;
}

Error UnjsonInto(std::string_view text, const TypeInfo* type, void* obj, JsonReadOptions opt) {
  auto [tree, err] = ParseJson(text, opt);
  if (err) return err;
  return DecodeValue(tree, type, obj);
}

}  // namespace toolkit
