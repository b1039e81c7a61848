// rud-ev's isolation sweep: every route the server registers under /rud-ev/ (its route table, so a route
// added later is covered without a change here), called by GET and by POST by signed-in accounts that
// hold no role of rud-ev (a duv-ev user and one of a web-cb role). No answer is a server error and none
// shows the marker text seeded into the collection of every rud-ev record type (a later record type
// joins MarkedTables).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/models/access.h"
#include "apps/rud-ev/models/initiative.h"
#include "apps/rud-ev/models/masters.h"
#include "apps/rud-ev/models/rollout.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/store_reads.h"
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
  // No reported action was recorded for them (the intake's records carry no module and no request
  // address).
  for (const M& r : AclRows("acl_log"))
    if ((r.GetString("userid") == "dov" || r.GetString("userid") == "cid") && r.GetString("module").empty() &&
        r.GetString("requesturi").empty())
      findings.push_back(r.GetString("userid") + ": a reported action was recorded: " + toolkit::Jsonify(Value(r)));
  // The markers go again, so that the other tests read the records they seeded.
  for (const auto& [db, table] : tables) Unseed(connOf(db), table);
  std::printf("rud-ev isolation sweep: %zu route calls per method\n", swept);
  EXPECT_GT(swept, 0u);
  for (const auto& f : findings) ADD_FAILURE() << f;
}

}  // namespace
}  // namespace rudev_controllers_test
