#include "toolkit/value.h"

#include "toolkit/m.h"
#include "toolkit/map_data.h"

namespace toolkit {

namespace {
template <class T>
const T& Empty() {
  static const T v{};
  return v;
}
}  // namespace

Value::Value(const char* s) : t_(types::String()), h_(std::make_shared<std::string>(s ? s : "")) {}
Value::Value(std::string s) : t_(types::String()), h_(std::make_shared<std::string>(std::move(s))) {}
Value::Value(const Time& t) : t_(types::Time()), h_(std::make_shared<Time>(t)) {}
Value::Value(const ObjectId& id) : t_(types::ObjectId()), h_(std::make_shared<ObjectId>(id)) {}
Value::Value(const M& m) : t_(types::M()), h_(m.Shared()) {}
Value::Value(const Error& e) {
  if (!e) return;
  t_ = types::Error();
  h_ = std::make_shared<std::string>(e.Text());
  n_.p = h_.get();
}
Value::Value(List items) : t_(types::List()), h_(std::make_shared<List>(std::move(items))) {}

Value Value::Uint(uint64_t u) {
  Value v;
  v.t_ = types::Uint();
  v.n_.u = u;
  return v;
}
Value Value::Uint8(uint64_t u) {
  Value v;
  v.t_ = types::Uint8();
  v.n_.u = static_cast<uint8_t>(u);
  return v;
}
Value Value::Float32(double f) { return Value(static_cast<float>(f)); }

Value Value::NumberText(std::string text) {
  Value v;
  v.t_ = types::NumberText();
  v.h_ = std::make_shared<std::string>(std::move(text));
  return v;
}

Value Value::Bytes(std::string bytes) {
  Value v;
  v.t_ = types::Bytes();
  v.h_ = std::make_shared<std::string>(std::move(bytes));
  return v;
}

Value Value::ListOf(const TypeInfo* listType, List items) {
  Value v;
  v.t_ = listType;
  v.h_ = std::make_shared<List>(std::move(items));
  return v;
}

Value Value::NilOf(const TypeInfo* type) {
  Value v;
  v.t_ = type;
  return v;
}

Value Value::PlainMap(const M& m) {
  Value v;
  v.t_ = types::PlainMap();
  v.h_ = m.Shared();
  return v;
}

Value Value::View(const TypeInfo* type, const void* obj, const std::shared_ptr<void>& keep) {
  if (!type || !type->view || !obj) return Value();
  return type->view(obj, keep);
}

Value Value::Boxed(const TypeInfo* type, const void* addr, std::shared_ptr<void> keep) {
  Value v;
  v.t_ = type;
  if (type && (type->kind == ::toolkit::Kind::Ptr || (type->kind == ::toolkit::Kind::Struct && type->special == Special::None)))
    v.n_.p = addr;
  v.h_ = std::move(keep);
  return v;
}

std::string Value::TypeName() const { return t_ ? t_->name : "<nil>"; }

bool Value::IsNil() const {
  if (!t_) return true;
  switch (t_->kind) {
    case ::toolkit::Kind::Slice:
    case ::toolkit::Kind::Map: return h_ == nullptr;
    case ::toolkit::Kind::Ptr: return t_->special != Special::Error && n_.p == nullptr;
    default: return false;
  }
}

bool Value::IsNumber() const {
  auto k = Kind();
  return IsSignedKind(k) || IsUnsignedKind(k) || IsFloatKind(k);
}

int64_t Value::Int() const {
  auto k = Kind();
  if (IsSignedKind(k)) return n_.i;
  if (IsUnsignedKind(k)) return static_cast<int64_t>(n_.u);
  if (IsFloatKind(k)) return static_cast<int64_t>(n_.f);
  return 0;
}

uint64_t Value::Uint() const {
  auto k = Kind();
  if (IsSignedKind(k)) return static_cast<uint64_t>(n_.i);
  if (IsUnsignedKind(k)) return n_.u;
  if (IsFloatKind(k)) return static_cast<uint64_t>(n_.f);
  return 0;
}

double Value::Float() const {
  auto k = Kind();
  if (IsSignedKind(k)) return static_cast<double>(n_.i);
  if (IsUnsignedKind(k)) return static_cast<double>(n_.u);
  if (IsFloatKind(k)) return n_.f;
  return 0;
}

const std::string& Value::Str() const {
  if (!t_ || !h_) return Empty<std::string>();
  if ((t_->kind == ::toolkit::Kind::String && t_->special != Special::ObjectId) || t_->special == Special::Bytes ||
      t_->special == Special::Error)
    return *static_cast<const std::string*>(h_.get());
  return Empty<std::string>();
}

const Time& Value::AsTime() const {
  if (GetSpecial() == Special::Time && h_) return *static_cast<const Time*>(h_.get());
  return Empty<Time>();
}

ObjectId Value::AsObjectId() const {
  if (GetSpecial() == Special::ObjectId && h_) return *static_cast<const ObjectId*>(h_.get());
  return ObjectId();
}

M Value::AsM() const {
  if (Kind() != ::toolkit::Kind::Map) return M::Nil();
  return M(std::static_pointer_cast<MapData>(h_));
}

const List& Value::Items() const {
  if (IsList() && h_) return *static_cast<const List*>(h_.get());
  return Empty<List>();
}

List* Value::MutableItems() const {
  if (IsList() && h_) return static_cast<List*>(h_.get());
  return nullptr;
}

size_t Value::Len() const {
  switch (Kind()) {
    case ::toolkit::Kind::String: return Str().size();
    case ::toolkit::Kind::Slice: return GetSpecial() == Special::Bytes ? Str().size() : Items().size();
    case ::toolkit::Kind::Map: return h_ ? static_cast<const MapData*>(h_.get())->entries.size() : 0;
    default: return 0;
  }
}

Value Value::Deref() const {
  if (Kind() != ::toolkit::Kind::Ptr || GetSpecial() == Special::Error) return *this;
  if (!n_.p || !t_->elem) return Value();
  return View(t_->elem, n_.p, h_);
}

}  // namespace toolkit
