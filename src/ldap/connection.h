// ldap::Connection is one LDAP v3 connection to a directory server over TCP: plain, with TLS
// from the first byte (IsSSL), or upgraded by StartTLS right after connecting (IsTLS).
//
// The caller fills the settings, then calls Connect. Two threads run for the life of a connected
// connection: a reader, which routes each incoming message to the request with its message id,
// and a message processor, which hands out message ids (from 1, never reused), writes requests
// and shuts the connection down. Operations (Bind, Search, Add, ...) may be called from any
// number of threads at once; each waits for its own responses. The settings must not change
// after Connect, except ReadTimeout and AbandonMessageOnReadTimeout, which each request reads in
// its calling thread (change them only while no other thread uses the connection). Close asks
// for the shutdown and returns at once; it is harmless to call it twice. Destroying a
// Connection closes it.
//
// Time-outs: the TCP dial and TLS handshake take at most NetworkConnectTimeout (10 s when it is 0
// or less); each wait for a response takes at most ReadTimeout (60 s when it is 0; a negative
// value expires at once). TLS verifies the server's certificate and name unless
// TlsConfig.InsecureSkipVerify is set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "ber/packet.h"
#include "ldap/channel.h"
#include "ldap/error.h"
#include "ldap/search.h"
#include "ldap/tls_config.h"
#include "ldap/update.h"
#include "toolkit/time.h"

namespace ldap {

inline constexpr toolkit::Duration DefaultConnectTimeout{10 * toolkit::Duration::Second};
inline constexpr toolkit::Duration DefaultReadTimeout{60 * toolkit::Duration::Second};

// A hand-off queue of errors owned by the caller of SearchWithHandler.
using ErrorChannel = Channel<Error>;

class Connection {
 public:
  bool IsTLS = false;
  bool IsSSL = false;
  bool Debug = false;
  std::string Addr;  // host:port
  toolkit::Duration NetworkConnectTimeout{};
  toolkit::Duration ReadTimeout{};
  bool AbandonMessageOnReadTimeout = false;
  TlsClientConfig TlsConfig;

  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Dials, secures the stream where asked, starts the two threads, then StartTLS when IsTLS.
  // An error of StartTLS leaves the threads running; the caller closes the connection.
  Error Connect();
  void Close();
  // Sends an AbandonRequest for a request in flight; waits for nothing.
  Error Abandon(int64_t messageID);

  // Simple bind (version 3). A non-empty name with an empty password is refused before anything
  // is sent (it would be an unauthenticated bind).
  Error Bind(std::string_view username, std::string_view password);

  // Collects every result; the result holds what arrived before a failure.
  std::pair<SearchResult, Error> Search(const SearchRequest& request);
  // Hands each result to the handler; when errorChan is given, exactly one report (the same
  // outcome as the return value) is put into it by a separate thread.
  Error SearchWithHandler(const SearchRequest& request, SearchResultHandler& handler,
                          std::shared_ptr<ErrorChannel> errorChan = nullptr);
  // Repeats the request with a paged-results control until the server's cookie is empty. The
  // request keeps the control (holding the last cookie) afterwards.
  std::pair<SearchResult, Error> SearchWithPaging(SearchRequest& request, uint32_t pagingSize);

  Error Add(const AddRequest& request);
  Error Modify(const ModifyRequest& request);
  Error Delete(const DeleteRequest& request);
  Error ModDn(const ModDnRequest& request);
  // True when the server answers compareTrue; false for compareFalse and every other result code.
  std::pair<bool, Error> Compare(const CompareRequest& request);
  Error Passwd(const PasswordModifyRequest& request);

  struct Impl;

 private:
  // Exchange steps shared by the operations.
  std::pair<int64_t, bool> nextMessageID();
  Error sendReqRespPacket(int64_t id, std::shared_ptr<ber::Packet> envelope);
  std::pair<std::shared_ptr<Channel<std::shared_ptr<ber::Packet>>>, Error> sendMessage(
      const std::shared_ptr<ber::Packet>& envelope);
  void finishMessage(int64_t id);
  Error startTLS();
  Error exchange(int64_t id, ber::Packet op, const ControlList& controls);
  toolkit::Duration EffectiveReadTimeout() const;

  std::shared_ptr<Impl> impl_;
  std::shared_ptr<void> stream_;  // the stream kept for a second Connect
};

// The LDAPMessage envelope: SEQUENCE of the message id, the operation and, when there is at least
// one control, the Controls element.
std::pair<std::shared_ptr<ber::Packet>, Error> requestBuildPacket(int64_t id, ber::Packet op,
                                                                  const ControlList& controls);

}  // namespace ldap
