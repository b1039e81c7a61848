/*
 * Records a query as a list of parts and leaves running it to the drivers. The builder methods
 * append to parts_ and return This(), so a chain continues on the linked query when there is one;
 * settings are kept apart in config_. The run methods here only return a not-implemented error.
 */
#include "dalven/query.h"

#include "dalven/cursor.h"
#include "dalven/error.h"

namespace dalven {

// An expired link falls back to this object, which must be owned by a shared_ptr, or
// shared_from_this throws.
QueryPtr Query::This() {
  if (linked_)
    if (auto self = thisQuery_.lock()) return self;
  return shared_from_this();
}

QueryPtr Query::SetThis(const QueryPtr& self) {
  thisQuery_ = self;
  linked_ = static_cast<bool>(self);
  // A strong link to itself would be a cycle that keeps the query alive forever, so only another
  // object is held strongly; null removes the link.
  if (self.get() != static_cast<IQuery*>(this)) strong_ = self;
  else strong_.reset();
  return self;
}

QueryPtr Query::Append(const char* type, toolkit::Value value) {
  auto part = std::make_shared<QueryPart>();
  part->PartType = type;
  part->Value = std::move(value);
  parts_.push_back(std::move(part));
  return This();
}

QueryPtr Query::AddPart(QueryPartPtr part) {
  // The pointer is stored as given, even when null; GroupParts skips null entries.
  parts_.push_back(std::move(part));
  return This();
}

QueryPtr Query::Aggr(const std::string& op, const toolkit::Value& field, const std::string& alias) {
  AggrInfo info{op, field, alias};
  return Append(PartAggr, toolkit::Value(info));
}

QueryPtr Query::Command(const std::string& name, const toolkit::Value& value) {
  auto part = std::make_shared<QueryPart>();
  // The name becomes the part type, so Command("TAKE", v) lands in the same group as a part added
  // by Take.
  part->PartType = name;
  part->Value = value;
  parts_.push_back(std::move(part));
  return This();
}

toolkit::Value Query::Config(const std::string& key, const toolkit::Value& def) {
  if (config_.IsNil()) return def;
  return config_.Get(key, def);
}

bool Query::HasConfig(const std::string& key) { return !config_.IsNil() && config_.Has(key); }

QueryPtr Query::SetConfig(const std::string& key, const toolkit::Value& value) {
  // config_ starts out nil and becomes a map with the first setting.
  if (config_.IsNil()) config_ = toolkit::M();
  config_.Set(key, value);
  return This();
}

QueryPtr Query::SetConnection(ConnectionPtr conn) {
  conn_ = std::move(conn);
  return This();
}

std::pair<CursorPtr, toolkit::Error> Query::Cursor(const toolkit::M&) {
  return {nullptr, Error("Query", "Cursor", kNotImplemented)};
}

toolkit::Error Query::Exec(const toolkit::M&) { return Error("Query", "Exec", kNotImplemented); }

std::pair<int64_t, toolkit::Error> Query::ExecOut(const toolkit::M&) {
  return {0, Error("Query", "ExecOut", kNotImplemented)};
}

toolkit::Error IQuery::SetEach(const std::vector<KeysById>&, size_t* done) {
  // Zeroed before failing so that the caller reads that no item was written; done may be null.
  if (done) *done = 0;
  return Error("Query", "SetEach", kNotImplemented);
}

toolkit::Error IQuery::ExecUnit(const std::vector<UnitWrite>&) { return Error("Query", "ExecUnit", kNotImplemented); }

toolkit::Error Query::Prepare() { return Error("Query", "Prepare", kNotImplemented); }

// The write builders record only the kind of write; the data comes later, with the parameters of
// Exec or ExecOut.
QueryPtr Query::Delete() { return Append(PartDelete, toolkit::Value()); }
QueryPtr Query::Insert() { return Append(PartInsert, toolkit::Value()); }
QueryPtr Query::Save() { return Append(PartSave, toolkit::Value()); }
QueryPtr Query::Update() { return Append(PartUpdate, toolkit::Value()); }
QueryPtr Query::From(const std::string& table) { return Append(PartFrom, toolkit::Value(table)); }
QueryPtr Query::Group(const std::vector<std::string>& fields) { return Append(PartGroup, toolkit::Value(fields)); }
QueryPtr Query::Order(const std::vector<std::string>& fields) { return Append(PartOrder, toolkit::Value(fields)); }
QueryPtr Query::Select(const std::vector<std::string>& fields) { return Append(PartSelect, toolkit::Value(fields)); }
QueryPtr Query::Skip(int64_t n) { return Append(PartSkip, toolkit::Value(static_cast<long>(n))); }
QueryPtr Query::Take(int64_t n) { return Append(PartTake, toolkit::Value(static_cast<long>(n))); }
// An empty list still adds a WHERE part, so GroupedParts::Has then reports one.
QueryPtr Query::Where(const Filters& filters) { return Append(PartWhere, toolkit::Value(filters)); }

}  // namespace dalven
