// The audit-trail report: the recorded changes to accounts and roles within a range of days.
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "apps/duv-ev/controllers/access_reports/acl_report_handlers.h"
#include "apps/duv-ev/controllers/access_reports/report_families.h"
#include "apps/duv-ev/controllers/base/report_names.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

const char* kAuditTrailAccess = "USERAUDITTRAIL";

// The three texts of the request, keys in any letter case; the reading error's text for a body that is
// no JSON object or a field that is no text (null reads as empty).
struct AuditRequest {
  std::string StartPeriod, EndPeriod, Key;
};
std::pair<AuditRequest, std::string> ReadAuditRequest(wefta::WebContext& k) {
  AuditRequest r;
  const auto& body = k.JsonBody();
  if (body.Err) return {r, "Payload Decode Error: " + body.Err.Text()};
  if (!body.Tree.IsMap()) return {r, "Payload Decode Error: the request body is not a JSON object"};
  for (const auto& e : body.Tree.AsM().Entries()) {
    std::string lower = e.key;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string* field = lower == "startperiod" ? &r.StartPeriod
                         : lower == "endperiod" ? &r.EndPeriod
                         : lower == "key"       ? &r.Key
                                                : nullptr;
    if (!field || e.value.IsNil()) continue;
    if (!e.value.IsString() || e.value.GetSpecial() == toolkit::Special::NumberText)
      return {r, "Payload Decode Error: the field " + e.key + " must be a text"};
    *field = e.value.Str();
  }
  return {r, std::string()};
}

std::string AuditText(const M& m, const char* key) {
  Value v = m.Get(key);
  return v.IsString() ? v.Str() : std::string();
}

}  // namespace

Value AclReportHandlers::GetAuditTrailReport(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kAuditTrailAccess, Right::Read);
    if (!gate) return gate.Answer;

    reports::ReportWorkbook report(reports::kAuditTrailFamily);
    if (report.SheetError()) return Value(Base->ErrorResultInfo(report.SheetError().Text()));
    auto [req, decodeError] = ReadAuditRequest(k);
    if (!decodeError.empty()) return Value(decodeError);
    auto [acl, cerr] = Base->PrepareConnectionAcl();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(acl);

    // The request's one page key; it counts only when not empty.
    const std::string key = Base->PageKey(k).value_or("");
    std::string appName = "PXQ SS", prefix = "SS_";
    if (!key.empty()) {
      const std::string appID = Base->Open(key).first;
      toolkit::ObjectId id;
      if (appID.size() != 24 || !toolkit::ObjectId::FromHex(appID, &id))
        throw std::runtime_error("The page key does not name an application");
      dalven::ConnectionPtr app = Base->Ctx ? Base->Ctx->Connection : nullptr;
      auto [record, rerr] = ReadFirst(app, "ss_application", {dalven::Eq("_id", Value(id))});
      appName = rerr ? std::string() : AuditText(record, "name");
      prefix = "SS_APP_" + appID + "_";
    }
    const toolkit::Time lower = appshared::ReportDay(req.StartPeriod), upper = appshared::ReportDay(req.EndPeriod).AddDate(0, 0, 1);

    auto [changes, err] = FetchAll(acl->NewQuery()
                                       ->From("acl_useraudittrail")
                                       ->Where({dalven::And(dalven::Startwith("group", prefix),
                                                            dalven::And(dalven::Gte("actiontime", Value(lower)),
                                                                        dalven::Lte("actiontime", Value(upper))))})
                                       ->Order({"-actiontime"}));
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    if (auto werr = report.WriteHeading(appName, toolkit::Time::Now(), Base->GetCurrentUsername(k),
                                        {"Date", "Time", "BankId", "ID Changed", "Type Of Change", "Field Changed",
                                         "Old Value", "New Value"}))
      return Value(Base->ErrorResultInfo(werr.Text()));
    for (const auto& c : changes) {
      Value at = c.Get("actiontime");
      if (!at.IsTime()) throw std::runtime_error("actiontime of a change is not a date");
      const std::string oldValue = AuditText(c, "oldvalue"), newValue = AuditText(c, "newvalue");
      if (oldValue == newValue) continue;
      const toolkit::CivilTime local = at.AsTime().Local().Civil();
      char time[16];
      std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.hour, local.minute, local.second);
      if (auto werr = report.WriteRow({ReportDate(at.AsTime().Local(), "MDY", '/'), time, AuditText(c, "userid"),
                                       AuditText(c, "useridchanged"), AuditText(c, "typeofchange"),
                                       AuditText(c, "fieldchanged"), oldValue, newValue}))
        return Value(Base->ErrorResultInfo(werr.Text()));
    }
    return AnswerStampedReport(k, report.Book(), report.Family().title, toolkit::Time::Now().Local(),
                               "GetAuditTrailReport");
  });
}

}  // namespace duvev::controllers
