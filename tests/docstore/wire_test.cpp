// The wire front under bad input: every bad message gets MongoDB's error answer or a closed
// connection, and the server keeps serving other clients.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "docstore/store.h"
#include "docstore/value.h"
#include "docstore/wire_server.h"
#include "shell_values.h"
#include "temp_store.h"

namespace docstore {
namespace {

void PutI32(std::string& out, int32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(char(uint32_t(v) >> (8 * k)));
}

std::string OpMsg(const std::string& body_bson, int32_t id = 7) {
  std::string payload;
  PutI32(payload, 0);
  payload.push_back(0);
  payload += body_bson;
  std::string msg;
  PutI32(msg, int32_t(16 + payload.size()));
  PutI32(msg, id);
  PutI32(msg, 0);
  PutI32(msg, 2013);
  return msg + payload;
}

class WireTest : public TempStoreTest {
 protected:
  void SetUp() override {
    TempStoreTest::SetUp();
    if (HasFatalFailure()) return;
    auto [w, werr] = WireServer::Start(store_);
    ASSERT_FALSE(werr) << werr.Text();
    server_ = std::move(w);
  }
  void TearDown() override {
    server_.reset();
    TempStoreTest::TearDown();
  }
  int Connect() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(server_->Port()));
    inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    timeval tv{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
  }
  static void Send(int fd, const std::string& s) { ASSERT_EQ(send(fd, s.data(), s.size(), MSG_NOSIGNAL), ssize_t(s.size())); }
  // The reply's body document; a missing Value when the connection closed.
  static Value Reply(int fd) {
    char header[16];
    size_t got = 0;
    while (got < 16) {
      ssize_t r = recv(fd, header + got, 16 - got, 0);
      if (r <= 0) return Value();
      got += size_t(r);
    }
    int32_t len;
    memcpy(&len, header, 4);
    std::string body(size_t(len - 16), '\0');
    got = 0;
    while (got < body.size()) {
      ssize_t r = recv(fd, body.data() + got, body.size() - got, 0);
      if (r <= 0) return Value();
      got += size_t(r);
    }
    Value v;
    EXPECT_FALSE(DecodeDocument(std::string_view(body).substr(5), &v));
    return v;
  }
  static bool Closed(int fd) {
    char c;
    return recv(fd, &c, 1, 0) <= 0;
  }
  // A fresh client still gets answers.
  void StillServes() {
    int fd = Connect();
    Send(fd, OpMsg(EncodeDocument(Value::Doc({{"ping", Value::Int32(1)}, {"$db", Value::String("admin")}}))));
    Value r = Reply(fd);
    EXPECT_EQ(r.Get("ok").AsDouble(), 1.0);
    close(fd);
  }

  std::unique_ptr<WireServer> server_;
};

TEST_F(WireTest, UnknownCommandGetsCommandNotFound) {
  int fd = Connect();
  Send(fd, OpMsg(EncodeDocument(Value::Doc({{"frobnicate", Value::Int32(1)}, {"$db", Value::String("admin")}}))));
  Value r = Reply(fd);
  EXPECT_EQ(r.Get("ok").AsDouble(), 0.0);
  EXPECT_EQ(r.Get("code").AsInt64(), 59);
  EXPECT_EQ(r.Get("errmsg").s, "no such command: 'frobnicate'");
  // The same connection goes on.
  Send(fd, OpMsg(EncodeDocument(Value::Doc({{"hello", Value::Int32(1)}, {"$db", Value::String("admin")}}))));
  EXPECT_TRUE(Reply(fd).Get("isWritablePrimary").b);
  close(fd);
}

// Options that would change the answer and that the store lacks are refused by name.
TEST_F(WireTest, UnsupportedOptionsAreRefusedByName) {
  using shell::V;
  struct Case {
    const char* cmd;
    const char* refused;  // the option named in the error; null when the command runs
  } cases[] = {
      {"{find: \"c\", filter: {}, $db: \"app\"}", nullptr},
      {"{find: \"c\", filter: {}, collation: {locale: \"en\", strength: 2}, $db: \"app\"}", "collation"},
      {"{aggregate: \"c\", pipeline: [], cursor: {}, collation: {locale: \"en\"}, $db: \"app\"}", "collation"},
      {"{count: \"c\", query: {}, collation: {locale: \"en\"}, $db: \"app\"}", "collation"},
      {"{update: \"c\", updates: [{q: {}, u: {$set: {\"a.$[x]\": 1}}, arrayFilters: [{x: 1}]}], $db: \"app\"}", "arrayFilters"},
      {"{update: \"c\", updates: [{q: {}, u: {$set: {a: 1}}, collation: {locale: \"en\"}}], $db: \"app\"}", "collation"},
      {"{update: \"c\", updates: [{q: {}, u: {$set: {a: 1}}}], $db: \"app\"}", nullptr},
      {"{delete: \"c\", deletes: [{q: {}, limit: 1, collation: {locale: \"en\"}}], $db: \"app\"}", "collation"},
      {"{findAndModify: \"c\", query: {}, update: {$set: {a: 1}}, arrayFilters: [], $db: \"app\"}", "arrayFilters"},
  };
  int fd = Connect();
  for (const auto& c : cases) {
    Send(fd, OpMsg(EncodeDocument(V(c.cmd))));
    Value r = Reply(fd);
    if (!c.refused) {
      EXPECT_EQ(r.Get("ok").AsDouble(), 1.0) << c.cmd << ": " << r.Get("errmsg").s;
      continue;
    }
    EXPECT_EQ(r.Get("ok").AsDouble(), 0.0) << c.cmd;
    EXPECT_EQ(r.Get("code").AsInt64(), kInvalidOptions) << c.cmd;
    EXPECT_EQ(r.Get("errmsg").s, std::string("the option '") + c.refused + "' is not supported by this store") << c.cmd;
  }
  close(fd);
}

// An insert's elements are documents: one that is not refuses the whole command, nothing stored.
TEST_F(WireTest, InsertOfANonDocumentIsRefusedWhole) {
  using shell::V;
  int fd = Connect();
  for (const char* cmd : {"{insert: \"nd\", documents: [{_id: 1}, 5], $db: \"app\"}",
                          "{insert: \"nd\", documents: [\"text\"], ordered: false, $db: \"app\"}",
                          "{insert: \"nd\", documents: [{_id: 2}, [1, 2]], $db: \"app\"}"}) {
    Send(fd, OpMsg(EncodeDocument(V(cmd))));
    Value r = Reply(fd);
    EXPECT_EQ(r.Get("ok").AsDouble(), 0.0) << cmd;
    EXPECT_EQ(r.Get("code").AsInt64(), kTypeMismatch) << cmd;
  }
  Send(fd, OpMsg(EncodeDocument(V("{count: \"nd\", query: {}, $db: \"app\"}"))));
  Value counted = Reply(fd);
  EXPECT_EQ(counted.Get("n").AsInt64(), 0) << counted.Get("errmsg").s;
  close(fd);
}

TEST_F(WireTest, MalformedDocumentGetsInvalidBson) {
  int fd = Connect();
  std::string bad = EncodeDocument(Value::Doc({{"ping", Value::Int32(1)}}));
  bad[4] = 0x42;  // an unknown element type
  Send(fd, OpMsg(bad));
  Value r = Reply(fd);
  EXPECT_EQ(r.Get("code").AsInt64(), 22);
  close(fd);
  StillServes();
}

TEST_F(WireTest, TruncatedMessageClosesOnlyThatConnection) {
  int fd = Connect();
  std::string msg = OpMsg(EncodeDocument(Value::Doc({{"ping", Value::Int32(1)}, {"$db", Value::String("admin")}})));
  Send(fd, msg.substr(0, msg.size() - 6));
  shutdown(fd, SHUT_WR);
  EXPECT_TRUE(Closed(fd));
  close(fd);
  // A message whose sections overrun it is refused by closing.
  int fd2 = Connect();
  std::string lying = msg;
  lying[16 + 5] = char(0x7f);  // the body document claims more bytes than the message holds
  Send(fd2, lying);
  EXPECT_TRUE(Closed(fd2));
  close(fd2);
  StillServes();
}

// The thread stacks mapped in this process: writable mappings of exactly the default stack size. A
// thread that ended keeps its stack until it is joined. (The address space as a whole is no measure:
// every thread that allocates may add a malloc arena of its own, which stays after the thread.)
size_t StackMappings(size_t stack) {
  std::ifstream in("/proc/self/maps");
  std::string line;
  size_t count = 0;
  while (std::getline(in, line)) {
    unsigned long long from = 0, to = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %4s", &from, &to, perms) != 3) continue;
    if (to - from == stack && perms[0] == 'r' && perms[1] == 'w') ++count;
  }
  return count;
}

TEST_F(WireTest, ThreadsOfClosedConnectionsAreJoinedWhileServing) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_getattr_default_np(&attr), 0);
  size_t stack = 0;
  pthread_attr_getstacksize(&attr, &stack);
  pthread_attr_destroy(&attr);
  ASSERT_GT(stack, 0u);
  StillServes();
  const size_t before = StackMappings(stack);
  const size_t connections = 60;
  for (size_t k = 0; k < connections; ++k) StillServes();
  // A thread whose client has gone ends when it next runs, and is joined at the next connection: on a
  // busy machine several can still be on their way out, so each further connection gives them that
  // chance. A server that never joins them keeps a stack for each one instead.
  const size_t bound = connections / 3;
  size_t grown = 0;
  for (size_t k = 0; k < 4 * connections; ++k) {
    StillServes();
    const size_t now = StackMappings(stack);
    grown = now > before ? now - before : 0;
    if (grown < bound) break;
  }
  // A stack cache and a few threads still ending are allowed; one stack per connection is not.
  EXPECT_LT(grown, bound) << grown << " more stacks of " << stack << " bytes mapped";
}

TEST_F(WireTest, OversizedMessageClosesTheConnection) {
  int fd = Connect();
  std::string header;
  PutI32(header, WireServer::kMaxMessageSize + 1);
  PutI32(header, 1);
  PutI32(header, 0);
  PutI32(header, 2013);
  Send(fd, header);
  EXPECT_TRUE(Closed(fd));
  close(fd);
  int fd2 = Connect();
  std::string unknown;
  PutI32(unknown, 21);
  PutI32(unknown, 1);
  PutI32(unknown, 0);
  PutI32(unknown, 9999);  // no such opcode
  unknown.append(5, '\0');
  Send(fd2, unknown);
  EXPECT_TRUE(Closed(fd2));
  close(fd2);
  StillServes();
}

TEST_F(WireTest, CursorsContinueWithGetMoreAndDie) {
  std::vector<std::string> docs;
  for (int i = 0; i < 30; ++i) docs.push_back(EncodeDocument(Value::Doc({{"_id", Value::Int32(i)}})));
  std::vector<std::string_view> views(docs.begin(), docs.end());
  ASSERT_FALSE(store_->Insert("db", "c", views, true, nullptr));
  int fd = Connect();
  Send(fd, OpMsg(EncodeDocument(Value::Doc({{"find", Value::String("c")}, {"batchSize", Value::Int32(10)}, {"$db", Value::String("db")}}))));
  Value r = Reply(fd);
  const Value& cur = r.Get("cursor");
  EXPECT_EQ(cur.Get("firstBatch").Items().size(), 10u);
  int64_t id = cur.Get("id").i;
  ASSERT_NE(id, 0);
  Send(fd, OpMsg(EncodeDocument(Value::Doc({{"getMore", Value::Int64(id)}, {"collection", Value::String("c")},
                                           {"batchSize", Value::Int32(15)}, {"$db", Value::String("db")}}))));
  Value more = Reply(fd);
  EXPECT_EQ(more.Get("cursor").Get("nextBatch").Items().size(), 15u);
  Send(fd, OpMsg(EncodeDocument(Value::Doc({{"killCursors", Value::String("c")},
                                           {"cursors", Value::Array({{"", Value::Int64(id)}})}, {"$db", Value::String("db")}}))));
  EXPECT_EQ(Reply(fd).Get("cursorsKilled").Items().size(), 1u);
  Send(fd, OpMsg(EncodeDocument(Value::Doc({{"getMore", Value::Int64(id)}, {"collection", Value::String("c")}, {"$db", Value::String("db")}}))));
  EXPECT_EQ(Reply(fd).Get("code").AsInt64(), 43);
  close(fd);
}

// A standard client's index commands: create (twice is once), list as a cursor, a unique key
// refused with MongoDB's code, options the store lacks refused by name, drop by name and by keys.
TEST_F(WireTest, IndexCommandsCreateListAndDrop) {
  int fd = Connect();
  auto run = [&](const std::string& text) {
    Value cmd = shell::V(text);
    cmd.Set("$db", Value::String("db"));
    Send(fd, OpMsg(EncodeDocument(cmd)));
    return Reply(fd);
  };
  Value r = run(R"({createIndexes: "c", indexes: [{key: {code: 1}, name: "code_1", unique: true}, {key: {"o.a": -1, b: 1}, name: "oab"}]})");
  EXPECT_EQ(r.Get("ok").AsDouble(), 1.0) << shell::Typed(r);
  EXPECT_EQ(r.Get("numIndexesBefore").AsInt64(), 1);
  EXPECT_EQ(r.Get("numIndexesAfter").AsInt64(), 3);
  EXPECT_TRUE(r.Get("createdCollectionAutomatically").b);
  r = run(R"({createIndexes: "c", indexes: [{key: {code: 1}, name: "code_1", unique: true}]})");
  EXPECT_EQ(r.Get("numIndexesAfter").AsInt64(), 3);
  EXPECT_FALSE(r.Get("createdCollectionAutomatically").b);
  r = run(R"({createIndexes: "c", indexes: [{key: {x: 1}, name: "x_1", sparse: true}]})");
  EXPECT_EQ(r.Get("errmsg").s, "the index option 'sparse' is not supported by this store");

  r = run(R"({listIndexes: "c", cursor: {}})");
  std::vector<std::string> names;
  for (const Field& f : r.Get("cursor").Get("firstBatch").Items()) names.push_back(f.second.Get("name").s);
  EXPECT_EQ(names, std::vector<std::string>({"_id_", "code_1", "oab"}));
  EXPECT_EQ(r.Get("cursor").Get("ns").s, "db.c");
  EXPECT_EQ(run(R"({listIndexes: "none", cursor: {}})").Get("codeName").s, "NamespaceNotFound");

  run(R"({insert: "c", documents: [{_id: 1, code: "A"}]})");
  r = run(R"({insert: "c", documents: [{_id: 2, code: "A"}]})");
  EXPECT_EQ(r.Get("writeErrors").Items().at(0).second.Get("code").AsInt64(), 11000) << shell::Typed(r);

  r = run(R"({dropIndexes: "c", index: {"o.a": -1, b: 1}})");
  EXPECT_EQ(r.Get("nIndexesWas").AsInt64(), 3) << shell::Typed(r);
  EXPECT_EQ(run(R"({dropIndexes: "c", index: "nope"})").Get("codeName").s, "IndexNotFound");
  EXPECT_EQ(run(R"({dropIndexes: "c", index: "*"})").Get("ok").AsDouble(), 1.0);
  r = run(R"({listIndexes: "c", cursor: {}})");
  EXPECT_EQ(r.Get("cursor").Get("firstBatch").Items().size(), 1u);
  close(fd);
}

TEST_F(WireTest, ServesLoopbackOnly) {
  auto [w, err] = WireServer::Start(store_, "0.0.0.0", 0);
  EXPECT_TRUE(err);
  EXPECT_EQ(w, nullptr);
}

}  // namespace
}  // namespace docstore
