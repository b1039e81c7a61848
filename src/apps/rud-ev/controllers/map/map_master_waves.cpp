// The rollout map's master waves: the list of a country's waves, the save of a batch of new and edited
// waves and the delete of one, on "MasterWave" through the shared Ctx, each change with its "Map View"
// audit rows. Saves and deletes pass the "RBMAP" rights gate first (Create for a wave without id, Update
// with one, Delete), so a refused request writes nothing.
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/map/map_controller.h"
#include "apps/rud-ev/models/rollout.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/date_format.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/result.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

constexpr const char* kWaveModule = "Map View";
constexpr const char* kWaveAccess = "RBMAP";
constexpr const char* kWaveFormat = "yyyy-MM-dd HH:mm:ss";
// The most waves one save takes (the page saves one at a time) and the most a country's list answers
// (more than a country's roll-out plans in years).
constexpr size_t kMaxWavesPerSave = 100;
constexpr size_t kMaxWavesListed = 1000;

// The keys a posted wave needs, and the ones it may hold.
const std::vector<appshared::BodyKey>& WaveKeys() {
  static const std::vector<appshared::BodyKey> keys = {
      {"Country", appshared::BodyType::Text},    {"Name", appshared::BodyType::Text},
      {"DateStart", appshared::BodyType::Text},  {"DateFinish", appshared::BodyType::Text},
      {"CountryCode", appshared::BodyType::Text, false}, {"_id", appshared::BodyType::Text, false}};
  return keys;
}

// The Result of a master-wave route, its Duration counted from the route's start.
struct WaveAnswer {
  std::shared_ptr<toolkit::Result> r = toolkit::NewResult();
  Value Ok(const Value& data) {
    r->SetData(data);
    return Value(*r);
  }
  Value Nok(const std::string& text) {
    r->SetErrorTxt(text);
    return Value(*r);
  }
};

// The road of the three routes: JSON output, the session check, then the work.
template <class F>
Value WaveRoute(const BaseController& base, wefta::WebContext& k, F&& work) {
  return base.AvoidPanic([&]() -> Value {
    k.Config.OutputType = wefta::OutputJson;
    WaveAnswer answer;
    auto guard = base.LoadBaseAjaxServ(k);
    if (!guard) return answer.Nok(kSessionNotActive);
    // The waves are rud-ev's: an account without a rud-ev role reads and changes none.
    if (!base.IsUser(k)) return answer.Nok(kAccessDenied);
    if (!base.Ctx) return answer.Nok("No connection");
    return work(answer);
  });
}

// A wave under its stored keys, which are its JSON keys too.
M WaveJson(const rudev::MasterWaveModel& w) {
  return M{{"_id", Value(w.Id)},           {"CountryCode", Value(w.CountryCode)}, {"Country", Value(w.Country)},
           {"Name", Value(w.Name)},        {"DateStart", Value(w.DateStart)},     {"DateFinish", Value(w.DateFinish)}};
}

// A wave's "_id" in the payload (its JSON key, as the list answers it) into *id; the refusal's text when
// it is no text.
std::string PostedWaveId(const Value& record, std::string* id) {
  if (!record.IsMap() || !record.AsM().Has("_id")) return "";
  const Value v = record.AsM().Get("_id").Deref();
  if (v.IsNil()) return "";
  if (!v.IsString()) return "_id must be a text";
  *id = v.Str();
  return "";
}

std::string WaveDate(const toolkit::Time& t) { return toolkit::Date2String(t, kWaveFormat); }

// The three audit rows of a wave's save, old values from the stored wave (none for a new one).
void AuditWave(const BaseController& base, wefta::WebContext& k, const char* action, const rudev::MasterWaveModel* old,
               const rudev::MasterWaveModel& sent) {
  base.Action(k, kWaveModule, action, "Name", old ? old->Name : "", sent.Name, "", "");
  base.Action(k, kWaveModule, action, "DateStart", old ? WaveDate(old->DateStart) : "", WaveDate(sent.DateStart), "", "");
  base.Action(k, kWaveModule, action, "DateFinish", old ? WaveDate(old->DateFinish) : "", WaveDate(sent.DateFinish), "",
              "");
}

}  // namespace

Value MapController::GetMasterWaveByCountry(wefta::WebContext& k) {
  return WaveRoute(*Base, k, [&](WaveAnswer& answer) -> Value {
    rudev::MasterWaveModel p;
    if (auto err = k.GetPayload(&p)) return answer.Nok(err.Text());
    // A country's list is bounded, however many waves were stored under it.
    auto [cur, err] = Base->Ctx->Find(rudev::MasterWaveModel{},
                                      M{{"where", Value(dalven::Eq("Country", Value(p.Country)))},
                                        {"limit", Value(static_cast<int64_t>(kMaxWavesListed))}});
    if (err || !cur) return answer.Nok(err ? err.Text() : "No cursor");
    std::vector<rudev::MasterWaveModel> rows;
    toolkit::Error ferr = cur->Fetch(&rows, 0, true);
    if (ferr) return answer.Nok(ferr.Text());
    toolkit::List out;
    for (const auto& w : rows) out.emplace_back(WaveJson(w));
    return answer.Ok(Value(std::move(out)));
  });
}

Value MapController::SaveMasterWave(wefta::WebContext& k) {
  return WaveRoute(*Base, k, [&](WaveAnswer& answer) -> Value {
    // The body and every wave of it are checked before anything is read or written.
    const wefta::JsonBodyTree& tree = k.JsonBody();
    if (std::string fault = appshared::WriteBodyFault(tree, {{"Data", appshared::BodyType::ObjectList}}); !fault.empty())
      return answer.Nok(fault);
    if (std::string fault = appshared::ListItemsFault(tree.Tree.AsM().Get("Data"), "Data", kMaxWavesPerSave, WaveKeys());
        !fault.empty())
      return answer.Nok(fault);
    M body;
    if (auto err = k.GetPayload(&body)) return answer.Nok(err.Text());
    if (body.IsNil() || !body.Get("Data").IsList()) return answer.Nok("Data must be a list of master waves");
    std::vector<rudev::MasterWaveModel> waves;
    // Record by record, as the payload of one wave decodes (its "_id" the wave's Id).
    const Value data = body.Get("Data");
    for (const Value& item : data.Items()) {
      rudev::MasterWaveModel wave;
      if (auto err = toolkit::DecodeValue(item, toolkit::TypeOf<rudev::MasterWaveModel>(), &wave))
        return answer.Nok("Payload Decode Error: " + err.Text());
      if (auto refused = PostedWaveId(item, &wave.Id); !refused.empty()) return answer.Nok(refused);
      if (appshared::TrimBlanks(wave.Name).empty() || appshared::TrimBlanks(wave.Country).empty())
        return answer.Nok("Every master wave needs a name and a country");
      waves.push_back(std::move(wave));
    }
    // Every record's right before anything is written.
    for (const auto& wave : waves)
      if (auto gate = Base->RequireRight(k, kWaveAccess, wave.Id.empty() ? Right::Create : Right::Update, GateAnswer::Result);
          !gate)
        return answer.Nok(kAccessDenied);
    for (auto& wave : waves) {
      if (wave.Id.empty()) {
        wave.Id = toolkit::ObjectId::New().Hex();
        AuditWave(*Base, k, "Create Master Wave", nullptr, wave);
      } else {
        auto [cur, err] = Base->Ctx->Find(rudev::MasterWaveModel{}, M{{"where", Value(dalven::Eq("_id", Value(wave.Id)))}});
        if (err || !cur) return answer.Nok(err ? err.Text() : "No cursor");
        std::vector<rudev::MasterWaveModel> stored;
        if (auto ferr = cur->Fetch(&stored, 0, true)) return answer.Nok(ferr.Text());
        // An id that names no stored wave is stored under that id, its old values empty.
        const rudev::MasterWaveModel none;
        AuditWave(*Base, k, "Update Master Wave", stored.empty() ? &none : &stored.front(), wave);
      }
      if (auto err = Base->Ctx->Save(wave)) return answer.Nok(err.Text());
    }
    return answer.Ok(Value(std::string("ok")));
  });
}

Value MapController::DeleteMasterWave(wefta::WebContext& k) {
  return WaveRoute(*Base, k, [&](WaveAnswer& answer) -> Value {
    if (auto gate = Base->RequireRight(k, kWaveAccess, Right::Delete, GateAnswer::Result); !gate)
      return answer.Nok(kAccessDenied);
    M body;
    if (auto err = k.GetPayload(&body)) return answer.Nok(err.Text());
    if (body.IsNil()) return answer.Nok("The body must be a master wave");
    rudev::MasterWaveModel p;
    if (auto err = k.GetPayload(&p)) return answer.Nok(err.Text());
    if (auto refused = PostedWaveId(Value(body), &p.Id); !refused.empty()) return answer.Nok(refused);
    // Written before the delete, so that a failed delete still leaves its row.
    Base->Action(k, kWaveModule, "Delete Master Wave", "Id", p.Id, "", "", "");
    // No wave has the empty id (a save without one gives a new id), so it is the not-found answer the
    // store gives for an unknown id; the store itself refuses a delete without an id.
    if (p.Id.empty()) return answer.Nok("not found [map[_id:]]");
    const dalven::ConnectionPtr conn = Base->Ctx->Connection;
    if (!conn) return answer.Nok("No connection");
    // By the record's id, as the mapper deletes, so that an id no wave has (the empty one too) answers
    // the store's not-found error.
    auto q = conn->NewQuery()->From(p.TableName())->Delete();
    toolkit::Error err = q->Exec(M{{"data", Value(M{{"_id", Value(p.Id)}})}});
    q->Close();
    if (err) return answer.Nok(err.Text());
    return answer.Ok(Value(std::string("ok")));
  });
}

}  // namespace rudev::controllers
