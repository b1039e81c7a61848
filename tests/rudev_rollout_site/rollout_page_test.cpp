// rud-ev's global capability rollout page in a real browser on the whole site: a user whose grant holds
// the owned right signs in through the portal, the page lists the go-lives of the programmes the user
// manages with the class totals and its pager, the pick lists hold the register's programme and project
// names and the scope's country and year, the status filter narrows the rows and leaves the totals, both
// exports are made from the page and fetched at their answered addresses (the PDF rendered by pdftoppm
// and the image decoded each show the table's rows in their class colours), and a programme picked from
// its list narrows the table; a user with more go-lives than a page moves through them with the pager,
// a status from its first page and back; 1,500 go-lives, more than one canvas holds, reach the PDF (a
// page for every 28 rows) and the images (1,000 rows each) to the last row; 3,000 go-lives of a name
// outside the PDF's fonts reach one PDF (pictures of those cells alone), or several under a smaller cap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/image.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace {

namespace fs = std::filesystem;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

// The rows a test wrote, taken away when it ends: the pick lists of the page offer every programme and
// project of the register.
struct Written {
  dalven::ConnectionPtr conn;
  std::string table;
  Value id;
};
std::vector<Written>& WrittenRows() {
  static std::vector<Written> rows;
  return rows;
}

void Write(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
  WrittenRows().push_back({conn, table, doc.Get("_id")});
}

M GoLive(const std::string& id, const std::string& programme, const std::string& task, const std::string& slippage) {
  return M{{"_id", Value(id)},
           {"MilestoneType", Value(std::string("Go-Live"))},
           {"ProgramId", Value("PG-" + programme)},
           {"ProgramName", Value("Programme " + programme)},
           {"ProgramType", Value(std::string("ITO"))},
           {"ProjectId", Value("PJ-" + id)},
           {"ProjectName", Value("Project " + id)},
           {"TaskName", Value("Go-live " + id)},
           {"Country", Value(std::string("Rolloutland"))},
           {"GoLiveDate", Value(toolkit::Time::Date(2030, 3, 1))},
           {"LatestGoLiveDate", Value(toolkit::Time::Date(2030, 4, 1))},
           {"TaskStatus", Value(task)},
           {"SlippageStatus", Value(slippage)}};
}

M InitiativeOf(const std::string& id, const std::string& programme, const std::string& manager) {
  return M{{"_id", Value(id)},
           {"ClarityId", Value("PG-" + programme)},
           {"ProgramName", Value("Programme " + programme)},
           {"ProgramManagerBankID", Value(List{Value(manager)})},
           {"AccountableExecutiveBankID", Value(List{})},
           {"MilestonesProject", Value(List{Value(M{{"ProjectName", Value("Project of " + programme)}, {"ProjectId", Value(id)}})})}};
}

std::string Attribute(const std::string& markup, const std::string& name) {
  const std::string mark = name + "=\"";
  const size_t at = markup.find(mark);
  if (at == std::string::npos) return "";
  const size_t from = at + mark.size();
  return markup.substr(from, markup.find('"', from) - from);
}

// Pixels within a few steps of the colour "#rrggbb" in RGBA pixels.
size_t Near(const toolkit::Image& img, const std::string& rgb) {
  const int r = std::stoi(rgb.substr(1, 2), nullptr, 16), g = std::stoi(rgb.substr(3, 2), nullptr, 16),
            b = std::stoi(rgb.substr(5, 2), nullptr, 16);
  size_t n = 0;
  for (size_t i = 0; i + 3 < img.Pixels.size(); i += 4)
    n += std::abs(img.Pixels[i] - r) < 12 && std::abs(img.Pixels[i + 1] - g) < 12 && std::abs(img.Pixels[i + 2] - b) < 12;
  return n;
}

class RolloutPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    rudev_site::StartSite();
  }
  void TearDown() override {
    for (const Written& w : WrittenRows()) {
      auto q = w.conn->NewQuery()->From(w.table)->Where(dalven::Eq("_id", w.id))->Delete();
      EXPECT_FALSE(q->Exec(M())) << w.table;
      q->Close();
    }
    WrittenRows().clear();
  }
};

TEST_F(RolloutPageTest, TheOwnedRolloutFiltersByStatusAndExportsItsTableAsPdfAndImage) {
  rudev_site::Site& site = rudev_site::StartSite();
  rudev_site::AddRetailUser("rolla", "Rollout-Pass-1", "RB_ROLLOUT", {"RBGLOBALCAPABILITYROLOUT"});
  Write(site.app, "MasterTask", GoLive("live", "R", "C", ""));
  Write(site.app, "MasterTask", GoLive("delay", "R", "Started", "Delay"));
  Write(site.app, "MasterTask", GoLive("nochange", "R", "Started", "On Track"));
  Write(site.app, "MasterTask", GoLive("other", "S", "C", ""));  // not the user's programme
  Write(site.app, "Initiative", InitiativeOf("init-r", "R", "rolla"));
  Write(site.app, "Initiative", InitiativeOf("init-s", "S", "someone"));

  const std::string keep =
      "function keep(d, w, name) { var a = d.getElementById('rollout-export-' + name + '-link');"
      " w.fetch(a.getAttribute('href'), {credentials: 'same-origin'}).then(function (r) {"
      " if (!r.ok) throw new Error('answered ' + r.status); return r.arrayBuffer(); }).then(function (b) {"
      " var bytes = new Uint8Array(b), t = ''; for (var i = 0; i < bytes.length; i++) t += String.fromCharCode(bytes[i]);"
      " d.body.setAttribute('data-file-' + name, w.btoa(t)); }).catch(function (e) { d.body.setAttribute('data-file-' + name, 'failed: ' + e); }); }";
  const std::string rows = "function rows(d) { return d.querySelectorAll('#rollout-rows tr[data-status]'); }";
  const std::string total = "function total(d, k) { var c = d.querySelector('#rollout-totals td[data-total=\"' + k + '\"]'); return c ? c.textContent : null; }";
  const std::string offered =
      "function offered(d, id) { return Array.prototype.map.call(d.getElementById(id).options, function (o) { return o.value; }).join('|'); }";
  const std::vector<std::string> steps = {
      "{what: 'the page with its title', wait: function (d) { return d.title === 'Global Capability Rollout \\u2013 Retail Banking'; }}",
      "{what: 'the own programme\\'s three go-lives with the totals', wait: function (d) { " + rows + total +
          " return d.getElementById('rollout').hasAttribute('data-loaded') && rows(d).length === 3 && total(d, 'total') === '3' &&"
          " total(d, 'Live') === '1' && total(d, 'Delay') === '1' && total(d, 'NoChange') === '1' && total(d, 'NS') === '0' &&"
          " d.querySelector('#rollout-rows tr[data-status=\"Delay\"] .status-chip').textContent === 'Delayed' &&"
          " d.getElementById('rollout-range').textContent === 'Rows 1\u20133 of 3' && d.getElementById('rollout-next').disabled; },"
          " act: function (d) { d.getElementById('rollout-status').value = 'Delay'; d.getElementById('rollout-show').click(); }}",
      "{what: 'the pick lists: every programme and project of the register, the country and year of the own go-lives', wait: function (d) { " +
          offered + " return offered(d, 'rollout-programmes') === 'Programme R|Programme S' &&"
          " offered(d, 'rollout-projects') === 'Project of R|Project of S' && offered(d, 'rollout-countries') === 'Rolloutland' &&"
          " offered(d, 'rollout-years') === '2030'; }}",
      "{what: 'the delayed row alone, the totals unchanged', wait: function (d) { " + rows + total +
          " return rows(d).length === 1 && rows(d)[0].getAttribute('data-status') === 'Delay' && total(d, 'total') === '3'; },"
          " act: function (d) { d.getElementById('rollout-status').value = ''; d.getElementById('rollout-show').click(); }}",
      "{what: 'every row again', wait: function (d) { " + rows + " return rows(d).length === 3; },"
          " act: function (d) { d.getElementById('rollout-export-png').click(); }}",
      "{what: 'the image exported', wait: function (d) { return !!d.getElementById('rollout-export-png-link'); },"
          " act: function (d, w) { " + keep + " keep(d, w, 'png'); d.getElementById('rollout-export-pdf').click(); }}",
      "{what: 'the PDF exported', wait: function (d) { return !!d.getElementById('rollout-export-pdf-link'); },"
          " act: function (d, w) { " + keep + " keep(d, w, 'pdf'); }}",
      "{what: 'both files fetched', wait: function (d) { return d.body.hasAttribute('data-file-png') && d.body.hasAttribute('data-file-pdf'); },"
          " act: function (d) { var box = d.getElementById('rollout-programmes'); Array.prototype.forEach.call(box.options, function (o) {"
          " o.selected = o.value === 'Programme S'; }); d.getElementById('rollout-show').click(); }}",
      "{what: 'the other programme picked: no go-live of it in the scope', wait: function (d) { " + total +
          " return d.getElementById('rollout').getAttribute('data-loaded') === JSON.stringify({ProgramId: ['Programme S'], ProjectId: [],"
          " Country: [], Year: [], Status: ''}) && !!d.querySelector('#rollout-rows td.placeholder') && total(d, 'total') === '0' &&"
          " d.getElementById('rollout-range').textContent === 'No rows'; }}",
  };
  const std::string dom = rudev_site::RunDriver("rolla", "Rollout-Pass-1", "/rud-ev/globalcapabilityrolout/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  const std::string seen = browser_driver::SeenMarkup(dom);

  const std::string png64 = Attribute(seen, "data-file-png"), pdf64 = Attribute(seen, "data-file-pdf");
  ASSERT_EQ(png64.rfind("failed", 0), std::string::npos) << png64;
  ASSERT_EQ(pdf64.rfind("failed", 0), std::string::npos) << pdf64;
  auto [pngBytes, perr] = toolkit::DecodeBase64Picture(png64);
  ASSERT_FALSE(perr) << perr.Text();
  auto [picture, derr] = toolkit::DecodeImage(pngBytes);
  ASSERT_FALSE(derr) << derr.Text();
  // Each row's class cell in its colour: Live, Delayed, No change; the other programme's row is absent.
  EXPECT_GT(Near(picture, "#2e7d32"), 1500u);
  EXPECT_GT(Near(picture, "#c62828"), 1500u);
  EXPECT_GT(Near(picture, "#e69f00"), 1500u);
  EXPECT_EQ(Near(picture, "#6d4c9f"), 0u);

  auto [pdfBytes, ferr] = toolkit::DecodeBase64Picture(pdf64);
  ASSERT_FALSE(ferr) << ferr.Text();
  ASSERT_EQ(pdfBytes.rfind("%PDF-", 0), 0u);
  const fs::path dir = fs::path(site.root) / "rollout-render";
  fs::create_directories(dir);
  { std::ofstream(dir / "export.pdf", std::ios::binary) << pdfBytes; }
  const std::string cmd = "pdftoppm -png -r 48 '" + (dir / "export.pdf").string() + "' '" + (dir / "page").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto [page, rerr] = toolkit::ReadImageFile((dir / "page-1.png").string());
  ASSERT_FALSE(rerr) << rerr.Text();
  EXPECT_GT(Near(page, "#2e7d32"), 200u);
  EXPECT_GT(Near(page, "#c62828"), 200u);
  EXPECT_GT(Near(page, "#e69f00"), 200u);
}


// The file an export's address names, below the site's static folder.
std::string ExportFile(const rudev_site::Site& site, std::string address) {
  const std::string prefix = "/rud-ev/static/";
  if (address.rfind(prefix, 0) != 0) return "";
  address = address.substr(prefix.size());
  for (size_t at; (at = address.find("%20")) != std::string::npos;) address.replace(at, 3, " ");
  std::ifstream in(fs::path(site.workdir) / "apps/rud-ev/assets" / address, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The PDF's bytes kept as a file in its own folder below the site's root, for the poppler tools.
fs::path KeptPdf(const rudev_site::Site& site, const std::string& name, const std::string& bytes) {
  const fs::path dir = fs::path(site.root) / name;
  fs::create_directories(dir);
  std::ofstream(dir / "export.pdf", std::ios::binary) << bytes;
  return dir / "export.pdf";
}

// What the poppler tool `tool` (with its options) prints of the PDF's page (0: every page).
std::string PdfToolText(const fs::path& pdf, const std::string& tool, int page) {
  const fs::path out = pdf.parent_path() / (tool + std::to_string(page) + ".txt");
  const std::string pages = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
  const std::string cmd = tool == "pdfinfo" ? "pdfinfo '" + pdf.string() + "' > '" + out.string() + "'"
                                            : tool + " -layout" + pages + " '" + pdf.string() + "' '" + out.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(out);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The PDF's page rendered at 72 dots an inch.
toolkit::Image PdfPage(const fs::path& pdf, int page) {
  const fs::path prefix = pdf.parent_path() / ("page" + std::to_string(page));
  const std::string cmd = "pdftoppm -png -r 72 -singlefile -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                          pdf.string() + "' '" + prefix.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  auto [img, err] = toolkit::ReadImageFile(prefix.string() + ".png");
  EXPECT_FALSE(err) << err.Text();
  return img;
}

// The height a PNG's header declares (0 for no PNG).
int PngHeight(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return 0;
  int h = 0;
  for (int i = 20; i < 24; ++i) h = h * 256 + static_cast<unsigned char>(bytes[i]);
  return h;
}

// A browser cuts a canvas above ~32,000 pixels (some 1,100 rows of the table): 1,500 go-lives, the last
// of them (in the table's order) delayed and every other live, reach both exports whole: the PDF has a
// page for every 28 rows and its last page shows the delayed row, the images hold 1,500 rows between
// them and the last one ends with the delayed row.
TEST_F(RolloutPageTest, AnExportAboveWhatOneCanvasHoldsKeepsEveryRowToTheLast) {
  rudev_site::Site& site = rudev_site::StartSite();
  rudev_site::AddRetailUser("bulky", "Bulky-Pass-1", "RB_BULKY", {"RBGLOBALCAPABILITYROLOUT"});
  constexpr int kRows = 1500, kPageRows = 28, kImageRows = 1000, kLine = 28, kTop = 90, kBottom = 30;
  for (int i = 0; i < kRows; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "b%04d", i);
    Write(site.app, "MasterTask", GoLive(id, "B", i + 1 == kRows ? "Started" : "C", i + 1 == kRows ? "Delay" : ""));
  }
  Write(site.app, "Initiative", InitiativeOf("init-b", "B", "bulky"));

  const std::vector<std::string> steps = {
      "{what: 'the first page of the 1,500 go-lives', wait: function (d) {"
      " return d.getElementById('rollout').hasAttribute('data-loaded') &&"
      " d.getElementById('rollout-range').textContent === 'Rows 1\u2013100 of 1,500'; },"
      " act: function (d) { d.getElementById('rollout-export-pdf').click(); }}",
      "{what: 'the PDF exported', wait: function (d) { return !!d.getElementById('rollout-export-pdf-link'); },"
      " act: function (d) { d.body.setAttribute('data-pdf', d.getElementById('rollout-export-pdf-link').getAttribute('href'));"
      " d.getElementById('rollout-export-png').click(); }}",
      "{what: 'the two images exported', wait: function (d) { var box = d.getElementById('rollout-export-box');"
      " return box.getAttribute('data-files') === '2' && !!d.getElementById('rollout-export-png-link') &&"
      " !!d.getElementById('rollout-export-png-link-2') && /^The table is in 2 images/.test(box.textContent); },"
      " act: function (d) { d.body.setAttribute('data-png', d.getElementById('rollout-export-png-link').getAttribute('href') + ' ' +"
      " d.getElementById('rollout-export-png-link-2').getAttribute('href')); }}",
  };
  const std::string dom = rudev_site::RunDriver("bulky", "Bulky-Pass-1", "/rud-ev/globalcapabilityrolout/default", steps, 120000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  const std::string seen = browser_driver::SeenMarkup(dom);

  // The PDF: one page per 28 rows; its last page holds the delayed row.
  const std::string pdfBytes = ExportFile(site, Attribute(seen, "data-pdf"));
  ASSERT_EQ(pdfBytes.rfind("%PDF-", 0), 0u) << Attribute(seen, "data-pdf");
  const fs::path pdf = KeptPdf(site, "rollout-bulk", pdfBytes);
  const int pages = (kRows + kPageRows - 1) / kPageRows;
  const std::string info = PdfToolText(pdf, "pdfinfo", 0);
  const size_t pagesAt = info.find("Pages:");
  ASSERT_NE(pagesAt, std::string::npos) << info;
  EXPECT_EQ(std::atoi(info.c_str() + pagesAt + 6), pages) << info;
  // The pages hold the rows as text: the first and the last row on the first and the last page.
  const std::string firstPage = PdfToolText(pdf, "pdftotext", 1), lastPage = PdfToolText(pdf, "pdftotext", pages);
  EXPECT_NE(firstPage.find("Go-live b0000"), std::string::npos) << firstPage;
  EXPECT_NE(firstPage.find("Page 1 of " + std::to_string(pages) + ", rows 1\u20132"), std::string::npos) << firstPage;
  EXPECT_NE(lastPage.find("Go-live b1499"), std::string::npos) << lastPage;
  EXPECT_NE(lastPage.find("Delayed"), std::string::npos) << lastPage;
  EXPECT_EQ(lastPage.find("Go-live b1483"), std::string::npos) << lastPage;
  for (int page : {1, pages}) {
    const toolkit::Image img = PdfPage(pdf, page);
    EXPECT_GT(Near(img, "#2e7d32"), 200u) << "live rows on page " << page;
    if (page == pages) {
      EXPECT_GT(Near(img, "#c62828"), 200u) << "the delayed last row";
    } else {
      EXPECT_EQ(Near(img, "#c62828"), 0u);
    }
  }

  // The images: 1,000 and 500 rows; the second one's last line is the delayed row.
  const std::string both = Attribute(seen, "data-png");
  const size_t space = both.find(' ');
  ASSERT_NE(space, std::string::npos) << both;
  const std::string first = ExportFile(site, both.substr(0, space)), second = ExportFile(site, both.substr(space + 1));
  ASSERT_GT(PngHeight(first), 0) << both;
  ASSERT_GT(PngHeight(second), 0) << both;
  EXPECT_EQ(PngHeight(first), kTop + kLine * (kImageRows + 1));
  EXPECT_EQ(PngHeight(second), kTop + kLine * (kRows - kImageRows + 1));
  EXPECT_EQ((PngHeight(first) - kTop) / kLine - 1 + (PngHeight(second) - kTop) / kLine - 1, kRows);
  auto [last, derr] = toolkit::DecodeImage(second);
  ASSERT_FALSE(derr) << derr.Text();
  const size_t stride = size_t(last.Width) * 4;
  const auto lastLine = last.Pixels.end() - stride * (kBottom + kLine);
  toolkit::Image band;  // the last line of the table, above the bottom margin
  band.Width = last.Width;
  band.Height = kLine;
  band.Pixels.assign(lastLine, lastLine + stride * kLine);
  EXPECT_GT(Near(band, "#c62828"), 1500u);
  toolkit::Image rest;  // everything above it
  rest.Width = last.Width;
  rest.Height = last.Height - kLine - kBottom;
  rest.Pixels.assign(last.Pixels.begin(), lastLine);
  EXPECT_EQ(Near(rest, "#c62828"), 0u);
  EXPECT_GT(Near(rest, "#2e7d32"), 1500u);
}

// The PDF files an export offered ("rollout-export-pdf-link", then "-2", "-3", ...), kept by the driver
// as the addresses in order, separated by blanks, in the body's "data-pdfs".
const char kKeepPdfLinks[] =
    "{what: 'the PDF exported', wait: function (d) { return !!d.getElementById('rollout-export-pdf-link'); },"
    " act: function (d) { var box = d.getElementById('rollout-export-box'), n = Number(box.getAttribute('data-files')), all = [];"
    " for (var i = 1; i <= n; i++) all.push(d.getElementById('rollout-export-pdf-link' + (i > 1 ? '-' + i : '')).getAttribute('href'));"
    " d.body.setAttribute('data-pdfs', all.join(' ')); d.body.setAttribute('data-box', box.textContent); }}";

// The non-empty pieces of the text between the separator `sep`.
std::vector<std::string> Pieces(const std::string& text, char sep) {
  std::vector<std::string> out;
  for (size_t from = 0; from <= text.size();) {
    const size_t to = std::min(text.find(sep, from), text.size());
    if (to > from) out.push_back(text.substr(from, to - from));
    from = to + 1;
  }
  return out;
}

int PdfPages(const fs::path& pdf) {
  const std::string info = PdfToolText(pdf, "pdfinfo", 0);
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The images the PDF's pages place (pdfimages' list: a line per placed image below two heading lines).
int PdfImagesPlaced(const fs::path& pdf) {
  const fs::path out = pdf.parent_path() / "images.txt";
  const std::string cmd = "pdfimages -list '" + pdf.string() + "' > '" + out.string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream in(out);
  const int lines = int(Pieces(std::string((std::istreambuf_iterator<char>(in)), {}), '\n').size());
  return lines - 2;
}

// A name with no glyph in the PDF's standard fonts, on each of 3,000 go-lives (a country of CJK letters
// and its number): every such cell is a small picture of its text and the rest of the table stays text,
// so that the whole table is one PDF far within the 20 MiB cap with its first and last row found on its
// first and last page; with a cap below that size the table comes as several PDF files of whole pages
// (the numbered names of the day), each within the cap, between them every page and row.
TEST_F(RolloutPageTest, ANameOutsideThePdfFontsIsAPictureOfItsCellAndTheTableStaysWhole) {
  rudev_site::Site& site = rudev_site::StartSite();
  rudev_site::AddRetailUser("wide", "Wide-Pass-1", "RB_WIDE", {"RBGLOBALCAPABILITYROLOUT"});
  constexpr int kRows = 3000, kPageRows = 28;
  const int pages = (kRows + kPageRows - 1) / kPageRows;
  const std::string cjk = "\xe6\x9d\xb1\xe4\xba\xac";  // two CJK letters
  for (int i = 0; i < kRows; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "w%04d", i);
    M row = GoLive(id, "W", i + 1 == kRows ? "Started" : "C", i + 1 == kRows ? "Delay" : "");
    row.Set("Country", Value(cjk + " " + std::to_string(i)));
    Write(site.app, "MasterTask", row);
  }
  Write(site.app, "Initiative", InitiativeOf("init-w", "W", "wide"));
  const auto exportPdfs = [&]() {
    const std::vector<std::string> steps = {
        "{what: 'the first page of the 3,000 go-lives', wait: function (d) { return d.getElementById('rollout').hasAttribute('data-loaded') &&"
        " d.getElementById('rollout-range').textContent === 'Rows 1\u2013100 of 3,000'; },"
        " act: function (d) { d.getElementById('rollout-export-pdf').click(); }}",
        kKeepPdfLinks,
    };
    const std::string dom = rudev_site::RunDriver("wide", "Wide-Pass-1", "/rud-ev/globalcapabilityrolout/default", steps, 240000);
    EXPECT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
    const std::string seen = browser_driver::SeenMarkup(dom);
    return std::make_pair(Pieces(Attribute(seen, "data-pdfs"), ' '), Attribute(seen, "data-box"));
  };

  // Under the default cap: one file.
  const auto [one, oneBox] = exportPdfs();
  ASSERT_EQ(one.size(), 1u) << oneBox;
  const std::string whole = ExportFile(site, one[0]);
  ASSERT_EQ(whole.rfind("%PDF-", 0), 0u) << one[0];
  EXPECT_LT(whole.size(), size_t{20} << 20);
  std::printf("the PDF of %d rows, each with a name outside the fonts: %zu bytes\n", kRows, whole.size());
  const fs::path pdf = KeptPdf(site, "rollout-wide", whole);
  ASSERT_EQ(PdfPages(pdf), pages);
  const std::string firstPage = PdfToolText(pdf, "pdftotext", 1), lastPage = PdfToolText(pdf, "pdftotext", pages);
  EXPECT_NE(firstPage.find("Go-live w0000"), std::string::npos) << firstPage;
  EXPECT_NE(firstPage.find("Programme W"), std::string::npos) << firstPage;
  EXPECT_NE(lastPage.find("Go-live w2999"), std::string::npos) << lastPage;
  EXPECT_NE(lastPage.find("Delayed"), std::string::npos) << lastPage;
  // The names outside the fonts are no text: one picture of each row's country.
  EXPECT_EQ(PdfToolText(pdf, "pdftotext", 0).find(cjk), std::string::npos);
  EXPECT_EQ(PdfImagesPlaced(pdf), kRows);
  const toolkit::Image last = PdfPage(pdf, pages);
  EXPECT_GT(Near(last, "#2e7d32"), 200u);
  EXPECT_GT(Near(last, "#c62828"), 40u);

  // A cap a third of that size: several files of whole pages, each within the cap.
  const fs::path conf = fs::path(site.workdir) / "apps/rud-ev/conf/app.conf";
  std::string kept;
  {
    std::ifstream in(conf, std::ios::binary);
    kept.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t cap = whole.size() / 3;
  { std::ofstream(conf, std::ios::app) << "\nrolloutExportMaxBytes=" << cap << "\n"; }
  const auto [parts, partsBox] = exportPdfs();
  { std::ofstream(conf, std::ios::trunc | std::ios::binary) << kept; }
  ASSERT_GE(parts.size(), 3u) << partsBox;
  EXPECT_EQ(partsBox.rfind("The table is in " + std::to_string(parts.size()) + " PDF files", 0), 0u) << partsBox;
  int pageSum = 0;
  std::string firstOfAll, lastOfAll;
  for (size_t i = 0; i < parts.size(); ++i) {
    // Each its own file: the day's next numbered names.
    EXPECT_NE(parts[i].find("%20("), std::string::npos) << parts[i];
    EXPECT_EQ(std::count(parts.begin(), parts.end(), parts[i]), 1) << parts[i];
    const std::string bytes = ExportFile(site, parts[i]);
    ASSERT_EQ(bytes.rfind("%PDF-", 0), 0u) << parts[i];
    EXPECT_LE(bytes.size(), cap) << parts[i];
    const fs::path part = KeptPdf(site, "rollout-part-" + std::to_string(i + 1), bytes);
    const int n = PdfPages(part);
    ASSERT_GT(n, 0) << parts[i];
    pageSum += n;
    if (i == 0) firstOfAll = PdfToolText(part, "pdftotext", 1);
    if (i + 1 == parts.size()) lastOfAll = PdfToolText(part, "pdftotext", n);
  }
  EXPECT_EQ(pageSum, pages);
  EXPECT_NE(firstOfAll.find("Page 1 of " + std::to_string(pages)), std::string::npos) << firstOfAll;
  EXPECT_NE(firstOfAll.find("Go-live w0000"), std::string::npos) << firstOfAll;
  EXPECT_NE(lastOfAll.find("Page " + std::to_string(pages) + " of " + std::to_string(pages)), std::string::npos) << lastOfAll;
  EXPECT_NE(lastOfAll.find("Go-live w2999"), std::string::npos) << lastOfAll;
}

TEST_F(RolloutPageTest, ThePagerMovesThroughTheRowsOfTheScopeAndBack) {
  rudev_site::Site& site = rudev_site::StartSite();
  rudev_site::AddRetailUser("paula", "Pager-Pass-1", "RB_PAGER", {"RBGLOBALCAPABILITYROLOUT"});
  // 105 go-lives of the one programme the user manages: a first page of 100 and a second of 5.
  for (int i = 0; i < 105; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "p%03d", i);
    Write(site.app, "MasterTask", GoLive(id, "P", i % 2 ? "C" : "Started", "Delay"));
  }
  Write(site.app, "Initiative", InitiativeOf("init-p", "P", "paula"));
  const std::string rows = "function rows(d) { return d.querySelectorAll('#rollout-rows tr[data-status]'); }";
  const std::string first = "function first(d) { var c = d.querySelector('#rollout-rows tr[data-status] td:nth-child(3)'); return c ? c.textContent : ''; }";
  const std::vector<std::string> steps = {
      "{what: 'the first page of the 105 go-lives', wait: function (d) { " + rows + first +
          " return d.getElementById('rollout').hasAttribute('data-loaded') && rows(d).length === 100 && first(d) === 'Go-live p000' &&"
          " d.getElementById('rollout-range').textContent === 'Rows 1\u2013100 of 105' && d.getElementById('rollout-previous').disabled &&"
          " !d.getElementById('rollout-next').disabled; },"
          " act: function (d) { d.getElementById('rollout-next').click(); }}",
      "{what: 'the second page: the last five', wait: function (d) { " + rows + first +
          " return rows(d).length === 5 && first(d) === 'Go-live p100' &&"
          " d.getElementById('rollout-range').textContent === 'Rows 101\u2013105 of 105' && d.getElementById('rollout-next').disabled &&"
          " d.querySelector('#rollout-totals td[data-total=\"total\"]').textContent === '105'; },"
          " act: function (d) { d.getElementById('rollout-status').value = 'Live'; d.getElementById('rollout-show').click(); }}",
      "{what: 'the live rows from the first page', wait: function (d) { " + rows + first +
          " return rows(d).length === 52 && first(d) === 'Go-live p001' &&"
          " d.getElementById('rollout-range').textContent === 'Rows 1\u201352 of 52' &&"
          " d.querySelector('#rollout-totals td[data-total=\"Live\"]').textContent === '52'; },"
          " act: function (d) { d.getElementById('rollout-status').value = ''; d.getElementById('rollout-show').click(); }}",
      "{what: 'every row again from the first page', wait: function (d) { " + rows + first +
          " return rows(d).length === 100 && first(d) === 'Go-live p000' && d.getElementById('rollout-range').textContent === 'Rows 1\u2013100 of 105'; },"
          " act: function (d) { d.getElementById('rollout-next').click(); }}",
      "{what: 'the second page again', wait: function (d) { " + rows + first +
          " return rows(d).length === 5 && first(d) === 'Go-live p100'; },"
          " act: function (d) { d.getElementById('rollout-previous').click(); }}",
      "{what: 'back on the first page', wait: function (d) { " + rows + first +
          " return rows(d).length === 100 && first(d) === 'Go-live p000' && d.getElementById('rollout-previous').disabled; }}",
  };
  const std::string dom = rudev_site::RunDriver("paula", "Pager-Pass-1", "/rud-ev/globalcapabilityrolout/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

}  // namespace
