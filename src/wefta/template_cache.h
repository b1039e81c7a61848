// Parsed template files kept by path and modification time: an unchanged file is parsed once, a file
// changed on disk is read and parsed again on its next use. Safe to use from any number of threads.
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

// Forgets every parsed file.
void ClearParsedTemplates();

}  // namespace wefta::tmpl
