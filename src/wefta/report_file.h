// Report files in a download folder, created exclusively: an export never replaces a file that is
// already there (another request's export of the same name in the same second, or an older report).
// When the name is taken, " (2)", " (3)", … goes before the extension ("Report.xlsx" gives
// "Report (2).xlsx"), and the name actually created is the one the handler answers.
//
//   auto [file, err] = wefta::CreateReportFile(downloadPath, "Scorecard_" + stamp + ".xlsx");
//   if (!err) err = workbook.Save(file.Path);   // replaces the empty file it was given
//   if (err) std::remove(file.Path.c_str());
//   return file.Name;
//
// Owners: a report made for a signed-in user names its owner, and the file's owner is recorded as the
// file is created (in the folder's hidden ".owners" folder, one small file per report name), before
// the caller learns the name. A download folder marked as an owner folder (App::ProtectStatic with a
// reader) serves a file only to its recorded owner and to readers of every file.
//
// Threads: any number of requests may create files of one name in one folder at once; each gets a
// file of its own (the file system's exclusive create decides).
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "toolkit/error.h"

namespace wefta {

struct ReportFile {
  std::string Name;  // the file name actually created
  std::string Path;  // the folder and that name
};

// Creates an empty file (owner read/write, group read) of the name, or of the first free numbered
// name, in the folder, and gives it to the caller, who writes the report to its Path (a writer that
// saves under a temporary name and renames replaces only this file) and removes it when the export
// fails. The name must be a plain file name (not empty, no "/", not "." or "..", no NUL byte); an empty
// or missing folder is an error, and so is a folder where no free name is found.
// A non-empty owner is recorded for the created file (a failure to record it removes the file and is
// the error).
std::pair<ReportFile, toolkit::Error> CreateReportFile(const std::string& folder, const std::string& name,
                                                       const std::string& owner = std::string());

// CreateReportFile, then the bytes written into the created file; a failed write removes it.
std::pair<ReportFile, toolkit::Error> WriteReportFile(const std::string& folder, const std::string& name,
                                                      std::string_view content, const std::string& owner = std::string());

// Records the owner of the file `name` (a plain file name) of the folder, replacing an earlier record;
// the record is complete or absent, never partial.
toolkit::Error RecordReportOwner(const std::string& folder, const std::string& name, const std::string& owner);
// The recorded owner of the file; empty when none is recorded or the record cannot be read.
std::string ReportOwner(const std::string& folder, const std::string& name);
// Removes a report file and its owner record (a failed export's file, say).
void RemoveReportFile(const ReportFile& file);

// The candidate names in order: 1 gives the name itself, n >= 2 the name with " (n)" before its
// extension (the text from its last "." on, a leading "." not counting): "Report.xlsx" → "Report
// (2).xlsx", "Report" → "Report (2)", "a.tar.gz" → "a.tar (2).gz".
std::string NumberedReportName(const std::string& name, int n);

}  // namespace wefta
