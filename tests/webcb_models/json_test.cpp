// The JSON forms of web-cb's records as the pages send and read them, and the loader's narrower shapes
// read from full stored documents.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/web-cb/models/initiative.h"
#include "cbrecords/loader.h"
#include "apps/web-cb/models/scorecard.h"
#include "webcb_models/store_fixture.h"
#include "toolkit/json.h"

namespace {

using Keys = std::vector<std::string>;

// The top-level keys of a record's JSON form, in order.
Keys JsonKeys(const toolkit::Value& v) {
  // The keys are taken from the printed text parsed again, so they are what a page would receive.
  // A text that doesn't parse, or isn't an object, gives an empty list, which callers must rule
  // out before using front().
  auto [tree, err] = toolkit::ParseJson(toolkit::Jsonify(v));
  Keys keys;
  if (err || !tree.IsMap()) return keys;
  for (const auto& e : tree.AsM().Entries()) keys.push_back(e.key);
  return keys;
}

// Compares with regard to case, so "Id" and "id" are different keys here.
bool Has(const Keys& keys, const std::string& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); }

TEST(RecordJson, IdKeys) {
  struct Case {
    const char* name;
    Keys keys;
    const char* idKey;
    const char* notKey;
  };
  // The spelling of the id key differs by record: InitiativeModel and BusinessMetric send "Id",
  // the others listed send "_id". Pages depend on the spelling, so a record can't be moved from
  // one to the other without changing its readers.
  std::vector<Case> cases = {
      {"ScorecardDetailModel", JsonKeys(webcb::ScorecardDetailModel{}), "_id", "Id"},
      {"MilestoneValueModel", JsonKeys(webcb::NewMilestoneValue()), "_id", "Id"},
      {"InitiativeModel", JsonKeys(webcb::NewInitiativeModel()), "Id", "_id"},
      {"BusinessMetricsDataModel", JsonKeys(webcb::NewBusinessMetricsDataModel()), "_id", "Id"},
      {"BusinessMetricsDataTempModel", JsonKeys(webcb::NewBusinessMetricsDataTempModel()), "_id", "Id"},
      {"BusinessMetricsNotificationModel", JsonKeys(webcb::NewBusinessMetricsNotificationModel()), "_id", "Id"},
      {"BusinessMetric", JsonKeys(webcb::BusinessMetric{}), "Id", "_id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.keys.empty());
    // The id must also come first, which holds only as long as printing and parsing both keep the
    // order of the fields.
    EXPECT_EQ(c.keys.front(), c.idKey);
    EXPECT_FALSE(Has(c.keys, c.notKey));
  }
  // Other fields keep their names: the value row's heading, the metric's driver code.
  EXPECT_TRUE(Has(JsonKeys(webcb::NewBusinessMetricsDataTempModel()), "BusinessMetric"));
  EXPECT_TRUE(Has(JsonKeys(webcb::BusinessMetric{}), "BDId"));
}

TEST(RecordJson, MetricFileUnderItsFieldNames) {
  webcb::MetricFile f{"3 - nps.xlsx", "nps.xlsx", 202403, toolkit::Time::Date(2024, 3, 2), "ann"};
  // The whole list is compared, so a renamed, added, removed or reordered field fails here.
  EXPECT_EQ(JsonKeys(f), (Keys{"FileName", "OriginalFileName", "MonthYear", "UploadedAt", "UploaderName"}));
}

TEST(RecordJson, NotificationKeepsCopiesOfTheStagedRows) {
  webcb::BusinessMetricsDataTempModel row = webcb::NewBusinessMetricsDataTempModel();
  row.BMId = "BM12";
  row.ActualYTD = 5;
  webcb::BusinessMetricsNotificationModel notice = webcb::NewBusinessMetricsNotificationModel();
  // The list holds records by value. The notice keeps the state of the row at this moment, so the
  // 99 set below reaches neither the record nor its JSON.
  notice.BMData = {row, webcb::NewBusinessMetricsDataTempModel()};
  row.ActualYTD = 99;  // a later change of the staged row
  ASSERT_EQ(notice.BMData.size(), 2u);
  EXPECT_EQ(notice.BMData[0].ActualYTD, 5);

  auto [tree, err] = toolkit::ParseJson(toolkit::Jsonify(notice));
  ASSERT_FALSE(err) << err.Text();
  toolkit::Value rows = tree.AsM().Get("BMData");
  ASSERT_TRUE(rows.IsList());
  ASSERT_EQ(rows.Len(), 2u);
  std::string first = rows.Items()[0].AsM().GetString("_id");
  std::string second = rows.Items()[1].AsM().GetString("_id");
  // An id is printed as its 24 hexadecimal digits, the same text that Hex() gives.
  EXPECT_EQ(first, row.Id.Hex());
  EXPECT_EQ(first.size(), 24u);
  // The two rows come from separate calls of NewBusinessMetricsDataTempModel, and each call gives
  // its record an id of its own.
  EXPECT_NE(first, second);
  // The comma in the pattern ends the number, so 5.5 or 50 would not match. It also means that
  // another field has to follow ActualYTD in the printed record.
  EXPECT_NE(toolkit::Jsonify(notice).find(R"("ActualYTD":5,)"), std::string::npos);
  EXPECT_EQ(toolkit::Jsonify(notice).find(R"("ActualYTD":99,)"), std::string::npos);
}

TEST(RecordJson, PagePayloadKeysMatchWithoutRegardToCase) {
  webcb::BusinessMetricsDataTempModel row = webcb::NewBusinessMetricsDataTempModel();
  const toolkit::ObjectId fresh = row.Id;
  // Unjson fills an existing record in place. "bmid", "ACTUALYTD" and "countryCode" reach BMId,
  // ActualYTD and CountryCode, while the id, absent from the payload, stays as created.
  auto err = toolkit::Unjson(R"({"bmid":"BM3","ACTUALYTD":4.5,"countryCode":"SG","RAG":"amber","ChainId":"BM1"})",
                             &row);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(row.BMId, "BM3");
  EXPECT_EQ(row.ActualYTD, 4.5);
  EXPECT_EQ(row.CountryCode, "SG");
  EXPECT_EQ(row.RAG, "amber");
  EXPECT_EQ(row.Id, fresh);  // fields the payload does not name keep the fresh record's values
}

// The store fixture supplies three ways in: C gives a collection for raw documents, ctx_ saves and
// loads typed records, and Raw returns a stored document without passing it through a record type.
class LoaderShapes : public webcb_test::StoreTest {};

TEST_F(LoaderShapes, StoredCategoryWithoutMetricsAndTheNarrowShapes) {
  // A stored category without "businessmetric" reads as a category without key metrics.
  auto [bare, jerr] = mongo::Document::FromJson(R"({"_id": 3, "idx": "SC3", "name": "Ops"})");
  ASSERT_FALSE(jerr) << jerr.Text();
  // Inserted as a raw document so that the "businessmetric" field is truly absent; a typed record
  // has that member even when its list is empty.
  ASSERT_FALSE(C("BusinessDriverL1").InsertOne(bare).second);
  webcb::BusinessDriverL1Model none;
  ASSERT_FALSE(ctx_->GetById(none, toolkit::Value(3)));
  EXPECT_EQ(none.Idx, "SC3");
  EXPECT_TRUE(none.BusinessMetric.empty());

  // A full category as web-cb stores it, read by the loader's narrower shapes.
  webcb::BusinessDriverL1Model full;
  full.Id = 8;
  full.Idx = "SC8";
  webcb::BusinessMetric m;
  m.Id = "BM5";
  m.DataPoint = "Deposits";
  m.ChainId = "BM2";
  m.ChainYear = 2023;
  m.NABudget = true;
  m.UpdatedDate = toolkit::Time::Date(2024, 2, 1);
  // The four numbers differ and NABudget is the only false flag, so a value read into the wrong
  // field shows up below: the loader must get 2 and 3 for its two values, true for NAActual and
  // false for NABudget.
  m.CountryData = {webcb::MetricPartialData{"SG", 1, 2, 3, 4, true, true, false, true, "red"}};
  m.MetricFiles = {webcb::MetricFile{"f.csv", "o.csv", 202402, toolkit::Time::Date(2024, 2, 3), "bob"}};
  full.BusinessMetric = {m};
  ASSERT_FALSE(ctx_->Save(full));

  webcb::loader::BusinessDriverL1Model narrow;
  // Saved through web-cb's type and loaded by the same id through the loader's, so both types must
  // name the same collection and agree on the stored field names. Stored fields that the narrow
  // type lacks are passed over without an error.
  ASSERT_FALSE(ctx_->GetById(narrow, toolkit::Value(8)));
  EXPECT_EQ(narrow.Idx, "SC8");
  // Fatal on purpose: the next line takes a reference to the first element, which would be
  // undefined on an empty list.
  ASSERT_EQ(narrow.BusinessMetric.size(), 1u);
  const webcb::loader::BusinessMetric& n = narrow.BusinessMetric[0];
  EXPECT_EQ(n.Id, "BM5");
  EXPECT_EQ(n.DataPoint, "Deposits");
  EXPECT_TRUE(n.NABudget);
  EXPECT_TRUE(n.UpdatedDate.Equal(toolkit::Time::Date(2024, 2, 1)));
  ASSERT_EQ(n.CountryData.size(), 1u);
  EXPECT_EQ(n.CountryData[0].Name, "SG");
  EXPECT_EQ(n.CountryData[0].CurrentYTDValue, 2);
  EXPECT_EQ(n.CountryData[0].CurrentYTDValueVsBudget, 3);
  EXPECT_TRUE(n.CountryData[0].NAActual);
  EXPECT_FALSE(n.CountryData[0].NABudget);
  EXPECT_EQ(n.CountryData[0].Rag, "red");
  ASSERT_EQ(n.MetricFiles.size(), 1u);
  EXPECT_EQ(n.MetricFiles[0].UploaderName, "bob");
  // The narrow shapes have no chain and no baseline or target.
  Keys metricKeys = JsonKeys(n);
  EXPECT_FALSE(Has(metricKeys, "ChainId"));
  EXPECT_FALSE(Has(metricKeys, "ChainYear"));
  // Six of the ten values given for web-cb's MetricPartialData remain. A seventh added to the
  // loader's type would fail this exact comparison.
  EXPECT_EQ(JsonKeys(n.CountryData[0]),
            (Keys{"Name", "CurrentYTDValue", "CurrentYTDValueVsBudget", "NAActual", "NABudget", "Rag"}));
}

TEST_F(LoaderShapes, PoolRecordsOfTheirOwn) {
  webcb::loader::BusinessMetricsDataPoolModel pool = webcb::loader::NewBusinessMetricsDataPoolModel();
  pool.Period = toolkit::Time::Date(2024, 1, 1);
  pool.Metric = "Deposits";
  pool.Country_Code = "GLOBAL";
  pool.NAValue = true;
  ASSERT_FALSE(ctx_->Save(pool));
  // Read back without a record type, so the stored names themselves are seen: Country_Code is kept
  // as "country_code" and NAValue as "navalue".
  mongo::Document d = Raw("BusinessMetricsDataPool", pool.RecordID());
  // Only four fields were set, yet all twelve keys are stored, so unset fields are written too and
  // not left out.
  EXPECT_EQ(webcb_test::DocKeys(d), (Keys{"_id", "period", "metric", "region", "country", "country_code", "value",
                                          "navalue", "run", "file", "filename", "loading"}));
  webcb::loader::BusinessMetricsDataPoolLogModel log = webcb::loader::NewBusinessMetricsDataPoolLogModel();
  log.FileName = "a.csv";
  log.Processed = 3;
  ASSERT_FALSE(ctx_->Save(log));
  mongo::Document l = Raw("BusinessMetricsDataPoolLogs", log.RecordID());
  // The log record goes to its own collection and has its own layout: it ends with "filename",
  // "file", "processed", where the pool record has "file" before "filename". Order counts in this
  // comparison.
  EXPECT_EQ(webcb_test::DocKeys(l), (Keys{"_id", "period", "metric", "region", "country", "country_code", "value",
                                          "processedperiod", "filename", "file", "processed"}));
  EXPECT_NE(pool.Id, log.Id);
}

}  // namespace
