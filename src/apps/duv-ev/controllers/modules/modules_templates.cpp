/*
 * Scans up to four folders from the most general to the most specific into one map keyed by file
 * name, so a later scan overwrites what an earlier one found. The map then yields the layout path
 * and the includes, which come out sorted by file name because std::map iterates in key order.
 * Nothing is kept between calls.
 */
#include "apps/duv-ev/controllers/modules/modules_templates.h"

#include <filesystem>
#include <map>
#include <system_error>

namespace duvev::controllers {

namespace {

// Adds the regular files of viewsPath/folder to `entries` (name -> "folder/name"), replacing entries of
// the same name.
void AddFolder(const std::string& viewsPath, const std::string& folder, std::map<std::string, std::string>* entries) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path dir = fs::path(viewsPath) / folder;
  // The error_code overloads keep a missing folder from throwing: a failed open sets ec and the
  // body never runs, while a failed increment ends the scan and keeps the entries gathered so far.
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.' || name == "default.html") continue;
    std::error_code fec;
    if (!it->is_regular_file(fec) || fec) continue;
    (*entries)[name] = folder + "/" + name;
  }
}

}  // namespace

bool IsPlainPagePath(const std::string& pagePath) {
  return !pagePath.empty() && pagePath != "." && pagePath != ".." && pagePath.find('/') == std::string::npos &&
         pagePath.find('\\') == std::string::npos && pagePath.find('\0') == std::string::npos;
}

PageTemplates AssemblePageTemplates(const std::string& viewsPath, const std::string& appID, const std::string& pagePath) {
  std::map<std::string, std::string> entries;
  const bool page = IsPlainPagePath(pagePath);
  // The application id becomes a path element too, so it must pass the same test; an empty id
  // leaves only the "modules" folders.
  const bool app = IsPlainPagePath(appID);
  AddFolder(viewsPath, "modules/shared", &entries);
  if (page) AddFolder(viewsPath, "modules/" + pagePath, &entries);
  if (app) AddFolder(viewsPath, "playground/" + appID + "/shared", &entries);
  if (app && page) AddFolder(viewsPath, "playground/" + appID + "/" + pagePath, &entries);

  PageTemplates t;
  t.Layout = "modules/_layout.html";
  for (const auto& [name, path] : entries) {
    if (name == "layout.html") {
      t.Layout = path;
    } else {
      t.Includes.push_back(path);
    }
  }
  return t;
}

}  // namespace duvev::controllers
