/*
 * Turns an extract file into rows and hands them to a callback. Each line is cut at the separators
 * and its number of pieces, compared with the header's, decides whether it is a whole row or part
 * of one. Parts gather in a record keyed by column until the row is complete. Rebuilt rows wait
 * until the file is read, so the callback may see rows in another order than the file has them.
 */
#include "apps/duv-ev/controllers/extract/extract_reader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

namespace duvev::controllers::extract {

namespace {

const std::string kExtractSeparator = "\"|\"";
// Col returns a reference, so a missing column needs an empty text that outlives the call.
const std::string kNoColumn;

// The pending text with a part added: the text, a blank, a line feed and the part.
void JoinPart(std::string* pending, const std::string& part) {
  pending->append(" \n");
  pending->append(part);
}

// Sized by the highest column present; a column absent below it stays empty.
ExtractRow RowOfRecord(const std::map<size_t, std::string>& record) {
  ExtractRow row;
  if (!record.empty()) row.Columns.resize(record.rbegin()->first + 1);
  for (const auto& [column, text] : record) row.Columns[column] = text;
  return row;
}

}  // namespace

const std::string& ExtractRow::Col(size_t i) const { return i < Columns.size() ? Columns[i] : kNoColumn; }

// The outer quotes of a line belong to no separator and stay: "a"|"b" gives the pieces "a and b".
std::vector<std::string> SplitExtractLine(const std::string& line) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    size_t at = line.find(kExtractSeparator, start);
    if (at == std::string::npos) {
      pieces.push_back(line.substr(start));
      return pieces;
    }
    pieces.push_back(line.substr(start, at - start));
    start = at + kExtractSeparator.size();
  }
}

toolkit::Error ReadExtractFile(const std::string& path, const std::function<void(size_t)>& onHeader,
                               const std::function<toolkit::Error(const ExtractRow&)>& onRow, bool* opened) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (opened) *opened = false;
    // A failed stream open may leave errno at 0, which would print as success, so ENOENT stands
    // in.
    return toolkit::Error("open " + path + ": " + std::strerror(errno ? errno : ENOENT));
  }
  if (opened) *opened = true;

  size_t totalColumn = 0;
  bool header = true;
  // The row being rebuilt from several lines.
  bool inProgress = false;
  std::map<size_t, std::string> record;
  size_t nextColumn = 0;
  size_t pendingColumn = 0;
  std::string pending;
  std::vector<ExtractRow> assembled;

  // Clears the pending text too, since the next row joins its own text to whatever is there.
  auto restart = [&] {
    inProgress = false;
    record.clear();
    nextColumn = 0;
    pendingColumn = 0;
    pending.clear();
  };

  std::string line;
  while (std::getline(in, line)) {
    // A carriage return counts only before a line feed; the last line may end without one.
    if (!in.eof() && !line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> pieces = SplitExtractLine(line);
    if (header) {
      header = false;
      totalColumn = pieces.size();
      if (onHeader) onHeader(totalColumn);
      continue;
    }
    const size_t n = pieces.size();
    if (n == 1) {
      JoinPart(&pending, pieces[0]);
    } else if (n == totalColumn) {
      ExtractRow row;
      row.Columns = std::move(pieces);
      if (toolkit::Error err = onRow(row)) return err;
    } else if (inProgress && nextColumn + n - 1 == totalColumn) {
      // With 5 columns, a first line of 3 pieces fills columns 0 and 1 and leaves 2 pending, next
      // column 3. Another 3 pieces give 3 + 3 - 1 = 5: the first closes column 2, the others fill
      // 3 and 4.
      JoinPart(&pending, pieces[0]);
      record[pendingColumn] = pending;
      for (size_t i = 1; i < n; ++i) record[nextColumn++] = pieces[i];
      assembled.push_back(RowOfRecord(record));
      restart();
    } else if (inProgress) {
      // With 6 columns the same two lines reach only 5, so the second closes column 2, fills 3 and
      // leaves 4 pending.
      JoinPart(&pending, pieces[0]);
      record[pendingColumn] = pending;
      for (size_t i = 1; i + 1 < n; ++i) record[nextColumn++] = pieces[i];
      pendingColumn = nextColumn++;
      pending = pieces[n - 1];
    } else {
      inProgress = true;
      record.clear();
      for (size_t i = 0; i + 1 < n; ++i) record[nextColumn++] = pieces[i];
      pendingColumn = nextColumn++;
      JoinPart(&pending, pieces[n - 1]);
    }
  }
  // Reaching the end of the file does not set bad(), only a real read error does. Rebuilt rows are
  // then not handed out, though whole rows already were.
  if (in.bad()) return toolkit::Error("read " + path + ": " + std::strerror(errno));
  for (const ExtractRow& row : assembled)
    if (toolkit::Error err = onRow(row)) return err;
  return toolkit::Error();
}

}  // namespace duvev::controllers::extract
