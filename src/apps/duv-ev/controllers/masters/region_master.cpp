// The routes of the region master of a hosted application.
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/masters/region_controller.h"
#include "apps/duv-ev/controllers/base/store_reads.h"
#include "apps/duv-ev/models/masters.h"
#include "dalven/filter.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/output_type.h"
#include "wefta/web_context.h"

namespace duvev::controllers {

namespace {

// Serves the region master's page and reads, creates, changes and marks its records. Each route
// starts with the base's guard; the two writing routes then also need a right and a table name
// cleared for writing before they open a connection. Both writes work on a whole record, either
// fresh from NewRegion or loaded by ReadRegion, and put it back through StoreRegion, which
// replaces what is stored under the id. An empty answer, in place of an error text, is how the
// JSON routes report a failed read or an id without a record.
constexpr const char* kRegion = "Region";
constexpr const char* kFixedRegionID = "580649eae079bb325cd36179";

struct RegionListing {
  std::string Key;
};
PXQ_RECORD(controllers, RegionListing, (Key))

struct RegionSave {
  // Empty for a new record. The choice between creating and updating, and with it the right that
  // is asked for, hangs on this field alone.
  std::string RegionId;
  std::string Major_Region;
  std::string Region;
  std::string Country;
  std::string CountryCode;
  std::string Key;
};
PXQ_RECORD(controllers, RegionSave, (RegionId)(Major_Region)(Region)(Country)(CountryCode)(Key))

struct RegionRemoval {
  std::string RegionId;
  std::string Key;
};
PXQ_RECORD(controllers, RegionRemoval, (RegionId)(Key))

// The object id that the text spells; anything else is a failure of the request.
toolkit::ObjectId RegionIdOf(const std::string& text) {
  // Throwing spares the callers a check of their own: whatever follows the call can rely on a
  // well-formed id.
  toolkit::ObjectId id;
  if (!toolkit::ObjectId::FromHex(text, &id)) throw std::runtime_error("RegionId " + text + " is not 24 hexadecimal digits");
  return id;
}

// The stored record with the id; none when there is none or it cannot be read.
bool ReadRegion(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::ObjectId& id,
                duvev::RegionModel* out) {
  duvev::RegionModel found;
  // ReadOne's result converts to true on failure, hence the inverted return. Reading into a local
  // first leaves `*out` untouched unless a record was really found.
  if (ReadOne(conn, table, {dalven::Eq("_id", id)}, &found)) return false;
  *out = std::move(found);
  return true;
}

// Inserts or replaces the record by its "_id".
toolkit::Error StoreRegion(const dalven::ConnectionPtr& conn, const std::string& table, duvev::RegionModel& r) {
  auto q = conn->NewQuery()->From(table)->Save();
  // The outcome is kept in a variable so that the query is closed on success and on failure alike
  // before the caller sees the error.
  toolkit::Error err = q->Exec(toolkit::M{{"data", toolkit::Value(&r)}});
  q->Close();
  return err;
}

}  // namespace

toolkit::Value RegionController::Default(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.LayoutTemplate = "_layout_dedicated.html";
    k.Config.IncludeFiles = {"shared/sidebar.html"};
    k.Config.OutputType = wefta::OutputTemplate;
    return {};
  });
}

toolkit::Value RegionController::GetPrototype(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // Nothing is stored here and no connection is needed; a record enters the collection when Save
    // is called with an empty RegionId.
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(duvev::NewRegion())));
  });
}

toolkit::Value RegionController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    RegionListing payload;
    if (auto err = k.GetPayload(&payload)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    std::vector<duvev::RegionModel> rows;
    // A failed read gives an empty value, unlike a bad payload or a failed connection, which are
    // answered with their error text. An application without records gives a normal result with an
    // empty list.
    if (ReadAll(conn->NewQuery()->From(Base->AppTableName(Base->PageKey(k).value_or(""), kRegion)), &rows)) return {};
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(rows)));
  });
}

toolkit::Value RegionController::Get(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    RegionListing payload;
    if (auto err = k.GetPayload(&payload)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    std::vector<duvev::RegionModel> rows;
    // The answer keeps the list form of GetData, so a page finds zero or one entry and not a bare
    // record.
    auto q = conn->NewQuery()
                 ->From(Base->AppTableName(Base->PageKey(k).value_or(""), kRegion))
                 ->Where(dalven::Eq("_id", std::string(kFixedRegionID)))
                 ->Take(1);
    if (ReadAll(q, &rows)) return {};
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(rows)));
  });
}

toolkit::Value RegionController::Save(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    RegionSave payload;
    if (auto err = k.GetPayload(&payload)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    // The payload has to be decoded before this gate, because the right depends on it: an empty
    // RegionId asks for Create, a filled one for Update.
    auto gate = Base->RequireRight(k, "CONFIGURATION", payload.RegionId.empty() ? Right::Create : Right::Update);
    if (!gate) return gate.Answer;
    // Resolved ahead of the connection, so a key that is refused for writing ends the request
    // before one is opened.
    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(""), kRegion);
    if (terr) return toolkit::Value(Base->ErrorResultInfo(terr.Text()));
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};

    duvev::RegionModel record;
    if (!payload.RegionId.empty()) {
      // An update starts from the stored record because StoreRegion replaces the whole of it.
      // Fields that the payload does not carry, such as IsDeleted, would otherwise be lost; a
      // marked record therefore stays marked after an edit.
      if (!ReadRegion(conn, table, RegionIdOf(payload.RegionId), &record)) return {};
    } else {
      record = duvev::NewRegion();
    }
    // The four texts are copied without a test for emptiness, so an empty text in the payload
    // clears the stored one.
    record.Major_Region = payload.Major_Region;
    record.Region = payload.Region;
    record.Country = payload.Country;
    record.CountryCode = payload.CountryCode;
    if (auto err = StoreRegion(conn, table, record)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", {}));
  });
}

toolkit::Value RegionController::Delete(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // The right is fixed here, so the gate can stand before the payload is even read, unlike in
    // Save.
    auto gate = Base->RequireRight(k, "CONFIGURATION", Right::Delete);
    if (!gate) return gate.Answer;
    RegionRemoval payload;
    if (auto err = k.GetPayload(&payload)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    auto [table, terr] = Base->AppTableNameForWrite(Base->PageKey(k).value_or(""), kRegion);
    if (terr) return toolkit::Value(Base->ErrorResultInfo(terr.Text()));
    // Parsed before the connection is prepared, so a malformed id throws while there is nothing to
    // release yet.
    toolkit::ObjectId id = RegionIdOf(payload.RegionId);
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};

    duvev::RegionModel record;
    if (!ReadRegion(conn, table, id, &record)) return {};
    // Marking is repeatable: a record that is already marked is found again, stored with the same
    // mark and answered in the same way.
    record.IsDeleted = true;
    if (auto err = StoreRegion(conn, table, record)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(record)));
  });
}

}  // namespace duvev::controllers
