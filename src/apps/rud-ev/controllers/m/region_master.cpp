// The country master "Region" of MController: the page, the list, the save of one country and its
// removal.
//
// A country is known to the rest of rud-ev by its code (the metric values, staged and published, and
// the rollout waves carry it) and by its name (the initiatives list their countries by name). So a code
// or a name is never given to two countries, a country's code or name is not changed while records use
// it, and a country in use is not removed: the refusal names what uses it. Codes are kept in capitals,
// as the uploads and roll-ups match them ("GLOBAL" stands for the whole bank).
//
// One country write at a time in the process: the check for a taken code or name and the write are one
// step.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "apps/rud-ev/controllers/m/m_controller.h"
#include "apps/rud-ev/controllers/m/master_support.h"
#include "apps/rud-ev/models/record_save.h"
#include "apps/rud-ev/models/scorecard.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "toolkit/convert.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"
#include "wefta/web_context.h"

namespace rudev::controllers {

namespace {

using appshared::BodyType;
using masters::MasterUse;
using toolkit::M;
using toolkit::Value;

constexpr const char* kCountryTable = "Region";

// The records that carry a country's code, and those that carry its name.
const std::vector<MasterUse>& CountryCodeUses() {
  static const std::vector<MasterUse> uses = {
      {"BusinessMetricsData", "countrycode", "published metric value", "published metric values"},
      {"BusinessMetricsDataTemp", "countrycode", "staged metric value", "staged metric values"},
      {"MasterWave", "CountryCode", "rollout wave", "rollout waves"},
  };
  return uses;
}
const std::vector<MasterUse>& CountryNameUses() {
  static const std::vector<MasterUse> uses = {{"Initiative", "Country", "initiative", "initiatives"}};
  return uses;
}

std::string UpperText(std::string t) {
  for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return t;
}

bool SameText(const std::string& a, const std::string& b) { return UpperText(a) == UpperText(b); }

std::string Quoted(const std::string& t) { return "\u201c" + t + "\u201d"; }

// Every stored country, in the order of their positions and then of their names.
toolkit::Error ReadCountries(const dalven::ConnectionPtr& conn, std::vector<rudev::RegionModel>* out) {
  if (!conn) return toolkit::Error("No connection");
  return appshared::ReadAll(conn->NewQuery()->From(kCountryTable)->Order({"Idx", "Country"}), out);
}

std::mutex& CountryWrites() {
  static std::mutex m;
  return m;
}

}  // namespace

Value MController::Region(wefta::WebContext& k) { return masters::MasterPage(*Base, k, "Countries and Regions"); }

Value MController::GetRegionList(wefta::WebContext& k) {
  return masters::MasterRoute(*Base, k, [&]() { return masters::ListedRows<rudev::RegionModel>(*Base, ReadCountries); });
}

Value MController::SaveRegion(wefta::WebContext& k) {
  return masters::MasterRoute(*Base, k, [&]() -> Value {
    Value refused;
    if (masters::Refused(*Base, k,
                         {{"Id", BodyType::Text, false},
                          {"Country", BodyType::Text},
                          {"CountryCode", BodyType::Text},
                          {"Region", BodyType::Text},
                          {"Major_Region", BodyType::Text},
                          {"Latitude", BodyType::Number, false},
                          {"Longitude", BodyType::Number, false},
                          {"IsTop", BodyType::Flag, false},
                          {"Idx", BodyType::Number, false},
                          {"Alias", BodyType::Text, false}},
                         &refused))
      return refused;
    rudev::RegionModel req;
    if (auto err = k.GetPayload(&req)) return Value(Base->ErrorResultInfo(err.Text()));
    const bool isNew = req.Id.IsZero();
    auto gate = masters::MasterGate(*Base, k, isNew ? Right::Create : Right::Update);
    if (!gate) return gate.Answer;
    req.Country = masters::TrimmedText(req.Country);
    req.CountryCode = UpperText(masters::TrimmedText(req.CountryCode));
    req.Region = masters::TrimmedText(req.Region);
    req.Major_Region = masters::TrimmedText(req.Major_Region);
    req.Alias = masters::TrimmedText(req.Alias);
    for (const auto& [text, what] : {std::pair<const std::string&, const char*>{req.Country, "the country's name"},
                                     {req.CountryCode, "the country code"},
                                     {req.Region, "the region"},
                                     {req.Major_Region, "the major region"}})
      if (text.empty()) return Value(Base->ErrorResultInfo(std::string("Enter ") + what + ": nothing was saved."));
    if (req.Latitude < -90 || req.Latitude > 90)
      return Value(Base->ErrorResultInfo("The latitude must lie between -90 and 90: nothing was saved."));
    if (req.Longitude < -180 || req.Longitude > 180)
      return Value(Base->ErrorResultInfo("The longitude must lie between -180 and 180: nothing was saved."));
    if (req.Idx < 0) return Value(Base->ErrorResultInfo("The position must be 0 or more: nothing was saved."));

    auto [conn, cerr] = Base->PrepareConnection();
    if (cerr || !conn) return Value(Base->ErrorResultInfo(cerr ? cerr.Text() : "No connection"));
    appshared::ConnectionCloser closer(conn);
    std::lock_guard<std::mutex> one(CountryWrites());
    std::vector<rudev::RegionModel> stored;
    if (auto err = ReadCountries(conn, &stored)) return Value(Base->ErrorResultInfo(err.Text()));
    const rudev::RegionModel* old = nullptr;
    for (const auto& r : stored)
      if (!isNew && r.Id == req.Id) old = &r;
    if (!isNew && !old)
      return Value(Base->ErrorResultInfo("No country of the region master has the id " + req.Id.Hex() +
                                         ": nothing was saved."));
    // A stored code that differs from the posted one only in letter case stays as the records carry it.
    if (old && SameText(old->CountryCode, req.CountryCode)) req.CountryCode = old->CountryCode;
    for (const auto& r : stored) {
      if (old && r.Id == old->Id) continue;
      if (SameText(r.CountryCode, req.CountryCode))
        return Value(Base->ErrorResultInfo("The country code " + Quoted(req.CountryCode) + " is already given to " +
                                           Quoted(r.Country) + ": nothing was saved."));
      if (SameText(r.Country, req.Country))
        return Value(Base->ErrorResultInfo(Quoted(req.Country) + " is already in the region master (code " +
                                           r.CountryCode + "): nothing was saved."));
    }
    if (old && old->CountryCode != req.CountryCode) {
      std::vector<std::string> parts;
      if (auto err = masters::CountUses(conn, CountryCodeUses(), Value(old->CountryCode), &parts))
        return Value(Base->ErrorResultInfo(err.Text()));
      if (!parts.empty())
        return Value(Base->ErrorResultInfo(Quoted(old->Country) + " keeps its code " + old->CountryCode +
                                           " while records carry it (" + masters::JoinedUses(parts) +
                                           "): nothing was saved."));
    }
    if (old && old->Country != req.Country) {
      std::vector<std::string> parts;
      if (auto err = masters::CountUses(conn, CountryNameUses(), Value(old->Country), &parts))
        return Value(Base->ErrorResultInfo(err.Text()));
      if (!parts.empty())
        return Value(Base->ErrorResultInfo(Quoted(old->Country) + " keeps its name while records list it (" +
                                           masters::JoinedUses(parts) + "): nothing was saved."));
    }

    rudev::RegionModel row = old ? *old : rudev::RegionModel{};
    if (isNew) {
      row.Id = toolkit::ObjectId::New();
      if (req.Idx == 0) {
        // A new country without a position comes after the stored ones.
        int64_t last = 0;
        for (const auto& r : stored) last = std::max(last, r.Idx);
        req.Idx = last + 1;
      }
    }
    const char* action = isNew ? "Create Region" : "Update Region";
    auto audit = [&](const char* what, const std::string& before, const std::string& after) {
      if (isNew || before != after) Base->Action(k, masters::kAuditModule, action, what, before, after, "", "");
    };
    audit("Country", row.Country, req.Country);
    audit("CountryCode", row.CountryCode, req.CountryCode);
    audit("Region", row.Region, req.Region);
    audit("Major_Region", row.Major_Region, req.Major_Region);
    if (!isNew) {
      audit("Latitude", masters::NumberText(row.Latitude), masters::NumberText(req.Latitude));
      audit("Longitude", masters::NumberText(row.Longitude), masters::NumberText(req.Longitude));
      audit("IsTop", row.IsTop ? "true" : "false", req.IsTop ? "true" : "false");
      audit("Idx", std::to_string(row.Idx), std::to_string(req.Idx));
      audit("Alias", row.Alias, req.Alias);
    }
    row.Country = req.Country;
    row.CountryCode = req.CountryCode;
    row.Region = req.Region;
    row.Major_Region = req.Major_Region;
    row.Latitude = req.Latitude;
    row.Longitude = req.Longitude;
    row.IsTop = req.IsTop;
    row.Idx = req.Idx;
    row.Alias = req.Alias;
    // The declared keys onto the stored document: keys other writers added stay.
    if (auto err = rudev::SaveRecord(conn, row)) return Value(Base->ErrorResultInfo(err.Text()));
    return Value(std::string());
  });
}

Value MController::DeleteRegion(wefta::WebContext& k) {
  return masters::MasterRoute(*Base, k, [&]() -> Value {
    return masters::RemoveUnusedRow<rudev::RegionModel>(
        *Base, k, kCountryTable, CountryWrites(),
        [](const dalven::ConnectionPtr& conn, const rudev::RegionModel& country, std::string* refusal) {
          std::vector<std::string> parts;
          if (auto err = masters::CountUses(conn, CountryCodeUses(), Value(country.CountryCode), &parts)) return err;
          if (auto err = masters::CountUses(conn, CountryNameUses(), Value(country.Country), &parts)) return err;
          if (!parts.empty())
            *refusal = Quoted(country.Country) + " (" + country.CountryCode + ") is used by " + masters::JoinedUses(parts) +
                       ": nothing was removed.";
          return toolkit::Error();
        },
        [&](const rudev::RegionModel& country) {
          Base->Action(k, masters::kAuditModule, "Delete Region", "CountryCode", country.CountryCode, "", "", "");
        });
  });
}

}  // namespace rudev::controllers
