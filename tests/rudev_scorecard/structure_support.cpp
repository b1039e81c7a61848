/*
 * Gives each structure test empty tables on the loopback server and puts the former rows back when
 * it ends. SetUp copies the tables, clears them, notes the length of the audit log and logs the
 * editor in; TearDown needs those copies and NewAudits that length. The store helpers write
 * directly, past the routes, while Send goes through HTTP, so a test can compare a route's answer
 * with what the tables then hold.
 */
#include "rudev_scorecard/structure_support.h"

#include <gtest/gtest.h>

#include "apps/rud-ev/models/record_save.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/value.h"

namespace rudev_scorecard_test {

namespace {

using toolkit::M;
using toolkit::Value;

// A table that a test writes and this list lacks keeps its new rows for later suites. The audit
// log isn't listed, so NewAudits works from a starting count.
const char* const kKept[] = {"BusinessDriverL1", "SummaryBusinessDriver", "BusinessMetricsData", "Region", "Sequence"};

// The delete has no condition, so an empty list of rows just clears the table. ASSERT leaves only
// this function; the caller carries on after a failure here.
void Replace(const dalven::ConnectionPtr& conn, const std::string& table, const std::vector<M>& rows) {
  auto del = conn->NewQuery()->From(table)->Delete();
  ASSERT_FALSE(del->Exec()) << table;
  del->Close();
  for (const M& row : rows) {
    auto q = conn->NewQuery()->From(table)->Insert();
    ASSERT_FALSE(q->Exec(M{{"data", Value(row)}})) << table;
    q->Close();
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const Audit& a) {
  return os << "{" << a.doing << " | " << a.what << " | " << a.before << " | " << a.after << "}";
}

void StructureServer::SetUpTestSuite() {
  ServerTest::SetUpTestSuite();
  // Each suite derived from this one runs this function again; the flag keeps the role, account
  // and rights from being added twice in one process.
  static bool once = false;
  if (once) return;
  once = true;
  AddRole("RB_SCEDIT", {"rud-ev"}, false);
  AddAccount("sam", {"RB_SCEDIT", "RB_USER"});
  AddRights("RB_SCEDIT", "RBSCORECARD", "", M{{"read", true}, {"update", true}}, M(), M());
  AddRights("RB_USER", "RBSCORECARD", "", M{{"read", true}}, M(), M());
}

void StructureServer::SetUp() {
  ServerTest::SetUp();
  const auto conn = base_->Ctx->Connection;
  for (const char* t : kKept) {
    // The copy must be read before the table is cleared, or TearDown would have nothing to
    // restore.
    backup_[t] = AppRows(t);
    Replace(conn, t, {});
  }
  auditsBefore_ = AclRows("acl_log").size();
  editor_ = Login("sam");
}

void StructureServer::TearDown() {
  const auto conn = base_->Ctx->Connection;
  for (const auto& [t, rows] : backup_) Replace(conn, t, rows);
  ServerTest::TearDown();
}

rudev::BusinessDriverL1Model StructureServer::Category(int id, const std::string& idx, int64_t seq,
                                                       const std::vector<rudev::BusinessMetric>& metrics) {
  rudev::BusinessDriverL1Model c;
  c.Id = id;
  c.Idx = idx;
  c.Name = "Category " + idx;
  c.Description = "About " + idx;
  c.Seq = seq;
  c.BusinessMetric = metrics;
  return c;
}

rudev::BusinessMetric StructureServer::Bm(const std::string& id, const std::string& description, const std::string& bdid) {
  // OrderIndex isn't set here; the order tests count on it starting at 0.
  rudev::BusinessMetric m;
  m.Id = id;
  m.DataPoint = "Heading " + id;
  m.Description = description;
  m.BDId = bdid;
  m.MetricType = "NUMERIC";
  m.Type = "period";
  m.ValueType = 1;
  return m;
}

void StructureServer::Store(const rudev::BusinessDriverL1Model& c) {
  rudev::BusinessDriverL1Model copy = c;
  auto q = base_->Ctx->Connection->NewQuery()->From("BusinessDriverL1")->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(&copy)}})) << c.Id;
  q->Close();
}

void StructureServer::Driver(const std::string& idx, const std::string& parent) {
  rudev::SummaryBusinessDriverModel d = rudev::NewSummaryBusinessDriverModel();
  d.Idx = idx;
  d.Name = "Driver " + idx;
  d.Parentid = parent;
  d.Category = "kept";
  ASSERT_FALSE(rudev::SaveRecord(base_->Ctx->Connection, d));
}

rudev::BusinessDriverL1Model StructureServer::Stored(int id) {
  rudev::BusinessDriverL1Model c;
  EXPECT_FALSE(appshared::ReadOne(base_->Ctx->Connection, "BusinessDriverL1", {dalven::Eq("_id", id)}, &c)) << id;
  return c;
}

std::map<std::string, std::vector<std::string>> StructureServer::DriverLists() {
  std::map<std::string, std::vector<std::string>> out;
  for (const M& row : AppRows("SummaryBusinessDriver")) {
    // Indexing makes the entry even for a driver without metrics, so it shows as an empty list.
    // Two rows with the same code and parent would show as one longer list.
    auto& list = out[row.GetString("Id") + "/" + row.GetString("parentid")];
    EXPECT_EQ(row.GetString("category"), "kept") << "a driver's other keys stay";
    for (const auto& m : row.Get("BusinessMetrics").Items()) list.push_back(m.AsM().GetString("id"));
  }
  return out;
}

std::vector<Audit> StructureServer::NewAudits() const {
  std::vector<Audit> out;
  const std::vector<M> rows = AclRows("acl_log");
  // Counts on acl_log coming back in write order: with 40 records at SetUp, the test's own start
  // at index 40.
  for (size_t i = auditsBefore_; i < rows.size(); ++i)
    if (rows[i].GetString("module") == "Dashboard")
      out.push_back({rows[i].GetString("do"), rows[i].GetString("whatchanged"), rows[i].GetString("oldvalue"),
                     rows[i].GetString("newvalue")});
  return out;
}

void StructureServer::SetCounter(const std::string& name, int64_t last) {
  auto q = base_->Ctx->Connection->NewQuery()->From("Sequence")->Insert();
  ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"collname", name}, {"lastnumber", last}, {"locked", false}})}}));
  q->Close();
}

M StructureServer::Send(const std::string& route, const std::string& body) { return SendAs(editor_, route, body); }

M StructureServer::SendAs(rudev_controllers_test::Browser& b, const std::string& route, const std::string& body) {
  // A refused or failed request is expected to answer 200 too; the failure stands in IsError and
  // Message of the body.
  const auto a = Post(b, "/rud-ev/scorecard/" + route, body);
  EXPECT_EQ(a.status, 200) << a.body;
  return a.json.AsM();
}

}  // namespace rudev_scorecard_test
