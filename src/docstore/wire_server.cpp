/*
 * Serves a subset of the MongoDB wire protocol over TCP and turns its commands into calls on a
 * Store. Start binds the socket and launches the acceptor, which gives a connection its own
 * thread. That thread reads a message, unpacks it according to its opcode, passes the command
 * document to Run and writes the framed result before it reads again. Query results that do not
 * fit the first batch wait in a cursor table shared by the connections, from which getMore takes
 * them. Stop ends the acceptor first and then wakes and joins the connection threads, so the state
 * they share outlives them.
 */
#include "docstore/wire_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "docstore/engine.h"
#include "docstore/value.h"

namespace docstore {

namespace {

constexpr int32_t kOpReply = 1, kOpQuery = 2004, kOpMsg = 2013;
// Upper bound for the summed sizes of the documents in one batch: 16777216 - 16384 = 16760832
// bytes, which is 16 KiB below the maxBsonObjectSize that Hello reports.
constexpr size_t kMaxBatchBytes = 16 * 1024 * 1024 - 16 * 1024;
constexpr int kMaxWireVersion = 13;

// Gives "" for a code without a name here; ErrorReply then leaves codeName out. A new error code
// needs a case only if clients are to see its name.
const char* CodeName(int code) {
  switch (code) {
    case 1: return "InternalError";
    case 2: return "BadValue";
    case 9: return "FailedToParse";
    case 14: return "TypeMismatch";
    case 22: return "InvalidBSON";
    case 26: return "NamespaceNotFound";
    case 27: return "IndexNotFound";
    case 67: return "CannotCreateIndex";
    case 72: return "InvalidOptions";
    case 85: return "IndexOptionsConflict";
    case 171: return "CannotIndexParallelArrays";
    case 28: return "PathNotViable";
    case 40: return "ConflictingUpdateOperators";
    case 43: return "CursorNotFound";
    case 46: return "LockBusy";
    case 52: return "DollarPrefixedFieldName";
    case 59: return "CommandNotFound";
    case 66: return "ImmutableField";
    case 73: return "InvalidNamespace";
    case 168: return "InvalidPipelineOperator";
    case 11000: return "DuplicateKey";
    default: return "";
  }
}

Value ErrorReply(const Error& e) {
  Value r = Value::Doc({{"ok", Value::Double(0)}, {"errmsg", Value::String(e.Text())}, {"code", Value::Int32(e.Code())}});
  const char* name = CodeName(e.Code());
  if (*name) r.Set("codeName", Value::String(name));
  return r;
}

// Takes the reply by value and adds ok behind the command's own fields, so callers build only
// their own part. Without an argument the reply is just { ok: 1 }.
Value Ok(Value r = Value::Doc()) {
  r.Set("ok", Value::Double(1));
  return r;
}

// Writes little-endian byte by byte, whatever the host's byte order: 2013 is 0x7DD and goes out as
// DD 07 00 00.
void PutI32(std::string& out, int32_t v) {
  uint32_t x = uint32_t(v);
  char b[4] = {char(x), char(x >> 8), char(x >> 16), char(x >> 24)};
  out.append(b, 4);
}
// The bytes pass through uint8_t first because char may be signed: a byte of 0x80 would otherwise
// be sign-extended and set all the higher bits of the result. The caller must have four bytes at
// p.
int32_t GetI32(const char* p) {
  return int32_t(uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
                 uint32_t(uint8_t(p[3])) << 24);
}

// recv may deliver fewer bytes than asked for, so this loops until n have arrived. False means the
// peer closed (0) or a real error; an interrupted call is simply repeated. Bytes read before a
// failure are lost to the caller, who can only give up the connection.
bool ReadFull(int fd, char* p, size_t n) {
  while (n) {
    ssize_t r = recv(fd, p, n, 0);
    if (r <= 0) {
      if (r < 0 && errno == EINTR) continue;
      return false;
    }
    p += r;
    n -= size_t(r);
  }
  return true;
}

bool WriteFull(int fd, const std::string& s) {
  const char* p = s.data();
  size_t n = s.size();
  while (n) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return. Without it SIGPIPE
    // would by default end the whole process.
    ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

// A missing field or one of another type counts as dflt, and fractions are cut off: a batchSize of
// 10.7 gives 10, a batchSize of "10" gives the default.
int64_t IntArg(const Value& v, int64_t dflt) { return v.IsNumber() ? v.AsInt64() : dflt; }

// Anything but a document becomes an empty string, so an absent filter, sort or projection reaches
// the store as "". Callers that must tell a wrong type from an absent field have to check before
// they call this.
std::string Enc(const Value& v) { return v.IsDoc() ? EncodeDocument(v) : std::string(); }

Value Decoded(const DocBytes& b) {
  Value v;
  DecodeDocument(*b, &v);
  return v;
}

// Cursors a client leaves open are dropped after this long without a getMore, as a server does.
constexpr auto kCursorIdle = std::chrono::minutes(10);

// The unsent rest of one query result. The documents stay in encoded form and are decoded only
// when they go into a batch; next is the index of the first one not sent yet, and used is the time
// of the last access, by which idle cursors are dropped.
struct CursorState {
  std::vector<DocBytes> docs;
  size_t next = 0;
  std::string ns;
  std::chrono::steady_clock::time_point used;
};

}  // namespace

// State shared by the acceptor, the connection threads and Stop. mu guards clients, workers,
// next_worker and finished; cursor_mu guards cursors and next_cursor. No code here holds both at
// once, so there is no lock order to keep.
struct WireServer::Impl {
  std::shared_ptr<Store> store;
  int listen_fd = -1;
  int port = 0;
  std::thread acceptor;
  std::atomic<bool> stopping{false};
  std::mutex mu;
  // Sockets of the connections being served. A descriptor leaves this set and is closed in one
  // step under mu, so Stop finds only open ones here.
  std::set<int> clients;
  std::map<uint64_t, std::thread> workers;  // by worker number, while serving
  // Workers are keyed by this running number and not by descriptor, because the system hands out a
  // closed descriptor again while numbers here are not reused.
  uint64_t next_worker = 0;
  std::vector<std::thread> finished;       // done serving, joined by the acceptor or by Stop
  std::mutex cursor_mu;
  std::map<int64_t, CursorState> cursors;
  // Starts at 1 because id 0 in a cursor reply tells the client that nothing is left to fetch.
  int64_t next_cursor = 1;
  std::atomic<int32_t> next_conn{1};
  std::atomic<int32_t> next_reply{1};

  void Accept() {
    while (!stopping) {
      int fd = accept(listen_fd, nullptr, nullptr);
      if (fd < 0) {
        if (stopping) return;
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Other failures, such as running out of descriptors, may last a while. The pause keeps
        // the loop from spinning at full speed until accept works again.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      int one = 1;
      // Turns off Nagle's algorithm, which could hold back a small reply while earlier data is
      // still unacknowledged.
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // Held until the new thread is in workers. A connection that ends at once needs mu to look
      // itself up, so it cannot run that lookup before its entry exists.
      std::unique_lock<std::mutex> lk(mu);
      if (stopping) {
        close(fd);
        return;
      }
      clients.insert(fd);
      int32_t conn = next_conn++;
      uint64_t worker = next_worker++;
      workers.emplace(worker, std::thread([this, fd, conn, worker] { Serve(fd, conn, worker); }));
      // Threads that ended are joined here; a thread hands itself over as its last act under
      // the lock, so joining waits for at most its return.
      std::vector<std::thread> done = std::move(finished);
      finished.clear();
      // Released before joining so that other connections can finish meanwhile. Ended threads are
      // collected only when another connection comes in; those still left at the end are joined by
      // Stop.
      lk.unlock();
      for (auto& t : done) t.join();
    }
  }

  // Runs on the connection's own thread, one request at a time. Every break leads to the cleanup
  // below, which closes the socket: once framing is lost there is no way to find the start of the
  // next message.
  void Serve(int fd, int32_t conn, uint64_t worker) {
    std::string buf;
    while (!stopping) {
      char header[16];
      if (!ReadFull(fd, header, 16)) break;
      // Bytes 8 to 11 hold the response-to id, which means nothing in a request and is skipped.
      int32_t len = GetI32(header), request_id = GetI32(header + 4), opcode = GetI32(header + 12);
      // 21 is the 16-byte header, four bytes of flags and at least one more byte. Both handlers
      // rely on it, since they read the flags without a check of their own. The test comes before
      // the resize, so a bad length, negative ones included, never sizes the buffer.
      if (len < 21 || len > kMaxMessageSize) break;
      buf.resize(size_t(len) - 16);
      if (!ReadFull(fd, buf.data(), buf.size())) break;
      std::string reply;
      bool respond = true;
      if (opcode == kOpMsg) {
        if (!HandleMsg(buf, request_id, conn, &reply, &respond)) break;
      } else if (opcode == kOpQuery) {
        if (!HandleQuery(buf, request_id, conn, &reply)) break;
      } else {
        break;  // compressed or legacy opcodes are not spoken here
      }
      if (respond && !WriteFull(fd, reply)) break;
    }
    std::lock_guard<std::mutex> lk(mu);
    // Erasing and closing under mu keeps Stop from calling shutdown on a descriptor number that
    // already belongs to something else.
    if (clients.erase(fd)) close(fd);
    // A thread cannot join itself, so it moves its own handle to finished for another thread to
    // join. When Stop has already taken the map, the entry is not found and Stop joins the handle
    // it holds.
    auto self = workers.find(worker);
    if (self != workers.end()) {
      finished.push_back(std::move(self->second));
      workers.erase(self);
    }
  }

  // The length field counts the 16 header bytes too: a payload of 30 bytes is announced as 46.
  // Reply ids come from one counter for all connections; clients match replies by response_to, the
  // id of their request.
  std::string Frame(int32_t opcode, int32_t response_to, const std::string& payload) {
    std::string out;
    PutI32(out, int32_t(16 + payload.size()));
    PutI32(out, next_reply++);
    PutI32(out, response_to);
    PutI32(out, opcode);
    out += payload;
    return out;
  }

  // False closes the connection (a message that cannot be framed).
  bool HandleMsg(const std::string& body, int32_t request_id, int32_t conn, std::string* reply, bool* respond) {
    // Bit 0 says that a checksum follows the sections, bit 1 that the sender wants no reply, bit
    // 16 that it would accept several replies. Any other bit closes the connection.
    uint32_t flags = uint32_t(GetI32(body.data()));
    if (flags & ~uint32_t(0x3 | 0x10000)) return false;  // unknown required flags
    *respond = !(flags & 0x2);
    // The four checksum bytes at the end are cut off here, or the loop would take them for another
    // section.
    size_t end = body.size() - ((flags & 1) ? 4 : 0);
    size_t at = 4;
    Value cmd;
    bool have_body = false;
    Error parse;
    std::vector<std::pair<std::string, Value>> sequences;
    // Steps through the sections while at never passes end, so the subtractions below cannot wrap.
    // A length that does not fit closes the connection. Bytes that fit but do not decode are only
    // remembered in parse: the loop goes on over the remaining sections and the client gets an
    // error reply.
    while (at < end) {
      uint8_t kind = uint8_t(body[at++]);
      if (kind == 0) {
        if (end - at < 5) return false;
        int32_t n = GetI32(body.data() + at);
        // A BSON length counts itself, and the smallest document is four length bytes and a final
        // zero, hence 5.
        if (n < 5 || size_t(n) > end - at) return false;
        if (!parse) parse = DecodeDocument(std::string_view(body.data() + at, size_t(n)), &cmd);
        have_body = true;
        at += size_t(n);
      } else if (kind == 1) {
        if (end - at < 4) return false;
        int32_t n = GetI32(body.data() + at);
        if (n < 5 || size_t(n) > end - at) return false;
        // The section's size includes its own four bytes but not the kind byte already passed.
        // With at = 5 and n = 40 the section ends at 45, its name starts at 9, and its documents
        // follow the name's zero byte.
        size_t sec_end = at + size_t(n);
        size_t p = at + 4;
        const char* z = static_cast<const char*>(memchr(body.data() + p, 0, sec_end - p));
        if (!z) return false;
        std::string ident(body.data() + p, size_t(z - (body.data() + p)));
        p = size_t(z - body.data()) + 1;
        Value arr = Value::Array();
        while (p < sec_end) {
          if (sec_end - p < 5) return false;
          int32_t dn = GetI32(body.data() + p);
          if (dn < 5 || size_t(dn) > sec_end - p) return false;
          Value d;
          if (!parse) parse = DecodeDocument(std::string_view(body.data() + p, size_t(dn)), &d);
          arr.kids->emplace_back(std::string(), std::move(d));
          p += size_t(dn);
        }
        sequences.emplace_back(std::move(ident), std::move(arr));
        at = sec_end;
      } else {
        return false;
      }
    }
    if (!have_body) return false;
    Value result;
    if (parse) {
      result = ErrorReply(Error(22, parse.Text()));
    } else {
      // A document sequence becomes an array field of the command, so Insert reads "documents" the
      // same way whether it came in the body or as a section. Set appends new names at the end,
      // which matters because Run takes the first field as the command name.
      for (auto& [ident, arr] : sequences) cmd.Set(ident, std::move(arr));
      const Value& db = cmd.Get("$db");
      result = Run(db.IsString() ? db.s : std::string("admin"), cmd, conn);
    }
    std::string payload;
    // Flags 0 and then a section of kind 0: the reply is a single body document.
    PutI32(payload, 0);
    payload.push_back(0);
    payload += EncodeDocument(result);
    *reply = Frame(kOpMsg, request_id, payload);
    return true;
  }

  // Reads the older request form: flags, a zero-terminated namespace, two 32-bit counts and the
  // command document. False closes the connection, as in HandleMsg.
  bool HandleQuery(const std::string& body, int32_t request_id, int32_t conn, std::string* reply) {
    size_t at = 4;
    const char* z = static_cast<const char*>(memchr(body.data() + at, 0, body.size() - at));
    if (!z) return false;
    std::string ns(body.data() + at, size_t(z - (body.data() + at)));
    // Moves past the zero byte and the two counts (number to skip, number to return), which have
    // no use for a command.
    at = size_t(z - body.data()) + 1 + 8;
    if (at + 5 > body.size()) return false;
    int32_t n = GetI32(body.data() + at);
    if (n < 5 || size_t(n) > body.size() - at) return false;
    Value q;
    Value result;
    if (Error e = DecodeDocument(std::string_view(body.data() + at, size_t(n)), &q)) {
      result = ErrorReply(Error(22, e.Text()));
    } else {
      const Value& inner = q.Get("$query");
      // inner lives inside q's own fields. Value's assignment copies kids last, so the other
      // members are already taken over when the old field vector is released. Reordering the
      // members of Value would break this.
      if (inner.IsDoc()) q = inner;
      size_t dot = ns.find('.');
      std::string db = ns.substr(0, dot);
      // Commands are addressed to the pseudo-collection $cmd: "admin.$cmd" runs against the
      // database admin, while "admin.users" gets an error reply.
      if (dot == std::string::npos || ns.substr(dot + 1) != "$cmd") {
        result = ErrorReply(Error(kBadValue, "only commands are served over OP_QUERY"));
      } else {
        result = Run(db, q, conn);
      }
    }
    std::string payload;
    PutI32(payload, 0);   // response flags
    payload.append(8, '\0');  // cursor id
    PutI32(payload, 0);   // starting from
    PutI32(payload, 1);   // number returned
    payload += EncodeDocument(result);
    *reply = Frame(kOpReply, request_id, payload);
    return true;
  }

  // The size announced for messages is the limit that Serve enforces, so the two must change
  // together.
  Value Hello(int32_t conn) {
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return Ok(Value::Doc({{"helloOk", Value::Bool(true)},
                          {"ismaster", Value::Bool(true)},
                          {"isWritablePrimary", Value::Bool(true)},
                          {"maxBsonObjectSize", Value::Int32(16 * 1024 * 1024)},
                          {"maxMessageSizeBytes", Value::Int32(kMaxMessageSize)},
                          {"maxWriteBatchSize", Value::Int32(100000)},
                          {"localTime", Value::Date(now)},
                          {"connectionId", Value::Int32(conn)},
                          {"minWireVersion", Value::Int32(0)},
                          {"maxWireVersion", Value::Int32(kMaxWireVersion)},
                          {"readOnly", Value::Bool(false)}}));
  }

  // A cursor reply: the first batch now, the rest kept for getMore.
  Value CursorReply(const std::string& ns, std::vector<DocBytes> docs, int64_t batch, bool single, const char* field) {
    Value arr = Value::Array();
    size_t n = 0, bytes = 0;
    // A negative batch means no limit by count, only by size. A batch of 0 is taken literally: the
    // reply carries no documents and opens a cursor if there are any.
    size_t limit = batch < 0 ? docs.size() : size_t(batch);
    while (n < docs.size() && n < limit && bytes + docs[n]->size() < kMaxBatchBytes) {
      bytes += docs[n]->size();
      arr.kids->emplace_back(std::string(), Decoded(docs[n]));
      ++n;
    }
    int64_t id = 0;
    // With single set no cursor is opened and documents beyond the batch are dropped. Otherwise,
    // 250 documents and a batch of 101 leave a cursor with next = 101.
    if (n < docs.size() && !single) {
      std::lock_guard<std::mutex> lk(cursor_mu);
      auto now = std::chrono::steady_clock::now();
      // Idle cursors are removed only here, when another one is about to be stored; no timer does
      // it. Until then an idle cursor can still be continued.
      for (auto it = cursors.begin(); it != cursors.end();) it = now - it->second.used > kCursorIdle ? cursors.erase(it) : std::next(it);
      id = next_cursor++;
      CursorState st;
      st.docs = std::move(docs);
      st.next = n;
      st.ns = ns;
      st.used = now;
      cursors[id] = std::move(st);
    }
    return Ok(Value::Doc({{"cursor", Value::Doc({{field, arr}, {"id", Value::Int64(id)}, {"ns", Value::String(ns)}})}}));
  }

  Value GetMore(const std::string& db, const Value& cmd) {
    // A getMore value that is not a number becomes 0, an id that is never handed out, and so ends
    // in the "not found" reply.
    int64_t id = IntArg(cmd.Get("getMore"), 0);
    int64_t batch = IntArg(cmd.Get("batchSize"), -1);
    // Here 0 means no limit by count, unlike in CursorReply, where it asks for an empty batch.
    if (batch == 0) batch = -1;
    // Held for the whole call, decoding included, because st refers into the map and another
    // thread could otherwise erase the cursor while it is read.
    std::lock_guard<std::mutex> lk(cursor_mu);
    auto it = cursors.find(id);
    if (it == cursors.end()) return ErrorReply(Error(43, "cursor id " + std::to_string(id) + " not found"));
    CursorState& st = it->second;
    st.used = std::chrono::steady_clock::now();
    Value arr = Value::Array();
    size_t bytes = 0, taken = 0;
    while (st.next < st.docs.size() && (batch < 0 || int64_t(taken) < batch) && bytes + st.docs[st.next]->size() < kMaxBatchBytes) {
      bytes += st.docs[st.next]->size();
      arr.kids->emplace_back(std::string(), Decoded(st.docs[st.next]));
      ++st.next;
      ++taken;
    }
    // Copied before the erase below, which destroys st.
    std::string ns = st.ns;
    int64_t out_id = id;
    // A finished cursor is dropped at once and its id reported as 0. From 250 documents with 101
    // sent, two calls for 100 give 100 documents with the id kept, then 49 with id 0.
    if (st.next >= st.docs.size()) {
      cursors.erase(it);
      out_id = 0;
    }
    (void)db;
    return Ok(Value::Doc({{"cursor", Value::Doc({{"nextBatch", arr}, {"id", Value::Int64(out_id)}, {"ns", Value::String(ns)}})}}));
  }

  Value KillCursors(const Value& cmd) {
    Value killed = Value::Array(), missing = Value::Array();
    std::lock_guard<std::mutex> lk(cursor_mu);
    for (const Field& f : cmd.Get("cursors").Items()) {
      int64_t id = IntArg(f.second, 0);
      (cursors.erase(id) ? killed : missing).kids->emplace_back(std::string(), Value::Int64(id));
    }
    return Ok(Value::Doc({{"cursorsKilled", killed}, {"cursorsNotFound", missing}, {"cursorsAlive", Value::Array()},
                          {"cursorsUnknown", Value::Array()}}));
  }

  // index is the position of the failed statement in the client's list, by which the client tells
  // which one it was.
  static Value WriteError(size_t index, const Error& e) {
    return Value::Doc({{"index", Value::Int32(int32_t(index))}, {"code", Value::Int32(e.Code())}, {"errmsg", Value::String(e.Text())}});
  }

  Value Insert(const std::string& db, const std::string& coll, const Value& cmd) {
    const Value& docs = cmd.Get("documents");
    if (!docs.IsArray()) return ErrorReply(Error(kFailedToParse, "insert needs an array of documents"));
    // Every element must be a document: anything else would be stored as an empty one.
    for (size_t k = 0; k < docs.Items().size(); ++k)
      if (!docs.Items()[k].second.IsDoc())
        return ErrorReply(Error(kTypeMismatch, "BSON field 'insert.documents." + std::to_string(k) +
                                                   "' is the wrong type, expected type 'object'"));
    // Only an explicit boolean false turns ordering off; an absent field or a number, even 0,
    // leaves the write ordered.
    bool ordered = cmd.Get("ordered").type != Type::kBool || cmd.Get("ordered").b;
    std::vector<DocBytes> bytes;
    bytes.reserve(docs.Items().size());
    for (const Field& f : docs.Items()) bytes.push_back(std::make_shared<const std::string>(Enc(f.second)));
    Value errors = Value::Array();
    int64_t n = 0;
    if (ordered) {
      WriteResult w;
      Error e = store->Insert(db, coll, bytes, true, &w);
      n = w.inserted;
      // In an ordered insert the number stored is also the position of the one that failed: if
      // documents 0 and 1 go in and the next fails, n is 2 and the error's index is 2. This holds
      // only as long as the store inserts in order and stops at the first failure.
      if (e) errors.kids->emplace_back(std::string(), WriteError(size_t(w.inserted), e));
    } else {
      // One store call per document, so that a failure leaves the others unaffected and k is the
      // exact position for the error.
      for (size_t k = 0; k < bytes.size(); ++k) {
        WriteResult w;
        Error e = store->Insert(db, coll, std::vector<DocBytes>{bytes[k]}, true, &w);
        n += w.inserted;
        if (e) errors.kids->emplace_back(std::string(), WriteError(k, e));
      }
    }
    Value r = Value::Doc({{"n", Value::Int32(int32_t(n))}});
    // Failed statements are listed inside a reply that still has ok: 1; ok: 0 is kept for commands
    // refused as a whole.
    if (!errors.Items().empty()) r.Set("writeErrors", errors);
    return Ok(r);
  }

  // Options that would change what a command answers and that the store does not implement are
  // refused by name rather than ignored: collations (on the command or a statement) and array
  // filters.
  static Error RefuseUnsupportedOptions(const std::string& name, const Value& cmd) {
    auto check = [](const Value& v) -> Error {
      for (const char* opt : {"collation", "arrayFilters"})
        if (!v.Get(opt).IsMissing())
          return Error(kInvalidOptions, std::string("the option '") + opt + "' is not supported by this store");
      return Error();
    };
    if (Error e = check(cmd)) return e;
    // Run calls this before any command on a collection, so an unsupported option in the last
    // statement refuses the whole batch before the first one has changed anything.
    const char* list = name == "update" ? "updates" : name == "delete" ? "deletes" : nullptr;
    if (list)
      for (const Field& f : cmd.Get(list).Items())
        if (Error e = check(f.second)) return e;
    return Error();
  }

  Value Update(const std::string& db, const std::string& coll, const Value& cmd) {
    const Value& updates = cmd.Get("updates");
    if (!updates.IsArray()) return ErrorReply(Error(kFailedToParse, "update needs an array of updates"));
    bool ordered = cmd.Get("ordered").type != Type::kBool || cmd.Get("ordered").b;
    int64_t n = 0, modified = 0;
    Value upserted = Value::Array(), errors = Value::Array();
    size_t index = 0;
    for (const Field& f : updates.Items()) {
      const Value& u = f.second;
      const Value& def = u.Get("u");
      bool multi = Truthy(u.Get("multi")), upsert = Truthy(u.Get("upsert"));
      WriteResult w;
      Error e;
      if (def.IsArray()) {
        e = Error(kFailedToParse, "pipeline-style updates are not supported by this store");
      } else if (!def.IsDoc()) {
        e = Error(kFailedToParse, "update needs an update document");
      } else {
        // The first field name decides the kind: { $set: { a: 1 } } goes to Update, { a: 1 } and
        // the empty document go to Replace.
        bool ops = !def.Items().empty() && !def.Items()[0].first.empty() && def.Items()[0].first[0] == '$';
        if (!ops && multi) {
          e = Error(kFailedToParse, "multi update is not supported for replacement-style update");
        } else if (ops) {
          e = store->Update(db, coll, Enc(u.Get("q")), Enc(def), multi, upsert, &w);
        } else {
          e = store->Replace(db, coll, Enc(u.Get("q")), Enc(def), upsert, &w);
        }
      }
      if (e) {
        errors.kids->emplace_back(std::string(), WriteError(index, e));
        // Leaves before later statements are tried. In an unordered batch the loop goes on and
        // index still advances, so it stays in step with the client's list.
        if (ordered) break;
      } else {
        n += w.matched;
        modified += w.modified;
        // An upsert counts in n but not in nModified. The store hands back the new id wrapped in
        // an encoded document, from which _id is taken together with its type.
        if (!w.upserted_id.empty()) {
          ++n;
          Value id;
          DecodeDocument(w.upserted_id, &id);
          upserted.kids->emplace_back(std::string(), Value::Doc({{"index", Value::Int32(int32_t(index))}, {"_id", id.Get("_id")}}));
        }
      }
      ++index;
    }
    Value r = Value::Doc({{"n", Value::Int32(int32_t(n))}, {"nModified", Value::Int32(int32_t(modified))}});
    if (!upserted.Items().empty()) r.Set("upserted", upserted);
    if (!errors.Items().empty()) r.Set("writeErrors", errors);
    return Ok(r);
  }

  Value Delete(const std::string& db, const std::string& coll, const Value& cmd) {
    const Value& deletes = cmd.Get("deletes");
    if (!deletes.IsArray()) return ErrorReply(Error(kFailedToParse, "delete needs an array of deletes"));
    bool ordered = cmd.Get("ordered").type != Type::kBool || cmd.Get("ordered").b;
    int64_t n = 0;
    Value errors = Value::Array();
    size_t index = 0;
    for (const Field& f : deletes.Items()) {
      WriteResult w;
      // In the delete command limit 0 stands for all matches, so 0 or an absent limit passes true
      // and a limit of 1 passes false.
      Error e = store->Delete(db, coll, Enc(f.second.Get("q")), IntArg(f.second.Get("limit"), 0) == 0, &w);
      if (e) {
        errors.kids->emplace_back(std::string(), WriteError(index, e));
        if (ordered) break;
      }
      n += w.deleted;
      ++index;
    }
    Value r = Value::Doc({{"n", Value::Int32(int32_t(n))}});
    if (!errors.Items().empty()) r.Set("writeErrors", errors);
    return Ok(r);
  }

  Value FindAndModify(const std::string& db, const std::string& coll, const Value& cmd) {
    FindAndModifyRequest req;
    // These strings live until the method returns, past the store call, so req may refer to them
    // without copying.
    std::string filter = Enc(cmd.Get("query")), sort = Enc(cmd.Get("sort")), update = Enc(cmd.Get("update")),
                fields = Enc(cmd.Get("fields"));
    // Must be asked of the command itself: Enc has already turned an array into an empty string,
    // and the check for a missing update further down would not catch it.
    if (cmd.Get("update").IsArray()) return ErrorReply(Error(kFailedToParse, "pipeline-style updates are not supported by this store"));
    req.filter = filter;
    req.sort = sort;
    req.update = update;
    req.projection = fields;
    req.remove = Truthy(cmd.Get("remove"));
    req.upsert = Truthy(cmd.Get("upsert"));
    req.return_new = Truthy(cmd.Get("new"));
    // The write concern "not journaled" is answered before the disk is waited for.
    const Value& journal = cmd.Get("writeConcern").Get("j");
    // Only writeConcern: { j: false } clears sync. An absent write concern gives a missing Value
    // at both steps and leaves it set.
    req.sync = journal.type != Type::kBool || journal.b;
    if (!req.remove && cmd.Get("update").IsMissing()) return ErrorReply(Error(kFailedToParse, "Either an update or remove=true must be specified"));
    WriteResult w;
    auto [doc, err] = store->FindAndModify(db, coll, req, &w);
    if (err) return ErrorReply(err);
    // A returned document alone does not decide n: an upsert that returns the state before the
    // change has no document to give, yet reports n: 1 through its new id.
    Value last = Value::Doc({{"n", Value::Int32(int32_t(doc || !w.upserted_id.empty() || w.matched ? 1 : 0))}});
    if (!req.remove) last.Set("updatedExisting", Value::Bool(w.matched > 0));
    if (!w.upserted_id.empty()) {
      Value id;
      DecodeDocument(w.upserted_id, &id);
      last.Set("upserted", id.Get("_id"));
    }
    return Ok(Value::Doc({{"lastErrorObject", last}, {"value", doc ? Decoded(doc) : Value::Null()}}));
  }

  Value ListCollections(const std::string& db, const Value& cmd) {
    auto [names, err] = store->ListCollections(db);
    if (err) return ErrorReply(err);
    std::shared_ptr<const Matcher> m;
    // The filter runs over the description documents built below, not over stored data: { name:
    // "a" } keeps the collection of that name. Without a filter m stays null and all names pass.
    if (cmd.Get("filter").IsDoc()) {
      auto [mm, merr] = Matcher::Compile(cmd.Get("filter"));
      if (merr) return ErrorReply(merr);
      m = mm;
    }
    std::vector<DocBytes> docs;
    for (const std::string& n : names) {
      Value d = Value::Doc({{"name", Value::String(n)}, {"type", Value::String("collection")}, {"options", Value::Doc()},
                            {"info", Value::Doc({{"readOnly", Value::Bool(false)}})}});
      if (m && !m->Matches(d)) continue;
      docs.push_back(std::make_shared<const std::string>(EncodeDocument(d)));
    }
    return CursorReply(db + ".$cmd.listCollections", std::move(docs), -1, false, "firstBatch");
  }

  Value CreateIndexes(const std::string& db, const std::string& coll, const Value& cmd) {
    const Value& list = cmd.Get("indexes");
    if (!list.IsArray() || list.Items().empty())
      return ErrorReply(Error(kFailedToParse, "Must specify at least one index to create"));
    // The index list and the collection names must be read before the loop, since creating an
    // index can change both and the reply reports the state before.
    auto [before, berr] = store->ListIndexes(db, coll);
    if (berr) return ErrorReply(berr);
    auto [colls, cerr] = store->ListCollections(db);
    if (cerr) return ErrorReply(cerr);
    bool existed = std::find(colls.begin(), colls.end(), coll) != colls.end();
    for (const Field& f : list.Items()) {
      const Value& ix = f.second;
      if (!ix.IsDoc() || !ix.Get("key").IsDoc()) return ErrorReply(Error(kFailedToParse, "The 'key' field is required for an index"));
      // Unknown options are refused by name. "v", "background" and "ns" are accepted but not
      // handed to the store.
      for (const Field& opt : ix.Items())
        if (opt.first != "key" && opt.first != "name" && opt.first != "unique" && opt.first != "v" && opt.first != "background" &&
            opt.first != "ns")
          return ErrorReply(Error(kInvalidOptions, "the index option '" + opt.first + "' is not supported by this store"));
      IndexDefinition definition;
      definition.keys = EncodeDocument(ix.Get("key"));
      definition.name = ix.Get("name").IsString() ? ix.Get("name").s : std::string();
      definition.unique = Truthy(ix.Get("unique"));
      if (Error e = store->CreateIndex(db, coll, definition)) return ErrorReply(e);
    }
    auto [after, aerr] = store->ListIndexes(db, coll);
    if (aerr) return ErrorReply(aerr);
    // An empty list, as for a collection that did not exist yet, is reported as one index.
    int32_t was = before.empty() ? 1 : int32_t(before.size());
    return Ok(Value::Doc({{"numIndexesBefore", Value::Int32(was)},
                          {"numIndexesAfter", Value::Int32(int32_t(after.size()))},
                          {"createdCollectionAutomatically", Value::Bool(!existed)}}));
  }

  Value ListIndexes(const std::string& db, const std::string& coll, const Value& cmd) {
    auto [list, err] = store->ListIndexes(db, coll);
    if (err) return ErrorReply(err);
    // The store's empty list is taken to mean that the collection does not exist, so that it gives
    // an error and not an empty cursor.
    if (list.empty()) return ErrorReply(Error(kNamespaceNotFound, "ns does not exist: " + db + "." + coll));
    std::vector<DocBytes> docs;
    for (std::string& b : list) docs.push_back(std::make_shared<const std::string>(std::move(b)));
    return CursorReply(db + "." + coll, std::move(docs), IntArg(cmd.Get("cursor").Get("batchSize"), 101), false, "firstBatch");
  }

  Value DropIndexes(const std::string& db, const std::string& coll, const Value& cmd) {
    // Read once before anything is dropped: it shows whether the collection exists, resolves a key
    // document to a name and supplies nIndexesWas.
    auto [list, lerr] = store->ListIndexes(db, coll);
    if (lerr) return ErrorReply(lerr);
    if (list.empty()) return ErrorReply(Error(kNamespaceNotFound, "ns not found " + db + "." + coll));
    const Value& which = cmd.Get("index");
    std::vector<std::string> names;
    if (which.IsString()) {
      names.push_back(which.s);
    } else if (which.IsArray()) {
      // Collects all names first, so an element of the wrong type is refused before any index has
      // been dropped.
      for (const Field& f : which.Items()) {
        if (!f.second.IsString()) return ErrorReply(Error(kTypeMismatch, "dropIndexes takes index names"));
        names.push_back(f.second.s);
      }
    } else if (which.IsDoc()) {
      // By keys: the index whose key document is these keys.
      for (const std::string& b : list) {
        Value d;
        if (DecodeDocument(b, &d)) continue;
        // Compares encoded bytes, so field order and number types count: { a: 1, b: 1 } does not
        // find an index on { b: 1, a: 1 }.
        if (EncodeDocument(d.Get("key")) == EncodeDocument(which)) names.push_back(d.Get("name").s);
      }
      if (names.empty()) return ErrorReply(Error(kIndexNotFound, "can't find index with key: " + ToText(which)));
    } else {
      return ErrorReply(Error(kTypeMismatch, "dropIndexes needs an index name, a list of names or a key document"));
    }
    for (const std::string& n : names)
      if (Error e = store->DropIndex(db, coll, n)) return ErrorReply(e);
    return Ok(Value::Doc({{"nIndexesWas", Value::Int32(int32_t(list.size()))}}));
  }

  // Dispatches on the name of the command's first field, whose value is the collection name for
  // the commands that work on one. Commands that need no collection are answered before that name
  // is checked.
  Value Run(const std::string& db, const Value& cmd, int32_t conn) {
    if (cmd.Items().empty()) return ErrorReply(Error(kBadValue, "empty command"));
    const std::string name = cmd.Items()[0].first;
    const Value& arg = cmd.Items()[0].second;
    std::string coll = arg.IsString() ? arg.s : std::string();
    if (name == "hello" || name == "isMaster" || name == "ismaster") return Hello(conn);
    if (name == "ping" || name == "endSessions" || name == "killAllSessions") return Ok();
    if (name == "buildInfo" || name == "buildinfo")
      return Ok(Value::Doc({{"version", Value::String("5.0.0")},
                            {"versionArray", Value::Array({{"", Value::Int32(5)}, {"", Value::Int32(0)}, {"", Value::Int32(0)}, {"", Value::Int32(0)}})},
                            {"maxBsonObjectSize", Value::Int32(16 * 1024 * 1024)}}));
    if (name == "getMore") return GetMore(db, cmd);
    if (name == "killCursors") return KillCursors(cmd);
    if (name == "listCollections") return ListCollections(db, cmd);
    if (name == "listDatabases") {
      auto [names, err] = store->ListDatabases();
      if (err) return ErrorReply(err);
      Value arr = Value::Array();
      for (const std::string& n : names)
        arr.kids->emplace_back(std::string(), Value::Doc({{"name", Value::String(n)}, {"sizeOnDisk", Value::Int64(0)}, {"empty", Value::Bool(false)}}));
      return Ok(Value::Doc({{"databases", arr}, {"totalSize", Value::Int64(0)}}));
    }
    if (name == "dropDatabase") {
      if (Error e = store->DropDatabase(db)) return ErrorReply(e);
      return Ok();
    }
    static const std::set<std::string> on_collection = {"find",          "aggregate", "count",         "insert",
                                                        "update",        "delete",    "findAndModify", "drop",
                                                        "createIndexes", "listIndexes", "dropIndexes"};
    // Asked before the collection name is checked, so an unknown command is reported as such and
    // not as a bad namespace. A new command on a collection needs an entry in this set as well as
    // its branch below.
    if (!on_collection.count(name)) return ErrorReply(Error(59, "no such command: '" + name + "'"));
    if (coll.empty()) return ErrorReply(Error(kInvalidNamespace, "collection name must be a non-empty string"));
    std::string ns = db + "." + coll;
    if (Error e = RefuseUnsupportedOptions(name, cmd)) return ErrorReply(e);
    if (name == "createIndexes") return CreateIndexes(db, coll, cmd);
    if (name == "listIndexes") return ListIndexes(db, coll, cmd);
    if (name == "dropIndexes") return DropIndexes(db, coll, cmd);
    if (name == "find") {
      FindRequest req;
      std::string filter = Enc(cmd.Get("filter")), proj = Enc(cmd.Get("projection")), sort = Enc(cmd.Get("sort"));
      req.filter = filter;
      req.projection = proj;
      req.sort = sort;
      req.skip = IntArg(cmd.Get("skip"), 0);
      int64_t limit = IntArg(cmd.Get("limit"), 0);
      // A negative limit asks for a single batch of that many documents: -5 becomes limit 5 with
      // single set, so no cursor stays open.
      bool single = Truthy(cmd.Get("singleBatch")) || limit < 0;
      req.limit = limit < 0 ? -limit : limit;
      auto [docs, err] = store->Find(db, coll, req);
      if (err) return ErrorReply(err);
      return CursorReply(ns, std::move(docs), IntArg(cmd.Get("batchSize"), 101), single, "firstBatch");
    }
    if (name == "aggregate") {
      const Value& pipe = cmd.Get("pipeline");
      if (!pipe.IsArray()) return ErrorReply(Error(kFailedToParse, "'pipeline' option must be specified as an array"));
      Value as_doc = pipe;
      // EncodeDocument takes a document, so the array is relabelled as one. as_doc is a copy that
      // shares the stages with pipe; only its own type changes.
      as_doc.type = Type::kDocument;
      auto [docs, err] = store->Aggregate(db, coll, EncodeDocument(as_doc));
      if (err) return ErrorReply(err);
      return CursorReply(ns, std::move(docs), IntArg(cmd.Get("cursor").Get("batchSize"), 101), false, "firstBatch");
    }
    if (name == "count") {
      auto [n, err] = store->Count(db, coll, Enc(cmd.Get("query")), IntArg(cmd.Get("skip"), 0), IntArg(cmd.Get("limit"), 0));
      if (err) return ErrorReply(err);
      return Ok(Value::Doc({{"n", Value::Integer(n)}}));
    }
    if (name == "insert") return Insert(db, coll, cmd);
    if (name == "update") return Update(db, coll, cmd);
    if (name == "delete") return Delete(db, coll, cmd);
    if (name == "findAndModify") return FindAndModify(db, coll, cmd);
    if (name == "drop") {
      if (Error e = store->DropCollection(db, coll)) return ErrorReply(e);
      return Ok(Value::Doc({{"ns", Value::String(ns)}, {"nIndexesWas", Value::Int32(1)}}));
    }
    return ErrorReply(Error(59, "no such command: '" + name + "'"));
  }
};

WireServer::WireServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The threads must be joined before Impl goes away: they use its members, and destroying a
// joinable std::thread ends the process.
WireServer::~WireServer() { Stop(); }

int WireServer::Port() const { return impl_->port; }

std::pair<std::unique_ptr<WireServer>, Error> WireServer::Start(std::shared_ptr<Store> store, const std::string& address, int port) {
  auto impl = std::make_unique<Impl>();
  impl->store = std::move(store);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  // Only numeric IPv4 addresses are read; a name such as "localhost" is refused, since nothing is
  // looked up.
  if (inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1)
    return {nullptr, Error(kBadValue, "wire server: not an IPv4 address: " + address)};
  // Without authentication the front may only be reached from this machine.
  if ((ntohl(sa.sin_addr.s_addr) >> 24) != 127)
    return {nullptr, Error(kBadValue, "wire server: only loopback addresses (127.0.0.0/8) may be served, not " + address)};
  impl->listen_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (impl->listen_fd < 0) return {nullptr, Error(kInternalError, std::string("wire server: socket: ") + strerror(errno))};
  int one = 1;
  // Lets a restarted server bind its port again while connections of the previous run are still in
  // TIME_WAIT.
  setsockopt(impl->listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(impl->listen_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(impl->listen_fd, 64) != 0) {
    // Taken before close, which may overwrite errno.
    std::string why = strerror(errno);
    close(impl->listen_fd);
    return {nullptr, Error(kInternalError, "wire server: cannot listen on " + address + ":" + std::to_string(port) + ": " + why)};
  }
  // Asks for the port actually bound: with port 0 the system picks one, and Port returns that
  // number.
  socklen_t len = sizeof sa;
  getsockname(impl->listen_fd, reinterpret_cast<sockaddr*>(&sa), &len);
  impl->port = ntohs(sa.sin_port);
  // The Impl object stays where it is on the heap when its unique_ptr moves into the WireServer,
  // so the pointer remains valid. The thread starts last because it reads listen_fd.
  Impl* raw = impl.get();
  impl->acceptor = std::thread([raw] { raw->Accept(); });
  return {std::unique_ptr<WireServer>(new WireServer(std::move(impl))), Error()};
}

void WireServer::Stop() {
  // Only the first call does the work; the destructor's call after an explicit Stop returns here.
  if (!impl_ || impl_->stopping.exchange(true)) return;
  // Wakes an acceptor blocked in accept, which close alone would not reliably do.
  shutdown(impl_->listen_fd, SHUT_RDWR);
  close(impl_->listen_fd);
  // Joined before the lists are taken below, so no connection can be added after them.
  if (impl_->acceptor.joinable()) impl_->acceptor.join();
  std::map<uint64_t, std::thread> workers;
  std::vector<std::thread> finished;
  {
    std::lock_guard<std::mutex> lk(impl_->mu);
    // Shuts down without closing: a blocked recv returns, and the connection's thread then closes
    // the descriptor itself. Closing here could let the number be reused while that thread still
    // reads from it.
    for (int fd : impl_->clients) shutdown(fd, SHUT_RDWR);
    workers = std::move(impl_->workers);
    impl_->workers.clear();
    finished = std::move(impl_->finished);
    impl_->finished.clear();
  }
  // Joined without mu, because a thread that is ending needs that lock for its cleanup and would
  // otherwise wait forever.
  for (auto& [worker, t] : workers)
    if (t.joinable()) t.join();
  for (auto& t : finished)
    if (t.joinable()) t.join();
}

}  // namespace docstore
