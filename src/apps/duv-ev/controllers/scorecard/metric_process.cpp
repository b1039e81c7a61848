// The staged rows of an upload (ProcessBMData): owner and finance merges with the staged rows, the
// notices and the audit records, stored whole or not at all (see upload_runs.h), and the looks at a run
// while it goes on (ProcessBMDataState). The rows come from the stored workbook, extracted again; of what
// the page posts only the key metric, the file and the heading are read.
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "apps/duv-ev/controllers/scorecard/metric_upload.h"
#include "apps/duv-ev/controllers/scorecard/upload_runs.h"
#include "apps/duv-ev/controllers/scorecard/scorecard_cells.h"
#include "apps/duv-ev/controllers/base/standard_log.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/controllers/scorecard/scorecard_controller.h"
#include "apps/duv-ev/models/access.h"
#include "apps/shared/metric_staging.h"
#include "apps/shared/metric_templates.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/scorecard_config.h"
#include "apps/shared/stop_point.h"
#include "apps/duv-ev/models/metric_data.h"
#include "dalven/dbc/mongo/codec.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/date_format.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/record.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using scorecard::kNotAvailableNumber;
using scorecard::kNotAvailableText;
using toolkit::Value;


struct ProcessRequest {
  std::vector<toolkit::M> Data;
  std::string UploadOptions;
  std::string Key;
  int64_t SCYear = 0;
  std::string UploadID;  // the page's id of this run, which it reads the progress by; made when missing
};
PXQ_RECORD(controllers, ProcessRequest, (Data)(UploadOptions)(Key)(SCYear)(UploadID))

// The least time between two progress writes of a run.
constexpr toolkit::Duration kProgressEvery{250 * toolkit::Duration::Millisecond};

// A run's id as the page gives it: 24 lower-case hexadecimal digits.
bool RunIdText(const std::string& id) {
  if (id.size() != 24) return false;
  for (char c : id)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Ends a run as failed when the processing leaves without ending it (a failure the guard caught). A run
// whose audit records were written has them removed again (or left marked for removal).
struct RunEnd {
  const dalven::ConnectionPtr& conn;
  const dalven::ConnectionPtr& acl;
  const scorecard::RunTables& tables;
  toolkit::M run;
  bool ended = false;
  bool auditWritten = false;
  toolkit::Error Fail(const std::string& text) {
    ended = true;
    if (auditWritten) run.Set("auditcleanup", bool(scorecard::RemoveRunAudit(acl, run.GetString("auditprefix"))));
    run.Set("state", scorecard::kRunFailed);
    run.Set("message", text);
    return scorecard::SaveRun(conn, tables, run);
  }
  ~RunEnd() {
    if (!ended) Fail("The processing stopped on a failure of the server; nothing of it was stored.");
  }
};

// duv-ev's staging: letter-valued metrics in the text fields, the notice listing a row by its value after
// the merge, finance rows taking the staged forecast, finance figures rounded to six places.
constexpr appshared::StagingRules kStagingRules{.TextValues = true,
                                                .ListByUploadedValue = false,
                                                .FinanceForecast = true,
                                                .ClearZeroColourWhenAdded = true,
                                                .RoundFinance = true};

}  // namespace

namespace scorecard {

bool FinanceMonthRow(const toolkit::M& x, const std::string& periodKey, bool alpha, const std::string& fileName,
                     duvev::BusinessMetricsDataTempModel* out, toolkit::Error* err) {
  return appshared::FinanceMonthRow(kStagingRules, x, periodKey, alpha, fileName,
                                    duvev::NewBusinessMetricsDataTempModel(), out, err);
}

}  // namespace scorecard

std::string ScorecardController::MetricValue(double value) {
  return AvoidPanic([&]() -> std::string { return appshared::MetricValue(value); });
}

std::string ScorecardController::MetricValueStr(const std::string& value) {
  return AvoidPanic([&]() -> std::string { return appshared::MetricValueText(value); });
}

toolkit::Value ScorecardController::ProcessBMData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "METRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;
    const std::string key = Base->PageKey(k).value_or("");
    if (Base->Open(key).first.empty()) return Value(Base->ErrorResultInfo("Invalid page key"));
    // The posted results are checked whole before the staging is recorded or anything is read.
    if (std::string fault = appshared::ProcessedMetricsFault(k.JsonBody(), appshared::kMaxKeyMetricsPosted); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    ProcessRequest req;
    toolkit::Error derr = k.GetPayload(&req);
    Base->Action(k, "Scorecard", appshared::kProcessMetricsAction, appshared::ProcessedMetricsText(derr ? 0 : req.Data.size()),
                 "-", "-", "", "");
    if (derr) return Value(Base->ErrorResultInfo(derr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->UserMessage(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};
    const std::string stagedTable = Base->AppTableName(key, "BusinessMetricsDataTemp");
    const std::string noticeTable = Base->AppTableName(key, "BusinessMetricsNotification");
    const std::string categoryTable = Base->SCTableName(req.SCYear, key, "BusinessDriverL1");
    const bool owner = req.UploadOptions == "owner";
    std::vector<std::string> answered;

    // The run: its record says how far it is while it goes on and how it ended. What it stores is one
    // unit, written at the end together with the record's "done".
    const scorecard::RunTables runTables = scorecard::RunTablesOf(*Base, Base->Open(key).first);
    const dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
    scorecard::FinishCutRuns(conn, acl, runTables);
    std::string runId = req.UploadID;
    if (runId.empty()) runId = toolkit::ObjectId::New().Hex();
    if (!RunIdText(runId)) return Value(Base->ErrorResultInfo("The upload id " + runId + " is not valid"));
    toolkit::M before = scorecard::ReadRun(conn, runTables, runId);
    if (!before.IsNil() && before.Len() > 0) return Value(Base->ErrorResultInfo("This upload was processed already"));
    toolkit::Value user = k.Session("username");
    const std::string auditPrefix = scorecard::NewAuditPrefix();
    RunEnd run{conn, acl, runTables,
               scorecard::NewRun(runId, user.IsString() ? user.Str() : std::string(), int64_t(req.Data.size()), auditPrefix)};
    if (auto err = scorecard::SaveRun(conn, runTables, run.run)) {
      run.ended = true;
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    auto fail = [&](const std::string& text) -> toolkit::Value {
      run.Fail(text);
      return Value(Base->ErrorResultInfo(text));
    };
    std::vector<dalven::UnitWrite> unit;
    std::vector<std::shared_ptr<const std::string>> audits;  // the audit records in the store's form
    size_t stagedCount = 0;
    // The saves of the unit are put in the store's form as each record is done with (the same bytes the
    // driver would make of it at the write), so that the records themselves are not kept.
    auto save = [&](const std::string& table, const toolkit::Value& record) -> toolkit::Error {
      auto [doc, err] = dalven::dbc::mongo::EncodeDocument(record);
      if (err) return err;
      unit.push_back({dalven::PartSave, table, Value(), {}, doc.Shared()});
      return {};
    };
    auto unstage = [&](const toolkit::ObjectId& id) {
      unit.push_back({dalven::PartDelete, stagedTable, Value(), {dalven::Eq("_id", Value(id))}});
    };
    std::string fileName;
    // The records of one action differ only in what they record of the value and in their time: the
    // first is made as Action makes it (the session's user, group and role, the catalogue entry), the
    // others are that record with those fields changed, put straight into its stored form (the same
    // bytes the record's own encoding gives). The rule of Action holds: no record of a value that did not
    // change.
    std::map<std::string, std::optional<dalven::dbc::mongo::StoredStamp>> auditOf;
    toolkit::Error auditErr;  // the first record that could not be made
    auto audit = [&](const std::string& action, const std::string& what, const std::string& oldValue,
                     const std::string& newValue, const std::string& sourceType, const std::string& sources) {
      if (auditErr) return;
      if (oldValue == newValue && what != "-" && oldValue != "-" && newValue != "-") return;
      const toolkit::ObjectId id = scorecard::AuditId(auditPrefix, uint32_t(audits.size()));
      toolkit::Time at;
      auto known = auditOf.find(action);
      if (known == auditOf.end()) {
        std::optional<duvev::LogModel> first = Base->ActionRow(k, "Scorecard", action, what, oldValue, newValue, sourceType, sources);
        known = auditOf.emplace(action, std::nullopt).first;
        if (!first) return;  // no user: Action writes nothing
        first->Id = id;
        auto [stamp, serr] = dalven::dbc::mongo::StoredStamp::Make(
            Value(&*first), {"_id", "dateaccess", "whatchanged", "oldvalue", "newvalue", "sourcetype", "sources"});
        if (serr) {
          auditErr = serr;
          return;
        }
        known->second = std::move(stamp);
        at = first->DateAccess;
      } else {
        if (!known->second) return;
        at = toolkit::Time::NowUTC();
      }
      const dalven::dbc::mongo::StoredStamp::FillValue values[] = {id, at, what, oldValue, newValue, sourceType, sources};
      auto [stored, ferr] = known->second->Fill(values);
      if (ferr) {
        auditErr = ferr;
        return;
      }
      audits.push_back(std::move(stored));
    };

    const std::shared_ptr<scorecard::ExtractCache> extracted = scorecard::NewExtractCache();
    int64_t metricsDone = 0;
    int64_t lastProgress = 0;
    toolkit::List runFiles;  // the workbooks of the run, for the record
    for (const auto& posted : req.Data) {
      const std::string bmid = posted.GetString("MetricsID");
      fileName = posted.GetString("FileName");
      Base->Action(k, "Scorecard", appshared::kProcessMetricsAction, posted.GetString("DataPoint"), "-", "-", "file", fileName);
      answered.push_back(bmid);
      runFiles.push_back(Value(fileName));
      run.run.Set("files", Value(runFiles));
      run.run.Set("step", "Reading the workbook of " + posted.GetString("DataPoint"));
      run.run.Set("done", metricsDone++);
      run.run.Set("rows", int64_t(stagedCount));
      // Progress only (a failed write of it changes nothing), and at most four times a second: each is a
      // synced commit.
      const int64_t now = toolkit::Time::Now().UnixNano();
      if (now - lastProgress >= kProgressEvery.ns) {
        lastProgress = now;
        scorecard::SaveRun(conn, runTables, run.run);
      }

      // The rows: extracted again from the workbook recorded on the key metric, never taken from the post.
      duvev::BusinessDriverL1Model category;
      const duvev::MetricFile* file = nullptr;
      const duvev::BusinessMetric* metric = nullptr;
      if (!bmid.empty() && !ReadOne(conn, categoryTable, {dalven::Eq("businessmetric.id", bmid)}, &category)) {
        for (const auto& m : category.BusinessMetric)
          if (m.Id == bmid) {
            metric = &m;
            for (const auto& f : m.MetricFiles)
              if (!fileName.empty() && f.FileName == fileName) file = &f;
          }
      }
      if (!metric || !file) return fail("The file " + fileName + " is not recorded on the key metric " + bmid);
      auto [rows, xerr] = scorecard::ExtractMetricsCached(*extracted, *Base, k, bmid, metric->MetricType, fileName,
                                                    owner ? "owner" : "finance", req.SCYear,
                                                    std::to_string(file->MonthYear), key);
      if (xerr) return fail(xerr.Text());
      std::vector<std::string> finCol;
      for (int m = 1; m <= 12; ++m)
        finCol.push_back(toolkit::Date2String(toolkit::Time::Date(int(req.SCYear), m, 1), "MMMYYYY"));

      duvev::BusinessMetricsNotificationModel notice = duvev::NewBusinessMetricsNotificationModel();
      notice.BMData = duvev::NullableList<duvev::BusinessMetricsDataTempModel>::Empty();
      if (owner) notice.BMData.reserve(rows.size());  // at most one listed a row
      std::string id;
      if (!rows.empty()) {
        const toolkit::M& last = rows.back();
        const std::string chain = last.GetString("ChainId"), own = last.GetString("BMId");
        id = !chain.empty() && chain != own ? chain : own;
      }
      std::vector<duvev::BusinessMetricsDataTempModel> staged;
      if (auto err = ReadAll(conn->NewQuery()->From(stagedTable)->Where(dalven::Eq("bmid", id)), &staged))
        return fail(err.Text());

      appshared::MetricStaging<duvev::BusinessMetricsDataTempModel, duvev::BusinessMetricsNotificationModel> steps(
          kStagingRules, fileName, staged, &notice,
          [&](const char* action, const std::string& what, const std::string& oldValue, const std::string& newValue) {
            audit(action, what, oldValue, newValue, "file", fileName);
          },
          [&](duvev::BusinessMetricsDataTempModel&& row, const std::vector<toolkit::ObjectId>& replaced) {
            // The replacement and the removal of the rows it replaces, in the run's unit.
            if (auto err = save(stagedTable, Value(&row))) return err;
            ++stagedCount;
            for (const auto& m : replaced) unstage(m);
            return toolkit::Error();
          },
          [] { return duvev::NewBusinessMetricsDataTempModel(); });
      for (const auto& x : rows) {
        if (owner) {
          if (auto err = steps.Owner(x)) return fail(err.Text());
          continue;
        }
        for (const auto& periodKey : finCol)
          if (auto err = steps.Finance(x, periodKey)) return fail(err.Text());
      }
      if (auditErr) return fail(auditErr.Text());
      if (!notice.BMId.empty()) {
        if (auto err = save(noticeTable, Value(&notice))) return fail(err.Text());
      }
    }

    // First the audit records, in one unit of the access-control store under the run's range of ids;
    // then the staged rows with the removals of the rows they replace, the notices and the run's end, in
    // one unit. A stop between the two leaves a run that is still "running": the next start removes its
    // records by their range and marks it failed.
    run.run.Set("step", "Storing " + std::to_string(stagedCount) + " staged rows");
    run.run.Set("done", metricsDone);
    run.run.Set("rows", int64_t(stagedCount));
    scorecard::SaveRun(conn, runTables, run.run);
    if (audits.size() > 0xffffff) return fail("An upload records at most 16777215 changes of values");
    appshared::StopPoint("upload-before-store");
    if (!audits.empty()) {
      if (!acl) return fail("no connection to the access-control database");
      const std::string logTable = duvev::LogModel().TableName();
      std::vector<dalven::UnitWrite> logs;
      logs.reserve(audits.size());
      for (auto& log : audits) logs.push_back({dalven::PartSave, logTable, Value(), {}, std::move(log)});
      auto q = acl->NewQuery();
      toolkit::Error err = q->ExecUnit(logs);
      q->Close();
      if (err) return fail(err.Text());
      run.auditWritten = true;
    }
    appshared::StopPoint("upload-audit-stored");
    toolkit::M done = run.run;
    done.Set("state", scorecard::kRunDone);
    done.Set("step", "Stored " + std::to_string(stagedCount) + " staged rows");
    done.Set("updated", Value(toolkit::Time::Now()));
    unit.push_back({dalven::PartSave, runTables.runs, Value(done), {}});
    {
      auto q = conn->NewQuery();
      toolkit::Error err = q->ExecUnit(unit);
      q->Close();
      if (err) return fail(err.Text());
    }
    run.ended = true;
    scorecard::NoteRunChange();
    appshared::StopPoint("upload-stored");
    return Value(Base->SetResultInfo(false, "", Value(appshared::StagingAnswer(answered))));
  });
}

namespace {

struct RunStateRequest {
  std::string UploadID;
  std::string Key;
  std::string Seen;  // the Mark of the state the page shows: the answer waits for a newer one
};
PXQ_RECORD(controllers, RunStateRequest, (UploadID)(Key)(Seen))

// How long a look waits for news of a run (a look of a run it has not met yet waits as well: the page
// may look before the processing has recorded its start).
constexpr toolkit::Duration kRunLookWait{2 * toolkit::Duration::Second};

bool RunStored(const toolkit::M& run) { return !run.IsNil() && run.Len() > 0; }

// What a look tells of a run, as one text.
std::string RunMark(const toolkit::M& run) {
  return run.GetString("state") + "|" + run.GetString("step") + "|" + std::to_string(run.Get("done").Int()) + "|" +
         std::to_string(run.Get("rows").Int());
}

}  // namespace

toolkit::Value ScorecardController::ProcessBMDataState(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "METRICUPLOAD", Right::Upload);
    if (!gate) return gate.Answer;
    const std::string key = Base->PageKey(k).value_or("");
    const std::string appID = Base->Open(key).first;
    if (appID.empty()) return Value(Base->ErrorResultInfo("Invalid page key"));
    RunStateRequest req;
    if (toolkit::Error derr = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(derr.Text()));
    if (!RunIdText(req.UploadID)) return Value(Base->ErrorResultInfo("The upload id " + req.UploadID + " is not valid"));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : std::string("No connection")));
    ConnectionCloser closer{conn};
    const scorecard::RunTables tables = scorecard::RunTablesOf(*Base, appID);
    toolkit::Value user = k.Session("username");
    auto mine = [&](const toolkit::M& run) { return user.IsString() && run.GetString("user") == user.Str(); };
    const auto deadline = toolkit::Time::Now().UnixNano() + kRunLookWait.ns;
    toolkit::M run;
    bool finished = false;
    for (;;) {
      const uint64_t version = scorecard::RunVersion();
      run = scorecard::ReadRun(conn, tables, req.UploadID);
      if (RunStored(run) && !mine(run)) break;
      // A run of a process that has stopped, or one whose audit records wait: completed first.
      if (RunStored(run) && !finished &&
          ((run.GetString("state") == scorecard::kRunRunning && run.GetString("instance") != scorecard::RunInstance()) ||
           run.Get("auditcleanup").Bool())) {
        finished = true;
        scorecard::FinishCutRuns(conn, Base->AclCtx ? Base->AclCtx->Connection : nullptr, tables);
        continue;
      }
      if (RunStored(run) && (run.GetString("state") != scorecard::kRunRunning || RunMark(run) != req.Seen)) break;
      const int64_t left = deadline - toolkit::Time::Now().UnixNano();
      if (left <= 0) break;
      scorecard::WaitRunChange(version, toolkit::Duration{left});
    }
    // Another user's run is as unknown as one that never was.
    if (!RunStored(run) || !mine(run)) return Value(Base->ErrorResultInfo("No upload is processed under this id"));
    toolkit::M state{{"State", run.GetString("state")},
                     {"Step", run.GetString("step")},
                     {"Done", run.Get("done").Int()},
                     {"Total", run.Get("total").Int()},
                     {"Rows", run.Get("rows").Int()},
                     {"Message", run.GetString("message")},
                     {"Mark", RunMark(run)}};
    return Value(Base->SetResultInfo(false, "", Value(state)));
  });
}

}  // namespace duvev::controllers
