// The start-up rebuilds of every hosted application's initiatives (impact code, search index, key-metric
// names, comments in date order) and saved filters (the project-status selection as a list). Each write
// is an update of the named fields on "_id"; every other stored field stays. The initiative updates
// travel to the store in ordered bulks (one update per initiative still), committed together.
#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "apps/duv-ev/controllers/base_controller.h"
#include "apps/duv-ev/models/initiative_values.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/print.h"
#include "toolkit/text_case.h"
#include "toolkit/time.h"

namespace duvev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

const char* const kRebuildInitiativeLabel = "RECONSTRUCTING INITIATIVE DATA";
const char* const kRebuildFiltersLabel = "RECONSTRUCTING FILTERS DATA";
constexpr int kRebuildFirstYear = 2010;

// An application's id as the table names want it: 24 hex digits for an object id, else its text.
std::string RebuildAppKey(const M& app) {
  const Value id = app.Get("_id");
  return id.GetSpecial() == toolkit::Special::ObjectId ? id.AsObjectId().Hex() : app.GetString("_id");
}

// The text of a stored field, read in place when it is one (the common case) and by GetString otherwise.
std::string RebuildText(const M& m, const char* key) {
  const Value* v = m.Find(key);
  if (v && v->IsString()) return v->Str();
  return m.GetString(key);
}

// The text of a stored field as a view when it is one, else its GetString text kept in *spare.
std::string_view RebuildTextView(const M& m, const char* key, std::string* spare) {
  const Value* v = m.Find(key);
  if (v && v->IsString()) return v->Str();
  *spare = m.GetString(key);
  return *spare;
}

std::string RebuildSearchIndex(const M& initiative) {
  static const char* const fields[] = {"InitiativeID", "ProjectManager", "AccountableExecutive", "ProjectName",
                                       "TechnologyLead", "Sponsor", "ProblemStatement", "ProjectDescription"};
  std::string out, spare;
  for (size_t i = 0; i < std::size(fields); ++i) {
    if (i) out += ' ';
    out += toolkit::LowerText(RebuildTextView(initiative, fields[i], &spare));
  }
  return out;
}

int RebuildInt(const Value& v) { return v.IsAbsent() ? 0 : static_cast<int>(v.Int()); }

// The comments of the stored list as the six-key comment documents, in ascending byte order of their
// input date (stable). Built straight as documents, in the comment record's key order and kinds.
List RebuildComments(const Value& stored) {
  struct Dated {
    std::string date;
    M doc;
  };
  std::vector<Dated> dated;
  dated.reserve(stored.Items().size());
  for (const Value& item : stored.Items()) {
    if (!item.IsMap()) continue;
    const M c = item.AsM();
    std::string date = RebuildText(c, "DateInput");
    const Value updated = c.Get("updated_date");
    M doc{{"id", Value(RebuildText(c, "id"))},
          {"Username", Value(RebuildText(c, "Username"))},
          {"DateInput", Value(date)},
          {"Comment", Value(RebuildText(c, "Comment"))},
          {"updated_date", Value(updated.IsAbsent() ? toolkit::Time() : updated.AsTime())},
          {"updated_by", Value(RebuildText(c, "updated_by"))}};
    dated.push_back({std::move(date), std::move(doc)});
  }
  std::stable_sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) { return a.date < b.date; });
  List out;
  out.reserve(dated.size());
  for (Dated& d : dated) out.push_back(Value(std::move(d.doc)));
  return out;
}

using RebuildNameTable = std::unordered_map<std::string, std::string>;

// The table's key of a metric: application id ":" year ":" metric id, built in *key (reused).
const std::string& RebuildNameKey(const std::string& app, int64_t year, const std::string& metric, std::string* key) {
  key->assign(app);
  *key += ':';
  *key += std::to_string(year);
  *key += ':';
  *key += metric;
  return *key;
}

// The initiative updates go to the store in ordered bulks of this many, each still its own update.
constexpr size_t kRebuildBulk = 500;

// Sends the bulk of updates (and empties it), in order up to the first failure.
toolkit::Error RebuildSendBulk(const dalven::ConnectionPtr& conn, const std::string& table,
                               std::vector<dalven::KeysById>* bulk) {
  if (bulk->empty()) return {};
  auto q = conn->NewQuery()->SetConfig("pooling", true)->From(table)->Update();
  size_t done = 0;
  toolkit::Error err = q->SetEach(*bulk, &done);
  q->Close();
  bulk->clear();
  return err;
}

toolkit::Error RebuildUpdate(const dalven::ConnectionPtr& conn, const std::string& table, const Value& id, M keys) {
  // Pooled: the updates run one after the other on the job's own connection, so none needs a session
  // of its own.
  auto q = conn->NewQuery()->SetConfig("pooling", true)->From(table)->Where(dalven::Eq("_id", id))->Update();
  q->SetConfig(dalven::SettingUpsert, Value(false));
  toolkit::Error err = q->Exec(M{{"data", Value(std::move(keys))}});
  q->Close();
  return err;
}

void RebuildFinishLines(const char* job, const toolkit::Time& start) {
  const toolkit::Time end = toolkit::Time::Now();
  toolkit::Println(std::string("## [FINISH] ") + job + " : ", end.String());
  toolkit::Println(std::string("## [ELAPSED TIME] ") + job + " : ", toolkit::DurationText(end.Sub(start)));
}

}  // namespace

toolkit::Error BaseController::Reconstructing_Initiative() const {
  const toolkit::Time start = toolkit::Time::Now();
  toolkit::Println("## [START] RECONSTRUCTING_INITIATIVE : ", start.String());
  auto [conn, cerr] = PrepareConnection();
  if (cerr) {
    log_scheduler(kRebuildInitiativeLabel, cerr);
    return cerr;
  }
  appshared::ConnectionCloser closer(conn);
  toolkit::Println("## [GETTING] APPLICATION TO RECON");
  std::vector<M> apps;
  if (toolkit::Error err = appshared::ReadAll(conn->NewQuery()->From("ss_application")->Select({"_id", "name"}), &apps)) {
    log_scheduler(kRebuildInitiativeLabel, err);
    return err;
  }
  toolkit::Println("## [FOUND] ", apps.size(), " APPLICATION TO RECON");

  RebuildNameTable names;
  std::string nameKey;
  for (const M& app : apps) {
    const std::string key = RebuildAppKey(app);
    const int64_t current = toolkit::Time::Now().Local().Year();
    for (int64_t year = kRebuildFirstYear; year <= current; ++year) {
      std::vector<M> drivers;
      bool started = false;
      auto q = conn->NewQuery()->From(SCTableNameNoKey(year, key, "BusinessDriverL1"))->Select({"_id", "businessmetric"});
      if (toolkit::Error err = appshared::ReadAll(q, &drivers, &started)) {
        if (started) log_scheduler(kRebuildInitiativeLabel, err);
        return err;
      }
      for (const M& driver : drivers) {
        const Value metrics = driver.Get("businessmetric");
        for (const Value& metric : metrics.Items()) {
          if (!metric.IsMap()) continue;
          const M m = metric.AsM();
          names[RebuildNameKey(key, year, RebuildText(m, "id"), &nameKey)] = RebuildText(m, "DataPoint");
        }
      }
    }
  }

  for (const M& app : apps) {
    const std::string key = RebuildAppKey(app);
    const std::string name = app.GetString("name");
    toolkit::Println("## [RECON][STARTING] APP ", name);
    toolkit::Println("## [RECON][PROCESSING] APP ", name);
    const std::string table = AppTableNameNoKey(key, "Initiative");
    std::vector<M> initiatives;
    bool started = false;
    auto q = conn->NewQuery()->From(table)->Select(
        {"_id", "InitiativeID", "BusinessImpact", "ProjectManager", "AccountableExecutive", "ProjectName",
         "TechnologyLead", "Sponsor", "ProblemStatement", "ProjectDescription", "KeyMetrics", "CommentList"});
    if (toolkit::Error err = appshared::ReadAll(q, &initiatives, &started)) {
      if (started) log_scheduler(kRebuildInitiativeLabel, err);
      return err;
    }
    std::vector<dalven::KeysById> bulk;
    bulk.reserve(std::min(initiatives.size(), kRebuildBulk));
    for (M& initiative : initiatives) {
      M keys{{"BusinessImpactCode", Value(BusinessImpactCodeOf(RebuildText(initiative, "BusinessImpact")))},
             {"SearchIndex", Value(RebuildSearchIndex(initiative))}};
      const Value stored = initiative.Get("KeyMetrics");
      const bool hasMetrics = stored.IsList() && !stored.Items().empty();
      if (hasMetrics) {
        // The key-metric documents in the key-metric record's key order and kinds.
        List metrics;
        metrics.reserve(stored.Items().size());
        for (const Value& item : stored.Items()) {
          const M k = item.IsMap() ? item.AsM() : M();
          std::string bmid = RebuildText(k, "BMId");
          const int scYear = RebuildInt(k.Get("SCYear"));
          auto it = names.find(RebuildNameKey(key, scYear, bmid, &nameKey));
          metrics.push_back(Value(M{{"BMId", Value(std::move(bmid))},
                                    {"Name", Value(it != names.end() ? it->second : std::string())},
                                    {"DirectIndirect", Value(RebuildInt(k.Get("DirectIndirect")))},
                                    {"SCYear", Value(scYear)}}));
        }
        keys.Set("KeyMetrics", Value(std::move(metrics)));
      }
      keys.Set("CommentList", Value(RebuildComments(initiative.Get("CommentList"))));
      Value id = initiative.Get("_id");
      // The line Println("##  ", id) prints, made without its value formatting.
      if (hasMetrics) toolkit::PrintText("##   " + toolkit::ToString(id) + "\n");
      initiative = M();  // read once; not needed any more
      bulk.push_back({std::move(id), std::move(keys)});
      if (bulk.size() < kRebuildBulk) continue;
      if (toolkit::Error err = RebuildSendBulk(conn, table, &bulk)) {
        log_scheduler(kRebuildInitiativeLabel, err);
        return err;
      }
    }
    if (toolkit::Error err = RebuildSendBulk(conn, table, &bulk)) {
      log_scheduler(kRebuildInitiativeLabel, err);
      return err;
    }
    toolkit::Println("## [RECON][FINISH] APP ", name);
    toolkit::Println("## ----------------------------------------------");
  }
  closer.conn.reset();
  conn->Close();
  RebuildFinishLines("RECONSTRUCTING_INITIATIVE", start);
  return {};
}

toolkit::Error BaseController::Reconstructing_Filters() const {
  const toolkit::Time start = toolkit::Time::Now();
  toolkit::Println("## [START] RECONSTRUCTING_FILTERS : ", start.String());
  auto [conn, cerr] = PrepareConnection();
  if (cerr) {
    log_scheduler(kRebuildFiltersLabel, cerr);
    return cerr;
  }
  appshared::ConnectionCloser closer(conn);
  toolkit::Println("## [GETTING] APPLICATION TO RECON");
  std::vector<M> apps;
  if (toolkit::Error err = appshared::ReadAll(conn->NewQuery()->From("ss_application")->Select({"_id", "name"}), &apps)) {
    log_scheduler(kRebuildFiltersLabel, err);
    return err;
  }
  for (const M& app : apps) {
    const std::string table = AppTableNameNoKey(RebuildAppKey(app), "Filters");
    std::vector<M> filters;
    if (toolkit::Error err = appshared::ReadAll(conn->NewQuery()->From(table)->Select({"_id", "ProjectStatus"}), &filters)) {
      log_scheduler(kRebuildFiltersLabel, err);
      return err;
    }
    for (const M& filter : filters) {
      const Value status = filter.Get("ProjectStatus");
      if (status.IsNil() || status.IsList()) continue;
      std::string text = filter.GetString("ProjectStatus");
      if (!status.IsString() && text.empty()) continue;
      (void)RebuildUpdate(conn, table, filter.Get("_id"), M{{"ProjectStatus", Value(List{Value(std::move(text))})}});
    }
  }
  closer.conn.reset();
  conn->Close();
  RebuildFinishLines("RECONSTRUCTING_FILTERS", start);
  return {};
}

}  // namespace duvev::controllers
