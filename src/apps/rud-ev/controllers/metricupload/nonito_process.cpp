// The last two steps of the Non-ITO import: the assembly of the reviewed rows into initiatives and
// go-live tasks (nothing stored) and the processing of the edited result into the register.
//
// The processing replaces only what it is given, under the application's processing lock (two calls
// never interleave) and the locks of the posted initiatives: the posted initiatives ("green") with their
// tracker rows, the posted tasks, then the removal of the stored "Non-ITO" initiatives of the posted
// programme names that are not among the posted records, and of the "MasterTask" rows of those names
// whose ProgramType is "Non-ITO" and that are not among the posted tasks, all stored as one unit: a
// failure or a kill part-way stores none of it. Programmes that were not posted, and tasks of other
// program types sharing a name, are never touched.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/metricupload/metric_process.h"
#include "apps/rud-ev/controllers/metricupload/metric_upload_controller.h"
#include "apps/rud-ev/controllers/metricupload/nonito_assembly.h"
#include "apps/rud-ev/controllers/metricupload/nonito_workbook.h"
#include "apps/rud-ev/helper/helper.h"
#include "apps/rud-ev/helper/tracker.h"
#include "apps/rud-ev/models/initiative.h"
#include "apps/rud-ev/models/masters.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/create_result.h"
#include "apps/shared/declared_keys.h"
#include "apps/shared/initiative_lock.h"
#include "apps/shared/named_lock.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/upload_cap.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kNonITOType = "Non-ITO";

// The payload's list under the key: *bad set when it is absent or holds anything but a list of objects.
toolkit::List NonITOPayloadList(const M& body, const std::string& key, bool* bad) {
  const Value v = nonito::PostedValue(body, key);
  if (v.IsNil() && !v.IsAbsent()) return {};
  if (!v.IsList()) {
    *bad = true;
    return {};
  }
  for (const Value& item : v.Items())
    if (!item.IsMap()) *bad = true;
  return v.Items();
}

// The request's own connection, closed on every way out.
struct NonITOConnection {
  dalven::ConnectionPtr conn;
  ~NonITOConnection() {
    if (conn) conn->Close();
  }
};

toolkit::List TextList(const std::set<std::string>& texts) {
  toolkit::List out;
  out.reserve(texts.size());
  for (const auto& t : texts) out.push_back(Value(t));
  return out;
}

// The processing calls of the application run one after the other.
std::shared_ptr<std::mutex> NonITOProcessingLock() { return appshared::NamedMutex("rud-ev Non-ITO", "processing"); }

}  // namespace

toolkit::Value MetricUploadController::AssignKeyMetricsNonITO(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kNonITOAccessID, Right::Upload);
    if (!gate) return gate.Answer;

    M body;
    if (auto err = k.GetPayload(&body); err || body.IsNil())
      return Value(Base->ErrorResultInfo("The rows could not be read: the body is no JSON object"));
    bool bad = false;
    const toolkit::List data = NonITOPayloadList(body, "Data", &bad);
    if (bad) return Value(Base->ErrorResultInfo("The rows must come as a \"Data\" list of row objects"));
    // The rows are a workbook's: no more than the upload's row cap.
    if (data.size() > static_cast<size_t>(rudev::helper::UploadMaxRows()))
      return Value(Base->ErrorResultInfo(appshared::TooManyRowsText(rudev::helper::UploadMaxRows())));
    std::vector<nonito::AssemblyRow> rows;
    rows.reserve(data.size());
    std::set<std::string> names, codes;
    for (size_t i = 0; i < data.size(); ++i) {
      std::string fault;
      rows.push_back(nonito::ReadAssemblyRow(data[i].AsM(), static_cast<int>(i) + 1, &fault));
      if (!fault.empty()) return Value(Base->ErrorResultInfo(fault));
      names.insert(rows.back().texts.GetString("ProgramName"));
      for (const auto& piece : nonito::CountryPieces(rows.back().texts.GetString("MilestoneCountries")))
        codes.insert(piece);
    }

    NonITOConnection own;
    {
      auto [conn, cerr] = Base->PrepareConnection();
      if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
      own.conn = conn;
    }
    const dalven::ConnectionPtr& conn = own.conn;
    nonito::AssemblyMasters masters;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("SummaryBusinessDriver"), &masters.Drivers))
      return Value(Base->ErrorResultInfo(err.Text()));
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("MasterLifeCycle"), &masters.Pillars))
      return Value(Base->ErrorResultInfo(err.Text()));
    if (!codes.empty()) {
      std::vector<RegionModel> regions;
      auto q = conn->NewQuery()->From("Region")->Where(dalven::InList("CountryCode", TextList(codes)));
      if (auto err = appshared::ReadAll(q, &regions)) return Value(Base->ErrorResultInfo(err.Text()));
      std::set<std::string> seen;
      for (const auto& r : regions)
        if (seen.insert(r.CountryCode).second) masters.Countries.emplace_back(r.CountryCode, r.Country);
    }

    std::vector<InitiativeModel> built = nonito::AssembleInitiatives(rows, masters);
    if (!built.empty()) {
      std::vector<InitiativeModel> stored;
      auto q = conn->NewQuery()
                   ->From("Initiative")
                   ->Where(dalven::And(dalven::Eq("InitiativeType", Value(kNonITOType)),
                                       dalven::InList("ProgramName", TextList(names))))
                   ->Select("ProgramName", "KeyMetrics");
      if (auto err = appshared::ReadAll(q, &stored)) return Value(Base->ErrorResultInfo(err.Text()));
      for (InitiativeModel& m : built)
        for (const InitiativeModel& s : stored)
          if (s.ProgramName == m.ProgramName && !s.KeyMetrics.empty()) m.KeyMetrics = s.KeyMetrics;
    }
    std::vector<MasterTaskModel> tasks = nonito::GoLiveTasks(built);
    M answer;
    answer.Set("Initiatives", Value(std::move(built)));
    answer.Set("Tasks", Value(std::move(tasks)));
    return Value(Base->SetResultInfo(false, "", Value(std::move(answer))));
  });
}

toolkit::Value MetricUploadController::ProcessUploadedNonITO(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kNonITOAccessID, Right::Upload);
    if (!gate) return gate.Answer;

    // Refused before any change: a session without the stored workbook or the user name, a body that
    // is no object of two lists of records, a record that cannot be read or has no id.
    const Value file = k.Session(kNonITOSessionKey);
    const std::string fileSource = file.IsString() ? file.Str() : std::string();
    if (fileSource.empty())
      return Value(Base->ErrorResultInfo("No Non-ITO workbook was uploaded in this session: upload it again"));
    const std::string username = Base->GetCurrentUsername(k);
    if (username.empty()) return Value(Base->ErrorResultInfo("The session holds no user name"));
    M body;
    if (auto err = k.GetPayload(&body); err || body.IsNil())
      return Value(Base->ErrorResultInfo("The import could not be read: the body is no JSON object"));
    bool bad = false;
    const Value postedInitiatives = nonito::PostedValue(body, "Initiatives");
    const toolkit::List initiativeItems = NonITOPayloadList(body, "Initiatives", &bad);
    const toolkit::List taskItems = NonITOPayloadList(body, "Tasks", &bad);
    if (bad) return Value(Base->ErrorResultInfo("The import must hold \"Initiatives\" and \"Tasks\", lists of records"));
    // Both lists come of the workbook's rows: no more than the upload's row cap each.
    for (const toolkit::List* list : {&initiativeItems, &taskItems})
      if (list->size() > static_cast<size_t>(rudev::helper::UploadMaxRows()))
        return Value(Base->ErrorResultInfo(appshared::TooManyRowsText(rudev::helper::UploadMaxRows())));
    std::vector<InitiativeModel> initiatives(initiativeItems.size());
    for (size_t i = 0; i < initiativeItems.size(); ++i) {
      const std::string which = "Initiative " + std::to_string(i + 1);
      if (auto err = toolkit::DecodeValue(initiativeItems[i], toolkit::TypeOf<InitiativeModel>(), &initiatives[i]))
        return Value(Base->ErrorResultInfo(which + " could not be read: " + err.Text()));
      if (initiatives[i].Id.IsZero()) return Value(Base->ErrorResultInfo(which + " has no Id"));
    }
    std::vector<MasterTaskModel> tasks(taskItems.size());
    for (size_t i = 0; i < taskItems.size(); ++i) {
      const std::string which = "Task " + std::to_string(i + 1);
      if (auto err = toolkit::DecodeValue(taskItems[i], toolkit::TypeOf<MasterTaskModel>(), &tasks[i]))
        return Value(Base->ErrorResultInfo(which + " could not be read: " + err.Text()));
      if (tasks[i].Id.empty()) return Value(Base->ErrorResultInfo(which + " has no _id"));
    }

    std::shared_ptr<std::mutex> processing = NonITOProcessingLock();
    std::lock_guard<std::mutex> hold(*processing);
    NonITOConnection own;
    {
      auto [conn, cerr] = Base->PrepareConnection();
      if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
      own.conn = conn;
    }
    const dalven::ConnectionPtr& conn = own.conn;

    // A posted id that belongs to a stored record of another type would overwrite it: refused.
    toolkit::List keptInitiatives, keptTasks;
    for (const InitiativeModel& m : initiatives) keptInitiatives.push_back(Value(m.Id));
    for (const MasterTaskModel& t : tasks) keptTasks.push_back(Value(t.Id));
    for (const auto& [table, typeKey, ids, what] :
         {std::tuple{"Initiative", "InitiativeType", &keptInitiatives, "an initiative"},
          std::tuple{"MasterTask", "ProgramType", &keptTasks, "a master task"}}) {
      if (ids->empty()) continue;
      auto q = conn->NewQuery()
                   ->From(table)
                   ->Where(dalven::And(dalven::InList("_id", *ids), dalven::Ne(typeKey, Value(kNonITOType))))
                   ->Select("_id");
      auto [others, oerr] = appshared::FetchAll(q);
      if (oerr) return Value(Base->ErrorResultInfo(oerr.Text()));
      if (!others.empty())
        return Value(Base->ErrorResultInfo(std::string("A posted id is that of ") + what +
                                           " that is not Non-ITO: nothing was stored"));
    }

    // The initiative locks of the posted numbers, taken in order (each once) and held to the end.
    std::set<std::string> numbers;
    for (const InitiativeModel& m : initiatives) numbers.insert(m.InitiativeID);
    std::vector<std::unique_ptr<appshared::InitiativeLock>> locks;
    for (const std::string& n : numbers) locks.push_back(std::make_unique<appshared::InitiativeLock>(kAppName, n));

    // Every write goes into one unit (one transaction on the embedded store, a session transaction on a
    // MongoDB replica set): an import cut short stores none of its initiatives, tasks, tracker rows and
    // removals, never a programme in part. Each record is written as SaveRecord leaves it: keys its
    // type does not declare stay on the stored document.
    std::vector<dalven::UnitWrite> unit;
    std::map<std::string, M> documents;  // by table and id: the stored document, then the unit's own
    for (const auto& [table, ids] : {std::pair{"Initiative", &keptInitiatives}, std::pair{"MasterTask", &keptTasks}}) {
      if (ids->empty()) continue;
      auto [stored, rerr] = appshared::FetchAll(conn->NewQuery()->From(table)->Where(dalven::InList("_id", *ids)));
      if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
      for (M& doc : stored) documents[std::string(table) + '\x1f' + toolkit::Jsonify(doc.Get("_id"))] = std::move(doc);
    }
    auto stage = [&](const char* table, const Value& id, const Value& record) -> toolkit::Error {
      const std::string key = std::string(table) + '\x1f' + toolkit::Jsonify(id);
      auto it = documents.find(key);
      auto [doc, derr] = appshared::DocumentWithDeclaredKeys(it == documents.end() ? M::Nil() : it->second, record);
      if (derr) return derr;
      documents[key] = doc;
      unit.push_back({dalven::PartSave, table, Value(doc), {}});
      return {};
    };
    std::vector<std::string> names;
    std::set<std::string> tracked;
    for (InitiativeModel& m : initiatives) {
      if (!stringInSlice(m.ProgramName, names)) names.push_back(m.ProgramName);
      m.DisplayProgress = "green";
      if (auto err = stage("Initiative", Value(m.Id), Value(&m))) return Value(Base->ErrorResultInfo(err.Text()));
      if (!tracked.insert(m.ProgramName).second) continue;
      const M tracker{{"FileSource", fileSource},         {"InsertBy", username},
                      {"InitiativeType", m.InitiativeType}, {"InitiativeName", m.ProgramName},
                      {"ClarityID", m.ClarityId},         {"InitiativeID", m.InitiativeID}};
      auto [row, terr] = helper::InitiativeTrackerRowToAdd(conn, tracker);
      if (terr) return Value(appshared::CreateResult(false, Value(), terr.Text()));
      if (!row.IsNil()) unit.push_back({dalven::PartSave, "InitiativeTracker", Value(row), {}});
    }
    for (const MasterTaskModel& t : tasks)
      if (auto err = stage("MasterTask", Value(t.Id), Value(&t))) return Value(Base->ErrorResultInfo(err.Text()));

    if (!names.empty()) {
      toolkit::List programmes;
      for (const auto& n : names) programmes.push_back(Value(n));
      unit.push_back({dalven::PartDelete, "Initiative", Value(),
                      {dalven::And(dalven::Eq("InitiativeType", Value(kNonITOType)),
                                   dalven::InList("ProgramName", programmes), dalven::NinList("_id", keptInitiatives))}});
      unit.push_back({dalven::PartDelete, "MasterTask", Value(),
                      {dalven::And(dalven::Eq("ProgramType", Value(kNonITOType)),
                                   dalven::InList("ProgramName", programmes), dalven::NinList("_id", keptTasks))}});
    }
    if (!unit.empty()) {
      auto q = conn->NewQuery();
      toolkit::Error err = q->ExecUnit(unit);
      q->Close();
      if (err) return Value(Base->ErrorResultInfo("The import could not be stored; nothing was stored: " + err.Text()));
    }
    return Value(Base->SetResultInfo(false, "", postedInitiatives.IsAbsent() ? Value(toolkit::List{}) : postedInitiatives));
  });
}

}  // namespace rudev::controllers
