// The scorecard and metric records of rud-ev saved through the object mapper on both backends: the
// stored keys of every record and embedded record exactly, the stored element types of every field
// kind, the read-back record equal to the saved one, the staging switch of the value rows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "apps/rud-ev/models/scorecard.h"
#include "rudev_models/backends.h"
#include "rudev_models/scorecard_samples.h"

namespace {

using rudev::Database;
using rudev_test::DocKeys;
using rudev_test::DocType;
using rudev_test::When;
using Keys = std::vector<std::string>;

// Adds nothing to BackendTest; it gives these tests a suite name of their own, which the
// instantiation at the end of the file refers to. Helpers such as RoundTrip, Raw and Count are
// inherited.
class ScorecardStore : public rudev_test::BackendTest {};

// Shared by the embedded metric and the value row, which both store these fourteen keys as one
// unbroken run. It must stay above kMetricKeys: constants in one file are initialised from top to
// bottom, and kMetricKeys copies this list while it is being built.
const Keys kYtdVsBudgetKeys = {"ytdvsbudgetrbpercent", "ytdvsbudgetrb",        "ytdvsbudgetgcna",
                               "ytdvsbudgetgcnatype",  "ytdvsbudgetame",       "ytdvsbudgetametype",
                               "ytdvsbudgetasa",       "ytdvsbudgetasatype",   "ytdvsbudgetgcnavalue",
                               "ytdvsbudgetamevalue",  "ytdvsbudgetasavalue",  "ytdvsbudgetcountry",
                               "ytdvsbudgetcountrytype", "ytdvsbudgetcountryvalue"};

// Takes the first list by value and appends to that copy, so the shared constants passed in stay
// unchanged. The result keeps the order a, b, c; leaving out c joins just two lists.
Keys Joined(Keys a, const Keys& b, const Keys& c = {}) {
  a.insert(a.end(), b.begin(), b.end());
  a.insert(a.end(), c.begin(), c.end());
  return a;
}

// 29 leading keys, the 14 shared ones and 5 trailing ones make 48. Most names are lower case, but
// DataPoint, DecimalFormat, MetricType and MetricFiles keep their capitals. The id of an embedded
// metric is stored as "id", unlike the "_id" of a top-level record.
const Keys kMetricKeys = Joined(
    {"id", "DataPoint", "DecimalFormat", "MetricType", "bdid", "isrollup", "description", "valuetype", "targetperiod",
     "targetperiodstr", "targetvalue", "targetvaluetype", "baselineperiod", "baselineperiodstr", "baselinevalue",
     "baselinevaluetype", "currentperiod", "currentperiodstr", "currentvalue", "currentvaluetype", "currentytdvalue",
     "currentytdvaluetype", "display", "actualdata", "MetricFiles", "orderindex", "previousvalue", "updateddate",
     "rollingvalue"},
    kYtdVsBudgetKeys, {"latestyearmonth", "cond", "valuedisplay", "type", "isshowoncs"});

// Puts the prefix before each month in calendar order: "value" gives valuejan to valuedec, and an
// empty prefix gives the bare month names.
Keys MonthKeys(const std::string& prefix) {
  Keys out;
  for (const char* m : {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"})
    out.push_back(prefix + m);
  return out;
}

// One case per record type: the filled record's round trip, its stored keys in order, and the keys of
// the sub-documents at the given paths.
TEST_P(ScorecardStore, EveryRecordTypeStoresItsDeclaredKeysAndReadsBackWhole) {
  // A case holds a name, a lambda that saves a filled record and returns its stored document, the
  // expected top-level keys, and pairs of a path and the keys expected there. A field added to a
  // record needs its key added at the matching position.
  rudev_test::ExpectStoredShapes({
      {"BusinessDriverL1Model",
       [&] {
         rudev::BusinessDriverL1Model m = rudev_test::SampleCategory();
         return RoundTrip(m);
       },
       {"_id", "idx", "name", "description", "updatedby", "updateddate", "businessmetric", "seq"},
       {{"businessmetric.0", kMetricKeys},
        {"businessmetric.0.actualdata.0", {"period", "periodstr", "value", "flag"}},
        {"businessmetric.0.rollingvalue.0", {"value", "valuetype", "yearmonth", "period"}},
        {"businessmetric.0.MetricFiles.0", {"filename", "originalfilename", "monthyear", "uploadedat", "uploadername"}},
        {"businessmetric.0.cond", {"Green.gte", "Red.gt", "Amber.gte", "Amber.lte"}}}},
      {"BusinessMetricsDataModel",
       [&] {
         // The expected list is 19 + 14 + 15 = 48 keys. Here "businessmetric" is a text, the
         // metric's name, whereas in a category the same key holds the list of embedded metrics.
         rudev::BusinessMetricsDataModel m = rudev_test::SampleValueRow();
         return RoundTrip(m);
       },
       Joined({"_id", "keyid", "bmid", "countrycode", "actual", "budget", "forecast", "year", "month",
               "shortperiodstring", "shortperiodnumber", "fx", "rollingvalue", "majorregion", "region", "country",
               "businessmetric", "businessmetricdescription", "latestyearmonth"},
              kYtdVsBudgetKeys,
              {"createddate", "createdby", "updateddate", "updatedby", "remainingbudget", "rag", "period",
               "businessname", "scid", "scorecardcategory", "baseline", "actualytd", "fullyearforecast", "target",
               "iscurrent"}),
       {{"rollingvalue.0", {"value", "valuetype", "yearmonth", "period"}}}},
      {"BusinessMetricsRAGDataModel",
       [&] {
         // The nested joins give 8 leading keys, four runs of 12 months (bare, value, percent,
         // hasactual) and 4 trailing keys, 60 in all. The months are grouped by kind, not by
         // month.
         rudev::BusinessMetricsRAGDataModel m = rudev_test::SampleStatusRow();
         return RoundTrip(m);
       },
       Joined(Joined({"_id", "bmid", "country", "fx", "year", "valuetype", "metricstype", "cond"}, MonthKeys(""),
                     MonthKeys("value")),
              MonthKeys("percent"),
              Joined(MonthKeys("hasactual"), {"createddate", "createdby", "updateddate", "updatedby"})),
       {{"cond", {"Green.gte", "Red.gt", "Amber.gte", "Amber.lte"}}}},
      {"SharedAgendaModel",
       [&] {
         rudev::SharedAgendaModel m;
         // This record is default constructed, so its id is set by hand. The region below comes
         // from NewRegion, which already supplies one.
         m.Id = toolkit::ObjectId::New();
         m.Name = "Branch closures";
         m.RAG = "amber";
         m.Leads = {"ann", "bob"};
         m.CreatedDate = When(2024, 2, 1, 8, 0, 0, 125);
         m.CreatedBy = "ann";
         m.UpdatedDate = When(2024, 2, 3, 9, 15, 0, 0);
         m.UpdatedBy = "bob";
         m.SCId = "SC1";
         m.SCName = "Clients";
         m.BDId = "BD3";
         return RoundTrip(m);
       },
       {"_id", "name", "rag", "leads", "createddate", "createdby", "updateddate", "updatedby", "scid", "scname",
        "bdid"},
       {}},
      {"RegionModel",
       [&] {
         rudev::RegionModel m = rudev::NewRegion();
         m.Major_Region = "ASA";
         m.Region = "South Asia";
         m.Country = "India";
         m.CountryCode = "IN";
         m.Latitude = 20.59;
         m.Longitude = 78.96;
         m.IsTop = true;
         m.Idx = 4;
         m.Alias = "Bharat";
         return RoundTrip(m);
       },
       {"_id", "Major_Region", "Region", "Country", "CountryCode", "Latitude", "Longitude", "IsTop", "Idx", "Alias"},
       {}},
  });
}

// The stored element type of every field kind: integers that fit as 32-bit, larger ones as 64-bit,
// decimals, booleans, date-times (a never-set one as year 1), object ids, texts, lists, maps and
// sub-documents.
TEST_P(ScorecardStore, FieldKindsAreStoredInTheirEncodings) {
  rudev::BusinessDriverL1Model category = rudev_test::SampleCategory();
  // 1 << 31 is 2147483648, one more than a 32-bit signed integer can hold, so this value must be
  // stored as 64-bit. The cast comes before the shift because shifting a plain int that far would
  // not give this positive number.
  category.Seq = int64_t(1) << 31;
  mongo::Document raw = RoundTrip(category);
  struct Kind {
    const char* path;
    bson_type_t type;
  };
  // The integer width follows the value: _id 7 and month 202403 fit in 32 bits and are stored that
  // way, while seq, set above to 2147483648, is not. Numbers inside a path are list positions, so
  // "businessmetric.0" is the first metric.
  for (const Kind& k : std::vector<Kind>{{"_id", BSON_TYPE_INT32},
                                         {"seq", BSON_TYPE_INT64},
                                         {"idx", BSON_TYPE_UTF8},
                                         {"updateddate", BSON_TYPE_DATE_TIME},
                                         {"businessmetric", BSON_TYPE_ARRAY},
                                         {"businessmetric.0", BSON_TYPE_DOCUMENT},
                                         {"businessmetric.0.valuetype", BSON_TYPE_INT32},
                                         {"businessmetric.0.orderindex", BSON_TYPE_INT32},
                                         {"businessmetric.0.latestyearmonth", BSON_TYPE_INT32},
                                         {"businessmetric.0.targetvalue", BSON_TYPE_DOUBLE},
                                         {"businessmetric.0.isrollup", BSON_TYPE_BOOL},
                                         {"businessmetric.0.targetperiod", BSON_TYPE_DATE_TIME},
                                         {"businessmetric.0.baselineperiod", BSON_TYPE_DATE_TIME},
                                         {"businessmetric.0.cond", BSON_TYPE_DOCUMENT},
                                         {"businessmetric.0.MetricFiles.0.monthyear", BSON_TYPE_INT32},
                                         {"businessmetric.0.rollingvalue.0.yearmonth", BSON_TYPE_INT32}}) {
    // EXPECT lets the loop go on after a mismatch, and the printed path tells which row failed.
    EXPECT_EQ(DocType(raw, k.path), k.type) << k.path;
  }
  // The time to the millisecond as UTC; the never-set baseline period as 0001-01-01T00:00:00Z.
  bson_iter_t it, found;
  ASSERT_TRUE(bson_iter_init(&it, raw.Bson()));
  ASSERT_TRUE(bson_iter_find_descendant(&it, "businessmetric.0.targetperiod", &found));
  EXPECT_EQ(bson_iter_date_time(&found), rudev_test::SampleCategory().BusinessMetric[0].TargetPeriod.UnixMilliSec());
  // The iterator has to start again: the first search moved it onto businessmetric, and a search
  // only looks at later keys, so a second one from there would not find that key.
  ASSERT_TRUE(bson_iter_init(&it, raw.Bson()));
  ASSERT_TRUE(bson_iter_find_descendant(&it, "businessmetric.0.baselineperiod", &found));
  // BSON date-times count milliseconds from 1970 and kZeroUnix counts seconds, hence the factor:
  // year 1 is -62135596800 s, or -62135596800000 ms.
  EXPECT_EQ(bson_iter_date_time(&found), toolkit::Time::kZeroUnix * 1000);

  rudev::BusinessDriverL1Model back;
  // The checks so far looked at the raw document. From here the mapper's reading is tested: the
  // large integer must come back whole and the year 1 date must count as never set again.
  ASSERT_FALSE(Ctx<rudev::BusinessDriverL1Model>().GetById(back, category.RecordID()));
  EXPECT_EQ(back.Seq, int64_t(1) << 31);
  ASSERT_EQ(back.BusinessMetric.size(), 1u);
  const rudev::BusinessMetric& metric = back.BusinessMetric[0];
  EXPECT_TRUE(metric.BaseLinePeriod.IsZero());
  EXPECT_EQ(metric.TargetPeriod.UnixMilliSec(), category.BusinessMetric[0].TargetPeriod.UnixMilliSec());
  // 5 * 3600 + 1800 = 19800 seconds, or +05:30. A stored date-time carries no zone, so the instant
  // and the offset are checked separately.
  EXPECT_EQ(metric.TargetPeriod.Offset(), 5 * 3600 + 1800) << "times read back are shown in the local zone";
}

// A category saved twice stays one document under its integer id; the record answers that id.
TEST_P(ScorecardStore, CategoryIdIsItsIntegerAndASecondSaveReplaces) {
  rudev::BusinessDriverL1Model m = rudev_test::SampleCategory();
  EXPECT_EQ(m.RecordID().Int(), 7);
  ASSERT_FALSE(Ctx<rudev::BusinessDriverL1Model>().Save(m));
  m.Name = "Clients and channels";
  ASSERT_FALSE(Ctx<rudev::BusinessDriverL1Model>().Save(m));
  // One document shows that the second save added nothing. The name is checked below as well,
  // because the count alone would also pass if the second save had been ignored.
  EXPECT_EQ(Count(Database::Application, "BusinessDriverL1"), 1);
  rudev::BusinessDriverL1Model back;
  ASSERT_FALSE(Ctx<rudev::BusinessDriverL1Model>().GetById(back, toolkit::Value(int64_t(7))));
  EXPECT_EQ(back.Name, "Clients and channels");
}

// TableNameTemp moves a row to the staging collection for saves, finds and removals; a row made anew
// belongs to the live one; the choice is never stored.
TEST_P(ScorecardStore, StagingSwitchRoutesSavesFindsAndRemovals) {
  auto& ctx = Ctx<rudev::BusinessMetricsDataModel>();
  rudev::BusinessMetricsDataModel staged = rudev_test::SampleValueRow();
  EXPECT_EQ(staged.TableName(), "BusinessMetricsData");
  // This call is more than a check: it switches the row to staging as well as returning the name.
  // Without it the next line and the save below would still use the live collection.
  EXPECT_EQ(staged.TableNameTemp(), "BusinessMetricsDataTemp");
  EXPECT_EQ(staged.TableName(), "BusinessMetricsDataTemp");
  ASSERT_FALSE(ctx.Save(staged));
  rudev::BusinessMetricsDataModel live = rudev::NewBusinessMetricsDataModel();
  live.BMId = "BM12";
  ASSERT_FALSE(ctx.Save(live));

  EXPECT_EQ(Count(Database::Application, "BusinessMetricsDataTemp"), 1);
  EXPECT_EQ(Count(Database::Application, "BusinessMetricsData"), 1);
  mongo::Document raw = Raw(Database::Application, "BusinessMetricsDataTemp", staged.RecordID());
  // None of the row's declared keys contains "table", so a match here could only come from the
  // staging choice being stored with the row.
  for (const std::string& key : DocKeys(raw)) EXPECT_EQ(key.find("table"), std::string::npos) << key;
  // The two counts would also hold if the rows had landed in each other's collections. Looking for
  // the staged id in the live collection, and finding an empty document, rules that out.
  EXPECT_TRUE(Raw(Database::Application, "BusinessMetricsData", staged.RecordID()).Empty());

  // Find takes its collection from the record it is given, so an otherwise unfilled record is
  // switched to staging first. The empty filter then matches every row there, and the single
  // result shows that the live row is not mixed in.
  rudev::BusinessMetricsDataModel finder;
  finder.TableNameTemp();
  auto [cursor, ferr] = ctx.Find(finder, toolkit::M());
  ASSERT_FALSE(ferr) << ferr.Text();
  std::vector<rudev::BusinessMetricsDataModel> rows;
  ASSERT_FALSE(cursor->Fetch(&rows, 0, true));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Id, staged.Id);

  // The delete also follows the switch on the record. The live count of 1 afterwards shows that it
  // did not reach the other collection.
  ASSERT_FALSE(ctx.Delete(staged));
  EXPECT_EQ(Count(Database::Application, "BusinessMetricsDataTemp"), 0);
  EXPECT_EQ(Count(Database::Application, "BusinessMetricsData"), 1);

  rudev::BusinessMetricsRAGDataModel status = rudev::NewBusinessMetricsRAGDataModel();
  EXPECT_EQ(status.TableName(), "BusinessMetricsRAGData");
}

// Every record of this part lives in the application's database.
TEST_P(ScorecardStore, RecordsLiveInTheApplicationDatabase) {
  EXPECT_EQ(rudev::BusinessDriverL1Model::kDatabase, Database::Application);
  EXPECT_EQ(rudev::BusinessMetricsDataModel::kDatabase, Database::Application);
  EXPECT_EQ(rudev::BusinessMetricsRAGDataModel::kDatabase, Database::Application);
  EXPECT_EQ(rudev::SharedAgendaModel::kDatabase, Database::Application);
  EXPECT_EQ(rudev::RegionModel::kDatabase, Database::Application);
  // The factory must give every region a fresh, non-zero id; with equal ids the second region
  // saved would replace the first. The other fields are left for the caller to fill.
  rudev::RegionModel a = rudev::NewRegion(), b = rudev::NewRegion();
  EXPECT_NE(a.Id, b.Id);
  EXPECT_FALSE(a.Id.IsZero());
  EXPECT_TRUE(a.Country.empty());
}

// Tests written with TEST_P run only once their suite is instantiated, so this line is what makes
// the ones above run.
RUDEV_BOTH_BACKENDS(ScorecardStore);

}  // namespace
