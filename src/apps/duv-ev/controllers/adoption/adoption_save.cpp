// The adoption detail saves. A request is checked whole before anything is written; the new rows are
// saved first and the rows they replace removed only once all are saved; a failure part-way puts back
// the rows as they were before the request. Saves of one initiative run one at a time in the process.
#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apps/duv-ev/controllers/adoption/adoption_detail.h"
#include "apps/duv-ev/controllers/adoption/adoption_module_controller.h"
#include "apps/duv-ev/controllers/base/standard_log.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/random.h"
#include "toolkit/record.h"
#include "toolkit/text_case.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace adoption_save_request {
struct AdoptionSaveRequest {
  toolkit::Value MetricData;
  std::string InitiativeId;
  int64_t Year = 0;
  std::string Key;
  toolkit::Value Report;
};
PXQ_RECORD(controllers, AdoptionSaveRequest, (MetricData)(InitiativeId)(Year)(Key)(Report))
struct AdoptionSaveOldRequest {
  toolkit::Value MetricData;
  std::string InitiativeId;
  std::string Key;
};
PXQ_RECORD(controllers, AdoptionSaveOldRequest, (MetricData)(InitiativeId)(Key))
}  // namespace adoption_save_request

namespace {

using adoption_save_request::AdoptionSaveOldRequest;
using adoption_save_request::AdoptionSaveRequest;
using duvev::MilestoneValueModel;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

constexpr const char* kSaveTable = "MilestoneValue";

// ---- reading the posted values ----

// The member of the object under the key, the key's letter case ignored (an exact match first).
const Value* Member(const M& object, std::string_view key) {
  if (const Value* v = object.Find(key)) return v;
  for (const auto& e : object.Entries())
    if (e.key.size() == key.size() && toolkit::LowerText(e.key) == toolkit::LowerText(key)) return &e.value;
  return nullptr;
}

// A text read leniently: missing or null gives the empty text, another value its text form.
std::string LenientText(const M& object, std::string_view key) {
  const Value* v = Member(object, key);
  if (!v || v->IsAbsent() || v->IsNil()) return std::string();
  if (v->IsString()) return v->Str();
  return toolkit::ToString(*v);
}

bool IsTemporaryMetric(const std::string& id) {
  return toolkit::LowerText(id).find("metric") != std::string::npos;
}

// One posted metric with the records made of its rows.
struct PostedMetric {
  std::string id;  // as posted
  bool temporary = false;
  std::string name, denomination, description;
  std::vector<MilestoneValueModel> rows;
};

// Reads one row object into a new record, or says what is wrong with it.
class RowReader {
 public:
  RowReader(const M& row, std::string where) : row_(row), where_(std::move(where)) {}

  const std::string& Error() const { return error_; }

  std::string Text(const std::string& key) {
    const Value* v = Member(row_, key);
    if (!v || !v->IsString()) return Fail(key, "must be a text"), std::string();
    return v->Str();
  }
  double Number(const std::string& key) {
    const Value* v = Member(row_, key);
    if (!v || !v->IsNumber()) return Fail(key, "must be a number"), 0.0;
    return v->Float();
  }
  int64_t Whole(const std::string& key) {
    const Value* v = Member(row_, key);
    if (!v || !v->IsNumber()) return Fail(key, "must be a number"), 0;
    return v->Int();
  }
  bool Flag(const std::string& key) {
    const Value* v = Member(row_, key);
    if (!v || v->Kind() != toolkit::Kind::Bool) return Fail(key, "must be true or false"), false;
    return v->Bool();
  }

 private:
  void Fail(const std::string& key, const char* what) {
    if (error_.empty()) error_ = where_ + ": \"" + key + "\" is missing or " + what;
  }
  const M& row_;
  std::string where_;
  std::string error_;
};

// The request's metrics checked whole and turned into new records (not yet saved). `old`: the rows are
// under "Data", totals and statuses always kept, no latest status. The first problem found, if any.
struct Plan {
  std::vector<PostedMetric> metrics;
  std::string error;
};

Plan ReadPlan(const std::vector<std::pair<std::string, Value>>& posted, bool old, const std::string& user) {
  Plan plan;
  std::map<std::string, std::string> newIds;  // lower-cased temporary id -> new metric id
  const toolkit::Time now = toolkit::Time::Now().UTC();
  for (const auto& [where, value] : posted) {
    if (!value.IsMap()) {
      plan.error = where + " is not an object";
      return plan;
    }
    const M x = value.AsM();
    PostedMetric metric;
    const Value* id = Member(x, "MetricId");
    if (!id || !id->IsString()) {
      plan.error = where + ": \"MetricId\" is missing or must be a text";
      return plan;
    }
    metric.id = id->Str();
    metric.temporary = IsTemporaryMetric(metric.id);
    metric.name = LenientText(x, "MetricName");
    metric.denomination = LenientText(x, "Denomination");
    metric.description = LenientText(x, "Description");
    bool flags[3] = {false, false, false};
    const char* flagNames[3] = {"ActualValue", "TotalValue", "RAGValue"};
    for (int f = 0; f < 3; ++f) {
      const Value* v = Member(x, flagNames[f]);
      if (!v || v->Kind() != toolkit::Kind::Bool) {
        plan.error = where + ": \"" + flagNames[f] + "\" is missing or must be true or false";
        return plan;
      }
      flags[f] = v->Bool();
    }
    const bool keepTotals = old || flags[1], keepRAG = old || flags[2];
    const char* rowsKey = old ? "Data" : "DetailData";
    const Value* rows = Member(x, rowsKey);
    if (!rows || !rows->IsList() || rows->Items().empty()) {
      plan.error = where + ": \"" + rowsKey + "\" must be a list of rows and not empty";
      return plan;
    }
    std::string metricId = metric.id;
    if (metric.temporary) {
      auto [it, added] = newIds.emplace(toolkit::LowerText(metric.id), std::string());
      if (added) it->second = toolkit::RandomString(32);
      metricId = it->second;
    }
    int n = 0;
    for (const auto& item : rows->Items()) {
      std::string at = where + " row " + std::to_string(++n);
      if (!item.IsMap()) {
        plan.error = at + " is not an object";
        return plan;
      }
      const M r = item.AsM();
      RowReader read(r, at);
      MilestoneValueModel row = duvev::NewMilestoneValue();
      row.InitiativeId = read.Text("InitiativeId");
      row.MetricId = metricId;
      row.MetricName = metric.name;
      row.Denomination = metric.denomination;
      row.Description = metric.description;
      row.ActualValue = flags[0];
      row.TotalValue = flags[1];
      row.RAGValue = flags[2];
      row.Country = read.Text("Country");
      row.CountryCode = read.Text("CountryCode");
      row.Year = static_cast<int>(read.Whole("Year"));
      for (int i = 0; i < 12; ++i) {
        const std::string month = adoption::kMonthNames[i];
        adoption::MonthValue(row, i) = read.Number(month);
        adoption::MonthNA(row, i) = read.Flag("NA" + month);
        adoption::MonthTotal(row, i) = keepTotals ? read.Number("Total" + month) : 0;
        adoption::MonthNATotal(row, i) = keepTotals ? read.Flag("NATotal" + month) : true;
        adoption::MonthRAG(row, i) = keepRAG ? read.Text("RAG" + month) : std::string();
      }
      if (!old && flags[2]) {
        for (int i = 11; i >= 0; --i)
          if (!adoption::MonthRAG(row, i).empty()) {
            row.LatestRAG = adoption::MonthRAG(row, i);
            row.PeriodRAG = adoption::kMonthNames[i];
            break;
          }
      }
      row.Created_By = user;
      row.Created_Date = now;
      row.Updated_By = read.Text("Updated_By");
      row.Updated_Date = now;
      if (!read.Error().empty()) {
        plan.error = read.Error();
        return plan;
      }
      metric.rows.push_back(std::move(row));
    }
    plan.metrics.push_back(std::move(metric));
  }
  return plan;
}

// ---- writing ----

// Saves of one initiative run one at a time (the lock of its stripe).
std::mutex& InitiativeLock(const std::string& table, const std::string& initiativeId) {
  static std::array<std::mutex, 64> stripes;
  return stripes[std::hash<std::string>()(table + "\n" + initiativeId) % stripes.size()];
}

toolkit::Error SaveRow(const dalven::ConnectionPtr& conn, const std::string& table, MilestoneValueModel& row) {
  auto q = conn->NewQuery()->From(table)->SetConfig("multiexec", Value(true))->Save();
  toolkit::Error err = q->Exec(M{{"data", Value(&row)}});
  q->Close();
  return err;
}

toolkit::Error DeleteRows(const dalven::ConnectionPtr& conn, const std::string& table, dalven::Filters where) {
  auto q = conn->NewQuery()->From(table)->Where(dalven::And(std::move(where)))->Delete();
  toolkit::Error err = q->Exec(M());
  q->Close();
  return err;
}

// What a save changed, to put back when it fails part-way: the ids it inserted and the rows it removed
// or rewrote, as they were.
struct SaveUndo {
  List inserted;
  std::vector<MilestoneValueModel> originals;
  std::set<std::string> kept;  // ids of the originals

  // Keeps the row as it is now, unless an earlier state of it is kept already.
  void Keep(const MilestoneValueModel& row) {
    if (kept.insert(row.Id.Hex()).second) originals.push_back(row);
  }

  void Restore(const dalven::ConnectionPtr& conn, const std::string& table) {
    if (!inserted.empty())
      if (auto err = DeleteRows(conn, table, {dalven::InList("_id", inserted)}))
        StandardLog("# Adoption save: the new rows could not be removed again: " + err.Text());
    for (auto& row : originals)
      if (auto err = SaveRow(conn, table, row))
        StandardLog("# Adoption save: a row could not be put back: " + err.Text());
  }
};

// The stored rows the filters select, other than those the request inserted.
std::pair<std::vector<MilestoneValueModel>, toolkit::Error> StoredRows(const dalven::ConnectionPtr& conn,
                                                                       const std::string& table,
                                                                       dalven::Filters where, const List& spared) {
  if (!spared.empty()) where.push_back(dalven::NinList("_id", spared));
  return FetchAll<MilestoneValueModel>(conn->NewQuery()->From(table)->Where(dalven::And(std::move(where))));
}

// Saves every new row; the answer list in posted order.
toolkit::Error SaveNewRows(const dalven::ConnectionPtr& conn, const std::string& table, Plan& plan, SaveUndo& undo,
                           std::vector<MilestoneValueModel>* saved) {
  for (auto& metric : plan.metrics)
    for (auto& row : metric.rows) {
      if (auto err = SaveRow(conn, table, row)) return err;
      undo.inserted.push_back(Value(row.Id));
      saved->push_back(row);
    }
  return toolkit::Error();
}

}  // namespace

Value AdoptionModuleController::SaveDetail(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "ADOPTIONMODULE", Right::Update);
    if (!gate) return gate.Answer;
    AdoptionSaveRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));

    std::vector<std::pair<std::string, Value>> posted;
    if (!payload.MetricData.IsAbsent() && !payload.MetricData.IsNil()) {
      if (!payload.MetricData.IsList()) return Value(Base->ErrorResultInfo("\"MetricData\" must be a list of metrics"));
      int n = 0;
      for (const auto& m : payload.MetricData.Items()) posted.emplace_back("metric " + std::to_string(++n), m);
    }
    std::vector<M> changes;
    if (!payload.Report.IsAbsent() && !payload.Report.IsNil()) {
      if (!payload.Report.IsList()) return Value(Base->ErrorResultInfo("\"Report\" must be a list of changes"));
      for (const auto& c : payload.Report.Items()) {
        if (!c.IsMap()) return Value(Base->ErrorResultInfo("every entry of \"Report\" must be an object"));
        changes.push_back(c.AsM());
      }
    }
    Plan plan = ReadPlan(posted, false, Base->GetCurrentUser(k));
    if (!plan.error.empty()) return Value(Base->ErrorResultInfo(plan.error));

    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(""), kSaveTable);
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    std::lock_guard<std::mutex> serial(InitiativeLock(table, payload.InitiativeId));
    const std::string& initiative = payload.InitiativeId;

    auto [stored, merr] = adoption::ReadMetricList(conn, table, initiative);
    if (merr) return Value(Base->ErrorResultInfo(merr.Text()));
    SaveUndo undo;
    auto [yearRows, yerr] = StoredRows(conn, table, {dalven::Eq("initiativeid", initiative),
                                                      dalven::Eq("year", Value(payload.Year))}, {});
    if (yerr) return Value(Base->ErrorResultInfo(yerr.Text()));

    std::vector<MilestoneValueModel> saved;
    auto fail = [&](const toolkit::Error& err) {
      undo.Restore(conn, table);
      return Value(Base->ErrorResultInfo(err.Text()));
    };
    if (auto err = SaveNewRows(conn, table, plan, undo, &saved)) return fail(err);
    for (const auto& row : yearRows) undo.Keep(row);
    if (auto err = DeleteRows(conn, table, {dalven::Eq("initiativeid", initiative),
                                            dalven::Eq("year", Value(payload.Year)), dalven::NinList("_id", undo.inserted)}))
      return fail(err);

    for (const auto& entry : stored) {
      const std::string m = entry.GetString("MetricId");
      bool isPosted = false;
      for (const auto& x : plan.metrics) {
        if (x.temporary) {
          isPosted = true;
          continue;
        }
        if (x.id != m) continue;
        auto [rows, rerr] = StoredRows(conn, table, {dalven::Eq("initiativeid", initiative), dalven::Eq("metricid", m)},
                                       undo.inserted);
        if (rerr) return fail(rerr);
        for (auto& row : rows) {
          undo.Keep(row);
          row.MetricName = x.name;
          row.Denomination = x.denomination;
          row.Description = x.description;
          if (auto err = SaveRow(conn, table, row)) return fail(err);
        }
        isPosted = true;
      }
      if (isPosted) continue;
      toolkit::Println("Delete metric : ", m);
      auto [rows, rerr] = StoredRows(conn, table, {dalven::Eq("initiativeid", initiative), dalven::Eq("metricid", m)},
                                     undo.inserted);
      if (rerr) return fail(rerr);
      for (const auto& row : rows) undo.Keep(row);
      if (auto err = DeleteRows(conn, table, {dalven::Eq("initiativeid", initiative), dalven::Eq("metricid", m),
                                              dalven::NinList("_id", undo.inserted)}))
        return fail(err);
    }

    for (const auto& c : changes)
      Base->Action(k, "Adoption Module", "Update Data", LenientText(c, "Whatchanged"), LenientText(c, "OldValue"),
                   LenientText(c, "NewValue"), "", "");
    return Value(Base->SetResultInfo(false, "", Value(saved)));
  });
}

Value AdoptionModuleController::SaveDetailOld(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "ADOPTIONMODULE", Right::Update);
    if (!gate) return gate.Answer;
    AdoptionSaveOldRequest payload;
    if (auto err = k.GetPayload(&payload)) return Value(Base->ErrorResultInfo(err.Text()));

    std::vector<std::pair<std::string, Value>> posted;
    if (!payload.MetricData.IsAbsent() && !payload.MetricData.IsNil()) {
      if (!payload.MetricData.IsMap()) return Value(Base->ErrorResultInfo("\"MetricData\" must be an object of metrics"));
      for (const auto& e : payload.MetricData.AsM().Entries()) posted.emplace_back("metric \"" + e.key + "\"", e.value);
    }
    Plan plan = ReadPlan(posted, true, Base->GetCurrentUser(k));
    if (!plan.error.empty()) return Value(Base->ErrorResultInfo(plan.error));

    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(""), kSaveTable);
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    std::lock_guard<std::mutex> serial(InitiativeLock(table, payload.InitiativeId));

    SaveUndo undo;
    auto [previous, perr] = StoredRows(conn, table, {dalven::Eq("initiativeid", payload.InitiativeId)}, {});
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));
    std::vector<MilestoneValueModel> saved;
    if (auto err = SaveNewRows(conn, table, plan, undo, &saved)) {
      undo.Restore(conn, table);
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    for (const auto& row : previous) undo.Keep(row);
    if (auto err = DeleteRows(conn, table, {dalven::Eq("initiativeid", payload.InitiativeId),
                                            dalven::NinList("_id", undo.inserted)})) {
      undo.Restore(conn, table);
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    return Value(Base->SetResultInfo(false, "", Value(saved)));
  });
}

}  // namespace duvev::controllers
