// The removals of the initiative register: a whole initiative (/web-cb/initiative/remove) and one
// attachment (/web-cb/initiative/removeattacment). Both hold the initiative's lock from their first
// read of the record on, so they never interleave with a save of the same initiative.
#include <filesystem>
#include <system_error>

#include "apps/shared/attachment_names.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/editor_form.h"
#include "apps/shared/initiative_lock.h"
#include "apps/shared/rights.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/initiative/change_log.h"
#include "apps/web-cb/controllers/initiative/initiative_controller.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace initiative_removal {

struct RemoveRequest {
  std::string Id;
};
PXQ_RECORD(controllers, RemoveRequest, (Id))

struct AttachmentRequest {
  toolkit::M Attachment;
  int64_t AttachmentIndex = 0;
  std::string InitiativeID;
  std::string Initiative_id;
};
PXQ_RECORD(controllers, AttachmentRequest, (Attachment)(AttachmentIndex)(InitiativeID)(Initiative_id))

namespace {

using toolkit::Value;

constexpr const char* kRemovalTable = "Initiative";
constexpr const char* kRemovalApp = "web-cb";

// The record of the id; "Not found" when none has it.
toolkit::Error ReadRecord(const std::shared_ptr<orm::DataContext>& ctx, const toolkit::ObjectId& id,
                          InitiativeModel* out) {
  if (!ctx || !ctx->Connection) return toolkit::Error("No connection");
  std::vector<InitiativeModel> rows;
  auto q = ctx->Connection->NewQuery()->From(kRemovalTable)->Where(dalven::Eq("_id", Value(id)));
  if (auto err = appshared::ReadAll(q, &rows)) return err;
  if (rows.empty()) return toolkit::Error("Not found");
  *out = rows.front();
  return {};
}

// Whether `name` is one plain file name whose path lies inside `folder` (links resolved).
bool InsideFolder(const std::string& folder, const std::string& name) {
  if (name.empty() || !appshared::initiative::IsPlainFolderName(name)) return false;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(fs::path(folder), ec);
  if (ec) return false;
  const fs::path file = fs::weakly_canonical(fs::path(folder) / name, ec);
  return !ec && file.parent_path() == root;
}

}  // namespace
}  // namespace initiative_removal

toolkit::Value InitiativeController::Remove(wefta::WebContext& k) {
  using namespace initiative_removal;
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "INITIATIVE", Right::Delete);
    if (!gate) return gate.Answer;
    RemoveRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::ObjectId oid;
    if (!appshared::initiative::IsHex24(req.Id) || !toolkit::ObjectId::FromHex(req.Id, &oid))
      return Value(Base->ErrorResultInfo("Id: \"" + req.Id + "\" is not 24 hexadecimal digits"));

    initiative::ChangeLogNames names;
    if (auto err = initiative::ReadChangeLogNames(Base->Ctx, &names)) return Value(Base->ErrorResultInfo(err.Text()));
    InitiativeModel stored;
    if (auto err = ReadRecord(Base->Ctx, oid, &stored)) return Value(Base->ErrorResultInfo(err.Text()));
    appshared::InitiativeLock lock(kRemovalApp, stored.InitiativeID);
    // Read again under the lock: the trail shows the record as it is removed.
    if (auto err = ReadRecord(Base->Ctx, oid, &stored)) return Value(Base->ErrorResultInfo(err.Text()));

    // The trail is made from the stored record first and written once the delete succeeded.
    const auto entries = initiative::RemovalEntries(stored, names);
    auto q = Base->Ctx->Connection->NewQuery()->From(kRemovalTable)->Where(dalven::Eq("InitiativeID", stored.InitiativeID));
    q->Delete();
    toolkit::Error derr = q->Exec();
    q->Close();
    if (derr) return Value(Base->ErrorResultInfo(derr.Text()));
    for (const auto& e : entries)
      Base->Action(k, initiative::kChangeLogModule, "Remove Initiative", e.What, e.Old, e.New, "", "");
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

toolkit::Value InitiativeController::RemoveAttacment(wefta::WebContext& k) {
  using namespace initiative_removal;
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // What an edit needs: Update, or Owned for one of the record's owners (checked once it is read).
    const toolkit::M access = Base->GetAccess(k, "INITIATIVE");
    const bool update = appshared::HoldsRight(access, Right::Update);
    if (!update && !appshared::HoldsRight(access, Right::Owned))
      return Value(Base->ErrorResultInfo("Access denied"));
    AttachmentRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::ObjectId oid;
    if (!appshared::initiative::IsHex24(req.Initiative_id) || !toolkit::ObjectId::FromHex(req.Initiative_id, &oid))
      return Value(Base->ErrorResultInfo("Initiative_id: \"" + req.Initiative_id + "\" is not 24 hexadecimal digits"));
    const std::string element = appshared::initiative::LastPathElement(req.InitiativeID);
    if (!element.empty() && !appshared::initiative::IsPlainFolderName(element))
      return Value(Base->ErrorResultInfo("InitiativeID: \"" + req.InitiativeID + "\" names no attachment folder"));
    const std::string folder = appshared::initiative::JoinFolder(Base->UploadPath, element);
    const std::string name = req.Attachment.IsNil() ? std::string() : req.Attachment.GetString("filename");

    InitiativeModel record;
    if (auto err = ReadRecord(Base->Ctx, oid, &record)) return Value(Base->ErrorResultInfo(err.Text()));
    appshared::InitiativeLock lock(kRemovalApp, record.InitiativeID);
    if (!update) {
      Value fullname = k.Session("fullname", Value(""));
      if (!initiative::IsOwnedBy(record, fullname.IsString() ? fullname.Str() : std::string()))
        return Value(Base->ErrorResultInfo("Access denied"));
    }

    auto [aerr, stored] = attachmentChecker(req.Initiative_id);
    if (aerr) return Value(Base->ErrorResultInfo(aerr.Text()));
    std::vector<std::string> storedNames;
    for (const auto& a : stored) storedNames.push_back(a.FileName);
    const auto drop = appshared::initiative::DropNamedAttachment(storedNames, req.Initiative_id, name);
    // Stored names are whatever whole-record saves posted: only a plain name inside the folder is
    // ever deleted, and any other is refused before the record or a file changes.
    if (drop.File && !InsideFolder(folder, *drop.File))
      return Value(Base->ErrorResultInfo("Attachment: \"" + *drop.File + "\" names no file of the attachment folder"));

    auto kept = toolkit::NullableList<Attachment>::Empty();
    for (size_t i : drop.Kept) kept.push_back(stored[i]);
    if (auto err = ReadRecord(Base->Ctx, oid, &record)) return Value(Base->ErrorResultInfo(err.Text()));
    record.Attachments = kept;
    if (auto err = Base->Ctx->Save(record)) return Value(Base->ErrorResultInfo(err.Text()));
    if (drop.File)
      if (auto failure = appshared::initiative::RemoveAttachmentFile(folder, *drop.File, true))
        return Value(Base->ErrorResultInfo("The file " + *drop.File + " could not be removed: " + *failure));
    return Value(Base->SetResultInfo(false, "", Value(record)));
  });
}

}  // namespace webcb::controllers
