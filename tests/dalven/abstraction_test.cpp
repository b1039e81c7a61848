// The database abstraction's base types: registry, query parts, configuration, defaults.
#include <gtest/gtest.h>

#include "dalven/dalven.h"

namespace {

using toolkit::M;
using toolkit::Value;

// A driver that supplies nothing but its name: every operation keeps the base behaviour.
class BareConnection : public dalven::Connection {};

// A factory in the form the registry expects. It stores the info it is given, which is what the
// test later reads back through Info().
std::pair<dalven::ConnectionPtr, toolkit::Error> MakeBare(dalven::ConnectionInfoPtr info) {
  auto c = std::make_shared<BareConnection>();
  c->SetInfo(std::move(info));
  return {c, toolkit::Error()};
}

// The steps depend on their order: the first lookup expects an unknown name, so it must come
// before "bare" is registered.
TEST(RegistryTest, NamesAreExactAndLaterRegistrationsReplace) {
  auto [none, err] = dalven::NewConnection("bare", dalven::ConnectionInfo{});
  EXPECT_FALSE(none);
  EXPECT_EQ(err.Text(), "[quenmar.dalven..NewConnection] Invalid connector");

  dalven::RegisterConnector("bare", MakeBare);
  auto [conn, cerr] = dalven::NewConnection("bare", dalven::ConnectionInfo{"h", "d", "", "", M()});
  ASSERT_FALSE(cerr);
  EXPECT_EQ(conn->Info()->Host, "h");
  // Lookup is case-sensitive: "Bare" finds nothing although "bare" is registered.
  EXPECT_FALSE(dalven::NewConnection("Bare", dalven::ConnectionInfo{}).first);

  // This factory yields no connection and an error of its own. Seeing "second" shows both that it
  // replaced MakeBare and that a factory's error text reaches the caller unchanged.
  dalven::RegisterConnector("bare", [](dalven::ConnectionInfoPtr) {
    return std::pair<dalven::ConnectionPtr, toolkit::Error>{nullptr, toolkit::Error("second")};
  });
  EXPECT_EQ(dalven::NewConnection("bare", dalven::ConnectionInfo{}).second.Text(), "second");
}

TEST(ConnectionTest, BaseDefaults) {
  auto conn = std::make_shared<BareConnection>();
  EXPECT_EQ(conn->Connect().Text(), "[quenmar.dalven.Connection.Connect] Method is not yet implemented");
  auto fb = conn->Fb();
  ASSERT_TRUE(fb);
  // Repeated calls give the same builder, so filters added through one pointer are seen through
  // the other.
  EXPECT_EQ(conn->Fb(), fb);
  EXPECT_TRUE(conn->ObjectNames("table").empty());
  auto q = conn->NewQuery();
  ASSERT_TRUE(q);
  EXPECT_FALSE(q->Connection());
  // The base builder translates nothing.
  fb->AddFilter(dalven::Eq("a", 1));
  auto [cond, err] = fb->Build();
  EXPECT_EQ(err.Text(),
            "[quenmar.dalven.FilterBuilder.Build] &{a $eq 1} - [quenmar.dalven.FilterBuilder.BuildFilter] Method is not yet "
            "implemented");
  // The first Build stops at translating the filter. The second does not meet that filter again
  // and gets as far as combining, hence the different text.
  EXPECT_EQ(fb->Build().second.Text(), "[quenmar.dalven.FilterBuilder.CombineFilters] Method is not yet implemented");
}

// Reduces a query to its part names, so that order and number can be checked in one comparison.
std::vector<std::string> Types(const dalven::QueryPtr& q) {
  std::vector<std::string> out;
  for (const auto& p : q->Parts()) out.push_back(p->PartType);
  return out;
}

TEST(QueryTest, PartsKeepTheirOrderAndAreNeverMerged) {
  auto q = std::make_shared<dalven::Query>();
  EXPECT_TRUE(q->Parts().empty());
  q->From("Region")->Where(dalven::Eq("a", 1))->Where(dalven::Eq("b", 2), dalven::Eq("c", 3));
  EXPECT_EQ(Types(q), (std::vector<std::string>{"FROM", "WHERE", "WHERE"}));
  // Zero for Take and Skip still records a part instead of being dropped. Command uses its own
  // name, "pipe", as the part type.
  q->Take(0)->Skip(0)->Select("a", "b")->Order("-a")->Group("g")->Aggr("$sum", Value("$v"), "total")->Command("pipe", Value(1));
  q->Insert()->Update()->Delete()->Save();
  EXPECT_EQ(Types(q), (std::vector<std::string>{"FROM", "WHERE", "WHERE", "TAKE", "SKIP", "SELECT", "ORDER BY", "GROUP BY",
                                                "AGGR", "pipe", "INSERT", "UPDATE", "DELETE", "SAVE"}));
  auto parts = q->Parts();
  EXPECT_EQ(parts[0]->Value.Str(), "Region");
  EXPECT_EQ(parts[3]->Value.Int(), 0);
  dalven::Filters second;
  // The second Where call passed two filters; they stay together in one part, apart from those of
  // the first call.
  ASSERT_TRUE(parts[2]->Value.Get(&second));
  EXPECT_EQ(second.size(), 2u);
  std::vector<std::string> selected;
  ASSERT_TRUE(parts[5]->Value.Get(&selected));
  EXPECT_EQ(selected, (std::vector<std::string>{"a", "b"}));
  const dalven::AggrInfo* aggr = parts[8]->Value.As<dalven::AggrInfo>();
  ASSERT_TRUE(aggr);
  EXPECT_EQ(aggr->Op, "$sum");
  EXPECT_EQ(aggr->Alias, "total");
  // Insert takes no argument, so its part has an absent value, which is not the same as the 0
  // stored by Take(0).
  EXPECT_TRUE(parts[10]->Value.IsAbsent());
}

TEST(QueryTest, ConfigurationDefaults) {
  auto q = std::make_shared<dalven::Query>();
  EXPECT_TRUE(q->Config("pooling", Value(true)).Bool());
  // Asking with a default must not store it, or HasConfig would report a setting that nobody made.
  EXPECT_FALSE(q->HasConfig("pooling"));
  q->SetConfig("pooling", Value(false));
  EXPECT_TRUE(q->Config("pooling", Value(true)).Bool());  // a stored false counts as empty
  EXPECT_TRUE(q->HasConfig("pooling"));
  q->SetConfig("multiexec", Value(true));
  EXPECT_TRUE(q->Config("multiexec", Value(false)).Bool());
  EXPECT_FALSE(q->HasConfig("other"));
}

TEST(QueryTest, BaseOperationsAreNotImplemented) {
  auto q = std::make_shared<dalven::Query>();
  auto [cur, err] = q->Cursor();
  EXPECT_FALSE(cur);
  EXPECT_EQ(err.Text(), "[quenmar.dalven.Query.Cursor] Method is not yet implemented");
  EXPECT_EQ(q->Exec().Text(), "[quenmar.dalven.Query.Exec] Method is not yet implemented");
  auto [n, oerr] = q->ExecOut();
  EXPECT_EQ(n, 0);
  EXPECT_EQ(oerr.Text(), "[quenmar.dalven.Query.ExecOut] Method is not yet implemented");
  EXPECT_EQ(q->Prepare().Text(), "[quenmar.dalven.Query.Prepare] Method is not yet implemented");
}

// A driver query whose builders return the driver object through the this link.
class DriverQuery : public dalven::Query {
 public:
  // Only Exec is overridden, so its text shows whether a call reached the driver or the base
  // class.
  toolkit::Error Exec(const M&) override { return toolkit::Error("driver exec"); }
};

TEST(QueryTest, BuildersReturnTheThisLink) {
  auto d = std::make_shared<DriverQuery>();
  // The link must be set before chaining, since From and Delete are inherited and return whatever
  // it points to.
  d->SetThis(d);
  dalven::QueryPtr chained = d->From("x")->Delete();
  // The cast gives the address of the interface part, so both sides compare as the same pointer
  // type.
  EXPECT_EQ(chained.get(), static_cast<dalven::IQuery*>(d.get()));
  EXPECT_EQ(chained->Exec().Text(), "driver exec");
}

TEST(CursorTest, BaseDefaults) {
  auto c = dalven::NewCursor(std::make_shared<dalven::Cursor>());
  EXPECT_EQ(c->Count(), 0);
  std::vector<M> rows;
  EXPECT_EQ(c->Fetch(&rows, 0, false).Text(), "[quenmar.dalven.Cursor.Fetch] Method is not yet implemented");
  EXPECT_EQ(c->ResetFetch().Text(), "[quenmar.dalven.Cursor.ResetFetch] Method is not yet implemented");
  auto conn = std::make_shared<BareConnection>();
  // SetConnection returns the cursor itself, so calls can be chained.
  EXPECT_EQ(c->SetConnection(conn), c);
  EXPECT_EQ(c->Connection(), conn);
}

}  // namespace
