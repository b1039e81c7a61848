// The page list and access items of a hosted application (preparingBaseConfigurationForApps) and the
// editor's page-list routes of ApplicationController.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "acl/v2/acl.h"
#include "apps/duv-ev/controllers/applications/app_setup_support.h"
#include "apps/duv-ev/controllers/applications/application_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/helper/folders.h"
#include "apps/duv-ev/models/modules.h"
#include "apps/shared/write_body.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/result.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using appsetup::Upper;
using toolkit::Error;
using toolkit::M;
using toolkit::Value;

// Access items made here carry category 2 for a page and 5 for a tab inside a page.
constexpr int64_t kCategoryPage = 2;
constexpr int64_t kCategoryTab = 5;

std::pair<std::vector<ModulesModel>, Error> ReadModules(const dalven::ConnectionPtr& conn,
                                                        const dalven::Filters& filters) {
  std::vector<ModulesModel> out;
  Error err = ReadAll(conn->NewQuery()->From("ss_modules")->Where(filters), &out);
  return {out, err};
}

// The most pages one application's list holds and the most modules one page shows: an administrator
// makes a few dozen of each.
constexpr size_t kMaxPagesPosted = 1000;
constexpr size_t kMaxPageModulesPosted = 1000;

// Why a posted page list may not be saved, checked whole before anything is read or written: the
// application's "ID" and "Data" object, its "PageList" at most kMaxPagesPosted pages, each with its
// "Name" and "Path" texts, and each page's "Modules" at most kMaxPageModulesPosted modules naming their
// "ID". The empty text when it may.
std::string PageListFault(const wefta::JsonBodyTree& body) {
  using appshared::BodyType;
  // This check has to come first: the next statement dereferences the "Data" member, which is
  // known to exist only once the check has passed.
  if (std::string fault = appshared::WriteBodyFault(body, {{"ID", BodyType::Text}, {"Data", BodyType::Object}});
      !fault.empty())
    return fault;
  const Value* pages = appshared::PostedField(*appshared::PostedMember(body, "Data"), "PageList");
  // A body without a page list is accepted here.
  if (!pages) return {};
  if (std::string fault = appshared::ListItemsFault(*pages, "PageList", kMaxPagesPosted,
                                                    {{"Name", BodyType::Text},
                                                     {"Path", BodyType::Text},
                                                     {"Icon", BodyType::Text, false},
                                                     {"Is_Custom", BodyType::Flag, false},
                                                     {"Modules", BodyType::List, false}});
      !fault.empty())
    return fault;
  // Counted from 1 for the message, so a bad module on the second page is reported as item 2.
  size_t n = 0;
  for (const Value& page : pages->Items()) {
    ++n;
    if (const Value* modules = appshared::PostedField(page, "Modules"))
      if (std::string fault = appshared::ListItemsFault(*modules, "Modules", kMaxPageModulesPosted,
                                                        {{"ID", BodyType::Text}, {"Name", BodyType::Text, false}});
          !fault.empty())
        return "Item " + std::to_string(n) + " of \"PageList\": " + fault;
  }
  return {};
}

bool Has(const std::vector<std::string>& list, const std::string& v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// The working state of one derivation.
struct Derivation {
  // Ids taken so far. Dependencies are tested against it, both to keep a module from being taken
  // twice and to see whether its parents are present.
  std::vector<std::string> moduleIDs;                          // module_id_list
  // The map below sorts by path, so the order in which pages were met has to be kept separately.
  std::vector<std::string> pageOrder;                          // paths of page_list in the order met
  std::map<std::string, ModulesModel> pages;                   // page_list
  // Module id of a page to the modules shown on it; a dependency is listed under the selected
  // module that brought it in, not under its own id.
  std::map<std::string, std::vector<ModulesModel>> modules;    // module_map
  std::vector<std::string> moduleMapOrder;                     // keys of module_map in the order met
  // Id of the parent module to the tabs below it.
  std::map<std::string, std::vector<ModulesModel>> tabs;       // tabular_map
  // Modules that hold tabs, by id; their Path later gives the access item a tab is placed under.
  std::map<std::string, ModulesModel> tabParents;              // tabular_parent_map
  std::vector<ModulesModel> moduleList;                        // the expanded module list

  // The first module met for a path keeps the page. Selected modules are entered first, so they
  // win over dependencies and primaries with the same path.
  void SetPage(const ModulesModel& m) {
    if (pages.count(m.Path)) return;
    pages.emplace(m.Path, m);
    pageOrder.push_back(m.Path);
  }
  void AddToMap(const std::string& key, const ModulesModel& m) {
    if (!modules.count(key)) moduleMapOrder.push_back(key);
    modules[key].push_back(m);
  }
  M ModuleMapJson() const {
    M out;
    for (const auto& key : moduleMapOrder) out.Set(key, Value(modules.at(key)));
    return out;
  }
};

// The derivation of the page list and the access items from the selected modules and the registry.
Error Derive(const dalven::ConnectionPtr& conn, const std::vector<ModulesModel>& selected, Derivation& d) {
  // Works in three passes: the selected modules, the dependencies and tabs they bring in, and the
  // registry's primary modules with their children. A failed read ends the derivation and leaves
  // `d` half filled, so the caller must not use it then.
  d.moduleList = selected;
  // All selected ids are entered before any dependency is looked at; otherwise the result would
  // depend on the order in which modules were selected.
  for (const auto& m : selected) {
    d.moduleIDs.push_back(m.ID);
    d.SetPage(m);
    d.AddToMap(m.ID, m);
  }
  for (const auto& n : selected) {
    auto [deps, err] =
        ReadModules(conn, {dalven::In("type", "dependency", "tabular_dependency"), dalven::Eq("parent_id", n.ID)});
    if (err) return err;
    for (const auto& dep : deps) {
      // A dependency may have several parents and joins only when all are taken. One with parents
      // A and B is left out while only A is selected. Dependencies taken earlier in the loop count
      // as parents too.
      bool parentsTaken = std::all_of(dep.Parent_ID.begin(), dep.Parent_ID.end(),
                                      [&](const std::string& p) { return Has(d.moduleIDs, p); });
      // The first test also settles shared dependencies: one that belongs to two selected modules
      // is shown under the first of them only.
      bool qualifies = !Has(d.moduleIDs, dep.ID) && parentsTaken && dep.Type == "dependency";
      if (qualifies) {
        d.moduleIDs.push_back(dep.ID);
        d.moduleList.push_back(dep);
        d.SetPage(dep);
        d.AddToMap(n.ID, dep);
        // The outer loop visits selected modules only, so the tabs of a dependency have to be
        // fetched here. Further plain dependencies of a dependency are not followed.
        auto [tabs, terr] =
            ReadModules(conn, {dalven::Eq("type", "tabular_dependency"), dalven::Eq("parent_id", dep.ID)});
        if (terr) return terr;
        if (!tabs.empty()) d.tabParents[dep.ID] = dep;
        for (const auto& t : tabs) {
          if (Has(d.moduleIDs, t.ID)) continue;
          d.moduleIDs.push_back(t.ID);
          d.moduleList.push_back(t);
          d.tabs[dep.ID].push_back(t);
        }
      } else if (dep.Type == "tabular_dependency") {
        d.moduleList.push_back(dep);
        d.tabs[n.ID].push_back(dep);
      }
    }
  }
  // Primary modules belong to every application, whether they were selected or not.
  auto [primaries, perr] = ReadModules(conn, {dalven::Eq("type", "primary")});
  if (perr) return perr;
  for (const auto& p : primaries) {
    // A primary module whose path already has a page, for instance because it was selected, does
    // not get a second one.
    if (!d.pages.count(p.Path)) {
      d.moduleList.push_back(p);
      d.SetPage(p);
    }
    d.AddToMap(p.ID, p);
    auto [children, cerr] = ReadModules(conn, {dalven::Eq("parent_id", p.ID)});
    if (cerr) return cerr;
    if (!children.empty()) d.tabParents[p.ID] = p;
    // Children of a primary module are filed as tabs whatever their type.
    for (const auto& c : children) {
      d.moduleList.push_back(c);
      d.tabs[p.ID].push_back(c);
    }
  }
  return Error();
}

acl::v2::Access NewItem(const std::string& id, const std::string& title, int64_t category, const std::string& parent,
                        const std::string& url, int64_t index, const std::string& application) {
  acl::v2::Access a;
  a.ID = id;
  a.Title = title;
  a.Category = category;
  a.ParentId = parent;
  a.Url = url;
  a.Index = index;
  a.Enable = true;
  a.Application = {application};
  return a;
}

// Both the set-up and SavePageList store access items through here, so the write fault covers
// both. The save is handed no connection; both callers call PrepareConnectionAcl before the first
// item.
Error StoreAccess(acl::v2::Access& item) {
  if (auto fault = appsetup::WriteFaultFor("acl_access", Value(item))) return fault;
  return acl::v2::Save(item);
}

// A failed ResultInfo for a caller who is not an administrator.
Value NotAdministrator(const BaseController& b) {
  return Value(b.ErrorResultInfo("Only an administrator may change hosted applications"));
}

}  // namespace

// Takes the user name from the session; the overload below does the work and needs no web context.
Error ApplicationController::preparingBaseConfigurationForApps(wefta::WebContext& k, ApplicationSaveRequest& req) {
  return preparingBaseConfigurationForApps(req, Base->GetCurrentUser(k));
}

// Rebuilds the application's page list and access items from the selected modules. The steps run
// in a fixed order: derive, save the page list, prepare the playground directory, write the access
// items, remove stale items. An error returned by one of them ends the run and leaves the earlier
// steps done. A repeated run writes the same item ids again and so replaces the items instead of
// adding more.
Error ApplicationController::preparingBaseConfigurationForApps(ApplicationSaveRequest& req, const std::string& user) {
  const std::string appID = req.Data.ID.Hex();
  // Every access item made here starts with this text, and the clean-up at the end relies on it to
  // find the application's items.
  const std::string prefix = "SS_APP_" + appID + "_";
  const std::string application = Base->CreateAppName(appID);

  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr) return cerr;
  // Names already stored for a path win over the registry's, so pages renamed through SavePageList
  // keep their names when the list is rebuilt. If the stored list cannot be read, the map stays
  // empty and the registry's names are used.
  std::map<std::string, std::string> existingNames;
  {
    PageModel stored;
    if (!Base->Ctx->GetById(stored, Value(appID)))
      for (const auto& p : stored.PageList) existingNames.emplace(p.Path, p.Name);
  }
  Derivation d;
  Error derr = Derive(conn, req.Data.Modules, d);
  // Closed before the error is looked at, so that both outcomes release the connection.
  conn->Close();
  if (derr) return derr;
  // The request now carries the dependencies, tabs and primary modules as well, which the caller
  // sees after the call.
  req.Data.Modules = d.moduleList;

  std::vector<ModulesModel> ordered;
  for (const auto& path : d.pageOrder) ordered.push_back(d.pages.at(path));
  // The sort is stable: pages with equal Seq stay in the order met, which is selected modules,
  // then dependencies, then primaries.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const ModulesModel& a, const ModulesModel& b) { return a.Seq < b.Seq; });
  // The derived pages and module map, for debugging only (PXQ_DEBUG set and not "0").
  if (const char* debug = std::getenv("PXQ_DEBUG"); debug && *debug && std::string(debug) != "0") {
    std::cout << "<<< " << toolkit::JsonString(Value(ordered)) << std::endl;
    std::cout << ">>> " << toolkit::JsonString(Value(d.ModuleMapJson())) << std::endl;
  }

  PageModel pageList = NewPage(appID, appsetup::Now());
  pageList.PageList.MakeEmptyList();
  std::vector<acl::v2::Access> items;
  for (size_t i = 0; i < ordered.size(); ++i) {
    const ModulesModel& page = ordered[i];
    PageContent entry;
    entry.Path = page.Path;
    auto named = existingNames.find(page.Path);
    entry.Name = named != existingNames.end() ? named->second : page.Name;
    entry.Is_Custom = false;
    entry.Modules.MakeEmptyList();

    std::string pageItemID = prefix + Upper(page.Path);
    // The index is the position after sorting, not Seq itself: pages with Seq 10, 20 and 40 get 0,
    // 1 and 2.
    items.push_back(NewItem(pageItemID, entry.Name, kCategoryPage, "", Base->EncodeURL(appID, page.Path),
                            static_cast<int64_t>(i), application));
    // Tabs are placed below the page's own item until one of them names a parent known to
    // tabParents.
    std::string parent = pageItemID;
    int64_t tabIndex = 0;
    // Looked up by the id of the page's module. A dependency was filed under the module that
    // brought it in, so its own page finds no entry and keeps an empty module list.
    auto shown = d.modules.find(page.ID);
    if (shown != d.modules.end()) {
      for (const auto& mm : shown->second) {
        entry.Modules.push_back(PageModule{mm.ID, mm.Name});
        auto tabs = d.tabs.find(mm.ID);
        if (tabs == d.tabs.end()) continue;
        for (const auto& t : tabs->second) {
          // When a tab has several parents, only the first one decides where it is placed.
          if (t.Type == "tabular_dependency" && !t.Parent_ID.empty()) {
            auto holder = d.tabParents.find(t.Parent_ID.front());
            if (holder != d.tabParents.end()) parent = prefix + Upper(holder->second.Path);
          }
          std::string tabID = prefix + Upper(t.Param_Name);
          // The tab index runs on across the modules of a page: two modules with two tabs each
          // give 0 to 3.
          items.push_back(NewItem(tabID, t.Name, kCategoryTab, parent, "#", tabIndex++, application));
          std::cout << "--- " << tabID << " " << parent << std::endl;
        }
      }
    }
    pageList.PageList.push_back(entry);
  }

  pageList.Updated_By = user;
  if (auto fault = appsetup::WriteFaultFor("ss_pages", Value(pageList))) return fault;
  if (auto err = Base->Ctx->Save(pageList)) return err;

  helper::PrepareDirectory(Base->ViewsPath + "playground/" + appID);

  auto [aclConn, aerr] = Base->PrepareConnectionAcl();
  if (aerr) return aerr;
  toolkit::List written;
  for (auto& item : items) {
    if (auto err = StoreAccess(item)) {
      aclConn->Close();
      return err;
    }
    // These ids are spared by the removal below, so an item missing from the list would be deleted
    // right after it was written.
    written.push_back(Value(item.ID));
  }
  // Both conditions are needed. The prefix keeps the items of other applications out of the
  // removal, and the id list keeps those just written. What goes are pages and tabs the current
  // modules no longer yield.
  auto q = aclConn->NewQuery()
               ->From("acl_access")
               ->Where(dalven::Startwith("_id", prefix), dalven::NinList("_id", written))
               ->SetConfig("pooling", Base->Ctx->Pooling())
               ->Delete();
  Error rerr = q->Exec(M());
  q->Close();
  aclConn->Close();
  return rerr;
}

// Answers with the stored page list of one application. The role check comes before the store is
// read, so a caller without a role gets the same answer whether or not the application exists.
Value ApplicationController::GetPageList(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    PageListRequest body;
    if (auto err = k.GetPayload(&body)) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::Result res;
    // The page list of an application the session holds no role of is not its to read.
    if (!Base->HoldsApplication(k, body.ID)) {
      res.SetErrorTxt("Access denied");
      return Value(res);
    }
    PageModel pageList;
    if (auto err = Base->Ctx->GetById(pageList, Value(body.ID))) {
      res.SetErrorTxt(Base->UserMessage(err.Text()));
      return Value(res);
    }
    res.SetData(Value(pageList));
    return Value(res);
  });
}

// Stores an edited page list and carries the page names over to the titles of their access items.
// Items are neither added nor removed here, and tab items keep their titles.
Value ApplicationController::SavePageList(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    if (!Base->IsRoot(k)) return NotAdministrator(*Base);
    // The raw body is checked before it is decoded into the request type, so a fault can be
    // reported by field and item.
    if (std::string fault = PageListFault(k.JsonBody()); !fault.empty()) return Value(Base->ErrorResultInfo(fault));
    PageListRequest body;
    if (auto err = k.GetPayload(&body)) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::Result res;
    PageModel pageList;
    // The record is built from the request alone; the stored list is not read or merged.
    pageList.ID = body.ID;
    pageList.PageList = body.Data.PageList;
    pageList.Updated_By = Base->GetCurrentUser(k);
    pageList.Updated_Date = appsetup::Now();
    // The page list is saved before the access items, so an error further down is reported
    // although the new list is already stored.
    if (auto err = Base->Ctx->Save(pageList)) {
      res.SetErrorTxt(Base->UserMessage(err.Text()));
      return Value(res);
    }
    auto [aclConn, aerr] = Base->PrepareConnectionAcl();
    if (aerr) {
      res.SetErrorTxt(Base->UserMessage(aerr.Text()));
      return Value(res);
    }
    for (const auto& entry : pageList.PageList) {
      // Must be formed exactly as in preparingBaseConfigurationForApps, or the item is not found:
      // id "a1" with path "home" gives SS_APP_a1_HOME.
      std::string id = "SS_APP_" + body.ID + "_" + Upper(entry.Path);
      acl::v2::Access item;
      auto q = aclConn->NewQuery()->From("acl_access")->Where(dalven::Eq("_id", id))->Take(1);
      auto [cur, qerr] = q->Cursor();
      // The cursor is used only when the query succeeded.
      Error ferr = qerr ? qerr : cur->Fetch(&item, 1, true);
      q->Close();
      // A page whose item cannot be fetched is logged and passed over; the remaining titles are
      // still updated and the answer is not turned into an error.
      if (ferr) {
        std::cout << "SavePageList " << id << ": " << ferr.Text() << std::endl;
        continue;
      }
      // Only the title changes. The item is written back whole, so it has to be the fetched one
      // for its url, index and parent to survive.
      item.Title = entry.Name;
      if (auto err = StoreAccess(item)) {
        aclConn->Close();
        res.SetErrorTxt(Base->UserMessage(err.Text()));
        return Value(res);
      }
    }
    aclConn->Close();
    res.SetData(Value());
    return Value(res);
  });
}

}  // namespace duvev::controllers
