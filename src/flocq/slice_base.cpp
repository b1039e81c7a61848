#include "flocq/slice_base.h"

#include "toolkit/compare.h"
#include "toolkit/format.h"

namespace flocq {

namespace {

// The bound list type behind a pointer value, or null.
const toolkit::TypeInfo* BoundList(const toolkit::Value& v) {
  if (!v.IsPointer() || v.IsNil()) return nullptr;
  const toolkit::TypeInfo* lt = v.Type()->elem;
  if (!lt || lt->kind != toolkit::Kind::Slice || !lt->len || !lt->at || !lt->mutAt || !lt->resize || !lt->elem) return nullptr;
  return lt;
}

}  // namespace

toolkit::Value Self(const toolkit::Value& v) { return v; }

toolkit::Value Detach(const toolkit::Value& v) {
  const toolkit::TypeInfo* t = v.Type();
  if (!t || !t->make || !t->assign || !t->view) return v;
  if (v.IsPointer()) return v;  // a reference stays a reference
  auto copy = t->make();
  if (!t->assign(copy.get(), v)) return v;
  return t->view(copy.get(), copy);
}

toolkit::Error SliceBase::SetData(const toolkit::Value& data) {
  if (!data.IsPointer() || data.IsNil() || !data.Type()->elem || data.Type()->elem->kind != toolkit::Kind::Slice)
    return toolkit::Error("flocq.SliceBase.SetData: data is not pointer of slice");
  data_ = data;
  return toolkit::Error();
}

toolkit::Value SliceBase::Item(int64_t index) const {
  if (const toolkit::TypeInfo* lt = BoundList(data_)) {
    if (index < 0 || static_cast<size_t>(index) >= lt->len(data_.Addr())) return toolkit::Value();
    return toolkit::Value::View(lt->elem, lt->at(data_.Addr(), static_cast<size_t>(index)), data_.Heap());
  }
  return toolkit::SliceItem(data_, index);
}

int64_t SliceBase::Len() const {
  if (const toolkit::TypeInfo* lt = BoundList(data_)) return static_cast<int64_t>(lt->len(data_.Addr()));
  return static_cast<int64_t>(toolkit::SliceLen(data_));
}

toolkit::Error SliceBase::Set(int64_t index, const toolkit::Value& value) {
  if (const toolkit::TypeInfo* lt = BoundList(data_)) {
    void* obj = const_cast<void*>(data_.Addr());
    size_t n = lt->len(obj);
    if (index < 0 || static_cast<size_t>(index) > n)
      return toolkit::Errorf("SliceBase.Set: [%d] %s", index, "index out of range");
    // Read the value out first: it may refer to the list's own memory.
    toolkit::Value item = Detach(value);
    if (static_cast<size_t>(index) == n) lt->resize(obj, n + 1);
    if (!lt->elem->assign(lt->mutAt(obj, static_cast<size_t>(index)), item)) {
      if (static_cast<size_t>(index) == n) lt->resize(obj, n);
      return toolkit::Errorf("SliceBase.Set: [%d] %s", index,
                             "value of type " + item.TypeName() + " does not fit " + lt->elem->name);
    }
    return toolkit::Error();
  }
  if (toolkit::Error err = toolkit::SliceSetItem(data_, index, value))
    return toolkit::Errorf("SliceBase.Set: [%d] %s", index, err.Text());
  return toolkit::Error();
}

}  // namespace flocq
