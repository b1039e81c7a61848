/*
 * Wraps immutable BSON bytes in a Document and reads fields out of them through libbson. The
 * factories either copy their input into a new shared buffer or adopt one, and all end in the
 * private constructor, which lays a libbson view over that buffer. The typed readers share Lookup
 * to find a field, check its stored type and return a copy of the value, so results do not depend
 * on the Document's lifetime.
 */
#include "mongo/document.h"

#include <bson/bson.h>

#include <cmath>

namespace mongo {

namespace {

// The length 5 is passed explicitly because the literal holds zero bytes, at which a plain C
// string would end. The object is never freed, so Documents destroyed late in the process can
// still use it.
const std::shared_ptr<const std::string>& EmptyBytes() {
  static const auto* e = new std::shared_ptr<const std::string>(std::make_shared<const std::string>(std::string("\x05\0\0\0\0", 5)));
  return *e;
}

// The view of the empty document, shared by every empty and moved-from Document (views are only read),
// so that making and moving documents allocates no view; never freed.
bson_t* EmptyView() {
  static bson_t* v = [] {
    auto* b = new bson_t;
    const std::string& e = *EmptyBytes();
    bson_init_static(b, reinterpret_cast<const uint8_t*>(e.data()), e.size());
    return b;
  }();
  return v;
}

// Follows a dotted path, where array elements go by their index, as in "items.0.name". The path is
// copied because libbson wants a zero-terminated string and a string_view need not be one.
bool Lookup(const bson_t* b, std::string_view path, bson_iter_t* it) {
  bson_iter_t root;
  if (!bson_iter_init(&root, b)) return false;
  std::string p(path);
  return bson_iter_find_descendant(&root, p.c_str(), it);
}

}  // namespace

Document::Document() : bytes_(EmptyBytes()), view_(EmptyView()) {}

// Checks nothing: the bytes must already be one well-formed document. The view points into the
// string's data, which stays in place when the shared pointer is moved or swapped, so bytes_ and
// view_ must always travel together.
Document::Document(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)), view_(new bson_t) {
  bson_init_static(view_, reinterpret_cast<const uint8_t*>(bytes_->data()), bytes_->size());
}

Document Document::Adopt(std::shared_ptr<const std::string> bytes) { return Document(std::move(bytes)); }

Document Document::FromBson(const bson_t* b) {
  if (!b) return Document();
  return Document(std::make_shared<const std::string>(reinterpret_cast<const char*>(bson_get_data(b)), b->len));
}

std::pair<Document, Error> Document::FromBytes(std::string_view bytes) {
  bson_t view;
  // Five bytes is the smallest BSON document: a four-byte length and the end byte.
  // bson_init_static also refuses a length prefix that differs from the size given.
  if (bytes.size() < 5 || !bson_init_static(&view, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
    return {Document(), Error(Error::kBadValue, "invalid BSON document")};
  size_t offset = 0;
  // Walks the structure only; without further flags, things such as the UTF-8 of texts are not
  // checked.
  if (!bson_validate(&view, BSON_VALIDATE_NONE, &offset))
    return {Document(), Error(Error::kBadValue, "invalid BSON document at offset " + std::to_string(offset))};
  return {Document(std::make_shared<const std::string>(bytes)), Error()};
}

std::pair<Document, Error> Document::FromJson(std::string_view json) {
  bson_error_t err;
  bson_t* b = bson_new_from_json(reinterpret_cast<const uint8_t*>(json.data()), ssize_t(json.size()), &err);
  if (!b) return {Document(), Error(Error::kFailedToParse, std::string("invalid JSON document: ") + err.message)};
  Document d = FromBson(b);
  bson_destroy(b);
  return {std::move(d), Error()};
}

// Shares the bytes but makes a view of its own, so either Document can be destroyed first.
Document::Document(const Document& other) : Document(other.bytes_) {}
Document& Document::operator=(const Document& other) {
  if (this != &other) *this = Document(other.bytes_);
  return *this;
}
// Starts as the empty document and swaps, so the source is left as a usable {} and not with null
// pointers.
Document::Document(Document&& other) noexcept : bytes_(EmptyBytes()), view_(EmptyView()) {
  std::swap(bytes_, other.bytes_);
  std::swap(view_, other.view_);
}
// The source receives this object's former content, which lives on until the source is destroyed
// or assigned again.
Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    std::swap(bytes_, other.bytes_);
    std::swap(view_, other.view_);
  }
  return *this;
}
Document::~Document() {
  // The empty view is shared by many Documents and must not be deleted with one of them.
  if (view_ != EmptyView()) delete view_;
}

std::string Document::Json() const {
  size_t n = 0;
  char* s = bson_as_relaxed_extended_json(view_, &n);
  std::string out = s ? std::string(s, n) : std::string();
  bson_free(s);
  return out;
}

std::string Document::CanonicalJson() const {
  size_t n = 0;
  char* s = bson_as_canonical_extended_json(view_, &n);
  std::string out = s ? std::string(s, n) : std::string();
  bson_free(s);
  return out;
}

bool Document::Has(std::string_view path) const {
  bson_iter_t it;
  return Lookup(view_, path, &it);
}

std::optional<std::string> Document::GetString(std::string_view path) const {
  bson_iter_t it;
  if (!Lookup(view_, path, &it) || !BSON_ITER_HOLDS_UTF8(&it)) return std::nullopt;
  uint32_t len = 0;
  const char* s = bson_iter_utf8(&it, &len);
  // The stored length is used, so a text with zero bytes inside comes back whole.
  return std::string(s, len);
}

std::optional<int64_t> Document::GetInt(std::string_view path) const {
  bson_iter_t it;
  if (!Lookup(view_, path, &it)) return std::nullopt;
  if (BSON_ITER_HOLDS_INT32(&it)) return bson_iter_int32(&it);
  if (BSON_ITER_HOLDS_INT64(&it)) return bson_iter_int64(&it);
  if (BSON_ITER_HOLDS_DOUBLE(&it)) {
    double d = bson_iter_double(&it);
    // 3.0 gives 3, while 3.5 gives nullopt. NaN fails the first test as it equals nothing,
    // infinity the second. The bound lies just under 2^63 (about 9.223e18), so the cast cannot
    // overflow.
    if (std::floor(d) == d && std::fabs(d) < 9.2e18) return int64_t(d);
  }
  return std::nullopt;
}

std::optional<double> Document::GetDouble(std::string_view path) const {
  bson_iter_t it;
  if (!Lookup(view_, path, &it)) return std::nullopt;
  if (BSON_ITER_HOLDS_INT32(&it)) return bson_iter_int32(&it);
  // Integers beyond 2^53 may be rounded here.
  if (BSON_ITER_HOLDS_INT64(&it)) return double(bson_iter_int64(&it));
  if (BSON_ITER_HOLDS_DOUBLE(&it)) return bson_iter_double(&it);
  return std::nullopt;
}

std::optional<bool> Document::GetBool(std::string_view path) const {
  bson_iter_t it;
  if (!Lookup(view_, path, &it) || !BSON_ITER_HOLDS_BOOL(&it)) return std::nullopt;
  return bson_iter_bool(&it);
}

std::optional<ObjectId> Document::GetObjectId(std::string_view path) const {
  bson_iter_t it;
  if (!Lookup(view_, path, &it) || !BSON_ITER_HOLDS_OID(&it)) return std::nullopt;
  return ObjectId::FromBytes(bson_iter_oid(&it)->bytes);
}

// The bytes are copied out of the parent. An array comes back as a document with the keys "0", "1"
// and so on.
std::optional<Document> Document::GetDocument(std::string_view path) const {
  bson_iter_t it;
  if (!Lookup(view_, path, &it) || !(BSON_ITER_HOLDS_DOCUMENT(&it) || BSON_ITER_HOLDS_ARRAY(&it))) return std::nullopt;
  uint32_t len = 0;
  const uint8_t* data = nullptr;
  if (BSON_ITER_HOLDS_DOCUMENT(&it)) {
    bson_iter_document(&it, &len, &data);
  } else {
    bson_iter_array(&it, &len, &data);
  }
  return Document(std::make_shared<const std::string>(reinterpret_cast<const char*>(data), len));
}

}  // namespace mongo
