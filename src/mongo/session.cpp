/*
 * Turns calls on sessions, databases and collections into calls on a detail::Backend, after
 * checking here that the handle is open and that certain arguments are acceptable. Session::Open
 * picks the backend and puts it in a detail::Link. The Database and Collection handles made from a
 * session hold that same Link, so setting its closed flag stops them too. Clone puts the same
 * backend in a Link of its own, which is what lets clones close independently. Finds and
 * aggregations hand their source to a Cursor, which pulls documents from it until the end or a
 * failure.
 */
#include "mongo/session.h"

#include <bson/bson.h>

#include "mongo/backend.h"

namespace mongo {

namespace {

Error NotOpen() { return Error(Error::kClientError, "session is closed"); }

// Looks for a top-level field only. The value is not examined, so {_id: null} counts as having an
// _id.
bool HasId(const Document& d) {
  bson_iter_t it;
  return bson_iter_init_find(&it, d.Bson(), "_id");
}

// The document with a new ObjectId _id in front.
Document WithId(const Document& d) {
  // Starts on the stack and may grow onto the heap, hence the bson_destroy below. InsertMany calls
  // this only when HasId is false, so the concatenation cannot produce a second _id.
  bson_t b = BSON_INITIALIZER;
  ObjectId id = ObjectId::New();
  bson_oid_t oid;
  bson_oid_init_from_data(&oid, id.Bytes().data());
  BSON_APPEND_OID(&b, "_id", &oid);
  bson_concat(&b, d.Bson());
  Document out = Document::FromBson(&b);
  bson_destroy(&b);
  return out;
}

// The first key alone decides: {$set: {a: 1}} is an operator update, {a: 1} is a replacement. An
// empty or unreadable document gives false, so UpdateOne refuses {} while ReplaceOne and Upsert
// pass it on as a replacement.
bool IsOperatorUpdate(const Document& d) {
  bson_iter_t it;
  if (!bson_iter_init(&it, d.Bson()) || !bson_iter_next(&it)) return false;
  return bson_iter_key(&it)[0] == '$';
}

}  // namespace

// ---------------------------------------------------------------------------------------------

Cursor::Cursor() = default;
// Defined here and not in the header because destroying source_ needs the full type of
// CursorSource, which the header only declares.
Cursor::~Cursor() = default;
Cursor::Cursor(Cursor&&) noexcept = default;
Cursor& Cursor::operator=(Cursor&&) noexcept = default;
Cursor::Cursor(std::unique_ptr<detail::CursorSource> source) : source_(std::move(source)) {}

// The source is dropped on the first false, so later calls return false without touching it. err_
// is overwritten only here: after a normal end it holds the empty Error, after a failure it keeps
// the cause for Err().
bool Cursor::Next(Document* out) {
  if (!source_) return false;
  Error err;
  if (source_->Next(out, &err)) return true;
  err_ = err;
  source_.reset();
  return false;
}

// On a failure part-way the documents read before it are returned together with the error, so
// callers must test the error before treating the list as complete.
std::pair<std::vector<Document>, Error> Cursor::All() {
  std::vector<Document> docs;
  Document d;
  while (Next(&d)) docs.push_back(std::move(d));
  return {std::move(docs), err_};
}

// Ends the iteration early and leaves err_ as it was; a following Next returns false as if at the
// end.
void Cursor::Close() { source_.reset(); }

// ---------------------------------------------------------------------------------------------

Collection::Collection(std::shared_ptr<detail::Link> link, std::string db, std::string name)
    : link_(std::move(link)), db_(std::move(db)), name_(std::move(name)) {}

// The gate that the operations below pass before they touch link_->backend. An Error tests true
// when it holds a failure, hence the pattern "if (Error e = Usable()) return". The link is null
// when the handle came from a session that was never opened, so that test must come first.
Error Collection::Usable() const {
  if (!link_ || !link_->backend || link_->closed) return NotOpen();
  if (name_.empty()) return Error(73, "Invalid collection name: empty");
  return Error();
}

std::pair<Cursor, Error> Collection::Find(const Document& filter, const FindOptions& options) const {
  if (Error e = Usable()) return {Cursor(), e};
  if (options.skip < 0) return {Cursor(), Error(Error::kBadValue, "skip must be non-negative")};
  auto [src, err] = link_->backend->Find(db_, name_, filter, options);
  if (err) return {Cursor(), err};
  return {Cursor(std::move(src)), Error()};
}

std::pair<std::optional<Document>, Error> Collection::FindOne(const Document& filter, const FindOptions& options) const {
  FindOptions o = options;
  // Overrides the caller's limit, while skip, sort and projection stay as given.
  o.limit = 1;
  auto [cur, err] = Find(filter, o);
  if (err) return {std::nullopt, err};
  Document d;
  if (cur.Next(&d)) return {std::move(d), Error()};
  // Next gives false both for no match and for a failed read; Err() separates them, being empty
  // when nothing matched.
  return {std::nullopt, cur.Err()};
}

std::pair<int64_t, Error> Collection::Count(const Document& filter, const CountOptions& options) const {
  if (Error e = Usable()) return {0, e};
  return link_->backend->Count(db_, name_, filter, options);
}

std::pair<Cursor, Error> Collection::Aggregate(const std::vector<Document>& pipeline, const AggregateOptions& options) const {
  if (Error e = Usable()) return {Cursor(), e};
  auto [src, err] = link_->backend->Aggregate(db_, name_, pipeline, options);
  if (err) return {Cursor(), err};
  return {Cursor(std::move(src)), Error()};
}

std::pair<Document, Error> Collection::InsertOne(const Document& doc) const {
  auto [ids, err] = InsertMany({doc}, true);
  if (err) return {Document(), err};
  // Guards ids[0] below against a backend that reports success but lists no inserted document.
  if (ids.empty()) return {Document(), Error(Error::kClientError, "insert reported no document")};
  return {ids[0], Error()};
}

std::pair<std::vector<Document>, Error> Collection::InsertMany(const std::vector<Document>& docs, bool ordered) const {
  if (Error e = Usable()) return {{}, e};
  if (docs.empty()) return {{}, Error(Error::kBadValue, "Write batch sizes must be between 1 and 100000. Got 0 operations.")};
  std::vector<Document> ready;
  ready.reserve(docs.size());
  // Missing ids are filled in on copies, in the same order, so the caller's documents stay
  // unchanged. The caller learns a generated _id from the returned list.
  for (const Document& d : docs) ready.push_back(HasId(d) ? d : WithId(d));
  return link_->backend->Insert(db_, name_, ready, ordered);
}

std::pair<UpdateResult, Error> Collection::ReplaceOne(const Document& filter, const Document& replacement, bool upsert) const {
  if (Error e = Usable()) return {UpdateResult(), e};
  if (IsOperatorUpdate(replacement)) return {UpdateResult(), Error(Error::kBadValue, "replacement document cannot contain keys beginning with '$'")};
  // The three flags are, in order: replace the whole document, apply to every match, insert when
  // nothing matches. UpdateOne passes false, false and UpdateMany false, true for the first two.
  return link_->backend->Update(db_, name_, filter, replacement, true, false, upsert);
}

std::pair<UpdateResult, Error> Collection::UpdateOne(const Document& filter, const Document& update, bool upsert) const {
  if (Error e = Usable()) return {UpdateResult(), e};
  if (!IsOperatorUpdate(update)) return {UpdateResult(), Error(Error::kFailedToParse, "Update document requires atomic operators")};
  return link_->backend->Update(db_, name_, filter, update, false, false, upsert);
}

std::pair<UpdateResult, Error> Collection::UpdateMany(const Document& filter, const Document& update, bool upsert) const {
  if (Error e = Usable()) return {UpdateResult(), e};
  if (!IsOperatorUpdate(update)) return {UpdateResult(), Error(Error::kFailedToParse, "Update document requires atomic operators")};
  return link_->backend->Update(db_, name_, filter, update, false, true, upsert);
}

std::pair<BulkUpdateResult, Error> Collection::UpdateEach(const std::vector<UpdateOp>& ops) const {
  if (Error e = Usable()) return {BulkUpdateResult(), e};
  // An update without operators ends the bulk before it; the ones before it still run.
  size_t valid = 0;
  while (valid < ops.size() && IsOperatorUpdate(ops[valid].update)) ++valid;
  // An empty list also ends up here, since valid and size are both 0, and goes to the backend as
  // it is.
  if (valid == ops.size()) return link_->backend->UpdateEach(db_, name_, ops);
  std::vector<UpdateOp> head(ops.begin(), ops.begin() + static_cast<std::ptrdiff_t>(valid));
  // With four updates of which the third has no operators, valid is 2: the first two run, the
  // third gives the parse error and the fourth is never sent. If the very first is bad, head is
  // empty and the backend is not called, so done stays 0.
  auto [r, err] = head.empty() ? std::pair<BulkUpdateResult, Error>() : link_->backend->UpdateEach(db_, name_, head);
  // A failure among the earlier updates comes first in order, so it takes precedence over the
  // parse error of the later one.
  if (err) return {r, err};
  return {r, Error(Error::kFailedToParse, "Update document requires atomic operators")};
}

std::pair<UpdateResult, Error> Collection::Upsert(const Document& filter, const Document& update) const {
  if (Error e = Usable()) return {UpdateResult(), e};
  // Chooses the mode instead of refusing one: operators update the match, a plain document
  // replaces it. The last flag is fixed to true, so a missing match inserts.
  bool ops = IsOperatorUpdate(update);
  return link_->backend->Update(db_, name_, filter, update, !ops, false, true);
}

std::pair<std::optional<Document>, Error> Collection::FindOneAndUpdate(const Document& filter, const Document& update,
                                                                       const FindOneAndUpdateOptions& options) const {
  if (Error e = Usable()) return {std::nullopt, e};
  if (!IsOperatorUpdate(update)) return {std::nullopt, Error(Error::kFailedToParse, "Update document requires atomic operators")};
  return link_->backend->FindAndModify(db_, name_, filter, update, options);
}

std::pair<int64_t, Error> Collection::DeleteOne(const Document& filter) const {
  if (Error e = Usable()) return {0, e};
  return link_->backend->Delete(db_, name_, filter, false);
}

std::pair<int64_t, Error> Collection::DeleteMany(const Document& filter) const {
  if (Error e = Usable()) return {0, e};
  return link_->backend->Delete(db_, name_, filter, true);
}

Error Collection::Drop() const {
  if (Error e = Usable()) return e;
  return link_->backend->Drop(db_, name_);
}

Error Collection::CreateIndex(const Document& keys, const IndexOptions& options) const {
  if (Error e = Usable()) return e;
  // A copy, because the name may have to be filled in and the caller's options are const.
  IndexOptions o = options;
  if (o.name.empty()) {
    // The name a standard client gives: field_direction joined by "_".
    bson_iter_t it;
    if (!bson_iter_init(&it, keys.Bson())) return Error(2, "bad index keys");
    while (bson_iter_next(&it)) {
      // The separator goes before every field but the first. {a: 1, b: -1} grows as "a_1", then
      // "a_1_b_-1".
      if (!o.name.empty()) o.name += "_";
      o.name += bson_iter_key(&it);
      o.name += "_";
      if (BSON_ITER_HOLDS_NUMBER(&it)) {
        // Only the sign counts, so 1 and 1.0 give the same name. A text value is appended as it
        // stands: {body: "text"} becomes "body_text".
        o.name += bson_iter_as_double(&it) < 0 ? "-1" : "1";
      } else if (BSON_ITER_HOLDS_UTF8(&it)) {
        o.name += bson_iter_utf8(&it, nullptr);
      }
    }
  }
  return link_->backend->CreateIndex(db_, name_, keys, o);
}

std::pair<std::vector<Document>, Error> Collection::ListIndexes() const {
  if (Error e = Usable()) return {{}, e};
  return link_->backend->ListIndexes(db_, name_);
}

Error Collection::DropIndex(const std::string& name) const {
  if (Error e = Usable()) return e;
  return link_->backend->DropIndex(db_, name_, name);
}

std::optional<uint64_t> Collection::WriteStamp() const {
  // The test reads backwards at first sight: Usable() is true when it carries an error, and that
  // error is reduced to nullopt here.
  if (Usable()) return std::nullopt;
  return link_->backend->WriteStamp(db_, name_);
}

// ---------------------------------------------------------------------------------------------

Database::Database(std::shared_ptr<detail::Link> link, std::string name) : link_(std::move(link)), name_(std::move(name)) {}

// Makes no call to the backend and checks nothing; an empty name is reported by the first
// operation on the collection.
Collection Database::C(const std::string& name) const { return Collection(link_, name_, name); }

std::pair<std::vector<std::string>, Error> Database::CollectionNames() const {
  if (!link_ || !link_->backend || link_->closed) return {{}, NotOpen()};
  return link_->backend->CollectionNames(name_);
}

Error Database::Drop() const {
  if (!link_ || !link_->backend || link_->closed) return NotOpen();
  return link_->backend->DropDatabase(name_);
}

// The whole list is checked before anything is sent, so a bad third write means the first two do
// not run either. A save must bring its own _id, unlike InsertMany, because that _id decides which
// document is replaced. An empty unit succeeds without reaching the backend, but only on an open
// session.
Error Database::WriteUnit(const std::vector<UnitWrite>& writes) const {
  if (!link_ || !link_->backend || link_->closed) return NotOpen();
  for (const UnitWrite& w : writes) {
    if (w.collection.empty()) return Error(73, "Invalid collection name: empty");
    if (w.kind == UnitWrite::Kind::kSave && !HasId(w.doc)) return Error(Error::kBadValue, "a saved document needs an _id");
    if (w.kind == UnitWrite::Kind::kSave && IsOperatorUpdate(w.doc))
      return Error(Error::kBadValue, "replacement document cannot contain keys beginning with '$'");
  }
  if (writes.empty()) return Error();
  return link_->backend->WriteUnit(name_, writes);
}

std::pair<int, Error> Database::FinishCutUnits() const {
  if (!link_ || !link_->backend || link_->closed) return {0, NotOpen()};
  return link_->backend->FinishCutUnits(name_);
}

// ---------------------------------------------------------------------------------------------

struct Session::State {
  // A copy per session; it supplies the default database for DB("") and WriteStamp, and is what
  // Options() returns.
  SessionOptions options;
  // Shared with the handles made by DB(), which can outlive the session.
  std::shared_ptr<detail::Link> link;
};

Session::Session() = default;
// Releasing state_ alone would not be enough: handles still holding the Link would go on working,
// so the flag has to be set. A moved-from session has a null state_, so its destructor leaves the
// link it gave away open.
Session::~Session() { Close(); }
Session::Session(Session&&) noexcept = default;
Session& Session::operator=(Session&& other) noexcept {
  if (this != &other) {
    // Closes the session being replaced before its state is lost, so that handles made from it
    // stop as well. The self-assignment test keeps a session from closing itself here.
    Close();
    state_ = std::move(other.state_);
  }
  return *this;
}

std::string WithoutUserInfo(const std::string& host) {
  // The user information ends at the last '@' of the authority; an unescaped '/' in a password
  // must not end the search, so only the options part ('?' on) is left out of it.
  size_t scheme = host.find("://");
  size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  size_t end = host.find('?', start);
  size_t at = host.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
  if (at == std::string::npos || at < start) return host;
  return host.substr(0, start) + host.substr(at + 1);
}

std::pair<Session, Error> Session::Open(const std::string& host) {
  SessionOptions o;
  o.host = host;
  return Open(o);
}

std::pair<Session, Error> Session::Open(const SessionOptions& options) {
  static const std::string kEmbedded = "embedded:";
  std::shared_ptr<detail::Backend> backend;
  Error err;
  // Compares the prefix only; "embedded:/data" gives the folder "/data". A host shorter than the
  // prefix simply does not match, so an empty one falls through to its own error below.
  if (options.host.compare(0, kEmbedded.size(), kEmbedded) == 0) {
    std::string folder = options.host.substr(kEmbedded.size());
    if (folder.empty()) return {Session(), Error(Error::kBadValue, "embedded host needs a folder: embedded:<folder>")};
    std::tie(backend, err) = detail::OpenEmbedded(folder);
  } else if (options.host.empty()) {
    return {Session(), Error(Error::kBadValue, "no host given")};
  } else {
    std::tie(backend, err) = detail::OpenRemote(options);
  }
  if (err) return {Session(), err};
  // The session is built only after the backend opened, so a failed Open returns a closed Session
  // beside the error.
  Session s;
  s.state_ = std::make_shared<State>();
  s.state_->options = options;
  s.state_->link = std::make_shared<detail::Link>();
  s.state_->link->backend = std::move(backend);
  return {std::move(s), Error()};
}

Session Session::Clone() const {
  Session s;
  if (!state_ || !state_->link || state_->link->closed) return s;
  s.state_ = std::make_shared<State>();
  s.state_->options = state_->options;
  // A new Link, not a shared one: with the same Link, closing either session would close both. The
  // backend pointer is shared, so no new connection is opened here. Cloning a closed session gives
  // a closed one.
  s.state_->link = std::make_shared<detail::Link>();
  s.state_->link->backend = state_->link->backend;
  return s;
}

Session Session::Copy() const { return Clone(); }

// Only sets the flag and may be called repeatedly. The backend is not released here; it stays
// alive as long as some Link still refers to it. Cursor does not look at the flag.
void Session::Close() {
  if (state_ && state_->link) {
    state_->link->closed = true;
  }
}

bool Session::IsOpen() const { return state_ && state_->link && !state_->link->closed; }

Database Session::DB(const std::string& name) const {
  // Without a state the link is null, and the handle still gets made; its operations then report
  // that the session is closed.
  std::shared_ptr<detail::Link> link = state_ ? state_->link : nullptr;
  return Database(link, name.empty() && state_ ? state_->options.database : name);
}

std::optional<uint64_t> Session::WriteStamp(const std::string& database, const std::string& collection) const {
  // Applies the same conditions as Collection::Usable, so both ways of asking give nullopt in the
  // same cases.
  if (!IsOpen() || !state_->link->backend || collection.empty()) return std::nullopt;
  return state_->link->backend->WriteStamp(database.empty() ? state_->options.database : database, collection);
}

std::pair<std::vector<std::string>, Error> Session::DatabaseNames() const {
  if (!IsOpen()) return {{}, NotOpen()};
  return state_->link->backend->DatabaseNames();
}

Error Session::Ping() const {
  if (!IsOpen()) return NotOpen();
  return state_->link->backend->Ping();
}

// The reference points into this session's state, so it must not be kept past the session's
// destruction or a move assignment to it. A session without a state returns one shared set of
// defaults.
const SessionOptions& Session::Options() const {
  static const SessionOptions none;
  return state_ ? state_->options : none;
}

}  // namespace mongo
