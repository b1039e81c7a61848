// The dashboard's writes in a real browser: the seeded administrator picks an initiative of the panel,
// is told to write a comment before an empty one is sent, adds a comment and reads its log, moves the
// initiative to another life cycle and stage, adds a row of the driver summary and an execution-tracker
// row (each after the messages at its fields), and saves the dashboard as PDF, whose answered link opens
// the PDF. The PDF's pages, rendered by pdftoppm, are inked and hold the red of the panel's status where
// the page shows it; the store holds the moved initiative (one record, its other fields kept), the
// comment with its log row, the driver row and the tracker row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "rudev_site/site_fixture.h"
#include "site_common/site_common.h"
#include "toolkit/image.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Inserts one document and names the table when the store answers an error. ASSERT ends this
// function alone, not the test that called it.
void SeedEdits(const dalven::ConnectionPtr& conn, const std::string& table, const M& doc) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
}

// Deletes the rows that match the filter, which each caller chooses so that it covers the test's
// own rows. EXPECT records a failed delete and lets the query be closed and the rest of the
// clean-up go on.
void UnseedEdits(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::FilterPtr& where) {
  auto q = conn->NewQuery()->From(table)->Where(where)->Delete();
  EXPECT_FALSE(q->Exec()) << table;
  q->Close();
}

// Reads the matching rows as maps. When the cursor cannot be opened the failure is recorded and
// the vector stays empty, so the size check that follows each call stops the test before a row is
// indexed.
std::vector<M> EditsRows(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::FilterPtr& where) {
  std::vector<M> rows;
  auto q = conn->NewQuery()->From(table)->Where(where);
  auto [cur, err] = q->Cursor();
  EXPECT_FALSE(err) << err.Text();
  if (!err && cur) { EXPECT_FALSE(cur->Fetch(&rows, 0, true)); }
  q->Close();
  return rows;
}

class DashboardEditsPageTest : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp, so on a machine without Chromium the site is not started here
  // and the test body does not run.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    rudev_site::StartSite();
  }
};

// The steps make their changes through the page, as a user would, and the store is read directly
// once they are over, so both what the page shows and what was stored are checked. The order of
// the edits matters: the comment is written before the move, so that the move has a comment to
// carry over and the log row points at the id from before it.
TEST_F(DashboardEditsPageTest, TheAdministratorCommentsMovesTracksAndSavesThePdf) {
  // SetUp has called StartSite already; the call here is for the Site it gives back, with its
  // connection, its working directory and the administrator's password.
  rudev_site::Site& site = rudev_site::StartSite();
  ASSERT_FALSE(site.adminPassword.empty());
  // The initiative's two dates are built from the current year, so the fixture lies in that year
  // whenever the test runs.
  const int year = toolkit::Time::Now().UTC().Year();
  // Two life cycles with one stage each, the fewest that allow a move between them: ELC1 with ESL1
  // is where the initiative starts, ELC2 with ESL2 where it goes. The page shows the names, such
  // as "Explore / Scout", while the initiative stores the codes.
  for (const auto& [code, name, stage, stageName, seq] :
       std::vector<std::tuple<const char*, const char*, const char*, const char*, int64_t>>{
           {"ELC1", "Explore", "ESL1", "Scout", 1}, {"ELC2", "Expand", "ESL2", "Scale up", 2}})
    SeedEdits(site.app, "MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", code}, {"Name", name}, {"Seq", seq},
                                         {"sublc", Value(List{Value(M{{"Id", stage}, {"Name", stageName}})})}});
  // The tracker form's segment choice takes this _id as its value, and the listed row shows the
  // name in its place: ESEG1 is chosen, "Retail banking" is read back.
  SeedEdits(site.app, "MasterSegment", M{{"_id", "ESEG1"}, {"name", "Retail banking"}, {"color", "#1f4e9c"}});
  // The driver row's parent is a scorecard category.
  SeedEdits(site.app, "BusinessDriverL1", M{{"_id", int64_t{9101}}, {"idx", "ESC9"}, {"name", "Browser category"}, {"seq", int64_t{99}}});
  // Held in a variable because two later checks need it: the moved record must not have this id,
  // and the comment's log row must have it.
  const toolkit::ObjectId before = toolkit::ObjectId::New();
  // InitiativeID stays E-100 over the move and is how the record is found again afterwards.
  // InvestmentId, type and ProjectIds are changed by no step; they are there to be read back, as
  // proof that the move carries over more than the fields it sets.
  SeedEdits(site.app, "Initiative",
        M{{"_id", Value(before)}, {"InitiativeID", "E-100"}, {"ProgramName", "Edits target"}, {"ClarityId", "CL-E100"},
          {"StartDate", Value(toolkit::Time::Date(year, 1, 5))}, {"FinishDate", Value(toolkit::Time::Date(year, 12, 5))},
          {"type", "CBLED"}, {"BusinessImpact", "High"}, {"BusinessDriverImpact", "Primary"}, {"LifeCycleId", "ELC1"},
          {"SubLifeCycleId", "ESL1"}, {"DisplayProgress", "red"}, {"InvestmentId", "INV-E100"},
          {"ProjectIds", Value(List{Value("PX-1")})}});

  // The start of a script call that puts an attribute on the body of the parent document, outside
  // the page being driven. The PDF step leaves two results there: data-pdf-file, the file name
  // this test reads later, and data-pdf, the status and first four bytes of the fetched file,
  // which the last step waits for as "200 %PDF".
  const std::string keep = "w.parent.document.body.setAttribute";
  // A step's wait describes the outcome of the act before it, so a step cannot be moved or dropped
  // on its own: the second step saves an empty comment, the third waits for the message that this
  // must bring. Setting a value from script raises no change event, so the acts send one where the
  // page has to react. The first act also starts collecting script errors in w.__errors, and the
  // last step asks for that list to be empty, which covers the whole way between them.
  const std::vector<std::string> steps = {
      "{what: 'the initiative among the panel\\'s', wait: function (d, w) { var s = d.getElementById('edits-initiative');"
      " return d.getElementById('dashboard-panel').hasAttribute('data-loaded') && s &&"
      " Array.prototype.some.call(s.options, function (o) { return o.textContent === 'Edits target (E-100)'; }); },"
      " act: function (d, w) { w.__errors = []; w.addEventListener('error', function (e) { w.__errors.push(String(e.message)); });"
      " var s = d.getElementById('edits-initiative');"
      " s.value = Array.prototype.filter.call(s.options, function (o) { return o.textContent === 'Edits target (E-100)'; })[0].value;"
      " s.dispatchEvent(new w.Event('change')); }}",
      "{what: 'its comments and life cycle', wait: function (d) { return d.getElementById('initiative-edits').hasAttribute('data-loaded') &&"
      " !d.getElementById('edits-detail').hidden && d.getElementById('edits-stage').textContent === 'Explore / Scout' &&"
      " d.getElementById('edits-comment-rows').textContent === 'No comments yet.'; },"
      " act: function (d) { d.getElementById('edits-comment-save').click(); }}",
      "{what: 'the message at the empty comment', wait: function (d) { return !d.getElementById('edits-comment-error').hidden; },"
      " act: function (d) { d.getElementById('edits-comment').value = 'Browser comment'; d.getElementById('edits-comment-save').click(); }}",
      "{what: 'the comment saved and listed under its author', wait: function (d) { var s = d.getElementById('edits-comment-status');"
      " var rows = d.querySelectorAll('#edits-comment-rows tr');"
      " return s.className.indexOf('ok') >= 0 && rows.length === 1 && rows[0].cells[0].textContent === 'Browser comment' &&"
      " rows[0].cells[1].textContent === 'admin'; },"
      " act: function (d) { d.querySelector('#edits-comment-rows tr button').click(); }}",
      "{what: 'the comment in its log', wait: function (d) { var l = d.getElementById('edits-log');"
      " return !l.hidden && l.getAttribute('data-entries') === '1' && d.getElementById('edits-log-rows').textContent.indexOf('Insert') === 0; },"
      " act: function (d, w) { var s = d.getElementById('edits-move-lifecycle'); s.value = 'ELC2'; s.dispatchEvent(new w.Event('change'));"
      " d.getElementById('edits-move-stage').value = 'ESL2'; d.getElementById('edits-move-save').click(); }}",
      "{what: 'the initiative at its new life cycle, still chosen', wait: function (d) {"
      " var s = d.getElementById('edits-move-status'), p = d.getElementById('edits-initiative');"
      " return s.className.indexOf('ok') >= 0 && s.textContent === 'Moved to Expand.' &&"
      " d.getElementById('edits-stage').textContent === 'Expand / Scale up' &&"
      " p.options[p.selectedIndex].textContent === 'Edits target (E-100)' && d.querySelectorAll('#edits-comment-rows tr').length === 1; },"
      " act: function (d) { d.getElementById('tab-tracker').click(); }}",
      "{what: 'the tracker tab', wait: function (d) { return !d.getElementById('dashboard-part-tracker').hidden &&"
      " d.getElementById('tracker-panel').hasAttribute('data-loaded') && !d.getElementById('tracker-add').hidden; },"
      " act: function (d) { d.getElementById('tracker-add').click(); }}",
      "{what: 'the row form with the masters', wait: function (d) { return !d.getElementById('tracker-form').hidden &&"
      " d.getElementById('tracker-segment').options.length > 1 && d.getElementById('tracker-lifecycle').options.length > 2; },"
      " act: function (d) { d.getElementById('tracker-ytd').value = 'twelve'; d.getElementById('tracker-save').click(); }}",
      "{what: 'the messages at the fields', wait: function (d) { return !d.getElementById('tracker-segment-error').hidden &&"
      " !d.getElementById('tracker-deliverable-error').hidden && !d.getElementById('tracker-ytd-error').hidden; },"
      " act: function (d) { d.getElementById('tracker-segment').value = 'ESEG1'; d.getElementById('tracker-lifecycle').value = 'ELC2';"
      " d.getElementById('tracker-deliverable').value = 'Browser deliverable'; d.getElementById('tracker-rag').value = 'Green';"
      " d.getElementById('tracker-ytd').value = '12'; d.getElementById('tracker-progress').value = 'Rolled out';"
      " d.getElementById('tracker-save').click(); }}",
      "{what: 'the tracker row listed with its names and status', wait: function (d) {"
      " var r = Array.prototype.filter.call(d.querySelectorAll('#tracker-rows tr[data-tracker]'), function (t) {"
      " return t.cells[2].textContent === 'Browser deliverable'; })[0];"
      " return d.getElementById('tracker-status').className.indexOf('ok') >= 0 && d.getElementById('tracker-form').hidden && r &&"
      " r.cells[0].textContent === 'Retail banking' && r.cells[1].textContent === 'Expand' && r.cells[3].textContent === 'Green' &&"
      " r.cells[4].textContent === '12'; },"
      " act: function (d) { d.getElementById('tab-initiatives').click(); }}",
      "{what: 'the driver summary editor', wait: function (d) { return !d.getElementById('dashboard-part-initiatives').hidden &&"
      " d.getElementById('driver-editor').hasAttribute('data-loaded'); },"
      " act: function (d) { d.getElementById('driver-pick').value = ''; d.getElementById('driver-pick').dispatchEvent(new Event('change'));"
      " d.getElementById('driver-seq').value = '1.5'; d.getElementById('driver-save').click(); }}",
      "{what: 'the messages at the driver fields', wait: function (d) { return !d.getElementById('driver-name-error').hidden &&"
      " !d.getElementById('driver-seq-error').hidden; },"
      " act: function (d) { d.getElementById('driver-name').value = 'Browser driver'; d.getElementById('driver-code').value = 'EBD1';"
      " d.getElementById('driver-category').value = 'Business Protection'; d.getElementById('driver-seq').value = '7';"
      " var parent = d.getElementById('driver-parent'); parent.value = 'ESC9';"
      " if (parent.value !== 'ESC9') throw new Error('the scorecard categories offered: ' +"
      " Array.prototype.map.call(parent.options, function (o) { return o.value + '=' + o.textContent; }).join());"
      " d.getElementById('driver-save').click(); }}",
      "{what: 'the driver row saved and chosen', wait: function (d) { var p = d.getElementById('driver-pick');"
      " return d.getElementById('driver-status').className.indexOf('ok') >= 0 && p.value !== '' &&"
      " p.options[p.selectedIndex].textContent === 'EBD1 \u2013 Browser driver' && d.getElementById('driver-seq').value === '7'; }}",
      "{what: 'the panel with the red status', wait: function (d) { return !d.getElementById('dashboard-part-initiatives').hidden &&"
      " d.querySelector('#panel-rows .status-chip[data-status=Red]'); },"
      " act: function (d) { d.getElementById('dashboard-save-pdf').click(); }}",
      "{what: 'the link of the PDF', wait: function (d) { var a = d.getElementById('dashboard-pdf-link');"
      " return !a.hidden && a.getAttribute('href').indexOf('/rud-ev/static/download/') === 0 &&"
      " d.getElementById('dashboard-pdf-status').className.indexOf('ok') >= 0; },"
      " act: function (d, w) { var href = d.getElementById('dashboard-pdf-link').getAttribute('href');"
      " " + keep + "('data-pdf-file', href.slice(href.lastIndexOf('/') + 1));"
      " w.fetch(href, {credentials: 'same-origin'}).then(function (r) { return r.arrayBuffer().then(function (b) {"
      " var head = String.fromCharCode.apply(null, new Uint8Array(b.slice(0, 4)));"
      " " + keep + "('data-pdf', r.status + ' ' + head); }); }); }}",
      "{what: 'the PDF fetched, no script error', wait: function (d, w) { var p = w.parent.document.body.getAttribute('data-pdf') || '';"
      " return p === '200 %PDF' && w.__errors.length === 0; }}",
  };
  // The browser's part is over when this returns. What follows reads the result from three places:
  // the returned document text, the PDF file on disk and the store.
  const std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/dashboard/default", steps, 20000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  // Finds where the page's content begins, so that a failure prints up to 8000 characters from
  // there and not the markup before it. When the mark is missing, the text is printed from its
  // start.
  const size_t main = seen.find("id=\"content\"");
  // An empty failure text means that the steps went through. The test stops here otherwise,
  // because the file name and the rows read below are made by those steps.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << seen.substr(main == std::string::npos ? 0 : main, 8000);

  // The PDF's pages: inked, with the panel's red where the page shows it.
  const std::string name = browser_driver::BodyAttribute(dom, "data-pdf-file");
  // The browser cut the name from the link after its last slash. The length is checked before the
  // name is used: an empty one joined to the download directory would name the directory itself
  // and pass the test for existence.
  ASSERT_EQ(name.size(), 22u) << name;
  // The file is looked up on disk under the site's working directory; the steps have already
  // fetched it over HTTP through its link.
  const std::filesystem::path pdf = std::filesystem::path(site.workdir) / "apps/rud-ev/assets/download" / name;
  ASSERT_TRUE(std::filesystem::exists(pdf)) << pdf;
  const site_common::PdfReading read = site_common::ReadPdf(pdf, site.root + "/edits-pdf-page", 150);
  // Without a rendered page both sums below would stay 0 and the message would blame the page's
  // content, so the test stops here with what the reading reported.
  ASSERT_FALSE(read.Rendered.empty()) << read.Info;
  // Summed over the pages, since the check does not depend on which of them holds the red mark.
  size_t red = 0, inked = 0;
  for (const auto& page : read.Rendered) {
    // The three numbers are the colour #c62828 split into red, green and blue.
    const site_common::PixelCount c = site_common::CountPixels(page, 0xc6, 0x28, 0x28);
    red += c.Matching;
    inked += c.Inked;
  }
  // The two limits catch different faults: a blank page fails this one, while a page printed with
  // its text but without its colours passes here and fails the next.
  EXPECT_GT(inked, 20000u) << "the PDF's page is nearly blank";
  EXPECT_GT(red, 100u) << "the PDF has no mark in the status red";
  // Removed once the checks have read it, so that the file does not stay in the download directory
  // of the site the tests share.
  std::filesystem::remove(pdf);

  // The moved initiative: one record under a new id, at its new stage, its comment and other fields kept.
  const auto moved = EditsRows(site.app, "Initiative", dalven::Eq("InitiativeID", Value("E-100")));
  // Exactly one: a move that stored the new record and left the old one in place would give 2.
  ASSERT_EQ(moved.size(), 1u);
  const M& m = moved[0];
  EXPECT_NE(m.Get("_id").AsObjectId().Hex(), before.Hex());
  EXPECT_EQ(m.GetString("LifeCycleId"), "ELC2");
  EXPECT_EQ(m.GetString("SubLifeCycleId"), "ESL2");
  EXPECT_EQ(m.GetString("InvestmentId"), "INV-E100");
  EXPECT_EQ(m.GetString("type"), "CBLED");
  // The length is asserted before an item is read, here and for the comments below, since an empty
  // list has no first item.
  ASSERT_EQ(m.Get("ProjectIds").Len(), 1u);
  ASSERT_EQ(m.Get("CommentList").Len(), 1u);
  const M comment = m.Get("CommentList").Items()[0].AsM();
  EXPECT_EQ(comment.GetString("Comment"), "Browser comment");
  // No step types an author; the name is that of the signed-in account.
  EXPECT_EQ(comment.GetString("Username"), "admin");
  // Its log row, under the id the initiative had when the comment was written.
  const auto log = EditsRows(site.app, "LogComment", dalven::Eq("comment.Comment", Value("Browser comment")));
  // One row, although save was pressed twice: the press with the empty comment was stopped by the
  // message at the field, and the move that came later adds no row for the comment.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].GetString("action"), "Insert");
  EXPECT_EQ(log[0].Get("idinitiative").AsObjectId().Hex(), before.Hex());
  // The log's date is compared with the one on the initiative and not with a fixed value, as it
  // depends on when the test runs. Equal texts tie the row to this very comment and show that the
  // move left the date alone.
  EXPECT_EQ(log[0].Get("comment").AsM().GetString("DateInput"), comment.GetString("DateInput"));
  // The tracker row.
  const auto tracked = EditsRows(site.app, "Trackers", dalven::Eq("deliverable", Value("Browser deliverable")));
  // The form was also sent twice. The first time it had "twelve" as its figure and neither segment
  // nor deliverable, and it was refused at those fields, so a second row here would mean that the
  // refusal came too late.
  ASSERT_EQ(tracked.size(), 1u);
  EXPECT_EQ(tracked[0].GetString("segmentid"), "ESEG1");
  // The listed row shows "Expand"; the store holds the code behind that name.
  EXPECT_EQ(tracked[0].GetString("lcid"), "ELC2");
  EXPECT_EQ(tracked[0].GetString("rag"), "Green");
  // The figure typed as 12 is stored as text, like the other fields of a tracker row.
  EXPECT_EQ(tracked[0].GetString("ytdrollouts"), "12");
  EXPECT_EQ(tracked[0].GetString("progressupdate"), "Rolled out");
  // The row was added as a new one, so it has got an id of its own: 24 characters, the length of
  // an ObjectId in hex.
  EXPECT_EQ(tracked[0].GetString("_id").size(), 24u);

  // The driver summary row.
  const auto driver = EditsRows(site.app, "SummaryBusinessDriver", dalven::Eq("Name", Value("Browser driver")));
  // Again one row from two presses of save: the first, with no name and 1.5 as its order, brought
  // the messages at both fields.
  ASSERT_EQ(driver.size(), 1u);
  EXPECT_EQ(driver[0].GetString("Id"), "EBD1");
  EXPECT_EQ(driver[0].GetString("category"), "Business Protection");
  // Read as an integer, unlike the tracker's figure: the form turned down 1.5 and took 7.
  EXPECT_EQ(driver[0].Get("Seq").Int(), 7);
  EXPECT_EQ(driver[0].GetString("parentid"), "ESC9");
  // No step types the parent's name. The form chose the code ESC9, and the name is that of the
  // category seeded under it.
  EXPECT_EQ(driver[0].GetString("parentname"), "Browser category");

  // The other pages of the site read the store as it was.
  UnseedEdits(site.app, "SummaryBusinessDriver", dalven::Eq("Name", Value("Browser driver")));
  // Deleted by InitiativeID and not by the seeded _id, because the move has given the record
  // another one.
  UnseedEdits(site.app, "Initiative", dalven::Eq("InitiativeID", Value("E-100")));
  UnseedEdits(site.app, "LogComment", dalven::Eq("comment.Comment", Value("Browser comment")));
  UnseedEdits(site.app, "Trackers", dalven::Eq("deliverable", Value("Browser deliverable")));
  UnseedEdits(site.app, "MasterSegment", dalven::Eq("_id", Value("ESEG1")));
  UnseedEdits(site.app, "BusinessDriverL1", dalven::Eq("_id", Value(int64_t{9101})));
  // Both life cycles go in one delete by their codes, as their _id values were made inside the
  // seeding loop and not kept.
  UnseedEdits(site.app, "MasterLifeCycle", dalven::InList("Id", List{Value("ELC1"), Value("ELC2")}));
}

// The driver summary takes a row from the business-driver master (code, name, type and order filled in),
// and once it is saved the scorecard tab's driver choice offers it without a reload.
TEST_F(DashboardEditsPageTest, ASummaryRowIsPickedFromTheMasterAndTheScorecardTabOffersIt) {
  rudev_site::Site& site = rudev_site::StartSite();
  // The code, the name, the order and the type that the form must fill in by itself. No step types
  // them, so finding them in the form shows that they came from this row.
  SeedEdits(site.app, "MasterBusinessDriver",
            M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "MBD7"}, {"Name", "Master driver"}, {"Seq", int64_t{3}}, {"Type", "Core"}});
  // The category has two parts to play: the scorecard tab is set to it first, and the new summary
  // row takes it as its parent. With both at ESC8, the driver belongs to the category chosen on
  // that tab when its driver choice is read.
  SeedEdits(site.app, "BusinessDriverL1", M{{"_id", int64_t{9102}}, {"idx", "ESC8"}, {"name", "Picked category"}, {"seq", int64_t{98}}});
  // A script expression, true when the scorecard tab's driver choice has the option MBD7. It is
  // used both ways: negated before the save, to show that the option was not there from the start,
  // and as it is in the last step.
  const std::string taskDriver =
      "Array.prototype.some.call(d.getElementById('task-driver').options, function (o) { return o.value === 'MBD7'; })";
  // The scorecard tab is opened and its tasks are read before anything is saved; a tab first
  // opened afterwards would show the new driver without having been refreshed. The master's option
  // is found by its shown text and its value is taken from the option, so the steps do not depend
  // on what that value is. The wait for the four filled fields comes before the save, so that a
  // half-filled form is not sent.
  const std::vector<std::string> steps = {
      "{what: 'the dashboard', wait: function (d) { return d.getElementById('tab-scorecard'); },"
      " act: function (d) { d.getElementById('tab-scorecard').click(); }}",
      "{what: 'the scorecard tab\\'s tasks read', wait: function (d) { return d.getElementById('task-panel') &&"
      " d.getElementById('task-panel').hasAttribute('data-loaded') && !d.getElementById('task-form').hidden; },"
      " act: function (d, w) { var c = d.getElementById('task-category'); c.value = 'ESC8'; c.dispatchEvent(new w.Event('change'));"
      " d.getElementById('tab-initiatives').click(); }}",
      "{what: 'the master\\'s drivers offered', wait: function (d) { var m = d.getElementById('driver-master');"
      " return d.getElementById('driver-editor').hasAttribute('data-loaded') && !" + taskDriver + " &&"
      " Array.prototype.some.call(m.options, function (o) { return o.textContent === 'MBD7 \u2013 Master driver'; }); },"
      " act: function (d, w) { var p = d.getElementById('driver-pick'); p.value = ''; p.dispatchEvent(new w.Event('change'));"
      " var m = d.getElementById('driver-master');"
      " m.value = Array.prototype.filter.call(m.options, function (o) { return o.textContent === 'MBD7 \u2013 Master driver'; })[0].value;"
      " m.dispatchEvent(new w.Event('change')); }}",
      "{what: 'the row filled from the master', wait: function (d) { return d.getElementById('driver-code').value === 'MBD7' &&"
      " d.getElementById('driver-name').value === 'Master driver' && d.getElementById('driver-type').value === 'Core' &&"
      " d.getElementById('driver-seq').value === '3'; },"
      " act: function (d) { d.getElementById('driver-parent').value = 'ESC8'; d.getElementById('driver-save').click(); }}",
      "{what: 'the row saved, the scorecard tab offering it', wait: function (d) {"
      " return d.getElementById('driver-status').className.indexOf('ok') >= 0 && d.getElementById('task-category').value === 'ESC8' &&"
      " " + taskDriver + "; }}",
  };
  // The last step also asks for the category choice to be ESC8 still, so the refresh must not
  // reset what was chosen on the other tab.
  const std::string dom = rudev_site::RunDriver("admin", site.adminPassword, "/rud-ev/dashboard/default", steps, 20000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  const size_t main = seen.find("id=\"content\"");
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << seen.substr(main == std::string::npos ? 0 : main, 8000);
  const auto stored = EditsRows(site.app, "SummaryBusinessDriver", dalven::Eq("Id", Value("MBD7")));
  // The master's code becomes the summary row's own Id, which is why the row is found by MBD7.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].GetString("Name"), "Master driver");
  // The order has made a full round: the integer 3 of the master row, the text "3" in the form
  // field, and an integer again in the store.
  EXPECT_EQ(stored[0].Get("Seq").Int(), 3);
  EXPECT_EQ(stored[0].GetString("parentid"), "ESC8");
  // The other pages of the site read the store as it was.
  UnseedEdits(site.app, "SummaryBusinessDriver", dalven::Eq("Id", Value("MBD7")));
  // The master's row and the summary row have the same code in two tables, so each table needs its
  // own delete.
  UnseedEdits(site.app, "MasterBusinessDriver", dalven::Eq("Id", Value("MBD7")));
  UnseedEdits(site.app, "BusinessDriverL1", dalven::Eq("_id", Value(int64_t{9102})));
}

}  // namespace
