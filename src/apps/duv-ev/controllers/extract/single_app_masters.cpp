// The single-application extract loader's reads of its reference collections and its small helpers.
#include <set>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "apps/duv-ev/models/extract.h"
#include "apps/shared/store_reads.h"
#include "dalven/filter.h"

namespace duvev::controllers {

std::pair<std::map<std::string, InitiativeMasterGenerateModel>, toolkit::Error>
BaseController::MasterInitiativeGenerateByProgramID(const std::string& appID) const {
  auto [conn, cerr] = PrepareConnection();
  if (cerr) return {{}, cerr};
  appshared::ConnectionCloser closer(conn);
  std::vector<InitiativeMasterGenerateModel> rows;
  if (toolkit::Error err = appshared::ReadAll(conn->NewQuery()
                                                  ->From(InitiativeMasterGenerateModel().TableName())
                                                  ->Where(dalven::And(dalven::Eq("App", toolkit::Value(appID)))),
                                              &rows))
    return {{}, err};
  std::map<std::string, InitiativeMasterGenerateModel> byProgram;
  for (InitiativeMasterGenerateModel& r : rows) byProgram[r.ProgramID] = std::move(r);
  return {std::move(byProgram), toolkit::Error()};
}

std::pair<CountryMaps, toolkit::Error> BaseController::MasterCountry(const std::string& appID) const {
  auto [conn, cerr] = PrepareConnection();
  if (cerr) return {CountryMaps(), cerr};
  appshared::ConnectionCloser closer(conn);
  std::vector<MasterCountryExcelModel> rows;
  if (toolkit::Error err = appshared::ReadAll(conn->NewQuery()
                                                  ->From(MasterCountryExcelModel().TableName())
                                                  ->Where(dalven::And(dalven::Eq("app", toolkit::Value(appID)))),
                                              &rows))
    return {CountryMaps(), err};
  CountryMaps maps;
  for (const MasterCountryExcelModel& r : rows) {
    maps.DataMaster[r.Oldval] = r.Newval;
    maps.DataMaster2[r.Oldval] = r.Region;
  }
  return {std::move(maps), toolkit::Error()};
}

std::pair<TextMap, toolkit::Error> BaseController::MasterUserByPortal(const std::string& /*appID*/) const {
  return {TextMap(), toolkit::Error()};
}

double BaseController::DiffDate(const toolkit::Time& t1, const toolkit::Time& t2) const {
  const double hours = static_cast<double>(t2.Sub(t1).ns) / 3.6e12;
  return hours / 24.0;
}

TextMap BaseController::DriverByProgramID(const TextMap& ProgramProjectID, const TextMap& DriverByProject) const {
  TextMap texts;
  std::set<std::string> seen;
  for (const auto& [project, driver] : DriverByProject) {
    if (driver.empty()) continue;
    auto it = ProgramProjectID.find(project);
    const std::string program = it == ProgramProjectID.end() ? std::string() : it->second;
    if (!seen.insert(program + driver).second) continue;
    texts[program] += driver + " \n ";
  }
  return texts;
}

}  // namespace duvev::controllers
