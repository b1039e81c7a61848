// Initiative comments and the comment log. A comment save sets "CommentList" of every record of the
// initiative id (only that key: stored keys the record types lack survive) after reading the records it
// answers, and writes one audit entry.
#include <algorithm>
#include <iostream>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/shared/dashboard_edits.h"
#include "apps/shared/rights.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

// Stores the comments of initiatives and keeps a separate comment log. Both comment saves run
// through one template: the joined panel names a change that is applied to the posted list here,
// while the other route posts the list already changed. Either way the list is sorted by date
// before it is stored, and the audit entry comes last. The two log routes work on their own
// collection, one adding an entry and the other reading entries back.
constexpr const char* kCommentModule = "Inititative";

struct CommentData {
  std::string Id;
  std::string InitiativeID;
  std::string ProjectName;
  NullableList<Comment> CommentList;
};
PXQ_RECORD(controllers, CommentData, (Id)(InitiativeID)(ProjectName)(CommentList))

struct CommentSavePayload {
  CommentData Data;
  std::string Key;
  std::string Action;
  std::string Comment;
  // Counts for an "Update" only: it finds the comments to rename and is the old value in the audit
  // entry.
  std::string OldComment;
};
PXQ_RECORD(controllers, CommentSavePayload, (Data)(Key)(Action)(Comment)(OldComment))

struct LogCommentSavePayload {
  LogCommentModel Data;
  std::string Key;
};
PXQ_RECORD(controllers, LogCommentSavePayload, (Data)(Key))

struct LogCommentGetPayload {
  // Acts as a filter here: LogCommentGet reads just its Username and DateInput.
  duvev::Comment Data;
  std::string Key;
};
PXQ_RECORD(controllers, LogCommentGetPayload, (Data)(Key))

// The audit entry's old and new values for the kind of change.
std::pair<std::string, std::string> CommentAuditValues(const CommentSavePayload& p) {
  // "-" stands for the side that does not exist. Updating "late" to "done" gives {"late", "done"},
  // and removing "late" gives {"late", "-"}; every action other than "Insert" and "Update" is
  // recorded as a removal.
  if (p.Action == "Insert") return {"-", p.Comment};
  if (p.Action == "Update") return {p.OldComment, p.Comment};
  return {p.Comment, "-"};
}

// Works on its own copy of the list, so the caller's payload keeps the order in which it was sent.
std::vector<Comment> CommentSorted(std::vector<Comment> list) {
  CommentSort s;
  s.Items = std::move(list);
  s.Sort();
  return std::move(s.Items);
}

// The joined panel's edit of the list: an update renames every comment of the old text, a removal
// drops every comment of the text; any other action leaves the list as sent.
std::vector<Comment> CommentEdited(const CommentSavePayload& p) {
  std::vector<Comment> out;
  // Each comment is copied, which leaves the payload unchanged for the audit entry written later.
  for (Comment c : p.Data.CommentList) {
    // Comments are matched by text alone. For the texts a, b, a, an update of a to c gives c, b,
    // c, and a removal of a gives b. A renamed comment keeps its other fields, its date included,
    // so the sort still places it by that date.
    if (p.Action == "Update" && c.Comment == p.OldComment) c.Comment = p.Comment;
    else if (p.Action == "Delete" && c.Comment == p.Comment) continue;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace

bool CommentSort::Less(size_t i, size_t j) const { return Items[i].DateInput < Items[j].DateInput; }
void CommentSort::Swap(size_t i, size_t j) { std::swap(Items[i], Items[j]); }
void CommentSort::Sort() {
  // Sorts positions first and then moves each comment once. Dates 3, 1, 2 give the order 1, 2, 0.
  // std::sort is not stable, so comments with equal dates may come out in either order.
  std::vector<size_t> order(Items.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [this](size_t a, size_t b) { return Less(a, b); });
  std::vector<Comment> sorted;
  sorted.reserve(Items.size());
  // Every position occurs exactly once in `order`, so no comment is moved from twice. Items holds
  // only moved-from comments afterwards and has to be replaced as a whole.
  for (size_t i : order) sorted.push_back(std::move(Items[i]));
  Items = std::move(sorted);
}

namespace {

// Both comment saves: the gate, the payload, the records of the initiative id, the one update of their
// "CommentList", the audit entry; the records as read are the answer. `Record` is the shape answered.
template <class Record>
Value CommentSaveRoute(BaseController& base, wefta::WebContext& k, bool joined) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  k.Config.OutputType = wefta::OutputJson;
  auto gate = base.RequireRight(k, "INITIATIVE", Right::Update);
  if (!gate) return gate.Answer;
  // Looks at the list in the raw body, before it is converted to the payload type. A body without
  // "Data" skips this check.
  if (const Value* data = appshared::PostedMember(k.JsonBody(), "Data"))
    if (std::string fault = appshared::CommentListFault(appshared::PostedField(*data, "CommentList")); !fault.empty())
      return Value(base.ErrorResultInfo(fault));
  CommentSavePayload parm;
  if (toolkit::Error err = k.GetPayload(&parm)) {
    std::cout << err.Text() << std::endl;
    return Value(base.ErrorResultInfo(err.Text()));
  }
  // The two routes insist on different ids: the joined one on InitiativeID, the other on Id. The
  // answer to a missing one is the bare text "error", not a ResultInfo.
  if ((joined ? parm.Data.InitiativeID : parm.Data.Id).empty()) return Value("error");
  // The edit has to come before the sort, as it works on the list as posted.
  std::vector<Comment> list = CommentSorted(joined ? CommentEdited(parm) : std::vector<Comment>(parm.Data.CommentList));

  auto [conn, cerr] = base.PrepareConnection();
  if (cerr) {
    std::cout << "ERR : " << cerr.Text() << std::endl;
    return Value(base.ErrorResultInfo(cerr.Text()));
  }
  ConnectionCloser closer{conn};
  // The page's own key wins; the posted one is used only when the page has none. Resolving a table
  // for writing can fail, so the error is tested before any query is built.
  auto [table, terr] = base.AppTableNameForWrite(base.PageKey(k).value_or(parm.Key), "Initiative");
  if (terr) return Value(base.ErrorResultInfo(terr.Text()));
  // The read and the update share this condition, so both address the same initiative.
  const auto byInitiative = dalven::Eq("InitiativeID", Value(parm.Data.InitiativeID));
  std::vector<Record> records;
  // This read has to precede the update: the answer shows the comments as they were before the
  // save.
  if (toolkit::Error err = ReadAll(conn->NewQuery()->From(table)->Where(byInitiative), &records)) {
    std::cout << "ERR : " << err.Text() << std::endl;
    return Value(base.ErrorResultInfo(err.Text()));
  }
  // An id without records skips the update, and the answer is then an empty list.
  if (!records.empty()) {
    auto q = conn->NewQuery()->From(table)->Where(byInitiative)->Update();
    toolkit::Error err = q->Exec(M{{"data", Value(M{{"CommentList", Value(list)}})}});
    // Closed before the error is tested, so that a failed update releases the query too.
    q->Close();
    if (err) return Value(base.ErrorResultInfo(err.Text()));
  }
  // Reached only when no update failed, so a failed one leaves no audit entry.
  auto [oldValue, newValue] = CommentAuditValues(parm);
  base.Action(k, kCommentModule,
              parm.Action + " Initiative Comment" + " ID : " + parm.Data.InitiativeID + ", Initiative Name : " +
                  parm.Data.ProjectName,
              "Initiative Comment", oldValue, newValue, "", "");
  return Value(records);
}

}  // namespace

Value DashboardController::CommentSave(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value { return CommentSaveRoute<InitiativeModel>(*Base, k, false); });
}

Value DashboardController::CommentSaveExcel(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value { return CommentSaveRoute<InitiativeExcelCBModel>(*Base, k, true); });
}

Value DashboardController::LogCommentSave(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, "INITIATIVE", Right::Update);
    if (!gate) return gate.Answer;
    LogCommentSavePayload parm;
    if (toolkit::Error err = k.GetPayload(&parm)) {
      std::cout << err.Text() << std::endl;
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    // The fresh id replaces whatever the page sent, so a posted id cannot select the entry that is
    // saved.
    parm.Data.Id = toolkit::ObjectId::New();
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) {
      Base->WriteLog(Value(cerr.Text()));
      return Value(Base->ErrorResultInfo(cerr.Text()));
    }
    ConnectionCloser closer{conn};
    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(parm.Key), "LogComment");
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    auto q = conn->NewQuery()->From(table)->Save();
    toolkit::Error err = q->Exec(M{{"data", Value(parm.Data)}});
    q->Close();
    if (err) {
      Base->WriteLog(Value(err.Text()));
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    return Value(M{{"Res", "OK"}});
  });
}

Value DashboardController::LogCommentGet(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    LogCommentGetPayload parm;
    if (toolkit::Error err = k.GetPayload(&parm)) {
      std::cout << err.Text() << std::endl;
      return Value(Base->ErrorResultInfo(err.Text()));
    }
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    std::vector<LogCommentModel> entries;
    // The minus sign sorts descending, so the newest comments come first, the reverse of the order
    // in which an initiative's own list is stored.
    if (toolkit::Error err = appshared::ReadCommentLog(
            conn, Base->AppTableName(Base->PageKey(k).value_or(parm.Key), "LogComment"), parm.Data.Username,
            parm.Data.DateInput, {"-comment.DateInput"}, &entries))
      return Value(Base->ErrorResultInfo(err.Text()));
    return Value(M{{"Res", "OK"}, {"Data", Value(entries)}});
  });
}

}  // namespace duvev::controllers
