// The CSV driver's query. Cursor scans the data file in file order, testing each row against the
// conditions of all "WHERE" parts in memory and cutting the matching rows to "SKIP" and "TAKE" and to
// the "SELECT"ed columns (column names compare without case); "ORDER BY", "GROUP BY", "AGGR" and the
// configuration are ignored. Exec runs the first write part present of "DELETE", "INSERT", "UPDATE",
// "SAVE" in a write session of the connection (see connection.h); the record to write is "data", and
// every parameter may stand in a condition value as "@name".
//
// A query belongs to the caller of its connection; filters given to it are never changed.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dalven/dbc/csv/delimited.h"
#include "dalven/filter.h"
#include "dalven/query.h"

namespace dalven::dbc::csv {

class Connection;

class Query : public dalven::Query {
 public:
  std::pair<CursorPtr, toolkit::Error> Cursor(const toolkit::M& parms = toolkit::M::Nil()) override;
  toolkit::Error Exec(const toolkit::M& parms = toolkit::M::Nil()) override;
  // After a save, ends the write session the save left open (or only reconnects).
  void Close() override;
  toolkit::Error Prepare() override { return {}; }

  // The connection's current data file and reader.
  FilePtr File();
  std::shared_ptr<Reader> CurrentReader();

 private:
  std::shared_ptr<csv::Connection> CsvConnection();
  toolkit::Error ExecInsert(csv::Connection& c, const toolkit::M& record);
  toolkit::Error ExecSave(csv::Connection& c, const toolkit::M& record);
  toolkit::Error ExecUpdate(csv::Connection& c, const toolkit::M& record, const Filters& where);
  toolkit::Error ExecDelete(csv::Connection& c, const Filters& where);

  bool save_ = false;
  bool updatessave_ = false;
};

// A prepared copy of the condition for the parameters: the field lower-cased (also in "$and" and "$or"
// groups) and every value, or list element, whose text begins with "@" replaced by the parameter of
// that name when there is one. The given filter is not changed.
FilterPtr ReadVariable(const FilterPtr& filter, const toolkit::M& parms);

// The query's parts by part type, each list in the order the parts were added.
std::vector<std::pair<std::string, QueryParts>> GroupParts(const QueryParts& parts);

}  // namespace dalven::dbc::csv
