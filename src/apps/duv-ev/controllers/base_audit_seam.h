// A seam around the store connections of the audit writer, the productivity-group reconciliation, the
// start-up migration and the life-cycle removal: when a wrap is set, every connection these operations
// open (and the access-control connection the audit writer stores through) is passed through it first.
// Tests use it to make one kind of write fail against the real store; nothing else sets it.
//
// Thread-safe: the wrap may be set and cleared while requests run.
#pragma once

#include <functional>

#include "dalven/connection.h"

namespace duvev::controllers {

using ConnectionWrap = std::function<dalven::ConnectionPtr(dalven::ConnectionPtr)>;

// Sets the wrap; an empty function removes it.
void SetConnectionWrap(ConnectionWrap wrap);
// The connection through the wrap, or unchanged when none is set (a null connection stays null).
dalven::ConnectionPtr WrapConnection(dalven::ConnectionPtr conn);

}  // namespace duvev::controllers
