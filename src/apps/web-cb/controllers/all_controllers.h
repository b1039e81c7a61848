// The controllers of web-cb, table of contents: the one shared base controller (base/) and one folder
// per module.
//
//   base/base_controller.h  the shared base: session gates, rights and the rights gate, audit rows,
//                           counters, answers
//   base/base_helpers.h  the base controller's rules that need no request (collection names, rounding,
//                        calendar days, the page address of the rights, the administrator rule)
//   base/access_rows.h   the merged rights of a session's roles on one menu entry
//   base/sequence.h      the named id counters
#pragma once

#include "apps/web-cb/controllers/base/access_rows.h"
#include "apps/web-cb/controllers/base/base_controller.h"
#include "apps/web-cb/controllers/base/base_helpers.h"
#include "apps/web-cb/controllers/base/sequence.h"
