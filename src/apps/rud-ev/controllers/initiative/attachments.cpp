// The attachments of an initiative: the reader attachmentChecker, the upload /rud-ev/initiative/doupload,
// the removal /rud-ev/initiative/removeattacment and the download /rud-ev/initiative/downloadattachment.
//
// Files live in one folder per initiative below the upload folder, named by the text the page sends
// (the document's object id, 24 hex digits; the empty text names the upload folder itself), so no
// posted text can lead outside it. An upload numbers a name that is already attached ("1 - plan.pdf",
// with a counter that carries over from file to file of one request) and never replaces a stored file:
// a computed name that is taken steps to the next free number. Everything an upload can refuse (the
// initiative, every posted file, its name and size) is checked before the first file is written, and
// when a file or the record cannot be written the files of the request are taken away again. Both
// writes set only the keys they change (Attachments, and for the upload the update stamp) on the
// document, under the initiative's lock.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "apps/rud-ev/controllers/initiative/initiative_controller.h"
#include "apps/rud-ev/controllers/initiative/write_gate.h"
#include "apps/rud-ev/controllers/initiative/initiative_read.h"
#include "apps/rud-ev/helper/helper.h"
#include "apps/shared/attachment_download.h"
#include "apps/shared/attachment_names.h"
#include "apps/shared/create_result.h"
#include "apps/shared/editor_form.h"
#include "apps/shared/rights.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/upload.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/multipart.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace initiative_attachments {

struct RemoveAttachmentBody {
  toolkit::M Attachment;
  int64_t AttachmentIndex = 0;
  std::string InitiativeID;
  std::string Initiative_id;
};
PXQ_RECORD(controllers, RemoveAttachmentBody, (Attachment)(AttachmentIndex)(InitiativeID)(Initiative_id))

namespace {

using toolkit::Value;
namespace ai = appshared::initiative;

constexpr const char* kAttachmentTable = "Initiative";
// A request's files stop stepping their number after this many taken names.
constexpr int kAttachmentNameTries = 10000;

// The object id of a 24-hex-digit text; false for any other text.
bool AttachmentObjectId(const std::string& text, toolkit::ObjectId* out) {
  return ai::IsHex24(text) && toolkit::ObjectId::FromHex(text, out);
}

// The folder of an initiative's attachments: 24 hex digits, or the empty text for the upload folder.
bool IsAttachmentFolderName(const std::string& name) { return name.empty() || ai::IsHex24(name); }

// Makes the one folder (0750) when it is not there.
void MakeAttachmentFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::create_directory(folder, ec))
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, ec);
}

// Sets the keys of `data` on the document of the id.
toolkit::Error SetOnDocument(const dalven::ConnectionPtr& conn, const toolkit::ObjectId& id, const toolkit::M& data) {
  auto q = conn->NewQuery()->From(kAttachmentTable)->Where(dalven::Eq("_id", Value(id)))->Update();
  q->SetConfig(dalven::SettingUpsert, Value(false));
  toolkit::Error err = q->Exec(toolkit::M{{"data", Value(data)}});
  q->Close();
  return err;
}

// Takes the files of a request that failed away again.
void DropWrittenFiles(const std::string& folder, const std::vector<std::string>& names) {
  for (const auto& n : names) ai::RemoveAttachmentFile(folder, n, false);
}

}  // namespace
}  // namespace initiative_attachments

std::pair<toolkit::Error, toolkit::NullableList<Attachment>> InitiativeController::attachmentChecker(
    const std::string& id) const {
  using namespace initiative_attachments;
  auto none = toolkit::NullableList<Attachment>::Empty();
  toolkit::ObjectId oid;
  if (!AttachmentObjectId(id, &oid)) return {toolkit::Error("\"" + id + "\" is not 24 hexadecimal digits"), none};
  auto [conn, cerr] = Base->PrepareConnection();
  if (cerr || !conn) return {cerr ? cerr : toolkit::Error("No connection"), none};
  appshared::ConnectionCloser closer(conn);
  std::vector<InitiativeModel> rows;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From(kAttachmentTable)->Where(dalven::Eq("_id", Value(oid))), &rows))
    return {err, none};
  if (rows.empty()) return {{}, none};
  auto list = rows.front().Attachments;
  list.MakeEmptyList();
  return {{}, list};
}

toolkit::Value InitiativeController::DoUpload(wefta::WebContext& k) {
  using namespace initiative_attachments;
  return Base->AvoidPanic([&]() -> Value {
    auto gate = initiative::RegisterWriteGate(*Base, k, Right::Update);
    if (!gate) return gate.Answer;
    {
      wefta::MultipartResult mp = k.GetPayloadMultipart();
      if (mp.Err) return Value(Base->ErrorResultInfo(mp.Err.Text()));
    }
    const std::string id = k.Form("Id");
    toolkit::ObjectId oid;
    if (!AttachmentObjectId(id, &oid))
      return Value(Base->ErrorResultInfo(id.empty() || id == "0" ? "Id: save the initiative before attaching files"
                                                                 : "Id: \"" + id + "\" is not 24 hexadecimal digits"));
    const std::string folderName = k.Form("InitiativeID");
    if (!IsAttachmentFolderName(folderName))
      return Value(Base->ErrorResultInfo("InitiativeID: \"" + folderName + "\" names no attachment folder"));
    int64_t files = 0;
    if (!toolkit::ParseInt64(k.Form("filetotal"), &files) || files < 0) files = 0;
    const int64_t maxBytes = helper::UploadMaxBytes();
    if (auto perr = ai::CheckPostedFiles(k, files, maxBytes)) return Value(Base->ErrorResultInfo(perr.Text()));
    const std::string username = Base->GetCurrentUsername(k);

    initiative::HeldInitiative held;
    if (auto err = held.Hold(*Base, oid)) return Value(Base->ErrorResultInfo(err.Text()));
    InitiativeModel& record = held.Record;

    const std::string folder = ai::JoinFolder(Base->UploadPath, folderName);
    MakeAttachmentFolder(folder);
    auto [aerr, stored] = attachmentChecker(id);
    if (aerr) return Value(Base->ErrorResultInfo(aerr.Text()));
    std::vector<std::string> storedNames;
    for (const auto& a : stored) storedNames.push_back(a.FileName);

    auto attachments = stored;
    std::vector<std::string> written;
    int counter = 0;
    for (int64_t j = 0; j < files; ++j) {
      const std::string field = "FileUpload" + std::to_string(j);
      std::string sent;
      {
        wefta::MultipartResult mp = k.GetPayloadMultipart();
        sent = appshared::UploadFileName(mp.Files[field].front()->Filename).first;
      }
      counter = ai::NextUploadCount(storedNames, sent, counter, ai::NumberOfPlusName::BeforePlus);
      toolkit::Error werr;
      std::string storedName;
      int n = counter;
      for (int attempt = 0; attempt < kAttachmentNameTries; ++attempt, ++n) {
        std::tie(werr, storedName) = appshared::UploadHandlerExclusive(k, field, folder, n, maxBytes);
        if (!appshared::IsUploadNameTaken(werr)) break;
      }
      if (werr) {
        std::printf("%s\n", werr.Text().c_str());
        DropWrittenFiles(folder, written);
        return Value(helper::CreateResult(false, Value(), werr.Text()));
      }
      written.push_back(storedName);
      Attachment a;
      a.FileName = storedName;
      a.Description = k.Form("FileDescription" + std::to_string(j));
      a.Updated_Date = toolkit::Time::Now();
      a.Updated_By = username;
      Base->Action(k, "Inititative", "Upload Attachment", "File Name", "", a.FileName, "", "");
      Base->Action(k, "Inititative", "Upload Attachment", "File Description", "", a.Description, "", "");
      attachments.push_back(std::move(a));
    }

    // The record as it now stands under the lock, with the new list and stamp.
    if (auto err = held.Reread()) {
      DropWrittenFiles(folder, written);
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    record.Attachments = attachments;
    record.Updated_Date = toolkit::Time::Now();
    record.Updated_By = username;
    const toolkit::M data{{"Attachments", Value(record.Attachments)},
                          {"updated_date", Value(record.Updated_Date)},
                          {"updated_by", Value(record.Updated_By)}};
    if (auto err = SetOnDocument(held.Conn(), oid, data)) {
      std::printf("%s\n", err.Text().c_str());
      DropWrittenFiles(folder, written);
      return Value(helper::CreateResult(false, Value(), err.Text()));
    }
    return Value(Base->SetResultInfo(false, "", Value(record)));
  });
}

toolkit::Value InitiativeController::RemoveAttacment(wefta::WebContext& k) {
  using namespace initiative_attachments;
  return Base->AvoidPanic([&]() -> Value {
    auto gate = initiative::RegisterWriteGate(*Base, k, Right::Update);
    if (!gate) return gate.Answer;
    RemoveAttachmentBody req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::ObjectId oid;
    if (!AttachmentObjectId(req.Initiative_id, &oid))
      return Value(Base->ErrorResultInfo("Initiative_id: \"" + req.Initiative_id + "\" is not 24 hexadecimal digits"));
    const std::string name = ai::LastPathElement(req.Attachment.IsNil() ? std::string() : req.Attachment.GetString("filename"));
    const std::string folder = ai::JoinFolder(Base->UploadPath, req.Initiative_id);

    initiative::HeldInitiative held;
    if (auto err = held.Hold(*Base, oid)) return Value(Base->ErrorResultInfo(err.Text()));
    InitiativeModel& record = held.Record;

    auto [aerr, stored] = attachmentChecker(req.Initiative_id);
    if (aerr) return Value(Base->ErrorResultInfo(aerr.Text()));
    std::vector<std::string> storedNames;
    for (const auto& a : stored) storedNames.push_back(a.FileName);
    const auto drop = name.empty() ? ai::AttachmentDrop{} : ai::DropNamedAttachment(storedNames, req.Initiative_id, name);
    auto kept = toolkit::NullableList<Attachment>::Empty();
    if (name.empty())
      kept = stored;
    else
      for (size_t i : drop.Kept) kept.push_back(stored[i]);

    Base->Action(k, "Initiative", "Remove Attacment", "Initiative ID", req.Initiative_id, "", "", "");
    Base->Action(k, "Initiative", "Remove Attacment", "File Name", drop.File.value_or(""), "", "", "");

    if (auto err = held.Reread()) return Value(Base->ErrorResultInfo(err.Text()));
    record.Attachments = kept;
    if (auto err = SetOnDocument(held.Conn(), oid, toolkit::M{{"Attachments", Value(record.Attachments)}}))
      return Value(Base->ErrorResultInfo(err.Text()));
    if (drop.File)
      if (auto failure = ai::RemoveAttachmentFile(folder, *drop.File, true))
        return Value(Base->ErrorResultInfo("The file " + *drop.File + " could not be removed: " + *failure));
    return Value(Base->SetResultInfo(false, "", Value(record)));
  });
}

toolkit::Value InitiativeController::DownloadAttachment(wefta::WebContext& k) {
  using namespace initiative_attachments;
  return Base->AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    const std::string id = k.Query("Id"), file = k.Query("File");
    toolkit::ObjectId oid;
    bool readable = AttachmentObjectId(id, &oid);
    if (readable) {
      const toolkit::M access = Base->GetAccess(k, "RBINITIATIVE");
      const bool reads = appshared::HoldsRight(access, Right::Read);
      dalven::Filters where{dalven::Eq("_id", Value(oid))};
      if (!reads) where.push_back(initiative::OwnedCondition(Base->GetSessionText(k, "username")));
      readable = reads || appshared::HoldsRight(access, Right::Owned);
      if (readable) {
        auto [conn, cerr] = Base->PrepareConnection();
        readable = !cerr && conn;
        if (readable) {
          appshared::ConnectionCloser closer(conn);
          auto [rows, err] = appshared::ReadAll(conn, kAttachmentTable, where, {}, {"_id", "Attachments"});
          readable = !err && ai::ListsAttachment(ai::AttachmentNamesOf(rows), file);
        }
      }
    }
    return ai::AttachmentDownload(k, ai::JoinFolder(Base->UploadPath, id), file, readable);
  });
}

}  // namespace rudev::controllers
