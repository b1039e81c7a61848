// The start-up rebuilds of every hosted application's initiatives (impact code, search index, key-metric
// names, comments in date order) and saved filters (the project-status selection as a list). Each write
// is an update of the named fields on "_id"; every other stored field stays. The initiative updates
// travel to the store in ordered bulks (one update per initiative still), committed together.
#include <algorithm>
#include <array>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/initiative_values.h"
#include "apps/shared/store_reads.h"
#include "dalven/dbc/mongo/codec.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "mongo/document_writer.h"
#include "mongo/element_reader.h"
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

int RebuildInt(const Value& v) { return v.IsAbsent() ? 0 : static_cast<int>(v.Int()); }

// A comment's input time as stored: its milliseconds, the zero time's when it has none.
int64_t RebuildMillis(const Value* v) { return (v && !v->IsAbsent() ? v->AsTime() : toolkit::Time()).UnixMilliSec(); }

// What the rebuild reads of one initiative, its texts as views into the stored document (or its M form)
// or into `spare`.
struct RebuildFields {
  struct Metric {
    std::string_view bmid;
    int year = 0;
    int direct = 0;
  };
  struct Comment {
    std::string_view id, user, date, text, by;
    int64_t updated = 0;
  };
  Value id;
  std::string_view impact;
  std::array<std::string_view, 8> search;  // in the order the search index joins them
  std::vector<Metric> metrics;             // one per stored key metric
  std::vector<Comment> comments;           // the stored comments that are documents, in stored order
  std::deque<std::string> spare;

  void Clear() {
    id = Value();
    impact = {};
    search.fill({});
    metrics.clear();
    comments.clear();
    spare.clear();
  }
  std::string_view Keep(std::string text) { return spare.emplace_back(std::move(text)); }
};

const char* const kRebuildSearchFields[] = {"InitiativeID", "ProjectManager", "AccountableExecutive", "ProjectName",
                                            "TechnologyLead", "Sponsor", "ProblemStatement", "ProjectDescription"};
// A comment's keys: its five texts, then its input time.
const char* const kRebuildCommentFields[] = {"id", "Username", "DateInput", "Comment", "updated_by", "updated_date"};

// The fields of an initiative read as an M: texts by RebuildText, numbers by RebuildInt.
void RebuildRead(const M& initiative, RebuildFields* f) {
  auto text = [f](const M& m, const char* key) -> std::string_view {
    const Value* v = m.Find(key);
    if (!v) return {};
    if (v->IsString()) return v->Str();
    return f->Keep(m.GetString(key));
  };
  f->id = initiative.Get("_id");
  f->impact = text(initiative, "BusinessImpact");
  for (size_t i = 0; i < f->search.size(); ++i) f->search[i] = text(initiative, kRebuildSearchFields[i]);
  if (const Value* metrics = initiative.Find("KeyMetrics"); metrics && metrics->IsList())
    for (const Value& item : metrics->Items()) {
      const M k = item.IsMap() ? item.AsM() : M();
      f->metrics.push_back({text(k, "BMId"), RebuildInt(k.Get("SCYear")), RebuildInt(k.Get("DirectIndirect"))});
    }
  if (const Value* comments = initiative.Find("CommentList"); comments && comments->IsList())
    for (const Value& item : comments->Items()) {
      if (!item.IsMap()) continue;
      const M c = item.AsM();
      RebuildFields::Comment& out = f->comments.emplace_back();
      std::string_view* texts[] = {&out.id, &out.user, &out.date, &out.text, &out.by};
      for (size_t i = 0; i < std::size(texts); ++i) *texts[i] = text(c, kRebuildCommentFields[i]);
      out.updated = RebuildMillis(c.Find(kRebuildCommentFields[5]));
    }
}

// One element alone as the M the data layer reads it into, for values of other kinds than those read in
// place.
M RebuildElementM(const mongo::Element& e) {
  mongo::DocumentWriter w;
  w.Copy(e);
  return dalven::dbc::mongo::DecodeM(w.Finish());
}

// Finds the elements of a stored document (or array) under the n keys, each once at most; false when one
// is repeated or the bytes are no well-formed document (the document is then read as an M, whose rules
// decide).
bool RebuildElements(std::string_view doc, const char* const* keys, size_t n, const mongo::Element** found,
                     mongo::Element* slots) {
  std::fill(found, found + n, nullptr);
  mongo::ElementReader r(doc);
  mongo::Element e;
  while (r.Next(&e))
    for (size_t i = 0; i < n; ++i) {
      if (e.key != keys[i]) continue;
      if (found[i]) return false;
      slots[i] = e;
      found[i] = &slots[i];
      break;
    }
  return !r.Failed();
}

// The fields of an initiative read from its stored BSON, with the results RebuildRead gives for its M
// form: texts and 32-bit numbers in place, values of other kinds through their M form. False (with *f
// to be cleared) when the document has to be read as an M.
bool RebuildRead(const mongo::Document& doc, RebuildFields* f) {
  static const char* const kTop[] = {"_id", "BusinessImpact", "InitiativeID", "ProjectManager", "AccountableExecutive",
                                     "ProjectName", "TechnologyLead", "Sponsor", "ProblemStatement",
                                     "ProjectDescription", "KeyMetrics", "CommentList"};
  static const char* const kMetric[] = {"BMId", "SCYear", "DirectIndirect"};
  auto text = [f](const mongo::Element* e) -> std::string_view {
    if (!e) return {};
    if (e->Is(mongo::Element::kText)) return e->Text();
    const std::string key(e->key);
    return f->Keep(RebuildText(RebuildElementM(*e), key.c_str()));
  };
  auto number = [](const mongo::Element* e) -> int {
    if (!e) return 0;
    if (e->Is(mongo::Element::kInt32)) return e->Int32();
    return RebuildInt(RebuildElementM(*e).Get(std::string(e->key)));
  };
  const mongo::Element* top[std::size(kTop)];
  mongo::Element topSlots[std::size(kTop)];
  if (!RebuildElements(doc.Bytes(), kTop, std::size(kTop), top, topSlots)) return false;
  if (const mongo::Element* id = top[0]) {
    if (id->Is(mongo::Element::kObjectId)) {
      f->id = Value(toolkit::ObjectId::FromBytes(id->ObjectIdBytes()));
    } else if (id->Is(mongo::Element::kText)) {
      f->id = Value(std::string(id->Text()));
    } else {
      f->id = RebuildElementM(*id).Get("_id");
    }
  }
  f->impact = text(top[1]);
  for (size_t i = 0; i < f->search.size(); ++i) f->search[i] = text(top[2 + i]);
  const mongo::Element* part[std::size(kRebuildCommentFields)];
  mongo::Element partSlots[std::size(kRebuildCommentFields)];
  if (const mongo::Element* metrics = top[10]; metrics && metrics->Is(mongo::Element::kArray)) {
    mongo::ElementReader items(metrics->value);
    mongo::Element item;
    while (items.Next(&item)) {
      RebuildFields::Metric& m = f->metrics.emplace_back();
      if (!item.Is(mongo::Element::kDocument)) continue;  // read as an empty M
      if (!RebuildElements(item.value, kMetric, std::size(kMetric), part, partSlots)) return false;
      m = {text(part[0]), number(part[1]), number(part[2])};
    }
    if (items.Failed()) return false;
  }
  if (const mongo::Element* comments = top[11]; comments && comments->Is(mongo::Element::kArray)) {
    mongo::ElementReader items(comments->value);
    mongo::Element item;
    while (items.Next(&item)) {
      if (!item.Is(mongo::Element::kDocument)) continue;
      if (!RebuildElements(item.value, kRebuildCommentFields, std::size(kRebuildCommentFields), part, partSlots))
        return false;
      RebuildFields::Comment& c = f->comments.emplace_back();
      c = {text(part[0]), text(part[1]), text(part[2]), text(part[3]), text(part[4]), 0};
      const mongo::Element* u = part[5];
      if (u && u->Is(mongo::Element::kDateTime)) {
        c.updated = u->DateTime();
      } else {
        c.updated = RebuildMillis(u ? RebuildElementM(*u).Find(kRebuildCommentFields[5]) : nullptr);
      }
    }
    if (items.Failed()) return false;
  }
  return true;
}

using RebuildNameTable = std::unordered_map<std::string, std::string>;

// The table's key of a metric: application id ":" year ":" metric id, built in *key (reused).
const std::string& RebuildNameKey(const std::string& app, int64_t year, std::string_view metric, std::string* key) {
  key->assign(app);
  *key += ':';
  *key += std::to_string(year);
  *key += ':';
  *key += metric;
  return *key;
}

// The keys an initiative's update sets, as the BSON of the data layer's stored form of
// {"BusinessImpactCode": int, "SearchIndex": text, "KeyMetrics": [...] (only with key metrics),
// "CommentList": [...]}, the key metrics and comments in their records' key order and kinds.
mongo::Document RebuildKeys(const RebuildFields& f, const RebuildNameTable& names, const std::string& app,
                            std::string* nameKey, std::vector<size_t>* order, mongo::DocumentWriter* w) {
  w->Int32("BusinessImpactCode", BusinessImpactCodeOf(std::string(f.impact)));
  std::string search;
  for (size_t i = 0; i < f.search.size(); ++i) {
    if (i) search += ' ';
    search += toolkit::LowerText(f.search[i]);
  }
  w->Text("SearchIndex", search);
  if (!f.metrics.empty()) {
    w->BeginArray("KeyMetrics");
    for (const RebuildFields::Metric& m : f.metrics) {
      auto it = names.find(RebuildNameKey(app, m.year, m.bmid, nameKey));
      w->BeginDocument(w->ArrayKey());
      w->Text("BMId", m.bmid);
      w->Text("Name", it != names.end() ? std::string_view(it->second) : std::string_view());
      w->Int32("DirectIndirect", m.direct);
      w->Int32("SCYear", m.year);
      w->End();
    }
    w->End();
  }
  // The comments in ascending byte order of their input date, equal dates in stored order.
  order->resize(f.comments.size());
  for (size_t i = 0; i < order->size(); ++i) (*order)[i] = i;
  std::stable_sort(order->begin(), order->end(),
                   [&](size_t a, size_t b) { return f.comments[a].date < f.comments[b].date; });
  w->BeginArray("CommentList");
  for (size_t i : *order) {
    const RebuildFields::Comment& c = f.comments[i];
    w->BeginDocument(w->ArrayKey());
    w->Text("id", c.id);
    w->Text("Username", c.user);
    w->Text("DateInput", c.date);
    w->Text("Comment", c.text);
    w->DateTime("updated_date", c.updated);
    w->Text("updated_by", c.by);
    w->End();
  }
  w->End();
  return w->Finish();
}

// The initiative updates go to the store in ordered bulks of this many, each still its own update.
constexpr size_t kRebuildBulk = 500;

// Prints the bulk's console lines, then sends its updates (and empties both), in order up to the first
// failure.
toolkit::Error RebuildSendBulk(const dalven::ConnectionPtr& conn, const std::string& table,
                               std::vector<dalven::KeysById>* bulk, std::string* lines) {
  if (!lines->empty()) toolkit::PrintText(*lines);
  lines->clear();
  if (bulk->empty()) return {};
  auto q = conn->NewQuery()->SetConfig("pooling", true)->From(table)->Update();
  size_t done = 0;
  toolkit::Error err = q->SetEach(*bulk, &done);
  q->Close();
  bulk->clear();
  return err;
}

// Every initiative of the table: as the store's documents when the driver hands them over, else as M.
toolkit::Error RebuildReadAll(const dalven::QueryPtr& q, std::vector<mongo::Document>* docs, std::vector<M>* rows,
                              bool* started) {
  return storelink::ReadDocumentsOrRows(q, docs, rows, started);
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
    std::vector<mongo::Document> docs;
    std::vector<M> rows;
    bool started = false;
    auto q = conn->NewQuery()->From(table)->Select(
        {"_id", "InitiativeID", "BusinessImpact", "ProjectManager", "AccountableExecutive", "ProjectName",
         "TechnologyLead", "Sponsor", "ProblemStatement", "ProjectDescription", "KeyMetrics", "CommentList"});
    if (toolkit::Error err = RebuildReadAll(q, &docs, &rows, &started)) {
      if (started) log_scheduler(kRebuildInitiativeLabel, err);
      return err;
    }
    const size_t count = docs.size() + rows.size();
    std::vector<dalven::KeysById> bulk;
    bulk.reserve(std::min(count, kRebuildBulk));
    std::string lines;
    RebuildFields fields;
    mongo::DocumentWriter writer;
    std::vector<size_t> order;
    for (size_t n = 0; n < count; ++n) {
      fields.Clear();
      M whole = M::Nil();  // the document as an M, when it is read as one; the fields' texts point into it
      if (n >= docs.size()) {
        RebuildRead(rows[n - docs.size()], &fields);
      } else if (!RebuildRead(docs[n], &fields)) {
        fields.Clear();
        whole = dalven::dbc::mongo::DecodeM(docs[n]);
        RebuildRead(whole, &fields);
      }
      mongo::Document keys = RebuildKeys(fields, names, key, &nameKey, &order, &writer);
      // The line Println("##  ", id) prints, made without its value formatting.
      if (!fields.metrics.empty()) ((lines += "##   ") += toolkit::ToString(fields.id)) += '\n';
      bulk.push_back({std::move(fields.id), M::Nil(), keys.Shared()});
      if (bulk.size() < kRebuildBulk) continue;
      if (toolkit::Error err = RebuildSendBulk(conn, table, &bulk, &lines)) {
        log_scheduler(kRebuildInitiativeLabel, err);
        return err;
      }
    }
    if (toolkit::Error err = RebuildSendBulk(conn, table, &bulk, &lines)) {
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
