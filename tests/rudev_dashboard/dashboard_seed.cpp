/*
 * Prepares the ground for the dashboard tests: accounts with different rights, a fixed clock and
 * empty tables. Accounts and rights are written once per process, while the clock is set and the
 * tables are cleared before each test. A test then fills the tables with Insert, using dates
 * relative to Now, and sends its requests. The free functions at the end reshape answers and build
 * values for comparison.
 */
#include "rudev_dashboard/dashboard_seed.h"

#include "apps/rud-ev/controllers/dashboard/dashboard_filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"

namespace rudev_dashboard_test {

using toolkit::M;
using toolkit::Value;

toolkit::Time Now() { return toolkit::Time::Date(2026, 6, 15, 12, 0, 0); }

// The product is cut to whole seconds before it becomes nanoseconds: 0.5 days is 43200 seconds.
// Negative values give times before Now.
toolkit::Time DaysFromNow(double days) { return Now().Add(toolkit::Duration{static_cast<int64_t>(days * 86400.0) * 1000000000LL}); }

void DashboardTest::SetUpTestSuite() {
  ServerTest::SetUpTestSuite();
  static bool once = false;
  if (once) return;
  once = true;
  const M read{{"read", true}};
  for (const char* role : {"RB_DGLOBAL", "RB_DOWNER", "RB_DCOUNTRY", "RB_DNONE", "RB_DMAKER"}) AddRole(role, {"rud-ev"}, false);
  AddAccount("dglobal", {"RB_DGLOBAL"});
  AddAccount("downer", {"RB_DOWNER"});
  AddAccount("dcountry", {"RB_DCOUNTRY"});
  AddAccount("dnone", {"RB_DNONE"});
  AddAccount("dmaker", {"RB_DMAKER"});
  // Of the three flag maps the first is the global scope and the last the country scope, as the
  // row for "RB_DCOUNTRY" shows.
  AddRights("RB_DGLOBAL", "RBINITIATIVE", "", read, M(), M());
  AddRights("RB_DOWNER", "RBINITIATIVE", "", M{{"read", true}, {"owned", true}}, M(), M());
  AddRights("RB_DCOUNTRY", "RBINITIATIVE", "", M(), M(), read);
  // This role has a right on another access id, so "dnone" is refused for lack of a right on the
  // initiatives and not for having no rights.
  AddRights("RB_DNONE", "RBSCORECARD", "", read, M(), M());
  AddRights("RB_DMAKER", "RBINITIATIVE", "", M{{"create", true}, {"read", true}}, M(), M());
}

void DashboardTest::SetUp() {
  ServerTest::SetUp();
  rudev::controllers::dashboard::SetDashboardClock([] { return Now(); });
  for (const char* t : {"Initiative", "BusinessDriverL1", "BusinessMetricsData", "Region", "MasterLifeCycle",
                        "SummaryBusinessDriver", "Task", "MasterTrainingCategory", "MasterProjectNew", "BusinessMetricsRAGData"})
    Clear(t);
}

void DashboardTest::TearDown() {
  // An empty function takes the fixed clock away again, so it does not outlast the test.
  rudev::controllers::dashboard::SetDashboardClock({});
  ServerTest::TearDown();
}

void DashboardTest::AddAccountWithRights(const std::string& login, const std::string& role,
                                         const std::vector<std::pair<std::string, M>>& rights) {
  AddRole(role, {"rud-ev"}, false);
  AddAccount(login, {role});
  for (const auto& [accessID, flags] : rights) AddRights(role, accessID, "", flags, M(), M());
}

void DashboardTest::Clear(const std::string& table) {
  auto q = base_->Ctx->Connection->NewQuery()->From(table)->Delete();
  // A failed ASSERT leaves this helper but not the calling test, which goes on with the failure
  // recorded.
  ASSERT_FALSE(q->Exec()) << table;
  q->Close();
}

void DashboardTest::Insert(const std::string& table, const M& doc) {
  auto q = base_->Ctx->Connection->NewQuery()->From(table)->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(doc)}})) << table;
  q->Close();
}

Answer Numeric(Answer a) {
  toolkit::JsonReadOptions opt;
  opt.numbersAsText = false;
  auto [v, err] = toolkit::ParseJson(a.body, opt);
  // When the body cannot be parsed, the JSON the answer already had stays in place.
  if (!err) a.json = v;
  return a;
}

Answer Trimmed(Answer a) {
  while (!a.body.empty() && (a.body.back() == '\n' || a.body.back() == '\r')) a.body.pop_back();
  return a;
}

toolkit::Value Texts(const std::vector<std::string>& texts) {
  toolkit::List l;
  for (const auto& t : texts) l.push_back(Value(t));
  return Value(l);
}

}  // namespace rudev_dashboard_test
