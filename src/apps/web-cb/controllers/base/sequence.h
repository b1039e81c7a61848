// Named id counters of web-cb: the shared counter of the business applications (apps/shared/id_sequence.h)
// on web-cb's "Sequence" rows. The application creates no counter rows. Safe from any thread.
#pragma once

#include "apps/shared/id_sequence.h"

namespace webcb::controllers {

using appshared::kNoSequenceNumber;
using appshared::NextIdSeq;

}  // namespace webcb::controllers
