#include "ldap/connection.h"

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <sstream>
#include <thread>

#include "ber/print.h"
#include "ldap/describe.h"
#include "ldap/internal.h"
#include "ldap/stream.h"

namespace ldap {

namespace {

using PacketPtr = std::shared_ptr<ber::Packet>;
using ResultQueue = Channel<PacketPtr>;

constexpr int OpShutdown = 0;
constexpr int OpRequest = 1;
[[maybe_unused]] constexpr int OpResponse = 2;
constexpr int OpFinish = 3;

struct messagePacket {
  int Op = OpShutdown;
  int64_t MessageID = 0;
  PacketPtr Packet;
  std::shared_ptr<ResultQueue> Channel;
};

std::string PointerText(const void* p) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", p);
  return buf;
}

void PrintMasked(const ber::Packet& p) { ber::PrintPacket(internal::MaskedForPrint(p)); }

// Runs a function when the scope ends.
template <class F>
struct Finally {
  F f;
  ~Finally() { f(); }
};
template <class F>
Finally(F) -> Finally<F>;

}  // namespace

struct Connection::Impl : std::enable_shared_from_this<Connection::Impl> {
  bool debug = false;

  std::mutex connMu;
  std::shared_ptr<internal::Stream> conn;

  std::shared_mutex lockChanResults;
  std::map<int64_t, std::shared_ptr<ResultQueue>> chanResults;
  bool resultsOpen = true;

  std::shared_ptr<ChannelLock> processLock = std::make_shared<ChannelLock>();
  Channel<messagePacket> chanProcessMessage{0, processLock};
  Channel<int64_t> chanMessageID{0, processLock};

  std::shared_mutex closeLock;
  bool connected = false;

  // The message id of a StartTLS request whose upgrade is under way; 0 when none is. The reader
  // takes no further bytes after delivering that id's response until the upgrade has ended.
  std::mutex upgradeMu;
  std::condition_variable upgradeCv;
  int64_t upgradeID = 0;

  std::shared_ptr<internal::Stream> Conn() {
    std::lock_guard<std::mutex> l(connMu);
    return conn;
  }
  void SetConn(std::shared_ptr<internal::Stream> s) {
    std::lock_guard<std::mutex> l(connMu);
    conn = std::move(s);
  }

  void BeginUpgrade(int64_t id) {
    std::lock_guard<std::mutex> l(upgradeMu);
    upgradeID = id;
  }
  void EndUpgrade() {
    std::lock_guard<std::mutex> l(upgradeMu);
    upgradeID = 0;
    upgradeCv.notify_all();
  }

  void Start() {
    auto self = shared_from_this();
    std::thread([self] { self->reader(); }).detach();
    std::thread([self] { self->processMessages(); }).detach();
  }

  void Close() {
    if (debug) internal::LogLine("Starting Close()");
    messagePacket m;
    m.Op = OpShutdown;
    sendProcessMessage(std::move(m));
  }

  // Hands work to the message processor without blocking the caller; dropped once the
  // connection is no longer connected or the processor has stopped.
  void sendProcessMessage(messagePacket m) {
    auto self = shared_from_this();
    std::thread([self, m = std::move(m)]() mutable {
      std::shared_lock<std::shared_mutex> l(self->closeLock);
      if (self->connected) self->chanProcessMessage.Send(std::move(m));
    }).detach();
  }

  void processMessages() {
    int64_t next = 1;
    for (;;) {
      messagePacket m;
      int r = SendOrReceive(chanMessageID, next, chanProcessMessage, &m);
      if (r == 0) {
        if (debug) internal::LogLine("MessageID: " + std::to_string(next) + ", ok: true");
        ++next;
        continue;
      }
      if (r < 0) break;
      if (m.Op == OpShutdown) {
        if (debug) internal::LogLine("Shutting down\n");
        break;
      }
      if (m.Op == OpRequest) {
        if (debug) std::printf("Sending message %lld\n", static_cast<long long>(m.MessageID));
        auto c = Conn();
        ber::Bytes bytes = m.Packet->Bytes();
        toolkit::Error err = c ? c->WriteAll(bytes.data(), bytes.size()) : toolkit::Error("no connection");
        if (err) {
          if (debug) std::printf("Error Sending Message: %s\n", err.Text().c_str());
          break;
        }
      } else if (m.Op == OpFinish) {
        if (debug) std::printf("Finished message %lld\n", static_cast<long long>(m.MessageID));
        std::unique_lock<std::shared_mutex> l(lockChanResults);
        auto it = chanResults.find(m.MessageID);
        if (it != chanResults.end()) {
          it->second->Release();  // a reader waiting on a full queue drops its message
          chanResults.erase(it);
        }
      }
    }
    chanProcessMessage.Close();  // hand-offs still waiting give up
    {
      std::unique_lock<std::shared_mutex> l(closeLock);
      connected = false;
      if (auto c = Conn()) c->Shutdown();
    }
    closeAllChannels();
  }

  void closeAllChannels() {
    std::unique_lock<std::shared_mutex> l(lockChanResults);
    for (auto& [id, q] : chanResults) {
      if (debug) std::printf("Closing channel for MessageID %lld\n", static_cast<long long>(id));
      q->Close();
    }
    chanResults.clear();
    resultsOpen = false;
    chanMessageID.Close();
    chanProcessMessage.Close();
  }

  void reader() {
    for (;;) {
      auto c = Conn();
      if (!c) break;
      auto [p, err] = ber::ReadPacket(*c);
      if (err) {
        if (debug) std::printf("ldap.reader: %s\n", err.Text().c_str());
        break;
      }
      // Labels are for printouts only: a debugging consumer adds them when it prints.
      PacketPtr msg(std::move(p));
      if (msg->Children.empty() || !msg->Children[0].Int64Value()) break;
      int64_t id = *msg->Children[0].Int64Value();
      if (debug) std::printf("Receiving message %lld\n", static_cast<long long>(id));
      readerToChanResults(id, msg);
      std::unique_lock<std::mutex> l(upgradeMu);
      upgradeCv.wait(l, [&] { return upgradeID != id; });
    }
    Close();
  }

  void readerToChanResults(int64_t id, const PacketPtr& msg) {
    std::shared_ptr<ResultQueue> q;
    {
      std::shared_lock<std::shared_mutex> l(lockChanResults);
      auto it = chanResults.find(id);
      if (it != chanResults.end()) q = it->second;
    }
    if (!q) {
      if (debug) {
        std::printf("Message Result chan not found (possible Abandon), MessageID: %lld\n", static_cast<long long>(id));
      }
      return;
    }
    if (!q->Send(msg) && q->Closed()) {
      std::fprintf(stderr, "Recovered in readerToChanResults send on closed channel\n");
    }
  }
};

std::pair<std::shared_ptr<ber::Packet>, Error> requestBuildPacket(int64_t id, ber::Packet op,
                                                                  const ControlList& controls) {
  auto p = std::make_shared<ber::Packet>(
      ber::Encode(ber::ClassUniversal, ber::TypeConstructed, ber::TagSequence, std::monostate{}, "LDAP Request"));
  p->AppendChild(ber::NewInteger(ber::ClassUniversal, ber::TypePrimitive, ber::TagInteger, id, "MessageID"));
  p->AppendChild(std::move(op));
  if (!controls.empty()) {
    auto [c, err] = encodeControls(controls);
    if (err) return {nullptr, err};
    p->AppendChild(std::move(c));
  }
  return {p, Error()};
}

Connection::Connection() = default;

Connection::~Connection() { Close(); }

toolkit::Duration Connection::EffectiveReadTimeout() const {
  return ReadTimeout.ns == 0 ? DefaultReadTimeout : ReadTimeout;
}

Error Connection::Connect() {
  toolkit::Duration dialTimeout = NetworkConnectTimeout.ns > 0 ? NetworkConnectTimeout : DefaultConnectTimeout;
  auto stream = std::static_pointer_cast<internal::Stream>(stream_);
  if (!stream) {
    auto [plain, err] = internal::DialTCP(Addr, dialTimeout);
    if (err) return Error::From(err);
    stream = plain;
    if (IsSSL) {
      auto [tls, terr] = internal::StartTLSClient(plain, TlsConfig, Addr, dialTimeout);
      if (terr) return Error::From(terr);  // the socket is released with `plain`
      stream = tls;
    }
  }
  stream_ = stream;
  auto impl = std::make_shared<Impl>();
  impl->debug = Debug;
  impl->conn = stream;
  impl->connected = true;
  impl_ = impl;
  impl->Start();
  if (IsTLS) return startTLS();
  return Error();
}

void Connection::Close() {
  if (impl_) impl_->Close();
}

std::pair<int64_t, bool> Connection::nextMessageID() {
  if (!impl_) return {0, false};
  auto id = impl_->chanMessageID.Receive();
  if (!id) return {0, false};
  return {*id, true};
}

void Connection::finishMessage(int64_t id) {
  if (!impl_) return;
  messagePacket m;
  m.Op = OpFinish;
  m.MessageID = id;
  impl_->sendProcessMessage(std::move(m));
}

std::pair<std::shared_ptr<ResultQueue>, Error> Connection::sendMessage(const std::shared_ptr<ber::Packet>& envelope) {
  const int64_t* idp = envelope->Children.empty() ? nullptr : envelope->Children[0].Int64Value();
  if (!idp) {
    std::string v = envelope->Children.empty() ? "<nil>" : ber::ValueText(envelope->Children[0].Value);
    return {nullptr, Error::Plain("type assertion int64 for " + v + " failed!")};
  }
  if (!impl_) return {nullptr, Error::New(ClientConnectionClosed, "Connection closing/closed")};
  int64_t id = *idp;
  auto q = std::make_shared<ResultQueue>(5);
  {
    std::unique_lock<std::shared_mutex> l(impl_->lockChanResults);
    if (!impl_->resultsOpen) return {nullptr, Error::New(ClientConnectionClosed, "Connection closing/closed")};
    if (impl_->chanResults.count(id)) {
      return {nullptr, Error::New(ClientUnexpectedValue, "chanResults already allocated, message_id: " + std::to_string(id))};
    }
    impl_->chanResults[id] = q;
  }
  if (Debug) internal::LogLine("sendMessage-> message_id: " + std::to_string(id) + ", out: " + PointerText(q.get()));
  messagePacket m;
  m.Op = OpRequest;
  m.MessageID = id;
  m.Packet = envelope;
  m.Channel = q;
  impl_->sendProcessMessage(std::move(m));
  return {q, Error()};
}

Error Connection::sendReqRespPacket(int64_t id, std::shared_ptr<ber::Packet> envelope) {
  if (Debug) PrintMasked(*envelope);
  auto [q, err] = sendMessage(envelope);
  if (err) return err;
  if (!q) return Error::New(ClientTransportFailure, "Could not send message");
  Finally done{[&] { finishMessage(id); }};
  if (Debug) std::printf("%lld: waiting for response\n", static_cast<long long>(id));
  PacketPtr msg;
  ReceiveStatus st = q->ReceiveFor(std::chrono::nanoseconds(EffectiveReadTimeout().ns), &msg);
  if (st == ReceiveStatus::TimedOut) {
    if (AbandonMessageOnReadTimeout) {
      if (Abandon(id)) return Error::New(ClientTransportFailure, "Timeout waiting for Message and error on Abandon");
    }
    return Error::New(ClientTransportFailure, "Timeout waiting for Message");
  }
  if (st == ReceiveStatus::Closed) return Error::New(ClientConnectionClosed, "Response Channel Closed");
  if (Debug) std::printf("%lld: got response %s\n", static_cast<long long>(id), PointerText(msg.get()).c_str());
  if (!msg) return Error::New(ClientTransportFailure, "Could not retrieve message");
  if (Debug) {
    if (auto derr = addLDAPDescriptions(*msg)) return derr;
    PrintMasked(*msg);
  }
  auto [code, text] = getResultCode(*msg);
  if (Debug) std::printf("%lld: returning\n", static_cast<long long>(id));
  if (code != LDAPResultSuccess) return Error::New(code, text);
  return Error();
}

Error Connection::Abandon(int64_t messageID) {
  auto [id, ok] = nextMessageID();
  if (!ok) return Error::New(ClientConnectionClosed, "MessageID channel is closed.");
  ber::Packet op = ber::NewInteger(ber::ClassApplication, ber::TypePrimitive, ApplicationAbandonRequest, messageID,
                                   ApplicationCodeString(ApplicationAbandonRequest));
  auto [env, err] = requestBuildPacket(id, std::move(op), {});
  if (err) return err;
  if (Debug) PrintMasked(*env);
  auto [q, serr] = sendMessage(env);
  if (serr) return serr;
  if (!q) return Error::New(ClientTransportFailure, "Could not send message");
  if (Debug) std::printf("%lld: NOT waiting Abandon for response\n", static_cast<long long>(id));
  finishMessage(id);
  return Error();
}

Error Connection::startTLS() {
  auto [id, ok] = nextMessageID();
  if (!ok) return Error::New(ClientConnectionClosed, "MessageID channel is closed.");
  if (IsSSL) return Error::New(ClientTransportFailure, "Already encrypted");
  ber::Packet op = ber::Encode(ber::ClassApplication, ber::TypeConstructed, ApplicationExtendedRequest, std::monostate{},
                               "Start TLS");
  op.AppendChild(ber::NewString(ber::ClassContext, ber::TypePrimitive, 0, "1.3.6.1.4.1.1466.20037", "TLS Extended Command"));
  auto [env, err] = requestBuildPacket(id, std::move(op), {});
  if (err) return err;
  auto impl = impl_;
  impl->BeginUpgrade(id);
  Finally ended{[&] { impl->EndUpgrade(); }};
  if (auto rerr = sendReqRespPacket(id, env)) return rerr;
  toolkit::Duration timeout = NetworkConnectTimeout.ns > 0 ? NetworkConnectTimeout : DefaultConnectTimeout;
  auto [tls, terr] = internal::StartTLSClient(impl->Conn(), TlsConfig, Addr, timeout);
  if (terr) return Error::From(terr);
  impl->SetConn(tls);
  stream_ = tls;
  IsSSL = true;
  return Error();
}

Error Connection::exchange(int64_t id, ber::Packet op, const ControlList& controls) {
  auto [env, err] = requestBuildPacket(id, std::move(op), controls);
  if (err) return err;
  return sendReqRespPacket(id, env);
}

}  // namespace ldap
