// rud-ev's global capability rollout page in a real browser on the whole site: a user whose grant holds
// the owned right signs in through the portal, the page lists the go-lives of the programmes the user
// manages with the class totals and its pager, the pick lists hold the register's programme and project
// names and the scope's country and year, the status filter narrows the rows and leaves the totals, both
// exports are made from the page and fetched at their answered addresses (the PDF rendered by pdftoppm
// and the image decoded each show the table's rows in their class colours), and a programme picked from
// its list narrows the table; a user with more go-lives than a page moves through them with the pager,
// a status from its first page and back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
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

void Write(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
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
