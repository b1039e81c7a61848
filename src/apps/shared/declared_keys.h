// Writing a record's declared keys onto a stored document, so that several record shapes can store into
// one collection without erasing each other's keys: every key the record writes is set, every declared
// key its stored form leaves out (a field left out when empty) is removed, and every other key of the
// stored document is kept. The document is added when there is none.
//
// Safe to call from many threads on one connection (each call is one write).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/types.h"
#include "toolkit/value.h"

namespace appshared {

// The stored keys a record type declares, in declaration order (through embedded records and records
// stored inline); none for a type that is no record.
std::vector<std::string> DeclaredStoredKeys(const toolkit::TypeInfo* type);

// Writes the record's declared keys onto the document of its id in `table` of the connection's
// database, by one UPDATE with upsert and "unset" of the data access layer; a driver that cannot run it
// (one without the counted update, ExecOut) refuses. No model hook runs; a record without an id fails
// with "No ID". Errors read "[quenmar.duv-ev.models.Initiative.SaveShape] ..." (the texts the first
// caller's suites know).
toolkit::Error SaveDeclaredKeys(const dalven::ConnectionPtr& conn, const std::string& table,
                                const toolkit::Value& record);
// The same for a record whose id is a number, where 0 is an id like any other (a first category numbered
// 0): the document is selected by a filter on "_id".
toolkit::Error SaveDeclaredKeysOfNumberedId(const dalven::ConnectionPtr& conn, const std::string& table,
                                            const toolkit::Value& record);

// The document SaveDeclaredKeys leaves behind, made in memory from the stored document (an absent M
// when there is none): the stored keys in their order, each declared key the record writes taking the
// record's value, each declared key it leaves out removed, then the record's keys the stored document
// lacks; a numbered id equal to the stored one keeps the stored number's type. For a save that must go
// into one unit of writes (IQuery::ExecUnit), which replaces whole
// documents. The refusals of SaveDeclaredKeys ("No ID", a value that is no record).
// With `numberedId`, as SaveDeclaredKeysOfNumberedId: an id of 0 is an id like any other.
std::pair<toolkit::M, toolkit::Error> DocumentWithDeclaredKeys(const toolkit::M& stored, const toolkit::Value& record,
                                                               bool numberedId = false);

}  // namespace appshared
