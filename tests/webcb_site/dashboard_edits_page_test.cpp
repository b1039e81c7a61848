// The dashboard's initiative actions in a real browser: the seeded administrator adds a comment to an
// initiative and sees it in the comment's log, moves the initiative to another life cycle, and saves the
// dashboard as PDF, whose answered link opens the PDF; the store and the download folder then hold what
// the page showed. The PDF holds the scorecard the page shows, its status cells in their colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/models/scorecard.h"
#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "toolkit/image.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "webcb_site/site_fixture.h"

namespace {

// A tool's standard output; a failure to run it or its failure is the test's.
std::string ToolOutput(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  EXPECT_NE(p, nullptr) << command;
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  EXPECT_EQ(::pclose(p), 0) << command;
  return out;
}

class DashboardEditsPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    webcb_site::StartSite();
  }
};

TEST_F(DashboardEditsPageTest, TheAdministratorCommentsMovesAndSavesThePdf) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // The other pages of the site read the demo initiatives as they were.
  webcb_site::KeptTable initiatives("Initiative");
  webcb_site::KeptTable log("LogComment");
  const std::string keep = "w.parent.document.body.setAttribute";
  const std::string kept = "w.parent.document.body.getAttribute";
  std::vector<std::string> steps = {
      "{what: 'the initiative actions with an initiative chosen', wait: function (d, w) { return "
      "d.title === 'PXQ \\u2013 Scorecard & Initiatives' && d.getElementById('dashboard-edits').hasAttribute('data-loaded') && "
      "d.getElementById('edits-initiative').options.length > 0 && !d.getElementById('edits-detail').hidden && "
      "d.getElementById('edits-move-lifecycle').options.length > 2; },"
      " act: function (d, w) { " + keep + "('data-initiative', d.getElementById('edits-initiative').value);"
      " d.getElementById('edits-comment-save').click(); }}",
      "{what: 'the message at the empty comment', wait: function (d) { return !d.getElementById('edits-comment-error').hidden; },"
      " act: function (d, w) { d.getElementById('edits-comment').value = 'Browser comment';"
      " d.getElementById('edits-comment-save').click(); }}",
      "{what: 'the comment in the list', wait: function (d) { var s = d.getElementById('edits-comment-status');"
      " return s.className.indexOf('ok') >= 0 && d.getElementById('edits-comment-rows').textContent.indexOf('Browser comment') >= 0; },"
      " act: function (d, w) { var rows = d.querySelectorAll('#edits-comment-rows tr');"
      " rows[rows.length - 1].querySelector('button').click(); }}",
      "{what: 'the comment in its log', wait: function (d) { return !d.getElementById('edits-log').hidden && "
      "Number(d.getElementById('edits-log').getAttribute('data-entries')) >= 1 && "
      "d.getElementById('edits-log-rows').textContent.indexOf('Insert') >= 0 && "
      "d.getElementById('edits-log-rows').textContent.indexOf('Browser comment') >= 0; },"
      " act: function (d, w) { var s = d.getElementById('edits-move-lifecycle'), cur = s.value, i = 1;"
      " while (i < s.options.length && s.options[i].value === cur) i++;"
      " s.value = s.options[i].value; s.dispatchEvent(new w.Event('change'));"
      " " + keep + "('data-cycle', s.value); " + keep + "('data-cycle-name', s.options[i].textContent);"
      " d.getElementById('edits-move-save').click(); }}",
      "{what: 'the initiative at its new stage', wait: function (d, w) { return "
      "d.getElementById('edits-move-status').className.indexOf('ok') >= 0 && "
      "d.getElementById('edits-stage').textContent === " + kept + "('data-cycle-name') && "
      "d.getElementById('edits-initiative').value === " + kept + "('data-initiative') && "
      "d.getElementById('edits-document').options.length === 1; },"
      " act: function (d, w) { d.getElementById('dashboard-save-pdf').click(); }}",
      "{what: 'the link of the PDF', wait: function (d) { var a = d.getElementById('dashboard-pdf-link');"
      " return !a.hidden && a.getAttribute('href').indexOf('/web-cb/static/download/') === 0 && "
      "d.getElementById('dashboard-pdf-status').className.indexOf('ok') >= 0; },"
      " act: function (d, w) { var href = d.getElementById('dashboard-pdf-link').getAttribute('href');"
      " " + keep + "('data-pdf-link', href);"
      " w.fetch(href, {credentials: 'same-origin'}).then(function (r) { return r.arrayBuffer().then(function (b) {"
      " var head = String.fromCharCode.apply(null, new Uint8Array(b.slice(0, 4)));"
      " " + keep + "('data-pdf', r.status + ' ' + (r.headers.get('Content-Type') || '') + ' ' + head); }); }); }}",
      "{what: 'the PDF opened', wait: function (d, w) { var p = " + kept + "('data-pdf') || '';"
      " return p.indexOf('200 ') === 0 && p.indexOf('%PDF') > 0; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/dashboard/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);

  // The comment and its log entry are stored.
  auto [logs, lerr] = appshared::ReadAll(site.app, "LogComment", {dalven::Eq("comment.Comment", "Browser comment")});
  ASSERT_FALSE(lerr);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].GetString("action"), "Insert");
  EXPECT_EQ(logs[0].Get("comment").AsM().GetString("Username"), "admin");
  // The moved initiative is one document at the chosen life cycle, with the comment.
  auto [all, aerr] = appshared::ReadAll(site.app, "Initiative", {});
  ASSERT_FALSE(aerr);
  size_t withComment = 0;
  for (const auto& r : all)
    for (const auto& c : r.Get("CommentList").IsList() ? r.Get("CommentList").Items() : std::vector<toolkit::Value>{})
      if (c.IsMap() && c.AsM().GetString("Comment") == "Browser comment") ++withComment;
  EXPECT_EQ(withComment, 1u);
  // The PDF lies in the download folder, and no picture of the call.
  size_t pdfs = 0;
  for (const auto& e : std::filesystem::directory_iterator(site.workdir + "/apps/web-cb/assets/download")) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(name.find(".png"), std::string::npos) << name;
    if (name.size() == 22 && name.substr(18) == ".pdf") ++pdfs;
  }
  EXPECT_GE(pdfs, 1u);
}

// The scorecard of a year with one key metric whose whole-bank figure is green, shown on the dashboard and
// saved as PDF: the PDF is a document on A4 pages whose texts are text (pdftotext finds the page's title,
// the key metric's name, the scorecard's heading), whose charts are pictures at print resolution, and
// whose scorecard (rendered by pdftoppm) has the status green (.rag-green of the stylesheet) where the
// grid shows it, as a person reading the PDF sees the statuses of the page.
TEST_F(DashboardEditsPageTest, ThePdfShowsTheScorecardWithItsStatusColours) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  constexpr int kYear = 2118;
  const std::string table = "cb_" + std::to_string(kYear) + "_BusinessDriverL1";
  webcb_site::KeptTable categories(table), values("BusinessMetricsData");
  webcb_site::ClearTable(site.app, table);
  webcb::BusinessMetric metric;
  metric.Id = "BMPDF";
  metric.DataPoint = metric.Description = "Deposits in the PDF";
  metric.MetricType = "NUMERIC";
  metric.DecimalFormat = "0";
  metric.ValueType = 1;
  webcb::BusinessDriverL1Model category;
  category.Id = 82;
  category.Idx = "C82";
  category.Name = "PDF category";
  category.Seq = 1;
  category.BusinessMetric = webcb::NullableList<webcb::BusinessMetric>::Empty();
  category.BusinessMetric.push_back(metric);
  webcb_site::SaveRecord(site.app, table, toolkit::Value(&category));
  webcb::BusinessMetricsDataModel r;
  r.Id = toolkit::ObjectId::New();
  r.BMId = "BMPDF";
  r.Period = toolkit::Time::Date(kYear, 3, 1);
  r.Year = kYear;
  r.Country = r.CountryCode = r.MajorRegion = r.Region = "GLOBAL";
  r.ActualYTD = 120;
  r.Budget = 100;
  r.Target = 100;
  r.Baseline = 90;
  r.RAG = "green";
  webcb_site::SaveRecord(site.app, "BusinessMetricsData", toolkit::Value(&r));

  const std::string y = std::to_string(kYear);
  std::vector<std::string> steps = {
      "{what: 'the scorecard panel', wait: function (d) { var p = d.getElementById('panel-scorecard');"
      " return p && p.getAttribute('data-loaded') === '1'; },"
      " act: function (d) { d.getElementById('sc-year').value = '" + y + "'; d.getElementById('sc-show').click(); }}",
      "{what: 'the key metric green in the grid', wait: function (d) { var tr = d.querySelector('#sc-body tr[data-metric=\"BMPDF\"]');"
      " return d.getElementById('panel-scorecard').getAttribute('data-loaded') === '1' && tr && tr.cells[4].textContent === '120' &&"
      " tr.cells[4].classList.contains('rag-green'); },"
      " act: function (d, w) { w.open = function () { return null; }; d.getElementById('dashboard-save-pdf').click(); }}",
      "{what: 'the link of the PDF', wait: function (d) { var a = d.getElementById('dashboard-pdf-link');"
      " return !a.hidden && d.getElementById('dashboard-pdf-status').className.indexOf('ok') >= 0; },"
      " act: function (d, w) { var href = d.getElementById('dashboard-pdf-link').getAttribute('href');"
      " w.parent.document.body.setAttribute('data-pdf-file', href.slice(href.lastIndexOf('/') + 1)); }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/dashboard/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
  const std::string mark = "data-pdf-file=\"";
  const size_t at = dom.find(mark);
  ASSERT_NE(at, std::string::npos);
  const std::string name = dom.substr(at + mark.size(), dom.find('"', at + mark.size()) - at - mark.size());
  const std::filesystem::path pdf = std::filesystem::path(site.workdir) / "apps/web-cb/assets/download" / name;
  ASSERT_TRUE(std::filesystem::exists(pdf)) << pdf;
  // A document on A4 pages whose text is text: the page's title, the key metric's name, its status.
  const std::string info = ToolOutput("pdfinfo '" + pdf.string() + "'");
  EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
  const std::string text = ToolOutput("pdftotext -layout '" + pdf.string() + "' -");
  for (const char* t : {"Scorecard & Initiatives", "Deposits in the PDF", "Summary", "Red metrics"})
    EXPECT_NE(text.find(t), std::string::npos) << t << "\n" << text.substr(0, 3000);
  EXPECT_NE(text.find("Key metrics by category " + y), std::string::npos) << text.substr(0, 3000);
  // Every word at least 8 pt high (poppler's word box of Helvetica is 0.925 of the font's size).
  const std::string boxes = ToolOutput("pdftotext -bbox '" + pdf.string() + "' -");
  double lowest = 1000;
  for (size_t at = boxes.find("<word "); at != std::string::npos; at = boxes.find("<word ", at + 1)) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (std::sscanf(boxes.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x0, &y0, &x1, &y1) == 4)
      lowest = std::min(lowest, (y1 - y0) / 0.925);
  }
  EXPECT_GE(lowest, 7.999);
  // Its charts are pictures at print resolution: each at 300 pixels per inch, over 1000 pixels wide.
  const std::string images = ToolOutput("pdfimages -list '" + pdf.string() + "'");
  std::istringstream rows(images);
  size_t charts = 0;
  for (std::string line; std::getline(rows, line);) {
    std::istringstream cols(line);
    std::string page, num, type, colour, comp, bpc, enc, interp, object, generation;
    int width = 0, height = 0, xppi = 0;
    if (!(cols >> page >> num >> type >> width >> height >> colour >> comp >> bpc >> enc >> interp >> object >>
          generation >> xppi) || type != "image")
      continue;
    ++charts;
    EXPECT_GE(width, 1000) << line;
    EXPECT_NEAR(xppi, 300, 1) << line;
  }
  EXPECT_GE(charts, 2u) << images;
  // The scorecard's page shows the status green where the grid shows it.
  size_t green = 0;
  const int pages = std::atoi(info.substr(info.find("Pages:") + 6).c_str());
  for (int p = 1; p <= pages; ++p) {
    const std::string page = site.root + "/scorecard-pdf-page";
    const std::string render = "pdftoppm -r 72 -png -singlefile -f " + std::to_string(p) + " -l " + std::to_string(p) +
                               " '" + pdf.string() + "' '" + page + "'";
    ASSERT_EQ(std::system(render.c_str()), 0) << render;
    auto [picture, err] = toolkit::ReadImageFile(page + ".png");
    ASSERT_FALSE(err) << err.Text();
    for (size_t i = 0; i + 3 < picture.Pixels.size(); i += 4)
      green += std::abs(picture.Pixels[i] - 0x2e) <= 10 && std::abs(picture.Pixels[i + 1] - 0x7d) <= 10 &&
                       std::abs(picture.Pixels[i + 2] - 0x32) <= 10 ? 1 : 0;
  }
  EXPECT_GT(green, 100u) << "the PDF has no cell in the scorecard's status green";
  std::filesystem::remove(pdf);
}

}  // namespace
