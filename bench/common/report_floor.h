// What the report benchmarks' floors share: reading fields back from documents found through the client
// API, a workbook with the reports' two Calibri styles, saving the floor's workbook with its parts
// counted, one export through its route with the written file's size kept, and the printing of times.
// Header-only; each benchmark program keeps its own server and prints its own ratios.
#pragma once

#include <benchmark/benchmark.h>
#include <bson/bson.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/store_seed.h"
#include "mongo/session.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "xlsx/workbook.h"

namespace pxqbench::reports {

inline mongo::Document Doc(const toolkit::M& m) { return Encoded(toolkit::Value(m)); }

inline double Since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

inline std::string Text(const mongo::Document& d, const char* key) { return d.GetString(key).value_or(std::string()); }

inline toolkit::Time DateOf(const mongo::Document& d, const char* key) {
  bson_iter_t it;
  if (bson_iter_init_find(&it, d.Bson(), key) && BSON_ITER_HOLDS_DATE_TIME(&it))
    return toolkit::Time::UnixMilli(bson_iter_date_time(&it));
  return toolkit::Time();
}

// The texts of an array field.
inline std::vector<std::string> Strings(const mongo::Document& d, const char* key) {
  std::vector<std::string> out;
  bson_iter_t it, child;
  if (bson_iter_init_find(&it, d.Bson(), key) && BSON_ITER_HOLDS_ARRAY(&it) && bson_iter_recurse(&it, &child))
    while (bson_iter_next(&child))
      if (BSON_ITER_HOLDS_UTF8(&child)) out.emplace_back(bson_iter_utf8(&child, nullptr));
  return out;
}

// A mean of `runs` in milliseconds, as text.
inline std::string Ms(double seconds, int64_t runs) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f ms", seconds / double(runs > 0 ? runs : 1) * 1e3);
  return buf;
}

// The floor's parts, summed over every iteration of a floor benchmark, in seconds, and the size of its
// file.
struct Parts {
  double find = 0, count = 0, write = 0, save = 0;
  int64_t runs = 0;
  size_t bytes = 0;
};

// A workbook with its sheet and the two Calibri styles.
struct Book {
  xlsx::Workbook book;
  xlsx::Sheet* sheet = nullptr;
  xlsx::StyleId bold = 0, plain = 0;
  Book() {
    book.SetDefaultFont("Calibri", 11);
    sheet = book.AddSheet("Sheet1").first;
    xlsx::Style b;
    b.font.name = "Calibri";
    b.font.size = 11;
    b.font.bold = true;
    xlsx::Style p = b;
    p.font.bold = false;
    bold = book.AddStyle(b);
    plain = book.AddStyle(p);
  }
};

// Saves the floor's workbook into the folder, counting the save and the file's size into its parts.
inline void SaveFloor(benchmark::State& state, Book& b, Parts* parts, const std::string& folder) {
  const std::string path = folder + "/bench-floor.xlsx";
  auto t = std::chrono::steady_clock::now();
  auto err = b.book.Save(path);
  parts->save += Since(t);
  std::error_code ec;
  parts->bytes = std::filesystem::file_size(path, ec);
  std::filesystem::remove(path, ec);
  if (err || !b.sheet) state.SkipWithError("the floor's save failed");
  ++parts->runs;
}

// Each iteration asks the route for its workbook (`post()` gives the answer, whose Data names the file
// in the folder), keeps the saved file's size and removes the file.
template <class Post>
void ExportThroughRoute(benchmark::State& state, Post post, const std::string& folder, size_t* bytes) {
  for (auto _ : state) {
    auto a = post();
    const std::string name = a.json.IsMap() ? a.json.AsM().GetString("Data") : std::string();
    if (!a.json.IsMap() || a.json.AsM().Get("IsError").Bool() || name.empty()) {
      state.SkipWithError(("the export failed: " + a.body.substr(0, 200)).c_str());
      continue;
    }
    const std::string path = folder + "/" + name;
    std::error_code ec;
    *bytes = std::filesystem::file_size(path, ec);
    std::filesystem::remove(path, ec);
  }
}

}  // namespace pxqbench::reports
