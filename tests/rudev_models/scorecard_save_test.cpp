// Saves of existing rud-ev records through the declared-keys save on both backends: keys that another
// writer put on the stored document survive a read, change and save, an emptied list is stored empty,
// and the status bounds of a metric keep their four flat dotted keys through every kind of write, as
// the mapper, the client API and an outside client (pymongo on the wire front) read them.
#include <gtest/gtest.h>

#include <stdio.h>

#include <array>
#include <string>
#include <vector>

#include "apps/rud-ev/models/access.h"
#include "apps/rud-ev/models/record_save.h"
#include "apps/rud-ev/models/scorecard.h"
#include "rudev_models/backends.h"
#include "rudev_models/scorecard_samples.h"

namespace {

using rudev::Database;
using rudev_test::DocKeys;
using rudev_test::DocType;
using Keys = std::vector<std::string>;

class RecordSave : public rudev_test::BackendTest {
 protected:
  // Writes a document as an outside writer would (extended JSON, straight through the client API).
  void Put(Database db, const std::string& table, const std::string& json) {
    auto [doc, perr] = mongo::Document::FromJson(json);
    ASSERT_FALSE(perr) << perr.Text() << " in " << json;
    auto [id, err] = C(db, table).InsertOne(doc);
    ASSERT_FALSE(err) << err.Text();
  }
};

bool HasKey(const mongo::Document& d, const std::string& key) {
  Keys keys = DocKeys(d);
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// A key no field declares survives the declared-keys save of the record read from that document; the
// changed field is stored, an emptied list is stored as an empty list; a whole-record save would have
// erased the key.
TEST_P(RecordSave, UndeclaredKeysSurviveAndAnEmptiedListIsStoredEmpty) {
  toolkit::ObjectId agendaId = toolkit::ObjectId::New();
  Put(Database::Application, "SharedAgenda",
      R"({"_id": {"$oid": ")" + agendaId.Hex() +
          R"("}, "name": "Branch closures", "leads": ["ann", "bob"], "scid": "SC1", "origin": "import"})");
  rudev::SharedAgendaModel agenda;
  ASSERT_FALSE(Ctx<rudev::SharedAgendaModel>().GetById(agenda, toolkit::Value(agendaId)));
  ASSERT_EQ(agenda.Leads.size(), 2u);
  agenda.Name = "Branch closures 2024";
  agenda.Leads.clear();
  ASSERT_FALSE(rudev::SaveRecord(Conn<rudev::SharedAgendaModel>(), agenda));
  mongo::Document raw = Raw(Database::Application, "SharedAgenda", toolkit::Value(agendaId));
  EXPECT_EQ(raw.GetString("origin"), "import");
  EXPECT_EQ(raw.GetString("name"), "Branch closures 2024");
  EXPECT_EQ(DocType(raw, "leads"), BSON_TYPE_ARRAY) << raw.CanonicalJson();
  EXPECT_TRUE(DocKeys(raw, "leads").empty()) << raw.CanonicalJson();
  rudev::SharedAgendaModel back;
  ASSERT_FALSE(Ctx<rudev::SharedAgendaModel>().GetById(back, toolkit::Value(agendaId)));
  EXPECT_TRUE(back.Leads.empty());

  // A country of the master with a key only the map loader writes, and a category with a key of an
  // older page.
  toolkit::ObjectId countryId = toolkit::ObjectId::New();
  Put(Database::Application, "Region",
      R"({"_id": {"$oid": ")" + countryId.Hex() + R"("}, "Country": "India", "CountryCode": "IN", "ISO3": "IND"})");
  rudev::RegionModel country;
  ASSERT_FALSE(Ctx<rudev::RegionModel>().GetById(country, toolkit::Value(countryId)));
  country.IsTop = true;
  ASSERT_FALSE(rudev::SaveRecord(Conn<rudev::RegionModel>(), country));
  raw = Raw(Database::Application, "Region", toolkit::Value(countryId));
  EXPECT_EQ(raw.GetString("ISO3"), "IND");
  EXPECT_EQ(raw.GetBool("IsTop"), true);
  EXPECT_TRUE(HasKey(raw, "Major_Region")) << "every declared key is written";

  Put(Database::Application, "BusinessDriverL1", R"({"_id": 9, "idx": "SC9", "name": "Cost", "colour": "#333"})");
  rudev::BusinessDriverL1Model category;
  ASSERT_FALSE(Ctx<rudev::BusinessDriverL1Model>().GetById(category, toolkit::Value(int64_t(9))));
  category.BusinessMetric = {rudev_test::SampleMetric()};
  ASSERT_FALSE(rudev::SaveRecord(Conn<rudev::BusinessDriverL1Model>(), category));
  raw = Raw(Database::Application, "BusinessDriverL1", toolkit::Value(int64_t(9)));
  EXPECT_EQ(raw.GetString("colour"), "#333");
  EXPECT_EQ(DocType(raw, "_id"), BSON_TYPE_INT32);
  EXPECT_EQ(DocKeys(raw, "businessmetric.0.cond"), (Keys{"Green.gte", "Red.gt", "Amber.gte", "Amber.lte"}));
  EXPECT_EQ(Count(Database::Application, "BusinessDriverL1"), 1);

  // The mapper's whole-record save replaces the document and loses the key: the reason for the above.
  ASSERT_FALSE(Ctx<rudev::RegionModel>().Save(country));
  EXPECT_FALSE(HasKey(Raw(Database::Application, "Region", toolkit::Value(countryId)), "ISO3"));
}

// The declared-keys save of a record that is not stored yet adds it; of a staged value row, it writes
// the staging collection; a record without an id is refused and nothing is written.
TEST_P(RecordSave, DeclaredKeysSaveAddsFollowsTheStagingSwitchAndRefusesNoId) {
  rudev::BusinessMetricsDataModel row = rudev_test::SampleValueRow();
  row.TableNameTemp();
  ASSERT_FALSE(rudev::SaveRecord(Conn<rudev::BusinessMetricsDataModel>(), row));
  EXPECT_EQ(Count(Database::Application, "BusinessMetricsDataTemp"), 1);
  EXPECT_EQ(Count(Database::Application, "BusinessMetricsData"), 0);
  rudev::BusinessMetricsDataModel back;
  back.TableNameTemp();
  ASSERT_FALSE(Ctx<rudev::BusinessMetricsDataModel>().GetById(back, row.RecordID()));
  EXPECT_EQ(toolkit::Jsonify(back), toolkit::Jsonify(row));

  rudev::LogModel log;  // no id
  toolkit::Error err = rudev::SaveRecord(Conn<rudev::LogModel>(), log);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("No ID"), std::string::npos) << err.Text();
  EXPECT_EQ(Count(Database::AccessControl, "acl_log"), 0);
}

// The keys and numbers of a stored "cond" sub-document, in stored order.
std::vector<std::pair<std::string, double>> StoredCond(const mongo::Document& raw, const std::string& path) {
  std::vector<std::pair<std::string, double>> out;
  auto cond = raw.GetDocument(path);
  if (!cond) return out;
  bson_iter_t it;
  if (bson_iter_init(&it, cond->Bson()))
    while (bson_iter_next(&it)) out.emplace_back(bson_iter_key(&it), bson_iter_as_double(&it));
  return out;
}

const std::vector<std::pair<std::string, double>> kStoredCond = {
    {"Green.gte", 0.05}, {"Red.gt", -1}, {"Amber.gte", 0.05}, {"Amber.lte", -0.05}};

void ExpectFlatCond(const toolkit::M& cond) {
  EXPECT_EQ(cond.Keys().Len(), 4) << toolkit::Jsonify(cond);
  EXPECT_EQ(cond.GetFloat64("Green.gte"), 0.05);
  EXPECT_EQ(cond.GetFloat64("Red.gt"), -1);
  EXPECT_EQ(cond.GetFloat64("Amber.gte"), 0.05);
  EXPECT_EQ(cond.GetFloat64("Amber.lte"), -0.05);
  EXPECT_FALSE(cond.Has("Green")) << toolkit::Jsonify(cond);
  EXPECT_FALSE(cond.Has("Amber")) << toolkit::Jsonify(cond);
}

// The four flat keys are stored whole, never as paths, by the mapper's replacing save, its insert and
// the declared-keys update, inside a metric of a category and at the top of a status row, and read
// back whole.
TEST_P(RecordSave, StatusBoundsKeepTheirFlatDottedKeysThroughEveryWrite) {
  auto& ctx = Ctx<rudev::BusinessDriverL1Model>();
  const auto& conn = Conn<rudev::BusinessDriverL1Model>();

  rudev::BusinessDriverL1Model replaced = rudev_test::SampleCategory();
  ASSERT_FALSE(ctx.Save(replaced));
  rudev::BusinessDriverL1Model inserted = rudev_test::SampleCategory();
  inserted.Id = 8;
  ASSERT_FALSE(ctx.Insert(inserted));
  rudev::BusinessDriverL1Model updated = rudev_test::SampleCategory();
  updated.Id = 10;
  ASSERT_FALSE(rudev::SaveRecord(conn, updated));  // adds it
  updated.Name = "Clients (changed)";
  ASSERT_FALSE(rudev::SaveRecord(conn, updated));  // updates it
  for (int id : {7, 8, 10}) {
    SCOPED_TRACE(id);
    mongo::Document raw = Raw(Database::Application, "BusinessDriverL1", toolkit::Value(int64_t(id)));
    EXPECT_EQ(StoredCond(raw, "businessmetric.0.cond"), kStoredCond) << raw.CanonicalJson();
    rudev::BusinessDriverL1Model back;
    ASSERT_FALSE(ctx.GetById(back, toolkit::Value(int64_t(id))));
    ASSERT_EQ(back.BusinessMetric.size(), 1u);
    ExpectFlatCond(back.BusinessMetric[0].Cond);
  }

  auto& rctx = Ctx<rudev::BusinessMetricsRAGDataModel>();
  rudev::BusinessMetricsRAGDataModel status = rudev_test::SampleStatusRow();
  ASSERT_FALSE(rctx.Save(status));
  status.Jan = "amber";
  ASSERT_FALSE(rudev::SaveRecord(Conn<rudev::BusinessMetricsRAGDataModel>(), status));
  rudev::BusinessMetricsRAGDataModel inserted_status = rudev_test::SampleStatusRow();
  ASSERT_FALSE(rctx.Insert(inserted_status));
  for (auto s : {status, inserted_status}) {
    mongo::Document raw = Raw(Database::Application, "BusinessMetricsRAGData", s.RecordID());
    EXPECT_EQ(StoredCond(raw, "cond"), kStoredCond) << raw.CanonicalJson();
    rudev::BusinessMetricsRAGDataModel back;
    ASSERT_FALSE(rctx.GetById(back, s.RecordID()));
    ExpectFlatCond(back.Cond);
  }
  EXPECT_EQ(Raw(Database::Application, "BusinessMetricsRAGData", status.RecordID()).GetString("jan"), "amber");
}

// Bounds that arrive in a page's JSON are stored as numbers under the flat keys and read back whole.
TEST_P(RecordSave, StatusBoundsFromAPageAreStoredAsNumbers) {
  rudev::BusinessDriverL1Model category;
  ASSERT_FALSE(toolkit::Unjson(
      std::string(R"({"Id": 11, "Name": "Cost", "BusinessMetric": [{"Id": "BM3", "DataPoint": "Cost to income",)"
                  R"( "Cond": {"Green.gte": 0.05, "Red.gt": -1, "Amber.gte": 0.05, "Amber.lte": -0.05}}]})"),
      &category));
  ASSERT_FALSE(rudev::SaveRecord(Conn<rudev::BusinessDriverL1Model>(), category));
  mongo::Document raw = Raw(Database::Application, "BusinessDriverL1", toolkit::Value(int64_t(11)));
  EXPECT_EQ(StoredCond(raw, "businessmetric.0.cond"), kStoredCond) << raw.CanonicalJson();
  auto cond = raw.GetDocument("businessmetric.0.cond");
  ASSERT_TRUE(cond);
  bson_iter_t it;
  ASSERT_TRUE(bson_iter_init(&it, cond->Bson()));
  while (bson_iter_next(&it)) EXPECT_TRUE(BSON_ITER_HOLDS_NUMBER(&it)) << bson_iter_key(&it) << " " << raw.CanonicalJson();
  rudev::BusinessDriverL1Model back;
  ASSERT_FALSE(Ctx<rudev::BusinessDriverL1Model>().GetById(back, toolkit::Value(int64_t(11))));
  ASSERT_EQ(back.BusinessMetric.size(), 1u);
  ExpectFlatCond(back.BusinessMetric[0].Cond);
}

// Everything a command prints on its standard output, and its exit status.
std::pair<std::string, int> RunCommand(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return {out, -1};
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  return {out, ::pclose(p)};
}

// An outside client on the wire front sees the four flat keys, not nested documents.
class OutsideClient : public rudev_test::BackendTest {};

TEST_P(OutsideClient, PymongoOnTheWireFrontSeesTheFlatKeys) {
  ASSERT_TRUE(Wire());
  auto [probe, probeStatus] = RunCommand("/usr/bin/python3 -c 'import pymongo' 2>&1");
  if (probeStatus != 0)
    GTEST_SKIP() << "/usr/bin/python3 cannot import pymongo (" << probe
                 << "); install python3-pymongo (scripts/install-deps does)";

  rudev::BusinessDriverL1Model category = rudev_test::SampleCategory();
  ASSERT_FALSE(rudev::SaveRecord(Conn<rudev::BusinessDriverL1Model>(), category));
  rudev::BusinessMetricsRAGDataModel status = rudev_test::SampleStatusRow();
  ASSERT_FALSE(Ctx<rudev::BusinessMetricsRAGDataModel>().Save(status));

  const std::string script = folder_ + "/read_cond.py";
  FILE* f = fopen(script.c_str(), "w");
  ASSERT_TRUE(f);
  fputs(
      "import json, sys\n"
      "import pymongo\n"
      "client = pymongo.MongoClient(sys.argv[1], serverSelectionTimeoutMS=60000)\n"
      "db = client[sys.argv[2]]\n"
      "category = db['BusinessDriverL1'].find_one({'_id': 7})\n"
      "status = db['BusinessMetricsRAGData'].find_one({})\n"
      "for cond in (category['businessmetric'][0]['cond'], status['cond']):\n"
      "    print(json.dumps(list(cond.items())))\n",
      f);
  fclose(f);
  auto [out, status_code] =
      RunCommand("/usr/bin/python3 '" + script + "' '" + WireUri() + "' '" + std::string(kDatabase) + "' 2>&1");
  ASSERT_EQ(status_code, 0) << out;
  const std::string flat = R"([["Green.gte", 0.05], ["Red.gt", -1.0], ["Amber.gte", 0.05], ["Amber.lte", -0.05]])";
  EXPECT_EQ(out, flat + "\n" + flat + "\n");
}

RUDEV_BOTH_BACKENDS(RecordSave);
INSTANTIATE_TEST_SUITE_P(Backends, OutsideClient, ::testing::Values(rudev_test::Backend{"wire", true}),
                         rudev_test::BackendName);

}  // namespace
