// Page keys and per-application collection names of BaseController.
#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/base/session_values.h"
#include "apps/duv-ev/helper/string_cipher.h"

namespace duvev::controllers {

namespace {

// The separator inside a page key: KeyChainLocker, "#" while it is not set.
char Locker(const BaseController& b) { return b.KeyChainLocker.empty() ? '#' : b.KeyChainLocker.front(); }

}  // namespace

// Seals "appname, separator, path" and appends it to ModulesURL; Open takes it apart again, so
// appname must not hold the separator. When sealing fails, the link is ModulesURL with an empty
// key.
std::string BaseController::EncodeURL(const std::string& appname, const std::string& path) const {
  return AvoidPanic([&]() -> std::string {
    auto [key, err] = helper::Encode(appname + std::string(1, Locker(*this)) + path);
    return ModulesURL + (err ? std::string() : key);
  });
}

// Gives the application id and the path, or two empty texts when the key does not decode or holds
// no separator. "5a1b#segment" gives "5a1b" and "segment"; a third piece would be dropped.
std::pair<std::string, std::string> BaseController::Open(const std::string& key) const {
  return AvoidPanic([&]() -> std::pair<std::string, std::string> {
    auto [plain, err] = helper::Decode(key);
    if (err) return {};
    auto pieces = detail::Split(plain, Locker(*this));
    if (pieces.size() < 2) return {};
    return {pieces[0], pieces[1]};
  });
}

// A key that does not open still gives a name here, built with an empty id. Writers call
// AppTableNameForWrite, which gives an error instead.
std::string BaseController::AppTableName(const std::string& key, const std::string& tableName) const {
  return AppTableNameNoKey(Open(key).first, tableName);
}

std::string BaseController::SCTableName(int64_t year, const std::string& key, const std::string& tableName) const {
  return SCTableNameNoKey(year, Open(key).first, tableName);
}

std::pair<std::string, toolkit::Error> BaseController::AppTableNameForWrite(const std::string& key,
                                                                            const std::string& tableName) const {
  std::string id = Open(key).first;
  // An empty id would name a collection that belongs to no application, so the write is stopped
  // before a name exists.
  if (id.empty()) return {std::string(), toolkit::Error("Invalid page key")};
  return {AppTableNameNoKey(id, tableName), toolkit::Error()};
}

std::pair<std::string, toolkit::Error> BaseController::SCTableNameForWrite(int64_t year, const std::string& key,
                                                                           const std::string& tableName) const {
  std::string id = Open(key).first;
  if (id.empty()) return {std::string(), toolkit::Error("Invalid page key")};
  return {SCTableNameNoKey(year, id, tableName), toolkit::Error()};
}

}  // namespace duvev::controllers
