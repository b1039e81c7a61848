/*
 * Forwards to toolkit::Quote, which does the escaping for this namespace's printouts.
 */
#include "ber/quote.h"

#include "toolkit/format.h"

namespace ber {

std::string Quote(std::string_view text) { return toolkit::Quote(text); }

}  // namespace ber
