// The LDAP v3 client: connections, bind, search, filters, controls and directory updates.
#pragma once

#include "ldap/bind.h"
#include "ldap/connection.h"
#include "ldap/control.h"
#include "ldap/describe.h"
#include "ldap/error.h"
#include "ldap/filter.h"
#include "ldap/search.h"
#include "ldap/update.h"
