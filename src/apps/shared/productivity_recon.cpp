// The productivity-group reconciliation (see productivity_recon.h).
#include "apps/shared/productivity_recon.h"

#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "acl/v2/records.h"
#include "apps/shared/store_reads.h"
#include "dalven/cursor.h"
#include "dalven/dbc/mongo/codec.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/value.h"

namespace appshared {

namespace {

struct ReconEntitled {
  toolkit::Value FullName, FirstName, LastName, LoginType;
};

void ReconReport(const toolkit::Error& err) { std::cout << "ERR ReconGPUser : " << " " << err.Text() << std::endl; }

// The group's id as stored: "id", else "_id".
std::string ReconGroupID(const toolkit::M& row) {
  toolkit::Value id = row.Get("id");
  if (id.IsString() && !id.Str().empty()) return id.Str();
  toolkit::Value key = row.Get("_id");
  return key.IsString() ? key.Str() : std::string();
}

toolkit::List ReconGroupList() { return toolkit::List{toolkit::Value(kProductivityGroup)}; }

// The stored keys of a new productivity record of the login id, except those its selector sets
// ("loginid" and "groups").
std::pair<toolkit::M, toolkit::Error> ReconRecordKeys(const std::string& loginID, const ReconEntitled& u) {
  acl::v2::User rec;
  rec.ID = toolkit::ObjectId::New().Hex();
  rec.LoginID = loginID;
  rec.FullName = u.FullName.IsString() ? u.FullName.Str() : std::string();
  rec.FirstName = u.FirstName.IsString() ? u.FirstName.Str() : std::string();
  rec.LastName = u.LastName.IsString() ? u.LastName.Str() : std::string();
  int64_t loginType = 0;
  if (u.LoginType.IsNumber()) loginType = u.LoginType.Int();
  rec.LoginType = loginType;
  rec.Groups = {kProductivityGroup};
  auto [doc, err] = dalven::dbc::mongo::EncodeDocument(toolkit::Value(&rec));
  if (err) return {toolkit::M(), err};
  toolkit::M keys = dalven::dbc::mongo::DecodeM(doc);
  keys.Unset("loginid");
  keys.Unset("groups");
  keys.Set("_id", rec.ID);
  return {keys, toolkit::Error()};
}

}  // namespace

void ReconcileProductivityRecords(const dalven::ConnectionPtr& acl, std::mutex& runLock) {
  // One run at a time under the lock; the create step below is one upsert per login id, so runs of
  // other processes never make a second record either.
  std::lock_guard held(runLock);
  if (!acl) return;
  const dalven::ConnectionPtr& conn = acl;

  auto [groups, gerr] = appshared::ReadAll(conn, "acl_groups", {dalven::Contains("grants.accessid", "GROUPPRODUCTIVITY")},
                                           {}, {"_id", "id"});
  if (gerr) return ReconReport(gerr);
  toolkit::List groupIDs;
  for (const auto& g : groups) {
    std::string id = ReconGroupID(g);
    if (!id.empty()) groupIDs.push_back(toolkit::Value(id));
  }

  std::map<std::string, ReconEntitled> entitled;
  if (!groupIDs.empty()) {
    auto [users, uerr] = appshared::ReadAll(conn, "acl_users", {dalven::InList("groups", groupIDs)}, {},
                                            {"loginid", "fullname", "firstname", "lastname", "logintype"});
    if (uerr) return ReconReport(uerr);
    for (const auto& u : users) {
      toolkit::Value login = u.Get("loginid");
      if (!login.IsString() || login.Str().empty()) continue;
      entitled[login.Str()] = ReconEntitled{u.Get("fullname"), u.Get("firstname"), u.Get("lastname"), u.Get("logintype")};
    }
  }

  toolkit::List logins;
  for (const auto& [login, u] : entitled) logins.push_back(toolkit::Value(login));
  {
    auto q = conn->NewQuery()
                 ->From("acl_users")
                 ->Where(dalven::And(dalven::NinList("loginid", logins),
                                     dalven::Eq("groups", toolkit::Value(ReconGroupList()))))
                 ->Delete();
    toolkit::Error derr = q->Exec(toolkit::M());
    q->Close();
    if (derr) return ReconReport(derr);
  }

  // The login ids that keep a record of an earlier run need no write; the others get theirs by an
  // upsert, so that two runs at once still make one.
  std::set<std::string> kept;
  {
    auto [records, rerr] = appshared::ReadAll(conn, "acl_users", {dalven::Eq("groups", toolkit::Value(ReconGroupList()))},
                                              {}, {"loginid"});
    if (rerr) return ReconReport(rerr);
    for (const auto& r : records) kept.insert(r.GetString("loginid"));
  }
  for (const auto& [login, u] : entitled) {
    if (kept.count(login)) continue;
    auto [keys, kerr] = ReconRecordKeys(login, u);
    if (kerr) return ReconReport(kerr);
    auto q = conn->NewQuery()
                 ->From("acl_users")
                 ->Where(dalven::Eq("loginid", login), dalven::Eq("groups", toolkit::Value(ReconGroupList())))
                 ->Update()
                 ->SetConfig("multiexec", true)
                 ->SetConfig(dalven::SettingUpsert, true)
                 ->SetConfig(dalven::SettingSingle, true)
                 ->SetConfig(dalven::SettingSetOnInsert, toolkit::Value(keys));
    toolkit::Error serr = q->Exec(toolkit::M{{"data", toolkit::Value(toolkit::M())}});
    q->Close();
    if (serr) return ReconReport(serr);
  }
}

}  // namespace appshared
