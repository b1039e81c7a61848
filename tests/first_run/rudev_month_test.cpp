// rud-ev's month on a fresh install, end to end in the browser: the real server program on an empty
// store in a copy of the shipped webapp folder, driven through rud-ev's pages only (the test writes
// nothing into the store). The first administrator signs in on the portal and opens rud-ev from its list,
// signs out and in again on rud-ev's own sign-in page, keeps a menu item, gives a role its rights and a
// person that role, sets up the masters and the category's key metrics (rudev_setup_steps.h); downloads
// the metric workbook, which the test fills as a spreadsheet program stores what a person types (a
// percentage, blanks, and first a value the upload refuses), uploads, reviews and stages it, changes a
// figure on the validation page and publishes; the scorecard then shows the values and statuses by name
// with the numbers as each metric says (the accounts summed over Singapore and Malaysia into ASIA's and
// the whole bank's totals, which the validation page, the region view and GLOBAL show; the deposits
// summed over Singapore, Malaysia and Kenya of two regions, a share with two decimals and a cost per
// customer better when lower), for the whole bank in March and in February, for ASIA, for Singapore
// with its own colours and for Kenya; the country snapshot's finances; and
// the dashboard its summary with the completed and the overdue initiatives apart; the metric analysis
// its bubbles and a table at each metric's decimals; the Non-ITO import the 40 % it was given, and the
// initiative master's workbook the progress and the cost typed as numbers with their decimals
// (rudev_metric_steps.h); makes and
// changes initiatives with a risk and an attachment downloaded again (rudev_initiative_steps.h);
// comments on and moves one, saves the dashboard as PDF (rendered by pdftoppm: inked, the status green
// where the panel shows it) and removes an initiative after its confirmation (rudev_edits_steps.h); adds a
// country, which the validation grid and the scorecard's pickers then offer, keeps the scorecard tab's
// shared agenda (an item added, changed and removed; then a driver given two items, seen in order after a
// reload and as stored: agenda_steps.h) and an enabler task (added in a cell, changed in place), and sets
// the share's and the cost's status bounds, whose amber, green and red Marches show on the scorecard
// once published again (rudev_scorecard_steps.h); finds the enabler task by a word of each of its fields; exports the usage, login activity, user and role metrics and audit trail
// workbooks, which openpyxl opens (rudev_report_steps.h); processes the Non-ITO workbook's two go-lives
// into the register and exports the global rollout as PDF and picture, the PDF's text holding the first
// and the last row the page lists and the picture a line for each. The person who forgot the password
// gets the link by mail (a local sink requiring STARTTLS), sets a new one and signs in with it on rud-ev's
// page, where the shared agenda shows her the two items with nothing to change; the administrator signs
// in again and removes the first item, and after a reload the page and the store hold the other alone. Every step compares
// what the page shows with the records read back through the application's data routes, and a part that
// does not come true fails the walk with the part's name and the step's. One server start serves every
// browser run. Skipped without Chromium.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "mail/smtp_sink.h"
#include "toolkit/time.h"
#include "month_steps.h"
#include "rudev_metric_steps.h"
#include "rudev_scorecard_steps.h"
#include "rudev_setup_steps.h"
#include "system_steps.h"

namespace first_run_test {
namespace {

// The green of a status (the panel's chips, the charts).
constexpr const char* kRudevStatusGreen = "#2e7d32";

// Prints what a reader finds in the rollout's exports against the rows the page listed (argv[1], base64
// of {count, first, last}, each row its cells' texts): the first and the last row's programme, project,
// task and country as the PDF's text (argv[2], read by pdftotext) has them on one line; and the picture
// (argv[3], base64 of a PNG) holding a line of text per listed row under its title and heading (the dark
// bands of its programme column, read from the PNG's pixels).
const char* kReadRolloutExports = R"PY(import base64, json, re, struct, subprocess, sys, zlib
rows = json.loads(base64.b64decode(open(sys.argv[1]).read()).decode("utf-8"))
text = subprocess.run(["pdftotext", "-layout", sys.argv[2], "-"], capture_output=True, check=True).stdout.decode("utf-8")
lines = [re.sub(r"\s+", " ", l).strip() for l in text.splitlines()]
def found(cells):
    want = " ".join(cells[:4])
    return any(l.startswith(want) for l in lines)
print("rows listed: %d" % rows["count"])
for which in ("first", "last"):
    print("%s: %s | in the PDF: %s" % (which, " | ".join(rows[which][:4]), found(rows[which])))
raw = base64.b64decode(open(sys.argv[3]).read())
if raw[:8] != b"\x89PNG\r\n\x1a\n":
    sys.exit("no PNG: %r" % raw[:16])
at, idat, width, height, kind = 8, b"", 0, 0, 0
while at < len(raw):
    n, tag = struct.unpack(">I4s", raw[at:at + 8])
    body = raw[at + 8:at + 8 + n]
    if tag == b"IHDR":
        width, height, depth, kind = struct.unpack(">IIBB", body[:10])
        if depth != 8 or kind not in (2, 6):
            sys.exit("a PNG of depth %d, colour type %d" % (depth, kind))
    elif tag == b"IDAT":
        idat += body
    at += 12 + n
px = 4 if kind == 6 else 3
data, stride, prev, dark = zlib.decompress(idat), width * px, bytearray(width * px), []
for y in range(height):
    f, line = data[y * (stride + 1)], bytearray(data[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - px] if i >= px else 0
        b, c = prev[i], prev[i - px] if i >= px else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    prev = line
    dark.append(any(max(line[x * px:x * px + 3]) < 120 for x in range(20, min(240, width))))
bands = sum(1 for y in range(height) if dark[y] and (y == 0 or not dark[y - 1]))
print("rows in the picture: %d" % (bands - 2))
)PY";

// Sets `key=value` in a configuration file, appending the line when the file has none.
void SetOrAddKey(const fs::path& file, const std::string& key, const std::string& value) {
  const std::string text = ReadFile(file);
  if (std::regex_search(text, std::regex("(^|\n)" + key + "="))) {
    SetKey(file, key, value);
    return;
  }
  WriteFile(file, text + (text.empty() || text.back() == '\n' ? "" : "\n") + key + "=" + value + "\n");
}

// The portal's first sign-in, rud-ev opened from its list; the header's sign-out and rud-ev's own
// sign-in page with the same password.
std::vector<MonthPart> TheRudevSignIns(const std::string& pw) {
  const std::string portal = "sign in on the portal and open rud-ev";
  std::vector<MonthPart> month{
      {portal,
       {LoginStep(portal + ": the portal's sign-in page", pw),
        PartStep(portal, "the portal's list offers rud-ev",
                 "if (w.location.pathname !== '/main/dashboard/index') return false;"
                 "return !!Array.prototype.filter.call(d.querySelectorAll('#apps a.app-card'), function (a) {"
                 " var n = a.querySelector('.app-name'); return n && n.textContent === 'rud-ev'; })[0];",
                 "Array.prototype.filter.call(d.querySelectorAll('#apps a.app-card'), function (a) {"
                 " var n = a.querySelector('.app-name'); return n && n.textContent === 'rud-ev'; })[0].click();"),
        PartStep(portal, "rud-ev's dashboard",
                 OnRudevPage("/rud-ev/dashboard/default", "Scorecard & Initiatives") + "return " + RudevMenuReady() + ";",
                 "d.getElementById('top-logout').click();"),
        PartStep(portal, "signed out without a warning",
                 std::string(kNoWarning) + "var p = w.location.pathname; if (p !== '/main/auth/login' && p !== '/rud-ev/acluser/default') return false;"
                 "return !!d.querySelector('input[type=password]');")}}};
  month.push_back(RudevSignIn("sign in on rud-ev's own page", "admin", pw));
  return month;
}

// The first half: the sign-ins, the set-up and the metric workbook downloaded.
std::vector<MonthPart> TheRudevMonth(const std::string& pw) {
  std::vector<MonthPart> month = TheRudevSignIns(pw);
  for (auto& part : TheRudevSetUp()) month.push_back(part);
  for (auto& part : TheRudevTemplate()) month.push_back(part);
  return month;
}

// The analyst who forgot the password asks for a link on rud-ev's sign-in page.
std::vector<MonthPart> TheRudevForgottenPassword() {
  const std::string part = "ask for a new password";
  return {{part,
           {PartStep(part, "rud-ev's sign-in page",
                     "if (w.location.pathname !== '/rud-ev/acluser/default') { if (!w.__toSignIn) { w.__toSignIn = true;"
                     " go(w, '/rud-ev/acluser/default'); } return false; } return !!d.getElementById('forgot-link');",
                     "d.getElementById('forgot-link').click();"),
            PartStep(part, "the form for the address", "return !d.getElementById('forgot-form').hidden;",
                     "d.getElementById('forgot-email').value = 'rita@retail.example'; d.getElementById('forgot-submit').click();"),
            PartStep(part, "the link sent",
                     RudevStatus("forgot-status", "^A link to set a new password was sent to ") +
                         "if (d.getElementById('forgot-status').textContent.indexOf('rita@retail.example') < 0) throw new Error(d.getElementById('forgot-status').textContent);"
                         "return true;")}}};
}

// The mailed link opened, a new password set; the analyst signs in with it, sees the scorecard the role
// gives and the shared agenda she may only read, and signs out without a warning; the administrator
// signs in again and removes one of the driver's two agenda items.
std::vector<MonthPart> TheRudevNewPassword(const std::string& path, const std::string& pw) {
  const std::string part = "set the new password from the mail";
  std::vector<MonthPart> month{
      {part,
       {PartStep(part, "the mailed link",
                 "if (w.location.pathname !== '/rud-ev/acluser/confirmreset') { if (!w.__opened) { w.__opened = true;"
                 " go(w, " + toolkit::Quote(path) + "); } return false; }"
                 "return d.title === 'Set a new password \u2013 Retail Banking' && !!d.getElementById('reset-submit');",
                 "d.getElementById('newpassword').value = 'Rita-new-2026!'; d.getElementById('confirmpassword').value = 'Rita-new-2026!';"
                 "d.getElementById('reset-submit').click();"),
        PartStep(part, "the password changed",
                 RudevStatus("reset-status", "\\S") + "if (!d.getElementById('reset-status').classList.contains('ok')) return false;"
                     "return d.getElementById('reset-fields').hidden;")}}};
  month.push_back(RudevSignIn("sign in with the new password", "rita", "'Rita-new-2026!'"));
  const std::string role = "the analyst's pages";
  month.push_back(
      {role,
       {PartStep(role, "the role's menu",
                 "var ids = Array.prototype.map.call(d.querySelectorAll('#top-menu a[data-menu-id]'), function (a) { return a.getAttribute('data-menu-id'); });"
                 "['RBSCORECARD', 'RBSCORECARDTAB', 'RBMETRICUPLOAD', 'RBMETRICVALIDATION'].forEach(function (id) {"
                 " if (ids.indexOf(id) < 0) throw new Error('the menu lacks ' + id + ': ' + ids.join()); });"
                 "if (ids.indexOf('RBCONF') >= 0) throw new Error('the analyst\\'s menu offers the configuration'); return true;",
                 RudevMenuEntry("Scorecard tab") + ".click();"),
        // The scorecard's read right gives no agenda right: the driver's two items as text, nothing to change.
        PartStep(role, "the shared agenda to read",
                 OnRudevPage("/rud-ev/dashboard/default", "Scorecard & Initiatives") +
                     AgendaReadOnly(RudevAgendaPage(), {RudevAgendaFirst(), RudevAgendaSecond()}) + "return true;",
                 "d.getElementById('top-logout').click();"),
        PartStep(role, "signed out without a warning",
                 std::string(kNoWarning) + "var p = w.location.pathname; if (p !== '/main/auth/login' && p !== '/rud-ev/acluser/default') return false;"
                 "return !!d.querySelector('input[type=password]');")}});
  month.push_back(RudevSignIn("the administrator signs in again", "admin", pw));
  month.push_back(TheRudevAgendaRemoval());
  return month;
}

class RudevMonthWalk : public FirstRun {
 protected:
  // The reset mails go to a local sink that requires STARTTLS under its own certificate.
  void BeforeStart() override {
    sink_ = std::make_unique<mail_test::SmtpSink>(true, "pxq@retail.example", "Mail-pass-2026");
    ASSERT_EQ(sink_->StartError(), "");
    const fs::path conf = webapp_ / "apps/rud-ev/conf/app.conf";
    SetOrAddKey(conf, "mailHost", sink_->HostSetting());
    SetOrAddKey(conf, "mailSender", "pxq@retail.example");
    SetOrAddKey(conf, "mailPassword", "Mail-pass-2026");
    SetOrAddKey(conf, "mailCAFile", sink_->CAFile());
    SetOrAddKey(conf, "appBaseUrl", Base() + "/rud-ev");
  }
  // Runs a walk of parts; the failure of its part and step, the problems the watcher found.
  std::string RunParts(const std::vector<MonthPart>& parts, std::string* seen) {
    auto [failure, markup] = Walk(StepsOf(parts));
    *seen = markup;
    const std::string f = MonthFailure(failure, markup);
    if (!f.empty()) {
      // The page the walk failed on, whole, for its reader (build/e2e-shots/).
      WriteFile(ShotFolder() / "rudev-month-failure.html", markup);
      return f + "\n" + markup.substr(0, 1500);
    }
    const std::string problems = Problems(markup);
    return problems == "[]" ? "" : "problems on the way: " + problems;
  }
  // Runs the python script (its text) with the arguments; its standard output, or the failure.
  std::string Python(const std::string& name, const std::string& script, const std::vector<std::string>& args) {
    WriteFile(root_ / (name + ".py"), script);
    std::string cmd = "/usr/bin/python3 " + (root_ / (name + ".py")).string();
    for (const auto& a : args) cmd += " '" + a + "'";
    cmd += " > " + (root_ / (name + ".out")).string() + " 2>&1";
    const int rc = std::system(cmd.c_str());
    return (rc == 0 ? "" : "FAILED: ") + ReadFile(root_ / (name + ".out"));
  }
  std::unique_ptr<mail_test::SmtpSink> sink_;
};

TEST_F(RudevMonthWalk, RudevsMonthRunsThroughItsPages) {
  const std::string password = FirstPassword();
  ASSERT_EQ(password.size(), 20u);
  const std::string pw = toolkit::Quote(password);
  std::string seen;
  ASSERT_EQ(RunParts(TheRudevMonth(pw), &seen), "");

  // The metric workbook as a person fills it: once with a value the upload refuses, once as it should be.
  ASSERT_TRUE(FileOf(seen, "template", root_ / "template.b64")) << "the walk read no metric workbook";
  const std::string metrics = MetricIdsOf(seen);
  ASSERT_NE(metrics, "") << "the walk kept no key metric ids";
  const fs::path assets = webapp_ / "apps/main/assets";
  const std::string year = std::to_string(toolkit::Time::Now().UTC().Year());
  const std::string typed = kRudevTypedFigures;
  ASSERT_EQ(Python("refused", kFillMetricWorkbook, {(root_ / "template.b64").string(), (assets / "rudev-refused.xlsx").string(),
                                                    metrics, year, "refused", typed}),
            "filled 22 rows\n");
  ASSERT_EQ(Python("filled", kFillMetricWorkbook, {(root_ / "template.b64").string(), (assets / "rudev-filled.xlsx").string(),
                                                   metrics, year, "typed", typed}),
            "filled 22 rows\n");
  ASSERT_TRUE(FileOf(seen, "nonito", root_ / "nonito.b64")) << "the walk read no Non-ITO workbook";
  ASSERT_EQ(Python("nonito", kFillNonItoWorkbook, {(root_ / "nonito.b64").string(), (assets / "rudev-nonito.xlsx").string(), year}),
            "filled 2 rows\n");
  ASSERT_EQ(RunParts(TheRudevMetricRoad(pw, year, metrics), &seen), "");
  // The initiative master's workbook opens with openpyxl: a row per milestone (the initiative without
  // milestones has none), each with its initiative's name and the category's, and the progress and the
  // planned cost typed on the page as numbers with their decimals (the cost shown with its cents), and
  // the milestones' days as the dialog took them, in the workbook's date-time text.
  ASSERT_TRUE(FileOf(seen, "master", root_ / "master.b64")) << "the walk read no initiative master workbook";
  const std::string figures = " | 62.5 General | 495000.75 #,##0.00";
  EXPECT_EQ(Python("master", kReadMasterWorkbook, {(root_ / "master.b64").string()}),
            std::string(kRudevFirstRenamed) + " | Everyday banking | Design" + figures + " | 'Feb-01-" + year +
                " 00:00:00' | 'May-31-" + year + " 00:00:00'\n" + kRudevFirstRenamed + " | Everyday banking | Launch" +
                figures + " | 'Jun-01-" + year + " 00:00:00' | 'Nov-30-" + year + " 00:00:00'\n");

  // The dashboard's PDF: inked, with the green of the initiatives' status where the panel shows it; its
  // pages also into build/e2e-shots/ for the month's readers.
  ASSERT_TRUE(FileOf(seen, "dashboardpdf", root_ / "dashboard.b64")) << "the walk read no PDF of the dashboard";
  ASSERT_EQ(RenderPdf(root_ / "dashboard.b64", root_ / "dashboard.pdf", "-r 72", root_ / "dashboard"), "");
  const std::vector<fs::path> pages = PagesOf(root_ / "dashboard", ".ppm");
  ASSERT_GE(pages.size(), 1u) << "pdftoppm rendered no page of the dashboard";
  const Picture first = ReadPpm(pages[0]);
  ASSERT_GT(first.Pixels(), 0u) << "the page is no picture: " << pages[0];
  EXPECT_GT(InkedPixels(first), first.Pixels() / 50) << "the dashboard's PDF is blank";
  size_t green = 0;
  for (const fs::path& page : pages) green += PixelsNear(ReadPpm(page), kRudevStatusGreen);
  EXPECT_GT(green, 20u) << "the dashboard's PDF has no status green where the panel shows one";
  EXPECT_EQ(RenderPdf(root_ / "dashboard.b64", root_ / "dashboard.pdf", "-png -r 60", ShotFolder() / "rudev-dashboard-pdf"), "");
  // Its pages are A4 (pdftoppm rendered each) with the key metrics' names as text.
  const PdfPages read = ReadPdfPages(root_ / "dashboard.pdf");
  EXPECT_EQ(read.A4, read.Pages);
  EXPECT_EQ(pages.size(), static_cast<size_t>(read.Pages));
  // The scorecard's rows as text with the figures the page showed (the names wrap in their cells).
  EXPECT_EQ(WalkPdf(root_ / "dashboard.pdf", "rud-ev", "dashboard",
                    {kRudevShare, kRudevAccounts, kRudevDeposits, "Digital share of N/A N/A 59.12 % 4.12 % 7.5 % 59.12 %",
                     "New current N/A N/A 5,540 (2,560) (31.6 %) 2,460",
                     "Deposits (USD m) N/A N/A 2,391.5 (8.5) (0.4 %) 818.5 818.5 N/A N/A 10.5 Green",
                     "Cost per N/A N/A 11.85 0.65 5.2 % 11.85 11.80"}),
            "");
  // The rollout's PDF and picture of its go-lives.
  ASSERT_TRUE(FileOf(seen, "rolloutpdf", root_ / "rollout.b64")) << "the walk read no PDF of the rollout";
  ASSERT_EQ(RenderPdf(root_ / "rollout.b64", root_ / "rollout.pdf", "-r 72", root_ / "rollout"), "");
  const std::vector<fs::path> rollout = PagesOf(root_ / "rollout", ".ppm");
  ASSERT_GE(rollout.size(), 1u) << "pdftoppm rendered no page of the rollout";
  const Picture table = ReadPpm(rollout[0]);
  EXPECT_GT(InkedPixels(table), table.Pixels() / 200) << "the rollout's PDF is blank";
  EXPECT_EQ(WalkPdf(root_ / "rollout.pdf", "rud-ev", "rollout",
                    {"Contactless card rollout", "Card wave 1 Go live Singapore 30 Sep 2026"}),
            "");
  ASSERT_TRUE(FileOf(seen, "rolloutpng", root_ / "rollout-png.b64")) << "the walk read no picture of the rollout";
  // Every row the page listed is in the exports: the PDF's text has the first and the last, the picture a
  // line for each; the rows are the two go-lives of the Non-ITO programme.
  ASSERT_TRUE(FileOf(seen, "rolloutrows", root_ / "rollout-rows.b64")) << "the walk kept no rows of the rollout";
  EXPECT_EQ(Python("rolloutexports", kReadRolloutExports,
                   {(root_ / "rollout-rows.b64").string(), (root_ / "rollout.pdf").string(), (root_ / "rollout-png.b64").string()}),
            "rows listed: 2\n"
            "first: Contactless card rollout | Card wave 1 | Go live | Singapore | in the PDF: True\n"
            "last: Contactless card rollout | Card wave 2 | Go live in Malaysia | Malaysia | in the PDF: True\n"
            "rows in the picture: 2\n");

  // The access reports open with openpyxl and hold what the pages showed.
  std::vector<std::string> reports;
  for (const char* name : {"usage", "sessions", "actions", "users", "roles", "trail"}) {
    ASSERT_TRUE(FileOf(seen, name, root_ / (std::string(name) + ".b64"))) << "the walk read no " << name << " report";
    reports.push_back((root_ / (std::string(name) + ".b64")).string());
  }
  reports.push_back(KeptText(seen, "counts"));
  EXPECT_EQ(Python("reports", kReadRudevReports, reports),
            "usage: True | every row the administrator's: True\n"
            "sessions: True\n"
            "actions: True\n"
            "users: rita | Analysts | GLOBAL | GLOBAL | ENABLED\n"
            "roles: ANALYST | Analysts | Scorecard : Read(G)\nScorecard tab : Read(G)\nMetric upload : Read(G), Upload(G)\n"
            "Metric validation : Read(G), Update(G) | NO | NO | ENABLED\n"
            "trail: admin | rita | Add User | UserName | rita; admin | rita | Add User | FullName | Rita Analyst; "
            "admin | rita | Add User | Email | rita@retail.example; admin | rita | Add User | User Role | RB_ANALYST\n");

  // The steps of a picture: the administrator signed in, then the page's address.
  const auto signedInAt = [&](const std::string& path) {
    std::vector<std::string> steps = StepsOf({RudevSignIn("sign in", "admin", pw)});
    steps.push_back(Step("the address " + path, "return true;", "go(w, " + toolkit::Quote(path) + ");"));
    return steps;
  };
  // The pictures for the month's readers (build/e2e-shots/): the masters a fresh install fills, as the
  // administrator sees them on a 1440-px screen after the month.
  for (const auto& [path, page] : std::vector<std::pair<std::string, std::string>>{
           {"/rud-ev/m/region", "country-page"}, {"/rud-ev/m/segment", "segment-page"}, {"/rud-ev/m/statusbounds", "bounds-page"}}) {
    std::vector<std::string> steps = signedInAt(path);
    steps.push_back(Step("the master's list", "return w.location.pathname === " + toolkit::Quote(path) +
                                                  " && !!d.getElementById(" + toolkit::Quote(page) + ") && d.getElementById(" +
                                                  toolkit::Quote(page) + ").hasAttribute('data-listed');"));
    Shot(steps, "rudev-master-" + path.substr(path.rfind('/') + 1) + ".png", "1440,1000");
  }

  // The dashboard's shared agenda with the driver's two items, and the rollout page with the link of its
  // export, for the month's readers.
  std::vector<std::string> agenda = signedInAt("/rud-ev/dashboard/default#scorecard");
  agenda.push_back(Step("the agenda with the two items",
                        "if (w.location.pathname !== '/rud-ev/dashboard/default' || !d.getElementById('panel-sharedagenda') ||"
                        " !d.getElementById('panel-sharedagenda').hasAttribute('data-loaded')) return false;"
                        "return d.querySelectorAll('#agenda-body tr.agenda-item[data-driver=\"" + std::string(kRudevDriverCode) + "\"]').length === 2;",
                        "d.getElementById('panel-sharedagenda').scrollIntoView(); w.scrollBy(0, -24);"));
  Shot(agenda, "rudev-shared-agenda.png", "1440,1000");
  std::vector<std::string> exported = signedInAt("/rud-ev/globalcapabilityrolout/default");
  exported.push_back(Step("the rollout", "return w.location.pathname === '/rud-ev/globalcapabilityrolout/default' && !!d.getElementById('rollout') &&"
                                         " d.getElementById('rollout').hasAttribute('data-loaded');",
                          "w.open = function () { return null; }; d.getElementById('rollout-export-pdf').click();"));
  exported.push_back(Step("the PDF's link", "return !!d.getElementById('rollout-export-pdf-link');",
                          "d.getElementById('rollout-export-box').scrollIntoView({block: 'center'});"));
  Shot(exported, "rudev-rollout-exported.png", "1440,1000");

  // The forgotten password: the link comes by mail, sets a new password, and the analyst signs in.
  ASSERT_EQ(RunParts(TheRudevForgottenPassword(), &seen), "");
  auto mail = sink_->WaitForMail();
  ASSERT_TRUE(mail) << "no reset mail came";
  EXPECT_TRUE(mail->tls);
  EXPECT_EQ(mail->to, std::vector<std::string>{"rita@retail.example"});
  std::smatch link;
  ASSERT_TRUE(std::regex_search(mail->body, link, std::regex("<a href='([^']+)'>"))) << mail->body;
  const std::string href = link[1].str();
  ASSERT_EQ(href.rfind(Base() + "/rud-ev/acluser/confirmreset?", 0), 0u) << href;
  ASSERT_EQ(RunParts(TheRudevNewPassword(href.substr(Base().size()), pw), &seen), "");
}

}  // namespace
}  // namespace first_run_test
