// The initiative editor's smaller writes: the removal of an initiative, the removal of an attachment
// and the change of its description, and the risks and issues. Each holds the initiative's lock; the
// attachment and risk routes set only the list they own on the group's records (a keyed UPDATE), so
// keys that other record shapes hold survive.
#include <system_error>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/initiative/attachment_folder.h"
#include "apps/duv-ev/controllers/initiative/audit.h"
#include "apps/duv-ev/controllers/initiative/audit_tables.h"
#include "apps/duv-ev/controllers/initiative/initiative_lock.h"
#include "apps/duv-ev/controllers/initiative/initiative_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/shared/upload.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/result.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace initiative_changes {

// The body of the removal.
struct RemoveRequest {
  std::string Id;
  std::string Key;
  // Picks the yearly scorecard table whose names the audit rows print; 0 when the body does not
  // give it.
  int64_t SCYear = 0;
};
PXQ_RECORD(controllers, RemoveRequest, (Id)(Key)(SCYear))

// The body of the attachment routes.
struct AttachmentRequest {
  // Only its "filename" is read, to find the stored entry; a nil map counts as an empty file name.
  toolkit::M Attachment;
  int64_t AttachmentIndex = 0;
  // The group's text id: it selects the records, names the lock and becomes part of the attachment
  // folder's path. Initiative_id below serves only to match the file name.
  std::string InitiativeID;
  std::string Initiative_id;
  std::string Key;
  std::string Description;
};
PXQ_RECORD(controllers, AttachmentRequest, (Attachment)(AttachmentIndex)(InitiativeID)(Initiative_id)(Key)(Description))

// The body of the risk routes.
struct RiskRequest {
  std::string Key;
  // Here the "_id" of one record, not the group's text id as in AttachmentRequest; ChangeRisk
  // reads the group's id from that record.
  toolkit::ObjectId InitiativeID;
  // This and ProjectName go only into the description of the audit rows; they select nothing.
  std::string IDInitiative;
  std::string ProjectName;
  RiskIssue Data;
};
PXQ_RECORD(controllers, RiskRequest, (Key)(InitiativeID)(IDInitiative)(ProjectName)(Data))

namespace {

// Takes exactly 24 digits in either letter case. Remove relies on it because it does not look at
// the result of FromHex, so a malformed id has to be refused beforehand.
bool IsHexId(const std::string& v) {
  if (v.size() != 24) return false;
  for (char c : v)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Sets the stored keys of `data` on every record of the initiative group, or, where `only` is given, on
// the group's records of those ids alone; the matched count.
std::pair<int64_t, toolkit::Error> SetOnGroup(const dalven::ConnectionPtr& conn, const std::string& table,
                                              const std::string& initiativeID, const toolkit::M& data,
                                              const toolkit::List* only = nullptr) {
  dalven::Filters where{dalven::Eq("InitiativeID", initiativeID)};
  if (only) where.push_back(dalven::InList("_id", *only));
  auto q = conn->NewQuery()->From(table)->Where(where)->Update();
  // Without upsert, an id that matches no record changes nothing instead of creating a record that
  // holds just these keys.
  q->SetConfig(dalven::SettingUpsert, toolkit::Value(false));
  auto out = q->ExecOut(toolkit::M{{"data", toolkit::Value(data)}});
  q->Close();
  return out;
}

toolkit::Value Nok(const std::string& text) {
  toolkit::Result res;
  res.SetErrorTxt(text);
  return toolkit::Value(res);
}

toolkit::Value Ok(const toolkit::Value& data) {
  toolkit::Result res;
  res.SetData(data);
  return toolkit::Value(res);
}

}  // namespace
}  // namespace initiative_changes

// The body names one record, but the delete takes its whole group: if three records share an
// InitiativeID, sending the id of any one of them removes all three. The audit rows describe the
// named record alone.
toolkit::Value InitiativeController::Remove(wefta::WebContext& k) {
  using namespace initiative_changes;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "INITIATIVE", Right::Delete);
    if (!gate) return gate.Answer;
    RemoveRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    const std::string key = Base->PageKey(k).value_or("");
    auto [table, terr] = Base->AppTableNameForWrite(key, "Initiative");
    if (terr) return toolkit::Value(Base->ErrorResultInfo(terr.Text()));
    if (!IsHexId(req.Id)) return toolkit::Value(Base->ErrorResultInfo("Id is not 24 hexadecimal digits: " + req.Id));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);
    initiative::AuditTables tables;
    // Loaded ahead of the delete, so that a master that cannot be read ends the request while the
    // records are still there.
    if (auto err = initiative::LoadNameTables(*Base, conn, key, req.SCYear, &tables))
      return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    toolkit::ObjectId oid;
    toolkit::ObjectId::FromHex(req.Id, &oid);
    InitiativeModel stored;
    if (auto err = ReadOne(conn, table, {dalven::Eq("_id", toolkit::Value(oid))}, &stored))
      return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    const std::string appID = Base->Open(key).first;
    initiative::LoadStatusOptions(conn, appID, &tables);  // without options the status texts are empty
    // The body carries no group id, so the lock can be named only once the record has been read.
    // It is held until the handler returns, over the delete and the writing of the trail.
    initiative::InitiativeLock lock(appID, stored.InitiativeID);
    // The trail is made from the stored record first and written once the delete succeeded.
    std::vector<initiative::AuditRow> trail = initiative::AuditRemove(stored, tables);
    auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("InitiativeID", stored.InitiativeID))->Delete();
    toolkit::Error derr = q->Exec();
    q->Close();
    // A failed delete returns here, before the first Action, so the trail never reports a removal
    // that did not succeed.
    if (derr) return toolkit::Value(Base->ErrorResultInfo(derr.Text()));
    // The opening row has "-" as label, old and new text; the dash is what keeps Action from
    // skipping it although old and new are equal.
    Base->Action(k, "Inititative", "Remove Initiative", "-", "-", "-", "", "");
    for (const auto& r : trail) Base->Action(k, "Inititative", r.Do, r.What, r.Old, r.New, "", "");
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value()));
  });
}

toolkit::Value InitiativeController::RemoveAttacment(wefta::WebContext& k) { return ChangeAttachment(k, true); }
toolkit::Value InitiativeController::UpdateDescriptionAttacment(wefta::WebContext& k) {
  return ChangeAttachment(k, false);
}

// Serves both attachment routes. It rebuilds the list from the stored one: with a, b and c stored,
// removing b writes a and c, while a new description for b writes all three with only b's text
// changed. A request that matches nothing writes the list back as it was.
toolkit::Value InitiativeController::ChangeAttachment(wefta::WebContext& k, bool remove) {
  using namespace initiative_changes;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "INITIATIVE", Right::Update);
    if (!gate) return gate.Answer;
    AttachmentRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    // Must come before the lock and the folder path, as both are built from this text and a file
    // is later deleted below that folder.
    if (!initiative::IsPlainFolderName(req.InitiativeID))
      return toolkit::Value(Base->ErrorResultInfo("InitiativeID is not a plain folder name: " + req.InitiativeID));
    const std::string key = Base->PageKey(k).value_or("");
    auto [table, terr] = Base->AppTableNameForWrite(key, "Initiative");
    if (terr) return toolkit::Value(Base->ErrorResultInfo(terr.Text()));
    const std::string appID = Base->Open(key).first;
    // Taken before the stored list is read, because the whole list is written back: a change made
    // by another holder between the read and the write would be lost.
    initiative::InitiativeLock lock(appID, req.InitiativeID);

    auto [stored, aerr] = attachmentChecker(req.InitiativeID, key);
    if (aerr) return toolkit::Value(Base->ErrorResultInfo(aerr.Text()));
    const std::string f = req.Attachment.IsNil() ? std::string() : req.Attachment.GetString("filename");
    auto list = NullableList<Attachment>::Empty();
    std::string noted;
    for (const auto& a : stored) {
      const bool match = initiative::NamesAttachment(a.FileName, req.Initiative_id, f);
      // Keeps the stored file name, not the one sent, for deleting the file; it stays empty when
      // nothing matches, and then no file is touched.
      if (match) noted = a.FileName;
      if (remove && match) continue;
      Attachment kept = a;
      if (!remove && match) kept.Description = req.Description;
      list.push_back(std::move(kept));
    }

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);
    std::vector<InitiativeModel> records;
    {
      auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("InitiativeID", req.InitiativeID));
      if (auto rerr = ReadAll(q, &records)) std::printf("ERR : %s\n", rerr.Text().c_str());
    }
    // Only the records read take the new list: after a read that broke off, the others stay as stored.
    if (!records.empty()) {
      toolkit::List read;
      for (const auto& r : records) read.push_back(toolkit::Value(r.Id));
      auto [matched, serr] =
          SetOnGroup(conn, table, req.InitiativeID, toolkit::M{{"Attachments", toolkit::Value(list)}}, &read);
      // A failed write ends here with the file still in place, so the stored entry does not point
      // to a file that is gone.
      if (serr) return toolkit::Value(Base->ErrorResultInfo(serr.Text()));
    }
    if (remove && !noted.empty()) {
      const std::string folder = initiative::AttachmentFolder(Base->UploadPath, appID, req.InitiativeID);
      // The list change is not undone when the file cannot be deleted; the caller gets an error
      // although the entry may already be gone from the records.
      if (auto failure = initiative::RemoveAttachmentFile(folder, noted))
        return toolkit::Value(Base->ErrorResultInfo("The file " + noted + " could not be removed: " + *failure));
    }
    // The answers differ in shape: a removal gives the group's records as they were read before
    // the write, a change of description gives the new list.
    if (remove) return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(records)));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(list)));
  });
}

toolkit::Value InitiativeController::SaveRiskIssues(wefta::WebContext& k) { return ChangeRisk(k, false); }
toolkit::Value InitiativeController::RemoveRiskIssues(wefta::WebContext& k) { return ChangeRisk(k, true); }

// Serves both risk routes and settles on one of three modes. A removal looks for the id sent; a
// save with an id updates that entry; a save with a zero id inserts a new one. The changed list is
// then written to the group and one audit row per field is handed to Action.
toolkit::Value InitiativeController::ChangeRisk(wefta::WebContext& k, bool remove) {
  using namespace initiative_changes;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "INITIATIVE", Right::Update, GateAnswer::Result);
    if (!gate) return gate.Answer;
    RiskRequest req;
    if (auto err = k.GetPayload(&req)) return Nok(err.Text());
    const std::string key = Base->PageKey(k).value_or("");
    auto [table, terr] = Base->AppTableNameForWrite(key, "Initiative");
    if (terr) return Nok(terr.Text());
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Nok(cerr.Text());
    ConnectionCloser closer(conn);
    InitiativeModel named;
    // This first read only finds the group id that names the lock; its list is not used.
    if (auto err = ReadOne(conn, table, {dalven::Eq("_id", toolkit::Value(req.InitiativeID))}, &named))
      return Nok(err.Text());
    initiative::InitiativeLock lock(Base->Open(key).first, named.InitiativeID);
    // Read again under the lock: a save may have changed the list meanwhile.
    if (auto err = ReadOne(conn, table, {dalven::Eq("_id", toolkit::Value(req.InitiativeID))}, &named))
      return Nok(err.Text());

    RiskIssue risk = req.Data;
    const bool hasId = !risk.Id.IsZero();
    NullableList<RiskIssue> list = named.RiskIssues;
    list.MakeEmptyList();
    // Stays -1 when the id is zero or not in the list; otherwise it is the position of the first
    // entry with that id.
    int at = -1;
    if (hasId)
      for (size_t i = 0; i < list.size(); ++i)
        if (list[i].Id.Hex() == risk.Id.Hex()) {
          at = static_cast<int>(i);
          break;
        }
    std::string mode;
    RiskIssue old;
    if (remove) {
      // Answers with success but without a write or an audit row, so sending the same removal
      // twice does no harm.
      if (at < 0) return Ok(toolkit::Value(risk));  // nothing stored under the id: nothing to remove
      mode = "Remove";
      old = list[at];
      list.erase(list.begin() + at);
    } else if (hasId) {
      // An unknown id is refused, not inserted; otherwise an update that arrives after the entry's
      // removal would bring it back.
      if (at < 0) return Nok("No risk or issue of this initiative has the id " + risk.Id.Hex());
      mode = "Update";
      // Copied before the entry is overwritten, since the audit rows need the former texts. The
      // entry is replaced as a whole, not merged field by field.
      old = list[at];
      list[at] = risk;
    } else {
      mode = "Insert";
      // Drawn before the entry is stored, so that the list and the answer carry the same id and
      // the client can use it for a later update.
      risk.Id = toolkit::ObjectId::New();
      list.push_back(risk);
    }
    // No record ids are passed, so the list read from one record is written to every record of the
    // group and they all end up with the same risks.
    auto [matched, serr] = SetOnGroup(
        conn, table, named.InitiativeID,
        toolkit::M{{"RiskIssues", toolkit::Value(list)}, {"updated_date", toolkit::Value(Now().UTC())}});
    if (serr) return Nok(serr.Text());

    const std::string desc =
        mode + " Initiative Risk & Issues ID : " + req.IDInitiative + ", Initiative Name : " + req.ProjectName;
    // One function makes the pairs for both states, so equal positions hold the same field and the
    // loop below can compare by index.
    auto fields = [](const RiskIssue& r) {
      return std::vector<std::pair<const char*, std::string>>{
          {"Risk Name", r.Name},         {"Risk Description", r.Description},
          {"Risk Symptoms", r.Symptoms}, {"Risk Priority", r.Priority},
          {"Risk Probability", r.Probability}, {"Risk Impact", r.Impact},
          {"Risk Target Resolution", initiative::print::Date(r.TargetResolution)}};
    };
    auto now = fields(risk), was = fields(old);
    for (size_t i = 0; i < now.size(); ++i) {
      // The side that does not exist is written as "-": an insert has no old text and a removal no
      // new one. In an update from "Low" to "High" the priority row is recorded, while Action
      // skips fields whose texts are equal.
      const std::string oldText = mode == "Insert" ? "-" : was[i].second;
      const std::string newText = mode == "Remove" ? "-" : now[i].second;
      Base->Action(k, "Inititative", desc, now[i].first, oldText, newText, "", "");
    }
    return Ok(toolkit::Value(remove ? req.Data : risk));
  });
}

}  // namespace duvev::controllers
