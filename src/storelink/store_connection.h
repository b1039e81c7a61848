// The store connections of the business applications' handlers and the console data tools, and the seam
// every query on them passes.
//
// OpenStoreConnection opens a "mongo" connection and hands it on inside a seam connection. The seam
// costs one look at the current wrap per new query: while no wrap is set (always, outside tests) each
// query is the driver's own. When a wrap is set, each new query is made on the wrap's connection
// around the driver's, so a wrap set while the server runs applies from the next query on, on
// connections opened before it as well (the long-lived ones of a registration included). Tests use it
// to make chosen reads or writes fail against the real store.
//
// Thread-safe: the wrap may be set and cleared while requests run; a seam connection is as shareable as
// the driver's connection inside it.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace storelink {

// The dial limit of the business applications' store connections unless configured otherwise.
inline constexpr toolkit::Duration kStoreDialTimeout{10 * toolkit::Duration::Second};

// The driver settings of a dial limit: {"timeout": seconds} for a whole number of seconds, otherwise
// {"timeoutms": milliseconds} (at least 1); none for a limit of 0 or below.
toolkit::M StoreDialSettings(toolkit::Duration timeout);

// Opens a "mongo" connection to the database with the dial limit (10 seconds unless given) and connects
// it; a connection that cannot connect is closed and not handed on (the error instead). The connection
// given passes the seam.
std::pair<dalven::ConnectionPtr, toolkit::Error> OpenStoreConnection(const std::string& host,
                                                                     const std::string& database,
                                                                     const std::string& userName,
                                                                     const std::string& password,
                                                                     toolkit::Duration timeout = kStoreDialTimeout);

// The start-up line of a connection: "Connecting to: " and {"Host", "Database", "UserName", "Settings"}
// as JSON (the settings of StoreDialSettings), a line end and an empty line. Never the password.
std::string ConnectingLine(const std::string& host, const std::string& database, const std::string& userName,
                           toolkit::Duration timeout = kStoreDialTimeout);

// Writes ConnectingLine on standard output.
void PrintConnectingLine(const std::string& host, const std::string& database, const std::string& userName,
                         toolkit::Duration timeout = kStoreDialTimeout);

using ConnectionWrap = std::function<dalven::ConnectionPtr(dalven::ConnectionPtr)>;

// Sets the wrap of every seam connection; an empty function removes it.
void SetConnectionWrap(ConnectionWrap wrap);
// The connection through the wrap, or unchanged when none is set (a null connection stays null). Seam
// connections call it at each new query; code of its own needs it only for a connection that did not
// come from OpenStoreConnection.
dalven::ConnectionPtr WrapConnection(dalven::ConnectionPtr conn);
// The connection inside a seam connection, for code that needs the driver's own connection type (a
// session of the store client); any other connection unchanged.
dalven::ConnectionPtr DriverConnection(const dalven::ConnectionPtr& conn);

}  // namespace storelink
