#include "toolkit/tag.h"

namespace toolkit {

namespace {
// Reads a double-quoted text starting at tag[i] == '"'; returns the index after the closing quote or npos.
size_t ReadQuoted(std::string_view tag, size_t i, std::string* out) {
  std::string v;
  ++i;
  while (i < tag.size() && tag[i] != '"') {
    if (tag[i] == '\\') {
      if (i + 1 >= tag.size()) return std::string_view::npos;
      char c = tag[i + 1];
      switch (c) {
        case 'n': v += '\n'; break;
        case 't': v += '\t'; break;
        case 'r': v += '\r'; break;
        case '\\': v += '\\'; break;
        case '"': v += '"'; break;
        case '\'': v += '\''; break;
        default: return std::string_view::npos;
      }
      i += 2;
      continue;
    }
    v += tag[i++];
  }
  if (i >= tag.size()) return std::string_view::npos;
  *out = std::move(v);
  return i + 1;
}
}  // namespace

bool TagLookup(std::string_view tag, std::string_view key, std::string* value) {
  size_t i = 0;
  while (true) {
    while (i < tag.size() && tag[i] == ' ') ++i;
    if (i >= tag.size()) return false;
    size_t start = i;
    while (i < tag.size() && tag[i] > ' ' && tag[i] != ':' && tag[i] != '"' && tag[i] != 0x7f) ++i;
    if (i == start || i + 1 >= tag.size() || tag[i] != ':' || tag[i + 1] != '"') return false;
    std::string_view name = tag.substr(start, i - start);
    ++i;
    std::string v;
    size_t next = ReadQuoted(tag, i, &v);
    if (next == std::string_view::npos) return false;
    if (name == key) {
      *value = std::move(v);
      return true;
    }
    i = next;
  }
}

std::string TagGet(std::string_view tag, std::string_view key) {
  std::string v;
  TagLookup(tag, key, &v);
  return v;
}

}  // namespace toolkit
