// The routes of the general configuration catalogue.
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/modules/config_controller.h"
#include "apps/duv-ev/controllers/modules/modules_catalogue_support.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/config.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

// Keeps the catalogue of general settings items, a hierarchy expressed in the codes themselves: a
// child's code is its parent's code, "_" and a number. The reading routes list, filter and look up
// items; changing them takes root rights. Save is the centre: under one lock it picks a code with
// the helpers below, stores the item, and removes the former entry when an item has moved to
// another parent. The helpers return their error beside the result, and that error must be tested
// before the result is used.
constexpr const char* kConfig = "ss_config_general";

struct ConfigSavePayload {
  duvev::ConfigGeneralModel Data;
  // The code under which the item is stored so far. It matters for an update; a create works out
  // its own code and does not look at it.
  std::string ID;
  // Exactly "create" makes a new item; any other text, the empty one included, is handled as an
  // update.
  std::string Mode;
};
PXQ_RECORD(controllers, ConfigSavePayload, (Data)(ID)(Mode))

// Every save of the catalogue: choosing the code and storing happen under this lock, so two saves
// never receive one code and a code found free is still free when the item is stored.
std::mutex& CodeLock() {
  // A local static is initialised once, even when the first saves arrive together, and lives on
  // for the later ones.
  static std::mutex lock;
  return lock;
}

// Draws of the "config" sequence one top-level create may make while the codes it gives are taken.
constexpr int kTopLevelDraws = 1000;

// The codes of the stored items under the parent (children and their descendants): the codes that
// contain the parent's code and "_", compared without regard to case.
std::pair<std::vector<std::string>, toolkit::Error> CodesUnder(const dalven::ConnectionPtr& conn,
                                                               const std::string& parent) {
  std::vector<toolkit::M> rows;
  // The added "_" keeps similar codes apart: for the parent "CF1" the search is for "CF1_", which
  // "CF1_0" and "CF1_0_2" contain but "CF10_0" does not.
  auto q = conn->NewQuery()->From(kConfig)->Select("_id")->Where(dalven::Contains("_id", parent + "_"));
  toolkit::Error err = ReadAll(q, &rows);
  std::vector<std::string> codes;
  for (const auto& r : rows) codes.push_back(toolkit::ToString(r.Get("_id")));
  return {codes, err};
}

// Whether an item is stored under the code.
std::pair<bool, toolkit::Error> CodeTaken(const dalven::ConnectionPtr& conn, const std::string& code) {
  std::vector<toolkit::M> rows;
  toolkit::Error err = ReadAll(conn->NewQuery()->From(kConfig)->Select("_id")->Where(dalven::Eq("_id", code)), &rows);
  // After a failed read the first value may be false just because no row arrived, so it says
  // nothing about the code until the error has been ruled out.
  return {!rows.empty(), err};
}

// The next child code of the parent: the parent's code, "_" and the count of the stored codes under it;
// when that code is already stored (as after a removal), the next number whose code is free.
std::string NextChildCode(const std::string& parent, const std::vector<std::string>& codes) {
  std::set<std::string> taken(codes.begin(), codes.end());
  // The count is only a starting point. With "CF1_0" and "CF1_2" stored under "CF1" it is 2,
  // "CF1_2" is taken, and the result is "CF1_3". Descendants count as well, so "CF1_0" and
  // "CF1_0_0" lead to "CF1_2". The loop ends because the set is finite.
  size_t n = codes.size();
  while (taken.count(parent + "_" + std::to_string(n))) ++n;
  return parent + "_" + std::to_string(n);
}

}  // namespace

toolkit::Value ConfigController::Default(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputTemplate;
    toolkit::M prototype;
    // The blank item sits under "Base" within "Prototype", so the view reads it as a nested value.
    prototype.Set("Base", toolkit::Value(duvev::NewConfigGeneral()));
    toolkit::M data;
    data.Set("Prototype", toolkit::Value(prototype));
    return toolkit::Value(data);
  });
}

toolkit::Value ConfigController::GetPrototype(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(duvev::NewConfigFilter())));
  });
}

toolkit::Value ConfigController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    toolkit::M form;
    if (auto err = k.GetForms(&form)) return catalogue::NokResult(Base->UserMessage(err.Text()));
    // A request without form fields can leave the map nil; an empty one in its place lets the
    // lookup below find no category.
    if (form.IsNil()) form = toolkit::M();
    toolkit::Value category = form.Get("category");
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return catalogue::NokResult(Base->UserMessage(cerr.Text()));
    auto q = conn->NewQuery()->From(kConfig);
    const bool number = category.IsNumber() || category.GetSpecial() == toolkit::Special::NumberText;
    // A missing or empty category adds no condition, and the whole catalogue is listed. A category
    // sent as 12 is searched as the number 12 and as the text "12".
    if (number || (category.IsString() && !category.Str().empty())) {
      // Items keep their categories as texts: a value that arrived as a number also matches its text
      // exactly as it was sent.
      toolkit::List values{category};
      if (number) values.push_back(toolkit::Value(k.Form("category")));
      q->Where(dalven::InList("category", values));
    }
    std::vector<duvev::ConfigGeneralModel> rows;
    toolkit::Error err = ReadAll(q, &rows);
    // Closed ahead of the error test, so that both outcomes release the connection; this method
    // has no closer object to do it.
    conn->Close();
    if (err) return catalogue::NokResult(Base->UserMessage(err.Text()));
    // The order is established here in memory, as the query itself asks for none.
    duvev::SortConfigGeneralList(rows);
    return catalogue::OkResult(toolkit::Value(rows));
  });
}

toolkit::Value ConfigController::Save(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // Stands before the payload is decoded, so a user without root rights gets the refusal
    // whatever was sent.
    auto gate = Base->RequireRoot(k, GateAnswer::ResultInfo);
    if (!gate) return gate.Answer;
    ConfigSavePayload payload;
    if (auto err = k.GetPayload(&payload)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);

    duvev::ConfigGeneralModel item = payload.Data;
    const bool create = payload.Mode == "create";
    // Held until the lambda returns, across the search for a code, the store and the removal of a
    // former entry. Releasing it earlier would let another save pick the same code in between.
    std::lock_guard<std::mutex> hold(CodeLock());
    if (item.Parent_ID.empty()) {
      if (create) {
        // Items may also be stored under chosen codes; a number whose code is already stored is passed
        // over, so that a create never replaces an item.
        bool placed = false;
        for (int draw = 0; draw < kTopLevelDraws && !placed; ++draw) {
          // Each round uses up a number of the sequence, even if its code turns out to be taken.
          // If the number is 12 and "CF12" is stored, the next round asks for another number.
          auto [number, serr] = Base->GetNextIdSeq("", "config");
          if (serr) return toolkit::Value(Base->ErrorResultInfo(serr.Text()));
          item.ID = "CF" + std::to_string(number);
          auto [taken, terr] = CodeTaken(conn, item.ID);
          if (terr) return toolkit::Value(Base->ErrorResultInfo(terr.Text()));
          placed = !taken;
        }
        if (!placed) return toolkit::Value(Base->ErrorResultInfo("No free configuration code was found"));
      } else {
        // For an update the payload's ID decides which item is replaced, not the one inside its
        // Data.
        item.ID = payload.ID;
      }
      if (auto err = Base->Ctx->Save(item)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
      return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value("Sukses")));
    }

    // The list may name several parents, but the first alone determines the code.
    const std::string parent = item.Parent_ID.front();
    auto [codes, lerr] = CodesUnder(conn, parent);
    if (lerr) return toolkit::Value(Base->ErrorResultInfo(lerr.Text()));
    std::string former;
    if (create) {
      item.ID = NextChildCode(parent, codes);
    } else {
      bool stays = false;
      for (const auto& c : codes)
        if (c == payload.ID) stays = true;
      // An item whose code already lies under the parent keeps it. Otherwise it has changed
      // parents and needs a new code: "CF3_1" moved to "CF7", which has no children yet, becomes
      // "CF7_0", and "CF3_1" is remembered for removal.
      if (stays) {
        item.ID = payload.ID;
      } else {
        item.ID = NextChildCode(parent, codes);
        former = payload.ID;
      }
    }
    // The new entry is stored before the former one is removed, so a failed store leaves the item
    // where it was. If the removal fails instead, both entries exist and the caller gets the
    // error.
    if (auto err = Base->Ctx->Save(item)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    // `former` is filled just for a move, so creates and plain updates skip the removal.
    if (!former.empty() && former != item.ID) {
      auto q = conn->NewQuery()->From(kConfig)->Where(dalven::Eq("_id", former))->Delete();
      toolkit::Error derr = q->Exec();
      q->Close();
      if (derr) return toolkit::Value(Base->ErrorResultInfo(derr.Text()));
    }
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value("Sukses")));
  });
}

toolkit::Value ConfigController::GetDataByID(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    return catalogue::ItemByID<duvev::ConfigGeneralModel>(*Base, k, kConfig);
  });
}

toolkit::Value ConfigController::Delete(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRoot(k, GateAnswer::Result);
    if (!gate) return gate.Answer;
    return catalogue::DeleteItemByID(*Base, k, kConfig);
  });
}

toolkit::Value ConfigController::GetDataParentID(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return catalogue::NokResult(Base->UserMessage(cerr.Text()));
    std::vector<duvev::ConfigGeneralModel> rows;
    // Top-level items are those whose parent list is stored empty, the same trait by which Save
    // tells them from children.
    toolkit::Error err =
        ReadAll(conn->NewQuery()->From(kConfig)->Where(dalven::Eq("parent_id", toolkit::Value(toolkit::List()))), &rows);
    conn->Close();
    if (err) return catalogue::NokResult(Base->UserMessage(err.Text()));
    toolkit::List out;
    for (const auto& r : rows) out.push_back(toolkit::Value(toolkit::M{{"text", r.Name}, {"value", r.ID}}));
    // Success is answered with the bare list of text and value pairs, whereas the failures above
    // come as a result record; a caller has to tell the two apart.
    return toolkit::Value(out);
  });
}

toolkit::Value ConfigController::CheckParent(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    toolkit::Error derr;
    toolkit::M body = catalogue::PlainBody(k, &derr);
    if (derr) return catalogue::NokResult(Base->UserMessage(derr.Text()));
    auto id = catalogue::TextParam(body, "id");
    // Without an id there is nothing that could be a parent, so the answer is given before any
    // connection is opened.
    if (!id) return toolkit::Value(false);
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return catalogue::NokResult(Base->UserMessage(cerr.Text()));
    std::vector<duvev::ConfigGeneralModel> rows;
    toolkit::Error err = ReadAll(conn->NewQuery()->From(kConfig), &rows);
    conn->Close();
    if (err) return catalogue::NokResult(Base->UserMessage(err.Text()));
    // The comparison runs over the whole catalogue in memory and looks at the first parent only,
    // in line with how Save derives codes. A further parent in an item's list does not make the
    // answer true.
    for (const auto& r : rows)
      if (!r.Parent_ID.empty() && r.Parent_ID.front() == *id) return toolkit::Value(true);
    return toolkit::Value(false);
  });
}

}  // namespace duvev::controllers
