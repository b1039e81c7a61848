// What the master-data routes of duv-ev (life cycle, region, region pickers, geography) share: reading
// a whole query, the Result envelopes of the global lists, and the setting that names the hosted
// application of the region picker tree. Stateless; safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "dalven/connection.h"
#include "dalven/cursor.h"
#include "dalven/query.h"
#include "toolkit/error.h"
#include "toolkit/value.h"

namespace duvev::controllers::masters {

// Closes the connection when the operation returns.
struct ConnectionCloser {
  dalven::ConnectionPtr conn;
  ~ConnectionCloser() {
    if (conn) conn->Close();
  }
};

// Every record of the query into *rows; `started` tells whether the cursor could be opened at all.
template <class T>
toolkit::Error ReadAll(const dalven::QueryPtr& q, std::vector<T>* rows, bool* started = nullptr) {
  auto [cur, err] = q->Cursor();
  if (started) *started = !err && cur;
  if (err || !cur) {
    q->Close();
    return err ? err : toolkit::Error("no cursor");
  }
  toolkit::Error ferr = cur->Fetch(rows, 0, true);
  q->Close();
  return ferr;
}

// Result envelopes: "OK" with the data; "NOK" with the text.
toolkit::Value OkResult(const toolkit::Value& data = {});
toolkit::Value NokResult(const std::string& text);


}  // namespace duvev::controllers::masters
