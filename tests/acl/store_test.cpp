// The store of both versions against the embedded store: saves and the keys they write, password
// keeping, lookups, cursors, removal, connection handling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acl/v1/acl.h"
#include "acl/v2/acl.h"
#include "store_fixture.h"
#include "toolkit/json.h"

namespace {

using acltest::StoredHas;
using acltest::StoredString;

class AclStore : public acltest::StoreTest {};

TEST_F(AclStore, NewUserGetsAnIdAndAnEmptyPassword) {
  // The id is left empty, which marks the user as new. Save then generates a 32-character id,
  // writes it back into the record and discards the password given here, so a password cannot be
  // set by saving a new user.
  acl::v2::User u;
  u.LoginID = "ann";
  u.Password = "whatever";
  u.Enable = true;
  ASSERT_FALSE(acl::v2::Save(u));
  ASSERT_EQ(u.ID.size(), 32u);
  EXPECT_EQ(u.Password, "");
  EXPECT_EQ(StoredString("acl_users", u.ID, "id"), u.ID);
  EXPECT_EQ(StoredString("acl_users", u.ID, "loginid"), "ann");
  // StoredString gives an empty text for a missing key as well, so this check is needed to show
  // that the password key is written, with an empty value.
  EXPECT_TRUE(StoredHas("acl_users", u.ID, "password"));
  EXPECT_EQ(StoredString("acl_users", u.ID, "password"), "");
}

TEST_F(AclStore, SavingAStoredUserKeepsItsPassword) {
  acltest::InsertJson("acl_users", R"({"_id": "u1", "id": "u1", "loginid": "bob", "fullname": "Bob",
                                       "password": "5eb65d433a752f20d1da4eb86c784c8a", "enable": true})");
  // Both versions save over the same document in turn, v1 first. The changed full name proves that
  // each save reached the store, so the unchanged password is not just the result of a save that
  // did nothing.
  for (int version : {1, 2}) {
    if (version == 2) {
      acl::v2::User u;
      ASSERT_FALSE(acl::v2::FindByID(u, "u1"));
      u.Password = "changed-by-a-form";
      u.FullName = "Bob v2";
      ASSERT_FALSE(acl::v2::Save(u));
      // Save also puts the stored password back into the caller's record, so the value from the
      // form does not linger there.
      EXPECT_EQ(u.Password, "5eb65d433a752f20d1da4eb86c784c8a");
    } else {
      acl::v1::User u;
      ASSERT_FALSE(acl::v1::FindByID(u, "u1"));
      // An empty password in the record must not wipe the stored one either.
      u.Password = "";
      u.FullName = "Bob v1";
      ASSERT_FALSE(acl::v1::Save(u));
    }
    EXPECT_EQ(StoredString("acl_users", "u1", "password"), "5eb65d433a752f20d1da4eb86c784c8a") << version;
    EXPECT_EQ(StoredString("acl_users", "u1", "fullname"), version == 1 ? "Bob v1" : "Bob v2");
  }
}

TEST_F(AclStore, TakenLoginIdRefusesOnlyNewUsers) {
  acl::v2::User first;
  first.LoginID = "carl";
  ASSERT_FALSE(acl::v2::Save(first));

  acl::v2::User dup;
  dup.LoginID = "carl";
  auto err = acl::v2::Save(dup);
  // The text shows where the refusal comes from: the hook that runs before a user is saved,
  // wrapped in the prefix of Save.
  EXPECT_EQ(err.Text(), "Acl.Save: [quenmar.orm.DataContext.acl_users.PreSave] acl user is exist");
  // A refused save leaves the id empty, so the record still counts as new if the caller changes
  // the login id and tries again.
  EXPECT_TRUE(dup.ID.empty());

  acl::v1::User dup1;
  dup1.LoginID = "carl";
  EXPECT_EQ(acl::v1::Save(dup1).Text(), "Acl.Save: [quenmar.orm.DataContext.acl_users.PreSave] acl user is exist");

  // A user with an id is saved without the test, even under a login id that is taken.
  acl::v2::User other;
  // A preset id skips the duplicate test, so two stored users now share the login id "carl". Code
  // that looks up by login id cannot rely on the store to keep it unique.
  other.ID = "explicit";
  other.LoginID = "carl";
  EXPECT_FALSE(acl::v2::Save(other));
  EXPECT_TRUE(acl::v2::IsUserExist("carl"));
  // Login ids are compared with case.
  EXPECT_FALSE(acl::v2::IsUserExist("Carl"));
  EXPECT_FALSE(acl::v1::IsUserExist("nobody"));
}

TEST_F(AclStore, NarrowSaveKeepsKeysOnlyTheOtherVersionDeclares) {
  acl::v2::User u;
  u.LoginID = "dora";
  u.FirstName = "Dora";
  u.Country = "Kenya";
  u.ProductAssignment = {"P1", "P2"};
  u.IsImportant = true;
  ASSERT_FALSE(acl::v2::Save(u));

  // The user is written by v2, then read, changed and saved by v1. That save has to merge its keys
  // into the stored document; replacing the document whole would lose the first name, country,
  // assignments and flag checked below.
  acl::v1::User narrow;
  ASSERT_FALSE(acl::v1::FindByID(narrow, u.ID));
  EXPECT_EQ(narrow.LoginID, "dora");
  narrow.FullName = "Dora D";
  ASSERT_FALSE(acl::v1::Save(narrow));

  acl::v2::User back;
  ASSERT_FALSE(acl::v2::FindByID(back, u.ID));
  EXPECT_EQ(back.FullName, "Dora D");
  EXPECT_EQ(back.FirstName, "Dora");
  EXPECT_EQ(back.Country, "Kenya");
  EXPECT_EQ(back.ProductAssignment, (std::vector<std::string>{"P1", "P2"}));
  EXPECT_TRUE(back.IsImportant);

  // The same for groups and menu items; a key no record declares survives too.
  acl::v2::Group g;
  g.Title = "Ops";
  g.Applications = {"duv-ev"};
  g.IsPartOfAdmin = true;
  ASSERT_FALSE(acl::v2::Save(g));
  ASSERT_EQ(g.ID.size(), 32u);
  acl::v1::Group g1;
  ASSERT_FALSE(acl::v1::FindByID(g1, g.ID));
  // The grant is added through v1 and read back through v2, so both versions must store grants in
  // the same form.
  g1.Grant("M1", 15);
  ASSERT_FALSE(acl::v1::Save(g1));
  acl::v2::Group g2;
  ASSERT_FALSE(acl::v2::FindByID(g2, g.ID));
  EXPECT_EQ(g2.Applications, (std::vector<std::string>{"duv-ev"}));
  EXPECT_TRUE(g2.IsPartOfAdmin);
  EXPECT_EQ(g2.Grants, (std::vector<acl::AccessGrant>{{"M1", 15}}));

  // The keys "application" and "extra" are there to be left alone: the v1 save changes the title,
  // and both must still be present afterwards.
  acltest::InsertJson("acl_access", R"({"_id": "A1", "id": "A1", "title": "Old", "application": ["x"], "extra": 1})");
  acl::v1::Access a;
  ASSERT_FALSE(acl::v1::FindByID(a, "A1"));
  a.Title = "New";
  ASSERT_FALSE(acl::v1::Save(a));
  EXPECT_EQ(StoredString("acl_access", "A1", "title"), "New");
  EXPECT_TRUE(StoredHas("acl_access", "A1", "application"));
  EXPECT_TRUE(StoredHas("acl_access", "A1", "extra"));
}

TEST_F(AclStore, IdUnderBothKeysAndReadBackAloneOrInLists) {
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    acl::v2::Access a;
    a.Title = "Item " + std::to_string(i);
    a.Index = i;
    ASSERT_FALSE(acl::v2::Save(a));
    ids.push_back(a.ID);
    // The id is stored twice, as "_id", by which this helper finds the document, and again under
    // "id".
    EXPECT_EQ(StoredString("acl_access", a.ID, "id"), a.ID);
    EXPECT_EQ(StoredString("acl_access", a.ID, "title"), a.Title);
  }
  acl::v2::Access one;
  ASSERT_FALSE(acl::v2::FindByID(one, ids[1]));
  EXPECT_EQ(one.ID, ids[1]);
  EXPECT_EQ(one.Index, 1);

  auto [cur, err] = acl::v2::Find(acl::v2::Access{});
  ASSERT_FALSE(err) << err.Text();
  std::vector<acl::v2::Access> all;
  // A count of 0 fetches all the rows that are left, while the v1 cursor below asks for 2 of the 3
  // and gets the first two.
  ASSERT_FALSE(cur->Fetch(&all, 0, true));
  ASSERT_EQ(all.size(), 3u);
  // The ids are generated, so the test compares with the order of saving: the list comes back in
  // that order.
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].ID, ids[i]);
  auto [cur2, err2] = acl::v1::Find(acl::v1::Access{});
  ASSERT_FALSE(err2);
  std::vector<acl::v1::Access> two;
  ASSERT_FALSE(cur2->Fetch(&two, 2, true));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].ID, ids[0]);
  EXPECT_EQ(two[1].ID, ids[1]);
}

TEST_F(AclStore, FindWithFilterTakeAndSkip) {
  for (int i = 0; i < 12; ++i) {
    acl::v2::Group g;
    // The number is padded to two digits, so the ids sort as text in the order they are saved and
    // "g05" is the sixth group. Even numbers are enabled, which gives six groups of each kind.
    g.ID = "g" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    g.Enable = i % 2 == 0;
    ASSERT_FALSE(acl::v2::Save(g));
  }
  // The column first tells which row must lead the result. With enable false and a skip of 1, for
  // example, the matches are g01, g03, g05 and so on; g01 is passed over, which leaves five rows
  // starting at g03.
  struct Case {
    dalven::FilterPtr filter;
    toolkit::M config;
    size_t want;
    std::string first;
  } cases[] = {
      {nullptr, toolkit::M::Nil(), 12, "g00"},
      {nullptr, toolkit::M{{"take", 10}}, 10, "g00"},
      {nullptr, toolkit::M{{"skip", 5}}, 7, "g05"},
      {nullptr, toolkit::M{{"skip", 5}, {"take", 3}}, 3, "g05"},
      {dalven::Eq("enable", true), toolkit::M::Nil(), 6, "g00"},
      {dalven::Eq("enable", false), toolkit::M{{"skip", 1}}, 5, "g03"},
      {nullptr, toolkit::M{{"limit", 2}, {"order", "-id"}}, 12, "g00"},  // only take and skip are read
  };
  for (const auto& c : cases) {
    auto [cur, err] = acl::v2::Find(acl::v2::Group{}, c.filter, c.config);
    ASSERT_FALSE(err) << err.Text();
    std::vector<acl::v2::Group> rows;
    ASSERT_FALSE(cur->Fetch(&rows, 0, true));
    ASSERT_EQ(rows.size(), c.want);
    EXPECT_EQ(rows[0].ID, c.first);
  }
}

TEST_F(AclStore, LookupFailuresAndTheirTexts) {
  acl::v2::User u;
  u.FullName = "untouched";
  auto err = acl::v2::FindUserByLoginID(u, "ghost");
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("Not found"), std::string::npos) << err.Text();
  // The lookups by login id and email hand on the store's error without an "Acl." prefix, unlike
  // FindByID further down, which adds "Acl.Get: ".
  EXPECT_NE(err.Text().rfind("Acl.", 0), 0u) << err.Text();
  // A failed lookup must not clear or half fill the record it was given.
  EXPECT_EQ(u.FullName, "untouched");
  EXPECT_EQ(acl::v1::FindUserByEmail(u, "ghost@example.com").Text(), err.Text());

  auto gerr = acl::v2::FindByID(u, "missing");
  EXPECT_EQ(gerr.Text().rfind("Acl.Get: ", 0), 0u) << gerr.Text();
  EXPECT_NE(gerr.Text().find("Not found"), std::string::npos) << gerr.Text();

  acl::v2::Group g;
  // Deleting a group that is not stored is an error in both versions, not a silent success.
  g.ID = "not-stored";
  EXPECT_EQ(acl::v2::Delete(g).Text().rfind("Acl.Delete : ", 0), 0u);
  EXPECT_EQ(acl::v1::Delete(g).Text().rfind("Acl.Delete : ", 0), 0u);

  // Once saved under the same id, the group can be deleted through the other version, as both work
  // on the same collection.
  ASSERT_FALSE(acl::v2::Save(g));
  EXPECT_FALSE(acl::v1::Delete(g));
  EXPECT_FALSE(StoredHas("acl_groups", "not-stored", "_id"));
}

TEST_F(AclStore, FindUserByLoginAndEmailExactly) {
  acltest::InsertJson("acl_users", R"({"_id": "e1", "id": "e1", "loginid": "admin", "email": "a@example.com"})");
  acl::v1::User u;
  ASSERT_FALSE(acl::v1::FindUserByLoginID(u, "admin"));
  EXPECT_EQ(u.ID, "e1");
  acl::v2::User other;
  // The login id is matched exactly, so "Admin" does not find "admin".
  EXPECT_TRUE(acl::v2::FindUserByLoginID(other, "Admin"));
  ASSERT_FALSE(acl::v2::FindUserByEmail(other, "a@example.com"));
  EXPECT_EQ(other.LoginID, "admin");
}

TEST_F(AclStore, V1UserOfAnApplication) {
  // Group gA carries the applications and gB has no such key at all. Two users share the login id
  // "eve", and just x2 belongs to gA, so the lookup has to go through the groups to pick the right
  // one and cannot stop at the first user with that login id.
  acltest::InsertJson("acl_groups", R"({"_id": "gA", "id": "gA", "applications": ["portal", "rud-ev"]})");
  acltest::InsertJson("acl_groups", R"({"_id": "gB", "id": "gB"})");
  acltest::InsertJson("acl_users", R"({"_id": "x1", "id": "x1", "loginid": "eve", "groups": ["gB"]})");
  acltest::InsertJson("acl_users", R"({"_id": "x2", "id": "x2", "loginid": "eve", "groups": ["gB", "gA"]})");
  acltest::InsertJson("acl_users", R"({"_id": "x3", "id": "x3", "loginid": "fay", "groups": ["gB"]})");
  acl::v1::User u;
  ASSERT_FALSE(acl::v1::FindUserByLoginIDAndApp(u, "eve", "rud-ev"));
  EXPECT_EQ(u.ID, "x2");
  acl::v1::User f;
  // Fay exists, but her only group has no applications. The error is the same "Not found" as for
  // an unknown user, and the record stays empty.
  auto err = acl::v1::FindUserByLoginIDAndApp(f, "fay", "rud-ev");
  EXPECT_NE(err.Text().find("Not found"), std::string::npos) << err.Text();
  EXPECT_TRUE(f.ID.empty());
  // Eve exists twice, but no group of hers lists this application.
  EXPECT_TRUE(acl::v1::FindUserByLoginIDAndApp(f, "eve", "web-cb"));
}

TEST_F(AclStore, GroupMembership) {
  acltest::InsertJson("acl_groups", R"({"_id": "G1", "id": "G1", "title": "One"})");
  acltest::InsertJson("acl_groups", R"({"_id": "G2", "id": "G2", "title": "Two"})");
  acl::v2::User u;
  // AddToGroup checks that the group is stored, but changes the list in memory; the user here is
  // never saved.
  ASSERT_FALSE(u.AddToGroup("G1"));
  ASSERT_FALSE(u.AddToGroup("G2"));
  // Adding a group twice succeeds and leaves a single entry, so callers need not check first.
  ASSERT_FALSE(u.AddToGroup("G1"));
  EXPECT_EQ(u.Groups, (std::vector<std::string>{"G1", "G2"}));
  auto err = u.AddToGroup("G9");
  EXPECT_EQ(err.Text().rfind("Acl.UserAddToGroup: Acl.Get: ", 0), 0u) << err.Text();
  // An unknown group is refused before the list is touched.
  EXPECT_EQ(u.Groups, (std::vector<std::string>{"G1", "G2"}));

  acl::v1::User w;
  // The list holds G2 twice. One call removes the first occurrence and keeps the order of the
  // rest, so {G2, G1, G2} becomes {G1, G2}.
  w.Groups = {"G2", "G1", "G2"};
  ASSERT_FALSE(w.RemoveFromGroup("G2"));
  EXPECT_EQ(w.Groups, (std::vector<std::string>{"G1", "G2"}));
  w.Groups = {"G1"};
  // Leaving a group the user is not in is no error, provided that the group exists; an unknown
  // group fails, as it does when adding.
  EXPECT_FALSE(w.RemoveFromGroup("G2"));
  EXPECT_EQ(w.Groups, (std::vector<std::string>{"G1"}));
  EXPECT_EQ(w.RemoveFromGroup("G9").Text().rfind("Acl.UserAddToGroup: Acl.Get: ", 0), 0u);
  EXPECT_EQ(w.Groups, (std::vector<std::string>{"G1"}));
}

TEST_F(AclStore, ApplicationsCatalogueUsesItsOwnKeys) {
  acl::v2::Applications app;
  // The id is chosen by the caller here, not generated.
  app.ID = "web-cb";
  app.Name = "Commercial";
  app.LandingURL = "/web-cb/dashboard";
  ASSERT_FALSE(acl::v2::Save(app));
  EXPECT_EQ(StoredString("applications", "web-cb", "Name"), "Commercial");
  EXPECT_EQ(StoredString("applications", "web-cb", "LandingURL"), "/web-cb/dashboard");
  // Unlike users, groups and menu items, an application has its id under "_id" alone, and its
  // other keys are spelled with capitals. A query on "id" would find nothing in this collection.
  EXPECT_FALSE(StoredHas("applications", "web-cb", "id"));
  acl::v2::Applications back;
  ASSERT_FALSE(acl::v2::FindByID(back, "web-cb"));
  EXPECT_EQ(back.Name, "Commercial");
}

TEST_F(AclStore, GrantsRoundTripThroughTheStore) {
  acl::v2::Group g;
  g.ID = "roles";
  g.Grant("M1", 5);
  g.Grant("M2", 1);
  ASSERT_FALSE(acl::v2::Save(g));
  // Grant values are sets of bits. Starting from 5, granting 2 gives 5 | 2 = 7, and granting 15
  // gives 15. Revoking 15 clears the last bit and the whole entry goes, so no grant with value 0
  // is left in the store.
  struct Step {
    bool grant;
    int64_t value;
    std::vector<acl::AccessGrant> stored;
  } steps[] = {
      {true, 2, {{"M1", 7}, {"M2", 1}}},
      {true, 15, {{"M1", 15}, {"M2", 1}}},
      {false, 15, {{"M2", 1}}},
  };
  for (const auto& st : steps) {
    // Each step reads the group anew through v1, saves it there and checks it through v2, so the
    // steps build on what is stored and not on a record kept in memory.
    acl::v1::Group back;
    ASSERT_FALSE(acl::v1::FindByID(back, "roles"));
    if (st.grant)
      back.Grant("M1", st.value);
    else
      back.Revoke("M1", st.value);
    ASSERT_FALSE(acl::v1::Save(back));
    acl::v2::Group check;
    ASSERT_FALSE(acl::v2::FindByID(check, "roles"));
    EXPECT_EQ(check.Grants, st.stored);
  }
  // The stored key is in lower case, while the JSON form tested in the next test spells it
  // "AccessID".
  EXPECT_NE(acltest::StoredJson("acl_groups", "roles").find("\"accessid\""), std::string::npos);
}

// This test needs no store, so it uses a plain TEST. It fixes the key names of the JSON form,
// which differ from the stored ones: "LoginID" here, "loginid" in the collection.
TEST(AclRecords, JsonKeys) {
  acl::v2::User u;
  u.ID = "u1";
  u.LoginID = "ann";
  u.Grant("M1", 3);
  std::string json = toolkit::Jsonify(toolkit::Value(u));
  for (const char* key : {"\"_id\":\"u1\"", "\"LoginID\":\"ann\"", "\"Grants\":[{\"AccessID\":\"M1\",\"AccessValue\":3}]",
                          "\"ProductAssignment\"", "\"LoginConf\":{}"})
    EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
  // The id must appear as "_id" and not a second time under its field name.
  EXPECT_EQ(json.find("\"ID\""), std::string::npos) << json;
  acl::v2::Applications app;
  app.ID = "a";
  app.Name = "N";
  std::string ajson = toolkit::Jsonify(toolkit::Value(app));
  EXPECT_NE(ajson.find("\"_id\":\"a\""), std::string::npos) << ajson;
  EXPECT_NE(ajson.find("\"Name\":\"N\""), std::string::npos) << ajson;
  // A session that was never filled in writes its expiry as the zero time in year 1, not as null
  // or an empty text.
  std::string v1 = toolkit::Jsonify(toolkit::Value(acl::v1::Session{}));
  EXPECT_EQ(v1.find("Country"), std::string::npos) << v1;
  EXPECT_NE(v1.find("\"Expired\":\"0001-01-01T00:00:00Z\""), std::string::npos) << v1;
}

// A connection whose test connect always fails.
class Refusing : public dalven::Connection {
 public:
  // Overriding the connect step is enough, because SetDb tests the connection before it accepts
  // it.
  toolkit::Error Connect() override { return toolkit::Error("connection refused"); }
};

TEST_F(AclStore, SetDbKeepsTheContextItBuiltFirst) {
  // The context was built by the earlier operations (or is built now) over the shared database.
  acl::v2::Group g;
  g.ID = "ctx-probe";
  ASSERT_FALSE(acl::v2::Save(g));

  // A connection that fails its test is refused with an error, and so is a null one.
  auto err = acl::v2::SetDb(std::make_shared<Refusing>());
  EXPECT_EQ(err.Text(), "Acl.SetDB: Test Connect: connection refused");
  EXPECT_EQ(acl::v1::SetDb(nullptr).Text().rfind("Acl.SetDB: Test Connect: ", 0), 0u);

  // A working connection to another database is accepted, and still nothing moves there.
  EXPECT_FALSE(acl::v2::SetDb(acltest::NewStoreConnection("acl_elsewhere")));
  acl::v2::Group h;
  h.ID = "after-setdb";
  ASSERT_FALSE(acl::v2::Save(h));
  EXPECT_TRUE(StoredHas("acl_groups", "after-setdb", "_id"));
  auto [n, cerr] = acltest::Raw().DB("acl_elsewhere").C("acl_groups").Count(mongo::Document());
  EXPECT_EQ(n, 0);
}

TEST_F(AclStore, StoreWithoutAnyConnection) {
  // A Store of its own starts without a context, which the package stores can no longer show once
  // the fixture has connected them.
  acl::detail::Store fresh;
  EXPECT_TRUE(fresh.SetDb(std::make_shared<Refusing>()));
  acl::v2::Group g;
  // The first operation tries to build the context and fails there, so the error has the prefix
  // "Acl.SetCtx" and not that of Save. No id is generated for the group.
  auto err = fresh.Save(orm::v1::Ref(g));
  EXPECT_EQ(err.Text().rfind("Acl.SetCtx: Test Connect: ", 0), 0u) << err.Text();
  EXPECT_TRUE(g.ID.empty());
  EXPECT_EQ(fresh.FindByID(orm::v1::Ref(g), "x").Text().rfind("Acl.SetCtx: Test Connect: ", 0), 0u);
  // Exists answers true when the store cannot be asked, so true is no proof that a matching record
  // is there.
  EXPECT_TRUE(fresh.Exists(&g, dalven::Eq("loginid", "x")));
}

}  // namespace
