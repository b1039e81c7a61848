// The initiative master page in a real browser: a user with Read, Update and Delete of "RBCONF" edits a
// programme name and a planned cost in the grid (a progress out of range first gets its message at the
// field), sees both after a reload and in the stored record (an undeclared stored key still there),
// removes an initiative after the question, and exports the register: the workbook downloaded with the
// session holds the saved initiative's milestones with the names of its life cycle, driver and scorecard
// category. A failing store shows the page's own message.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "browser_driver/browser_driver.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_site/site_fixture.h"
#include "site_common/site_common.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "workbook_check/workbook_check.h"

namespace {

using toolkit::M;
using toolkit::Value;

// Each test seeds the site's stores, hands Chromium a list of scripted steps, and then checks what
// the browser reported and what the store holds. A step is a JavaScript object written as a C++
// string: a name, a wait condition and, where needed, an action on the page. Results leave the
// browser as attributes on a body element, which the C++ side reads from the dumped DOM. SetUp
// empties the tables the tests fill, while the user and its rights are made once and shared by the
// tests.
constexpr const char* kMasterPassword = "Master-pass1";

class InitiativeMasterPageTest : public ::testing::Test {
 protected:
  // The skip sits in SetUp because gtest does not run a test's body once SetUp has skipped, so no
  // test needs its own check for a browser. A failed assertion in the clean-up below stops the
  // body in the same way.
  void SetUp() override {
    if (browser_driver::ChromiumPath().empty()) GTEST_SKIP() << "chromium is not installed";
    rudev_site::Site& s = rudev_site::StartSite();
    // A function-local static is initialised once per process, so the group, the user and the
    // rights row are inserted for the first test and reused by the later ones. Without it each
    // test would insert another rights row, as the row gets a new id each time.
    static bool once = [&s] {
      rudev_site::AddGroup("RB_MASTERPAGE");
      rudev_site::AddUser("masterpage", kMasterPassword, {"RB_MASTERPAGE"});
      // There is no "create" flag here: these tests edit, remove and export, but add initiatives
      // directly in the store.
      M flags{{"read", true}, {"update", true}, {"delete", true}};
      M none;
      auto ins = s.acl->NewQuery()->From("acl_accessibility")->Insert();
      // The row joins the role to the access id "RBCONF". The flags stand under "global", while
      // region and country get empty maps, so the rights in this row come from the global part
      // alone.
      auto err = ins->Exec(M{{"data", Value(M{{"_id", Value(toolkit::ObjectId::New())}, {"roleid", "RB_MASTERPAGE"},
                                               {"accessid", "RBCONF"}, {"title", "RBCONF"},
                                               {"url", "/initiativemaster/default"}, {"allowstatus", true},
                                               {"global", Value(flags)}, {"region", Value(none)},
                                               {"country", Value(none)}})}});
      ins->Close();
      // ASSERT_FALSE cannot be used here, because it returns void and the lambda returns bool. A
      // failure is recorded and the set-up goes on.
      EXPECT_FALSE(err) << err.Text();
      return true;
    }();
    (void)once;
    // The delete has no condition, so the whole of each table goes. The export test depends on
    // this: it reads all initiatives and expects exactly one, which a record left by another test
    // would break.
    for (const char* t : {"Initiative", "MasterLifeCycle", "SummaryBusinessDriver"}) {
      auto q = s.app->NewQuery()->From(t)->Delete();
      ASSERT_FALSE(q->Exec(M()));
      q->Close();
    }
  }
  // The assertion returns from this helper only. After a failed insert the calling test is marked
  // as failed but runs on without the record, so look at the first failure before the later ones.
  static void Insert(const std::string& table, const M& doc) {
    auto q = rudev_site::StartSite().app->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}}));
    q->Close();
  }
  // Keeps the order of the texts, which matters because the grid and workbook checks compare
  // joined lists such as "SG,MY". An empty vector gives an empty list.
  static Value Texts(const std::vector<std::string>& t) {
    toolkit::List l;
    for (const auto& s : t) l.push_back(Value(s));
    return Value(l);
  }
  // Takes the first place where the name is followed by an equals sign and a quote, and returns
  // the text up to the next quote. For data-status="200" the key is 13 characters long, so the
  // value starts 13 after the match and has length 3. Entities are not decoded, which does not
  // matter for a status number or base64 text.
  static std::string Attribute(const std::string& markup, const std::string& name) {
    const std::string key = name + "=\"";
    const size_t at = markup.find(key);
    // An absent attribute reads the same as an empty one, so callers compare with an expected
    // value or use the result in a way that fails when it is empty.
    if (at == std::string::npos) return "";
    const size_t end = markup.find('"', at + key.size());
    return markup.substr(at + key.size(), end - at - key.size());
  }
};

// At 1,440 px the grid of 20 columns keeps every word whole and scrolls sideways in its frame with the
// programme name held in view; the programme manager is edited as the list of owner candidates (by
// name, a stored name not among them kept) and the chosen name is saved.
TEST_F(InitiativeMasterPageTest, TheGridFitsAndTheManagerIsChosenFromTheOwners) {
  rudev_site::Site& s = rudev_site::StartSite();
  rudev_site::AddGroup("RB_MASTEROWNERS");
  {
    // The flag goes on the group, not on the user: the list of candidates is expected to offer the
    // members of groups marked this way.
    auto q = s.acl->NewQuery()->From("acl_groups")->Where(dalven::Eq("_id", "RB_MASTEROWNERS"))->Update();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"ispartofinitiativeowner", true}})}}));
    q->Close();
  }
  rudev_site::AddUser("mgr-olga", "Olga-pass-1", {"RB_MASTEROWNERS"});
  {
    // The list shows and saves names, not login ids, so the user needs a full name that the steps
    // can pick and the stored record can be compared with.
    auto q = s.acl->NewQuery()->From("acl_users")->Where(dalven::Eq("loginid", "mgr-olga"))->Update();
    ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"fullname", "Olga Manager"}})}}));
    q->Close();
  }
  // The long texts make the columns wide enough for the scroll and word checks. This record has
  // its own region and countries next to a milestone in SG, so the grid must show its own values
  // and leave the milestone's country out. "Former Manager" is the name of no user made here,
  // which tests that a stored name survives in the list.
  Insert("Initiative", M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "W-1"},
                         {"ProgramName", "Programme of branch renewal"}, {"ClarityId", "CL-000123456"},
                         {"ProgramManager", "Former Manager"}, {"AccountableExecutive", "Accountable Executive Person"},
                         {"ProblemStatement", "Branches need a renewal of their counters and their queue systems"},
                         {"ProgramDescription", "Counters, queue systems and signage renewed across the network"},
                         {"type", "BANKWIDE"}, {"BusinessImpact", "High"}, {"InitiativeType", "Transformation"},
                         {"Region", Texts({"ASEAN"})}, {"Country", Texts({"Singapore", "Malaysia"})},
                         {"Milestones", Value(toolkit::List{Value(M{{"Name", "Counters"}, {"Country", Texts({"SG"})}})})}});
  // No countries or regions of its own: the grid shows those of its milestones, each once, marked as
  // theirs; the regions are the major regions of the milestones' countries in the country master (SG
  // and MY lie in ASIA, KE in AME; TH is not in the master).
  Insert("Initiative", M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "W-2"}, {"ProgramName", "Rollout"},
                         {"Milestones", Value(toolkit::List{Value(M{{"Name", "Wave 1"}, {"Country", Texts({"SG", "MY"})}}),
                                                            Value(M{{"Name", "Wave 2"}, {"Country", Texts({"MY", "TH"})}}),
                                                            Value(M{{"Name", "Wave 3"}, {"Country", Texts({"KE"})}})})}});
  // The page counts as ready once its root element carries data-loaded, because the element itself
  // can exist before the rows do.
  const std::string loaded = "!d.documentElement.hasAttribute('data-left') && d.getElementById('master-page') && "
                             "d.getElementById('master-page').hasAttribute('data-loaded')";
  // The row is found by its initiative id, so the order of the grid does not matter. The
  // expression gives null while the row is absent, which lets a wait use it as a condition.
  const std::string row = "d.querySelector('tr[data-initiative=\"W-1\"]')";
  // This is script text that defines brokenWords, so it has to come before the call inside the
  // same action.
  const std::string broken = site_common::kBrokenWords;
  // The first action takes all its measurements before it clicks edit, since editing replaces
  // cells by fields. It writes them on the parent document's body, so they outlast the page's own
  // redraws. For the held name the frame is scrolled fully to the right; with the frame's left
  // edge at 100, the name cell must start between 99 and 102 and end inside the frame. The second
  // step waits for more than two options, so that it does not read a list still being filled. The
  // last one accepts only the cell redrawn with the new name.
  std::vector<std::string> steps = {
      "{what: 'the grid', wait: function (d) { return " + loaded + " && " + row + "; },"
          " act: function (d, w) { " + broken + "; var top = w.parent.document.body;"
          " var table = d.getElementById('master-table'), wrap = table.parentElement;"
          " top.setAttribute('data-broken', brokenWords(d, table));"
          " var c1 = " + row + ".querySelector('td[data-field=Country]'), c2 = d.querySelector('tr[data-initiative=\"W-2\"] td[data-field=Country]');"
          " top.setAttribute('data-countries', c1.textContent + '|' + c1.hasAttribute('data-from') + '|' + c2.textContent + '|' + c2.getAttribute('data-from'));"
          " var r1 = " + row + ".querySelector('td[data-field=Region]'), r2 = d.querySelector('tr[data-initiative=\"W-2\"] td[data-field=Region]');"
          " top.setAttribute('data-regions', r1.textContent + '|' + r1.hasAttribute('data-from') + '|' + r2.textContent + '|' + r2.getAttribute('data-from') + '|' + r2.className);"
          " top.setAttribute('data-scrolls', String(wrap.scrollWidth > wrap.clientWidth));"
          " wrap.scrollLeft = wrap.scrollWidth;"
          " var name = " + row + ".querySelector('td[data-field=ProgramName]').getBoundingClientRect(), box = wrap.getBoundingClientRect();"
          " top.setAttribute('data-name-held', String(name.left >= box.left - 1 && name.left <= box.left + 2 && name.right <= box.right));"
          " " + row + ".querySelector('button[data-action=\"edit\"]').click(); }}",
      "{what: 'the manager as a list', wait: function (d) { var m = d.getElementById('edit-ProgramManager');"
          " return m && m.tagName === 'SELECT' && m.options.length > 2; },"
          " act: function (d, w) { var m = d.getElementById('edit-ProgramManager'), top = w.parent.document.body;"
          " top.setAttribute('data-manager', m.value + ' [' + Array.prototype.map.call(m.options, function (o) { return o.value; }).join('|') + ']');"
          " m.value = 'Olga Manager'; " + row + ".querySelector('button[data-action=\"save\"]').click(); }}",
      "{what: 'the save answered', wait: function (d) { return " + loaded + " && " + row + " && " + row +
          ".querySelector('td[data-field=ProgramManager]') && " + row +
          ".querySelector('td[data-field=ProgramManager]').textContent === 'Olga Manager'; }}",
  };
  // Chromium is started directly here so that the window size can be given: whether the grid
  // overflows its frame depends on the width.
  std::string dom = browser_driver::RunChromium(
      rudev_site::DriverURL("masterpage", kMasterPassword, "/rud-ev/initiativemaster/default", steps, 30000),
      "--dump-dom --window-size=1440,900");
  // An empty text means that the steps ran through. This must be an assertion, since after a
  // failed step the attributes read below may never have been written; the start of the page's
  // markup is printed to show where it stopped.
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-broken"), "");
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-scrolls"), "true");
  // The parts are text and mark of W-1, then text and mark of W-2. W-1 has no data-from attribute,
  // hence "false". For W-2 the lists SG, MY then MY, TH then KE are joined in the order of first
  // appearance, so the second MY drops out.
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-countries"), "Singapore, Malaysia|false|SG, MY, TH, KE|milestones");
  // W-2's SG and MY both give ASIA, TH gives nothing and KE gives AME. The fifth part is the
  // cell's whole class name, so another class added to that cell would fail here too.
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-regions"), "ASEAN|false|ASIA, AME|milestones|derived");
  EXPECT_EQ(browser_driver::BodyAttribute(dom, "data-name-held"), "true");
  const std::string manager = browser_driver::BodyAttribute(dom, "data-manager");
  // The attribute reads as the selected value followed by the options in brackets. Searching
  // backwards from position 0 is a test for a prefix, so this proves that the stored name was
  // still selected when the list opened.
  EXPECT_EQ(manager.rfind("Former Manager [", 0), 0u) << manager;
  // The bars on both sides match a whole option, not a part of a longer name. They also mean that
  // the name is neither the first nor the last option.
  EXPECT_NE(manager.find("|Olga Manager|"), std::string::npos) << manager;
  auto stored = appshared::ReadAll(s.app, "Initiative", {dalven::Eq("InitiativeID", "W-1")}, {}, {});
  ASSERT_FALSE(stored.second);
  // The size is asserted before the element is used, as indexing an empty vector is undefined.
  ASSERT_EQ(stored.first.size(), 1u);
  EXPECT_EQ(stored.first[0].GetString("ProgramManager"), "Olga Manager");
}

// One browser run carries the whole story, and each step builds on the state left by the one
// before. The export comes after the save and the removal, so the workbook can prove both.
TEST_F(InitiativeMasterPageTest, EditRemoveAndExportInTheGrid) {
  rudev_site::Site& s = rudev_site::StartSite();
  Insert("MasterLifeCycle", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "LCB"}, {"Name", "Browser pillar"}});
  // The category has no record of its own in this test. Its name can come from the driver's
  // parentid and parentname, so a cell showing "Browser category" for CATB proves that lookup.
  Insert("SummaryBusinessDriver", M{{"_id", Value(toolkit::ObjectId::New())}, {"Id", "DRVB"}, {"Name", "Browser driver"},
                                    {"parentid", "CATB"}, {"parentname", "Browser category"}});
  // The two milestones differ in name only, so their workbook rows can be told apart by the name
  // column alone.
  auto milestone = [](const std::string& name) {
    return Value(M{{"Name", name}, {"Country", Texts({"SG", "MY"})}, {"Status", "On Track"},
                   {"StartDate", Value(toolkit::Time::Date(2026, 1, 5, 12))},
                   {"EndDate", Value(toolkit::Time::Date(2026, 6, 30, 12))}});
  };
  // The starting progress 10 and cost 1000 differ from the values typed later, so an edit that was
  // not saved cannot pass. "Keep" is a key the page does not know; it is there to show that saving
  // changes fields and does not replace the record.
  Insert("Initiative", M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "B-1"},
                         {"ProgramName", "Browser programme"}, {"ProgressCompletion", 10.0}, {"PlannedCost", 1000.0},
                         {"LifeCycleId", "LCB"}, {"BusinessDriverId", "DRVB"}, {"SCCategory", "CATB"},
                         {"Region", Texts({"ASA"})}, {"Keep", "me"}, {"type", "CBLED"},
                         {"Milestones", Value(toolkit::List{milestone("Kickoff"), milestone("Launch")})}});
  // This record shares its codes with B-1, so its removal must leave the names shown for B-1
  // untouched. It has no milestones.
  Insert("Initiative", M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "B-2"}, {"ProgramName", "To remove"},
                         {"LifeCycleId", "LCB"}, {"BusinessDriverId", "DRVB"}, {"SCCategory", "CATB"}});

  // The reload step marks the old document with data-left. The fresh document lacks the mark, so a
  // wait cannot be satisfied by the old page, which is still loaded for a moment after the reload
  // is asked for.
  const std::string loaded = "!d.documentElement.hasAttribute('data-left') && d.getElementById('master-page') && "
                             "d.getElementById('master-page').hasAttribute('data-loaded')";
  // This builds a JavaScript expression, not an element. It is evaluated anew at each use, so it
  // finds the current row after the grid has been redrawn.
  auto row = [](const std::string& id) { return "d.querySelector('tr[data-initiative=\"" + id + "\"]')"; };
  // Reading a cell throws when the row is missing, so the waits test the row first and the cell
  // after it.
  auto cell = [&](const std::string& id, const std::string& field) {
    return row(id) + ".querySelector('td[data-field=\"" + field + "\"]').textContent";
  };
  const std::string status = "d.getElementById('master-status')";
  // The progress 150 must be refused with the row still in edit mode: the next step corrects only
  // that field to 55, and the name and cost typed earlier must still be there for the save. The
  // grid then shows 2500.4 as "2,500.4". The export name must end in 14 digits before the
  // extension. The workbook is fetched from inside the page so that the session's cookie goes
  // along, and its bytes are turned into characters one by one because btoa takes a string and an
  // attribute holds only text.
  std::vector<std::string> steps = {
      "{what: 'the grid with names for the codes', wait: function (d) { return " + loaded + " && " + row("B-1") +
          " && d.title.indexOf('Initiative Master') === 0 && " + cell("B-1", "LifeCycleId") + " === 'Browser pillar' && " +
          cell("B-1", "BusinessDriverId") + " === 'Browser driver' && " + cell("B-1", "SCCategory") +
          " === 'Browser category' && " + cell("B-1", "Milestones") + " === 'Kickoff, Launch' && " + cell("B-1", "Type") +
          " === 'CB-led'; },"
          " act: function (d) { " + row("B-1") + ".querySelector('button[data-action=\"edit\"]').click(); }}",
      "{what: 'the row as fields', wait: function (d) { var t = d.getElementById('edit-Type');"
          " return d.getElementById('edit-ProgramName') && t && t.value === 'CBLED' &&"
          " t.selectedOptions[0].textContent === 'CB-led' && t.querySelector('option[value=BANKWIDE]').textContent === 'Bank-wide'; },"
          " act: function (d) { d.getElementById('edit-ProgramName').value = 'Renamed programme';"
          " d.getElementById('edit-PlannedCost').value = '2500.4';"
          " d.getElementById('edit-ProgressCompletion').value = '150';"
          " " + row("B-1") + ".querySelector('button[data-action=\"save\"]').click(); }}",
      "{what: 'the message at the progress', wait: function (d) { var e = d.getElementById('edit-ProgressCompletion-error');"
          " return e && !e.hidden && e.textContent === 'Enter a percentage from 0 to 100.'; },"
          " act: function (d) { d.getElementById('edit-ProgressCompletion').value = '55';"
          " " + row("B-1") + ".querySelector('button[data-action=\"save\"]').click(); }}",
      "{what: 'the save answered', wait: function (d) { return " + loaded + " && " + status +
          ".className.indexOf('ok') >= 0 && " + status + ".textContent === 'Saved Renamed programme.'; },"
          " act: function (d, w) { d.documentElement.setAttribute('data-left', '1'); w.location.reload(); }}",
      "{what: 'the saved values after a reload', wait: function (d) { return " + loaded + " && " + row("B-1") + " && " +
          cell("B-1", "ProgramName") + " === 'Renamed programme' && " + cell("B-1", "PlannedCost") + " === '2,500.4' && " +
          cell("B-1", "ProgressCompletion") + " === '55%'; },"
          " act: function (d) { " + row("B-2") + ".querySelector('button[data-action=\"remove\"]').click(); }}",
      "{what: 'the question before the removal', wait: function (d) { return !d.getElementById('master-confirm').hidden &&"
          " d.getElementById('master-confirm-text').textContent.indexOf('To remove') >= 0; },"
          " act: function (d) { d.getElementById('master-confirm-yes').click(); }}",
      "{what: 'the initiative removed', wait: function (d) { return " + loaded + " && !" + row("B-2") + " && " + status +
          ".textContent === 'Removed To remove.'; }, act: function (d) { d.getElementById('master-export').click(); }}",
      "{what: 'the workbook offered', wait: function (d) { var n = d.getElementById('master-page').getAttribute('data-exported');"
          " return n && /^Initiative Master \\d{14}\\.xlsx$/.test(n) && !d.getElementById('master-download').hidden; },"
          " act: function (d) { var a = d.getElementById('master-download');"
          " fetch(a.href, {credentials: 'same-origin'}).then(function (r) { return r.arrayBuffer().then(function (b) {"
          " var v = new Uint8Array(b), t = ''; for (var i = 0; i < v.length; i++) t += String.fromCharCode(v[i]);"
          " d.body.setAttribute('data-status', String(r.status)); d.body.setAttribute('data-workbook', btoa(t)); }); }); }}",
      "{what: 'the workbook downloaded', wait: function (d) { return d.body.getAttribute('data-workbook'); }}",
  };
  std::string dom = rudev_site::RunDriver("masterpage", kMasterPassword, "/rud-ev/initiativemaster/default", steps, 30000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 8000);
  // The download step wrote on the page's own body, not on the parent's, so its results are looked
  // up in the markup of the page.
  const std::string markup = browser_driver::SeenMarkup(dom);
  EXPECT_EQ(Attribute(markup, "data-status"), "200");
  std::string bytes;
  ASSERT_TRUE(toolkit::Base64Decode(Attribute(markup, "data-workbook"), &bytes));
  // The reader takes a path, so the bytes go to a file first. The stream is a temporary that is
  // destroyed at the end of its statement, which flushes and closes the file before it is read.
  const std::string path = s.root + "/downloaded-master.xlsx";
  { std::ofstream(path, std::ios::binary) << bytes; }
  std::vector<workbook_check::SeenSheet> sheets = workbook_check::ReadWorkbook(path);
  ASSERT_EQ(sheets.size(), 1u);
  const workbook_check::SeenSheet& sheet = sheets[0];
  EXPECT_EQ(sheet.name, "Sheet1");
  ASSERT_EQ(sheet.rowSizes.size(), 3u);  // the titles and the two milestones; the removed one is gone
  // Row 1 holds the titles, row 2 Kickoff and row 3 Launch. The initiative's own columns are
  // repeated for each milestone, which O3 checks on the second one. Numbers are compared as text,
  // so 55 must not appear as "55.0".
  const std::vector<std::pair<std::string, std::string>> cells = {
      // The cost typed as 2500.4 keeps its decimal in the workbook.
      {"B1", "Program Name"}, {"B2", "Renamed programme"}, {"H2", "55"},  {"I2", "2500.4"},
      {"K2", "ASA"},          {"M1", "Scorecard Category"}, {"M2", "Browser category"},
      {"N1", "RB Driver"},    {"N2", "Browser driver"},     {"O1", "RB Pillar"}, {"O2", "Browser pillar"},
      {"R1", "Milestones Name"}, {"R2", "Kickoff"},         {"R3", "Launch"},    {"S2", "SG,MY"},
      {"V2", "On Track"},     {"O3", "Browser pillar"}};
  for (const auto& [at, text] : cells) EXPECT_EQ(sheet.At(at), text) << at;

  // The read has no filter, so a size of one proves both that B-2 is gone and that saving B-1 did
  // not add a second record.
  auto [stored, err] = appshared::ReadAll(s.app, "Initiative");
  ASSERT_FALSE(err);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].GetString("ProgramName"), "Renamed programme");
  // An exact comparison works because the typed text and this literal are the same decimal, which
  // parses to the same double.
  EXPECT_EQ(stored[0].GetFloat64("PlannedCost"), 2500.4);
  EXPECT_EQ(stored[0].GetFloat64("ProgressCompletion"), 55);
  EXPECT_EQ(stored[0].GetString("Keep"), "me");
  // The milestones are shown in the grid but not edited here, so both must survive the save.
  EXPECT_EQ(stored[0].Get("Milestones").Len(), 2u);
}

// The failure is held in a named local, so the object lives through the whole browser run. It is
// made after SetUp has cleared the tables. The page must still mark itself as loaded when the read
// fails, and the word "injected" must not appear anywhere in its text.
TEST_F(InitiativeMasterPageTest, AFailingStoreShowsThePagesOwnMessage) {
  failing_store::FailOperations fail(failing_store::FailEvery("READ", "Initiative"));
  std::vector<std::string> steps = {
      "{what: 'the message of the page', wait: function (d) { var s = d.getElementById('master-status');"
      " return d.getElementById('master-page') && d.getElementById('master-page').hasAttribute('data-loaded') && s && !s.hidden &&"
      " s.textContent === 'The initiatives could not be read. Try again in a moment.' &&"
      " d.body.textContent.indexOf('injected') < 0; }}",
  };
  std::string dom = rudev_site::RunDriver("masterpage", kMasterPassword, "/rud-ev/initiativemaster/default", steps, 20000);
  ASSERT_EQ(browser_driver::FailureOf(dom), "") << browser_driver::SeenMarkup(dom).substr(0, 6000);
}

}  // namespace
