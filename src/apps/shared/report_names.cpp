#include "apps/shared/report_names.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wefta/report_file.h"

namespace appshared {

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
    if ((static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) continue;
    if (count == max) return s.substr(0, i);
    ++count;
  }
  return s;
}

}  // namespace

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

namespace {

// Writes the workbook into a private folder of its own next to the target, gives the file the report
// permissions there and only then renames it onto the target, so the target is never readable by more
// than the report permissions allow and is either the whole new workbook or untouched.
toolkit::Error SaveOnto(const xlsx::Workbook& book, const std::string& folder, const std::string& target) {
  std::string stage = folder + "/.report-XXXXXX";
  if (!::mkdtemp(stage.data()))
    return toolkit::Error("Unable to write the report in " + folder + ": " + std::strerror(errno));
  const std::string staged = stage + "/report.xlsx";
  toolkit::Error err = book.Save(staged);
  if (!err && ::chmod(staged.c_str(), 0640) != 0)
    err = toolkit::Error("Unable to write the report " + target + ": " + std::strerror(errno));
  if (!err && ::rename(staged.c_str(), target.c_str()) != 0)
    err = toolkit::Error("Unable to write the report " + target + ": " + std::strerror(errno));
  if (err) ::unlink(staged.c_str());
  ::rmdir(stage.c_str());
  return err;
}

}  // namespace

std::pair<std::string, toolkit::Error> SaveReportExclusive(const xlsx::Workbook& book, const std::string& folder,
                                                           const std::string& name, const std::string& owner) {
  auto [file, err] = wefta::CreateReportFile(folder, name, owner);
  if (err) return {std::string(), err};
  if (auto serr = SaveOnto(book, folder, file.Path)) {
    wefta::RemoveReportFile(file);
    return {std::string(), serr};
  }
  return {file.Name, toolkit::Error()};
}

toolkit::Error SaveReportReplacing(const xlsx::Workbook& book, const std::string& folder, const std::string& name,
                                   const std::string& owner) {
  if (folder.empty()) return toolkit::Error("No download folder");
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return toolkit::Error("Invalid report file name " + name);
  // The record names the new owner before the new workbook takes the name: in between, the earlier
  // workbook goes to the new owner (who may read that report too), never the new one to the earlier.
  if (!owner.empty()) {
    if (auto err = wefta::RecordReportOwner(folder, name, owner)) return err;
  }
  return SaveOnto(book, folder, folder + "/" + name);
}

std::string UniqueSheetName(xlsx::Workbook& book, const std::string& wanted) {
  std::string base;
  for (char ch : wanted) {
    switch (ch) {
      case '[': case ']': case ':': case '*': case '?': case '/': case '\\': base += '_'; break;
      default: base += ch;
    }
  }
  base = CutCharacters(base, 31);
  if (!base.empty() && base.front() == '\'') base.front() = '_';
  if (!base.empty() && base.back() == '\'') base.back() = '_';
  if (base.empty()) base = "Sheet";
  if (!book.FindSheet(base)) return base;
  for (int n = 2;; ++n) {
    std::string suffix = " (" + std::to_string(n) + ")";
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

}  // namespace appshared
