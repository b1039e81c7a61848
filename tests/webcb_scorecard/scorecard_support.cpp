/*
 * Writes scorecard rows straight into the store behind the loopback server and builds the model
 * objects that go into them. The builders return plain values with fixed defaults, which a test
 * may change before it hands them to a saving method; nothing reaches a table until then. A failed
 * insert or save is thrown as std::runtime_error. Other helpers add an editing account with its
 * rights, post requests under a signed-in account and unpack the list in an answer.
 */
#include "webcb_scorecard/scorecard_support.h"

#include <stdexcept>

#include "apps/web-cb/models/access.h"
#include "dalven/query.h"

namespace webcb_scorecard_test {

using toolkit::M;
using toolkit::Value;

namespace {

// The record goes to the query by address, so it must stay alive until Exec returns. SaveCategory
// and SaveRow take their argument by value and lend that copy.
template <class T>
void SaveRecord(const dalven::ConnectionPtr& store, const std::string& table, T& rec) {
  auto q = store->NewQuery()->From(table)->Save();
  auto err = q->Exec(M{{"data", Value(&rec)}});
  // Closing comes before the throw, so a failed save closes its query too.
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

}  // namespace

dalven::ConnectionPtr ScorecardServer::Store() { return base_->Ctx->Connection; }

void ScorecardServer::Clear(const std::string& table) {
  auto q = Store()->NewQuery()->From(table)->Delete();
  q->Exec(M());
  q->Close();
}

void ScorecardServer::Insert(const std::string& table, const M& doc) {
  auto q = Store()->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

void ScorecardServer::SetRegions(const std::vector<std::vector<std::string>>& rows) {
  Clear("Region");
  // Each row must hold three entries. The first one fills both Major_Region and Region.
  for (const auto& r : rows)
    Insert("Region", M{{"_id", toolkit::ObjectId::New()},
                       {"Major_Region", r[0]},
                       {"Region", r[0]},
                       {"Country", r[1]},
                       {"CountryCode", r[2]},
                       {"IsDeleted", false}});
}

void ScorecardServer::SaveCategory(int64_t year, webcb::BusinessDriverL1Model c) {
  // The year is part of the table name: 2018 gives cb_2018_BusinessDriverL1.
  SaveRecord(Store(), "cb_" + std::to_string(year) + "_BusinessDriverL1", c);
}

void ScorecardServer::SaveRow(webcb::BusinessMetricsDataModel row) { SaveRecord(Store(), "BusinessMetricsData", row); }

webcb::BusinessMetric ScorecardServer::Metric(const std::string& id, const std::string& chain) {
  webcb::BusinessMetric m;
  m.Id = id;
  m.DataPoint = "Metric " + id;
  m.DecimalFormat = "1";
  m.MetricType = "NUMERIC";
  m.ValueType = 1;
  m.ChainId = chain;
  return m;
}

webcb::BusinessDriverL1Model ScorecardServer::Category(int id, int64_t seq, std::vector<webcb::BusinessMetric> metrics) {
  webcb::BusinessDriverL1Model c;
  c.Id = id;
  c.Idx = "C" + std::to_string(id);
  c.Name = "Category " + std::to_string(id);
  c.Seq = seq;
  c.BusinessMetric = webcb::NullableList<webcb::BusinessMetric>::Empty();
  for (auto& m : metrics) c.BusinessMetric.push_back(m);
  return c;
}

webcb::BusinessMetricsDataModel ScorecardServer::Row(const std::string& bmid, const std::string& country, int year,
                                                     int month, double actualYTD, double budget,
                                                     const toolkit::Time& updated) {
  webcb::BusinessMetricsDataModel r;
  r.Id = toolkit::ObjectId::New();
  r.BMId = bmid;
  r.Period = toolkit::Time::Date(year, month, 1);
  r.Year = year;
  r.Country = r.CountryCode = country;
  // Only the GLOBAL row carries a major region; for a country it stays empty.
  r.MajorRegion = country == "GLOBAL" ? "GLOBAL" : "";
  r.ActualYTD = actualYTD;
  r.Budget = budget;
  // Target and baseline depend on the month, so March gives 1003 and 503 and a value taken from
  // another month shows.
  r.Target = 1000 + month;
  r.Baseline = 500 + month;
  r.RAG = "green";
  r.UpdatedDate = updated;
  return r;
}

void ScorecardServer::GrantEditor() {
  static bool granted = false;
  if (granted) return;
  granted = true;
  AddAccount("editor", {"CB_EDITOR"});
  for (const char* access : {"SCORECARD", "SHAREDAGENDA", "STAGINGAREA"}) {
    webcb::AccessibilityModel row;
    row.ID = toolkit::ObjectId::New();
    row.RoleID = "CB_EDITOR";
    row.AccessID = access;
    row.AllowStatus = true;
    row.Global.Read = true;
    row.Global.Update = true;
    if (auto err = base_->AclCtx->Save(row)) throw std::runtime_error(err.Text());
  }
}

Answer ScorecardServer::PostScorecard(const std::string& route, const std::string& body) {
  // The login happens on the first call, and later calls reuse that session.
  static Browser analyst = Login("ann");
  return Post(analyst, "/web-cb/scorecard/" + route, body);
}

toolkit::List ScorecardServer::DataList(const Answer& a) {
  // An answer that is not a JSON map, or whose Data is not a list, gives an empty list.
  if (!a.json.IsMap()) return {};
  Value data = a.json.AsM().Get("Data");
  return data.IsList() ? data.Items() : toolkit::List();
}

}  // namespace webcb_scorecard_test
