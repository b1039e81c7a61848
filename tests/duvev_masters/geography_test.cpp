// The global geography master over HTTP.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "masters_support.h"
#include "toolkit/object_id.h"

namespace duvev_masters_test {
namespace {

using duvev_controllers_test::Answer;
using toolkit::M;
using toolkit::Value;

// Calls the geography routes as signed-in users and checks both the JSON answers and the rows left
// in the ss_geography collection. Each test starts and ends with that collection empty; its rows
// are either inserted straight into the store by Country or made through the save route. "ann"
// does the reads and the refused writes, "vera" the writes that must get through. Answers of
// getdata, getdatabyid and delete are judged by Status and Message, those of save and the
// autocomplete by IsError and Data.
const char* kGeo = "ss_geography";

class GeographyTest : public MastersTest {
 protected:
  // The tests count the rows of the whole collection, so rows left by a run that stopped before
  // its TearDown would upset them.
  void SetUp() override { ClearApp(kGeo); }
  void TearDown() override { ClearApp(kGeo); }

  // Inserts past the save route, so none of its checks or trimming apply. The code is the first
  // two letters of the name: "SPAIN" gets "SP", and two names with the same start would share a
  // code.
  static toolkit::ObjectId Country(const std::string& name, const std::string& cluster, const std::string& regionCode) {
    toolkit::ObjectId id = toolkit::ObjectId::New();
    InsertApp(kGeo, M{{"_id", Value(id)}, {"country", name}, {"country_abbreviation", name.substr(0, 2)},
                      {"region", cluster + " region"}, {"region_abbreviation", regionCode},
                      {"region_cluster", cluster}, {"enable", true}});
    return id;
  }
  // The body is sent as given, so a test can also send an empty text.
  static Answer Call(Browser& b, const std::string& route, const std::string& body) {
    return Post(b, "/duv-ev/geography/" + route, body);
  }
  static std::string Status(const Answer& a) { return a.json.AsM().GetString("Status"); }
  static std::string Message(const Answer& a) { return a.json.AsM().GetString("Message"); }
};

TEST_F(GeographyTest, WholeListNeedsAJsonObject) {
  Country("SPAIN", "EUROPE", "EU");
  Browser b = Login("ann");
  // An empty body is refused, while an empty object is enough to get the whole list.
  EXPECT_EQ(Status(Call(b, "getdata", "")), "NOK");
  Answer a = Call(b, "getdata", "{}");
  EXPECT_EQ(Status(a), "OK") << a.body;
  auto rows = a.json.AsM().Get("Data").Items();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].AsM().GetString("Country"), "SPAIN");
  EXPECT_EQ(rows[0].AsM().GetString("ID").size(), 24u);
}

TEST_F(GeographyTest, OneRecordAndTheMissingIdTexts) {
  toolkit::ObjectId id = Country("SPAIN", "EUROPE", "EU");
  Browser b = Login("ann");
  Answer found = Call(b, "getdatabyid", Json(M{{"id", id.Hex()}}));
  EXPECT_EQ(found.json.AsM().Get("Data").AsM().GetString("Country"), "SPAIN") << found.body;

  // An id that no record holds is not a failure here: the status is OK and Data is null.
  Answer unknown = Call(b, "getdatabyid", Json(M{{"id", toolkit::ObjectId::New().Hex()}}));
  EXPECT_EQ(Status(unknown), "OK");
  EXPECT_TRUE(unknown.json.AsM().Get("Data").IsNil()) << unknown.body;

  // The field name is matched by letter case. "ID" and "Id" carry a valid id and still count as
  // missing; only "id" is read. The two routes word it differently: the text of getdatabyid ends
  // with a full stop, that of delete does not.
  for (const char* key : {"ID", "Id"}) {
    Answer read = Call(b, "getdatabyid", Json(M{{key, id.Hex()}}));
    EXPECT_EQ(Status(read), "NOK") << key;
    EXPECT_EQ(Message(read), "Parameter ID is not defined.") << key;
  }
  Browser admin = Login("vera");
  for (const char* key : {"ID", "Id"}) {
    Answer del = Call(admin, "delete", Json(M{{key, id.Hex()}}));
    EXPECT_EQ(Status(del), "NOK") << key;
    EXPECT_EQ(Message(del), "Parameter ID is not defined") << key;
  }
  // The refused calls must have left the record in place, otherwise the valid delete below would
  // prove nothing.
  EXPECT_EQ(AppRows(kGeo).size(), 1u);

  Answer del = Call(admin, "delete", Json(M{{"id", id.Hex()}}));
  EXPECT_EQ(Status(del), "OK") << del.body;
  EXPECT_TRUE(AppRows(kGeo).empty());
  EXPECT_EQ(Status(Call(admin, "delete", Json(M{{"id", id.Hex()}}))), "OK");  // nothing left: still OK
}

TEST_F(GeographyTest, SaveModes) {
  Browser admin = Login("vera");
  // Two different ids, one for the payload and one inside Data, so that the stored _id shows which
  // of them was used.
  std::string given = toolkit::ObjectId::New().Hex();
  std::string inner = toolkit::ObjectId::New().Hex();
  M data{{"ID", inner}, {"Country", "KENYA"}, {"Country_Abbreviation", "KE"}, {"Region_Cluster", "AFRICA"},
         {"Enable", true}};
  Answer created = Call(admin, "save", Json(M{{"Data", Value(data)}, {"ID", given}, {"Mode", "create"}}));
  EXPECT_EQ(created.json.AsM().GetString("Data"), "Sukses") << created.body;
  auto rows = AppRows(kGeo);
  ASSERT_EQ(rows.size(), 1u);
  std::string stored = rows[0].Get("_id").AsObjectId().Hex();
  // Mode "create" takes neither id: the record gets a new one.
  EXPECT_NE(stored, given);
  EXPECT_NE(stored, inner);
  EXPECT_EQ(rows[0].GetString("country_abbreviation"), "KE");
  EXPECT_TRUE(rows[0].Get("enable").Bool());

  // Another case of the word: the payload's ID decides, replacing or creating that record.
  data.Set("Country_Abbreviation", "KN");  // a code of its own: codes are held once
  Answer named = Call(admin, "save", Json(M{{"Data", Value(data)}, {"ID", given}, {"Mode", "Create"}}));
  EXPECT_EQ(named.json.AsM().GetString("Data"), "Sukses") << named.body;
  toolkit::ObjectId givenID;
  ASSERT_TRUE(toolkit::ObjectId::FromHex(given, &givenID));
  // The record now lies under the payload's ID, beside the one from the first save.
  EXPECT_EQ(AppRows(kGeo, M{{"_id", Value(givenID)}}).size(), 1u);
  M changed = data;
  changed.Set("Country", "KENYA (EAST)");
  // "update" with the same ID replaces that record, so the count stays at two. It keeps the code
  // "KN", which it holds itself.
  Call(admin, "save", Json(M{{"Data", Value(changed)}, {"ID", given}, {"Mode", "update"}}));
  EXPECT_EQ(AppRows(kGeo).size(), 2u);
  EXPECT_EQ(AppRows(kGeo, M{{"country", "KENYA (EAST)"}}).size(), 1u);
}

TEST_F(GeographyTest, OnlyAnAdministratorChangesTheList) {
  toolkit::ObjectId id = Country("SPAIN", "EUROPE", "EU");
  Browser user = Login("ann");
  Answer save = Call(user, "save", Json(M{{"Data", Value(M{{"Country", "X"}})}, {"ID", ""}, {"Mode", "create"}}));
  EXPECT_TRUE(save.json.AsM().Get("IsError").Bool()) << save.body;
  EXPECT_EQ(save.json.AsM().GetString("Message"), "Access denied");
  Answer del = Call(user, "delete", Json(M{{"id", id.Hex()}}));
  EXPECT_EQ(Status(del), "NOK");
  EXPECT_EQ(Message(del), "Access denied");
  EXPECT_EQ(AppRows(kGeo).size(), 1u);
}

TEST_F(GeographyTest, AutocompleteGroupsTheColumn) {
  Country("SPAIN", "EUROPE", "EU");
  Country("FRANCE", "EUROPE", "EU");
  Country("INDIA", "ASIA", "AS");
  Country("NOWHERE", "", "");
  // BARE lacks the region and code fields altogether, while NOWHERE holds empty texts for its
  // cluster and region code. The lists below show one null entry and no empty text.
  InsertApp(kGeo, M{{"_id", Value(toolkit::ObjectId::New())}, {"country", "BARE"}});
  Browser b = Login("ann");
  // Collects the _id of each group, which must be the group's only field. A null becomes "<null>"
  // so that it can be compared as text. Sorting makes the check independent of the order of the
  // answer; "<" sorts before the letters, so the null comes first.
  auto values = [&](const std::string& type) {
    Answer a = Call(b, "getdataautocomplete", Json(M{{"Type", type}}));
    EXPECT_FALSE(a.json.AsM().Get("IsError").Bool()) << a.body;
    std::vector<std::string> out;
    for (const auto& g : a.json.AsM().Get("Data").Items()) {
      Value v = g.AsM().Get("_id");
      out.push_back(v.IsNil() ? "<null>" : v.Str());
      EXPECT_EQ(g.AsM().Len(), 1u);
    }
    std::sort(out.begin(), out.end());
    return out;
  };
  // "region" is not "REGION": it gives the clusters.
  EXPECT_EQ(values("region"), (std::vector<std::string>{"<null>", "ASIA", "EUROPE"}));
  // "REGION" gives the region codes. SPAIN and FRANCE share "EU", which appears once.
  EXPECT_EQ(values("REGION"), (std::vector<std::string>{"<null>", "AS", "EU"}));
  // "COUNTRY" gives the codes, not the names: INDIA appears as "IN". The null comes from BARE, the
  // one row without a code.
  EXPECT_EQ(values("COUNTRY"), (std::vector<std::string>{"<null>", "FR", "IN", "NO", "SP"}));
}

TEST_F(GeographyTest, PrototypeIsABlankRecord) {
  Browser b = Login("ann");
  Answer a = Call(b, "getprototype", "{}");
  M data = a.json.AsM().Get("Data").AsM();
  // The blank record already carries an id of 24 hex digits, though its name is empty and Enable
  // is false.
  EXPECT_EQ(data.GetString("ID").size(), 24u) << a.body;
  EXPECT_EQ(data.GetString("Country"), "");
  EXPECT_FALSE(data.Get("Enable").Bool());
}

// A country code names one country: a second country with the code (in any letter case, with blanks
// around it) is refused with the field named, as are a country without a name or a code; a record keeps
// its own code when it is changed.
TEST_F(GeographyTest, DuplicateCodesAndMissingValuesAreRefused) {
  toolkit::ObjectId singapore = Country("SINGAPORE", "ASIA", "AS");  // code "SI"
  toolkit::ObjectId spain = Country("SPAIN", "EUROPE", "EU");        // code "SP"
  Browser admin = Login("vera");
  // Puts the id both in the payload and inside Data, so the two agree; it is empty for a create.
  // The cluster is fixed, leaving the name and the code as what varies.
  auto save = [&](const std::string& mode, const std::string& id, const std::string& country, const std::string& code) {
    M data{{"ID", id}, {"Country", country}, {"Country_Abbreviation", code}, {"Region_Cluster", "ASIA"}, {"Enable", true}};
    return Call(admin, "save", Json(M{{"Data", Value(data)}, {"ID", id}, {"Mode", mode}}));
  };
  // "field" is the name the refusal must report in Data.Field.
  struct Case {
    const char* what;
    std::string mode, id, country, code, field;
  };
  const std::vector<Case> refused{
      {"the same code", "create", "", "SINGAPORE", "SI", "Country_Abbreviation"},
      {"another letter case", "create", "", "Singapore again", "si", "Country_Abbreviation"},
      {"blanks around it", "create", "", "Singapore", " SI ", "Country_Abbreviation"},
      {"another record changed to it", "update", spain.Hex(), "SPAIN", "SI", "Country_Abbreviation"},
      {"no code", "create", "", "NOWHERE", "  ", "Country_Abbreviation"},
      {"no name", "create", "", " ", "NW", "Country"},
  };
  for (const auto& c : refused) {
    Answer a = save(c.mode, c.id, c.country, c.code);
    EXPECT_TRUE(a.json.AsM().Get("IsError").Bool()) << c.what << ": " << a.body;
    EXPECT_NE(a.json.AsM().GetString("Message"), "") << c.what;
    EXPECT_EQ(a.json.AsM().Get("Data").AsM().GetString("Field"), c.field) << c.what << ": " << a.body;
    EXPECT_EQ(AppRows(kGeo).size(), 2u) << c.what;
    // The count alone would miss a wrongly accepted update, which leaves two rows as well. SPAIN
    // must therefore still hold "SP" after each case.
    auto rows = AppRows(kGeo, M{{"_id", Value(spain)}});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].GetString("country_abbreviation"), "SP") << c.what;
  }
  // The search minds letter case: the request says "Singapore", so "SINGAPORE" can only come from
  // the stored record.
  EXPECT_NE(save("create", "", "Singapore", "SI").json.AsM().GetString("Message").find("SINGAPORE"), std::string::npos)
      << "the message names the country holding the code";

  // Changing a record under its own code, and a new code, are saved (trimmed).
  Answer own = save("update", singapore.Hex(), "SINGAPORE (CITY)", "si");
  // "si" equals the stored "SI" apart from letter case, but the record holding it is the one being
  // changed, so it does not count as a duplicate.
  EXPECT_FALSE(own.json.AsM().Get("IsError").Bool()) << own.body;
  Answer fresh = save("create", "", " MALAYSIA ", " MY ");
  EXPECT_FALSE(fresh.json.AsM().Get("IsError").Bool()) << fresh.body;
  // The name was sent as " MALAYSIA "; this exact match finds it only if the blanks were cut
  // before storing.
  auto added = AppRows(kGeo, M{{"country", "MALAYSIA"}});
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].GetString("country_abbreviation"), "MY");
  // SPAIN, the renamed SINGAPORE and MALAYSIA: the update added no row.
  EXPECT_EQ(AppRows(kGeo).size(), 3u);
}

}  // namespace
}  // namespace duvev_masters_test
