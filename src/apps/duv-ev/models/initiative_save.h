// Saving one shape of an initiative onto the stored initiative.
//
// Four record shapes store into one collection ("tb_<id>_Initiative"): InitiativeModel,
// InitiativeExcelCBModel, InitiativePopUpModel and InitiativeMasterLiveModel. A plain save replaces the
// whole stored document and so erases the keys that only another shape declares ("MilestonesComplete",
// "Milestones", "InScope", ...). SaveInitiativeShape instead writes the shape's declared keys onto the
// stored document of the record's id and adds the document when there is none (SaveDeclaredKeys, an
// update with upsert selected by "_id"): every key the shape writes is set, every declared key the shape leaves out of
// its stored form (a field left out when empty) is removed, and every other key is kept.
//
// Safe to call from many threads on one connection (each call is one write).
#pragma once

#include <string>
#include <vector>

#include "apps/shared/declared_keys.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/value.h"

namespace duvev {

struct InitiativeModel;
struct InitiativeExcelCBModel;
struct InitiativePopUpModel;
struct InitiativeMasterLiveModel;

// The declared-keys save is shared with the other business applications.
using appshared::DeclaredStoredKeys;
using appshared::SaveDeclaredKeys;

toolkit::Error SaveInitiativeShape(const dalven::ConnectionPtr& conn, const std::string& table,
                                   const InitiativeModel& m);
toolkit::Error SaveInitiativeShape(const dalven::ConnectionPtr& conn, const std::string& table,
                                   const InitiativeExcelCBModel& m);
toolkit::Error SaveInitiativeShape(const dalven::ConnectionPtr& conn, const std::string& table,
                                   const InitiativePopUpModel& m);
toolkit::Error SaveInitiativeShape(const dalven::ConnectionPtr& conn, const std::string& table,
                                   const InitiativeMasterLiveModel& m);

}  // namespace duvev
