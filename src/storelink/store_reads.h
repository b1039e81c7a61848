// Reading whole queries and closing connections around the data layer, as the business applications'
// handlers and the console data tools do.
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace mongo {
class Document;
}

namespace storelink {

// Closes the connection when the scope ends.
struct ConnectionCloser {
  dalven::ConnectionPtr conn;
  ConnectionCloser() = default;
  explicit ConnectionCloser(dalven::ConnectionPtr c) : conn(std::move(c)) {}
  ConnectionCloser(const ConnectionCloser&) = delete;
  ConnectionCloser& operator=(const ConnectionCloser&) = delete;
  ~ConnectionCloser() {
    if (conn) conn->Close();
  }
};

// Every record of the query into *rows, closing the query; `started` tells whether the cursor could be
// opened at all. The cursor's or the fetch's error.
template <class T>
toolkit::Error ReadAll(const dalven::QueryPtr& q, std::vector<T>* rows, bool* started = nullptr) {
  auto [cur, err] = q->Cursor();
  if (started) *started = !err && cur;
  if (err || !cur) {
    q->Close();
    return err ? err : toolkit::Error("No cursor");
  }
  toolkit::Error ferr = cur->Fetch(rows, 0, true);
  q->Close();
  return ferr;
}

// Every record of the query, closing the query: as the store's documents into *docs when the driver hands
// them over (for a reader that takes a few fields of each in place), else (a wrapped connection) as maps
// into *rows. `started` as ReadAll's. The cursor's or the fetch's error.
toolkit::Error ReadDocumentsOrRows(const dalven::QueryPtr& q, std::vector<mongo::Document>* docs,
                                   std::vector<toolkit::M>* rows, bool* started = nullptr);

// Every record of the query into *rows as ReadAll reads them, for reads of many thousand records: the
// store's documents are taken over as they come and decoded into the records on several threads (up to
// `threads`, 0: a few by the machine's cores). A driver that hands over no documents (a wrapped
// connection) is read as ReadAll reads it. The cursor's, the fetch's or the first decoding error.
toolkit::Error ReadAllInParallel(const dalven::QueryPtr& q, const toolkit::TypeInfo* listType, void* rows,
                                 unsigned threads = 0);
template <class T>
toolkit::Error ReadAllInParallel(const dalven::QueryPtr& q, std::vector<T>* rows, unsigned threads = 0) {
  return ReadAllInParallel(q, toolkit::TypeOf<std::vector<T>>(), rows, threads);
}

// The records of the query (as maps by default), and the error; the query is closed in any case.
template <class T = toolkit::M>
std::pair<std::vector<T>, toolkit::Error> FetchAll(const dalven::QueryPtr& q) {
  std::vector<T> rows;
  toolkit::Error err = ReadAll(q, &rows);
  return {std::move(rows), err};
}

// Whether the error is a read's "Not found" (no record matched), not a failure of the store.
bool IsNotFound(const toolkit::Error& err);

// The records of a collection matching the filters (all without), in the given order (natural without),
// with only the selected fields (all without), as maps; "No connection" without a connection.
std::pair<std::vector<toolkit::M>, toolkit::Error> ReadAll(const dalven::ConnectionPtr& conn, const std::string& table,
                                                           const dalven::Filters& filters = {},
                                                           const std::vector<std::string>& order = {},
                                                           const std::vector<std::string>& select = {});

// Fills *out with the first document of the table that the filters select; the driver's "Not found"
// error when there is none, "No connection" without a connection.
template <class T>
toolkit::Error ReadOne(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::Filters& filters,
                       T* out) {
  if (!conn) return toolkit::Error("No connection");
  auto q = conn->NewQuery()->From(table);
  if (!filters.empty()) q->Where(filters);
  q->Take(1);
  auto [cur, err] = q->Cursor();
  if (err || !cur) {
    q->Close();
    return err ? err : toolkit::Error("No cursor");
  }
  auto ferr = cur->Fetch(out, 1, true);
  q->Close();
  return ferr;
}
// The first document of the table that the filters select, by stored keys; an absent M and the error of
// ReadOne when there is none.
std::pair<toolkit::M, toolkit::Error> ReadFirst(const dalven::ConnectionPtr& conn, const std::string& table,
                                                const dalven::Filters& filters);

}  // namespace storelink
