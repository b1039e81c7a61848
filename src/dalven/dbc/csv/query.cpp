/*
 * Runs scans and writes against the connection's CSV file. Both entry points group the query's
 * parts by type, prepare copies of the filters with their parameters filled in, and take reader,
 * writer and header from the connection. Cursor packs the conditions into a new cursor, while Exec
 * starts a write session, hands the work to one of the four private Exec methods and ends the
 * session. A save whose record has no id key leaves the session open until Close. Update and
 * delete work by copying rows from the reader to the writer, so a row that is not written is
 * dropped from the output.
 */
#include "dalven/dbc/csv/query.h"

#include <map>

#include "cast/cast.h"
#include "dalven/dbc/csv/connection.h"
#include "dalven/dbc/csv/cursor.h"
#include "dalven/parts.h"
#include "errorlib/errorlib.h"
#include "toolkit/compare.h"
#include "toolkit/convert.h"

namespace dalven::dbc::csv {

namespace {

toolkit::Error QueryError(const std::string& operation, const std::string& message) {
  return errorlib::Error(kComponent, "Query", operation, message);
}

struct Grouped {
  std::map<std::string, QueryParts> byType;
  bool Has(const char* type) const { return byType.count(type) > 0; }
  // A type without parts gives a shared empty list, so callers can loop over the result or test it
  // without asking Has first.
  const QueryParts& All(const char* type) const {
    static const QueryParts none;
    auto it = byType.find(type);
    return it == byType.end() ? none : it->second;
  }
  // When a type was added more than once, the part added first counts: of two "SKIP" parts the
  // second has no effect.
  QueryPartPtr First(const char* type) const {
    const QueryParts& all = All(type);
    return all.empty() ? nullptr : all.front();
  }
};

Grouped GroupByType(const QueryParts& parts) {
  Grouped g;
  for (const auto& [type, list] : csv::GroupParts(parts)) g.byType[type] = list;
  return g;
}

// Every filter of every "WHERE" part, prepared for the parameters.
Filters Conditions(const Grouped& g, const toolkit::M& parms) {
  Filters out;
  for (const auto& part : g.All(PartWhere)) {
    Filters fs;
    // A null part, or one whose value does not hold filters, adds no condition and does not fail
    // the query.
    if (!part || !part->Value.Get(&fs)) continue;
    for (const auto& f : fs)
      if (f) out.push_back(ReadVariable(f, parms));
  }
  return out;
}

// The number in a "SKIP" or "TAKE" part. An absent part and a negative number both count as 0.
int64_t Count(const QueryPartPtr& part) {
  if (!part) return 0;
  int64_t n = toolkit::ToInt(part->Value);
  return n < 0 ? 0 : n;
}

// The position of the id column: the last column named exactly as the id key, else the first column.
size_t IdColumn(const std::vector<HeaderColumn>& header, const std::string& key) {
  size_t at = 0;
  for (size_t i = 0; i < header.size(); ++i)
    if (header[i].name == key) at = i;
  // An empty header gives 0 as well, so callers compare the position with the row's size before
  // they index.
  return at;
}

// Lays the record out in header order. A column the record lacks becomes an empty field, and a key
// that names no column is left out: with the columns id and name, {name: "x"} becomes the row "",
// "x".
std::vector<std::string> RecordToRow(const toolkit::M& record, const std::vector<HeaderColumn>& header) {
  std::vector<std::string> row;
  row.reserve(header.size());
  for (const auto& col : header) {
    const toolkit::Value* v = record.Find(col.name);
    row.push_back(v ? cast::ToString(*v) : std::string());
  }
  return row;
}

// Same type and same value: texts with texts, whole numbers with whole numbers, floats with floats.
bool SameValue(const toolkit::Value& a, const toolkit::Value& b) {
  if (a.IsString() && b.IsString()) return a.Str() == b.Str();
  if (toolkit::IsSignedKind(a.Kind()) && toolkit::IsSignedKind(b.Kind())) return a.Int() == b.Int();
  if (toolkit::IsUnsignedKind(a.Kind()) && toolkit::IsUnsignedKind(b.Kind())) return a.Uint() == b.Uint();
  if (toolkit::IsFloatKind(a.Kind()) && toolkit::IsFloatKind(b.Kind())) return a.Float() == b.Float();
  // Values of different kinds do not match: the text "1" differs from the number 1, and a signed 1
  // from an unsigned 1.
  return false;
}

toolkit::M RecordOf(const toolkit::Value& data) {
  if (data.IsAbsent()) return toolkit::M();
  auto [m, err] = toolkit::ToM(data);
  (void)err;  // a record that does not convert writes nothing
  // Absent data, a nil map and data that does not convert all end as an empty record, which
  // insert, save and update refuse with a "not found" error.
  return m.IsNil() ? toolkit::M() : m;
}

}  // namespace

// Groups stand in the order in which their type first occurs, and null parts are skipped. The
// parts A1, B1, A2 give A with A1 and A2, then B with B1.
std::vector<std::pair<std::string, QueryParts>> GroupParts(const QueryParts& parts) {
  std::vector<std::pair<std::string, QueryParts>> out;
  for (const auto& p : parts) {
    if (!p) continue;
    auto it = out.begin();
    while (it != out.end() && it->first != p->PartType) ++it;
    if (it == out.end())
      out.emplace_back(p->PartType, QueryParts{p});
    else
      it->second.push_back(p);
  }
  return out;
}

FilterPtr ReadVariable(const FilterPtr& filter, const toolkit::M& parms) {
  if (!filter) return filter;
  auto out = std::make_shared<Filter>(*filter);
  out->Field = LowerAscii(out->Field);
  auto param = [&](const std::string& text) -> const toolkit::Value* {
    // The whole text is looked up, "@" included, so the value "@id" needs a parameter stored under
    // "@id" and not under "id". An unknown name leaves the value as it stands.
    if (text.empty() || text[0] != '@' || parms.IsNil()) return nullptr;
    return parms.Find(text);
  };
  if (out->Op == OpAnd || out->Op == OpOr) {
    Filters subs;
    // A group whose value holds no list of filters falls through and is handled like a plain value
    // below.
    if (SubFilters(*filter, &subs)) {
      Filters prepared;
      for (const auto& s : subs) prepared.push_back(ReadVariable(s, parms));
      out->Value = toolkit::Value(prepared);
      return out;
    }
  }
  const toolkit::Value& v = out->Value;
  if (!v.IsList()) {
    // The parameter replaces the value together with its type, so a number given for "@age" is
    // compared as a number.
    if (const toolkit::Value* p = param(cast::ToString(v))) out->Value = *p;
    return out;
  }
  // The element type decides how a list is filled. Untyped lists take the parameter as it is; text
  // lists must stay texts, so the parameter is converted; lists of other element types are left
  // alone.
  const toolkit::TypeInfo* elem = v.Type() ? v.Type()->elem : nullptr;
  if (elem && elem->kind == toolkit::Kind::Interface) {
    toolkit::List items = v.Items();
    for (auto& item : items)
      if (const toolkit::Value* p = param(cast::ToString(item))) item = *p;
    out->Value = toolkit::Value(std::move(items));
  } else if (elem && elem->kind == toolkit::Kind::String) {
    std::vector<std::string> texts;
    v.Get(&texts);
    for (auto& t : texts)
      if (const toolkit::Value* p = param(t)) t = p->IsString() ? p->Str() : cast::ToString(*p);
    out->Value = toolkit::Value(texts);
  }
  return out;
}

std::shared_ptr<csv::Connection> Query::CsvConnection() {
  return std::dynamic_pointer_cast<csv::Connection>(Connection());
}

FilePtr Query::File() {
  auto c = CsvConnection();
  return c ? c->CurrentFile() : nullptr;
}

std::shared_ptr<Reader> Query::CurrentReader() {
  auto c = CsvConnection();
  return c ? c->CurrentReader() : nullptr;
}

// Acts only after an Exec that ran a save. The flag is cleared first, so a second Close does
// nothing.
void Query::Close() {
  if (!save_) return;
  save_ = false;
  if (auto c = CsvConnection()) c->EndSessionWrite();
}

std::pair<CursorPtr, toolkit::Error> Query::Cursor(const toolkit::M& parms) {
  auto c = CsvConnection();
  if (!c) return {nullptr, QueryError("Cursor", "Connection is not initialized")};
  // While the header is pending there are no rows to scan; the connection is closed before the
  // refusal, as Exec does for update and delete.
  if (c->HeaderPending()) {
    c->Close();
    return {nullptr, errorlib::Error(kComponent, "Cursor", "Query", "Only Insert Query Permited")};
  }
  Grouped g = GroupByType(PartList());
  int64_t skip = Count(g.First(PartSkip));
  int64_t take = Count(g.First(PartTake));

  QueryCondition cond;
  // A "SELECT" part settles the matter: write parts beside it are not looked at, and only without
  // one does their presence refuse the cursor.
  if (g.Has(PartSelect)) {
    cond.Select = toolkit::M();
    for (const auto& part : g.All(PartSelect)) {
      std::vector<std::string> names;
      if (part) part->Value.Get(&names);
      for (const auto& name : names) cond.Select.Set(LowerAscii(name), toolkit::Value(1));
    }
  } else if (g.Has(PartUpdate) || g.Has(PartInsert) || g.Has(PartDelete) || g.Has(PartSave)) {
    return {nullptr, QueryError("Cursor", "Valid operation for a cursor is select only")};
  }
  cond.where = Conditions(g, parms);
  cond.skip = skip;
  // The limit counts the skipped rows too: skip 10 with take 5 gives 15. Without a take it stays
  // 0.
  cond.limit = take > 0 ? skip + take : 0;

  auto cur = std::make_shared<csv::Cursor>();
  dalven::NewCursor(cur);
  cur->SetConnection(std::static_pointer_cast<IConnection>(c));
  cur->Take(c->CurrentReader(), c->Header());
  cur->ConditionVal = std::move(cond);
  if (auto err = cur->generateIndexes()) return {nullptr, QueryError("Cursor", err.Text())};
  return {cur, {}};
}

toolkit::Error Query::Exec(const toolkit::M& parms) {
  // Cleared before anything can fail, so that Close does not act on the save of an earlier call.
  save_ = false;
  auto c = CsvConnection();
  if (!c) return QueryError("Query", "Connection is not initialized");
  toolkit::Value data = parms.IsNil() ? toolkit::Value() : parms.Get("data", toolkit::Value());
  Grouped g = GroupByType(PartList());
  std::string op = g.Has(PartDelete)   ? PartDelete
                   : g.Has(PartInsert) ? PartInsert
                   : g.Has(PartUpdate) ? PartUpdate
                   : g.Has(PartSave)   ? PartSave
                                       : "";
  // A query without a write part succeeds and leaves the connection untouched.
  if (op.empty()) return {};
  if (op == PartSave) save_ = true;
  Filters where = Conditions(g, parms);

  if (c->HeaderPending() && op != PartInsert && op != PartSave) {
    c->Close();
    return QueryError("Query", "Only Insert Permited");
  }
  // Has to be set before the session starts. Delete and update use 1 because they copy the rows
  // into new output; insert and save use 0, and ExecSave switches to 1 itself when it turns into
  // an update.
  c->TypeOpenFile = (op == PartDelete || op == PartUpdate) ? 1 : 0;
  c->ExecOpr = false;
  // A save that finds a writer still open from an earlier save goes on in that session, and no
  // session is started while the header is pending.
  if (!c->HeaderPending() && !(op == PartSave && c->writer_)) {
    if (auto err = c->StartSessionWrite()) {
      // The session closed the connection; it is opened again for reading.
      c->TypeOpenFile = 0;
      c->Connect();
      return QueryError("Query", err.Text());
    }
  }

  toolkit::Error opErr;
  if (op == PartInsert) {
    if (data.IsList()) {
      // A list of records (a bulk insert): each is inserted in turn, up to the first failure.
      if (data.Items().empty()) opErr = QueryError("Query", "data to insert is not found");
      for (const auto& item : data.Items()) {
        opErr = ExecInsert(*c, RecordOf(item));
        if (opErr) break;
      }
    } else {
      opErr = ExecInsert(*c, RecordOf(data));
    }
  } else if (op == PartSave) {
    // ExecSave sets this again once the record shows an id key. Without the reset, an earlier save
    // would decide whether this session ends.
    updatessave_ = false;
    opErr = ExecSave(*c, RecordOf(data));
  } else if (op == PartUpdate) {
    opErr = ExecUpdate(*c, RecordOf(data), where);
  } else {
    opErr = ExecDelete(*c, where);
  }
  // The outcome is recorded on the connection before EndSessionWrite runs below.
  c->ExecOpr = !opErr;

  toolkit::Error endErr;
  // Consecutive saves without an id key share one writer. Every other operation ends its session
  // here, whether it succeeded or failed.
  if (!(op == PartSave && !updatessave_)) {
    endErr = c->EndSessionWrite();
    c->TypeOpenFile = 0;
  }
  // The operation's own error comes first; trouble in ending the session is reported only when the
  // operation itself succeeded.
  if (opErr) return QueryError("Query", opErr.Text());
  if (endErr) return QueryError("Query", endErr.Text());
  return {};
}

// The order of the steps matters: a new file gets its header, then the existing rows are searched
// for the same id, and only then is the record written.
toolkit::Error Query::ExecInsert(csv::Connection& c, const toolkit::M& record) {
  if (record.IsNil() || record.Len() == 0) return QueryError("Query", "data to insert is not found");
  // The first record of a new file supplies the column names. Clearing the flag keeps the next
  // records of a bulk insert from writing a second header.
  if (c.setNewHeader_) {
    c.SetHeaderToolkitM(record);
    c.setNewHeader_ = false;
    if (!c.headerColumn_.empty()) {
      std::vector<std::string> names;
      for (const auto& col : c.headerColumn_) names.push_back(col.name);
      if (!c.writer_) return QueryError("Insert", "Writer is nil");
      if (auto err = c.writer_->Write(names)) return QueryError("Insert", err.Text());
    }
  }
  auto [idKey, id] = toolkit::IdInfo(toolkit::Value(record));
  if (!idKey.empty() && c.reader_) {
    const size_t idCol = IdColumn(c.headerColumn_, idKey);
    std::vector<std::string> row;
    for (;;) {
      ReadResult r = c.reader_->Read(&row);
      if (r.eof) break;
      if (r.err) return QueryError("Insert", r.err.Text());
      // A row too short to reach the id column cannot clash and is passed over.
      if (id.IsString() && idCol < row.size() && row[idCol] == id.Str())
        return QueryError("Insert", "Unique id is found");
    }
  }
  // A file without columns has nowhere to put the record: refused rather than dropped.
  if (c.headerColumn_.empty()) return QueryError("Insert", "File has no columns");
  if (!c.writer_) return QueryError("Insert", "Writer is nil");
  if (auto err = c.writer_->Write(RecordToRow(record, c.headerColumn_))) return QueryError("Insert", err.Text());
  return {};
}

// Chooses between update and insert by searching the rows for the record's id. A record without an
// id key is inserted without a search.
toolkit::Error Query::ExecSave(csv::Connection& c, const toolkit::M& record) {
  if (record.IsNil() || record.Len() == 0) return QueryError("save", "data to insert is not found");
  auto [idKey, id] = toolkit::IdInfo(toolkit::Value(record));
  bool found = false;
  if (!idKey.empty()) {
    updatessave_ = true;
    const size_t idCol = IdColumn(c.headerColumn_, idKey);
    std::vector<std::string> row;
    // The search runs to the end even after a match, so a malformed row anywhere in the file fails
    // the save.
    while (c.reader_) {
      ReadResult r = c.reader_->Read(&row);
      if (r.eof) break;
      if (r.err) return QueryError("Save", r.err.Text());
      if (id.IsString() && idCol < row.size() && row[idCol] == id.Str()) found = true;
    }
  }
  if (found) {
    // The search has used up the reader, and this session was opened for adding rows. The rewrite
    // needs the other kind, so the session is ended and a new one started before ExecUpdate reads
    // from the beginning.
    if (auto err = c.EndSessionWrite()) return QueryError("Save", err.Text());
    c.TypeOpenFile = 1;
    if (auto err = c.StartSessionWrite()) return QueryError("Save", err.Text());
    // Without conditions, the id is the only way for a row to match.
    if (auto err = ExecUpdate(c, record, {})) return QueryError("Save", err.Text());
    return {};
  }
  if (auto err = ExecInsert(c, record)) return QueryError("Save", err.Text());
  return {};
}

// Copies each row from the reader to the writer and changes the matching ones on the way. A row
// matches through the conditions or through the record's id.
toolkit::Error Query::ExecUpdate(csv::Connection& c, const toolkit::M& record, const Filters& where) {
  if (record.IsNil() || record.Len() == 0) return QueryError("Query", "data to update is not found");
  if (!c.reader_ || !c.writer_) return QueryError("Update", "Reader is nil");
  QueryCondition cond;
  cond.where = where;
  auto [idKey, id] = toolkit::IdInfo(toolkit::Value(record));
  bool idColumn = false;
  if (!idKey.empty())
    for (const auto& col : c.headerColumn_)
      if (col.name == idKey) idColumn = true;
  std::vector<std::string> row;
  for (;;) {
    ReadResult r = c.reader_->Read(&row);
    if (r.eof) break;
    if (r.err) return QueryError("Update", r.err.Text());
    toolkit::M condRow;
    ConvertRow(row, c.headerColumn_, RowUse::Count, toolkit::M::Nil(), &condRow, nullptr);
    // An empty condition list matches nothing here, so an update without conditions cannot touch
    // rows other than those with the record's id.
    bool matched = !where.empty() && cond.getCondition(condRow);
    if (!matched && idColumn) {
      const toolkit::Value* have = condRow.Find(LowerAscii(idKey));
      matched = have && SameValue(*have, id);
    }
    if (matched && !row.empty()) {
      // Only columns the record names are overwritten; the others keep their text. The loop stops
      // at the shorter of header and row, so a short row is not extended.
      for (size_t i = 0; i < c.headerColumn_.size() && i < row.size(); ++i)
        if (const toolkit::Value* v = record.Find(c.headerColumn_[i].name)) row[i] = cast::ToString(*v);
    }
    // Unchanged rows are written too, since the output would lack them otherwise.
    if (auto err = c.writer_->Write(row)) return QueryError("Update", err.Text());
  }
  return {};
}

toolkit::Error Query::ExecDelete(csv::Connection& c, const Filters& where) {
  if (!c.reader_ || !c.writer_) return QueryError("Delete", "Reader is nil");
  QueryCondition cond;
  cond.where = where;
  std::vector<std::string> row;
  for (;;) {
    ReadResult r = c.reader_->Read(&row);
    if (r.eof) break;
    if (r.err) return QueryError("Delete", r.err.Text());
    toolkit::M condRow;
    ConvertRow(row, c.headerColumn_, RowUse::Count, toolkit::M::Nil(), &condRow, nullptr);
    // Deleting means not copying: a row that meets the conditions is skipped, and the rest reach
    // the writer in their old order.
    if (cond.getCondition(condRow)) continue;
    if (auto err = c.writer_->Write(row)) return QueryError("Delete", err.Text());
  }
  return {};
}

}  // namespace dalven::dbc::csv
