// The geography master of "Region": page, blank record, list, one record, save and soft delete.
#include <string>
#include <vector>

#include "apps/shared/store_reads.h"
#include "apps/web-cb/controllers/m/master_routes.h"
#include "apps/web-cb/controllers/region/region_controller.h"
#include "apps/web-cb/models/masters.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/m.h"
#include "wefta/web_context.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"

namespace webcb::controllers {

namespace {

using masters::Check;
using masters::Output;
using masters::kConfigAccess;
using toolkit::M;
using toolkit::Value;

constexpr const char* kRegions = "Region";

// One shape serves the four routes that read a payload: Save uses all five members, Get and Delete
// only RegionId, GetData none.
struct RegionRequest {
  std::string RegionId;
  std::string Major_Region;
  std::string Region;
  std::string Country;
  std::string CountryCode;
};
PXQ_RECORD(controllers, RegionRequest, (RegionId)(Major_Region)(Region)(Country)(CountryCode))

enum class Found { Yes, No, Failed };

// The region of the id; the read's failure text in *failure.
Found ReadRegion(const dalven::ConnectionPtr& conn, const toolkit::ObjectId& id, webcb::RegionModel* out,
                 std::string* failure) {
  std::vector<webcb::RegionModel> rows;
  // Reading into a list keeps an unknown id apart from a failed read: no row gives No, an error
  // gives Failed with its text. *out is written only on Yes, so callers must not use it after the
  // other two.
  if (auto err = appshared::ReadAll(conn->NewQuery()->From(kRegions)->Where({dalven::Eq("_id", Value(id))})->Take(1), &rows)) {
    *failure = err.Text();
    return Found::Failed;
  }
  if (rows.empty()) return Found::No;
  *out = std::move(rows.front());
  return Found::Yes;
}

}  // namespace

Value RegionController::Default(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Page, [&] {
    masters::DedicatedForm(k);
    // These flags only tell the page what to offer; Save and Delete check the same two rights
    // again through RequireWrite.
    return Value(M{{"CanSave", Value(masters::Holds(*Base, k, kConfigAccess, Right::Update))},
                   {"CanDelete", Value(masters::Holds(*Base, k, kConfigAccess, Right::Delete))}});
  });
}

Value RegionController::GetPrototype(wefta::WebContext& k) {
  // Nothing is stored here. Save builds its own new record when RegionId is empty, and answers
  // null for an id that is not in the store, so a new region has to be posted with an empty
  // RegionId.
  return masters::Route(*Base, k, Check::LoadBase, Output::Json,
                        [&] { return Value(Base->SetResultInfo(false, "", Value(webcb::NewRegion()))); });
}

Value RegionController::GetData(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    RegionRequest req;  // any JSON object; no member is read
    // The payload is still parsed, so a body that cannot be read is answered with the parse error
    // instead of the list.
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
    if (!conn) return Value();
    std::vector<webcb::RegionModel> rows;
    // The error text is dropped: a failed read and a missing connection both answer null, while an
    // empty collection answers an empty list.
    if (appshared::ReadAll(conn->NewQuery()->From(kRegions), &rows)) return Value();
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

Value RegionController::Get(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::LoadBase, Output::Json, [&]() -> Value {
    RegionRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    std::vector<webcb::RegionModel> rows;
    // An empty RegionId skips the connection and the read, so it yields an empty list even when
    // there is no connection.
    if (!req.RegionId.empty()) {
      toolkit::ObjectId id;
      std::string failure;
      if (!masters::ObjectIdOf(req.RegionId, "RegionId", &id, &failure)) return Value(Base->ErrorResultInfo(failure));
      const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
      if (!conn) return Value();
      webcb::RegionModel r;
      switch (ReadRegion(conn, id, &r, &failure)) {
        case Found::Failed: return Value();
        case Found::Yes: rows.push_back(std::move(r)); break;
        // An unknown id is no error here: rows stays empty and the answer has the same form as a
        // hit.
        case Found::No: break;
      }
    }
    return Value(Base->SetResultInfo(false, "", Value(rows)));
  });
}

Value RegionController::Save(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json, [&]() -> Value {
    // The right is checked before the payload is read, so a refused caller gets the gate's answer
    // whatever was posted.
    auto gate = masters::RequireWrite(*Base, k, kConfigAccess, Right::Update);
    if (!gate) return gate.Answer;
    RegionRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    webcb::RegionModel record;
    if (!req.RegionId.empty()) {
      toolkit::ObjectId id;
      std::string failure;
      if (!masters::ObjectIdOf(req.RegionId, "RegionId", &id, &failure)) return Value(Base->ErrorResultInfo(failure));
      // An update starts from the stored record, so whatever the request does not carry, such as
      // the id and IsDeleted, survives the save. An unknown id ends here with null and never
      // creates a record.
      switch (ReadRegion(conn, id, &record, &failure)) {
        case Found::Failed: return Value(Base->ErrorResultInfo(failure));
        case Found::No: return Value();
        case Found::Yes: break;
      }
    } else {
      record = webcb::NewRegion();
    }
    // The four texts are copied as posted, without trimming: a stored Country "X" posted as ""
    // becomes "".
    record.Major_Region = req.Major_Region;
    record.Region = req.Region;
    record.Country = req.Country;
    record.CountryCode = req.CountryCode;
    if (auto err = Base->Ctx->Save(record)) return Value(Base->ErrorResultInfo(err.Text()));
    // Success carries no data, so the id of a new region has to be learned from a later GetData.
    return Value(Base->SetResultInfo(false, "", Value()));
  });
}

Value RegionController::Delete(wefta::WebContext& k) {
  return masters::Route(*Base, k, Check::Session, Output::Json, [&]() -> Value {
    auto gate = masters::RequireWrite(*Base, k, kConfigAccess, Right::Delete);
    if (!gate) return gate.Answer;
    RegionRequest req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    toolkit::ObjectId id;
    std::string failure;
    // Unlike Get and Save, an empty RegionId has no branch of its own; it goes through ObjectIdOf
    // like any other text.
    if (!masters::ObjectIdOf(req.RegionId, "RegionId", &id, &failure)) return Value(Base->ErrorResultInfo(failure));
    const dalven::ConnectionPtr conn = masters::AppConnection(*Base);
    if (!conn) return Value(Base->ErrorResultInfo("No connection"));
    webcb::RegionModel record;
    switch (ReadRegion(conn, id, &record, &failure)) {
      case Found::Failed: return Value(Base->ErrorResultInfo(failure));
      case Found::No: return Value();
      case Found::Yes: break;
    }
    // The whole record is saved back with just the flag changed. Get and GetData do not filter on
    // it, so the region still appears there, and deleting it again simply sets the flag once more.
    record.IsDeleted = true;
    if (auto err = Base->Ctx->Save(record)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(Base->SetResultInfo(false, "", Value(record)));
  });
}

}  // namespace webcb::controllers
