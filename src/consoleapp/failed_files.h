// Why a metric file failed, kept for the loader's page: one note per file the extraction moved to the
// failed folder, in the collection "MetricFileFailures" of the loader's database, under the name the
// file has there (a fresh id and ".csv"), with the name it came under and the reason in words. A reason
// names the file by its own name, never a server folder, and a refusal of the store only as such (its
// text goes to the printed lines).
//
// Threads: the functions keep no state; the extraction writes notes under the caller's run lock.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "dalven/connection.h"
#include "orm/data_context.h"
#include "toolkit/error.h"

namespace consoleapp {

inline constexpr const char* kFailedFileNotes = "MetricFileFailures";

struct FailedFileNote {
  std::string StoredName;  // its name in the failed folder
  std::string Name;        // its name in the source folder
  std::string Reason;
};

// The reason as the page shows it: `processPath` (where the file was read) becomes `name`, and the text
// after "could not be stored" or "could not be marked as loaded" (the store's own) is left out.
std::string PageReason(const std::string& why, const std::string& processPath, const std::string& name);

// Keeps the note of the file now at `failedPath`; a note that cannot be stored is printed, and the run
// goes on.
void KeepFailedFile(orm::DataContext& ctx, const std::string& failedPath, const std::string& name, const std::string& why,
                    const std::string& processPath);

// The notes by the files' names in the failed folder; a failed read answers its error.
std::pair<std::map<std::string, FailedFileNote>, toolkit::Error> FailedFileNotes(const dalven::ConnectionPtr& conn);

}  // namespace consoleapp
