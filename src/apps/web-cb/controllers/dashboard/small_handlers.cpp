// The dashboard's small operations: moving an initiative on the panel, saving a business-driver row of
// the summary, an initiative document's comments and the log of a comment, and the initiative documents
// named by their ids. Each is one short read or write on the application's database.
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apps/shared/avoid_panic.h"
#include "apps/shared/dashboard_edits.h"
#include "apps/shared/editor_form.h"
#include "apps/shared/initiative_lock.h"
#include "apps/shared/rights.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "apps/web-cb/controllers/dashboard/dashboard_controller.h"
#include "apps/web-cb/controllers/initiative/initiative_controller.h"
#include "apps/web-cb/models/initiative.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/date_format.h"
#include "toolkit/nullable_list.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace webcb::controllers {

namespace dashboard_edits {

// The comment save's body: the initiative document's id and its comments as they should be.
struct CommentPost {
  std::string Id;
  toolkit::NullableList<webcb::Comment> CommentList;
};
PXQ_RECORD(controllers, CommentPost, (Id)(CommentList))

using toolkit::M;
using toolkit::Value;

constexpr const char* kEditsApp = "web-cb";
constexpr const char* kEditsInitiatives = "Initiative";
constexpr const char* kEditsDrivers = "SummaryBusinessDriver";
constexpr const char* kEditsCommentLog = "LogComment";

// The rights that read or write an initiative's comments and read its documents.
const std::vector<Right>& EditsCommentRights() {
  static const std::vector<Right> kRights = {Right::Read, Right::Update, Right::Owned};
  return kRights;
}

Value EditsOk() { return Value(M{{"Res", "OK"}}); }
// The answer of an operation that fails without its text: an empty JSON object.
Value EditsEmpty() { return Value(M()); }

std::string EditsFullname(wefta::WebContext& k) {
  Value v = k.Session("fullname", Value(""));
  return v.IsString() ? v.Str() : std::string();
}

// The session gate, the output type, the rights gate (any of the rights on the access id) and the body
// of an edit: nothing when it may go on, otherwise the answer (the gates' refusals; {} for a body that
// cannot be decoded).
template <class Body>
std::optional<Value> OpenEdit(const BaseController& base, wefta::WebContext& k, const char* accessID,
                              const std::vector<Right>& rights, Body* body) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  k.Config.OutputType = wefta::OutputJson;
  auto gate = base.RequireRight(k, accessID, rights);
  if (!gate) return gate.Answer;
  if (auto err = k.GetPayload(body)) {
    std::cout << err.Text() << std::endl;
    return EditsEmpty();
  }
  return std::nullopt;
}

// Who writes comments: the session's user name and whether its rights let it write (Update on
// initiatives, or Owned for the initiatives it manages); Read alone writes nothing.
struct CommentWriter {
  std::string Username;
  bool Update = false;
  bool MayWrite = false;
};

CommentWriter CommentWriterOf(const BaseController& base, wefta::WebContext& k) {
  const M access = base.GetAccess(k, "INITIATIVE");
  CommentWriter w;
  w.Username = base.GetCurrentUsername(k);
  w.Update = appshared::HoldsRight(access, Right::Update);
  w.MayWrite = !w.Username.empty() && (w.Update || appshared::HoldsRight(access, Right::Owned));
  return w;
}

// The comments after a save by `user`: the stored ones of other authors as stored, the user's own as
// posted (the text changed, or left out to remove it), and each posted comment that is not stored as a
// new one of the user at `now` under a fresh id. Each change becomes a log entry in *changes.
toolkit::NullableList<webcb::Comment> MergeComments(const toolkit::NullableList<webcb::Comment>& stored,
                                                    const toolkit::NullableList<webcb::Comment>& posted,
                                                    const std::string& user, const toolkit::Time& now,
                                                    std::vector<LogCommentModel>* changes) {
  auto log = [&](const webcb::Comment& c, const char* action) {
    LogCommentModel entry;
    entry.Comment = c;
    entry.Action = action;
    changes->push_back(std::move(entry));
  };
  std::map<std::string, const webcb::Comment*> postedById;
  for (const auto& p : posted)
    if (!p.Id.empty()) postedById.emplace(p.Id, &p);
  std::set<std::string> storedIds;
  auto out = toolkit::NullableList<webcb::Comment>::Empty();
  for (const auto& s : stored) {
    storedIds.insert(s.Id);
    auto it = s.Id.empty() ? postedById.end() : postedById.find(s.Id);
    if (s.Username != user) {
      out.push_back(s);
    } else if (it == postedById.end()) {
      log(s, "Delete");
    } else if (it->second->Comment == s.Comment) {
      out.push_back(s);
    } else {
      webcb::Comment changed = s;
      changed.Comment = it->second->Comment;
      changed.Updated_Date = now;
      changed.Updated_By = user;
      out.push_back(changed);
      log(changed, "Update");
    }
  }
  for (const auto& p : posted) {
    if (!p.Id.empty() && storedIds.count(p.Id)) continue;
    webcb::Comment added;
    added.Id = toolkit::ObjectId::New().Hex();
    added.Username = user;
    added.DateInput = toolkit::Date2String(now.Local(), "YYYY-MM-dd HH:mm:ss");
    added.Comment = p.Comment;
    added.Updated_Date = now;
    added.Updated_By = user;
    storedIds.insert(added.Id);
    out.push_back(added);
    log(added, "Insert");
  }
  return out;
}

// Stores one comment log entry under a fresh id.
toolkit::Error StoreCommentLog(const dalven::ConnectionPtr& conn, LogCommentModel* entry) {
  entry->Id = toolkit::ObjectId::New();
  auto q = conn->NewQuery()->From(kEditsCommentLog)->Insert();
  toolkit::Error err = q->Exec(M{{"data", Value(entry)}});
  q->Close();
  return err;
}

}  // namespace dashboard_edits

toolkit::Value DashboardController::MoveUpdate(wefta::WebContext& k) {
  using namespace dashboard_edits;
  return appshared::AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // What an initiative edit needs: Update, or Owned for one of the stored initiative's owners.
    const M access = Base->GetAccess(k, "INITIATIVE");
    const bool update = appshared::HoldsRight(access, Right::Update);
    if (!update && !appshared::HoldsRight(access, Right::Owned)) return Value(Base->ErrorResultInfo("Access denied"));
    InitiativeModel posted;
    if (auto err = k.GetPayload(&posted)) {
      Base->WriteLog(Value(err.Text()));
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    if (posted.InitiativeID.empty()) return Value(Base->ErrorResultInfo("InitiativeID: the moved initiative has no number"));
    const auto& conn = Base->Ctx->Connection;

    appshared::InitiativeLock lock(kEditsApp, posted.InitiativeID);
    if (!update) {
      std::vector<InitiativeModel> stored;
      if (auto err = appshared::ReadAll(
              conn->NewQuery()->From(kEditsInitiatives)->Where(dalven::Eq("InitiativeID", Value(posted.InitiativeID))), &stored))
        return Value(Base->ErrorResultInfo(err.Text()));
      const std::string fullname = EditsFullname(k);
      bool owner = false;
      for (const auto& r : stored) owner = owner || initiative::IsOwnedBy(r, fullname);
      if (!owner) return Value(Base->ErrorResultInfo("Access denied"));
    }
    // The posted document under a fresh id and the removal of the initiative's other documents, as one
    // unit: the initiative ends as exactly the posted document, or stays as it was.
    if (toolkit::Error err = appshared::ReplaceInitiativeRecords(conn, kEditsInitiatives, posted)) {
      Base->WriteLog(Value(err.Text()));
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    return EditsOk();
  });
}

toolkit::Value DashboardController::SummaryBusinessDriverSave(wefta::WebContext& k) {
  using namespace dashboard_edits;
  return appshared::AvoidPanic([&]() -> Value {
    SummaryBusinessDriverModel row;
    if (auto answer = OpenEdit(*Base, k, "SCORECARD", {Right::Update}, &row)) return *answer;
    if (auto err = appshared::SaveSummaryDriverRow(Base->Ctx->Connection, kEditsDrivers, row)) {
      std::cout << err.Text() << std::endl;
      return EditsEmpty();
    }
    return Value("success");
  });
}

toolkit::Value DashboardController::CommentSave(wefta::WebContext& k) {
  using namespace dashboard_edits;
  return appshared::AvoidPanic([&]() -> Value {
    CommentPost posted;
    if (auto answer = OpenEdit(*Base, k, "INITIATIVE", EditsCommentRights(), &posted)) return *answer;
    // The list replaces the user's own comments: a body without it (or of another shape) changes nothing.
    if (std::string fault = appshared::WriteBodyFault(k.JsonBody(), {{"Id", appshared::BodyType::Text},
                                                                      {"CommentList", appshared::BodyType::ObjectList}});
        !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    if (std::string fault = appshared::CommentListFault(appshared::PostedMember(k.JsonBody(), "CommentList"));
        !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    const CommentWriter writer = CommentWriterOf(*Base, k);
    if (!writer.MayWrite) return Value(Base->ErrorResultInfo("Access denied"));
    if (posted.Id.empty()) return Value("error");
    toolkit::ObjectId id;
    if (!appshared::initiative::IsHex24(posted.Id) || !toolkit::ObjectId::FromHex(posted.Id, &id)) return EditsEmpty();
    const auto& conn = Base->Ctx->Connection;
    auto read = [&](std::vector<InitiativeModel>* out) {
      return appshared::ReadAll(conn->NewQuery()->From(kEditsInitiatives)->Where(dalven::Eq("_id", Value(id))), out);
    };
    std::vector<InitiativeModel> found;
    if (auto err = read(&found)) {
      std::cout << err.Text() << std::endl;
      return EditsEmpty();
    }
    if (found.empty()) return EditsEmpty();
    // Under the initiative's lock a move cannot replace the document between the read and the write.
    appshared::InitiativeLock lock(kEditsApp, found.front().InitiativeID);
    found.clear();
    if (auto err = read(&found); err || found.empty()) return EditsEmpty();
    InitiativeModel record = found.front();
    if (!writer.Update && !initiative::IsOwnedBy(record, EditsFullname(k)))
      return Value(Base->ErrorResultInfo("Access denied"));
    std::vector<LogCommentModel> changes;
    record.CommentList = MergeComments(record.CommentList, posted.CommentList, writer.Username, toolkit::Time::Now(), &changes);
    // Only "CommentList" is written: every other stored key keeps its value.
    auto q = conn->NewQuery()->From(kEditsInitiatives)->Where(dalven::Eq("_id", Value(id)))->Update();
    auto [matched, uerr] = q->ExecOut(M{{"data", Value(M{{"CommentList", Value(record.CommentList)}})}});
    q->Close();
    if (uerr) {
      std::cout << uerr.Text() << std::endl;
      return EditsEmpty();
    }
    if (matched == 0) return EditsEmpty();
    for (auto& change : changes) {
      change.IdInitiative = id;
      if (auto err = StoreCommentLog(conn, &change)) {
        Base->WriteLog(Value(err.Text()));
        return Value(Base->ErrorResultInfo("The comments are saved, but their log is not: " + err.Text()));
      }
    }
    return Value(record);
  });
}

toolkit::Value DashboardController::LogCommentSave(wefta::WebContext& k) {
  using namespace dashboard_edits;
  return appshared::AvoidPanic([&]() -> Value {
    LogCommentModel entry;
    if (auto answer = OpenEdit(*Base, k, "INITIATIVE", EditsCommentRights(), &entry)) return *answer;
    const CommentWriter writer = CommentWriterOf(*Base, k);
    if (!writer.MayWrite) return Value(Base->ErrorResultInfo("Access denied"));
    if (!writer.Update) {
      // An owner logs only on an initiative they manage.
      std::vector<InitiativeModel> found;
      if (auto err = appshared::ReadAll(Base->Ctx->Connection->NewQuery()->From(kEditsInitiatives)->Where(
                                            dalven::Eq("_id", Value(entry.IdInitiative))),
                                        &found))
        return Value(Base->ErrorResultInfo(err.Text()));
      if (found.empty() || !initiative::IsOwnedBy(found.front(), EditsFullname(k)))
        return Value(Base->ErrorResultInfo("Access denied"));
    }
    // The entry is the session user's, at the server's clock.
    entry.Comment.Username = writer.Username;
    entry.Comment.Updated_By = writer.Username;
    entry.Comment.Updated_Date = toolkit::Time::Now();
    if (auto err = StoreCommentLog(Base->Ctx->Connection, &entry)) {
      Base->WriteLog(Value(err.Text()));
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    return EditsOk();
  });
}

toolkit::Value DashboardController::LogCommentGet(wefta::WebContext& k) {
  using namespace dashboard_edits;
  return appshared::AvoidPanic([&]() -> Value {
    webcb::Comment comment;
    if (auto answer = OpenEdit(*Base, k, "INITIATIVE", EditsCommentRights(), &comment)) return *answer;
    std::vector<LogCommentModel> entries;
    if (auto err = appshared::ReadCommentLog(Base->Ctx->Connection, kEditsCommentLog, comment.Username, comment.DateInput, {},
                                             &entries))
      return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::List data;
    for (auto& e : entries) data.push_back(Value(e));
    return Value(M{{"Res", "OK"}, {"Data", Value(data)}});
  });
}

toolkit::Value DashboardController::ScorecardInitiativeDetail(wefta::WebContext& k) {
  using namespace dashboard_edits;
  return appshared::AvoidPanic([&]() -> Value {
    std::vector<std::string> texts;
    if (auto answer = OpenEdit(*Base, k, "INITIATIVE", EditsCommentRights(), &texts)) return *answer;
    toolkit::List ids;
    for (const auto& t : texts) {
      toolkit::ObjectId id;
      if (!appshared::initiative::IsHex24(t) || !toolkit::ObjectId::FromHex(t, &id))
        return Value(Base->ErrorResultInfo("\"" + t + "\" is not an initiative id of 24 hexadecimal digits"));
      ids.push_back(Value(id));
    }
    toolkit::List data;
    if (!ids.empty()) {
      std::vector<InitiativeModel> found;
      if (auto err = appshared::ReadAll(
              Base->Ctx->Connection->NewQuery()->From(kEditsInitiatives)->Where(dalven::InList("_id", ids)), &found))
        return Value(Base->ErrorResultInfo(err.Text()));
      for (auto& r : found) data.push_back(Value(r));
    }
    return Value(Base->SetResultInfo(false, "Data", Value(data)));
  });
}

}  // namespace webcb::controllers
