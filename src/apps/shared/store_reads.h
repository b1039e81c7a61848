// Reading whole queries and closing connections, as the handlers of the business applications do around
// the data layer (the reads live in storelink/store_reads.h, which the console data tools use too), and
// the Result envelopes of the routes that answer one.
// Stateless; safe from any thread.
#pragma once

#include <string>

#include "storelink/store_reads.h"
#include "toolkit/result.h"
#include "toolkit/value.h"

namespace appshared {

using storelink::ConnectionCloser;
using storelink::FetchAll;
using storelink::IsNotFound;
using storelink::ReadAll;
using storelink::ReadAllInParallel;
using storelink::ReadFirst;
using storelink::ReadOne;

// The Result envelopes of the routes that answer one: "OK" with the data; "NOK" with the text.
toolkit::Value OkResult(const toolkit::Value& data = {});
toolkit::Value NokResult(const std::string& text);

}  // namespace appshared
