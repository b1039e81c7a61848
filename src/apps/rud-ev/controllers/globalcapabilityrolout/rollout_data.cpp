// The global capability rollout page, its fixed milestone list and its data route.
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/rud-ev/controllers/globalcapabilityrolout/global_capability_rolout_controller.h"
#include "apps/rud-ev/models/access.h"
#include "apps/shared/grid_paging.h"
#include "apps/shared/milestone_status.h"
#include "apps/shared/store_reads.h"
#include "dalven/dbc/mongo/codec.h"
#include "dalven/query.h"
#include "mongo/document.h"
#include "mongo/element_reader.h"
#include "dalven/stamped_answers.h"
#include "toolkit/json.h"
#include "toolkit/map_data.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::List;
using toolkit::M;
using toolkit::Value;

const PageFrame kGlobalRolloutPage{
    .Module = "Global Capability Rollout",
    .Text = "Open Global Capability Rollout Page",
    .Access = {{"RBGLOBALCAPABILITYROLOUT", "RBGLOBALCAPABILITYROLOUT"}},
    .Includes = {"notification.html", "metric-upload.html", "clarity-upload.html", "initiativemaster/staticpage.html"},
};

// The fourteen projected keys of a go-live milestone, each its stored field (Year and Month apart).
const char* const kRolloutProjected[] = {"ProgramId",   "ProgramName",      "ProgramType",          "ProjectId",
                                         "ProjectName", "TaskName",         "Country",              "GoLiveDate",
                                         "LatestGoLiveDate", "LatestTaskBaselineDate", "SlippageStatus", "TaskStatus"};
// The row's keys taken from the projection (the five flags follow them).
constexpr const char* kRolloutRowKeys[] = {"ProgramId",  "ProgramName",      "ProjectId",  "ProjectName", "TaskName",
                                       "GoLiveDate", "LatestGoLiveDate", "TaskStatus", "Country"};

template <class T>
List RolloutList(const std::vector<T>& items) {
  List out;
  out.reserve(items.size());
  for (const auto& t : items) out.emplace_back(t);
  return out;
}

Value In(const List& items) { return Value(M{{"$in", Value(items)}}); }

// The three stages both MasterTask pipelines begin with.
List RolloutStages(const ParameterSearch& p, bool owned, const std::vector<std::string>& clarity) {
  M first{{"MilestoneType", Value(std::string("Go-Live"))}};
  if (!p.ProgramId.empty()) first.Set("ProgramName", In(RolloutList(p.ProgramId)));
  if (!p.ProjectId.empty()) first.Set("ProjectName", In(RolloutList(p.ProjectId)));
  if (!p.Country.empty()) first.Set("Country", In(RolloutList(p.Country)));
  M project;
  for (const char* key : kRolloutProjected) project.Set(key, Value("$" + std::string(key)));
  project.Set("Year", Value(M{{"$year", Value(std::string("$LatestGoLiveDate"))}}));
  project.Set("Month", Value(M{{"$month", Value(std::string("$LatestGoLiveDate"))}}));
  M second;
  if (!p.Year.empty()) second.Set("Year", In(RolloutList(p.Year)));
  // The owned scope keeps only its programmes, none when it has none.
  if (owned) second.Set("ProgramId", In(RolloutList(clarity)));
  return List{Value(M{{"$match", Value(std::move(first))}}), Value(M{{"$project", Value(std::move(project))}}),
              Value(M{{"$match", Value(std::move(second))}})};
}

// RolloutStages for a group that reads only stored fields: without a year the projection selects
// nothing, so the owned scope's programmes join the first match and the group reads the stored fields
// (the store then decodes only those, and copies no document).
List GroupedRolloutStages(const ParameterSearch& p, bool owned, const std::vector<std::string>& clarity) {
  if (!p.Year.empty()) return RolloutStages(p, owned, clarity);
  List stages = RolloutStages(p, false, clarity);
  stages.resize(1);
  if (owned) {
    M first = stages[0].AsM().Get("$match").AsM();
    first.Set("ProgramId", In(RolloutList(clarity)));
    stages[0] = Value(M{{"$match", Value(std::move(first))}});
  }
  return stages;
}

// A row's group key: the nine stored keys and the five class flags.
Value RolloutRowKey() {
  M key;
  for (const char* k : kRolloutRowKeys) key.Set(k, Value("$" + std::string(k)));
  for (auto& [flag, expr] : appshared::MilestoneStatusClass(appshared::kStoredStatusFields)) key.Set(flag, std::move(expr));
  return Value(std::move(key));
}

// The page's sort: the rows' order, then the whole row (as grid_paging's page sorts).
Value RolloutPageSort() {
  M sort;
  for (const std::string& field : globalrollout::RowsOrder()) sort.Set(field, Value(int64_t{1}));
  sort.Set("_id", Value(int64_t{1}));
  return Value(M{{"$sort", Value(std::move(sort))}});
}

// The distinct texts of a pick list, each once, in byte order; empty texts and values that are no text
// are no choice and are left out. Lists are walked into (a project name read through a list of projects).
class RolloutChoices {
 public:
  void Add(const Value& v) {
    if (v.IsList()) {
      for (const Value& item : v.Items()) Add(item);
    } else if (v.IsString() && !v.Str().empty()) {
      texts_.insert(v.Str());
    }
  }
  List Answer() const {
    List out;
    out.reserve(texts_.size());
    for (const std::string& t : texts_) out.emplace_back(t);
    return out;
  }

 private:
  std::set<std::string> texts_;
};

}  // namespace

// The keys of GetData's body that choose the answer's form (the rest is ParameterSearch).
struct RolloutAnswerForm {
  std::string Lists;
  std::string Rows;
};
PXQ_RECORD(controllers, RolloutAnswerForm, (Lists)(Rows))

namespace {

// The form the body asks for; a "Lists" or a "Rows" of another text or of another type is refused.
toolkit::Error ReadRolloutForm(wefta::WebContext& k, globalrollout::RolloutLists* out, bool* kept) {
  *out = globalrollout::RolloutLists::Initiatives;
  *kept = false;
  if (!k.Request || k.Request->Body.find_first_not_of(" \t\r\n") == std::string::npos) return toolkit::Error();
  RolloutAnswerForm form;
  if (auto err = k.GetPayload(&form)) return err;
  if (form.Lists == "names") *out = globalrollout::RolloutLists::Names;
  else if (form.Lists == "none") *out = globalrollout::RolloutLists::None;
  else if (!form.Lists.empty()) return toolkit::Error("Lists must be \"names\" or \"none\"");
  if (form.Rows == "kept") *kept = true;
  else if (!form.Rows.empty()) return toolkit::Error("Rows must be \"kept\"");
  return toolkit::Error();
}

}  // namespace

namespace globalrollout {

const std::vector<std::string>& RowsOrder() {
  static const std::vector<std::string> order = {"_id.ProgramName", "_id.ProjectName", "_id.TaskName"};
  return order;
}

List NamesPipeline() {
  return List{Value(M{{"$group", Value(M{{"_id", Value(std::string("$ProgramName"))},
                                         {"Projects", Value(M{{"$push", Value(std::string("$MilestonesProject.ProjectName"))}})}})}})};
}

List ScopeListsPipeline(bool owned, const std::vector<std::string>& clarity) {
  List stages = RolloutStages(ParameterSearch(), owned, clarity);
  stages.push_back(Value(M{{"$group", Value(M{{"_id", Value(M{{"Country", Value(std::string("$Country"))},
                                                              {"Year", Value(std::string("$Year"))}})}})}}));
  return stages;
}

List ClarityPipeline(bool owned, const std::string& loginID) {
  List stages;
  if (owned) {
    // Both bank-id fields are lists: a record matches when either holds the login id as an element. An
    // empty login id matches nothing (a list may hold an empty entry).
    const Value who = loginID.empty() ? In(List{}) : Value(loginID);
    stages.push_back(Value(M{{"$match", Value(M{{"$or", Value(List{Value(M{{"ProgramManagerBankID", who}}),
                                                                    Value(M{{"AccountableExecutiveBankID", who}})})}})}}));
  }
  stages.push_back(Value(M{{"$project", Value(M{{"CID", Value(std::string("$ClarityId"))}})}}));
  return stages;
}

List TotalsPipeline(const ParameterSearch& p, bool owned, const std::vector<std::string>& clarity) {
  List stages = RolloutStages(p, owned, clarity);
  // "$FalseField" is no record's field: every milestone falls into the one group whose key is null.
  M group{{"_id", Value(std::string("$FalseField"))}, {"total", Value(M{{"$sum", Value(int64_t{1})}})}};
  for (auto& [flag, expr] : appshared::MilestoneStatusClass(appshared::kStoredStatusFields, appshared::StatusForm::Count))
    group.Set("total" + flag.substr(std::string("Status").size()), Value(M{{"$sum", std::move(expr)}}));
  stages.push_back(Value(M{{"$group", Value(std::move(group))}}));
  return stages;
}

List RowsStages(const ParameterSearch& p, bool owned, const std::vector<std::string>& clarity) {
  List stages = RolloutStages(p, owned, clarity);
  stages.push_back(Value(M{{"$group", Value(M{{"_id", RolloutRowKey()}})}}));
  if (!p.Status.empty()) {
    M match;  // any text but the five class names keeps every row
    for (const std::string& name : appshared::MilestoneStatusNames())
      if (p.Status == name) match.Set("_id.Status" + name, Value(name));
    stages.push_back(Value(M{{"$match", Value(std::move(match))}}));
  }
  return stages;
}

namespace {

Value RolloutRowsSort() {
  M sort;
  for (const std::string& field : RowsOrder()) sort.Set(field, Value(int64_t{1}));
  return Value(M{{"$sort", Value(std::move(sort))}});
}

}  // namespace

List RowsPipeline(const ParameterSearch& p, bool owned, const std::vector<std::string>& clarity) {
  List stages = RowsStages(p, owned, clarity);
  stages.push_back(RolloutRowsSort());
  return stages;
}

List CountedRowsPipeline(const ParameterSearch& p, bool owned, const std::vector<std::string>& clarity) {
  List stages = GroupedRolloutStages(p, owned, clarity);
  stages.push_back(Value(M{{"$group", Value(M{{"_id", RolloutRowKey()}, {"n", Value(M{{"$sum", Value(int64_t{1})}})}})}}));
  stages.push_back(RolloutRowsSort());
  return stages;
}

List TotalsOfCountedRows(const ParameterSearch& p, std::vector<M>* rows) {
  const std::vector<std::string>& names = appshared::MilestoneStatusNames();
  std::vector<std::string> flags;
  flags.reserve(names.size());
  for (const std::string& name : names) flags.push_back("Status" + name);
  int status = -1;  // any text but the five class names keeps every row
  for (size_t i = 0; i < names.size(); ++i)
    if (p.Status == names[i]) status = int(i);
  std::vector<int64_t> byClass(names.size(), 0);
  int64_t total = 0;
  size_t kept = 0;
  for (size_t r = 0; r < rows->size(); ++r) {
    M& row = (*rows)[r];
    const int64_t n = row.Get("n").Int();
    row.Unset("n");
    total += n;
    // At most one flag holds its class's name: the row's milestones are all of that class.
    bool keep = status < 0;
    const M key = row.Get("_id").AsM();
    for (size_t i = 0; i < names.size(); ++i) {
      const Value flag = key.Get(flags[i]);
      if (!flag.IsString() || flag.Str() != names[i]) continue;
      byClass[i] += n;
      keep = keep || int(i) == status;
    }
    if (keep) {
      if (kept != r) (*rows)[kept] = std::move(row);
      ++kept;
    }
  }
  const bool any = !rows->empty();
  rows->resize(kept);
  // The totals pipeline's one group, none without a go-live.
  List info;
  if (any) info.emplace_back(appshared::MilestoneTotalsRow(total, byClass));
  return info;
}

namespace {

// A value of a row's key as the store's group and sort see it, for the values a go-live's fields hold:
// a missing field, a text or a date; 0 for any other value (the store's pipeline then reads the rows).
// The rank is the store's order of those kinds: missing first, then texts, then dates.
int KeyRank(const Value& v) {
  if (v.IsAbsent()) return 1;
  if (v.IsString()) return 2;
  if (v.IsTime()) return 3;
  return 0;
}

// The store's order of two such values: by kind, then texts byte by byte and dates by their instant.
int CompareKeyValues(const Value& a, const Value& b) {
  const int ra = KeyRank(a), rb = KeyRank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 2) return a.Str().compare(b.Str());
  if (ra == 3) {
    const int64_t x = a.AsTime().UnixNano(), y = b.AsTime().UnixNano();
    return x < y ? -1 : x > y ? 1 : 0;
  }
  return 0;
}

// The rows' three order keys, as positions in kRolloutRowKeys.
std::array<size_t, 3> RowsOrderKeys() {
  std::array<size_t, 3> order{};
  for (size_t i = 0; i < 3; ++i)
    order[i] = size_t(std::find_if(std::begin(kRolloutRowKeys), std::end(kRolloutRowKeys),
                                   [&](const char* k) { return RowsOrder()[i] == "_id." + std::string(k); }) -
                      std::begin(kRolloutRowKeys));
  return order;
}

// The rows' indices in the answer's order: by the three sort keys, compared by `compare` (<0, 0, >0),
// rows of equal keys in the order they were grouped.
template <class Rows, class Compare>
std::vector<uint32_t> RowsInOrder(const Rows& rows, Compare compare) {
  const std::array<size_t, 3> order = RowsOrderKeys();
  std::vector<uint32_t> sorted(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) sorted[i] = uint32_t(i);
  std::stable_sort(sorted.begin(), sorted.end(), [&](uint32_t a, uint32_t b) {
    for (size_t i : order)
      if (const int c = compare(rows[a].key[i], rows[b].key[i]); c != 0) return c < 0;
    return false;
  });
  return sorted;
}

// The class of a milestone as the flags' conditions give it (-1: none): the task status and the slippage
// status, each equal to a text only when it is that text (null: no text).
int MilestoneClass(const std::string_view* task, const std::string_view* slip) {
  if (!task) return -1;
  if (*task == "C") return 0;
  if (*task == "Not Started") return 1;
  if (*task != "Started") return -1;
  if (slip && *slip == "Delay") return 2;
  if (slip && *slip == "Ahead of Schedule") return 3;
  return 4;
}

// One go-live's key fields seen in its stored document (views into it), its class, and the count of the
// milestones of its row.
struct StoredRow {
  struct Key {
    int rank = 1;  // KeyRank's: 1 missing, 2 a text, 3 a date
    std::string_view text;
    int64_t ms = 0;  // a date's milliseconds since 1970
  };
  Key key[std::size(kRolloutRowKeys)];
  int cls = -1;
  int64_t n = 0;
  size_t hash = 0;

  bool SameRow(const StoredRow& o) const {
    if (cls != o.cls) return false;
    for (size_t i = 0; i < std::size(key); ++i) {
      const Key &a = key[i], &b = o.key[i];
      if (a.rank != b.rank || a.ms != b.ms || a.text != b.text) return false;
    }
    return true;
  }
};

// The store's order of two key values (by kind, then texts byte by byte and dates by their instant).
int CompareStoredKeys(const StoredRow::Key& a, const StoredRow::Key& b) {
  if (a.rank != b.rank) return a.rank < b.rank ? -1 : 1;
  if (a.rank == 2) return a.text.compare(b.text);
  return a.ms < b.ms ? -1 : a.ms > b.ms ? 1 : 0;
}

// Reads the row's fields from a stored document: false when a key field holds anything but a text or a
// date, the slippage status anything but a text, a field is given twice or the bytes are no document.
bool ReadStoredRow(std::string_view bytes, StoredRow* row) {
  static const std::array<std::string_view, std::size(kRolloutRowKeys)> keys = [] {
    std::array<std::string_view, std::size(kRolloutRowKeys)> out;
    for (size_t i = 0; i < out.size(); ++i) out[i] = kRolloutRowKeys[i];
    return out;
  }();
  constexpr size_t kSlip = std::size(kRolloutRowKeys), kTask = 7;
  static_assert(std::string_view(kRolloutRowKeys[kTask]) == "TaskStatus");
  bool seen[kSlip + 1] = {};
  std::string_view slip;
  mongo::ElementReader r(bytes);
  mongo::Element e;
  while (r.Next(&e)) {
    size_t at = 0;
    while (at < kSlip && keys[at] != e.key) ++at;
    if (at == kSlip && e.key != "SlippageStatus") continue;
    if (seen[at]) return false;
    seen[at] = true;
    if (e.Is(mongo::Element::kText)) {
      if (at == kSlip) slip = e.Text();
      else row->key[at] = {2, e.Text(), 0};
    } else if (e.Is(mongo::Element::kDateTime) && at < kSlip) {
      row->key[at] = {3, {}, e.DateTime()};
    } else {
      return false;
    }
  }
  if (r.Failed()) return false;
  const StoredRow::Key& task = row->key[kTask];
  row->cls = MilestoneClass(task.rank == 2 ? &task.text : nullptr, seen[kSlip] ? &slip : nullptr);
  size_t h = size_t(row->cls + 1);
  for (const StoredRow::Key& k : row->key) {
    const size_t part = k.rank == 2 ? std::hash<std::string_view>()(k.text) : std::hash<int64_t>()(k.ms);
    h = (h ^ (part + size_t(k.rank))) * 0x9E3779B97F4A7C15ull;
  }
  row->hash = h ^ (h >> 29);
  return true;
}

// The counted rows of the go-lives' stored documents, grouped, classed and sorted as the store's pipeline
// does (see ReadCountedRows); none when a document is not read in place (ReadStoredRow).
std::optional<std::vector<M>> CountStoredRows(const std::vector<mongo::Document>& docs) {
  // The group: one row per distinct key, in the order its first milestone is read, with its count.
  std::vector<StoredRow> rows;
  rows.reserve(docs.size());
  size_t cap = 16;
  while (cap < docs.size() * 2) cap *= 2;
  std::vector<uint32_t> slots(cap, 0);  // row positions plus one, 0 an empty slot
  for (const mongo::Document& doc : docs) {
    StoredRow row;
    if (!ReadStoredRow(doc.Bytes(), &row)) return std::nullopt;
    size_t i = row.hash & (cap - 1);
    while (slots[i] && !rows[slots[i] - 1].SameRow(row)) i = (i + 1) & (cap - 1);
    if (!slots[i]) {
      rows.push_back(row);
      slots[i] = uint32_t(rows.size());
    }
    ++rows[slots[i] - 1].n;
  }
  // The rows' order, milestones of equal names in the order the group gives them.
  const std::vector<uint32_t> sorted =
      RowsInOrder(rows, [](const auto& a, const auto& b) { return CompareStoredKeys(a, b); });
  // The answer: each key once, appended; the flags' texts are shared by the rows (a text is never
  // changed through a value), as are the texts and dates that recur among the rows' fields.
  const std::vector<std::string>& names = appshared::MilestoneStatusNames();
  std::vector<std::string> flagKeys;
  std::vector<Value> flagOn;
  for (const std::string& name : names) {
    flagKeys.push_back("Status" + name);
    flagOn.emplace_back(name);
  }
  const Value flagOff{std::string()};
  std::unordered_map<std::string_view, Value> texts;
  std::unordered_map<int64_t, Value> dates;
  texts.reserve(rows.size() * 2);
  const auto textOf = [&texts](std::string_view t) -> const Value& {
    auto [at, added] = texts.try_emplace(t);
    if (added) at->second = Value(std::string(t));
    return at->second;
  };
  const auto dateOf = [&dates](int64_t ms) -> const Value& {
    auto [at, added] = dates.try_emplace(ms);
    if (added) at->second = Value(dalven::dbc::mongo::DecodeTime(ms));
    return at->second;
  };
  constexpr size_t kKeys = std::size(kRolloutRowKeys);
  std::vector<M> out;
  out.reserve(rows.size());
  for (uint32_t r : sorted) {
    const StoredRow& row = rows[r];
    auto key = std::make_shared<toolkit::MapData>();
    key->Reserve(kKeys + names.size());
    for (size_t i = 0; i < kKeys; ++i) {
      const StoredRow::Key& k = row.key[i];
      if (k.rank == 2) key->Append(kRolloutRowKeys[i], textOf(k.text));
      else if (k.rank == 3) key->Append(kRolloutRowKeys[i], dateOf(k.ms));
    }
    for (size_t i = 0; i < names.size(); ++i) key->Append(flagKeys[i], int(i) == row.cls ? flagOn[i] : flagOff);
    auto doc = std::make_shared<toolkit::MapData>();
    doc->entries.reserve(2);
    doc->Append("_id", Value(M(std::move(key))));
    doc->Append("n", Value(row.n));
    out.emplace_back(std::move(doc));
  }
  return out;
}

}  // namespace

std::pair<std::vector<M>, toolkit::Error> ReadCountedRows(const dalven::ConnectionPtr& conn, const ParameterSearch& p, bool owned,
                                                          const std::vector<std::string>& clarity) {
  auto viaPipeline = [&]() {
    return appshared::FetchAll(conn->NewQuery()->From("MasterTask")->Command("pipe", Value(CountedRowsPipeline(p, owned, clarity))));
  };
  // A year is the projection's "$year": the pipeline reads those rows.
  if (!p.Year.empty()) return viaPipeline();
  dalven::Filters where{dalven::Eq("MilestoneType", Value(std::string("Go-Live")))};
  if (!p.ProgramId.empty()) where.push_back(dalven::InList("ProgramName", RolloutList(p.ProgramId)));
  if (!p.ProjectId.empty()) where.push_back(dalven::InList("ProjectName", RolloutList(p.ProjectId)));
  if (!p.Country.empty()) where.push_back(dalven::InList("Country", RolloutList(p.Country)));
  if (owned) where.push_back(dalven::InList("ProgramId", RolloutList(clarity)));
  std::vector<std::string> fields(std::begin(kRolloutRowKeys), std::end(kRolloutRowKeys));
  fields.emplace_back("SlippageStatus");
  std::vector<mongo::Document> docs;
  std::vector<M> stored;
  if (auto err = storelink::ReadDocumentsOrRows(conn->NewQuery()->From("MasterTask")->Where(where)->Select(fields), &docs, &stored))
    return {{}, err};
  if (!docs.empty()) {
    // The store's documents, read in place; a field of another kind (or one given twice) has them
    // read as maps, as the data layer reads them.
    if (std::optional<std::vector<M>> rows = CountStoredRows(docs)) return {std::move(*rows), toolkit::Error()};
    stored.resize(docs.size());
    dalven::dbc::mongo::KeyOrderCache order;
    for (size_t i = 0; i < docs.size(); ++i)
      if (auto err = dalven::dbc::mongo::DecodeIntoZero(docs[i], toolkit::TypeOf<M>(), &stored[i], &order)) return {{}, err};
  }

  // The group: one row per distinct key, in the order its first milestone is read, with its count.
  const std::vector<std::string>& names = appshared::MilestoneStatusNames();
  constexpr size_t kKeys = std::size(kRolloutRowKeys);
  struct Row {
    std::vector<Value> key;  // the nine fields, in kRolloutRowKeys' order
    int cls = -1;
    int64_t n = 0;
  };
  std::vector<Row> rows;
  rows.reserve(stored.size());
  std::unordered_map<std::string, size_t> seen;
  seen.reserve(stored.size());
  std::string id;
  const auto append = [&id](const void* bytes, size_t n) { id.append(static_cast<const char*>(bytes), n); };
  for (M& doc : stored) {
    // The read documents are this function's own: their values move into the rows.
    toolkit::MapData* fieldsOf = doc.Data();
    if (!fieldsOf) continue;
    Row row;
    row.key.reserve(kKeys);
    id.clear();
    // The class as the flags' conditions give it: the task status and the slippage status, each equal
    // to a text only when it is that text.
    const Value* task = fieldsOf->Find("TaskStatus");
    const Value* slip = fieldsOf->Find("SlippageStatus");
    const bool started = task && task->IsString() && task->Str() == "Started";
    if (task && task->IsString() && task->Str() == "C") row.cls = 0;
    else if (task && task->IsString() && task->Str() == "Not Started") row.cls = 1;
    else if (started && slip && slip->IsString() && slip->Str() == "Delay") row.cls = 2;
    else if (started && slip && slip->IsString() && slip->Str() == "Ahead of Schedule") row.cls = 3;
    else if (started) row.cls = 4;
    for (const char* k : kRolloutRowKeys) {
      Value* v = fieldsOf->Find(k);
      // A stored null reads as no value: it is neither a missing field nor a text.
      const int rank = v ? (v->IsAbsent() ? 0 : KeyRank(*v)) : 1;
      if (rank == 0) return viaPipeline();
      id += char('0' + rank);
      if (rank == 2) {
        const uint32_t n = uint32_t(v->Str().size());
        append(&n, sizeof n);
        id += v->Str();
      } else if (rank == 3) {
        const int64_t ns = v->AsTime().UnixNano();
        append(&ns, sizeof ns);
      }
      row.key.push_back(v ? std::move(*v) : Value());
    }
    // The class is the key's too (as its flags are the group key's): milestones of one row's fields
    // and other slippages are rows of their own.
    id += char('A' + (row.cls + 1));
    auto [at, added] = seen.emplace(id, rows.size());
    if (added) rows.push_back(std::move(row));
    ++rows[at->second].n;
  }
  // The rows' order, milestones of equal names in the order the group gives them.
  const std::vector<uint32_t> sorted =
      RowsInOrder(rows, [](const auto& a, const auto& b) { return CompareKeyValues(a, b); });
  std::vector<M> out;
  out.reserve(rows.size());
  for (uint32_t r : sorted) {
    Row& row = rows[r];
    // Each key once: the entries are appended, none looked for.
    auto key = std::make_shared<toolkit::MapData>();
    key->entries.reserve(kKeys + names.size());
    for (size_t i = 0; i < kKeys; ++i)
      if (!row.key[i].IsAbsent()) key->Append(kRolloutRowKeys[i], std::move(row.key[i]));
    for (size_t i = 0; i < names.size(); ++i)
      key->Append("Status" + names[i], Value(int(i) == row.cls ? names[i] : std::string()));
    auto doc = std::make_shared<toolkit::MapData>();
    doc->entries.reserve(2);
    doc->Append("_id", Value(M(std::move(key))));
    doc->Append("n", Value(row.n));
    out.emplace_back(std::move(doc));
  }
  return {std::move(out), toolkit::Error()};
}

List OrderPipeline(const ParameterSearch& p, bool owned, const std::vector<std::string>& clarity) {
  List stages = GroupedRolloutStages(p, owned, clarity);
  stages.push_back(Value(M{{"$group", Value(M{{"_id", RolloutRowKey()},
                                             {"r", Value(M{{"$first", Value(std::string("$_id"))}})},
                                             {"n", Value(M{{"$sum", Value(int64_t{1})}})}})}}));
  stages.push_back(RolloutPageSort());
  // At most one flag holds its class's name: their concatenation is the row's class.
  List flags;
  for (const std::string& name : appshared::MilestoneStatusNames()) flags.emplace_back("$_id.Status" + name);
  stages.push_back(Value(M{{"$project", Value(M{{"_id", Value(int64_t{0})},
                                                {"r", Value(int64_t{1})},
                                                {"n", Value(int64_t{1})},
                                                {"s", Value(M{{"$concat", Value(std::move(flags))}})},
                                                {"c", Value(std::string("$_id.Country"))},
                                                {"y", Value(M{{"$year", Value(std::string("$_id.LatestGoLiveDate"))}})}})}}));
  return stages;
}

List PageRowsPipeline(const List& ids) {
  return List{Value(M{{"$match", Value(M{{"_id", In(ids)}})}}), Value(M{{"$group", Value(M{{"_id", RolloutRowKey()}})}}),
              RolloutPageSort()};
}

}  // namespace globalrollout

Value GlobalCapabilityRoloutController::Default(wefta::WebContext& k) {
  return RenderGuardedPage(*Base, k, kGlobalRolloutPage, {}, [](M& data) {
    data.Set("PageTitle", "Global Capability Rollout");
    // The exports' cap, which the page's PDF keeps each of its files within.
    data.Set("ExportMaxBytes", globalrollout::ExportMaxBytes());
  });
}

Value GlobalCapabilityRoloutController::MilestonesFusion(wefta::WebContext& k) {
  k.Config.OutputType = wefta::OutputJson;
  static const char* const kFixed[] = {"Go-live - Australia", "Go-live - Falklands", "Go-live - Japan",
                                       "Go-live - Jordan",    "Go-live - Mauritius", "Go-live - Nepal",
                                       "Go-live - Oman",      "Go-live - Philippines"};
  List out;
  for (const char* name : kFixed) {
    const std::string text(name);
    const std::string head = text.substr(0, text.find(" -"));
    bool seen = false;
    for (const Value& v : out) seen = seen || v.Str() == head;
    if (!seen) out.emplace_back(head);
  }
  return Value(std::move(out));
}

namespace {

// The rows' order of one scope and set of filters as the order pipeline gives it: enough for any page of
// any status, the class totals and the scope's countries and years.
struct RolloutOrder {
  List ids;                  // one milestone's _id per row, in the rows' order
  std::vector<int8_t> cls;   // each row's class (its index in MilestoneStatusNames), -1 for none
  List info;                 // the totals' answer, as the totals pipeline gives it
  List countries, years;     // the pick lists of the countries and years of these rows
};
using KeptOrder = std::shared_ptr<const RolloutOrder>;

// The orders kept while the collections they were read from are not written (a few: each holds one _id
// per row).
dalven::StampedAnswers<KeptOrder>& KeptRolloutOrders() {
  static dalven::StampedAnswers<KeptOrder> kept(8);
  return kept;
}

KeptOrder RolloutOrderOf(const std::vector<M>& rows) {
  auto order = std::make_shared<RolloutOrder>();
  const std::vector<std::string>& names = appshared::MilestoneStatusNames();
  std::vector<int64_t> byClass(names.size(), 0);
  int64_t total = 0;
  RolloutChoices countries;
  std::set<int64_t, std::greater<>> years;
  order->ids.reserve(rows.size());
  order->cls.reserve(rows.size());
  for (const M& r : rows) {
    order->ids.push_back(r.Get("r"));
    const Value s = r.Get("s");
    int8_t cls = -1;
    for (size_t i = 0; i < names.size() && s.IsString(); ++i)
      if (s.Str() == names[i]) cls = int8_t(i);
    order->cls.push_back(cls);
    const int64_t n = r.Get("n").Int();
    total += n;
    if (cls >= 0) byClass[size_t(cls)] += n;
    countries.Add(r.Get("c"));
    if (const Value year = r.Get("y"); year.IsNumber()) years.insert(year.Int());
  }
  // The totals pipeline's one group, none without a go-live.
  if (!rows.empty()) order->info.emplace_back(appshared::MilestoneTotalsRow(total, byClass));
  order->countries = countries.Answer();
  for (int64_t y : years) order->years.emplace_back(y);
  return order;
}

// The register's programme and project names of the pick lists, kept while "Initiative" is not written.
struct RolloutNames {
  List programmes, projects;
};
using KeptNames = std::shared_ptr<const RolloutNames>;

dalven::StampedAnswers<KeptNames>& KeptRolloutNames() {
  static dalven::StampedAnswers<KeptNames> kept(2);
  return kept;
}

bool RolloutUnfiltered(const ParameterSearch& p) {
  return p.ProgramId.empty() && p.ProjectId.empty() && p.Country.empty() && p.Year.empty();
}

}  // namespace

Value GlobalCapabilityRoloutController::GetData(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto fail = [&](const std::string& text) { return Value(Base->ErrorResultInfo(text)); };
    // The answer's form, before anything is read: the lists beside the rows, a page of the rows and
    // whether that page may come from a kept order.
    // The body is one JSON object of the filters' and the page's types; without a page the answer is
    // the whole list of rows the export draws, bounded by kRolloutWholeMost.
    using appshared::BodyType;
    static const std::vector<appshared::BodyKey> kRolloutKeys = {
        {"ProgramId", BodyType::List, false}, {"ProjectId", BodyType::List, false}, {"Region", BodyType::List, false},
        {"Country", BodyType::List, false},   {"Year", BodyType::List, false},      {"Status", BodyType::Text, false},
        {"Lists", BodyType::Text, false},     {"Rows", BodyType::Text, false}};
    appshared::GridPageRequest page;
    if (auto err = appshared::ReadCheckedGridPageRequest(k, {}, kRolloutKeys, appshared::GridWithoutPage::Whole, &page))
      return fail(err.Text());
    globalrollout::RolloutLists lists = globalrollout::RolloutLists::Initiatives;
    bool keptRows = false;
    if (auto err = ReadRolloutForm(k, &lists, &keptRows)) return fail(err.Text());
    // The rollout is rud-ev's: an account that holds no rud-ev role reads none of it.
    if (!Base->IsUser(k)) return fail("Access denied");

    const M access = Base->GetAccess(k, "RBGLOBALCAPABILITYROLOUT");
    if (access.IsNil()) return fail("Access rights could not be read");
    // Only the three scopes' flags count (the grant's id travels in a form of its own).
    AccessibilityModel grant;
    const M scopes{{"Global", access.Get("Global")}, {"Region", access.Get("Region")}, {"Country", access.Get("Country")}};
    if (auto err = toolkit::MtoStruct(scopes, &grant)) return fail(err.Text());
    const bool owned = grant.Global.Owned || grant.Region.Owned || grant.Country.Owned;
    // The table is the rollout's own page: a grant without Read (or Owned, which narrows it to the user's
    // initiatives) in any scope reads nothing of it.
    if (!grant.Global.Read && !grant.Region.Read && !grant.Country.Read && !owned) return fail("Access denied");

    ParameterSearch p;
    if (auto err = k.GetPayload(&p)) return fail(err.Text());

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return fail(cerr ? cerr.Text() : "No connection");
    appshared::ConnectionCloser closer(conn);
    auto pipe = [&](const char* table, const List& stages) {
      return appshared::FetchAll(conn->NewQuery()->From(table)->Command("pipe", Value(stages)));
    };
    const std::string login = Base->GetSessionText(k, "username");

    // The scope's programme ids, read once and only where needed.
    std::vector<std::string> clarity;
    bool clarityRead = false;
    auto readClarity = [&]() -> toolkit::Error {
      if (clarityRead) return toolkit::Error();
      auto [cids, ierr] = pipe("Initiative", globalrollout::ClarityPipeline(owned, login));
      if (ierr) return ierr;
      for (const M& r : cids)
        if (std::string cid = r.GetString("CID"); !cid.empty()) clarity.push_back(std::move(cid));
      clarityRead = true;
      return toolkit::Error();
    };

    M data;
    KeptOrder order;  // the kept order the page came from, when it did
    if (keptRows && page.Page > 0 && page.Filter.empty()) {
      // The page from the order of the scope and filters, read again only after a write to the
      // milestones (or, in the owned scope, to the register). The status picks among its rows.
      if (lists == globalrollout::RolloutLists::Initiatives)
        if (auto err = readClarity()) return fail(err.Text());
      const std::optional<uint64_t> rowsStamp = conn->TableStamp("MasterTask");
      const std::optional<uint64_t> scopeStamp = owned ? conn->TableStamp("Initiative") : std::optional<uint64_t>(0);
      const M filters{{"ProgramId", Value(RolloutList(p.ProgramId))}, {"ProjectId", Value(RolloutList(p.ProjectId))},
                      {"Country", Value(RolloutList(p.Country))}, {"Year", Value(RolloutList(p.Year))}};
      const std::string key = (owned ? "owned\n" + login + "\n" + std::to_string(scopeStamp.value_or(0)) : std::string("all")) +
                              "\n" + toolkit::Jsonify(Value(filters));
      toolkit::Error oerr;
      std::optional<KeptOrder> got =
          KeptRolloutOrders().Get(key, scopeStamp ? rowsStamp : std::nullopt, [&]() -> std::optional<KeptOrder> {
            if (owned)
              if ((oerr = readClarity())) return std::nullopt;
            auto [rows, rerr] = pipe("MasterTask", globalrollout::OrderPipeline(p, owned, clarity));
            if (rerr) {
              oerr = rerr;
              return std::nullopt;
            }
            return RolloutOrderOf(rows);
          });
      if (!got) return fail(oerr.Text());
      order = *got;
      appshared::GridPagePipelines paged = appshared::PagePipelines(page, {}, globalrollout::RowsOrder());
      int status = -2;  // any text but the five class names keeps every row
      const std::vector<std::string>& names = appshared::MilestoneStatusNames();
      for (size_t i = 0; i < names.size(); ++i)
        if (p.Status == names[i]) status = int(i);
      const int64_t skip = (paged.PageNumber - 1) > (INT64_MAX / paged.PageSize) ? INT64_MAX : (paged.PageNumber - 1) * paged.PageSize;
      int64_t total = 0;
      List pageIds;
      for (size_t i = 0; i < order->ids.size(); ++i) {
        if (status != -2 && order->cls[i] != status) continue;
        if (total >= skip && total - skip < paged.PageSize) pageIds.push_back(order->ids[i]);
        ++total;
      }
      std::vector<M> rows;
      if (!pageIds.empty()) {
        auto [got, rerr] = pipe("MasterTask", globalrollout::PageRowsPipeline(pageIds));
        if (rerr) return fail(rerr.Text());
        rows = std::move(got);
      }
      data.Set("Info", Value(order->info));
      data.Set("data", Value(rows));
      data.Set("Total", Value(total));
      data.Set("Page", Value(paged.PageNumber));
      data.Set("PageSize", Value(paged.PageSize));
    } else {
      if (auto err = readClarity()) return fail(err.Text());
      if (page.Page > 0) {
        auto [info, terr] = pipe("MasterTask", globalrollout::TotalsPipeline(p, owned, clarity));
        if (terr) return fail(terr.Text());
        data.Set("Info", Value(info));
        // One page of the rows in their order (then by the whole row, so that pages never overlap), and
        // the number of rows the filters select.
        appshared::GridPagePipelines paged = appshared::PagePipelines(
            page, {"_id.ProgramName", "_id.ProjectName", "_id.TaskName", "_id.Country"}, globalrollout::RowsOrder());
        List pageStages = globalrollout::RowsStages(p, owned, clarity), countStages = pageStages;
        for (const Value& stage : paged.Page) pageStages.push_back(stage);
        for (const Value& stage : paged.Count) countStages.push_back(stage);
        auto [rows, rerr] = pipe("MasterTask", pageStages);
        if (rerr) return fail(rerr.Text());
        auto [total, cerr2] = appshared::ReadGridCount(conn, "MasterTask", countStages);
        if (cerr2) return fail(cerr2.Text());
        data.Set("data", Value(rows));
        data.Set("Total", Value(total));
        data.Set("Page", Value(paged.PageNumber));
        data.Set("PageSize", Value(paged.PageSize));
      } else {
        // Every row with its milestones' count: the totals follow from them, in one pass over the rows.
        auto [rows, rerr] = globalrollout::ReadCountedRows(conn, p, owned, clarity);
        if (rerr) return fail(rerr.Text());
        if (int64_t(rows.size()) > globalrollout::kRolloutWholeMost)
          return fail(globalrollout::kRolloutWholeRefusal);
        List info = globalrollout::TotalsOfCountedRows(p, &rows);
        data.Set("Info", Value(std::move(info)));
        data.Set("data", Value(rows));
      }
    }
    if (lists == globalrollout::RolloutLists::Initiatives) {
      data.Set("dataClarity", Value(RolloutList(clarity)));
      auto [initiatives, lerr] =
          appshared::FetchAll(conn->NewQuery()->From("Initiative")->Select({"ProgramName", "MilestonesProject"}));
      if (lerr) return fail(lerr.Text());
      data.Set("initiativelist", Value(initiatives));
    } else if (lists == globalrollout::RolloutLists::Names) {
      // What the pick lists offer: the register's programme and project names, the scope's countries
      // and years of the latest go-live (latest first).
      toolkit::Error nerr;
      const std::optional<KeptNames> names =
          KeptRolloutNames().Get("names", conn->TableStamp("Initiative"), [&]() -> std::optional<KeptNames> {
            auto [named, err] = pipe("Initiative", globalrollout::NamesPipeline());
            if (err) {
              nerr = err;
              return std::nullopt;
            }
            RolloutChoices programmes, projects;
            for (const M& r : named) {
              programmes.Add(r.Get("_id"));
              projects.Add(r.Get("Projects"));
            }
            return std::make_shared<const RolloutNames>(RolloutNames{programmes.Answer(), projects.Answer()});
          });
      if (!names) return fail(nerr.Text());
      List countryList, yearList;
      if (order && RolloutUnfiltered(p)) {
        // The kept order of no filter holds every go-live of the scope.
        countryList = order->countries;
        yearList = order->years;
      } else {
        if (auto err = readClarity()) return fail(err.Text());
        auto [scoped, serr] = pipe("MasterTask", globalrollout::ScopeListsPipeline(owned, clarity));
        if (serr) return fail(serr.Text());
        RolloutChoices countries;
        std::set<int64_t, std::greater<>> years;
        for (const M& r : scoped) {
          const M key = r.Get("_id").AsM();
          countries.Add(key.Get("Country"));
          if (const Value year = key.Get("Year"); year.IsNumber()) years.insert(year.Int());
        }
        countryList = countries.Answer();
        for (int64_t y : years) yearList.emplace_back(y);
      }
      data.Set("ProgramNames", Value((*names)->programmes));
      data.Set("ProjectNames", Value((*names)->projects));
      data.Set("Countries", Value(std::move(countryList)));
      data.Set("Years", Value(std::move(yearList)));
    }
    return Value(Base->SetResultInfo(false, "", Value(std::move(data))));
  });
}

}  // namespace rudev::controllers
