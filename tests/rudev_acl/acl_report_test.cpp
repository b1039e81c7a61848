// rud-ev's report workbooks and action intake over HTTP against the embedded store, eight hours east of
// UTC: the user metrics, role metrics and audit-trail workbooks read back with the project's reader and
// openpyxl (tests/workbook_check) — accounts and roles in scope, role titles, last log-ins, permission
// texts, the audit trail's day range, styles, file names, refusals, failed reads and saves — and the
// actions the pages report (one and a batch, a failed save part way, the session's values, refusals),
// then found in the session log.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "apps/shared/report_names.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "failing_store/failing_store.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "workbook_check/workbook_check.h"

namespace rudev_controllers_test {
namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Time;
using toolkit::Value;
using workbook_check::SeenSheet;
using Strings = std::vector<std::string>;

// The login's times in the session, as the logins put them there: /rud-ev/reportstampprobe/stamp.
const Time kLoginTime = Time::Date(2026, 2, 3, 4, 5, 6);
const Time kExpiredTime = Time::Date(2026, 2, 3, 6, 5, 6);
class ReportStampProbeController : public rudev::controllers::AppController {
 public:
  using AppController::AppController;
  Value Stamp(wefta::WebContext& k) {
    k.Config.OutputType = wefta::OutputJson;
    k.SetSession("logintime", Value(kLoginTime));
    k.SetSession("expiredtime", Value(kExpiredTime));
    return Value(true);
  }
  WEFTA_CONTROLLER(ReportStampProbeController, AppController, (Stamp))
};
const bool kReportStampServed = AddSuiteController(
    [](const std::shared_ptr<rudev::controllers::BaseController>& base) -> std::shared_ptr<wefta::Controller> {
      return std::make_shared<ReportStampProbeController>(base);
    });

std::string Cell(int col, int row) { return std::string(1, static_cast<char>('A' + col)) + std::to_string(row); }

class AclReports : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    const char* zone = std::getenv("TZ");
    hadZone_ = zone != nullptr;
    savedZone_ = zone ? zone : "";
    ::setenv("TZ", "<+08>-8", 1);
    ::tzset();
    ClearRights();
    AddRights("RB_ADMIN", "RBUSERAUDITTRAIL", "/rud-ev/acl/default", M{{"read", true}}, M(), M());
    AddRights("RB_ADMIN", "RBAPPLICATIONAUDITTRAIL", "/rud-ev/acl/default", M{{"read", true}}, M(), M());
    RemoveSuiteRecords();
    ClearReports();
  }
  void TearDown() override {
    RemoveSuiteRecords();
    ClearReports();
    if (hadZone_)
      ::setenv("TZ", savedZone_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
    ServerTest::TearDown();
  }

  static void Remove(const std::string& table, const Value& id) {
    auto q = acl_->NewQuery()->From(table)->Where({dalven::Eq("_id", id)})->Delete();
    q->Exec(M());
    q->Close();
  }
  // The suite's records: ids beginning with "x-", the roles below, and the reported actions of its
  // accounts.
  static void RemoveSuiteRecords() {
    for (const char* table : {"acl_users", "acl_log", "acl_useraudittrail", "acl_accessibility"})
      for (const M& r : AclRows(table))
        if (r.GetString("_id").rfind("x-", 0) == 0 || (table == std::string("acl_log") && r.GetString("module").empty() &&
                                                       r.GetString("requesturi").find("/acl/savelog") != std::string::npos))
          Remove(table, r.Get("_id"));
    for (const char* g : {"RB_X_RB_", "rb_xown", "CB_XOTHER"}) Remove("acl_groups", Value(g));
  }
  static void ClearReports() {
    std::error_code ec;
    if (!std::filesystem::exists(base_->DownloadPath)) return;
    for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath, ec))
      if (e.path().extension() == ".xlsx") std::filesystem::remove(e.path(), ec);
  }
  static std::set<std::string> Reports() {
    std::set<std::string> out;
    if (!std::filesystem::exists(base_->DownloadPath)) return out;
    for (const auto& e : std::filesystem::directory_iterator(base_->DownloadPath))
      if (e.path().extension() == ".xlsx") out.insert(e.path().filename());
    return out;
  }

  // The seeded roles, rights rows, accounts, log-ins and account changes of the report tests.
  static void SeedReports() {
    auto group = [](const std::string& id, const std::string& title, bool enable, bool owner, bool admin) {
      InsertAcl("acl_groups", M{{"_id", id}, {"id", id}, {"title", title}, {"enable", enable},
                                {"ispartofinitiativeowner", owner}, {"ispartofadmin", admin}});
    };
    group("RB_X_RB_", "Retail X", false, false, false);
    group("rb_xown", "Retail Own", true, true, true);
    InsertAcl("acl_groups", M{{"_id", "CB_XOTHER"}, {"id", "CB_XOTHER"}, {"title", "Commercial X"}});
    auto rights = [](const std::string& id, const std::string& role, const std::string& title, const M& scopes) {
      M row{{"_id", id}, {"roleid", role}, {"title", title}, {"accessid", "X" + id}, {"allowstatus", true}};
      for (const auto& e : scopes.Entries()) row.Set(e.key, e.value);
      InsertAcl("acl_accessibility", row);
    };
    rights("x-r1", "RB_X_RB_", "Granted nothing", M{{"global", M{{"read", false}}}, {"country", M{{"masked", true}}}});
    rights("x-r2", "RB_X_RB_", "Map",
           M{{"region", M{{"curtain", true}}}, {"global", M{{"upload", true}}}, {"country", M{{"masked", true}}}});
    rights("x-r3", "rb_xown", "Dashboard",
           M{{"global", M{{"create", true}, {"read", true}}}, {"region", M{{"read", true}}}, {"country", M{{"read", true}}}});
    rights("x-r4", "rb_xown", "Reports", M{{"country", M{{"delete", true}, {"owned", true}}}});

    auto account = [](const std::string& login, const Strings& groups, const M& fields) {
      M doc{{"_id", "x-" + login}, {"id", "x-" + login}, {"loginid", login}, {"password", "x"},
            {"firstname", "First " + login}, {"lastname", "Last " + login},
            {"groups", Value(List(groups.begin(), groups.end()))}};
      for (const auto& e : fields.Entries()) doc.Set(e.key, e.value);
      InsertAcl("acl_users", doc);
    };
    account("xfirst", {"rb_xown", "CB_XOTHER"}, M{{"enable", false}, {"region", ""}});
    account("xsecond", {"rb_xown", "CB_XGONE"}, M{{"enable", true}, {"region", "ASIA"}, {"country", "MY"}});
    account("xzero", {"RB_X_RB_"}, M{{"enable", "yes"}, {"region", "EU"}, {"country", "NL"}});
    account("xcommercial", {"CB_XOTHER"}, M{{"enable", true}});
    auto login = [](const std::string& id, const std::string& user, const Value& at) {
      InsertAcl("acl_log", M{{"_id", id}, {"userid", user}, {"logintime", at}, {"module", "Login"}});
    };
    // The newest is 7 March 20:00 UTC, 8 March in the server's zone.
    login("x-l1", "xsecond", Value(Time::Date(2019, 3, 5, 10)));
    login("x-l2", "xsecond", Value(Time::Date(2019, 3, 7, 20)));
    login("x-l3", "xsecond", Value(Time::Date(2019, 3, 6, 10)));
    login("x-l4", "xzero", Value("not a time"));

    auto change = [](const std::string& id, const Time& at, const std::string& application) {
      InsertAcl("acl_useraudittrail", M{{"_id", id}, {"actiontime", Value(at)}, {"application", application},
                                        {"userid", "xadmin"}, {"useridchanged", id}, {"typeofchange", "Update User"},
                                        {"fieldchanged", "Country"}, {"oldvalue", "old " + id}, {"newvalue", "new " + id}});
    };
    change("x-a0", Time::Date(2020, 6, 9, 23, 59, 59), "rud-ev");
    change("x-a1", Time::Date(2020, 6, 10), "rud-ev");
    change("x-a2", Time::Date(2020, 6, 10, 23, 30), "rud-ev");
    change("x-a3", Time::Date(2020, 6, 11), "rud-ev");
    change("x-a4", Time::Date(2020, 6, 11, 0, 0, 1), "rud-ev");
    change("x-a5", Time::Date(2020, 7, 1), "rud-ev");
    change("x-a6", Time::Date(2020, 7, 1, 0, 0, 1), "rud-ev");
    change("x-o1", Time::Date(2020, 6, 10, 12), "web-cb");
    change("x-o2", Time::Date(2020, 6, 10, 12), "RUD-EV");
  }

  static Answer PostReport(Browser& b, const std::string& route, const std::string& body = "{}") {
    return Post(b, "/rud-ev/acl/" + route, body);
  }
  // The answered workbook's one sheet, its name checked against the title.
  static SeenSheet Book(const Answer& a, const std::string& title) {
    EXPECT_TRUE(a.json.IsMap() && !a.json.AsM().Get("IsError").Bool()) << a.body;
    if (!a.json.IsMap()) return SeenSheet();
    const std::string name = a.json.AsM().GetString("Data");
    EXPECT_EQ(name.rfind(title + " ", 0), 0u) << a.body;
    auto sheets = workbook_check::ReadWorkbook(base_->DownloadPath + "/" + name);
    EXPECT_EQ(sheets.size(), 1u) << name;
    if (sheets.empty()) return SeenSheet();
    EXPECT_EQ(sheets[0].name, "Sheet1");
    return sheets[0];
  }
  static Strings Row(const SeenSheet& s, int row) {
    Strings out;
    const int n = row <= static_cast<int>(s.rowSizes.size()) ? s.rowSizes[row - 1] : 0;
    for (int c = 0; c < n; ++c) out.push_back(s.At(Cell(c, row)));
    return out;
  }
  // The data row (row 4 on) whose first cell is the text; empty when none.
  static Strings RowOf(const SeenSheet& s, const std::string& first) {
    for (int r = 4; r <= static_cast<int>(s.rowSizes.size()); ++r)
      if (s.At("A" + std::to_string(r)) == first) return Row(s, r);
    return {};
  }
  static int RowNumberOf(const SeenSheet& s, const std::string& first) {
    for (int r = 4; r <= static_cast<int>(s.rowSizes.size()); ++r)
      if (s.At("A" + std::to_string(r)) == first) return r;
    return 0;
  }
  static std::string Today(bool local) {
    const Time now = Time::Now();
    return appshared::ReportDate(local ? now.Local() : now.UTC(), "MDY", '/');
  }
  // The suite's changed accounts in the audit trail of the period, in row order.
  static Strings AuditIDs(const SeenSheet& s) {
    Strings ids;
    for (int r = 4; r <= static_cast<int>(s.rowSizes.size()); ++r)
      if (s.At("D" + std::to_string(r)).rfind("x-", 0) == 0) ids.push_back(s.At("D" + std::to_string(r)));
    return ids;
  }
  static std::string Period(const std::string& start, const std::string& end) {
    return toolkit::Jsonify(Value(M{{"StartPeriod", start}, {"EndPeriod", end}}));
  }

  // The intake's records of the account (the reported actions carry no module; their request address is
  // the intake's).
  static std::vector<M> ReportedOf(const std::string& user) {
    std::vector<M> out;
    for (const M& r : AclRows("acl_log"))
      if (r.GetString("userid") == user && r.GetString("module").empty() &&
          r.GetString("requesturi").rfind("/rud-ev/acl/savelog", 0) == 0)
        out.push_back(r);
    return out;
  }
  static M Envelope(const Answer& a) {
    EXPECT_TRUE(a.json.IsMap()) << a.body;
    return a.json.IsMap() ? a.json.AsM() : M();
  }

  std::string savedZone_;
  bool hadZone_ = false;
};

TEST_F(AclReports, UserMetricsListsTheRetailAccountsWithRoleGeographyStatusAndLastLogin) {
  REQUIRE_OPENPYXL();
  SeedReports();
  Browser admin = Login("ada");
  const std::string before = Today(false);
  SeenSheet s = Book(PostReport(admin, "getusermetricsreport"), "User Metrics Report");
  EXPECT_EQ(s.At("A1"), "Appilcation : PXQ RB");
  EXPECT_EQ(s.At("B1"), "");
  EXPECT_TRUE(s.At("C1") == "Run Date : " + before || s.At("C1") == "Run Date : " + Today(false)) << s.At("C1");
  EXPECT_EQ(s.At("D1"), "");
  EXPECT_EQ(s.At("E1"), "User : ada");
  EXPECT_EQ(s.rowSizes.at(1), 0);
  EXPECT_EQ(Row(s, 3),
            (Strings{"Login ID", "First Name", "Last Name", "Roles", "Region", "Country", "Status", "Last Login"}));
  for (const char* cell : {"A1", "C1", "E1", "A3", "H3"}) {
    EXPECT_TRUE(s.fonts.at(cell).bold) << cell;
    EXPECT_EQ(s.fonts.at(cell).name, "Calibri") << cell;
    EXPECT_EQ(s.fonts.at(cell).size, 11) << cell;
  }
  // Another application's group last in the list names the role; empty geography reads GLOBAL; no log
  // row: seven cells.
  EXPECT_EQ(RowOf(s, "xfirst"),
            (Strings{"xfirst", "First xfirst", "Last xfirst", "Commercial X", "GLOBAL", "GLOBAL", "DISABLED"}));
  // A last group without a record keeps the one before; the newest of three log-ins, in the server's zone.
  EXPECT_EQ(RowOf(s, "xsecond"),
            (Strings{"xsecond", "First xsecond", "Last xsecond", "Retail Own", "ASIA", "MY", "ENABLED", "03/08/2019"}));
  // A log-in time that does not read as a time prints the zero date; an "enable" that is no boolean is
  // no enabled account.
  EXPECT_EQ(RowOf(s, "xzero"),
            (Strings{"xzero", "First xzero", "Last xzero", "Retail X", "EU", "NL", "DISABLED", "01/01/0001"}));
  EXPECT_TRUE(RowOf(s, "xcommercial").empty());
  const int data = RowNumberOf(s, "xfirst");
  ASSERT_GT(data, 3);
  EXPECT_FALSE(s.fonts.at("A" + std::to_string(data)).bold);
  EXPECT_FALSE(s.wrap.at("A" + std::to_string(data)));
}

TEST_F(AclReports, RoleMetricsGivesEachRetailRolesIdPermissionsAndFlags) {
  REQUIRE_OPENPYXL();
  SeedReports();
  Browser admin = Login("ada");
  const std::string before = Today(true);
  SeenSheet s = Book(PostReport(admin, "getrolemetricsreport"), "Role Metrics Report");
  EXPECT_EQ(s.At("A1"), "Application:PXQ RB");
  EXPECT_EQ(s.At("B1"), " ");
  EXPECT_TRUE(s.At("C1") == "Run Date: " + before || s.At("C1") == "Run Date: " + Today(true)) << s.At("C1");
  EXPECT_EQ(s.At("D1"), " ");
  EXPECT_EQ(s.At("E1"), "User: ada");
  EXPECT_EQ(s.rowSizes.at(1), 0);
  EXPECT_EQ(Row(s, 3), (Strings{"Role ID", "Role", "Permissions", "Is Initiative Owner", "Is Admin", "Status"}));
  for (int c = 0; c < 6; ++c) {
    EXPECT_TRUE(s.fonts.at(Cell(c, 3)).bold) << Cell(c, 3);
    EXPECT_EQ(s.align.at(Cell(c, 3)), "center/center") << Cell(c, 3);
  }
  // Every "RB_" leaves the id; a row granting nothing adds no line, Masked never shows.
  EXPECT_EQ(RowOf(s, "X_"), (Strings{"X_", "Retail X", "Map : Curtain(R), Upload(G)\n", "NO", "NO", "DISABLED"}));
  // The prefix in lower case counts (and stays in the id).
  EXPECT_EQ(RowOf(s, "rb_xown"), (Strings{"rb_xown", "Retail Own",
                                          "Dashboard : Create(G), Read(G,R,C)\nReports : Delete(C), Owned(C)\n", "YES",
                                          "YES", "ENABLED"}));
  // The fixture's roles are there too, another application's are not.
  EXPECT_FALSE(RowOf(s, "ADMIN").empty());
  EXPECT_TRUE(RowOf(s, "CB_XOTHER").empty());
  for (int r = 4; r <= static_cast<int>(s.rowSizes.size()); ++r)
    for (int c = 0; c < 6; ++c) {
      EXPECT_TRUE(s.wrap.at(Cell(c, r))) << Cell(c, r);
      EXPECT_EQ(s.align.at(Cell(c, r)), "/top") << Cell(c, r);
      EXPECT_FALSE(s.fonts.at(Cell(c, r)).bold) << Cell(c, r);
    }
}

TEST_F(AclReports, WithoutAnyRetailAccountTheUserMetricsHoldTheHeadingOnly) {
  REQUIRE_OPENPYXL();
  Browser admin = Login("ada");
  // Every retail account set aside once the administrator is signed in (the session keeps its roles),
  // then put back.
  std::vector<M> retail;
  for (const M& u : AclRows("acl_users")) {
    bool in = false;
    const Value groups = u.Get("groups");
    if (groups.IsList())
      for (const Value& g : groups.Items())
        in = in || (g.IsString() && g.Str().size() >= 3 && (g.Str()[0] | 0x20) == 'r' && (g.Str()[1] | 0x20) == 'b' &&
                    g.Str()[2] == '_');
    if (in) retail.push_back(u);
  }
  ASSERT_FALSE(retail.empty());
  for (const M& u : retail) Remove("acl_users", u.Get("_id"));
  Answer a = PostReport(admin, "getusermetricsreport");
  for (const M& u : retail) InsertAcl("acl_users", u);
  SeenSheet s = Book(a, "User Metrics Report");
  EXPECT_EQ(s.rowSizes.size(), 3u) << a.body;
  EXPECT_EQ(s.At("E1"), "User : ada");
}

TEST_F(AclReports, AuditTrailTakesRudevsChangesFromMidnightUtcThroughTheMidnightAfterTheLastDay) {
  REQUIRE_OPENPYXL();
  SeedReports();
  Browser admin = Login("ada");
  struct Case {
    const char* what;
    std::string body;
    Strings ids;
    bool headingOnly;
  } cases[] = {
      {"one day and the midnight after it", Period("20200610", "20200610"), {"x-a1", "x-a2", "x-a3"}, false},
      {"a month up to the next month's first midnight", Period("20200601", "20200630"),
       {"x-a0", "x-a1", "x-a2", "x-a3", "x-a4", "x-a5"}, false},
      {"an unreadable start sets no lower bound", Period("2020-06-10", "20200610"),
       {"x-a0", "x-a1", "x-a2", "x-a3"}, false},
      {"an unreadable end: the heading only", Period("20200610", "June"), {}, true},
      {"an empty end: the heading only", Period("20200610", ""), {}, true},
      {"a period without changes", Period("20210101", "20210131"), {}, false},
  };
  for (const auto& c : cases) {
    SeenSheet s = Book(PostReport(admin, "getaudittrailreport", c.body), "Audit Trail Report");
    EXPECT_EQ(s.At("A1"), "Appilcation : PXQ RB") << c.what;
    EXPECT_EQ(s.At("E1"), "User : ada") << c.what;
    EXPECT_EQ(s.rowSizes.at(1), 1) << c.what;
    EXPECT_TRUE(s.fonts.at("A2").bold) << c.what;
    EXPECT_EQ(Row(s, 3), (Strings{"Date", "Time", "BankId", "ID Changed", "Type Of Change", "Field Changed", "Old Value",
                                  "New Value"}))
        << c.what;
    EXPECT_EQ(AuditIDs(s), c.ids) << c.what;
    if (c.headingOnly) {
      EXPECT_EQ(s.rowSizes.size(), 3u) << c.what;
    }
  }
  // Dates and times in the server's zone: late evening UTC is the next morning eight hours east.
  SeenSheet s = Book(PostReport(admin, "getaudittrailreport", Period("20200610", "20200610")), "Audit Trail Report");
  const int first = RowNumberOf(s, "06/10/2020");
  ASSERT_GT(first, 3);
  EXPECT_EQ(Row(s, first), (Strings{"06/10/2020", "08:00:00", "xadmin", "x-a1", "Update User", "Country", "old x-a1",
                                    "new x-a1"}));
  EXPECT_EQ(Row(s, first + 1), (Strings{"06/11/2020", "07:30:00", "xadmin", "x-a2", "Update User", "Country",
                                        "old x-a2", "new x-a2"}));
  EXPECT_FALSE(s.fonts.at("A" + std::to_string(first)).bold);
  EXPECT_EQ(s.fonts.at("A" + std::to_string(first)).name, "Calibri");
}

TEST_F(AclReports, AnAuditTrailBodyThatCannotBeReadIsAnsweredAsItsTextAndWritesNothing) {
  Browser admin = Login("ada");
  for (const char* body : {"{not json", "[1, 2]", "{\"StartPeriod\": 20200610}"}) {
    Answer a = PostReport(admin, "getaudittrailreport", body);
    EXPECT_TRUE(a.json.IsString()) << body << ": " << a.body;
    EXPECT_FALSE(a.json.IsString() && a.json.Str().empty()) << body;
  }
  EXPECT_TRUE(Reports().empty());
}

TEST_F(AclReports, RefusalsFailedReadsAndFailedSavesLeaveNoFile) {
  SeedReports();
  // Without the right (a rud-ev user) or without a rud-ev role: "Access denied", nothing written.
  for (const char* login : {"ann", "cid"}) {
    Browser b = Login(login);
    for (const char* route : {"getusermetricsreport", "getrolemetricsreport", "getaudittrailreport"}) {
      M a = Envelope(PostReport(b, route, Period("20200610", "20200610")));
      EXPECT_TRUE(a.Get("IsError").Bool()) << login << " " << route;
      EXPECT_EQ(a.GetString("Message"), "Access denied") << login << " " << route;
    }
  }
  Browser none;
  EXPECT_TRUE(Envelope(PostReport(none, "getrolemetricsreport")).Get("IsError").Bool());
  EXPECT_TRUE(Reports().empty());

  // A failed read answers the failure and names what could not be read, the store's text kept for the
  // log. The gates read some of these tables too: count the request's reads of the table, then fail the
  // last one, the report's own.
  Browser admin = Login("ada");
  struct Read {
    const char* route;
    const char* table;
    const char* message;
  } reads[] = {{"getusermetricsreport", "acl_users", "The accounts could not be read"},
               {"getusermetricsreport", "acl_log", "The log-ins could not be read"},
               {"getusermetricsreport", "acl_groups", "The roles could not be read"},
               {"getrolemetricsreport", "acl_groups", "The roles could not be read"},
               {"getrolemetricsreport", "acl_accessibility", "The rights of the roles could not be read"},
               {"getaudittrailreport", "acl_useraudittrail", "The account changes could not be read"}};
  for (const auto& c : reads) {
    int count = 0;
    {
      failing_store::FailOperations counting([&](const std::string& kind, const std::string& table) {
        if (kind == "READ" && table == c.table) ++count;
        return false;
      });
      M ok = Envelope(PostReport(admin, c.route, Period("20200610", "20200610")));
      ASSERT_FALSE(ok.Get("IsError").Bool()) << c.route << " " << c.table;
    }
    ClearReports();
    ASSERT_GT(count, 0) << c.route << " " << c.table;
    Answer a;
    {
      failing_store::FailOperations fail(failing_store::FailNth("READ", c.table, count));
      a = PostReport(admin, c.route, Period("20200610", "20200610"));
    }
    M e = Envelope(a);
    EXPECT_TRUE(e.Get("IsError").Bool()) << c.route << " " << c.table << ": " << a.body;
    EXPECT_EQ(e.GetString("Message"), c.message) << c.route << " " << c.table;
    EXPECT_EQ(a.body.find("injected failure"), std::string::npos) << a.body;
    EXPECT_TRUE(Reports().empty()) << c.route << " " << c.table;
  }

  // A download folder whose parent is missing is not made: the save fails, the answer says so and no
  // file is left.
  const std::string saved = base_->DownloadPath;
  const std::string orphan = Folder() + "/x-no-parent/download";
  base_->DownloadPath = orphan;
  std::vector<M> answers;
  for (const char* route : {"getusermetricsreport", "getrolemetricsreport", "getaudittrailreport"})
    answers.push_back(Envelope(PostReport(admin, route, Period("20200610", "20200610"))));
  base_->DownloadPath = saved;
  for (const M& a : answers) {
    EXPECT_TRUE(a.Get("IsError").Bool()) << toolkit::Jsonify(Value(a));
    EXPECT_EQ(a.GetString("Message"), "The report could not be saved in the download folder");
  }
  EXPECT_FALSE(std::filesystem::exists(Folder() + "/x-no-parent"));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(AclReports, ReportsOfOneKindInOneSecondGetTwoFilesAndAMissingDownloadFolderIsMade) {
  REQUIRE_OPENPYXL();
  Browser admin = Login("ada");
  // The download folder is made when missing (one level deep).
  const std::string saved = base_->DownloadPath;
  base_->DownloadPath = Folder() + "/x-fresh-download";
  std::filesystem::remove_all(base_->DownloadPath);
  // The names of this second and the next two are taken, so that both reports fall into one second's
  // name: each gets a free one and the taken files stay.
  const Time now = Time::Now().Local();
  Strings taken;
  std::filesystem::create_directory(base_->DownloadPath);
  for (int s = 0; s < 3; ++s) {
    taken.push_back(base_->DownloadPath + "/" +
                    appshared::StampedReportName("Role Metrics Report", now.Add(toolkit::Duration{s * toolkit::Duration::Second})));
    std::FILE* f = std::fopen(taken.back().c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs("kept", f);
    std::fclose(f);
  }
  M first = Envelope(PostReport(admin, "getrolemetricsreport"));
  M second = Envelope(PostReport(admin, "getrolemetricsreport"));
  const std::string folder = base_->DownloadPath;
  Strings names{first.GetString("Data"), second.GetString("Data")};
  base_->DownloadPath = saved;
  EXPECT_NE(names[0], names[1]);
  for (const std::string& n : names) {
    EXPECT_NE(n.find(" ("), std::string::npos) << n;
    EXPECT_EQ(workbook_check::ReadWorkbook(folder + "/" + n).size(), 1u) << n;
  }
  for (const std::string& path : taken) EXPECT_EQ(std::filesystem::file_size(path), 4u) << path;
  std::filesystem::remove_all(folder);

  // Without taken names, two reports at once still give two files.
  M a = Envelope(PostReport(admin, "getusermetricsreport"));
  M b = Envelope(PostReport(admin, "getusermetricsreport"));
  EXPECT_NE(a.GetString("Data"), b.GetString("Data"));
  EXPECT_EQ(Reports().size(), 2u);
}

// ---- the action intake ----

TEST_F(AclReports, OneReportedActionIsStoredForTheSessionsUser) {
  Browser ann = Login("ann");
  const std::string sid = SessionValue(ann, "sessionid");
  ASSERT_FALSE(sid.empty());
  // {}: empty texts under the session's user; no log-in or expiry time in the session: the zero time.
  M empty = Envelope(Post(ann, "/rud-ev/acl/savelog", "{}"));
  ASSERT_FALSE(empty.Get("IsError").Bool()) << toolkit::Jsonify(Value(empty));
  std::vector<M> rows = ReportedOf("ann");
  ASSERT_EQ(rows.size(), 1u);
  for (const char* key : {"do", "whatchanged", "oldvalue", "newvalue", "module", "fullname", "firstname", "lastname",
                          "country", "countrycode", "group", "groupdescription", "sourcetype", "sources",
                          "ipaddress"})
    EXPECT_EQ(rows[0].GetString(key), "") << key;
  // The intake's own address tells which application took the action.
  EXPECT_EQ(rows[0].GetString("requesturi"), "/rud-ev/acl/savelog");
  EXPECT_EQ(rows[0].GetString("sessionid"), sid);
  EXPECT_TRUE(rows[0].Get("logintime").IsTime() && rows[0].Get("logintime").AsTime().IsZero());
  EXPECT_TRUE(rows[0].Get("expiredtime").IsTime() && rows[0].Get("expiredtime").AsTime().IsZero());
  ASSERT_TRUE(rows[0].Get("dateaccess").IsTime());
  EXPECT_LT(std::abs(rows[0].Get("dateaccess").AsTime().UnixSec() - Time::Now().UnixSec()), 120);
  // The answer is the stored record under its field names.
  const Value data = empty.Get("Data");
  ASSERT_TRUE(data.IsMap());
  EXPECT_EQ(data.AsM().GetString("UserID"), "ann");
  EXPECT_EQ(data.AsM().GetString("Id"), rows[0].Get("_id").AsObjectId().Hex());

  // Keys in another letter case fill the same fields; the session's log-in and expiry times are kept.
  ASSERT_EQ(Get(ann, "/rud-ev/reportstampprobe/stamp").status, 200);
  M one = Envelope(Post(ann, "/rud-ev/acl/savelog",
                        R"({"do":"Export","whatChanged":"User metrics","OLDVALUE":"o","newValue":"n","Module":"ignored"})"));
  ASSERT_FALSE(one.Get("IsError").Bool()) << toolkit::Jsonify(Value(one));
  rows = ReportedOf("ann");
  ASSERT_EQ(rows.size(), 2u);
  const M& r = rows[0].GetString("do") == "Export" ? rows[0] : rows[1];
  EXPECT_EQ(r.GetString("whatchanged"), "User metrics");
  EXPECT_EQ(r.GetString("oldvalue"), "o");
  EXPECT_EQ(r.GetString("newvalue"), "n");
  EXPECT_EQ(r.GetString("module"), "");
  EXPECT_EQ(r.Get("logintime").AsTime().UnixSec(), kLoginTime.UnixSec());
  EXPECT_EQ(r.Get("expiredtime").AsTime().UnixSec(), kExpiredTime.UnixSec());
}

TEST_F(AclReports, ABatchIsStoredInOrderAndStopsAtItsFirstFailedSave) {
  Browser ann = Login("ann");
  const std::string three = R"({"LogAction":[{"Do":"first","Whatchanged":"w1"},{"Do":"second"},{"Do":"third"}]})";
  M answer = Envelope(Post(ann, "/rud-ev/acl/savelogarray", three));
  ASSERT_FALSE(answer.Get("IsError").Bool()) << toolkit::Jsonify(Value(answer));
  std::vector<M> rows = ReportedOf("ann");
  ASSERT_EQ(rows.size(), 3u);
  // In list order (the store's natural order), three ids, each its own moment.
  std::set<std::string> ids;
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].GetString("do"), (Strings{"first", "second", "third"})[i]);
    ids.insert(rows[i].Get("_id").AsObjectId().Hex());
    if (i) {
      EXPECT_LE(rows[i - 1].Get("dateaccess").AsTime().UnixNano(), rows[i].Get("dateaccess").AsTime().UnixNano());
    }
  }
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(rows[0].GetString("whatchanged"), "w1");
  EXPECT_EQ(answer.Get("Data").AsM().GetString("Do"), "third");
  EXPECT_EQ(answer.Get("Data").AsM().GetString("Id"), rows[2].Get("_id").AsObjectId().Hex());
  RemoveSuiteRecords();

  // The second save fails: the first stays, the third is not written, the failure is answered.
  Answer failed;
  {
    failing_store::FailOperations fail(failing_store::FailNth("SAVE", "acl_log", 2));
    failed = Post(ann, "/rud-ev/acl/savelogarray", three);
  }
  M e = Envelope(failed);
  EXPECT_TRUE(e.Get("IsError").Bool()) << failed.body;
  EXPECT_EQ(e.GetString("Message"), "The action could not be recorded");
  EXPECT_EQ(failed.body.find("injected failure"), std::string::npos);
  rows = ReportedOf("ann");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("do"), "first");
  RemoveSuiteRecords();

  // An empty or missing list stores nothing and succeeds with a fresh record; a body that cannot be
  // read is a failure.
  for (const char* body : {R"({"LogAction":[]})", "{}"}) {
    M ok = Envelope(Post(ann, "/rud-ev/acl/savelogarray", body));
    EXPECT_FALSE(ok.Get("IsError").Bool()) << body;
    EXPECT_EQ(ok.Get("Data").AsM().GetString("UserID"), "") << body;
    EXPECT_EQ(ok.Get("Data").AsM().GetString("Id").size(), 24u) << body;
  }
  for (const char* route : {"/rud-ev/acl/savelog", "/rud-ev/acl/savelogarray"})
    for (const char* body : {"{not json", R"({"Do": 5})", R"({"LogAction": "x"})"}) {
      if (std::string(route).ends_with("savelog") && std::string(body).find("LogAction") != std::string::npos) continue;
      if (std::string(route).ends_with("array") && std::string(body).find("\"Do\"") != std::string::npos) continue;
      M bad = Envelope(Post(ann, route, body));
      EXPECT_TRUE(bad.Get("IsError").Bool()) << route << " " << body;
    }
  // A batch is checked whole before its first action is stored: its length, then each action.
  std::string many = R"({"LogAction":[)";
  for (int i = 0; i < 101; ++i) many += std::string(i ? "," : "") + R"({"Do":"step"})";
  const std::pair<std::string, const char*> refused[] = {
      {many + "]}", "The list \"LogAction\" holds more than 100 items"},
      {R"({"LogAction":[{"Do":"first"},{"Whatchanged":"w"}]})", "Item 2 of \"LogAction\": the field \"Do\" is missing"},
      {R"({"LogAction":[{"Do":"first"},{"Do":"second","NewValue":{"a":1}}]})",
       "Item 2 of \"LogAction\": the field \"NewValue\" must be a text"},
      {R"({"LogAction":[{"Do":"first"},"second"]})", "Item 2 of \"LogAction\": it is no object"},
  };
  for (const auto& [body, message] : refused) {
    M bad = Envelope(Post(ann, "/rud-ev/acl/savelogarray", body));
    EXPECT_TRUE(bad.Get("IsError").Bool()) << body.substr(0, 200);
    EXPECT_EQ(bad.GetString("Message"), message) << body.substr(0, 200);
  }
  EXPECT_TRUE(ReportedOf("ann").empty());
}

TEST_F(AclReports, TheIntakeRefusesASessionWithoutUserOrRudevRoleAndStoresNothing) {
  const std::string entry = R"({"Do":"x-refused"})";
  const std::string batch = R"({"LogAction":[{"Do":"x-refused"}]})";
  // No user name in the session: a failure, never a success for a record not stored.
  Browser nameless = Login("ann");
  SetSession(nameless, "username", "");
  for (const auto& [route, body] : {std::pair{"/rud-ev/acl/savelog", entry}, std::pair{"/rud-ev/acl/savelogarray", batch}}) {
    M a = Envelope(Post(nameless, route, body));
    EXPECT_TRUE(a.Get("IsError").Bool()) << route;
    EXPECT_EQ(a.GetString("Message"), "No user is signed in: the action was not recorded") << route;
  }
  // Accounts without a rud-ev role, and no session at all.
  for (const char* login : {"cid", "dov", "eve"}) {
    Browser b = Login(login);
    for (const auto& [route, body] : {std::pair{"/rud-ev/acl/savelog", entry}, std::pair{"/rud-ev/acl/savelogarray", batch}}) {
      M a = Envelope(Post(b, route, body));
      EXPECT_TRUE(a.Get("IsError").Bool()) << login << " " << route;
      EXPECT_EQ(a.GetString("Message"), "Access denied") << login << " " << route;
    }
  }
  Browser none;
  EXPECT_TRUE(Envelope(Post(none, "/rud-ev/acl/savelog", entry)).Get("IsError").Bool());
  for (const M& r : AclRows("acl_log")) EXPECT_NE(r.GetString("do"), "x-refused") << r.GetString("userid");
}

TEST_F(AclReports, TheReportedActionsAppearInTheirSessionsLog) {
  Browser ada = Login("ada");
  const std::string sid = SessionValue(ada, "sessionid");
  M saved = Envelope(Post(ada, "/rud-ev/acl/savelogarray",
                          R"({"LogAction":[{"Do":"Export","Whatchanged":"Role metrics"},{"Do":"Open","Whatchanged":"Audit trail"}]})"));
  ASSERT_FALSE(saved.Get("IsError").Bool());
  const std::string body = R"({"Filter":{"Logic":"and","Filters":[{"Field":"sessionid","Operator":"eq","Value":")" + sid +
                           R"("}]},"Take":0})";
  Answer a = Post(ada, "/rud-ev/acl/getdetaillogbasedonsession", body);
  ASSERT_TRUE(a.json.IsMap()) << a.body;
  Strings seen;
  for (const Value& r : a.json.AsM().Get("Data").Items()) seen.push_back(r.AsM().GetString("Do") + "/" + r.AsM().GetString("WhatChanged"));
  EXPECT_EQ(seen, (Strings{"Export/Role metrics", "Open/Audit trail"})) << a.body;
  // The application usage details list the whole audit log: the two records are there too.
  Answer usage = Post(ada, "/rud-ev/acl/getappusagedetails", "{}");
  ASSERT_TRUE(usage.json.IsMap()) << usage.body;
  Strings listed;
  for (const Value& r : usage.json.AsM().Get("Data").AsM().Get("Data").Items())
    if (r.AsM().GetString("sessionid") == sid) listed.push_back(r.AsM().GetString("do") + "/" + r.AsM().GetString("whatchanged"));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (Strings{"Export/Role metrics", "Open/Audit trail"})) << usage.body;
}

}  // namespace
}  // namespace rudev_controllers_test
