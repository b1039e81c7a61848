// rud-ev's isolation sweep: every route the server registers under /rud-ev/ (its route table, so a route
// added later is covered without a change here), called by GET and by POST by signed-in accounts that
// hold no role of rud-ev (a duv-ev user and one of a web-cb role). No answer is a server error and none
// shows the marker text seeded into the collection of every rud-ev record type (a later record type
// joins MarkedTables).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/models/access.h"
#include "apps/rud-ev/models/initiative.h"
#include "apps/rud-ev/models/masters.h"
#include "apps/rud-ev/models/rollout.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"

namespace rudev_controllers_test {
namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kMark = "IsoMarkRudev";

// The collections of rud-ev's records, each in its record's database, named by the records themselves.
template <class... Records>
std::vector<std::pair<rudev::Database, std::string>> TablesOf() {
  return {{Records::kDatabase, Records().TableName()}...};
}

std::vector<std::pair<rudev::Database, std::string>> MarkedTables() {
  auto tables = TablesOf<rudev::AccessibilityModel, rudev::ActionModel, rudev::LogModel, rudev::UserAuditTrailModel,
                         rudev::GPDNotificationModel, rudev::SysUserModel, rudev::SysRolesModel,
                         rudev::SysUserLogModel, rudev::TopMenuModel, rudev::SequenceModel,
                         rudev::BusinessDriverL1Model, rudev::BusinessMetricsDataModel,
                         rudev::BusinessMetricsRAGDataModel, rudev::SharedAgendaModel, rudev::RegionModel,
                         rudev::InitiativeModel, rudev::InitiativeDataModel, rudev::LogCommentModel,
                         rudev::LifeCycleModel, rudev::BusinessDriverModel, rudev::SummaryBusinessDriverModel,
                         rudev::MasterTaskModel, rudev::TaskModel, rudev::MasterWaveModel,
                         rudev::MasterSegmentModel, rudev::TrackerModel, rudev::TrainingModel>();
  // The staging copy of the metric values, and the trackers the initiative register writes as plain maps.
  tables.emplace_back(rudev::Database::Application, rudev::BusinessMetricsDataModel().TableNameTemp());
  tables.emplace_back(rudev::Database::Application, "InitiativeTracker");
  // The training summaries the rollout map reads, which no record type names.
  tables.emplace_back(rudev::Database::Application, "TrainingSummary");
  return tables;
}

M Marked() {
  return M{{"_id", Value(toolkit::ObjectId::New())}, {"Name", kMark}, {"name", kMark}, {"title", kMark},
           {"ProjectName", kMark}, {"Description", kMark}, {"Country", kMark}, {"country", kMark},
           {"InitiativeID", kMark}, {"username", kMark}, {"roleid", "RB_USER"}, {"accessid", kMark},
           {"url", kMark}, {"Message", kMark}, {"userid", kMark}};
}

// The marker as the rollout map's training views and master waves select it for the body {}: the empty
// country, a numeric live date, its text as the job family, wave and bounds.
M MarkedForTheMap() {
  M m = Marked();
  m.Set("_id", Value(toolkit::ObjectId::New().Hex()));
  for (const char* key : {"country", "Country"}) m.Set(key, Value(std::string()));
  m.Set("live_date", Value(int64_t{1}));
  for (const char* key : {"job_family", "wave_number", "wave_start", "wave_end"}) m.Set(key, Value(std::string(kMark)));
  m.Set("headcount", Value(std::string(kMark)));
  return m;
}

// The marker in the stored keys of the execution tracker's rows and segments (text ids), as the
// dashboard's tracker reads them.
M MarkedForTheTracker() {
  M m = Marked();
  m.Set("_id", Value(toolkit::ObjectId::New().Hex()));
  for (const char* key : {"lcid", "deliverable", "segmentid", "rag", "ytdrollouts", "progressupdate", "color"})
    m.Set(key, Value(std::string(kMark)));
  return m;
}

void Seed(const dalven::ConnectionPtr& conn, const std::string& table) {
  auto q = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(Marked())}})) << table;
  q->Close();
  if (table == "Trackers" || table == "MasterSegment") {
    auto qt = conn->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(qt->Exec(M{{"data", Value(MarkedForTheTracker())}})) << table;
    qt->Close();
  }
  if (table != "Training" && table != "TrainingSummary" && table != "MasterWave") return;
  auto q2 = conn->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q2->Exec(M{{"data", Value(MarkedForTheMap())}})) << table;
  q2->Close();
}

void Unseed(const dalven::ConnectionPtr& conn, const std::string& table) {
  auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("Name", Value(kMark)))->Delete();
  EXPECT_FALSE(q->Exec()) << table;
  q->Close();
}

// The routes that read one record by its id, each with the collection whose marker it is asked for.
const std::pair<const char*, const char*> kReadsById[] = {
    {"/rud-ev/initiative/getbyrecordid", "Initiative"},
    {"/rud-ev/task/getbyid", "Task"},
};

// The hexadecimal id of the marker of a collection of the application's database.
std::string MarkerId(const dalven::ConnectionPtr& conn, const std::string& table) {
  auto [rows, err] = appshared::FetchAll(conn->NewQuery()->From(table)->Where(dalven::Eq("Name", Value(kMark))));
  EXPECT_FALSE(err) << table << ": " << err.Text();
  for (const M& r : rows)
    if (const Value* id = r.Find("_id"); id && id->GetSpecial() == toolkit::Special::ObjectId) return id->AsObjectId().Hex();
  ADD_FAILURE() << "no marker in " << table;
  return std::string();
}

// Removes the records of the table that meet the condition (a test's own rows, so that the others read
// what they seeded).
void Remove(const dalven::ConnectionPtr& conn, const std::string& table, const dalven::FilterPtr& where) {
  auto q = conn->NewQuery()->From(table)->Where(where)->Delete();
  EXPECT_FALSE(q->Exec()) << table;
  q->Close();
}

class IsolationSweep : public ServerTest {};

TEST_F(IsolationSweep, AccountsWithoutARudevRoleSeeNothingOfRudev) {
  const auto tables = MarkedTables();
  const auto connOf = [&](rudev::Database db) {
    return db == rudev::Database::AccessControl ? acl_ : base_->Ctx->Connection;
  };
  for (const auto& [db, table] : tables) Seed(connOf(db), table);
  std::vector<std::string> findings;
  size_t swept = 0;
  for (const char* login : {"dov", "cid"}) {
    Browser b = Login(login);
    for (const std::string& route : RoutePatterns()) {
      if (route.rfind("/rud-ev/", 0) != 0 || route.back() == '/') continue;
      // The fixture's own probes sign in and set session values; they read no record.
      if (route.rfind("/rud-ev/probe/", 0) == 0) continue;
      // The sign-in and sign-out routes end the sweep's own session; the login activity reports stay in.
      const std::string method = route.substr(route.rfind('/') + 1);
      if (route.rfind("/rud-ev/login/", 0) == 0 || route.rfind("/rud-ev/logout/", 0) == 0 || method == "login" ||
          method == "logout")
        continue;
      ++swept;
      for (int call = 0; call < 2; ++call) {
        Answer a = call == 0 ? Get(b, route) : Post(b, route, "{}");
        const std::string what = std::string(login) + " " + route + (call ? " POST" : " GET");
        if (a.status >= 500) findings.push_back(what + ": status " + std::to_string(a.status));
        if (a.body.find(kMark) != std::string::npos) findings.push_back(what + ": shows the marker: " + a.body.substr(0, 300));
      }
    }
    // The reads by id, asked for the marker itself.
    for (const auto& [route, table] : kReadsById) {
      Answer a = Post(b, route, "{\"Id\":\"" + MarkerId(base_->Ctx->Connection, table) + "\"}");
      const std::string what = std::string(login) + " " + route + " of the marker";
      if (a.status >= 500) findings.push_back(what + ": status " + std::to_string(a.status));
      if (a.body.find(kMark) != std::string::npos) findings.push_back(what + ": shows it: " + a.body.substr(0, 300));
    }
  }
  // No reported action was recorded for them (the intake's records carry no module; their request
  // address is the intake's).
  for (const M& r : AclRows("acl_log"))
    if ((r.GetString("userid") == "dov" || r.GetString("userid") == "cid") && r.GetString("module").empty() &&
        r.GetString("requesturi").rfind("/rud-ev/acl/savelog", 0) == 0)
      findings.push_back(r.GetString("userid") + ": a reported action was recorded: " + toolkit::Jsonify(Value(r)));
  // The markers go again, so that the other tests read the records they seeded.
  for (const auto& [db, table] : tables) Unseed(connOf(db), table);
  std::printf("rud-ev isolation sweep: %zu route calls per method\n", swept);
  EXPECT_GT(swept, 0u);
  for (const auto& f : findings) ADD_FAILURE() << f;
}

// The reads of rud-ev's data with the bodies its pages post, by accounts without a rud-ev role (a
// portal-only account, a web-cb analyst, a duv-ev user): each is refused with "Access denied" before it
// reads, and shows none of the marker rows, which hold the keys the routes select on.
TEST_F(IsolationSweep, RudevReadsWithThePagesBodiesRefuseAccountsWithoutARudevRole) {
  static const bool seeded = [] {
    AddRole("portalonly", {"main"}, false);
    AddAccount("pip", {"portalonly"});
    return true;
  }();
  (void)seeded;
  const std::string id = toolkit::ObjectId::New().Hex();
  // A metric of the scorecard with staged and published values, a milestone type, a go-live task and an
  // initiative with its programme id.
  InsertApp("BusinessDriverL1", M{{"_id", Value(toolkit::ObjectId::New())}, {"Name", kMark}, {"Category", kMark},
                                  {"Metrics", Value(toolkit::List{Value(M{{"BMId", "bm-iso"}, {"Name", kMark}})})}});
  for (const char* table : {"BusinessMetricsData", "BusinessMetricsDataTemp"})
    InsertApp(table, M{{"_id", Value(toolkit::ObjectId::New())}, {"bmid", "bm-iso"}, {"year", int64_t{2024}},
                       {"shortperiodnumber", int64_t{202401}}, {"countrycode", "ISO"}, {"country", kMark},
                       {"fx", "na"}, {"actual", 1.5}, {"Name", kMark}});
  InsertApp("MasterMilestoneType", M{{"_id", kMark}, {"Name", kMark}});
  InsertApp("MasterTask", M{{"_id", Value(toolkit::ObjectId::New())}, {"MilestoneType", "Go-Live"},
                            {"ProgramId", "CID-ISO"}, {"ProgramName", kMark}, {"ProjectName", kMark},
                            {"ProjectId", kMark}, {"Country", kMark}, {"GoLiveDate", "2024-03-01"},
                            {"LatestGoLiveDate", "2024-03-01"}, {"TaskStatus", "Complete"}, {"Name", kMark}});
  InsertApp("Initiative", M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", kMark}, {"ProgramName", kMark},
                            {"ClarityId", "CID-ISO"}, {"Name", kMark}});
  InsertAcl("acl_users", M{{"_id", "u-isoowner"}, {"id", "u-isoowner"}, {"loginid", kMark}, {"fullname", kMark},
                           {"groups", Value(toolkit::List{Value("RB_USER")})}, {"enable", true}});
  const std::pair<const char*, std::string> reads[] = {
      {"/rud-ev/stagingarea/getdata", "{\"Year\":2024,\"BMID\":\"bm-iso\",\"Country\":\"\",\"FX\":\"na\",\"Region\":\"\","
                                      "\"Search\":\"\",\"SelectedScenario\":\"actual\"}"},
      {"/rud-ev/initiative/getinitiativeownerlist", "{}"},
      {"/rud-ev/initiativemaster/getreferencenames", "{}"},
      {"/rud-ev/initiative/getdatamilestonetype", "{}"},
      {"/rud-ev/metricanalysis/getdatabubble", "{\"XAxis\":\"bm-iso\",\"YAxis\":\"bm-iso\",\"BubbleSize\":\"bm-iso\","
                                               "\"Scenario\":\"actual\",\"FX\":\"na\",\"Regions\":[],\"Date\":202401,"
                                               "\"Countries\":[]}"},
      {"/rud-ev/metricanalysis/getdatabubblerangeyear",
       "{\"XAxis\":\"bm-iso\",\"YAxis\":\"bm-iso\",\"BubbleSize\":\"bm-iso\",\"Scenario\":\"actual\",\"FX\":\"na\","
       "\"Regions\":[],\"YearStart\":2024,\"YearFinish\":2024,\"DateMode\":\"monthly\",\"Countries\":[]}"},
      {"/rud-ev/menusetting/getselectmenu", "{\"Id\":\"\"}"},
      {"/rud-ev/countrysnapshot/getcapabilitysnapshot", "{\"CountryList\":[],\"CountryCodeList\":[],\"Year\":2024,\"FX\":\"na\"}"},
      {"/rud-ev/countrysnapshot/getinitiativesnapshot", "{\"CountryList\":[],\"CountryCodeList\":[],\"Year\":2024,\"FX\":\"na\"}"},
      {"/rud-ev/map/getdatamapwaves", "{\"Country\":\"" + std::string(kMark) + "\",\"Page\":\"\",\"YearPeriod\":[2024]}"},
      {"/rud-ev/map/getdatamapsummary", "{\"YearPeriod\":[2024]}"},
      {"/rud-ev/map/getdatamapwavestotal", "{\"Status\":\"\",\"Page\":\"\",\"YearPeriod\":[2024]}"},
      {"/rud-ev/map/getdataganttflat", "{\"Country\":\"\",\"Page\":\"\",\"Year\":[2024],\"Status\":\"\","
                                       "\"ProgramList\":[],\"ProjectList\":[]}"},
      {"/rud-ev/countryanalysis/getdata", "{\"BMId\":\"bm-iso\",\"Breakdown\":\"country\",\"RelevantFilter\":\"\","
                                          "\"Period\":\"January-2024\"}"},
      {"/rud-ev/countryanalysis/getbusinessmetrics", "{}"},
      {"/rud-ev/businessmetrics/getdata", "{}"},
      {"/rud-ev/globalcapabilityrolout/getdata", "{\"ProgramId\":[],\"ProjectId\":[],\"Country\":[],\"Year\":[]}"},
  };
  std::vector<std::string> findings;
  for (const char* login : {"pip", "cid", "dov"}) {
    Browser b = Login(login);
    for (const auto& [route, body] : reads) {
      Answer a = Post(b, route, body);
      const std::string what = std::string(login) + " " + route;
      if (a.body.find(kMark) != std::string::npos) findings.push_back(what + ": shows the marker: " + a.body.substr(0, 300));
      if (!a.json.IsMap() || a.json.AsM().GetString("Message") != "Access denied")
        findings.push_back(what + ": not refused: " + a.body.substr(0, 300));
    }
  }
  for (const auto& f : findings) ADD_FAILURE() << f;
  const dalven::ConnectionPtr& app = base_->Ctx->Connection;
  for (const char* table : {"BusinessDriverL1", "BusinessMetricsData", "BusinessMetricsDataTemp", "MasterMilestoneType",
                            "MasterTask", "Initiative"})
    Remove(app, table, dalven::Eq("Name", Value(kMark)));
  Remove(acl_, "acl_users", dalven::Eq("_id", Value("u-isoowner")));
}

// The metric and Non-ITO template files are written anew by the routes that offer them: only a rud-ev
// user with the upload right on their page writes them; anyone else is refused and the file stays as it
// was.
TEST_F(IsolationSweep, TheTemplateFilesAreRewrittenOnlyByAnUploaderOfRudev) {
  static const bool seeded = [] {
    AddRole("RB_UPLOADER", {"rud-ev"}, false);
    AddAccount("uma", {"RB_UPLOADER"});
    for (const char* access : {"RBMETRICUPLOAD", "RBINITIATIVE_NONITO"})
      AddRights("RB_UPLOADER", access, "/metricupload/default", M{{"upload", true}, {"read", true}}, M(), M());
    return true;
  }();
  (void)seeded;
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(Folder()) / "apps/rud-ev/assets/template";
  const struct {
    const char* route;
    const char* file;
  } templates[] = {
      {"/rud-ev/metricupload/downloadmetricfiletemplate", "TemplateRBMetrics.xlsx"},
      {"/rud-ev/metricupload/downloadnonitotemplate", "Non ITO Upload Template v2.xlsx"},
      {"/rud-ev/metricupload/downloadnonitotemplateold", "Non ITO Upload Template v2.xlsx"},
  };
  for (const auto& t : templates) {
    const fs::path file = folder / t.file;
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << "kept";
    }
    // Accounts of no rud-ev role, and a rud-ev user without the upload right.
    for (const char* login : {"eve", "cid", "dov", "ann"}) {
      Browser b = Login(login);
      Answer a = Post(b, t.route, "{}");
      EXPECT_TRUE(a.json.IsMap() && a.json.AsM().Get("IsError").Bool()) << login << " " << t.route << ": " << a.body;
      EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << login << " " << t.route;
      std::ifstream in(file, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(text, "kept") << login << " " << t.route << " rewrote the template";
    }
    Browser uma = Login("uma");
    Answer a = Post(uma, t.route, "{}");
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << t.route << ": " << a.body;
    EXPECT_GT(fs::file_size(file), 4u) << t.route;
  }
}

// The rights a route's page names are checked before it reads: the global rollout needs its own grant,
// an Owned-only reader of the register sees only the initiatives it owns on every route that answers
// initiatives, and the dashboard's record read answers only an initiative its caller may read.
TEST_F(IsolationSweep, TheRegisterAndTheRolloutAnswerOnlyWhatTheRightsOpen) {
  static const bool seeded = [] {
    AddRole("RB_USERMGR", {"rud-ev"}, false);
    AddAccount("ugo", {"RB_USERMGR"});
    AddRights("RB_USERMGR", "RBCONFIGUSER", "/acluser/default", M{{"create", true}, {"read", true}, {"update", true}},
              M(), M());
    AddRole("RB_OWNER", {"rud-ev"}, false);
    AddAccount("olga", {"RB_OWNER"});
    AddRights("RB_OWNER", "RBINITIATIVE", "/dashboard/default", M{{"owned", true}, {"update", true}}, M(), M());
    AddRights("RB_OWNER", "RBGLOBALCAPABILITYROLOUT", "/globalcapabilityrolout/default", M{{"owned", true}}, M(), M());
    return true;
  }();
  (void)seeded;
  const char* kOwned = "IsoOwnedByOlga";
  InsertApp("Initiative", M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "ISO-OWN"}, {"ProgramName", kOwned},
                            {"ClarityId", "CID-OWN"}, {"ProgramManagerBankID", Value(toolkit::List{Value("olga")})},
                            {"AccountableExecutiveBankID", Value(toolkit::List())}});
  InsertApp("Initiative", M{{"_id", Value(toolkit::ObjectId::New())}, {"InitiativeID", "ISO-OTHER"}, {"ProgramName", kMark},
                            {"ClarityId", "CID-OTHER"}, {"ProgramManagerBankID", Value(toolkit::List{Value("someone")})},
                            {"AccountableExecutiveBankID", Value(toolkit::List{Value("else")})}});
  InsertApp("MasterTask", M{{"_id", Value(toolkit::ObjectId::New())}, {"MilestoneType", "Go-Live"},
                            {"ProgramId", "CID-OTHER"}, {"ProgramName", kMark}, {"ProjectName", kMark},
                            {"ProjectId", "P-OTHER"}, {"Country", "Kenya"}, {"GoLiveDate", "2024-03-01"},
                            {"LatestGoLiveDate", "2024-03-01"}, {"TaskStatus", "Complete"}});
  const std::string rollout = "{\"ProgramId\":[],\"ProjectId\":[],\"Country\":[],\"Year\":[]}";
  struct Case {
    const char* login;
    const char* route;
    std::string body;
    bool denied;       // answered "Access denied"
    bool showsOwned;   // the answer holds olga's own initiative
    bool hidesOthers = true;  // the answer holds no other initiative
  };
  const Case cases[] = {
      // A user manager holds no grant on the rollout: refused before anything is read.
      {"ugo", "/rud-ev/globalcapabilityrolout/getdata", rollout, true, false},
      // Owned alone: the rollout's rows of the user's programmes (its pick lists name the whole register).
      {"olga", "/rud-ev/globalcapabilityrolout/getdata", rollout, false, true, false},
      // Owned alone: the user's own initiatives, never another's.
      {"olga", "/rud-ev/initiative/getdata", "{}", false, true},
      {"olga", "/rud-ev/initiative/getbyid", "{\"InitiativeID\":\"ISO-OTHER\"}", false, false},
      {"olga", "/rud-ev/initiative/getbyid", "{\"InitiativeID\":\"ISO-OWN\"}", false, true},
      {"olga", "/rud-ev/initiative/getkeptfields", "{\"InitiativeID\":\"ISO-OTHER\"}", false, false},
      {"olga", "/rud-ev/dashboard/initiativerecords", "{\"InitiativeID\":\"ISO-OTHER\"}", false, false},
      {"olga", "/rud-ev/dashboard/initiativerecords", "{\"InitiativeID\":\"ISO-OWN\"}", false, true},
      {"olga", "/rud-ev/search/getresult", "{\"Keyword\":\"iso\",\"KeywordEscaped\":\"iso\",\"InitiativeType\":\"\"}",
       false, true},
  };
  for (const Case& c : cases) {
    Browser b = Login(c.login);
    Answer a = Post(b, c.route, c.body);
    const std::string what = std::string(c.login) + " " + c.route + " " + c.body;
    EXPECT_LT(a.status, 500) << what;
    if (c.hidesOthers)
      EXPECT_EQ(a.body.find(kMark), std::string::npos) << what << ": shows another's initiative: " << a.body.substr(0, 300);
    if (c.denied) EXPECT_EQ(a.json.AsM().GetString("Message"), "Access denied") << what << ": " << a.body.substr(0, 300);
    if (c.showsOwned) EXPECT_NE(a.body.find(kOwned), std::string::npos) << what << ": " << a.body.substr(0, 300);
  }
  const dalven::ConnectionPtr& app = base_->Ctx->Connection;
  Remove(app, "Initiative", dalven::InList("InitiativeID", toolkit::List{Value("ISO-OWN"), Value("ISO-OTHER")}));
  Remove(app, "MasterTask", dalven::Eq("ProgramId", Value("CID-OTHER")));
}

}  // namespace
}  // namespace rudev_controllers_test
