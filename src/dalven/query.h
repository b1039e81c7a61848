// IQuery is a query assembled from recorded parts and then run: Cursor reads, Exec writes.
//
// Builders append one QueryPart each, in call order, and return the query (its this link) for chaining;
// parts are never merged or replaced, and the driver decides how parts of one kind combine. A query,
// its parts and its configuration belong to the one thread that made them.
//
//   auto [cur, err] = conn->NewQuery()->From("Region")->Where(dalven::Eq("Code", "NA"))->Take(10)->Cursor();
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/value.h"

namespace dalven {

class ICursor;

// The part types.
inline constexpr const char* PartSelect = "SELECT";
inline constexpr const char* PartFrom = "FROM";
inline constexpr const char* PartWhere = "WHERE";
inline constexpr const char* PartAggr = "AGGR";
inline constexpr const char* PartOrder = "ORDER BY";
inline constexpr const char* PartGroup = "GROUP BY";
inline constexpr const char* PartTake = "TAKE";
inline constexpr const char* PartSkip = "SKIP";
inline constexpr const char* PartInsert = "INSERT";
inline constexpr const char* PartSave = "SAVE";
inline constexpr const char* PartUpdate = "UPDATE";
inline constexpr const char* PartDelete = "DELETE";

// The settings (SetConfig) of an UPDATE that writes keys. With any of "upsert", "unset", "setoninsert",
// "omit" and "push" set, an UPDATE sets the data's stored keys on the records it selects (by its WHERE parts,
// or by the data's "_id" when it has data and no WHERE part), instead of replacing a record chosen by
// id:
//   "upsert"      bool: adds the record when the selector matches none;
//   "unset"       list of stored keys removed from the selected records, except those the data writes,
//                 "omit" names or "setoninsert" gives;
//   "setoninsert" M: keys written only when the update adds the record (keys the data writes win);
//   "omit"        list of the data's stored keys that the update never writes;
//   "single"      bool: a WHERE update acts on the first record it matches only;
//   "push"        M: stored key -> value, the value appended to that key's list in the store, one
//                 atomic change per record (a key missing on a record starts its list).
// A driver that supports them gives the number of records the selector matched through ExecOut; a
// driver without ExecOut refuses the update with "Method is not yet implemented", while its Exec may
// ignore settings it does not know, so a caller that depends on them runs ExecOut.
inline constexpr const char* SettingUpsert = "upsert";
inline constexpr const char* SettingUnset = "unset";
inline constexpr const char* SettingSetOnInsert = "setoninsert";
inline constexpr const char* SettingOmit = "omit";
inline constexpr const char* SettingSingle = "single";
inline constexpr const char* SettingPush = "push";

// One recorded piece of a query. Value: the table name (FROM), a list of texts (SELECT, ORDER BY,
// GROUP BY), a list of FilterPtr (WHERE), an AggrInfo (AGGR), a count (TAKE, SKIP), whatever was given
// to Command, and nothing for the write parts.
struct QueryPart {
  std::string PartType;
  toolkit::Value Value;
};
PXQ_RECORD(dalven, QueryPart, (PartType)(Value))

using QueryPartPtr = std::shared_ptr<QueryPart>;
using QueryParts = std::vector<QueryPartPtr>;

// The value of an "AGGR" part.
struct AggrInfo {
  std::string Op;
  toolkit::Value Field;
  std::string Alias;
};
PXQ_RECORD(dalven, AggrInfo, (Op)(Field)(Alias))

using QueryPtr = std::shared_ptr<IQuery>;
using CursorPtr = std::shared_ptr<ICursor>;

// One write of IQuery::SetEach: the keys set on the record whose "_id" is id. A caller that holds the keys
// in the driver's stored form already (for the MongoDB driver: the bytes of one well-formed BSON document
// of the keys and their values) gives them as `stored`, and `keys` is not read; the driver sends them as
// they are. A driver without a stored form refuses such a write.
struct KeysById {
  toolkit::Value id;
  toolkit::M keys;
  std::shared_ptr<const std::string> stored;
};

// One write of IQuery::ExecUnit on a table of the query's connection: a save (PartSave) of `data`, a
// record or map carrying its "_id", over the stored record of that id (added when there is none), or a
// removal (PartDelete) of every record that `where` selects (never all of them: `where` is required).
// A caller that holds the saved record in the driver's stored form already (for the MongoDB driver: the
// bytes of one well-formed BSON document with its "_id") gives it as `stored`, and `data` is not read; the
// driver sends it as it is. A driver without a stored form refuses such a write.
struct UnitWrite {
  std::string command;  // PartSave or PartDelete
  std::string table;
  toolkit::Value data;  // PartSave
  Filters where;        // PartDelete
  std::shared_ptr<const std::string> stored = nullptr;  // PartSave, in place of data
};

class IQuery {
 public:
  virtual ~IQuery() = default;
  virtual QueryPtr AddPart(QueryPartPtr part) = 0;
  virtual QueryPtr Aggr(const std::string& op, const toolkit::Value& field, const std::string& alias) = 0;
  virtual void Close() = 0;
  virtual QueryPtr Command(const std::string& name, const toolkit::Value& value) = 0;
  // The configuration value; the default when none was set or the stored one counts as empty.
  virtual toolkit::Value Config(const std::string& key, const toolkit::Value& def) = 0;
  virtual ConnectionPtr Connection() = 0;
  virtual std::pair<CursorPtr, toolkit::Error> Cursor(const toolkit::M& settings = toolkit::M::Nil()) = 0;
  virtual QueryPtr Delete() = 0;
  // The record (or list of records) to write travels under "data".
  virtual toolkit::Error Exec(const toolkit::M& parms = toolkit::M::Nil()) = 0;
  // As Exec, with the count the driver reports for the write (see the UPDATE settings above).
  virtual std::pair<int64_t, toolkit::Error> ExecOut(const toolkit::M& parms = toolkit::M::Nil()) = 0;
  // Sets each item's keys on the record of the FROM table whose "_id" is the item's id (an UPDATE of
  // those keys, no upsert: a record that is gone is no failure), the items in order, up to the first
  // failure, whose error it returns: the items before it stay written and *done counts them. A driver
  // may send them to the store together. Without a driver's own, "Method is not yet implemented".
  virtual toolkit::Error SetEach(const std::vector<KeysById>& items, size_t* done);
  // Runs the writes, in order and each seeing the ones before it, as one unit: all of them are stored
  // or none (a failure writes nothing and is returned). The tables are the writes' own; the query's
  // parts are not read. Without a driver's own, "Method is not yet implemented".
  virtual toolkit::Error ExecUnit(const std::vector<UnitWrite>& writes);
  virtual QueryPtr From(const std::string& table) = 0;
  virtual QueryPtr Group(const std::vector<std::string>& fields) = 0;
  virtual bool HasConfig(const std::string& key) = 0;
  virtual QueryPtr Insert() = 0;
  // A name with a leading "-" sorts descending.
  virtual QueryPtr Order(const std::vector<std::string>& fields) = 0;
  virtual QueryParts Parts() = 0;
  virtual toolkit::Error Prepare() = 0;
  virtual QueryPtr Save() = 0;
  virtual QueryPtr Select(const std::vector<std::string>& fields) = 0;
  virtual QueryPtr SetConfig(const std::string& key, const toolkit::Value& value) = 0;
  virtual QueryPtr SetConnection(ConnectionPtr conn) = 0;
  virtual QueryPtr SetThis(const QueryPtr& self) = 0;
  virtual QueryPtr Skip(int64_t n) = 0;
  virtual QueryPtr Take(int64_t n) = 0;
  virtual QueryPtr Update() = 0;
  virtual QueryPtr Where(const Filters& filters) = 0;

  // Variadic forms of the list builders.
  template <class... S>
  QueryPtr Select(const S&... fields) {
    return Select(std::vector<std::string>{std::string(fields)...});
  }
  template <class... S>
  QueryPtr Order(const S&... fields) {
    return Order(std::vector<std::string>{std::string(fields)...});
  }
  template <class... S>
  QueryPtr Group(const S&... fields) {
    return Group(std::vector<std::string>{std::string(fields)...});
  }
  template <class... F>
  QueryPtr Where(const FilterPtr& first, const F&... rest) {
    return Where(Filters{first, rest...});
  }
};

// The base every driver query derives from: the builders, the configuration, and Cursor, Exec, ExecOut
// and Prepare failing with "Method is not yet implemented".
class Query : public IQuery, public std::enable_shared_from_this<Query> {
 public:
  using IQuery::Group;
  using IQuery::Order;
  using IQuery::Select;
  using IQuery::Where;

  QueryPtr AddPart(QueryPartPtr part) override;
  QueryPtr Aggr(const std::string& op, const toolkit::Value& field, const std::string& alias) override;
  void Close() override {}
  QueryPtr Command(const std::string& name, const toolkit::Value& value) override;
  toolkit::Value Config(const std::string& key, const toolkit::Value& def) override;
  ConnectionPtr Connection() override { return conn_; }
  std::pair<CursorPtr, toolkit::Error> Cursor(const toolkit::M& settings = toolkit::M::Nil()) override;
  QueryPtr Delete() override;
  toolkit::Error Exec(const toolkit::M& parms = toolkit::M::Nil()) override;
  std::pair<int64_t, toolkit::Error> ExecOut(const toolkit::M& parms = toolkit::M::Nil()) override;
  QueryPtr From(const std::string& table) override;
  QueryPtr Group(const std::vector<std::string>& fields) override;
  bool HasConfig(const std::string& key) override;
  QueryPtr Insert() override;
  QueryPtr Order(const std::vector<std::string>& fields) override;
  QueryParts Parts() override { return parts_; }
  toolkit::Error Prepare() override;
  QueryPtr Save() override;
  QueryPtr Select(const std::vector<std::string>& fields) override;
  QueryPtr SetConfig(const std::string& key, const toolkit::Value& value) override;
  QueryPtr SetConnection(ConnectionPtr conn) override;
  QueryPtr SetThis(const QueryPtr& self) override;
  QueryPtr Skip(int64_t n) override;
  QueryPtr Take(int64_t n) override;
  QueryPtr Update() override;
  QueryPtr Where(const Filters& filters) override;

 protected:
  // The this link when set, else this query.
  QueryPtr This();
  QueryPtr Append(const char* type, toolkit::Value value);
  const QueryParts& PartList() const { return parts_; }

 private:
  std::weak_ptr<IQuery> thisQuery_;
  QueryPtr strong_;  // a link to another object
  bool linked_ = false;
  ConnectionPtr conn_;
  QueryParts parts_;
  toolkit::M config_ = toolkit::M::Nil();
};

}  // namespace dalven
