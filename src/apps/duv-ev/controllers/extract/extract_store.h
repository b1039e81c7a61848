// Small pieces the extract loaders share: the path of an extract file and the save of one raw record.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev::controllers::extract {

// The folder and the file name joined, duplicate separators and "." elements dropped.
std::string JoinExtractPath(const std::string& folder, const std::string& name);

// Inserts the records of the list in order, in one request, on a query that keeps the connection open.
toolkit::Error InsertRows(const dalven::ConnectionPtr& conn, bool pooling, const std::string& table,
                          const toolkit::Value& records);

// Inserts or replaces the record (a record pointer or a map) by its "_id" in the table, on a query of
// its own that keeps the connection open ("multiexec") and is closed right after.
toolkit::Error SaveExtractRecord(const dalven::ConnectionPtr& conn, bool pooling, const std::string& table,
                                 const toolkit::Value& record);

// Saves the raw rows of one loader in ordered batches of `batch` rows: each batch is one insert of new
// records (every raw row has a new id in a collection the run emptied), which the store stops at its
// first failing record. A batch that fails is saved again row by row (an insert-or-replace by "_id"
// each, so rows the batch stored are only written again), so a failure leaves exactly the rows before
// the failing one stored and is returned. A batch of 1 saves every row by itself.
template <class Record>
class RowWriter {
 public:
  RowWriter(dalven::ConnectionPtr conn, bool pooling, std::string table, size_t batch)
      : conn_(std::move(conn)), pooling_(pooling), table_(std::move(table)), batch_(batch ? batch : 1) {}

  toolkit::Error Add(Record r) {
    rows_.push_back(std::move(r));
    return rows_.size() >= batch_ ? Flush() : toolkit::Error();
  }

  toolkit::Error Flush() {
    if (rows_.empty()) return toolkit::Error();
    toolkit::Error err;
    if (rows_.size() > 1) {
      toolkit::List items;
      items.reserve(rows_.size());
      for (Record& r : rows_) items.push_back(toolkit::Value(&r));
      err = InsertRows(conn_, pooling_, table_, toolkit::Value(std::move(items)));
    }
    if (rows_.size() == 1 || err) {
      err = toolkit::Error();
      for (Record& r : rows_)
        if ((err = SaveExtractRecord(conn_, pooling_, table_, toolkit::Value(&r)))) break;
    }
    rows_.clear();
    return err;
  }

 private:
  dalven::ConnectionPtr conn_;
  bool pooling_;
  std::string table_;
  size_t batch_;
  std::vector<Record> rows_;
};

}  // namespace duvev::controllers::extract
