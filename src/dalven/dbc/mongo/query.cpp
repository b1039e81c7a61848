#include "dalven/dbc/mongo/query.h"

#include <algorithm>
#include <cctype>

#include "dalven/dbc/mongo/codec.h"
#include "dalven/dbc/mongo/connection.h"
#include "dalven/dbc/mongo/cursor.h"
#include "dalven/dbc/mongo/filter_builder.h"
#include "errorlib/errorlib.h"
#include "dalven/parts.h"
#include "toolkit/compare.h"
#include "toolkit/convert.h"
#include "toolkit/format.h"

namespace dalven::dbc::mongo {

namespace {

using toolkit::M;
using toolkit::Value;

toolkit::Error QueryErr(const std::string& method, const std::string& message) {
  return errorlib::Error(kComponent, "Query", method, message);
}
toolkit::Error CommandErr(const std::string& command, const std::string& message) {
  return errorlib::Error(kComponent, "Query.Exec", command, message);
}


Value Single(const std::string& key, Value v) {
  M m;
  m.Set(key, std::move(v));
  return Value(m);
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// A boolean setting of the query; anything but a boolean is refused.
std::pair<bool, toolkit::Error> BoolSetting(IQuery& q, const std::string& key) {
  Value v = q.Config(key, Value(false));
  if (v.Kind() != toolkit::Kind::Bool) return {false, QueryErr("Config", "Setting " + key + " must be a boolean, got " + v.TypeName())};
  return {v.Bool(), toolkit::Error()};
}

// The selector built from every filter of every WHERE part with a builder of this call's own.
std::pair<Value, toolkit::Error> Selector(const QueryParts& wheres) {
  auto fb = NewFilterBuilder();
  for (const auto& p : wheres) fb->AddFilter(FiltersOf(p->Value));
  return fb->Build();
}

std::pair<::mongo::Document, toolkit::Error> Sort(const std::vector<std::string>& order) {
  M sort;
  for (const auto& f : order) {
    if (f == "$textScore:score") {
      sort.Set("score", Single("$meta", Value("textScore")));
      continue;
    }
    std::string name = f;
    int dir = 1;
    if (!name.empty() && (name[0] == '-' || name[0] == '+')) {
      dir = name[0] == '-' ? -1 : 1;
      name = name.substr(1);
    }
    if (name.empty()) return {::mongo::Document(), toolkit::Error("Invalid order field \"" + f + "\"")};
    sort.Set(name, Value(dir));
  }
  return EncodeDocument(Value(sort));
}

}  // namespace

std::shared_ptr<mongo::Connection> Query::MongoConnection() { return std::dynamic_pointer_cast<mongo::Connection>(Connection()); }

std::pair<std::shared_ptr<::mongo::Session>, toolkit::Error> Query::Session() {
  auto [pooling, err] = BoolSetting(*this, "pooling");
  if (err) return {nullptr, err};
  usePooling_ = pooling;
  if (session_ && session_->IsOpen()) return {session_, toolkit::Error()};
  auto conn = MongoConnection();
  std::shared_ptr<::mongo::Session> base = conn ? conn->Session() : nullptr;
  if (!base || !base->IsOpen()) return {nullptr, toolkit::Error("Connection is not connected")};
  session_ = usePooling_ ? base : std::make_shared<::mongo::Session>(base->Clone());
  return {session_, toolkit::Error()};
}

void Query::Close() {
  if (session_ && !usePooling_) session_->Close();
}

std::pair<CursorPtr, toolkit::Error> Query::Cursor(const M&) {
  GroupedParts g(PartList());
  auto fail = [](const std::string& msg) { return std::pair<CursorPtr, toolkit::Error>{nullptr, QueryErr("Cursor", msg)}; };

  QueryPartPtr from = g.First(PartFrom);
  std::string table = from ? toolkit::ToString(from->Value) : "";
  if (!from || table.empty()) return fail("Invalid table name");
  int64_t skip = g.Has(PartSkip) ? toolkit::ToInt(g.First(PartSkip)->Value) : 0;
  int64_t take = g.Has(PartTake) ? toolkit::ToInt(g.First(PartTake)->Value) : 0;

  bool aggregate = false;
  M aggrs;
  for (const auto& p : g.All(PartAggr)) {
    const AggrInfo* a = p->Value.As<AggrInfo>();
    if (!a) return fail("An AGGR part needs an AggrInfo value, got " + p->Value.TypeName());
    aggrs.Set(a->Alias, Single(a->Op, a->Field));
    aggregate = true;
  }
  M groupStage;
  if (g.Has(PartGroup)) {
    aggregate = true;
    M key;
    for (const auto& p : g.All(PartGroup))
      for (const auto& text : TextsOf(p->Value)) {
        if (Trim(text).empty()) continue;
        std::string name = text;
        std::replace(name.begin(), name.end(), '.', '_');
        key.Set(name, Value("$" + text));
      }
    groupStage.Set("_id", key.Len() ? Value(key) : Value(""));
  }
  for (const auto& e : aggrs.Entries()) groupStage.Set(e.key, e.value);

  M projection;
  bool hasProjection = g.Has(PartSelect);
  if (hasProjection) {
    for (const auto& p : g.All(PartSelect))
      for (const auto& text : TextsOf(p->Value)) {
        if (text == "$score") projection.Set("score", Single("$meta", Value("textScore")));
        else projection.Set(text, Value(1));
      }
  } else if (g.Has(PartUpdate) || g.Has(PartInsert) || g.Has(PartDelete) || g.Has(PartSave)) {
    return fail("Valid operation for a cursor is select only");
  }

  std::vector<std::string> order;
  for (const auto& p : g.All(PartOrder))
    for (const auto& text : TextsOf(p->Value)) order.push_back(text == "$score" ? "$textScore:score" : text);

  bool hasSelector = g.Has(PartWhere);
  Value selector;
  if (hasSelector) {
    auto [sel, err] = Selector(g.All(PartWhere));
    if (err) return fail(err.Text());
    selector = sel;
  }

  Value stages;
  if (QueryPartPtr pipe = g.First("pipe")) {
    stages = pipe->Value;
    aggregate = true;
  }

  // Everything that can be refused is checked before the session is taken.
  ::mongo::Document filterDoc;
  if (hasSelector) {
    auto [doc, err] = EncodeDocument(selector);
    if (err) return fail(err.Text());
    filterDoc = doc;
  }
  std::vector<::mongo::Document> pipeline;
  ::mongo::FindOptions options;
  if (aggregate) {
    if (hasSelector) {
      auto [match, err] = EncodeDocument(Single("$match", selector));
      if (err) return fail(err.Text());
      pipeline.push_back(match);
    }
    if (!stages.IsAbsent() && !stages.IsList() && !stages.IsNil()) return fail("The pipe stages must be a list, got " + stages.TypeName());
    if (stages.Len() > 0) {
      for (const auto& s : stages.Items()) {
        auto [doc, err] = EncodeDocument(s);
        if (err) return fail(err.Text());
        pipeline.push_back(doc);
      }
    } else {
      auto [doc, err] = EncodeDocument(Single("$group", Value(groupStage)));
      if (err) return fail(err.Text());
      pipeline.push_back(doc);
    }
  } else {
    if (hasProjection) {
      auto [doc, err] = EncodeDocument(Value(projection));
      if (err) return fail(err.Text());
      options.projection = doc;
    }
    if (!order.empty()) {
      auto [doc, err] = Sort(order);
      if (err) return fail(err.Text());
      options.sort = doc;
    }
    if (skip > 0) options.skip = skip;
    if (take > 0) options.limit = take;
  }

  auto [session, serr] = Session();
  if (serr) return fail(serr.Text());
  auto conn = MongoConnection();
  ::mongo::Collection coll = session->DB(conn->DatabaseName()).C(table);
  auto cursor = std::make_shared<mongo::Cursor>();
  NewCursor(cursor);
  cursor->SetSession(session, usePooling_);
  if (aggregate) {
    cursor->PreparePipe(std::move(coll), std::move(pipeline));
  } else {
    auto [count, cerr] = coll.Count(filterDoc);
    if (cerr) return fail(cerr.Text());
    cursor->PrepareFind(std::move(coll), mongo::Cursor::Find{filterDoc, options}, count);
  }
  return {cursor, toolkit::Error()};
}

toolkit::Error Query::Exec(const M& parms) {
  const Value* raw = parms.IsNil() ? nullptr : parms.Find("data");
  bool hasModel = raw && !raw->IsNil();  // given, even when it counts as empty
  Value data = parms.IsNil() ? Value() : parms.Get("data", Value());

  GroupedParts g(PartList());
  QueryPartPtr from = g.First(PartFrom);
  std::string table = from ? toolkit::ToString(from->Value) : "";
  if (!from || table.empty()) return QueryErr("Exec", "Invalid table name");

  std::string command = g.Has(PartDelete)   ? PartDelete
                        : g.Has(PartInsert) ? PartInsert
                        : g.Has(PartUpdate) ? PartUpdate
                        : g.Has(PartSave)   ? PartSave
                                            : "";
  bool hasWhere = g.Has(PartWhere);
  Value selector;
  if (hasWhere) {
    auto [sel, err] = Selector(g.All(PartWhere));
    if (err) return QueryErr("Exec", err.Text());
    selector = sel;
  }
  // With a model and no WHERE part the command acts on the model's own record only.
  bool single = hasModel && !hasWhere;
  if (single && (command == PartUpdate || command == PartDelete || command == PartSave)) {
    auto [idName, id] = toolkit::IdInfo(*raw);
    if (idName.empty() || toolkit::IsNilOrEmpty(id)) return CommandErr(command, "No ID: the record to act on has no id");
    selector = Single("_id", id);
  }
  ::mongo::Document selectorDoc;
  if (!selector.IsAbsent()) {
    auto [doc, err] = EncodeDocument(selector);
    if (err) return QueryErr("Exec", err.Text());
    selectorDoc = doc;
  }
  auto [multiexec, merr] = BoolSetting(*this, "multiexec");
  if (merr) return merr;

  auto [session, serr] = Session();
  if (serr) return QueryErr("Exec", serr.Text());
  struct Closer {
    std::shared_ptr<::mongo::Session> s;
    bool on;
    ~Closer() {
      if (on && s) s->Close();
    }
  } closer{session, !multiexec && !usePooling_};

  auto conn = MongoConnection();
  ::mongo::Collection coll = session->DB(conn->DatabaseName()).C(table);

  if (command == PartInsert) {
    Value model = hasModel ? *raw : Value();
    Value target = model.IsPointer() ? model.Deref() : model;
    if (target.IsList()) {
      std::vector<::mongo::Document> docs;
      for (const auto& item : target.Items()) {
        auto [doc, err] = EncodeDocument(item);
        if (err) return CommandErr(command, err.Text());
        docs.push_back(std::move(doc));
      }
      if (docs.empty()) return toolkit::Error();
      auto [ids, err] = coll.InsertMany(docs);
      if (err) return CommandErr(command, err.Text());
      return toolkit::Error();
    }
    auto [doc, err] = EncodeDocument(model);
    if (err) return CommandErr(command, err.Text());
    auto [id, ierr] = coll.InsertOne(doc);
    if (ierr) return CommandErr(command, ierr.Text());
    return toolkit::Error();
  }

  auto notFound = [&](const std::string& text) {
    return CommandErr(command, toolkit::Sprintf("%s [%v]", text, selector));
  };

  if (command == PartUpdate) {
    if (single) {
      auto [doc, err] = EncodeDocument(data);
      if (err) return CommandErr(command, err.Text());
      auto [res, uerr] = coll.ReplaceOne(selectorDoc, doc);
      if (uerr) return notFound(uerr.Text());
      if (res.matched == 0) return notFound("not found");
      return toolkit::Error();
    }
    Value d = data.IsPointer() ? data.Deref() : data;
    if (!d.IsRecord() && !d.IsMap()) {
      auto [m, terr] = toolkit::ToM(data);
      return CommandErr(command, terr ? terr.Text() : "Update data points is empty");
    }
    // The stored keys of a record, the keys of a map as they are.
    auto [doc, err] = EncodeDocument(d);
    if (err) return CommandErr(command, err.Text());
    // "_id" never changes, and setting it on more than one record always fails.
    if (d.IsRecord()) doc = Without(doc, "_id");
    if (doc.Empty()) return CommandErr(command, "Update data points is empty");
    auto [res, uerr] = coll.UpdateMany(selectorDoc, Wrap("$set", doc));
    if (uerr) return CommandErr(command, uerr.Text());
    return toolkit::Error();
  }

  if (command == PartDelete) {
    if (single) {
      auto [n, derr] = coll.DeleteOne(selectorDoc);
      if (derr) return notFound(derr.Text());
      if (n == 0) return notFound("not found");
      return toolkit::Error();
    }
    auto [n, derr] = coll.DeleteMany(selectorDoc);
    if (derr) return CommandErr(command, derr.Text());
    return toolkit::Error();
  }

  if (command == PartSave) {
    auto [doc, err] = EncodeDocument(data);
    if (err) return CommandErr(command, err.Text());
    auto [res, uerr] = coll.Upsert(selectorDoc, doc);
    if (uerr) return CommandErr(command, uerr.Text());
    return toolkit::Error();
  }
  return toolkit::Error();
}

}  // namespace dalven::dbc::mongo
