// The application usage details: the audit records written under one hosted application's roles, as a
// paged grid and as a workbook.
#include <set>

#include "apps/duv-ev/controllers/access_reports/acl_report_handlers.h"
#include "apps/duv-ev/controllers/access_reports/activity_grid.h"
#include "apps/duv-ev/controllers/access_reports/report_families.h"
#include "apps/duv-ev/controllers/base/report_names.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/shared/session_handles.h"
#include "dalven/query.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"
#include "xlsx/workbook.h"

namespace duvev::controllers {

namespace {

using reports::ActivityGridRequest;
using reports::GridDialect;
using toolkit::List;
using toolkit::M;
using toolkit::Value;

const char* kUsageAccess = "APPLICATIONUSAGEDETAIL";

// The tree with every condition on "sessionid" turned from a session handle into the session id it
// opens to. Only equality is accepted there (any other comparison on a handle would spell out the id
// it stands for); a handle that does not open matches no record.
std::pair<dalven::Filters, toolkit::Error> OpenedSessionConditions(const dalven::Filters& tree,
                                                                   const std::string& application) {
  dalven::Filters out;
  for (const auto& f : tree) {
    if (!f) continue;
    if (f->Op == dalven::OpAnd || f->Op == dalven::OpOr) {
      dalven::Filters members;
      dalven::SubFilters(*f, &members);
      auto [opened, err] = OpenedSessionConditions(members, application);
      if (err) return {{}, err};
      out.push_back(f->Op == dalven::OpAnd ? dalven::AndList(opened) : dalven::OrList(opened));
      continue;
    }
    if (f->Field != "sessionid") {
      out.push_back(f);
      continue;
    }
    if (f->Op != dalven::OpEq || !f->Value.IsString())
      return {{}, toolkit::Error("The field \"sessionid\" can only be compared as equal to a session handle")};
    auto [id, err] = appshared::OpenSessionHandle(application, f->Value.Str());
    out.push_back(err ? dalven::InList("sessionid", List{}) : dalven::Eq("sessionid", Value(id)));
  }
  return {out, toolkit::Error()};
}

// The kept rows of the workbook: the values differ, or the record is the "-" form of a page visit.
bool UsageRowKept(const M& r) {
  const std::string oldValue = reports::CellText(r.Get("oldvalue")), newValue = reports::CellText(r.Get("newvalue"));
  if (oldValue != newValue) return true;
  return oldValue == "-" && newValue == "-" && reports::CellText(r.Get("whatchanged")) == "-";
}

}  // namespace

AclReportHandlers::UsageSelection AclReportHandlers::SelectUsage(wefta::WebContext& k, bool paged) const {
  UsageSelection out;
  const ActivityGridRequest req = reports::DecodeActivityGridRequest(k.JsonBody().Tree);
  const std::string key = Base->PageKey(k).value_or("");
  const std::string appID = key.empty() ? std::string() : Base->Open(key).first;
  const bool seesIDs = SeesSessionIDs(k, appID);
  const std::string prefix = key.empty() ? "SS_" : "SS_APP_" + appID + "_";

  dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
  if (!acl) {
    out.Refusal = Value(Base->ErrorResultInfo("No connection to the access-control database"));
    return out;
  }
  dalven::Filters where{dalven::Startwith("group", prefix)};
  reports::SelectionKeys keys;
  keys.LoginID = "userid";
  keys.FullName = "fullname";
  keys.Country = "country";
  keys.UserRoles = "group";
  keys.Action = "do";
  keys.Modules = "module";
  keys.Start = "dateaccess";
  keys.Finish = "expiredtime";
  dalven::Filters selection = reports::SelectionFilters(req, keys);
  where.insert(where.end(), selection.begin(), selection.end());

  dalven::Filters tree = reports::TreeFilters(req.Filter, GridDialect::UsageTree);
  std::vector<std::string> order = reports::SortKeys(req.Sort, GridDialect::UsageTree, "-dateaccess");
  std::set<std::string> allowed = reports::AuditLogStoredKeys();
  if (auto err = reports::CheckGridFields(tree, {}, allowed)) {
    out.Refusal = Value(Base->ErrorResultInfo(err.Text()));
    return out;
  }
  if (!seesIDs) {
    allowed.erase("sessionid");  // the order of the ids would tell them apart
    auto [opened, err] = OpenedSessionConditions(tree, Base->APP_NAME);
    if (err) {
      out.Refusal = Value(Base->ErrorResultInfo(err.Text()));
      return out;
    }
    tree = opened;
  }
  if (auto err = reports::CheckGridFields({}, order, allowed)) {
    out.Refusal = Value(Base->ErrorResultInfo(err.Text()));
    return out;
  }
  where.insert(where.end(), tree.begin(), tree.end());

  auto q = acl->NewQuery()->From("acl_log")->Where(where)->Order(order);
  if (paged) q->Skip(req.Skip)->Take(req.Take);
  auto [cur, err] = q->Cursor();
  if (err || !cur) {
    q->Close();
    out.Refusal = Value(Base->ErrorResultInfo(err ? err.Text() : "No cursor"));
    return out;
  }
  toolkit::Error ferr = cur->Fetch(&out.Rows, 0, false);
  if (paged) out.Total = cur->Count();
  cur->Close();
  q->Close();
  if (ferr) {
    out.Refusal = Value(Base->ErrorResultInfo(ferr.Text()));
    return out;
  }
  if (!seesIDs)
    if (auto serr = SealSessionIDs(&out.Rows, "sessionid", {})) out.Refusal = Value(Base->ErrorResultInfo(serr.Text()));
  return out;
}

Value AclReportHandlers::GetAppUsageDetails(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kUsageAccess, Right::Read);
    if (!gate) return gate.Answer;

    UsageSelection sel = SelectUsage(k, true);
    if (!sel.Refusal.IsAbsent()) return sel.Refusal;
    List rows;
    rows.reserve(sel.Rows.size());
    for (auto& r : sel.Rows) rows.emplace_back(std::move(r));
    M page;
    page.Set("Data", Value(std::move(rows)));
    page.Set("Total", Value(sel.Total));
    return Value(Base->SetResultInfo(false, "", Value(page)));
  });
}

Value AclReportHandlers::GetAppUsageDetailsXLS(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kUsageAccess, Right::Read);
    if (!gate) return gate.Answer;

    xlsx::Workbook book;
    book.SetDefaultFont("Calibri", 11);
    auto [sheet, serr] = book.AddSheet("Sheet1");
    if (serr || !sheet) return Value(Base->ErrorResultInfo(serr ? serr.Text() : "The sheet could not be added"));
    UsageSelection sel = SelectUsage(k, false);
    if (!sel.Refusal.IsAbsent()) return sel.Refusal;

    xlsx::Style title;
    title.font.name = "Calibri";
    title.font.size = 11;
    title.font.bold = true;
    xlsx::Style body;
    body.font.name = "Calibri";
    body.font.size = 11;
    const xlsx::StyleId titleStyle = book.AddStyle(title), bodyStyle = book.AddStyle(body);
    toolkit::Error werr = WriteTitleRow(*sheet, 0,
                                        {"Login ID", "Full Name", "Country", "User Role(s)", "Action", "What Changed",
                                         "Old Value", "New Value", "Action Time", "Resource Url", "Sources"},
                                        titleStyle);
    int row = 1;
    static const char* const kUsageColumns[] = {"userid", "fullname", "country", "groupdescription",
                                                "do",     "whatchanged", "oldvalue", "newvalue"};
    for (const auto& r : sel.Rows) {
      if (werr) break;
      if (!UsageRowKept(r)) continue;
      int col = 0;
      for (const char* key : kUsageColumns)
        if (!werr) werr = sheet->Set(row, col++, reports::CellText(r.Get(key)), bodyStyle);
      if (!werr) werr = sheet->Set(row, col++, reports::LongDateTime(r.Get("dateaccess").AsTime().UTC()), bodyStyle);
      if (!werr) werr = sheet->Set(row, col++, reports::CellText(r.Get("requesturi")), bodyStyle);
      if (!werr) werr = sheet->Set(row, col++, reports::CellText(r.Get("sources")), bodyStyle);
      ++row;
    }
    if (werr) return Value(Base->ErrorResultInfo(werr.Text()));
    return AnswerStampedReport(k, book, "Application Usage Details", toolkit::Time::Now().Local(),
                               "GetAppUsageDetailsXLS");
  });
}

}  // namespace duvev::controllers
