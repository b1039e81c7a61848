#include "acl/common/store.h"

#include <bson/bson.h>

#include <optional>

#include "dalven/dbc/mongo/codec.h"
#include "dalven/dbc/mongo/connection.h"
#include "errorlib/errorlib.h"
#include "mongo/document.h"
#include "mongo/session.h"
#include "toolkit/compare.h"
#include "toolkit/convert.h"

namespace acl::detail {
namespace {

toolkit::Error MapperError(const std::string& operation, const std::string& message) {
  return errorlib::Error("quenmar.orm", "DataContext", operation, message);
}

toolkit::Error Prefixed(const std::string& prefix, const toolkit::Error& err) {
  return err ? toolkit::Error(prefix + err.Text()) : toolkit::Error();
}

// The collection behind a connection of the MongoDB driver; false for any other connection.
bool MongoCollection(const dalven::ConnectionPtr& conn, const std::string& table, std::optional<::mongo::Collection>* out,
                     toolkit::Error* err) {
  auto mc = std::dynamic_pointer_cast<dalven::dbc::mongo::Connection>(conn);
  if (!mc) return false;
  auto session = mc->Session();
  if (!session) {
    *err = toolkit::Error("Connection is not open");
    return true;
  }
  out->emplace(session->DB(mc->DatabaseName()).C(table));
  return true;
}

// {$set: set, $setOnInsert: onInsert}, leaving out an empty part.
::mongo::Document UpdateDocument(const ::mongo::Document& set, const ::mongo::Document& onInsert) {
  bson_t update = BSON_INITIALIZER;
  if (!set.Empty()) bson_append_document(&update, "$set", -1, set.Bson());
  if (!onInsert.Empty()) bson_append_document(&update, "$setOnInsert", -1, onInsert.Bson());
  ::mongo::Document doc = ::mongo::Document::FromBson(&update);
  bson_destroy(&update);
  return doc;
}

}  // namespace

toolkit::Error Store::SetDb(const dalven::ConnectionPtr& conn) {
  toolkit::Error err;
  if (!conn) {
    err = toolkit::Error("Acl.SetDB: Test Connect: no connection given");
  } else if (auto cerr = conn->Connect()) {
    err = toolkit::Error("Acl.SetDB: Test Connect: " + cerr.Text());
  }
  std::lock_guard<std::mutex> lock(mu_);
  connErr_ = err;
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

void Store::SetClock(std::function<toolkit::Time()> clock) {
  std::lock_guard<std::mutex> lock(mu_);
  clock_ = std::move(clock);
}

toolkit::Time Store::Now() const {
  std::function<toolkit::Time()> clock;
  {
    std::lock_guard<std::mutex> lock(mu_);
    clock = clock_;
  }
  return clock ? clock() : toolkit::Time::Now();
}

std::pair<std::shared_ptr<orm::v1::DataContext>, toolkit::Error> Store::Context() {
  std::lock_guard<std::mutex> lock(mu_);
  if (ctx_) return {ctx_, {}};
  if (!conn_) {
    std::string why = connErr_ ? connErr_.Text() : "no connection is held";
    return {nullptr, toolkit::Error("Acl.SetCtx: Test Connect: " + why)};
  }
  ctx_ = orm::v1::New(conn_);
  return {ctx_, {}};
}

toolkit::Error Store::Save(const orm::v1::ModelRef& m, const SaveKeys& keys) {
  auto [ctx, cerr] = Context();
  if (cerr) return cerr;
  if (!m.model) return Prefixed("Acl.Save: ", MapperError("Save", "Model is nil"));
  std::optional<::mongo::Collection> coll;
  toolkit::Error collErr;
  if (!MongoCollection(ctx->Connection, m.model->TableName(), &coll, &collErr)) {
    // Another driver: the mapper's own save.
    return Prefixed("Acl.Save: ", ctx->SaveRef(m));
  }
  orm::v1::IModel* model = m.model;
  if (model->RecordID().IsNil()) {
    model->PrepareID();
    if (toolkit::IsNilOrEmpty(model->RecordID())) return Prefixed("Acl.Save: ", MapperError("Save", "No ID"));
  }
  const std::string table = model->TableName();
  if (auto err = model->PreSave()) return Prefixed("Acl.Save: ", MapperError(table + ".PreSave", err.Text()));
  if (collErr) return Prefixed("Acl.Save: ", MapperError("Save", collErr.Text()));

  auto [idName, id] = toolkit::IdInfo(m.record);
  if (idName.empty() || toolkit::IsNilOrEmpty(id))
    return Prefixed("Acl.Save: ", MapperError("Save", "No ID: the record to act on has no id"));
  auto [doc, eerr] = dalven::dbc::mongo::EncodeDocument(m.record);
  if (eerr) return Prefixed("Acl.Save: ", MapperError("Save", eerr.Text()));
  doc = dalven::dbc::mongo::Without(doc, "_id");
  for (const auto& k : keys.keep) doc = dalven::dbc::mongo::Without(doc, k);
  ::mongo::Document onInsert;
  if (!keys.onInsert.IsNil() && keys.onInsert.Len() > 0) {
    auto [ins, ierr] = dalven::dbc::mongo::EncodeDocument(toolkit::Value(keys.onInsert));
    if (ierr) return Prefixed("Acl.Save: ", MapperError("Save", ierr.Text()));
    onInsert = ins;
  }
  auto [selector, serr] = dalven::dbc::mongo::EncodeDocument(toolkit::Value(toolkit::M{{"_id", id}}));
  if (serr) return Prefixed("Acl.Save: ", MapperError("Save", serr.Text()));
  if (doc.Empty() && onInsert.Empty()) onInsert = selector;
  auto [res, uerr] = coll->UpdateOne(selector, UpdateDocument(doc, onInsert), true);
  if (uerr) return Prefixed("Acl.Save: ", MapperError("Save", uerr.Text()));
  if (auto err = model->PostSave()) return Prefixed("Acl.Save: ", MapperError(table + ".PostSave", err.Text()));
  return {};
}

std::pair<dalven::CursorPtr, toolkit::Error> Store::Find(const orm::v1::IModel* m, const dalven::FilterPtr& filter,
                                                         const toolkit::M& config) {
  auto [ctx, cerr] = Context();
  if (cerr) return {nullptr, cerr};
  toolkit::M settings;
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

toolkit::Error Store::FindFirst(const orm::v1::ModelRef& m, const dalven::FilterPtr& filter,
                                const std::string& prefix) {
  auto [ctx, cerr] = Context();
  if (cerr) return cerr;
  auto [cur, err] = ctx->FindRef(m.model, toolkit::M{{"where", toolkit::Value(dalven::Filters{filter})}, {"limit", 1}});
  if (err) return Prefixed(prefix, err);
  if (!cur) return toolkit::Error(prefix + "no cursor");
  auto ferr = cur->Fetch(m.type, m.addr, 1, false);
  cur->Close();
  return ferr;
}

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
  std::optional<::mongo::Collection> coll;
  toolkit::Error collErr;
  if (!MongoCollection(ctx->Connection, table, &coll, &collErr))
    return {0, toolkit::Error("Acl.Update: the connection's driver has no conditional update")};
  if (collErr) return {0, toolkit::Error("Acl.Update: " + collErr.Text())};
  auto [sel, serr] = dalven::dbc::mongo::EncodeDocument(toolkit::Value(selector));
  if (serr) return {0, toolkit::Error("Acl.Update: " + serr.Text())};
  auto [doc, derr] = dalven::dbc::mongo::EncodeDocument(toolkit::Value(set));
  if (derr) return {0, toolkit::Error("Acl.Update: " + derr.Text())};
  auto [res, uerr] = coll->UpdateOne(sel, UpdateDocument(doc, ::mongo::Document()), false);
  if (uerr) return {0, toolkit::Error("Acl.Update: " + uerr.Text())};
  return {res.matched, {}};
}

}  // namespace acl::detail
