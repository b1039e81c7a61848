// Entering a hosted application: the dashboard's landing route and the profile of the session.
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "acl/v2/acl.h"
#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/base/session_values.h"
#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/duv-ev/controllers/base/standard_log.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/filter.h"
#include "dalven/stamped_answers.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

struct LandingForm {
  std::string App;
};
PXQ_RECORD(controllers, LandingForm, (App))

// The two applications whose metric owners land on their metric upload.
constexpr const char* kMetricOwnerApps[] = {"5a6ec6d877b8a9f91600003a", "5a779f0e77b8a9334e0009c2"};

std::string LandingText(const toolkit::Value& v) { return v.IsString() ? v.Str() : std::string(); }

std::string LandingEntryText(const toolkit::M& entry, const char* key) {
  const toolkit::Value* v = entry.Find(key);
  return v ? toolkit::ToString(*v) : std::string();
}

// The parts of a role id split at every "_".
std::vector<std::string> SplitRole(const std::string& role) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t at = role.find('_', start);
    parts.push_back(role.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

std::string JoinParts(const std::vector<std::string>& parts, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) out += (i > from ? "_" : "") + parts[i];
  return out;
}

}  // namespace

namespace {

constexpr const char* kProfileKeys[] = {"fullname", "firstname", "lastname", "region", "countrycode", "country", "segment"};

// What the landing takes from the user's record of a role: none when there is no such record.
struct LandingProfile {
  bool Found = false;
  std::vector<std::string> Texts;  // by kProfileKeys
  toolkit::Value Assignment;       // a list of its own, shared with no stored row
};

// A copy of the value sharing no list or map with it.
toolkit::Value OwnCopy(const toolkit::Value& v) {
  if (v.IsList()) {
    toolkit::List items;
    for (const auto& item : v.Items()) items.push_back(OwnCopy(item));
    return toolkit::Value(std::move(items));
  }
  if (v.IsMap()) {
    toolkit::M copy;
    for (const auto& e : v.AsM().Entries()) copy.Set(e.key, OwnCopy(e.value));
    return toolkit::Value(copy);
  }
  return v;
}

// The stamp of the table on the connection (none when it cannot tell).
std::optional<uint64_t> StampOf(const dalven::ConnectionPtr& conn, const std::string& table) {
  return conn ? conn->TableStamp(table) : std::nullopt;
}

}  // namespace

void DashboardController::SetNewSession(wefta::WebContext& k, const std::string& appID) {
  // No application's groups name "duv-ev#" alone: the landing without an application reads nothing.
  if (appID.empty()) return;
  // The stamps come from the base's own access-control connection when it is one to the database a
  // connection opened here reaches; a connection is opened for a read only.
  dalven::ConnectionPtr held = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
  if (held) {
    dalven::ConnectionInfoPtr info = held->Info();
    if (!info || info->Host != Base->Host || info->Database != Base->AclDatabase) held = nullptr;
  }
  dalven::ConnectionPtr conn;
  std::optional<ConnectionCloser> closer;
  bool failed = false;
  auto opened = [&]() -> const dalven::ConnectionPtr& {
    if (!conn && !failed) {
      auto [c, cerr] = Base->PrepareConnectionAcl();
      failed = bool(cerr);
      if (!failed) {
        conn = c;
        closer.emplace(conn);
      }
    }
    return conn;
  };
  if (!held && !opened()) return;
  const dalven::ConnectionPtr& stamps = held ? held : conn;
  const std::string username = LandingText(k.Session("username"));
  if (username.empty()) return;
  // The group ids of the application and the user's record of the role, as read before while their
  // collections are unchanged.
  static dalven::StampedAnswers<std::vector<std::string>> keptGroups;
  static dalven::StampedAnswers<LandingProfile> keptProfiles;
  auto groupIDs = keptGroups.Get(appID, StampOf(stamps, "acl_groups"), [&]() -> std::optional<std::vector<std::string>> {
    if (!opened()) return std::nullopt;
    auto [groups, gerr] = ReadAll(conn, "acl_groups", {dalven::Eq("applications", "duv-ev#" + appID)});
    if (gerr) return std::nullopt;
    std::vector<std::string> ids;
    for (const auto& group : groups) ids.push_back(LandingEntryText(group, "id"));
    return ids;
  });
  if (!groupIDs) return;
  const std::optional<toolkit::Value> sessionGroups = detail::HeldSessionGroups(k);
  std::string role;
  if (sessionGroups)
    for (const auto& id : *groupIDs)
      for (const auto& g : detail::GroupItems(*sessionGroups))
        if (g.Str().find("SS_APP") != std::string::npos && g.Str() == id) role = id;
  auto profile = keptProfiles.Get(username + '\x1f' + role, StampOf(stamps, "acl_users"), [&]() -> std::optional<LandingProfile> {
    if (!opened()) return std::nullopt;
    // Every match, so that none is a record of its own and not a failure: the first is the one used.
    auto [users, uerr] =
        ReadAll(conn, "acl_users", {dalven::And({dalven::Eq("loginid", username), dalven::Eq("groups", role)})});
    if (uerr) return std::nullopt;
    LandingProfile p;
    if (users.empty() || users.front().IsNil()) return p;
    const toolkit::M& user = users.front();
    p.Found = true;
    for (const char* key : kProfileKeys) p.Texts.push_back(LandingEntryText(user, key));
    toolkit::Value assignment = user.Get("productassignment");
    p.Assignment = assignment.IsList() ? OwnCopy(assignment) : toolkit::Value(toolkit::List{});
    return p;
  });
  if (!profile || !profile->Found) return;
  for (size_t i = 0; i < std::size(kProfileKeys); ++i) k.SetSession(kProfileKeys[i], toolkit::Value(profile->Texts[i]));
  k.SetSession("productassignment", OwnCopy(profile->Assignment));
}

toolkit::Value DashboardController::Default(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputTemplate;

    LandingForm form;
    if (auto err = k.GetForms(&form)) StandardLog("#ERROR Load Page. " + err.Text());
    const std::string app = form.App;
    // An application the session holds no role of is not opened (nothing of it is read, the session
    // keeps its application, no audit row names it): the landing without an application instead.
    if (!app.empty() && !Base->HoldsApplication(k, app)) {
      Base->Redirect(k, "dashboard", "default");
      return {};
    }
    SetNewSession(k, app);
    k.SetSession("app_id", toolkit::Value(app));

    // Sends the browser to a menu entry: a hand-over link into another application as it stands, any
    // other entry below /duv-ev.
    // The menu's own logout entry is never a landing: a role without pages of its own (a new
    // application, say) would be signed out at every sign-in. Such a person sees the default view.
    auto sendTo = [&](const toolkit::M& entry) {
      if (LandingEntryText(entry, "_id") == "SS_LOGOUT") return;
      const std::string url = LandingEntryText(entry, "url");
      if (LandingEntryText(entry, "_id").find("GROUPPRODUCTIVITY") != std::string::npos)
        Base->RedirectURL(k, url);
      else
        Base->Redirect(k, "", url);
    };

    if (app.empty()) {
      // An administrator without an application of choice gets the links of the administration pages,
      // the portal's own among them for a portal administrator (the portal lands here when duv-ev is
      // its one entry). Without an application of choice only a duv-ev administrator is "Root" here;
      // with one the role's own rights decide nothing on this route, so none are read.
      if (Base->IsRoot(k)) {
        bool portalAdmin = false;
        if (auto groups = detail::HeldSessionGroups(k))
          for (const auto& g : detail::GroupItems(*groups))
            if (g.Str() == "admin") portalAdmin = true;
        return toolkit::Value(toolkit::M{{"Administration", toolkit::Value(true)},
                                         {"PortalAdministration", toolkit::Value(portalAdmin)}});
      }
      auto [menu, merr] = acl::v2::GetListMenuBySessionId(toolkit::Value(LandingText(k.Session("sessionid"))), "duv-ev");
      if (merr) StandardLog(merr.Text());
      if (!menu.empty()) sendTo(menu.front());
      return {};
    }

    const std::vector<toolkit::M> menu = Base->GetApplicationMenu(k, app);
    const std::string role = Base->GetCurrentGroup(k, app);
    const std::vector<std::string> parts = SplitRole(role);
    std::string rolePrefix, roleName;
    if (parts.size() > 2) {
      rolePrefix = JoinParts(parts, 0, 3);
      roleName = JoinParts(parts, 3, parts.size());
    }

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    toolkit::ObjectId appID;
    if (!toolkit::ObjectId::FromHex(app, &appID)) throw std::runtime_error("the application id " + app + " is no object id");
    auto [apps, aerr] = ReadAll(conn, "ss_application", {dalven::Eq("_id", appID)});
    if (aerr) {
      StandardLog(aerr.Text());
      return {};
    }
    const std::string name = apps.empty() ? std::string() : LandingEntryText(apps.front(), "name");
    if (apps.empty()) StandardLog("Not found");
    Base->PageAction(k, "Login", "Open application " + name);

    bool metricOwnerApp = false;
    for (const char* id : kMetricOwnerApps) metricOwnerApp = metricOwnerApp || app == id;
    if (roleName == "METRICOWNER" && metricOwnerApp) {
      const std::string url = BaseController::FindMenuByID(rolePrefix + "_METRICUPLOAD", menu);
      if (!url.empty()) {
        Base->Redirect(k, "", url);
        return {};
      }
    }

    if (menu.empty()) return {};
    for (const auto& entry : menu)
      if (entry.Get("islandingpage").Bool()) {
        sendTo(entry);
        return {};
      }
    const bool multiple = k.Session("multipleapplication").Bool();
    sendTo(multiple && menu.size() > 1 ? menu[1] : menu.front());
    return {};
  });
}

}  // namespace duvev::controllers
