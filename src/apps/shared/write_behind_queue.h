// Rows nobody waits for, committed in groups: the action and log rows of page views.
//
// A page view records who opened what; the person should not wait for the disk while it does. Push
// queues the row and returns; one writer thread commits the rows queued for each collection in one
// insert (one store transaction, one sync for many rows) at the latest `delay` after the first of them
// was queued, or at once when `groupRows` have gathered. Flush commits everything queued before it and
// returns when it is written; a clean stop of the server flushes, and so does the destructor. A kill
// loses at most the rows of its last `delay`.
//
// Only for rows whose loss in a crash costs no one's data: never for a change of a user's data, nor for
// the audit row of such a change (those are written before the answer goes out). Beyond `capacity`
// waiting rows (a store that stopped answering) a row is dropped and the drop reported, so that memory
// stays bounded and no page view waits. A failed commit is reported through the function given with
// the group's first row; its rows are not tried again.
//
// Thread-safe: any thread may Push and Flush at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <utility>
#include <vector>

#include "orm/data_context.h"
#include "toolkit/error.h"

namespace appshared {

class WriteBehindQueue {
 public:
  struct Options {
    std::chrono::milliseconds delay{50};  // the longest a queued row waits for its commit
    size_t groupRows = 2000;              // a collection's rows committed at once when this many wait
    size_t capacity = 50000;              // waiting rows at most; a row beyond is dropped and reported
  };
  // What the queue has done so far.
  struct Totals {
    uint64_t queued = 0;   // rows accepted
    uint64_t written = 0;  // rows committed
    uint64_t failed = 0;   // rows of failed commits
    uint64_t dropped = 0;  // rows refused beyond capacity
    uint64_t commits = 0;  // inserts run (each one transaction)
  };
  using Report = std::function<void(const std::string&)>;

  WriteBehindQueue();
  explicit WriteBehindQueue(Options options);
  WriteBehindQueue(const WriteBehindQueue&) = delete;
  WriteBehindQueue& operator=(const WriteBehindQueue&) = delete;
  // Flushes, then stops the writer.
  ~WriteBehindQueue();

  // Queues the row for its collection through the context. `report` (kept with the first row of each
  // context and record type) receives the text of a failed commit or of a drop.
  template <class T>
    requires std::derived_from<T, orm::IModel>
  void Push(const std::shared_ptr<orm::DataContext>& ctx, T row, const Report& report) {
    if (!ctx) return;
    // The step captures one pointer, so that the function holding it needs no memory of its own.
    struct Args {
      const std::shared_ptr<orm::DataContext>& ctx;
      T& row;
      const Report& report;
    } args{ctx, row, report};
    Enqueue(ctx.get(), std::type_index(typeid(T)), [a = &args](Group* g) {
      if (!g) return std::unique_ptr<Group>(new RowsOf<T>(a->ctx, a->report));
      static_cast<RowsOf<T>*>(g)->rows.push_back(std::move(a->row));
      return std::unique_ptr<Group>();
    });
  }

  // Commits every row queued before the call; returns once they are written or reported failed.
  void Flush();

  Totals Counts() const;

 private:
  // The waiting rows of one context and record type.
  struct Group {
    virtual ~Group() = default;
    virtual size_t Size() const = 0;
    virtual std::string Table() const = 0;
    virtual toolkit::Error Commit() = 0;  // writes the rows, one insert
    Report report;
  };
  template <class T>
  struct RowsOf : Group {
    RowsOf(std::shared_ptr<orm::DataContext> c, Report r) : ctx(std::move(c)) { report = std::move(r); }
    size_t Size() const override { return rows.size(); }
    std::string Table() const override { return rows.empty() ? std::string() : rows.front().TableName(); }
    // The rows go to the store as they lie (a view of them, not a copy of every row).
    toolkit::Error Commit() override {
      if (rows.empty()) return toolkit::Error();
      return ctx->InsertBulkRef(&rows.front(), toolkit::Value::View(toolkit::TypeOf<std::vector<T>>(), &rows));
    }
    std::shared_ptr<orm::DataContext> ctx;
    std::vector<T> rows;
  };
  using Key = std::pair<const void*, std::type_index>;
  // add(nullptr) makes a new empty group; add(group) appends the row to it.
  void Enqueue(const void* ctx, std::type_index type, const std::function<std::unique_ptr<Group>(Group*)>& add);
  void Run();

  const Options options_;
  mutable std::mutex mu_;
  std::condition_variable wake_;     // the writer: rows, a flush or the stop
  std::condition_variable written_;  // flushers: a commit round ended
  std::map<Key, std::unique_ptr<Group>> groups_;
  size_t waiting_ = 0;
  std::chrono::steady_clock::time_point firstAt_;  // when the oldest waiting row came
  uint64_t pushed_ = 0;     // rows accepted, the ticket of the latest
  uint64_t committed_ = 0;  // every row up to this ticket is written or reported
  uint64_t flushTo_ = 0;    // the latest ticket a flush waits for
  bool stop_ = false;
  Totals totals_;
  std::thread writer_;
};

// The queue of the page views of every business application (one writer for the process).
WriteBehindQueue& PageViewQueue();

}  // namespace appshared
