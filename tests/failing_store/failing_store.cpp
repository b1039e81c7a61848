/*
 * Wraps store connections so that chosen operations fail on demand. A wrapped connection hands out
 * wrapped queries; these pass building calls on to the real query and ask a rule when a cursor is
 * opened or a write is executed, while a wrapped cursor brings the failure later, at the fetch. A
 * single connection can be wrapped directly, or a guard object can install the wrapping through
 * appshared::SetConnectionWrap for as long as it lives. The error text is shared by the whole
 * process and is guarded by a mutex.
 */
#include "failing_store/failing_store.h"

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "apps/shared/store_connection.h"
#include "dalven/cursor.h"
#include "dalven/parts.h"

namespace failing_store {

namespace {

// Guards injectedText, which can be read by a thread running a store operation while another
// thread replaces it.
std::mutex injectedLock;
std::string injectedText = "injected failure";

// The error an injected failure gives: "injected failure" unless an InjectedText is installed.
toolkit::Error Injected() {
  std::lock_guard<std::mutex> one(injectedLock);
  return toolkit::Error(injectedText);
}

using dalven::QueryPtr;
using toolkit::Error;
using toolkit::M;
using toolkit::Value;

// A cursor whose fetches fail; everything else goes to the cursor it wraps.
class FailingCursor : public dalven::ICursor {
 public:
  FailingCursor(dalven::CursorPtr inner, size_t keep) : inner_(std::move(inner)), keep_(keep) {}
  void Close() override { inner_->Close(); }
  dalven::ConnectionPtr Connection() override { return inner_->Connection(); }
  int64_t Count() override { return inner_->Count(); }
  // A list target gets the first records of the answer, up to keep_; then the fetch fails.
  Error Fetch(const toolkit::TypeInfo* type, void* target, int n, bool closeWhenDone) override {
    // With keep_ at 2 and five records in the answer, the real fetch fills in five, the list is
    // cut to two and the error follows. A shorter answer stays as it is and still fails. The real
    // fetch's own error is dropped, since the injected one is returned either way.
    if (keep_ > 0 && type && target && type->len && type->resize) {
      inner_->Fetch(type, target, n, closeWhenDone);
      if (type->len(target) > keep_) type->resize(target, keep_);
    } else if (closeWhenDone) {
      // No real fetch takes place on this path, so the wrapped cursor would stay open if it were
      // not closed here.
      inner_->Close();
    }
    return Injected();
  }
  Error ResetFetch() override { return inner_->ResetFetch(); }
  std::shared_ptr<dalven::ICursor> SetConnection(dalven::ConnectionPtr conn) override {
    inner_->SetConnection(std::move(conn));
    // Returns the wrapper and not the inner cursor, so that chained calls still meet the failing
    // Fetch. The result is null unless SetThis was called before.
    return self_.lock();
  }
  std::shared_ptr<dalven::ICursor> SetThis(const std::shared_ptr<dalven::ICursor>& self) override {
    self_ = self;
    return self;
  }

 private:
  dalven::CursorPtr inner_;
  size_t keep_;
  // Weak, because a cursor holding a shared pointer to itself would never be freed.
  std::weak_ptr<dalven::ICursor> self_;
};

// Building calls go to the inner query, but the wrapper is what they return; otherwise the rest of
// a call chain would slip past the rule. This relies on the inner query changing in place, since
// the pointer it returns is dropped.
class FailingQuery : public dalven::IQuery, public std::enable_shared_from_this<FailingQuery> {
 public:
  FailingQuery(QueryPtr inner, OperationRule rule, bool noCursor, FetchRule fetchRule = {}, size_t keep = 0)
      : inner_(std::move(inner)), rule_(std::move(rule)), noCursor_(noCursor), fetchRule_(std::move(fetchRule)),
        keep_(keep) {}

  QueryPtr AddPart(dalven::QueryPartPtr part) override { return Keep(inner_->AddPart(std::move(part))); }
  QueryPtr Aggr(const std::string& op, const Value& field, const std::string& alias) override {
    return Keep(inner_->Aggr(op, field, alias));
  }
  void Close() override { inner_->Close(); }
  QueryPtr Command(const std::string& name, const Value& value) override { return Keep(inner_->Command(name, value)); }
  Value Config(const std::string& key, const Value& def) override { return inner_->Config(key, def); }
  dalven::ConnectionPtr Connection() override { return inner_->Connection(); }
  std::pair<dalven::CursorPtr, Error> Cursor(const M& settings) override {
    // With noCursor_ set, the caller gets neither a cursor nor an error, a case it has to handle
    // separately from a failed read.
    if (Fails(true)) return {nullptr, noCursor_ ? Error() : Injected()};
    auto [cur, err] = inner_->Cursor(settings);
    // A real error or a missing cursor is passed on untouched. fetchRule_ is tested before
    // FetchFails because calling an empty std::function throws, and the rule is asked only about
    // cursors that did open.
    if (err || !cur || !fetchRule_ || !FetchFails()) return {cur, err};
    auto failing = std::make_shared<FailingCursor>(cur, keep_);
    failing->SetThis(failing);
    return {failing, Error()};
  }
  QueryPtr Delete() override { return Keep(inner_->Delete()); }
  Error Exec(const M& parms) override {
    // The rule is asked first, so a write that is made to fail never reaches the store.
    if (Fails(false)) return Injected();
    return inner_->Exec(parms);
  }
  std::pair<int64_t, Error> ExecOut(const M& parms) override {
    if (Fails(false)) return {0, Injected()};
    return inner_->ExecOut(parms);
  }
  // Each item is one write for the rule: the items before the first it fails still go to the store,
  // together, and that one fails.
  Error SetEach(const std::vector<dalven::KeysById>& items, size_t* done) override {
    // Counts the items before the first failing one. If the rule fails the third of five, passing
    // ends at 2, items 0 and 1 are written and the rule is not asked about the last two.
    size_t passing = 0;
    while (passing < items.size() && !Fails(false)) ++passing;
    if (passing == items.size()) return inner_->SetEach(items, done);
    std::vector<dalven::KeysById> head(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(passing));
    // A real error while writing the head wins over the injected one; done is left to the inner
    // call, which sees just the head.
    if (Error err = inner_->SetEach(head, done)) return err;
    return Injected();
  }
  // Each write of a unit is one operation for the rule, in order; when the rule fails one, the unit
  // fails whole and nothing of it reaches the store.
  Error ExecUnit(const std::vector<dalven::UnitWrite>& writes) override {
    // All writes are checked before any is sent, which keeps the unit whole. The command and table
    // come from each write, not from the query's parts, so the rule is called directly and not
    // through Fails.
    for (const auto& w : writes)
      if (rule_(w.command, w.table)) return Injected();
    return inner_->ExecUnit(writes);
  }
  QueryPtr From(const std::string& table) override { return Keep(inner_->From(table)); }
  QueryPtr Group(const std::vector<std::string>& fields) override { return Keep(inner_->Group(fields)); }
  bool HasConfig(const std::string& key) override { return inner_->HasConfig(key); }
  QueryPtr Insert() override { return Keep(inner_->Insert()); }
  QueryPtr Order(const std::vector<std::string>& fields) override { return Keep(inner_->Order(fields)); }
  dalven::QueryParts Parts() override { return inner_->Parts(); }
  Error Prepare() override { return inner_->Prepare(); }
  QueryPtr Save() override { return Keep(inner_->Save()); }
  QueryPtr Select(const std::vector<std::string>& fields) override { return Keep(inner_->Select(fields)); }
  QueryPtr SetConfig(const std::string& key, const Value& value) override { return Keep(inner_->SetConfig(key, value)); }
  QueryPtr SetConnection(dalven::ConnectionPtr conn) override { return Keep(inner_->SetConnection(std::move(conn))); }
  QueryPtr SetThis(const QueryPtr& self) override { return Keep(inner_->SetThis(self)); }
  QueryPtr Skip(int64_t n) override { return Keep(inner_->Skip(n)); }
  QueryPtr Take(int64_t n) override { return Keep(inner_->Take(n)); }
  QueryPtr Update() override { return Keep(inner_->Update()); }
  QueryPtr Where(const dalven::Filters& filters) override { return Keep(inner_->Where(filters)); }

 private:
  // The argument is there for its side effect: the inner call has run by the time the wrapper is
  // returned. shared_from_this needs an object owned by a shared_ptr, which NewQuery provides.
  QueryPtr Keep(const QueryPtr&) { return shared_from_this(); }
  // Whether the rule fails the operation: a cursor of a query without a write part is a "READ", an
  // execution with one is that write; anything else passes.
  bool Fails(bool cursor) {
    // The parts are read when the operation runs, so the order of the building calls does not
    // matter for the kind. The first write part found gives the command, the last From part with a
    // text gives the table, and without one the table is empty.
    std::string command, table;
    for (const auto& p : inner_->Parts()) {
      if (p->PartType == dalven::PartFrom && p->Value.IsString()) table = p->Value.Str();
      for (const char* c : {dalven::PartDelete, dalven::PartInsert, dalven::PartUpdate, dalven::PartSave})
        if (p->PartType == c && command.empty()) command = c;
    }
    // The rule is called only if the kind fits, so a rule that counts its calls does not advance
    // for operations that pass anyway.
    if (cursor) return command.empty() && rule_("READ", table);
    return !command.empty() && rule_(command, table);
  }
  // Gathers the filters of all Where parts into one list, so a rule can pick out one query among
  // several on the same table.
  bool FetchFails() {
    std::string table;
    dalven::Filters where;
    for (const auto& p : inner_->Parts()) {
      if (p->PartType == dalven::PartFrom && p->Value.IsString()) table = p->Value.Str();
      if (p->PartType == dalven::PartWhere)
        for (const auto& f : dalven::FiltersOf(p->Value)) where.push_back(f);
    }
    return fetchRule_(table, where);
  }
  QueryPtr inner_;
  OperationRule rule_;
  bool noCursor_;
  FetchRule fetchRule_;
  size_t keep_;
};

// Changes nothing but NewQuery; the other calls go straight to the inner connection.
class FailingConn : public dalven::IConnection {
 public:
  FailingConn(dalven::ConnectionPtr inner, OperationRule rule, bool noCursor = false, FetchRule fetchRule = {},
              size_t keep = 0)
      : inner_(std::move(inner)), rule_(std::move(rule)), noCursor_(noCursor), fetchRule_(std::move(fetchRule)),
        keep_(keep) {}
  void Close() override { inner_->Close(); }
  Error Connect() override { return inner_->Connect(); }
  std::shared_ptr<dalven::IFilterBuilder> Fb() override { return inner_->Fb(); }
  dalven::ConnectionInfoPtr Info() override { return inner_->Info(); }
  std::shared_ptr<dalven::IQuery> NewQuery() override {
    // Each query gets its own copy of the rule, so a rule with state has to keep it behind a
    // shared pointer, as FailNth does.
    return std::make_shared<FailingQuery>(inner_->NewQuery(), rule_, noCursor_, fetchRule_, keep_);
  }
  std::vector<std::string> ObjectNames(const dalven::ObjTypeEnum& kind) override { return inner_->ObjectNames(kind); }
  void SetFb(std::shared_ptr<dalven::IFilterBuilder> fb) override { inner_->SetFb(std::move(fb)); }
  void SetInfo(dalven::ConnectionInfoPtr info) override { inner_->SetInfo(std::move(info)); }

 private:
  dalven::ConnectionPtr inner_;
  OperationRule rule_;
  bool noCursor_;
  FetchRule fetchRule_;
  size_t keep_;
};

// Reads are sorted out before the rule is called, so it never sees one and need not allow for
// them.
OperationRule WritesOnly(FailRule rule) {
  return [rule = std::move(rule)](const std::string& kind, const std::string& table) {
    return kind != "READ" && rule(kind, table);
  };
}

// The wrap may be applied to several connections, so the rule is copied into each of them and not
// moved out of the lambda.
void Install(OperationRule rule) {
  appshared::SetConnectionWrap(
      [rule = std::move(rule)](dalven::ConnectionPtr c) { return FailingOperations(std::move(c), rule); });
}

}  // namespace

dalven::ConnectionPtr FailingConnection(dalven::ConnectionPtr inner, FailRule rule) {
  return FailingOperations(std::move(inner), WritesOnly(std::move(rule)));
}

dalven::ConnectionPtr FailingOperations(dalven::ConnectionPtr inner, OperationRule rule) {
  return std::make_shared<FailingConn>(std::move(inner), std::move(rule));
}

// The counter goes up only when kind and table both match, because && stops early. With n at 2 the
// first match passes, the second fails and the third passes again; with n at 0 none fails. The
// shared atomic lets all copies of the rule count together, also across threads.
OperationRule FailNth(const std::string& kind, const std::string& table, int n) {
  auto seen = std::make_shared<std::atomic<int>>(0);
  return [kind, table, n, seen](const std::string& k, const std::string& t) {
    return k == kind && t == table && ++*seen == n;
  };
}

// Keeps no state, so repeated attempts at the same operation keep failing.
OperationRule FailEvery(const std::string& kind, const std::string& table) {
  return [kind, table](const std::string& k, const std::string& t) { return k == kind && t == table; };
}

FailWrites::FailWrites(FailRule rule) { Install(WritesOnly(std::move(rule))); }

// Sets an empty wrap and does not bring back an earlier one, so the guards that install a wrap are
// meant to be used one at a time. A connection wrapped earlier holds its own copy of the rule and
// keeps it for life.
FailWrites::~FailWrites() { appshared::SetConnectionWrap({}); }

FailOperations::FailOperations(OperationRule rule) { Install(std::move(rule)); }

FailOperations::~FailOperations() { appshared::SetConnectionWrap({}); }

NoCursorReads::NoCursorReads(OperationRule rule) {
  // Writes are let through here, since a wrapped query would answer them with the injected error
  // and not with a missing cursor.
  OperationRule reads = [rule = std::move(rule)](const std::string& kind, const std::string& table) {
    return kind == "READ" && rule(kind, table);
  };
  appshared::SetConnectionWrap([reads](dalven::ConnectionPtr c) -> dalven::ConnectionPtr {
    return std::make_shared<FailingConn>(std::move(c), reads, true);
  });
}

NoCursorReads::~NoCursorReads() { appshared::SetConnectionWrap({}); }

FailFetches::FailFetches(FetchRule rule, size_t keep) {
  appshared::SetConnectionWrap([rule = std::move(rule), keep](dalven::ConnectionPtr c) -> dalven::ConnectionPtr {
    // Lets all operations pass so that the cursor really opens and the failure comes at the fetch.
    // It must be a callable function, because Fails calls the rule without testing whether it is
    // empty.
    OperationRule none = [](const std::string&, const std::string&) { return false; };
    return std::make_shared<FailingConn>(std::move(c), none, false, rule, keep);
  });
}

FailFetches::~FailFetches() { appshared::SetConnectionWrap({}); }

InjectedText::InjectedText(std::string text) {
  std::lock_guard<std::mutex> one(injectedLock);
  // The former text is kept and put back by the destructor, so these objects can be nested as long
  // as they end in reverse order.
  previous_ = std::exchange(injectedText, std::move(text));
}

InjectedText::~InjectedText() {
  std::lock_guard<std::mutex> one(injectedLock);
  injectedText = std::move(previous_);
}

}  // namespace failing_store
