#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "toolkit/m.h"
#include "toolkit/map_data.h"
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
  for (const auto& inc : req.Includes()) {
    if (inc == req.layout || inc == file) continue;
    auto [parsed, ierr] = tmpl::LoadTemplateFile(JoinPath(req.viewsPath, inc), inc, inc);
    if (ierr) return ierr;
    set->AddFile(parsed, inc, BaseName(inc));
  }
  set->ResolveCalls();
  return toolkit::Error();
}

// A file's set, and whether its data's "Content" is only ever written where a lone {{.Content}}
// stands (then a layout may write the view's output in its place without its text being made).
struct FileSetOf {
  std::shared_ptr<const tmpl::TemplateSet> set;
  bool contentAlone = false;
};

toolkit::Error NewFileSet(const TemplateRequest& req, const std::string& file, FileSetOf* out) {
  auto set = std::make_shared<tmpl::TemplateSet>();
  if (auto err = BuildFileSet(req, file, set.get())) return err;
  out->contentAlone = tmpl::WritesFieldOnlyAlone(*set, "main", "Content");
  out->set = std::move(set);
  return toolkit::Error();
}

// The sets this thread built for one folder, layout and list of include files, by main file.
struct SiteSets {
  std::string viewsPath;
  std::string layout;
  std::vector<std::string> includeFiles;
  std::unordered_map<std::string, FileSetOf> byFile;
  bool Serves(const TemplateRequest& req) const {
    return viewsPath == req.viewsPath && layout == req.layout && includeFiles == req.Includes();
  }
};

// The sets this thread built, by folder, layout and include files, while the parsed files they hold
// stay current. A render's view and layout, and the renders after it, mostly ask for the sets of the
// last site used: compared field by field, its long key is neither made nor hashed again.
struct ThreadSets {
  uint64_t generation = 0;
  std::unordered_map<std::string, std::unique_ptr<SiteSets>> sites;
  SiteSets* last = nullptr;
  std::string key;  // scratch for the lookup key
};
thread_local ThreadSets tSets;

SiteSets* SiteOf(ThreadSets& mine, const TemplateRequest& req) {
  if (mine.last && mine.last->Serves(req)) return mine.last;
  std::string& key = mine.key;
  key.assign(req.viewsPath);
  key.push_back('\0');
  key += req.layout;
  for (const auto& inc : req.Includes()) {
    key.push_back('\0');
    key += inc;
  }
  std::unique_ptr<SiteSets>& site = mine.sites[key];
  if (!site) site.reset(new SiteSets{req.viewsPath, req.layout, req.Includes(), {}});
  mine.last = site.get();
  return mine.last;
}

toolkit::Error FileSet(const TemplateRequest& req, const std::string& file, FileSetOf* out) {
  const uint64_t generation = tmpl::ParsedFilesGeneration();
  if (generation == 0) return NewFileSet(req, file, out);
  ThreadSets& mine = tSets;
  if (mine.generation != generation) {
    mine.last = nullptr;
    mine.sites.clear();
    mine.generation = generation;
  }
  SiteSets* site = SiteOf(mine, req);
  auto it = site->byFile.find(file);
  if (it != site->byFile.end()) {
    *out = it->second;
    return toolkit::Error();
  }
  if (auto err = NewFileSet(req, file, out)) return err;
  site->byFile.emplace(file, *out);
  return toolkit::Error();
}

// Renders the page into *page: the layout's output, or the view's when there is no layout (null when
// the view inside a layout fails). With `refer`, the outputs refer to the long runs of their trees and
// the layout's to the view's output, and *keep receives what they refer to.
toolkit::Error Render(const TemplateRequest& req, bool refer, std::shared_ptr<tmpl::Output>* page,
                      std::vector<std::shared_ptr<const void>>* keep) {
  FileSetOf viewSet;
  if (auto err = FileSet(req, req.viewFile, &viewSet)) return err;
  if (refer) keep->push_back(viewSet.set);
  if (req.layout.empty()) {
    *page = std::make_shared<tmpl::Output>(refer);
    return tmpl::Execute(*viewSet.set, "main", req.data, tmpl::ExecEnv{req.baseUrl}, page->get());
  }
  // The view's own text is grown to the size of this thread's last one at once, rather than doubled
  // into place piece by piece.
  thread_local size_t tLastView = 0;
  auto view = std::make_shared<tmpl::Output>(refer);
  view->Text().reserve(tLastView);
  tmpl::KnownHtml content;  // the view's output and the context it ended in
  if (auto err = tmpl::Execute(*viewSet.set, "main", req.data, tmpl::ExecEnv{req.baseUrl}, view.get(), &content.end))
    return err;
  tLastView = view->Text().size();
  FileSetOf layoutSet;
  if (auto err = FileSet(req, req.layout, &layoutSet)) return err;
  // Where the layout writes the view's output only as a lone {{.Content}}, the output goes there as
  // it is (its pieces referred to); otherwise "Content" holds its text.
  const bool lend = refer && layoutSet.contentAlone;
  const size_t viewBytes = view->Size();
  toolkit::Value html = tmpl::MakeSafeHtml(lend ? std::string() : refer ? view->Joined() : std::move(view->Text()));
  content.text = html.Heap().get();
  // The layout and its include files see the keys of a map view data as the view does, and the view's
  // output as "Content".
  // The keys of a map are distinct, so each is appended without a look for it first.
  toolkit::M layoutData;
  toolkit::MapData* entries = layoutData.Data();
  bool contentSet = false;
  if (req.data.IsMap()) {
    const auto& viewEntries = req.data.AsM().Entries();
    entries->entries.reserve(viewEntries.size() + 1);
    for (const auto& e : viewEntries) {
      const bool content = e.key == "Content";
      entries->Append(e.key, content ? html : e.value);
      contentSet = contentSet || content;
    }
  }
  if (!contentSet) entries->Append("Content", html);
  *page = std::make_shared<tmpl::Output>(refer);
  (*page)->Text().reserve(lend ? 8192 : viewBytes + 8192);
  if (refer) {
    keep->push_back(layoutSet.set);
    keep->push_back(view);
  }
  tmpl::ExecEnv env{req.baseUrl, &content, lend ? view.get() : nullptr};
  return tmpl::Execute(*layoutSet.set, "main", toolkit::Value(layoutData), env, page->get());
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
  std::shared_ptr<tmpl::Output> page;
  auto err = Render(req, false, &page, nullptr);
  return {page ? std::move(page->Text()) : std::string(), err};
}

std::pair<std::shared_ptr<const RenderedPage>, toolkit::Error> RenderTemplatePieces(const TemplateRequest& req) {
  auto rendered = std::make_shared<RenderedPage>();
  std::shared_ptr<tmpl::Output> page;
  auto err = Render(req, true, &page, &rendered->keep);
  if (page) {
    page->Pieces(&rendered->pieces);
    rendered->size = page->Size();
    rendered->keep.push_back(std::move(page));
  } else {
    rendered->keep.clear();
  }
  return {std::move(rendered), err};
}

std::string RenderedPage::Text() const {
  std::string all;
  all.reserve(size);
  for (std::string_view p : pieces) all.append(p);
  return all;
}

void ClearTemplateCache() { tmpl::ClearParsedTemplates(); }

toolkit::Value SafeHTML(std::string html) { return tmpl::MakeSafeHtml(std::move(html)); }

std::vector<std::string> ScanIncludeFiles(const std::string& viewsPath) {
  std::vector<std::string> out;
  ScanFolder(std::filesystem::path(viewsPath), "", &out);
  return out;
}

}  // namespace wefta
