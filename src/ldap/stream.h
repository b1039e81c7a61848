// Byte streams of a connection: a TCP socket, or TLS over it. Internal to the client.
//
// One thread may read while another writes. Shutdown wakes a blocked reader and makes every
// later read and write fail; the socket itself is closed when the last holder lets go.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "ber/read.h"
#include "ldap/tls_config.h"
#include "toolkit/error.h"
#include "toolkit/time.h"

namespace ldap::internal {

class Stream : public ber::ByteStream {
 public:
  virtual toolkit::Error WriteAll(const uint8_t* data, size_t size) = 0;
  virtual void Shutdown() = 0;
};

// Dials host:port within the timeout (a positive duration).
std::pair<std::shared_ptr<Stream>, toolkit::Error> DialTCP(const std::string& addr, toolkit::Duration timeout);

// Runs a TLS client handshake over a plain stream from DialTCP, within the timeout, and answers
// the TLS stream that replaces it. `addr` gives the host checked when config has no ServerName.
std::pair<std::shared_ptr<Stream>, toolkit::Error> StartTLSClient(const std::shared_ptr<Stream>& plain,
                                                                  const TlsClientConfig& config,
                                                                  const std::string& addr,
                                                                  toolkit::Duration timeout);

}  // namespace ldap::internal
