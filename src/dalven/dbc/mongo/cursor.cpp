/*
 * Runs a prepared find or aggregation and moves its records into the caller's objects. The query
 * first calls PrepareFind or PreparePipe and SetSession; the first fetch then starts the
 * iteration, and later fetches go on from where it stands. Every record passes through Next, which
 * keeps the tally that can spare the store a count. Close normally ends a session of the cursor's
 * own, but a find whose count is still unknown keeps it until Count or the destructor.
 */
#include "dalven/dbc/mongo/cursor.h"

#include "dalven/dbc/mongo/codec.h"
#include "dalven/dbc/mongo/connection.h"
#include "errorlib/errorlib.h"
#include "toolkit/bytes.h"

namespace dalven::dbc::mongo {

namespace {

bool IsList(const toolkit::TypeInfo* t) {
  // Bytes are a slice too but count as one value, and a type without the resize and element hooks
  // cannot be filled as a list.
  return t->kind == toolkit::Kind::Slice && t->special != toolkit::Special::Bytes && t->resize && t->mutAt && t->elem;
}

// Closes the cursor at the end of a fetch that asks for it.
struct CloseWhenDone {
  Cursor* c;
  bool on;
  // Runs on every return path, after the returned error has been built, so the iterator's error is
  // read before Close drops the iterator.
  ~CloseWhenDone() {
    if (on) c->Close();
  }
};

}  // namespace

toolkit::Error Cursor::Started() {
  if (!iter_)
    if (toolkit::Error err = Start()) return Err("Fetch", err.Text());
  if (!iter_) return Err("Fetch", "Iter object is not yet initialized");
  return toolkit::Error();
}

toolkit::Error Cursor::Err(const std::string& method, const std::string& message) {
  return errorlib::Error(kComponent, "Cursor", method, message);
}

void Cursor::PrepareFind(::mongo::Collection coll, Find find) {
  ResultType = kResultFind;
  coll_.emplace(std::move(coll));
  find_.emplace(std::move(find));
  // An empty count means "not known yet" and makes SettleCount work it out.
  count_.reset();
}

bool Cursor::Next(::mongo::Document* d) {
  if (iter_->Next(d)) {
    ++seen_;
    return true;
  }
  // Only a clean end marks the find as read through; after a failure seen_ would be too low to
  // serve as the count.
  if (!iter_->Err()) exhausted_ = true;
  return false;
}

void Cursor::SettleCount() {
  if (count_) return;
  if (ResultType != kResultFind || !coll_ || !find_) {
    count_ = 0;
    return;
  }
  // Three records read to a clean end without skip or limit give 3. With a limit of 10 the records
  // read say nothing about the matches beyond it, so the store is asked.
  if (exhausted_ && find_->options.skip == 0 && find_->options.limit == 0) {
    count_ = seen_;
    return;
  }
  auto [n, err] = coll_->Count(find_->filter);
  count_ = err ? 0 : n;
}

int64_t Cursor::Count() {
  SettleCount();
  // A cursor closed before its count was asked for kept its session open for this one question.
  if (closed_ && session_ && !isPoolingSession_) session_->Close();
  closed_ = false;
  return *count_;
}

Cursor::~Cursor() {
  if (closed_ && session_ && !isPoolingSession_) session_->Close();
}

void Cursor::PreparePipe(::mongo::Collection coll, std::vector<::mongo::Document> stages) {
  ResultType = kResultPipe;
  coll_.emplace(std::move(coll));
  pipeline_.emplace(std::move(stages));
  // A pipeline's count is settled from the start, so Close never keeps the session open for it.
  count_ = 0;
}

void Cursor::SetSession(std::shared_ptr<::mongo::Session> session, bool pooling) {
  session_ = std::move(session);
  isPoolingSession_ = pooling;
}

toolkit::Error Cursor::Start() {
  // A closed cursor reads nothing more, also while it keeps its session for a count.
  if (closed_) return toolkit::Error("session is closed");
  if (ResultType == kResultPipe) {
    if (!pipeline_ || !coll_) return toolkit::Error("Pipe is nil");
    ::mongo::AggregateOptions o;
    o.allow_disk_use = true;
    auto [cur, err] = coll_->Aggregate(*pipeline_, o);
    if (err) return toolkit::Error(err.Text());
    iter_.emplace(std::move(cur));
    return toolkit::Error();
  }
  if (!find_ || !coll_) return toolkit::Error("Query cursor is nil");
  auto [cur, err] = coll_->Find(find_->filter, find_->options);
  if (err) return toolkit::Error(err.Text());
  iter_.emplace(std::move(cur));
  // ResetFetch starts the same find again, so the tally must begin anew or records would be
  // counted twice.
  seen_ = 0;
  exhausted_ = false;
  return toolkit::Error();
}

toolkit::Error Cursor::Fetch(const toolkit::TypeInfo* type, void* target, int n, bool closeWhenDone) {
  CloseWhenDone closer{this, closeWhenDone};
  if (toolkit::Error err = Started()) return err;
  if (!type || !target) return Err("Fetch", "Model object should be pointer");
  // The type and n together choose the path: n = 0 needs a list and reads the rest, n = 1 into a
  // non-list reads one record, and a list with any other n is filled as a batch.
  bool list = IsList(type);
  if (n == 0) {
    if (!list) return Err("Fetch", "Model object should be pointer of slice to fetch all records");
    return FetchAll(type, target);
  }
  if (n == 1 && !list) return FetchOne(type, target);
  if (n < 0 && !list) return toolkit::Error();
  if (!list) return Err("Fetch", "Model object should be pointer of slice to fetch more than one record");
  return FetchBatch(type, target, n);
}

toolkit::Error Cursor::FetchDocuments(std::vector<::mongo::Document>* docs, bool closeWhenDone) {
  CloseWhenDone closer{this, closeWhenDone};
  if (toolkit::Error err = Started()) return err;
  if (!docs) return Err("Fetch", "Model object should be pointer");
  ::mongo::Document d;
  while (Next(&d)) docs->push_back(std::move(d));
  if (iter_->Err()) return Err("Fetch", iter_->Err().Text());
  return toolkit::Error();
}

toolkit::Error Cursor::FetchAll(const toolkit::TypeInfo* type, void* target) {
  std::vector<::mongo::Document> docs;
  ::mongo::Document d;
  while (Next(&d)) docs.push_back(std::move(d));
  // On a failure of the iteration the list holds the records read before it.
  type->resize(target, 0);
  // Growing from zero length gives fresh elements in their zero state, which DecodeIntoZero relies
  // on because it does not reset them.
  type->resize(target, docs.size());
  KeyOrderCache order;
  for (size_t i = 0; i < docs.size(); ++i)
    if (toolkit::Error err = DecodeIntoZero(docs[i], type->elem, type->mutAt(target, i), &order))
      return Err("Fetch", err.Text());
  if (iter_->Err()) return Err("Fetch", iter_->Err().Text());
  return toolkit::Error();
}

toolkit::Error Cursor::FetchOne(const toolkit::TypeInfo* type, void* target) {
  ::mongo::Document d;
  if (!Next(&d)) return Err("Fetch", iter_->Err() ? iter_->Err().Text() : "Not found");
  if (toolkit::Error err = DecodeInto(d, type, target)) return Err("Fetch", err.Text());
  return toolkit::Error();
}

toolkit::Error Cursor::FetchBatch(const toolkit::TypeInfo* type, void* target, int n) {
  if (!type->make || !type->assign || !type->view) return Err("Fetch", "Cannot fill a list of type " + type->name);
  // The batch is built in a list of its own and assigned at the end, so a failed record or
  // iteration leaves the caller's list as it was.
  auto fresh = type->make();
  void* list = fresh.get();
  size_t count = 0;
  ::mongo::Document d;
  // The count is tested before Next: a batch of 2 stops after its second record without consuming
  // the third, which the next fetch then gets.
  while ((n < 0 || count < static_cast<size_t>(n)) && Next(&d)) {
    type->resize(list, count + 1);
    toolkit::Error err = toolkit::SerdeInto(toolkit::Value(DecodeM(d)), type->elem, type->mutAt(list, count), "json");
    if (err) return Err("Fetch", err.Text());
    ++count;
  }
  if (iter_->Err()) return Err("Fetch", iter_->Err().Text());
  if (!type->assign(target, type->view(list, fresh))) return Err("Fetch", "Cannot fill a list of type " + type->name);
  return toolkit::Error();
}

toolkit::Error Cursor::ResetFetch() {
  if (iter_) iter_->Close();
  iter_.reset();
  if (toolkit::Error err = Start()) return Err("ResetFetch", err.Text());
  return toolkit::Error();
}

void Cursor::Close() {
  if (iter_) iter_->Close();
  iter_.reset();
  // Most cursors are never asked for their count: it is not counted here. One whose count may still be
  // asked for keeps its session until then (or until it goes), so Count after Close still answers.
  if (!session_ || isPoolingSession_) return;
  // Leaving closed_ set makes Start refuse further reads while the session still serves the count.
  // A pipeline or a settled count goes on to close the session right away.
  if (ResultType == kResultFind && !count_) {
    closed_ = true;
    return;
  }
  session_->Close();
}

}  // namespace dalven::dbc::mongo
