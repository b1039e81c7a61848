// The scorecard-period records: the start-up run over every application and year, the rebuild of one
// application's year from its published metric values, and the save of one grouped row.
#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/shared/store_reads.h"
#include "dalven/query.h"
#include "toolkit/print.h"
#include "toolkit/time.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

// Used both in the console lines and as the label passed to log_scheduler, so the messages of one
// start-up run can be found by it.
const char* const kInitiatorLabel = "APP INITIATOR";
// Lower end of the years Initiator walks through; the upper end is worked out from the current
// date.
constexpr int64_t kScorecardFirstYear = 2016;
// A stored actualytd equal to this number means no value; PeriodStages leaves such rows out, and
// does the same for the text below in actualytdstr.
constexpr int64_t kNotAvailableNumber = 130895111188LL;
const char* const kNotAvailableText = "___NOT_AVAILABLE___";

// Builds one pipeline stage as a map with the operator as its single key, such as {"$match":
// {...}}.
Value ScStage(const char* op, M body) { return Value(M{{op, Value(std::move(body))}}); }

// Turns the ids into the list of values that the $in condition takes.
List IdValues(const std::vector<std::string>& ids) {
  List out;
  out.reserve(ids.size());
  for (const std::string& id : ids) out.push_back(Value(id));
  return out;
}

// The two stages of one kind: the year's available rows of the metrics, grouped by metric and country.
List PeriodStages(int64_t year, const std::vector<std::string>& ids, bool text) {
  // The conditions shared by both kinds; the branch below adds the test against the marker of the
  // kind's own value field.
  M match{{"year", Value::Int64(year)}, {"naactual", false}, {"bmid", Value(M{{"$in", Value(IdValues(ids))}})}};
  if (text)
    match.Set("actualytdstr", Value(M{{"$ne", Value(kNotAvailableText)}}));
  else
    match.Set("actualytd", Value(M{{"$ne", Value::Int64(kNotAvailableNumber)}}));
  // One entry per row: the date, its month text and the value. A period in March 2024 gets the
  // periodstr "03-2024"; $dateToString works in UTC when no time zone is given.
  M element{{"period", Value("$period")},
            {"periodstr", Value(M{{"$dateToString", Value(M{{"format", Value("%m-%Y")}, {"date", Value("$period")}})}})},
            {"value", Value(text ? "$actualytdstr" : "$actualytd")}};
  // Produces one group per metric and country, with the latest period on top. $addToSet keeps
  // equal entries once and promises no order, so readers of actual_data must not rely on its
  // sequence.
  M group{{"_id", Value(M{{"bmid", Value("$bmid")}, {"country", Value("$country")}})},
          {"period", Value(M{{"$max", Value("$period")}})},
          {"actual_data", Value(M{{"$addToSet", Value(std::move(element))}})}};
  // The match comes first, so that rows of other years and metrics, and the marker values, never
  // reach the grouping.
  return List{ScStage("$match", std::move(match)), ScStage("$group", std::move(group))};
}

// Runs one kind's aggregation with its console lines; false when it failed.
bool RunPeriodKind(const dalven::ConnectionPtr& conn, const std::string& source, int64_t year,
                   const std::vector<std::string>& ids, bool text, std::vector<M>* groups, toolkit::Error* failure) {
  // The kind appears just in the console lines; the pipeline itself is chosen by the text flag.
  const char* kind = text ? "ALPHABET" : "NUMERIC";
  auto q = conn->NewQuery()->From(source)->Command("pipe", Value(PeriodStages(year, ids, text)));
  auto [cur, err] = q->Cursor();
  // A missing cursor without an error is also a failure and gets its own text, so the caller
  // receives a non-empty error whenever the result is false.
  if (err || !cur) {
    q->Close();
    *failure = err ? err : toolkit::Error("No cursor");
    toolkit::Println(std::string("## error_") + kind, failure->Text());
    return false;
  }
  toolkit::Error ferr = cur->Fetch(groups, 0, true);
  // Closed before the fetch result is examined, so the query is released on success and on failure
  // alike.
  q->Close();
  if (ferr) {
    *failure = ferr;
    toolkit::Println(std::string("## error_fetch_") + kind, ferr.Text());
    return false;
  }
  toolkit::Println(std::string("## result_") + kind + " : ", groups->size());
  return true;
}

}  // namespace

// Walks through every application and year, sorts the metric ids of the business drivers into text
// and numeric ones and has the period records rebuilt. A failed read ends the whole run with its
// error, while a failed rebuild of one year does not stop the others.
toolkit::Error BaseController::Initiator() const {
  const toolkit::Time start = toolkit::Time::Now();
  toolkit::Println("## [START] ", kInitiatorLabel, " : ", start.String());
  auto [conn, cerr] = PrepareConnection();
  if (cerr) {
    log_scheduler(kInitiatorLabel, cerr);
    return cerr;
  }
  // Covers the early returns inside the loops; the normal end closes the connection itself.
  appshared::ConnectionCloser closer(conn);
  std::vector<M> apps;
  if (toolkit::Error rerr = appshared::ReadAll(conn->NewQuery()->From("ss_application")->Select({"_id", "name"}), &apps)) {
    log_scheduler(kInitiatorLabel, rerr);
    return rerr;
  }
  // Worked out once before the loops. In 2025 it is 2027, so each application is processed for the
  // 12 years from 2016 to 2027.
  const int64_t lastYear = toolkit::Time::Now().Local().Year() + 2;
  for (const M& app : apps) {
    const Value id = app.Get("_id");
    // The key becomes part of the table names, so an ObjectId has to be turned into its hex text,
    // while other ids are read as text.
    const std::string key = id.GetSpecial() == toolkit::Special::ObjectId ? id.AsObjectId().Hex() : app.GetString("_id");
    const std::string name = app.GetString("name");
    toolkit::Println("## [INIT][STARTING] APP ", name);
    toolkit::Println("## [INIT][PROCESSING] APP ", name);
    for (int64_t year = kScorecardFirstYear; year <= lastYear; ++year) {
      std::vector<M> drivers;
      if (toolkit::Error rerr = appshared::ReadAll(conn->NewQuery()->From(SCTableNameNoKey(year, key, "BusinessDriverL1")), &drivers)) {
        log_scheduler(kInitiatorLabel, rerr);
        return rerr;
      }
      // A metric of type "ABC" goes to the text list and any other type to the numeric one. An id
      // that occurs under two drivers is listed twice, which does no harm, as $in still matches
      // each row once.
      std::vector<std::string> text, numeric;
      for (const M& driver : drivers)
        for (const Value& metric : driver.Get("businessmetric").Items()) {
          const M m = metric.AsM();
          if (!metric.IsMap()) continue;
          (m.GetString("MetricType") == "ABC" ? text : numeric).push_back(m.GetString("id"));
        }
      toolkit::Println("## [INIT][SUB PROCESSING] APP ", name, "# ", year, " # ALPHABET METRIC : ", text.size());
      toolkit::Println("## [INIT][SUB PROCESSING] APP ", name, "# ", year, " # NUMERIC METRIC : ", numeric.size());
      (void)GenerateScorecardPeriod(key, year, text, numeric);  // its failures show on the console
      // Only a message: for two empty lists GenerateScorecardPeriod has already returned without
      // opening a connection.
      if (text.empty() && numeric.empty())
        toolkit::Println("## [INIT][SUB PROCESSING] APP ", name, "# ", year, " # NO DATA TO PROCESS - NO WORRIES");
    }
    toolkit::Println("## [INIT][FINISH] APP ", name);
    toolkit::Println("## ----------------------------------------------");
  }
  // The closer gives up its hold first, so that the explicit Close below ends the connection
  // before the elapsed time is taken.
  closer.conn.reset();
  conn->Close();
  const toolkit::Time end = toolkit::Time::Now();
  toolkit::Println("## [FINISH] ", kInitiatorLabel, " : ", end.String());
  toolkit::Println("## [ELAPSED TIME] ", kInitiatorLabel, " : ", toolkit::DurationText(end.Sub(start)));
  return {};
}

// Rebuilds one application's year in two phases: all groups are read into memory, then each is
// saved. A failed read of either kind returns before anything is saved, so the phases must not be
// interleaved.
toolkit::Error BaseController::GenerateScorecardPeriod(const std::string& Key, int64_t Year,
                                                       const std::vector<std::string>& BMIds_ALPHABET,
                                                       const std::vector<std::string>& BMIds_NUMERIC) const {
  if (BMIds_ALPHABET.empty() && BMIds_NUMERIC.empty()) return {};
  toolkit::Println("## GENERATE SCORECARD PERIOD");
  auto [conn, cerr] = PrepareConnection();
  if (cerr || !conn) {
    toolkit::Println("## error_connection", (cerr ? cerr : toolkit::Error("No connection")).Text());
    return cerr ? cerr : toolkit::Error("No connection");
  }
  // Declared outside the block below, because the groups are still needed after the reading
  // connection is closed.
  std::vector<M> textGroups, numericGroups;
  {
    // The block ends the life of this connection before the saves begin, each of which opens its
    // own.
    appshared::ConnectionCloser closer(conn);
    const std::string source = AppTableNameNoKey(Key, "BusinessMetricsData");
    toolkit::Error err;
    // The empty test comes first, so a kind without metrics runs no aggregation and leaves its
    // group list empty.
    if (!BMIds_ALPHABET.empty() && !RunPeriodKind(conn, source, Year, BMIds_ALPHABET, true, &textGroups, &err))
      return err;
    if (!BMIds_NUMERIC.empty() && !RunPeriodKind(conn, source, Year, BMIds_NUMERIC, false, &numericGroups, &err))
      return err;
  }
  const std::string target = AppTableNameNoKey(Key, "ScorecardPeriod");
  // A failed save does not stop the rest: if the third of ten groups fails, the other seven after
  // it are still tried, and the caller gets the error of the third even if a later one fails too.
  toolkit::Error first;
  for (const std::vector<M>* groups : {&textGroups, &numericGroups})
    for (const M& group : *groups)
      if (toolkit::Error err = saveScorecardPeriod(target, Year, group)) {
        toolkit::Println("## error_save_scorecard_period", err.Text());
        if (!first) first = err;
      }
  return first;
}

// Turns one group row into a ScorecardPeriod record and saves it over a connection of its own.
toolkit::Error BaseController::saveScorecardPeriod(const std::string& table_name, int64_t Year,
                                                   const M& raw_data) const {
  auto [conn, cerr] = PrepareConnection();
  if (cerr) return cerr;
  appshared::ConnectionCloser closer(conn);
  ScorecardPeriod record = NewScorecardPeriod();
  record.Year = static_cast<int>(Year);
  const M key = raw_data.Get("_id").AsM();
  // Without a map as _id the metric and the country keep what NewScorecardPeriod put there.
  if (raw_data.Get("_id").IsMap()) {
    record.BMId = key.GetString("bmid");
    record.Country = key.GetString("country");
  }
  record.Period = raw_data.Get("period").AsTime().UTC();
  // Entries that are not maps are skipped; the others are taken over in the order of the group
  // row.
  for (const Value& e : raw_data.Get("actual_data").Items()) {
    if (!e.IsMap()) continue;
    const M element = e.AsM();
    ScorecardActual actual;
    actual.Period = element.Get("period").AsTime().UTC();
    actual.PeriodStr = element.GetString("periodstr");
    // Kept as a general value, because the same record type carries texts for one kind and numbers
    // for the other.
    actual.Value = element.Get("value");
    record.Actual_Data.push_back(std::move(actual));
  }
  // The id is set after the other fields are filled and before the record goes to the save.
  record.SetID();
  auto q = conn->NewQuery()->SetConfig("pooling", false)->From(table_name)->Save();
  // The record is handed over by address, so it has to stay alive until Exec has returned.
  toolkit::Error err = q->Exec(M{{"data", Value(&record)}});
  q->Close();
  return err;
}

}  // namespace duvev::controllers
