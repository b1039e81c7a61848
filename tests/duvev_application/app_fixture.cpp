/*
 * Starts one HTTP server for the test program and sends the tests' requests to it, while the store
 * helpers read and write the databases directly, past the routes. SetUpTestSuite has to run before
 * a request is sent, because it sets the port that Call and PostForm use. The controller's static
 * hooks are reset around each test so that a clock or fault set by one does not reach the next.
 */
#include "app_fixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "wefta/container.h"
#include "wefta/http_client.h"
#include "wefta/server.h"

namespace duvev_application_test {

using toolkit::M;
using toolkit::Value;

namespace {

// Shared by the suites derived from AppTest: the first one creates it and the later ones find it
// set.
std::unique_ptr<wefta::Server> gServer;
int gPort = 0;

// Registered once the server runs. GoogleTest takes ownership of the object, hence the bare new,
// and calls TearDown after the last test, so the server stops before static objects are destroyed
// at exit.
class StopServer : public ::testing::Environment {
 public:
  void TearDown() override { gServer.reset(); }
};

}  // namespace

void AppTest::SetUpTestSuite() {
  // Comes first so that the shared registration is in place when wefta::Apps() is handed to the
  // container below.
  ServerTest::SetUpTestSuite();
  if (gServer) return;
  gServer = std::make_unique<wefta::Server>();
  gServer->Limits.threads = 2;
  // Port 0 lets the system choose a free port, so the number is known after Start and not before.
  wefta::PrepareContainer({"127.0.0.1:0"}, *gServer, {}, wefta::Apps());
  if (auto err = gServer->Start()) throw std::runtime_error(err.Text());
  gPort = gServer->Port();
  ::testing::AddGlobalTestEnvironment(new StopServer());
}

void AppTest::SetUp() { duvev::controllers::ApplicationController::SetWriteFault(nullptr); }

void AppTest::TearDown() {
  duvev::controllers::ApplicationController::SetWriteFault(nullptr);
  duvev::controllers::ApplicationController::SetClock(nullptr);
  duvev::controllers::ApplicationController::SetUploadLimit(0);
}

AppTest::Browser AppTest::SignIn(const std::string& loginID) {
  Browser b;
  Answer a = Call(b, "GET", "/duv-ev/probe/login?user=" + loginID, "");
  // A failed sign-in is recorded but does not stop the test; the message names the account and
  // shows the answer.
  EXPECT_EQ(a.json.AsM().GetString("Error"), "") << loginID << " " << a.body;
  return b;
}

Answer AppTest::Call(Browser& b, const std::string& method, const std::string& target, const std::string& body,
                     const std::string& contentType) {
  return duvev_controllers_test::Exchange(b, gPort, method, target, body, contentType);
}

Answer AppTest::PostForm(Browser& b, const std::string& target, const std::map<std::string, std::string>& values,
                         const std::vector<Upload>& files) {
  duvev_controllers_test::Form form;
  form.values.assign(values.begin(), values.end());
  form.files = files;
  return duvev_controllers_test::PostMultipart(b, gPort, target, form);
}

std::vector<M> AppTest::Rows(const dalven::ConnectionPtr& conn, const std::string& table) {
  std::vector<M> rows;
  auto q = conn->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  if (err) throw std::runtime_error(err.Text());
  if (auto ferr = cur->Fetch(&rows, 0, true)) throw std::runtime_error(ferr.Text());
  q->Close();
  return rows;
}

void AppTest::Insert(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

void AppTest::Clear(const dalven::ConnectionPtr& conn, const std::string& table) {
  auto q = conn->NewQuery()->From(table)->Delete();
  auto err = q->Exec(M());
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

bool AppTest::Exists(const std::string& path) {
  // True for a folder as well as a file, and false whenever stat fails.
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

void AppTest::WriteFile(const std::string& path, const std::string& content) {
  // Missing parent folders are made first, because opening the stream would not create them. An
  // existing file is overwritten.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out << content;
}

std::vector<std::string> AppTest::FilesIn(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // With an error code the iterator does not throw for a missing folder but starts at its end, so
  // the result is empty. The names are sorted because directory order is unspecified.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.is_regular_file()) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The length is passed explicitly because the content holds zero bytes: without it the string
// would end after the first 8.
std::string AppTest::Png() {
  // The signature and an IHDR chunk of a 1×1 picture (its checksum left zero): 33 bytes.
  return std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\0\0\0\0", 33);
}

}  // namespace duvev_application_test
