// Listing, reading and removal of hosted applications, and the removal of a logo file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/applications/app_setup_support.h"
#include "apps/duv-ev/controllers/applications/application_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/masters.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/result.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::Error;
using toolkit::M;
using toolkit::Value;

// The answer of the error in the user's words (the detail goes to the log), or a success.
Value ResultOf(const BaseController& base, const Error& err) {
  // A success carries an empty Value as its data; routes that have something to return use
  // OkResult instead.
  toolkit::Result res;
  if (err) res.SetErrorTxt(base.UserMessage(err.Text()));
  else res.SetData(Value());
  return Value(res);
}

// The object id of the body's "id": a text of 24 hexadecimal digits, else the failure guard ends the
// request.
toolkit::ObjectId IdOf(const Value& v) {
  // A number fails the text test and a text of 23 digits fails FromHex; both throw. Call it only
  // inside an AvoidPanic body, as the routes below do.
  toolkit::ObjectId id;
  if (!v.IsString() || !toolkit::ObjectId::FromHex(v.Str(), &id))
    throw std::runtime_error("application id " + toolkit::ToString(v) + " is not 24 hexadecimal digits");
  return id;
}

// The 24 hexadecimal digits of a stored id (an object id, or its text); empty for anything else.
std::string IdText(const Value& v) {
  // Unlike IdOf this does not throw, because GetReference applies it to stored rows, and one row
  // with an odd id should not end the whole listing. A stored text passes through ObjectId, so
  // both forms come out as Hex() writes them.
  toolkit::ObjectId id;
  if (v.GetSpecial() == toolkit::Special::ObjectId) return v.AsObjectId().Hex();
  if (v.IsString() && toolkit::ObjectId::FromHex(v.Str(), &id)) return id.Hex();
  return std::string();
}

}  // namespace

// Every record is read, then filtered by what the caller holds, so the answer can be shorter than
// the collection, or empty, without any error.
Value ApplicationController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    std::vector<ApplicationModel> apps;
    Error ferr = ReadAll(conn->NewQuery()->From("ss_application"), &apps);
    // The rows are in memory by now, so the connection is given back before the error is looked
    // at; success and failure both release it.
    conn->Close();
    if (ferr) return Value(Base->ErrorResultInfo(ferr.Text()));
    std::vector<ApplicationModel> held;
    // Held records are moved out of apps, which must not be read after this loop.
    for (auto& app : apps)
      if (Base->HoldsApplication(k, app.ID.Hex())) held.push_back(std::move(app));
    return Value(Base->SetResultInfo(false, "", Value(held)));
  });
}

Value ApplicationController::GetReference(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    std::vector<M> rows;
    // Only two fields are fetched, into plain maps instead of ApplicationModel. That is why the id
    // below has to go through IdText before the access test.
    Error ferr = ReadAll(conn->NewQuery()->From("ss_application")->Select("_id", "name"), &rows);
    conn->Close();
    if (ferr) return Value(Base->ErrorResultInfo(ferr.Text()));
    std::vector<M> held;
    for (auto& row : rows)
      if (Base->HoldsApplication(k, IdText(row.Get("_id")))) held.push_back(std::move(row));
    return Value(Base->SetResultInfo(false, "", Value(held)));
  });
}

Value ApplicationController::GetDataByID(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    // Asks the gate for a refusal in the Result form that this route's other answers have; GetData
    // and GetReference answer with ResultInfo and use the gate's default.
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    M body;
    if (auto err = k.GetPayload(&body)) return ResultOf(*Base, err);
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return ResultOf(*Base, cerr);
    // From here on the closer releases the connection on every way out, the exception thrown by
    // IdOf included.
    ConnectionCloser closer(conn);
    if (!body.Has("id")) return NokResult("Parameter ID is not defined.");
    toolkit::ObjectId id = IdOf(*body.Find("id"));
    // Tested before the record is read, so a caller who does not hold the application gets this
    // answer without the store being asked for it.
    if (!Base->HoldsApplication(k, id.Hex())) return NokResult("Access denied");
    std::vector<ApplicationModel> apps;
    // Reading into a list keeps two cases apart: a failed read gives an error, while an id without
    // a record gives an empty list and the answer "Not found".
    Error ferr = ReadAll(conn->NewQuery()->From("ss_application")->Where(dalven::Eq("_id", id))->Take(1), &apps);
    if (ferr) return ResultOf(*Base, ferr);
    if (apps.empty()) return NokResult("Not found");
    ApplicationModel& app = apps.front();
    // Sorts the copy that was just read; the stored order does not change.
    SortConfigGeneralList(app.ConfigSummaryFields);
    return OkResult(Value(app));
  });
}

Value ApplicationController::GetRegions(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    if (!Base->IsRoot(k)) return NokResult("Only an administrator may change hosted applications");
    M body;
    if (auto err = k.GetPayload(&body)) return ResultOf(*Base, err);
    if (!body.Has("id")) return NokResult("Parameter ID is not defined.");
    // The id is taken before a connection is opened, so a malformed one ends the request without
    // using the store.
    const toolkit::ObjectId id = IdOf(*body.Find("id"));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return ResultOf(*Base, cerr);
    ConnectionCloser closer(conn);
    std::vector<RegionModel> rows;
    // The collection's name is derived from the id alone; the application's own record is not read
    // here.
    if (Error ferr = ReadAll(conn->NewQuery()->From(Base->AppTableNameNoKey(id.Hex(), "Region")), &rows))
      return ResultOf(*Base, ferr);
    return OkResult(Value(rows));
  });
}

// The record goes first and the collections follow in the order listed. The first failure ends the
// request, so collections after the failing one keep their documents although the record is
// already gone.
Value ApplicationController::Delete(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    if (!Base->IsRoot(k))
      return NokResult("Only an administrator may change hosted applications");
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return ResultOf(*Base, cerr);
    ConnectionCloser closer(conn);
    M body;
    // A body that cannot be read is treated as an empty one and so gets the answer for a missing
    // id.
    if (k.GetPayload(&body)) body = M();
    // This year picks the two yearly collections: a removal made in 2024 empties those of 2024 and
    // leaves those of 2023 as they are.
    const int64_t year = appsetup::Now().Local().Year();
    if (!body.Has("id")) return NokResult("Parameter ID is not defined");
    const Value& idValue = *body.Find("id");
    toolkit::ObjectId id = IdOf(idValue);
    const std::string appID = idValue.Str();
    // Read once for all the collection deletes below; false when Base has no context.
    const bool pooling = Base->Ctx && Base->Ctx->Pooling();
    {
      auto q = conn->NewQuery()->From("ss_application")->Where(dalven::Eq("_id", id))->Delete();
      Error err = q->Exec(M());
      q->Close();
      if (err) return ResultOf(*Base, err);
    }
    const std::vector<std::string> tables = {
        Base->AppTableNameNoKey(appID, "MasterLifeCycle"),
        Base->SCTableNameNoKey(year, appID, "BusinessDriverL1"),
        Base->SCTableNameNoKey(year, appID, "SummaryBusinessDriver"),
        Base->AppTableNameNoKey(appID, "Region"),
        Base->AppTableNameNoKey(appID, "InitiativeTags"),
        Base->AppTableNameNoKey(appID, "ConfigFilter"),
        Base->AppTableNameNoKey(appID, "ss_config_summary_field")};
    for (const auto& table : tables) {
      // There is no Where on purpose: the query covers every document of the collection. What
      // confines it to one application is the name, which was built from its id.
      auto q = conn->NewQuery()->From(table)->SetConfig("pooling", pooling)->Delete();
      Error err = q->Exec(M());
      q->Close();
      if (err) return ResultOf(*Base, err);
    }
    return ResultOf(*Base, Error());
  });
}

Error ApplicationController::deleteLogo(const std::string& filename) {
  namespace fs = std::filesystem;
  // Both paths are normalised as text, so that ".." steps are resolved before they are compared.
  // With the folder "/up", the name "a/../../x" becomes "/x", which relative to the folder is
  // "../x", and its first element ".." rejects it.
  const fs::path folder = fs::path(Base->UploadPath).lexically_normal();
  const fs::path target = (folder / fs::path(filename)).lexically_normal();
  fs::path rel = target.lexically_relative(folder);
  // A name leading outside the upload folder (or naming the folder itself) removes nothing.
  if (filename.empty() || fs::path(filename).is_absolute() || rel.empty() || *rel.begin() == ".." || rel == ".")
    return Error();
  struct stat st {};
  // A file that is already gone counts as success, so Save can replace a logo whose file has
  // vanished. lstat looks at the entry itself, so a symbolic link is found even when its target is
  // missing, and unlink then removes the link, not the target.
  if (::lstat(target.c_str(), &st) != 0) return Error();
  if (::unlink(target.c_str()) != 0) return Error("remove " + filename + ": " + std::strerror(errno));
  return Error();
}

}  // namespace duvev::controllers
