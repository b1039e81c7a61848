// The start-up owner-name rebuild of the base controller: every initiative's three owners brought to
// bank-id lists and the owner directory's full names (BaseController::Reconstruct, reconPMAETL).
#include <algorithm>
#include <array>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/rud-ev/controllers/initiative/initiative_read.h"
#include "apps/shared/metric_upload.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"

namespace rudev::controllers {

namespace {

struct RebuildOwnerKeys {
  const char* BankID;
  const char* Name;
};

// The roles in the order each initiative is rebuilt.
constexpr std::array<RebuildOwnerKeys, 3> kRebuildOwnerRoles{
    {{"AccountableExecutiveBankID", "AccountableExecutive"},
     {"ProgramManagerBankID", "ProgramManager"},
     {"TechnologyLeadBankID", "TechnologyLead"}}};

std::string RebuildLookedUp(const std::map<std::string, std::string>& lookup, const std::string& key) {
  auto it = lookup.find(key);
  return it == lookup.end() ? std::string() : it->second;
}

}  // namespace

BaseController::OwnerRole BaseController::reconPMAETL(const toolkit::M& row, const std::string& bankIDKey,
                                                      const std::string& nameKey,
                                                      const std::map<std::string, std::string>& loginByKey,
                                                      const std::map<std::string, std::string>& fullNameByLogin) const {
  OwnerRole role;
  const toolkit::Value* ids = row.Find(bankIDKey);
  const bool none = !ids || ids->IsAbsent() || ids->IsNil() || (ids->IsString() && ids->Str().empty());
  if (none) {
    const std::string name = appshared::TrimBlanks(row.GetString(nameKey));
    if (!name.empty())
      if (auto found = loginByKey.find(initiative::OwnerNameKey(name)); found != loginByKey.end())
        role.Name = RebuildLookedUp(fullNameByLogin, found->second);
    return role;
  }
  if (ids->IsString()) {
    role.BankIDs.push_back(ids->Str());
    role.Name = RebuildLookedUp(fullNameByLogin, ids->Str());
    return role;
  }
  if (ids->IsList()) {
    for (const auto& item : ids->Items()) {
      if (!item.IsString()) {
        role.Kept = true;
        return role;
      }
      role.BankIDs.push_back(item.Str());
    }
    role.Name = row.GetString(nameKey);
    return role;
  }
  role.Kept = true;  // a number, an object, a flag: the role stays as stored
  return role;
}

toolkit::Error BaseController::Reconstruct() const {
  auto [conn, cerr] = PrepareConnection();
  if (cerr || !conn) return cerr ? cerr : toolkit::Error("No connection");
  appshared::ConnectionCloser closer(conn);
  std::vector<std::string> keys{"_id"};
  for (const RebuildOwnerKeys& r : kRebuildOwnerRoles) {
    keys.push_back(r.Name);
    keys.push_back(r.BankID);
  }
  auto [rows, rerr] = appshared::FetchAll(conn->NewQuery()->From("Initiative")->Select(keys));
  if (rerr) return rerr;
  // The directory's failure is not the rebuild's: whatever it answered is used.
  const auto directory = initiative::GetInitiativeOwnerData(*this).first;
  const initiative::OwnerLookups lookups = initiative::BuildOwnerLookups(directory);
  // One update of the six keys per initiative, sent to the store in ordered bulks, each still its own
  // update: the first failure ends the rebuild, the updates before it stay.
  constexpr size_t kBulk = 500;
  std::vector<dalven::KeysById> bulk;
  bulk.reserve(std::min(rows.size(), kBulk));
  const auto send = [&]() -> toolkit::Error {
    if (bulk.empty()) return {};
    auto q = conn->NewQuery()->From("Initiative")->Update();
    size_t done = 0;
    toolkit::Error err = q->SetEach(bulk, &done);
    q->Close();
    bulk.clear();
    return err;
  };
  for (const toolkit::M& row : rows) {
    toolkit::M set;
    for (const RebuildOwnerKeys& r : kRebuildOwnerRoles) {
      OwnerRole role = reconPMAETL(row, r.BankID, r.Name, lookups.LoginByKey, lookups.FullNameByLogin);
      if (role.Kept) continue;
      set.Set(r.BankID, toolkit::Value(toolkit::List(role.BankIDs.begin(), role.BankIDs.end())));
      set.Set(r.Name, toolkit::Value(role.Name));
    }
    if (set.Len() == 0) continue;
    bulk.push_back(dalven::KeysById{row.Get("_id"), std::move(set), nullptr});
    if (bulk.size() == kBulk)
      if (toolkit::Error err = send()) return err;
  }
  if (toolkit::Error err = send()) return err;
  return toolkit::Error();
}

}  // namespace rudev::controllers
