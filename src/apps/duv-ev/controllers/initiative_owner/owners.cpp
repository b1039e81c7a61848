// The initiative owners: owner users of the application's flagged roles, the combined list with the
// sponsors, and the owner register.
#include <algorithm>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/shared/initiative_owners.h"
#include "apps/duv-ev/controllers/initiative_owner/initiative_owner_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/masters.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace initiative_owners {

// Answers JSON routes over two stores: roles and users are read through the ACL connection, while
// sponsors and the owner register sit in the application's own tables. Each handler first passes
// the LoadBase guard, then decodes its request where it takes one, and opens connections that a
// ConnectionCloser releases on every return. The two writing routes also need a CONFIGURATION
// right and a table name cleared for writing before they touch the register, and they log an
// action only after the store has succeeded. NameKey ties the two stores together, since owners
// and sponsors share no id and are compared by name.
struct OwnerKeyRequest {
  std::string Key;
  bool IsDeleted = false;
};
PXQ_RECORD(controllers, OwnerKeyRequest, (Key)(IsDeleted))

struct OwnerSaveRequest {
  // Empty asks Save for a new record; any other text makes it an update of that record.
  std::string InitiativeOwnerID;
  // Must equal the full name of a user of the application; Save looks the login id up from it.
  // Delete decodes the same request and does not read this field.
  std::string Name;
  std::string Key;
};
PXQ_RECORD(controllers, OwnerSaveRequest, (InitiativeOwnerID)(Name)(Key))

namespace {

constexpr const char* kOwnerModule = "Initiative Owner";

// Checks the text form of an ObjectId: 12 bytes written as exactly 24 hex digits, in either case.
// Save and Delete call it before FromHex, whose result they do not look at, so this test is what
// keeps a malformed id out of the query.
bool OwnerIsHex24(const std::string& v) {
  if (v.size() != 24) return false;
  // isxdigit is undefined for negative values, which a plain char can hold, hence the cast.
  return std::all_of(v.begin(), v.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

// The ids of the application's owner roles; false when the read failed.
bool OwnerGroups(const dalven::ConnectionPtr& acl, const std::string& appID, toolkit::List* ids) {
  // A page key that opens to no application has no roles: the list stays empty and the call still
  // counts as a success, so GetCombinedData goes on to the sponsors.
  if (appID.empty()) return true;
  auto [groups, err] = FetchAll(acl->NewQuery()
                                    ->From("acl_groups")
                                    ->Select("_id", "id")
                                    ->Where(dalven::And(dalven::Eq("ispartofinitiativeowner", toolkit::Value(true)),
                                                        dalven::Contains("_id", appID))));
  if (err) return false;
  // Ids are appended in their stored type, because the user query compares them with the entries
  // of "groups".
  for (const auto& g : groups) ids->push_back(g.Get("_id"));
  return true;
}

// Gives either a connection and an absent value, or a null connection and the answer to send.
// Callers test the pointer first, and on success they own the connection and have to close it.
std::pair<dalven::ConnectionPtr, toolkit::Value> OwnerAclConnection(BaseController& base) {
  auto [acl, err] = base.PrepareConnectionAcl();
  if (err) return {nullptr, toolkit::Value(base.ErrorResultInfo(err.Text()))};
  return {acl, toolkit::Value()};
}

// Returns an absent value on success and a finished error answer otherwise, so callers test
// IsAbsent and pass on whatever else they get.
toolkit::Value OwnerStore(BaseController& base, const dalven::ConnectionPtr& conn, const std::string& table,
                          const InitiativeOwnerModel& m) {
  auto q = conn->NewQuery()->From(table)->SetConfig("multiexec", toolkit::Value(true))->Save();
  toolkit::Error err = q->Exec(toolkit::M{{"data", toolkit::Value(m)}});
  // Closed before the error is examined, so that both outcomes release the query.
  q->Close();
  if (err) return toolkit::Value(base.ErrorResultInfo(err.Text()));
  return toolkit::Value();
}

}  // namespace
}  // namespace initiative_owners

// Builds the key by keeping ASCII letters and digits only, lowered, in their order: "Doe,
// Jane-Ann" becomes "doejaneann". Word order still counts, so "Jane Doe" and "Doe, Jane" give
// different keys. A name without any ASCII letter or digit gives the empty key.
std::string InitiativeOwnerController::NameKey(const std::string& name) {
  std::string out;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    // isalnum follows the current locale and may accept bytes above 127; the second test drops
    // them, so the bytes of a UTF-8 accented letter never enter the key.
    if (std::isalnum(u) && u < 128) out.push_back(static_cast<char>(std::tolower(u)));
  }
  return out;
}

toolkit::Value InitiativeOwnerController::GetPrototype(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // The record is built in memory and nothing is stored; only the LoadBase guard stands before
    // it.
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(InitiativeOwnerModel())));
  });
}

toolkit::Value InitiativeOwnerController::GetData(wefta::WebContext& k) {
  using namespace initiative_owners;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    OwnerKeyRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    // Open yields the application id first; an empty id skips the read below and gives a
    // successful answer with an empty list.
    const std::string appID = Base->Open(Base->PageKey(k).value_or("")).first;
    auto [acl, failed] = OwnerAclConnection(*Base);
    if (!acl) return failed;
    ConnectionCloser closer(acl);
    std::vector<toolkit::M> users;
    if (!appID.empty()) {
      auto [rows, err] = appshared::ReadOwnerCandidates(acl, {dalven::Contains("_id", appID)}, {"fullname"});
      // A failed read answers with an absent value, whereas a failed connection or request body
      // gives an error result with its text.
      if (err) return toolkit::Value();
      users = std::move(rows);
    }
    toolkit::List out;
    for (auto& u : users) out.push_back(toolkit::Value(u));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(out)));
  });
}

// Lists owners first and remembers the name key of each, then adds the sponsors whose key is not
// among them. The owner pass has to be complete before the sponsor pass starts, or a person
// holding both parts would appear twice.
toolkit::Value InitiativeOwnerController::GetCombinedData(wefta::WebContext& k) {
  using namespace initiative_owners;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    OwnerKeyRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    const std::string key = Base->PageKey(k).value_or("");
    const std::string appID = Base->Open(key).first;
    auto [acl, failed] = OwnerAclConnection(*Base);
    if (!acl) return failed;
    // Both connections stay open to the end of the handler, each with its own closer, so an early
    // return from either pass releases what was opened.
    ConnectionCloser aclCloser(acl);
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);
    toolkit::List ids;
    if (!OwnerGroups(acl, appID, &ids)) return toolkit::Value();
    toolkit::List out;
    std::set<std::string> keys;
    // Without any owner role there is nobody to look up; the user query is skipped and the answer
    // holds sponsors alone.
    if (!ids.empty()) {
      auto [users, err] = FetchAll(acl->NewQuery()->From("acl_users")->Select("loginid", "fullname")->Where(dalven::InList("groups", ids)));
      if (err) return toolkit::Value();
      for (const auto& u : users) {
        out.push_back(toolkit::Value(toolkit::M{{"LoginID", u.GetString("loginid")}, {"FullName", u.GetString("fullname")}}));
        keys.insert(NameKey(u.GetString("fullname")));
      }
    }
    auto [sponsors, serr] = FetchAll(conn->NewQuery()
                                         ->From(Base->AppTableName(key, "PXQSponsor"))
                                         ->Select("_id", "name")
                                         ->Where(dalven::Eq("isdeleted", toolkit::Value(false))));
    if (serr) return toolkit::Value();
    for (const auto& s : sponsors) {
      std::string name = s.GetString("name");
      // Commas go from the name shown: "Doe, Jane" is listed as "Doe Jane". The comparison is
      // unaffected, as NameKey drops punctuation anyway.
      name.erase(std::remove(name.begin(), name.end(), ','), name.end());
      // Only owners' keys are in the set; sponsors are not added to it, so two sponsors with the
      // same name are both listed.
      if (keys.count(NameKey(name))) continue;
      toolkit::Value id = s.Get("_id");
      // Sponsors carry no login id here, so their record id fills LoginID: an ObjectId as its 24
      // hex digits, any other id as the text GetString gives.
      const std::string login = id.GetSpecial() == toolkit::Special::ObjectId ? id.AsObjectId().Hex() : s.GetString("_id");
      out.push_back(toolkit::Value(toolkit::M{{"LoginID", login}, {"FullName", name}}));
    }
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(out)));
  });
}

toolkit::Value InitiativeOwnerController::Get(wefta::WebContext& k) {
  using namespace initiative_owners;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    OwnerKeyRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);
    std::vector<InitiativeOwnerModel> rows;
    auto q = conn->NewQuery()->From(Base->AppTableName(Base->PageKey(k).value_or(""), "InitiativeOwner"))->Take(1);
    if (auto err = ReadAll(q, &rows)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    // An empty register is a success with absent data, not an error.
    return toolkit::Value(Base->SetResultInfo(false, "", rows.empty() ? toolkit::Value() : toolkit::Value(rows.front())));
  });
}

// Resolves the posted name to a user of the application, then either rewrites the stored owner
// record or creates a new one. The client never supplies the login id; it is taken from the user
// found.
toolkit::Value InitiativeOwnerController::Save(wefta::WebContext& k) {
  using namespace initiative_owners;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    OwnerSaveRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    // The right demanded depends on this choice, which is why the body is decoded before the gate.
    const bool update = !req.InitiativeOwnerID.empty();
    auto gate = Base->RequireRight(k, "CONFIGURATION", update ? Right::Update : Right::Create);
    if (!gate) return gate.Answer;
    const std::string key = Base->PageKey(k).value_or("");
    auto [table, terr] = Base->AppTableNameForWrite(key, "InitiativeOwner");
    if (terr) return toolkit::Value(Base->ErrorResultInfo(terr.Text()));
    const std::string appID = Base->Open(key).first;
    auto [acl, aerr] = Base->PrepareConnectionAcl();
    if (aerr) return toolkit::Value("");
    ConnectionCloser aclCloser(acl);
    toolkit::M user;
    // The full name must match exactly. Should several users of the application share it, Take(1)
    // settles on the first one the store returns.
    auto [users, uerr] = FetchAll(acl->NewQuery()
                                      ->From("acl_users")
                                      ->Select("loginid", "fullname")
                                      ->Where(dalven::And(dalven::Eq("fullname", toolkit::Value(req.Name)),
                                                          dalven::Contains("groups", "SS_APP_" + appID)))
                                      ->Take(1));
    if (uerr) return toolkit::Value(Base->ErrorResultInfo(uerr.Text()));
    if (users.empty()) return toolkit::Value(Base->ErrorResultInfo("No user of this application is named " + req.Name));
    user = users.front();
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);
    const std::string by = Base->GetCurrentUsername(k);
    const toolkit::Time now = toolkit::Time::NowUTC();
    if (update) {
      // A malformed id ends the update with an absent value and nothing is written; a well-formed
      // id that no record has gets an error text instead.
      if (!OwnerIsHex24(req.InitiativeOwnerID)) return toolkit::Value();
      toolkit::ObjectId oid;
      toolkit::ObjectId::FromHex(req.InitiativeOwnerID, &oid);
      std::vector<InitiativeOwnerModel> rows;
      if (auto err = ReadAll(conn->NewQuery()->From(table)->Where(dalven::Eq("_id", toolkit::Value(oid))), &rows))
        return toolkit::Value(Base->ErrorResultInfo(err.Text()));
      if (rows.empty()) return toolkit::Value(Base->ErrorResultInfo("No initiative owner has the id " + req.InitiativeOwnerID));
      // Starts from the stored record and changes four fields, so the creation stamp and
      // everything else survive when the whole record is saved back.
      InitiativeOwnerModel m = rows.front();
      m.LoginID = user.GetString("loginid");
      m.Name = req.Name;
      m.Updated_By = by;
      m.Updated_Date = now;
      toolkit::Value failed = OwnerStore(*Base, conn, table, m);
      if (!failed.IsAbsent()) return failed;
      Base->Action(k, kOwnerModule, "Update Initiative Owner", "-", "-", "-", "", "");
    } else {
      InitiativeOwnerModel m = NewInitiativeOwner();
      m.LoginID = user.GetString("loginid");
      m.Name = req.Name;
      m.Created_By = by;
      m.Created_Date = now;
      toolkit::Value failed = OwnerStore(*Base, conn, table, m);
      if (!failed.IsAbsent()) return failed;
      Base->Action(k, kOwnerModule, "Create New Initiative Owner", "Name", "-", req.Name, "", "");
    }
    // Success carries no data; a client that needs the saved record has to read it again.
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value()));
  });
}

// Marks the record through SoftDeleteOwner and answers with the record that call filled in. The
// right is checked before the id, so a caller without it learns nothing about the id.
toolkit::Value InitiativeOwnerController::Delete(wefta::WebContext& k) {
  using namespace initiative_owners;
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    OwnerSaveRequest req;
    if (auto err = k.GetPayload(&req)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    auto gate = Base->RequireRight(k, "CONFIGURATION", Right::Delete);
    if (!gate) return gate.Answer;
    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(""), "InitiativeOwner");
    if (terr) return toolkit::Value(Base->ErrorResultInfo(terr.Text()));
    if (!OwnerIsHex24(req.InitiativeOwnerID)) return toolkit::Value();
    toolkit::ObjectId oid;
    toolkit::ObjectId::FromHex(req.InitiativeOwnerID, &oid);
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer(conn);
    InitiativeOwnerModel m;
    toolkit::Error derr;
    // Just one outcome goes on to the action log. An id without a record and a failed read are
    // answered alike with an absent value, while a failed store reports its error text.
    switch (appshared::SoftDeleteOwner(conn, table, oid, &m, &derr)) {
      case appshared::OwnerRemoval::Missing:
      case appshared::OwnerRemoval::ReadFailed: return toolkit::Value();
      case appshared::OwnerRemoval::StoreFailed: return toolkit::Value(Base->ErrorResultInfo(derr.Text()));
      case appshared::OwnerRemoval::Removed: break;
    }
    Base->Action(k, kOwnerModule, "Delete Initiative Owner", "InitiativeOwnerID", req.InitiativeOwnerID, "-", "", "");
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(m)));
  });
}

}  // namespace duvev::controllers
