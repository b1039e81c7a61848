// Shorthands for the record declarations of the commercial-banking records (web-cb's models and the
// console data tools' loader records).
//
// A record is declared beside its struct as
//
//   WEBCB_DESCRIBED(PXQ_RECORD_EMBED(webcb, RegionModel, (orm::ModelBase), (Id, R"(bson:"_id")")...))
//   WEBCB_RECORD_EXTERN(RegionModel)
//
// and its source defines WEBCB_RECORD_INSTANCE(RegionModel). The record macro (the field list with its
// stored and JSON keys) is expanded only in the library's own sources, which define
// WEBCB_MODELS_DESCRIBE before their first include (web-cb's models and cbrecords); everywhere else WEBCB_RECORD_EXTERN declares the one
// compiled function that gives the record's descriptor, so the big records cost their users nothing at
// build time.
//
// Records whose fields are shared with another shape (a value row and its staging copy, the loader's
// narrower key metric) are declared from one field list: WEBCB_FIELD_LIST(F) expands F(type, name, tag)
// for each field, WEBCB_MEMBER declares the field, WEBCB_ENTRY gives its descriptor entry and
// WEBCB_SKIP drops it.
#pragma once

#include <boost/preprocessor/stringize.hpp>

#include "toolkit/object_id.h"
#include "toolkit/record.h"

// (Field, bson:"Field"): a field stored under its name exactly, with its capitals (the codec's default
// is the name in lower case).
#define WEBCB_AS_NAMED(F) (F, "bson:\"" BOOST_PP_STRINGIZE(F) "\"")

// 64-bit integers are stored as 32-bit BSON integers when the value fits: (Field, bson:",minsize") keeps
// the lower-case key, WEBCB_AS_NAMED_MIN(F) the field's name.
#define WEBCB_MINSIZE R"(bson:",minsize")"
#define WEBCB_MIN(F) (F, WEBCB_MINSIZE)
#define WEBCB_AS_NAMED_MIN(F) (F, "bson:\"" BOOST_PP_STRINGIZE(F) ",minsize\"")

#ifdef WEBCB_MODELS_DESCRIBE
#define WEBCB_DESCRIBED(...) __VA_ARGS__
#else
#define WEBCB_DESCRIBED(...)
#endif

#define WEBCB_RECORD_EXTERN(Type) const ::toolkit::TypeInfo* PxqTypeInfo(const Type*);
#define WEBCB_RECORD_INSTANCE(Type) \
  const ::toolkit::TypeInfo* PxqTypeInfo(const Type* p) { return PxqTypeInfo<0>(p); }

// Field lists: F(type, name, tag) with tag "" for the codec's defaults.
#define WEBCB_MEMBER(type, name, tag) type name{};
#define WEBCB_ENTRY(type, name, tag) (name, tag)
#define WEBCB_SKIP(type, name, tag)

// WEBCB_MODEL_SPECIALS(Type), inside a stored record, declares its constructors, assignments and
// destructor, and WEBCB_MODEL_SPECIALS_DEFAULT(Type) defines them as the defaults in the library's
// source: the deep copies of big records and their virtual tables are compiled once.
#define WEBCB_MODEL_SPECIALS(Type)          \
  Type();                                   \
  Type(const Type&);                        \
  Type(Type&&) noexcept;                    \
  Type& operator=(const Type&);             \
  Type& operator=(Type&&) noexcept;         \
  ~Type() override;
#define WEBCB_MODEL_SPECIALS_DEFAULT(Type)                 \
  Type::Type() = default;                                  \
  Type::Type(const Type&) = default;                       \
  Type::Type(Type&&) noexcept = default;                   \
  Type& Type::operator=(const Type&) = default;            \
  Type& Type::operator=(Type&&) noexcept = default;        \
  Type::~Type() = default;

namespace webcb {

// The database a record type lives in: the access-control database (the connection of `acldatabase`)
// or the application's own (`database`). Each record type names it as `kDatabase`.
enum class Database { AccessControl, Application };

// A record of type T with a fresh object id and every other field empty, for the records' constructors.
template <class T>
T WithFreshId() {
  T m;
  m.Id = toolkit::ObjectId::New();
  return m;
}

}  // namespace webcb
