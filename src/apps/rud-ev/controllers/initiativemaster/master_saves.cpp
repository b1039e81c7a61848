// The initiative master's writes: the inline save of a grid row's 18 master fields onto the first stored
// record of its InitiativeID, and the removal of every record of an InitiativeID. Both hold the
// initiative's lock, so they never interleave with the initiative form's save of the same initiative.
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/initiativemaster/initiative_master_controller.h"
#include "apps/rud-ev/controllers/initiativemaster/master_scope.h"
#include "apps/rud-ev/models/initiative.h"
#include "apps/shared/initiative_lock.h"
#include "apps/shared/initiative_master.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace initiative_master {
namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kNoMasterData = "No data found";

// One master field: its stored key (and JSON key), its audit label, its value as stored and its text.
struct MasterField {
  const char* key;
  const char* label;
  // The value keeps its type for the store, a number or a list where the field is one, while the
  // text beside it is for the audit row.
  Value value;
  std::string text;
};

// The stored field stays a list: {"Kenya"} becomes a list of one text, and an empty list stays an
// empty list.
Value MasterTexts(const toolkit::NullableList<std::string>& texts) {
  return Value(toolkit::List(texts.begin(), texts.end()));
}

std::string JoinedMasterTexts(const toolkit::NullableList<std::string>& texts) {
  std::string out;
  for (size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + texts[i];
  return out;
}

MasterField TextField(const char* key, const char* label, const std::string& v) { return {key, label, Value(v), v}; }
MasterField NumberField(const char* key, const char* label, double v) {
  return {key, label, Value(v), toolkit::ToString(Value(v))};
}
MasterField ListField(const char* key, const char* label, const toolkit::NullableList<std::string>& v) {
  return {key, label, MasterTexts(v), JoinedMasterTexts(v)};
}

// The 18 master fields of a record, in the order of their audit rows.
std::vector<MasterField> MasterFields(const InitiativeModel& r) {
  // SaveData pairs the stored and the posted record by index, which works because this one list
  // builds both. A field added here is at once saved and audited. "type" is the one key whose
  // label differs from it, and InitiativeID is absent, so a save cannot change a record's id.
  return {TextField("ClarityId", "ClarityId", r.ClarityId),
          TextField("InitiativeType", "InitiativeType", r.InitiativeType),
          TextField("ProgramName", "ProgramName", r.ProgramName),
          TextField("ProgramManager", "ProgramManager", r.ProgramManager),
          TextField("AccountableExecutive", "AccountableExecutive", r.AccountableExecutive),
          TextField("ProblemStatement", "ProblemStatement", r.ProblemStatement),
          TextField("ProgramDescription", "ProgramDescription", r.ProgramDescription),
          TextField("ProgramClassification", "ProgramClassification", r.ProgramClassification),
          NumberField("ProgressCompletion", "ProgressCompletion", r.ProgressCompletion),
          NumberField("PlannedCost", "PlannedCost", r.PlannedCost),
          TextField("ProjectDriver", "ProjectDriver", r.ProjectDriver),
          ListField("Region", "Region", r.Region),
          ListField("Country", "Country", r.Country),
          TextField("SCCategory", "SCCategory", r.SCCategory),
          TextField("BusinessDriverId", "BusinessDriverId", r.BusinessDriverId),
          TextField("LifeCycleId", "LifeCycleId", r.LifeCycleId),
          TextField("type", "Type", r.Type),
          TextField("BusinessImpact", "BusinessImpact", r.BusinessImpact)};
}

// The body's InitiativeID (its key in any letter case): a text, or the refusal's message.
std::pair<std::string, std::string> PostedInitiativeID(wefta::WebContext& k) {
  // Exactly one half of the returned pair is filled: the id, or the message of the refusal.
  // Callers test the message.
  M body;
  if (auto err = k.GetPayload(&body)) return {"", err.Text()};
  if (body.IsNil()) return {"", "The body must be an initiative record"};
  for (const auto& e : body.Entries()) {
    // "initiativeid" has 12 letters. Skipping keys of another length also keeps the index into
    // that literal within its bounds.
    if (e.key.size() != 12) continue;
    bool same = true;
    for (size_t i = 0; i < e.key.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(e.key[i])) ==
             std::tolower(static_cast<unsigned char>(std::string_view("initiativeid")[i]));
    if (!same) continue;
    const Value v = e.value.Deref();
    // A number is refused, not converted: 42 would otherwise have to match a stored "42".
    if (!v.IsString()) return {"", "InitiativeID must be a text"};
    if (v.Str().empty()) return {"", "InitiativeID is required"};
    // The first key that matches decides; a second one in another letter case is not looked at.
    return {v.Str(), ""};
  }
  return {"", "InitiativeID is required"};
}

}  // namespace
}  // namespace initiative_master

toolkit::Value InitiativeMasterController::SaveData(wefta::WebContext& k) {
  using namespace initiative_master;
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return appshared::NokResult(kSessionNotActive);
    k.Config.OutputType = wefta::OutputJson;
    // The right is checked before the body is read, so a user without it gets the same refusal
    // whatever was posted.
    auto gate = Base->RequireRight(k, kMasterAccess, Right::Update, GateAnswer::Result);
    if (!gate) return gate.Answer;
    auto [id, refusal] = PostedInitiativeID(k);
    if (!refusal.empty()) return appshared::NokResult(refusal);
    InitiativeModel posted;
    // The body is read a second time, now as a whole record. The id used below remains the one
    // from PostedInitiativeID, not the model's.
    if (auto err = k.GetPayload(&posted)) return appshared::NokResult(err.Text());
    // This is the base's own connection, so it is not closed here, unlike those GetData gets from
    // PrepareConnection.
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return appshared::NokResult("No connection");

    // Taken before the read and held to the end, so the old values in the audit rows are the ones
    // this save replaces. Two saves that both read before either wrote would log the same old
    // value twice.
    appshared::InitiativeLock lock(kAppName, id);
    std::vector<InitiativeModel> stored;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(kMasterTable)->Where(dalven::Eq("InitiativeID", Value(id))),
                                      &stored))
      return appshared::NokResult(err.Text());
    // An unknown id is refused: a save changes a record and does not create one.
    if (stored.empty()) return appshared::NokResult(kNoMasterData);
    const std::vector<MasterField> before = MasterFields(stored.front());
    const std::vector<MasterField> after = MasterFields(posted);
    M fields;
    for (size_t i = 0; i < after.size(); ++i) {
      // Each of the 18 fields gets a row, also when its text has not changed. The rows are written
      // before the update, so they remain if the update fails. A field the body leaves out is
      // saved with whatever the posted model holds for it, so the page has to send all 18.
      Base->Action(k, kMasterModule, "Update Initiative Master", after[i].label, before[i].text, after[i].text, "", "");
      fields.Set(after[i].key, after[i].value);
    }
    // The update goes by the record's own Id, not by InitiativeID, so further records with the
    // same InitiativeID stay as they are.
    auto [matched, uerr] = appshared::initiative::SetStoredFields(conn, kMasterTable, stored.front().Id, fields);
    if (uerr) return appshared::NokResult(uerr.Text());
    // Removed between the read and the update (by a writer that holds no lock).
    if (matched == 0) return appshared::NokResult(kNoMasterData);
    // Success is a bare true while refusals are Result objects, so the page has to tell the two
    // shapes apart.
    return Value(true);
  });
}

toolkit::Value InitiativeMasterController::DeleteData(wefta::WebContext& k) {
  using namespace initiative_master;
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return appshared::NokResult(kSessionNotActive);
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kMasterAccess, Right::Delete, GateAnswer::Result);
    if (!gate) return gate.Answer;
    auto [id, refusal] = PostedInitiativeID(k);
    if (!refusal.empty()) return appshared::NokResult(refusal);
    const dalven::ConnectionPtr conn = Base->Ctx ? Base->Ctx->Connection : nullptr;
    if (!conn) return appshared::NokResult("No connection");
    // Written before the removal, so that a failed removal still leaves its record.
    Base->Action(k, kMasterModule, "Remove Initiative Master", "InitiativeID", id, "", "", "");
    // A removal waits for a save of the same initiative that is under way, so it cannot fall
    // between that save's read and its update.
    appshared::InitiativeLock lock(kAppName, id);
    // The condition takes every record of the id, where SaveData changes just the first. The
    // number removed is not read, so the answer does not tell how many there were.
    auto q = conn->NewQuery()->From(kMasterTable)->Where(dalven::Eq("InitiativeID", Value(id)))->Delete();
    toolkit::Error err = q->Exec();
    // The error is kept and the query closed before the check, so the query is closed on failure
    // as well.
    q->Close();
    if (err) return appshared::NokResult(err.Text());
    return appshared::OkResult(Value(std::string("ok")));
  });
}

}  // namespace rudev::controllers
