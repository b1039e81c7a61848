// The administration page and the applications the portal knows.
#include <filesystem>
#include <set>

#include "apps/main/controllers/admin_checks.h"
#include "apps/main/controllers/admin_route.h"
#include "apps/main/controllers/controllers.h"
#include "apps/main/helper/config.h"
#include "dalven/cursor.h"
#include "dalven/query.h"

namespace portal {

namespace {

std::string TrimSlashesAndBlanks(const std::string& s) {
  static const char* chars = " /";
  size_t b = s.find_first_not_of(chars);
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(chars) - b + 1);
}

// The names of the application folders (and files) directly below the applications folder, except
// "main" and hidden ones. Every path below a folder begins with that folder's name, so the top level
// holds every name a walk of the whole tree would note. Unreadable entries are passed over.
std::set<std::string> ApplicationFolderNames(const std::string& folder) {
  namespace fs = std::filesystem;
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = TrimSlashesAndBlanks(it->path().filename().string());
    name = name.substr(0, name.find('/'));
    if (name.empty() || name == "main" || name[0] == '.') continue;
    names.insert(name);
  }
  return names;
}

}  // namespace

toolkit::Value AccessController::Master(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    k.Config.OutputType = wefta::OutputTemplate;
    if (!ValidateAccessOfRequestedURL(k, {"admin"})) return toolkit::Value();
    return toolkit::Value(SetViewData());
  });
}

toolkit::Value AccessController::GetApplication(wefta::WebContext& k) {
  return AdminRoute(*this, k, [&]() -> toolkit::Value {
    std::string folder = helper::JoinPath({helper::GetAppBasePath(helper::kPortalPackagePath), ".."});
    std::set<std::string> names = ApplicationFolderNames(folder);
    std::vector<ApplicationModel> apps;
    auto [cur, err] = Ctx->Find(ApplicationModel{});
    if (err) return Refuse(*this, err.Text());
    if (auto ferr = cur->Fetch(&apps, 0, true)) return Refuse(*this, ferr.Text());
    for (const auto& a : apps) names.erase(a.ID);
    for (const auto& name : names) {
      ApplicationModel extra;
      extra.ID = name;
      apps.push_back(std::move(extra));
    }
    return Answer(*this, toolkit::Value(apps));
  });
}

toolkit::Value AccessController::SaveApplication(wefta::WebContext& k) {
  return AdminRoute(*this, k, [&]() -> toolkit::Value {
    std::vector<ApplicationModel> posted;
    if (auto err = k.GetPayload(&posted)) return Refuse(*this, err.Text());
    // Every address is checked before anything is stored.
    for (const auto& app : posted) {
      std::string bad = CheckLandingAddress(app.LandingURL, app.ID, app.Type == "external");
      if (bad.empty() && app.Type == "external") bad = CheckLandingAddress(app.LogoutURL, app.ID, true);
      if (!bad.empty()) return Refuse(*this, bad);
    }
    for (auto& app : posted) {
      if (app.ID.empty()) app.ID = NewRecordID();
      auto err = Conn->NewQuery()
                     ->From("applications")
                     ->Where(dalven::Eq("_id", app.ID))
                     ->Save()
                     ->Exec(toolkit::M{{"data", toolkit::Value(app)}});
      if (err) return Refuse(*this, err.Text());
    }
    return Answer(*this, toolkit::Value());
  });
}

}  // namespace portal
