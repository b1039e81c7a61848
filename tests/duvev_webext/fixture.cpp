/*
 * Implements the helpers declared in fixture.h: file access, the store of StoreTest and the
 * connections with injected read failures. A FailingConnection wraps a real one and hands out a
 * FailingQuery around each new query. That query passes building and writing on to the real query
 * but returns itself from the building calls, so the chain ends at its own Cursor, where the
 * collection name decides whether the read fails.
 */
#include "fixture.h"

#include <fcntl.h>

#include <cstdio>

#include "dalven/cursor.h"
#include "toolkit/convert.h"

namespace duvev_webext_test {

// A file that cannot be opened gives an empty string, not an error, so callers that need the
// content must check for that.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // The stream is a temporary: it is flushed and closed at the end of this statement, so the
  // content is in the file when the function returns.
  std::ofstream(path, std::ios::binary) << content;
}

namespace {

// Must be owned by a shared_ptr, since the building calls return shared_from_this();
// FailingConnection::NewQuery creates it with make_shared.
class FailingQuery : public dalven::IQuery, public std::enable_shared_from_this<FailingQuery> {
 public:
  FailingQuery(dalven::QueryPtr inner, std::set<std::string> failing, bool withError)
      : inner_(std::move(inner)), failing_(std::move(failing)), withError_(withError) {}

  dalven::QueryPtr AddPart(dalven::QueryPartPtr part) override { return Chain(inner_->AddPart(part)); }
  dalven::QueryPtr Aggr(const std::string& op, const toolkit::Value& field, const std::string& alias) override {
    return Chain(inner_->Aggr(op, field, alias));
  }
  void Close() override { inner_->Close(); }
  dalven::QueryPtr Command(const std::string& name, const toolkit::Value& value) override {
    return Chain(inner_->Command(name, value));
  }
  toolkit::Value Config(const std::string& key, const toolkit::Value& def) override { return inner_->Config(key, def); }
  dalven::ConnectionPtr Connection() override { return inner_->Connection(); }
  std::pair<dalven::CursorPtr, toolkit::Error> Cursor(const toolkit::M& settings) override {
    // The collection is known only from the From part collected by the inner query, so it is
    // looked up here and not when From is called. With {"probe"} as the failing set, From("probe")
    // ends in "injected read failure of probe", while other collections get the real cursor.
    for (const auto& part : inner_->Parts())
      if (part->PartType == dalven::PartFrom && failing_.count(toolkit::ToString(part->Value))) {
        // Neither a cursor nor an error: a caller that tests only the error would go on to use a
        // null cursor.
        if (!withError_) return {nullptr, toolkit::Error()};
        return {nullptr, toolkit::Error("injected read failure of " + toolkit::ToString(part->Value))};
      }
    return inner_->Cursor(settings);
  }
  dalven::QueryPtr Delete() override { return Chain(inner_->Delete()); }
  // Exec, ExecOut and SetEach do not consult the failing set, so a collection whose reads fail can
  // still be written.
  toolkit::Error Exec(const toolkit::M& parms) override { return inner_->Exec(parms); }
  std::pair<int64_t, toolkit::Error> ExecOut(const toolkit::M& parms) override { return inner_->ExecOut(parms); }
  toolkit::Error SetEach(const std::vector<dalven::KeysById>& items, size_t* done) override {
    return inner_->SetEach(items, done);
  }
  dalven::QueryPtr From(const std::string& table) override { return Chain(inner_->From(table)); }
  dalven::QueryPtr Group(const std::vector<std::string>& fields) override { return Chain(inner_->Group(fields)); }
  bool HasConfig(const std::string& key) override { return inner_->HasConfig(key); }
  dalven::QueryPtr Insert() override { return Chain(inner_->Insert()); }
  dalven::QueryPtr Order(const std::vector<std::string>& fields) override { return Chain(inner_->Order(fields)); }
  dalven::QueryParts Parts() override { return inner_->Parts(); }
  toolkit::Error Prepare() override { return inner_->Prepare(); }
  dalven::QueryPtr Save() override { return Chain(inner_->Save()); }
  dalven::QueryPtr Select(const std::vector<std::string>& fields) override { return Chain(inner_->Select(fields)); }
  dalven::QueryPtr SetConfig(const std::string& key, const toolkit::Value& value) override {
    return Chain(inner_->SetConfig(key, value));
  }
  dalven::QueryPtr SetConnection(dalven::ConnectionPtr conn) override { return Chain(inner_->SetConnection(conn)); }
  // The argument is ignored and nothing is passed to the inner query; the wrapper stays the head
  // of the chain.
  dalven::QueryPtr SetThis(const dalven::QueryPtr&) override { return shared_from_this(); }
  dalven::QueryPtr Skip(int64_t n) override { return Chain(inner_->Skip(n)); }
  dalven::QueryPtr Take(int64_t n) override { return Chain(inner_->Take(n)); }
  dalven::QueryPtr Update() override { return Chain(inner_->Update()); }
  dalven::QueryPtr Where(const dalven::Filters& filters) override { return Chain(inner_->Where(filters)); }

 private:
  // The argument is evaluated for its effect on the inner query, and its result is dropped. This
  // relies on building calls changing inner_ in place. Returning the inner pointer instead would
  // drop the wrapper out of the chain, and Cursor would no longer fail.
  dalven::QueryPtr Chain(const dalven::QueryPtr&) { return shared_from_this(); }

  dalven::QueryPtr inner_;
  std::set<std::string> failing_;
  bool withError_;
};

// Shares the wrapped connection rather than opening a second one, so Close, SetInfo and SetFb act
// on the original too.
class FailingConnection : public dalven::IConnection {
 public:
  FailingConnection(dalven::ConnectionPtr inner, std::set<std::string> failing, bool withError)
      : inner_(std::move(inner)), failing_(std::move(failing)), withError_(withError) {}
  void Close() override { inner_->Close(); }
  toolkit::Error Connect() override { return inner_->Connect(); }
  std::shared_ptr<dalven::IFilterBuilder> Fb() override { return inner_->Fb(); }
  dalven::ConnectionInfoPtr Info() override { return inner_->Info(); }
  std::shared_ptr<dalven::IQuery> NewQuery() override {
    // Each query gets its own copy of the failing set.
    return std::make_shared<FailingQuery>(inner_->NewQuery(), failing_, withError_);
  }
  std::vector<std::string> ObjectNames(const dalven::ObjTypeEnum& kind) override { return inner_->ObjectNames(kind); }
  void SetFb(std::shared_ptr<dalven::IFilterBuilder> fb) override { inner_->SetFb(std::move(fb)); }
  void SetInfo(dalven::ConnectionInfoPtr info) override { inner_->SetInfo(std::move(info)); }

 private:
  dalven::ConnectionPtr inner_;
  std::set<std::string> failing_;
  bool withError_;
};

}  // namespace

dalven::ConnectionPtr FailingReads(dalven::ConnectionPtr inner, std::set<std::string> failing) {
  return std::make_shared<FailingConnection>(std::move(inner), std::move(failing), true);
}

dalven::ConnectionPtr CursorlessReads(dalven::ConnectionPtr inner, std::set<std::string> failing) {
  return std::make_shared<FailingConnection>(std::move(inner), std::move(failing), false);
}

void StoreTest::SetUp() {
  folder_ = std::make_unique<TempFolder>();
  host_ = "embedded:" + folder_->Path() + "/store";
  auto [conn, err] = dalven::NewConnection("mongo", dalven::ConnectionInfo{host_, kDatabase, "", "", toolkit::M()});
  ASSERT_FALSE(err) << err.Text();
  auto cerr = conn->Connect();
  ASSERT_FALSE(cerr) << cerr.Text();
  // Set only after Connect has succeeded. An ASSERT above leaves SetUp early with conn_ null,
  // which TearDown allows for.
  conn_ = conn;
  ctx_ = orm::New(conn_);
}

void StoreTest::TearDown() {
  // The context goes first because it was built on the connection, then the connection is closed,
  // and the folder is removed last because the store's files lie in it.
  ctx_.reset();
  if (conn_) conn_->Close();
  conn_.reset();
  folder_.reset();
}

void StoreTest::Insert(const std::string& table, const toolkit::Value& doc) {
  auto q = conn_->NewQuery()->From(table)->Insert();
  auto err = q->Exec(toolkit::M{{"data", doc}});
  // Closed before the assertion, which would return from the function on a failure and skip it.
  q->Close();
  ASSERT_FALSE(err) << err.Text();
}

std::vector<toolkit::M> StoreTest::All(const std::string& table) {
  std::vector<toolkit::M> rows;
  auto q = conn_->NewQuery()->From(table);
  auto [cur, err] = q->Cursor();
  // EXPECT and not ASSERT, as the function returns a value; after a failed read the caller gets
  // the rows fetched so far, possibly none.
  EXPECT_FALSE(err) << err.Text();
  if (cur) {
    auto ferr = cur->Fetch(&rows, 0, true);
    EXPECT_FALSE(ferr) << ferr.Text();
  }
  q->Close();
  return rows;
}

}  // namespace duvev_webext_test
