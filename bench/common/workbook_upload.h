// What the workbook-upload benchmarks share: the workbook opened at its first sheet, one reading of every
// cell's displayed text (the reader-alone baseline), the stored copy an upload cannot avoid, the answer's
// JSON round trip and the emptying of the upload folder between runs. Header-only; a failure prints its
// reason and aborts.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "common/store_seed.h"
#include "toolkit/json.h"
#include "toolkit/value.h"
#include "xlsx/reader.h"

namespace pxqbench {

// A workbook opened with the reader, its first sheet parsed.
struct OpenedWorkbook {
  xlsx::Reader reader;
  xlsx::SheetView sheet;
};
inline OpenedWorkbook OpenFirstSheet(const std::string& path) {
  OpenedWorkbook out;
  auto [reader, err] = xlsx::Reader::Open(path);
  if (err) Fail(err.Text());
  out.reader = std::move(reader);
  auto [sheet, serr] = out.reader.Sheet(0);
  if (serr) Fail(serr.Text());
  out.sheet = sheet;
  return out;
}

// The workbook opened and every cell's displayed text rendered; the count of bytes rendered.
inline size_t ReadDisplayedTexts(const std::string& path) {
  OpenedWorkbook book = OpenFirstSheet(path);
  size_t n = 0;
  for (int r = 0; r < book.sheet.RowCount(); ++r) {
    auto row = book.sheet.Row(r);
    for (int c = 0; c < row.Size(); ++c) n += row.Cell(c).Text().size();
  }
  return n;
}

// The stored copy of an upload: the bytes written 0640 under a temporary name in the folder, synced and
// renamed into place.
inline void StoreCopy(const std::string& folder, const std::string& bytes) {
  const std::string tmp = folder + "/.bench.part", dst = folder + "/bench.xlsx";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0640);
  if (fd < 0) Fail("open " + tmp);
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) Fail("write " + tmp);
  ::fsync(fd);
  ::close(fd);
  std::rename(tmp.c_str(), dst.c_str());
}

// The answer's JSON text written and parsed back, as the route writes it and the client reads it.
inline toolkit::Value JsonRoundTrip(const toolkit::Value& answer) {
  auto [parsed, err] = toolkit::ParseJson(toolkit::Jsonify(answer));
  if (err) Fail(err.Text());
  return parsed;
}

// Removes every entry of the folder (the uploads a route keeps).
inline void EmptyFolder(const std::string& folder) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) std::filesystem::remove(e.path(), ec);
}

}  // namespace pxqbench
