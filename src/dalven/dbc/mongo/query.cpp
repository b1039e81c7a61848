/*
 * Turns the parts collected on a query into MongoDB operations. Cursor builds a find or an
 * aggregation and hands it to a cursor together with the session; Run carries out one write
 * command for Exec and ExecOut, while SetEach and ExecUnit send many writes at once. All of them
 * take their session from Session, which gives either the connection's own one or a clone kept in
 * session_. A clone may be closed after a command, and the next call to Session then makes
 * another. Filters go through Selector or a fresh builder and values through EncodeDocument before
 * they reach the store.
 */
#include "dalven/dbc/mongo/query.h"

#include <bson/bson.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "dalven/dbc/mongo/codec.h"
#include "dalven/dbc/mongo/connection.h"
#include "dalven/dbc/mongo/cursor.h"
#include "dalven/dbc/mongo/filter_builder.h"
#include "errorlib/errorlib.h"
#include "dalven/parts.h"
#include "mongo/element_reader.h"
#include "toolkit/compare.h"
#include "toolkit/types.h"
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
  // A missing setting reads as false; a text such as "true" is refused instead of being converted.
  Value v = q.Config(key, Value(false));
  if (v.Kind() != toolkit::Kind::Bool) return {false, QueryErr("Config", "Setting " + key + " must be a boolean, got " + v.TypeName())};
  return {v.Bool(), toolkit::Error()};
}

// A setting holding a list of texts; none when it is missing or empty, refused when it is anything else.
std::pair<std::vector<std::string>, toolkit::Error> TextsSetting(IQuery& q, const std::string& key) {
  Value v = q.Config(key, Value());
  std::vector<std::string> out;
  if (v.IsAbsent()) return {out, toolkit::Error()};
  bool texts = v.IsList();
  if (texts)
    for (const auto& e : v.Items()) {
      // An ObjectId also passes as a string, so it is excluded by its special mark. One wrong
      // element refuses the whole list.
      if (!e.IsString() || e.GetSpecial() == toolkit::Special::ObjectId) {
        texts = false;
        break;
      }
      out.push_back(e.Str());
    }
  if (!texts) return {{}, QueryErr("Config", "Setting " + key + " must be a list of texts, got " + v.TypeName())};
  return {out, toolkit::Error()};
}

// How an UPDATE writes keys, from the query's settings.
struct KeyWrite {
  bool active = false;  // any key setting is given: the update sets keys, by id as well
  bool upsert = false;
  // Limits an update with a WHERE part to one record; an update by the model's id acts on one
  // record anyway.
  bool single = false;
  std::vector<std::string> unset;
  std::vector<std::string> omit;
  ::mongo::Document onInsert;
  ::mongo::Document push;
};

std::pair<KeyWrite, toolkit::Error> ReadKeyWrite(IQuery& q) {
  KeyWrite w;
  auto [upsert, uerr] = BoolSetting(q, SettingUpsert);
  if (uerr) return {w, uerr};
  auto [single, serr] = BoolSetting(q, SettingSingle);
  if (serr) return {w, serr};
  auto [unset, nerr] = TextsSetting(q, SettingUnset);
  if (nerr) return {w, nerr};
  auto [omit, oerr] = TextsSetting(q, SettingOmit);
  if (oerr) return {w, oerr};
  Value onInsert = q.Config(SettingSetOnInsert, Value());
  if (!onInsert.IsAbsent()) {
    if (!onInsert.IsMap())
      return {w, QueryErr("Config", std::string("Setting ") + SettingSetOnInsert + " must be a map, got " + onInsert.TypeName())};
    auto [doc, err] = EncodeDocument(onInsert);
    if (err) return {w, QueryErr("Exec", err.Text())};
    w.onInsert = doc;
  }
  Value push = q.Config(SettingPush, Value());
  if (!push.IsAbsent()) {
    if (!push.IsMap())
      return {w, QueryErr("Config", std::string("Setting ") + SettingPush + " must be a map, got " + push.TypeName())};
    auto [doc, err] = EncodeDocument(push);
    if (err) return {w, QueryErr("Exec", err.Text())};
    w.push = doc;
  }
  w.upsert = upsert;
  w.single = single;
  w.unset = std::move(unset);
  w.omit = std::move(omit);
  // `single` is left out on purpose of the test: alone it changes how many records are updated,
  // not which keys are written, and the plain update path in Run honours it too.
  w.active = w.upsert || !w.unset.empty() || !w.omit.empty() || !w.onInsert.Empty() || !w.push.Empty();
  return {w, toolkit::Error()};
}

// The top-level keys of a document, in order.
std::vector<std::string> Keys(const ::mongo::Document& doc) {
  // The keys are copied out as strings, so the caller may replace the document while it walks over
  // them, as Run does.
  std::vector<std::string> out;
  bson_iter_t it;
  if (bson_iter_init(&it, doc.Bson()))
    while (bson_iter_next(&it)) out.emplace_back(bson_iter_key(&it), bson_iter_key_len(&it));
  return out;
}

// {"$set": set, "$unset": {key: ""...}, "$setOnInsert": onInsert, "$push": push}, each part only when it
// holds a key ("$setOnInsert" also when `ensure`, so that the update is never empty).
::mongo::Document KeyUpdate(const ::mongo::Document& set, const std::vector<std::string>& unset,
                            const ::mongo::Document& onInsert, const ::mongo::Document& push, bool ensure) {
  bson_t update = BSON_INITIALIZER;
  if (!set.Empty()) bson_append_document(&update, "$set", -1, set.Bson());
  if (!push.Empty()) bson_append_document(&update, "$push", -1, push.Bson());
  if (!unset.empty()) {
    // `keys` is a child under construction inside `update`; it must be ended before anything else
    // is appended to `update`.
    bson_t keys;
    bson_append_document_begin(&update, "$unset", -1, &keys);
    // "$unset" looks at the key only, so the value is an empty text. The key's length is passed
    // along, while the -1 of the fixed names lets libbson measure them.
    for (const auto& k : unset) bson_append_utf8(&keys, k.data(), static_cast<int>(k.size()), "", 0);
    bson_append_document_end(&update, &keys);
  }
  // With `ensure` and an empty onInsert the result is {"$setOnInsert": {}}, which changes no
  // existing record.
  if (!onInsert.Empty() || ensure) bson_append_document(&update, "$setOnInsert", -1, onInsert.Bson());
  ::mongo::Document doc = ::mongo::Document::FromBson(&update);
  bson_destroy(&update);
  return doc;
}

// The selector built from every filter of every WHERE part with a builder of this call's own.
std::pair<Value, toolkit::Error> Selector(const QueryParts& wheres) {
  // Connections are shared by threads but a builder is not safe for that, so the connection's own
  // builder is not used here.
  auto fb = NewFilterBuilder();
  for (const auto& p : wheres) fb->AddFilter(FiltersOf(p->Value));
  return fb->Build();
}

std::pair<::mongo::Document, toolkit::Error> Sort(const std::vector<std::string>& order) {
  M sort;
  for (const auto& f : order) {
    // This marker, which Cursor puts in for "$score", sorts by the relevance of a text search:
    // {"score": {"$meta": "textScore"}}.
    if (f == "$textScore:score") {
      sort.Set("score", Single("$meta", Value("textScore")));
      continue;
    }
    std::string name = f;
    int dir = 1;
    // "-age" gives {"age": -1}, while "+age" and "age" give {"age": 1}. A sign alone leaves no
    // name and is refused below.
    if (!name.empty() && (name[0] == '-' || name[0] == '+')) {
      dir = name[0] == '-' ? -1 : 1;
      name = name.substr(1);
    }
    if (name.empty()) return {::mongo::Document(), toolkit::Error("Invalid order field \"" + f + "\"")};
    sort.Set(name, Value(dir));
  }
  return EncodeDocument(Value(sort));
}

// The keys of a write given in their stored form, refused unless they are framed as one document (its
// length and end byte); what is inside is the store's to read, and to refuse.
std::pair<::mongo::Document, toolkit::Error> StoredKeys(const std::shared_ptr<const std::string>& bytes) {
  // The frame bson_init_static checks (its length, little-endian, is the size; the end byte is 0), read
  // here in place: the document made of the bytes makes its own view of them.
  const std::string& b = *bytes;
  // The smallest document has 5 bytes, a 4-byte length and the end byte, and testing that first
  // makes the index reads below valid. Each byte goes through uint8_t, since a negative char would
  // spread its sign over the higher bits. A size of 300 must appear as 2C 01 00 00.
  if (b.size() < 5 || b.size() > size_t(INT32_MAX) || b.back() != '\0' ||
      (uint32_t(uint8_t(b[0])) | uint32_t(uint8_t(b[1])) << 8 | uint32_t(uint8_t(b[2])) << 16 | uint32_t(uint8_t(b[3])) << 24) != b.size())
    return {::mongo::Document(), toolkit::Error("the stored keys are no BSON document")};
  return {::mongo::Document::Adopt(bytes), toolkit::Error()};
}

// Whether a stored document has an "_id" that names a record, as a record's id must for a save: present
// and not empty (null, an empty text, a zero ObjectId, a zero number, false, an empty document or list).
bool StoredHasId(std::string_view doc) {
  ::mongo::ElementReader reader(doc);
  ::mongo::Element e;
  // The first "_id" decides and the loop reads no further; a document without one falls through to
  // false.
  while (reader.Next(&e)) {
    if (e.key != "_id") continue;
    switch (e.type) {
      case 0x0A:  // null
      case 0x06:  // undefined
        return false;
      case ::mongo::Element::kText: return !e.Text().empty();
      case ::mongo::Element::kDocument:
      // An empty document or list is exactly 5 bytes, its length and end byte, so anything longer
      // holds an element.
      case ::mongo::Element::kArray: return e.value.size() > 5;
      case 0x01: {  // a double
        double d = 0;
        // The bytes may lie at any address, so they are copied into a double instead of being read
        // through a cast pointer.
        std::memcpy(&d, e.value.data(), sizeof d);
        return d != 0;
      }
      case ::mongo::Element::kObjectId:
      case 0x08:  // a boolean
      case ::mongo::Element::kInt32:
      case 0x12:  // a 64-bit integer
        // These kinds are empty exactly when all their bytes are 0, which one loop tests for the
        // four of them whatever their width.
        for (char c : e.value)
          if (c != 0) return true;
        return false;
      default: return true;
    }
  }
  return false;
}

// Closes a session that was opened for one command alone when the command's work is done.
struct SessionCloser {
  std::shared_ptr<::mongo::Session> s;
  // Must be false for a pooled session: that one is the connection's own, and closing it would end
  // it for every other query.
  bool on;
  ~SessionCloser() {
    if (on && s) s->Close();
  }
};

// Whether a record's id names no record: missing, nil, an empty text or a zero ObjectId. A number is
// an id whatever its value: 0 is the id of a list's first entry (a scorecard's first category).
bool NamesNoRecord(const Value& id) {
  // A pointer is followed once so that the id itself is judged, not the pointer to it.
  Value v = id.IsPointer() && !id.IsNil() ? id.Deref() : id;
  if (v.IsAbsent() || v.IsNil()) return true;
  toolkit::Kind k = v.Kind();
  // Numbers are answered before the general emptiness test, so that an id of 0 is never judged by
  // its value.
  if (toolkit::IsSignedKind(k) || toolkit::IsUnsignedKind(k) || toolkit::IsFloatKind(k)) return false;
  return toolkit::IsNilOrEmpty(v);
}

}  // namespace

// Null when the query has no connection or one of another driver; Session reports that as not
// connected.
std::shared_ptr<mongo::Connection> Query::MongoConnection() { return std::dynamic_pointer_cast<mongo::Connection>(Connection()); }

// Reads the "pooling" setting on every call and keeps the answer in usePooling_, which Close, the
// cursor and the closers consult later. An open session is used again, so several commands can
// share one clone. Otherwise a pooled query takes the connection's session itself and any other
// query a clone, which it may close without touching the connection.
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
  // A pooled session belongs to the connection and stays open.
  if (session_ && !usePooling_) session_->Close();
}

// Sorts the parts into a find or an aggregation: an AGGR, GROUP or "pipe" part makes it an
// aggregation, otherwise it is a find. Nothing is sent here; the cursor runs the prepared
// operation at its first fetch. The map argument is not used.
std::pair<CursorPtr, toolkit::Error> Query::Cursor(const M&) {
  GroupedParts g(PartList());
  auto fail = [](const std::string& msg) { return std::pair<CursorPtr, toolkit::Error>{nullptr, QueryErr("Cursor", msg)}; };

  QueryPartPtr from = g.First(PartFrom);
  std::string table = from ? toolkit::ToString(from->Value) : "";
  if (!from || table.empty()) return fail("Invalid table name");
  // A missing part counts as 0, and only values above 0 reach the find options, so 0 and negative
  // numbers mean no skip and no limit.
  int64_t skip = g.Has(PartSkip) ? toolkit::ToInt(g.First(PartSkip)->Value) : 0;
  int64_t take = g.Has(PartTake) ? toolkit::ToInt(g.First(PartTake)->Value) : 0;

  bool aggregate = false;
  M aggrs;
  for (const auto& p : g.All(PartAggr)) {
    const AggrInfo* a = p->Value.As<AggrInfo>();
    if (!a) return fail("An AGGR part needs an AggrInfo value, got " + p->Value.TypeName());
    // The alias names the result field: alias "total", op "$sum" and field "$amount" give
    // {"total": {"$sum": "$amount"}}.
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
        // MongoDB allows no dots in the field names of a group key, so "address.city" becomes
        // {"address_city": "$address.city"}; the path on the right keeps its dot.
        std::replace(name.begin(), name.end(), '.', '_');
        key.Set(name, Value("$" + text));
      }
    // Without any field the constant "" puts all records into one group, which gives totals over
    // the whole selection.
    groupStage.Set("_id", key.Len() ? Value(key) : Value(""));
  }
  // The aggregates stand beside "_id" in the same "$group" stage, as accumulators must.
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
  // A given pipe makes the query an aggregation even without AGGR or GROUP parts.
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
      // The match goes first, so the later stages see only the selected records and MongoDB can
      // use an index for it.
      auto [match, err] = EncodeDocument(Single("$match", selector));
      if (err) return fail(err.Text());
      pipeline.push_back(match);
    }
    if (!stages.IsAbsent() && !stages.IsList() && !stages.IsNil()) return fail("The pipe stages must be a list, got " + stages.TypeName());
    // A pipe with stages takes the place of the "$group" stage built above; the two are never
    // combined.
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
  // The cursor shares this session. When it closes a clone, the query finds session_ no longer
  // open and makes a new clone at its next command.
  cursor->SetSession(session, usePooling_);
  if (aggregate) {
    cursor->PreparePipe(std::move(coll), std::move(pipeline));
  } else {
    cursor->PrepareFind(std::move(coll), mongo::Cursor::Find{filterDoc, options});
  }
  return {cursor, toolkit::Error()};
}

toolkit::Error Query::Exec(const M& parms) { return Run(parms, nullptr); }

// Gives the number of records an update matched, which may exceed the number it changed.
std::pair<int64_t, toolkit::Error> Query::ExecOut(const M& parms) {
  GroupedParts g(PartList());
  // Run prefers a delete or insert to an update, so the matched count means something only when
  // the update is the command that will run. The base class answers the other cases.
  if (g.Has(PartDelete) || g.Has(PartInsert) || !g.Has(PartUpdate)) return dalven::Query::ExecOut(parms);
  int64_t matched = 0;
  if (auto err = Run(parms, &matched)) return {0, err};
  return {matched, toolkit::Error()};
}

// Updates each item by its id, in one call to the store. The items are encoded up to the first
// that fails; those before it are still sent and counted in *done, and only then is the failure
// returned. With three items whose second has no keys, the first is sent and the third never
// looked at.
toolkit::Error Query::SetEach(const std::vector<KeysById>& items, size_t* done) {
  size_t none = 0;
  // A caller that does not want the count may pass null; the local variable then takes it, so the
  // code below need not ask.
  if (!done) done = &none;
  *done = 0;
  GroupedParts g(PartList());
  QueryPartPtr from = g.First(PartFrom);
  std::string table = from ? toolkit::ToString(from->Value) : "";
  if (!from || table.empty()) return QueryErr("Exec", "Invalid table name");
  if (items.empty()) return toolkit::Error();
  auto [session, serr] = Session();
  if (serr) return QueryErr("Exec", serr.Text());
  auto [multiexec, merr] = BoolSetting(*this, "multiexec");
  if (merr) return merr;
  // With "multiexec" the clone stays open for the query's next commands; otherwise it ends with
  // this call, also on an error.
  SessionCloser closer{session, !multiexec && !usePooling_};
  ::mongo::Collection coll = session->DB(MongoConnection()->DatabaseName()).C(table);

  // The updates up to the first one that cannot be encoded; that one fails after the others ran.
  std::vector<::mongo::UpdateOp> ops;
  ops.reserve(items.size());
  toolkit::Error stop;
  for (const KeysById& item : items) {
    auto [filter, ferr] = EncodeDocument(Single("_id", item.id));
    if (ferr) {
      stop = CommandErr(PartUpdate, ferr.Text());
      break;
    }
    // Keys already in stored form are checked for their frame only and not encoded again.
    auto [set, err] = item.stored ? StoredKeys(item.stored) : EncodeDocument(Value(item.keys));
    if (err || set.Empty()) {
      stop = CommandErr(PartUpdate, err ? err.Text() : "Update data points is empty");
      break;
    }
    ops.push_back({std::move(filter), Wrap("$set", set), false});
  }
  if (!ops.empty()) {
    auto [r, uerr] = coll.UpdateEach(ops);
    *done = r.done;
    // A failure of the store comes before `stop`, as it concerns an earlier item.
    if (uerr) return CommandErr(PartUpdate, uerr.Text());
  }
  return stop;
}

// Checks and encodes every write and then sends them in one WriteUnit call. Each error return
// inside the loop leaves before a session is even taken, so a bad third write means the first two
// are not sent either.
toolkit::Error Query::ExecUnit(const std::vector<UnitWrite>& writes) {
  // Everything is encoded before anything is sent: a write that cannot be sent fails the unit.
  std::vector<::mongo::UnitWrite> unit;
  unit.reserve(writes.size());
  for (const UnitWrite& w : writes) {
    if (w.table.empty()) return QueryErr("ExecUnit", "Invalid table name");
    ::mongo::UnitWrite out;
    out.collection = w.table;
    // The stored form is tested first: it wins over w.data when a save carries both.
    if (w.command == PartSave && w.stored) {
      auto [doc, err] = StoredKeys(w.stored);
      if (err) return CommandErr(PartSave, "the stored record is no BSON document");
      if (!StoredHasId(doc.Bytes())) return CommandErr(PartSave, "No ID: the record to act on has no id");
      out.kind = ::mongo::UnitWrite::Kind::kSave;
      out.doc = std::move(doc);
    } else if (w.command == PartSave) {
      // As a single save: a number, 0 included, names a record.
      auto [idName, id] = toolkit::IdInfo(w.data);
      if (idName.empty() || NamesNoRecord(id)) return CommandErr(PartSave, "No ID: the record to act on has no id");
      auto [doc, err] = EncodeDocument(w.data);
      if (err) return CommandErr(PartSave, err.Text());
      out.kind = ::mongo::UnitWrite::Kind::kSave;
      out.doc = std::move(doc);
    } else if (w.command == PartDelete) {
      // An empty selector matches every document, so a removal without one would empty the
      // collection.
      if (w.where.empty()) return CommandErr(PartDelete, "a removal of a unit needs a selector");
      auto fb = NewFilterBuilder();
      fb->AddFilter(w.where);
      auto [sel, serr] = fb->Build();
      if (serr) return QueryErr("ExecUnit", serr.Text());
      auto [doc, err] = EncodeDocument(sel);
      if (err) return QueryErr("ExecUnit", err.Text());
      out.kind = ::mongo::UnitWrite::Kind::kDelete;
      out.filter = std::move(doc);
    } else {
      return QueryErr("ExecUnit", "a unit holds saves and removals only, got " + w.command);
    }
    unit.push_back(std::move(out));
  }
  // A unit without writes succeeds, even when the query is not connected.
  if (unit.empty()) return toolkit::Error();
  auto [session, serr] = Session();
  if (serr) return QueryErr("Exec", serr.Text());
  SessionCloser closer{session, !usePooling_};
  if (::mongo::Error err = session->DB(MongoConnection()->DatabaseName()).WriteUnit(unit)) return CommandErr("UNIT", err.Text());
  return toolkit::Error();
}

// Does one write in fixed steps: choose the command, build the selector, read the settings, take
// the session, then run the command's branch. Settings and selector come before the session so
// that a refusal there needs no connection. `matched` may be null; only the update branches set
// it, and they do so before they report a missing record.
toolkit::Error Query::Run(const M& parms, int64_t* matched) {
  const Value* raw = parms.IsNil() ? nullptr : parms.Find("data");
  bool hasModel = raw && !raw->IsNil();  // given, even when it counts as empty
  Value data = parms.IsNil() ? Value() : parms.Get("data", Value());

  GroupedParts g(PartList());
  QueryPartPtr from = g.First(PartFrom);
  std::string table = from ? toolkit::ToString(from->Value) : "";
  if (!from || table.empty()) return QueryErr("Exec", "Invalid table name");

  // When several command parts are present the first in this order wins: delete, insert, update,
  // save. With none the command is empty, no branch below applies and the call succeeds without a
  // write.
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
  // An insert needs no id and is not checked. For the others a model without an id must stop here,
  // because no selector would otherwise tie the command to that record.
  if (single && (command == PartUpdate || command == PartDelete || command == PartSave)) {
    auto [idName, id] = toolkit::IdInfo(*raw);
    if (idName.empty() || NamesNoRecord(id)) return CommandErr(command, "No ID: the record to act on has no id");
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
  KeyWrite keys;
  if (command == PartUpdate) {
    auto [w, werr] = ReadKeyWrite(*this);
    if (werr) return werr;
    keys = std::move(w);
  }

  auto [session, serr] = Session();
  if (serr) return QueryErr("Exec", serr.Text());
  SessionCloser closer{session, !multiexec && !usePooling_};

  auto conn = MongoConnection();
  ::mongo::Collection coll = session->DB(conn->DatabaseName()).C(table);

  if (command == PartInsert) {
    Value model = hasModel ? *raw : Value();
    Value target = model.IsPointer() ? model.Deref() : model;
    // All items of a list are encoded before the first is sent, so one that cannot be encoded
    // means nothing is inserted.
    if (target.IsList()) {
      std::vector<::mongo::Document> docs;
      for (const auto& item : target.Items()) {
        auto [doc, err] = EncodeDocument(item);
        if (err) return CommandErr(command, err.Text());
        docs.push_back(std::move(doc));
      }
      // An empty list is a success with nothing to do, and the store is not asked.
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

  // Adds the selector to the text, so the error names the record that was looked for.
  auto notFound = [&](const std::string& text) {
    return CommandErr(command, toolkit::Sprintf("%s [%v]", text, selector));
  };

  // With key settings the update writes single keys through operators, also by id, where the plain
  // path further down replaces the whole record.
  if (command == PartUpdate && keys.active) {
    Value d = hasModel ? (raw->IsPointer() ? raw->Deref() : *raw) : Value();
    ::mongo::Document set;
    if (!d.IsAbsent()) {
      // Neither a record nor a map has keys to set; ToM is called only for its error text, and the
      // update fails either way.
      if (!d.IsRecord() && !d.IsMap()) {
        auto [m, terr] = toolkit::ToM(data);
        return CommandErr(command, terr ? terr.Text() : "Update data points is empty");
      }
      auto [doc, err] = EncodeDocument(d);
      if (err) return CommandErr(command, err.Text());
      set = doc;
    }
    // "_id" is the selector's: a record never writes it, and neither does anything by id.
    if (d.IsRecord() || single) set = Without(set, "_id");
    for (const auto& k : keys.omit) set = Without(set, k);
    std::vector<std::string> setKeys = Keys(set);
    // Snapshot of the keys "$set" will write. MongoDB refuses an update that changes one path
    // through two operators, so these keys are taken out of "$setOnInsert" and "$unset" below.
    std::set<std::string> written(setKeys.begin(), setKeys.end());
    ::mongo::Document onInsert = keys.onInsert;
    for (const auto& k : Keys(onInsert))
      if (written.count(k)) onInsert = Without(onInsert, k);
    std::set<std::string> spared(written);
    // A record's id can never be removed, so "_id" is kept out of "$unset" even when the setting
    // names it.
    spared.insert("_id");
    spared.insert(keys.omit.begin(), keys.omit.end());
    for (const auto& k : Keys(onInsert)) spared.insert(k);
    std::vector<std::string> unset;
    // The insert succeeds only for a key not seen before, which drops reserved keys and repeats in
    // one step: with "b" in "$set", the list a, b, a leaves just a.
    for (const auto& k : keys.unset)
      if (spared.insert(k).second) unset.push_back(k);

    bool nothing = set.Empty() && unset.empty() && onInsert.Empty() && keys.push.Empty();
    // An upsert may go on with nothing to write, since creating the record is already its effect.
    if (nothing && !keys.upsert) return CommandErr(command, "Update data points is empty");
    // With nothing to write an upsert only makes sure the record exists.
    if (nothing && single) {
      // The selector {"_id": id} itself goes into "$setOnInsert": a new record gets its id and an
      // existing one stays unchanged.
      auto [doc, err] = EncodeDocument(selector);
      if (err) return CommandErr(command, err.Text());
      onInsert = doc;
    }
    ::mongo::Document update = KeyUpdate(set, unset, onInsert, keys.push, nothing);
    if (single || keys.single) {
      auto [res, uerr] = coll.UpdateOne(selectorDoc, update, keys.upsert);
      if (uerr) return single ? notFound(uerr.Text()) : CommandErr(command, uerr.Text());
      if (matched) *matched = res.matched;
      // An upsert that created the record matched none but returns its id, so both must be missing
      // before the record counts as not found.
      if (single && res.matched == 0 && !res.upserted_id) return notFound("not found");
      return toolkit::Error();
    }
    // With a WHERE part zero matches are a valid outcome and no error.
    auto [res, uerr] = coll.UpdateMany(selectorDoc, update, keys.upsert);
    if (uerr) return CommandErr(command, uerr.Text());
    if (matched) *matched = res.matched;
    return toolkit::Error();
  }

  if (command == PartUpdate) {
    if (single) {
      auto [doc, err] = EncodeDocument(data);
      if (err) return CommandErr(command, err.Text());
      // The model is the complete new record here: stored keys it does not have are gone
      // afterwards. Setting single keys by id needs one of the key settings.
      auto [res, uerr] = coll.ReplaceOne(selectorDoc, doc);
      if (uerr) return notFound(uerr.Text());
      if (matched) *matched = res.matched;
      if (res.matched == 0) return notFound("not found");
      return toolkit::Error();
    }
    // `data` may be a pointer to the model, so the kind is tested on what it points to.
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
    // "$set" leaves the keys it does not name as they are, which is why a WHERE update can take a
    // partial map.
    auto [res, uerr] = keys.single ? coll.UpdateOne(selectorDoc, Wrap("$set", doc))
                                   : coll.UpdateMany(selectorDoc, Wrap("$set", doc));
    if (uerr) return CommandErr(command, uerr.Text());
    if (matched) *matched = res.matched;
    return toolkit::Error();
  }

  if (command == PartDelete) {
    if (single) {
      auto [n, derr] = coll.DeleteOne(selectorDoc);
      if (derr) return notFound(derr.Text());
      // Removing by id expects the record to exist; a removal through a WHERE part that matches
      // nothing succeeds.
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
    // The selector is the model's id, or the WHERE part when one is given; a missing record is
    // created instead of being reported as not found.
    auto [res, uerr] = coll.Upsert(selectorDoc, doc);
    if (uerr) return CommandErr(command, uerr.Text());
    return toolkit::Error();
  }
  return toolkit::Error();
}

}  // namespace dalven::dbc::mongo
