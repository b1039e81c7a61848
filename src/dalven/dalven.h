// The database abstraction: connections, queries, cursors, filters and the driver registry.
#pragma once

#include "dalven/connection.h"
#include "dalven/cursor.h"
#include "dalven/error.h"
#include "dalven/filter.h"
#include "dalven/parts.h"
#include "dalven/query.h"
