/*
 * Supplies the base cursor's failing reads and its link to the object that stands for it, which
 * SetConnection returns through This.
 */
#include "dalven/cursor.h"

#include "dalven/error.h"

namespace dalven {

std::shared_ptr<ICursor> Cursor::This() {
  // An expired link falls back to this cursor, which must itself be owned by a shared_ptr or
  // shared_from_this throws.
  if (linked_)
    if (auto self = thisO_.lock()) return self;
  return shared_from_this();
}

toolkit::Error Cursor::Fetch(const toolkit::TypeInfo*, void*, int, bool) {
  return Error("Cursor", "Fetch", kNotImplemented);
}

toolkit::Error Cursor::ResetFetch() { return Error("Cursor", "ResetFetch", kNotImplemented); }

std::shared_ptr<ICursor> Cursor::SetConnection(ConnectionPtr conn) {
  connection_ = std::move(conn);
  return This();
}

std::shared_ptr<ICursor> Cursor::SetThis(const std::shared_ptr<ICursor>& self) {
  thisO_ = self;
  linked_ = static_cast<bool>(self);
  // Only a different object is held strongly; a strong pointer to itself would keep the cursor
  // alive forever.
  if (self.get() != static_cast<ICursor*>(this)) strong_ = self;
  else strong_.reset();
  return self;
}

std::shared_ptr<ICursor> NewCursor(const std::shared_ptr<ICursor>& cursor) {
  if (!cursor) return cursor;
  return cursor->SetThis(cursor);
}

}  // namespace dalven
