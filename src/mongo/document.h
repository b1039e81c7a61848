// mongo::Document is one BSON document crossing the client API: an immutable, shared buffer of
// BSON bytes with a libbson view of it. Copies share the bytes (documents never change once
// made, so a copy behaves as a deep copy); moves are cheap. Safe to read from many threads.
//
// Building documents from records and value maps belongs to the data-access driver; here there
// are only the raw forms (bytes, a libbson document, extended JSON) and a few typed readers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "mongo/error.h"
#include "mongo/object_id.h"

typedef struct _bson_t bson_t;

namespace mongo {

class Document {
 public:
  // The empty document {}.
  Document();
  // A copy of a libbson document.
  static Document FromBson(const bson_t* b);
  // A copy of BSON bytes; fails when they are not one well-formed document.
  static std::pair<Document, Error> FromBytes(std::string_view bytes);
  // Adopts shared bytes that the caller guarantees are one well-formed document.
  static Document Adopt(std::shared_ptr<const std::string> bytes);
  // Reads MongoDB extended JSON (canonical or relaxed: {"$oid": ...}, {"$date": ...}).
  static std::pair<Document, Error> FromJson(std::string_view json);

  Document(const Document& other);
  Document& operator=(const Document& other);
  Document(Document&& other) noexcept;
  Document& operator=(Document&& other) noexcept;
  ~Document();

  // The libbson view; valid while this Document lives.
  const bson_t* Bson() const { return view_; }
  std::string_view Bytes() const { return *bytes_; }
  const std::shared_ptr<const std::string>& Shared() const { return bytes_; }
  bool Empty() const { return bytes_->size() <= 5; }

  // Relaxed extended JSON, as libbson writes it.
  std::string Json() const;
  // Canonical extended JSON (types exact: {"$numberInt": "1"}).
  std::string CanonicalJson() const;

  // Typed readers of a top-level (or dotted) field; nullopt when absent or of another type.
  bool Has(std::string_view path) const;
  std::optional<std::string> GetString(std::string_view path) const;
  std::optional<int64_t> GetInt(std::string_view path) const;  // int32, int64 or an integral double
  std::optional<double> GetDouble(std::string_view path) const;  // any number
  std::optional<bool> GetBool(std::string_view path) const;
  std::optional<ObjectId> GetObjectId(std::string_view path) const;
  std::optional<Document> GetDocument(std::string_view path) const;  // sub-document or array

  // Byte equality.
  friend bool operator==(const Document& a, const Document& b) { return a.Bytes() == b.Bytes(); }

 private:
  explicit Document(std::shared_ptr<const std::string> bytes);
  std::shared_ptr<const std::string> bytes_;
  bson_t* view_ = nullptr;  // owned; a static view of bytes_
};

}  // namespace mongo
