#include "apps/main/helper/config.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "toolkit/format.h"
#include "toolkit/log_engine.h"

namespace portal::helper {

namespace {

// Splits at every "/", keeping empty parts.
std::vector<std::string> SplitSlash(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find('/', start);
    if (p == std::string::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, p - start));
    start = p + 1;
  }
}

std::string AppFolderOf(const std::string& packagePath) {
  size_t p = packagePath.find("/apps/");
  if (p == std::string::npos) return std::string();
  std::string rest = packagePath.substr(p + 6);
  return rest.substr(0, rest.find('/'));
}

std::string Dir(const std::string& path) {
  size_t p = path.find_last_of('/');
  if (p == std::string::npos) return ".";
  if (p == 0) return "/";
  return path.substr(0, p);
}

}  // namespace

std::string WorkingDirectory() {
  std::error_code ec;
  auto p = std::filesystem::current_path(ec);
  return ec ? std::string() : p.string();
}

std::string JoinPath(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!joined.empty()) joined += "/";
    joined += p;
  }
  if (joined.empty()) return std::string();
  return toolkit::CleanPath(joined);
}

std::string GetAppBasePath(const std::string& packagePath) {
  return JoinPath({WorkingDirectory(), "apps", AppFolderOf(packagePath)});
}

std::string GetCurrentFolderName(const std::string& packagePath) {
  auto parts = SplitSlash(GetAppBasePath(packagePath));
  return parts.empty() ? std::string() : parts.back();
}

std::string GetCurrentFolderPath(const std::string& packagePath) {
  std::string first = packagePath.substr(0, packagePath.find('/'));
  std::string wd = WorkingDirectory();
  size_t p = first.empty() ? std::string::npos : wd.find(first);
  std::string base = p == std::string::npos ? wd : wd.substr(0, p);
  return JoinPath({base, packagePath});
}

std::string GetConfigPath(const std::string& packagePath) {
  return JoinPath({GetAppBasePath(packagePath), "conf", "app.conf"});
}

toolkit::M ReadConfigGivenPath(const std::string& path) {
  toolkit::M m;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cout << "open " << path << ": " << std::strerror(errno) << std::endl;
    return m;
  }
  // Lines are taken in pieces of at most 4,096 bytes; a piece ends at a line feed.
  constexpr size_t kBuffer = 4096;
  std::string line;
  auto take = [&](std::string l) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    size_t eq = l.find('=');
    if (eq == std::string::npos) return;
    m.Set(l.substr(0, eq), toolkit::Value(l.substr(eq + 1)));
  };
  char c;
  bool any = false;
  while (in.get(c)) {
    any = true;
    if (c == '\n') {
      take(std::move(line));
      line.clear();
      any = false;
      continue;
    }
    line.push_back(c);
    if (line.size() == kBuffer) {
      // A carriage return right before the line feed still belongs to this line's end.
      if (in.peek() == '\n') {
        in.get(c);
        take(std::move(line));
      } else {
        take(std::move(line));
      }
      line.clear();
      any = false;
    }
  }
  if (any && !line.empty()) take(std::move(line));
  if (!m.Has("dbtimeout")) m.Set("dbtimeout", toolkit::Value(10));
  return m;
}

toolkit::M ReadConfig(const std::string& packagePath) {
  std::string path = GetConfigPath(packagePath);
  toolkit::M m = ReadConfigGivenPath(path);
  std::string folder = Dir(path);
  for (const auto& key : m.KeyList()) {
    toolkit::Value v = m.Get(key);
    if (!v.IsString()) continue;
    const std::string& s = v.Str();
    if (s.size() > 1 && s.compare(0, 2, "./") == 0) m.Set(key, toolkit::Value(JoinPath({folder, s.substr(2)})));
  }
  return m;
}

std::pair<toolkit::M, toolkit::Error> GetAllAppsConfig() {
  namespace fs = std::filesystem;
  toolkit::M out;
  std::string root = JoinPath({WorkingDirectory(), "apps"});
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return {out, toolkit::Error()};
  std::vector<std::string> files;
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string p = it->path().string();
    if (it->path().filename() == "app.conf") files.push_back(p);
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::string rel = f.substr(root.size() + 1);
    std::string app = rel.substr(0, rel.find('/'));
    if (app == "main" || app == rel) continue;
    out.Set(app, toolkit::Value(ReadConfigGivenPath(f)));
  }
  return {out, toolkit::Error()};
}

std::pair<bool, bool> ParseBool(const std::string& text) {
  static const char* const kTrue[] = {"1", "t", "T", "TRUE", "true", "True"};
  static const char* const kFalse[] = {"0", "f", "F", "FALSE", "false", "False"};
  for (const char* t : kTrue)
    if (text == t) return {true, true};
  for (const char* f : kFalse)
    if (text == f) return {false, true};
  return {false, false};
}

const std::vector<std::pair<std::string, std::string>>& SecretSettings() {
  static const std::vector<std::pair<std::string, std::string>> list = {
      {"password", "PXQ_MAIN_PASSWORD"},
      {"BindPasswordLDAP", "PXQ_MAIN_BINDPASSWORDLDAP"},
      {"AccessKey16Char", "PXQ_MAIN_ACCESSKEY16CHAR"},
  };
  return list;
}

void ApplySecretEnvironment(toolkit::M& config) {
  for (const auto& [key, variable] : SecretSettings()) {
    const char* v = std::getenv(variable.c_str());
    if (v && *v) config.Set(key, toolkit::Value(std::string(v)));
  }
}

void Println(const std::vector<toolkit::Value>& values) {
  std::string line = "           >";
  for (const auto& v : values) line += " " + toolkit::FormatValue(v);
  std::cout << line << std::endl;
}

bool IsTimeAfter(const toolkit::Time& start, const toolkit::Time& finish) {
  return start.UnixNano() > finish.UnixNano();
}

}  // namespace portal::helper
