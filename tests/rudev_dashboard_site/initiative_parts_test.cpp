// The parts of the dashboard's initiative dialog in a real browser on the whole site: a user with every
// right on the register opens the dashboard, edits a stored initiative's risks and issues in their tab
// and saves them, attaches one file twice (the second stored as "1 - plan.pdf"), opens the download
// link, removes the first attachment after a confirmation, saves the details (which keep the risks and
// the attachment as saved), then opens another initiative and removes it
// after a confirmation naming it; after a reload the panel lists the first and not the second. The store
// and the upload folder are read afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "rudev_dashboard_site/dialog_store.h"
#include "rudev_site/site_fixture.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

namespace fs = std::filesystem;
using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;

using dialog_store::Drop;
using dialog_store::Found;
using dialog_store::Put;

// An initiative the panel lists (this year's dates).
M Listed(const toolkit::ObjectId& id, const std::string& number, const std::string& name, int year) {
  // Both initiatives get the same fields apart from id, number and name, so a difference between
  // them afterwards comes from the dialog. The one stored risk gives the risks tab a row to show
  // and to remove.
  return M{{"_id", Value(id)}, {"InitiativeID", Value(number)}, {"ProgramName", Value(name)}, {"ClarityId", "CL-P"},
           {"StartDate", Value(Time::Date(year, 1, 10))}, {"FinishDate", Value(Time::Date(year, 11, 30))},
           {"type", "CBLED"}, {"BusinessImpact", "Low"}, {"BusinessDriverImpact", "Primary"},
           {"DisplayProgress", "green"}, {"IsGlobal", false}, {"SetAsComplete", false},
           {"RiskIssues", Value(List{Value(M{{"RiskName", "Old risk"}, {"Severity", "Low"}})})}};
}

// The panel's row of the program name, or null.
const char* kPartsRow =
    "function row(d, name) { return Array.prototype.filter.call(d.querySelectorAll('#panel-rows tr[data-initiative]'),"
    " function (r) { return r.querySelector('th').textContent === name; })[0] || null; }";

// Puts a file of the name and text into the dialog's file input, as a person choosing it does.
const char* kChoose =
    "function choose(d, w, name, text) { var input = d.getElementById('attachment-files'); var t = new w.DataTransfer();"
    " t.items.add(new w.File([text], name, { type: 'application/pdf' })); input.files = t.files;"
    " input.dispatchEvent(new w.Event('change')); }";

// Checks the page inside the steps' own waits, so a state that never comes is reported as the
// failure of the step that names it. What must outlast a step is kept on the frame's window:
// script errors, the questions asked and the downloaded text. These are gone after the reload, so
// the last step that looks at them comes before it. The store and the disk are read once the
// browser has ended.
TEST(InitiativeDialogParts, RisksAttachmentsAndRemovalWorkInTheDialog) {
  if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
  rudev_site::Site& site = rudev_site::StartSite();
  // The user's name is also the key of the checks below: it is expected as the uploader of the
  // attachment, and it tells this test's audit rows from those of other tests.
  rudev_site::AddRetailUser("parts", "Parts-Pass-1", "RB_PARTS", {"RBINITIATIVE"});
  const int year = Time::Now().UTC().Year();
  // The ids are made here, before the browser run, because they find the records afterwards, and
  // the kept one also names the upload folder.
  const toolkit::ObjectId keptID = toolkit::ObjectId::New(), goneID = toolkit::ObjectId::New();
  Put(site.app, "Initiative", Listed(keptID, "P-700", "Parts keeper", year));
  Put(site.app, "Initiative", Listed(goneID, "P-701", "Parts goner", year));
  // Tied to the second initiative by program name alone, this master task must disappear when that
  // initiative is removed. The random part of the id keeps it apart from other rows.
  Put(site.app, "MasterTask", M{{"_id", "NonITO-" + toolkit::ObjectId::New().Hex()}, {"ProgramName", "Parts goner"}});

  const std::string row = kPartsRow, choose = kChoose;
  // The year as text, for the date typed into the risk: with the year 2025 the field gets
  // "2025-03-05".
  const std::string yr = std::to_string(year);
  // The first step replaces confirm with a function that notes the question and answers yes, so
  // the later removals go on without a person. The order of the questions counts: __asked[0] is
  // the attachment's and __asked[1] the initiative's. The risks step removes the old risk and adds
  // two blank rows before saving, which provokes the refusal; the next step fills both in. The
  // mark __beforeReload lives on the old window, so its absence shows that the page has really
  // been loaded anew.
  const std::vector<std::string> steps = {
      "{what: 'the panel lists both initiatives', wait: function (d) { " + row +
          " return d.getElementById('dashboard-panel').hasAttribute('data-loaded') && row(d, 'Parts keeper') && row(d, 'Parts goner'); },"
          " act: function (d, w) { w.__errors = []; w.addEventListener('error', function (e) { w.__errors.push(String(e.message)); });"
          " w.__asked = []; w.confirm = function (q) { w.__asked.push(q); return true; }; " + row +
          " row(d, 'Parts keeper').querySelector('[data-edit]').click(); }}",
      "{what: 'the edit opens on its details with the side tabs', wait: function (d) { var g = d.getElementById('initiative-dialog');"
      " return g.open && g.getAttribute('data-mode') === 'edit' && d.getElementById('initiative-name').value === 'Parts keeper' &&"
      " !d.getElementById('initiative-tab-risks').hidden && !d.getElementById('initiative-part-details').hidden &&"
      " d.getElementById('initiative-part-risks').hidden && !d.getElementById('initiative-remove').hidden; },"
      " act: function (d) { d.getElementById('initiative-tab-risks').click(); }}",
      "{what: 'the risks tab shows the stored risk', wait: function (d) { var p = d.getElementById('initiative-part-risks');"
      " var rows = p.querySelectorAll('[data-side-row]'); return !p.hidden && d.getElementById('initiative-part-details').hidden &&"
      " d.getElementById('initiative-save').hidden && rows.length === 1 && rows[0].querySelector('[data-f=RiskName]').value === 'Old risk'; },"
      " act: function (d) { var p = d.getElementById('initiative-part-risks');"
      " p.querySelector('[data-side-row] [data-side-remove]').click();"
      " p.querySelector('[data-side-add]').click(); p.querySelector('[data-side-add]').click();"
      " p.querySelector('[data-side-save]').click(); }}",
      "{what: 'a risk without a name is refused at its field', wait: function (d) { var p = d.getElementById('initiative-part-risks');"
      " var s = p.querySelector('[data-side-status]'); var e = p.querySelector('[data-side-row] .field-error');"
      " return !s.hidden && !e.hidden && e.textContent === 'Give the risk or issue a name.'; },"
      " act: function (d) { var rows = d.querySelectorAll('#initiative-part-risks [data-side-row]');"
      " rows[0].querySelector('[data-f=RiskName]').value = 'Branch staffing'; rows[0].querySelector('[data-f=Severity]').value = 'High';"
      " rows[0].querySelector('[data-f=Mitigation]').value = 'Second vendor';"
      " rows[0].querySelector('[data-f=TargetResolutionDate]').value = '" + yr + "-03-05';"
      " rows[1].querySelector('[data-f=RiskName]').value = 'Vendor delay';"
      " d.querySelector('#initiative-part-risks [data-side-save]').click(); }}",
      "{what: 'the two risks are saved', wait: function (d) { var p = d.getElementById('initiative-part-risks');"
      " var s = p.querySelector('[data-side-status]');"
      " return p.getAttribute('data-saved') === '2' && !s.hidden && s.textContent === 'The risks and issues are saved.'; },"
      " act: function (d) { d.getElementById('initiative-tab-attachments').click(); }}",
      "{what: 'the attachments tab says no file is attached', wait: function (d) {"
      " return !d.getElementById('initiative-part-attachments').hidden && d.querySelector('#attachment-rows [data-message]'); },"
      " act: function (d, w) { " + choose + " choose(d, w, 'plan.pdf', 'first plan'); }}",
      "{what: 'the chosen file asks for its description', wait: function (d) { return d.getElementById('attachment-description-0'); },"
      " act: function (d) { d.getElementById('attachment-description-0').value = 'The plan'; d.getElementById('attachment-upload').click(); }}",
      "{what: 'the first upload is listed under its own name', wait: function (d) {"
      " var s = d.getElementById('attachment-status'); return d.querySelector('#attachment-rows [data-attachment=\"plan.pdf\"]') &&"
      " !s.hidden && s.textContent === 'The file is attached.'; },"
      " act: function (d, w) { " + choose + " choose(d, w, 'plan.pdf', 'second plan'); d.getElementById('attachment-upload').click(); }}",
      "{what: 'the second upload of the name is numbered', wait: function (d) {"
      " var rows = d.querySelectorAll('#attachment-rows tr[data-attachment]');"
      " return rows.length === 2 && rows[1].getAttribute('data-attachment') === '1 - plan.pdf' &&"
      " rows[0].cells[1].textContent === 'The plan' && rows[1].cells[2].textContent === 'parts'; },"
      " act: function (d, w) { var a = d.querySelector('#attachment-rows tr[data-attachment=\"1 - plan.pdf\"] a');"
      " w.fetch(a.href, { credentials: 'same-origin' }).then(function (r) { return r.text(); }).then(function (t) { w.__downloaded = t; }); }}",
      "{what: 'the download link opens the file', wait: function (d, w) { return w.__downloaded === 'second plan'; },"
      " act: function (d) { d.querySelector('#attachment-rows [data-remove-attachment=\"plan.pdf\"]').click(); }}",
      "{what: 'the first attachment is removed after a confirmation', wait: function (d, w) {"
      " var rows = d.querySelectorAll('#attachment-rows tr[data-attachment]');"
      " return rows.length === 1 && rows[0].getAttribute('data-attachment') === '1 - plan.pdf' &&"
      " w.__asked[0] === 'Remove the attachment \\u201cplan.pdf\\u201d? This cannot be undone.'; },"
      // The details saved afterwards keep the saved risks and the attachment.
      " act: function (d) { d.getElementById('initiative-tab-details').click(); d.getElementById('initiative-save').click(); }}",
      "{what: 'the details are saved and the dialog closed', wait: function (d) { " + row + " return !d.getElementById('initiative-dialog').open && row(d, 'Parts goner'); },"
      " act: function (d) { " + row + " row(d, 'Parts goner').querySelector('[data-edit]').click(); }}",
      "{what: 'the other initiative opens', wait: function (d) { var g = d.getElementById('initiative-dialog');"
      " return g.open && d.getElementById('initiative-name').value === 'Parts goner' && !d.getElementById('initiative-remove').hidden; },"
      " act: function (d) { d.getElementById('initiative-remove').click(); }}",
      "{what: 'the removal is confirmed naming the initiative and reported', wait: function (d, w) {"
      " var s = d.getElementById('initiative-dialog-status');"
      " return w.__asked[1] === 'Remove the initiative \\u201cParts goner\\u201d? This cannot be undone.' && !s.hidden &&"
      " s.textContent === 'Removed the initiative \\u201cParts goner\\u201d.' && d.getElementById('initiative-save').hidden &&"
      " d.getElementById('initiative-tabs').hidden && d.getElementById('initiative-cancel').textContent === 'Close' &&"
      " w.__errors.length === 0; },"
      " act: function (d, w) { w.__beforeReload = true; w.location.reload(); }}",
      "{what: 'after a reload the panel lists the kept initiative only', wait: function (d, w) { " + row +
          " return !w.__beforeReload && d.getElementById('dashboard-panel') && d.getElementById('dashboard-panel').hasAttribute('data-loaded') &&"
          " row(d, 'Parts keeper') && !row(d, 'Parts goner'); }}",
  };
  const std::string dom = rudev_site::RunDriver("parts", "Parts-Pass-1", "/rud-ev/dashboard/default", steps, 20000);
  const std::string seen = browser_driver::SeenMarkup(dom);
  // The dialog's markup is what a failure shows.
  const size_t shown = seen.find("id=\"initiative-dialog\"");
  // Shows up to 12000 characters from the dialog on. When the dialog is not in the markup the
  // excerpt starts at 0, since substr throws for a start beyond the end of the text.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << seen.substr(shown == std::string::npos ? 0 : shown, 12000);

  // The kept initiative: the two risks in order, the one remaining attachment and its file (0640).
  auto kept = Found(site.app, "Initiative", dalven::Eq("_id", Value(keptID)));
  // Fatal like the two length checks below, because the records are indexed right after.
  ASSERT_EQ(kept.size(), 1u);
  // Two means that the old risk is gone and both added rows are stored, and that saving the
  // details later did not bring back the list as it was when the dialog opened.
  ASSERT_EQ(kept[0].Get("RiskIssues").Len(), 2u);
  const M first = kept[0].Get("RiskIssues").Items()[0].AsM();
  EXPECT_EQ(first.GetString("RiskName"), "Branch staffing");
  EXPECT_EQ(first.GetString("Severity"), "High");
  EXPECT_EQ(first.GetString("Mitigation"), "Second vendor");
  // The typed day must come back as a time value equal to 5 March of the year, not as text and not
  // shifted to a neighbouring day.
  EXPECT_EQ(first.Get("TargetResolutionDate").AsTime(), Time::Date(year, 3, 5));
  EXPECT_EQ(kept[0].Get("RiskIssues").Items()[1].AsM().GetString("RiskName"), "Vendor delay");
  // Two files were attached and the first was removed, so one entry is left.
  ASSERT_EQ(kept[0].Get("Attachments").Len(), 1u);
  const M attached = kept[0].Get("Attachments").Items()[0].AsM();
  // The numbered name stays even though the plain name is free again after the removal.
  EXPECT_EQ(attached.GetString("filename"), "1 - plan.pdf");
  // The entry carries the name of the signed-in user, the same the list shows in its third column.
  EXPECT_EQ(attached.GetString("updated_by"), "parts");
  // An absolute upload path is taken as it is, a relative one is resolved below the site's working
  // directory.
  const fs::path root = fs::path(site.rudev->UploadPath).is_absolute() ? fs::path(site.rudev->UploadPath)
                                                                        : fs::path(site.workdir) / site.rudev->UploadPath;
  // Each initiative's files are looked for in a folder named by the hex form of its id.
  const fs::path folder = root / keptID.Hex();
  std::vector<std::string> files;
  // The whole folder is listed instead of asking for one name, so a "plan.pdf" left on disk after
  // its removal fails the comparison. With one file expected, the unspecified order of the
  // iteration does not matter.
  for (const auto& e : fs::directory_iterator(folder)) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, (std::vector<std::string>{"1 - plan.pdf"}));
  // Read in binary, so the bytes are compared as they are on disk.
  std::ifstream in(folder / "1 - plan.pdf", std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  // The text tells the two uploads apart: "first plan" here would mean that the numbered name
  // holds the wrong file's content.
  EXPECT_EQ(content.str(), "second plan");
  struct stat st {};
  ASSERT_EQ(::stat((folder / "1 - plan.pdf").c_str(), &st), 0);
  // st_mode also holds the file type, so the mask keeps the permission bits only: for a regular
  // file 0100640 & 0777 gives 0640.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The removed initiative is gone with its master tasks; its audit row names it.
  EXPECT_TRUE(Found(site.app, "Initiative", dalven::Eq("_id", Value(goneID))).empty());
  // Looked up by program name, the one link the seeded task has to the removed initiative.
  EXPECT_TRUE(Found(site.app, "MasterTask", dalven::Eq("ProgramName", "Parts goner")).empty());
  // The audit rows of this test's user (other tests of the site save risks too).
  auto removal = Found(site.acl, "acl_log", dalven::And(dalven::Eq("userid", "parts"), dalven::Eq("do", "Remove Inititative")));
  // One removal was made by this user, so more than one row would mean that it was logged twice.
  // Fatal, as the row is read next.
  ASSERT_EQ(removal.size(), 1u);
  // The initiative is gone from the store by now, so the audit row has to carry its name itself.
  EXPECT_EQ(removal[0].GetString("oldvalue"), "Parts goner");
  // The count is exact. It moves when the steps save the risks another number of times or when a
  // save logs another number of rows, so a change to either needs a new figure here.
  EXPECT_EQ(Found(site.acl, "acl_log", dalven::And(dalven::Eq("userid", "parts"), dalven::Eq("do", "Save Risk Issues"))).size(),
            26u);

  // The site is shared by the suite's other tests, which count initiatives and audit rows: what this
  // test wrote goes again.
  Drop(site.app, "Initiative", dalven::Eq("_id", Value(keptID)));
  // Matched by name, because the test did not write these rows and does not know their ids.
  Drop(site.app, "InitiativeTracker", dalven::Eq("InitiativeName", "Parts keeper"));
  // Drops the user's rows whatever action they log, and comes last because the checks above read
  // them.
  Drop(site.acl, "acl_log", dalven::Eq("userid", "parts"));
}

}  // namespace
