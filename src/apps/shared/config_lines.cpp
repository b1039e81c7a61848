#include "apps/shared/config_lines.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace appshared {

toolkit::Error ForEachConfigLine(std::FILE* file, const std::function<void(const std::string&)>& onLine) {
  std::string piece;
  piece.reserve(kConfigLinePiece);
  bool pendingCR = false;  // a "\r" that ends the line when a "\n" follows
  auto addContent = [&](char c) {
    if (piece.size() == kConfigLinePiece) {
      onLine(piece);
      piece.clear();
    }
    piece += c;
  };
  char buf[kConfigLinePiece];
  for (;;) {
    size_t n = std::fread(buf, 1, sizeof buf, file);
    for (size_t i = 0; i < n; ++i) {
      char c = buf[i];
      if (c == '\n') {
        pendingCR = false;
        onLine(piece);
        piece.clear();
        continue;
      }
      if (pendingCR) {
        pendingCR = false;
        addContent('\r');
      }
      if (c == '\r') {
        pendingCR = true;
        continue;
      }
      addContent(c);
    }
    if (n < sizeof buf) break;
  }
  toolkit::Error err;
  if (std::ferror(file)) err = toolkit::Error(std::string("read: ") + std::strerror(errno));
  if (pendingCR) addContent('\r');
  if (!piece.empty()) onLine(piece);
  return err;
}

std::string SecretEnvironmentName(std::string_view key, std::string_view prefix) {
  std::string name(prefix);
  for (char c : key) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::string ConfigSecret(const toolkit::M& config, const std::string& key, std::string_view prefix) {
  if (const char* env = std::getenv(SecretEnvironmentName(key, prefix).c_str())) return env;
  return config.GetString(key);
}

std::optional<bool> ParseConfigBool(const std::string& text) {
  for (const char* yes : {"1", "t", "T", "TRUE", "true", "True"})
    if (text == yes) return true;
  for (const char* no : {"0", "f", "F", "FALSE", "false", "False"})
    if (text == no) return false;
  return std::nullopt;
}

std::vector<std::string> SplitConfigList(const std::string& value) {
  std::vector<std::string> parts;
  if (value.empty()) return parts;
  size_t start = 0;
  for (;;) {
    const size_t bar = value.find('|', start);
    parts.push_back(value.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return parts;
}

}  // namespace appshared
