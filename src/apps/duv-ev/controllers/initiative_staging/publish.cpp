// Editing and publishing staged initiatives: the life cycle and category of one staged record, the move
// of finished staged records into the live register, and the save of a record edited in the browser with
// its audit rows.
//
// Every write saves first and removes afterwards, so a failed save leaves what was there; the writes of
// one application run one at a time in this process, so one staged initiative never becomes two live
// records through two publishes at once.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/initiative_staging/initiativestaging_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/helper/upload.h"
#include "apps/shared/create_result.h"
#include "apps/shared/write_body.h"
#include "apps/duv-ev/models/initiative.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "toolkit/text_case.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace staging_publish {

struct StagingEditRequest {
  std::vector<InitiativeExcelStagingModel> Data;
  std::string Key;
};
PXQ_RECORD(controllers, StagingEditRequest, (Data)(Key))

struct StagingPublishRequest {
  std::vector<std::string> Id;
  std::string Key;
  bool IsAll = false;
};
PXQ_RECORD(controllers, StagingPublishRequest, (Id)(Key)(IsAll))

struct StagingLiveSaveRequest {
  std::vector<InitiativeExcelCBModel> Data;
  std::string Key;
  std::vector<toolkit::M> Log;
};
PXQ_RECORD(controllers, StagingLiveSaveRequest, (Data)(Key)(Log))

namespace {

// The most records one staging edit or live save carries (the page posts the rows of one initiative)
// and the most change rows one live save reports.
constexpr size_t kMaxStagingRecordsPosted = 100;
constexpr size_t kMaxStagingLogRows = 10000;

// Why the posted records ("Data", each with the keys of `item`) and change rows ("Log") may not be
// written, checked whole before anything is read or written; a body that is no JSON object is left to
// the payload's decoding, and a body without "Data" to the route (it answers "error").
std::string PostedStagingFault(const wefta::JsonBodyTree& body, const std::vector<appshared::BodyKey>& item) {
  using appshared::BodyType;
  if (body.Err || !body.Tree.IsMap()) return {};
  if (std::string fault = appshared::WriteBodyFault(
          body, {{"Data", BodyType::ObjectList, false}, {"Log", BodyType::ObjectList, false}, {"Key", BodyType::Text, false}});
      !fault.empty())
    return fault;
  for (const auto& e : body.Tree.AsM().Entries()) {
    if (e.value.IsNil()) continue;
    const std::string name = toolkit::LowerText(e.key);
    std::string fault;
    if (name == "data") fault = appshared::ListItemsFault(e.value, "Data", kMaxStagingRecordsPosted, item);
    if (name == "log") fault = appshared::ListItemsFault(e.value, "Log", kMaxStagingLogRows, {});
    if (!fault.empty()) return fault;
  }
  return {};
}

// One lock per application id: the writes of the staging routes of one application, one at a time.
std::unique_lock<std::mutex> StagingWriteLock(const std::string& appID) {
  static std::mutex tableLock;
  static std::map<std::string, std::unique_ptr<std::mutex>> locks;
  std::mutex* m;
  {
    std::lock_guard g(tableLock);
    auto& slot = locks[appID];
    if (!slot) slot = std::make_unique<std::mutex>();
    m = slot.get();
  }
  return std::unique_lock<std::mutex>(*m);
}

// Comments in ascending byte order of DateInput.
void SortStagingComments(NullableList<Comment>& comments) {
  std::sort(comments.begin(), comments.end(),
            [](const Comment& a, const Comment& b) { return a.DateInput < b.DateInput; });
}

// The live record a staged one becomes: the fields publishing carries over, a new object id, the staged
// id as InitiativeID, and the publisher's stamp.
InitiativeExcelCBModel StagingLiveCopy(const InitiativeExcelStagingModel& s, const std::string& user,
                                       const toolkit::Time& now) {
  InitiativeExcelCBModel live;
  live.Milestones = s.Milestones;
  live.MilestonesComplete = s.MilestonesComplete;
  live.MilestonesOnGoing = s.MilestonesOnGoing;
  live.RiskIssues = s.RiskIssues;
  live.StartDate = s.StartDate;
  live.FinishDate = s.FinishDate;
  live.ProjectManager = s.ProjectManager;
  live.ProjectManagerID = s.ProjectManagerID;
  live.AccountableExecutive = s.AccountableExecutive;
  live.AccountableExecutiveID = s.AccountableExecutiveID;
  live.BusinessImpact = s.BusinessImpact;
  live.BusinessDriverImpact = s.BusinessDriverImpact;
  live.ProblemStatement = s.ProblemStatement;
  live.ProjectName = s.ProjectName;
  live.CBLedInitiatives = s.CBLedInitiatives;
  live.ProjectDescription = s.ProjectDescription;
  live.InvestmentId = s.InvestmentId;
  live.PlannedCost = s.PlannedCost;
  live.ProjectDriver = s.ProjectDriver;
  live.DisplayProgress = s.DisplayProgress;
  live.IsGlobal = s.IsGlobal;
  live.Region = s.Region;
  live.Country = s.Country;
  live.SearchIndex = s.SearchIndex;
  live.BusinessImpactCode = s.BusinessImpactCode;
  live.Status = s.Status;
  live.ProjectClassification = s.ProjectClassification;
  live.InitiativeType = s.InitiativeType;
  live.ProgressCompletion = s.ProgressCompletion;
  live.Attachments = s.Attachments;
  live.CommentList = s.CommentList;
  live.StandAlone = s.StandAlone;
  live.LifeCycleId = s.LifeCycleId;
  live.SCCategory = s.SCCategory;
  live.Type = s.Type;
  live.InitiativeID = s.Id;
  live.Id = toolkit::ObjectId::New();
  live.Updated_Date = now;
  live.Updated_By = user;
  live.Created_By = "GENERATEEXCEL";
  return live;
}

toolkit::Error StagingSave(const dalven::ConnectionPtr& conn, bool pooling, const std::string& table,
                           const toolkit::Value& record) {
  auto q = conn->NewQuery()->SetConfig("pooling", pooling)->SetConfig("multiexec", true)->From(table)->Save();
  toolkit::Error err = q->Exec(toolkit::M{{"data", record}});
  q->Close();
  return err;
}

toolkit::Error StagingRemove(const dalven::ConnectionPtr& conn, bool pooling, const std::string& table,
                             const dalven::Filters& where) {
  auto q = conn->NewQuery()->SetConfig("pooling", pooling)->From(table)->Where(where)->Delete();
  toolkit::Error err = q->Exec();
  q->Close();
  return err;
}

// A value of a Log map as the audit row shows it: a text as it is, a number or flag in its text form,
// nothing for anything else (a missing value among them).
bool StagingAuditText(const toolkit::Value& v, std::string* out) {
  if (v.IsString()) {
    *out = v.Str();
    return true;
  }
  if (v.IsNumber() || v.Kind() == toolkit::Kind::Bool) {
    *out = toolkit::Jsonify(v);  // 2021, not 2021.000000
    return true;
  }
  return false;
}

toolkit::List StagingIdList(const std::vector<std::string>& ids) {
  toolkit::List out;
  for (const auto& id : ids) out.emplace_back(id);
  return out;
}

// The opening of every staging write: the request guard, answers in JSON, the application's page key and
// the right to update its staging (or to own what is changed). Empty when the route may go on; the answer
// to give at once otherwise.
std::optional<toolkit::Value> StagingWriteOpen(const InitiativestagingController& self, BaseController& base,
                                               wefta::WebContext& k, std::string* key) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  k.Config.OutputType = wefta::OutputJson;
  *key = base.PageKey(k).value_or("");
  auto gate = base.RequireRight(k, self.StagingAccessID(*key), std::vector<Right>{Right::Update, Right::Owned});
  if (!gate) return gate.Answer;
  return std::nullopt;
}

// The staged and the live initiative collections of an application, both for writing.
std::optional<toolkit::Value> StagingPublishTables(BaseController& base, const std::string& key, std::string* staging,
                                                   std::string* live) {
  auto [s, serr] = base.AppTableNameForWrite(key, "Initiative_STAGING");
  if (serr) return toolkit::Value(base.ErrorResultInfo(serr.Text()));
  auto [l, lerr] = base.AppTableNameForWrite(key, "Initiative");
  if (lerr) return toolkit::Value(base.ErrorResultInfo(lerr.Text()));
  *staging = s;
  *live = l;
  return std::nullopt;
}

}  // namespace
}  // namespace staging_publish

toolkit::Value InitiativestagingController::SaveExcelStaging(wefta::WebContext& k) {
  using namespace staging_publish;
  return AvoidPanic([&]() -> toolkit::Value {
    std::string key;
    if (auto answer = StagingWriteOpen(*this, *Base, k, &key)) return *answer;
    using appshared::BodyType;
    if (std::string fault = PostedStagingFault(k.JsonBody(), {{"Id", BodyType::Text},
                                                              {"LifeCycleId", BodyType::Text, false},
                                                              {"SCCategory", BodyType::Text, false}});
        !fault.empty())
      return toolkit::Value(Base->ErrorResultInfo(fault));
    StagingEditRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    auto [table, terr] = Base->AppTableNameForWrite(key, "Initiative_STAGING");
    if (terr) return toolkit::Value(Base->ErrorResultInfo(terr.Text()));
    if (req.Data.empty()) return toolkit::Value("error");
    const InitiativeExcelStagingModel& sent = req.Data.front();
    if (sent.Id.empty()) return toolkit::Value(appshared::CreateResult(false, toolkit::Value(), "No Initiative ID"));

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);
    const bool pooling = Base->Ctx && Base->Ctx->Pooling();
    auto lock = StagingWriteLock(Base->Open(key).first);
    std::vector<InitiativeExcelStagingModel> found;
    if (auto err = ReadAll(conn->NewQuery()->From(table)->Where({dalven::Eq("_id", sent.Id)}), &found))
      return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    if (found.empty()) return toolkit::Value(appshared::CreateResult(false, toolkit::Value(), "No Initiative ID"));

    InitiativeExcelStagingModel rec = found.front();
    SortStagingComments(rec.CommentList);
    rec.LifeCycleId = sent.LifeCycleId;
    rec.SCCategory = sent.SCCategory;
    rec.Updated_Date = StagingNow();
    rec.Updated_By = Base->GetCurrentUsername(k);
    rec.Created_By = "GENERATEEXCEL";
    rec.Id = sent.Id;
    // The replacement goes under the same id: the store swaps it in one write.
    if (auto err = StagingSave(conn, pooling, table, toolkit::Value(rec)))
      return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(appshared::CreateResult(true, toolkit::Value(rec), ""));
  });
}

toolkit::Value InitiativestagingController::PublishToInitiative(wefta::WebContext& k) {
  using namespace staging_publish;
  return AvoidPanic([&]() -> toolkit::Value {
    std::string key;
    if (auto answer = StagingWriteOpen(*this, *Base, k, &key)) return *answer;
    // The ids picked on the page: at most the rows an import can stage, each a text.
    if (const toolkit::Value* ids = appshared::PostedMember(k.JsonBody(), "Id"))
      if (std::string fault = appshared::TextListFault(*ids, "Id", duvev::helper::UploadMaxRows()); !fault.empty())
        return toolkit::Value(Base->ErrorResultInfo(fault));
    StagingPublishRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    std::string staging, live;
    if (auto answer = StagingPublishTables(*Base, key, &staging, &live)) return *answer;

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);
    const bool pooling = Base->Ctx && Base->Ctx->Pooling();
    auto lock = StagingWriteLock(Base->Open(key).first);
    std::vector<InitiativeExcelStagingModel> found;
    if (!req.Id.empty()) {
      if (auto err = ReadAll(conn->NewQuery()->From(staging)->Where({dalven::InList("_id", StagingIdList(req.Id))}),
                             &found))
        return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    }
    if (found.empty()) return toolkit::Value(Base->SetResultInfo(false, "Data Publish Successfully", toolkit::Value()));

    std::vector<InitiativeExcelStagingModel*> publish;
    std::vector<std::string> unpublished;
    for (auto& rec : found) {
      if (!rec.LifeCycleId.empty() && !rec.SCCategory.empty())
        publish.push_back(&rec);
      else
        unpublished.push_back(rec.Id);
    }

    const std::string user = Base->GetCurrentUsername(k);
    const toolkit::Time now = StagingNow();
    std::vector<std::string> published;
    for (InitiativeExcelStagingModel* rec : publish) {
      SortStagingComments(rec->CommentList);
      InitiativeExcelCBModel copy = StagingLiveCopy(*rec, user, now);
      if (auto err = StagingSave(conn, pooling, live, toolkit::Value(copy))) {
        std::printf("%s\n", err.Text().c_str());
        return toolkit::Value(Base->ErrorResultInfo(err.Text()));
      }
      // The new live record is in place: the older ones of the same initiative go.
      if (auto err = StagingRemove(conn, pooling, live,
                                   {dalven::Eq("InitiativeID", rec->Id), dalven::Ne("_id", toolkit::Value(copy.Id))}))
        return toolkit::Value(Base->ErrorResultInfo(err.Text()));
      std::printf(">>> Published `%s` as a live initiative\n", rec->Id.c_str());
      published.push_back(rec->Id);
    }
    if (!published.empty()) {
      if (auto err = StagingRemove(conn, pooling, staging, {dalven::InList("_id", StagingIdList(published))}))
        return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    }

    const size_t P = published.size(), U = unpublished.size();
    const std::string blank = " Found " + std::to_string(U) + " Blank Initiative Life Cycle / Scorecard Category";
    std::string message;
    if (U == 0)
      message = std::to_string(P) + " Data Publish Successfully";
    else if (P > 0)
      message = "Found " + std::to_string(P) + " Published Successfully\n" + blank;
    else
      message = "0 Data Publish Successfully\n" + blank;
    toolkit::M data{{"Unpublish", toolkit::Value(static_cast<int64_t>(U))},
                    {"Published", toolkit::Value(static_cast<int64_t>(P))},
                    {"Detail", toolkit::Value(StagingIdList(unpublished))}};
    return toolkit::Value(Base->SetResultInfo(U > 0 && P == 0, message, toolkit::Value(data)));
  });
}

toolkit::Value InitiativestagingController::SaveAndPublishExcel(wefta::WebContext& k) {
  using namespace staging_publish;
  return AvoidPanic([&]() -> toolkit::Value {
    std::string key;
    if (auto answer = StagingWriteOpen(*this, *Base, k, &key)) return *answer;
    using appshared::BodyType;
    if (std::string fault = PostedStagingFault(k.JsonBody(), {{"InitiativeID", BodyType::Text},
                                                              {"ProjectName", BodyType::Text, false}});
        !fault.empty())
      return toolkit::Value(Base->ErrorResultInfo(fault));
    StagingLiveSaveRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    std::string staging, live;
    if (auto answer = StagingPublishTables(*Base, key, &staging, &live)) return *answer;
    if (req.Data.empty()) return toolkit::Value("error");
    const std::string id = req.Data.front().InitiativeID;
    if (id.empty()) return toolkit::Value(appshared::CreateResult(false, toolkit::Value(), "No Initiative ID From UI"));

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);
    const bool pooling = Base->Ctx && Base->Ctx->Pooling();
    auto lock = StagingWriteLock(Base->Open(key).first);
    std::vector<InitiativeExcelStagingModel> found;
    if (auto err = ReadAll(conn->NewQuery()->From(staging)->Where({dalven::Eq("_id", id)}), &found))
      return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    if (found.empty()) return toolkit::Value(appshared::CreateResult(false, toolkit::Value(), "Initiative ID not found In Staging"));

    const std::string user = Base->GetCurrentUsername(k);
    const toolkit::Time now = StagingNow();
    for (const auto& entry : req.Data) {
      InitiativeExcelCBModel copy = entry;
      copy.Id = toolkit::ObjectId::New();
      copy.Updated_By = user;
      copy.Updated_Date = now;
      if (auto err = StagingSave(conn, pooling, live, toolkit::Value(copy)))
        return toolkit::Value(Base->ErrorResultInfo(err.Text()));
      const std::string action = "Update New Clarity to Publish ID : " + entry.InitiativeID + ", Name : " + entry.ProjectName;
      auto row = [&](const std::string& what, const toolkit::Value& v) {
        std::string text;
        if (StagingAuditText(v, &text)) Base->Action(k, "Clarity Staging", action, what, "-", text, "", "");
      };
      for (const auto& log : req.Log) {
        auto text = [&](const char* name) {
          std::string t;
          StagingAuditText(log.Get(name), &t);
          return toolkit::Value(t);
        };
        row("Scorecard Category", text("SCCategory"));
        row("LifeCycle Stage", text("LifeCycle"));
        row("Initiative Type", text("InitiativeType"));
        row("Impact", text("Impact"));
        const toolkit::Value metrics = log.Get("KeyMetrics");
        if (!metrics.IsList()) continue;
        for (const auto& m : metrics.Items()) {
          if (!m.IsMap()) continue;
          const toolkit::M metric = m.AsM();
          row("Key Metrics Name", metric.Get("Name"));
          row("Key Metrics Year", metric.Get("SCYear"));
          row("Key Metrics DirectIndirect", metric.Get("DirectIndirect"));
        }
      }
    }
    // Every live copy is saved: the staged record may go.
    if (auto err = StagingRemove(conn, pooling, staging, {dalven::Eq("_id", id)}))
      return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(appshared::CreateResult(true, toolkit::Value(), ""));
  });
}

}  // namespace duvev::controllers
