// Shorthands for the record declarations of duv-ev.
//
// Each record is declared beside its struct as
//
//   DUVEV_DESCRIBED(PXQ_RECORD_EMBED(duvev, RegionModel, (orm::ModelBase), (Id, R"(bson:"_id")")...))
//   DUVEV_RECORD_EXTERN(RegionModel)
//
// and its source defines DUVEV_RECORD_INSTANCE(RegionModel). The record macro (the field list with its
// stored and JSON keys) is expanded only in the library's own sources, which define
// DUVEV_MODELS_DESCRIBE before their first include; everywhere else DUVEV_RECORD_EXTERN declares the one
// compiled function that gives the record's descriptor. A record graph such as an application or an
// initiative would otherwise cost every source that converts, stores or writes it several seconds.
//
// DUVEV_AS_NAMED(F) is the field entry of a field stored under its name exactly, with its capitals
// (the codec's default is the name in lower case).
#pragma once

#include <boost/preprocessor/stringize.hpp>

#include "toolkit/record.h"

// (Field, bson:"Field")
#define DUVEV_AS_NAMED(F) (F, "bson:\"" BOOST_PP_STRINGIZE(F) "\"")

#ifdef DUVEV_MODELS_DESCRIBE
#define DUVEV_DESCRIBED(...) __VA_ARGS__
#else
#define DUVEV_DESCRIBED(...)
#endif

#define DUVEV_RECORD_EXTERN(Type) const ::toolkit::TypeInfo* PxqTypeInfo(const Type*);
#define DUVEV_RECORD_INSTANCE(Type) \
  const ::toolkit::TypeInfo* PxqTypeInfo(const Type* p) { return PxqTypeInfo<0>(p); }

// DUVEV_MODEL_SPECIALS(Type), inside a stored record, declares its constructors, assignments and
// destructor, and DUVEV_MODEL_SPECIALS_DEFAULT(Type) defines them as the defaults in the library's
// source: the deep copies of big records and their virtual tables are then compiled once.
#define DUVEV_MODEL_SPECIALS(Type)          \
  Type();                                   \
  Type(const Type&);                        \
  Type(Type&&) noexcept;                    \
  Type& operator=(const Type&);             \
  Type& operator=(Type&&) noexcept;         \
  ~Type() override;
#define DUVEV_MODEL_SPECIALS_DEFAULT(Type)                 \
  Type::Type() = default;                                  \
  Type::Type(const Type&) = default;                       \
  Type::Type(Type&&) noexcept = default;                   \
  Type& Type::operator=(const Type&) = default;            \
  Type& Type::operator=(Type&&) noexcept = default;        \
  Type::~Type() = default;
