/*
 * Reads a saved PDF back through poppler's command-line tools and tells what a reader of it would
 * miss. ReadPdf runs pdfinfo, pdftotext and pdftoppm and gathers what they give into one
 * PdfReading. A4Pages and PdfFaults judge that reading without running a tool again, but PdfFaults
 * opens the rendered images, so these must still be on disk when it is called.
 */
#include "browser_driver/page_checks.h"

#include <stdio.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "toolkit/image.h"

namespace browser_driver {

namespace {

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // What was read before a failure is dropped, so a caller gets either the whole output of a
  // command that ended with status 0 or nothing.
  if (::pclose(p) != 0) return std::string();
  return out;
}

}  // namespace

PdfReading ReadPdf(const std::filesystem::path& pdf, const std::string& prefix, int dpi) {
  PdfReading r;
  const std::string quoted = "'" + pdf.string() + "'";
  const std::string summary = CommandOutput("pdfinfo " + quoted);
  const size_t at = summary.find("\nPages:");
  // The newline ties the match to the start of a line, so a title that merely holds "Pages:" is
  // passed over. Without a match Pages stays 0.
  if (at != std::string::npos) r.Pages = std::atoi(summary.c_str() + at + 8);
  // pdfinfo prints a size line for each page only when given a page range, so the count has to be
  // known first.
  if (r.Pages > 0) r.Info = CommandOutput("pdfinfo -f 1 -l " + std::to_string(r.Pages) + " " + quoted);
  r.Text = CommandOutput("pdftotext -layout " + quoted + " -");
  const std::filesystem::path folder = std::filesystem::path(prefix).parent_path();
  const std::string stem = std::filesystem::path(prefix).filename().string() + "-";
  // The pages an earlier reading left under the same prefix are not this PDF's.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(stem, 0) == 0 && e.path().extension() == ".png") std::filesystem::remove(e.path(), ec);
  }
  if (std::system(("pdftoppm -r " + std::to_string(dpi) + " -png " + quoted + " '" + prefix + "'").c_str()) != 0) return r;
  std::vector<std::pair<int, std::filesystem::path>> found;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(stem, 0) != 0 || e.path().extension() != ".png") continue;
    // Directory order is unspecified, so the number after the stem decides: "page-10.png" gives 10
    // and sorts after 2, which comparing names as text would not ensure.
    found.emplace_back(std::atoi(name.c_str() + stem.size()), e.path());
  }
  std::sort(found.begin(), found.end());
  for (auto& f : found) r.Rendered.push_back(f.second);
  return r;
}

int A4Pages(const PdfReading& read) {
  int n = 0;
  std::istringstream lines(read.Info);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Page ", 0) == 0 && line.find(" size:") != std::string::npos && line.find("(A4)") != std::string::npos) ++n;
  return n;
}

std::string PdfFaults(const PdfReading& read, const std::vector<std::string>& texts) {
  std::string out;
  if (read.Pages <= 0) return "pdfinfo reads no page\n";
  if (read.Rendered.size() != static_cast<size_t>(read.Pages))
    out += "pdftoppm rendered " + std::to_string(read.Rendered.size()) + " of " + std::to_string(read.Pages) + " pages\n";
  for (size_t i = 0; i < read.Rendered.size(); ++i) {
    auto [page, err] = toolkit::ReadImageFile(read.Rendered[i].string());
    size_t inked = 0;
    // A pixel is inked when one of its first three bytes is below 200: 255, 255, 199 counts, a
    // pale 230, 230, 230 does not.
    for (size_t p = 0; !err && p + 3 < page.Pixels.size(); p += 4)
      inked += page.Pixels[p] < 200 || page.Pixels[p + 1] < 200 || page.Pixels[p + 2] < 200 ? 1 : 0;
    if (err || inked == 0) out += "page " + std::to_string(i + 1) + " renders blank (" + read.Rendered[i].string() + ")\n";
  }
  // Every page A4, standing or lying (pdfinfo names either "(A4)").
  int sized = 0;
  std::istringstream sizes(read.Info);
  for (std::string line; std::getline(sizes, line);) {
    if (line.rfind("Page ", 0) != 0 || line.find(" size:") == std::string::npos) continue;
    ++sized;
    if (line.find("(A4)") == std::string::npos) out += "not an A4 page: " + line + "\n";
  }
  if (sized != read.Pages) out += "pdfinfo gives the size of " + std::to_string(sized) + " of " + std::to_string(read.Pages) + " pages\n";
  // A table's row is read as one line, its cells a blank apart however far pdftotext lays them out.
  std::string rows;
  // Line ends are kept, so a text cannot match across two lines.
  for (size_t i = 0; i < read.Text.size(); ++i)
    if (read.Text[i] != ' ' || rows.empty() || rows.back() != ' ') rows += read.Text[i];
  for (const std::string& t : texts)
    if (read.Text.find(t) == std::string::npos && rows.find(t) == std::string::npos) out += "pdftotext does not read \"" + t + "\"\n";
  if (!out.empty()) out += "its text:\n" + read.Text;
  return out;
}

}  // namespace browser_driver
