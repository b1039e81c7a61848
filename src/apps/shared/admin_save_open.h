// The opening every administration save of accounts, roles and menu items of rud-ev and web-cb takes
// before it reads anything: the session gate (its refusal answered), the JSON answer, the body decoded
// into the route's payload, the right its mode asks on the route's access id (Create for "create";
// Update for any other mode and for a body that does not decode), then the body's keys and types checked
// (write_body.h, its fault answered) and the decoding's failure answered. The route's audit entry, where
// it writes one, stands for every request past the session gate (web-cb) or past the right (rud-ev).
// A template over the application's base controller and rights (each application keeps its own);
// stateless.
#pragma once

#include <cstddef>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/shared/admin_payloads.h"
#include "apps/shared/role_rows.h"
#include "apps/shared/write_body.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/value.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace appshared {

// The access id whose rights a save asks, and the application's two rights of a save.
template <class RightT>
struct SaveRights {
  const char* accessID;
  RightT create;
  RightT update;
};

// The audit entry of a save and when it is written: once the session gate is passed, or once the right is
// held (before the body is checked, so that saves that then fail are audited too).
enum class SaveAuditAt { AfterSession, AfterRight };
struct SaveAudit {
  SaveAuditAt at = SaveAuditAt::AfterRight;
  std::function<void()> write;  // empty: no entry
};

// Nothing when the save may go on (*create telling whether its mode is "create"); otherwise the answer
// that refuses it.
template <class BaseT, class Payload, class RightT>
std::optional<toolkit::Value> OpenAdminSave(BaseT& base, wefta::WebContext& k, const SaveRights<RightT>& rights,
                                            const std::vector<BodyKey>& keys, Payload* payload, bool* create,
                                            const SaveAudit& audit = {}) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  k.Config.OutputType = wefta::OutputJson;
  if (audit.write && audit.at == SaveAuditAt::AfterSession) audit.write();
  toolkit::Error perr = k.GetPayload(payload);
  *create = !perr && payload->Mode == "create";
  auto gate = base.RequireRight(k, rights.accessID, *create ? rights.create : rights.update);
  if (!gate) return gate.Answer;
  if (audit.write && audit.at == SaveAuditAt::AfterRight) audit.write();
  if (std::string fault = WriteBodyFault(k.JsonBody(), keys); !fault.empty())
    return toolkit::Value(base.ErrorResultInfo(fault));
  if (perr) return toolkit::Value(base.ErrorResultInfo(perr.Text()));
  return std::nullopt;
}

// The opening of an administration read: the session gate (its refusal answered), the JSON answer and
// the right on the route's access id; nothing when the read may go on.
template <class BaseT, class RightT>
std::optional<toolkit::Value> OpenAdminRead(BaseT& base, wefta::WebContext& k, const char* accessID, RightT right) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  k.Config.OutputType = wefta::OutputJson;
  auto gate = base.RequireRight(k, accessID, right);
  if (!gate) return gate.Answer;
  return std::nullopt;
}

// The answer of an administration read: the read's failure, or its value as the answer's Data.
template <class BaseT, class T>
toolkit::Value AdminReadAnswer(BaseT& base, std::pair<T, toolkit::Error> found) {
  if (found.second) return toolkit::Value(base.ErrorResultInfo(found.second.Text()));
  return toolkit::Value(base.SetResultInfo(false, "", toolkit::Value(std::move(found.first))));
}

// The posted role's form after OpenAdminSave: an id given ("Enter the role's id." at "_id"), and its rights
// rows decoded into *posted (the decoder's failure answered); nothing when the save may go on.
template <class BaseT, class Row>
std::optional<toolkit::Value> ReadRoleForm(BaseT& base, const SaveRolePayload& p, std::vector<Row>* posted) {
  if (p.Data.ID.find_first_not_of(" \t") == std::string::npos)
    return toolkit::Value(base.SetResultInfo(true, "Enter the role's id.", toolkit::Value(toolkit::M{{"Field", "_id"}})));
  if (toolkit::Error err = DecodeRoleRows(p.Accessibility, kWebcbRightsRowWord, posted))
    return toolkit::Value(base.ErrorResultInfo(err.Text()));
  return std::nullopt;
}

// The most groups one posted account holds: a person holds a few roles of each application.
inline constexpr size_t kMaxAccountGroups = 100;

// Why the posted account's groups may not be saved, checked whole before anything is read or written:
// "Data"'s "Groups" at most kMaxAccountGroups texts. The empty text when they may.
inline std::string AccountGroupsFault(const wefta::JsonBodyTree& body) {
  const toolkit::Value* data = PostedMember(body, "Data");
  const toolkit::Value* groups = data ? PostedField(*data, "Groups") : nullptr;
  return groups ? TextListFault(*groups, "Groups", kMaxAccountGroups) : std::string();
}

// The keys of an account save: {"Mode", "Data", "PreviousGroup" (optional)}.
inline std::vector<BodyKey> UserSaveKeys() {
  return {{"Mode", BodyType::Text}, {"Data", BodyType::Object}, {"PreviousGroup", BodyType::Text, false}};
}
// The keys of a role save: {"Mode", "Data", "Accessibility" (optional list of rows)}.
inline std::vector<BodyKey> RoleSaveKeys() {
  return {{"Mode", BodyType::Text}, {"Data", BodyType::Object}, {"Accessibility", BodyType::ObjectList, false}};
}
// The keys of a menu item save: {"Mode", "Data"}.
inline std::vector<BodyKey> MenuSaveKeys() { return {{"Mode", BodyType::Text}, {"Data", BodyType::Object}}; }

}  // namespace appshared
