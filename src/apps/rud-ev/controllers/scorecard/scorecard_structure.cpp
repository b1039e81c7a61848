// The scorecard structure routes of rud-ev: the order of the metrics inside their categories, a
// category's description, whole categories, the metrics' summary drivers, and the summary re-mapping
// (route and operation). Every route needs "RBSCORECARD" with Update.
#include "apps/rud-ev/controllers/scorecard/scorecard_structure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/base_controller.h"
#include "apps/rud-ev/controllers/scorecard/scorecard_controller.h"
#include "apps/rud-ev/models/masters.h"
#include "apps/shared/declared_keys.h"
#include "apps/shared/named_lock.h"
#include "apps/shared/scorecard_config.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/print.h"
#include "toolkit/record.h"
#include "toolkit/text_case.h"
#include "toolkit/time.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using toolkit::Value;
using appshared::BodyType;

constexpr const char* kCategories = "BusinessDriverL1";
// Shared by two routes: SaveOrderData counts metric entries against it, SaveScorecards hands it to
// ListItemsFault as the limit for whole categories. In SaveOrderData exactly 1000 entries still
// pass and 1001 are refused before any decoding.
constexpr size_t kMaxSectionsPosted = 1000;
constexpr const char* kSummaryDrivers = "SummaryBusinessDriver";
constexpr const char* kDashboardModule = "Dashboard";

struct MetricOrderParam {
  int64_t SectionIndex = 0;
  std::string Description;
  int64_t OrderIndex = 0;
};
PXQ_RECORD(controllers, MetricOrderParam, (SectionIndex)(Description)(OrderIndex))

struct BusinessDriverParam {
  rudev::BusinessDriverL1Model BusinessDriver;
};
PXQ_RECORD(controllers, BusinessDriverParam, (BusinessDriver))

struct BusinessDriversParam {
  std::vector<rudev::BusinessDriverL1Model> BusinessDrivers;
};
PXQ_RECORD(controllers, BusinessDriversParam, (BusinessDrivers))

// Why the value may not be taken as the object with the keys (a text naming the first fault), or "".
std::string ObjectFault(const Value& object, const std::vector<appshared::BodyKey>& keys) {
  // Wrapping the value as if it were a whole body lets nested objects and list items go through
  // the same key check as a request body, so the fault texts stay alike.
  wefta::JsonBodyTree tree;
  tree.Tree = object;
  return appshared::WriteBodyFault(tree, keys);
}

// The member of a JSON object named `key` in any letter case; absent when there is none.
Value MemberOf(const Value& object, const std::string& key) {
  // A list, a text or an absent value has no members, so it gives the empty Value; callers can
  // pass the result straight on to a check without testing it first.
  if (!object.IsMap()) return Value();
  const std::string lower = toolkit::LowerText(key);
  // The first entry that matches wins. With both "businessdriver" and "BusinessDriver" in the
  // object, the one that Entries() yields first is taken and the other is not looked at.
  for (const auto& e : object.AsM().Entries())
    if (toolkit::LowerText(e.key) == lower) return e.value;
  return Value();
}

// The body of a route that posts one category ("BusinessDriver" with its numeric "Id"); "" when it holds.
std::string CategoryBodyFault(wefta::WebContext& k) {
  const wefta::JsonBodyTree& body = k.JsonBody();
  if (std::string fault = appshared::WriteBodyFault(body, {{"BusinessDriver", BodyType::Object}}); !fault.empty())
    return fault;
  // ObjectFault would name only "Id"; its text is dropped and replaced by the full path, so that
  // the caller sees which object the key belongs in.
  if (!ObjectFault(MemberOf(body.Tree, "BusinessDriver"), {{"Id", BodyType::Number}}).empty())
    return "The field \"BusinessDriver.Id\" is missing or is not a number";
  return {};
}

}  // namespace

namespace scorecard {

std::optional<Value> RefuseStructureRequest(const BaseController& base, wefta::WebContext& k) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  // Set before the right is checked, so that a refusal for a missing right goes out as JSON too,
  // like the answers of the routes themselves.
  k.Config.OutputType = wefta::OutputJson;
  auto gate = base.RequireRight(k, kScorecardRight, Right::Update);
  if (!gate) return gate.Answer;
  // No value means "go on". Routes must test the result and return the answer it holds before they
  // read the body or open a connection.
  return std::nullopt;
}

toolkit::Error SaveCategory(const dalven::ConnectionPtr& conn, rudev::BusinessDriverL1Model& category) {
  // The declared keys only (other writers' keys stay); an id of 0 is a category like any other.
  return appshared::SaveDeclaredKeysOfNumberedId(conn, kCategories, Value(&category));
}

toolkit::Error ReadCategory(const dalven::ConnectionPtr& conn, int id, rudev::BusinessDriverL1Model* out) {
  return appshared::ReadOne(conn, kCategories, {dalven::Eq("_id", id)}, out);
}

// The caller has to keep the returned pointer in a local declared before its lock_guard. The guard
// holds only a reference to the mutex, and locals are destroyed in reverse order, so the mutex is
// then unlocked before the pointer lets go of it.
std::shared_ptr<std::mutex> CategoryLock(int id) {
  return appshared::NamedMutex("rud-ev.scorecard.category", std::to_string(id));
}

appshared::ResultInfo ReMappingSummaryBD(const BaseController& base, wefta::WebContext&) {
  // One mutex for the whole process, since it is a function static. It is taken before the
  // connection is prepared, so calls that wait their turn hold no connection meanwhile.
  static std::mutex oneAtATime;
  std::lock_guard<std::mutex> one(oneAtATime);
  auto [conn, cerr] = base.PrepareConnection();
  // A connection can be absent without an error being reported, so both are tested and the second
  // case gets a text of its own.
  if (cerr || !conn) return base.ErrorResultInfo(cerr ? cerr.Text() : "No connection");
  appshared::ConnectionCloser closer(conn);

  // The drivers are kept as plain documents rather than decoded into a record, because they are
  // saved back below and keys that a record does not declare would be lost on the way.
  auto [drivers, derr] = appshared::ReadAll(conn, kSummaryDrivers);
  if (derr) return base.ErrorResultInfo(derr.Text());
  std::vector<rudev::BusinessDriverL1Model> categories;
  if (auto err = appshared::ReadAll(conn->NewQuery()->From(kCategories), &categories))
    return base.ErrorResultInfo(err.Text());

  // Runs parallel to `drivers`: lists[i] collects the metrics for drivers[i]. Neither vector may
  // be reordered or resized between here and the building of the unit.
  std::vector<std::vector<rudev::BusinessMetric>> lists(drivers.size());
  for (const auto& category : categories)
    for (const auto& m : category.BusinessMetric) {
      // A metric without a driver code belongs to no summary driver. It is passed over and is not
      // an error, unlike a code that finds no driver.
      if (m.BDId.empty()) continue;
      size_t at = 0;
      // Both the code and the parent must fit, since one code may stand under several parents.
      // With drivers {Id "A", parentid "1"} and {Id "A", parentid "2"}, a metric "A" in the
      // category with Idx "2" stops at index 1. The first driver that fits takes the metric.
      while (at < drivers.size() &&
             !(drivers[at].GetString("Id") == m.BDId && drivers[at].GetString("parentid") == category.Idx))
        ++at;
      if (at == drivers.size()) {
        // The store's own answer for the driver that is not there.
        toolkit::M none;
        toolkit::Error err = appshared::ReadOne(
            conn, kSummaryDrivers, {dalven::Eq("Id", m.BDId), dalven::Eq("parentid", category.Idx)}, &none);
        // Returns before any write, so one unmatched metric leaves all stored drivers as they
        // were. "Not found" covers the case where the driver has been added since the list was
        // read and the lookup therefore reports no error.
        return base.ErrorResultInfo(err ? err.Text() : "Not found");
      }
      lists[at].push_back(m);
    }

  // With no drivers, a metric carrying a code would already have ended in the error above, so this
  // point is reached only when there is nothing to map. It answers success without running an
  // empty unit.
  if (drivers.empty()) return base.SetResultInfo(false, "", {});
  std::vector<dalven::UnitWrite> unit;
  unit.reserve(drivers.size());
  for (size_t i = 0; i < drivers.size(); ++i) {
    // Starts from the document as read, so that only "BusinessMetrics" differs in what is saved.
    toolkit::M doc = drivers[i];
    if (lists[i].empty())
      doc.Unset("BusinessMetrics");  // an empty list is left out of the stored driver
    else
      doc.Set("BusinessMetrics", Value(lists[i]));
    unit.push_back({dalven::PartSave, kSummaryDrivers, Value(doc), {}});
  }
  auto q = conn->NewQuery();
  toolkit::Error err = q->ExecUnit(unit);
  // Closed before the error is looked at, so that the query is closed on the failure path as well.
  q->Close();
  if (err) return base.ErrorResultInfo(err.Text());
  return base.SetResultInfo(false, "", {});
}

toolkit::Error SyncBMToMasterData(const BaseController& base, wefta::WebContext&, rudev::BusinessDriverL1Model category,
                                  const std::string& bmid, const rudev::BusinessMetricsDataModel& row) {
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) {
    toolkit::Error err = cerr ? cerr : toolkit::Error("No connection");
    toolkit::Println("errorrr >>> ", err.Text());
    return err;
  }
  appshared::ConnectionCloser closer(conn);
  // `category` is the function's own copy. Its id is taken for the lock before the stored document
  // may replace the record, and that document is read by the same id, so the lock stays the right
  // one.
  auto lock = CategoryLock(category.Id);
  std::lock_guard<std::mutex> one(*lock);
  rudev::BusinessDriverL1Model stored;
  // ReadCategory returns an error, so `!` means the read succeeded. The stored document then takes
  // the place of the caller's record, which may be older than what other writers have saved since;
  // otherwise the work goes on with the record given.
  if (!ReadCategory(conn, category.Id, &stored)) category = std::move(stored);
  appshared::SyncValueRowIntoMetric(category, bmid, row, toolkit::Time::Now(), true);
  if (auto err = SaveCategory(conn, category)) {
    toolkit::Println("errorrr >>> ", err.Text());
    return err;
  }
  return {};
}

}  // namespace scorecard

namespace {

// The road of the routes that post one category ({BusinessDriver}): the body checked and decoded, then,
// under the category's lock, the stored category read, changed by `change(stored, posted)`, its
// `UpdatedDate` set and saved. The failure answer, or none.
template <class Change>
std::optional<Value> ChangePostedCategory(const BaseController& base, wefta::WebContext& k, Change change) {
  // The raw tree is checked before decoding because afterwards a missing id could not be told from
  // a default one, and 0 is a valid category id.
  if (std::string fault = CategoryBodyFault(k); !fault.empty()) return Value(base.ErrorResultInfo(fault));
  BusinessDriverParam p;
  if (auto err = k.GetPayload(&p)) return Value(base.ErrorResultInfo(err.Text()));
  auto [conn, cerr] = base.PrepareConnection();
  if (cerr || !conn) return Value(base.ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
  appshared::ConnectionCloser closer(conn);
  auto lock = scorecard::CategoryLock(p.BusinessDriver.Id);
  // Held until the function returns, so read, change and save are one step for all who use
  // CategoryLock. It is declared after the closer and is therefore released before the connection
  // is closed.
  std::lock_guard<std::mutex> one(*lock);
  rudev::BusinessDriverL1Model category;
  // Unlike SyncBMToMasterData, a category that is not stored ends the request here, so these
  // routes change categories but do not add them.
  if (auto err = scorecard::ReadCategory(conn, p.BusinessDriver.Id, &category))
    return Value(base.ErrorResultInfo(err.Text()));
  // Only what `change` copies over reaches the store; the other posted fields are ignored. Mind
  // the order of the arguments: stored first, posted second.
  change(category, p.BusinessDriver);
  category.UpdatedDate = toolkit::Time::Now();
  if (auto err = scorecard::SaveCategory(conn, category)) return Value(base.ErrorResultInfo(err.Text()));
  return std::nullopt;
}

}  // namespace

toolkit::Value ScorecardController::SaveOrderData(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = scorecard::RefuseStructureRequest(*Base, k)) return *refused;
    const wefta::JsonBodyTree& body = k.JsonBody();
    if (body.Err || !body.Tree.IsList()) return Value(Base->ErrorResultInfo("The request body is no JSON list"));
    // The sections of one scorecard: a page shows a handful, a thousand is far past any.
    if (body.Tree.Items().size() > kMaxSectionsPosted)
      return Value(Base->ErrorResultInfo("The list holds more than " + std::to_string(kMaxSectionsPosted) + " sections"));
    // All entries are checked before the first category is touched, so a fault in the last entry
    // still leaves the store unchanged.
    for (const auto& item : body.Tree.Items())
      if (std::string fault = ObjectFault(item, {{"SectionIndex", BodyType::Number},
                                                 {"Description", BodyType::Text},
                                                 {"OrderIndex", BodyType::Number}});
          !fault.empty())
        return Value(Base->ErrorResultInfo(fault));
    std::vector<MetricOrderParam> items;
    if (auto err = k.GetPayload(&items)) return Value(Base->ErrorResultInfo(err.Text()));

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    std::vector<rudev::BusinessDriverL1Model> categories;
    // The order matters: the position in this list is the section number handed to
    // ApplySectionOrder for each category, so sorting by another key would direct the posted
    // entries to other categories.
    if (auto err = appshared::ReadAll(conn->NewQuery()->From(kCategories)->Order("seq"), &categories))
      return Value(Base->ErrorResultInfo(err.Text()));

    const auto byDescription = [](const auto& x) -> const std::string& { return x.Description; };
    for (size_t i = 0; i < categories.size(); ++i) {
      // A trial run on a copy, with a callback that does nothing, finds out whether any entry
      // concerns this category. Those without a match are not locked, read again, audited or
      // saved.
      rudev::BusinessDriverL1Model probe = categories[i];
      if (!appshared::ApplySectionOrder(probe, i, items, byDescription, byDescription, [](const auto&, const auto&) {}))
        continue;
      // Applied again to the document as stored now, under its lock, with the audit of each match.
      auto lock = scorecard::CategoryLock(categories[i].Id);
      // Lock and guard live for one turn of the loop, so this route holds at most one category's
      // lock at a time and cannot deadlock with a request that takes them in another order.
      std::lock_guard<std::mutex> one(*lock);
      rudev::BusinessDriverL1Model fresh;
      if (auto err = scorecard::ReadCategory(conn, categories[i].Id, &fresh))
        return Value(Base->ErrorResultInfo(err.Text()));
      const bool matched = appshared::ApplySectionOrder(
          fresh, i, items, byDescription, byDescription, [&](const rudev::BusinessMetric& m, const MetricOrderParam& e) {
            Base->Action(k, kDashboardModule, "Update Business Metric", "OrderIndex", toolkit::ToString(Value(m.OrderIndex)),
                         toolkit::ToString(Value(e.OrderIndex)), "", "");
          });
      // The stored document may have changed since the trial run and match no longer; then nothing
      // is saved, but the answer still shows the fresh state.
      if (matched)
        if (auto err = scorecard::SaveCategory(conn, fresh)) return Value(Base->ErrorResultInfo(err.Text()));
      categories[i] = std::move(fresh);
    }
    return Value(Base->SetResultInfo(false, "", Value(categories)));
  });
}

toolkit::Value ScorecardController::SaveBD1(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = scorecard::RefuseStructureRequest(*Base, k)) return *refused;
    if (auto failed = ChangePostedCategory(*Base, k, [&](rudev::BusinessDriverL1Model& stored, const rudev::BusinessDriverL1Model& posted) {
          // The audit entry has to come before the assignment, because it reads the old
          // description from the record that the next statement overwrites.
          Base->Action(k, kDashboardModule, "Update Business Driver L1", "Description", stored.Description,
                       posted.Description, "", "");
          stored.Description = posted.Description;
        }))
      return *failed;
    return Value(Base->SetResultInfo(false, "", {}));
  });
}

toolkit::Value ScorecardController::SaveScorecards(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = scorecard::RefuseStructureRequest(*Base, k)) return *refused;
    const wefta::JsonBodyTree& body = k.JsonBody();
    if (std::string fault = appshared::WriteBodyFault(body, {{"BusinessDrivers", BodyType::ObjectList}}); !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    // Every category of the scorecard at most, each with its numeric id.
    if (std::string fault = appshared::ListItemsFault(MemberOf(body.Tree, "BusinessDrivers"), "BusinessDrivers",
                                                      kMaxSectionsPosted, {{"Id", BodyType::Number}});
        !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    BusinessDriversParam p;
    if (auto err = k.GetPayload(&p)) return Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    for (auto& category : p.BusinessDrivers) {
      // Nothing is read first, as the posted category replaces the declared keys as a whole. The
      // lock is still needed so that this save cannot fall between another writer's read and save,
      // which would then undo it.
      auto lock = scorecard::CategoryLock(category.Id);
      std::lock_guard<std::mutex> one(*lock);
      // The server's time replaces whatever date was posted.
      category.UpdatedDate = toolkit::Time::Now();
      if (auto err = scorecard::SaveCategory(conn, category)) return Value(Base->ErrorResultInfo(err.Text()));
    }
    return Value(Base->SetResultInfo(false, "", {}));
  });
}

toolkit::Value ScorecardController::SavePosition(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    if (auto refused = scorecard::RefuseStructureRequest(*Base, k)) return *refused;
    if (auto failed = ChangePostedCategory(*Base, k, [](rudev::BusinessDriverL1Model& stored, const rudev::BusinessDriverL1Model& posted) {
          appshared::ApplyDriverPositions(stored, posted);
        }))
      return *failed;
    // By now ChangePostedCategory has saved the category, released its lock and closed its
    // connection. The re-mapping opens its own and reads the categories back, so it must come
    // second to see the new positions. If it fails, its error is the answer while the saved
    // positions stay.
    return Value(scorecard::ReMappingSummaryBD(*Base, k));
  });
}

toolkit::Value ScorecardController::ReMappingSummaryBD(wefta::WebContext& k) {
  return Base->AvoidPanic([&]() -> Value {
    // The operation of the same name checks no rights itself, so the route has to do it before
    // calling.
    if (auto refused = scorecard::RefuseStructureRequest(*Base, k)) return *refused;
    return Value(scorecard::ReMappingSummaryBD(*Base, k));
  });
}

}  // namespace rudev::controllers
