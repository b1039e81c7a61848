/*
 * Carries out each data context operation: it refuses a missing model or connection, builds a
 * fresh query on the connection, then runs it with the record under "data" or reads through a
 * cursor. The typed templates reduce their arguments to a ModelRef or an IModel pointer before
 * control arrives here. Get and the two saves put a driver's error text under their own operation
 * name, while the other operations return the driver's error as it is. The operations share only
 * Connection and pooling_, and none of them changes either.
 */
#include "orm/basic_data_context.h"

#include "orm/context_ops.h"
#include "orm/data_context.h"
#include "orm/v1/data_context.h"

namespace orm::detail {

template <class Variant>
void BasicDataContext<Variant>::Close() {
  // The pointer is kept, so operations called afterwards still pass their connection check and
  // reach the driver.
  if (Connection) Connection->Close();
}

template <class Variant>
std::pair<dalven::CursorPtr, toolkit::Error> BasicDataContext<Variant>::FindRef(const IModel* model,
                                                                                const toolkit::M& settings) {
  if (!model) return {nullptr, NoModel("Find")};
  if (!Connection) return {nullptr, NoConnection("Find")};
  dalven::QueryPtr q = Connection->NewQuery();
  q = q->From(model->TableName());
  toolkit::M s = settings.IsNil() ? toolkit::M() : settings;
  if (const toolkit::Value* sel = s.Find("select"); sel && !sel->IsAbsent()) {
    // Names are cut at commas only: "ID,Name" gives "ID" and "Name", while "ID, Name" keeps the
    // space in " Name".
    if (!sel->IsString()) return {nullptr, ContextError("Find", "Setting select is not a text")};
    q = q->Select(SplitComma(sel->Str()));
  }
  toolkit::Value where = s.Get("where", toolkit::Value());
  // The variant decides which kind of value is accepted; it takes q by reference because adding a
  // condition replaces the query pointer.
  if (!where.IsAbsent() && !Variant::AddWhere(q, where))
    return {nullptr, ContextError("Find", "Setting where is not a filter")};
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

template <class Variant>
toolkit::Error BasicDataContext<Variant>::GetRef(const ModelRef& model, const toolkit::M& settings) {
  if (!model.model) return NoModel("Get");
  if (!Connection) return NoConnection("Get");
  dalven::QueryPtr q = Connection->NewQuery();
  q = q->SetConfig("pooling", pooling_);
  q = q->From(model.model->TableName());
  if (!settings.IsNil()) {
    if (settings.Has("where")) {
      dalven::FilterPtr f;
      // Read here and not through Variant::AddWhere, so a filter list that Find accepts in the v1
      // variant fails in Get.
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
  // Created once the cursor is known to exist, so it is closed whether the fetch succeeds or
  // fails.
  CursorCloser closer{cur};
  // Fetch writes through an untyped address, so type must describe the object at addr;
  // MakeModelRef takes both from the same T.
  if (auto ferr = cur->Fetch(model.type, model.addr, 1, false)) return ContextError("Get", ferr.Text());
  return {};
}

template <class Variant>
toolkit::Error BasicDataContext<Variant>::GetByIdRef(const ModelRef& model, const toolkit::Value& id) {
  // Delegates to GetRef, so its failures are reported under "Get".
  return GetRef(model, toolkit::M{{"where", toolkit::Value(dalven::Eq("_id", id))}});
}

template <class Variant>
toolkit::Error BasicDataContext<Variant>::InsertRef(const ModelRef& model) {
  if (!model.model) return NoModel("Insert");
  if (!Connection) return NoConnection("Insert");
  dalven::QueryPtr q = Connection->NewQuery();
  q = q->SetConfig("pooling", pooling_)->From(model.model->TableName())->Insert();
  // Made after the chain is complete, so it holds the query that is executed and closes it on
  // return.
  QueryCloser closer{q};
  return q->Exec(toolkit::M{{"data", model.record}});
}

template <class Variant>
std::pair<int64_t, toolkit::Error> BasicDataContext<Variant>::InsertOutRef(const ModelRef& model) {
  if (!model.model) return {0, NoModel("InsertOut")};
  if (!Connection) return {0, NoConnection("InsertOut")};
  dalven::QueryPtr q = Connection->NewQuery();
  q = q->SetConfig("pooling", pooling_)->From(model.model->TableName())->Insert();
  QueryCloser closer{q};
  return q->ExecOut(toolkit::M{{"data", model.record}});
}

template <class Variant>
toolkit::Error BasicDataContext<Variant>::InsertBulkRef(const IModel* first, const toolkit::Value& models) {
  // A null first stands for an empty list, and also for a list of shared pointers whose first
  // element is null.
  if (!first) return ContextError("InsertBulk", "No Data");
  if (!Connection) return NoConnection("InsertBulk");
  dalven::QueryPtr q = Connection->NewQuery();
  // Only the first model is asked for its collection, so the whole list must belong to that one.
  q = q->SetConfig("pooling", pooling_)->From(first->TableName())->Insert();
  QueryCloser closer{q};
  return q->Exec(toolkit::M{{"data", models}});
}

template <class Variant>
toolkit::Error BasicDataContext<Variant>::SaveRef(const ModelRef& model) {
  if (!model.model) return NoModel("Save");
  auto* m = model.model;
  // Only a nil id calls PrepareID. The id is then read again, because the hook must have set it on
  // the model and its return value is ignored.
  if (m->RecordID().IsNil()) {
    m->PrepareID();
    if (toolkit::IsNilOrEmpty(m->RecordID())) return ContextError("Save", "No ID");
  }
  const std::string table = m->TableName();
  if (auto err = m->PreSave()) return ContextError(table + ".PreSave", err.Text());
  // Checked after the hooks, so without a connection PrepareID and PreSave may already have
  // changed the model.
  if (!Connection) return NoConnection("Save");
  dalven::QueryPtr q = Connection->NewQuery();
  QueryCloser closer{q};
  q = q->SetConfig("pooling", pooling_)->SetConfig("multiexec", true)->From(table)->Save();
  if (auto err = q->Exec(toolkit::M{{"data", model.record}})) return ContextError("Save", err.Text());
  // The write has already been made here; an error from PostSave does not undo it.
  if (auto err = m->PostSave()) return ContextError(table + ",PostSave", err.Text());
  return {};
}

template <class Variant>
toolkit::Error BasicDataContext<Variant>::SaveDeclaredRef(const ModelRef& model, const SaveDeclaredOptions& options) {
  const char* op = "SaveDeclared";
  if (!model.model) return NoModel(op);
  auto* m = model.model;
  if (m->RecordID().IsNil()) {
    m->PrepareID();
    if (toolkit::IsNilOrEmpty(m->RecordID())) return ContextError(op, "No ID");
  }
  // The override replaces the model's name in the hook error texts too, not just in the query.
  const std::string table = options.Table.empty() ? m->TableName() : options.Table;
  if (auto err = m->PreSave()) return ContextError(table + ".PreSave", err.Text());
  if (!Connection) return NoConnection(op);
  dalven::QueryPtr q = Connection->NewQuery();
  QueryCloser closer{q};
  q = q->SetConfig("pooling", pooling_)->SetConfig("multiexec", true)->SetConfig(dalven::SettingUpsert, true);
  // Each key setting is sent only when it has entries, so default options add just pooling,
  // multiexec and upsert.
  if (!options.Keep.empty()) q = q->SetConfig(dalven::SettingOmit, toolkit::Value(options.Keep));
  if (!options.Unset.empty()) q = q->SetConfig(dalven::SettingUnset, toolkit::Value(options.Unset));
  if (!options.OnInsert.IsNil() && options.OnInsert.Len() > 0)
    q = q->SetConfig(dalven::SettingSetOnInsert, toolkit::Value(options.OnInsert));
  q = q->From(table)->Update();
  auto [matched, err] = q->ExecOut(toolkit::M{{"data", model.record}});
  if (err) return ContextError(op, err.Text());
  if (auto perr = m->PostSave()) return ContextError(table + ",PostSave", perr.Text());
  return {};
}

template <class Variant>
toolkit::Error BasicDataContext<Variant>::DeleteRef(const ModelRef& model) {
  if (!model.model) return NoModel("Delete");
  // A model without an id names no record; the write is never sent, so nothing is removed.
  auto [idName, id] = toolkit::IdInfo(model.record);
  // The id is looked up in the record itself, not asked from the RecordID hook, so an override of
  // that hook has no effect on Delete.
  if (idName.empty() || toolkit::IsNilOrEmpty(id)) return ContextError("Delete", "No ID");
  if (!Connection) return NoConnection("Delete");
  dalven::QueryPtr q = Connection->NewQuery();
  q = q->SetConfig("pooling", pooling_)->From(model.model->TableName())->Delete();
  QueryCloser closer{q};
  return q->Exec(toolkit::M{{"data", model.record}});
}

// The model supplies only the collection name; an id it carries does not narrow the delete.
template <class Variant>
toolkit::Error BasicDataContext<Variant>::DeleteManyRef(const IModel* model, const dalven::FilterPtr& filter) {
  if (!model) return NoModel("DeleteMany");
  if (!Connection) return NoConnection("DeleteMany");
  dalven::QueryPtr q = Connection->NewQuery();
  q = q->SetConfig("pooling", pooling_)->From(model->TableName())->Delete();
  if (filter) q = q->Where(filter);
  QueryCloser closer{q};
  return q->Exec();
}

// The variant headers declare these instantiations extern, so the member bodies are compiled here;
// another variant needs its own line or its calls will not link.
template class BasicDataContext<orm::Variant>;
template class BasicDataContext<orm::v1::Variant>;

}  // namespace orm::detail
