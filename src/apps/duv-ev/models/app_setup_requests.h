// The bodies of the hosted-application editor's requests: the save of a whole application and the
// read or store of its page list. Plain value records; a record is used by one thread at a time.
#pragma once

#include <string>

#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/modules.h"
#include "apps/duv-ev/models/record_support.h"
#include "toolkit/record.h"

namespace duvev {

// The save of an application: the whole definition as the editor holds it, the id of the application
// being edited (24 hexadecimal digits; not used when Mode is "create"), the mode ("create" for a new
// application, anything else for an existing one) and the logo the editor opened it with.
struct ApplicationSaveRequest {
  ApplicationModel Data;
  std::string ID;
  std::string Mode;
  std::string OldLogo;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, ApplicationSaveRequest, (Data)(ID)(Mode)(OldLogo)))
DUVEV_RECORD_EXTERN(ApplicationSaveRequest)

// The read or store of a page list: the application id and, for a store, the page list of which only
// PageList is used.
struct PageListRequest {
  std::string ID;
  std::string Mode;
  PageModel Data;
};
DUVEV_DESCRIBED(PXQ_RECORD(duvev, PageListRequest, (ID)(Mode)(Data)))
DUVEV_RECORD_EXTERN(PageListRequest)

}  // namespace duvev
