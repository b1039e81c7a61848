// The user administration's lists, reads, reference lists and removal.
#include <set>
#include <stdexcept>

#include "acl/v2/acl.h"
#include "apps/shared/grid_paging.h"
#include "apps/duv-ev/controllers/access/acl_access_support.h"
#include "apps/duv-ev/controllers/access/acl_user_handlers.h"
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

const char* kUserAccess = "USERMANAGEMENT";

// The body as a value map; the reading error when it cannot be read or is no object.
std::pair<M, toolkit::Error> StrictBody(wefta::WebContext& k) {
  M body;
  if (auto err = k.GetPayload(&body)) return {M(), err};
  // A payload can read without an error and still leave no map behind, so the nil test stands
  // apart from the reading error.
  if (body.IsNil()) return {M(), toolkit::Error("The request body is not a JSON object")};
  return {body, toolkit::Error()};
}

// A text field of a fixed-field body: empty when missing; an error when of another type.
std::pair<std::string, toolkit::Error> TextField(const M& body, const std::string& name) {
  Value v = body.Get(name);
  // A missing field and a null one both read as empty text, so the caller cannot tell them from a
  // field sent empty; RemoveUser tests for the empty id itself.
  if (v.IsAbsent() || v.IsNil()) return {std::string(), toolkit::Error()};
  if (!v.IsString()) return {std::string(), toolkit::Error("The field " + name + " must be a text, got " + v.TypeName())};
  return {v.Str(), toolkit::Error()};
}

// The JSON form of an empty user record, without its password.
M EmptyUser() {
  // The page gets this blank record as "UserData". A failed conversion throws, because the
  // function has no error result, and the exception leaves the route's lambda for AvoidPanic.
  acl::v2::User u;
  M m;
  if (auto err = toolkit::StructToM(Value(u), &m)) throw std::runtime_error(err.Text());
  m.Unset("Password");
  m.Unset("password");
  return m;
}

// No rows give an empty list, not an absent value, so the answer keeps its list form.
List ToList(const std::vector<M>& rows) {
  List out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.emplace_back(r);
  return out;
}

// The user grid's columns it sorts by and those its search looks in (stored keys of the accounts).
const std::vector<std::string> kUserSortable = {"loginid", "fullname", "firstname", "lastname", "country", "enable"};
// The search runs on the account documents before their roles are joined, so the keys here must be
// fields of the account itself; a role's title cannot be searched by adding it here.
const std::vector<std::string> kUserSearched = {"loginid", "fullname", "firstname", "lastname", "email"};

// The $lookup of an unwound row's role.
Value RoleLookup() {
  // After the unwind "groups" holds a single role id, and the join overwrites it with the list of
  // matching role documents. A role id without a document leaves an empty list, and the row stays.
  return Value(M{{"$lookup", Value(M{{"from", "acl_groups"}, {"localField", "groups"}, {"foreignField", "id"}, {"as", "groups"}})}});
}

// One page of the user grid's rows (a row per account and role, as the whole list gives them) and the
// number of rows the search selects: the accounts searched and sorted (by the names, as the whole list,
// when the page names no sort), unwound, the page's rows taken, and only their roles joined.
std::pair<int64_t, toolkit::Error> UserGridPage(const dalven::ConnectionPtr& conn, const dalven::FilterPtr& filter,
                                                const appshared::GridPageRequest& req,
                                                const appshared::GridPagePipelines& p, std::vector<M>* rows) {
  if (!conn) return {0, toolkit::Error("No connection")};
  M sort;
  if (req.Sort.empty()) {
    // The names alone can tie, and every page is a query of its own. Ending in "_id" makes the
    // order total, so a row does not appear on two pages or on none because equal names changed
    // places between requests.
    sort = M{{"firstname", 1}, {"lastname", 1}, {"fullname", 1}, {"_id", 1}};
  } else {
    // The pipelines are used by position: the sort is taken out of the second page stage here, and
    // the stages below rely on the same fixed order.
    sort = p.Page[1].AsM().Get("$sort").AsM();
  }
  // The page is cut after the unwind because it counts rows, not accounts: an account with three
  // roles takes three places and may be split over two pages. The join comes last so that roles
  // are read for the rows of this page only.
  const List stages{p.Page[0], Value(M{{"$project", Value(M{{"password", 0}})}}), Value(M{{"$sort", Value(sort)}}),
                    Value(M{{"$unwind", "$groups"}}), p.Page[2], p.Page[3], RoleLookup()};
  if (auto err = ReadAll(conn->NewQuery()->From("acl_users")->Where(filter)->Command("pipe", Value(stages)), rows))
    return {0, err};
  // The count repeats the search and the unwind so that it counts the same rows the pages cut: two
  // accounts with three roles and one role give 4, not 2. Sort and join are left out since they do
  // not change the number of rows.
  const List count{p.Count[0], Value(M{{"$unwind", "$groups"}}), p.Count[1]};
  auto [counted, err] = FetchAll(conn->NewQuery()->From("acl_users")->Where(filter)->Command("pipe", Value(count)));
  if (err) return {0, err};
  // With nothing selected the count yields no document at all, not one holding 0, so an empty
  // result is read as zero.
  return {counted.empty() ? 0 : counted.front().Get("n").Int(), toolkit::Error()};
}

}  // namespace

// An account matches as soon as one of its groups fits, and its other groups are not taken out.
// The unwound lists can therefore also hold rows for roles outside the prefix.
dalven::FilterPtr AclUserHandlers::UserFilter(bool withKey, const std::string& appID) {
  // The closing "_" ends the application id: for the id "12" the prefix "SS_APP_12_" does not
  // match a group "SS_APP_123_EDITOR".
  if (withKey) return dalven::Startwith("groups", "SS_APP_" + appID + "_");
  return dalven::Or(dalven::Eq("groups", "SS_ADMIN"), dalven::Startwith("groups", "SS"));
}

void AclUserHandlers::DropPassword(M& user) {
  if (user.IsNil()) return;
  // Both spellings go, since a stored document uses the lower-case key and the JSON form of a user
  // record may use the other. The map is changed in place.
  user.Unset("password");
  user.Unset("Password");
}

std::pair<std::vector<M>, toolkit::Error> AclUserHandlers::UserListRows(const dalven::FilterPtr& filter,
                                                                        bool sorted) const {
  if (!Base->AclCtx || !Base->AclCtx->Connection) return {{}, toolkit::Error("No connection")};
  // The stored password never leaves the store. The order by names is taken before the rows are
  // unwound: the names are the same on every row of a user and the store's sort keeps the order of
  // equal keys, so the rows come out as sorting the unwound rows gives them, at a third of the work.
  List stages{Value(M{{"$project", Value(M{{"password", 0}})}})};
  if (sorted) stages.emplace_back(M{{"$sort", Value(M{{"firstname", 1}, {"lastname", 1}, {"fullname", 1}})}});
  // Each account becomes one row per group; an account whose "groups" is missing or empty yields
  // no row.
  stages.emplace_back(M{{"$unwind", "$groups"}});
  stages.emplace_back(M{{"$lookup", Value(M{{"from", "acl_groups"},
                                            {"localField", "groups"},
                                            {"foreignField", "id"},
                                            {"as", "groups"}})}});
  auto [rows, err] =
      FetchAll(Base->AclCtx->Connection->NewQuery()->From("acl_users")->Where(filter)->Command("pipe", Value(stages)));
  if (err) return {{}, err};
  // The projection above names only the lower-case key; this pass also removes "Password".
  for (auto& r : rows) DropPassword(r);
  return {rows, toolkit::Error()};
}

Value AclUserHandlers::AnswerFirstUser(const dalven::Filters& filters) const {
  auto [row, err] = ReadFirst(Base->AclCtx ? Base->AclCtx->Connection : nullptr, "acl_users", filters);
  if (err) return Value(Base->ErrorResultInfo(err.Text()));
  DropPassword(row);
  return Value(Base->SetResultInfo(false, "", Value(row)));
}

Value AclUserHandlers::GetUserList(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kUserAccess, Right::Read);
    if (!gate) return gate.Answer;
    // A body that is no JSON text counts as empty (the whole list); a page asked in one is read and checked.
    appshared::GridPageRequest page;
    if (!k.JsonBody().Err)
      if (auto err = appshared::ReadGridPageRequest(k, kUserSortable, &page)) return Value(Base->ErrorResultInfo(err.Text()));
    std::string key = Base->PageKey(k).value_or("");
    // Whether a key was sent decides the kind of filter, not whether it opened to an id. A key
    // that opens to an empty id gives the narrow prefix "SS_APP__" and does not widen the answer
    // to the whole list.
    const dalven::FilterPtr filter = UserFilter(!key.empty(), Base->Open(key).first);
    if (page.Page > 0) {
      const appshared::GridPagePipelines p = appshared::PagePipelines(page, kUserSearched);
      std::vector<M> rows;
      auto [total, err] = UserGridPage(Base->AclCtx ? Base->AclCtx->Connection : nullptr, filter, page, p, &rows);
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
      for (auto& r : rows) DropPassword(r);
      return Value(Base->SetResultInfo(false, "", Value(appshared::GridPageAnswer(Value(ToList(rows)), total, p))));
    }
    // Without a page the answer is the bare list of rows; the paged branch above wraps its rows
    // together with the total. A client has to expect the form that fits its request.
    auto [rows, err] = UserListRows(filter, true);
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(ToList(rows))));
  });
}

Value AclUserHandlers::GetRedactedUserList(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kUserAccess, Right::Read);
    if (!gate) return gate.Answer;
    std::string key = Base->PageKey(k).value_or("");
    // This is a plain read without the unwind, so an account appears once however many roles it
    // holds, and the order is by "_id" instead of by name.
    auto [rows, err] = ReadAll(Base->AclCtx ? Base->AclCtx->Connection : nullptr, "acl_users",
                                    {UserFilter(!key.empty(), Base->Open(key).first)}, {"_id"}, {"loginid", "fullname"});
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    List out;
    for (const auto& r : rows)
      out.emplace_back(M{{"_id", r.Get("_id")}, {"loginid", r.Get("loginid")}, {"fullname", r.Get("fullname")}});
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

Value AclUserHandlers::GetUserbyUserId(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kUserAccess, Right::Read);
    if (!gate) return gate.Answer;
    // The rights gate comes before these checks, so a caller without the right gets the refusal
    // and not a message about the body's fields.
    auto [body, berr] = StrictBody(k);
    if (berr) return Value(Base->ErrorResultInfo(berr.Text()));
    auto [userID, uerr] = TextField(body, "UserId");
    if (uerr) return Value(Base->ErrorResultInfo(uerr.Text()));
    const std::string key = Base->PageKey(k).value_or("");
    dalven::Filters filters{dalven::Eq("loginid", userID)};
    // A login id may have one record per application, so the key picks the record meant. Without a
    // key the first record the store returns for the login id is answered.
    if (!key.empty()) filters.push_back(dalven::Startwith("groups", "SS_APP_" + Base->Open(key).first));
    return AnswerFirstUser(filters);
  });
}

Value AclUserHandlers::GetUser(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kUserAccess, Right::Read);
    if (!gate) return gate.Answer;
    auto [body, berr] = StrictBody(k);
    if (berr) return Value(Base->ErrorResultInfo(berr.Text()));
    auto [id, ierr] = TextField(body, "Id");
    if (ierr) return Value(Base->ErrorResultInfo(ierr.Text()));
    return AnswerFirstUser({dalven::Eq("id", id)});
  });
}

Value AclUserHandlers::GetUserManagementReferences(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kUserAccess, Right::Read);
    if (!gate) return gate.Answer;
    std::string key = Base->PageKey(k).value_or("");
    // Two stores are read: regions, segments, products, functions and applications come from the
    // application context, the roles from the access-control context.
    dalven::ConnectionPtr app = Base->Ctx ? Base->Ctx->Connection : nullptr;
    dalven::ConnectionPtr acl = Base->AclCtx ? Base->AclCtx->Connection : nullptr;
    M out;
    // Both branches set the same six lists, empty where a list does not apply, so the page finds
    // every key in either case. A failed read ends the route with its error instead of answering
    // part of the lists.
    if (!key.empty()) {
      std::string appID = Base->Open(key).first;
      auto [regions, rerr] = ReadAll(app, Base->AppTableNameNoKey(appID, "Region"), {}, {"Country"});
      if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
      auto [segments, serr] = ReadAll(app, Base->AppTableNameNoKey(appID, "ss_segment"), {}, {"name"});
      if (serr) return Value(Base->ErrorResultInfo(serr.Text()));
      auto [products, perr] = ReadAll(app, Base->AppTableNameNoKey(appID, "ss_product_assignment"), {}, {"name"});
      if (perr) return Value(Base->ErrorResultInfo(perr.Text()));
      auto [functions, ferr] = ReadAll(app, Base->AppTableNameNoKey(appID, "ss_functions"), {}, {"name"});
      if (ferr) return Value(Base->ErrorResultInfo(ferr.Text()));
      // A role lists its applications as "duv-ev#" and the application id; RemoveUser builds the
      // same form from group ids.
      auto [groups, gerr] = ReadAll(acl, "acl_groups", {dalven::Startwith("applications", "duv-ev#" + appID)});
      if (gerr) return Value(Base->ErrorResultInfo(gerr.Text()));
      // The entry for all products has an empty id and stands before the stored ones, which follow
      // by name. It is there even when the application has no products; the functions below work
      // the same way.
      List productList{Value(M{{"_id", ""}, {"name", "All Products"}})};
      for (const auto& p : products) productList.emplace_back(p);
      List functionList{Value(M{{"_id", ""}, {"name", "All Functions"}})};
      for (const auto& f : functions) functionList.emplace_back(f);
      out.Set("SegmentList", Value(ToList(segments)));
      out.Set("ProductAssignmentList", Value(productList));
      out.Set("FunctionsList", Value(functionList));
      out.Set("GroupList", Value(ToList(groups)));
      out.Set("RegionList", Value(ToList(regions)));
      out.Set("ApplicationList", Value(List{}));
    } else {
      auto [geography, gerr] = ReadAll(app, "ss_geography", {}, {"country"});
      if (gerr) return Value(Base->ErrorResultInfo(gerr.Text()));
      List regionList;
      for (const auto& g : geography) {
        // The id is made anew on each request and is not the stored row's, so it cannot be used to
        // find the row again. Disabled countries are listed too, marked by "IsDeleted".
        regionList.emplace_back(M{{"Id", Value(toolkit::ObjectId::New())},
                                  {"Country", g.Get("country")},
                                  {"CountryCode", g.Get("country_abbreviation")},
                                  {"Region", g.Get("region")},
                                  {"IsDeleted", !g.Get("enable").Bool()},
                                  {"Major_Region", g.Get("region_cluster")}});
      }
      auto [apps, aerr] = ReadAll(app, "ss_application", {}, {},
                                       {"_id", "name", "segment", "productassignment", "functions", "usermetric"});
      if (aerr) return Value(Base->ErrorResultInfo(aerr.Text()));
      List appList;
      for (auto& a : apps) {
        Value id = a.Get("_id");
        // The hex form of the id names the application's region table, so an id of another type
        // cannot be used. One such application stops the whole answer.
        if (id.GetSpecial() != toolkit::Special::ObjectId) throw std::runtime_error("application id is not an object id");
        auto [rows, rerr] = ReadAll(app, Base->AppTableNameNoKey(id.AsObjectId().Hex(), "Region"), {}, {"Country"});
        if (rerr) return Value(Base->ErrorResultInfo(rerr.Text()));
        List majors, countries;
        // The first row of a value wins and later repeats are skipped. Rows come by country, so
        // Brazil in Latam, France in Europe and Germany in Europe give the major regions Latam,
        // Europe and three countries; the major regions follow that order, not the alphabet.
        std::set<std::string> seenMajor, seenCountry;
        for (const auto& r : rows) {
          std::string major = r.GetString("Major_Region");
          std::string country = r.GetString("Country");
          if (seenMajor.insert(major).second) majors.emplace_back(M{{"Name", major}, {"Value", major}});
          if (seenCountry.insert(country).second)
            countries.emplace_back(M{{"Country", country}, {"CountryCode", r.GetString("CountryCode")}, {"Major_Region", major}});
        }
        a.Set("RegionList", Value(majors));
        a.Set("CountryList", Value(countries));
        appList.emplace_back(a);
      }
      // The bare prefix takes in the roles of duv-ev itself as well as those of its hosted
      // applications.
      auto [groups, grerr] = ReadAll(acl, "acl_groups", {dalven::Startwith("applications", "duv-ev")});
      if (grerr) return Value(Base->ErrorResultInfo(grerr.Text()));
      out.Set("SegmentList", Value(List{}));
      out.Set("ProductAssignmentList", Value(List{}));
      out.Set("FunctionsList", Value(List{}));
      out.Set("GroupList", Value(ToList(groups)));
      out.Set("RegionList", Value(regionList));
      out.Set("ApplicationList", Value(appList));
    }
    out.Set("UserData", Value(EmptyUser()));
    return Value(Base->SetResultInfo(false, "", Value(out)));
  });
}

Value AclUserHandlers::RemoveUser(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRight(k, kUserAccess, Right::Delete);
    if (!gate) return gate.Answer;
    auto [body, berr] = StrictBody(k);
    if (berr) return Value(Base->ErrorResultInfo(berr.Text()));
    auto [id, ierr] = TextField(body, "Id");
    if (ierr) return Value(Base->ErrorResultInfo(ierr.Text()));
    // An empty id answers an empty value without the ResultInfo envelope and removes nothing; an
    // id that finds no user does the same below.
    if (id.empty()) return Value();
    acl::v2::User user;
    // The id is compared again after the read, so the deletion further down can only reach a
    // record whose id is exactly the one asked for.
    if (acl::v2::FindByID(user, Value(id)) || user.ID != id) return Value();
    // A role that cannot be read refuses the removal instead of counting as an ordinary role. The
    // caller's own role is looked up only when the user does hold an administrator role.
    auto [adminRole, aerr] = AdministratorRole(user.Groups);
    if (aerr) return Value(Base->ErrorResultInfo(aerr.Text()));
    if (!adminRole.empty() && !IsAdministrator(k, Base->Open(Base->PageKey(k).value_or("")).first))
      return Value(Base->ErrorResultInfo("Access denied: only an administrator may remove a user holding the role " +
                                         adminRole));
    // A user manager removes only users whose application roles lie within reach.
    std::vector<std::string> applications;
    for (const auto& g : user.Groups) {
      if (g.rfind("SS_APP_", 0) != 0) continue;
      // "SS_APP_" is 7 characters long, so the id starts at index 7 and runs to the next "_" or to
      // the end: "SS_APP_5f0a_EDITOR" gives "duv-ev#5f0a". Groups such as "SS_ADMIN" name no
      // application and add nothing.
      size_t end = g.find('_', 7);
      applications.push_back("duv-ev#" + g.substr(7, end == std::string::npos ? std::string::npos : end - 7));
    }
    if (!acladmin::ApplicationsInReach(*Base, k, applications))
      return Value(Base->ErrorResultInfo("Access denied: the user holds roles of another application"));
    // An account holding a role of another application (web-cb's, the portal's) is not duv-ev's to remove.
    for (const auto& g : user.Groups)
      if (!acladmin::OwnGroup(g))
        return Value(Base->ErrorResultInfo("Access denied: the user holds the role " + g +
                                           " of another application; it is removed there or at the portal"));
    // Every refusal stands before this line, so a refused removal leaves the record as it was, and
    // the log rows below are written only once the deletion has succeeded.
    if (auto err = acl::v2::Delete(user)) return Value(Base->ErrorResultInfo(err.Text()));
    // The two logs take their values in opposite order: Action has the old value before the new
    // one, SaveAuditTrail the new before the old. Both record the id as the old value and "-" as
    // the new.
    Base->Action(k, "User Management", "Remove User Management", "ID", id, "-", "", "");
    SaveAuditTrail(k, "", id, "Remove User Management", "ID", "-", id);
    // The reconciliation runs after the deletion so that it works on the store without this user;
    // SaveUser likewise calls it after its writes.
    Base->ReconGPUser();
    std::vector<std::string> kept;
    for (const auto& g : user.Groups)
      if (g.rfind("SS_", 0) != 0) kept.push_back(g);
    // The record is already deleted, so this shortens only the answered copy: "SS_ADMIN" and
    // "GROUP_PRODUCTIVITY" become "GROUP_PRODUCTIVITY" alone.
    user.Groups = kept;
    M answer;
    if (auto err = toolkit::StructToM(Value(user), &answer)) return Value(Base->ErrorResultInfo(err.Text()));
    DropPassword(answer);
    return Value(Base->SetResultInfo(false, "", Value(answer)));
  });
}

}  // namespace duvev::controllers
