// The size of rud-ev's answers that hold a whole collection, at a bank's size: 20,000 initiatives of two
// projects each, each project with one go-live milestone and one milestone of another type, and 2,000
// accounts holding a rud-ev role, over loopback HTTP through the whole route (the rollout's data in its
// whole form and as its page asks for it: the pick lists and the first page of the rows, then a later
// page; the same with the page's rows read from the order kept for the filters, "Rows": "kept": the first
// load, page moves, new filters and a page move after a write; the users' list). Each answer is printed
// with its size and time beside the 1 MB a page's answer should stay within, the rollout's whole form
// also key by key; the rollout's floors follow its rows (the scan of the milestones, the plain find of
// the go-live rows, the order pipeline alone, a page's rows read by their ids). The sessions' list is the one web-cb's
// survey measures (the shared route), the administration's list of accounts is web-cb's twin, the
// initiative master grid's whole register bench_rudev_initiative_master's.
//
// PXQ_BENCH_USERS (2000) and PXQ_BENCH_INITIATIVES (20000) set the sizes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/globalcapabilityrolout/global_capability_rolout_controller.h"
#include "apps/shared/grid_paging.h"
#include "apps/shared/store_reads.h"
#include "common/store_seed.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "grid_survey/survey.h"
#include "mongo/session.h"
#include "rudev_controllers/fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

struct Server : rudev_controllers_test::ServerTest {
  void TestBody() override {}
  using ServerTest::AddRights;
  using ServerTest::base_;
  using ServerTest::Login;
  using ServerTest::Port;
  using ServerTest::SetUpTestSuite;
  using ServerTest::Shutdown;
};

M Account(int64_t i) {
  const std::string n = std::to_string(i);
  return M{{"_id", "u-rsurvey-" + n},        {"id", "u-rsurvey-" + n},
           {"loginid", "rsurvey" + n},       {"fullname", "Person " + n + " Surname"},
           {"email", "person" + n + "@bank.example"},
           {"password", "$2b$10$abcdefghijklmnopqrstuv0123456789ABCDEFGHIJKLMNOPQRSTU"},
           {"enable", true},                 {"groups", Value(List{Value(i % 2 ? "RB_USER" : "RB_ADMIN")})},
           {"countrycode", "SG"},            {"region", "ASA"}};
}

// An initiative's programme and its two projects, with the owners and clarity id the rollout reads.
M Initiative(int64_t i) {
  const std::string n = std::to_string(i);
  List projects;
  for (int p = 0; p < 2; ++p)
    projects.push_back(Value(M{{"ProjectName", "Project " + n + "-" + std::to_string(p) + " of the programme"},
                               {"ProjectId", "PRJ-" + n + "-" + std::to_string(p)}}));
  return M{{"_id", Value(toolkit::ObjectId::New())},
           {"InitiativeID", "RI-" + n},
           {"ProgramName", "Programme " + std::to_string(i / 4) + " of the retail bank"},
           {"ClarityId", "CL-" + n},
           {"ProjectName", "Initiative " + n},
           {"MilestonesProject", Value(projects)},
           {"ProjectManager", Value(List{Value("Manager " + std::to_string(i % 100))})},
           {"AccountableExecutive", Value(List{Value("Executive " + std::to_string(i % 30))})}};
}

// A milestone of the initiative's project p: its go-live in one of twenty countries, or a milestone of
// another type the rollout leaves out.
M Milestone(int64_t i, int p, bool goLive) {
  const std::string n = std::to_string(i), project = n + "-" + std::to_string(p);
  const int year = 2018 + int(i % 6);
  static const char* const kStatus[] = {"C", "Not Started", "Started", "Started", "On Hold"};
  static const char* const kSlippage[] = {"Delay", "Ahead of Schedule", "On Track", ""};
  return M{{"_id", Value("MT-" + project + (goLive ? "-g" : "-d"))},
           {"MilestoneType", Value(std::string(goLive ? "Go-Live" : "Design"))},
           {"ProgramId", "CL-" + n},
           {"ProgramName", "Programme " + std::to_string(i / 4) + " of the retail bank"},
           {"ProgramType", Value(std::string(i % 3 ? "ITO" : "Non-ITO"))},
           {"ProjectId", "PRJ-" + project},
           {"ProjectName", "Project " + project + " of the programme"},
           {"TaskName", Value(std::string(goLive ? "Go-live" : "Design sign-off") + " of " + project)},
           {"Country", "Country " + std::to_string((i + p) % 20)},
           {"GoLiveDate", Value(toolkit::Time::Date(year, 1 + int(i % 12), 1 + int(i % 28)))},
           {"LatestGoLiveDate", Value(toolkit::Time::Date(year, 1 + int((i / 7) % 12), 1 + int(i % 28)))},
           {"LatestTaskBaselineDate", Value(toolkit::Time::Date(year, 1, 1))},
           {"SlippageStatus", Value(std::string(kSlippage[i % 4]))},
           {"TaskStatus", Value(std::string(kStatus[(i + p) % 5]))}};
}

// The JSON bytes of each key of the answer's "Data".
void PrintKeys(int port, const std::string& cookie, const char* path, const char* body) {
  pxqbench::LoopbackAnswer a = pxqbench::AskLoopback(port, pxqbench::PostRequest(path, {cookie}, body));
  auto [tree, err] = toolkit::ParseJson(a.Body());
  if (err || !tree.IsMap()) {
    std::printf("  (the answer is no JSON object: %s)\n", err.Text().c_str());
    return;
  }
  const M data = tree.AsM().Get("Data").AsM();
  for (const std::string& key : data.KeyList()) {
    const size_t bytes = toolkit::Jsonify(data.Get(key)).size();
    std::printf("  %-46s %19zu            \"%s\" of the whole form%s\n", "", bytes, key.c_str(),
                bytes > 1000000 ? "  (past 1 MB)" : "");
  }
}

double MsSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The best of three runs of read, in milliseconds.
template <class Read>
double BestMs(Read&& read) {
  double best = 1e18;
  for (int i = 0; i < 3; ++i) {
    const auto t = std::chrono::steady_clock::now();
    read();
    best = std::min(best, MsSince(t));
  }
  return best;
}

// The floors of the rollout's forms, in the server's process on its store: the scan of "MasterTask"
// alone (a find no milestone matches), the plain find of every go-live row on the client API (what any
// answer of every row must read), the same rows through the data layer, the order pipeline alone (the
// first load's and a new filter's one read of the milestones) and a page's 100 rows read by their ids
// (a page move's one read).
void PrintFloors(const mongo::Collection& tasks, const dalven::ConnectionPtr& conn) {
  namespace globalrollout = rudev::controllers::globalrollout;
  const rudev::controllers::ParameterSearch none;
  const double scan = BestMs([&] {
    auto [cur, err] = tasks.Find(pxqbench::Encoded(Value(M{{"MilestoneType", Value(std::string("No such type"))}})));
    if (err || !cur.All().first.empty()) pxqbench::Fail("the scan failed");
  });
  size_t goLives = 0;
  const double find = BestMs([&] {
    auto [cur, err] = tasks.Find(pxqbench::Encoded(Value(M{{"MilestoneType", Value(std::string("Go-Live"))}})));
    if (err) pxqbench::Fail(err.Text());
    goLives = cur.All().first.size();
  });
  const double layer = BestMs([&] {
    auto [rows, err] = appshared::FetchAll(conn->NewQuery()->From("MasterTask")->Where({dalven::Eq("MilestoneType", Value(std::string("Go-Live")))}));
    if (err) pxqbench::Fail(err.Text());
  });
  std::vector<M> order;
  const double orderMs = BestMs([&] {
    auto [rows, err] = appshared::FetchAll(conn->NewQuery()->From("MasterTask")->Command("pipe", Value(globalrollout::OrderPipeline(none, false, {}))));
    if (err) pxqbench::Fail(err.Text());
    order = std::move(rows);
  });
  List ids;
  for (size_t i = 100; i < 200 && i < order.size(); ++i) ids.push_back(order[i].Get("r"));
  const double page = BestMs([&] {
    auto [rows, err] = appshared::FetchAll(conn->NewQuery()->From("MasterTask")->Command("pipe", Value(globalrollout::PageRowsPipeline(ids))));
    if (err || rows.size() != ids.size()) pxqbench::Fail("the page's rows failed");
  });
  // Where a request's time goes: each pipeline of the page form, and the order pipeline stage by stage
  // (each prefix with a bare count in place of the rest).
  const auto pipeMs = [&](const char* table, const List& stages) {
    return BestMs([&] {
      auto [rows, err] = appshared::FetchAll(conn->NewQuery()->From(table)->Command("pipe", Value(stages)));
      if (err) pxqbench::Fail(err.Text());
    });
  };
  appshared::GridPageRequest req;
  req.Page = 2;
  req.PageSize = 100;
  const appshared::GridPagePipelines paged = appshared::PagePipelines(
      req, {"_id.ProgramName", "_id.ProjectName", "_id.TaskName", "_id.Country"}, globalrollout::RowsOrder());
  List pageStages = globalrollout::RowsStages(none, false, {}), countStages = pageStages;
  for (const Value& stage : paged.Page) pageStages.push_back(stage);
  for (const Value& stage : paged.Count) countStages.push_back(stage);
  std::printf("the page form's pipelines (best of 3): the programme ids over Initiative %.1f ms, the totals %.1f ms, the "
              "page %.1f ms, the count %.1f ms, the register's names over Initiative %.1f ms, the scope's countries and "
              "years %.1f ms\n",
              pipeMs("Initiative", globalrollout::ClarityPipeline(false, "")),
              pipeMs("MasterTask", globalrollout::TotalsPipeline(none, false, {})), pipeMs("MasterTask", pageStages),
              pipeMs("MasterTask", countStages), pipeMs("Initiative", globalrollout::NamesPipeline()),
              pipeMs("MasterTask", globalrollout::ScopeListsPipeline(false, {})));
  const List orderStages = globalrollout::OrderPipeline(none, false, {});
  std::printf("the order pipeline stage by stage, each prefix with a bare count (best of 3):");
  for (size_t k = 1; k <= orderStages.size(); ++k) {
    List prefix(orderStages.begin(), orderStages.begin() + std::ptrdiff_t(k));
    prefix.push_back(Value(M{{"$count", Value(std::string("n"))}}));
    std::printf(" %s %.1f ms;", orderStages[k - 1].AsM().KeyList()[0].c_str(), pipeMs("MasterTask", prefix));
  }
  std::printf(" whole, its %zu rows fetched %.1f ms\n", order.size(), orderMs);
  std::printf("floors (in the server's process, best of 3): the scan of MasterTask %.1f ms; the plain find of its %zu go-live "
              "rows on the client API %.1f ms, through the data layer %.1f ms; the order pipeline alone (%zu rows) %.1f ms "
              "(a first load's or a new filter's floor); a page's %zu rows by their ids %.1f ms (a page move's floor)\n",
              scan, goLives, find, layer, order.size(), orderMs, ids.size(), page);
}

}  // namespace

int main() {
  Server::SetUpTestSuite();
  const int64_t users = pxqbench::EnvInt("PXQ_BENCH_USERS", 2000);
  const int64_t initiatives = pxqbench::EnvInt("PXQ_BENCH_INITIATIVES", 20000);
  const auto app = Server::base_->Ctx->Connection->Info();
  const auto acl = Server::base_->AclCtx->Connection->Info();
  mongo::Session client = pxqbench::OpenSession(app->Host);
  {
    std::vector<M> docs;
    for (int64_t i = 0; i < users; ++i) docs.push_back(Account(i));
    pxqbench::InsertAll(client.DB(acl->Database).C("acl_users"), docs);
  }
  {
    std::vector<M> docs;
    for (int64_t i = 0; i < initiatives; ++i) docs.push_back(Initiative(i));
    pxqbench::InsertAll(client.DB(app->Database).C("Initiative"), docs);
  }
  {
    std::vector<M> docs;
    for (int64_t i = 0; i < initiatives; ++i)
      for (int p = 0; p < 2; ++p)
        for (bool goLive : {true, false}) docs.push_back(Milestone(i, p, goLive));
    pxqbench::InsertAll(client.DB(app->Database).C("MasterTask"), docs);
  }
  // The administrator reads the users' configuration, as rud-ev's administration grants it.
  Server::AddRights("RB_ADMIN", "RBCONFIGUSER", "", M{{"read", true}}, M(), M());
  rudev_controllers_test::Browser user = Server::Login("ann"), admin = Server::Login("ada");
  char title[160];
  std::snprintf(title, sizeof title, "rud-ev answers of a whole collection: %lld initiatives, %lld accounts",
                (long long)initiatives, (long long)users);
  gridsurvey::PrintHeading(title);
  const char* rollout = "/rud-ev/globalcapabilityrolout/getdata";
  gridsurvey::Measure(Server::Port(), user.cookie,
                      {rollout, "{}", "the rollout's whole form: every go-live row, every initiative's programme and projects"});
  PrintKeys(Server::Port(), user.cookie, rollout, "{}");
  gridsurvey::Measure(Server::Port(), user.cookie,
                      {rollout,
                       "{\"ProgramId\":[],\"ProjectId\":[],\"Country\":[],\"Year\":[],\"Status\":\"\",\"Page\":1,"
                       "\"PageSize\":100,\"Lists\":\"names\"}",
                       "the rollout's page form, first: the pick lists' names, the first 100 rows"});
  gridsurvey::Measure(Server::Port(), user.cookie,
                      {rollout,
                       "{\"ProgramId\":[],\"ProjectId\":[],\"Country\":[],\"Year\":[],\"Status\":\"\",\"Page\":2,"
                       "\"PageSize\":100,\"Lists\":\"none\"}",
                       "the rollout's page form, next: rows 101-200"});
  // The page's own forms: its rows read from the order kept for the filters ("Rows": "kept"). The first
  // load reads the order (one pipeline: the order, the totals, the count, the countries and years); a
  // page move reads only its rows; after a write the next page reads the order again.
  const char* keptFirst =
      "{\"ProgramId\":[],\"ProjectId\":[],\"Country\":[],\"Year\":[],\"Status\":\"\",\"Page\":1,"
      "\"PageSize\":100,\"Lists\":\"names\",\"Rows\":\"kept\"}";
  const char* keptNext =
      "{\"ProgramId\":[],\"ProjectId\":[],\"Country\":[],\"Year\":[],\"Status\":\"\",\"Page\":2,"
      "\"PageSize\":100,\"Lists\":\"none\",\"Rows\":\"kept\"}";
  const char* keptLast =
      "{\"ProgramId\":[],\"ProjectId\":[],\"Country\":[],\"Year\":[],\"Status\":\"Delay\",\"Page\":10,"
      "\"PageSize\":100,\"Lists\":\"none\",\"Rows\":\"kept\"}";
  const char* keptFiltered =
      "{\"ProgramId\":[],\"ProjectId\":[],\"Country\":[\"Country 3\"],\"Year\":[2019],\"Status\":\"\",\"Page\":1,"
      "\"PageSize\":100,\"Lists\":\"none\",\"Rows\":\"kept\"}";
  // A write to the register first: the names kept by the forms above are read again.
  if (auto err = client.DB(app->Database).C("Initiative").InsertOne(pxqbench::Encoded(Value(Initiative(initiatives)))).second)
    pxqbench::Fail(err.Text());
  gridsurvey::Measure(Server::Port(), user.cookie, {rollout, keptFirst, "kept rows, first load: the pick lists, the first 100 rows"});
  gridsurvey::Measure(Server::Port(), user.cookie,
                      {rollout, keptFirst, "kept rows, first load again, nothing written since (another user's)"});
  gridsurvey::Measure(Server::Port(), user.cookie, {rollout, keptNext, "kept rows, page move: rows 101-200"});
  gridsurvey::Measure(Server::Port(), user.cookie, {rollout, keptLast, "kept rows, page move: page 10 of the Delay rows"});
  gridsurvey::Measure(Server::Port(), user.cookie, {rollout, keptFiltered, "kept rows, new filters: a country and a year"});
  // A write to the milestones: the next page reads the order again.
  if (auto err = client.DB(app->Database).C("MasterTask").InsertOne(pxqbench::Encoded(Value(Milestone(initiatives, 0, true)))).second)
    pxqbench::Fail(err.Text());
  gridsurvey::Measure(Server::Port(), user.cookie, {rollout, keptNext, "kept rows, page move after a write: the order read again"});
  gridsurvey::Measure(Server::Port(), user.cookie, {rollout, keptNext, "kept rows, page move: rows 101-200"});
  PrintFloors(client.DB(app->Database).C("MasterTask"), Server::base_->Ctx->Connection);
  gridsurvey::Measure(Server::Port(), admin.cookie, {"/rud-ev/acluser/getuserlist", "{}", "every account: login, name"});
  Server::Shutdown();
  return 0;
}
