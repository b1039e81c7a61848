// httpget::Get: one HTTP GET of an address, for the calls the applications make to outside services
// (the user check of the internal applications, the notification service).
//
// A request speaks only "http" and "https"; an HTTPS peer's certificate is verified against the system's
// roots (and an extra root file when one is given) together with its host name; redirects are not
// followed; the whole request, connecting included, is bounded by the time-out. An answer with any
// status is a response (Status and Body filled, no error): deciding what a status means is the caller's
// business. Only a request that got no response at all (refused or reset connection, a bad address, a
// failed certificate check, the time-out) gives an error, whose text is the client's own description.
//
// Thread-safe: every call uses a client of its own; the library's one-time set-up is guarded.
#pragma once

#include <cstddef>
#include <string>
#include <utility>

#include "toolkit/error.h"

namespace httpget {

struct Options {
  long TimeoutSeconds = 10;          // bounds the whole request; at least 1
  size_t BodyLimit = 64 * 1024;      // bytes of the body kept; the rest is read and dropped
  std::string ExtraRootsFile;        // a PEM file of further trusted roots; empty: the system's only
};

struct Response {
  long Status = 0;      // the HTTP status of the answer
  std::string Body;     // at most Options::BodyLimit bytes of it
  bool Truncated = false;  // the body was longer than the limit
  bool IsSuccess() const { return Status >= 200 && Status < 300; }
};

// Sends the GET and waits for the whole answer. On failure: an empty response and the error.
std::pair<Response, toolkit::Error> Get(const std::string& url, const Options& options = Options());

// A value written into the query part of an address: letters, digits and "-", "_", "." and "~" stay,
// a blank becomes "+", every other byte becomes "%" and two upper-case hexadecimal digits.
std::string EscapeQueryValue(const std::string& value);

}  // namespace httpget
