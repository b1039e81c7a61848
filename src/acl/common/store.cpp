/*
 * Carries out record operations for the access control over one lazily built mapper context. An
 * operation first asks for the context, which needs a connection accepted earlier, and returns
 * that error unchanged if there is none; later failures mostly get a prefix naming the operation.
 * One mutex guards the settings, the connection and the context pointer, but it is not held while
 * a connection is tested, a clock is called or a query runs. Conditional updates bypass the
 * mapper's model calls and build a query on the context's connection.
 */
#include "acl/common/store.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "dalven/query.h"
#include "toolkit/convert.h"

namespace acl::detail {
namespace {

// An empty error stays empty, so results can be passed through without testing for success first.
toolkit::Error Prefixed(const std::string& prefix, const toolkit::Error& err) {
  return err ? toolkit::Error(prefix + err.Text()) : toolkit::Error();
}

// The filters of a selector in the store's query form: a key with a value is an equality, a key whose
// value is a map of comparison operators ("$eq", "$ne", "$gt", "$gte", "$lt", "$lte", "$in", "$nin")
// holds each of them. Anything else (a "$" key at the top, another operator) is refused.
toolkit::Error SelectorFilters(const toolkit::M& selector, dalven::Filters* out) {
  static const std::set<std::string> ops = {dalven::OpEq,  dalven::OpNe, dalven::OpGt, dalven::OpGte,
                                            dalven::OpLt, dalven::OpLte, dalven::OpIn, dalven::OpNin};
  if (selector.IsNil()) return {};
  for (const auto& e : selector.Entries()) {
    if (!e.key.empty() && e.key[0] == '$') return toolkit::Error("the selector key " + e.key + " is not supported");
    // A map counts as operators only when it is non-empty and all its keys start with '$'. So
    // {"n": {"$gte": 1, "$lt": 5}} gives two filters on n, while {"n": {"a": 1}} or a mixed map
    // gives one equality with the whole map.
    toolkit::M cond = e.value.IsMap() ? e.value.AsM() : toolkit::M::Nil();
    bool operators = !cond.IsNil() && cond.Len() > 0;
    if (operators)
      for (const auto& c : cond.Entries())
        if (c.key.empty() || c.key[0] != '$') operators = false;
    if (!operators) {
      out->push_back(dalven::Eq(e.key, e.value));
      continue;
    }
    for (const auto& c : cond.Entries()) {
      // Refusing an unknown operator matters because skipping it would widen the condition and let
      // an update hit a document the caller meant to exclude.
      if (!ops.count(c.key)) return toolkit::Error("the selector operator " + c.key + " is not supported");
      out->push_back(dalven::NewFilter(e.key, c.key, c.value));
    }
  }
  return {};
}

}  // namespace

// The connection is tested before the lock is taken, so a slow connect does not hold up threads
// reading settings.
toolkit::Error Store::SetDb(const dalven::ConnectionPtr& conn) {
  toolkit::Error err;
  if (!conn) {
    err = toolkit::Error("Acl.SetDB: Test Connect: no connection given");
  } else if (auto cerr = conn->Connect()) {
    err = toolkit::Error("Acl.SetDB: Test Connect: " + cerr.Text());
  }
  std::lock_guard<std::mutex> lock(mu_);
  connErr_ = err;
  // A failed attempt records its error but leaves the connection held before in place.
  if (!err) conn_ = conn;
  return err;
}

toolkit::Error Store::LastConnectError() const {
  std::lock_guard<std::mutex> lock(mu_);
  return connErr_;
}

void Store::SetExpiredDuration(toolkit::Duration d) {
  std::lock_guard<std::mutex> lock(mu_);
  expired_ = d;
}

toolkit::Duration Store::ExpiredDuration() const {
  std::lock_guard<std::mutex> lock(mu_);
  return expired_;
}

void Store::SetSlideWriteLag(toolkit::Duration d) {
  std::lock_guard<std::mutex> lock(mu_);
  slideLag_ = d;
}

toolkit::Duration Store::SlideWriteLag() const {
  std::lock_guard<std::mutex> lock(mu_);
  // The cap follows the lifetime at each call: 900 s allows up to 90 s, so the default 60 s
  // stands, while a lifetime of 300 s lowers it to 30 s.
  return toolkit::Duration{std::min(slideLag_.ns, expired_.ns / 10)};
}

void Store::SetClock(std::function<toolkit::Time()> clock) {
  std::lock_guard<std::mutex> lock(mu_);
  clock_ = std::move(clock);
}

// The clock is copied under the lock and called outside it, so a clock that itself uses this store
// cannot deadlock, and replacing it meanwhile does not destroy the one running.
toolkit::Time Store::Now() const {
  std::function<toolkit::Time()> clock;
  {
    std::lock_guard<std::mutex> lock(mu_);
    clock = clock_;
  }
  return clock ? clock() : toolkit::Time::Now();
}

toolkit::Time Store::NowUTC() const {
  std::function<toolkit::Time()> clock;
  {
    std::lock_guard<std::mutex> lock(mu_);
    clock = clock_;
  }
  if (clock) return clock().UTC();
  const int64_t ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return toolkit::Time::Unix(0, ns);
}

// The lock is held from the test to the assignment, so threads arriving together share one
// context. A context already built is returned even if a later connection attempt failed.
std::pair<std::shared_ptr<orm::v1::DataContext>, toolkit::Error> Store::Context() {
  std::lock_guard<std::mutex> lock(mu_);
  if (ctx_) return {ctx_, {}};
  if (!conn_) {
    // The last connection error is the more useful reason; the fixed text applies when no attempt
    // was recorded as failed.
    std::string why = connErr_ ? connErr_.Text() : "no connection is held";
    return {nullptr, toolkit::Error("Acl.SetCtx: Test Connect: " + why)};
  }
  ctx_ = orm::v1::New(conn_);
  return {ctx_, {}};
}

// No value means unknown, not unchanged, so a caller caching by stamp cannot treat it as a match.
std::optional<uint64_t> Store::TableStamp(const std::string& table) {
  auto [ctx, err] = Context();
  if (err || !ctx || !ctx->Connection) return std::nullopt;
  return ctx->Connection->TableStamp(table);
}

toolkit::Error Store::Save(const orm::v1::ModelRef& m, const SaveKeys& keys) {
  auto [ctx, cerr] = Context();
  if (cerr) return cerr;
  orm::v1::SaveDeclaredOptions options;
  options.Keep = keys.keep;
  options.OnInsert = keys.onInsert;
  return Prefixed("Acl.Save: ", ctx->SaveDeclaredRef(m, options));
}

std::pair<dalven::CursorPtr, toolkit::Error> Store::Find(const orm::v1::IModel* m, const dalven::FilterPtr& filter,
                                                         const toolkit::M& config) {
  auto [ctx, cerr] = Context();
  if (cerr) return {nullptr, cerr};
  toolkit::M settings;
  // Without a filter the "where" key is left out entirely, which selects all records.
  if (filter) settings.Set("where", toolkit::Value(dalven::Filters{filter}));
  if (!config.IsNil()) {
    if (config.Has("take")) settings.Set("limit", toolkit::ToInt(*config.Find("take")));
    if (config.Has("skip")) settings.Set("skip", toolkit::ToInt(*config.Find("skip")));
  }
  auto [cur, err] = ctx->FindRef(m, settings);
  if (err) return {nullptr, Prefixed("Acl.Find: ", err)};
  return {cur, {}};
}

toolkit::Error Store::FindByID(const orm::v1::ModelRef& m, const toolkit::Value& id) {
  auto [ctx, cerr] = Context();
  if (cerr) return cerr;
  return Prefixed("Acl.Get: ", ctx->GetByIdRef(m, id));
}

toolkit::Error Store::Delete(const orm::v1::ModelRef& m) {
  auto [ctx, cerr] = Context();
  if (cerr) return cerr;
  return Prefixed("Acl.Delete : ", ctx->DeleteRef(m));
}

// Errors from running the query get the caller's prefix, while the fetch error is returned as it
// is, so a caller can still recognise "not found".
toolkit::Error Store::FindFirst(const orm::v1::ModelRef& m, const dalven::FilterPtr& filter,
                                const std::string& prefix) {
  auto [ctx, cerr] = Context();
  if (cerr) return cerr;
  auto [cur, err] = ctx->FindRef(m.model, toolkit::M{{"where", toolkit::Value(dalven::Filters{filter})}, {"limit", 1}});
  if (err) return Prefixed(prefix, err);
  if (!cur) return toolkit::Error(prefix + "no cursor");
  auto ferr = cur->Fetch(m.type, m.addr, 1, false);
  // Closed before the fetch result is looked at, so the cursor is released on failure too.
  cur->Close();
  return ferr;
}

// Every failure answers true, so a caller that creates a record only when none exists will not
// create a duplicate because a read failed.
bool Store::Exists(const orm::v1::IModel* m, const dalven::FilterPtr& filter) {
  auto [ctx, cerr] = Context();
  if (cerr) return true;
  auto [cur, err] = ctx->FindRef(m, toolkit::M{{"where", toolkit::Value(dalven::Filters{filter})}, {"limit", 1}});
  if (err || !cur) return true;
  std::vector<toolkit::M> rows;
  auto ferr = cur->Fetch(&rows, 1, false);
  cur->Close();
  if (ferr) return true;
  return !rows.empty();
}

std::pair<int64_t, toolkit::Error> Store::UpdateOne(const std::string& table, const toolkit::M& selector,
                                                    const toolkit::M& set) {
  auto [ctx, cerr] = Context();
  if (cerr) return {0, cerr};
  dalven::Filters filters;
  // The selector is translated before any query is made, so a refused one writes nothing.
  if (auto err = SelectorFilters(selector, &filters)) return {0, toolkit::Error("Acl.Update: " + err.Text())};
  if (!ctx->Connection) return {0, toolkit::Error("Acl.Update: Connection is not initialized")};
  dalven::QueryPtr q = ctx->Connection->NewQuery();
  q = q->SetConfig("pooling", ctx->Pooling())->SetConfig(dalven::SettingSingle, true)->From(table);
  if (!filters.empty()) q = q->Where(filters);
  q = q->Update();
  auto [matched, err] = q->ExecOut(toolkit::M{{"data", toolkit::Value(set)}});
  // The query is closed before its error is examined, which covers both outcomes.
  q->Close();
  if (err) return {0, toolkit::Error("Acl.Update: " + err.Text())};
  // A count of 0 without an error means the condition did not hold, for example because another
  // writer changed the document first; callers must tell this apart from a failure.
  return {matched, {}};
}

}  // namespace acl::detail
