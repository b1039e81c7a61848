/*
 * Builds the portal from its configuration at start-up and publishes it to the framework.
 * RegisterPortal drives the work: the configuration gives a connection, both access-control
 * versions receive that connection, and only then can SeedAdministrator look for users and create
 * the first account. The filled BaseController is handed to the controllers of one App, which is
 * entered in the framework's table once its routes and static folders are complete. Last come the
 * service callbacks, which share the dashboard controller and the database context with the App. A
 * failing step returns its error, and Register turns that into a process exit.
 */
#include "apps/main/registration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "acl/v1/acl.h"
#include "acl/v2/acl.h"
#include "apps/main/controllers/controllers.h"
#include "apps/main/controllers/landing.h"
#include "apps/main/helper/config.h"
#include "apps/main/helper/connection.h"
#include "apps/main/helper/string_cipher.h"
#include "portal_services/portal_services.h"
#include "toolkit/convert.h"
#include "toolkit/date_format.h"
#include "toolkit/format.h"
#include "toolkit/random.h"

namespace portal {

namespace {

// `report` decides only whether a malformed text is printed; the returned value is ParseBool's
// either way. FillSettings passes false for isUsingLDAP, so leaving that key out causes no message
// at start-up.
bool ReadBool(const toolkit::M& config, const std::string& key, bool report) {
  std::string text = config.GetString(key);
  auto [value, ok] = helper::ParseBool(text);
  if (!ok && report) {
    std::cerr << toolkit::Date2String(toolkit::Time::Now().Local(), "YYYY/MM/dd HH:mm:ss")
              << " strconv.ParseBool: parsing " << toolkit::Quote(text) << ": invalid syntax (" << key << ")"
              << std::endl;
  }
  return value;
}

// A whole number of the configuration: `fallback` when the key is missing or empty; a text that is
// not a whole number is reported and gives `fallback` too.
int64_t ReadWhole(const toolkit::M& config, const std::string& key, int64_t fallback) {
  // An empty text returns before parsing, so a key left out is silent and only a text that was
  // really written is reported.
  std::string text = config.GetString(key);
  if (text.empty()) return fallback;
  int64_t value = 0;
  if (toolkit::ParseInt64(text, &value)) return value;
  std::cerr << toolkit::Date2String(toolkit::Time::Now().Local(), "YYYY/MM/dd HH:mm:ss") << " " << key
            << ": " << toolkit::Quote(text) << " is not a whole number; using " << fallback << std::endl;
  return fallback;
}

// The login throttle of the configuration ("loginfailures", "loginfailurewindow" and "loginmaxwait"
// in seconds), each key that is missing keeping the throttle's default.
acl::LoginThrottleSettings LoginThrottleOf(const toolkit::M& config) {
  acl::LoginThrottleSettings s;
  constexpr int64_t kSecond = toolkit::Duration::Second;
  // The upper bound keeps the multiplication to nanoseconds inside 64 bits: 3,153,600,000 seconds
  // times 1,000,000,000 is about 3.15e18, below the int64 limit of about 9.22e18.
  constexpr int64_t kLongest = int64_t{100} * 365 * 24 * 3600;  // a hundred years, in seconds
  auto seconds = [&](const char* key, toolkit::Duration fallback) {
    // The default is divided down to seconds first because ReadWhole returns either it or the
    // configured number, and both must be in the same unit before the multiplication.
    return toolkit::Duration{std::min(ReadWhole(config, key, fallback.ns / kSecond), kLongest) * kSecond};
  };
  // Clamping happens in 64 bits, before the narrowing to int: 5000000 becomes 1000000 and -7
  // becomes -1, so the cast cannot change the number.
  s.failures = static_cast<int>(std::clamp<int64_t>(ReadWhole(config, "loginfailures", s.failures), -1, 1000000));
  s.window = seconds("loginfailurewindow", s.window);
  s.maxWait = seconds("loginmaxwait", s.maxWait);
  return s;
}

// A text of blanks alone gives an empty string, which lets callers treat it like a missing
// setting. For " ab " the first kept index is 1 and the last is 2, so 2 - 1 + 1 = 2 characters are
// taken.
std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// The data folder of an embedded store host ("embedded:<folder>"); the working directory's "data"
// folder for a server.
std::string DataFolder(const std::string& host) {
  // With "embedded:store" the nine prefix characters are dropped and "store" remains; a host
  // without the prefix falls through to "data".
  const std::string prefix = "embedded:";
  if (host.compare(0, prefix.size(), prefix) == 0) return host.substr(prefix.size());
  return "data";
}

}  // namespace

// Writes into the caller's controller in place and reports no error: an absent text setting simply
// leaves whatever GetString gives. RegisterPortal calls it before constructing the controllers,
// which are built from the same object.
void FillSettings(BaseController& base, const toolkit::M& config) {
  base.IsUsingLDAP = ReadBool(config, "isUsingLDAP", false);
  base.ServerNameLDAP = config.GetString("ServerNameLDAP");
  base.UserAuthAttrLDAP = config.GetString("userauthattrLDAP");
  base.UserDNLDAP = config.GetString("userdnLDAP");
  base.AccessKey16Char = config.GetString("AccessKey16Char");
  base.BindUsernameLDAP = config.GetString("BindUsernameLDAP");
  base.IsUsingEncryptedPassword = ReadBool(config, "IsUsingEncryptedPassword", true);
  base.BindPasswordLDAP = config.GetString("BindPasswordLDAP");
  base.BindFilterLDAP = config.GetString("BindFilterLDAP");
  base.InsecureSkipVerify = ReadBool(config, "InsecureSkipVerify", true);
  base.AddressLDAP = config.GetString("addressLDAP");
  base.BaseDNLDAP = config.GetString("basednLDAP");
  base.LDAPType = config.GetString("LDAPType");
  // Cleared first because the loop below appends; a second call would otherwise add the
  // certificates again.
  base.LDAPCertificate.clear();
  std::string certs = config.GetString("LDAPCertificate");
  if (!certs.empty()) {
    size_t start = 0;
    // Splits at each '|'. For "a|b" the first pass stores "a" and moves start to 2, the second
    // finds no bar, stores "b" and stops. Empty pieces are kept, so "a||b" gives three entries and
    // a closing bar gives an empty last one.
    for (;;) {
      size_t p = certs.find('|', start);
      base.LDAPCertificate.push_back(certs.substr(start, p == std::string::npos ? std::string::npos : p - start));
      if (p == std::string::npos) break;
      start = p + 1;
    }
  }
  base.LDAP_DATA.LDAP_DATA_FullName = config.GetString("LDAP_DATA_FullName");
  base.LDAP_DATA.LDAP_DATA_FirstName = config.GetString("LDAP_DATA_FirstName");
  base.LDAP_DATA.LDAP_DATA_LastName = config.GetString("LDAP_DATA_LastName");
  base.LDAP_DATA.LDAP_DATA_UserCountry = config.GetString("LDAP_DATA_UserCountry");
  base.LandingPage = config.GetString("landingpage");
  // Both the password and the encryption flag must already be filled in. Trimming serves only this
  // test; the text goes to Decode exactly as configured.
  if (!Trimmed(base.BindPasswordLDAP).empty() && base.IsUsingEncryptedPassword) {
    auto [plain, err] = helper::Decode(base.BindPasswordLDAP);
    if (!err) base.BindPasswordLDAP = plain;
  }
}

// Needs the v2 access control to have its database already. The order is file, group, user,
// password, and each failure returns at once, leaving the later steps undone.
toolkit::Error SeedAdministrator(const std::string& passwordFile) {
  std::vector<acl::v2::User> users;
  {
    // One row is enough to tell a store with users from an empty one. The inner block also ends
    // the cursor's scope before anything is saved.
    auto [cur, err] = acl::v2::Find(acl::v2::User{}, nullptr, toolkit::M{{"take", toolkit::Value(1)}});
    if (err) return err;
    if (auto ferr = cur->Fetch(&users, 0, true)) return ferr;
  }
  if (!users.empty()) return toolkit::Error();

  // The password file comes first: when it cannot be written the store stays without users, so no
  // administrator exists whose password nobody knows, and the next start tries again.
  std::string password = toolkit::RandomString(20);
  // O_TRUNC replaces a file left by an earlier attempt. The mode given here applies only when the
  // file is created, so the fchmod that follows puts an already existing file at 0600 before the
  // password goes in.
  int fd = ::open(passwordFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return toolkit::Error("Unable to write " + passwordFile + ": " + std::strerror(errno));
  ::fchmod(fd, 0600);
  std::string text = kAdministratorLogin + std::string(" ") + password + "\n";
  ssize_t n = ::write(fd, text.data(), text.size());
  // Saved at once because close may overwrite errno before the message is built.
  int written = errno;
  ::close(fd);
  // A partial write counts as a failure too, since it would leave a cut-off password. It sets no
  // errno, so the message reports it as a full disk; only a negative result uses the saved error.
  if (n != static_cast<ssize_t>(text.size())) {
    ::unlink(passwordFile.c_str());
    return toolkit::Error("Unable to write " + passwordFile + ": " + std::strerror(n < 0 ? written : ENOSPC));
  }

  // The group is stored before the user, whose Groups list refers to it by id.
  acl::v2::Group group;
  group.ID = kAdministratorGroup;
  group.Title = "Administrator";
  group.Enable = true;
  group.IsImportant = true;
  if (auto err = acl::v2::Save(group)) return err;

  acl::v2::User user;
  user.LoginID = kAdministratorLogin;
  user.FullName = "Portal Administrator";
  user.Enable = true;
  user.IsImportant = true;
  user.Groups = {kAdministratorGroup};
  user.LoginType = acl::v2::LoginTypeBasic;
  if (auto err = acl::v2::Save(user)) return err;
  // Runs after Save because the password is set by user.ID, which this function does not assign
  // itself.
  if (auto err = acl::v2::ChangePassword(user.ID, password)) return err;

  // The password itself stays out of the output and the log, which may be kept; the notice names the
  // file. The main log writes the notice when it starts (standard output and its file).
  std::string notice = "Created the portal administrator \"" + std::string(kAdministratorLogin) +
                       "\"; its first password is in " + passwordFile +
                       " (readable by the owner only; change it after the first login under \"Change password\")";
  // Reached only when the account and its password are both stored, so a notice is not left behind
  // for a failed attempt.
  portal_services::Portal().StartupNotices.push_back(notice);
  return toolkit::Error();
}

// The steps depend on each other in this order: secrets before the connection, the connection
// before the access control, the access control before the administrator, and a complete Base
// before the controllers.
std::pair<Registered, toolkit::Error> RegisterPortal() {
  Registered out;
  const std::string package = helper::kPortalPackagePath;
  std::string folder = helper::GetCurrentFolderPath(package);
  std::string name = helper::GetCurrentFolderName(package);
  helper::Println({"Registering", name, "@", folder});

  toolkit::M config = helper::ReadConfig(package);
  // Works on config itself, so it has to run before the connection, the throttle and the LDAP
  // settings are taken from it.
  helper::ApplySecretEnvironment(config);
  auto [conn, cerr] = helper::SetConnectionGivenConfig(config);
  if (cerr) {
    helper::Println({cerr.Text()});
    return {out, cerr};
  }
  // The setting is in seconds, and the cast drops a fraction: 1800.9 becomes 1800.
  int64_t lifetime = static_cast<int64_t>(config.GetFloat64("loginexpired"));
  acl::v1::SetExpiredDuration(toolkit::Duration{lifetime * toolkit::Duration::Second});
  if (auto err = acl::v1::SetDb(conn)) {
    helper::Println({err.Text()});
    return {out, err};
  }
  // The portal's login runs through v2.0, whose database is the same one; the business applications'
  // registrations set it again (with the same lifetime) when they run.
  acl::v2::SetExpiredDuration(toolkit::Duration{7200 * toolkit::Duration::Second});
  if (auto err = acl::v2::SetDb(conn)) {
    helper::Println({err.Text()});
    return {out, err};
  }
  acl::v2::SetLoginThrottle(LoginThrottleOf(config));

  BaseController& base = out.Base;
  base.Conn = conn;
  base.AppName = name;
  base.Ctx = orm::New(conn);
  FillSettings(base, config);
  std::string appPath = config.GetString("AppPath");
  // A configured AppPath replaces the folder for the views and static files below; the App's name
  // still comes from the package.
  if (!Trimmed(appPath).empty()) folder = appPath;

  std::string dataFolder = DataFolder(config.GetString("host"));
  if (auto err = SeedAdministrator(helper::JoinPath({dataFolder, kAdministratorPasswordFile}))) {
    helper::Println({"Unable to prepare the administrator account:", err.Text()});
    return {out, err};
  }

  auto app = std::make_shared<wefta::App>();
  app->Name = name;
  app->Enable = true;
  app->LayoutTemplate = "_layout.html";
  app->ViewsPath = helper::JoinPath({folder, "views"}) + "/";
  helper::Println({"Configure view location", app->ViewsPath});
  // Kept in its own variable because the service callbacks below capture it. They share the
  // instance that is registered with the App, and their shared pointers keep it alive.
  auto dashboard = std::make_shared<DashboardController>(base);
  for (auto c : std::vector<std::shared_ptr<wefta::Controller>>{
           std::make_shared<AuthController>(base), std::make_shared<AdmController>(base),
           std::make_shared<AccessController>(base), dashboard,
           std::make_shared<PublicController>(base), std::make_shared<ApiController>(base),
           std::make_shared<AccountController>(base)}) {
    // A failure leaves before RegisterApp, so an App with only some of its controllers is not
    // entered in the table.
    if (auto err = app->Register(c)) return {out, err};
  }
  app->Static("static", helper::JoinPath({folder, "assets"}));
  // The pages' shared scripts (the one form of days and times), under /main/pxq/: the webapp folder's
  // "pxq/assets", two levels above the application's own folder.
  app->Static("pxq", helper::JoinPath({folder, "..", "..", "pxq", "assets"}));
  wefta::RegisterApp(app);
  out.App = app;

  portal_services::PortalServices& services = portal_services::Portal();
  services.GetConfig = [] { return GetConfig(); };
  // The answer stays false unless Authenticate runs its first callback; that callback only records
  // the fact, and no second one is given.
  services.IsSessionActive = [dashboard](wefta::WebContext& k) {
    bool active = false;
    dashboard->Authenticate(k, [&] { active = true; }, nullptr);
    return active;
  };
  // CheckAdministrator's result tests true when the check refuses the request, hence the negation.
  services.IsAdministrator = [dashboard](wefta::WebContext& k) { return !dashboard->CheckAdministrator(k); };
  services.GetRest = [dashboard](wefta::WebContext& k) { return dashboard->GetRest(k); };
  services.ClearDuplicateInitiative = [dashboard](wefta::WebContext& k) {
    return dashboard->ClearDuplicateInitiative(k);
  };
  // Finds the catalogue name for a URL; the first matching entry wins, and a failed read gives an
  // empty name just as no match does. The lambda holds its own copy of Ctx because `base` refers
  // to a local variable of this function.
  services.LandingApplicationName = [ctx = base.Ctx](const std::string& url) -> std::string {
    std::vector<ApplicationModel> apps;
    auto [cur, err] = ctx->Find(ApplicationModel{});
    if (err || cur->Fetch(&apps, 0, true)) return std::string();
    size_t q = url.find('?');
    // The query is wrapped in '&' so that only whole parameters match. For "/x?app=a1&d=2" the
    // path is "/x" and the query "&app=a1&d=2&"; a link ending in "?app=a1" is found in it,
    // whereas "&app=a12&" would not match.
    std::string path = url.substr(0, q), query = q == std::string::npos ? std::string() : "&" + url.substr(q + 1) + "&";
    for (const auto& a : apps) {
      if (a.Type == "external") continue;
      std::string link = InternalLink(a);
      size_t lq = link.find('?');
      // Paths must be equal, not merely share a beginning. Without a '?' lq is npos, and substr
      // then yields the entire link.
      if (link.substr(0, lq) != path) continue;
      // A hosted application's link names it in its query ("?app=<id>").
      if (lq != std::string::npos && query.find("&" + link.substr(lq + 1) + "&") == std::string::npos) continue;
      // An entry without a name is shown by its id, so a match on such an entry is not mistaken
      // for no match.
      return a.Name.empty() ? a.ID : a.Name;
    }
    return std::string();
  };
  return {out, toolkit::Error()};
}

// The Registered value is dropped here; the App lives on through the framework's table and the
// controllers through the App and the callbacks.
void Register() {
  auto [registered, err] = RegisterPortal();
  if (err) {
    std::cerr << "The portal could not be registered: " << err.Text() << std::endl;
    std::exit(1);
  }
}

}  // namespace portal
