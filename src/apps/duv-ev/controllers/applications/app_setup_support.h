// What the hosted-application set-up and the editor's routes share inside the controllers library: the
// process-wide seams of ApplicationController (write faults, clock, upload cap), row writes and removals
// on a connection, and small text helpers. Thread-safe.
#pragma once

#include <string>

#include "dalven/connection.h"
#include "dalven/filter.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"
#include "toolkit/value.h"

namespace duvev::controllers::appsetup {

// The fault the test seam gives for a write of `record` into `collection`; success when none is set.
toolkit::Error WriteFaultFor(const std::string& collection, const toolkit::Value& record);
// The current time of the seam's clock, in UTC.
toolkit::Time Now();

// Writes the record into the collection under `id`: the stored document of that "_id" is replaced, or
// added when there is none ("pooling" as given, "multiexec" true). The write fault is consulted first.
toolkit::Error UpsertRow(const dalven::ConnectionPtr& conn, bool pooling, const std::string& collection,
                         const toolkit::Value& id, const toolkit::Value& record);
// Removes the documents of the collection whose "_id" is not among `keep` (all of them for an empty
// list).
toolkit::Error RemoveRowsExcept(const dalven::ConnectionPtr& conn, bool pooling, const std::string& collection,
                                const toolkit::List& keep);

std::string Upper(std::string s);
// The last path element of a name ("/" and "\" both separate).
std::string LastElement(const std::string& name);
// True for a name that is one plain path element: not empty, not "." or "..", no separator, no control
// character.
bool IsPlainFileName(const std::string& name);

}  // namespace duvev::controllers::appsetup
