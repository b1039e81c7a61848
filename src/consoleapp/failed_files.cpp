#include "consoleapp/failed_files.h"

#include <filesystem>

#include "storelink/store_reads.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace consoleapp {

std::string PageReason(const std::string& why, const std::string& processPath, const std::string& name) {
  std::string out = why;
  if (!processPath.empty())
    for (size_t at; (at = out.find(processPath)) != std::string::npos;) out.replace(at, processPath.size(), name);
  for (const char* storeStep : {"could not be stored", "could not be marked as loaded"}) {
    const size_t at = out.find(storeStep);
    if (at == std::string::npos) continue;
    out = out.substr(0, at + std::string(storeStep).size()) + " (the store refused it)";
    break;
  }
  return out;
}

void KeepFailedFile(orm::DataContext& ctx, const std::string& failedPath, const std::string& name, const std::string& why,
                    const std::string& processPath) {
  if (!ctx.Connection) return;
  const std::string stored = std::filesystem::path(failedPath).filename().string();
  auto q = ctx.Connection->NewQuery()->From(kFailedFileNotes)->Save();
  toolkit::Error err = q->Exec(toolkit::M{{"data", toolkit::Value(toolkit::M{{"_id", toolkit::Value(stored)},
                                                                                {"name", toolkit::Value(name)},
                                                                                {"reason", toolkit::Value(PageReason(why, processPath, name))},
                                                                                {"failed", toolkit::Value(toolkit::Time::Now())}})}});
  q->Close();
  if (err) toolkit::Println("Error Keeping Failure Note : ", name, " - ", err.Text());
}

std::pair<std::map<std::string, FailedFileNote>, toolkit::Error> FailedFileNotes(const dalven::ConnectionPtr& conn) {
  std::map<std::string, FailedFileNote> notes;
  if (!conn) return {notes, toolkit::Error("No connection")};
  auto [rows, err] = storelink::ReadAll(conn, kFailedFileNotes);
  if (err) return {notes, err};
  for (const toolkit::M& r : rows) {
    FailedFileNote n;
    n.StoredName = r.GetString("_id");
    n.Name = r.GetString("name");
    n.Reason = r.GetString("reason");
    if (!n.StoredName.empty()) notes[n.StoredName] = std::move(n);
  }
  return {std::move(notes), {}};
}

}  // namespace consoleapp
