/*
 * Runs queries and collects their results, either as rows or, when the cursor is the mongo
 * driver's own, as raw documents that can be decoded later or on several threads. Each cursor read
 * here closes its query on success and on failure alike. Other cursors take the plain fetch, so
 * callers work with either kind.
 */
#include "storelink/store_reads.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "dalven/dbc/mongo/codec.h"
#include "dalven/dbc/mongo/cursor.h"

namespace storelink {

// Goes by the error's text, case included: "not found" does not match, and no error gives false.
bool IsNotFound(const toolkit::Error& err) { return err && err.Text().find("Not found") != std::string::npos; }

toolkit::Error ReadAllInParallel(const dalven::QueryPtr& q, const toolkit::TypeInfo* listType, void* rows,
                                 unsigned threads) {
  auto [cur, err] = q->Cursor();
  if (err || !cur) {
    q->Close();
    return err ? err : toolkit::Error("No cursor");
  }
  auto driver = std::dynamic_pointer_cast<dalven::dbc::mongo::Cursor>(cur);
  if (!driver) {
    toolkit::Error ferr = cur->Fetch(listType, rows, 0, true);
    q->Close();
    return ferr;
  }
  std::vector<mongo::Document> docs;
  toolkit::Error ferr = driver->FetchDocuments(&docs, true);
  // The documents are already in docs, so the query can be closed before the slower decoding.
  q->Close();
  // The records read before a failure of the iteration are kept, as a plain read keeps them.
  listType->resize(rows, 0);
  // Emptied first, then grown, so that decoding starts from new elements instead of the caller's
  // old rows; the full size is set before any thread starts, so no element moves while threads
  // write.
  listType->resize(rows, docs.size());
  // hardware_concurrency may report 0, which the clamp turns into 1; 6 gives 3 and 16 gives 4.
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
  // Runs of documents taken in turn; each thread keeps its own key-order hints.
  constexpr size_t kRun = 512;
  // Rounds up: 1300 documents make 3 runs, the last covering 1024 to 1299.
  const size_t runs = (docs.size() + kRun - 1) / kRun;
  std::atomic<size_t> next{0};
  std::vector<toolkit::Error> errors(runs);
  auto work = [&] {
    dalven::dbc::mongo::KeyOrderCache order;
    for (size_t r = next++; r < runs; r = next++)
      for (size_t i = r * kRun, end = std::min(docs.size(), i + kRun); i < end; ++i)
        if (toolkit::Error derr = dalven::dbc::mongo::DecodeIntoZero(docs[i], listType->elem, listType->mutAt(rows, i), &order)) {
          // Ends this run only; the other runs are still decoded. Each run has its own error slot,
          // so the threads need no lock.
          errors[r] = derr;
          break;
        }
  };
  // The calling thread works too, hence one helper fewer: 4 threads and 3 runs start 2 helpers.
  const size_t helpers = runs == 0 ? 0 : std::min<size_t>(threads, runs) - 1;
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  for (size_t t = 0; t < helpers; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  // Picks the error of the earliest failing run, whichever thread finished first; a decoding error
  // goes before the fetch error.
  for (const auto& e : errors)
    if (e) return e;
  return ferr;
}

toolkit::Error ReadDocumentsOrRows(const dalven::QueryPtr& q, std::vector<mongo::Document>* docs,
                                   std::vector<toolkit::M>* rows, bool* started) {
  auto [cur, err] = q->Cursor();
  // Set before fetching, so a caller can tell a query that never started from one that failed
  // midway.
  if (started) *started = !err && cur;
  if (err || !cur) {
    q->Close();
    return err ? err : toolkit::Error("No cursor");
  }
  auto driver = std::dynamic_pointer_cast<dalven::dbc::mongo::Cursor>(cur);
  // Fills only one of the two outputs: docs from the mongo cursor, rows from any other.
  toolkit::Error ferr = driver ? driver->FetchDocuments(docs, true) : cur->Fetch(rows, 0, true);
  q->Close();
  return ferr;
}

std::pair<std::vector<toolkit::M>, toolkit::Error> ReadAll(const dalven::ConnectionPtr& conn, const std::string& table,
                                                           const dalven::Filters& filters,
                                                           const std::vector<std::string>& order,
                                                           const std::vector<std::string>& select) {
  if (!conn) return {{}, toolkit::Error("No connection")};
  auto q = conn->NewQuery()->From(table);
  if (!filters.empty()) q->Where(filters);
  if (!order.empty()) q->Order(order);
  if (!select.empty()) q->Select(select);
  return FetchAll(q);
}

std::pair<toolkit::M, toolkit::Error> ReadFirst(const dalven::ConnectionPtr& conn, const std::string& table,
                                                const dalven::Filters& filters) {
  toolkit::M row;
  // On an error the row is dropped for a nil map, so no partly filled row gets out.
  if (auto err = ReadOne(conn, table, filters, &row)) return {toolkit::M::Nil(), err};
  return {row, toolkit::Error()};
}

}  // namespace storelink
