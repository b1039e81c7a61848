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

template <auto MP>
FieldInfo MakeField(const char* name, const char* tag) {
  using C = typename MemberOf<decltype(MP)>::Class;
  using F = typename MemberOf<decltype(MP)>::Field;
  FieldInfo f;
  f.name = name;
  f.tag = tag;
  f.typeFn = []() -> const TypeInfo* { return TypeOf<F>(); };
  f.addr = [](const void* r) -> const void* { return &(static_cast<const C*>(r)->*MP); };
  f.mutAddr = [](void* r) -> void* { return &(static_cast<C*>(r)->*MP); };
  return f;
}

template <class C, class B>
FieldInfo MakeEmbedded() {
  FieldInfo f;
  f.embedded = true;
  f.typeFn = []() -> const TypeInfo* { return TypeOf<B>(); };
  f.addr = [](const void* r) -> const void* { return static_cast<const B*>(static_cast<const C*>(r)); };
  f.mutAddr = [](void* r) -> void* { return static_cast<B*>(static_cast<C*>(r)); };
  return f;
}

// Fills the record descriptor: names, tags and their JSON facts, then the field types.
void FinishRecord(TypeInfo* t, const char* pkg, const char* name, std::vector<FieldInfo> fields);

// Builds a record's descriptor once; a record that refers to itself (a tree of its own type) sees its
// descriptor while the field types are being resolved.
class RecordSlot {
 public:
  template <class T>
  const TypeInfo* Get(const char* pkg, const char* name, std::vector<FieldInfo> (*fields)()) {
    const TypeInfo* r = ready_.load(std::memory_order_acquire);
    if (r) return r;
    return Build(pkg, name, fields, &BindRecord<T>);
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
  const TypeInfo* Build(const char* pkg, const char* name, std::vector<FieldInfo> (*fields)(),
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
    return slot.Get<Type>(#pkg, #Type, []() -> std::vector<::toolkit::FieldInfo> { return {}; });         \
  }

#define PXQ_RECORD_EMBED(pkg, Type, bases, fields)                                                        \
  template <int = 0>                                                                                      \
  inline const ::toolkit::TypeInfo* PxqTypeInfo(const Type*) {                                            \
    static ::toolkit::detail::RecordSlot slot;                                                            \
    return slot.Get<Type>(#pkg, #Type, []() -> std::vector<::toolkit::FieldInfo> {                        \
      return {PXQ_RECORD_BASES_(Type, bases)                                                              \
                  BOOST_PP_SEQ_FOR_EACH(PXQ_RECORD_FIELD_, Type, BOOST_PP_VARIADIC_SEQ_TO_SEQ(fields))};  \
    });                                                                                                   \
  }

#define PXQ_RECORD_BASES_(Type, bases) PXQ_RECORD_BASES_I_(Type, BOOST_PP_REMOVE_PARENS(bases))
#define PXQ_RECORD_BASES_I_(Type, ...) __VA_OPT__(PXQ_RECORD_BASES_II_(Type, __VA_ARGS__))
#define PXQ_RECORD_BASES_II_(Type, ...) \
  BOOST_PP_SEQ_FOR_EACH(PXQ_RECORD_BASE_, Type, BOOST_PP_VARIADIC_TO_SEQ(__VA_ARGS__))
#define PXQ_RECORD_BASE_(r, Type, Base) ::toolkit::detail::MakeEmbedded<Type, Base>(),
#define PXQ_RECORD_FIELD_(r, Type, elem)                                                                  \
  ::toolkit::detail::MakeField<&Type::BOOST_PP_TUPLE_ELEM(0, elem)>(                                      \
      BOOST_PP_STRINGIZE(BOOST_PP_TUPLE_ELEM(0, elem)), BOOST_PP_TUPLE_ELEM(1, BOOST_PP_TUPLE_PUSH_BACK(elem, ""))),
