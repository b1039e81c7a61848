// The provisioning endpoint /main/api/user.
#include <iostream>

#include "acl/v2/acl.h"
#include "apps/main/controllers/admin_route.h"
#include "apps/main/controllers/controllers.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/random.h"
#include "toolkit/sealing.h"
#include "toolkit/time.h"

namespace portal {

namespace {

constexpr const char* kExecuted = "API Request has been executed";

struct ProvisioningForm {
  std::string Key;
};
PXQ_RECORD(portal, ProvisioningForm, (Key))

std::vector<std::string> SplitBar(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find('|', start);
    out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return out;
    start = p + 1;
  }
}

// What one call asked and how it ended, for its audit row.
struct Provisioning {
  std::string type, loginID, group, outcome;
};

// One "acl_log" row per call. The request's key is not recorded (it would let a reader replay it).
void WriteAuditRow(wefta::WebContext& k, const Provisioning& p) {
  LogAppModel row = NewLogAppModel();
  row.UserID = p.loginID;
  row.Module = "API User";
  row.Do = p.type.empty() ? std::string("-") : p.type;
  row.WhatChanged = "Group";
  row.NewValue = p.group;
  row.Group = p.group;
  row.Country = "GLOBAL";
  row.SourceType = "API";
  row.Sources = p.outcome;
  row.DateAccess = toolkit::Time::NowUTC();
  if (k.Request) {
    row.RequestURI = k.Request->Path;
    row.IPAddress = k.Request->RemoteAddr;
  }
  if (auto err = acl::v2::Save(row)) std::cout << "The audit row of the provisioning request was not written: " << err.Text() << std::endl;
}

// Whether provisioning may change the membership of the group: not for the administrators' group,
// a group that is part of the administration or one marked important. A group that is not stored
// carries no flags; a failed read of the group is the error.
toolkit::Error CheckProvisionableGroup(const dalven::ConnectionPtr& conn, const std::string& id) {
  const std::string refused = "The group " + id + " cannot be provisioned through this endpoint";
  if (id == "admin") return toolkit::Error(refused);
  acl::v2::Group g;
  auto [found, err] = ReadStored(conn, "acl_groups", id, &g);
  if (err) return err;
  if (found && (g.IsImportant || g.IsPartOfAdmin)) return toolkit::Error(refused);
  return toolkit::Error();
}

}  // namespace

toolkit::Value ApiController::User(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    k.Config.OutputType = wefta::OutputJson;
    // A key in the address is a credential that can be sent again: the request line, which would print
    // the address, is left out of the log (the audit row records the call).
    if (k.Request && k.Request->URL.find('?') != std::string::npos) k.Config.NoLog = true;
    Provisioning p;
    auto finish = [&](const std::string& failure) {
      p.outcome = failure.empty() ? std::string(kExecuted) : failure;
      WriteAuditRow(k, p);
      if (!failure.empty()) return Refuse(*this, failure);
      return Answer(*this, toolkit::Value(kExecuted));
    };

    ProvisioningForm form;
    if (auto err = k.GetForms(&form)) return finish(err.Text());
    if (form.Key.empty()) return finish("The request carries no Key");
    if (form.Key.size() < 24) return finish("The Key is too short to be a sealed text");
    auto [plain, derr] = toolkit::DecryptAES(form.Key, AccessKey16Char);
    if (derr) return finish(derr.Text());
    std::vector<std::string> parts = SplitBar(plain);
    if (parts.size() < 3) return finish("The Key does not name an operation, a login id and a group");
    p.type = parts[0];
    p.loginID = parts[1];
    p.group = parts[2];
    if (p.type != "insert" && p.type != "delete") return finish("");
    if (auto err = CheckProvisionableGroup(Conn, p.group)) return finish(err.Text());

    auto q = Conn->NewQuery()->From("acl_users")->Where(
        dalven::And(dalven::Eq("loginid", p.loginID), dalven::Eq("groups", p.group)));
    auto [cur, qerr] = q->Cursor();
    if (qerr) return finish(qerr.Text());
    if (p.type == "delete") {
      acl::v2::User found;
      auto ferr = cur->Fetch(&found, 1, true);
      if (ferr) return finish(ferr.Text());
      if (auto err = acl::v2::Delete(found)) return finish(err.Text());
      return finish("");
    }
    std::vector<acl::v2::User> existing;
    if (auto ferr = cur->Fetch(&existing, 0, true)) return finish(ferr.Text());
    if (!existing.empty()) return finish("");
    acl::v2::User u;
    u.ID = toolkit::RandomString(32);
    u.LoginID = p.loginID;
    u.Groups = {p.group};
    u.Enable = true;
    u.LoginType = acl::v2::LoginTypeLDAP;
    if (auto err = acl::v2::Save(u)) return finish(err.Text());
    return finish("");
  });
}

}  // namespace portal
