// The routes of the global geography master.
#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/masters/geography_controller.h"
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

// Named by the queries that read or delete; Save writes through the context and passes only the
// model.
constexpr const char* kGeography = "ss_geography";

// Body of Save. ID counts only when Mode is not "create", and it then overrides any id inside
// Data.
struct GeographySave {
  duvev::GeographyModel Data;
  std::string ID;
  std::string Mode;
};
PXQ_RECORD(controllers, GeographySave, (Data)(ID)(Mode))

struct AutoCompleteRequest {
  std::string Type;
};
PXQ_RECORD(controllers, AutoCompleteRequest, (Type))

toolkit::ObjectId IdOf(const std::string& text) {
  toolkit::ObjectId id;
  // The exception leaves the handler's lambda towards the AvoidPanic around it, so callers need no
  // check of the returned id.
  if (!toolkit::ObjectId::FromHex(text, &id)) throw std::runtime_error("id " + text + " is not 24 hexadecimal digits");
  return id;
}

// The object id under "id" (exactly so written): none when the key is missing; a value that is no
// text of 24 hexadecimal digits is a failure of the request.
std::optional<toolkit::ObjectId> BodyID(const toolkit::M& body) {
  // A missing key is kept apart from a bad value, so that handlers can answer it with a message of
  // their own.
  if (!body.Has("id")) return std::nullopt;
  toolkit::Value v = body.Get("id");
  // A null under "id" is present but no text, so it fails here and does not count as missing.
  if (!v.IsString()) throw std::runtime_error("id is not a text");
  return IdOf(v.Str());
}

// Strips blanks at both ends only. For " NO\t" b is 1 and the last other character is at 2, so 2 -
// 1 + 1 = 2 characters remain.
std::string Trimmed(const std::string& s) {
  const char* blanks = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(blanks);
  // A text of blanks alone must leave here, because substr throws when its start lies past the
  // end.
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

std::string Upper(std::string s) {
  // The cast to unsigned char is needed: toupper is undefined for negative values, which a plain
  // char above 127 can have.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

toolkit::Value GeographyController::Default(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputTemplate;
    toolkit::M prototype{{"Base", toolkit::Value(duvev::NewGeography())}};
    return toolkit::Value(toolkit::M{{"Prototype", toolkit::Value(prototype)}});
  });
}

toolkit::Value GeographyController::GetPrototype(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(duvev::NewGeography())));
  });
}

toolkit::Value GeographyController::GetData(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    toolkit::M body;
    if (auto err = k.GetPayload(&body)) return NokResult(Base->UserMessage(err.Text()));
    // Nothing in the body is used afterwards; it only has to be an object, so a body that reads as
    // nil is refused before a connection is opened.
    if (body.IsNil()) return NokResult("the body is not a JSON object");
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return NokResult(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    std::vector<duvev::GeographyModel> rows;
    if (auto err = ReadAll(conn->NewQuery()->From(kGeography), &rows)) return NokResult(Base->UserMessage(err.Text()));
    return OkResult(toolkit::Value(rows));
  });
}

toolkit::Value GeographyController::GetDataByID(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    toolkit::M body;
    if (auto err = k.GetPayload(&body)) return NokResult(Base->UserMessage(err.Text()));
    // A nil body turns into an empty one and so ends as a missing id below, unlike in GetData,
    // which refuses it.
    if (body.IsNil()) body = toolkit::M();
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return NokResult(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    // BodyID may throw with the connection open; unwinding then runs the closer, which closes it.
    auto id = BodyID(body);
    if (!id) return NokResult("Parameter ID is not defined.");
    std::vector<duvev::GeographyModel> rows;
    if (auto err = ReadAll(conn->NewQuery()->From(kGeography)->Where(dalven::Eq("_id", *id)), &rows))
      return NokResult(Base->UserMessage(err.Text()));
    // An id that no record has is no error: the answer is OK without data.
    return OkResult(rows.empty() ? toolkit::Value() : toolkit::Value(rows.front()));
  });
}

toolkit::Value GeographyController::Delete(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k, GateAnswer::Result);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    // Comes before the body is read and the connection opened, so a caller without the right gets
    // no further.
    auto gate = Base->RequireRoot(k, GateAnswer::Result);
    if (!gate) return gate.Answer;
    toolkit::M body;
    // A body that cannot be read counts as empty. It then has no id, and the request ends below
    // before any delete is built.
    if (k.GetPayload(&body) || body.IsNil()) body = toolkit::M();
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return NokResult(Base->UserMessage(cerr.Text()));
    ConnectionCloser closer{conn};
    auto id = BodyID(body);
    if (!id) return NokResult("Parameter ID is not defined");
    auto q = conn->NewQuery()->From(kGeography)->Where(dalven::Eq("_id", *id))->Delete();
    toolkit::Error err = q->Exec(toolkit::M());
    // Closed before the error is looked at, so the query is closed on both paths.
    q->Close();
    if (err) return NokResult(Base->UserMessage(err.Text()));
    return OkResult();
  });
}

toolkit::Value GeographyController::Save(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    auto gate = Base->RequireRoot(k, GateAnswer::ResultInfo);
    if (!gate) return gate.Answer;
    GeographySave payload;
    if (auto err = k.GetPayload(&payload)) return toolkit::Value(Base->SetResultInfo(true, err.Text(), {}));
    // Only the exact text "create" gives a fresh id; any other Mode needs a valid ID, or IdOf
    // throws. The id must be set before the duplicate check, which uses it to recognise the record
    // being saved.
    payload.Data.ID = payload.Mode == "create" ? toolkit::ObjectId::New() : IdOf(payload.ID);
    // A refusal about one field of the form: the page shows the message next to that field.
    auto fieldError = [&](const char* field, const std::string& message) {
      return toolkit::Value(Base->SetResultInfo(true, message, toolkit::Value(toolkit::M{{"Field", field}})));
    };
    // Trimming comes before the tests for empty, so a name of blanks alone is refused and the
    // stored values carry no outer blanks.
    payload.Data.Country = Trimmed(payload.Data.Country);
    payload.Data.Country_Abbreviation = Trimmed(payload.Data.Country_Abbreviation);
    if (payload.Data.Country.empty()) return fieldError("Country", "Enter the country's name.");
    if (payload.Data.Country_Abbreviation.empty()) return fieldError("Country_Abbreviation", "Enter the country code.");
    // A country code names one country of the geography (letter case aside).
    {
      // The block limits the life of this connection: the closer closes it before the save below
      // starts.
      auto [conn, cerr] = Base->PrepareConnection();
      if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
      ConnectionCloser closer{conn};
      std::vector<duvev::GeographyModel> rows;
      if (auto err = ReadAll(conn->NewQuery()->From(kGeography), &rows))
        return toolkit::Value(Base->ErrorResultInfo(err.Text()));
      // Folded once for the comparison only; the record keeps the letter case the user typed.
      const std::string code = Upper(payload.Data.Country_Abbreviation);
      for (const auto& r : rows) {
        // The record's own entry is skipped, so an unchanged record can be saved again. Stored
        // codes are trimmed and folded as well: a new "no" meets a stored "No " as "NO" on both
        // sides and is refused with that country's name.
        if (r.ID == payload.Data.ID || Upper(Trimmed(r.Country_Abbreviation)) != code) continue;
        return fieldError("Country_Abbreviation", "The country code " + payload.Data.Country_Abbreviation +
                                                      " is already used by " + r.Country + ".");
      }
    }
    // Reached only when both fields are filled and no other record read above has the code.
    if (auto err = Base->Ctx->Save(payload.Data)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value("Sukses")));
  });
}

toolkit::Value GeographyController::GetDataAutoComplete(wefta::WebContext& k) {
  return AvoidPanic([&]() -> toolkit::Value {
    auto guard = Base->LoadBase(k);
    if (!guard) return guard.Answer;
    k.Config.OutputType = wefta::OutputJson;
    AutoCompleteRequest payload;
    // An unreadable body is no error here: the empty Type selects the region clusters.
    if (k.GetPayload(&payload)) payload.Type.clear();
    // The caller's text only picks one of three fixed names and is never itself put into the
    // pipeline.
    const std::string column = payload.Type == "REGION"    ? "region_abbreviation"
                               : payload.Type == "COUNTRY" ? "country_abbreviation"
                                                           : "region_cluster";
    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr) return toolkit::Value(Base->ErrorResultInfo(cerr.Text()));
    ConnectionCloser closer{conn};
    // The match drops empty values first; the group then has "_id" as its sole key, which leaves
    // one row per distinct value. "$" before the column name makes it a reference to the field,
    // not a literal text.
    toolkit::List pipe{
        toolkit::Value(toolkit::M{{"$match", toolkit::Value(toolkit::M{{column.c_str(), toolkit::Value(toolkit::M{{"$ne", ""}})}})}}),
        toolkit::Value(toolkit::M{{"$group", toolkit::Value(toolkit::M{{"_id", "$" + column}})}}),
    };
    std::vector<toolkit::M> rows;
    auto q = conn->NewQuery()->From(kGeography)->Command("pipe", toolkit::Value(pipe))->Order(column);
    if (auto err = ReadAll(q, &rows)) return toolkit::Value(Base->ErrorResultInfo(err.Text()));
    return toolkit::Value(Base->SetResultInfo(false, "", toolkit::Value(rows)));
  });
}

}  // namespace duvev::controllers
