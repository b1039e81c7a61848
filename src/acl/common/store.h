// The store of one version of the access control: its process-wide settings (the held connection,
// the object-mapper context, the session lifetime, the clock) and the record operations every other
// part of the version builds on.
//
// Each version owns one Store for the life of the process. SetDb, SetExpiredDuration and SetClock are
// called during start-up (tests call them between cases); the operations may then run from any number
// of threads. The context is built once, by the first operation that needs it, over the connection
// held then; a later SetDb does not replace it. A Store keeps no record: the caller owns them.
//
// Saves write the record's declared keys onto the stored document (an update with upsert selected by
// "_id"): keys that only another record shape declares stay as they are stored.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acl/common/session_slides.h"
#include "dalven/connection.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "orm/v1/data_context.h"
#include "orm/v1/model.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace acl::detail {

// How a save treats keys beyond the record's own.
struct SaveKeys {
  // Stored keys the save never writes on an existing document.
  std::vector<std::string> keep;
  // Keys written only when the save creates the document.
  toolkit::M onInsert = toolkit::M::Nil();
};

class Store {
 public:
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Connects the connection to test it; on success it becomes the held connection. The result (empty
  // or "Acl.SetDB: Test Connect: " and the connection's text) is kept until the next call.
  toolkit::Error SetDb(const dalven::ConnectionPtr& conn);
  toolkit::Error LastConnectError() const;
  void SetExpiredDuration(toolkit::Duration d);
  toolkit::Duration ExpiredDuration() const;
  // How far the stored expiry of a session may lag behind its slid one before a session check writes
  // it (60 s by default; never more than a tenth of the session lifetime). A restart of the process
  // shortens a session by at most this much.
  void SetSlideWriteLag(toolkit::Duration d);
  toolkit::Duration SlideWriteLag() const;
  // The sessions' expiries as slid by this process.
  SessionSlides& Slides() { return slides_; }
  // The source of the current time; null restores the system clock.
  void SetClock(std::function<toolkit::Time()> clock);
  toolkit::Time Now() const;
  // The same instant in UTC, for comparing and adding to: the system clock's reading is not put in the
  // local zone (a look-up under the C library's lock) for every session check.
  toolkit::Time NowUTC() const;

  // The context, built over the held connection on first use; "Acl.SetCtx: Test Connect: ..." when no
  // connection was ever held. Every operation below fails with that text, unprefixed, and touches
  // nothing when the context cannot be built.
  std::pair<std::shared_ptr<orm::v1::DataContext>, toolkit::Error> Context();
  // The stamp of the table on the context's connection (dalven::IConnection::TableStamp); none when
  // there is no context or the connection cannot tell.
  std::optional<uint64_t> TableStamp(const std::string& table);

  // The model's hooks as the mapper runs them (id, PreSave, write, PostSave), writing the declared keys
  // by an update with upsert. Failures: "Acl.Save: " and the mapper's text.
  toolkit::Error Save(const orm::v1::ModelRef& m, const SaveKeys& keys = {});
  // A cursor over the model's collection: the filter (none: all records), "take" and "skip" of config.
  std::pair<dalven::CursorPtr, toolkit::Error> Find(const orm::v1::IModel* m, const dalven::FilterPtr& filter,
                                                    const toolkit::M& config);
  // Fills the model with the record whose "_id" equals the id; "Acl.Get: " and the mapper's text.
  toolkit::Error FindByID(const orm::v1::ModelRef& m, const toolkit::Value& id);
  // Removes the record of the model's id; "Acl.Delete : " and the mapper's text.
  toolkit::Error Delete(const orm::v1::ModelRef& m);
  // Fills the model with the first record the filter matches. A failed query gives the prefix and its
  // text; no match gives the cursor's not-found error unchanged and leaves the model as it was.
  toolkit::Error FindFirst(const orm::v1::ModelRef& m, const dalven::FilterPtr& filter, const std::string& prefix);
  // Whether a record of the collection matches; true when the query fails.
  bool Exists(const orm::v1::IModel* m, const dalven::FilterPtr& filter);
  // Sets the keys of `set` on the one document of the collection that the selector matches; the number
  // of documents matched (0 or 1). The selector is a condition in the store's query form: a key and
  // the value it equals, or a key and a map of the operators "$eq", "$ne", "$gt", "$gte", "$lt",
  // "$lte", "$in", "$nin"; anything else is refused ("Acl.Update: ..."). Nothing is inserted. The write
  // is atomic.
  std::pair<int64_t, toolkit::Error> UpdateOne(const std::string& table, const toolkit::M& selector,
                                               const toolkit::M& set);

 private:
  mutable std::mutex mu_;
  dalven::ConnectionPtr conn_;
  std::shared_ptr<orm::v1::DataContext> ctx_;
  toolkit::Error connErr_;
  toolkit::Duration expired_{900 * toolkit::Duration::Second};
  std::function<toolkit::Time()> clock_;
  toolkit::Duration slideLag_{60 * toolkit::Duration::Second};
  SessionSlides slides_;
};

}  // namespace acl::detail
