// The writes and the emptiness test of the demonstration seeding (demo_data.h, demo_initiatives.h).
#pragma once

#include <string>

#include "apps/shared/store_reads.h"
#include "dalven/connection.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace webcb::webext::demo {

// Inserts the record (or document) into the table.
template <class T>
toolkit::Error Store(const dalven::ConnectionPtr& conn, const std::string& table, T& rec) {
  auto q = conn->NewQuery()->From(table)->Insert();
  toolkit::Error err = q->Exec(toolkit::M{{"data", toolkit::Value(&rec)}});
  q->Close();
  return err;
}
inline toolkit::Error StoreDoc(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  toolkit::Error err = q->Exec(toolkit::M{{"data", toolkit::Value(doc)}});
  q->Close();
  return err;
}

// Whether the collection holds no document; a failed read counts as not empty (nothing is seeded).
inline bool IsEmpty(const dalven::ConnectionPtr& conn, const std::string& table) {
  auto [rows, err] = appshared::FetchAll(conn->NewQuery()->From(table)->Take(1));
  return !err && rows.empty();
}

}  // namespace webcb::webext::demo
