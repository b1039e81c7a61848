// The two masters of MController that answer bare values: the business drivers of
// "MasterBusinessDriver" and the life cycles of "MasterLifeCycle". A write answers "" when done and {}
// on a failure (a refused right included); a removal of a record that does not exist answers "".
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "apps/shared/sort_order.h"
#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/m/m_controller.h"
#include "apps/web-cb/controllers/m/master_routes.h"
#include "apps/web-cb/controllers/scorecard/category_locks.h"
#include "apps/web-cb/models/masters.h"
#include "apps/web-cb/models/scorecard.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"
#include "toolkit/object_id.h"
#include "toolkit/print.h"
#include "toolkit/record.h"

namespace webcb::controllers {

// One sort entry of the driver grid: the stored key and "desc" for descending.
struct xsorting {
  std::string Field;
  std::string Dir;
};
PXQ_RECORD(controllers, xsorting, (Field)(Dir))

namespace {

using masters::Check;
using masters::Output;
using masters::kConfigAccess;
using toolkit::M;
using toolkit::Value;


struct DriverGridRequest {
  int64_t Skip = 0;
  int64_t Take = 0;
  std::vector<xsorting> Sort;
};
PXQ_RECORD(controllers, DriverGridRequest, (Skip)(Take)(Sort))

struct RecordById {
  toolkit::ObjectId Id;
};
PXQ_RECORD(controllers, RecordById, (Id))

// The failure of a bare-answer write: an empty object.
Value Failed() { return Value(M()); }

// The grid's order on the stored keys of BusinessDriverModel; "Seq" when no entry names one.
toolkit::List DriverOrder(const std::vector<xsorting>& sort) {
  std::vector<appshared::SortEntry> entries;
  for (const xsorting& s : sort) entries.push_back({s.Field, s.Dir});
  return appshared::SortOrder(entries, {"_id", "Id", "Name", "Seq", "Type"}, "Seq");
}

enum class Lookup { Found, Missing, Failed };

// The record whose "_id" is the id.
template <class T>
Lookup ReadById(const BaseController& base, const toolkit::ObjectId& id, T* out) {
  const dalven::ConnectionPtr conn = masters::AppConnection(base);
  if (!conn) return Lookup::Failed;
  if (id.IsZero()) return Lookup::Missing;
  std::vector<T> rows;
  auto q = conn->NewQuery()->From(T{}.TableName())->Where({dalven::Eq("_id", Value(id))})->Take(1);
  if (auto err = appshared::ReadAll(q, &rows)) {
    base.WriteLog(Value(err.Text()));
    return Lookup::Failed;
  }
  if (rows.empty()) return Lookup::Missing;
  *out = std::move(rows.front());
  return Lookup::Found;
}

// The whole record posted, stored under a fresh id when its id is empty.
template <class T>
Value SaveWhole(const BaseController& base, wefta::WebContext& k) {
  auto gate = masters::RequireWrite(base, k, kConfigAccess, Right::Update);
  if (!gate) return Failed();
  T record;
  if (auto err = k.GetPayload(&record)) {
    toolkit::Println(err.Text());
    return Failed();
  }
  if (record.Id.IsZero()) record.Id = toolkit::ObjectId::New();
  if (auto err = base.Ctx->Save(record)) {
    toolkit::Println(err.Text());
    return Failed();
  }
  return Value(std::string());
}

// The hard delete of the record whose id is posted.
template <class T>
Value DeleteById(const BaseController& base, wefta::WebContext& k) {
  auto gate = masters::RequireWrite(base, k, kConfigAccess, Right::Delete);
  if (!gate) return Failed();
  RecordById req;
  if (auto err = k.GetPayload(&req)) base.WriteLog(Value(err.Text()));
  T record;
  switch (ReadById(base, req.Id, &record)) {
    case Lookup::Missing: return Value(std::string());
    case Lookup::Failed: return Failed();
    case Lookup::Found: break;
  }
  if (auto err = base.Ctx->Delete(record)) {
    base.WriteLog(Value(err.Text()));
    return Failed();
  }
  return Value(std::string());
}

// The scorecard parent posted with a business driver: the code of a category of the master (or
// empty), and the scorecard year the driver is filed in (0: none).
struct DriverParent {
  std::string ParentId;
  int64_t SCYear = 0;
};
PXQ_RECORD(controllers, DriverParent, (ParentId)(SCYear))

// The driver's entry under its scorecard parent in the summary collection (the plain one the shared
// agenda and the initiatives read, or a year's), found by the driver's former code and written with its
// present code, name, position and type; its key metrics and completion stay.
toolkit::Error FileUnderParent(const dalven::ConnectionPtr& conn, const std::string& table, const std::string& formerCode,
                               const webcb::BusinessDriverModel& driver, const webcb::BusinessDriverL1Model& parent) {
  webcb::SummaryBusinessDriverModel entry;
  if (appshared::ReadOne(conn, table, {dalven::Eq("Id", formerCode)}, &entry)) {
    entry = webcb::SummaryBusinessDriverModel{};
    entry.Id = toolkit::ObjectId::New();
  }
  entry.Idx = driver.BusinessDriverId;
  entry.Name = driver.Name;
  entry.Seq = static_cast<int32_t>(driver.Seq);
  entry.Type = driver.Type;
  entry.Parentid = parent.Idx;
  entry.Parentname = parent.Name;
  entry.Category = parent.Name;
  auto q = conn->NewQuery()->From(table)->Save();
  toolkit::Error err = q->Exec(M{{"data", Value(&entry)}});
  q->Close();
  return err;
}

// The master's category in the year's categories (what the scorecard and its key-metric form read),
// placed last when the year lacks it; the year's own copy stays as it is otherwise. The drivers'
// mapping of the year needs a driver under each of its categories, so a category joins a year together
// with its first driver there.
toolkit::Error PlaceInYear(const dalven::ConnectionPtr& conn, const std::string& table, webcb::BusinessDriverL1Model category) {
  auto lock = scorecard::CollectionLock(table);
  std::lock_guard<std::mutex> one(*lock);
  auto [rows, err] = appshared::ReadAll(conn, table, {}, {}, {"_id", "seq"});
  if (err) return err;
  int64_t seq = 0;
  for (const M& r : rows) {
    if (r.Get("_id").IsNumber() && toolkit::ToInt(r.Get("_id")) == category.Id) return {};
    if (r.Get("seq").IsNumber()) seq = std::max<int64_t>(seq, toolkit::ToInt(r.Get("seq")));
  }
  category.Seq = seq + 1;
  auto q = conn->NewQuery()->From(table)->Save();
  toolkit::Error serr = q->Exec(M{{"data", Value(&category)}});
  q->Close();
  return serr;
}

Value PageWithWrites(const BaseController& base, wefta::WebContext& k) {
  masters::PlainForm(k);
  return Value(M{{"Previlege", Value(masters::PagePrevilege())},
                 {"CanSave", Value(masters::Holds(base, k, kConfigAccess, Right::Update))},
                 {"CanDelete", Value(masters::Holds(base, k, kConfigAccess, Right::Delete))}});
}

}  // namespace

// ---- business drivers ----

Value MController::BusinessDriver(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Page, [&] { return PageWithWrites(*Base, k); });
}

Value MController::GetBusinessDriverList(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json, [&]() -> Value {
    DriverGridRequest req;
    if (auto err = k.GetPayload(&req)) Base->WriteLog(Value(err.Text()));
    return appshared::PagedRecords<webcb::BusinessDriverModel>(*Base->Ctx, DriverOrder(req.Sort), req.Skip, req.Take);
  });
}

Value MController::GetBusinessDriver(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json, [&]() -> Value {
    RecordById req;
    if (auto err = k.GetPayload(&req)) Base->WriteLog(Value(err.Text()));
    webcb::BusinessDriverModel driver;
    if (ReadById(*Base, req.Id, &driver) != Lookup::Found) driver = webcb::BusinessDriverModel{};
    return Value(driver);
  });
}

Value MController::SaveBusinessDriver(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json, [&]() -> Value {
    DriverParent parent;
    if (k.GetPayload(&parent) || parent.ParentId.empty()) return SaveWhole<webcb::BusinessDriverModel>(*Base, k);
    // With a scorecard parent: the parent is a category of the master with that code and the year a
    // scorecard year, both checked before anything is written; the driver is then filed under it, in
    // the year too when one is given.
    auto gate = masters::RequireWrite(*Base, k, kConfigAccess, Right::Update);
    if (!gate) return Failed();
    webcb::BusinessDriverModel driver;
    if (auto err = k.GetPayload(&driver)) {
      toolkit::Println(err.Text());
      return Failed();
    }
    if (parent.SCYear != 0 && (parent.SCYear < 1000 || parent.SCYear > 9999))
      return Value("SCYear " + std::to_string(parent.SCYear) + " is not a scorecard year: the business driver was not saved.");
    const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
    if (!conn) return Failed();
    webcb::BusinessDriverL1Model category;
    if (appshared::ReadOne(conn, "BusinessDriverL1", {dalven::Eq("idx", parent.ParentId)}, &category))
      return Value("No scorecard category has the code \"" + parent.ParentId + "\": the business driver was not saved.");
    std::string formerCode = driver.BusinessDriverId;
    if (driver.Id.IsZero()) {
      driver.Id = toolkit::ObjectId::New();
    } else {
      webcb::BusinessDriverModel stored;
      if (ReadById(*Base, driver.Id, &stored) == Lookup::Found) formerCode = stored.BusinessDriverId;
    }
    if (auto err = Base->Ctx->Save(driver)) {
      toolkit::Println(err.Text());
      return Failed();
    }
    if (auto err = FileUnderParent(conn, "SummaryBusinessDriver", formerCode, driver, category))
      return Value("The business driver is saved, but not filed under its scorecard parent: " + err.Text());
    if (parent.SCYear != 0) {
      const std::string year = std::to_string(parent.SCYear);
      const std::string drivers = Base->SCTableName(parent.SCYear, "SummaryBusinessDriver");
      // The driver first: the year never holds the category without a driver under it.
      toolkit::Error yerr;
      {
        auto lock = scorecard::CollectionLock(drivers);
        std::lock_guard<std::mutex> one(*lock);
        yerr = FileUnderParent(conn, drivers, formerCode, driver, category);
      }
      if (!yerr) yerr = PlaceInYear(conn, Base->SCTableName(parent.SCYear, "BusinessDriverL1"), category);
      if (yerr) return Value("The business driver is saved, but not filed in the scorecard of " + year + ": " + yerr.Text());
    }
    return Value(std::string());
  });
}

// The scorecard parents the drivers can be filed under (the master's categories with a code) and the
// parent each driver code is filed under.
Value MController::DriverParents(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json, [&]() -> Value {
    const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    std::vector<webcb::BusinessDriverL1Model> categories;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("BusinessDriverL1")->Order("seq"), &categories))
      return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::List parents;
    for (const auto& c : categories)
      if (!c.Idx.empty()) parents.push_back(Value(M{{"Idx", c.Idx}, {"Name", c.Name}}));
    std::vector<webcb::SummaryBusinessDriverModel> entries;
    if (auto err = appshared::ReadAll(conn->NewQuery()->From("SummaryBusinessDriver"), &entries))
      return Value(Base->ErrorResultInfo(err.Text()));
    M filed;  // driver code -> {ParentId, ParentName}; the first entry read wins
    for (const auto& e : entries)
      if (!filed.Has(e.Idx)) filed.Set(e.Idx, Value(M{{"ParentId", e.Parentid}, {"ParentName", e.Parentname}}));
    return Value(Base->SetResultInfo(false, "", Value(M{{"Parents", Value(parents)}, {"Filed", Value(filed)}})));
  });
}

Value MController::DeleteBusinessDriver(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json,
                        [&] { return DeleteById<webcb::BusinessDriverModel>(*Base, k); });
}

// ---- life cycles ----

Value MController::LifeCycle(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Page, [&] { return PageWithWrites(*Base, k); });
}

Value MController::GetLifeCycleData(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json, [&]() -> Value {
    auto [cur, err] = Base->Ctx->Find(webcb::LifeCycleModel{});
    if (err || !cur) return Value(Base->ErrorResultInfo(err ? err.Text() : std::string("No cursor")));
    std::vector<webcb::LifeCycleModel> rows;
    if (auto ferr = cur->Fetch(&rows, 0, true)) return Value(Base->ErrorResultInfo(ferr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

Value MController::SaveLiveCircle(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json,
                        [&] { return SaveWhole<webcb::LifeCycleModel>(*Base, k); });
}

Value MController::DeleteLiveCircle(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json,
                        [&] { return DeleteById<webcb::LifeCycleModel>(*Base, k); });
}

}  // namespace webcb::controllers
