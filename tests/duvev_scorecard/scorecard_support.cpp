#include "scorecard_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/config.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"

namespace duvev_scorecard_test {

using duvev_controllers_test::kAppA;
using toolkit::M;
using toolkit::Value;

std::string ScorecardTest::Key() {
  return base_->EncodeURL(kAppA, "scorecardinitiative").substr(base_->ModulesURL.size());
}

std::string ScorecardTest::Table(const std::string& base) { return "tb_" + kAppA + "_" + base; }

std::string ScorecardTest::YearTable(int year, const std::string& base) {
  return "tb_" + kAppA + "_" + std::to_string(year) + "_" + base;
}

int ScorecardTest::CurrentYear() { return toolkit::Time::Now().Local().Civil().year; }

void ScorecardTest::Clear(const std::string& table) {
  auto q = app_->NewQuery()->From(table)->Delete();
  q->Exec(M());
  q->Close();
}

std::vector<M> ScorecardTest::Rows(const std::string& table) {
  std::vector<M> rows;
  auto q = app_->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  if (!err && cur) cur->Fetch(&rows, 0, true);
  q->Close();
  return rows;
}

void ScorecardTest::Insert(const std::string& table, const M& doc) {
  auto q = app_->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

namespace {

template <class T>
void SaveRecord(const dalven::ConnectionPtr& conn, const std::string& table, T& rec) {
  auto q = conn->NewQuery()->From(table)->Save();
  auto err = q->Exec(M{{"data", Value(&rec)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

}  // namespace

void ScorecardTest::SaveCategory(int year, duvev::BusinessDriverL1Model c) {
  SaveRecord(app_, YearTable(year, "BusinessDriverL1"), c);
}

void ScorecardTest::SaveSummary(int year, duvev::SummaryBusinessDriverModel s) {
  SaveRecord(app_, YearTable(year, "SummaryBusinessDriver"), s);
}

void ScorecardTest::SaveRow(duvev::BusinessMetricsDataModel r) { SaveRecord(app_, Table("BusinessMetricsData"), r); }

void ScorecardTest::SavePeriod(int year, const std::string& geography, const std::string& bmid,
                               const toolkit::Time& period) {
  duvev::ScorecardPeriod p = duvev::NewScorecardPeriod();
  p.Year = year;
  p.Country = geography;
  p.BMId = bmid;
  p.Period = period;
  p.SetID();
  SaveRecord(app_, Table("ScorecardPeriod"), p);
}

void ScorecardTest::SetSwitches(const std::vector<std::pair<std::string, bool>>& entries) {
  duvev::ApplicationModel app;
  toolkit::ObjectId::FromHex(kAppA, &app.ID);
  app.Name = "Application A";
  app.ConfigScorecard = duvev::NullableList<duvev::ConfigGeneralModel>::Empty();
  for (const auto& [id, on] : entries) {
    duvev::ConfigGeneralModel c;
    c.ID = id;
    c.Enable = on;
    app.ConfigScorecard.push_back(c);
  }
  if (auto err = base_->Ctx->Save(app)) throw std::runtime_error(err.Text());
}

duvev::BusinessMetric ScorecardTest::Metric(const std::string& id, const std::string& type, int valueType) {
  duvev::BusinessMetric m;
  m.Id = id;
  m.DataPoint = id + " heading";
  m.MetricType = type;
  m.ValueType = valueType;
  return m;
}

duvev::BusinessDriverL1Model ScorecardTest::Category(int id, const std::string& idx, int seq,
                                                     std::vector<duvev::BusinessMetric> metrics) {
  duvev::BusinessDriverL1Model c;
  c.Id = id;
  c.Idx = idx;
  c.Name = "Category " + idx;
  c.Seq = seq;
  c.BusinessMetric = metrics;
  c.BusinessMetric.MakeEmptyList();
  return c;
}

duvev::BusinessMetricsDataModel ScorecardTest::Published(const std::string& bmid, const std::string& country,
                                                         const std::string& majorRegion, int year, int month,
                                                         double actual) {
  duvev::BusinessMetricsDataModel r = duvev::NewBusinessMetricsDataModel();
  r.BMId = bmid;
  r.Country = r.CountryCode = country;
  r.MajorRegion = majorRegion;
  r.Region = majorRegion;
  r.Year = year;
  r.Period = toolkit::Time::Date(year, month, 1);
  r.ActualYTD = actual;
  r.Budget = 100;
  r.Target = 150;
  r.Baseline = 80;
  r.RAG = "green";
  return r;
}

std::string ScorecardTest::Json(const M& m) { return toolkit::Jsonify(Value(m)); }

duvev_controllers_test::Answer ScorecardTest::Call(Browser& b, const std::string& route, const std::string& body) {
  return Post(b, "/duv-ev/scorecard/" + route, body);
}

toolkit::List ScorecardTest::Grid(const duvev_controllers_test::Answer& a) {
  if (!a.json.IsMap()) return {};
  Value data = a.json.AsM().Get("Data");
  return data.IsList() ? data.Items() : toolkit::List();
}

int RunServerChild(const std::string& filter, const std::string& folder, const std::string& role,
                   const std::string& stopAt) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    if (entry.rfind("PXQ_STOP_AT=", 0) == 0 || entry.rfind("PXQ_KILL_ROLE=", 0) == 0 ||
        entry.rfind("PXQ_TEST_SERVER_FOLDER=", 0) == 0 || entry.rfind("GTEST_", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.push_back("PXQ_TEST_SERVER_FOLDER=" + folder);
  env.push_back("PXQ_KILL_ROLE=" + role);
  if (!stopAt.empty()) env.push_back("PXQ_STOP_AT=" + stopAt);
  std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + filter};
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = folder + "/child.log";
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("the server child could not be started");
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::string ChildRole() {
  const char* r = std::getenv("PXQ_KILL_ROLE");
  return r ? r : "";
}

std::string ChildLog(const std::string& folder) {
  std::ifstream in(folder + "/child.log");
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  return text.size() > 6000 ? text.substr(text.size() - 6000) : text;
}

}  // namespace duvev_scorecard_test
