// The controllers of web-cb, table of contents: the one shared base controller (base/) and one folder
// per module.
//
//   base/base_helpers.h  the base controller's rules that need no request (collection names, rounding,
//                        calendar days, the page address of the rights, the administrator rule)
#pragma once

#include "apps/web-cb/controllers/base/base_helpers.h"
