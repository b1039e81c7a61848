// Helpers of the data context's operations and of the variants' "where" settings. Private to the orm
// library: included by its .cpp files only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "errorlib/errorlib.h"
#include "toolkit/compare.h"
#include "toolkit/convert.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace orm::detail {

inline toolkit::Error ContextError(const std::string& operation, const std::string& message) {
  return errorlib::Error("quenmar.orm", "DataContext", operation, message);
}

inline toolkit::Error NoModel(const std::string& operation) { return ContextError(operation, "Model is nil"); }

inline toolkit::Error NoConnection(const std::string& operation) {
  return ContextError(operation, "Connection is not initialized");
}

// A filter reference held in a setting; false when the value is not one.
inline bool ReadFilter(const toolkit::Value& v, dalven::FilterPtr* out) {
  if (!v.IsPointer() || !v.As<dalven::Filter>()) return false;
  return v.Get(out) && *out != nullptr;
}

// A list of filter references; false when the value is not one.
inline bool ReadFilters(const toolkit::Value& v, dalven::Filters* out) {
  if (!v.IsList()) return false;
  if (!v.Get(out)) return false;
  for (const auto& f : *out)
    if (!f) return false;
  return true;
}

inline bool ReadTexts(const toolkit::Value& v, std::vector<std::string>* out) {
  if (!v.IsList()) return false;
  for (const auto& item : v.Items())
    if (!item.IsString()) return false;
  return v.Get(out);
}

inline std::vector<std::string> SplitComma(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = text.find(',', start);
    if (p == std::string::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, p - start));
    start = p + 1;
  }
}

// Closes the query when the operation returns.
struct QueryCloser {
  dalven::QueryPtr q;
  ~QueryCloser() {
    if (q) q->Close();
  }
};

struct CursorCloser {
  dalven::CursorPtr c;
  ~CursorCloser() {
    if (c) c->Close();
  }
};

}  // namespace orm::detail
