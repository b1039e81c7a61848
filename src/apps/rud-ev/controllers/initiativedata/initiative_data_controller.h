// InitiativeDataController: the routes under /rud-ev/initiativedata/, the core-project extract of the
// project-portfolio tool. Populate loads the workbook of the fixed name from the configured source
// folder (key iSourcePath, read afresh on every call and made, one level, when missing) into
// "InitiativeData": every sheet, its title row skipped, one record per further row with a fresh object
// id and the 48 fields by column position, stored 500 rows at a time as one unit of writes (a unit that
// fails is stored again row by row, so that only the rows that cannot be stored are skipped). Each call
// adds the rows again; nothing is matched or removed.
//
// Rights: the Upload right on "RBCONF"; without it the page says "Access denied" and nothing is read or
// stored. The page shows what the load did: the rows stored and skipped, or that the workbook could not
// be opened. The printed lines stay: "Eror" when the workbook cannot be opened, "Insert Errroorr on row
// :" and the row's position in its sheet (the title row 0) for each failed insert.
//
// Threads: one object serves every request at once; nothing is locked, so two loads at once both insert
// every row.
#pragma once

#include <cstdint>
#include <string>

#include "apps/rud-ev/controllers/base/app_controller.h"
#include "toolkit/value.h"

namespace wefta {
class WebContext;
}

namespace rudev::controllers {

inline constexpr const char* kInitiativeDataAccess = "RBCONF";
inline constexpr const char* kInitiativeDataFile = "PXQ_Core_Project_Extract_28-Dec-2016_5.17.16_PM.xlsx";

// The source folder as a person finds it on the server: the configured iSourcePath (read afresh) made
// absolute against the working folder; "" when none is configured.
std::string InitiativeDataFolder();

// What one load did.
struct InitiativeDataLoad {
  bool Opened = false;  // the workbook could be opened
  int64_t Stored = 0;   // rows inserted
  int64_t Skipped = 0;  // rows whose insert failed
};

// The load of the workbook at `path` into "InitiativeData" over the base's Ctx, with its printed lines
// (the route's work behind its gates).
InitiativeDataLoad LoadInitiativeData(const BaseController& base, const std::string& path);

class InitiativeDataController : public AppController {
 public:
  using AppController::AppController;

  // The page: the load's outcome ("Stored", "Skipped", "Opened", "SourceFile", "SourceFolder") or
  // "Denied".
  toolkit::Value Populate(wefta::WebContext& k);

  WEFTA_CONTROLLER(InitiativeDataController, AppController, (Populate))
};

}  // namespace rudev::controllers
