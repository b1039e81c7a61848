// The store steps of the initiative dialog's page tests: a record put, the records of a condition found,
// and dropped again.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dalven/connection.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"

namespace dialog_store {

inline void Put(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(toolkit::M{{"data", toolkit::Value(doc)}})) << table;
  q->Close();
}

inline std::vector<toolkit::M> Found(const dalven::ConnectionPtr& conn, const std::string& table,
                                     const dalven::FilterPtr& where) {
  auto q = conn->NewQuery()->From(table)->Where(where);
  std::vector<toolkit::M> rows;
  auto [cur, err] = q->Cursor();
  if (!err && cur) { EXPECT_FALSE(cur->Fetch(&rows, 0, true)); }
  q->Close();
  return rows;
}

inline void Drop(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::FilterPtr& where) {
  auto q = conn->NewQuery()->From(table)->Where(where)->Delete();
  EXPECT_FALSE(q->Exec());
  q->Close();
}

}  // namespace dialog_store
