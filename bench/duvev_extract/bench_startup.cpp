// The start-up jobs that run before the server listens, in the embedded store:
// - the initiative rebuild over 20,000 initiatives with 3 key metrics and 5 comments each, against the
//   same 20,000 "$set" updates sent directly through the client API (their documents made beforehand);
// - the scorecard-period run over 8 applications with 100,000 published metric rows, against the same
//   driver reads, aggregations and record saves on the client API.
// Both sides run warm and interleaved in one process; the two ratios are printed at the end.
//
// PXQ_BENCH_STARTUP_SCALE divides the row counts (default 1, the full set).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "common/ratio.h"
#include "dalven/dbc/mongo/codec.h"
#include "mongo/session.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/text_case.h"
#include "toolkit/time.h"

namespace {

namespace fs = std::filesystem;
using duvev::controllers::BaseController;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kDatabase = "duvevstartupbench";
constexpr int kApps = 8;
constexpr int kMetricsPerYear = 40;
constexpr int kCountries = 5;
// Indexed with fixed bounds elsewhere: the metric rows use an index modulo 3 and each initiative's
// three key metrics take kYears[0] to kYears[2], so shortening this list means changing both
// places.
const int kYears[] = {2024, 2025, 2026};

// State shared by the setup and all four benchmarks. base runs the jobs under test while raw is
// the direct client session, both on the store named by base.Host. updateFilters and updates are
// parallel lists: entry i of one belongs to entry i of the other.
struct Bench {
  std::string dir;
  BaseController base;
  mongo::Session raw;
  std::string rebuildApp;
  std::vector<mongo::Document> updateFilters, updates;  // the rebuild's updates, made beforehand
};

Bench* g = nullptr;

// Writes to standard error, so the message still shows when a job fails inside Quiet, where
// standard output is redirected.
void Fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

mongo::Document Doc(const M& m) {
  auto [d, err] = dalven::dbc::mongo::EncodeDocument(Value(m));
  if (err) Fail(err.Text());
  return d;
}

// The two-digit suffix completes a 24-character hex object id, which with its terminator fills the
// buffer exactly; i has to stay below 100.
std::string AppID(int i) {
  char id[25];
  std::snprintf(id, sizeof(id), "5eb1000000000000000000%02d", i);
  return id;
}

// The drivers, the published values and the initiatives' key metrics all take their ids from here,
// which is what makes them match each other.
std::string Metric(int i) { return "BM" + std::to_string(i); }

mongo::Collection C(const std::string& name) { return g->raw.DB(kDatabase).C(name); }

// Runs f with standard output sent to /dev/null (the jobs print progress lines).
template <class F>
void Quiet(F&& f) {
  // Text buffered before the switch has to leave now, or it would end up in /dev/null with the
  // job's lines.
  std::fflush(stdout);
  const int saved = ::dup(1);
  const int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  f();
  // Flushed while descriptor 1 still points at /dev/null; otherwise the job's buffered lines would
  // appear on the real output once it is restored.
  std::fflush(stdout);
  ::dup2(saved, 1);
  ::close(saved);
  ::close(null);
}

// Stores one driver document per year with all 40 metrics. Every fourth one (BM0, BM4, up to BM36)
// is of type ABC, giving 10 text and 30 numeric metrics, so both kinds of pipeline have work to
// do.
void SeedDrivers(const std::string& app) {
  for (int year : kYears) {
    List metrics;
    for (int m = 0; m < kMetricsPerYear; ++m)
      metrics.push_back(Value(M{{"id", Metric(m)}, {"DataPoint", "Metric " + std::to_string(m)},
                                {"MetricType", m % 4 == 0 ? "ABC" : "NUMERIC"}}));
    (void)C(g->base.SCTableNameNoKey(year, app, "BusinessDriverL1"))
        .InsertOne(Doc(M{{"_id", toolkit::ObjectId::New()}, {"businessmetric", Value(metrics)}}));
  }
}

// Builds all data before any timing starts. The order matters: the store is opened first, then
// drivers, values and initiatives are seeded, and only then does a first rebuild run, because the
// baseline's updates are read from its result. scale divides the row counts and must be at least
// 1.
void Setup(int64_t scale) {
  g = new Bench;
  // mkdtemp replaces the X characters in place, so the path is kept in a writable string and read
  // back afterwards.
  std::string tmpl = (fs::temp_directory_path() / "duvev-startup-bench-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) Fail("mkdtemp failed");
  g->dir = tmpl;
  g->base.Host = "embedded:" + g->dir + "/store";
  g->base.Database = kDatabase;
  g->base.AclDatabase = std::string(kDatabase) + "acl";
  auto [session, err] = mongo::Session::Open(g->base.Host);
  if (err) Fail(err.Text());
  g->raw = std::move(session);
  for (int a = 0; a < kApps; ++a) {
    // The application's _id is stored as a real object id, while the table names use the same id
    // as hex text.
    toolkit::ObjectId oid;
    (void)toolkit::ObjectId::FromHex(AppID(a), &oid);
    (void)C("ss_application").InsertOne(Doc(M{{"_id", oid}, {"name", "App " + std::to_string(a)}}));
    SeedDrivers(AppID(a));
  }
  // 100,000 published metric values over the applications, years, metrics, countries and months.
  const int64_t rows = 100000 / scale;
  // Rows are collected per application because each application has its own collection, filled by
  // one InsertMany.
  std::vector<std::vector<mongo::Document>> values(kApps);
  // Everything in a row derives from i. For i = 1000: application 0, year 2026 (125 % 3 = 2),
  // metric BM1 (41 % 40), country 0, month 5, value 30. Application, year and metric together fix
  // i modulo 960, and with it the country and the month. At full scale each such group has 104 or
  // 105 rows, which hold 97 distinct numeric values but a single text value.
  for (int64_t i = 0; i < rows; ++i) {
    const int a = static_cast<int>(i % kApps);
    const int year = kYears[(i / kApps) % 3];
    const int m = static_cast<int>((i / (kApps * 3)) % kMetricsPerYear);
    const int month = static_cast<int>(i % 12) + 1;
    values[a].push_back(Doc(M{{"_id", toolkit::ObjectId::New()}, {"year", Value::Int64(year)}, {"bmid", Metric(m)},
                              {"country", "Country " + std::to_string(i % kCountries)},
                              {"period", toolkit::Time::Date(year, month, 1)}, {"naactual", false},
                              {"actualytd", Value(static_cast<double>(i % 97))},
                              {"actualytdstr", "Value " + std::to_string(i % 5)}}));
  }
  for (int a = 0; a < kApps; ++a)
    if (auto [ids, ierr] = C(g->base.AppTableNameNoKey(AppID(a), "BusinessMetricsData")).InsertMany(values[a]); ierr)
      Fail(ierr.Text());

  // 20,000 initiatives of one application, 3 key metrics and 5 comments each.
  g->rebuildApp = AppID(0);
  const int64_t initiatives = 20000 / scale;
  std::vector<mongo::Document> docs;
  for (int64_t i = 0; i < initiatives; ++i) {
    List metrics, comments;
    // Consecutive metrics over consecutive years: initiative 39 gets BM39 for 2024, BM0 for 2025
    // and BM1 for 2026.
    for (int k = 0; k < 3; ++k)
      metrics.push_back(Value(M{{"BMId", Metric(static_cast<int>((i + k) % kMetricsPerYear))}, {"Name", ""},
                                {"DirectIndirect", 1}, {"SCYear", kYears[k]}}));
    // Dates run backwards, from 2024-05-01 for comment 0 to 2024-01-01 for comment 4.
    for (int c = 0; c < 5; ++c)
      comments.push_back(Value(M{{"id", std::to_string(c)}, {"Username", "user"},
                                 {"DateInput", "2024-0" + std::to_string(5 - c) + "-01"}, {"Comment", "A comment"},
                                 {"updated_date", toolkit::Time::Date(2024, 1, 1)}, {"updated_by", "user"}}));
    const toolkit::ObjectId id = toolkit::ObjectId::New();
    const std::string n = std::to_string(i);
    // BusinessImpactCode and SearchIndex are not seeded; the baseline's updates take them from the
    // documents as they stand after the rebuild.
    docs.push_back(Doc(M{{"_id", id}, {"InitiativeID", "INI" + n}, {"BusinessImpact", i % 2 ? "High" : "Low"},
                         {"ProjectManager", "Manager " + n}, {"AccountableExecutive", "Executive"},
                         {"ProjectName", "Project " + n}, {"TechnologyLead", "Lead"}, {"Sponsor", "Sponsor"},
                         {"ProblemStatement", "A problem worth solving"}, {"ProjectDescription", "What it does"},
                         {"Status", "Open"}, {"PlannedCost", 100.0}, {"KeyMetrics", Value(metrics)},
                         {"CommentList", Value(comments)}}));
  }
  if (auto [ids, ierr] = C(g->base.AppTableNameNoKey(g->rebuildApp, "Initiative")).InsertMany(docs); ierr)
    Fail(ierr.Text());
  // The baseline's updates: what the rebuild sets, computed here once.
  Quiet([] {
    // Besides supplying the baseline's values, this untimed run means the timed rebuilds start
    // from documents that have already been rebuilt once.
    if (toolkit::Error err = g->base.Reconstructing_Initiative()) Fail(err.Text());
  });
  auto [cur, ferr] = C(g->base.AppTableNameNoKey(g->rebuildApp, "Initiative")).Find(mongo::Document());
  if (ferr) Fail(ferr.Text());
  auto [stored, aerr] = cur.All();
  if (aerr) Fail(aerr.Text());
  // PXQ_BENCH_STARTUP_DUMP=<file>: the rebuilt documents' bytes, their object ids masked, to compare runs.
  if (const char* dump = std::getenv("PXQ_BENCH_STARTUP_DUMP")) {
    std::FILE* f = std::fopen(dump, "wb");
    if (!f) Fail("cannot write the dump");
    for (const mongo::Document& d : stored) {
      std::string bytes(d.Bytes());
      // In BSON the first four bytes are the length, byte 4 is the first element's type (0x07 for
      // an object id), bytes 5 to 8 hold the name "_id" with its terminator, and bytes 9 to 20 the
      // id. The ids are new in each process, so unmasked dumps would always differ.
      if (bytes.size() > 21 && bytes[4] == 0x07) std::fill(bytes.begin() + 9, bytes.begin() + 21, '\0');
      std::fwrite(bytes.data(), 1, bytes.size(), f);
    }
    std::fclose(f);
  }
  for (const mongo::Document& d : stored) {
    // Decoding and encoding happen here so that the timed baseline contains nothing but the update
    // calls.
    const M m = dalven::dbc::mongo::DecodeM(d);
    g->updateFilters.push_back(Doc(M{{"_id", m.Get("_id")}}));
    g->updates.push_back(Doc(M{{"$set", Value(M{{"BusinessImpactCode", m.Get("BusinessImpactCode")},
                                                {"SearchIndex", m.Get("SearchIndex")},
                                                {"KeyMetrics", m.Get("KeyMetrics")},
                                                {"CommentList", m.Get("CommentList")}})}}));
  }
}

// Times the whole job, including whatever it reads and computes, against a baseline that only
// sends ready-made updates. Only one application has initiatives.
void RebuildInitiatives(benchmark::State& state) {
  for (auto _ : state)
    Quiet([] {
      if (toolkit::Error err = g->base.Reconstructing_Initiative()) Fail(err.Text());
    });
}

// Sends one UpdateOne per initiative, each matched by _id, so 20,000 separate calls at full scale.
void DirectSetUpdates(benchmark::State& state) {
  mongo::Collection coll = C(g->base.AppTableNameNoKey(g->rebuildApp, "Initiative"));
  for (auto _ : state)
    for (size_t i = 0; i < g->updates.size(); ++i)
      if (auto [r, err] = coll.UpdateOne(g->updateFilters[i], g->updates[i]); err) Fail(err.Text());
}

void Initiator(benchmark::State& state) {
  for (auto _ : state)
    Quiet([] {
      if (toolkit::Error err = g->base.Initiator()) Fail(err.Text());
    });
}

// One kind's pipeline, as the scorecard-period run builds it.
std::vector<mongo::Document> Pipeline(int64_t year, const List& ids, bool text) {
  // The year is fixed by this match, which is why the group key below needs only the metric and
  // the country.
  M match{{"year", Value::Int64(year)}, {"naactual", false}, {"bmid", Value(M{{"$in", Value(ids)}})}};
  // Each kind filters on the field it reads. The seeded rows hold neither excluded value, so this
  // condition drops no row here.
  if (text)
    match.Set("actualytdstr", Value(M{{"$ne", "___NOT_AVAILABLE___"}}));
  else
    match.Set("actualytd", Value(M{{"$ne", Value::Int64(130895111188LL)}}));
  // A period of 2024-05-01 gives the periodstr "05-2024".
  M element{{"period", "$period"},
            {"periodstr", Value(M{{"$dateToString", Value(M{{"format", "%m-%Y"}, {"date", "$period"}})}})},
            {"value", text ? "$actualytdstr" : "$actualytd"}};
  // $addToSet keeps one copy of identical elements and promises no order, so actual_data must not
  // be taken as sorted by period; the latest period is kept separately through $max.
  M group{{"_id", Value(M{{"bmid", "$bmid"}, {"country", "$country"}})},
          {"period", Value(M{{"$max", "$period"}})},
          {"actual_data", Value(M{{"$addToSet", Value(element)}})}};
  return {Doc(M{{"$match", Value(match)}}), Doc(M{{"$group", Value(group)}})};
}

// The same reads, aggregations and whole-record saves straight on the client API.
void DirectAggregateAndSave(benchmark::State& state) {
  // The loop below starts at 2016, so most years have no seeded drivers and cost only a find that
  // returns nothing. In 2025, for example, it covers 2016 to 2027, of which three years have data.
  const int lastYear = toolkit::Time::Now().Local().Year() + 2;
  for (auto _ : state) {
    for (int a = 0; a < kApps; ++a) {
      const std::string app = AppID(a);
      mongo::Collection values = C(g->base.AppTableNameNoKey(app, "BusinessMetricsData"));
      mongo::Collection target = C(g->base.AppTableNameNoKey(app, "ScorecardPeriod"));
      for (int year = 2016; year <= lastYear; ++year) {
        auto [cur, err] = C(g->base.SCTableNameNoKey(year, app, "BusinessDriverL1")).Find(mongo::Document());
        if (err) Fail(err.Text());
        auto [drivers, derr] = cur.All();
        if (derr) Fail(derr.Text());
        // Refilled for every year, since a metric's type comes from that year's driver document.
        List text, numeric;
        for (const mongo::Document& d : drivers) {
          // Held in a named value so that the list outlives the loop over its items.
          const Value list = dalven::dbc::mongo::DecodeM(d).Get("businessmetric");
          for (const Value& metric : list.Items()) {
            const M m = metric.AsM();
            (m.GetString("MetricType") == "ABC" ? text : numeric).push_back(Value(m.GetString("id")));
          }
        }
        std::vector<mongo::Document> groups;
        for (bool isText : {true, false}) {
          const List& ids = isText ? text : numeric;
          // An empty $in list matches nothing, so the aggregation is skipped; years without
          // drivers end here for both kinds.
          if (ids.empty()) continue;
          auto [gc, gerr] = values.Aggregate(Pipeline(year, ids, isText));
          if (gerr) Fail(gerr.Text());
          auto [rows, rerr] = gc.All();
          if (rerr) Fail(rerr.Text());
          groups.insert(groups.end(), rows.begin(), rows.end());
        }
        for (const mongo::Document& row : groups) {
          const M r = dalven::dbc::mongo::DecodeM(row);
          const M key = r.Get("_id").AsM();
          List actual;
          const Value data = r.Get("actual_data");
          for (const Value& e : data.Items()) {
            const M el = e.AsM();
            actual.push_back(Value(M{{"period", el.Get("period")}, {"periodstr", el.Get("periodstr")}, {"value", el.Get("value")}}));
          }
          // Built from year, country and metric, such as "2026|Country 0|BM1", so a repeated run
          // addresses the same record instead of adding another.
          const std::string id = std::to_string(year) + "|" + key.GetString("country") + "|" + key.GetString("bmid");
          const mongo::Document record = Doc(M{{"_id", id}, {"year", year}, {"country", key.GetString("country")},
                                               {"bmid", key.GetString("bmid")}, {"actual_data", Value(actual)},
                                               {"period", r.Get("period")}});
          // Saves the whole record by its id: inserted if absent, replaced otherwise.
          if (auto [res, serr] = target.ReplaceOne(Doc(M{{"_id", id}}), record, true); serr) Fail(serr.Text());
        }
      }
    }
  }
}


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // An unset, non-numeric, zero or negative value falls back to 1. A value of 10 gives 2,000
  // initiatives and 10,000 metric rows.
  const char* s = std::getenv("PXQ_BENCH_STARTUP_SCALE");
  Setup(s && std::atoll(s) > 0 ? std::atoll(s) : 1);
  // Interleaved: each side twice, one after the other; the fastest run of each counts.
  for (int round = 0; round < 2; ++round) {
    // Registered in a loop because benchmarks run in registration order by default, whereas
    // Repetitions would run one side's repeats back to back.
    benchmark::RegisterBenchmark("RebuildInitiatives", RebuildInitiatives)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("DirectSetUpdates", DirectSetUpdates)->Unit(benchmark::kMillisecond)->Iterations(1);
  }
  for (int round = 0; round < 2; ++round) {
    benchmark::RegisterBenchmark("Initiator", Initiator)->Unit(benchmark::kMillisecond)->Iterations(1);
    benchmark::RegisterBenchmark("DirectAggregateAndSave", DirectAggregateAndSave)->Unit(benchmark::kMillisecond)->Iterations(1);
  }
  pxqbench::RunTimes times;
  benchmark::RunSpecifiedBenchmarks(&times);
  if (auto r = times.Ratio("RebuildInitiatives", "DirectSetUpdates"))
    std::printf("initiative rebuild / direct $set updates: %.2f (target 2 or less)\n", *r);
  if (auto r = times.Ratio("Initiator", "DirectAggregateAndSave"))
    std::printf("scorecard-period run / direct aggregations and saves: %.2f (target 1.5 or less)\n", *r);
  // With an error code, a failed removal does not throw, and the exit status stays 0.
  std::error_code ec;
  fs::remove_all(g->dir, ec);
  return 0;
}
