// The processing route of the reviewed upload rows: the region map and the staged records of the rows'
// keys read first, then one job per non-empty period cell handed to 100 workers through a queue that
// holds no jobs, the changed records stored as one unit, the two roll-ups under the application's
// roll-up lock, and the mirroring of the "na" values of numeric metrics.
#include "apps/rud-ev/controllers/metricupload/metric_process.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "apps/rud-ev/controllers/period_dictionary.h"
#include "apps/rud-ev/helper/helper.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/named_lock.h"
#include "apps/shared/process_identity.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/upload_cap.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/print.h"
#include "toolkit/text_case.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr int kUploadWorkers = 100;
constexpr const char* kStagedTable = "BusinessMetricsDataTemp";

using appshared::TrimBlanks;
using toolkit::LowerText;
using toolkit::UpperText;

// The queue between the handler and its workers: it holds no job; Hand waits until a worker has taken
// the job it offers.
class JobHandOff {
 public:
  void Hand(UploadJob job) {
    std::unique_lock<std::mutex> lock(m_);
    free_.wait(lock, [&] { return !slot_; });
    slot_ = std::move(job);
    ready_.notify_one();
    free_.wait(lock, [&] { return !slot_; });
  }
  std::optional<UploadJob> Take() {
    std::unique_lock<std::mutex> lock(m_);
    ready_.wait(lock, [&] { return slot_.has_value() || closed_; });
    if (!slot_) return std::nullopt;
    std::optional<UploadJob> job = std::move(slot_);
    slot_.reset();
    free_.notify_all();
    return job;
  }
  void Close() {
    std::lock_guard<std::mutex> lock(m_);
    closed_ = true;
    ready_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable ready_, free_;
  std::optional<UploadJob> slot_;
  bool closed_ = false;
};

// The payload's list under the key, matched in any case: absent gives an empty list, *bad is set when
// the key holds anything but a list (null counts as absent).
toolkit::List PayloadList(const M& body, const std::string& key, bool* present, bool* bad) {
  const std::string want = LowerText(key);
  for (const auto& e : body.Entries()) {
    if (LowerText(e.key) != want) continue;
    if (e.value.IsAbsent() || e.value.IsNil()) return {};
    if (!e.value.IsList()) {
      *bad = true;
      return {};
    }
    if (present) *present = true;
    return e.value.Items();
  }
  return {};
}

}  // namespace

const std::vector<std::string>& RollupRegionCodes() {
  static const std::vector<std::string> codes = {"GLOBAL", "AME", "ASA ex THPH", "EA", "Exits", "GCNA ex CF", "Group"};
  return codes;
}

const std::vector<std::string>& UploadPeriodNames() {
  static const std::vector<std::string> names = {"YTD", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec", "Q1",
                                                 "Q2",  "Q3",  "Q4",  "HY1", "HY2", "FY"};
  return names;
}

int64_t UploadShortPeriodNumber(const std::string& yearText, int64_t period) {
  const std::string num = std::to_string(period);
  const std::string text = yearText.size() + num.size() < 6 ? yearText + "0" + num : yearText + num;
  return toolkit::ToInt(Value(text), toolkit::RoundAuto);
}

std::string UploadKeyId(const std::string& bmId, const std::string& code, const std::string& periodLabel,
                        const std::string& fxWord) {
  return bmId + "|" + code + "|" + periodLabel + "|" + UpperText(fxWord);
}

std::string UploadFxWord(const std::string& fx) {
  const size_t blank = fx.find(' ');
  // In lower case, as the staged and published rows hold it: "Constant" as the template shows it is
  // "constant", and its rows reach the validation page.
  return LowerText(blank == std::string::npos ? fx : fx.substr(0, blank));
}

std::string WithFxPart(const std::string& key, const std::vector<std::string>& from, const std::string& to,
                       bool bareKeyIsPart) {
  const size_t bar = key.rfind('|');
  if (bar == std::string::npos && !bareKeyIsPart) return key;
  const std::string head = bar == std::string::npos ? std::string() : key.substr(0, bar + 1);
  const std::string part = bar == std::string::npos ? key : key.substr(bar + 1);
  return stringInSlice(part, from) ? head + to : key;
}

std::vector<std::string> removeDuplicates(const std::vector<std::string>& list) {
  std::vector<std::string> out;
  for (const auto& s : list)
    if (!stringInSlice(s, out)) out.push_back(s);
  return out;
}

std::map<std::string, RegionModel> StagingCountryMap(std::vector<RegionModel> regions) {
  std::map<std::string, RegionModel> out;
  RegionModel global;
  global.Major_Region = global.Region = global.Country = global.CountryCode = "GLOBAL";
  out["GLOBAL"] = global;
  for (RegionModel& r : regions) out[r.CountryCode] = std::move(r);
  return out;
}

void TakeStagedValues(BusinessMetricsDataModel& row, const BusinessMetricsDataModel& from) {
  row.Actual = from.Actual;
  row.Budget = from.Budget;
  row.Forecast = from.Forecast;
  row.Scenarios = from.Scenarios;
  row.LatestYearMonth = from.LatestYearMonth;
  row.CreatedBy = from.CreatedBy;
  row.UpdatedBy = from.UpdatedBy;
  row.CreatedDate = from.CreatedDate;
  row.UpdatedDate = from.UpdatedDate;
}

void ProcessingSaveUpload(MetricUploadController& c, const UploadJob& upload, StagedRecordMap& existing) {
  const M& job = upload.Job;
  // The job is counted off, and its key's next job let through, however this ends.
  bool saved = false;
  std::string failure;
  BusinessMetricsDataModel record;
  struct CountOff {
    StagedRecordMap& map;
    const std::string& key;
    bool& saved;
    std::string& failure;
    BusinessMetricsDataModel& record;
    ~CountOff() {
      std::lock_guard<std::mutex> lock(map.Lock);
      if (saved) {
        map.Records[key] = record;
        map.Written.insert(key);
      } else {
        ++map.Failed;
        if (map.FirstError.empty()) map.FirstError = failure.empty() ? std::string("the value was not saved") : failure;
      }
      ++map.Done[key];
      map.Turn[key].notify_all();
    }
  };
  {
    std::unique_lock<std::mutex> lock(existing.Lock);
    existing.Turn[upload.KeyId].wait(lock, [&] { return existing.Done[upload.KeyId] == upload.Turn; });
  }
  CountOff countOff{existing, upload.KeyId, saved, failure, record};

  const std::string monthString = job.GetString("monthString");
  const std::string year = job.GetString("year");
  const std::string code = job.GetString("countryCode");
  const std::string fx = job.GetString("fx");
  const std::string user = job.GetString("SessionUsername");
  const std::string scenario = job.GetString("scenario");
  const int64_t period = ShortPeriodNumber(LowerText(monthString));
  const int64_t reportingMonth = ShortPeriodNumber(LowerText(job.GetString("reportingMonth")));
  const std::string label = monthString + "-" + year;
  const int64_t shortPeriod = UploadShortPeriodNumber(year, period);
  const int64_t latest = toolkit::ToInt(Value(year + std::to_string(reportingMonth)), toolkit::RoundAuto);
  const toolkit::Time now = toolkit::Time::Now();

  bool found = false;
  {
    std::lock_guard<std::mutex> lock(existing.Lock);
    auto it = existing.Records.find(upload.KeyId);
    if (it != existing.Records.end()) {
      record = it->second;
      found = true;
    }
  }
  if (!found) {
    record = NewBusinessMetricsDataModel();
    record.KeyId = upload.KeyId;
    record.BMId = job.GetString("bmId");
    record.CreatedDate = now;
    record.CreatedBy = user;
  }
  record.TableNameTemp();
  record.CountryCode = code;
  std::string major = code, region = code, country = code;
  if (!stringInSlice(code, RollupRegionCodes()) && upload.RegionDataMap) {
    auto r = upload.RegionDataMap->find(code);
    if (r != upload.RegionDataMap->end() && !r->second.Region.empty()) {
      major = r->second.Major_Region;
      region = r->second.Region;
      country = r->second.Country;
    }
  }
  record.MajorRegion = major;
  record.Region = region;
  record.Country = country;
  record.Year = toolkit::ToInt(Value(year), toolkit::RoundAuto);
  record.Month = period;
  record.ShortPeriodString = label;
  record.ShortPeriodNumber = shortPeriod;
  record.FX = fx;
  record.LatestYearMonth = latest;
  record.UpdatedDate = now;
  record.UpdatedBy = user;

  double* field = scenario == "actuals" ? &record.Actual
                  : scenario == "budget" ? &record.Budget
                  : scenario == "forecast" ? &record.Forecast
                                           : nullptr;
  const std::string kind = LowerText(job.GetString("uploadType"));
  const double value = toolkit::ToFloat64(Value(job.GetString("value")), 5, toolkit::RoundAuto);
  if (field && kind == "replace") *field = value;
  if (field && kind == "append") *field += value;
  if (field && (kind == "replace" || kind == "append"))
    // A new row holds the scenarios its cells give, so a blank cell of another scenario stays blank.
    GiveScenario(record, field == &record.Actual ? kScenarioActual : field == &record.Budget ? kScenarioBudget : kScenarioForecast,
                 !found);

  // The record is kept in the map (the next job of its key applies onto it); the route stores every
  // changed record in one unit once the jobs are done.
  saved = true;
}

toolkit::Error MapNANumericData(MetricUploadController& c, const std::vector<std::string>& metrics,
                                const toolkit::List& years) {
  auto [conn, cerr] = c.Base->PrepareConnection();
  if (cerr || !conn) return cerr ? cerr : toolkit::Error("No connection");
  appshared::ConnectionCloser closer(conn);
  for (const Value& entry : years) {
    // The page sends each year as the decimal text of the upload's rows; anything else ends the mapping.
    int64_t year = 0;
    if (!entry.IsString() || !toolkit::ParseInt64(entry.Str(), &year))
      return toolkit::Error("The year " + toolkit::Jsonify(entry) + " is not a text holding a whole number");
    for (const std::string& bmId : metrics) {
      std::vector<BusinessMetricsDataModel> na, cr;
      if (auto err = appshared::ReadAll(conn->NewQuery()->From(kStagedTable)->Where(
                                            {dalven::Eq("year", year), dalven::Eq("bmid", bmId), dalven::Eq("fx", "na")}),
                                        &na))
        return err;
      if (auto err = appshared::ReadAll(conn->NewQuery()->From(kStagedTable)->Where(
                                            {dalven::Eq("year", year), dalven::Eq("bmid", bmId), dalven::Ne("fx", "na")}),
                                        &cr))
        return err;
      std::map<std::string, const BusinessMetricsDataModel*> byKey;
      for (const auto& r : na) byKey[r.KeyId] = &r;
      // The mirror of a metric and year is stored as one unit: a mirror cut short leaves none of its
      // twins, so that the next run (the owed roll-ups at the next start) finds no constant or
      // respective record and makes every twin, not only those a part-written run missed.
      std::vector<dalven::UnitWrite> unit;
      for (auto& r : cr) {
        auto it = byKey.find(WithFxPart(r.KeyId, {"CONSTANT", "RESPECTIVE"}, "NA", true));
        const BusinessMetricsDataModel empty;
        TakeStagedValues(r, it == byKey.end() ? empty : *it->second);
        r.TableNameTemp();
        unit.push_back({dalven::PartSave, kStagedTable, Value(&r), {}});
      }
      std::vector<BusinessMetricsDataModel> twins;
      if (cr.empty()) {
        twins.reserve(na.size() * 2);
        for (const auto& r : na) {
          for (const char* fx : {"constant", "respective"}) {
            BusinessMetricsDataModel twin = NewBusinessMetricsDataModel();
            twin.TableNameTemp();
            twin.KeyId = WithFxPart(r.KeyId, {"NA"}, UpperText(fx), true);
            twin.FX = fx;
            twin.BMId = r.BMId;
            twin.CountryCode = r.CountryCode;
            twin.Year = r.Year;
            twin.Month = r.Month;
            twin.ShortPeriodString = r.ShortPeriodString;
            twin.ShortPeriodNumber = r.ShortPeriodNumber;
            twin.Actual = r.Actual;
            twin.Budget = r.Budget;
            twin.Forecast = r.Forecast;
            twin.Scenarios = r.Scenarios;
            twin.LatestYearMonth = r.LatestYearMonth;
            twin.MajorRegion = r.MajorRegion;
            twin.Region = r.Region;
            twin.Country = r.Country;
            twin.CreatedBy = r.CreatedBy;
            twin.UpdatedBy = r.UpdatedBy;
            twin.CreatedDate = r.CreatedDate;
            twin.UpdatedDate = r.UpdatedDate;
            twins.push_back(std::move(twin));
          }
        }
        for (const BusinessMetricsDataModel& twin : twins) unit.push_back({dalven::PartSave, kStagedTable, Value(&twin), {}});
      }
      if (unit.empty()) continue;
      auto q = conn->NewQuery();
      toolkit::Error err = q->ExecUnit(unit);
      q->Close();
      if (err) return err;
    }
  }
  return {};
}

M OwedRollupRecord(const toolkit::ObjectId& id, const toolkit::List& metrics, const toolkit::List& countries,
                   const toolkit::List& years, const toolkit::List& fxs, const toolkit::List& region,
                   const std::vector<std::string>& naMetrics, const std::string& user) {
  toolkit::List na;
  for (const std::string& m : naMetrics) na.push_back(Value(m));
  M doc{{"_id", Value(id)},           {"metrics", Value(metrics)}, {"countries", Value(countries)},
        {"years", Value(years)},      {"fxs", Value(fxs)},         {"region", Value(region)},
        {"na", Value(na)},            {"user", Value(user)}};
  const M writer = appshared::WriterKeys();
  for (const auto& e : writer.Entries()) doc.Set(e.key, e.value);
  return doc;
}

toolkit::Error RunOwedRollups(MetricUploadController& c, const M& owed) {
  auto list = [&](const char* key) {
    const Value v = owed.Get(key);
    return v.IsList() ? v.Items() : toolkit::List();
  };
  const toolkit::List metrics = list("metrics"), countries = list("countries"), years = list("years"),
                      fxs = list("fxs"), region = list("region");
  std::vector<std::string> naMetrics;
  for (const Value& v : list("na"))
    if (v.IsString()) naMetrics.push_back(v.Str());
  const std::string user = owed.GetString("user");
  {
    // The roll-ups of two uploads run one after the other, so that the totals of one never mix with
    // the half-written total rows of the other.
    std::shared_ptr<std::mutex> rollupLock = appshared::NamedMutex("rud-ev.metricupload", "rollup");
    std::lock_guard<std::mutex> rolling(*rollupLock);
    toolkit::Println(">>> Start Calculating - ", toolkit::Time::Now());
    auto [result, rerr] = c.CalculateAfterUpload(metrics, countries, years, fxs, user);
    if (rerr) return toolkit::Error("The region totals could not be calculated: " + rerr.Text());
    toolkit::Println(">>> End Calculating - ", toolkit::Time::Now());
    toolkit::Println(">>> Start Global Calculating - ", toolkit::Time::Now());
    if (auto gerr = ProcessingCalculateTotalandGlobal(c, metrics, countries, years, fxs, region, user))
      return toolkit::Error("The region totals could not be calculated: " + gerr.Text());
    toolkit::Println(">>> End Global Calculating - ", toolkit::Time::Now());
  }
  if (!naMetrics.empty())
    if (auto err = MapNANumericData(c, naMetrics, years))
      return toolkit::Error("The na values could not be mirrored: " + err.Text());
  auto [conn, cerr] = c.Base->PrepareConnection();
  if (cerr || !conn) return toolkit::Error("The region totals are made, but their record could not be removed");
  appshared::ConnectionCloser closer(conn);
  auto q = conn->NewQuery()->From(kOwedRollupTable)->Where(dalven::Eq("_id", owed.Get("_id")))->Delete();
  toolkit::Error err = q->Exec();
  q->Close();
  if (err) c.Base->WriteLog(Value("Metric processing, the owed roll-ups' record: " + err.Text()));
  return {};
}

std::pair<int, toolkit::Error> FinishOwedRollups(MetricUploadController& c) {
  auto [conn, cerr] = c.Base->PrepareConnection();
  if (cerr || !conn) return {0, cerr ? cerr : toolkit::Error("No connection")};
  appshared::ConnectionCloser closer(conn);
  std::vector<M> owed;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From(kOwedRollupTable), &owed)) return {0, err};
  // A writer of another host may still be at its roll-ups for an hour; after that it is taken as gone.
  constexpr int64_t kForeignWriterSeconds = 3600;
  int finished = 0;
  for (const M& record : owed) {
    if (!appshared::WriterAbandoned(record, kForeignWriterSeconds)) continue;
    if (auto err = RunOwedRollups(c, record)) return {finished, err};
    ++finished;
  }
  return {finished, {}};
}

toolkit::Value MetricUploadController::ProcessUploadedMetricData(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "RBMETRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;

    // The payload, refused whole before anything is read or written when "Data" is no list of rows or
    // another list is of the wrong type.
    M body;
    if (auto err = k.GetPayload(&body); err || body.IsNil())
      return Value(Base->ErrorResultInfo("The upload could not be read: the body is no JSON object"));
    bool bad = false, hasData = false;
    const toolkit::List data = PayloadList(body, "Data", &hasData, &bad);
    const toolkit::List metrics = PayloadList(body, "Metrics", nullptr, &bad);
    const toolkit::List countries = PayloadList(body, "Countries", nullptr, &bad);
    const toolkit::List years = PayloadList(body, "Years", nullptr, &bad);
    toolkit::List fxs = PayloadList(body, "FXs", nullptr, &bad);
    const toolkit::List region = PayloadList(body, "Region", nullptr, &bad);
    if (!hasData && !bad) {
      bool nullData = false;
      for (const auto& e : body.Entries()) nullData |= LowerText(e.key) == "data";
      if (!nullData) return Value(Base->ErrorResultInfo("The upload holds no \"Data\" list of rows"));
    }
    if (bad) return Value(Base->ErrorResultInfo("Data, Metrics, Countries, Years, FXs and Region must be lists"));
    // The reviewed rows are a workbook's: no more than the upload's row cap.
    if (data.size() > static_cast<size_t>(rudev::helper::UploadMaxRows()))
      return Value(Base->ErrorResultInfo(appshared::TooManyRowsText(rudev::helper::UploadMaxRows())));
    // The currency bases of the roll-up as the rows are staged: the first word in lower case, each once.
    {
      toolkit::List words;
      std::vector<std::string> seen;
      for (const Value& f : fxs) {
        if (!f.IsString()) {
          words.push_back(f);
          continue;
        }
        const std::string word = UploadFxWord(f.Str());
        if (stringInSlice(word, seen)) continue;
        seen.push_back(word);
        words.push_back(Value(word));
      }
      fxs = std::move(words);
    }
    std::vector<M> rows;
    rows.reserve(data.size());
    for (const Value& r : data) {
      if (!r.IsMap()) return Value(Base->ErrorResultInfo("Every row of \"Data\" must be an object"));
      rows.push_back(r.AsM());
    }

    toolkit::Println(">>> Start - ", toolkit::Time::Now());
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : std::string("No connection")));
    appshared::ConnectionCloser closer(conn);

    std::vector<RegionModel> regions;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("Region"), &regions)) {
      Base->WriteLog(Value("Metric processing, the region master: " + err.Text()));
      return Value(Base->ErrorResultInfo("The region master could not be read; nothing was staged"));
    }
    const std::map<std::string, RegionModel> regionMap = StagingCountryMap(std::move(regions));
    const std::string user = Base->GetCurrentUsername(k);

    // One upload stages at a time in the process: the staged records each one reads first are then
    // the ones the other saved, so that two uploads of one key never make two records of it.
    std::shared_ptr<std::mutex> stagingLock = appshared::NamedMutex("rud-ev.metricupload", "staging");
    std::unique_lock<std::mutex> staging(*stagingLock);

    toolkit::Println(">>> Start Looping - ", toolkit::Time::Now());
    StagedRecordMap existing;
    std::vector<std::string> naMetrics;
    struct RowJobs {
      const M* row;
      std::vector<std::pair<std::string, std::string>> cells;  // period name, trimmed text
    };
    std::vector<RowJobs> planned;
    planned.reserve(rows.size());
    for (const M& row : rows) {
      const std::string country = row.GetString("Country");
      const std::string fxWord = UploadFxWord(row.GetString("Fx"));
      const std::string metric = row.GetString("Metric");
      const std::string year = row.GetString("Year");
      if (row.GetString("MetricType") == "NUMERIC" && !stringInSlice(metric, naMetrics)) naMetrics.push_back(metric);
      RowJobs jobs{&row, {}};
      toolkit::List keys;
      for (const std::string& name : UploadPeriodNames()) {
        std::string text = TrimBlanks(row.GetString(name));
        if (text.empty()) continue;
        keys.push_back(Value(UploadKeyId(metric, country, name + "-" + year, fxWord)));
        jobs.cells.emplace_back(name, std::move(text));
      }
      if (!keys.empty()) {
        std::vector<BusinessMetricsDataModel> found;
        if (auto err = appshared::ReadAll(
                conn->NewQuery()->From(kStagedTable)->Where({dalven::InList("keyid", std::move(keys))}), &found))
        {
          Base->WriteLog(Value("Metric processing, the staged values: " + err.Text()));
          return Value(Base->ErrorResultInfo("The staged values could not be read; nothing was staged"));
        }
        for (auto& f : found) existing.Records[f.KeyId] = std::move(f);
      }
      planned.push_back(std::move(jobs));
    }

    JobHandOff queue;
    std::atomic<int64_t> pending{0};
    std::vector<std::thread> workers;
    workers.reserve(kUploadWorkers);
    for (int w = 0; w < kUploadWorkers; ++w)
      workers.emplace_back([&] {
        for (;;) {
          std::optional<UploadJob> job = queue.Take();
          if (!job) return;
          // A failure of one job is reported and counted off; the worker goes on with the next.
          appshared::AvoidPanic([&] { ProcessingSaveUpload(*this, *job, existing); });
          --pending;
        }
      });
    std::map<std::string, int64_t> turns;
    int64_t handed = 0;
    for (const RowJobs& jobs : planned) {
      const M& row = *jobs.row;
      for (const auto& [name, text] : jobs.cells) {
        UploadJob job;
        job.Job = M{{"value", Value(text)},
                    {"SessionUsername", Value(user)},
                    {"monthString", Value(name)},
                    {"countryCode", Value(row.GetString("Country"))},
                    {"fx", Value(UploadFxWord(row.GetString("Fx")))},
                    {"bmId", Value(row.GetString("Metric"))},
                    {"year", Value(row.GetString("Year"))},
                    {"scenario", Value(row.GetString("Scenario"))},
                    {"uploadType", Value(row.GetString("UploadType"))},
                    {"reportingMonth", Value(row.GetString("ReportingMonth"))}};
        job.RegionDataMap = &regionMap;
        job.KeyId = UploadKeyId(row.GetString("Metric"), row.GetString("Country"), name + "-" + row.GetString("Year"),
                                job.Job.GetString("fx"));
        job.Turn = turns[job.KeyId]++;
        ++pending;
        ++handed;
        queue.Hand(std::move(job));
      }
    }
    queue.Close();
    for (auto& w : workers) w.join();
    int64_t failed = 0;
    std::string firstError;
    std::vector<BusinessMetricsDataModel> changed;
    {
      std::lock_guard<std::mutex> lock(existing.Lock);
      failed = existing.Failed;
      firstError = existing.FirstError;
      changed.reserve(existing.Written.size());
      for (const std::string& key : existing.Written) changed.push_back(existing.Records[key]);
    }
    // The changed records go to the store as one unit (one transaction on the embedded store, a session
    // transaction on a MongoDB replica set): a processing cut short stages none of its values, never a part.
    // The unit also records the roll-ups it owes, so that a processing cut short after it has its totals
    // made at the next start.
    const M owed = OwedRollupRecord(toolkit::ObjectId::New(), metrics, countries, years, fxs, region, naMetrics, user);
    {
      std::vector<dalven::UnitWrite> unit;
      unit.reserve(changed.size() + 1);
      for (const BusinessMetricsDataModel& r : changed) unit.push_back({dalven::PartSave, kStagedTable, Value(&r), {}});
      unit.push_back({dalven::PartSave, kOwedRollupTable, Value(owed), {}});
      auto q = conn->NewQuery();
      toolkit::Error err = q->ExecUnit(unit);
      q->Close();
      if (err) {
        Base->WriteLog(Value("Metric processing, the staged values: " + err.Text()));
        return Value(Base->ErrorResultInfo("The values could not be staged; nothing was staged",
                                           Value(M{{"Staged", Value(int64_t{0})},
                                                   {"NotStaged", Value(static_cast<int64_t>(handed))},
                                                   {"NotSummed", Value(toolkit::List())}})));
      }
    }
    staging.unlock();
    toolkit::Println(">>> End Looping - ", toolkit::Time::Now());

    if (auto err = RunOwedRollups(*this, owed)) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::List notSummed;
    for (const std::string& name : MetricsWithoutRollup(*this, metrics)) notSummed.push_back(Value(name));
    const M counts{{"Staged", Value(handed - failed)}, {"NotStaged", Value(failed)}, {"NotSummed", Value(notSummed)}};
    if (failed > 0)
      return Value(Base->ErrorResultInfo(std::to_string(failed) + (failed == 1 ? " value was" : " values were") +
                                             " not staged; the first error: " + firstError,
                                         Value(counts)));
    return Value(Base->SetResultInfo(false, "", Value(counts)));
  });
}

}  // namespace rudev::controllers
