/*
 * Builds the time stamps, dates and sheet names used in Excel reports, and saves finished
 * workbooks to a folder. The stamp functions feed the file name, which a caller can pass to one of
 * two saves: one creates a new report file and returns its name, the other writes to exactly the
 * path given. Text is measured in UTF-8 characters, not bytes. The functions share no state.
 */
#include "apps/duv-ev/controllers/report_names.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "wefta/report_file.h"

namespace duvev::controllers {

namespace {

std::string Two(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

std::string Four(int v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d", v);
  return buf;
}

// The text cut to at most `max` characters, at a character boundary.
std::string CutCharacters(const std::string& s, size_t max) {
  size_t count = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character, so only lead bytes are counted and the cut
    // falls before one. "aéb" cut to 2 stops at byte 3 and keeps "aé" whole.
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (count == max) return s.substr(0, i);
    ++count;
  }
  return s;
}

}  // namespace

// Zero padding from year down to second makes stamps with four-digit years sort by time as text: 5
// March 2024, 07:08:09 gives "20240305070809".
std::string ReportTimeStamp(const toolkit::Time& t) {
  toolkit::CivilTime c = t.Civil();
  return Four(c.year) + Two(c.month) + Two(c.day) + Two(c.hour) + Two(c.minute) + Two(c.second);
}

std::string ReportTimeStamp() { return ReportTimeStamp(toolkit::Time::Now().Local()); }

std::string StampedReportName(const std::string& title, const toolkit::Time& t) {
  return title + " " + ReportTimeStamp(t) + ".xlsx";
}

std::string ReportDate(const toolkit::Time& t, const std::string& order, char separator) {
  toolkit::CivilTime c = t.Civil();
  std::string out;
  for (char part : order) {
    if (!out.empty()) out += separator;
    if (part == 'D') out += Two(c.day);
    else if (part == 'M') out += Two(c.month);
    else if (part == 'Y') out += Four(c.year);
  }
  return out;
}

std::pair<std::string, toolkit::Error> SaveReportExclusive(const xlsx::Workbook& book, const std::string& folder,
                                                           const std::string& name) {
  auto [file, err] = wefta::CreateReportFile(folder, name);
  if (err) return {std::string(), err};
  if (auto serr = book.Save(file.Path)) {
    // The file exists before the workbook is written, so a failed save has to remove it.
    std::remove(file.Path.c_str());
    return {std::string(), serr};
  }
  ::chmod(file.Path.c_str(), 0640);
  return {file.Name, toolkit::Error()};
}

toolkit::Error SaveReportReplacing(const xlsx::Workbook& book, const std::string& folder, const std::string& name) {
  if (folder.empty()) return toolkit::Error("No download folder");
  std::string path = folder + "/" + name;
  if (auto err = book.Save(path)) return err;
  ::chmod(path.c_str(), 0640);
  return toolkit::Error();
}

std::string UniqueSheetName(xlsx::Workbook& book, const std::string& wanted) {
  std::string base;
  for (char ch : wanted) {
    switch (ch) {
      case '[': case ']': case ':': case '*': case '?': case '/': case '\\': base += '_'; break;
      default: base += ch;
    }
  }
  // The cut to Excel's 31 characters comes before the apostrophe checks because it can leave an
  // apostrophe at the end, where a sheet name may not have one.
  base = CutCharacters(base, 31);
  if (!base.empty() && base.front() == '\'') base.front() = '_';
  if (!base.empty() && base.back() == '\'') base.back() = '_';
  if (base.empty()) base = "Sheet";
  if (!book.FindSheet(base)) return base;
  for (int n = 2;; ++n) {
    std::string suffix = " (" + std::to_string(n) + ")";
    // The suffix counts towards the limit: " (2)" takes 4 characters and leaves 27 for the base.
    std::string name = CutCharacters(base, 31 - suffix.size());
    if (!name.empty() && name.back() == '\'') name.back() = '_';
    name += suffix;
    if (!book.FindSheet(name)) return name;
  }
}

toolkit::Error WriteTitleRow(xlsx::Sheet& sheet, int row, const std::vector<std::string>& cells, xlsx::StyleId style) {
  for (size_t c = 0; c < cells.size(); ++c)
    if (auto err = sheet.Set(row, static_cast<int>(c), cells[c], style)) return err;
  return toolkit::Error();
}

size_t TextLength(const std::string& text) {
  size_t n = 0;
  for (unsigned char ch : text)
    if ((ch & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace duvev::controllers
