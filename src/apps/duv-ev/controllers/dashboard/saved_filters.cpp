// A user's saved dashboard filter sets: records of the application's "Filters" collection whose
// "updated_by" is the session's user name. Every read and removal is narrowed to those records, so a
// user reaches only the own sets; no rights gate beyond the session.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/base/avoid_panic.h"
#include "apps/duv-ev/controllers/dashboard/dashboard_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/dashboard.h"
#include "apps/shared/write_body.h"
#include "dalven/query.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

using toolkit::M;
using toolkit::Value;

// Shared by the three reading routes. ListFilters and GetFiltersAsDefault use Key alone;
// GetFilters needs ID as well.
struct FiltersKeyPayload {
  std::string Key;
  std::string ID;
};
PXQ_RECORD(controllers, FiltersKeyPayload, (Key)(ID))

struct FiltersSavePayload {
  FiltersModel Data;
  std::string Key;
};
PXQ_RECORD(controllers, FiltersSavePayload, (Data)(Key))

// The most filter sets one removal names.
constexpr size_t kMaxFilterSetsRemoved = 1000;

struct FiltersRemovePayload {
  std::string Key;
  std::vector<std::string> ID;
};
PXQ_RECORD(controllers, FiltersRemovePayload, (Key)(ID))

// The sets one removal names, checked whole before the payload is decoded: the page removes the one
// chosen; a user keeps far fewer than kMaxFilterSetsRemoved.
std::string RemovedSetsFault(const wefta::JsonBodyTree& body) {
  // A body without "ID" passes with an empty fault text. The removal then has an empty list,
  // deletes nothing and still answers with a result.
  const Value* ids = appshared::PostedMember(body, "ID");
  return ids ? appshared::TextListFault(*ids, "ID", kMaxFilterSetsRemoved) : std::string();
}

std::string FiltersOwner(wefta::WebContext& k) {
  // The type is checked first because the session value may be absent or no text; the owner is
  // then the empty text.
  Value v = k.Session("username");
  return v.IsString() ? v.Str() : std::string();
}

// SaveFilters stores the same user text in Updated_By for a new set. The two must stay equal, or a
// saved set would no longer be found by its owner.
dalven::FilterPtr FiltersOwned(const std::string& user) { return dalven::Eq("updated_by", Value(user)); }

// The opening of every filter set route: the request guard, answers in JSON, the route's own check of the
// posted body (a refusal text, empty when it may go on) and the posted payload. Empty when the route may
// go on; the answer to give at once otherwise.
template <class Payload>
std::optional<Value> FiltersOpen(BaseController& base, wefta::WebContext& k, Payload* parm,
                                 std::string (*body_fault)(const wefta::JsonBodyTree&) = nullptr) {
  auto guard = base.LoadBase(k);
  if (!guard) return guard.Answer;
  k.Config.OutputType = wefta::OutputJson;
  // The check runs on the raw body, before GetPayload builds the typed lists. A route that passes
  // no check, as all but RemoveFilters do, goes straight to decoding.
  if (body_fault)
    if (std::string fault = body_fault(k.JsonBody()); !fault.empty()) return Value(base.ErrorResultInfo(fault));
  if (toolkit::Error err = k.GetPayload(parm)) return Value(base.ErrorResultInfo(err.Text()));
  return std::nullopt;
}

// The "Filters" collection of the request's application, for reading.
std::string FiltersTable(BaseController& base, wefta::WebContext& k, const std::string& key) {
  return base.AppTableName(base.PageKey(k).value_or(key), "Filters");
}

}  // namespace

Value DashboardController::ListFilters(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    FiltersKeyPayload parm;
    if (auto answer = FiltersOpen(*Base, k, &parm)) return *answer;
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    const std::string table = FiltersTable(*Base, k, parm.Key);
    std::vector<FiltersModel> sets;
    // A failed read answers with an empty value; a user without sets is no failure and gets a
    // result with an empty list.
    if (ReadAll(conn->NewQuery()->From(table)->Where(FiltersOwned(FiltersOwner(k))), &sets)) return Value();
    return Value(Base->SetResultInfo(false, "", Value(sets)));
  });
}

Value DashboardController::SaveFilters(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    FiltersSavePayload parm;
    if (auto answer = FiltersOpen(*Base, k, &parm)) return *answer;
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value();
    ConnectionCloser closer{conn};
    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(parm.Key), "Filters");
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    const std::string user = FiltersOwner(k);
    FiltersModel& data = parm.Data;
    std::vector<FiltersModel> same;
    // A name is looked up among the user's own sets only, so two users can each keep a set called
    // "Europe" without touching the other's.
    if (ReadAll(conn->NewQuery()->From(table)->Where(dalven::Eq("Name", Value(data.Name)), FiltersOwned(user)), &same))
      return Value();
    // Both branches overwrite the posted ID and owner, so a client can't choose which record is
    // written: a new name gets a fresh id, a known name keeps its stored one.
    if (same.empty()) {
      data.ID = toolkit::ObjectId::New();
      data.Updated_By = user;
    } else {
      // With several sets of the same name the last one read gives the id. If the read returns A
      // and then B, B is saved over and A stays as it is.
      for (const auto& s : same) {
        data.ID = s.ID;
        data.Updated_By = s.Updated_By;
      }
    }
    // The server's time replaces a posted one, for new and known sets alike.
    data.Updated_Date = toolkit::Time::NowUTC();
    // The set first: a failed save leaves the user's default as it was.
    {
      auto q = conn->NewQuery()->SetConfig("multiexec", Value(true))->From(table)->Save();
      toolkit::Error err = q->Exec(M{{"data", Value(data)}});
      q->Close();
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
    }
    // Keeps one default per user. If A is the default and B is saved as default, B is written
    // first and A then loses its flag; the "not this id" condition spares B. Saving a set that is
    // not the default leaves the others alone. When this step fails the answer is an error, though
    // the set itself is already saved.
    if (data.IsDefault) {
      auto q = conn->NewQuery()
                   ->From(table)
                   ->Where(dalven::And(FiltersOwned(user), dalven::Ne("_id", Value(data.ID))))
                   ->Update();
      // Only the flag is named in the data, since this one update covers several different sets,
      // each with its own name and filters.
      auto [matched, err] = q->ExecOut(M{{"data", Value(M{{"isdefault", false}})}});
      q->Close();
      (void)matched;
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
    }
    // The answer carries the set with the id, owner and time given here, so the caller learns the
    // id of a new set.
    return Value(Base->SetResultInfo(false, "", Value(data)));
  });
}

Value DashboardController::GetFiltersAsDefault(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    FiltersKeyPayload parm;
    if (auto answer = FiltersOpen(*Base, k, &parm)) return *answer;
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value();
    ConnectionCloser closer{conn};
    const std::string table = FiltersTable(*Base, k, parm.Key);
    std::vector<FiltersModel> sets;
    auto q = conn->NewQuery()
                 ->From(table)
                 ->Where(dalven::And(dalven::Eq("isdefault", Value(true)), FiltersOwned(FiltersOwner(k))))
                 ->Take(1);
    // The answer is a bare list of at most one set, not wrapped by SetResultInfo as in
    // ListFilters; it is empty when the user has no default.
    if (ReadAll(q, &sets)) return Value();
    return Value(sets);
  });
}

Value DashboardController::GetFilters(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    FiltersKeyPayload parm;
    if (auto answer = FiltersOpen(*Base, k, &parm)) return *answer;
    toolkit::ObjectId id;
    // The id is parsed before connecting, so a malformed one costs no connection.
    if (!toolkit::ObjectId::FromHex(parm.ID, &id))
      return Value(Base->ErrorResultInfo("Invalid filter set id \"" + parm.ID + "\""));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    const std::string table = FiltersTable(*Base, k, parm.Key);
    FiltersModel set;
    // The owner condition stands beside the id, so the id of another user's set matches no record
    // here.
    if (toolkit::Error err = ReadOne(conn, table, {dalven::Eq("_id", Value(id)), FiltersOwned(FiltersOwner(k))}, &set))
      return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(set)));
  });
}

Value DashboardController::RemoveFilters(wefta::WebContext& k) {
  return AvoidPanic([&]() -> Value {
    FiltersRemovePayload parm;
    if (auto answer = FiltersOpen(*Base, k, &parm, &RemovedSetsFault)) return *answer;
    // Every id is parsed before the first delete. With three ids of which the third is malformed,
    // the request ends here and the first two sets stay.
    std::vector<toolkit::ObjectId> ids;
    for (const auto& text : parm.ID) {
      toolkit::ObjectId id;
      if (!toolkit::ObjectId::FromHex(text, &id))
        return Value(Base->ErrorResultInfo("Invalid filter set id \"" + text + "\""));
      ids.push_back(id);
    }
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(parm.Key), "Filters");
    if (terr) return Value(Base->ErrorResultInfo(terr.Text()));
    const std::string user = FiltersOwner(k);
    // Each set is deleted by its own query, and the first error ends the loop. If the third of
    // five fails, the first two are already gone and the last two are not tried.
    for (const auto& id : ids) {
      auto q = conn->NewQuery()->From(table)->Where(dalven::Eq("_id", Value(id)), FiltersOwned(user))->Delete();
      toolkit::Error err = q->Exec();
      q->Close();
      if (err) return Value(Base->ErrorResultInfo(err.Text()));
    }
    // The answer repeats the posted Key and ids as they came. It does not tell how many records
    // were deleted, and the Key shown may differ from the page key that chose the table.
    toolkit::List echoed;
    for (const auto& text : parm.ID) echoed.push_back(Value(text));
    return Value(Base->SetResultInfo(false, "", Value(M{{"Key", Value(parm.Key)}, {"ID", Value(echoed)}})));
  });
}

}  // namespace duvev::controllers
