/*
 * Reads the ids of the initiatives a user may count as owned, checks the body of a grid save and
 * writes its edited fields to one record. Both store functions refuse a null connection with an
 * error and hand store errors back to the caller. The body check touches no store, so it can run
 * before the update.
 */
#include "apps/shared/initiative_master.h"

#include <string>
#include <utility>

#include "apps/shared/rights.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "dalven/query.h"
#include "toolkit/text_case.h"
#include "wefta/web_context.h"

namespace appshared::initiative {

std::pair<toolkit::List, toolkit::Error> OwnedInitiativeIds(const dalven::ConnectionPtr& conn, const std::string& table,
                                                            const toolkit::M& access, const std::string& fullName,
                                                            const OwnerTest& owns) {
  toolkit::List ids;
  // Someone who may neither read nor own initiatives is told of none.
  if (!HoldsAnyRight(access, {Right::Read, Right::Owned})) return {ids, toolkit::Error()};
  if (!conn) return {ids, toolkit::Error("No connection")};
  auto q = conn->NewQuery()->From(table)->Select("_id");
  // Only Owned narrows the query; a holder of Read alone gets no filter and so every record's id.
  if (HoldsRight(access, Right::Owned))
    q->Where(dalven::And(dalven::Or(owns("ProjectManager", fullName), owns("AccountableExecutive", fullName),
                                    owns("TechnologyLead", fullName))));
  auto [rows, err] = FetchAll(q);
  if (err) return {toolkit::List(), err};
  ids.reserve(rows.size());
  for (const auto& r : rows) {
    // An _id that is neither an object id nor a text becomes the empty text, so the list keeps one
    // entry per row.
    toolkit::Value id = r.Get("_id");
    if (id.GetSpecial() == toolkit::Special::ObjectId) ids.push_back(toolkit::Value(id.AsObjectId().Hex()));
    else ids.push_back(toolkit::Value(id.IsString() ? id.Str() : std::string()));
  }
  return {ids, toolkit::Error()};
}

std::pair<int64_t, toolkit::Error> SetStoredFields(const dalven::ConnectionPtr& conn, const std::string& table,
                                                   const toolkit::ObjectId& id, const toolkit::M& fields) {
  if (!conn) return {0, toolkit::Error("No connection")};
  auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("_id", toolkit::Value(id)))->Update();
  // Upsert is off so that an unknown id matches 0 records instead of creating one from the edited
  // fields.
  q->SetConfig(dalven::SettingUpsert, toolkit::Value(false));
  auto [matched, err] = q->ExecOut(toolkit::M{{"data", toolkit::Value(fields)}});
  q->Close();
  return {matched, err};
}

std::string MasterSaveFault(const wefta::JsonBodyTree& body) {
  if (body.Err || !body.Tree.IsMap()) return {};
  if (std::string fault = WriteBodyFault(
          body, {{"InitiativeData", BodyType::Object, false}, {"Logs", BodyType::ObjectList, false}});
      !fault.empty())
    return fault;
  // Keys are compared in lower case, so "LOGS" is checked too; a null value is passed over, and
  // the first other one decides.
  for (const auto& e : body.Tree.AsM().Entries())
    if (toolkit::LowerText(e.key) == "logs" && !e.value.IsNil())
      return ListItemsFault(e.value, "Logs", kMaxMasterSaveNotes, {{"Whatchanged", BodyType::Text}});
  return {};
}

}  // namespace appshared::initiative
