// The data routes of the module registry.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/modules/modules_catalogue_support.h"
#include "apps/duv-ev/controllers/modules/modules_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/modules.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

constexpr const char* kModules = "ss_modules";
constexpr int64_t kLastModuleNumber = 999;

// Saves of the registry: choosing an id and storing happen under this lock, so an id found free is
// still free when the module is stored.
std::mutex& SaveLock() {
  static std::mutex lock;
  return lock;
}

struct ModuleSavePayload {
  duvev::ModulesModel Data;
  std::string ID;
  std::string Mode;
};
PXQ_RECORD(controllers, ModuleSavePayload, (Data)(ID)(Mode))

struct ModuleLogPayload {
  std::string Modules;
  std::string Comment;
};
PXQ_RECORD(controllers, ModuleLogPayload, (Modules)(Comment))

toolkit::M Single(const char* key, toolkit::Value v) {
  toolkit::M m;
  m.Set(key, std::move(v));
  return m;
}

// The listing's stages: each module with the records of its parents, sorted by id, then narrowed to
// the given types when there are any.
toolkit::List ListingStages(const toolkit::List& types) {
  toolkit::List stages;
  stages.push_back(Single("$unwind", toolkit::M{{"path", "$parent_id"}, {"preserveNullAndEmptyArrays", true}}));
  stages.push_back(Single("$lookup", toolkit::M{{"from", kModules},
                                                {"localField", "parent_id"},
                                                {"foreignField", "_id"},
                                                {"as", "parent"}}));
  stages.push_back(Single("$unwind", toolkit::M{{"path", "$parent"}, {"preserveNullAndEmptyArrays", true}}));
  stages.push_back(Single("$group", toolkit::M{{"_id", "$_id"},
                                               {"name", Single("$first", "$name")},
                                               {"param_name", Single("$first", "$param_name")},
                                               {"type", Single("$first", "$type")},
                                               {"path", Single("$first", "$path")},
                                               {"image_src", Single("$first", "$image_src")},
                                               {"seq", Single("$first", "$seq")},
                                               {"parents", Single("$push", "$parent")},
                                               {"parent_id", Single("$push", "$parent_id")}}));
  stages.push_back(Single("$sort", toolkit::M{{"_id", 1}}));
  if (!types.empty()) {
    toolkit::List conditions;
    conditions.push_back(Single("type", Single("$in", toolkit::Value(types))));
    stages.push_back(Single("$match", Single("$and", toolkit::Value(conditions))));
  }
  return stages;
}

// Whether a module is stored under the id.
std::pair<bool, toolkit::Error> IdTaken(const dalven::ConnectionPtr& conn, const std::string& id) {
  std::vector<toolkit::M> rows;
  toolkit::Error err = ReadAll(conn->NewQuery()->From(kModules)->Select("_id")->Where(dalven::Eq("_id", id)), &rows);
  return {!rows.empty(), err};
}

}  // namespace

toolkit::Value ModulesController::GetPrototype(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(duvev::NewModules())));
  });
}

toolkit::Value ModulesController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    toolkit::M body = catalogue::PlainBody(k);
    toolkit::List types = catalogue::ListParam(body, "Type").value_or(toolkit::List());
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    auto q = conn->NewQuery()->From(kModules)->Command("pipe", toolkit::Value(ListingStages(types)));
    std::vector<duvev::ModuleExtendedModel> rows;
    toolkit::Error err = ReadAll(q, &rows);
    conn->Close();
    if (err) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(rows)));
  });
}

toolkit::Value ModulesController::GetDataParentID(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    auto q = conn->NewQuery()
                 ->From(kModules)
                 ->Select("_id", "name")
                 ->Where(dalven::In("type", "core", "primary", "dependency"));
    std::vector<toolkit::M> rows;
    toolkit::Error err = ReadAll(q, &rows);
    conn->Close();
    if (err) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(rows)));
  });
}

toolkit::Value ModulesController::Save(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRoot(k, GateAnswer::ResultInfo);
    if (!gate) return gate.Answer;
    ModuleSavePayload payload;
    if (auto err = k.GetPayload(&payload)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    duvev::ModulesModel module = payload.Data;
    std::lock_guard<std::mutex> hold(SaveLock());
    if (payload.Mode == "create") {
      // Modules may also be stored under chosen ids; a number whose id is already stored is passed
      // over, so that a create never replaces a module.
      for (bool placed = false; !placed;) {
        auto [number, serr] = Base->GetNextIdSeq("", "modules");
        if (serr) return toolkit::Value(Base->ErrorResultInfo(serr.Text()));
        // Three digits name at most 999 modules; a larger number would repeat the id of a stored module.
        if (number < 1 || number > kLastModuleNumber)
          return toolkit::Value(Base->ErrorResultInfo(
              "The module registry is full: module ids end at M999, no id is left for number " +
              std::to_string(number)));
        char id[8];
        std::snprintf(id, sizeof id, "M%03lld", static_cast<long long>(number));
        module.ID = id;
        if (!Base->Ctx || !Base->Ctx->Connection)
          return toolkit::Value(Base->ErrorResultInfo("the module registry is not reachable"));
        auto [taken, terr] = IdTaken(Base->Ctx->Connection, module.ID);
        if (terr) return toolkit::Value(Base->ErrorResultInfo(terr.Text()));
        placed = !taken;
      }
    } else {
      module.ID = payload.ID;
    }
    if (auto err = Base->Ctx->Save(module)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value("Sukses")));
  });
}

toolkit::Value ModulesController::Delete(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRoot(k, GateAnswer::Result);
    if (!gate) return gate.Answer;
    return catalogue::DeleteItemByID(*Base, k, kModules);
  });
}

toolkit::Value ModulesController::GetDataByID(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    return catalogue::ItemByID<duvev::ModulesModel>(*Base, k, kModules);
  });
}

toolkit::Value ModulesController::GetDataPath(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    toolkit::M body = catalogue::PlainBody(k);
    auto parents = catalogue::ListParam(body, "parent");
    std::vector<toolkit::M> rows;
    if (!parents) return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(rows)));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    auto q = conn->NewQuery()->From(kModules)->Select("_id", "name", "path")->Where(dalven::InList("_id", *parents));
    toolkit::Error err = ReadAll(q, &rows);
    conn->Close();
    if (err) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(rows)));
  });
}

toolkit::Value ModulesController::SaveLog(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    ModuleLogPayload payload;
    if (auto err = k.GetPayload(&payload)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    if (payload.Modules != payload.Comment) Base->Action(k, payload.Modules, payload.Comment, "-", "-", "-", "", "");
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value("Sukses")));
  });
}

}  // namespace duvev::controllers
