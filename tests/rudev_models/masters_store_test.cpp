// The masters and tasks of rud-ev through the object mapper, on both backends: the codes stored under "Id"
// beside the record id, the summary driver's metric list left out when empty (also over a stored list), the
// milestone task's text id and the keys that the extract loader's scripts add, the task's projects.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "apps/rud-ev/models/masters.h"
#include "rudev_models/record_round_trip.h"
#include "rudev_models/scorecard_samples.h"

namespace {

using rudev_test::DocKeys;
using rudev_test::DocType;
using rudev_test::Instant;
using rudev_test::Keys;
using rudev_test::SampleMetric;

// Builds the driver the tests below share. Idx holds the code that is stored under "Id", while the
// record id comes from the factory function. Without metrics the list stays empty, which is the
// case where its key must be missing.
rudev::SummaryBusinessDriverModel SummaryDriver(bool withMetrics) {
  rudev::SummaryBusinessDriverModel m = rudev::NewSummaryBusinessDriverModel();
  m.Idx = "BD3";
  m.Name = "Digital";
  m.Seq = 4;
  m.Type = "Pillar";
  m.Completion = 62.5;
  if (withMetrics) m.BusinessMetrics = {SampleMetric(), SampleMetric()};
  m.Parentid = "SC1";
  m.Category = "Growth";
  m.SeqParent = 1.5;
  return m;
}

class MastersStore : public rudev_test::RecordTrip {};
RUDEV_BOTH_BACKENDS(MastersStore);

// Checks that two identifiers stay apart: the record id, an object id under "_id", and the
// business code, a text under "Id".
TEST_P(MastersStore, CodesStayUnderIdApartFromTheRecordId) {
  rudev::LifeCycleModel lc = rudev::NewLifeCycleModelModel();
  lc.LifeCycleId = "LC1";
  lc.Name = "Acquire";
  lc.Seq = 2;
  rudev::SubLifeCycleModel sub;
  // A sub life cycle is embedded and has no record id, so its Id is simply the code and its
  // document has no "_id".
  sub.Id = "SLC1";
  sub.Name = "Onboard";
  lc.SubLC = {sub};
  mongo::Document l = RoundTrip(lc);
  // Keys is a vector, so the comparison covers the order of the keys as well as their names.
  EXPECT_EQ(DocKeys(l), (Keys{"_id", "Id", "Name", "Seq", "sublc"}));
  EXPECT_EQ(DocKeys(l, "sublc.0"), (Keys{"Id", "Name"}));
  EXPECT_EQ(DocType(l, "_id"), BSON_TYPE_OID);
  EXPECT_EQ(l.GetString("Id").value_or(""), "LC1");
  EXPECT_EQ(DocType(l, "Seq"), BSON_TYPE_INT32);

  rudev::BusinessDriverModel bd;
  // This model is built without a factory function, so the test gives it a record id itself.
  bd.Id = toolkit::ObjectId::New();
  bd.BusinessDriverId = "BD9";
  bd.Name = "Cost";
  // 2147483648 is one more than the largest 32-bit integer. The Seq of 2 above is stored in 32
  // bits, so the width follows the value.
  bd.Seq = int64_t{1} << 31;  // past 32 bits: stored as a 64-bit integer
  bd.Type = "L2";
  mongo::Document b = RoundTrip(bd);
  EXPECT_EQ(DocKeys(b), (Keys{"_id", "Id", "Name", "Seq", "Type"}));
  // Asserted because the object id is dereferenced on the next line.
  ASSERT_EQ(DocType(b, "_id"), BSON_TYPE_OID);
  EXPECT_EQ(b.GetObjectId("_id")->Hex(), bd.Id.Hex());
  EXPECT_EQ(b.GetString("Id").value_or(""), "BD9");
  EXPECT_NE(b.GetString("Id").value_or(""), bd.Id.Hex());
  EXPECT_EQ(DocType(b, "Seq"), BSON_TYPE_INT64);

  // The names differ between the two forms: in JSON "Id" is the hex of the record id and the code
  // is under "BusinessDriverId", while in the store "Id" is the code.
  const std::string json = toolkit::Jsonify(toolkit::Value(&bd));
  EXPECT_NE(json.find("\"Id\":\"" + bd.Id.Hex() + "\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"BusinessDriverId\":\"BD9\""), std::string::npos) << json;
}

TEST_P(MastersStore, SummaryDriverStoresItsMetricsAsSubDocuments) {
  rudev::SummaryBusinessDriverModel m = SummaryDriver(true);
  mongo::Document d = RoundTrip(m);
  // The stored keys differ in letter case from the fields: Parentid is kept as "parentid" and
  // SeqParent as "seqparent". parentname is not set by the test and still has its key.
  EXPECT_EQ(DocKeys(d), (Keys{"_id", "Id", "Name", "Seq", "Type", "Completion", "BusinessMetrics", "parentid",
                              "parentname", "category", "seqparent"}));
  EXPECT_EQ(DocType(d, "Seq"), BSON_TYPE_INT32);
  EXPECT_EQ(DocType(d, "Completion"), BSON_TYPE_DOUBLE);
  EXPECT_EQ(d.GetString("Id").value_or(""), "BD3");
  // The elements of a stored array are keyed by their index as text, which is also how the dotted
  // paths below reach into it.
  ASSERT_EQ(DocKeys(d, "BusinessMetrics"), (Keys{"0", "1"}));
  EXPECT_EQ(DocType(d, "BusinessMetrics.1"), BSON_TYPE_DOCUMENT);
  const Keys metric = DocKeys(d, "BusinessMetrics.0");
  // Looks for chosen keys only, so a metric may carry others without failing here.
  for (const char* key : {"id", "DataPoint", "DecimalFormat", "MetricType", "bdid", "MetricFiles", "targetvalue"})
    EXPECT_NE(std::find(metric.begin(), metric.end(), key), metric.end()) << key;
  EXPECT_EQ(d.GetString("BusinessMetrics.0.bdid").value_or(""), "BD3");
  EXPECT_EQ(d.GetString("BusinessMetrics.1.MetricFiles.0.filename").value_or(""), "3 - nps.xlsx");
}

// An empty metric list leaves no "BusinessMetrics" key: when first stored, and when saved over a
// stored list by the plain save and by the declared-keys save, whose other kept keys stay.
TEST_P(MastersStore, SummaryDriverWithoutMetricsHasNoMetricKey) {
  rudev::SummaryBusinessDriverModel empty = SummaryDriver(false);
  mongo::Document d = RoundTrip(empty);
  // BSON_TYPE_EOD is the type reported for a key that is not there; an empty array would show as
  // BSON_TYPE_ARRAY.
  EXPECT_EQ(DocType(d, "BusinessMetrics"), BSON_TYPE_EOD);
  // The eleven keys of a driver with metrics, less "BusinessMetrics".
  EXPECT_EQ(DocKeys(d).size(), 10u);

  rudev::SummaryBusinessDriverModel plain = SummaryDriver(true);
  ASSERT_FALSE(Ctx(rudev::Database::Application).Save(plain));
  // Proves that the list was stored first; otherwise its absence after the second save would show
  // nothing.
  ASSERT_EQ(DocType(Stored("SummaryBusinessDriver", plain.RecordID()), "BusinessMetrics"), BSON_TYPE_ARRAY);
  plain.BusinessMetrics.clear();
  ASSERT_FALSE(Ctx(rudev::Database::Application).Save(plain));
  EXPECT_EQ(DocType(Stored("SummaryBusinessDriver", plain.RecordID()), "BusinessMetrics"), BSON_TYPE_EOD);

  // Saved only to obtain a document in its real stored form, to which a key that no field declares
  // is then added.
  rudev::SummaryBusinessDriverModel seed = SummaryDriver(true);
  ASSERT_FALSE(Ctx(rudev::Database::Application).Save(seed));
  const mongo::Document stored =
      rudev_test::WithTextKey(Stored("SummaryBusinessDriver", seed.RecordID()), "remapped", "yes");
  // ReadChangeSave inserts the altered copy under the same id, so the first document has to go or
  // the insert would fail on a duplicate "_id".
  ASSERT_FALSE(Ctx(rudev::Database::Application).Delete(seed));
  mongo::Document after = ReadChangeSave<rudev::SummaryBusinessDriverModel>(
      stored, seed.RecordID(), [](rudev::SummaryBusinessDriverModel& m) {
        // Shows that the list was really read from the store before it is cleared.
        EXPECT_EQ(m.BusinessMetrics.size(), 2u);
        m.BusinessMetrics.clear();
      });
  EXPECT_EQ(DocType(after, "BusinessMetrics"), BSON_TYPE_EOD);
  // The undeclared key outlives the save, although the same save removes the declared
  // "BusinessMetrics".
  EXPECT_EQ(after.GetString("remapped").value_or(""), "yes");
  EXPECT_EQ(after.GetString("Id").value_or(""), "BD3");
}

// The id is the 24-digit hex of an object id kept as text, so it must parse as one and yet be
// stored as a string.
TEST_P(MastersStore, MasterTaskHasATextIdMadeFromAnObjectId) {
  rudev::MasterTaskModel a = rudev::NewMasterTaskModel(), b = rudev::NewMasterTaskModel();
  ASSERT_EQ(a.Id.size(), 24u);
  EXPECT_TRUE(std::all_of(a.Id.begin(), a.Id.end(), [](char c) { return std::isdigit(c) || (c >= 'a' && c <= 'f'); }))
      << a.Id;
  toolkit::ObjectId parsed;
  EXPECT_TRUE(toolkit::ObjectId::FromHex(a.Id, &parsed));
  // Parsing and printing again must give the same text, which also holds the digits to lower case.
  EXPECT_EQ(parsed.Hex(), a.Id);
  EXPECT_NE(a.Id, b.Id);

  a.InitiativeID = "INI-0042";
  a.ProgramName = "Branch onboarding";
  a.TaskName = "Go-live";
  a.GoLiveDate = Instant();
  a.Country = "SG";
  a.TaskStatus = "Not Started";
  a.MilestoneType = "Go-Live";
  a.SlippageStatus = "No Change";
  a.ProgramType = "Non-ITO";
  mongo::Document d = RoundTrip(a);
  EXPECT_EQ(DocType(d, "_id"), BSON_TYPE_UTF8);
  EXPECT_EQ(d.GetString("_id").value_or(""), a.Id);
  // Fields the test leaves unset, such as ProgramId, ProjectName and the other dates, are stored
  // too; only the metric list of the summary driver is left out when empty.
  EXPECT_EQ(DocKeys(d), (Keys{"_id", "InitiativeID", "ProgramId", "ProgramName", "ProjectName", "TaskName",
                              "TaskActualDate", "TaskBaselineDate", "GoLiveDate", "LatestGoLiveDate",
                              "LatestTaskActualDate", "LatestTaskBaselineDate", "Country", "TaskStatus",
                              "MilestoneType", "SlippageStatus", "ProgramType"}));
  EXPECT_EQ(DocType(d, "GoLiveDate"), BSON_TYPE_DATE_TIME);

  const std::string json = toolkit::Jsonify(toolkit::Value(&a));
  // A search from the end that may only match at position 0 is a prefix test: "_id" must be the
  // first key of the JSON.
  EXPECT_EQ(json.rfind("{\"_id\":\"" + a.Id + "\"", 0), 0u) << json;
  EXPECT_EQ(json.find("\"Id\""), std::string::npos) << json;
  rudev::MasterTaskModel fromPage;
  // An id sent by a page is taken as it stands; "PR7-SG" is no object id and must not be refused
  // or replaced.
  ASSERT_FALSE(toolkit::Unjson(std::string(R"({"_id":"PR7-SG","TaskStatus":"C"})"), &fromPage));
  EXPECT_EQ(fromPage.Id, "PR7-SG");
  EXPECT_EQ(fromPage.TaskStatus, "C");
}

// A row of the extract loader's scripts keeps the keys that no field declares after the record is read,
// changed and saved.
TEST_P(MastersStore, MasterTaskSavedKeepsTheLoadersOwnKeys) {
  // ClarityTaskUID and LoadRun are the keys no field declares. The $numberInt form makes LoadRun a
  // 32-bit integer, so a value that is not text is covered as well. Many declared keys are
  // missing, and the row must still be readable.
  auto [row, err] = mongo::Document::FromJson(
      R"({"_id": "PR00311-SG-GL", "InitiativeID": "INI-7", "ProgramName": "Cards", "TaskName": "Go-live",)"
      R"( "Country": "SG", "TaskStatus": "", "ClarityTaskUID": "T-9931", "LoadRun": {"$numberInt": "42"}})");
  ASSERT_FALSE(err) << err.Text();
  // The id is passed as text because the row's "_id" is a string; an object id would not find it.
  mongo::Document d = ReadChangeSave<rudev::MasterTaskModel>(row, toolkit::Value(std::string("PR00311-SG-GL")),
                                                             [](rudev::MasterTaskModel& m) {
                                                               EXPECT_EQ(m.ProgramName, "Cards");
                                                               m.TaskStatus = "Not Started";
                                                             });
  EXPECT_EQ(d.GetString("TaskStatus").value_or(""), "Not Started");
  EXPECT_EQ(d.GetString("ClarityTaskUID").value_or(""), "T-9931");
  EXPECT_EQ(d.GetInt("LoadRun").value_or(0), 42);
  EXPECT_EQ(d.GetString("ProgramName").value_or(""), "Cards");
  EXPECT_EQ(DocType(d, "_id"), BSON_TYPE_UTF8);
  // The save must replace the row in place; a second row would mean that it was stored under
  // another id.
  EXPECT_EQ(Count("MasterTask"), 1);
}

TEST_P(MastersStore, TaskKeepsItsProjectsAndGeography) {
  rudev::TaskModel t = rudev::NewTaskModel();
  // The two values are the project name and the AE, in the order of the struct's fields, stored
  // under "ProjectName" and "AE".
  t.Projects = {rudev::TaskProject{"Core", "Ann Lee"}, rudev::TaskProject{"Cards", "Bob Tan"}};
  t.Name = "Train tellers";
  t.DateCreated = Instant();
  t.IsGlobal = true;
  t.Region = {"ASA"};
  t.Country = {"SG", "HK"};
  t.InitiativeType = "Non-ITO";
  mongo::Document d = RoundTrip(t);
  // Some keys are lower case, such as "datecreated", and others keep the spelling of the field,
  // such as "IsGlobal", so the list is written out in full. Unset texts keep their keys.
  EXPECT_EQ(DocKeys(d), (Keys{"_id", "Projects", "name", "owner", "statement", "description", "datecreated",
                              "dateupdated", "lifecycleid", "businessdriverid", "tasktype", "sccategory", "IsGlobal",
                              "Region", "Country", "InitiativeType"}));
  EXPECT_EQ(DocKeys(d, "Projects.1"), (Keys{"ProjectName", "AE"}));
  EXPECT_EQ(d.GetString("Projects.1.AE").value_or(""), "Bob Tan");
}

TEST_P(MastersStore, ConstructorsAndCollections) {
  EXPECT_FALSE(rudev::NewLifeCycleModelModel().Id.IsZero());
  EXPECT_FALSE(rudev::NewSummaryBusinessDriverModel().Id.IsZero());
  // Two calls must give two ids, since records sharing one would collide in the store.
  EXPECT_NE(rudev::NewTaskModel().Id, rudev::NewTaskModel().Id);
  rudev::MasterTaskModel m = rudev::NewMasterTaskModel();
  // For this model the record id is the text itself, not an object id.
  EXPECT_EQ(m.RecordID().Str(), m.Id);
  EXPECT_EQ(rudev::LifeCycleModel().TableName(), "MasterLifeCycle");
  EXPECT_EQ(rudev::BusinessDriverModel().TableName(), "MasterBusinessDriver");
  EXPECT_EQ(rudev::SummaryBusinessDriverModel().TableName(), "SummaryBusinessDriver");
  EXPECT_EQ(m.TableName(), "MasterTask");
  EXPECT_EQ(rudev::TaskModel().TableName(), "Task");
  // Checked when the test is compiled, so a model moved to another database stops the build.
  static_assert(rudev::MasterTaskModel::kDatabase == rudev::Database::Application);
  static_assert(rudev::SummaryBusinessDriverModel::kDatabase == rudev::Database::Application);
}

}  // namespace
