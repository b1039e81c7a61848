// Parsed template files kept by path: a file is read and parsed once, and read again once a change on disk
// (its time, size or inode) has been seen, which a check of the cached files at most once a second does; a
// render in between reads its thread's own copies, without a lock or a look at the disk. With PXQ_DEBUG set
// (and not "0") every use checks its file on disk. Safe to use from any number of threads.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "toolkit/error.h"
#include "wefta/template_parse.h"

namespace wefta::tmpl {

// The parsed file at `path`; `name` is how errors name it, `bodyName` the name of its body template.
// A file that cannot be read gives the error "open <path>: <reason>".
std::pair<std::shared_ptr<const ParsedFile>, toolkit::Error> LoadTemplateFile(const std::string& path,
                                                                               const std::string& name,
                                                                               const std::string& bodyName);

// A number that changes whenever a parsed file may have changed on disk or been forgotten (anything built
// from the files read while it held still holds until it changes); 0 when every use checks its file on
// disk (PXQ_DEBUG). Runs the check of the cached files when it is due.
uint64_t ParsedFilesGeneration();

// Forgets every parsed file.
void ClearParsedTemplates();

}  // namespace wefta::tmpl
