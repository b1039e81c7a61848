// The CSV driver's cursor: a forward scan of the data file. Making it counts the matching rows once
// (Count); each Fetch goes on where the last one stopped, and the skip/take window counts matching rows
// across all Fetch calls. The cursor shares the connection's reader: a write, a second cursor or a
// reconnect on the connection moves it, and ResetFetch makes it usable again from the first row.
//
// Conditions are tested on the row keyed by the lower-cased column names, with "int" and "float" columns
// converted to numbers and "date" columns to points in time (Fetch) or kept as texts (Count). Rows are
// delivered keyed by the column names as written in the header, through their JSON form into the target.
//
// A cursor belongs to one caller at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dalven/cursor.h"
#include "dalven/dbc/csv/connection.h"
#include "dalven/dbc/csv/delimited.h"
#include "dalven/filter.h"
#include "toolkit/m.h"

namespace dalven::dbc::csv {

struct QueryCondition {
  toolkit::M Select = toolkit::M::Nil();  // selected names, lower-cased, mapped to 1; absent: all columns
  std::vector<int64_t> indexes;           // ordinals of the matching rows at the last count
  Filters where;                          // prepared conditions (ReadVariable)
  int64_t skip = 0;
  int64_t limit = 0;  // the ordinal of the last matching row to deliver; 0: no end

  // True without conditions; otherwise whether the row satisfies all of them.
  bool getCondition(const toolkit::M& row) const;
};

// How the fields of a row become values.
enum class RowUse { Fetch, Count };

// The condition row (lower-cased names) and, when `output` is given, the output row (names as in the
// header, selected columns only) of one record.
void ConvertRow(const std::vector<std::string>& record, const std::vector<HeaderColumn>& header, RowUse use,
                const toolkit::M& select, toolkit::M* condition, toolkit::M* output);

class Cursor : public dalven::Cursor {
 public:
  using dalven::Cursor::Fetch;
  void Close() override;
  int64_t Count() override;
  toolkit::Error Fetch(const toolkit::TypeInfo* type, void* target, int n, bool closeWhenDone) override;
  toolkit::Error ResetFetch() override;

  QueryCondition ConditionVal;

  // Counts the matching rows from the current reader, then resets the connection.
  toolkit::Error generateIndexes();
  // Closes and reconnects the connection and takes its column list and reader.
  toolkit::Error ResetConnection();
  void Take(std::shared_ptr<Reader> reader, std::vector<HeaderColumn> header);

 private:
  std::shared_ptr<csv::Connection> CsvConnection();
  int64_t count_ = 0;
  std::shared_ptr<Reader> reader_;
  std::vector<HeaderColumn> headerColumn_;
};

}  // namespace dalven::dbc::csv
