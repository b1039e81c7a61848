// The dashboard's writes on the initiative panel: moving an initiative (its records replaced by the
// posted one under a new id), its comments and the comment log, and a row of the driver summary. Each
// route passes the session gate, sets JSON output and the rights gate of its access id, decodes its body
// and checks its keys before it reads or writes anything.
//
// A comment save keeps the authors of the stored comments and makes the session's user the author of
// every comment it adds. A move and a comment save of one initiative hold its lock (appshared::InitiativeLock), so a comment
// save never writes onto a record that a move is replacing.
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/rud-ev/controllers/initiative/initiative_read.h"
#include "apps/rud-ev/models/initiative.h"
#include "apps/rud-ev/models/masters.h"
#include "apps/shared/dashboard_edits.h"
#include "apps/shared/initiative_lock.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/nullable_list.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace dashboard_writes {

// The comment save's body: the initiative record's id and its comments as they should be.
struct CommentListPost {
  std::string Id;
  toolkit::NullableList<rudev::Comment> CommentList;
};
PXQ_RECORD(controllers, CommentListPost, (Id)(CommentList))

using toolkit::M;
using toolkit::Value;

constexpr const char* kWriteInitiatives = "Initiative";
constexpr const char* kWriteDrivers = "SummaryBusinessDriver";
constexpr const char* kWriteCommentLog = "LogComment";

Value WritesOk() { return Value(M{{"Res", "OK"}}); }
// What the routes answer for a body they cannot decode, where the answer names no failure.
Value WritesEmpty() { return Value(M()); }

// How a route answers a body that cannot be decoded.
enum class Undecodable { EmptyObject, Failure };

// The session gate, JSON output, the rights gate (any of the rights on the access id), the route's own
// check of its posted lists (when given; before the body is decoded), the body and its keys: nothing
// when the route may go on, otherwise its answer.
template <class Body>
std::optional<Value> OpenDashboardWrite(const BaseController& base, wefta::WebContext& k, const char* accessID,
                                        const std::vector<Right>& rights, Undecodable undecodable,
                                        const std::vector<appshared::BodyKey>& keys, Body* body,
                                        std::string (*listsFault)(const wefta::JsonBodyTree&) = nullptr) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  k.Config.OutputType = wefta::OutputJson;
  auto gate = base.RequireRight(k, accessID, rights);
  if (!gate) return gate.Answer;
  if (listsFault)
    if (std::string fault = listsFault(k.JsonBody()); !fault.empty()) return Value(base.ErrorResultInfo(fault));
  if (auto err = k.GetPayload(body)) {
    if (undecodable == Undecodable::EmptyObject) {
      std::cout << err.Text() << std::endl;
      return WritesEmpty();
    }
    base.WriteLog(Value(err.Text()));
    return Value(base.ErrorResultInfo(err.Text()));
  }
  if (std::string fault = appshared::WriteBodyFault(k.JsonBody(), keys); !fault.empty())
    return Value(base.ErrorResultInfo(fault));
  return std::nullopt;
}

// The posted comments checked whole (appshared::CommentListFault) before the body is decoded.
std::string PostedCommentsFault(const wefta::JsonBodyTree& body) {
  return appshared::CommentListFault(appshared::PostedMember(body, "CommentList"));
}

// The body of initiativerecords.
struct InitiativeNumberPost {
  std::string InitiativeID;
};
PXQ_RECORD(controllers, InitiativeNumberPost, (InitiativeID))

}  // namespace dashboard_writes

toolkit::Value DashboardController::MoveUpdate(wefta::WebContext& k) {
  using namespace dashboard_writes;
  return Base->AvoidPanic([&]() -> Value {
    InitiativeModel posted;
    if (auto answer = OpenDashboardWrite(*Base, k, "RBINITIATIVE", {Right::Update}, Undecodable::Failure,
                                         {{"InitiativeID", appshared::BodyType::Text}}, &posted))
      return *answer;
    if (posted.InitiativeID.empty()) return Value(Base->ErrorResultInfo("InitiativeID: the moved initiative has no number"));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);

    appshared::InitiativeLock lock(kAppName, posted.InitiativeID);
    // The posted record under a new id and the removal of the initiative's other records, as one unit:
    // the initiative ends as exactly the posted record, or stays as it was.
    if (toolkit::Error err = appshared::ReplaceInitiativeRecords(conn, kWriteInitiatives, posted)) {
      Base->WriteLog(Value(err.Text()));
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    Base->Action(k, "Dashboard", "Move Initiative", "Initiative ID", "", posted.InitiativeID, "", "");
    return WritesOk();
  });
}

toolkit::Value DashboardController::SummaryBusinessDriverSave(wefta::WebContext& k) {
  using namespace dashboard_writes;
  return Base->AvoidPanic([&]() -> Value {
    SummaryBusinessDriverModel row;
    if (auto answer = OpenDashboardWrite(*Base, k, "RBSCORECARDTAB", {Right::Update}, Undecodable::EmptyObject,
                                         {{"Name", appshared::BodyType::Text},
                                          {"BusinessMetrics", appshared::BodyType::ObjectList, false}},
                                         &row))
      return *answer;
    if (auto err = appshared::SaveSummaryDriverRow(Base->Ctx->Connection, kWriteDrivers, row)) {
      std::cout << err.Text() << std::endl;
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    return Value("success");
  });
}

toolkit::Value DashboardController::CommentSave(wefta::WebContext& k) {
  using namespace dashboard_writes;
  return Base->AvoidPanic([&]() -> Value {
    CommentListPost posted;
    if (auto answer = OpenDashboardWrite(*Base, k, "RBINITIATIVE", {Right::Update}, Undecodable::Failure,
                                         {{"Id", appshared::BodyType::Text}, {"CommentList", appshared::BodyType::ObjectList}},
                                         &posted, &PostedCommentsFault))
      return *answer;
    if (posted.Id.empty()) return Value("error");
    toolkit::ObjectId id;
    if (posted.Id.size() != 24 || !toolkit::ObjectId::FromHex(posted.Id, &id))
      return Value(Base->ErrorResultInfo("Id: \"" + posted.Id + "\" is not an initiative id of 24 hexadecimal digits"));
    const auto& conn = Base->Ctx->Connection;
    auto read = [&](std::vector<InitiativeModel>* out) {
      out->clear();
      return appshared::ReadAll(conn->NewQuery()->From(kWriteInitiatives)->Where(dalven::Eq("_id", Value(id))), out);
    };
    std::vector<InitiativeModel> found;
    if (auto err = read(&found)) return Value(Base->ErrorResultInfo(err.Text()));
    if (found.empty()) return Value(Base->ErrorResultInfo("not found"));
    // Under the initiative's lock a move cannot replace the record between the read and the write; read
    // again under it.
    appshared::InitiativeLock lock(kAppName, found.front().InitiativeID);
    if (auto err = read(&found)) return Value(Base->ErrorResultInfo(err.Text()));
    if (found.empty()) return Value(Base->ErrorResultInfo("not found"));
    InitiativeModel record = std::move(found.front());
    // A comment is known by its author and input-date text: one that is not stored yet is the session
    // user's, whatever author it names.
    std::set<std::pair<std::string, std::string>> stored;
    for (const auto& c : record.CommentList) stored.emplace(c.Username, c.DateInput);
    const std::string user = Base->GetCurrentUsername(k);
    record.CommentList = toolkit::NullableList<rudev::Comment>::Empty();
    for (auto c : posted.CommentList) {
      if (!stored.count({c.Username, c.DateInput})) c.Username = c.Updated_By = user;
      record.CommentList.push_back(std::move(c));
    }
    // Only "CommentList" is written: every other stored key keeps its value.
    auto q = conn->NewQuery()->From(kWriteInitiatives)->Where(dalven::Eq("_id", Value(id)))->Update();
    auto [matched, uerr] = q->ExecOut(M{{"data", Value(M{{"CommentList", Value(record.CommentList)}})}});
    q->Close();
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
    if (matched == 0) return Value(Base->ErrorResultInfo("not found"));
    for (const auto& c : record.CommentList) Base->Action(k, "Dashboard", "Save Comment", "Comment", "", c.Comment, "", "");
    return Value(Base->SetResultInfo(false, "", Value(record)));
  });
}

toolkit::Value DashboardController::LogCommentSave(wefta::WebContext& k) {
  using namespace dashboard_writes;
  return Base->AvoidPanic([&]() -> Value {
    LogCommentModel entry;
    if (auto answer = OpenDashboardWrite(*Base, k, "RBINITIATIVE", {Right::Update}, Undecodable::EmptyObject,
                                         {{"IdInitiative", appshared::BodyType::Text}, {"Comment", appshared::BodyType::Object},
                                          {"Action", appshared::BodyType::Text, false}},
                                         &entry))
      return *answer;
    // Always a new row, whatever id was posted.
    entry.Id = toolkit::ObjectId::New();
    auto q = Base->Ctx->Connection->NewQuery()->From(kWriteCommentLog)->Insert();
    toolkit::Error err = q->Exec(M{{"data", Value(&entry)}});
    q->Close();
    if (err) {
      Base->WriteLog(Value(err.Text()));
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    return WritesOk();
  });
}

toolkit::Value DashboardController::LogCommentGet(wefta::WebContext& k) {
  using namespace dashboard_writes;
  return Base->AvoidPanic([&]() -> Value {
    rudev::Comment comment;
    if (auto answer = OpenDashboardWrite(*Base, k, "RBINITIATIVE", {Right::Read, Right::Update, Right::Owned},
                                         Undecodable::EmptyObject,
                                         {{"Username", appshared::BodyType::Text}, {"DateInput", appshared::BodyType::Text}},
                                         &comment))
      return *answer;
    std::vector<LogCommentModel> entries;
    if (auto err = appshared::ReadCommentLog(Base->Ctx->Connection, kWriteCommentLog, comment.Username, comment.DateInput,
                                             {}, &entries))
      return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::List data;
    for (auto& e : entries) data.push_back(Value(e));
    return Value(M{{"Res", "OK"}, {"Data", Value(data)}});
  });
}

toolkit::Value DashboardController::InitiativeRecords(wefta::WebContext& k) {
  using namespace dashboard_writes;
  return Base->AvoidPanic([&]() -> Value {
    InitiativeNumberPost post;
    if (auto answer = OpenDashboardWrite(*Base, k, "RBINITIATIVE", {Right::Read, Right::Update}, Undecodable::Failure,
                                         {{"InitiativeID", appshared::BodyType::Text}}, &post))
      return *answer;
    // Only an initiative the caller may read: with Owned alone, one the caller owns.
    std::optional<dalven::Filters> where = initiative::ReadableInitiatives(*Base, k);
    if (!where) return Value(Base->ErrorResultInfo(kAccessDenied));
    where->push_back(dalven::Eq("InitiativeID", Value(post.InitiativeID)));
    std::vector<InitiativeModel> records;
    if (auto err = appshared::ReadAll(
            Base->Ctx->Connection->NewQuery()->From(kWriteInitiatives)->Where(dalven::And(*where)), &records))
      return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::List data;
    for (auto& r : records) data.push_back(Value(r));
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

}  // namespace rudev::controllers
