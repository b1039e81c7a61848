// The user metrics report, and the application a report of the family is made for.
#include <cctype>
#include <map>
#include <set>
#include <optional>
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

using toolkit::List;
using toolkit::M;
using toolkit::Value;

const char* kUserMetricsAccess = "USERMANAGEMENT";

// Accepts exactly 24 hexadecimal digits in either case. The cast matters because isxdigit is
// undefined for negative char values, which non-ASCII bytes can give.
bool IsHexID(const std::string& id) {
  if (id.size() != 24) return false;
  for (char c : id)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Whether the JSON body names the page key at all, whatever its value.
bool BodyNamesKey(wefta::WebContext& k) {
  // Needed because an empty page key alone does not tell "sent but empty" from "not sent". The
  // match ignores case, so "key", "Key" and "KEY" all count; the length test skips other names
  // before copying them.
  const Value& tree = k.JsonBody().Tree;
  if (!tree.IsMap()) return false;
  for (const auto& e : tree.AsM().Entries()) {
    if (e.key.size() != 3) continue;
    std::string lower = e.key;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "key") return true;
  }
  return false;
}

// A missing field and a field of another type both read as an empty text, so callers test only for
// empty.
std::string MetricsText(const M& m, const char* key) {
  Value v = m.Get(key);
  return v.IsString() ? v.Str() : std::string();
}

// The id of a stored record as text: an object id as its hexadecimal digits.
std::string MetricsID(const Value& v) {
  // Ids may be stored as object ids or as text. Bringing both to text lets the maps built here be
  // searched with the text ids held in user records.
  if (v.GetSpecial() == toolkit::Special::ObjectId) return v.AsObjectId().Hex();
  return v.IsString() ? v.Str() : std::string();
}

// Name by id of a collection's records; the read's error.
std::pair<std::map<std::string, std::string>, toolkit::Error> NamesByID(const dalven::ConnectionPtr& conn,
                                                                        const std::string& table) {
  std::map<std::string, std::string> out;
  auto [rows, err] = ReadAll(conn, table, {}, {}, {"_id", "name"});
  if (err) return {out, err};
  // Assignment rather than insertion: if two rows give the same id text, the later name wins.
  for (const auto& r : rows) out[MetricsID(r.Get("_id"))] = MetricsText(r, "name");
  return {out, toolkit::Error()};
}

// A stored login time as the server's local date; a value that is no time prints the zero date.
std::string LastLoginDate(const Value& v) {
  // Takes a stored time or an RFC 3339 text. After a failed parse t is reset, so nothing the
  // parser left in it gets printed.
  toolkit::Time t;
  if (v.IsTime())
    t = v.AsTime();
  else if (!v.IsString() || !toolkit::Time::ParseRFC3339(v.Str(), &t))
    t = toolkit::Time();
  // Tested before the change to local time, since a zone offset would move the zero time off zero.
  if (t.IsZero()) return "01/01/0001";
  return ReportDate(t.Local(), "MDY", '/');
}

}  // namespace

// Works out which application the report covers. Without a key it returns early with KeyPresent
// false, and the caller then reports across applications. A key that opens to something other than
// a 24-digit id throws, which ends the report.
AclReportHandlers::ReportApplication AclReportHandlers::ReportApplicationOf(wefta::WebContext& k) const {
  ReportApplication out;
  std::optional<std::string> key = Base->PageKey(k);
  // A non-empty key is enough by itself. An empty one counts only when the JSON body names it, and
  // it must then still open to a valid id below.
  out.KeyPresent = key && (!key->empty() || BodyNamesKey(k));
  if (!out.KeyPresent) return out;
  out.AppID = Base->Open(*key).first;
  if (!IsHexID(out.AppID)) throw std::runtime_error("The page key does not name an application");
  toolkit::ObjectId id;
  // The result of the conversion is not looked at because IsHexID has already checked length and
  // digits.
  toolkit::ObjectId::FromHex(out.AppID, &id);
  dalven::ConnectionPtr app = Base->Ctx ? Base->Ctx->Connection : nullptr;
  auto [record, err] = ReadFirst(app, "ss_application", {dalven::Eq("_id", Value(id))});
  // A read error is not passed on: Record stays as constructed, while KeyPresent and AppID keep
  // their values.
  if (!err) out.Record = record;
  return out;
}

// Loads users, last logins, groups, segments and products up front, then joins them in memory to
// write one row per user. The single grouped login read spares a log query for each user.
Value AclReportHandlers::GetUserMetricsReport(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kUserMetricsAccess, Right::Read);
    if (!gate) return gate.Answer;

    reports::ReportWorkbook report(reports::kUserMetricsFamily);
    if (report.SheetError()) return Value(Base->ErrorResultInfo(report.SheetError().Text()));
    auto [acl, cerr] = Base->PrepareConnectionAcl();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    // Declared right after the error check, so every later return or throw passes through its
    // destructor.
    ConnectionCloser closer(acl);

    const ReportApplication application = ReportApplicationOf(k);
    const std::string appName = application.KeyPresent ? MetricsText(application.Record, "name") : "PXQ SS";
    // No closing underscore is needed here: the id is always 24 digits, so one id cannot be the
    // start of a longer one. Without a key, "SS" also covers every group starting with "SS_APP_".
    const std::string prefix = application.KeyPresent ? "SS_APP_" + application.AppID : "SS";
    M users = application.Record.Get("usermetric").AsM().Get("users").AsM();
    // These three flags decide the optional columns. The headers and the cells must test the same
    // flags in the same order, or values land under the wrong heading.
    const bool withRegion = users.Get("region").Bool(), withSegment = users.Get("segment").Bool(),
               withProducts = users.Get("productassignment").Bool();

    auto [people, uerr] = ReadAll(acl, "acl_users", {dalven::Startwith("groups", prefix)});
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));

    // The last login of every user in one grouped read: each group's $last keeps the natural order.
    std::map<std::string, Value> lastLogin;
    {
      List logins;
      std::set<std::string> seen;
      for (const auto& u : people) {
        std::string login = MetricsText(u, "loginid");
        // Each login goes into the list once, even when several user records share it.
        if (seen.insert(login).second) logins.emplace_back(login);
      }
      List stages{Value(M{{"$group", Value(M{{"_id", "$userid"}, {"lastlogin", Value(M{{"$last", "$logintime"}})}})}})};
      auto q = acl->NewQuery()->From("acl_log")->Where({dalven::InList("userid", logins)})->Command("pipe", Value(stages));
      auto [rows, lerr] = FetchAll(q);
      if (lerr) return Value(Base->ErrorResultInfo(lerr.Text()));
      // Keyed by the log's userid, which is matched against the user's loginid further down. A
      // user without log records simply has no entry.
      for (const auto& r : rows) lastLogin[MetricsID(r.Get("_id"))] = r.Get("lastlogin");
    }
    std::vector<M> groups;
    {
      auto q = acl->NewQuery()->From("acl_groups");
      bool started = false;
      toolkit::Error gerr = ReadAll(q, &groups, &started);
      // Only a read that never started is refused. Once started, the groups it delivered are used,
      // whatever gerr holds.
      if (!started) return Value(Base->ErrorResultInfo(gerr.Text()));
    }
    dalven::ConnectionPtr app = Base->Ctx ? Base->Ctx->Connection : nullptr;
    auto [segments, serr] = NamesByID(app, Base->AppTableNameNoKey(application.AppID, "ss_segment"));
    if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
    auto [products, perr] = NamesByID(app, Base->AppTableNameNoKey(application.AppID, "ss_product_assignment"));
    if (perr) return Value(Base->ErrorResultInfo(perr.Text()));

    // Seven columns are fixed and up to three are optional, so a sheet has 7 to 10. Region goes
    // before Country, while Segment and Products follow it.
    std::vector<std::string> headers{"Login ID", "First Name", "Last Name", "Roles"};
    if (withRegion) headers.push_back("Region");
    headers.push_back("Country");
    if (withSegment) headers.push_back("Segment");
    if (withProducts) headers.push_back("Products");
    headers.push_back("Status");
    headers.push_back("Last Login");
    if (auto err = report.WriteHeading(appName, toolkit::Time::Now(), Base->GetCurrentUsername(k), headers))
      return Value(Base->ErrorResultInfo(err.Text()));

    for (const auto& u : people) {
      Value userGroups = u.Get("groups");
      if (!userGroups.IsList()) throw std::runtime_error("groups of a user is not a list");
      std::string role;
      // One role is printed per user. Each match overwrites the previous one, so a user in "g1"
      // titled Editor and then "g2" titled Viewer shows Viewer. Entries that are not texts are
      // skipped.
      for (const auto& entry : userGroups.Items()) {
        if (!entry.IsString()) continue;
        for (const auto& g : groups) {
          // The group's own "id" is preferred, and "_id" serves only when that field is missing.
          Value id = g.Has("id") ? g.Get("id") : g.Get("_id");
          if (id.IsString() && id.Str() == entry.Str()) role = MetricsText(g, "title");
        }
      }
      const std::string login = MetricsText(u, "loginid");
      std::vector<std::string> cells{login, MetricsText(u, "firstname"), MetricsText(u, "lastname"), role};
      auto orGlobal = [](const std::string& s) { return s.empty() ? std::string("GLOBAL") : s; };
      if (withRegion) cells.push_back(orGlobal(MetricsText(u, "region")));
      cells.push_back(orGlobal(MetricsText(u, "country")));
      if (withSegment) {
        const std::string segment = MetricsText(u, "segment");
        auto it = segments.find(segment);
        // An empty segment means no restriction and prints "All Segments"; an id that is not in
        // the master prints a blank cell.
        cells.push_back(segment.empty() ? "All Segments" : it == segments.end() ? "" : it->second);
      }
      if (withProducts) {
        Value assigned = u.Get("productassignment");
        // An absent or nil assignment is allowed. Any other value that is not a list throws and
        // ends the whole report, not just this row.
        if (!assigned.IsAbsent() && !assigned.IsNil() && !assigned.IsList())
          throw std::runtime_error("productassignment of a user is not a list");
        std::string names;
        for (size_t i = 0; i < assigned.Items().size(); ++i) {
          const Value& p = assigned.Items()[i];
          if (!p.IsString()) throw std::runtime_error("a product assignment of a user is not a text");
          auto it = products.find(p.Str());
          // An unknown product keeps its place as an empty name: ids a, b, c with b unknown give
          // "A, , C".
          names += (i ? ", " : "") + (it == products.end() ? std::string() : it->second);
        }
        cells.push_back(assigned.Items().empty() ? "All Products" : names);
      }
      Value enable = u.Get("enable");
      // Checked strictly so that a missing or mistyped flag is not printed as "DISABLED".
      if (enable.Kind() != toolkit::Kind::Bool) throw std::runtime_error("enable of a user is not a boolean");
      cells.push_back(enable.Bool() ? "ENABLED" : "DISABLED");
      auto last = lastLogin.find(login);
      // A user who never logged in gets a row one cell shorter. Last Login must therefore remain
      // the final column, or the cells after it would shift left.
      if (last != lastLogin.end()) cells.push_back(LastLoginDate(last->second));
      if (auto err = report.WriteRow(cells)) return Value(Base->ErrorResultInfo(err.Text()));
    }
    return AnswerStampedReport(k, report.Book(), report.Family().title, toolkit::Time::Now().Local(),
                               "GetUserMetricsReport");
  });
}

}  // namespace duvev::controllers
