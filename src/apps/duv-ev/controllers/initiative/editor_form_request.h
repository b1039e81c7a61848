// The initiative editor's form as the request carries it. Thread-compatible: one request, one task.
#pragma once

#include "apps/duv-ev/controllers/initiative/editor_form.h"

namespace wefta {
class WebContext;
}

namespace duvev::controllers::initiative {

// The request's form values (a multipart or form-encoded body's before the query's); Carried counts
// every value and file of a multipart body, or of the body and query otherwise. The context must
// outlive the form.
EditorForm FormOfRequest(wefta::WebContext& k);

}  // namespace duvev::controllers::initiative
