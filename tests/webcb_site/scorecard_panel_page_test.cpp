// The dashboard's scorecard panel in a real browser: the seeded administrator signs in, sees the grid of
// a year with its figures, status colours and "N/A", adds a key metric in the key-metric form and sees it
// in the grid, reorders two key metrics, opens one key metric's country analysis and trend line, opens
// the category's detail and saves a changed definition,
// switches to one major region and sees its columns,
// saves the scorecard to a workbook, which arrives in the template folder and opens with the project's
// reader, and downloads one key metric's single-metric workbook; edits a shared-agenda item's leads, adds
// a second item to a driver and removes one;
// moves key metrics to other summary drivers in the key-metric form and sees them there after a reload;
// and, signed out meanwhile, sees the panels say that the session has ended with a link to sign in.
// A reader sees neither the form nor its driver positions.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/models/scorecard.h"
#include "browser_driver/browser_driver.h"
#include "site_common/site_common.h"
#include "apps/web-cb/models/access.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "webcb_site/site_fixture.h"
#include "workbook_check/workbook_check.h"

namespace {

namespace fs = std::filesystem;
using toolkit::M;
using toolkit::Value;

// Far from any real reporting year, and the source of the "cb_2117_..." table names, the dates of
// the seeded values and the year the steps type into sc-year. Seed and page steps agree because
// both derive it from this constant; a year written out by hand in one place would leave the grid
// without the seeded figures.
constexpr int kYear = 2117;

// Builds one value of a key metric; bmid has to equal the Id of a seeded BusinessMetric, since
// that is the link between a value and its grid row. The country name also goes into CountryCode,
// so Canada's value carries "Canada" there while the region master holds "CA". For the whole bank
// or a whole major region the callers pass the same word as country and major, as in "GLOBAL",
// "GLOBAL".
webcb::BusinessMetricsDataModel Row(const std::string& bmid, const std::string& country, const std::string& major,
                                    double ytd, const std::string& rag, double target = 100) {
  webcb::BusinessMetricsDataModel r;
  r.Id = toolkit::ObjectId::New();
  r.BMId = bmid;
  // March, because the steps look for it: the trend table is read at its third row (index 2),
  // which must show Canada's 9 as the year-to-date figure.
  r.Period = toolkit::Time::Date(kYear, 3, 1);
  r.Year = kYear;
  r.Country = r.CountryCode = country;
  r.MajorRegion = r.Region = major;
  r.ActualYTD = ytd;
  // One below the actual, 41.5 for an actual of 42.5, so a budget shown in place of the actual
  // does not match the figure a step waits for.
  r.Budget = ytd - 1;
  r.Target = target;
  r.Baseline = 50;
  r.RAG = rag;
  r.UpdatedDate = toolkit::Time::Date(kYear + 1, 1, 1);
  return r;
}

// Fixture of all the tests here. It holds no state of its own: a test gets the site by calling
// StartSite again and seeds its own records, so no test depends on the order in which they run.
class ScorecardPanelPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, and googletest then leaves out the test body, so without a
    // browser the site is not started by this fixture and no collection is touched.
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    REQUIRE_OPENPYXL();
    webcb_site::StartSite();
  }
};

// The scorecard of the year kYear: one category of two key metrics (one with values of the whole bank,
// both major regions and Canada), its summary driver, one detail row, and a region master of two
// countries; the callers keep the shared collections they change. `target` is the values' target (the
// not-available marker for a month whose targets were never uploaded).
void SeedScorecardYear(webcb_site::Site& site, double target = 100) {
  // For 2117 this is "cb_2117_BusinessDriverL1", the year's own copy of the category. It is
  // separate from the master "BusinessDriverL1" filled further down: the grid tests read their key
  // metrics back from the year's table, the driver-position tests from the master.
  const std::string table = "cb_" + std::to_string(kYear) + "_BusinessDriverL1";
  // The tables are emptied before anything is saved because the tests count records afterwards:
  // they require exactly one category and one detail row, and a leftover of an earlier run would
  // break those counts.
  webcb_site::ClearTable(site.app, table);
  webcb_site::ClearTable(site.app, "Region");
  webcb_site::ClearTable(site.app, "BusinessMetricsData");
  // One country for each major region. The region view counts on it: with AME chosen, sc-country
  // must offer exactly two options, so a second AME country here would need that number changed
  // too. The first steps wait for more than two options in sc-region for the same reason, that two
  // regions are seeded.
  for (const auto& [major, country, code] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"AME", "Canada", "CA"}, {"ASA", "India", "IN"}}) {
    webcb_site::SaveRecord(site.app, "Region", Value(M{{"_id", toolkit::ObjectId::New()}, {"Major_Region", major}, {"Region", major},
                                     {"Country", country}, {"CountryCode", code}, {"IsDeleted", false}}));
  }
  webcb::BusinessMetric shown, missing;
  shown.Id = "BMP1";
  shown.DataPoint = "Panel deposits";
  shown.Description = "Panel deposits";
  shown.MetricType = "NUMERIC";
  shown.DecimalFormat = "1";
  shown.ValueType = 1;
  // Copied after the common fields are set and before its own Id and names, so the two key metrics
  // differ in those alone. A field given to shown below this line would not reach missing.
  missing = shown;
  missing.Id = "BMP2";
  missing.DataPoint = missing.Description = "Panel without values";
  webcb::BusinessDriverL1Model category;
  category.Id = 81;
  // The key that ties the seed together: the summary drivers name it as Parentid, the detail
  // category and its row as scid and SCId, and the page's detail list is set to it by value.
  category.Idx = "C81";
  category.Name = "Panel category";
  category.Seq = 1;
  // Made an empty list before the first push_back, so that the category holds a real list and not
  // a null one.
  category.BusinessMetric = webcb::NullableList<webcb::BusinessMetric>::Empty();
  // The order of these two calls is the starting order of the grid. BMP1 comes first, and the
  // reorder step later expects BMP2 above it.
  category.BusinessMetric.push_back(shown);
  category.BusinessMetric.push_back(missing);
  webcb_site::SaveRecord(site.app, table, Value(&category));
  // The category master (which the driver positions change): the first key metric under D81.
  webcb_site::ClearTable(site.app, "BusinessDriverL1");
  // Set only after the year's record has been saved, so D81 is in the master and not in the year's
  // copy. BMP2 gets no driver at all, which is why the position form first reads "BMP1=D81|BMP2=".
  // Moving this line above the earlier save would change what the year's table holds.
  category.BusinessMetric[0].BDId = "D81";
  webcb_site::SaveRecord(site.app, "BusinessDriverL1", Value(&category));
  // The year's summary drivers of the category, which the key-metric save rebuilds (the first gets the
  // metrics), and one of another category.
  const std::string summary = "cb_" + std::to_string(kYear) + "_SummaryBusinessDriver";
  webcb_site::ClearTable(site.app, summary);
  // DX1 sits between the two drivers of C81 and shares Seq 1 with D81, but belongs to C99. The
  // position form must therefore filter by parent and sort by Seq: the expected options are "No
  // driver", D81 and D82, and a list that ignored Parentid would also show "Elsewhere driver".
  for (const auto& [idx, name, seq, parent] : std::vector<std::tuple<std::string, std::string, int, std::string>>{
           {"D81", "Panel driver", 1, "C81"}, {"DX1", "Elsewhere driver", 1, "C99"}, {"D82", "Second driver", 2, "C81"}}) {
    webcb::SummaryBusinessDriverModel driver = webcb::NewSummaryBusinessDriverModel();
    driver.Idx = idx;
    driver.Name = name;
    driver.Seq = seq;
    driver.Parentid = parent;
    webcb_site::SaveRecord(site.app, summary, Value(&driver));
  }
  // One detail category of the category with one row of the whole bank.
  webcb_site::ClearTable(site.app, "ScorecardDetailCategory");
  webcb_site::ClearTable(site.app, "ScorecardDetail");
  webcb_site::SaveRecord(site.app, "ScorecardDetailCategory",
       Value(M{{"_id", toolkit::ObjectId::New()}, {"scid", "C81"}, {"sdcid", "SD81"}, {"name", "Panel detail"}, {"seq", 1}}));
  // The row is linked twice, to the category by SCId and to the detail category by
  // SCDetailCategoryId; both must match the record saved just above.
  webcb::ScorecardDetailModel detail;
  detail.Id = toolkit::ObjectId::New();
  detail.SCId = "C81";
  detail.SCDetailCategoryId = "SD81";
  detail.Name = "Panel measure";
  detail.MajorRegion = detail.Country = detail.CountryCode = "GLOBAL";
  detail.Year = kYear;
  // March is the one month with a figure. The detail step reads 30 with the amber class in cell 4
  // and "N/A" in the cell after it, so a new month value here can upset that check.
  detail.Mar = 30;
  detail.RAGMar = "amber";
  // The eleven months other than March are flagged as not available one by one, which keeps their
  // unset figures from being taken for a real zero.
  detail.NAJan = detail.NAFeb = true;
  detail.NAApr = detail.NAMay = detail.NAJun = detail.NAJul = detail.NAAug = true;
  detail.NASep = detail.NAOct = detail.NANov = detail.NADec = true;
  detail.Baseline = 20;
  // The starting target, which the edit step changes to 75. The two numbers have to differ, or the
  // wait for the changed definition would prove nothing about the target.
  detail.Target = 60;
  webcb_site::SaveRecord(site.app, "ScorecardDetail", Value(&detail));
  // Four values for BMP1 and none for BMP2, whose row therefore shows "N/A". The bank's figure is
  // not the sum of the others: 12.5 + 7 + 9 is 28.5, not 42.5, so a grid that added up regions and
  // countries would fail. The elements of a braced list are const, hence the copy in r, which
  // lives until its save is done.
  for (auto r : {Row("BMP1", "GLOBAL", "GLOBAL", 42.5, "green", target), Row("BMP1", "AME", "AME", 12.5, "red", target),
                 Row("BMP1", "ASA", "ASA", 7, "amber", target), Row("BMP1", "Canada", "AME", 9, "green", target)})
    webcb_site::SaveRecord(site.app, "BusinessMetricsData", Value(&r));
}

// One long session in which each step's wait is the check of the act before it, so the steps can't
// be reordered: the edits made in the forms decide the row order that the region view and the
// workbook are later tested against. When the browser is done, the same results are checked again
// from outside the page, in the written file and in the store.
TEST_F(ScorecardPanelPageTest, TheAdministratorSeesTheGridSwitchesToARegionAndSavesTheWorkbook) {
  webcb_site::Site& site = webcb_site::StartSite();
  // The steps can't sign in without the administrator's password, so an empty one ends the test
  // here and not later as a puzzling browser failure.
  ASSERT_FALSE(site.adminPassword.empty());
  // These stand before the seeding because SeedScorecardYear empties the collections. Being
  // locals, they are also destroyed when a failed ASSERT returns early from the test.
  webcb_site::KeptTable regions("Region"), rows("BusinessMetricsData"), staged("BusinessMetricsDataTemp");
  webcb_site::KeptTable detailCategories("ScorecardDetailCategory"), detailRows("ScorecardDetail");
  webcb_site::KeptTable master("BusinessDriverL1");
  SeedScorecardYear(site);
  const std::string table = "cb_" + std::to_string(kYear) + "_BusinessDriverL1";
  const std::string y = std::to_string(kYear);
  // Cell indexes depend on the row: the first row of a category also carries the category cell,
  // which moves its figures one to the right. At first BMP1 leads, so its 42.5 is in cell 4 while
  // BMP2's "N/A" is in cell 3. After the reorder BMP2 leads, and the region view finds BMP1's 42.5
  // in cell 3. Since data-loaded was "1" before the year was asked for, the waits also demand the
  // year's own figures.
  std::vector<std::string> steps = {
      "{what: 'the scorecard panel', wait: function (d) { var p = d.getElementById('panel-scorecard');"
      " return p && !p.hidden && p.getAttribute('data-loaded') === '1' && d.getElementById('sc-region').options.length > 2; },"
      " act: function (d, w) { d.getElementById('sc-year').value = '" + y + "'; d.getElementById('sc-show').click(); }}",
      "{what: 'the grid of the year', wait: function (d) { var p = d.getElementById('panel-scorecard');"
      " var r = d.querySelector('#sc-body tr[data-metric=\"BMP1\"]'), n = d.querySelector('#sc-body tr[data-metric=\"BMP2\"]');"
      " return p.getAttribute('data-loaded') === '1' && r && n && r.cells[4].textContent === '42.5' &&"
      " r.cells[4].classList.contains('rag-green') && n.cells[3].textContent === 'N/A' &&"
      " r.querySelector('td.rag-red') && r.cells[0].textContent === 'Panel category' &&"
      " d.querySelectorAll('#bm-rows tr.bm-row').length === 2; },"
      " act: function (d, w) { d.getElementById('bm-add').click(); var h = d.querySelectorAll('#bm-rows .bm-heading');"
      " h[h.length - 1].value = 'Panel added'; var t = d.querySelectorAll('#bm-rows .bm-text');"
      " t[t.length - 1].value = 'Panel added'; d.getElementById('bm-save').click(); }}",
      "{what: 'the added key metric in the grid', wait: function (d) {"
      " var names = Array.prototype.map.call(d.querySelectorAll('#sc-body td.metric-name'), function (t) { return t.textContent; });"
      " return d.getElementById('bm-status').className.indexOf('ok') >= 0 && names.join('|') === 'Panel deposits|Panel without values|Panel added' &&"
      " d.querySelectorAll('#bm-rows tr.bm-row').length === 3; },"
      " act: function (d) { d.querySelector('#bm-rows tr[data-metric=\"BMP2\"] .bm-move').click(); d.getElementById('bm-save').click(); }}",
      "{what: 'the two key metrics reordered', wait: function (d) {"
      " var ids = Array.prototype.map.call(d.querySelectorAll('#sc-body tr[data-metric]'), function (t) { return t.getAttribute('data-metric'); });"
      " return d.getElementById('bm-status').className.indexOf('ok') >= 0 && ids[0] === 'BMP2' && ids[1] === 'BMP1' && ids.length === 3 &&"
      " d.querySelector('#an-metric option[value=\"BMP1\"]') && d.querySelector('#an-country option[value=\"Canada\"]'); },"
      " act: function (d) { d.getElementById('an-metric').value = 'BMP1'; d.getElementById('an-country').value = 'Canada';"
      " d.getElementById('an-show').click(); }}",
      "{what: 'the country analysis and trend line', wait: function (d) { var p = d.getElementById('panel-scorecard-analysis');"
      " if (!p || p.getAttribute('data-loaded') !== '1') return false;"
      " var c = Array.prototype.filter.call(d.querySelectorAll('#an-countries-rows tr'), function (t) { return t.cells[0].textContent === 'Canada'; })[0];"
      " var mar = d.querySelectorAll('#an-trend-rows tr')[2];"
      " return c && c.cells[1].textContent === '9' && mar && mar.cells[1].textContent === '9' &&"
      " d.getElementById('an-trend-chart').getAttribute('data-drawn') === '12' &&"
      " d.querySelectorAll('#an-metrics-rows tr').length === 3; },"
      " act: function (d) { d.getElementById('detail-category').value = 'C81'; d.getElementById('detail-show').click(); }}",
      "{what: 'the scorecard detail', wait: function (d) { var p = d.getElementById('panel-scorecard-detail');"
      " var r = d.querySelector('#detail-rows tr.detail-row');"
      " return p.getAttribute('data-loaded') === '1' && r && r.getAttribute('data-name') === 'Panel measure' &&"
      " r.cells[4].textContent === '30' && r.cells[4].classList.contains('rag-amber') && r.cells[5].textContent === 'N/A'; },"
      " act: function (d) { d.querySelector('#detail-rows .detail-edit').click(); d.getElementById('df-name').value = 'Panel measure renamed';"
      " d.getElementById('df-target').value = '75'; d.getElementById('df-save').click(); }}",
      "{what: 'the changed definition', wait: function (d) { var r = d.querySelector('#detail-rows tr.detail-row');"
      " return d.getElementById('detail-status').className.indexOf('ok') >= 0 && r && r.getAttribute('data-name') === 'Panel measure renamed' &&"
      " r.cells[15].textContent === '75' && !d.getElementById('detail-form').open; },"
      " act: function (d, w) { var s = d.getElementById('sc-region'); s.value = 'AME'; s.dispatchEvent(new w.Event('change'));"
      " d.getElementById('sc-show').click(); }}",
      "{what: 'the region view', wait: function (d) { var p = d.getElementById('panel-scorecard');"
      " var ths = Array.prototype.map.call(d.querySelectorAll('#sc-head th'), function (t) { return t.textContent; });"
      " var r = d.querySelector('#sc-body tr[data-metric=\"BMP1\"]');"
      " return p.getAttribute('data-loaded') === '1' && ths.indexOf('AME') >= 0 && ths.indexOf('ASA') < 0 && r &&"
      // The GLOBAL year-to-date stays the bank's (42.5); the region's own (12.5) is in its column.
      " r.cells[3].textContent === '42.5' && r.cells[5].textContent === '12.5' && d.getElementById('sc-country').options.length === 2; },"
      " act: function (d) { d.getElementById('sc-export').click(); }}",
      "{what: 'the workbook written', wait: function (d) { var a = d.getElementById('sc-export-link');"
      " return !a.hidden && a.getAttribute('href').indexOf('/web-cb/static/template/') === 0 &&"
      " d.getElementById('sc-export-status').className.indexOf('ok') >= 0; },"
      " act: function (d, w) { w.parent.document.body.setAttribute('data-workbook', d.getElementById('sc-export-link').textContent);"
      " var t = d.getElementById('sc-template-metric'); t.value = t.options[1].value; d.getElementById('sc-template').click(); }}",
      "{what: 'the single-metric workbook', wait: function (d) { var a = d.getElementById('sc-template-link');"
      " return !a.hidden && a.getAttribute('href').indexOf('/web-cb/static/template/') === 0 &&"
      " d.getElementById('sc-template-status').className.indexOf('ok') >= 0; },"
      " act: function (d, w) { w.parent.document.body.setAttribute('data-template', d.getElementById('sc-template-link').textContent); }}",
  };
  // The page's results come back as markup. The last two acts therefore copy the names of the two
  // workbooks from their links into attributes of the outer page's body, data-workbook and
  // data-template, from where the code below takes them.
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/dashboard/default", steps, 20000);
  // This has to hold before the markup is searched, since a step that failed would leave the
  // attributes unset. On failure the message carries the first 8000 characters of what the browser
  // saw.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  const std::string marker = "data-workbook=\"";
  const size_t at = dom.find(marker);
  ASSERT_NE(at, std::string::npos);
  // Takes the text between the marker's opening quote and the next quote. For
  // data-workbook="a.xlsx" the start is just after the first quote, and the length is the position
  // of the second quote less that start, which gives a.xlsx.
  const std::string name = dom.substr(at + marker.size(), dom.find('"', at + marker.size()) - at - marker.size());
  // A relative template path counts from the site's working directory, not from that of the test
  // process, so it is joined to workdir before the file is looked for.
  fs::path folder = fs::path(site.webcb->TemplatePath);
  if (folder.is_relative()) folder = fs::path(site.workdir) / folder;
  ASSERT_TRUE(fs::exists(folder / name)) << name;
  const auto sheets = workbook_check::ReadWorkbook((folder / name).string());
  // Required before sheets[0] is read; an empty result would otherwise be indexed out of range.
  ASSERT_EQ(sheets.size(), 1u);
  const auto& s = sheets[0];
  EXPECT_EQ(s.At("B5"), "Panel category");
  // The category spans its key metrics: two seeded and one added make three rows, from 5 to 7.
  // Seeding or adding another metric moves the end of this range.
  EXPECT_EQ(s.merges.count("B5:B7"), 1u);
  // The file follows the order saved in the form, BMP2 first, and not the order of the seed.
  EXPECT_EQ(s.At("C5"), "Panel without values");
  // BMP2 has no values; where the page writes "N/A", the workbook leaves the cell empty.
  EXPECT_EQ(s.At("F5"), "");
  EXPECT_EQ(s.At("C6"), "Panel deposits");
  // The GLOBAL heading holds the bank's figure and colour, as the page's GLOBAL columns; AME's own in
  // its column.
  EXPECT_EQ(s.At("F6"), "42.5");
  // BMP1 is green for the whole bank and red for AME, so the fill of F6 tells which of the two
  // statuses was used beside the figure 42.5.
  EXPECT_EQ(s.fills.at("F6").color, "6AC17B");
  // AME's own 12.5 stands in the column headed AME in row 3. The export was started while the page
  // showed that region.
  EXPECT_EQ(s.At("H6"), "12.5");
  EXPECT_EQ(s.At("C7"), "Panel added");
  EXPECT_EQ(s.At("H3"), "AME");
  // The file is deleted once its content has been checked, so that this run's workbook does not
  // stay in the template folder.
  fs::remove(folder / name);
  // The detail row keeps its figures and takes the changed definition.
  auto [details, derr] = appshared::ReadAll(site.app, "ScorecardDetail");
  ASSERT_FALSE(derr) << derr.Text();
  // Exactly one row means that the edit changed the seeded record and did not store a second one
  // beside it.
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0].GetString("name"), "Panel measure renamed");
  EXPECT_EQ(details[0].GetFloat64("target"), 75);
  EXPECT_EQ(details[0].GetFloat64("mar"), 30);
  EXPECT_EQ(details[0].GetString("ragmar"), "amber");
  // The category holds the three key metrics in the order of the form.
  auto [stored, serr] = appshared::ReadAll(site.app, table);
  ASSERT_FALSE(serr) << serr.Text();
  ASSERT_EQ(stored.size(), 1u);
  const toolkit::List metrics = stored[0].Get("businessmetric").Items();
  // Checked with ASSERT because the next lines index the list up to 2.
  ASSERT_EQ(metrics.size(), 3u);
  EXPECT_EQ(metrics[0].AsM().GetString("id"), "BMP2");
  EXPECT_EQ(metrics[1].AsM().GetString("id"), "BMP1");
  EXPECT_EQ(metrics[2].AsM().GetString("DataPoint"), "Panel added");
  // The id of the added metric is made up on saving, so only its beginning can be tested. rfind
  // with position 0 can match at the very start alone, and returns 0 if the id begins with "BM".
  EXPECT_EQ(metrics[2].AsM().GetString("id").rfind("BM", 0), 0u);
  const std::string tmarker = "data-template=\"";
  const size_t tat = dom.find(tmarker);
  ASSERT_NE(tat, std::string::npos);
  // Cut out in the same way as the first workbook's name, from the second attribute.
  const std::string tname = dom.substr(tat + tmarker.size(), dom.find('"', tat + tmarker.size()) - tat - tmarker.size());
  // Each of the key metrics of this category has a name that begins with "Panel", so the check
  // holds whichever of them the second option of the list stands for.
  EXPECT_NE(tname.find("Panel"), std::string::npos) << tname;
  EXPECT_TRUE(fs::exists(folder / tname)) << tname;
}

// A month whose targets were never uploaded (the owners' workbook gives the actual and the status only):
// the analyses show no achievement ("N/A", not a ratio of the missing target) and chart the year-to-date
// actuals in the statuses' colours instead, saying so under the chart; the metrics ranking charts the
// countries reporting each key metric.
TEST_F(ScorecardPanelPageTest, AnalysesOfAMonthWithoutTargetsShowNoAchievementAndChartTheActuals) {
  webcb_site::Site& site = webcb_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  webcb_site::KeptTable regions("Region"), rows("BusinessMetricsData");
  webcb_site::KeptTable detailCategories("ScorecardDetailCategory"), detailRows("ScorecardDetail");
  // The marker goes to all four values of BMP1, so the bank, both regions and Canada are without a
  // target alike. Actuals and statuses stay as in the other tests, which is why Canada still shows
  // 9 and "Green".
  SeedScorecardYear(site, 130895111188.0);
  const std::string y = std::to_string(kYear);
  // Counts the pixels of a canvas that are close to a colour. The text "#2e7d32" is split into 46,
  // 125 and 50; a pixel counts if its alpha is above 200 and each channel is less than 8 away, so
  // red may run from 39 to 53. The loop moves by 4 because the image data holds four bytes for
  // each pixel.
  const std::string near =
      "function near(c, rgb) { var p = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, n = 0;"
      " var r = parseInt(rgb.substr(1, 2), 16), g = parseInt(rgb.substr(3, 2), 16), b = parseInt(rgb.substr(5, 2), 16);"
      " for (var i = 0; i < p.length; i += 4) if (p[i + 3] > 200 && Math.abs(p[i] - r) < 8 && Math.abs(p[i + 1] - g) < 8 &&"
      " Math.abs(p[i + 2] - b) < 8) n++; return n; }";
  // Finds the first row of a table that mentions Canada, wherever the sorting put it, or gives
  // undefined if there is none. It uses d without taking it as a parameter, so its text must be
  // pasted inside a wait function, where d is in scope.
  const std::string canada = "function canada(id) { return Array.prototype.filter.call(d.querySelectorAll('#' + id + '-rows tr'),"
                             " function (t) { return t.textContent.indexOf('Canada') >= 0; })[0]; }";
  // The last two steps only wait and have no act, as both look at the analysis that the second
  // step opened. A chart passes with more than 300 pixels of its colour, so a few matching edge
  // pixels are not enough. The two country charts are tested for the colour of the status, the
  // metrics chart for a colour of its own, since it shows counts of countries.
  std::vector<std::string> steps = {
      "{what: 'the scorecard panel', wait: function (d) { var p = d.getElementById('panel-scorecard');"
      " return p && p.getAttribute('data-loaded') === '1' && d.getElementById('sc-region').options.length > 2; },"
      " act: function (d) { d.getElementById('sc-year').value = '" + y + "'; d.getElementById('sc-show').click(); }}",
      "{what: 'the key metric offered for analysis', wait: function (d) {"
      " return d.querySelector('#sc-body tr[data-metric=\"BMP1\"]') && d.querySelector('#an-metric option[value=\"BMP1\"]') &&"
      " d.querySelector('#an-country option[value=\"Canada\"]'); },"
      " act: function (d) { d.getElementById('an-metric').value = 'BMP1'; d.getElementById('an-country').value = 'Canada';"
      " d.getElementById('an-show').click(); }}",
      "{what: 'no achievement without a target', wait: function (d) { " + canada +
          " var p = d.getElementById('panel-scorecard-analysis'); if (!p || p.getAttribute('data-loaded') !== '1') return false;"
          " var c = canada('an-countries'), r = canada('an-ranking');"
          " return c && r && c.cells[1].textContent === '9' && c.cells[2].textContent === 'N/A' && c.cells[3].textContent === 'N/A' &&"
          " c.cells[4].textContent === 'Green' && r.cells[3].textContent === 'N/A'; }}",
      "{what: 'the actuals charted in the statuses colours, as the line under each chart says', wait: function (d) { " + near +
          " var basis = function (id) { return d.getElementById(id + '-basis').textContent; };"
          " return /year-to-date actual/.test(basis('an-countries')) && /year-to-date actual/.test(basis('an-ranking')) &&"
          " /countries reporting/.test(basis('an-metrics')) && near(d.getElementById('an-countries-chart'), '#2e7d32') > 300 &&"
          " near(d.getElementById('an-ranking-chart'), '#2e7d32') > 300 && near(d.getElementById('an-metrics-chart'), '#1f5f8b') > 300; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/dashboard/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 4000);
}

// An empty agenda under one category "Agenda category" (`id`, `idx`) with its drivers (code, name) in order.
void SeedAgendaCategory(webcb_site::Site& site, int id, const std::string& idx,
                        const std::vector<std::pair<std::string, std::string>>& drivers) {
  // These names have no year prefix, so the callers keep all three before they seed. SharedAgenda
  // is left empty: a test that needs an item saves it afterwards.
  for (const char* t : {"BusinessDriverL1", "SummaryBusinessDriver", "SharedAgenda"}) webcb_site::ClearTable(site.app, t);
  webcb::BusinessDriverL1Model category;
  category.Id = id;
  category.Idx = idx;
  category.Name = "Agenda category";
  category.Seq = 1;
  // The agenda is built on the category's drivers, so the category gets an empty list of key
  // metrics.
  category.BusinessMetric = webcb::NullableList<webcb::BusinessMetric>::Empty();
  webcb_site::SaveRecord(site.app, "BusinessDriverL1", Value(&category));
  int seq = 0;
  for (const auto& [code, name] : drivers) {
    webcb::SummaryBusinessDriverModel d = webcb::NewSummaryBusinessDriverModel();
    d.Idx = code;
    d.Name = name;
    // Numbers the drivers from 1 in the order of the argument, which makes that order the one to
    // expect in the agenda.
    d.Seq = ++seq;
    d.Parentid = idx;
    d.Parentname = "Agenda category";
    webcb_site::SaveRecord(site.app, "SummaryBusinessDriver", Value(&d));
  }
}

// One driver has an item and the other has none, so the test covers two things at once: the change
// of a stored item, and the blank row which the editor shows for a driver without items and which
// must not be saved as one.
TEST_F(ScorecardPanelPageTest, TheAdministratorEditsTheLeadsOfASharedAgendaItem) {
  webcb_site::Site& site = webcb_site::StartSite();
  webcb_site::KeptTable categories("BusinessDriverL1"), drivers("SummaryBusinessDriver"), agenda("SharedAgenda");
  SeedAgendaCategory(site, 91, "SCA1", {{"BDA1", "Agenda driver"}, {"BDA2", "Quiet driver"}});
  webcb::SharedAgendaModel item = webcb::NewSharedAgendaModel();
  item.Name = "Grow deposits";
  item.RAG = "green";
  item.Leads = webcb::NullableList<std::string>(std::vector<std::string>{"Ann"});
  // The item names its category and its driver both by code and by name, and these have to repeat
  // what SeedAgendaCategory was given, or the page would not find the item under BDA1.
  item.SCId = "SCA1";
  item.SCName = "Agenda category";
  item.BDId = "BDA1";
  item.BusinessDriverName = "Agenda driver";
  item.Seq = 1;
  webcb_site::SaveRecord(site.app, "SharedAgenda", Value(&item));

  // The typed leads end in a space, and the second wait asks for "Ann, Bob" without it. What was
  // typed can't satisfy that wait by itself; the field must have been filled again with the tidied
  // list.
  std::vector<std::string> steps = {
      "{what: 'the agenda, editable', wait: function (d) { var p = d.getElementById('panel-sharedagenda');"
      " var r = d.querySelector('#agenda-body tr[data-driver=\"BDA1\"]');"
      " return p && p.getAttribute('data-loaded') === '1' && r && r.querySelector('.agenda-leads').value === 'Ann' &&"
      " r.querySelector('.agenda-rag').value === 'green' && !d.getElementById('agenda-actions').hidden &&"
      " d.querySelector('#agenda-body tr[data-driver=\"BDA2\"] .agenda-name').value === ''; },"
      " act: function (d) { d.querySelector('#agenda-body tr[data-driver=\"BDA1\"] .agenda-leads').value = 'Ann, Bob ';"
      " d.getElementById('agenda-save').click(); }}",
      "{what: 'the agenda saved', wait: function (d) { var r = d.querySelector('#agenda-body tr[data-driver=\"BDA1\"]');"
      " return d.getElementById('agenda-status').className.indexOf('ok') >= 0 && r &&"
      " r.querySelector('.agenda-leads').value === 'Ann, Bob'; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/dashboard/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  auto q = site.app->NewQuery()->From("SharedAgenda");
  auto [rows, err] = appshared::FetchAll(q);
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(rows.size(), 1u) << "the empty driver keeps no item";
  EXPECT_EQ(rows[0].GetString("name"), "Grow deposits");
  EXPECT_EQ(rows[0].GetString("rag"), "green");
  // The one text of the input field is stored as a list: "Ann, Bob " is split at the comma into
  // two entries, and the second must come out as "Bob" with no spaces around it.
  ASSERT_EQ(rows[0].Get("leads").Len(), 2u);
  EXPECT_EQ(rows[0].Get("leads").Items()[1].Str(), "Bob");
}

// A driver keeps several agenda items: the administrator adds a second item to a driver (what was typed
// stays), saves, sees both read back in order and finds both in the store under the driver; then removes
// the first and saves, and the store keeps the second alone.
TEST_F(ScorecardPanelPageTest, TheAdministratorAddsASecondAgendaItemToADriverAndRemovesOne) {
  webcb_site::Site& site = webcb_site::StartSite();
  webcb_site::KeptTable categories("BusinessDriverL1"), drivers("SummaryBusinessDriver"), agenda("SharedAgenda");
  SeedAgendaCategory(site, 92, "SCB1", {{"BDB1", "Grow driver"}, {"BDB2", "Quiet driver"}});
  // Reads the store anew at each call, once after each of the two browser runs. It uses EXPECT
  // because ASSERT returns without a value, which does not compile in a function that returns the
  // rows.
  const auto stored = [&]() {
    auto q = site.app->NewQuery()->From("SharedAgenda");
    auto [rows, err] = appshared::FetchAll(q);
    EXPECT_FALSE(err) << err.Text();
    return rows;
  };
  // The functions rowsOf, names, button, rowspan, type and saved that the steps call come from
  // this text. It is pasted into each wait or act that uses one of them, as the steps share no
  // scope of their own.
  const std::string helpers = site_common::AgendaStepHelpersJs("BDB1");
  // The two drivers start with one row each, so the rowspan is 2 and becomes 3 with the added row.
  // The names are joined with "|", so "Open branches|" means a filled row followed by an empty
  // one. The add button has to move to the driver's last row, while the name and status typed
  // before the click must survive the redrawing, although nothing has been saved yet.
  std::vector<std::string> steps = {
      "{what: 'one row of each driver, with its buttons', wait: function (d) { " + helpers +
          " var p = d.getElementById('panel-sharedagenda');"
          " return p && p.getAttribute('data-loaded') === '1' && rowsOf(d, 'BDB1').length === 1 && rowsOf(d, 'BDB2').length === 1 &&"
          " button(rowsOf(d, 'BDB1')[0], 'agenda-add') && button(rowsOf(d, 'BDB1')[0], 'agenda-remove') && rowspan(d) === '2' &&"
          " d.querySelector('#sa-agenda thead th.agenda-actions-head'); },"
          " act: function (d, w) { " + helpers + " var r = rowsOf(d, 'BDB1')[0]; type(w, r, '.agenda-name', 'Open branches');"
          " r.querySelector('.agenda-rag').value = 'green'; button(r, 'agenda-add').click(); }}",
      "{what: 'a second, empty row of the driver, the typed item kept', wait: function (d) { " + helpers +
          " var rows = rowsOf(d, 'BDB1'); return rows.length === 2 && names(d, 'BDB1') === 'Open branches|' && rowspan(d) === '3' &&"
          " rows[0].querySelector('.agenda-rag').value === 'green' && !button(rows[0], 'agenda-add') && button(rows[1], 'agenda-add') &&"
          " /added below its last one/.test(d.getElementById('agenda-status').textContent); },"
          " act: function (d, w) { " + helpers + " var r = rowsOf(d, 'BDB1')[1]; type(w, r, '.agenda-name', 'Hire advisers');"
          " r.querySelector('.agenda-rag').value = 'amber'; type(w, r, '.agenda-leads', 'Ann, Bob '); d.getElementById('agenda-save').click(); }}",
      "{what: 'both items saved and read back in order', wait: function (d) { " + helpers +
          " var rows = rowsOf(d, 'BDB1'); return saved(d) && names(d, 'BDB1') === 'Open branches|Hire advisers' &&"
          " rows[1].querySelector('.agenda-rag').value === 'amber' && rows[1].querySelector('.agenda-leads').value === 'Ann, Bob' &&"
          " rowsOf(d, 'BDB2').length === 1 && names(d, 'BDB2') === ''; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/dashboard/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  {
    // Read in a block of its own, so that the name rows is free for the second reading at the end
    // of the test.
    const auto rows = stored();
    ASSERT_EQ(rows.size(), 2u) << "the empty driver keeps no item";
    EXPECT_EQ(rows[0].GetString("name"), "Open branches");
    EXPECT_EQ(rows[0].GetString("rag"), "green");
    EXPECT_EQ(rows[1].GetString("name"), "Hire advisers");
    EXPECT_EQ(rows[1].GetString("rag"), "amber");
    ASSERT_EQ(rows[1].Get("leads").Len(), 2u);
    EXPECT_EQ(rows[1].Get("leads").Items()[1].Str(), "Bob");
    // The row added in the browser had no stored record to take its links from, so both items are
    // checked for the codes of the driver and the category.
    for (const auto& r : rows) {
      EXPECT_EQ(r.GetString("bdid"), "BDB1");
      EXPECT_EQ(r.GetString("scid"), "SCB1");
    }
  }

  // The list is replaced, not extended, and run from the dashboard's address again, so the first
  // wait sees the items as loaded from the store. Removing changes the editor alone: the rowspan
  // falls back to 2 and the status asks to save, and only the click on agenda-save takes the item
  // out of the store.
  steps = {
      "{what: 'the two stored items', wait: function (d) { " + helpers +
          " var p = d.getElementById('panel-sharedagenda');"
          " return p && p.getAttribute('data-loaded') === '1' && names(d, 'BDB1') === 'Open branches|Hire advisers'; },"
          " act: function (d) { " + helpers + " button(rowsOf(d, 'BDB1')[0], 'agenda-remove').click(); }}",
      "{what: 'the first item removed from the editor', wait: function (d) { " + helpers +
          " return names(d, 'BDB1') === 'Hire advisers' && rowspan(d) === '2' &&"
          " /save the agenda/.test(d.getElementById('agenda-status').textContent); },"
          " act: function (d) { d.getElementById('agenda-save').click(); }}",
      "{what: 'the one item saved', wait: function (d) { " + helpers +
          " return saved(d) && names(d, 'BDB1') === 'Hire advisers' && rowsOf(d, 'BDB1').length === 1; }}",
  };
  dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/dashboard/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  const auto rows = stored();
  // One record left, with the second item's name, shows that the save deleted the removed item and
  // did not merely add or update the ones still in the editor.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("name"), "Hire advisers");
  EXPECT_EQ(rows[0].GetString("bdid"), "BDB1");
}

// The grid of kYear shown: the first step of the tests below, after which the key-metric form holds the
// category and its driver positions.
std::string ShowTheYear() {
  // The year is typed only after the panel's first load has ended and the region list is filled.
  // The step does not check the result of its own click; the step that follows it must wait for
  // something that belongs to the year.
  return "{what: 'the scorecard panel', wait: function (d) { var p = d.getElementById('panel-scorecard');"
         " return p && !p.hidden && p.getAttribute('data-loaded') === '1' && d.getElementById('sc-region').options.length > 2; },"
         " act: function (d) { d.getElementById('sc-year').value = '" + std::to_string(kYear) + "'; d.getElementById('sc-show').click(); }}";
}

// The driver of each position of the form, "BMP1=D81|BMP2=" in the table's order; "" before they show.
const char* const kPositionsJs =
    "function positions(d) { if (d.getElementById('bm-positions').getAttribute('data-positions') !== 'loaded') return '';"
    " return Array.prototype.map.call(d.querySelectorAll('#bm-position-rows tr.bm-position'), function (t) {"
    " return t.getAttribute('data-metric') + '=' + t.querySelector('select.bm-driver').value; }).join('|'); }";

TEST_F(ScorecardPanelPageTest, TheAdministratorMovesKeyMetricsToOtherDriversAndSeesThemAfterAReload) {
  webcb_site::Site& site = webcb_site::StartSite();
  webcb_site::KeptTable regions("Region"), rows("BusinessMetricsData"), staged("BusinessMetricsDataTemp");
  webcb_site::KeptTable detailCategories("ScorecardDetailCategory"), detailRows("ScorecardDetail");
  webcb_site::KeptTable master("BusinessDriverL1");
  SeedScorecardYear(site);
  // Parentheses around the function's text and "(d)" after it turn it into an expression that is
  // called on the spot, so it can stand in a comparison within any wait. Until the positions are
  // loaded it gives an empty text, the comparison is false and the step goes on waiting.
  const std::string p = std::string("(") + kPositionsJs + ")(d)";
  // The save swaps in new drivers, D82 for BMP1 and D81 for BMP2. Before the reload the old
  // document is marked with data-left; a new document lacks the mark, so the next wait can't pass
  // on the page that is about to go. At the end the status line must be hidden, which shows that
  // the positions come from loading and not from the earlier save.
  std::vector<std::string> steps = {
      ShowTheYear(),
      // The category's drivers by their order, then no other category's; the stored drivers chosen.
      "{what: 'the driver positions of the category', wait: function (d) {"
      " var o = Array.prototype.map.call(d.querySelectorAll('#bm-position-rows tr[data-metric=\"BMP2\"] option'), function (x) { return x.value + ':' + x.textContent; });"
      " return " + p + " === 'BMP1=D81|BMP2=' && o.join('|') === ':No driver|D81:Panel driver|D82:Second driver' &&"
      " !d.getElementById('bm-save-positions').disabled && d.querySelector('#bm-position-rows tr.bm-position td').textContent === '1'; },"
      " act: function (d) { d.querySelector('#bm-position-rows tr[data-metric=\"BMP1\"] select').value = 'D82';"
      " d.querySelector('#bm-position-rows tr[data-metric=\"BMP2\"] select').value = 'D81';"
      " d.getElementById('bm-save-positions').click(); }}",
      "{what: 'the positions saved', wait: function (d) { var s = d.getElementById('bm-positions-status');"
      " return s.className.indexOf('ok') >= 0 && s.textContent === 'The driver positions of Panel category are saved.' &&"
      " " + p + " === 'BMP1=D82|BMP2=D81'; },"
      " act: function (d, w) { d.documentElement.setAttribute('data-left', '1'); w.location.reload(); }}",
      "{what: 'the page again', wait: function (d) { var q = d.getElementById('panel-scorecard');"
      " return !d.documentElement.hasAttribute('data-left') && q && q.getAttribute('data-loaded') === '1' &&"
      " d.getElementById('sc-region').options.length > 2; },"
      " act: function (d) { d.getElementById('sc-year').value = '" + std::to_string(kYear) + "'; d.getElementById('sc-show').click(); }}",
      "{what: 'the new positions after the reload', wait: function (d) { return " + p + " === 'BMP1=D82|BMP2=D81' &&"
      " d.getElementById('bm-positions-status').hidden; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/dashboard/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  // The master holds the new drivers, nothing else of it changed; the year's drivers were rebuilt.
  auto [stored, err] = appshared::ReadAll(site.app, "BusinessDriverL1");
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(stored.size(), 1u);
  const toolkit::List metrics = stored[0].Get("businessmetric").Items();
  ASSERT_EQ(metrics.size(), 2u);
  EXPECT_EQ(metrics[0].AsM().GetString("id"), "BMP1");
  EXPECT_EQ(metrics[0].AsM().GetString("bdid"), "D82");
  EXPECT_EQ(metrics[1].AsM().GetString("bdid"), "D81");
  // A field that the position form does not edit, read back to show that the save kept the rest of
  // the key metric and did not write a record of ids and drivers only.
  EXPECT_EQ(metrics[1].AsM().GetString("DataPoint"), "Panel without values");
  webcb::SummaryBusinessDriverModel first;
  // ReadOne gives back an error, which is false on success; a driver D81 lost in the rebuild would
  // stop the test here.
  ASSERT_FALSE(appshared::ReadOne(site.app, "cb_" + std::to_string(kYear) + "_SummaryBusinessDriver",
                                  {dalven::Eq("Id", "D81")}, &first));
  // The seed put no key metrics into D81, so the two found here come from the rebuild. BMP1 is
  // counted too, although the master now has it under D82: the rebuild hands the category's
  // metrics to its first driver.
  EXPECT_EQ(first.BusinessMetrics.size(), 2u);
}

// Signed out in another request, the panels' buttons answer with the session's end and a link to sign
// in, never with an empty panel or "The server answered 200.".
TEST_F(ScorecardPanelPageTest, AfterTheSessionEndedThePanelsSaySoWithALinkToSignIn) {
  webcb_site::Site& site = webcb_site::StartSite();
  webcb_site::KeptTable regions("Region"), rows("BusinessMetricsData"), staged("BusinessMetricsDataTemp");
  webcb_site::KeptTable detailCategories("ScorecardDetailCategory"), detailRows("ScorecardDetail");
  webcb_site::KeptTable master("BusinessDriverL1");
  SeedScorecardYear(site);
  const std::string p = std::string("(") + kPositionsJs + ")(d)";
  // The message of the box: its text and its one link to web-cb's sign-in page.
  const std::string ended =
      "function ended(box) { var a = box.querySelectorAll('a'); return !box.hidden && box.textContent === 'Your session has ended. Sign in again.' &&"
      " a.length === 1 && a[0].getAttribute('href') === '/web-cb/acluser/default' && a[0].textContent === 'Sign in again.'; }";
  // The logout runs as a fetch from within the page, so the page stays open with its forms filled
  // while its session ends. The mark data-signed-out is set only when the answer has arrived;
  // without that wait the first save could still reach the server as a signed-in request. Then the
  // key-metric save, the positions save and the grid are tried in turn, each with its own status
  // box.
  std::vector<std::string> steps = {
      ShowTheYear(),
      "{what: 'the grid and the form', wait: function (d) { return d.querySelector('#sc-body tr[data-metric=\"BMP1\"]') &&"
      " d.querySelectorAll('#bm-rows tr.bm-row').length === 2 && " + p + " === 'BMP1=D81|BMP2='; },"
      " act: function (d, w) { w.fetch('/web-cb/acluser/logout', { credentials: 'same-origin' }).then(function () {"
      " d.documentElement.setAttribute('data-signed-out', '1'); }); }}",
      "{what: 'signed out', wait: function (d) { return d.documentElement.getAttribute('data-signed-out') === '1'; },"
      " act: function (d) { d.getElementById('bm-save').click(); }}",
      "{what: 'the key-metric save refused as the end of the session', wait: function (d) { " + ended +
      " return ended(d.getElementById('bm-status')) && d.getElementById('bm-status').className.indexOf('error') >= 0; },"
      " act: function (d) { d.getElementById('bm-save-positions').click(); }}",
      "{what: 'the positions save refused the same way', wait: function (d) { " + ended +
      " return ended(d.getElementById('bm-positions-status')); },"
      " act: function (d) { d.getElementById('sc-show').click(); }}",
      "{what: 'the grid says so instead of showing nothing', wait: function (d) { " + ended +
      " var p = d.getElementById('panel-scorecard');"
      " return p.getAttribute('data-loaded') === '1' && ended(d.getElementById('sc-status')) &&"
      " d.querySelector('#sc-body tr[data-message]').textContent === 'The scorecard could not be shown.' &&"
      " d.body.textContent.indexOf('The server answered') < 0; }}",
  };
  std::string dom = webcb_site::RunDriver("admin", site.adminPassword, "/web-cb/dashboard/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  // Nothing was saved after the session ended.
  auto [stored, err] = appshared::ReadAll(site.app, "BusinessDriverL1");
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(stored.size(), 1u);
  // The first key metric still has the driver from the seed, so the position save sent after the
  // logout left the master as it was.
  EXPECT_EQ(stored[0].Get("businessmetric").Items()[0].AsM().GetString("bdid"), "D81");
}

// A reader of the scorecard (the read right of DASHBOARD, SCORECARD and SHAREDAGENDA only).
void GrantReader(webcb_site::Site& site) {
  // The group is made before the user who is put in it, and its code is the role id of the access
  // rows saved below.
  webcb_site::AddGroup("CB_SCREADER", "Scorecard readers");
  webcb_site::AddUser("screader", "Reader-pass-1", {"CB_SCREADER"}, "Scorecard Reader");
  for (const char* access : {"DASHBOARD", "SCORECARD", "SHAREDAGENDA"}) {
    // An earlier row for the same role and access is deleted first. Each row saved below gets a
    // new id, so without this a second run would add another row beside the old one instead of
    // replacing it.
    auto del = site.acl->NewQuery()
                   ->From("acl_accessibility")
                   ->Where(dalven::Eq("roleid", "CB_SCREADER"), dalven::Eq("accessid", access))
                   ->Delete();
    del->Exec(M());
    del->Close();
    webcb::AccessibilityModel row;
    row.ID = toolkit::ObjectId::New();
    row.RoleID = "CB_SCREADER";
    row.AccessID = access;
    row.Title = access;
    row.Url = "/web-cb/dashboard/default";
    row.AllowStatus = true;
    // Read is the one right that is set; the others stay as the model creates them. The test
    // relies on this, since it expects "Access denied" for both saves.
    row.Global.Read = true;
    // Save returns an error, so false means success. A failed ASSERT leaves this helper and marks
    // the test as failed, but the test that called it runs on.
    ASSERT_FALSE(site.webcb->AclCtx->Save(row));
  }
}

// Checks the reader twice over: first that the page offers no way to edit, then that the server
// refuses when the hidden form is used all the same. The second half matters because the form is
// still in the page for a reader, filled but not shown.
TEST_F(ScorecardPanelPageTest, AReaderSeesTheGridWithoutEditingAndASaveAnywayIsRefused) {
  webcb_site::Site& site = webcb_site::StartSite();
  webcb_site::KeptTable regions("Region"), rows("BusinessMetricsData"), staged("BusinessMetricsDataTemp");
  webcb_site::KeptTable detailCategories("ScorecardDetailCategory"), detailRows("ScorecardDetail");
  webcb_site::KeptTable categories("BusinessDriverL1"), drivers("SummaryBusinessDriver"), agenda("SharedAgenda");
  SeedScorecardYear(site);
  GrantReader(site);
  const std::string y = std::to_string(kYear);
  // The editing elements exist, so their visibility is tested by offsetParent, which is null when
  // an element or one of its ancestors is not displayed. The act then unhides the frame itself and
  // clicks save. Each save has a status box of its own, so the refusal of the key metrics can't be
  // mistaken for that of the positions.
  std::vector<std::string> steps = {
      "{what: 'the dashboard of a reader', wait: function (d) { var p = d.getElementById('panel-scorecard');"
      " var a = d.getElementById('panel-sharedagenda'), f = d.querySelector('.bm-frame'), det = d.querySelector('.detail-frame');"
      " return p && p.getAttribute('data-loaded') === '1' && f && f.hidden && a && a.getAttribute('data-loaded') === '1' &&"
      " d.getElementById('agenda-actions').hidden && !d.querySelector('#agenda-body input') && det &&"
      " det.getAttribute('data-detail-update') === ''; },"
      " act: function (d) { d.getElementById('sc-year').value = '" + y + "'; d.getElementById('sc-show').click(); }}",
      "{what: 'the grid of the year, read-only', wait: function (d) {"
      " var r = d.querySelector('#sc-body tr[data-metric=\"BMP1\"]');"
      " var shown = function (e) { return e.offsetParent !== null; };"
      " return d.getElementById('panel-scorecard').getAttribute('data-loaded') === '1' && r && r.cells[4].textContent === '42.5' &&"
      " d.querySelectorAll('#bm-rows tr.bm-row').length === 2 &&"
      " d.getElementById('bm-positions').getAttribute('data-positions') === 'loaded' &&"
      " !shown(d.getElementById('bm-save-positions')) && !shown(d.getElementById('bm-positions')) &&"
      " !Array.prototype.some.call(d.querySelectorAll('select.bm-driver'), shown); },"
      " act: function (d) { d.querySelector('.bm-frame').hidden = false; d.getElementById('bm-add').click();"
      " var h = d.querySelectorAll('#bm-rows .bm-heading'); h[h.length - 1].value = 'Not allowed';"
      " d.getElementById('bm-save').click(); }}",
      "{what: 'the refusal shown at the form', wait: function (d) { var s = d.getElementById('bm-status');"
      " return !s.hidden && s.className.indexOf('error') >= 0 && s.textContent === 'Access denied'; },"
      " act: function (d) { d.querySelector('#bm-position-rows tr[data-metric=\"BMP2\"] select').value = 'D82';"
      " d.getElementById('bm-save-positions').click(); }}",
      "{what: 'the positions refused at the form', wait: function (d) { var s = d.getElementById('bm-positions-status');"
      " return !s.hidden && s.className.indexOf('error') >= 0 && s.textContent === 'Access denied'; }}",
  };
  // Signed in with the name and password that GrantReader has just set up, which must stay the
  // same in both places.
  std::string dom = webcb_site::RunDriver("screader", "Reader-pass-1", "/web-cb/dashboard/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  auto [stored, err] = appshared::ReadAll(site.app, "cb_" + y + "_BusinessDriverL1");
  ASSERT_FALSE(err) << err.Text();
  ASSERT_EQ(stored.size(), 1u);
  // The form held a third row, "Not allowed", when it was sent, so a length of 2 is the seeded
  // list.
  EXPECT_EQ(stored[0].Get("businessmetric").Len(), 2u) << "the refused save changed nothing";
  auto [masters, merr] = appshared::ReadAll(site.app, "BusinessDriverL1");
  ASSERT_FALSE(merr) << merr.Text();
  ASSERT_EQ(masters.size(), 1u);
  // BMP2 had no driver in the seed and D82 was chosen for it in the form, so an empty text here
  // means that the choice did not reach the master.
  EXPECT_EQ(masters[0].Get("businessmetric").Items()[1].AsM().GetString("bdid"), "") << "the refused positions changed nothing";
}

}  // namespace
