/*
 * Builds cleaned extract paths and writes one record or a list of records to a table. Each write
 * opens its own query, runs it once and closes it before the result is returned.
 */
#include "apps/duv-ev/controllers/extract/extract_store.h"

#include "dalven/query.h"
#include "toolkit/log_engine.h"
#include "toolkit/m.h"

namespace duvev::controllers::extract {

std::string JoinExtractPath(const std::string& folder, const std::string& name) {
  // An empty part is left out before joining; otherwise an empty folder would turn "a.txt" into
  // "/a.txt", a path from the root.
  if (folder.empty()) return name.empty() ? std::string() : toolkit::CleanPath(name);
  if (name.empty()) return toolkit::CleanPath(folder);
  return toolkit::CleanPath(folder + "/" + name);
}

toolkit::Error SaveExtractRecord(const dalven::ConnectionPtr& conn, bool pooling, const std::string& table,
                                 const toolkit::Value& record) {
  auto q = conn->NewQuery()->SetConfig("pooling", pooling)->SetConfig("multiexec", true)->From(table)->Save();
  // The error is held until the query is closed, so a failed save closes it as well.
  toolkit::Error err = q->Exec(toolkit::M{{"data", record}});
  q->Close();
  return err;
}

toolkit::Error InsertRows(const dalven::ConnectionPtr& conn, bool pooling, const std::string& table,
                          const toolkit::Value& records) {
  auto q = conn->NewQuery()->SetConfig("pooling", pooling)->SetConfig("multiexec", true)->From(table)->Insert();
  toolkit::Error err = q->Exec(toolkit::M{{"data", records}});
  q->Close();
  return err;
}

}  // namespace duvev::controllers::extract
