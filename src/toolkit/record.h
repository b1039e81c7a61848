// Record declarations: one macro beside a plain struct gives the struct its type descriptor (fields in
// declaration order with their tags, embedded records, the "pkg.Name" type text), from which every
// conversion, comparison and encoding of the record is derived.
//
//   namespace acl {
//   struct User : orm::ModelBase {
//     std::string ID;
//     std::string LoginID;
//     std::vector<std::string> Groups;
//   };
//   PXQ_RECORD_EMBED(acl, User, (orm::ModelBase), (ID, R"(json:"_id" bson:"_id")")(LoginID)(Groups))
//   }
//
// PXQ_RECORD(pkg, Type, fields) declares a record without embedded records. Each field is `(Name)` or
// `(Name, "tag")`. The macro must stand in the struct's own namespace. Names beginning with an upper-case
// letter are public (written to JSON, compared, converted); others are private to the record.
#pragma once

#include <boost/preprocessor/punctuation/remove_parens.hpp>
#include <boost/preprocessor/seq/for_each.hpp>
#include <boost/preprocessor/stringize.hpp>
#include <boost/preprocessor/tuple/elem.hpp>
#include <boost/preprocessor/tuple/push_back.hpp>
#include <boost/preprocessor/variadic/to_seq.hpp>
#include <boost/preprocessor/seq/variadic_seq_to_seq.hpp>
#include <atomic>
#include <initializer_list>

#include "toolkit/value.h"

namespace toolkit::detail {

template <class T>
struct MemberOf;
template <class C, class F>
struct MemberOf<F C::*> {
  using Class = C;
  using Field = F;
};

// What the record macro knows of one field at compile time; the descriptor's FieldInfo is made from it once,
// in non-template code, so declaring records stays cheap to compile.
struct FieldEntry {
  const char* name;
  const char* tag;
  bool embedded;
  const TypeInfo* (*typeFn)();
  const void* (*addr)(const void* record);
  void* (*mutAddr)(void* record);
};

template <auto MP>
constexpr FieldEntry MakeField(const char* name, const char* tag) {
  using C = typename MemberOf<decltype(MP)>::Class;
  using F = typename MemberOf<decltype(MP)>::Field;
  return FieldEntry{name, tag, false, []() -> const TypeInfo* { return TypeOf<F>(); },
                   [](const void* r) -> const void* { return &(static_cast<const C*>(r)->*MP); },
                   [](void* r) -> void* { return &(static_cast<C*>(r)->*MP); }};
}

template <class C, class B>
constexpr FieldEntry MakeEmbedded() {
  return FieldEntry{"", "", true, []() -> const TypeInfo* { return TypeOf<B>(); },
                   [](const void* r) -> const void* { return static_cast<const B*>(static_cast<const C*>(r)); },
                   [](void* r) -> void* { return static_cast<B*>(static_cast<C*>(r)); }};
}

// Fills the record descriptor: names, tags and their JSON facts, then the field types.
void FinishRecord(TypeInfo* t, const char* pkg, const char* name, const FieldEntry* entries, size_t count);

// Builds a record's descriptor once; a record that refers to itself (a tree of its own type) sees its
// descriptor while the field types are being resolved.
class RecordSlot {
 public:
  template <class T>
  const TypeInfo* Get(const char* pkg, const char* name, const FieldEntry* entries, size_t count) {
    const TypeInfo* r = ready_.load(std::memory_order_acquire);
    if (r) return r;
    return Build(pkg, name, entries, count, &BindRecord<T>);
  }

 private:
  template <class T>
  static void BindRecord(TypeInfo* t) {
    t->make = []() -> std::shared_ptr<void> { return std::make_shared<T>(); };
    t->view = [](const void* obj, const std::shared_ptr<void>& keep) -> Value {
      return Value::Boxed(TypeOf<T>(), obj, keep);
    };
    t->assign = [](void* obj, const Value& v) -> bool {
      const T* src = v.As<T>();
      if (!src) return false;
      *static_cast<T*>(obj) = *src;
      return true;
    };
  }
  const TypeInfo* Build(const char* pkg, const char* name, const FieldEntry* entries, size_t count,
                        void (*bind)(TypeInfo*));
  std::atomic<const TypeInfo*> ready_{nullptr};
  TypeInfo* building_ = nullptr;
};

}  // namespace toolkit::detail

#define PXQ_RECORD(pkg, Type, fields) PXQ_RECORD_EMBED(pkg, Type, (), fields)

// A record without fields of its own (it may still embed others through PXQ_RECORD_EMBED).
#define PXQ_RECORD_NOFIELDS(pkg, Type)                                                                  \
  template <int = 0>                                                                                      \
  inline const ::toolkit::TypeInfo* PxqTypeInfo(const Type*) {                                            \
    static ::toolkit::detail::RecordSlot slot;                                                            \
    return slot.Get<Type>(#pkg, #Type, nullptr, 0);                                                       \
  }

#define PXQ_RECORD_EMBED(pkg, Type, bases, fields)                                                        \
  template <int = 0>                                                                                      \
  inline const ::toolkit::TypeInfo* PxqTypeInfo(const Type*) {                                            \
    static constexpr ::toolkit::detail::FieldEntry entries[] = {                                          \
        PXQ_RECORD_BASES_(Type, bases)                                                                    \
            BOOST_PP_SEQ_FOR_EACH(PXQ_RECORD_FIELD_, Type, BOOST_PP_VARIADIC_SEQ_TO_SEQ(fields))};        \
    static ::toolkit::detail::RecordSlot slot;                                                            \
    return slot.Get<Type>(#pkg, #Type, entries, sizeof(entries) / sizeof(entries[0]));                    \
  }

#define PXQ_RECORD_BASES_(Type, bases) PXQ_RECORD_BASES_I_(Type, BOOST_PP_REMOVE_PARENS(bases))
#define PXQ_RECORD_BASES_I_(Type, ...) __VA_OPT__(PXQ_RECORD_BASES_II_(Type, __VA_ARGS__))
#define PXQ_RECORD_BASES_II_(Type, ...) \
  BOOST_PP_SEQ_FOR_EACH(PXQ_RECORD_BASE_, Type, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__))
#define PXQ_RECORD_BASE_(r, Type, Base) ::toolkit::detail::MakeEmbedded<Type, Base>(),
#define PXQ_RECORD_FIELD_(r, Type, elem)                                                                  \
  ::toolkit::detail::MakeField<&Type::BOOST_PP_TUPLE_ELEM(0, elem)>(                                      \
      BOOST_PP_STRINGIZE(BOOST_PP_TUPLE_ELEM(0, elem)), BOOST_PP_TUPLE_ELEM(1, BOOST_PP_TUPLE_PUSH_BACK(elem, ""))),
