/*
 * Seeds the collections of application A and queries the analysis route, so that a suite can state
 * its data in a few lines and inspect the answer. Definitions go into a table of kYear, geography
 * and metric rows into tables without a year, and SetUp empties these three. Writes throw on a
 * store error, which stops a test before it judges half-seeded data. Ask then posts the request,
 * and Part and Countries unpack the answer without failing on an unexpected shape.
 */
#include "analysis_support.h"

#include <stdexcept>

#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "toolkit/time.h"

namespace duvev_analysis_test {

using duvev_controllers_test::kAppA;
using toolkit::M;
using toolkit::Value;

// A test may also call this midway to start over with empty tables.
void AnalysisTest::SetUp() {
  Clear(YearTable(kYear, "BusinessDriverL1"));
  Clear(Table("Region"));
  Clear(Table("BusinessMetricsData"));
}

// Drops the ModulesURL prefix from the encoded page address and keeps the rest, which is the form
// the request bodies carry as Key.
std::string AnalysisTest::Key() {
  return base_->EncodeURL(kAppA, "scorecardinitiative").substr(base_->ModulesURL.size());
}

std::string AnalysisTest::Table(const std::string& base) { return "tb_" + kAppA + "_" + base; }

std::string AnalysisTest::YearTable(int year, const std::string& base) {
  return "tb_" + kAppA + "_" + std::to_string(year) + "_" + base;
}

void AnalysisTest::Clear(const std::string& table) {
  auto q = app_->NewQuery()->From(table)->Delete();
  q->Exec(M());
  q->Close();
}

// The query is closed before the error is checked, so it is released on the failing path too.
void AnalysisTest::Insert(const std::string& table, const M& doc) {
  auto q = app_->NewQuery()->From(table)->Insert();
  auto err = q->Exec(M{{"data", Value(doc)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}

namespace {
// Takes the record by non-const reference because the query receives a pointer to it.
template <class T>
void SaveAnalysisRecord(const dalven::ConnectionPtr& conn, const std::string& table, T& rec) {
  auto q = conn->NewQuery()->From(table)->Save();
  auto err = q->Exec(M{{"data", Value(&rec)}});
  q->Close();
  if (err) throw std::runtime_error(err.Text());
}
}  // namespace

duvev::BusinessMetric AnalysisTest::Entry(const std::string& id, int valueType, const std::string& type,
                                          const std::string& chainId) {
  duvev::BusinessMetric m;
  m.Id = id;
  m.DataPoint = id + " heading";
  m.MetricType = "NUMERIC";
  m.ValueType = valueType;
  m.Type = type;
  m.ChainId = chainId;
  return m;
}

// seq serves as id, sort position and suffix of the code, so 1 gives BD1. Several definitions in
// one test need different values.
void AnalysisTest::Define(std::vector<duvev::BusinessMetric> entries, int seq) {
  duvev::BusinessDriverL1Model c;
  c.Id = seq;
  c.Idx = "BD" + std::to_string(seq);
  c.Name = "Category " + std::to_string(seq);
  c.Seq = seq;
  c.BusinessMetric = entries;
  c.BusinessMetric.MakeEmptyList();
  SaveAnalysisRecord(app_, YearTable(kYear, "BusinessDriverL1"), c);
}

void AnalysisTest::Geo(const std::string& major, const std::string& country) {
  // The code is the first two letters as written: France gives "Fr", not "FR". Row derives it the
  // same way, so both sides agree.
  Insert(Table("Region"), M{{"_id", Value(toolkit::ObjectId::New())}, {"Major_Region", major}, {"Country", country},
                            {"CountryCode", country.substr(0, 2)}});
}

duvev::BusinessMetricsDataModel AnalysisTest::Row(const std::string& bmid, const std::string& country, int year,
                                                  int month, double target, double actual) {
  duvev::BusinessMetricsDataModel r = duvev::NewBusinessMetricsDataModel();
  r.BMId = bmid;
  r.Country = country;
  r.CountryCode = country.substr(0, 2);
  r.MajorRegion = r.Region = "REG";
  r.Year = year;
  // Dated the first of the month; a request matches it only with that day, such as 20240301 for
  // March 2024.
  r.Period = toolkit::Time::Date(year, month, 1);
  r.Target = target;
  r.ActualYTD = actual;
  r.RAG = "green";
  return r;
}

void AnalysisTest::Save(duvev::BusinessMetricsDataModel r) { SaveAnalysisRecord(app_, Table("BusinessMetricsData"), r); }

// SCYear stays kYear whatever the period says, so definitions are looked up where Define puts
// them.
duvev_controllers_test::Answer AnalysisTest::Ask(Browser& b, const std::string& bmid, const std::string& period) {
  M body{{"BusinessMetrics", bmid}, {"Period", period}, {"SCYear", kYear}, {"Key", Key()}};
  return Post(b, "/duv-ev/scorecardanalysis/getdata", toolkit::Jsonify(Value(body)));
}

// Gives nil when the answer is no map, when Data is no map or when the key is absent.
Value AnalysisTest::Part(const duvev_controllers_test::Answer& a, const std::string& key) {
  if (!a.json.IsMap()) return Value();
  Value data = a.json.AsM().Get("Data");
  if (!data.IsMap()) return Value();
  const Value* v = data.AsM().Find(key);
  return v ? *v : Value();
}

// A missing list looks like an empty one here, so tests about emptiness use Part instead.
std::vector<M> AnalysisTest::Countries(const duvev_controllers_test::Answer& a) {
  std::vector<M> out;
  Value list = Part(a, "CountryAnalysis");
  if (list.IsList())
    for (const auto& v : list.Items()) out.push_back(v.AsM());
  return out;
}

}  // namespace duvev_analysis_test
