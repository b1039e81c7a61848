// What the initiative master grids of the business applications share: the ids of the initiatives the
// user owns, and the inline save's keyed update of a grid row's edited fields on one stored record.
// Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/object_id.h"
#include "toolkit/value.h"

namespace wefta {
struct JsonBodyTree;
}

namespace appshared::initiative {

// The most change notes one master grid save carries: one per edited field of the row, a few dozen.
inline constexpr size_t kMaxMasterSaveNotes = 100;

// Why a master grid save's body may not be written, checked before anything is read or written: the
// record "InitiativeData" an object, the change notes "Logs" at most kMaxMasterSaveNotes objects, each
// naming its field ("Whatchanged") as a text. A body that is no JSON object is left to the payload's
// decoding; the empty text when it may.
std::string MasterSaveFault(const wefta::JsonBodyTree& body);

// The condition "the stored owner list `field` names the user" of an application.
using OwnerTest = std::function<dalven::FilterPtr(const std::string& field, const std::string& fullName)>;

// The record ids (24 hexadecimal digits, in the store's order) of the initiatives of `table` that the
// merged rights map `access` (the one of "INITIATIVE") lets the user count as owned: none when it holds
// neither Read nor Owned in any scope; every record when it holds no Owned; otherwise the records whose
// "ProjectManager", "AccountableExecutive" or "TechnologyLead" meets the owner test for the full name.
std::pair<toolkit::List, toolkit::Error> OwnedInitiativeIds(const dalven::ConnectionPtr& conn, const std::string& table,
                                                            const toolkit::M& access, const std::string& fullName,
                                                            const OwnerTest& owns);

// Sets the fields (stored keys with their values) on the one stored record of `table` whose "_id" is
// the id, inserting nothing: every other stored key, also one the record type lacks, keeps its value.
// The number of records matched (0 when none has the id) and the store's error.
std::pair<int64_t, toolkit::Error> SetStoredFields(const dalven::ConnectionPtr& conn, const std::string& table,
                                                   const toolkit::ObjectId& id, const toolkit::M& fields);

}  // namespace appshared::initiative
