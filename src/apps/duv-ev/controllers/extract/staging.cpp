// The staging of one application's grouped extract rows: live initiatives rewritten in place, every
// other programme staged for review; and the run record of the scheduler.
#include <map>
#include <set>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/extract/extract_groups.h"
#include "apps/duv-ev/controllers/extract/extract_store.h"
#include "apps/duv-ev/models/extract.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/shared/declared_keys.h"
#include "apps/shared/report_names.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/print.h"
#include "toolkit/record.h"
#include "toolkit/text_case.h"

namespace duvev::controllers {

namespace {

// The stored keys of a live initiative that the extract owns: the rewrite sets these and keeps every
// other stored key as it is.
const std::set<std::string>& ExtractOwnedKeys() {
  static const std::set<std::string> keys = {
      "InitiativeID",      "ProjectName",         "StartDate",          "FinishDate",
      "ProblemStatement",  "ProjectDescription",  "ProjectManager",     "ProjectManagerID",
      "InvestmentId",      "AccountableExecutive", "AccountableExecutiveID", "TechnologyLead",
      "TechnologyLeadID",  "PlannedCost",         "ProjectDriver",      "Region",
      "Country",           "type",                "CBLedInitiatives",   "DisplayProgress",
      "Milestones",        "MilestonesComplete",  "MilestonesOnGoing",  "RiskIssuesClarity",
      "RiskIssues",        "SearchIndex",         "StandAlone",         "Status",
      "created_by",        "updated_date",        "BusinessDriverImpact", "ProjectClassification",
      "InitiativeType",    "BusinessImpactCode",  "IsGlobal"};
  return keys;
}

// The declared keys of the live shape that the rewrite leaves alone.
const std::vector<std::string>& KeysTheRewriteKeeps() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (const std::string& k : appshared::DeclaredStoredKeys(toolkit::TypeOf<InitiativeExcelCBModel>()))
      if (k != "_id" && !ExtractOwnedKeys().count(k)) out.push_back(k);
    return out;
  }();
  return keys;
}

// "_x000D_" followed by a line feed becomes the line feed alone.
std::string CleanCarriageReturns(std::string text) {
  static const std::string escaped = "_x000D_\n";
  for (size_t at = text.find(escaped); at != std::string::npos; at = text.find(escaped, at)) {
    text.replace(at, escaped.size(), "\n");
    ++at;
  }
  return text;
}

template <class T>
NullableList<T> Listed(const NullableList<T>& list) {
  return list.IsNull() ? NullableList<T>::Empty() : list;
}

template <class T>
NullableList<T> Under(const std::map<std::string, std::vector<T>>& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? NullableList<T>::Empty() : NullableList<T>(it->second);
}

// The values one grouped core row gives every record built from it.
struct FromExtract {
  std::string ProblemStatement;
  std::string ProjectDescription;
  std::string TechnologyLead;
  std::string SearchIndex;
  std::string DisplayProgress;
  bool StandAlone = true;
  NullableList<std::string> Region;
  NullableList<std::string> Country;
  std::string ProjectDriver;
  NullableList<Milestone> Milestones;
  NullableList<MilestoneExcel> MilestonesComplete;
  NullableList<MilestoneExcel> MilestonesOnGoing;
  NullableList<RiskNewModel> RiskIssuesClarity;
  NullableList<RiskIssue> RiskIssues;
};

// The fields a staged record and a rewritten live record both take from the extract.
template <class Record>
void FillFromExtract(const RawCoreExtractModel& row, const FromExtract& x, Record* r) {
  r->ProjectName = row.ProgramName;
  r->BusinessDriverImpact = "Primary";
  r->CBLedInitiatives = row.CBLedInitiatives;
  r->StartDate = row.StartDate;
  r->FinishDate = row.FinishDate;
  r->ProblemStatement = x.ProblemStatement;
  r->ProjectDescription = x.ProjectDescription;
  r->ProjectManager = row.ProjectManager;
  r->ProjectManagerID = Listed(row.ProjectManagerID);
  r->InvestmentId = row.ProgramID;
  r->AccountableExecutive = row.AccountableExecutive;
  r->AccountableExecutiveID = Listed(row.AccountableExecutiveID);
  r->TechnologyLead = x.TechnologyLead;
  r->TechnologyLeadID = Listed(row.TechnologyLeadID);
  r->PlannedCost = row.PlannedCost;
  r->ProjectClassification = "Medium";
  r->InitiativeType = "KeyEnablers";
  r->ProjectDriver = x.ProjectDriver;
  r->IsGlobal = false;
  r->Region = x.Region;
  r->Country = x.Country;
  r->Type = row.Type;
  r->DisplayProgress = x.DisplayProgress;
  r->Milestones = x.Milestones;
  r->MilestonesComplete = x.MilestonesComplete;
  r->MilestonesOnGoing = x.MilestonesOnGoing;
  r->RiskIssuesClarity = x.RiskIssuesClarity;
  r->RiskIssues = x.RiskIssues;
  r->Updated_Date = toolkit::Time::Now();
  r->Created_By = "GENERATEEXCEL";
  r->Status = "LIVE";
  r->BusinessImpactCode = 1;
  r->SearchIndex = x.SearchIndex;
  r->StandAlone = x.StandAlone;
}

InitiativeExcelStagingModel StagedRecord(const RawCoreExtractModel& row, const FromExtract& x) {
  using S = NullableList<std::string>;
  InitiativeExcelStagingModel r;
  r.Id = row.ProgramID;
  for (S* list : {&r.ProductAssignment, &r.Functions, &r.PrincipleRisk, &r.RiskSubtype, &r.ConductTheme,
                  &r.ConductSubtype, &r.InitiativeCategory, &r.InitiativeSubCategory, &r.Segment, &r.SubSegment,
                  &r.FiveShifts, &r.InitiativePilar})
    *list = S::Empty();
  r.Attachments = NullableList<Attachment>::Empty();
  r.DeletedAttachments = NullableList<Attachment>::Empty();
  r.CommentList = NullableList<Comment>::Empty();
  r.KeyMetrics = NullableList<KeyMetric>::Empty();
  r.AnnualizedFinancialBenefit = NullableList<AnualizedAttribute>::Empty();
  r.StakeholderID = Listed(row.StakeholderID);
  r.Stakeholder = row.Stakeholder;
  r.BusinessImpact = "Medium";
  r.Sponsor = row.Sponsor;
  r.InScope = Listed(row.InScope);
  FillFromExtract(row, x, &r);
  return r;
}

// The staged records of one application's run, written in batches with the effect of saving each
// record in the order of its row: a record whose id is stored already replaces it by "_id", the new ones
// of a batch go to the store in one insert, and a record whose id is still waiting in the batch first
// sends the batch. A row's line ("<index> <<") is printed once its record is written. A failure writes
// nothing after the failing row: the records after it that the batch's insert had written are removed
// again (they were not stored before the batch), and no line after it is printed. A batch of 1 saves
// every record by itself at once.
class StagedWriter {
 public:
  StagedWriter(dalven::ConnectionPtr conn, bool pooling, std::string table, size_t batch)
      : conn_(std::move(conn)), pooling_(pooling), table_(std::move(table)), batch_(batch ? batch : 1) {}

  toolkit::Error Add(size_t index, InitiativeExcelStagingModel r) {
    if (waiting_.count(r.Id))
      if (toolkit::Error err = Flush()) return err;
    if (batch_ == 1 || flushed_.count(r.Id)) {
      if (toolkit::Error err = extract::SaveExtractRecord(conn_, pooling_, table_, toolkit::Value(&r))) return err;
      PrintRow(index);
      return toolkit::Error();
    }
    waiting_.insert(r.Id);
    pending_.push_back({index, std::move(r)});
    return pending_.size() >= batch_ ? Flush() : toolkit::Error();
  }

  toolkit::Error Flush() {
    if (pending_.empty()) return toolkit::Error();
    std::vector<Pending> rows = std::move(pending_);
    pending_.clear();
    waiting_.clear();
    toolkit::List ids;
    for (const Pending& p : rows) {
      ids.push_back(toolkit::Value(p.record.Id));
      flushed_.insert(p.record.Id);
    }
    std::vector<toolkit::M> stored;
    auto q = conn_->NewQuery()
                 ->SetConfig("pooling", pooling_)
                 ->SetConfig("multiexec", true)
                 ->From(table_)
                 ->Where(dalven::InList("_id", std::move(ids)))
                 ->Select({"_id"});
    if (toolkit::Error err = appshared::ReadAll(q, &stored)) return err;
    std::set<std::string> existing;
    for (const toolkit::M& d : stored) existing.insert(d.GetString("_id"));
    std::vector<bool> fresh(rows.size());
    toolkit::List freshRecords, freshIds;
    for (size_t i = 0; i < rows.size(); ++i) {
      fresh[i] = !existing.count(rows[i].record.Id);
      if (!fresh[i]) continue;
      freshRecords.push_back(toolkit::Value(&rows[i].record));
      freshIds.push_back(toolkit::Value(rows[i].record.Id));
    }
    bool inserted = false;
    if (freshRecords.size() > 1) {
      inserted = !extract::InsertRows(conn_, pooling_, table_, toolkit::Value(freshRecords));
      // A refused insert may have written a part: those records go, and each is saved in its turn.
      if (!inserted)
        if (toolkit::Error err = RemoveIds(freshIds)) return err;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!(inserted && fresh[i]))
        if (toolkit::Error err = extract::SaveExtractRecord(conn_, pooling_, table_, toolkit::Value(&rows[i].record))) {
          if (inserted) {
            toolkit::List later;
            for (size_t j = i + 1; j < rows.size(); ++j)
              if (fresh[j]) later.push_back(toolkit::Value(rows[j].record.Id));
            if (toolkit::Error rerr = RemoveIds(later)) toolkit::Println(rerr.Text());
          }
          return err;
        }
      PrintRow(rows[i].index);
    }
    return toolkit::Error();
  }

 private:
  struct Pending {
    size_t index;
    InitiativeExcelStagingModel record;
  };

  static void PrintRow(size_t index) { toolkit::Println(static_cast<int64_t>(index), "<<"); }

  toolkit::Error RemoveIds(const toolkit::List& ids) {
    if (ids.empty()) return toolkit::Error();
    auto q = conn_->NewQuery()
                 ->SetConfig("pooling", pooling_)
                 ->SetConfig("multiexec", true)
                 ->From(table_)
                 ->Where(dalven::InList("_id", ids))
                 ->Delete();
    toolkit::Error err = q->Exec();
    q->Close();
    return err;
  }

  dalven::ConnectionPtr conn_;
  bool pooling_;
  std::string table_;
  size_t batch_;
  std::vector<Pending> pending_;
  std::set<std::string> waiting_;  // ids in pending_
  std::set<std::string> flushed_;  // ids already sent to the store in this run
};

}  // namespace

std::string BaseController::ArrayToString(const std::vector<std::string>& Arry, const std::string& delimiter) const {
  std::string out;
  for (size_t i = 0; i < Arry.size(); ++i) {
    if (i) out += " " + delimiter + " ";
    out += Arry[i];
  }
  return out;
}

std::string BaseController::ProjectDriverFormat(const std::vector<std::string>& driver) const {
  std::string out;
  for (const std::string& d : driver) out += d + " \n ";
  return out;
}

std::pair<std::map<std::string, std::vector<InitiativeMasterLiveModel>>, toolkit::Error>
BaseController::LiveInitiative(const std::string& app) const {
  auto [conn, cerr] = PrepareConnection();
  if (cerr) return {{}, cerr};
  appshared::ConnectionCloser closer(conn);
  std::vector<InitiativeMasterLiveModel> records;
  if (toolkit::Error err = appshared::ReadAll(conn->NewQuery()->From(AppTableNameNoKey(app, "Initiative")), &records))
    return {{}, err};
  std::map<std::string, std::vector<InitiativeMasterLiveModel>> out;
  for (InitiativeMasterLiveModel& r : records) out[r.InitiativeID].push_back(std::move(r));
  return {std::move(out), toolkit::Error()};
}

toolkit::Error BaseController::FinalProcessAll(const std::string& AppID, const MilestoneGroups& milestones,
                                               const TextListMap& ImpCountryData, const RiskGroups& risks,
                                               const TextListMap& MsRegionApps, const TextSet& NotStandAlone,
                                               const ExtractSettings& settings) const {
  const std::string staging = AppTableNameNoKey(AppID, "Initiative_STAGING");
  const std::string live = AppTableNameNoKey(AppID, "Initiative");
  toolkit::Println("==Insert Initiative Process==", staging);
  auto [rows, gerr] = GetGroupCoreExtractByApp(AppID, settings);
  if (gerr) return gerr;
  auto [liveMap, lerr] = LiveInitiative(AppID);
  if (lerr) return lerr;
  auto [conn, cerr] = PrepareConnection();
  if (cerr) {
    toolkit::Println(cerr.Text());
    return cerr;
  }
  appshared::ConnectionCloser closer(conn);
  const bool pooling = Ctx && Ctx->Pooling();
  const bool projectLevel = settings.IsProjectLevel(AppID);
  StagedWriter staged(conn, pooling, staging, ExtractSaveBatch);
  auto listUnder = [](const TextListMap& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? NullableList<std::string>::Empty() : NullableList<std::string>(it->second);
  };

  for (size_t index = 0; index < rows.size(); ++index) {
    const RawCoreExtractModel& row = rows[index];
    FromExtract x;
    x.ProblemStatement = CleanCarriageReturns(row.ProblemStatement);
    x.ProjectDescription = CleanCarriageReturns(row.ProjectDescription);
    x.TechnologyLead = projectLevel ? row.TechnologyLead
                                    : ArrayToString(std::vector<std::string>(row.TechnologyLeadArray.begin(),
                                                                             row.TechnologyLeadArray.end()),
                                                    ";");
    x.SearchIndex = toolkit::LowerText(row.ProjectManager) + " " + toolkit::LowerText(row.AccountableExecutive) + " " +
                    toolkit::LowerText(row.ProjectName) + " " + toolkit::LowerText(x.TechnologyLead) + " " +
                    toolkit::LowerText(x.ProblemStatement) + " " + toolkit::LowerText(x.ProjectDescription);
    x.DisplayProgress = row.DisplayProgress.empty() ? std::string() : row.DisplayProgress.substr(1);
    x.StandAlone = NotStandAlone.count(AppID + row.ProgramID) == 0;
    NullableList<std::string> countries = listUnder(ImpCountryData, "Country" + row.ProgramID);
    if (!countries.empty()) {
      x.Region = listUnder(ImpCountryData, "Region" + row.ProgramID);
      x.Country = countries;
    } else {
      x.Region = listUnder(MsRegionApps, "Region");
      x.Country = listUnder(MsRegionApps, "Country");
    }
    x.ProjectDriver = ProjectDriverFormat(
        std::vector<std::string>(row.ProjectDriverMulti.begin(), row.ProjectDriverMulti.end()));
    x.Milestones = Under(milestones.All, row.ProgramID);
    x.MilestonesComplete = Under(milestones.Complete, row.ProgramID);
    x.MilestonesOnGoing = Under(milestones.Ongoing, row.ProgramID);
    x.RiskIssuesClarity = Under(risks.Grouped, row.ProgramID);
    x.RiskIssues = Under(risks.Flat, row.ProgramID);

    auto found = liveMap.find(row.ProgramID);
    if (found != liveMap.end() && !found->second.empty()) {
      // The staged rows before this one are written first, so that a failure among them stops the run
      // before any later row.
      if (toolkit::Error err = staged.Flush()) {
        toolkit::Println(err.Text());
        return err;
      }
      for (const InitiativeMasterLiveModel& current : found->second) {
        InitiativeExcelCBModel r;
        r.Id = current.Id;
        r.InitiativeID = row.ProgramID;
        FillFromExtract(row, x, &r);
        // One update by "_id" of the keys the extract owns; every other stored key stays.
        auto q = conn->NewQuery()
                     ->SetConfig("pooling", pooling)
                     ->SetConfig("multiexec", true)
                     ->SetConfig(dalven::SettingOmit, toolkit::Value(KeysTheRewriteKeeps()))
                     ->From(live)
                     ->Update();
        auto [matched, err] = q->ExecOut(toolkit::M{{"data", toolkit::Value(&r)}});
        q->Close();
        (void)matched;
        if (err) {
          toolkit::Println(err.Text());
          return err;
        }
        toolkit::Println(static_cast<int64_t>(index), "<<Exist");
      }
      continue;
    }
    if (toolkit::Error err = staged.Add(index, StagedRecord(row, x))) {
      toolkit::Println(err.Text());
      return err;
    }
  }
  if (toolkit::Error err = staged.Flush()) {
    toolkit::Println(err.Text());
    return err;
  }
  toolkit::Println("==END Initiative Process==");
  return toolkit::Error();
}

toolkit::Error BaseController::LogScheduler() const {
  auto [conn, cerr] = PrepareConnection();
  if (cerr) return cerr;
  appshared::ConnectionCloser closer(conn);
  LogSchedulerModel r;
  r.Id = kSchedulerLogId;
  r.SystemLog = toolkit::Time::Now();
  r.SystemLogStr = appshared::ReportTimeStamp(r.SystemLog);
  return extract::SaveExtractRecord(conn, Ctx && Ctx->Pooling(), r.TableName(), toolkit::Value(&r));
}

}  // namespace duvev::controllers
