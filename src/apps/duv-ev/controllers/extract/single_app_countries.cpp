// The impacted-countries workbook of the single-application extract loader.
#include <set>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/controllers/extract/extract_store.h"
#include "apps/duv-ev/controllers/extract/single_app_workbook.h"
#include "toolkit/print.h"

namespace duvev::controllers {

namespace {

// Uses find because the map is const; an unknown key gives an empty text instead of an error.
std::string SingleAppLookup(const TextMap& map, const std::string& key) {
  auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

}  // namespace

// Gathers the distinct countries and regions of each program in one map, told apart by a prefix:
// program "P1" has the keys "CountryP1" and "RegionP1". FinalProcess reads them with the same
// prefixes, so both places must change together.
std::pair<TextListMap, toolkit::Error> BaseController::ImpactCountryProgramID(const std::string& path,
                                                                            const std::string& filename,
                                                                            const TextMap& ProgramProjectID,
                                                                            const TextMap& CountryMap,
                                                                            const TextMap& RegionMap) const {
  const std::string file = extract::JoinExtractPath(path, filename);
  toolkit::Println("Path Impact Country : " + file);
  TextListMap lists;
  // Remembers what is already listed, so the lists stay free of repeats and keep the order of the
  // rows. The "\x1f" separates program and name; without it "P1" with "2A" and "P12" with "A"
  // would look the same.
  std::set<std::string> seen;
  toolkit::Error err = extract::ReadWorkbookRows(file, 18, [&](int, const xlsx::RowView& row) {
    const std::string program = SingleAppLookup(ProgramProjectID, extract::CellText(row, 3));
    const std::string text = extract::CellText(row, 15);
    const std::string country = SingleAppLookup(CountryMap, text);
    const std::string region = SingleAppLookup(RegionMap, text);
    if (seen.insert("Country" + program + "\x1f" + country).second) lists["Country" + program].push_back(country);
    if (seen.insert("Region" + program + "\x1f" + region).second) lists["Region" + program].push_back(region);
    return toolkit::Error();
  });
  // A failed read returns an empty map rather than the lists gathered up to that row.
  if (err) return {TextListMap(), err};
  return {std::move(lists), toolkit::Error()};
}

}  // namespace duvev::controllers
