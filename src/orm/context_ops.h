// The operations both mapper variants share, written once over the variant's model types. Private to
// the orm library: included by orm/data_context.cpp and orm/v1/data_context.cpp only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "errorlib/errorlib.h"
#include "toolkit/compare.h"
#include "toolkit/convert.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace orm::detail {

inline toolkit::Error ContextError(const std::string& operation, const std::string& message) {
  return errorlib::Error("quenmar.orm", "DataContext", operation, message);
}

inline toolkit::Error NoModel(const std::string& operation) { return ContextError(operation, "Model is nil"); }

inline toolkit::Error NoConnection(const std::string& operation) {
  return ContextError(operation, "Connection is not initialized");
}

// A filter reference held in a setting; false when the value is not one.
inline bool ReadFilter(const toolkit::Value& v, dalven::FilterPtr* out) {
  if (!v.IsPointer() || !v.As<dalven::Filter>()) return false;
  return v.Get(out) && *out != nullptr;
}

// A list of filter references; false when the value is not one.
inline bool ReadFilters(const toolkit::Value& v, dalven::Filters* out) {
  if (!v.IsList()) return false;
  if (!v.Get(out)) return false;
  for (const auto& f : *out)
    if (!f) return false;
  return true;
}

inline bool ReadTexts(const toolkit::Value& v, std::vector<std::string>* out) {
  if (!v.IsList()) return false;
  for (const auto& item : v.Items())
    if (!item.IsString()) return false;
  return v.Get(out);
}

inline std::vector<std::string> SplitComma(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(',', start);
    if (p == std::string::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, p - start));
    start = p + 1;
  }
}

// Closes the query when the operation returns.
struct QueryCloser {
  dalven::QueryPtr q;
  ~QueryCloser() {
    if (q) q->Close();
  }
};

struct CursorCloser {
  dalven::CursorPtr c;
  ~CursorCloser() {
    if (c) c->Close();
  }
};

// Find's settings other than "where", which each variant reads itself. `where` adds the variant's
// filter part and returns false for a value of the wrong kind.
template <class AddWhere>
std::pair<dalven::CursorPtr, toolkit::Error> Find(const dalven::ConnectionPtr& conn, const std::string& table,
                                                  const toolkit::M& settings, AddWhere addWhere) {
  if (!conn) return {nullptr, NoConnection("Find")};
  dalven::QueryPtr q = conn->NewQuery();
  q = q->From(table);
  toolkit::M s = settings.IsNil() ? toolkit::M() : settings;
  if (const toolkit::Value* sel = s.Find("select"); sel && !sel->IsAbsent()) {
    if (!sel->IsString()) return {nullptr, ContextError("Find", "Setting select is not a text")};
    q = q->Select(SplitComma(sel->Str()));
  }
  toolkit::Value where = s.Get("where", toolkit::Value());
  if (!where.IsAbsent() && !addWhere(q, where)) return {nullptr, ContextError("Find", "Setting where is not a filter")};
  toolkit::Value order = s.Get("order", toolkit::Value());
  if (!order.IsAbsent()) {
    std::vector<std::string> fields;
    if (!ReadTexts(order, &fields)) return {nullptr, ContextError("Find", "Setting order is not a list of texts")};
    q = q->Order(fields);
  }
  toolkit::Value skip = s.Get("skip", toolkit::Value());
  if (!skip.IsAbsent()) q = q->Skip(toolkit::ToInt(skip));
  toolkit::Value limit = s.Get("limit", toolkit::Value());
  if (!limit.IsAbsent()) q = q->Take(toolkit::ToInt(limit));
  return q->Cursor();
}

template <class Ref>
toolkit::Error Get(const dalven::ConnectionPtr& conn, bool pooling, const Ref& model, const toolkit::M& settings) {
  if (!model.model) return NoModel("Get");
  if (!conn) return NoConnection("Get");
  dalven::QueryPtr q = conn->NewQuery();
  q = q->SetConfig("pooling", pooling);
  q = q->From(model.model->TableName());
  if (!settings.IsNil()) {
    if (settings.Has("where")) {
      dalven::FilterPtr f;
      if (!ReadFilter(*settings.Find("where"), &f)) return ContextError("Get", "Setting where is not a filter");
      q = q->Where(f);
    }
    if (settings.Has("order")) {
      std::vector<std::string> fields;
      if (!ReadTexts(*settings.Find("order"), &fields))
        return ContextError("Get", "Setting order is not a list of texts");
      q = q->Order(fields);
    }
  }
  q = q->Take(1);
  auto [cur, err] = q->Cursor();
  if (err) return ContextError("Get", "Cursor fail. " + err.Text());
  if (!cur) return ContextError("Get", "Cursor fail. ");
  CursorCloser closer{cur};
  if (auto ferr = cur->Fetch(model.type, model.addr, 1, false)) return ContextError("Get", ferr.Text());
  return {};
}

template <class Ref>
toolkit::Error GetById(const dalven::ConnectionPtr& conn, bool pooling, const Ref& model, const toolkit::Value& id) {
  return Get(conn, pooling, model, toolkit::M{{"where", toolkit::Value(dalven::Eq("_id", id))}});
}

template <class Ref>
toolkit::Error Insert(const dalven::ConnectionPtr& conn, bool pooling, const Ref& model) {
  if (!model.model) return NoModel("Insert");
  if (!conn) return NoConnection("Insert");
  dalven::QueryPtr q = conn->NewQuery();
  q = q->SetConfig("pooling", pooling)->From(model.model->TableName())->Insert();
  QueryCloser closer{q};
  return q->Exec(toolkit::M{{"data", model.record}});
}

template <class Ref>
std::pair<int64_t, toolkit::Error> InsertOut(const dalven::ConnectionPtr& conn, bool pooling, const Ref& model) {
  if (!model.model) return {0, NoModel("InsertOut")};
  if (!conn) return {0, NoConnection("InsertOut")};
  dalven::QueryPtr q = conn->NewQuery();
  q = q->SetConfig("pooling", pooling)->From(model.model->TableName())->Insert();
  QueryCloser closer{q};
  return q->ExecOut(toolkit::M{{"data", model.record}});
}

template <class IModelT>
toolkit::Error InsertBulk(const dalven::ConnectionPtr& conn, bool pooling, const IModelT* first,
                          const toolkit::Value& models) {
  if (!first) return ContextError("InsertBulk", "No Data");
  if (!conn) return NoConnection("InsertBulk");
  dalven::QueryPtr q = conn->NewQuery();
  q = q->SetConfig("pooling", pooling)->From(first->TableName())->Insert();
  QueryCloser closer{q};
  return q->Exec(toolkit::M{{"data", models}});
}

template <class Ref>
toolkit::Error Save(const dalven::ConnectionPtr& conn, bool pooling, const Ref& model) {
  if (!model.model) return NoModel("Save");
  auto* m = model.model;
  if (m->RecordID().IsNil()) {
    m->PrepareID();
    if (toolkit::IsNilOrEmpty(m->RecordID())) return ContextError("Save", "No ID");
  }
  const std::string table = m->TableName();
  if (auto err = m->PreSave()) return ContextError(table + ".PreSave", err.Text());
  if (!conn) return NoConnection("Save");
  dalven::QueryPtr q = conn->NewQuery();
  QueryCloser closer{q};
  q = q->SetConfig("pooling", pooling)->SetConfig("multiexec", true)->From(table)->Save();
  if (auto err = q->Exec(toolkit::M{{"data", model.record}})) return ContextError("Save", err.Text());
  if (auto err = m->PostSave()) return ContextError(table + ",PostSave", err.Text());
  return {};
}

template <class Ref>
toolkit::Error Delete(const dalven::ConnectionPtr& conn, bool pooling, const Ref& model) {
  if (!model.model) return NoModel("Delete");
  // A model without an id names no record; the write is never sent, so nothing is removed.
  auto [idName, id] = toolkit::IdInfo(model.record);
  if (idName.empty() || toolkit::IsNilOrEmpty(id)) return ContextError("Delete", "No ID");
  if (!conn) return NoConnection("Delete");
  dalven::QueryPtr q = conn->NewQuery();
  q = q->SetConfig("pooling", pooling)->From(model.model->TableName())->Delete();
  QueryCloser closer{q};
  return q->Exec(toolkit::M{{"data", model.record}});
}

template <class IModelT>
toolkit::Error DeleteMany(const dalven::ConnectionPtr& conn, bool pooling, const IModelT* model,
                          const dalven::FilterPtr& filter) {
  if (!model) return NoModel("DeleteMany");
  if (!conn) return NoConnection("DeleteMany");
  dalven::QueryPtr q = conn->NewQuery();
  q = q->SetConfig("pooling", pooling)->From(model->TableName())->Delete();
  if (filter) q = q->Where(filter);
  QueryCloser closer{q};
  return q->Exec();
}

}  // namespace orm::detail
