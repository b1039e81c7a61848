// Saving one initiative shape over a stored initiative keeps the keys only other shapes declare.
#include <gtest/gtest.h>

#include <bson/bson.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apps/duv-ev/models/config.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/initiative_save.h"
#include "apps/duv-ev/models/payload.h"
#include "apps/duv-ev/models/scorecard.h"
#include "keys.h"
#include "store_fixture.h"

namespace {

using duvev_test::DocKeys;
using Keys = std::vector<std::string>;

// All shapes are written to this one collection, so a second save with the same id meets the
// document the first one left.
constexpr const char* kTable = "tb_A_Initiative";

// The canonical JSON of one top-level element; empty when absent.
std::string Element(const mongo::Document& d, const std::string& key) {
  // Looks at top-level keys only; a dotted path would not be followed.
  bson_iter_t it;
  if (!bson_iter_init_find(&it, d.Bson(), key.c_str())) return "";
  bson_t one = BSON_INITIALIZER;
  // The value is copied under the fixed key "v", so the text depends on the value and its BSON
  // type alone. An empty array gives { "v" : [  ] }, which Check compares against.
  bson_append_value(&one, "v", 1, bson_iter_value(&it));
  std::string json = mongo::Document::FromBson(&one).CanonicalJson();
  bson_destroy(&one);
  return json;
}

// One initiative in any shape, filled from the same payload: every shape takes the keys it declares.
std::string Payload(const std::string& who, bool withKeyMetrics) {
  // An empty list is sent as "[]" and not left out, so the decoded record holds a present list
  // without entries.
  std::string keyMetrics = withKeyMetrics ? R"([{"BMId":"BM1","Name":"NPS","SCYear":2019}])" : "[]";
  // The pieces are joined as plain text without escaping, so who must not contain quotes or
  // backslashes. Putting it into the values lets a check tell which shape wrote them. Keys a shape
  // does not declare are skipped by the decoder, as the "Unknown" case of the payload tests shows.
  return R"({"InitiativeID":"INI-1","ProjectName":"by )" + who + R"(","Tag2":true,"Sponsor":"sponsor )" + who +
         R"(","Milestones":[{"Name":"m )" + who + R"(","Region":["ASEAN"],"Country":["Singapore"]}],
             "MilestonesComplete":[{"ProjectID":"P1","DataMilestones":[{"Name":"done )" + who + R"("}]}],
             "MilestonesOnGoing":[{"ProjectID":"P1"}],
             "KeyMetrics":)" + keyMetrics + R"(,"InScope":["in )" + who + R"("],"OutofScope":"out )" + who + R"(",
             "InitiativePilar":["pilar )" + who + R"("],"AnnualizedFinancialBenefit":[{"Id":1,"BenefitCategory":"c"}],
             "StandAlone":true,"Type":"Project","CommentList":[{"Id":"c1","Comment":"hi"}]})";
}

template <class T>
T Shape(const toolkit::ObjectId& id, const std::string& who, bool withKeyMetrics) {
  T m;
  auto err = duvev::DecodePayload(Payload(who, withKeyMetrics), &m);
  // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand in a
  // function that returns a record.
  EXPECT_FALSE(err) << err.Text();
  // The payload carries InitiativeID but no record id, so the id is set after decoding. Both
  // shapes in Check get the same one and address the same document.
  m.Id = id;
  return m;
}

template <class T>
Keys Declared() {
  // The keys come from the type's description and not from a record, so they do not depend on
  // which values are filled.
  return duvev::DeclaredStoredKeys(toolkit::TypeOf<T>());
}

bool Has(const Keys& keys, const std::string& k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); }

// Holds the shared check for one ordered pair of shapes. ASSERT inside Check leaves only Check, so
// the later pairs of a test still run after a failure.
class ShapeSave : public duvev_test::StoreTest {
 protected:
  // Writes the initiative through shape First (a whole-document save), saves it through shape Second
  // with its key metrics emptied, and checks the stored document.
  template <class First, class Second>
  void Check(const char* first, const char* second) {
    // Every pair runs through the same lines, so a failure message needs this trace to show which
    // pair it belongs to.
    SCOPED_TRACE(std::string(first) + " then " + second);
    // A new id for each call keeps the pairs apart in the shared collection.
    const toolkit::ObjectId id = toolkit::ObjectId::New();
    First a = Shape<First>(id, first, true);
    auto q = conn_->NewQuery()->From(kTable)->Save();
    ASSERT_FALSE(q->Exec(toolkit::M{{"data", toolkit::Value(&a)}}));
    q->Close();
    // The stored state is captured between the two saves; it is the reference for the keys the
    // second shape must not touch.
    const mongo::Document before = Raw(kTable, toolkit::Value(id));
    ASSERT_FALSE(before.Empty());

    Second b = Shape<Second>(id, second, false);
    ASSERT_FALSE(duvev::SaveInitiativeShape(conn_, kTable, b));
    const mongo::Document after = Raw(kTable, toolkit::Value(id));

    const Keys firstKeys = Declared<First>(), secondKeys = Declared<Second>();
    for (const auto& k : firstKeys) {
      if (!Has(secondKeys, k)) {
        // Comparing canonical JSON also catches a change of BSON type, such as an integer
        // rewritten as a double, which a comparison of plain values could miss.
        EXPECT_EQ(Element(after, k), Element(before, k)) << "kept key " << k;
      }
    }
    for (const auto& k : secondKeys) EXPECT_TRUE(after.Has(k)) << "written key " << k;
    // What the second shape declares holds its values; the emptied list is stored empty.
    EXPECT_EQ(after.GetString("Sponsor").value_or(""), std::string("sponsor ") + second);
    // KeyMetrics held one entry after the first save. An empty list in the second shape must
    // overwrite it, since the shape declares the key, and not be taken for "nothing to save".
    EXPECT_EQ(Element(after, "KeyMetrics"), R"({ "v" : [  ] })");
    EXPECT_EQ(after.GetString("InitiativeID").value_or(""), "INI-1");
    // No key beyond the two shapes' keys.
    for (const auto& k : DocKeys(after)) EXPECT_TRUE(Has(firstKeys, k) || Has(secondKeys, k)) << k;
  }
};

TEST_F(ShapeSave, NoKeyOfAnotherShapeIsLost) {
  using duvev::InitiativeExcelCBModel;
  using duvev::InitiativeMasterLiveModel;
  using duvev::InitiativeModel;
  using duvev::InitiativePopUpModel;
  // Four shapes give twelve ordered pairs. Both orders matter, because the keys to be kept are
  // those of the first shape that the second does not declare.
  Check<InitiativeExcelCBModel, InitiativePopUpModel>("excel", "popup");
  Check<InitiativeExcelCBModel, InitiativeMasterLiveModel>("excel", "live");
  Check<InitiativeExcelCBModel, InitiativeModel>("excel", "initiative");
  Check<InitiativeModel, InitiativePopUpModel>("initiative", "popup");
  Check<InitiativeModel, InitiativeMasterLiveModel>("initiative", "live");
  Check<InitiativeModel, InitiativeExcelCBModel>("initiative", "excel");
  Check<InitiativePopUpModel, InitiativeModel>("popup", "initiative");
  Check<InitiativePopUpModel, InitiativeMasterLiveModel>("popup", "live");
  Check<InitiativePopUpModel, InitiativeExcelCBModel>("popup", "excel");
  Check<InitiativeMasterLiveModel, InitiativeModel>("live", "initiative");
  Check<InitiativeMasterLiveModel, InitiativePopUpModel>("live", "popup");
  Check<InitiativeMasterLiveModel, InitiativeExcelCBModel>("live", "excel");
  // With the same shape twice there is no key to keep, so this pair checks plain overwriting.
  Check<InitiativeModel, InitiativeModel>("initiative", "initiative");
}

TEST_F(ShapeSave, KeysOnlyOneShapeDeclares) {
  const Keys popup = Declared<duvev::InitiativePopUpModel>();
  EXPECT_FALSE(Has(popup, "Milestones"));
  EXPECT_FALSE(Has(popup, "InScope"));
  EXPECT_TRUE(Has(popup, "MilestonesComplete"));
  EXPECT_FALSE(Has(Declared<duvev::InitiativeModel>(), "MilestonesComplete"));
  // The exact counts make a field added to or dropped from a shape show up here. The 101 keys of
  // InitiativeModel are the ones RecordStore lists by name in InitiativeKeysAsNamedExceptFive.
  EXPECT_EQ(Declared<duvev::InitiativeMasterLiveModel>().size(), 30u);
  EXPECT_EQ(Declared<duvev::InitiativeModel>().size(), 101u);
  EXPECT_EQ(Declared<duvev::InitiativeModel>().front(), "_id");
  // Keys of embedded records stand at the record's own level.
  EXPECT_EQ(duvev::DeclaredStoredKeys(toolkit::TypeOf<duvev::ConfigListExtended>()),
            (Keys{"text", "value", "alias", "color", "icon", "displayoption", "description"}));
}

TEST_F(ShapeSave, AWholeDocumentSaveWouldEraseThem) {
  // The mapper's save replaces the document: the reason the shapes are saved by their keys.
  const toolkit::ObjectId id = toolkit::ObjectId::New();
  auto a = Shape<duvev::InitiativeExcelCBModel>(id, "excel", true);
  // There is no document with this id yet, so the first save adds it, Milestones included.
  ASSERT_FALSE(duvev::SaveInitiativeShape(conn_, kTable, a));
  auto b = Shape<duvev::InitiativePopUpModel>(id, "popup", true);
  ASSERT_FALSE(duvev::SaveInitiativeShape(conn_, kTable, b));
  EXPECT_TRUE(Raw(kTable, toolkit::Value(id)).Has("Milestones"));
  // The same popup record is saved again, this time through the mapper. Milestones survived the
  // save by shape just above and is gone after this one, because the replacement document has only
  // the popup shape's keys.
  auto q = conn_->NewQuery()->From(kTable)->Save();
  ASSERT_FALSE(q->Exec(toolkit::M{{"data", toolkit::Value(&b)}}));
  q->Close();
  EXPECT_FALSE(Raw(kTable, toolkit::Value(id)).Has("Milestones"));
}

TEST_F(ShapeSave, AddsTheDocumentWhenThereIsNone) {
  const toolkit::ObjectId id = toolkit::ObjectId::New();
  auto live = Shape<duvev::InitiativeMasterLiveModel>(id, "live", true);
  ASSERT_FALSE(duvev::SaveInitiativeShape(conn_, kTable, live));
  mongo::Document d = Raw(kTable, toolkit::Value(id));
  EXPECT_EQ(d.GetObjectId("_id").value_or(mongo::ObjectId()).Hex(), id.Hex());
  Keys keys = DocKeys(d);
  // Both lists are sorted because this test fixes which keys an added document has, not their
  // order.
  std::sort(keys.begin(), keys.end());
  Keys want = Declared<duvev::InitiativeMasterLiveModel>();
  std::sort(want.begin(), want.end());
  EXPECT_EQ(keys, want);
  EXPECT_EQ(Count(kTable), 1);
}

TEST_F(ShapeSave, AKeyLeftOutWhenEmptyIsRemoved) {
  duvev::SummaryBusinessDriverModel s = duvev::NewSummaryBusinessDriverModel();
  s.Idx = "BD1";
  // One default metric is enough to make the list non-empty, and only then is its key written.
  s.BusinessMetrics = {duvev::BusinessMetric{}};
  ASSERT_FALSE(duvev::SaveDeclaredKeys(conn_, "tb_A_2019_SummaryBusinessDriver", toolkit::Value(&s)));
  ASSERT_TRUE(Raw("tb_A_2019_SummaryBusinessDriver", toolkit::Value(s.Id)).Has("BusinessMetrics"));
  // A key no shape of the record declares stays.
  ASSERT_FALSE(C("tb_A_2019_SummaryBusinessDriver")
                   .UpdateOne(mongo::Document::FromJson("{\"_id\":{\"$oid\":\"" + s.Id.Hex() + "\"}}").first,
                              mongo::Document::FromJson(R"({"$set":{"Extra":1}})").first)
                   .second);
  // An empty BusinessMetrics is left out of the record's stored form. The save therefore has to
  // remove the key from the document; setting only the keys that are present would leave the old
  // metric behind.
  s.BusinessMetrics.Clear();
  s.Name = "Clients";
  ASSERT_FALSE(duvev::SaveDeclaredKeys(conn_, "tb_A_2019_SummaryBusinessDriver", toolkit::Value(&s)));
  mongo::Document d = Raw("tb_A_2019_SummaryBusinessDriver", toolkit::Value(s.Id));
  EXPECT_FALSE(d.Has("BusinessMetrics"));
  EXPECT_EQ(d.GetString("Name").value_or(""), "Clients");
  // Removal is limited to declared keys: BusinessMetrics goes, while the undeclared "Extra" stays.
  EXPECT_TRUE(d.Has("Extra"));
}

TEST_F(ShapeSave, Refusals) {
  // A default record has no id set, so there is no document to address and the save must refuse
  // it.
  duvev::InitiativePopUpModel noId;
  auto err = duvev::SaveInitiativeShape(conn_, kTable, noId);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Text(), "[quenmar.duv-ev.models.Initiative.SaveShape] No ID");
  duvev::InitiativeModel m = duvev::NewInitiativeModel();
  // The empty table name and the null connection are tried one at a time, each with the other
  // argument valid.
  EXPECT_TRUE(duvev::SaveInitiativeShape(conn_, "", m));
  EXPECT_TRUE(duvev::SaveInitiativeShape(nullptr, kTable, m));
  // A refusal must happen before anything is written.
  EXPECT_EQ(Count(kTable), 0);
}

}  // namespace
