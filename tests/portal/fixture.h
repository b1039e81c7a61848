// The portal under test: one registration per test binary over the embedded store in a temporary
// folder (the working directory is a temporary "webapp" folder with apps/main/conf/app.conf; views and
// assets come from the source tree), a loopback server with the portal and the root route, a small
// cookie-keeping HTTP client, fake user-check services and store helpers.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "apps/main/controllers/base_controller.h"
#include "apps/main/models/models.h"
#include "dalven/connection.h"
#include "toolkit/m.h"
#include "toolkit/value.h"
#include "wefta/server.h"

namespace portaltest {

inline constexpr const char* kAccessKey = "0123456789abcdef";

struct Portal {
  std::string root;       // the temporary folder
  std::string workdir;    // root/webapp
  std::string dataDir;    // root/data (the embedded store)
  std::string adminPassword;
  std::string registrationOutput;  // what the registration printed on standard output
  portal::BaseController base;
  std::unique_ptr<wefta::Server> server;
  int port = 0;
};
Portal& P();
std::string SourceDir();

// An answer as the client saw it.
struct Response {
  int status = 0;
  std::string body;
  std::string location;
  std::vector<std::string> setCookies;
  toolkit::M json = toolkit::M::Nil();  // the body as JSON when it is an object
};

// A browser: keeps the session cookie between requests; never follows redirects.
class Browser {
 public:
  Response Get(const std::string& path);
  Response Post(const std::string& path, const std::string& body, const std::string& contentType = "application/json");
  // Logs in through /main/auth/dologin.
  Response Login(const std::string& user, const std::string& password, int key = 0);
  std::string SessionToken() const;
  std::map<std::string, std::string> cookies;
  // The loopback address the browser connects from (empty: the system's choice, 127.0.0.1).
  std::string source;
  // Further request header lines ("Name: value") sent with every request.
  std::vector<std::string> extraHeaders;

 private:
  Response Send(const std::string& method, const std::string& path, const std::string& body,
                const std::string& contentType);
};

// A user-check service on loopback whose answer can be changed.
class FakeUserCheck {
 public:
  FakeUserCheck();
  ~FakeUserCheck();
  std::string Host() const;  // "http://127.0.0.1:<port>"
  std::atomic<int> status{200};
  std::string body = "{\"IsValid\":true}";
  std::atomic<int> calls{0};

 private:
  std::unique_ptr<wefta::Server> server_;
};

// The portal's connection.
dalven::ConnectionPtr Conn();
// Every stored document of the collection as M, in stored order.
std::vector<toolkit::M> Docs(const std::string& table, const dalven::Filters& where = {});
void Clear(const std::string& table);
// Stores a user (through the access control, with the password set) and returns its id.
std::string AddUser(const std::string& login, const std::string& password, const std::vector<std::string>& groups,
                    const std::string& country = "", const std::string& fullName = "");
// Stores a group with its applications.
void AddGroup(const std::string& id, const std::string& title, const std::vector<std::string>& apps);
void AddApplication(const portal::ApplicationModel& app);
portal::ApplicationModel App(const std::string& id, const std::string& type, const std::string& landing,
                             const std::string& host = "", const std::string& logout = "");

// A value of the framework session of the token.
toolkit::Value SessionValue(const std::string& token, const std::string& key);

// A browser signed in as the seeded administrator.
Browser AdminBrowser();
// Posts the value as a JSON body.
Response PostJson(Browser& b, const std::string& path, const toolkit::Value& body);

// An application folder apps/<name> of the server with a conf/app.conf whose database, in the
// embedded store of the portal, is `database`; RemoveApplicationFolder takes it away again.
void AddApplicationFolder(const std::string& name, const std::string& database);
void RemoveApplicationFolder(const std::string& name);
// The page the fixture's server answers at /test/driver (for the headless browser's driver pages).
void SetDriverPage(const std::string& html);

// A connection to another database of the embedded store.
dalven::ConnectionPtr DatabaseConn(const std::string& database);

}  // namespace portaltest
