// The initiative editor's form as the request carries it (the shared reader). Thread-compatible: one
// request, one task.
#pragma once

#include "apps/duv-ev/controllers/initiative/editor_form.h"
#include "apps/shared/editor_form.h"

namespace duvev::controllers::initiative {

using appshared::initiative::FormOfRequest;

}  // namespace duvev::controllers::initiative
