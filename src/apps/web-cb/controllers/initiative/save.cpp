// The initiative editor's save: /web-cb/initiative/save.
//
// The rights and the whole form are checked first, the reference names read, and in an edit the stored
// group; then the number is drawn ("new", "copyclone" and any other mode but "edit"), the attachment
// folder prepared, the stored attachments carried over and the uploads stored under names never taken
// before, and the action entry written. The records of the map rows, the sibling copy included, are
// built in memory exactly as storing each row and copying it onto the group would leave them, then
// written one by one; only after every write succeeded does an edit delete the group's records that no
// row wrote, and only then are the labelled change-log entries written. All of it from the stored read
// on runs under the initiative's lock.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "apps/shared/attachment_names.h"
#include "apps/shared/avoid_panic.h"
#include "apps/shared/create_result.h"
#include "apps/shared/initiative_fields.h"
#include "apps/shared/initiative_entry.h"
#include "apps/shared/initiative_group.h"
#include "apps/shared/initiative_lock.h"
#include "apps/shared/rights.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/upload.h"
#include "apps/web-cb/controllers/initiative/change_log.h"
#include "apps/web-cb/controllers/initiative/editor_form.h"
#include "apps/web-cb/controllers/initiative/initiative_controller.h"
#include "apps/web-cb/helper/helper.h"
#include "apps/web-cb/models/masters.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/object_id.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace initiative {

void KeepSiblingFields(const InitiativeModel& from, InitiativeModel* to) {
  appshared::initiative::KeepMapping(from, to);
  to->CommentList = from.CommentList;
  to->DeletedAttachments = from.DeletedAttachments;
}

bool IsOwnedBy(const InitiativeModel& r, const std::string& fullname) {
  if (fullname.empty()) return false;
  for (const auto* list : {&r.ProjectManager, &r.AccountableExecutive, &r.TechnologyLead})
    for (const auto& name : *list)
      if (name == fullname) return true;
  return false;
}

}  // namespace initiative

namespace {

using appshared::CreateResult;
using appshared::initiative::EditorForm;
using toolkit::Value;

constexpr const char* kTable = "Initiative";
constexpr const char* kApp = "web-cb";

using appshared::initiative::LastPathElement;

std::string SessionText(wefta::WebContext& k, const std::string& key) {
  Value v = k.Session(key, Value(""));
  return v.IsString() ? v.Str() : std::string();
}

// Creates the folder (one level, 0750) when it is not there; a failure shows when a file is stored.
void PrepareFolder(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return;
  if (fs::create_directory(folder, ec))
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, ec);
}

template <class T>
toolkit::Error ReadTable(const std::shared_ptr<orm::DataContext>& ctx, const std::string& table,
                         const dalven::Filters& where, std::vector<T>* rows) {
  if (!ctx || !ctx->Connection) return toolkit::Error("No connection");
  auto q = ctx->Connection->NewQuery()->From(table);
  if (!where.empty()) q->Where(where);
  return appshared::ReadAll(q, rows);
}

}  // namespace

toolkit::Error initiative::ReadChangeLogNames(const std::shared_ptr<orm::DataContext>& ctx,
                                              initiative::ChangeLogNames* names) {
  std::vector<SummaryBusinessDriverModel> drivers;
  if (auto err = ReadTable(ctx, "SummaryBusinessDriver", {}, &drivers)) return err;
  for (const auto& d : drivers) names->Category[d.Parentid] = d.Parentname;
  std::vector<LifeCycleModel> cycles;
  if (auto err = ReadTable(ctx, "MasterLifeCycle", {}, &cycles)) return err;
  for (const auto& c : cycles) names->LifeCycle[c.LifeCycleId] = c.Name;
  return {};
}

namespace {

// A map row's record id (field 8) may only name a record of the group being saved: the stored group
// of an edit, none of a new initiative or copy. Any other stored record of that id is refused, so a
// save never replaces another initiative's record. The read's error, or the refusal naming the row.
toolkit::Error CheckMapRecordIds(const EditorForm& form, const std::vector<InitiativeModel>& group,
                                 const std::shared_ptr<orm::DataContext>& ctx) {
  const int rows = appshared::initiative::MapTotal(form);
  for (int i = 0; i < rows; ++i) {
    const std::string part8 = appshared::initiative::MapRecordId(form, i);
    if (part8.empty()) continue;
    bool inGroup = false;
    for (const auto& g : group) inGroup = inGroup || g.Id.Hex() == part8;
    if (inGroup) continue;
    toolkit::ObjectId oid;
    if (!toolkit::ObjectId::FromHex(part8, &oid)) continue;  // the form check refused such rows already
    std::vector<InitiativeModel> other;
    if (auto err = ReadTable(ctx, kTable, {dalven::Eq("_id", Value(oid))}, &other)) return err;
    if (!other.empty())
      return toolkit::Error("Map" + std::to_string(i) + ": the record " + part8 +
                            " belongs to another initiative");
  }
  return {};
}

}  // namespace

std::pair<toolkit::Error, toolkit::NullableList<Attachment>> InitiativeController::attachmentChecker(
    const std::string& id) const {
  toolkit::ObjectId oid;
  if (!toolkit::ObjectId::FromHex(id, &oid)) return {toolkit::Error("Not found"), {}};
  std::vector<InitiativeModel> rows;
  if (auto err = ReadTable(Base->Ctx, kTable, {dalven::Eq("_id", Value(oid))}, &rows)) return {err, {}};
  if (rows.empty()) return {toolkit::Error("Not found"), {}};
  return {{}, rows.front().Attachments};
}

void InitiativeController::reMappingInitiative(InitiativeModel& r) const {
  std::vector<InitiativeModel> siblings;
  if (auto err = ReadTable(Base->Ctx, kTable, {dalven::Eq("InitiativeID", r.InitiativeID)}, &siblings))
    std::printf("ERR : %s\n", err.Text().c_str());
  if (siblings.size() < 2) return;
  for (const auto& s : siblings) {
    initiative::KeepSiblingFields(s, &r);
    if (auto err = Base->Ctx->Save(r)) std::printf("ERR : %s\n", err.Text().c_str());
  }
}

toolkit::Value InitiativeController::Save(wefta::WebContext& k) {
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    const std::string mode = k.Form("mode");
    const bool edit = mode == "edit", copy = mode == "copyclone";

    // Rights: an edit by Update, or by Owned for one of the stored initiative's owners (checked once
    // the group is read); every other mode by Create.
    bool ownerOnly = false;
    if (edit) {
      toolkit::M access = Base->GetAccess(k, "INITIATIVE");
      if (!appshared::HoldsRight(access, Right::Update)) {
        if (!appshared::HoldsRight(access, Right::Owned)) return Value(CreateResult(false, Value(), "Access denied"));
        ownerOnly = true;
      }
    } else {
      auto gate = Base->RequireRight(k, "INITIATIVE", Right::Create, GateAnswer::CreateResult);
      if (!gate) return gate.Answer;
    }

    // The whole form, before anything is read or written.
    EditorForm form = appshared::initiative::FormOfRequest(k);
    if (auto ferr = initiative::CheckForm(form)) return Value(Base->ErrorResultInfo(ferr.Text()));
    if (auto ferr = initiative::CheckStrictFlags(form)) return Value(CreateResult(false, Value(), ferr.Text()));
    // The count of map rows decides what is written (and, for an edit, which stored records stay): a
    // count that is missing or no whole number of zero or more is refused, and so is an edit without rows.
    int64_t mapRows = 0;
    if (!toolkit::ParseInt64(form("maptotal"), &mapRows) || mapRows < 0)
      return Value(Base->ErrorResultInfo("maptotal: \"" + form("maptotal") + "\" is no count of map rows"));
    if (edit && mapRows == 0) return Value(Base->ErrorResultInfo("maptotal: an edit needs at least one map row"));
    if (auto refused = appshared::initiative::CheckInitiativeEntry(form, {"client life cycle"}); !refused.empty())
      return Value(CreateResult(false, appshared::initiative::EntryRefusalsValue(refused),
                                appshared::initiative::EntryRefusalText(refused)));
    const std::string id = form("Id");
    if (!id.empty() && id != "0" && !appshared::initiative::IsHex24(id))
      return Value(Base->ErrorResultInfo("Id: \"" + id + "\" is not 24 hexadecimal digits"));
    const std::string postedID = form("InitiativeID");
    const std::string postedFolder = LastPathElement(postedID);
    if (!appshared::initiative::IsPlainFolderName(postedFolder))
      return Value(Base->ErrorResultInfo("InitiativeID: \"" + postedID + "\" names no attachment folder"));
    const int64_t files = appshared::initiative::Count(form, "filetotal");
    const int64_t maxBytes = helper::UploadMaxBytes();
    if (auto perr = appshared::initiative::CheckPostedFiles(k, files, maxBytes))
      return Value(Base->ErrorResultInfo(perr.Text()));

    // An edit holds the initiative's lock from its first read of the stored group and attachments on.
    std::unique_ptr<appshared::InitiativeLock> lock;
    if (edit) lock = std::make_unique<appshared::InitiativeLock>(kApp, postedID);

    // The reference names of the change log.
    initiative::ChangeLogNames names;
    if (auto nerr = initiative::ReadChangeLogNames(Base->Ctx, &names)) return Value(Base->ErrorResultInfo(nerr.Text()));

    // The stored attachments of the posted record.
    auto stored = toolkit::NullableList<Attachment>::Empty();
    const bool withId = !id.empty() && id != "0";
    if (withId) {
      auto [aerr, list] = attachmentChecker(id);
      if (aerr) return Value(Base->ErrorResultInfo(aerr.Text()));
      stored = list;
      stored.MakeEmptyList();
    }

    // An edit rewrites the stored group under its lock; every other mode makes a new initiative under
    // the next number (a copy too: the source stays as it is).
    std::vector<InitiativeModel> group;
    std::string number;
    if (edit) {
      if (auto rerr = ReadTable(Base->Ctx, kTable, {dalven::Eq("InitiativeID", postedID)}, &group))
        return Value(Base->ErrorResultInfo(rerr.Text()));
      if (group.empty()) return Value(Base->ErrorResultInfo("Not found"));
      if (ownerOnly && !initiative::IsOwnedBy(group.front(), SessionText(k, "fullname")))
        return Value(CreateResult(false, Value(), "Access denied"));
    }
    if (auto merr = CheckMapRecordIds(form, group, Base->Ctx)) return Value(Base->ErrorResultInfo(merr.Text()));
    if (!edit) {
      auto [seq, serr] = Base->GetNextIdSeq("initiative");
      if (serr) return Value(CreateResult(false, Value(), serr.Text()));
      number = std::to_string(seq);
      lock = std::make_unique<appshared::InitiativeLock>(kApp, number);
    }
    const std::string initiativeID = edit ? postedID : number;

    // The folder, the carried-over files and the uploads.
    const std::string folder =
        appshared::initiative::JoinFolder(Base->UploadPath, edit ? postedFolder : LastPathElement(number));
    PrepareFolder(folder);
    std::printf("filepath %s\n", folder.c_str());
    std::vector<std::string> storedNames;
    for (const auto& a : stored) storedNames.push_back(a.FileName);
    if (!edit && withId)
      appshared::initiative::CopyAttachmentFiles(storedNames,
                                                 appshared::initiative::JoinFolder(Base->UploadPath, postedFolder), folder);
    auto attachments = stored;
    const std::string username = Base->GetCurrentUsername(k);
    for (int64_t j = 0; j < files; ++j) {
      const std::string field = "FileUpload" + std::to_string(j);
      std::string sent;
      {
        wefta::MultipartResult mp = k.GetPayloadMultipart();
        sent = appshared::UploadFileName(mp.Files[field].front()->Filename).first;
      }
      int n = appshared::initiative::NextUploadCount(storedNames, sent, 0);
      toolkit::Error werr;
      std::string storedName;
      for (int attempt = 0; attempt < 100000; ++attempt, ++n) {
        std::tie(werr, storedName) = appshared::UploadHandlerExclusive(k, field, folder, n, maxBytes);
        if (!appshared::IsUploadNameTaken(werr)) break;
      }
      if (werr) {
        std::printf("%s\n", werr.Text().c_str());
        return Value(CreateResult(false, Value(), werr.Text()));
      }
      Attachment a;
      a.FileName = storedName;
      a.Description = form("FileDescription" + std::to_string(j));
      a.Updated_Date = toolkit::Time::Now();
      a.Updated_By = username;
      attachments.push_back(std::move(a));
    }

    const auto milestones = initiative::ReadMilestones(form);
    const std::string action = initiative::SaveActionText(mode);
    Base->Action(k, initiative::kChangeLogModule, action, "", "", "", "", "");
    const bool logFields = mode == "new" || edit || copy;

    // The records of the map rows and the sibling copy, in memory.
    appshared::initiative::GroupInMemory<InitiativeModel> written;
    std::vector<initiative::ChangeLogEntry> entries;
    InitiativeModel record = NewInitiativeModel();
    const int rows = appshared::initiative::MapTotal(form);
    for (int i = 0; i < rows; ++i) {
      record = NewInitiativeModel();
      initiative::FillInitiative(form, i, attachments, milestones, &record);
      record.InitiativeID = initiativeID;
      record.Id = toolkit::ObjectId::New();
      // The lists the form does not carry: those of the stored record of the row's id, else of the
      // record an edit read; a new initiative starts without.
      record.CommentList = toolkit::NullableList<webcb::Comment>::Empty();
      record.DeletedAttachments = toolkit::NullableList<Attachment>::Empty();
      const std::string part8 = appshared::initiative::MapRecordId(form, i);
      if (edit) {
        const InitiativeModel* keep = &group.front();
        for (const auto& s : group)
          if (!part8.empty() && s.Id.Hex() == part8) keep = &s;
        record.CommentList = keep->CommentList;
        record.DeletedAttachments = keep->DeletedAttachments;
        record.CommentList.MakeEmptyList();
        record.DeletedAttachments.MakeEmptyList();
      }
      if (logFields) {
        const InitiativeModel* old = nullptr;
        if (edit) old = written.records.empty() ? &group.front() : &written.records.front();
        auto rowEntries = initiative::ChangeLogEntries(record, old, names);
        entries.insert(entries.end(), rowEntries.begin(), rowEntries.end());
      }
      if (!part8.empty()) toolkit::ObjectId::FromHex(part8, &record.Id);
      record.Updated_Date = toolkit::Time::Now();
      record.Updated_By = username;
      written.Store(record);
      written.Remap(&record, initiative::KeepSiblingFields);
    }

    // The writes, then the records of the old group that no row wrote, then the field entries.
    // A failed write takes back the writes before it: a stored record gets its old content again, a
    // new one is removed, so the stored group stays as it was.
    auto undo = [&](size_t count) {
      for (size_t w = 0; w < count; ++w) {
        const InitiativeModel& r = written.records[w];
        const InitiativeModel* before = nullptr;
        for (const auto& s : group)
          if (s.Id.Hex() == r.Id.Hex()) before = &s;
        toolkit::Error uerr;
        if (before) {
          InitiativeModel back = *before;
          uerr = Base->Ctx->Save(back);
        } else {
          auto q = Base->Ctx->Connection->NewQuery()->From(kTable)->Where(dalven::Eq("_id", Value(r.Id)))->Delete();
          uerr = q->Exec();
          q->Close();
        }
        if (uerr) std::printf("ERR : %s\n", uerr.Text().c_str());
      }
    };
    toolkit::List ids;
    for (size_t w = 0; w < written.records.size(); ++w) {
      if (auto serr = Base->Ctx->Save(written.records[w])) {
        undo(w);
        return Value(CreateResult(false, Value(), serr.Text()));
      }
      ids.push_back(Value(written.records[w].Id));
    }
    if (edit) {
      auto q = Base->Ctx->Connection->NewQuery()->From(kTable)->Where(
          {dalven::Eq("InitiativeID", postedID), dalven::NinList("_id", ids)});
      q->Delete();
      toolkit::Error derr = q->Exec();
      q->Close();
      if (derr) {
        undo(written.records.size());
        return Value(CreateResult(false, Value(), derr.Text()));
      }
    }
    for (const auto& e : entries) Base->Action(k, initiative::kChangeLogModule, action, e.What, e.Old, e.New, "", "");
    if (rows == 0) record = InitiativeModel();
    return Value(CreateResult(true, Value(record), ""));
  });
}

}  // namespace webcb::controllers
