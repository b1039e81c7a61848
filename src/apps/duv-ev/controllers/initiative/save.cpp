// The initiative editor's save: /duv-ev/initiative/save.
//
// The whole form is checked first; then the number is drawn (modes other than "edit"), the folder
// prepared, the stored attachments, uploads, milestones and risks gathered, the masters read into the
// name tables and the opening audit row written. The records of the map rows, the key-enabler remapping
// included, are built in memory exactly as storing each row and remapping the group would leave them,
// then written one by one (SaveInitiativeShape keeps keys that only other record shapes declare); only
// after every write succeeded does an edit delete the group's records that no row wrote. The field audit
// is recorded as pending before the first write and finished after the last (pending_audit.h), so no
// crash leaves a record without it. All of it runs under the initiative's lock.
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/initiative/attachment_folder.h"
#include "apps/duv-ev/controllers/initiative/attachment_sort.h"
#include "apps/duv-ev/controllers/initiative/audit.h"
#include "apps/duv-ev/controllers/initiative/audit_tables.h"
#include "apps/duv-ev/controllers/initiative/editor_form.h"
#include "apps/duv-ev/controllers/initiative/editor_form_request.h"
#include "apps/duv-ev/controllers/initiative/initiative_lock.h"
#include "apps/duv-ev/controllers/initiative/pending_audit.h"
#include "apps/duv-ev/controllers/initiative/progress.h"
#include "apps/duv-ev/controllers/base/standard_log.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/controllers/initiative/initiative_controller.h"
#include "apps/duv-ev/helper/folders.h"
#include "apps/shared/audit_print.h"
#include "apps/shared/initiative_entry.h"
#include "apps/duv-ev/helper/result.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/initiative_save.h"
#include "apps/shared/attachment_names.h"
#include "apps/shared/initiative_fields.h"
#include "apps/shared/initiative_group.h"
#include "apps/shared/stop_point.h"
#include "apps/shared/upload.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "toolkit/text_case.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace initiative_save {
namespace {

using initiative::EditorForm;
using toolkit::M;
using toolkit::Value;

std::atomic<int64_t> gAttachmentLimit{50LL * 1024 * 1024};

// A posted InitiativeID that may name a folder: no separator, not "." or "..".
using initiative::AuditTables;

// The fields the remapping copies from each stored record of the group into the record just stored.
void CopyMapping(const InitiativeModel& from, InitiativeModel* to) {
  appshared::initiative::KeepMapping(from, to);
  to->BusinessImpactCode = from.BusinessImpactCode;
  to->ProductAssignment = from.ProductAssignment;
  to->Functions = from.Functions;
  to->Segment = from.Segment;
  to->CommentList = from.CommentList;
}

using GroupInMemory = appshared::initiative::GroupInMemory<InitiativeModel>;

std::string SearchIndexOf(const InitiativeModel& r) {
  std::string s;
  for (const std::string* t : {&r.ProjectManager, &r.AccountableExecutive, &r.ProjectName, &r.TechnologyLead,
                               &r.Sponsor, &r.ProblemStatement, &r.ProjectDescription}) {
    if (t != &r.ProjectManager) s += ' ';
    s += toolkit::LowerText(*t);
  }
  return s;
}

// Copies the files of the source's attachments into the copy's folder.
void CopyAttachmentFiles(const NullableList<Attachment>& list, const std::string& from, const std::string& to) {
  std::vector<std::string> names;
  for (const auto& a : list) names.push_back(a.FileName);
  appshared::initiative::CopyAttachmentFiles(names, from, to);
}

}  // namespace
}  // namespace initiative_save

void InitiativeController::SetAttachmentLimit(int64_t bytes) { initiative_save::gAttachmentLimit = bytes; }
int64_t InitiativeController::AttachmentLimit() { return initiative_save::gAttachmentLimit.load(); }

namespace initiative_save {
namespace {

template <class T>
std::pair<NullableList<T>, toolkit::Error> FirstStoredList(const BaseController& base, const std::string& initiativeID,
                                                           const std::string& key,
                                                           NullableList<T> InitiativeModel::*field) {
  auto [conn, err] = base.PrepareConnection();
  if (err) return {{}, err};
  ConnectionCloser closer(conn);
  auto q = conn->NewQuery()->From(base.AppTableName(key, "Initiative"))->Where(dalven::Eq("InitiativeID", initiativeID));
  q->Take(1);
  std::vector<InitiativeModel> rows;
  if (auto ferr = ReadAll(q, &rows)) return {{}, ferr};
  if (rows.empty()) return {NullableList<T>::Empty(), {}};
  return {rows.front().*field, {}};
}

}  // namespace
}  // namespace initiative_save

std::pair<NullableList<Attachment>, toolkit::Error> InitiativeController::attachmentChecker(
    const std::string& initiativeID, const std::string& key) const {
  return initiative_save::FirstStoredList(*Base, initiativeID, key, &InitiativeModel::Attachments);
}

std::pair<NullableList<RiskIssue>, toolkit::Error> InitiativeController::riskAndIssuesChecker(
    const std::string& initiativeID, const std::string& key) const {
  return initiative_save::FirstStoredList(*Base, initiativeID, key, &InitiativeModel::RiskIssues);
}

toolkit::Value InitiativeController::Save(wefta::WebContext& k) {
  using namespace initiative_save;
  using toolkit::Value;
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    const std::string mode = k.Form("mode");
    const bool edit = mode == "edit", copy = mode == "copyclone";
    auto gate = Base->RequireRight(k, "INITIATIVE", edit ? Right::Update : Right::Create);
    if (!gate) return gate.Answer;
    const std::string key = Base->PageKey(k).value_or("");
    auto [table, terr] = Base->AppTableNameForWrite(key, "Initiative");
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    const std::string appID = Base->Open(key).first;

    // The whole form, before anything is read or written.
    EditorForm form = initiative::FormOfRequest(k);
    if (auto ferr = initiative::CheckEditorForm(form)) return helper::CreateResult(false, Value(), ferr.Text());
    if (auto refused = appshared::initiative::CheckInitiativeEntry(form, {}); !refused.empty())
      return helper::CreateResult(false, appshared::initiative::EntryRefusalsValue(refused),
                                  appshared::initiative::EntryRefusalText(refused));
    const std::string postedID = form("InitiativeID");
    if (!initiative::IsPlainFolderName(postedID))
      return Value(Base->ErrorResultInfo("InitiativeID is not a plain folder name: " + postedID));
    const int64_t files = initiative::parse::Whole(form("filetotal"));
    if (auto perr = appshared::initiative::CheckPostedFiles(k, files, AttachmentLimit()))
      return Value(Base->ErrorResultInfo(perr.Text()));

    // 3. The comment list.
    NullableList<Comment> comments = initiative::ReadComments(form("CommentList"));

    // 4. The connection.
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);

    // 5. The progress method.
    bool calculated = false;
    {
      toolkit::ObjectId oid;
      toolkit::ObjectId::FromHex(appID, &oid);
      auto [rows, err] = ReadAll(conn, "ss_application",
                                 {dalven::Eq("_id", Value(oid)), dalven::Eq("configsummaryfields.value", "calculated")},
                                 {}, {"_id"});
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
      calculated = !rows.empty();
    }

    // 6. The scorecard year.
    const int64_t scYear = initiative::parse::Whole(form("SCYear"));

    // The number: drawn before the attachments, so that a new initiative's files go into its folder. A
    // copy is a new initiative.
    std::string number;
    if (!edit) {
      auto [seq, serr] = Base->GetNextIdSeq(key, "initiative");
      if (serr) return helper::CreateResult(false, Value(), Base->UserMessage(serr.Text()));
      number = std::to_string(seq);
    }
    const std::string initiativeID = edit ? postedID : number;
    initiative::InitiativeLock lock(appID, initiativeID);

    // In an edit, the initiative must be stored.
    InitiativeModel stored;
    if (edit) {
      if (auto rerr = ReadOne(conn, table, {dalven::Eq("InitiativeID", postedID)}, &stored))
        return Value(Base->ErrorResultInfo(rerr.Text()));
    }

    // A comment the page adds names no author: it is the signed-in user's. One the stored record holds
    // keeps what it has.
    {
      std::set<std::string> storedComments;
      for (const auto& c : stored.CommentList) storedComments.insert(c.Id);
      const std::string author = Base->GetCurrentUsername(k);
      for (auto& c : comments)
        if (c.Username.empty() && c.Updated_By.empty() && !storedComments.count(c.Id)) c.Username = c.Updated_By = author;
    }

    // 7. The folder, the stored attachments and the uploads.
    const std::string folder = initiative::AttachmentFolder(Base->UploadPath, appID, initiativeID);
    helper::PrepareDirectory(folder);
    // A posted InitiativeID carries its stored attachments over in every mode; where the records get
    // another number than the posted one, the files follow them into its folder.
    auto attachments = NullableList<Attachment>::Empty();
    if (!postedID.empty()) {
      auto [list, aerr] = attachmentChecker(postedID, key);
      if (aerr) return Value(Base->ErrorResultInfo(aerr.Text()));
      attachments = list;
      attachments.MakeEmptyList();
      if (initiativeID != postedID)
        CopyAttachmentFiles(attachments, initiative::AttachmentFolder(Base->UploadPath, appID, postedID), folder);
    }
    const std::vector<Attachment> storedAttachments(attachments.begin(), attachments.end());
    int existCount = 0;
    const std::string username = Base->GetCurrentUsername(k);
    const std::string description = form("FileDescription");
    for (int64_t j = 0; j < files; ++j) {
      const std::string field = "FileUpload" + std::to_string(j);
      wefta::MultipartResult mp = k.GetPayloadMultipart();
      auto [sent, nerr] = appshared::UploadFileName(mp.Files[field].front()->Filename);
      existCount = initiative::NextUploadCount(storedAttachments, sent, existCount);
      toolkit::Error werr;
      std::string storedName;
      for (int attempt = 0; attempt < 10000; ++attempt) {
        std::tie(werr, storedName) = appshared::UploadHandlerExclusive(k, field, folder, existCount);
        if (!appshared::IsUploadNameTaken(werr)) break;
        ++existCount;
      }
      if (werr) {
        std::printf("%s\n", werr.Text().c_str());
        return helper::CreateResult(false, Value(), Base->UserMessage(werr.Text()));
      }
      Attachment a;
      a.FileName = storedName;
      a.Description = description + std::to_string(j);  // the file's place in the request
      a.Updated_Date = Now();
      a.Updated_By = username;
      attachments.push_back(std::move(a));
    }

    // 8. The milestones; 9. the stored risks and issues.
    initiative::RequestLists lists;
    lists.Comments = comments;
    lists.Attachments = attachments;
    lists.Milestones = initiative::ReadMilestones(form);
    lists.RiskIssues = NullableList<RiskIssue>::Empty();
    if (!postedID.empty()) {
      auto [risks, rerr] = riskAndIssuesChecker(postedID, key);
      if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
      lists.RiskIssues = risks;
    }

    // 10. The masters, each read whole, into the name tables.
    AuditTables names;
    if (auto merr = initiative::LoadNameTables(*Base, conn, key, scYear, &names))
      return Value(Base->ErrorResultInfo(merr.Text()));

    // 11. The opening audit row.
    const std::string logName = appshared::initiative::SaveActionText(mode);
    Base->Action(k, "Inititative", logName, "-", "-", "-", "", "");

    // The status options of the application ("CF19" of its summary-field settings).
    if (auto oerr = initiative::LoadStatusOptions(conn, appID, &names)) return Value(Base->ErrorResultInfo(oerr.Text()));
    std::vector<std::string> switches;
    for (const char* sw : {"CSRIncrease", "TurnAroundTime", "OperationalImprovement", "ClientExperience",
                           "ImprovedEfficiency"})
      if (form(sw) == "true") switches.push_back(sw);
    std::vector<initiative::AuditRow> trail;

    // 12-14. The records of the map rows and the remapping, in memory.
    InitiativeModel record = NewInitiativeModel();
    record.CommentList = comments;
    GroupInMemory group;
    const int rows = initiative::MapTotal(form);
    const std::string fillMode = edit ? "edit" : "new";
    for (int i = 0; i < rows; ++i) {
      if (auto perr = initiative::FillInitiative(form, i, fillMode, number, lists, &record))
        return helper::CreateResult(false, Value(), Base->UserMessage(perr.Text()));
      if (edit) record.InitiativeID = postedID;
      // The field audit, of the record as filled (the computed progress is not audited).
      std::vector<initiative::AuditRow> rowsOfRecord;
      if (mode == "new" || copy)
        rowsOfRecord = initiative::AuditNew(record, copy, switches, names);
      else if (edit)
        rowsOfRecord = initiative::AuditEdit(i == 0 || group.records.empty() ? stored : group.records.front(), record,
                                             names);
      trail.insert(trail.end(), rowsOfRecord.begin(), rowsOfRecord.end());
      const std::string part8 = initiative::MapRecordId(form, i);
      if (!part8.empty()) toolkit::ObjectId::FromHex(part8, &record.Id);
      if (calculated) record.ProgressCompletion = GetProgress(record);
      record.SearchIndex = SearchIndexOf(record);
      record.Updated_Date = Now();
      record.Updated_By = username;
      group.Store(record);
      group.Remap(&record, [](const InitiativeModel& from, InitiativeModel* to) { CopyMapping(from, to); });
    }

    // The field rows are recorded as pending before the first record is written and finished once the
    // records are stored; a save cut short is finished at the next start (pending_audit.h).
    initiative::PendingFieldAudit pending;
    pending.Table = table;
    for (const auto& r : group.records) pending.Records.emplace_back(r.Id, r.Updated_Date);
    for (const auto& row : trail)
      if (auto log = Base->ActionRow(k, "Inititative", row.Do, row.What, row.Old, row.New, "", ""))
        pending.Rows.push_back(std::move(*log));
    const dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
    if (!pending.Rows.empty())
      if (auto perr = initiative::RecordPendingAudit(acl, pending))
        return helper::CreateResult(false, Value(), Base->UserMessage(perr.Text()));
    auto finishAudit = [&] {
      if (pending.Rows.empty()) return;
      if (auto ferr = initiative::FinishPendingAudit(acl, conn, pending.Id))
        StandardLog("ERROR [INITIATIVE AUDIT] " + ferr.Text());
    };

    // The writes, then the records of the old group that no row wrote.
    std::vector<Value> written;
    for (const auto& r : group.records) {
      if (auto serr = SaveInitiativeShape(conn, table, r)) {
        finishAudit();
        return helper::CreateResult(false, Value(), Base->UserMessage(serr.Text()));
      }
      written.push_back(Value(r.Id));
    }
    appshared::StopPoint("initiative-save:records-stored");
    if (edit) {
      auto q = conn->NewQuery()->From(table)->Where(
          {dalven::Eq("InitiativeID", postedID), dalven::NinList("_id", toolkit::List(written.begin(), written.end()))});
      q->Delete();
      toolkit::Error derr = q->Exec();
      q->Close();
      if (derr) {
        finishAudit();
        return helper::CreateResult(false, Value(), Base->UserMessage(derr.Text()));
      }
    }
    // The field rows, once the records they describe are stored.
    finishAudit();
    return helper::CreateResult(true, Value(record), "");
  });
}

}  // namespace duvev::controllers
