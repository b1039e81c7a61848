// Small pieces the extract loaders share: the path of an extract file and the save of one raw record.
#pragma once

#include <string>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/value.h"

namespace duvev::controllers::extract {

// The folder and the file name joined, duplicate separators and "." elements dropped.
std::string JoinExtractPath(const std::string& folder, const std::string& name);

// Inserts or replaces the record (a record pointer or a map) by its "_id" in the table, on a query of
// its own that keeps the connection open ("multiexec") and is closed right after.
toolkit::Error SaveExtractRecord(const dalven::ConnectionPtr& conn, bool pooling, const std::string& table,
                                 const toolkit::Value& record);

}  // namespace duvev::controllers::extract
