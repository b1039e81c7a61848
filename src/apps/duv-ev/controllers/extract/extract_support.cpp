// The support operations of the extract run: the store actions outside the data layer, the clearing of
// the watched folder, the dates of the extracts and the fixed translation tables.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/extract/extract_lock.h"
#include "apps/duv-ev/controllers/extract/extract_store.h"
#include "apps/shared/store_connection.h"
#include "apps/shared/store_reads.h"
#include "dalven/dbc/mongo/codec.h"
#include "dalven/dbc/mongo/connection.h"
#include "mongo/session.h"
#include "toolkit/date_format.h"
#include "toolkit/print.h"

namespace duvev::controllers {

namespace {

// Supplies helpers that the steps of an extract run lean on: settings lookups, table actions on
// MongoDB, removal of handled files, date reading and code translation. Table work goes through
// MgoQuery, which opens a connection for the call and works on the driver session directly;
// DropAllRawTable builds on it. RemoveFiles hands names to DeleteFile and takes the lock file
// last, so a failed removal leaves the lock in place.
constexpr const char* kFindUseWhere = "FindUseWhere";
constexpr const char* kDropCollectionAction = "DropCollection";
// DropAllRawTable compares this with the whole error text, so it must match the server's wording
// exactly.
constexpr const char* kCollectionMissing = "ns not found";

}  // namespace

bool ExtractSettings::IsProjectLevel(const std::string& appID) const {
  for (const std::string& id : ProjectLevelApps)
    if (id == appID) return true;
  return false;
}

// A unit that is absent and a unit mapped to empty text give the same result, so callers need just
// one empty() test.
std::string ExtractSettings::AppOf(const std::string& businessUnit) const {
  auto it = AppMap.find(businessUnit);
  return it == AppMap.end() ? std::string() : it->second;
}

std::pair<int64_t, toolkit::Error> BaseController::MgoQuery(const std::string& tablename, const std::string& action,
                                                            const std::vector<std::string>& /*indexAll*/,
                                                            const std::string& /*newtablename*/,
                                                            const std::string& /*indexname*/,
                                                            const toolkit::M& where) const {
  auto [opened, err] = PrepareConnection();
  if (err) return {0, err};
  appshared::ConnectionCloser closer(opened);
  // The cast gives null for a connection of another driver, which the session check below turns
  // into an error instead of a null access.
  auto conn = std::dynamic_pointer_cast<dalven::dbc::mongo::Connection>(appshared::DriverConnection(opened));
  std::shared_ptr<::mongo::Session> session = conn ? conn->Session() : nullptr;
  if (!session) return {0, toolkit::Error("the application database is not a MongoDB store")};
  ::mongo::Collection coll = session->DB(conn->DatabaseName()).C(tablename);

  if (action == kFindUseWhere) {
    // A count that cannot be taken is 0, as for a collection without matches.
    auto [filter, ferr] = dalven::dbc::mongo::EncodeDocument(toolkit::Value(where.IsNil() ? toolkit::M() : where));
    if (ferr) return {0, toolkit::Error()};
    auto [count, cerr] = coll.Count(filter);
    return {cerr ? 0 : count, toolkit::Error()};
  }
  // The filter plays no part in a drop. The driver's error text is passed on unchanged because
  // DropAllRawTable inspects it.
  if (action == kDropCollectionAction) return {0, coll.Drop().AsError()};
  return {0, toolkit::Error()};
}

// Uses the map's values as table names, in key order. The first real failure ends the loop, and
// tables dropped before it stay dropped.
toolkit::Error BaseController::DropAllRawTable(const TextMap& RawAll) const {
  for (const auto& [name, table] : RawAll) {
    auto [count, err] = MgoQuery(table, kDropCollectionAction, {}, "", "", toolkit::M());
    (void)count;
    // A collection that does not exist counts as dropped, so a run on a store without raw tables
    // still succeeds.
    if (!err || err.Text() == kCollectionMissing) continue;
    toolkit::Println("???", err.Text());
    return err;
  }
  return toolkit::Error();
}

toolkit::Error BaseController::RemoveFiles(const std::vector<std::string>& fl, const std::string& path) const {
  toolkit::Println(">>Process Done, Removing Files now ...");
  for (const std::string& name : fl) {
    // A sub-folder (or anything else that is not a file) belongs to whoever put it there.
    const std::string target = extract::JoinExtractPath(path, name);
    struct stat st {};
    // lstat looks at a link itself, not at its target. A name that no longer exists fails lstat,
    // passes this guard and ends in DeleteFile's error.
    if (::lstat(target.c_str(), &st) == 0 && !extract::IsExtractFolderFile(target)) {
      toolkit::Println("Not a file, left in the extract folder : " + target);
      continue;
    }
    if (toolkit::Error err = DeleteFile(name, path)) return err;
  }
  return DeleteFile(kExtractLockFile, path);
}

toolkit::Error BaseController::DeleteFile(const std::string& filename, const std::string& path) const {
  const std::string target = extract::JoinExtractPath(path, filename);
  if (std::remove(target.c_str()) != 0) return toolkit::Error("remove " + target + ": " + std::strerror(errno));
  return toolkit::Error();
}

toolkit::Time BaseController::DateByFormat(const std::string& val, const std::string& valFormat) const {
  // Text after the layout's length is ignored: with "YYYY-MM-dd", "2024-03-05T10:00" is read as
  // "2024-03-05". Text shorter than the layout gives the zero time.
  if (val.size() < valFormat.size()) return toolkit::Time();
  toolkit::Time t = toolkit::String2Date(std::string_view(val).substr(0, valFormat.size()), valFormat);
  return t.IsZero() ? toolkit::Time() : t.UTC();
}

// Keys are matched by exact case: "HIGH" gives "High", while "High" has no entry and becomes empty
// text in the risk loader.
TextMap BaseController::MappingRiskIssue() const {
  return TextMap{{"HIGH", "High"},       {"MEDIUM", "Medium"},   {"LOW", "Low"},
                 {"OPEN", "Open"},       {"RESOLVED", "Resolved"}, {"WORK_IN_PROGRESS", "WorkinProgress"},
                 {"cancelled", "Canceled"}, {"CLOSED", "Closed"}};
}

// The milestone loader and GetMilestoneByProgramID both compare with the text "Completed", so
// changing that value means changing them too.
TextMap BaseController::MappingMilestone() const {
  return TextMap{{"Started", "Started"}, {"C", "Completed"}, {"Not Started", "Not Started"}};
}

// The leading digit makes plain text order run red, amber, green; without it "amber" would sort
// first.
TextMap BaseController::MappingProjectStatus() const {
  return TextMap{{"red", "1red"}, {"amber", "2amber"}, {"green", "3green"}};
}

}  // namespace duvev::controllers
