// The application menu of BaseController: the flat list of menu entries of the user's role in one hosted
// application, its icons and the url lookup by entry id.
#include <optional>
#include <stdexcept>
#include <utility>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/base/base_menu_handover.h"
#include "apps/duv-ev/controllers/base/standard_log.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/shared/menu_icons.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/sealing.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

constexpr int64_t kMenuCategory = 2;
constexpr const char* kHandOverMark = "GROUPPRODUCTIVITY";

// The rows of one read of the access-control database. A query that cannot be run gives none; a fetch
// that fails part way gives the rows read before the failure. Both failures are logged.
std::optional<std::vector<toolkit::M>> ReadMenuRows(const std::shared_ptr<orm::DataContext>& ctx,
                                                    const std::string& table, const dalven::Filters& filters,
                                                    const std::vector<std::string>& order, bool logFailures) {
  if (!ctx || !ctx->Connection) {
    if (logFailures) StandardLog("The access-control database is not connected");
    return std::nullopt;
  }
  auto q = ctx->Connection->NewQuery()->From(table)->Where(filters);
  if (!order.empty()) q = q->Order(order);
  std::vector<toolkit::M> rows;
  bool started = false;
  toolkit::Error err = ReadAll(q, &rows, &started);
  if (!err) return rows;
  if (logFailures) StandardLog(err.Text());
  if (!started || !logFailures) return std::nullopt;
  return rows;
}

// A flag of the session: false when missing; a failure when present and of another type.
bool SessionFlag(wefta::WebContext& k, const std::string& key) {
  toolkit::Value v = k.Session(key);
  if (v.IsAbsent() || v.IsNil()) return false;
  if (v.Kind() != toolkit::Kind::Bool) throw std::runtime_error("session value " + key + " is not a flag");
  return v.Bool();
}

std::string SessionTextOrFail(wefta::WebContext& k, const std::string& key) {
  toolkit::Value v = k.Session(key);
  if (v.IsAbsent() || v.IsNil()) return std::string();
  if (!v.IsString()) throw std::runtime_error("session value " + key + " is not a text");
  return v.Str();
}

// Host and LandingURL of each application of the session's "internalapp_list".
std::vector<std::pair<std::string, std::string>> InternalApplications(wefta::WebContext& k) {
  toolkit::Value v = k.Session("internalapp_list");
  if (!v.IsList()) throw std::runtime_error("session value internalapp_list is not a list of applications");
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& item : v.Items()) {
    auto [m, err] = toolkit::ToM(item);
    if (err) throw std::runtime_error("session value internalapp_list holds " + item.TypeName());
    toolkit::Value host = m.Get("Host"), landing = m.Get("LandingURL");
    if ((!host.IsAbsent() && !host.IsString()) || (!landing.IsAbsent() && !landing.IsString()))
      throw std::runtime_error("session value internalapp_list holds an application without texts");
    out.emplace_back(host.IsString() ? host.Str() : "", landing.IsString() ? landing.Str() : "");
  }
  return out;
}

toolkit::M FixedEntry(const std::string& id, const std::string& title, const std::string& url,
                      const std::string& icon, int64_t index) {
  return toolkit::M{{"_id", id},       {"title", title},           {"url", url},
                    {"icon", icon},    {"index", toolkit::Value(index)}, {"submenu", toolkit::Value(toolkit::List{})},
                    {"islandingpage", false}};
}

std::string TextOf(const toolkit::M& row, const char* key) {
  const toolkit::Value* v = row.Find(key);
  return v ? toolkit::ToString(*v) : std::string();
}

}  // namespace

std::vector<toolkit::M> BaseController::GetApplicationMenu(wefta::WebContext& k, const std::string& appID) const {
  return AvoidPanic([&]() -> std::vector<toolkit::M> {
    if (appID.empty()) return {};
    std::string role = GetCurrentGroup(k, appID);

    auto groups = ReadMenuRows(AclCtx, "acl_groups", {dalven::Eq("id", role)}, {}, false);
    if (!groups || groups->empty()) return {};
    toolkit::List accessIDs;
    for (const auto& grant : groups->front().Get("grants").Items()) {
      if (!grant.IsMap()) continue;
      accessIDs.push_back(toolkit::Value(TextOf(grant.AsM(), "accessid")));
    }

    // The application's own menu items only: a grant of another application's item (web-cb's, say)
    // neither shows it here nor sends the user there.
    auto items = ReadMenuRows(AclCtx, "acl_access",
                              {dalven::InList("_id", accessIDs), dalven::Eq("enable", true),
                               dalven::Eq("application", CreateAppName(appID))},
                              {"parentid", "index"}, true);
    if (!items) return {};
    auto reading = ReadingRoleRights();
    auto rights = ReadMenuRows(AclCtx, "acl_accessibility",
                               {dalven::InList("accessid", accessIDs), dalven::Eq("roleid", role)}, {"index"}, true);
    reading.unlock();
    if (!rights) return {};

    std::string landing;
    for (const auto& row : *rights) {
      if (!row.Get("islandingpage").Bool()) continue;
      std::string parent = TextOf(row, "parentid");
      landing = parent.empty() ? TextOf(row, "accessid") : parent;
    }

    std::vector<toolkit::M> menu;
    if (SessionFlag(k, "multipleapplication"))
      menu.push_back(FixedEntry("SS_BACK_TO_HOME", "Back To Home", "/", "fa fa-arrow-left", -1));
    bool handOver = SessionFlag(k, "apply_internalapp");

    for (const auto& row : *items) {
      if (row.Get("category").Int() != kMenuCategory) continue;
      std::string id = TextOf(row, "_id");
      if (id.find(kHandOverMark) != std::string::npos && !handOver) continue;
      std::string title = TextOf(row, "title");
      toolkit::M entry = FixedEntry(id, title, TextOf(row, "url"), GetMenuIcon(title), row.Get("index").Int());
      entry.Set("islandingpage", id == landing);
      entry.Set("host", "");
      entry.Set("path", id);
      entry.Set("internalapp", false);
      menu.push_back(entry);
    }
    menu.push_back(FixedEntry("SS_LOGOUT", "Logout", "/acl/logout", GetMenuIcon("Logout"), 99));

    if (handOver) {
      std::string appName = GetAppName(appID);
      std::string login = GetCurrentUsername(k);
      std::string accessKey = SessionTextOrFail(k, "access_key");
      std::string text = detail::HandOverText(login, menu, appName);
      // Every link of one menu carries the same sealed text. A key that cannot seal leaves the links
      // without their sealed part; neither the key nor the sealed text is ever logged.
      auto [sealed, serr] = toolkit::EncryptAES(text, accessKey);
      const std::string sealedPart = serr ? std::string() : sealed;
      for (const auto& [host, landingURL] : InternalApplications(k)) {
        for (auto& entry : menu) {
          if (TextOf(entry, "_id").find(kHandOverMark) == std::string::npos) continue;
          std::string link = host + landingURL + "?Key=" + sealedPart;
          entry.Set("internalapp", true);
          entry.Set("url", link);
          entry.Set("landingurl", link);
        }
      }
    }
    return menu;
  });
}

std::string BaseController::GetMenuIcon(const std::string& title) { return appshared::GetMenuIcon(title); }

std::string BaseController::FindMenuByID(const std::string& menuID, const std::vector<toolkit::M>& menus) {
  for (const auto& m : menus) {
    if (TextOf(m, "_id") == menuID) return TextOf(m, "url");
  }
  return "";
}

namespace detail {

std::string HandOverText(const std::string& loginID, const std::vector<toolkit::M>& menu,
                         const std::string& appName) {
  std::string list;
  for (size_t i = 0; i < menu.size(); ++i) {
    const toolkit::M& e = menu[i];
    std::string id = TextOf(e, "_id");
    std::string url = id.find("SS_BACK_TO_HOME") != std::string::npos ? "/" : "/duv-ev" + TextOf(e, "url");
    if (i) list += "|";
    list += id + ";" + TextOf(e, "title") + ";" + url + ";" + TextOf(e, "icon");
  }
  return loginID + "#quenmar#" + list + "#quenmar#" + appName;
}

}  // namespace detail

}  // namespace duvev::controllers
