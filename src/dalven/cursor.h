// ICursor is the result of a reading query: Fetch reads the next records into a typed target.
//
// The target is a record, an M or a list of them, given as its type descriptor and address (the
// template form takes the address alone). n = 0 reads every remaining record; closeWhenDone closes
// the cursor when Fetch returns. A cursor belongs to one thread at a time.
//
//   std::vector<Region> rows;
//   if (auto err = cur->Fetch(&rows, 0, false)) ...
#pragma once

#include <cstdint>
#include <memory>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/value.h"

namespace dalven {

class ICursor {
 public:
  virtual ~ICursor() = default;
  virtual void Close() = 0;
  virtual ConnectionPtr Connection() = 0;
  virtual int64_t Count() = 0;
  virtual toolkit::Error Fetch(const toolkit::TypeInfo* type, void* target, int n, bool closeWhenDone) = 0;
  virtual toolkit::Error ResetFetch() = 0;
  virtual std::shared_ptr<ICursor> SetConnection(ConnectionPtr conn) = 0;
  virtual std::shared_ptr<ICursor> SetThis(const std::shared_ptr<ICursor>& self) = 0;

  template <class T>
  toolkit::Error Fetch(T* target, int n, bool closeWhenDone) {
    return Fetch(toolkit::TypeOf<T>(), static_cast<void*>(target), n, closeWhenDone);
  }
};

// The base every driver cursor derives from: Fetch and ResetFetch fail with "Method is not yet
// implemented" and Count is 0.
class Cursor : public ICursor, public std::enable_shared_from_this<Cursor> {
 public:
  using ICursor::Fetch;
  void Close() override {}
  ConnectionPtr Connection() override { return connection_; }
  int64_t Count() override { return 0; }
  toolkit::Error Fetch(const toolkit::TypeInfo* type, void* target, int n, bool closeWhenDone) override;
  toolkit::Error ResetFetch() override;
  std::shared_ptr<ICursor> SetConnection(ConnectionPtr conn) override;
  std::shared_ptr<ICursor> SetThis(const std::shared_ptr<ICursor>& self) override;

 protected:
  std::shared_ptr<ICursor> This();

 private:
  ConnectionPtr connection_;
  std::weak_ptr<ICursor> thisO_;
  std::shared_ptr<ICursor> strong_;
  bool linked_ = false;
};

// Links the cursor to itself and returns it; drivers pass every new cursor through it.
std::shared_ptr<ICursor> NewCursor(const std::shared_ptr<ICursor>& cursor);

}  // namespace dalven
