// The MongoDB driver's query. Cursor runs a find (selector, projection, sort, skip, limit, with the
// matching records counted at once) or an aggregation ("AGGR"/"GROUP BY" parts or "pipe" stages, after
// a "$match" of the filters); Exec runs the write the parts name: "DELETE", else "INSERT", else
// "UPDATE", else "SAVE".
//
// An UPDATE with the key settings of dalven/query.h ("upsert", "unset", "setoninsert", "omit") is one
// update of stored keys: "$set" of the data's stored keys ("_id" never), "$unset" and "$setOnInsert" as
// the settings say, with upsert when asked; by id it fails with "not found" when nothing matched and no
// upsert was asked. ExecOut runs an UPDATE (with or without those settings) as Exec does, with the same
// errors, and gives the number of records the selector matched (an upsert that added the record
// matched none); for every other command it is the base's "Method is not yet implemented".
//
// Settings: "pooling" (true: the query works on the connection's own session and never closes it) and
// "multiexec" (true: Exec leaves the query's session open for further Exec calls). Without pooling the
// query's session is a clone, closed by Exec (unless "multiexec"), by a cursor's Close or by Close. A
// query belongs to one thread.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "dalven/query.h"
#include "mongo/session.h"

namespace dalven::dbc::mongo {

class Connection;

class Query : public dalven::Query {
 public:
  std::pair<CursorPtr, toolkit::Error> Cursor(const toolkit::M& settings = toolkit::M::Nil()) override;
  toolkit::Error Exec(const toolkit::M& parms = toolkit::M::Nil()) override;
  std::pair<int64_t, toolkit::Error> ExecOut(const toolkit::M& parms = toolkit::M::Nil()) override;
  // One ordered bulk write of "$set" updates by "_id" (see IQuery::SetEach).
  toolkit::Error SetEach(const std::vector<KeysById>& items, size_t* done) override;
  // The writes as one unit of the store (::mongo::Database::WriteUnit).
  toolkit::Error ExecUnit(const std::vector<UnitWrite>& writes) override;
  void Close() override;
  toolkit::Error Prepare() override { return toolkit::Error(); }

  // The query's session: the connection's own with pooling, otherwise a clone made on first use (and
  // made again when the earlier one was closed).
  std::pair<std::shared_ptr<::mongo::Session>, toolkit::Error> Session();
  bool UsePooling() const { return usePooling_; }

 private:
  std::shared_ptr<mongo::Connection> MongoConnection();
  // The write of Exec; `matched`, when given, receives the records an UPDATE matched.
  toolkit::Error Run(const toolkit::M& parms, int64_t* matched);
  std::shared_ptr<::mongo::Session> session_;
  bool usePooling_ = false;
};

}  // namespace dalven::dbc::mongo
