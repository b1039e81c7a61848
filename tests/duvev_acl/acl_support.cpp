/*
 * Backs the access-administration suites: suite setup copies the repository's views into the
 * fixture's views folder and enters the folder the application reads them from. The remaining
 * functions are static and work directly on two stores, acl_ for access control and app_ for
 * application data, through the same pair of local query functions. Tests use them to plant
 * documents before a request and to read what the request left behind, so the base suite setup
 * must have run first.
 */
#include "acl_support.h"

#include <filesystem>
#include <stdexcept>

#include "apps/duv-ev/helper/string_cipher.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"

namespace duvev_acl_test {

using toolkit::M;
using toolkit::Value;

namespace {

// An empty key skips the filter and reads the whole collection. A cursor that fails to open yields
// an empty vector, the same result as no match.
std::vector<M> Rows(const dalven::ConnectionPtr& conn, const std::string& table, const std::string& key,
                    const Value& value) {
  std::vector<M> rows;
  auto q = conn->NewQuery()->From(table);
  if (!key.empty()) q->Where({dalven::Eq(key, value)});
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

// The outcome of the delete is not reported, so callers can use it on documents that may not
// exist.
void Remove(const dalven::ConnectionPtr& conn, const std::string& table, const std::string& key, const Value& value) {
  auto q = conn->NewQuery()->From(table)->Where({dalven::Eq(key, value)})->Delete();
  q->Exec(M());
  q->Close();
}

}  // namespace

void AclTest::SetUpTestSuite() {
  // The base setup comes first because base_ is read below for the views folder.
  ServerTest::SetUpTestSuite();
  // The pages render the repository's own views.
  namespace fs = std::filesystem;
  fs::path from = fs::path(PXQ_ACL_SOURCE_DIR) / "webapp/apps/duv-ev/views";
  // The working folder entered below lies four levels above this path: for
  // /t/webapp/apps/duv-ev/views it is /t.
  fs::path to = base_->ViewsPath;
  std::error_code ec;
  fs::create_directories(to, ec);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) throw std::runtime_error("copying the views failed: " + ec.message());
  // The application reads its views relative to the working folder.
  fs::current_path(to.parent_path().parent_path().parent_path().parent_path(), ec);
  if (ec) throw std::runtime_error("cannot enter the working folder: " + ec.message());
}

// The encoded text joins both parts with "#", so application "x" and path "acl" give the key of
// "x#acl".
std::string AclTest::PageKey(const std::string& appID, const std::string& path) {
  auto [key, err] = duvev::helper::Encode(appID + "#" + path);
  if (err) throw std::runtime_error(err.Text());
  return key;
}

std::string AclTest::Json(const M& m) { return toolkit::Jsonify(Value(m)); }

std::vector<M> AclTest::AclRows(const std::string& table, const std::string& key, const Value& value) {
  return Rows(acl_, table, key, value);
}

std::vector<M> AclTest::AppRows(const std::string& table, const std::string& key, const Value& value) {
  return Rows(app_, table, key, value);
}

void AclTest::RemoveAcl(const std::string& table, const std::string& key, const Value& value) {
  Remove(acl_, table, key, value);
}

void AclTest::RemoveApp(const std::string& table, const std::string& key, const Value& value) {
  Remove(app_, table, key, value);
}

void AclTest::InsertApp(const std::string& table, const M& doc) {
  auto q = app_->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

void AclTest::AddAccessItems(const std::string& application, const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    // Deleting first lets a suite store the same id again; the id also serves as the title.
    RemoveAcl("acl_access", "_id", Value(id));
    auto q = acl_->NewQuery()->From("acl_access")->Insert();
    auto err = q->Exec(M{{"data", Value(M{{"_id", id}, {"id", id}, {"title", id}, {"category", 2}, {"enable", true},
                                          {"application", Value(toolkit::List{Value(application)})}})}});
    q->Close();
    if (err) throw std::runtime_error(err.Text());
  }
}

void AclTest::AddAccount(const std::string& login, const std::vector<std::string>& groups) {
  RemoveAcl("acl_users", "_id", Value("u-" + login));
  ServerTest::AddAccount(login, groups);
}

// Starts with all seven keys false, so a stored scope names each flag: Flags({"read"}) differs
// from Flags() in read alone.
M AclTest::Flags(std::initializer_list<const char*> on) {
  M m{{"create", false}, {"read", false}, {"update", false}, {"delete", false},
      {"owned", false},  {"curtain", false}, {"upload", false}};
  for (const char* f : on) m.Set(f, true);
  return m;
}

// Only the global scope can carry rights here; an empty map for it becomes seven false flags.
M AclTest::RightRow(const std::string& id, const std::string& role, const std::string& access,
                    const std::string& title, const M& global, bool landing) {
  return M{{"_id", id},
           {"roleid", role},
           {"accessid", access},
           {"title", title},
           {"url", "/x"},
           {"parentid", ""},
           {"allowstatus", true},
           {"islandingpage", landing},
           {"global", Value(global.Len() ? global : Flags())},
           {"region", Value(Flags())},
           {"country", Value(Flags())},
           {"segment", Value(Flags())},
           {"productassignment", Value(Flags())}};
}

}  // namespace duvev_acl_test
