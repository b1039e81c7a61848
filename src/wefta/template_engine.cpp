#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>

#include "toolkit/m.h"
#include "wefta/template.h"
#include "wefta/template_cache.h"
#include "wefta/template_escape.h"
#include "wefta/template_exec.h"

namespace wefta {

namespace {

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string BaseName(const std::string& name) {
  auto slash = name.find_last_of('/');
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

// One file as the main template of a set that also holds the include files.
toolkit::Error BuildFileSet(const TemplateRequest& req, const std::string& file, tmpl::TemplateSet* set) {
  auto [main, err] = tmpl::LoadTemplateFile(JoinPath(req.viewsPath, file), file, "main");
  if (err) return err;
  set->AddFile(main, "main", "");
  for (const auto& inc : req.includeFiles) {
    if (inc == req.layout || inc == file) continue;
    auto [parsed, ierr] = tmpl::LoadTemplateFile(JoinPath(req.viewsPath, inc), inc, inc);
    if (ierr) return ierr;
    set->AddFile(parsed, inc, BaseName(inc));
  }
  return toolkit::Error();
}

// The sets this thread built, by folder, file, layout and include files, while the parsed files they
// hold stay current.
struct ThreadSets {
  uint64_t generation = 0;
  std::unordered_map<std::string, std::shared_ptr<const tmpl::TemplateSet>> sets;
  std::string key;  // scratch for the lookup key
};
thread_local ThreadSets tSets;

toolkit::Error FileSet(const TemplateRequest& req, const std::string& file, std::shared_ptr<const tmpl::TemplateSet>* out) {
  const uint64_t generation = tmpl::ParsedFilesGeneration();
  if (generation == 0) {
    auto set = std::make_shared<tmpl::TemplateSet>();
    if (auto err = BuildFileSet(req, file, set.get())) return err;
    *out = std::move(set);
    return toolkit::Error();
  }
  ThreadSets& mine = tSets;
  if (mine.generation != generation) {
    mine.sets.clear();
    mine.generation = generation;
  }
  std::string& key = mine.key;
  key.assign(req.viewsPath);
  for (const std::string* part : {&file, &req.layout}) {
    key.push_back('\0');
    key += *part;
  }
  for (const auto& inc : req.includeFiles) {
    key.push_back('\0');
    key += inc;
  }
  auto it = mine.sets.find(key);
  if (it != mine.sets.end()) {
    *out = it->second;
    return toolkit::Error();
  }
  auto set = std::make_shared<tmpl::TemplateSet>();
  if (auto err = BuildFileSet(req, file, set.get())) return err;
  mine.sets.emplace(key, set);
  *out = std::move(set);
  return toolkit::Error();
}

// Renders one file as the main template of its set.
toolkit::Error RenderFile(const TemplateRequest& req, const std::string& file, const toolkit::Value& data,
                          std::string* out, const tmpl::KnownHtml* known = nullptr, tmpl::EscapeContext* end = nullptr) {
  std::shared_ptr<const tmpl::TemplateSet> set;
  if (auto err = FileSet(req, file, &set)) return err;
  tmpl::ExecEnv env{req.baseUrl, known};
  return tmpl::Execute(*set, "main", data, env, out, end);
}

void ScanFolder(const std::filesystem::path& dir, const std::string& prefix, std::vector<std::string>* out) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
  for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code e2;
    std::string name = it->path().filename().string();
    if (it->is_directory(e2) && !it->is_symlink(e2)) entries.emplace_back(name, true);
    else if (it->is_regular_file(e2)) entries.emplace_back(name, false);
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& [name, isDir] : entries) {
    if (isDir) ScanFolder(dir / name, prefix + name + "/", out);
    else if (!name.empty() && name[0] == '_') out->push_back(prefix + name);
  }
}

}  // namespace

std::pair<std::string, toolkit::Error> RenderTemplate(const TemplateRequest& req) {
  std::string page;
  if (req.layout.empty()) {
    auto err = RenderFile(req, req.viewFile, req.data, &page);
    return {std::move(page), err};
  }
  // The view's output is grown to the size of this thread's last view at once, rather than doubled
  // into place piece by piece (a page of 50 KB moved its bytes some fifteen times).
  thread_local size_t tLastView = 0;
  std::string view;
  view.reserve(tLastView);
  tmpl::KnownHtml content;  // the view's output and the context it ended in
  if (auto err = RenderFile(req, req.viewFile, req.data, &view, nullptr, &content.end)) return {std::string(), err};
  tLastView = view.size();
  page.reserve(view.size() + 8192);
  toolkit::Value html = tmpl::MakeSafeHtml(std::move(view));
  content.text = html.Heap().get();
  // The layout and its include files see the keys of a map view data as the view does, and the view's
  // output as "Content".
  toolkit::M layoutData;
  if (req.data.IsMap())
    for (const auto& e : req.data.AsM().Entries()) layoutData.Set(e.key, e.value);
  layoutData.Set("Content", html);
  auto err = RenderFile(req, req.layout, toolkit::Value(layoutData), &page, &content);
  return {std::move(page), err};
}

void ClearTemplateCache() { tmpl::ClearParsedTemplates(); }

toolkit::Value SafeHTML(std::string html) { return tmpl::MakeSafeHtml(std::move(html)); }

std::vector<std::string> ScanIncludeFiles(const std::string& viewsPath) {
  std::vector<std::string> out;
  ScanFolder(std::filesystem::path(viewsPath), "", &out);
  return out;
}

}  // namespace wefta
