// The settings file of the extracts, read at every call.
#include <filesystem>
#include <system_error>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/base/standard_log.h"
#include "apps/duv-ev/helper/config.h"

namespace duvev::controllers {

namespace {

// An array, not a pointer, so that sizeof gives its length with the closing zero;
// ReadExtractSettings subtracts 1 to cut the prefix.
constexpr const char kAppMapPrefix[] = "AppMap:";

// The ";"-separated entries of a list setting, empty ones left out.
std::vector<std::string> ListSetting(const std::string& text) {
  // "a;;b;" gives "a" and "b". Blanks around an entry are kept as part of it.
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(';', start);
    std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!piece.empty()) out.push_back(piece);
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

}  // namespace

// A path set in ExtractConfPath wins. Otherwise the file is sought below the current working
// directory, so the result depends on where the process was started. The error_code form does not
// throw; on failure the path is simply relative.
std::string BaseController::ExtractConfigPath() const {
  if (!ExtractConfPath.empty()) return ExtractConfPath;
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  return (cwd / "apps" / "duv-ev" / "conf" / "extract.conf").string();
}

// Never reports a failure to the caller: an unreadable file is logged and gives default settings.
// Unknown keys are ignored.
ExtractSettings BaseController::ReadExtractSettings() const {
  const std::string path = ExtractConfigPath();
  auto [config, err] = helper::ReadConfigFile(path);
  ExtractSettings s;
  if (err) {
    StandardLog("extract settings " + path + " cannot be read (" + err.Text() + "): no business unit is mapped");
    return s;
  }
  for (const toolkit::MapEntry& entry : config.Entries()) {
    const std::string& key = entry.key;
    // A value that is not a string reads as empty text, and still sets its key.
    const std::string value = entry.value.IsString() ? entry.value.Str() : std::string();
    // Searching back from position 0 matches only at the start of the key, so "AppMap:X" maps "X".
    if (key.rfind(kAppMapPrefix, 0) == 0) {
      s.AppMap[key.substr(sizeof(kAppMapPrefix) - 1)] = value;
    } else if (key == "ProjectLevelApps") {
      s.ProjectLevelApps = ListSetting(value);
    } else if (key == "CbLedPortals") {
      s.CbLedPortals = ListSetting(value);
    } else if (key == "YesFilterApp") {
      s.YesFilterApp = value;
    } else if (key == "ApprovalFilterApp") {
      s.ApprovalFilterApp = value;
    } else if (key == "CompliancePortal") {
      s.CompliancePortal = value;
    } else if (key == "SingleAppLoaderApp") {
      s.SingleAppID = value;
    } else if (key == "SingleAppLoaderPath") {
      s.SingleAppPath = value;
    } else if (key == "SingleAppLoaderSleepTime") {
      s.SingleAppSleepTime = value;
    }
  }
  return s;
}

}  // namespace duvev::controllers
