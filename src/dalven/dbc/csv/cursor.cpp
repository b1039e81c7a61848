#include "dalven/dbc/csv/cursor.h"

#include "cast/cast.h"
#include "dalven/parts.h"
#include "errorlib/errorlib.h"
#include "toolkit/bytes.h"
#include "toolkit/convert.h"
#include "toolkit/date_format.h"

namespace dalven::dbc::csv {

namespace {

toolkit::Error CursorError(const std::string& operation, const std::string& message) {
  return errorlib::Error(kComponent, "Cursor", operation, message);
}

// The characters after the first point; the whole length when there is none.
int Decimals(const std::string& text) {
  size_t p = text.find('.');
  return static_cast<int>(p == std::string::npos ? text.size() : text.size() - p - 1);
}

bool Selected(const toolkit::M& select, const std::string& name) {
  if (select.IsNil() || select.Len() == 0) return true;
  const toolkit::Value* all = select.Find("*");
  if (all && toolkit::ToInt(*all) == 1) return true;
  const toolkit::Value* v = select.Find(LowerAscii(name));
  return v && toolkit::ToInt(*v) == 1;
}

bool IsRecordType(const toolkit::TypeInfo* t) {
  return t && t->kind == toolkit::Kind::Struct && t->special == toolkit::Special::None;
}

// Gives the output row's values the kinds of the record's plain integer, float and text fields.
void FitToRecord(const toolkit::TypeInfo* rec, toolkit::M& row) {
  for (const auto& f : rec->fields) {
    if (f.embedded) {
      if (IsRecordType(f.type)) FitToRecord(f.type, row);
      continue;
    }
    std::string key = f.name;
    const toolkit::Value* v = row.Find(key);
    if (!v) {
      key = LowerAscii(f.name);
      v = row.Find(key);
    }
    if (!v && key == "id") {
      key = "_id";
      v = row.Find(key);
    }
    if (!v) continue;
    toolkit::Kind k = f.type->kind;
    if (f.type->special != toolkit::Special::None) continue;
    if (toolkit::IsSignedKind(k)) {
      row.Set(key, toolkit::Value(static_cast<long long>(cast::ToInt(*v, toolkit::RoundAuto))));
    } else if (toolkit::IsFloatKind(k)) {
      std::string text = toolkit::ToString(*v);
      row.Set(key, toolkit::Value(toolkit::ToFloat64(toolkit::Value(text), Decimals(text), toolkit::RoundAuto)));
    } else if (k == toolkit::Kind::String) {
      row.Set(key, toolkit::Value(toolkit::ToString(*v)));
    }
  }
}

}  // namespace

bool QueryCondition::getCondition(const toolkit::M& row) const {
  if (where.empty()) return true;
  return MatchM(row, where);
}

void ConvertRow(const std::vector<std::string>& record, const std::vector<HeaderColumn>& header, RowUse use,
                const toolkit::M& select, toolkit::M* condition, toolkit::M* output) {
  const size_t n = std::min(record.size(), header.size());
  for (size_t i = 0; i < n; ++i) {
    const HeaderColumn& col = header[i];
    const std::string& text = record[i];
    toolkit::Value v;
    if (col.dataType == "int") {
      v = toolkit::Value(static_cast<long long>(cast::ToInt(toolkit::Value(text), toolkit::RoundAuto)));
    } else if (col.dataType == "float") {
      int d = Decimals(text) + (use == RowUse::Count ? 1 : 0);
      v = toolkit::Value(cast::ToF64(toolkit::Value(text), d, toolkit::RoundAuto));
    } else if (col.dataType == "date" && use == RowUse::Fetch) {
      v = toolkit::Value(toolkit::String2Date(text, col.format));
    } else {
      v = toolkit::Value(text);
    }
    if (condition) condition->Set(LowerAscii(col.name), v);
    if (output && Selected(select, col.name)) output->Set(col.name, v);
  }
}

std::shared_ptr<csv::Connection> Cursor::CsvConnection() {
  return std::dynamic_pointer_cast<csv::Connection>(Connection());
}

void Cursor::Take(std::shared_ptr<Reader> reader, std::vector<HeaderColumn> header) {
  reader_ = std::move(reader);
  headerColumn_ = std::move(header);
}

toolkit::Error Cursor::ResetConnection() {
  auto c = CsvConnection();
  if (!c) return CursorError("Restart Connection", "Connection is nil");
  c->Close();
  if (auto err = c->Connect()) return CursorError("Restart Connection", err.Text());
  headerColumn_ = c->Header();
  reader_ = c->CurrentReader();
  if (!reader_) return CursorError("Reset Connection", "Reader is nil");
  return {};
}

toolkit::Error Cursor::generateIndexes() {
  ConditionVal.indexes.clear();
  if (reader_) {
    int64_t ordinal = 0;
    std::vector<std::string> rec;
    for (;;) {
      ReadResult r = reader_->Read(&rec);
      if (!r.ok()) break;
      ++ordinal;
      toolkit::M row;
      ConvertRow(rec, headerColumn_, RowUse::Count, ConditionVal.Select, &row, nullptr);
      if (ConditionVal.getCondition(row) && row.Len() > 0) ConditionVal.indexes.push_back(ordinal);
    }
  }
  if (auto err = ResetConnection()) return CursorError("Reset Fetch", err.Text());
  return {};
}

int64_t Cursor::Count() {
  int64_t matched = static_cast<int64_t>(ConditionVal.indexes.size());
  int64_t end = ConditionVal.limit;
  if (end == 0 || matched < end) end = matched;
  ConditionVal.limit = end;
  int64_t n = end - ConditionVal.skip;
  return n < 0 ? 0 : n;
}

toolkit::Error Cursor::ResetFetch() {
  if (auto err = ResetConnection()) return CursorError("Reset Fetch", err.Text());
  count_ = 0;
  if (!ConditionVal.where.empty())
    if (auto err = generateIndexes()) return CursorError("Reset Fetch", err.Text());
  return {};
}

void Cursor::Close() { ResetConnection(); }

toolkit::Error Cursor::Fetch(const toolkit::TypeInfo* type, void* target, int n, bool closeWhenDone) {
  struct Closer {
    Cursor* c;
    bool on;
    ~Closer() {
      if (on) c->Close();
    }
  } closer{this, closeWhenDone};

  if (!reader_) return CursorError("Fetch", "Reader is nil");
  if (!type || !target) return CursorError("Fetch", "Model object should be pointer");
  const bool isList = type->kind == toolkit::Kind::Slice && type->special != toolkit::Special::Bytes;
  if (n != 1 && !isList) return CursorError("Fetch", "Model object should be pointer of slice");
  const toolkit::TypeInfo* elem = (n == 1 && !isList) ? type : type->elem;
  if (!elem) return CursorError("Fetch", "Model object should be pointer of slice");
  const toolkit::TypeInfo* rec = IsRecordType(elem)                                               ? elem
                                 : (elem->kind == toolkit::Kind::Ptr && IsRecordType(elem->elem)) ? elem->elem
                                                                                                  : nullptr;
  if (!rec && elem->kind != toolkit::Kind::Map && elem->kind != toolkit::Kind::Interface)
    return CursorError("Fetch", "Model object should be pointer of record or map");

  std::vector<toolkit::M> rows;
  std::vector<std::string> record;
  for (;;) {
    const int64_t limit = ConditionVal.limit;
    if (limit >= 1 && count_ >= limit) break;  // the window is complete: nothing further can be taken
    ReadResult r = reader_->Read(&record);
    if (r.eof) break;
    if (r.err) return CursorError("Fetch", r.err.Text());
    toolkit::M cond;
    toolkit::M out;
    ConvertRow(record, headerColumn_, RowUse::Fetch, ConditionVal.Select, &cond, &out);
    bool matched = ConditionVal.getCondition(cond);
    if (matched) ++count_;
    bool taken = matched && count_ > ConditionVal.skip && (limit < 1 || count_ <= limit);
    if (!taken || out.Len() == 0) continue;
    if (rec) FitToRecord(rec, out);
    rows.push_back(out);
    if (n > 0 && static_cast<int64_t>(rows.size()) == n) break;
  }

  if (n == 1 && !isList) {
    if (rows.empty()) return {};
    std::shared_ptr<void> obj = type->make ? type->make() : nullptr;
    if (!obj || !type->assign) return CursorError("Fetch", "Model object should be pointer");
    toolkit::SerdeInto(toolkit::Value(rows.front()), type, obj.get(), "json");
    type->assign(target, toolkit::Value::View(type, obj.get(), obj));
    return {};
  }
  if (!type->resize || !type->mutAt) return CursorError("Fetch", "Model object should be pointer of slice");
  type->resize(target, 0);
  type->resize(target, rows.size());
  for (size_t i = 0; i < rows.size(); ++i)
    toolkit::SerdeInto(toolkit::Value(rows[i]), elem, type->mutAt(target, i), "json");
  return {};
}

}  // namespace dalven::dbc::csv
