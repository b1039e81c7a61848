// The life-cycle, business-driver and scorecard-category masters of MController.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "apps/rud-ev/controllers/base/page_frame.h"
#include "apps/rud-ev/controllers/m/m_controller.h"
#include "apps/rud-ev/controllers/m/master_support.h"
#include "apps/rud-ev/controllers/scorecard/scorecard_structure.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/rud-ev/models/masters.h"
#include "apps/shared/declared_keys.h"
#include "apps/shared/sort_order.h"
#include "apps/shared/store_reads.h"
#include "apps/shared/write_body.h"
#include "dalven/cursor.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/print.h"
#include "toolkit/record.h"
#include "toolkit/types.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

// One sort entry of the business-driver list: a stored key and "desc" for descending.
struct xsorting {
  // Compared with the stored keys of BusinessDriverModel through SortOrder, so the client's text
  // does not become a sort key unchecked.
  std::string Field;
  std::string Dir;
};
PXQ_RECORD(controllers, xsorting, (Field)(Dir))

namespace {

using appshared::BodyKey;
using appshared::BodyType;
using toolkit::M;
using toolkit::Value;

using masters::kAuditModule;
using masters::MasterGate;
using masters::MasterPage;
using masters::MasterRoute;
using masters::Refused;
using masters::TrimmedText;

// Serves the two removals by object id and the single-driver read. The body carries the id as
// text, and GetPayload turns it into the object id.
struct MasterIdParam {
  toolkit::ObjectId Id;
};
PXQ_RECORD(controllers, MasterIdParam, (Id))

struct BusinessDriverListParam {
  // A negative value is raised to 0 before the query.
  int64_t Skip = 0;
  // Zero doubles as "not given": 0, -5 and 5000 all become kMaxDriversListed (1000), while 50
  // stays 50.
  int64_t Take = 0;
  std::vector<xsorting> Sort;
};
PXQ_RECORD(controllers, BusinessDriverListParam, (Skip)(Take)(Sort))

enum class Found { Yes, No, Failed };

// The stored record of the object id (a zero id has none).
template <class T>
Found ReadStored(const BaseController& base, const toolkit::ObjectId& id, T* out, toolkit::Error* failure) {
  // Answered without a query, and before the connection is looked at, so a zero id gives No even
  // when there is no connection.
  if (id.IsZero()) return Found::No;
  // `failure` is written on the Failed paths alone. Callers may therefore take a set error as a
  // failed read and an unset one as a plain miss.
  if (!base.Ctx || !base.Ctx->Connection) {
    *failure = toolkit::Error("No connection");
    return Found::Failed;
  }
  // Reading into a list of at most one row makes a missing record an empty list instead of an
  // error, which is what keeps No apart from Failed.
  std::vector<T> rows;
  auto q = base.Ctx->Connection->NewQuery()->From(T{}.TableName())->Where(dalven::Eq("_id", Value(id)))->Take(1);
  if (auto err = appshared::ReadAll(q, &rows)) {
    *failure = err;
    return Found::Failed;
  }
  if (rows.empty()) return Found::No;
  *out = std::move(rows.front());
  return Found::Yes;
}

// Removes the record of the object id from the master's collection.
toolkit::Error RemoveStored(const BaseController& base, const std::string& table, const toolkit::ObjectId& id) {
  if (!base.Ctx || !base.Ctx->Connection) return toolkit::Error("No connection");
  auto q = base.Ctx->Connection->NewQuery()->From(table)->Where(dalven::Eq("_id", Value(id)))->Delete();
  // The condition sits in the query, so Exec gets an empty document. The query is closed before
  // the error is returned, on success and failure alike. An id that matches nothing is no error of
  // this function's own making.
  toolkit::Error err = q->Exec(M());
  q->Close();
  return err;
}

// The posted record of a save, after its body's check, and the rights gate: Create for a record without
// an id, Update for one with. False with the failure (or refusal) answer otherwise.
template <class T>
bool PostedRecord(const BaseController& base, wefta::WebContext& k, const std::vector<BodyKey>& keys, T* record,
                  bool* isNew, Value* answer) {
  // The order matters: the body's shape is checked first, then it is decoded, and the gate comes
  // last because the decoded id decides which right is asked for. `answer` is filled on each false
  // return, and callers return it as it stands.
  if (Refused(base, k, keys, answer)) return false;
  if (auto err = k.GetPayload(record)) {
    *answer = Value(base.ErrorResultInfo(err.Text()));
    return false;
  }
  *isNew = record->Id.IsZero();
  // A zero id asks for Create, a set one for Update, so a user with one of the two rights cannot
  // use the other kind of save.
  auto gate = MasterGate(base, k, *isNew ? Right::Create : Right::Update);
  if (!gate) {
    *answer = gate.Answer;
    return false;
  }
  return true;
}

// Stores the record whole under its id; the store's failure as the answer.
template <class T>
Value StoreRecord(const BaseController& base, T& record) {
  // Both creates and updates end here. Save takes the record as decoded, with no merge into the
  // stored one, so an optional key left out of the body is stored with the value the decoded
  // record has for it.
  if (auto err = base.Ctx->Save(record)) {
    toolkit::Println(err.Text());
    return Value(base.ErrorResultInfo(err.Text()));
  }
  return Value(std::string());
}

// Built once on first use and then read by all requests; the language makes the initialization of
// a local static thread-safe.
const std::vector<BodyKey>& IdBody() {
  static const std::vector<BodyKey> keys = {{"Id", BodyType::Text}};
  return keys;
}

// The posted object id of a removal; a failure answer when it is none.
bool PostedId(const BaseController& base, wefta::WebContext& k, toolkit::ObjectId* id, Value* answer) {
  // `id` is written on the true path alone. The rights gate is not part of this function, so each
  // removal has to call MasterGate itself before it touches the store.
  if (Refused(base, k, IdBody(), answer)) return false;
  MasterIdParam req;
  if (auto err = k.GetPayload(&req)) {
    *answer = Value(base.ErrorResultInfo(err.Text()));
    return false;
  }
  *id = req.Id;
  return true;
}

}  // namespace

// The landing page shares the empty frame idea of MasterPage but adds no rights flags, as it
// offers no writes.
Value MController::Default(wefta::WebContext& k) {
  static const PageFrame kFrame{};
  return RenderPage(*Base, k, kFrame, [&](M& data) {
    // Cleared inside the callback, per request, so that the page names no partials of its own.
    k.Config.IncludeFiles.clear();
    k.Config.IncludeList.reset();
    data.Set("PageTitle", "Masters");
  });
}

// ---- life cycles ----

Value MController::LifeCycle(wefta::WebContext& k) { return MasterPage(*Base, k, "Life Cycles"); }

Value MController::GetLifeCycleData(wefta::WebContext& k) {
  return MasterRoute(*Base, k, [&]() -> Value {
    // The empty model tells Find which collection to read; no filter is given.
    auto [cur, err] = Base->Ctx->Find(rudev::LifeCycleModel{});
    if (err || !cur) return Value(Base->ErrorResultInfo(err ? err.Text() : std::string("No cursor")));
    std::vector<rudev::LifeCycleModel> rows;
    // A count of 0 asks for all rows, not for none.
    if (auto ferr = cur->Fetch(&rows, 0, true)) return Value(Base->ErrorResultInfo(ferr.Text()));
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

// Checks and decodes through PostedRecord, writes the audit records, then stores. Old values for
// an update come from a read of the stored record, which also proves that the id exists.
Value MController::SaveLiveCircle(wefta::WebContext& k) {
  return MasterRoute(*Base, k, [&]() -> Value {
    rudev::LifeCycleModel record;
    bool isNew = false;
    Value refused;
    // The entries marked false may be missing from the body. LifeCycleId and Name must be there,
    // even for an update, because the record is stored whole.
    if (!PostedRecord(*Base, k,
                      {{"Id", BodyType::Text, false},
                       {"LifeCycleId", BodyType::Text},
                       {"Name", BodyType::Text},
                       {"Seq", BodyType::Number, false},
                       {"SubLC", BodyType::ObjectList, false}},
                      &record, &isNew, &refused))
      return refused;
    // Fixes the module name and the two trailing arguments, so the calls below differ only in
    // action, field, old and new value.
    auto audit = [&](const std::string& action, const std::string& what, const std::string& oldValue,
                     const std::string& newValue) {
      Base->Action(k, kAuditModule, action, what, oldValue, newValue, "", "");
    };
    if (isNew) {
      // The id has to be set before StoreRecord, which saves under it; the posted one is zero on
      // this branch.
      record.Id = toolkit::ObjectId::New();
      audit("Create Life Cycle", "LifeCycleId", "", record.LifeCycleId);
      audit("Create Life Cycle", "Name", "", record.Name);
      audit("Create Life Cycle", "Seq", "", std::to_string(record.Seq));
      for (const auto& sub : record.SubLC) audit("Create Sub Life Cycle", "Name", "", sub.Name);
    } else {
      rudev::LifeCycleModel stored;
      toolkit::Error rerr;
      // The same Save inserts new life cycles, so without this read an update with an unknown id
      // could add a record. A failed read stops the save too, as there would be no old values to
      // log.
      switch (ReadStored(*Base, record.Id, &stored, &rerr)) {
        case Found::Failed: return Value(Base->ErrorResultInfo(rerr.Text()));
        case Found::No:
          return Value(Base->ErrorResultInfo("No life cycle has the id " + record.Id.Hex() + ": nothing was saved."));
        case Found::Yes: break;
      }
      // Called for all three fields whether or not they changed: a save that leaves Seq at 2
      // passes "2" as both the old and the new value.
      audit("Update Life Cycle", "LifeCycleId", stored.LifeCycleId, record.LifeCycleId);
      audit("Update Life Cycle", "Name", stored.Name, record.Name);
      audit("Update Life Cycle", "Seq", std::to_string(stored.Seq), std::to_string(record.Seq));
      // The posted sub life cycles are not paired with the stored ones, so the old value is left
      // empty and the entry holds just the posted name.
      for (const auto& sub : record.SubLC) audit("Update Sub Life Cycle", "Name", "", sub.Name);
    }
    return StoreRecord(*Base, record);
  });
}

Value MController::DeleteLiveCircle(wefta::WebContext& k) {
  return MasterRoute(*Base, k, [&]() -> Value {
    toolkit::ObjectId id;
    Value refused;
    if (!PostedId(*Base, k, &id, &refused)) return refused;
    auto gate = MasterGate(*Base, k, Right::Delete);
    if (!gate) return gate.Answer;
    rudev::LifeCycleModel stored;
    toolkit::Error rerr;
    // Failed is the one outcome that stops the removal. An id without a record goes on, matches
    // nothing in RemoveStored and is answered as done.
    if (ReadStored(*Base, id, &stored, &rerr) == Found::Failed) return Value(Base->ErrorResultInfo(rerr.Text()));
    // Takes the readable LifeCycleId from the stored record, which is why the read must come
    // before the removal. The field is logged under the name "Id".
    Base->Action(k, kAuditModule, "Delete Life Cycle", "Id", stored.LifeCycleId, "", "", "");
    if (auto err = RemoveStored(*Base, stored.TableName(), id)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(std::string());
  });
}

// ---- business drivers ----

Value MController::BusinessDriver(wefta::WebContext& k) { return MasterPage(*Base, k, "Business Drivers"); }

// Three steps: check the body, bring paging and sorting into range, and let PagedRecords build the
// {Data, Total} answer.
Value MController::GetBusinessDriverList(wefta::WebContext& k) {
  return MasterRoute(*Base, k, [&]() -> Value {
    // The request is checked whole before anything is read. A Take of 0 (the pickers' whole list) or one
    // past the grid's most gets kMaxDriversListed drivers at most.
    using appshared::BodyType;
    // `fault` lives in the if statement itself; an empty text means the body passed.
    if (std::string fault = appshared::WriteBodyFault(
            k.JsonBody(), {{"Skip", BodyType::Number, false}, {"Take", BodyType::Number, false}, {"Sort", BodyType::ObjectList, false}});
        !fault.empty())
      return Value(Base->ErrorResultInfo(fault));
    BusinessDriverListParam req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    if (req.Take <= 0 || req.Take > kMaxDriversListed) req.Take = kMaxDriversListed;
    // Derived from the model's declared type, which does not change at run time, so it is worked
    // out once. A key added to the model becomes sortable without a change here.
    static const std::vector<std::string> keys = appshared::DeclaredStoredKeys(toolkit::TypeOf<rudev::BusinessDriverModel>());
    // Copies the request's entries in their order into the shared sort type, so the first entry
    // stays the leading one.
    std::vector<appshared::SortEntry> sort;
    for (const xsorting& s : req.Sort) sort.push_back({s.Field, s.Dir});
    // SortOrder gets the declared keys and "Seq" as the fallback. A Skip of -20 is passed as 0;
    // Take already lies between 1 and 1000.
    return appshared::PagedRecords<rudev::BusinessDriverModel>(*Base->Ctx, appshared::SortOrder(sort, keys, "Seq"),
                                                              std::max<int64_t>(0, req.Skip), req.Take);
  });
}

// Unlike the neighbouring routes it answers with a bare record, not a ResultInfo. Failures go to
// the log, and the caller gets the empty driver, the same as for an unknown id.
Value MController::GetBusinessDriver(wefta::WebContext& k) {
  return MasterRoute(*Base, k, [&]() -> Value {
    MasterIdParam req;
    if (auto err = k.GetPayload(&req)) Base->WriteLog(Value(err.Text()));
    rudev::BusinessDriverModel driver;
    toolkit::Error rerr;
    if (ReadStored(*Base, req.Id, &driver, &rerr) != Found::Yes) {
      // Set after a failed read but not after a plain miss, so unknown ids do not fill the log.
      if (rerr) Base->WriteLog(Value(rerr.Text()));
      // Makes the answer an empty record whatever the read left in `driver`.
      driver = rudev::BusinessDriverModel{};
    }
    return Value(driver);
  });
}

// Follows the life-cycle save without its audit records and without the read of the stored driver
// that those need.
Value MController::SaveBusinessDriver(wefta::WebContext& k) {
  return MasterRoute(*Base, k, [&]() -> Value {
    rudev::BusinessDriverModel driver;
    bool isNew = false;
    Value refused;
    if (!PostedRecord(*Base, k,
                      {{"Id", BodyType::Text, false},
                       {"BusinessDriverId", BodyType::Text},
                       {"Name", BodyType::Text},
                       {"Seq", BodyType::Number, false},
                       {"Type", BodyType::Text, false}},
                      &driver, &isNew, &refused))
      return refused;
    // An update keeps the posted id, so Save puts the driver in the place of the stored one.
    if (isNew) driver.Id = toolkit::ObjectId::New();
    return StoreRecord(*Base, driver);
  });
}

Value MController::DeleteBusinessDriver(wefta::WebContext& k) {
  return MasterRoute(*Base, k, [&]() -> Value {
    toolkit::ObjectId id;
    Value refused;
    if (!PostedId(*Base, k, &id, &refused)) return refused;
    auto gate = MasterGate(*Base, k, Right::Delete);
    if (!gate) return gate.Answer;
    // No read comes first, since nothing is logged from the stored driver. The temporary model
    // supplies just the collection's name.
    if (auto err = RemoveStored(*Base, rudev::BusinessDriverModel{}.TableName(), id))
      return Value(Base->ErrorResultInfo(err.Text()));
    return Value(std::string());
  });
}

// ---- scorecard categories ----

namespace {

// Used by the list and the removal here; single categories are read and saved through the
// `scorecard` functions, which must stay on the same collection.
constexpr const char* kCategoryTable = "BusinessDriverL1";

// Key metrics are not among the fields, so a client cannot post them here. The id is wider than
// the stored int on purpose of the range check: 4294967297 cut to 32 bits would become 1 and name
// another category.
struct CategorySaveParam {
  int64_t Id = 0;
  std::string Name;
  std::string Description;
  int64_t Seq = 0;
};
PXQ_RECORD(controllers, CategorySaveParam, (Id)(Name)(Description)(Seq))

struct CategoryIdParam {
  int64_t Id = 0;
};
PXQ_RECORD(controllers, CategoryIdParam, (Id))

// Every category, in ascending "seq" order.
toolkit::Error ReadCategories(const BaseController& base, std::vector<rudev::BusinessDriverL1Model>* out) {
  // Reads over the shared context's connection, not over one from PrepareConnection. Both the list
  // and the numbering of new categories use it.
  if (!base.Ctx || !base.Ctx->Connection) return toolkit::Error("No connection");
  return appshared::ReadAll(base.Ctx->Connection->NewQuery()->From(kCategoryTable)->Order("seq"), out);
}

}  // namespace

Value MController::Scorecard(wefta::WebContext& k) { return MasterPage(*Base, k, "Scorecard Categories"); }

Value MController::GetScorecardList(wefta::WebContext& k) {
  return MasterRoute(*Base, k, [&]() -> Value {
    std::vector<rudev::BusinessDriverL1Model> rows;
    if (auto err = ReadCategories(*Base, &rows)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

// Runs as two separate paths after the gate: a create under one common mutex, which picks the
// number, and an update under the lock of that category, which reads, changes and saves it.
Value MController::SaveScorecard(wefta::WebContext& k) {
  return MasterRoute(*Base, k, [&]() -> Value {
    Value refused;
    if (Refused(*Base, k,
                {{"Id", BodyType::Number, false},
                 {"Name", BodyType::Text},
                 {"Description", BodyType::Text, false},
                 {"Seq", BodyType::Number, false}},
                &refused))
      return refused;
    CategorySaveParam req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    // A missing Id decodes to the default 0 and so counts as new; the right asked for follows from
    // it.
    const bool isNew = req.Id == 0;
    auto gate = MasterGate(*Base, k, isNew ? Right::Create : Right::Update);
    if (!gate) return gate.Answer;
    // Trimmed before the test, so a name of blanks alone is refused. The description is stored as
    // posted.
    req.Name = TrimmedText(req.Name);
    if (req.Name.empty()) return Value(Base->ErrorResultInfo("Enter a name: nothing was saved."));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    // Taken from the session, not from the body, and stored as UpdatedBy on both paths.
    const std::string user = toolkit::ToString(k.Session("username", Value("")));
    auto audit = [&](const std::string& action, const std::string& what, const std::string& oldValue,
                     const std::string& newValue) {
      Base->Action(k, kAuditModule, action, what, oldValue, newValue, "", "");
    };
    rudev::BusinessDriverL1Model category;
    if (isNew) {
      // One new category at a time: its number follows the stored ones, its code is unused.
      static std::mutex numbering;
      // Held until the return, through the read, the choice of number and the save. Released
      // earlier, a second request could read the list before this row is stored and choose the
      // same number. It orders requests within this process.
      std::lock_guard<std::mutex> one(numbering);
      std::vector<rudev::BusinessDriverL1Model> stored;
      if (auto err = ReadCategories(*Base, &stored)) return Value(Base->ErrorResultInfo(err.Text()));
      // One above the highest stored id: ids 1, 2 and 5 give 6, and an empty master gives 1. Gaps
      // are not filled.
      int next = 1;
      for (const auto& c : stored) next = std::max(next, c.Id + 1);
      // Codes are tested apart from ids because a stored Idx need not match its Id. With a highest
      // id of 5 and a stored code "SC6", `next` moves on to 7, and both the id and the code use 7.
      auto taken = [&](const std::string& code) {
        for (const auto& c : stored)
          if (c.Idx == code) return true;
        return false;
      };
      while (taken("SC" + std::to_string(next))) ++next;
      // The key metrics are not set, so a new category starts with the model's own default for
      // them.
      category.Id = next;
      category.Idx = "SC" + std::to_string(next);
      category.Name = req.Name;
      category.Description = req.Description;
      category.Seq = req.Seq;
      category.UpdatedBy = user;
      category.UpdatedDate = toolkit::Time::Now();
      audit("Create Business Driver L1", "Idx", "", category.Idx);
      audit("Create Business Driver L1", "Name", "", category.Name);
      if (auto err = scorecard::SaveCategory(conn, category)) return Value(Base->ErrorResultInfo(err.Text()));
      return Value(std::string());
    }
    // Tested before the cast to int, which would otherwise turn a large number into some other id.
    if (req.Id < 1 || req.Id > INT32_MAX) return Value(Base->ErrorResultInfo("No scorecard category has the id " + std::to_string(req.Id) + ": nothing was saved."));
    const int id = static_cast<int>(req.Id);
    // Saving rewrites the category that was read, so read and save must be one step: a change made
    // in between under the same lock would be lost. `lock` is declared before the guard and is
    // destroyed after it, so the mutex outlives its use.
    auto lock = scorecard::CategoryLock(id);
    std::lock_guard<std::mutex> one(*lock);
    if (auto err = scorecard::ReadCategory(conn, id, &category))
      return Value(Base->ErrorResultInfo("No scorecard category has the id " + std::to_string(id) + ": nothing was saved."));
    // Written while `category` still holds the stored values; after the assignments below the old
    // ones are gone.
    audit("Update Business Driver L1", "Name", category.Name, req.Name);
    audit("Update Business Driver L1", "Description", category.Description, req.Description);
    audit("Update Business Driver L1", "Seq", std::to_string(category.Seq), std::to_string(req.Seq));
    // Changes these fields on the record just read. The rest, key metrics included, goes back as
    // it was.
    category.Name = req.Name;
    category.Description = req.Description;
    category.Seq = req.Seq;
    category.UpdatedBy = user;
    category.UpdatedDate = toolkit::Time::Now();
    if (auto err = scorecard::SaveCategory(conn, category)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(std::string());
  });
}

// Refuses a category in use and treats one that does not exist as already removed.
Value MController::DeleteScorecard(wefta::WebContext& k) {
  return MasterRoute(*Base, k, [&]() -> Value {
    Value refused;
    if (Refused(*Base, k, {{"Id", BodyType::Number}}, &refused)) return refused;
    CategoryIdParam req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    auto gate = MasterGate(*Base, k, Right::Delete);
    if (!gate) return gate.Answer;
    // Stored ids are ints, so a number outside that range, such as 2147483648, cannot name a
    // category and there is nothing to remove. The test also keeps the cast below exact.
    if (req.Id < 0 || req.Id > INT32_MAX) return Value(std::string());
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    const int id = static_cast<int>(req.Id);
    // Covers the test for key metrics as well as the delete, so that no holder of the same lock
    // adds a metric between the two.
    auto lock = scorecard::CategoryLock(id);
    std::lock_guard<std::mutex> one(*lock);
    rudev::BusinessDriverL1Model category;
    if (scorecard::ReadCategory(conn, id, &category)) return Value(std::string());  // none has the id
    if (!category.BusinessMetric.empty())
      return Value(Base->ErrorResultInfo("The category \u201c" + category.Name + "\u201d holds " +
                                         std::to_string(category.BusinessMetric.size()) +
                                         (category.BusinessMetric.size() == 1 ? " key metric" : " key metrics") +
                                         ": remove them on the scorecard first. Nothing was removed."));
    // Comes after the last refusal, so a category that stays gets no removal entry. The code is
    // taken from the row read above.
    Base->Action(k, kAuditModule, "Delete Business Driver L1", "Idx", category.Idx, "", "", "");
    auto q = conn->NewQuery()->From(kCategoryTable)->Where(dalven::Eq("_id", Value(id)))->Delete();
    // Closed before the error is looked at, so a failed delete does not leave the query open.
    toolkit::Error err = q->Exec(M());
    q->Close();
    if (err) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(std::string());
  });
}

namespace masters {

// RequireRight works on the same context and may change NoLog. Saving and restoring it keeps the
// route's own logging choice, as MasterRoute does around its session check.
GateResult MasterGate(const BaseController& base, wefta::WebContext& k, Right right) {
  const bool quiet = k.Config.NoLog;
  GateResult gate = base.RequireRight(k, kMasterAccess, right);
  k.Config.NoLog = quiet;
  return gate;
}

// The frame is empty and shared by all master pages; what differs per page is set in the callback.
Value MasterPage(const BaseController& base, wefta::WebContext& k, const std::string& title) {
  static const PageFrame kFrame{};
  return RenderPage(base, k, kFrame, [&](M& data) {
    k.Config.IncludeFiles.clear();
    k.Config.IncludeList.reset();
    M previlege;
    // StructToM returns an error, so the negation means success. The flags go into the view data
    // as top-level keys, not under one "Previlege" key; if the conversion fails they are left out
    // and the page still renders.
    if (!toolkit::StructToM(Value(BaseController::BuildPrevilege({})), &previlege))
      for (const auto& entry : previlege.Entries()) data.Set(entry.key, entry.value);
    data.Set("PageTitle", title);
    // The gate's result is reduced to yes or no and its refusal answer dropped, since a missing
    // right hides a button and does not refuse the page. The write routes ask for the right again
    // themselves.
    data.Set("CanCreate", static_cast<bool>(base.RequireRight(k, kMasterAccess, Right::Create)));
    data.Set("CanUpdate", static_cast<bool>(base.RequireRight(k, kMasterAccess, Right::Update)));
    data.Set("CanDelete", static_cast<bool>(base.RequireRight(k, kMasterAccess, Right::Delete)));
  });
}

// True means stop, the reverse of PostedRecord and PostedId. `answer` is left untouched on false.
bool Refused(const BaseController& base, wefta::WebContext& k, const std::vector<BodyKey>& keys, Value* answer) {
  const std::string fault = appshared::WriteBodyFault(k.JsonBody(), keys);
  if (fault.empty()) return false;
  *answer = Value(base.ErrorResultInfo(fault));
  return true;
}

std::string TrimmedText(const std::string& t) {
  const size_t from = t.find_first_not_of(" \t\r\n");
  // Covers both empty and all-blank text. Without it, substr would be given npos as its start and
  // throw.
  if (from == std::string::npos) return "";
  // For "  ab c\n" the first kept index is 2 and the last 5, so 5 - 2 + 1 = 4 characters remain:
  // "ab c". Inner blanks stay.
  return t.substr(from, t.find_last_not_of(" \t\r\n") - from + 1);
}

// std::to_string would pad to six decimals and write 0.05 as "0.050000".
std::string NumberText(double v) { return toolkit::Jsonify(Value(v)); }

// Stops at the first use that cannot be counted. Parts of earlier uses may already be in the list
// by then, so a caller must test the error before reading `parts`.
toolkit::Error CountUses(const dalven::ConnectionPtr& conn, const std::vector<MasterUse>& uses, const Value& key,
                         std::vector<std::string>* parts) {
  if (!conn) return toolkit::Error("No connection");
  for (const MasterUse& use : uses) {
    // The cursor counts every matching record; one is asked for.
    auto q = conn->NewQuery()->From(use.Table)->Select({"_id"})->Where(dalven::Eq(use.Key, key))->Take(1);
    auto [cur, err] = q->Cursor();
    // A missing cursor without an error still has to be reported; passing it over would make a
    // record in use look unused.
    if (err || !cur) {
      q->Close();
      return err ? err : toolkit::Error("No cursor");
    }
    const int64_t n = cur->Count();
    cur->Close();
    q->Close();
    // Uses without a match add nothing, so an empty list after success means that the key is
    // unused. A count of 1 gives "1 metric value", 3 gives "3 metric values".
    if (n > 0) parts->push_back(std::to_string(n) + " " + (n == 1 ? use.One : use.Many));
  }
  return {};
}

std::string JoinedUses(const std::vector<std::string>& parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    // The separator goes in front of each part but the first. With three parts, index 1 gets ", "
    // and index 2, the last, gets " and "; with two, index 1 is already the last. An empty list
    // gives an empty text.
    if (i > 0) out += i + 1 == parts.size() ? " and " : ", ";
    out += parts[i];
  }
  return out;
}

}  // namespace masters

}  // namespace rudev::controllers
