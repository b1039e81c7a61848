// The pop-up editor of an initiative: the read in the pop-up shape, the save of an edited version as new
// records marked "GENERATEEXCEL", and its attachment upload, removal and description change. Every
// write holds the initiative's lock; the attachment handlers set only `Attachments` on each record.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <system_error>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/initiative/attachment_folder.h"
#include "apps/duv-ev/controllers/initiative/attachment_sort.h"
#include "apps/duv-ev/controllers/initiative/initiative_lock.h"
#include "apps/duv-ev/controllers/initiative/initiative_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/helper/folders.h"
#include "apps/duv-ev/helper/result.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/initiative_save.h"
#include "apps/shared/upload.h"
#include "apps/shared/write_body.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"
#include "toolkit/convert.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace initiative_popup {

// The handlers take the application key from PageKey, not from the Key member of these request
// records.
struct PopUpReadRequest {
  std::string Id;
  std::string Key;
};
PXQ_RECORD(controllers, PopUpReadRequest, (Id)(Key))

struct PopUpSaveRequest {
  std::vector<InitiativeExcelCBModel> Data;
  std::string Key;
};
PXQ_RECORD(controllers, PopUpSaveRequest, (Data)(Key))

struct PopUpAttachmentRequest {
  toolkit::M Attachment;
  std::string InitiativeID;
  // InitiativeID selects the records, the lock and the folder; this one only goes, with the file
  // name, into the attachment match and into the trail's text.
  std::string Initiative_id;
  std::string Key;
  std::string Description;
  // Feeds the trail entry of a description change as the old value; it is not compared with what
  // is stored.
  std::string OldDescription;
};
PXQ_RECORD(controllers, PopUpAttachmentRequest, (Attachment)(InitiativeID)(Initiative_id)(Key)(Description)(OldDescription))

namespace {

// The most records one pop-up save carries: the classification rows of one initiative, far fewer.
constexpr size_t kMaxPopUpRecords = 100;

// Why the posted records may not be saved, checked whole before anything is read or written: "Data"
// at most kMaxPopUpRecords objects, each naming by its "InitiativeID" the initiative of the first (the
// save replaces that one initiative's records under its lock). A missing "Data" is left to the route.
std::string PopUpRecordsFault(const wefta::JsonBodyTree& body) {
  const toolkit::Value* data = appshared::PostedMember(body, "Data");
  if (!data) return {};
  // This shape check has to come first: the loop below dereferences the posted InitiativeID of
  // each item without testing that it is there.
  if (std::string fault = appshared::ListItemsFault(*data, "Data", kMaxPopUpRecords,
                                                    {{"InitiativeID", appshared::BodyType::Text}});
      !fault.empty())
    return fault;
  std::string first;
  size_t n = 0;
  for (const toolkit::Value& item : data->Items()) {
    const std::string id = appshared::PostedField(item, "InitiativeID")->Str();
    // The comparison is exact, and the number in the message counts from 1: ids "A1", "A1", "B7"
    // are refused at item 3. Items that all carry an empty id pass here and are refused by
    // SaveExcel itself.
    if (++n == 1) first = id;
    else if (id != first)
      return "Item " + std::to_string(n) + " of \"Data\": the field \"InitiativeID\" names another initiative than item 1";
  }
  return {};
}

// Sets `Attachments` on the record of the id only.
toolkit::Error SetAttachments(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::ObjectId& id,
                              const NullableList<Attachment>& list) {
  auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("_id", toolkit::Value(id)))->Update();
  // Without upsert, an id that is no longer stored is not brought back as a document holding
  // nothing but its attachments.
  q->SetConfig(dalven::SettingUpsert, toolkit::Value(false));
  auto [matched, err] = q->ExecOut(toolkit::M{{"data", toolkit::Value(toolkit::M{{"Attachments", toolkit::Value(list)}})}});
  q->Close();
  return err;
}

// The stored fields the pop-up never edits.
void CarryOver(const InitiativeExcelCBModel& s, InitiativeExcelCBModel* r) {
  // Each field assigned here replaces what the browser posted, so the pop-up cannot change it; a
  // field not listed keeps its posted value. A model field that the pop-up must not edit has to be
  // added to this list.
  r->Milestones = s.Milestones;
  r->MilestonesComplete = s.MilestonesComplete;
  r->MilestonesOnGoing = s.MilestonesOnGoing;
  r->RiskIssues = s.RiskIssues;
  r->StartDate = s.StartDate;
  r->FinishDate = s.FinishDate;
  // The stored date is kept: a save through the pop-up does not restamp the record.
  r->Updated_Date = s.Updated_Date;
  r->ProjectManager = s.ProjectManager;
  r->ProjectManagerID = s.ProjectManagerID;
  r->AccountableExecutive = s.AccountableExecutive;
  r->AccountableExecutiveID = s.AccountableExecutiveID;
  r->BusinessDriverImpact = s.BusinessDriverImpact;
  r->ProblemStatement = s.ProblemStatement;
  r->ProjectName = s.ProjectName;
  r->ProjectDescription = s.ProjectDescription;
  r->InvestmentId = s.InvestmentId;
  r->ProjectDriver = s.ProjectDriver;
  r->DisplayProgress = s.DisplayProgress;
  r->SearchIndex = s.SearchIndex;
  r->Status = s.Status;
  r->ProjectClassification = s.ProjectClassification;
  r->InitiativeType = s.InitiativeType;
  r->CBLedInitiatives = s.CBLedInitiatives;
  r->PlannedCost = s.PlannedCost;
  r->IsGlobal = s.IsGlobal;
  r->BusinessImpactCode = s.BusinessImpactCode;
  r->StandAlone = s.StandAlone;
  r->ProgressCompletion = s.ProgressCompletion;
  r->Region = s.Region;
  r->Country = s.Country;
  // Taken from the store and not from the post, so a page opened before an upload does not undo
  // that upload when it is saved later.
  r->Attachments = s.Attachments;
  r->CommentList = s.CommentList;
}

}  // namespace
}  // namespace initiative_popup

// Works on a connection of its own and takes no lock; a handler that writes back what it read here
// must already hold the initiative's lock. A failure comes with an empty vector, so the error has
// to be tested before an empty result is taken to mean that no record exists.
std::pair<std::vector<InitiativeExcelCBModel>, toolkit::Error> InitiativeController::GetInitiativeExcelByID(
    const std::string& initiativeID, const std::string& key) const {
  auto [conn, err] = Base->PrepareConnection();
  if (err) return {{}, err};
  ConnectionCloser closer(conn);
  std::vector<InitiativeExcelCBModel> rows;
  auto q = conn->NewQuery()->From(Base->AppTableName(key, "Initiative"))->Where(dalven::Eq("InitiativeID", initiativeID));
  if (auto ferr = ReadAll(q, &rows)) return {{}, ferr};
  return {std::move(rows), {}};
}

toolkit::Value InitiativeController::GetbyInitiativeIDExcel(wefta::WebContext& k) {
  using namespace initiative_popup;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    PopUpReadRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    std::vector<InitiativePopUpModel> rows;
    // With neither right, `rows` is still empty: the answer has the shape of an initiative without
    // records, not that of an error.
    if (!Base->RequireRight(k, "INITIATIVE", std::vector<Right>{Right::Read, Right::Owned}))
      return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(rows)));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);
    auto q = conn->NewQuery()->From(Base->AppTableName(Base->PageKey(k).value_or(""), "Initiative"));
    q->Where(dalven::Eq("InitiativeID", req.Id));
    if (auto err = ReadAll(q, &rows)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(rows)));
  });
}

// Replaces the whole group of an initiative by insert and then delete, under its lock: the posted
// rows are stored under new ids, then the ids read at the start are removed. With 2 records stored
// and 3 posted the group ends as 3; a reader that does not take the lock can meanwhile see up to
// 5. The number of rows may therefore grow or shrink with a save.
toolkit::Value InitiativeController::SaveExcel(wefta::WebContext& k) {
  using namespace initiative_popup;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "INITIATIVE", Right::Update);
    if (!gate) return gate.Answer;
    if (std::string fault = PopUpRecordsFault(k.JsonBody()); !fault.empty())
      return toolkit::Value(Base->ErrorResultInfo(fault));
    PopUpSaveRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    // A missing "Data" passes the check above and ends here as well; the answer is the bare text
    // "error", not a result object.
    if (req.Data.empty()) return toolkit::Value("error");
    // The first item can speak for the rest because PopUpRecordsFault has refused a post that
    // mixes initiatives.
    const std::string initiativeID = req.Data.front().InitiativeID;
    if (initiativeID.empty()) return helper::CreateResult(false, toolkit::Value(), "No Initiative ID");
    const std::string key = Base->PageKey(k).value_or("");
    auto [table, terr] = Base->AppTableNameForWrite(key, "Initiative");
    if (terr) return toolkit::Value(Base->ErrorResultInfo(terr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);
    // Taken before the group is read and held until the handler returns, so the ids collected for
    // the delete still describe the group when the delete runs.
    initiative::InitiativeLock lock(Base->Open(key).first, initiativeID);
    std::vector<InitiativeExcelCBModel> stored;
    {
      auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("InitiativeID", initiativeID));
      if (auto err = ReadAll(q, &stored)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    }
    // The pop-up edits an existing initiative only: without a stored record there would be no
    // source for the fields CarryOver fills in.
    if (stored.empty()) return helper::CreateResult(false, toolkit::Value(), "No Initiative ID");
    // One stored record, the first in the store's order, supplies the carried fields of every new
    // one; where the other records differ in those fields, their values are not kept.
    InitiativeExcelCBModel source = stored.front();
    // Oldest comment first; the stable sort leaves comments of the same DateInput in their stored
    // order. Sorting the source once gives each new record the same order.
    std::stable_sort(source.CommentList.begin(), source.CommentList.end(),
                     [](const Comment& a, const Comment& b) { return a.DateInput < b.DateInput; });

    // The new records first; the old ones go only once every new one is stored.
    std::vector<InitiativeExcelCBModel> written;
    for (const auto& element : req.Data) {
      InitiativeExcelCBModel r = element;
      CarryOver(source, &r);
      r.Created_By = "GENERATEEXCEL";
      // The new id is essential: a record saved under a posted id that is already in the store
      // would be among the ids deleted below.
      r.Id = toolkit::ObjectId::New();
      if (auto serr = SaveInitiativeShape(conn, table, r)) {
        // Takes back the records stored in earlier turns, leaving the old group in place: when the
        // third of three fails, the first two are deleted. The failed record is not in `written`,
        // and the answer reports the store's error, not the outcome of these deletes.
        for (const auto& w : written) {
          auto d = conn->NewQuery()->From(table)->Where(dalven::Eq("_id", toolkit::Value(w.Id)))->Delete();
          d->Exec();
          d->Close();
        }
        return toolkit::Value(Base->ErrorResultInfo(serr.Text()));
      }
      written.push_back(std::move(r));
    }
    // The delete goes by the ids read at the start. A filter on InitiativeID would also match the
    // records just stored and remove the entire group.
    toolkit::List oldIDs;
    for (const auto& s : stored) oldIDs.push_back(toolkit::Value(s.Id));
    auto d = conn->NewQuery()->From(table)->Where(dalven::InList("_id", oldIDs))->Delete();
    toolkit::Error derr = d->Exec();
    d->Close();
    if (derr) return toolkit::Value(Base->ErrorResultInfo(derr.Text()));
    // `written` cannot be empty here: "Data" had at least one item, and each turn of the loop
    // either appended a record or returned.
    return helper::CreateResult(true, toolkit::Value(written.front()), "");
  });
}

// Works in two passes. The first checks the name and size of every announced file before anything
// is written, so a bad third file does not leave the first two behind; the second, under the lock,
// stores the files, extends the attachment list and sets that list on each record of the
// initiative.
toolkit::Value InitiativeController::SaveAttachementExcel(wefta::WebContext& k) {
  using namespace initiative_popup;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "INITIATIVE", Right::Update);
    if (!gate) return gate.Answer;
    const std::string initiativeID = k.Form("InitiativeID");
    if (initiativeID.empty()) return helper::CreateResult(false, toolkit::Value(), "No Initiative ID");
    // The id becomes part of the path of the attachment folder, so it must be refused before that
    // path is built.
    if (!initiative::IsPlainFolderName(initiativeID))
      return toolkit::Value(Base->ErrorResultInfo("InitiativeID is not a plain folder name: " + initiativeID));
    const std::string key = Base->PageKey(k).value_or("");
    auto [table, terr] = Base->AppTableNameForWrite(key, "Initiative");
    if (terr) return toolkit::Value(Base->ErrorResultInfo(terr.Text()));
    const std::string appID = Base->Open(key).first;
    int64_t files = 0;
    toolkit::ParseInt64(k.Form("filetotal"), &files);
    wefta::MultipartResult mp = k.GetPayloadMultipart();
    // The sign is tested before the cast, which would turn -1 into a huge number; a zero or
    // negative total skips this check and both loops. Files.size() counts form fields, so a total
    // of 3 with two file fields is refused.
    if (files > 0 && (mp.Err || static_cast<uint64_t>(files) > mp.Files.size()))
      return toolkit::Value(Base->ErrorResultInfo("filetotal: the form carries fewer files"));
    for (int64_t j = 0; j < files; ++j) {
      const std::string field = "FileUpload" + std::to_string(j);
      // The count alone does not prove the names: a total of 2 with "FileUpload0" and
      // "FileUpload5" passes it and fails here at j = 1. The second pass relies on this check when
      // it takes the front of each field unchecked.
      auto it = mp.Files.find(field);
      if (it == mp.Files.end() || it->second.empty()) return toolkit::Value(Base->ErrorResultInfo(field + ": no file in the form"));
      auto [name, nerr] = appshared::UploadFileName(it->second.front()->Filename);
      if (nerr) return toolkit::Value(Base->ErrorResultInfo(field + ": " + nerr.Text()));
      // A file of exactly the limit is accepted.
      if (it->second.front()->Size > AttachmentLimit())
        return toolkit::Value(Base->ErrorResultInfo(field + ": " + name + " is larger than the " +
                                                    std::to_string(AttachmentLimit()) + " bytes an attachment may have"));
    }
    // Taken after the checks, so a refused form does not wait for it, and before the list is read:
    // two uploads starting from the same list would otherwise each write it back without the
    // other's files.
    initiative::InitiativeLock lock(appID, initiativeID);
    const std::string folder = initiative::AttachmentFolder(Base->UploadPath, appID, initiativeID);
    helper::PrepareDirectory(folder);
    auto [records, rerr] = GetInitiativeExcelByID(initiativeID, key);
    if (rerr) return toolkit::Value(Base->ErrorResultInfo(rerr.Text()));
    // The first record's list is the base for all of them, so after this save every record of the
    // initiative carries the same attachments.
    NullableList<Attachment> list = records.empty() ? NullableList<Attachment>::Empty() : records.front().Attachments;
    list.MakeEmptyList();
    int counter = 0;
    std::string lastDescription;
    for (int64_t j = 0; j < files; ++j) {
      const std::string field = "FileUpload" + std::to_string(j);
      auto [sent, nerr] = appshared::UploadFileName(mp.Files[field].front()->Filename);
      // The list already holds the files of earlier turns and `counter` keeps the number they
      // reached, so both are taken into account when the next number is chosen.
      counter = initiative::NextUploadCount(std::vector<Attachment>(list.begin(), list.end()), sent, counter);
      toolkit::Error werr;
      std::string storedName;
      // A number can be free in the list while its file exists in the folder. Each taken name
      // moves on by one: starting at 4 with 4 and 5 taken, the file is stored with 6. Success or
      // another error ends the loop at once; after 10000 taken names the last error is still in
      // `werr` and is answered below.
      for (int attempt = 0; attempt < 10000; ++attempt) {
        std::tie(werr, storedName) = appshared::UploadHandlerExclusive(k, field, folder, counter);
        if (!appshared::IsUploadNameTaken(werr)) break;
        ++counter;
      }
      // No record has been changed at this point. The full error goes to standard output, the user
      // gets the text UserMessage makes of it.
      if (werr) {
        std::printf("%s\n", werr.Text().c_str());
        return helper::CreateResult(false, toolkit::Value(), Base->UserMessage(werr.Text()));
      }
      Attachment a;
      a.FileName = storedName;
      a.Description = k.Form("FileDescription" + std::to_string(j));
      a.Updated_Date = Now();
      a.Updated_By = Base->GetCurrentUsername(k);
      lastDescription = a.Description;
      list.push_back(std::move(a));
    }
    // Opened only now, so this connection is not held while the files are being stored; the read
    // above used its own.
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) {
      std::printf("ERR : %s\n", cerr.Text().c_str());
      return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    }
    ConnectionCloser closer(conn);
    InitiativeExcelCBModel last = NewInitiativeExcelCBModel();
    std::string lastName;
    for (auto& r : records) {
      if (auto serr = SetAttachments(conn, table, r.Id, list)) return toolkit::Value(Base->ErrorResultInfo(serr.Text()));
      // Keeps the copy in memory in step with the store, since the last record is sent back as the
      // answer.
      r.Attachments = list;
      last = r;
      lastName = r.ProjectName;
    }
    // One trail entry covers the whole upload: it carries the description of the last file and the
    // project name of the last record.
    Base->Action(k, "Inititative", "Initiative Attachement ID : " + initiativeID + ", Initiative Name : " + lastName,
                 "Initiative Attachement", "-", lastDescription, "", "");
    // Without a stored record the loop above did not run; the answer is still a success, holding a
    // default-constructed model.
    if (records.empty()) return helper::CreateResult(true, toolkit::Value(InitiativeExcelCBModel()), "");
    return helper::CreateResult(true, toolkit::Value(last), "");
  });
}

// Removal and description change differ only in what happens to a matching entry, so both run the
// same handler and the flag decides.
toolkit::Value InitiativeController::RemoveAttacmentExcel(wefta::WebContext& k) { return ChangeAttachmentExcel(k, true); }
toolkit::Value InitiativeController::UpdateDescriptionAttacmentExcel(wefta::WebContext& k) {
  return ChangeAttachmentExcel(k, false);
}

// Rebuilds the list of each record from that record's own entries, so differences between the
// records survive. Entries that do not match are kept in order; a match is either dropped together
// with its file or kept with the new description. Removing b from a, b, c stores a, c.
toolkit::Value InitiativeController::ChangeAttachmentExcel(wefta::WebContext& k, bool remove) {
  using namespace initiative_popup;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "INITIATIVE", Right::Update);
    if (!gate) return gate.Answer;
    PopUpAttachmentRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    // Files are deleted from a folder named after this id, so it is checked before the path is
    // built.
    if (!initiative::IsPlainFolderName(req.InitiativeID))
      return toolkit::Value(Base->ErrorResultInfo("InitiativeID is not a plain folder name: " + req.InitiativeID));
    const std::string key = Base->PageKey(k).value_or("");
    auto [table, terr] = Base->AppTableNameForWrite(key, "Initiative");
    if (terr) return toolkit::Value(Base->ErrorResultInfo(terr.Text()));
    const std::string appID = Base->Open(key).first;
    // Held from the read of the lists to the last write, so an upload running at the same time
    // cannot be overwritten with an older list.
    initiative::InitiativeLock lock(appID, req.InitiativeID);
    auto [records, rerr] = GetInitiativeExcelByID(req.InitiativeID, key);
    if (rerr) return toolkit::Value(Base->ErrorResultInfo(rerr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) {
      std::printf("ERR : %s\n", cerr.Text().c_str());
      return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    }
    ConnectionCloser closer(conn);
    // A request without an attachment object gives an empty file name to the match below.
    const std::string f = req.Attachment.IsNil() ? std::string() : req.Attachment.GetString("filename");
    const std::string folder = initiative::AttachmentFolder(Base->UploadPath, appID, req.InitiativeID);
    toolkit::Value answer;
    for (const auto& r : records) {
      auto list = NullableList<Attachment>::Empty();
      for (const auto& a : r.Attachments) {
        // Applied to each entry without stopping at the first hit, so all entries of a record that
        // match are treated alike.
        const bool match = initiative::NamesAttachment(a.FileName, req.Initiative_id, f);
        if (!match) {
          list.push_back(a);
          continue;
        }
        if (!remove) {
          Attachment changed = a;
          changed.Description = req.Description;
          list.push_back(std::move(changed));
          continue;
        }
        // The file goes before the list is written: when its removal fails, the handler returns
        // and this record still names the file. The call is repeated for each further record that
        // lists the same file.
        if (auto failure = initiative::RemoveAttachmentFile(folder, a.FileName)) {
          std::printf("%s=====>%s/%s\n", failure->c_str(), folder.c_str(), a.FileName.c_str());
          return toolkit::Value(Base->ErrorResultInfo(*failure));
        }
      }
      if (auto serr = SetAttachments(conn, table, r.Id, list)) return toolkit::Value(Base->ErrorResultInfo(serr.Text()));
      // Overwritten in each turn, so the answer is the list of the last record; with no record
      // stored it stays the empty value.
      answer = toolkit::Value(list);
    }
    // Reached only after every record was set; a removal adds no trail entry here.
    if (!remove)
      Base->Action(k, "Inititative", "Update Attachment Desc ID : " + req.Initiative_id, "Attachment Description",
                   req.OldDescription, req.Description, "", "");
    return toolkit::Value(Base->SetResultInfo(false, "", answer));
  });
}

}  // namespace duvev::controllers
