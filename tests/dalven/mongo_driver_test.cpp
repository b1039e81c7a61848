// The MongoDB driver against the embedded store, directly and through the store's wire front with the
// libmongoc backend: connection and sessions, filter translation, reading, writing, the stored form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <atomic>
#include <filesystem>
#include <thread>

#include "dalven/dalven.h"
#include "dalven/dbc/mongo/codec.h"
#include "dalven/dbc/mongo/connection.h"
#include "dalven/dbc/mongo/filter_builder.h"
#include "dalven/dbc/mongo/query.h"
#include "docstore/store.h"
#include "docstore/wire_server.h"
#include "mongo/session.h"
#include "toolkit/json.h"

namespace dt {

struct Part {
  std::string Name;
  int Qty = 0;
};
PXQ_RECORD(dt, Part, (Name, R"(bson:"name" json:"name")")(Qty, R"(bson:"qty" json:"qty")"))

// Every kind of field the stored form distinguishes.
struct Kitchen {
  std::string ID;
  std::string Title;
  int Small = 0;
  long Big = 0;
  long Tiny = 0;
  double Ratio = 0;
  bool Flag = false;
  toolkit::Time When;
  toolkit::ObjectId Ref;
  std::vector<std::string> Tags;
  std::vector<Part> Parts;
  Part Main;
  toolkit::Value Loose;
  toolkit::M Extra = toolkit::M::Nil();
  std::string Hidden;
  std::string Opt;
};
PXQ_RECORD(dt, Kitchen,
           (ID, R"(json:"_id",bson:"_id")")(Title, R"(bson:"title")")(Small)(Big)(Tiny, R"(bson:"tiny,minsize")")(Ratio)(
               Flag)(When)(Ref)(Tags)(Parts)(Main)(Loose)(Extra)(Hidden, R"(bson:"-")")(Opt, R"(bson:"opt,omitempty")"))

struct Region {
  std::string Id;
  std::string Code;
  std::string Name;
  int Rank = 0;
};
PXQ_RECORD(dt, Region, (Id, R"(json:"_id" bson:"_id")")(Code, R"(bson:"code")")(Name, R"(bson:"name")")(Rank, R"(bson:"rank")"))

struct Row {
  std::string Id;
  std::string Name;
  int Qty = 0;
};
PXQ_RECORD(dt, Row, (Id, R"(json:"_id" bson:"_id")")(Name, R"(bson:"name")")(Qty, R"(bson:"qty" json:"qty")"))

// A tag option the stored form does not know.
struct Odd {
  std::string Name;
};
PXQ_RECORD(dt, Odd, (Name, R"(bson:"name,upper")"))

struct Keyed {
  toolkit::ObjectId Id;
  std::string Name;
};
PXQ_RECORD(dt, Keyed, (Id, R"(bson:"_id")")(Name, R"(bson:"name")"))

}  // namespace dt

namespace {

using dalven::ConnectionInfo;
using toolkit::M;
using toolkit::Value;

struct Backend {
  std::string name;
  bool wire;
};

class MongoDriverTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    setenv("TZ", "Europe/Paris", 1);
    tzset();
    char tmpl[] = "/tmp/pxq-dalven-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    std::string host = "embedded:" + folder_ + "/store";
    if (GetParam().wire) {
      auto [store, err] = docstore::Store::Open(folder_ + "/store");
      ASSERT_FALSE(err) << err.Text();
      auto [server, serr] = docstore::WireServer::Start(store);
      ASSERT_FALSE(serr) << serr.Text();
      store_ = store;
      server_ = std::move(server);
      host = "127.0.0.1:" + std::to_string(server_->Port());
      auto [probe, perr] = mongo::Session::Open(host);
      if (perr && perr.Text().find("not built") != std::string::npos) GTEST_SKIP() << perr.Text();
    }
    host_ = host;
    auto [raw, rerr] = mongo::Session::Open(host);
    ASSERT_FALSE(rerr) << rerr.Text();
    raw_ = std::move(raw);
    conn_ = Connect();
    ASSERT_TRUE(conn_);
  }
  void TearDown() override {
    if (conn_) conn_->Close();
    raw_.Close();
    server_.reset();
    store_.reset();
    std::filesystem::remove_all(folder_);
  }

  dalven::ConnectionPtr Connect(M settings = M()) {
    ConnectionInfo info{host_, "dalventest", "", "", settings};
    auto [conn, err] = dalven::NewConnection("mongo", info);
    EXPECT_FALSE(err) << err.Text();
    if (!conn) return nullptr;
    auto cerr = conn->Connect();
    EXPECT_FALSE(cerr) << cerr.Text();
    return conn;
  }

  mongo::Collection C(const std::string& name) { return raw_.DB("dalventest").C(name); }

  // The stored documents of a collection as canonical extended JSON.
  std::vector<std::string> Stored(const std::string& coll) {
    auto [cur, err] = C(coll).Find(mongo::Document());
    EXPECT_FALSE(err) << err.Text();
    auto [docs, ierr] = cur.All();
    std::vector<std::string> out;
    for (const auto& d : docs) out.push_back(d.CanonicalJson());
    return out;
  }

  void Insert(const std::string& coll, const std::vector<M>& rows) {
    for (const auto& r : rows) {
      auto err = conn_->NewQuery()->From(coll)->Insert()->Exec(M{{"data", Value(r)}});
      ASSERT_FALSE(err) << err.Text();
    }
  }

  void LoadRegions() {
    std::vector<M> rows;
    for (int i = 1; i <= 30; ++i)
      rows.push_back(M{{"_id", Value("r" + std::to_string(100 + i))},
                       {"code", Value(i % 2 ? "odd" : "even")},
                       {"name", Value("Region " + std::to_string(i))},
                       {"rank", Value(i)}});
    Insert("Region", rows);
  }

  std::string folder_, host_;
  std::shared_ptr<docstore::Store> store_;
  std::unique_ptr<docstore::WireServer> server_;
  mongo::Session raw_;
  dalven::ConnectionPtr conn_;
};

// ---- connection and registry ----------------------------------------------------------------------

TEST_P(MongoDriverTest, ConnectorNamesAreExact) {
  auto [none, err] = dalven::NewConnection("Mongo", ConnectionInfo{host_, "x", "", "", M()});
  EXPECT_FALSE(none);
  EXPECT_EQ(err.Text(), "[quenmar.dalven..NewConnection] Invalid connector");
}

TEST_P(MongoDriverTest, ConnectFailuresNameTheTargetButNotThePassword) {
  auto [conn, err] = dalven::dbc::mongo::NewConnection(nullptr);
  ASSERT_FALSE(err);
  EXPECT_EQ(conn->Connect().Text(), "[quenmar.dalven.dbc.mongo.Connection.Connect] ConnectionInfo is not initialized");

  auto [bad, berr] = dalven::NewConnection("mongo", ConnectionInfo{"embedded:", "db1", "ann", "s3cret", M()});
  ASSERT_FALSE(berr);
  std::string text = bad->Connect().Text();
  EXPECT_EQ(text.rfind("[quenmar.dalven.dbc.mongo.Connection.Connect] ", 0), 0u) << text;
  EXPECT_NE(text.find(" ann@embedded:/db1"), std::string::npos) << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  // A query on a connection that never connected fails instead of crashing.
  auto [cur, cerr] = bad->NewQuery()->From("x")->Cursor();
  EXPECT_FALSE(cur);
  EXPECT_TRUE(cerr);
}

TEST(MongoConnectTest, FailedRemoteConnectNamesTheTargetOnceAndHidesUriPasswords) {
  auto [conn, err] = dalven::NewConnection(
      "mongo", ConnectionInfo{"mongodb://ann:uri-s3cret@127.0.0.1:1/", "db1", "ann", "s3cret", M{{"timeout", Value(int64_t(1))}}});
  ASSERT_FALSE(err);
  std::string text = conn->Connect().Text();
  EXPECT_EQ(text.rfind("[quenmar.dalven.dbc.mongo.Connection.Connect] ", 0), 0u) << text;
  const std::string target = "ann@mongodb://127.0.0.1:1//db1";
  size_t at = text.find(target);
  EXPECT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find(target, at + 1), std::string::npos) << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
}

TEST_P(MongoDriverTest, SettingsMapIsMadeWhenAbsent) {
  auto info = std::make_shared<ConnectionInfo>(ConnectionInfo{host_, "dalventest", "", "", M::Nil()});
  auto [conn, err] = dalven::NewConnection("mongo", info);
  ASSERT_FALSE(err);
  EXPECT_FALSE(conn->Info()->Settings.IsNil());
  auto timed = Connect(M{{"timeout", Value("10")}, {"poollimit", Value(4)}});
  ASSERT_TRUE(timed);
  EXPECT_FALSE(timed->NewQuery()->From("x")->Insert()->Exec(M{{"data", Value(M{{"a", Value(1)}})}}));
  timed->Close();
}

TEST_P(MongoDriverTest, DialSettings) {
  struct Case {
    M settings;
    int64_t timeoutMs;
    int pool;
  } cases[] = {
      {M{{"timeout", Value(10)}}, 10000, 0},
      {M{{"timeout", Value("10")}, {"poollimit", Value(3)}}, 10000, 3},
      {M{{"timeout", Value(0)}}, 0, 0},
      {M{{"timeout", Value(-5)}, {"poollimit", Value(-1)}}, 0, 0},
      {M(), 0, 0},
      {M{{"timeoutms", Value(300)}}, 300, 0},
      {M{{"timeout", Value(10)}, {"timeoutms", Value("250")}}, 250, 0},
      {M{{"timeout", Value(2)}, {"timeoutms", Value(0)}}, 2000, 0},
  };
  for (const auto& c : cases) {
    ConnectionInfo info{host_, "dalventest", "", "ignored", c.settings};
    auto [conn, err] = dalven::NewConnection("mongo", info);
    ASSERT_FALSE(conn->Connect());
    auto session = std::dynamic_pointer_cast<dalven::dbc::mongo::Connection>(conn)->Session();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->Options().timeout.ns, c.timeoutMs * toolkit::Duration::Millisecond);
    EXPECT_EQ(session->Options().pool_limit, c.pool);
    EXPECT_EQ(session->Options().username, "");  // no user name: no login, whatever the password
    EXPECT_EQ(session->Options().password, "");
    conn->Close();
    EXPECT_FALSE(session->IsOpen());
  }
}

TEST_P(MongoDriverTest, ObjectNamesListsCollections) {
  Insert("Alpha", {M{{"a", Value(1)}}});
  Insert("Beta", {M{{"a", Value(1)}}});
  auto all = conn_->ObjectNames("");
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"Alpha", "Beta"}));
  auto tables = conn_->ObjectNames("table");
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, all);
  EXPECT_TRUE(conn_->ObjectNames("view").empty());
  // Stored procedures are the ids of "system.js", listed after the collections.
  auto [id, err] = C("system.js").InsertOne(mongo::Document::FromJson(R"({"_id": "fnA", "value": "x"})").first);
  if (err) GTEST_SKIP() << "the store keeps no system.js: " << err.Text();
  EXPECT_EQ(conn_->ObjectNames("procedure"), (std::vector<std::string>{"fnA"}));
  EXPECT_EQ(conn_->ObjectNames("allobject").back(), "fnA");
}

// ---- sessions -------------------------------------------------------------------------------------

TEST_P(MongoDriverTest, PooledQueriesLeaveTheConnectionSessionOpen) {
  Insert("S", {M{{"_id", Value("a")}}});
  auto q = conn_->NewQuery()->SetConfig("pooling", Value(true))->From("S");
  auto [cur, err] = q->Cursor();
  ASSERT_FALSE(err) << err.Text();
  cur->Close();
  q->Close();
  std::vector<M> rows;
  auto [cur2, err2] = conn_->NewQuery()->From("S")->Cursor();
  ASSERT_FALSE(err2) << err2.Text();
  EXPECT_FALSE(cur2->Fetch(&rows, 0, true));
  EXPECT_EQ(rows.size(), 1u);
}

TEST_P(MongoDriverTest, UnpooledQueriesHaveSessionsOfTheirOwn) {
  Insert("S", {M{{"_id", Value("a")}}});
  auto q1 = std::dynamic_pointer_cast<dalven::dbc::mongo::Query>(conn_->NewQuery()->From("S"));
  auto q2 = std::dynamic_pointer_cast<dalven::dbc::mongo::Query>(conn_->NewQuery()->From("S"));
  auto [s1, e1] = q1->Session();
  auto [s2, e2] = q2->Session();
  ASSERT_TRUE(s1 && s2);
  EXPECT_NE(s1.get(), s2.get());
  q1->Close();
  EXPECT_FALSE(s1->IsOpen());
  EXPECT_TRUE(s2->IsOpen());
  auto [cur, err] = q2->Cursor();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(cur->Count(), 1);
  cur->Close();
}

TEST_P(MongoDriverTest, NonBooleanSettingsAreRefused) {
  auto err = conn_->NewQuery()->From("S")->SetConfig("multiexec", Value(1))->Insert()->Exec(M{{"data", Value(M{{"a", Value(1)}})}});
  EXPECT_TRUE(err);
  EXPECT_TRUE(Stored("S").empty());
}

// ---- filter translation ---------------------------------------------------------------------------

std::string Built(const dalven::Filters& filters) {
  auto fb = dalven::dbc::mongo::NewFilterBuilder();
  fb->AddFilter(filters);
  auto [cond, err] = fb->Build();
  if (err) return "error: " + err.Text();
  return toolkit::Jsonify(cond);
}

TEST(MongoFilterBuilderTest, TranslatesEachOperator) {
  using namespace dalven;
  struct Case {
    Filters in;
    std::string want;
  } cases[] = {
      {{Eq("_id", "x1")}, R"({"_id":"x1"})"},
      {{Gte("n", 5)}, R"({"n":{"$gte":5}})"},
      {{NewFilter("n", "$gt", 2)}, R"({"n":{"$gt":2}})"},
      {{In("c", "a", "b")}, R"({"c":{"$in":["a","b"]}})"},
      {{Contains("t", "a.c")}, R"({"t":{"$options":"i","$regex":".*a\\.c.*"}})"},
      {{Contains("t", "x", "y(")}, R"({"$or":[{"t":{"$options":"i","$regex":".*x.*"}},{"t":{"$options":"i","$regex":".*y\\(.*"}}]})"},
      {{Startwith("t", "A+")}, R"({"t":{"$options":"i","$regex":"^A\\+.*$"}})"},
      {{Endwith("t", "$1")}, R"({"t":{"$options":"i","$regex":"^.*\\$1$"}})"},
      {{EqualFold("t", "a.c")}, R"({"t":{"$options":"i","$regex":"^a\\.c$"}})"},
      {{And()}, R"({"$and":[]})"},
      {{Or(Eq("a", 1), Ne("b", 2))}, R"({"$or":[{"a":1},{"b":{"$ne":2}}]})"},
      {{Eq("a", 1), Eq("b", 2)}, R"({"$and":[{"a":1},{"b":2}]})"},
      {{}, R"({})"},
      {{NewFilter("name", "$foo", 5)}, "error: [quenmar.dalven.FilterBuilder.Build] &{name $foo 5} - Filter Op $foo is not defined"},
      // A sub-filter that cannot be translated fails the whole condition instead of widening it.
      {{Or(Eq("a", 1), NewFilter("b", "$foo", 1))},
       "error: [quenmar.dalven.FilterBuilder.Build] &{ $or [0x] } - Filter Op $foo is not defined"},
      {{NewFilter("t", "$contains", toolkit::List{})}, ""},
  };
  for (const auto& c : cases) {
    std::string got = Built(c.in);
    if (c.want.rfind("error: [quenmar.dalven.FilterBuilder.Build] &{ $or", 0) == 0) {
      EXPECT_EQ(got.rfind("error: [quenmar.dalven.FilterBuilder.Build] &{ $or", 0), 0u) << got;
      EXPECT_NE(got.find("Filter Op $foo is not defined"), std::string::npos) << got;
    } else if (c.want.empty()) {
      EXPECT_EQ(got.rfind("error: ", 0), 0u) << got;
    } else {
      EXPECT_EQ(got, c.want);
    }
  }
  // Two filters in one Where and two Wheres give the same condition.
  EXPECT_EQ(Built({Eq("a", 1), Eq("b", 2)}), R"({"$and":[{"a":1},{"b":2}]})");
}

TEST_P(MongoDriverTest, TextOperatorsMatchTheLiteralTextWithoutCase) {
  Insert("T", {M{{"_id", Value(1)}, {"t", Value("xA.Cx")}}, M{{"_id", Value(2)}, {"t", Value("abc")}},
               M{{"_id", Value(3)}, {"t", Value("Abc")}}, M{{"_id", Value(4)}, {"t", Value("zzabcz")}}});
  auto ids = [&](dalven::FilterPtr f) {
    std::vector<M> rows;
    auto [cur, err] = conn_->NewQuery()->From("T")->Where(f)->Order("_id")->Cursor();
    EXPECT_FALSE(err) << err.Text();
    if (!cur) return std::string();
    EXPECT_FALSE(cur->Fetch(&rows, 0, true));
    std::string out;
    for (auto& r : rows) out += toolkit::Jsonify(r.Get("_id"));
    return out;
  };
  EXPECT_EQ(ids(dalven::Contains("t", "a.c")), "1");
  EXPECT_EQ(ids(dalven::Contains("t", "ABC", "nothing")), "234");
  EXPECT_EQ(ids(dalven::Startwith("t", "ab")), "23");
  EXPECT_EQ(ids(dalven::Endwith("t", "BC")), "23");
  EXPECT_EQ(ids(dalven::Endwith("t", "c.")), "");
  EXPECT_EQ(ids(dalven::EqualFold("t", "ABC")), "23");
  EXPECT_EQ(ids(dalven::EqualFold("t", "a.c")), "");
  // A stored list holds the text when one of its elements equals it.
  Insert("TL", {M{{"_id", Value(1)}, {"t", Value(toolkit::List{Value("abc"), Value("Ab")})}},
                M{{"_id", Value(2)}, {"t", Value(toolkit::List{Value("abc")})}}});
  std::vector<M> rows;
  auto [cur, err] = conn_->NewQuery()->From("TL")->Where(dalven::EqualFold("t", "ab"))->Cursor();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_FALSE(cur->Fetch(&rows, 0, true));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(toolkit::Jsonify(rows[0].Get("_id")), "1");
}

// ---- reading --------------------------------------------------------------------------------------

TEST_P(MongoDriverTest, FindCountsAllMatchesAndPages) {
  LoadRegions();
  auto [cur, err] = conn_->NewQuery()->From("Region")->Where(dalven::Eq("code", "odd"))->Order("-rank")->Skip(5)->Take(3)->Cursor();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(cur->Count(), 15);
  std::vector<dt::Region> rows;
  ASSERT_FALSE(cur->Fetch(&rows, 0, true));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Rank, 19);
  EXPECT_EQ(rows[1].Rank, 17);
  EXPECT_EQ(rows[0].Id, "r119");
}

TEST_P(MongoDriverTest, CountAfterAClosingFetchStillCounts) {
  LoadRegions();
  auto [cur, err] = conn_->NewQuery()->From("Region")->Where(dalven::Eq("code", "odd"))->Take(2)->Cursor();
  ASSERT_FALSE(err) << err.Text();
  std::vector<dt::Region> rows;
  ASSERT_FALSE(cur->Fetch(&rows, 0, true));
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(cur->Count(), 15);

  // Read to the end without paging, one record only, or not at all: the count is the same.
  auto [all, aerr] = conn_->NewQuery()->From("Region")->Where(dalven::Eq("code", "odd"))->Cursor();
  ASSERT_FALSE(aerr) << aerr.Text();
  ASSERT_FALSE(all->Fetch(&rows, 0, true));
  EXPECT_EQ(rows.size(), 15u);
  EXPECT_EQ(all->Count(), 15);
  auto [one, oerr] = conn_->NewQuery()->From("Region")->Where(dalven::Eq("code", "odd"))->Cursor();
  ASSERT_FALSE(oerr) << oerr.Text();
  dt::Region first;
  ASSERT_FALSE(one->Fetch(&first, 1, true));
  EXPECT_EQ(one->Count(), 15);
  auto [none, nerr] = conn_->NewQuery()->From("Region")->Where(dalven::Eq("code", "odd"))->Cursor();
  ASSERT_FALSE(nerr) << nerr.Text();
  EXPECT_EQ(none->Count(), 15);
  none->Close();
}

// A paged read is not counted when it closes (a find by id would read the store twice): the count is
// made when it is asked for, after the close too, and then sees the store as it is at that moment.
TEST_P(MongoDriverTest, ClosingAPagedReadDoesNotCountIt) {
  LoadRegions();
  auto [cur, err] = conn_->NewQuery()->From("Region")->Where(dalven::Eq("code", "odd"))->Take(1)->Cursor();
  ASSERT_FALSE(err) << err.Text();
  dt::Region first;
  ASSERT_FALSE(cur->Fetch(&first, 1, true));
  Insert("Region", {M{{"_id", Value("r200")}, {"code", Value("odd")}, {"name", Value("Late")}, {"rank", Value(200)}}});
  EXPECT_EQ(cur->Count(), 16);
  EXPECT_EQ(cur->Count(), 16);  // asked once: the second answer is the first one
  cur->Close();
}

TEST_P(MongoDriverTest, OrderSelectAndZeroPaging) {
  LoadRegions();
  auto [cur, err] = conn_->NewQuery()->From("Region")->Select("rank")->Order("-code", "rank")->Skip(0)->Take(0)->Cursor();
  ASSERT_FALSE(err) << err.Text();
  std::vector<M> rows;
  ASSERT_FALSE(cur->Fetch(&rows, 0, true));
  ASSERT_EQ(rows.size(), 30u);
  EXPECT_EQ(rows[0].GetInt("rank"), 1);   // "odd" first, then ascending rank
  EXPECT_EQ(rows[15].GetInt("rank"), 2);
  EXPECT_FALSE(rows[0].Has("name"));
  EXPECT_TRUE(rows[0].Has("_id"));
  auto [none, oerr] = conn_->NewQuery()->From("Region")->Order("-")->Cursor();
  EXPECT_TRUE(oerr);
}

TEST_P(MongoDriverTest, CursorRefusals) {
  auto [a, e1] = conn_->NewQuery()->Where(dalven::Eq("a", 1))->Cursor();
  EXPECT_EQ(e1.Text(), "[quenmar.dalven.dbc.mongo.Query.Cursor] Invalid table name");
  auto [b, e2] = conn_->NewQuery()->From("Region")->Delete()->Cursor();
  EXPECT_EQ(e2.Text(), "[quenmar.dalven.dbc.mongo.Query.Cursor] Valid operation for a cursor is select only");
  auto [c, e3] = conn_->NewQuery()->From("Region")->Delete()->Select("name")->Cursor();
  EXPECT_FALSE(e3) << e3.Text();
  if (c) c->Close();
  auto [d, e4] = conn_->NewQuery()->From("Region")->Where(dalven::NewFilter("a", "$foo", 1))->Cursor();
  EXPECT_EQ(e4.Text().rfind("[quenmar.dalven.dbc.mongo.Query.Cursor] [quenmar.dalven.FilterBuilder.Build] &{a $foo 1}", 0), 0u)
      << e4.Text();
}

TEST_P(MongoDriverTest, AggregationFromAggrAndGroupParts) {
  Insert("Sales", {M{{"r", Value(M{{"c", Value("EU")}})}, {"v", Value(2)}}, M{{"r", Value(M{{"c", Value("EU")}})}, {"v", Value(3)}},
                   M{{"r", Value(M{{"c", Value("US")}})}, {"v", Value(10)}}});
  auto [cur, err] = conn_->NewQuery()
                        ->From("Sales")
                        ->Where(dalven::Ne("v", 10))
                        ->Group("r.c", " ")
                        ->Aggr("$sum", Value("$v"), "total")
                        ->Aggr("$max", Value("$v"), "top")
                        ->Cursor();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(cur->Count(), 0);
  std::vector<M> rows;
  ASSERT_FALSE(cur->Fetch(&rows, 0, true));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(toolkit::Jsonify(rows[0].Get("_id")), R"({"r_c":"EU"})");
  EXPECT_EQ(rows[0].GetInt("total"), 5);
  EXPECT_EQ(rows[0].GetInt("top"), 3);

  // Only blank group fields: one group for all records.
  auto [all, aerr] = conn_->NewQuery()->From("Sales")->Group("  ")->Aggr("$sum", Value("$v"), "total")->Cursor();
  ASSERT_FALSE(aerr) << aerr.Text();
  rows.clear();
  ASSERT_FALSE(all->Fetch(&rows, 0, true));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].GetString("_id"), "");
  EXPECT_EQ(rows[0].GetInt("total"), 15);
}

TEST_P(MongoDriverTest, PipeStagesFollowTheMatchOfTheFilters) {
  LoadRegions();
  std::vector<M> stages{M{{"$sort", Value(M{{"rank", Value(-1)}})}}, M{{"$limit", Value(2)}}};
  auto [cur, err] = conn_->NewQuery()
                        ->From("Region")
                        ->Where(dalven::Lt("rank", 10))
                        ->Aggr("$sum", Value("$rank"), "ignored")
                        ->Command("pipe", Value(stages))
                        ->Cursor();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(cur->Count(), 0);
  std::vector<dt::Region> rows;
  ASSERT_FALSE(cur->Fetch(&rows, 0, true));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Rank, 9);
  EXPECT_EQ(rows[1].Rank, 8);
}

TEST_P(MongoDriverTest, AggregationErrorsSurfaceAtFetch) {
  LoadRegions();
  std::vector<M> stages{M{{"$nosuchstage", Value(1)}}};
  auto [cur, err] = conn_->NewQuery()->From("Region")->Command("pipe", Value(stages))->Cursor();
  ASSERT_FALSE(err) << err.Text();
  std::vector<M> rows;
  EXPECT_TRUE(cur->Fetch(&rows, 0, false));
  auto [cur2, err2] = conn_->NewQuery()->From("Region")->Command("pipe", Value(stages))->Cursor();
  ASSERT_FALSE(err2);
  // A batch reports the failure too instead of answering an empty list.
  EXPECT_TRUE(cur2->Fetch(&rows, 5, true));
}

TEST_P(MongoDriverTest, FetchForms) {
  LoadRegions();
  auto open = [&]() {
    auto [cur, err] = conn_->NewQuery()->From("Region")->Where(dalven::Gte("rank", 26))->Order("rank")->Cursor();
    EXPECT_FALSE(err) << err.Text();
    return cur;
  };
  auto cur = open();
  std::vector<dt::Row> batch;
  ASSERT_FALSE(cur->Fetch(&batch, 3, false));
  ASSERT_EQ(batch.size(), 3u);
  EXPECT_EQ(batch[0].Id, "r126");  // "_id" fills the field whose JSON name is "_id"
  EXPECT_EQ(batch[0].Qty, 0);
  ASSERT_FALSE(cur->Fetch(&batch, 3, false));
  EXPECT_EQ(batch.size(), 2u);
  ASSERT_FALSE(cur->Fetch(&batch, 3, false));
  EXPECT_TRUE(batch.empty());
  dt::Region one;
  one.Name = "kept";
  EXPECT_EQ(cur->Fetch(&one, 1, false).Text(), "[quenmar.dalven.dbc.mongo.Cursor.Fetch] Not found");
  EXPECT_EQ(one.Name, "kept");
  std::vector<dt::Region> list{dt::Region{}};
  EXPECT_FALSE(cur->Fetch(&list, 1, false));
  EXPECT_TRUE(list.empty());
  ASSERT_FALSE(cur->ResetFetch());
  ASSERT_FALSE(cur->Fetch(&one, 1, false));
  EXPECT_EQ(one.Rank, 26);
  M m{{"stale", Value(1)}};
  ASSERT_FALSE(cur->Fetch(&m, 1, false));
  EXPECT_FALSE(m.Has("stale"));
  EXPECT_EQ(m.GetInt("rank"), 27);
  EXPECT_EQ(cur->Fetch(toolkit::TypeOf<dt::Region>(), nullptr, 1, false).Text(),
            "[quenmar.dalven.dbc.mongo.Cursor.Fetch] Model object should be pointer");
  EXPECT_TRUE(cur->Fetch(&one, 0, false));  // every record into a single record
  cur->Close();

  // closeWhenDone closes the cursor's session also when the fetch fails.
  auto closing = open();
  EXPECT_TRUE(closing->Fetch(toolkit::TypeOf<dt::Region>(), nullptr, 1, true));
  EXPECT_TRUE(closing->ResetFetch());
}

TEST_P(MongoDriverTest, BatchConversionFailuresAreReported) {
  Insert("Bad", {M{{"_id", Value("a")}, {"qty", Value("not a number")}}});
  auto [cur, err] = conn_->NewQuery()->From("Bad")->Cursor();
  ASSERT_FALSE(err);
  std::vector<dt::Row> rows{dt::Row{"keep", "", 0}};
  EXPECT_TRUE(cur->Fetch(&rows, 2, true));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Id, "keep");
}

// ---- the stored form ------------------------------------------------------------------------------

dt::Kitchen Sample() {
  dt::Kitchen k;
  k.ID = "k1";
  k.Title = "T";
  k.Small = 7;
  k.Big = 7;
  k.Tiny = 9;
  k.Ratio = 2.5;
  k.Flag = true;
  k.When = toolkit::Time::Date(2024, 1, 15, 10, 30, 0, 123000000);
  toolkit::ObjectId::FromHex("65a4f1c2b3d4e5f601234567", &k.Ref);
  k.Tags = {"a", "b"};
  k.Parts = {dt::Part{"p", 2}};
  k.Main = dt::Part{"m", 1};
  k.Loose = Value(toolkit::List{});
  k.Hidden = "never stored";
  return k;
}

TEST_P(MongoDriverTest, SaveThenReadKeepsEveryFieldKind) {
  dt::Kitchen k = Sample();
  ASSERT_FALSE(conn_->NewQuery()->From("K")->Save()->Exec(M{{"data", Value(k)}}));
  auto stored = Stored("K");
  ASSERT_EQ(stored.size(), 1u);
  const std::string& s = stored[0];
  EXPECT_NE(s.find(R"("_id" : "k1")"), std::string::npos) << s;
  EXPECT_NE(s.find(R"("id" : "k1")"), std::string::npos) << s;  // the tag's bson entry is unreadable
  EXPECT_NE(s.find(R"("title" : "T")"), std::string::npos) << s;
  EXPECT_NE(s.find(R"("small" : { "$numberInt" : "7" })"), std::string::npos) << s;
  EXPECT_NE(s.find(R"("big" : { "$numberLong" : "7" })"), std::string::npos) << s;
  EXPECT_NE(s.find(R"("tiny" : { "$numberInt" : "9" })"), std::string::npos) << s;
  EXPECT_NE(s.find(R"("when" : { "$date" : { "$numberLong" : "1705314600123" } })"), std::string::npos) << s;
  EXPECT_NE(s.find(R"("ref" : { "$oid" : "65a4f1c2b3d4e5f601234567" })"), std::string::npos) << s;
  EXPECT_NE(s.find(R"("main" : { "name" : "m", "qty" : { "$numberInt" : "1" } })"), std::string::npos) << s;
  EXPECT_NE(s.find(R"("extra" : null)"), std::string::npos) << s;
  EXPECT_EQ(s.find("hidden"), std::string::npos) << s;
  EXPECT_EQ(s.find("opt"), std::string::npos) << s;

  dt::Kitchen back;
  back.Title = "stale";
  auto [cur, err] = conn_->NewQuery()->From("K")->Where(dalven::Eq("_id", "k1"))->Cursor();
  ASSERT_FALSE(err);
  ASSERT_FALSE(cur->Fetch(&back, 1, true));
  EXPECT_EQ(back.ID, "k1");
  EXPECT_EQ(back.Title, "T");
  EXPECT_EQ(back.Small, 7);
  EXPECT_EQ(back.Big, 7);
  EXPECT_EQ(back.Tiny, 9);
  EXPECT_EQ(back.Ratio, 2.5);
  EXPECT_TRUE(back.Flag);
  EXPECT_TRUE(back.When.Equal(k.When));
  EXPECT_EQ(back.When.Offset(), 3600);  // read in the local zone
  EXPECT_EQ(back.Ref, k.Ref);
  EXPECT_EQ(back.Tags, k.Tags);
  ASSERT_EQ(back.Parts.size(), 1u);
  EXPECT_EQ(back.Parts[0].Name, "p");
  EXPECT_EQ(back.Parts[0].Qty, 2);
  EXPECT_EQ(back.Main.Name, "m");
  EXPECT_TRUE(back.Loose.IsList());  // an empty list stays an empty list
  EXPECT_EQ(back.Loose.Len(), 0u);
  EXPECT_TRUE(back.Extra.IsNil());   // an absent map stays absent
  EXPECT_EQ(back.Hidden, "");

  // An absent untyped value stays absent.
  dt::Kitchen bare;
  bare.ID = "k2";
  ASSERT_FALSE(conn_->NewQuery()->From("K")->Save()->Exec(M{{"data", Value(bare)}}));
  dt::Kitchen bareBack;
  bareBack.Loose = Value(1);
  auto [cur2, err2] = conn_->NewQuery()->From("K")->Where(dalven::Eq("_id", "k2"))->Cursor();
  ASSERT_FALSE(err2);
  ASSERT_FALSE(cur2->Fetch(&bareBack, 1, true));
  EXPECT_TRUE(bareBack.Loose.IsAbsent());
  EXPECT_TRUE(bareBack.When.IsZero());  // the zero time survives the round trip
  EXPECT_TRUE(bareBack.Tags.empty());
  ASSERT_FALSE(conn_->NewQuery()->From("K")->Delete()->Where(dalven::Eq("_id", "k2"))->Exec());

  // A second save replaces the same document.
  k.Title = "T2";
  ASSERT_FALSE(conn_->NewQuery()->From("K")->Save()->Exec(M{{"data", Value(k)}}));
  stored = Stored("K");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NE(stored[0].find(R"("title" : "T2")"), std::string::npos);
}

TEST_P(MongoDriverTest, ValueMapSavesUnderIdOnly) {
  ASSERT_FALSE(conn_->NewQuery()->From("V")->Save()->Exec(M{{"data", Value(M{{"_id", Value("v1")}, {"n", Value(1)}})}}));
  auto stored = Stored("V");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0], R"({ "_id" : "v1", "n" : { "$numberInt" : "1" } })");
}

TEST_P(MongoDriverTest, UnknownTagOptionsMakeTheTypeUnwritable) {
  dt::Odd odd{"x"};
  EXPECT_EQ(conn_->NewQuery()->From("O")->Insert()->Exec(M{{"data", Value(odd)}}).Text(),
            R"([quenmar.dalven.dbc.mongo.Query.Exec.INSERT] Unsupported flag "upper" in tag "name,upper" of type dt.Odd)");
  EXPECT_TRUE(Stored("O").empty());
}

TEST_P(MongoDriverTest, ObjectIdsSelectAndPrintAsIds) {
  dt::Keyed k;
  k.Id = toolkit::ObjectId::New();
  k.Name = "n";
  ASSERT_FALSE(conn_->NewQuery()->From("Oid")->Save()->Exec(M{{"data", Value(k)}}));
  dt::Keyed back;
  auto [cur, err] = conn_->NewQuery()->From("Oid")->Where(dalven::Eq("_id", k.Id))->Cursor();
  ASSERT_FALSE(err);
  ASSERT_FALSE(cur->Fetch(&back, 1, true));
  EXPECT_EQ(back.Id, k.Id);
  dt::Keyed other;
  other.Id = toolkit::ObjectId::New();
  EXPECT_EQ(conn_->NewQuery()->From("Oid")->Delete()->Exec(M{{"data", Value(other)}}).Text(),
            "[quenmar.dalven.dbc.mongo.Query.Exec.DELETE] not found [map[_id:ObjectIdHex(\"" + other.Id.Hex() + "\")]]");
  // Read into a text id, an object id gives its hexadecimal form.
  dt::Region asText;
  auto [cur2, err2] = conn_->NewQuery()->From("Oid")->Cursor();
  ASSERT_FALSE(err2);
  ASSERT_FALSE(cur2->Fetch(&asText, 1, true));
  EXPECT_EQ(asText.Id, k.Id.Hex());
}

// ---- writing --------------------------------------------------------------------------------------

TEST_P(MongoDriverTest, DeleteWinsOverSave) {
  Insert("D", {M{{"_id", Value("a")}}, M{{"_id", Value("b")}}});
  ASSERT_FALSE(conn_->NewQuery()->From("D")->Save()->Delete()->Where(dalven::Eq("_id", "a"))->Exec());
  EXPECT_EQ(Stored("D"), (std::vector<std::string>{R"({ "_id" : "b" })"}));
}

TEST_P(MongoDriverTest, DeleteScopes) {
  Insert("D", {M{{"_id", Value("a")}, {"c", Value(1)}}, M{{"_id", Value("b")}, {"c", Value(1)}}, M{{"_id", Value("c")}, {"c", Value(2)}}});
  ASSERT_FALSE(conn_->NewQuery()->From("D")->Delete()->Where(dalven::Eq("c", 1))->Exec());
  EXPECT_EQ(Stored("D").size(), 1u);
  dt::Region missing;
  missing.Id = "zz";
  missing.Name = "x";
  EXPECT_EQ(conn_->NewQuery()->From("D")->Delete()->Exec(M{{"data", Value(missing)}}).Text(),
            "[quenmar.dalven.dbc.mongo.Query.Exec.DELETE] not found [map[_id:zz]]");
  dt::Region c;
  c.Id = "c";
  ASSERT_FALSE(conn_->NewQuery()->From("D")->Delete()->Exec(M{{"data", Value(c)}}));
  EXPECT_TRUE(Stored("D").empty());
  Insert("D", {M{{"_id", Value("x")}}, M{{"_id", Value("y")}}});
  ASSERT_FALSE(conn_->NewQuery()->From("D")->Delete()->Exec());
  EXPECT_TRUE(Stored("D").empty());
}

TEST_P(MongoDriverTest, EmptyModelDeleteOrUpdateFailsAndChangesNothing) {
  Insert("E", {M{{"_id", Value("a")}, {"name", Value("A")}}, M{{"_id", Value("b")}, {"name", Value("B")}}});
  dt::Region empty;
  for (const char* cmd : {"DELETE", "UPDATE", "SAVE"}) {
    auto q = conn_->NewQuery()->From("E");
    if (std::string(cmd) == "DELETE") q->Delete();
    if (std::string(cmd) == "UPDATE") q->Update();
    if (std::string(cmd) == "SAVE") q->Save();
    toolkit::Error err = q->Exec(M{{"data", Value(empty)}});
    EXPECT_EQ(err.Text(), std::string("[quenmar.dalven.dbc.mongo.Query.Exec.") + cmd + "] No ID: the record to act on has no id");
    EXPECT_EQ(Stored("E").size(), 2u) << cmd;
  }
  EXPECT_EQ(Stored("E")[0], R"({ "_id" : "a", "name" : "A" })");
}

// A number is a record id whatever its value: the record of id 0 (a list's first entry) is saved,
// replaced and removed like any other.
TEST_P(MongoDriverTest, ARecordOfIdZeroIsSavedReplacedAndRemoved) {
  for (const char* cmd : {"SAVE", "SAVE", "UPDATE"}) {
    auto q = conn_->NewQuery()->From("Z");
    if (std::string(cmd) == "SAVE") q->Save();
    if (std::string(cmd) == "UPDATE") q->Update();
    toolkit::Error err = q->Exec(M{{"data", Value(M{{"_id", Value(0)}, {"name", Value(std::string("first ") + cmd)}})}});
    EXPECT_FALSE(err) << cmd << ": " << err.Text();
  }
  ASSERT_EQ(Stored("Z").size(), 1u);
  EXPECT_EQ(Stored("Z")[0], R"({ "_id" : { "$numberInt" : "0" }, "name" : "first UPDATE" })");
  ASSERT_FALSE(conn_->NewQuery()->From("Z")->Delete()->Exec(M{{"data", Value(M{{"_id", Value(0)}})}}));
  EXPECT_TRUE(Stored("Z").empty());
  // An empty text still names no record.
  EXPECT_EQ(conn_->NewQuery()->From("Z")->Save()->Exec(M{{"data", Value(M{{"_id", Value("")}})}}).Text(),
            "[quenmar.dalven.dbc.mongo.Query.Exec.SAVE] No ID: the record to act on has no id");
}

TEST_P(MongoDriverTest, UpdateScopes) {
  Insert("U", {M{{"_id", Value("a")}, {"c", Value(1)}, {"name", Value("A")}}, M{{"_id", Value("b")}, {"c", Value(1)}, {"name", Value("B")}},
               M{{"_id", Value("c")}, {"c", Value(2)}, {"name", Value("C")}}});
  ASSERT_FALSE(conn_->NewQuery()->From("U")->Update()->Where(dalven::Eq("c", 1))->Exec(M{{"data", Value(M{{"name", Value("Z")}})}}));
  auto s = Stored("U");
  EXPECT_EQ(s[0], R"({ "_id" : "a", "c" : { "$numberInt" : "1" }, "name" : "Z" })");
  EXPECT_EQ(s[2], R"({ "_id" : "c", "c" : { "$numberInt" : "2" }, "name" : "C" })");
  EXPECT_EQ(conn_->NewQuery()->From("U")->Update()->Where(dalven::Eq("c", 1))->Exec(M{{"data", Value(M())}}).Text(),
            "[quenmar.dalven.dbc.mongo.Query.Exec.UPDATE] Expecting struct or map object but got invalid");

  // A record updates its stored keys, not its field names.
  dt::Region r;
  r.Id = "b";
  r.Name = "Named";
  r.Rank = 4;
  ASSERT_FALSE(conn_->NewQuery()->From("U")->Update()->Where(dalven::Eq("_id", "b"))->Exec(M{{"data", Value(r)}}));
  s = Stored("U");
  EXPECT_EQ(s[1], R"({ "_id" : "b", "c" : { "$numberInt" : "1" }, "name" : "Named", "code" : "", "rank" : { "$numberInt" : "4" } })");

  // By id, the record is replaced whole.
  dt::Region whole;
  whole.Id = "c";
  whole.Code = "cc";
  ASSERT_FALSE(conn_->NewQuery()->From("U")->Update()->Exec(M{{"data", Value(whole)}}));
  s = Stored("U");
  EXPECT_EQ(s[2], R"({ "_id" : "c", "code" : "cc", "name" : "", "rank" : { "$numberInt" : "0" } })");
  whole.Id = "nope";
  EXPECT_EQ(conn_->NewQuery()->From("U")->Update()->Exec(M{{"data", Value(whole)}}).Text(),
            "[quenmar.dalven.dbc.mongo.Query.Exec.UPDATE] not found [map[_id:nope]]");
  toolkit::Error refused =
      conn_->NewQuery()->From("U")->Update()->Where(dalven::Eq("_id", "a"))->Exec(M{{"data", Value(M{{"_id", Value("other")}})}});
  EXPECT_EQ(refused.Text().rfind("[quenmar.dalven.dbc.mongo.Query.Exec.UPDATE] ", 0), 0u) << refused.Text();
}

TEST_P(MongoDriverTest, InsertsAndBatches) {
  auto q = conn_->NewQuery()->From("I")->SetConfig("multiexec", Value(true))->Insert();
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(q->Exec(M{{"data", Value(M{{"n", Value(i)}})}}));
  auto mq = std::dynamic_pointer_cast<dalven::dbc::mongo::Query>(q);
  auto [session, serr] = mq->Session();
  ASSERT_TRUE(session);
  EXPECT_TRUE(session->IsOpen());
  q->Close();
  EXPECT_FALSE(session->IsOpen());
  auto stored = Stored("I");
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_NE(stored[0].find(R"("_id" : { "$oid" : ")"), std::string::npos) << stored[0];

  std::vector<dt::Region> many{dt::Region{"x1", "a", "A", 1}, dt::Region{"x2", "b", "B", 2}};
  ASSERT_FALSE(conn_->NewQuery()->From("I2")->Insert()->Exec(M{{"data", Value(many)}}));
  EXPECT_EQ(Stored("I2").size(), 2u);
  EXPECT_EQ(conn_->NewQuery()->Insert()->Exec(M{{"data", Value(M{{"a", Value(1)}})}}).Text(),
            "[quenmar.dalven.dbc.mongo.Query.Exec] Invalid table name");
}

TEST_P(MongoDriverTest, RecordUpdateOfManyRecordsLeavesTheirIds) {
  Insert("U", {M{{"_id", Value("a")}, {"code", Value("x")}}, M{{"_id", Value("b")}, {"code", Value("x")}}});
  dt::Region patch;
  patch.Id = "ignored";
  patch.Code = "x";
  patch.Name = "N";
  ASSERT_FALSE(conn_->NewQuery()->From("U")->Update()->Where(dalven::Eq("code", "x"))->Exec(M{{"data", Value(patch)}}));
  auto s = Stored("U");
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[1], R"({ "_id" : "b", "code" : "x", "name" : "N", "rank" : { "$numberInt" : "0" } })");
}

TEST_P(MongoDriverTest, ConcurrentQueriesOnOneConnectionKeepTheirFilters) {
  LoadRegions();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        int rank = 1 + (t * 20 + i) % 30;
        auto q = conn_->NewQuery()->From("Region")->Where(dalven::Eq("rank", rank));
        if (t % 2) q->SetConfig("pooling", Value(true));
        auto [cur, err] = q->Cursor();
        std::vector<dt::Region> rows;
        if (err || cur->Fetch(&rows, 0, true) || rows.size() != 1 || rows[0].Rank != rank) ++wrong;
        q->Close();
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

std::vector<Backend> Backends() { return {{"embedded", false}, {"wire", true}}; }

INSTANTIATE_TEST_SUITE_P(Backends, MongoDriverTest, ::testing::ValuesIn(Backends()),
                         [](const ::testing::TestParamInfo<Backend>& i) { return i.param.name; });

}  // namespace

namespace dt {

// Documents of one run in changing key orders (skipped, unknown, repeated, wrongly typed keys): a run
// sharing its key-order cache reads every one exactly as a decode of that document alone.
TEST(MongoCodecTest, KeyOrderCacheNeverChangesWhatARunReads) {
  const char* docs[] = {
      R"({"_id": "a", "code": "A", "name": "Alpha", "rank": 1})",
      R"({"_id": "b", "name": "Beta", "rank": 2})",
      R"({"rank": 3, "code": "C", "_id": "c"})",
      R"({"_id": "d", "extra": 1, "code": "D", "name": "Delta"})",
      R"({"_id": "e", "code": "E", "code": "E2", "rank": 5})",
      R"({"_id": "f", "code": 7, "name": "Phi", "rank": "x"})",
      R"({})",
      R"({"_id": "g", "code": "G", "name": "Gamma", "rank": 7, "more": true})",
  };
  const toolkit::TypeInfo* type = toolkit::TypeOf<Region>();
  dalven::dbc::mongo::KeyOrderCache cache;
  for (const char* text : docs) {
    auto [doc, perr] = mongo::Document::FromJson(text);
    ASSERT_FALSE(perr) << text;
    Region alone;
    ASSERT_FALSE(dalven::dbc::mongo::DecodeInto(doc, type, &alone)) << text;
    Region run;
    ASSERT_FALSE(dalven::dbc::mongo::DecodeIntoZero(doc, type, &run, &cache)) << text;
    EXPECT_EQ(run.Id, alone.Id) << text;
    EXPECT_EQ(run.Code, alone.Code) << text;
    EXPECT_EQ(run.Name, alone.Name) << text;
    EXPECT_EQ(run.Rank, alone.Rank) << text;
  }
  // The table's own expectations, so a fault common to both ways still shows.
  auto [doc, perr] = mongo::Document::FromJson(docs[4]);
  Region repeated;
  ASSERT_FALSE(dalven::dbc::mongo::DecodeIntoZero(doc, type, &repeated, &cache));
  EXPECT_EQ(repeated.Code, "E2");
  EXPECT_EQ(repeated.Rank, 5);
  EXPECT_EQ(repeated.Name, "");
}

}  // namespace dt

namespace {

// A table's stamp changes with every write of that table in the connection's database and with nothing
// else; a connection not connected, or closed, or a nameless table has none.
TEST(MongoTableStamp, FollowsEveryWriteOfItsTableInItsDatabaseOnly) {
  char tmpl[] = "/tmp/pxq-dalven-stamp-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string folder = tmpl;
  auto open = [&](const std::string& database) {
    dalven::ConnectionInfo info{"embedded:" + folder + "/store", database, "", "", toolkit::M()};
    auto [conn, err] = dalven::NewConnection("mongo", info);
    EXPECT_FALSE(err) << err.Text();
    return conn;
  };
  dalven::ConnectionPtr a = open("stampa");
  dalven::ConnectionPtr b = open("stampb");
  ASSERT_TRUE(a && b);
  EXPECT_FALSE(a->TableStamp("t")) << "not connected";
  ASSERT_FALSE(a->Connect());
  ASSERT_FALSE(b->Connect());
  auto write = [](const dalven::ConnectionPtr& c, const std::string& table, const std::string& id, int qty) {
    ASSERT_FALSE(c->NewQuery()->From(table)->Insert()->Exec(
        toolkit::M{{"data", toolkit::Value(toolkit::M{{"_id", toolkit::Value(id)}, {"qty", toolkit::Value(qty)}})}}));
  };
  write(a, "t", "one", 1);
  write(b, "t", "one", 1);
  write(a, "u", "one", 1);
  std::optional<uint64_t> last = a->TableStamp("t");
  ASSERT_TRUE(last);
  const std::optional<uint64_t> otherDatabase = b->TableStamp("t");
  ASSERT_TRUE(otherDatabase);
  auto changed = [&](const char* what) {
    std::optional<uint64_t> now = a->TableStamp("t");
    EXPECT_TRUE(now && *now != *last) << what;
    last = now;
  };
  auto unchanged = [&](const char* what) { EXPECT_EQ(a->TableStamp("t"), last) << what; };

  std::vector<toolkit::M> rows;
  auto [cur, err] = a->NewQuery()->From("t")->Cursor();
  ASSERT_FALSE(err) << err.Text();
  EXPECT_FALSE(cur->Fetch(&rows, 0, true));
  unchanged("a read");
  write(a, "u", "two", 2);
  unchanged("a write of another table");
  write(b, "t", "two", 2);
  unchanged("a write of the same table in another database");
  EXPECT_NE(b->TableStamp("t"), otherDatabase);
  write(a, "t", "two", 2);
  changed("an insert");
  ASSERT_FALSE(a->NewQuery()->From("t")->Where(dalven::Eq("_id", "one"))->Update()->Exec(
      toolkit::M{{"data", toolkit::Value(toolkit::M{{"qty", toolkit::Value(5)}})}}));
  changed("an update");
  ASSERT_FALSE(a->NewQuery()->From("t")->Where(dalven::Eq("_id", "two"))->Delete()->Exec());
  changed("a delete");

  EXPECT_FALSE(a->TableStamp(""));
  a->Close();
  EXPECT_FALSE(a->TableStamp("t")) << "closed";
  b->Close();
  std::filesystem::remove_all(folder);
}

}  // namespace
