/*
 * Fills a settings map from a text file, one stored entry per line or piece of a line; a failed
 * open costs a log line, not an exception.
 */
#include "webapp/kafka_config.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace webapp {

namespace {
void StoreLine(toolkit::M& m, const std::string& line) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) {
    m.Set(line, toolkit::Value(line));
  } else {
    m.Set(line.substr(0, eq), toolkit::Value(line.substr(eq + 1)));
  }
}
}  // namespace

toolkit::M ReadConfigKafka(const std::string& path, toolkit::LogEngine& log) {
  toolkit::M m;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    log.Error("open " + path + ": " + std::strerror(errno));
    return m;
  }
  constexpr size_t kPiece = 4096;
  std::string line;
  while (std::getline(in, line)) {
    // getline reaches end of file only on a last line without "\n", so a "\r" ending such a line
    // stays in the value.
    bool ended = !in.eof();
    if (ended && !line.empty() && line.back() == '\r') line.pop_back();
    if (!ended && line.empty()) break;
    if (line.size() <= kPiece) {
      StoreLine(m, line);
      continue;
    }
    // A line of 10,000 bytes gives pieces of 4,096, 4,096 and 1,808 bytes.
    for (size_t i = 0; i < line.size(); i += kPiece) StoreLine(m, line.substr(i, kPiece));
  }
  return m;
}

}  // namespace webapp
