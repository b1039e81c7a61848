// What the two steps of the commercial-banking metric-file loader stand on: the loader's base controller
// (the data context it reads and writes and the folder below which its four folders lie), the error
// filter that keeps "no data" answers quiet, and the file copy that moves files between the folders.
//
// The caller (web-cb's metric loader) makes one BaseController per run and keeps its data context; the
// loader never closes it. ErrorHandling and CopyFile keep no state and may run from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "orm/data_context.h"
#include "toolkit/error.h"

namespace consoleapp {

class BaseController {
 public:
  std::shared_ptr<orm::DataContext> Ctx;  // the database of the pool, the log and the staged values
  std::string BusinessMetricDataPATH;     // "/source/", "/processing/", "/done/", "/failed/" are added to it
  // The most rows one write hands to the store (the pool, log and staged rows go in batches).
  int64_t RowsPerWrite = 1000;
};

// The four folders of a data path: the fixed texts appended to it as it stands (no separator added or
// removed).
struct MetricFolders {
  std::string Source, Processing, Done, Failed;
};
MetricFolders FoldersOf(const std::string& businessMetricDataPath);

// Nothing for no error or one whose text holds "No more data to fetched!" or "not found" (letter case
// counts). Otherwise the text is printed as one line, or, with raise set, thrown as a failure of the
// caller (std::runtime_error).
void ErrorHandling(const toolkit::Error& err, bool raise);

// Makes `dst` a copy of the regular file `src`: a hard link when `dst` does not exist yet and the file
// system allows it, otherwise the bytes copied into `dst` (created with mode 0640 before the creation
// mask, or emptied when it is there) and flushed to the disk. A source that is not a regular file (a
// symbolic link counts as what it points to), an existing destination that is not one, and every failed
// step answer an error; a destination that is the source itself is success with nothing done. Never
// prints.
toolkit::Error CopyFile(const std::string& src, const std::string& dst);

}  // namespace consoleapp
