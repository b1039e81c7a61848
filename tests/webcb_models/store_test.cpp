// Every record type of web-cb saved through the object mapper into the embedded store and read back:
// the read record equals the saved one, and the stored keys are those of the stored layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "apps/web-cb/models/access.h"
#include "apps/web-cb/models/initiative.h"
#include "apps/web-cb/models/masters.h"
#include "apps/web-cb/models/scorecard.h"
#include "webcb_models/store_fixture.h"
#include "toolkit/json.h"
#include "toolkit/time.h"

namespace {

using webcb_test::DocKeys;
using webcb_test::DocType;
using Keys = std::vector<std::string>;

// The time falls on a whole second. A BSON date keeps milliseconds, so nothing of this value is
// lost in the store and it can be compared for equality after the read.
const toolkit::Time kWhen = toolkit::Time::Date(2024, 3, 1, 9, 30, 15);

// A metric with its three lists holding one element each, for embedding in the driver records. The
// filled fields differ from their defaults, so one that the mapper drops on the way shows up in
// the JSON comparison of RoundTrip.
webcb::BusinessMetric SampleMetric() {
  webcb::BusinessMetric m;
  m.Id = "BM12";
  m.DataPoint = "Client NPS";
  m.DecimalFormat = "1";
  m.MetricType = "PERCENTAGE";
  m.BDId = "BD3";
  m.TargetPeriod = kWhen;
  // 45.5, like the 12.5 below, has an exact binary form, so the double reads back to the same JSON
  // text.
  m.TargetValue = 45.5;
  m.ChainId = "BM7";
  m.ChainYear = 2023;
  // The four numbers differ and neighbouring flags alternate, so a value read back into its
  // neighbour's place changes the JSON.
  m.RegionalData = {webcb::MetricPartialData{"ASIA", 1, 2, 3, 4, true, false, true, false, "green"}};
  m.ActualData = {webcb::ActualValue{kWhen, "20240301", 12.5, "A"}};
  m.MetricFiles = {webcb::MetricFile{"3 - nps.xlsx", "nps.xlsx", 202403, kWhen, "ann"}};
  m.OrderIndex = 2;
  return m;
}

// The JSON text with every null (only lists are null in these records) written as an empty list.
std::string NullListsAsEmpty(std::string json) {
  // The search resumes at the place just replaced. That ends because ":[]" cannot match ":null"
  // again: {"a":null,"b":null} becomes {"a":[],"b":null} and then {"a":[],"b":[]}. The match is
  // purely textual, so both sides of a comparison must pass through here.
  for (size_t at = json.find(":null"); at != std::string::npos; at = json.find(":null", at))
    json.replace(at, 5, ":[]");
  return json;
}

// Adds the save, read and compare step that the tests below share. Any record type fits that has a
// default constructor, TableName() and RecordID() and that the mapper and Jsonify accept.
class RecordStore : public webcb_test::StoreTest {
 protected:
  // Saves the record, reads it back through the mapper into a fresh record and compares the two whole
  // (through their JSON forms); the raw stored document is the answer.
  template <class T>
  mongo::Document RoundTrip(T& m) {
    auto err = ctx_->Save(m);
    // EXPECT rather than ASSERT: gtest's fatal assertions need a function returning void, and this
    // one returns the document. After a failed save the read still runs and reports its own
    // failure.
    EXPECT_FALSE(err) << m.TableName() << ": " << err.Text();
    // Built by the default constructor and not by a New... function, so the id and the filled
    // fields can match the saved record's just by coming from the store.
    T back;
    auto rerr = ctx_->GetById(back, m.RecordID());
    EXPECT_FALSE(rerr) << m.TableName() << ": " << rerr.Text();
    // A null list is stored as an empty array (or left out) and reads back empty or null.
    EXPECT_EQ(NullListsAsEmpty(toolkit::Jsonify(back)), NullListsAsEmpty(toolkit::Jsonify(m))) << m.TableName();
    // The raw document is needed beside the comparison: a key misspelt the same way in saving and
    // reading would still round trip, and shows up only in the stored keys.
    return Raw(m.TableName(), m.RecordID());
  }
};

// One case per record type: the filled record's round trip and its stored keys.
TEST_F(RecordStore, EveryRecordTypeRoundTrips) {
  struct Case {
    const char* name;
    // Each lambda builds a record of its own type and returns the common document type, which lets
    // unrelated record types share one table. Nothing is saved until the loop below calls it.
    std::function<mongo::Document()> run;
    Keys keys;  // the stored top-level keys in order; empty: not checked here
  };
  std::vector<Case> cases = {
      {"AccessibilityModel",
       [&] {
         // The id is set by hand where a record is built without a New... function. The expected
         // keys also name fields left unset here, such as title and url: empty values are stored
         // too.
         webcb::AccessibilityModel m;
         m.ID = toolkit::ObjectId::New();
         m.RoleID = "CB_ADMIN";
         m.AllowStatus = true;
         // Region is an embedded record, so its Upload flag adds no top-level key; "region" alone
         // stands for it in the list.
         m.Region.Upload = true;
         return RoundTrip(m);
       },
       {"_id", "roleid", "accessid", "title", "url", "parentid", "allowstatus", "global", "region", "country"}},
      {"LogModel",
       [&] {
         webcb::LogModel m = webcb::NewLogModel();
         // The key list of this case is empty, so the record is checked by its round trip alone.
         m.UserID = "ann";
         m.DateAccess = kWhen;
         m.IPAddress = "10.0.0.1";
         return RoundTrip(m);
       },
       {}},
      {"UserAuditTrailModel",
       [&] {
         webcb::UserAuditTrailModel m = webcb::NewUserAuditTrailModel();
         m.TypeOfChange = "Add User";
         m.ActionTime = kWhen;
         return RoundTrip(m);
       },
       {"_id", "userid", "sessionid", "actiontime", "typeofchange", "useridchanged", "fieldchanged", "oldvalue",
        "newvalue"}},
      {"BusinessDriverL1Model",
       [&] {
         webcb::BusinessDriverL1Model m;
         // This record has a number as its id, unlike the object ids around it. The mixed-case
         // test below checks that it is stored as a 32-bit integer.
         m.Id = 7;
         m.Idx = "SC1";
         m.BusinessMetric = {SampleMetric()};
         m.Seq = 3;
         return RoundTrip(m);
       },
       {"_id", "idx", "name", "description", "updatedby", "updateddate", "businessmetric", "seq"}},
      {"SummaryBusinessDriverModel",
       [&] {
         webcb::SummaryBusinessDriverModel m = webcb::NewSummaryBusinessDriverModel();
         // Idx is stored as "Id" here, next to the object id in "_id", whereas the same member of
         // BusinessDriverL1Model above is stored as "idx".
         m.Idx = "BD3";
         m.Seq = 4;
         // The list has to hold something for the key check: an empty one is left out of the
         // document, and "BusinessMetrics" would be missing from the keys.
         m.BusinessMetrics = {SampleMetric()};
         return RoundTrip(m);
       },
       {"_id", "Id", "Name", "Seq", "Type", "Completion", "BusinessMetrics", "parentid", "parentname", "category",
        "seqparent"}},
      {"BusinessDriverModel",
       [&] {
         webcb::BusinessDriverModel m;
         m.Id = toolkit::ObjectId::New();
         // Two members share nearly one key: Id goes to "_id" and BusinessDriverId to "Id".
         m.BusinessDriverId = "BD1";
         m.Seq = 1;
         return RoundTrip(m);
       },
       {"_id", "Id", "Name", "Seq", "Type"}},
      {"BusinessMetricsDataModel",
       [&] {
         webcb::BusinessMetricsDataModel m = webcb::NewBusinessMetricsDataModel();
         m.Period = toolkit::Time::Date(2024, 3, 1);
         m.BMId = "BM12";
         m.ActualYTD = 1.25;
         m.RAG = "green";
         return RoundTrip(m);
       },
       {}},
      {"BusinessMetricsDataTempModel",
       [&] {
         webcb::BusinessMetricsDataTempModel m = webcb::NewBusinessMetricsDataTempModel();
         m.CountryCode = "GLOBAL";
         m.Budget = 9;
         return RoundTrip(m);
       },
       {"_id", "period", "year", "businessname", "scid", "scorecardcategory", "bmid", "businessmetric",
        "businessmetricdescription", "majorregion", "region", "country", "countrycode", "baseline", "actual",
        "actualytd", "fullyearforecast", "target", "createddate", "createdby", "updateddate", "updatedby",
        "iscurrent", "sourceuid", "source", "nabaseline", "naactual", "natarget", "rag", "nabudget", "budget",
        "remainingbudget", "remainingbudgetopposite"}},
      {"BusinessMetricsNotificationModel",
       [&] {
         webcb::BusinessMetricsNotificationModel m = webcb::NewBusinessMetricsNotificationModel();
         // The element is a whole record with an id of its own, nested in the list, so the round
         // trip covers the mapper's handling of records inside records.
         m.BMData = {webcb::NewBusinessMetricsDataTempModel()};
         m.Type = "owner";
         m.HasOpen_By = {"ann"};
         return RoundTrip(m);
       },
       {"_id", "bmid", "bmname", "bmdata", "period", "type", "updated_date", "source", "updated_by", "hasopen_by"}},
      {"ScorecardDetailModel",
       [&] {
         webcb::ScorecardDetailModel m;
         m.Id = toolkit::ObjectId::New();
         m.Dec = 4;
         m.NARAGDec = true;
         return RoundTrip(m);
       },
       {}},
      {"SharedAgendaModel",
       [&] {
         webcb::SharedAgendaModel m = webcb::NewSharedAgendaModel();
         m.Leads = {"ann", "bob"};
         // A fraction on purpose: a sequence stored or read as an integer would come back as 1 and
         // fail the comparison.
         m.Seq = 1.5;
         return RoundTrip(m);
       },
       {"_id", "name", "rag", "leads", "createddate", "createdby", "updateddate", "updatedby", "scid", "scname",
        "bdid", "businessdrivername", "seq", "isdeleted"}},
      {"InitiativeModel",
       [&] {
         webcb::InitiativeModel m = webcb::NewInitiativeModel();
         m.InitiativeID = "INI-1";
         // Type and InitiativeType get different values, so a mix-up of the two similar fields
         // shows up in the comparison.
         m.Type = "CBLED";
         m.InitiativeType = "KeyEnablers";
         // This list and the three after it hold one element each, so the element types are mapped
         // as well; an empty list would pass without touching them.
         m.Attachments = {webcb::Attachment{"a1", "x.pdf", "doc", kWhen, "ann"}};
         m.CommentList = {webcb::Comment{"c1", "ann", "01/03/2024", "fine", kWhen, "ann"}};
         m.Milestones = {webcb::Milestone{"M1", kWhen, kWhen, {"SG"}, true, kWhen, 1}};
         m.KeyMetrics = {webcb::KeyMetric{"BM12", "Client NPS", 1, 2024}};
         m.Updated_Date = kWhen;
         m.Updated_By = "ann";
         return RoundTrip(m);
       },
       {}},
      {"LogCommentModel",
       [&] {
         webcb::LogCommentModel m;
         m.Id = toolkit::ObjectId::New();
         m.IdInitiative = toolkit::ObjectId::New();
         // The outer Comment is the embedded record and the inner one its text. Just the outer one
         // appears among the top-level keys, as "comment".
         m.Comment.Comment = "noted";
         m.Action = "add";
         return RoundTrip(m);
       },
       {"_id", "idinitiative", "comment", "action"}},
      {"MilestoneValueModel",
       [&] {
         webcb::MilestoneValueModel m = webcb::NewMilestoneValue();
         m.TotalDec = 3;
         m.RAGJan = "red";
         return RoundTrip(m);
       },
       {}},
      {"TaskModel",
       [&] {
         webcb::TaskModel m = webcb::NewTaskModel();
         // IsGlobal, Region and Country keep their capitals in the stored keys, while the other
         // keys of this record are in lower case.
         m.IsGlobal = true;
         m.Region = {"ASIA"};
         m.Country = {"SG", "HK"};
         return RoundTrip(m);
       },
       {"_id", "name", "owner", "statement", "description", "datecreated", "dateupdated", "lifecycleid",
        "businessdriverid", "tasktype", "sccategory", "IsGlobal", "Region", "Country"}},
      {"InitiativeOwnerModel",
       [&] {
         webcb::InitiativeOwnerModel m = webcb::NewInitiativeOwner();
         m.LoginID = "ann";
         return RoundTrip(m);
       },
       {"_id", "loginid", "name", "created_by", "created_date", "updated_by", "updated_date", "isdeleted"}},
      {"PXQSponsorModel",
       [&] {
         webcb::PXQSponsorModel m = webcb::NewPXQSponsor();
         m.Name = "Sponsor";
         return RoundTrip(m);
       },
       {"_id", "name", "created_by", "created_date", "updated_by", "updated_date", "isdeleted"}},
      {"LifeCycleModel",
       [&] {
         webcb::LifeCycleModel m;
         m.Id = toolkit::ObjectId::New();
         m.LifeCycleId = "LC1";
         webcb::SubLifeCycleModel sub;
         sub.Id = "SLC1";
         sub.Name = "Onboard";
         // The list is stored as "sublc" although its sibling keys Id, Name and Seq are
         // capitalised, so the key cannot be derived from the neighbours' pattern.
         m.SubLC = {sub};
         return RoundTrip(m);
       },
       {"_id", "Id", "Name", "Seq", "sublc"}},
      {"RegionModel",
       [&] {
         webcb::RegionModel m = webcb::NewRegion();
         m.Major_Region = "ASA";
         m.CountryCode = "SG";
         return RoundTrip(m);
       },
       {"_id", "Major_Region", "Region", "Country", "CountryCode", "isdeleted"}},
      {"SequenceModel",
       [&] {
         webcb::SequenceModel m = webcb::NewSequenceModel();
         m.Collname = "businessmetric";
         m.Lastnumber = 41;
         return RoundTrip(m);
       },
       {"_id", "collname", "lastnumber", "locked"}},
      {"SysUserModel",
       [&] {
         webcb::SysUserModel m;
         m.Id = toolkit::ObjectId::New();
         m.Username = "ann";
         m.Password = "9098b617171e5464c43a69093fed6963";
         return RoundTrip(m);
       },
       {"_id", "username", "fullname", "enable", "email", "roles", "password"}},
      {"SysRolesModel",
       [&] {
         webcb::SysRolesModel m;
         m.Id = toolkit::ObjectId::New();
         webcb::Detailsmenu d;
         d.Menuid = "M1";
         d.Checkall = true;
         m.Menu = {d};
         return RoundTrip(m);
       },
       {"_id", "name", "menu", "status"}},
      {"SysUserLogModel",
       [&] {
         webcb::SysUserLogModel m = webcb::NewSysUserLogModel();
         m.Logintime = kWhen;
         m.Username = "ann";
         return RoundTrip(m);
       },
       {"_id", "userid", "username", "logintime"}},
      {"TopMenuModel",
       [&] {
         webcb::TopMenuModel m;
         // The id is a plain string here, and the mapper must save and find the record by it as it
         // does by an object id.
         m.Id = "TM1";
         m.IndexMenu = 2;
         m.Haschild = true;
         return RoundTrip(m);
       },
       {"_id", "PageId", "Parent", "Title", "Url", "IndexMenu", "Enable", "haschild"}},
  };
  for (const Case& c : cases) {
    // The cases fail on the same source lines, so the trace is what tells which record type a
    // failure belongs to.
    SCOPED_TRACE(c.name);
    mongo::Document d = c.run();
    if (!c.keys.empty()) {
      // Compares two vectors, so the order of the keys counts as well as their names: a field
      // moved within a record fails here even though its round trip passes.
      EXPECT_EQ(DocKeys(d), c.keys);
    }
  }
}

// Pins both sides of the rule for the metric list: no key at all when it is empty, an array when
// it holds a metric. RoundTrip alone cannot tell these apart, since it treats null and empty lists
// as equal.
TEST_F(RecordStore, SummaryDriverLeavesOutAnEmptyMetricList) {
  webcb::SummaryBusinessDriverModel empty = webcb::NewSummaryBusinessDriverModel();
  empty.Idx = "BD1";
  mongo::Document d = RoundTrip(empty);
  // BSON_TYPE_EOD is libbson's end-of-document type; from DocType it stands for a key the document
  // does not have.
  EXPECT_EQ(DocType(d, "BusinessMetrics"), BSON_TYPE_EOD);
  EXPECT_EQ(d.GetString("Id").value_or(""), "BD1");
  EXPECT_EQ(DocType(d, "_id"), BSON_TYPE_OID);

  webcb::SummaryBusinessDriverModel one = webcb::NewSummaryBusinessDriverModel();
  one.BusinessMetrics = {SampleMetric()};
  mongo::Document d1 = RoundTrip(one);
  ASSERT_EQ(DocType(d1, "BusinessMetrics"), BSON_TYPE_ARRAY);
  // BSON stores an array as a document keyed by position, so the single key "0" means exactly one
  // element.
  EXPECT_EQ(DocKeys(d1, "BusinessMetrics"), Keys{"0"});
  EXPECT_EQ(DocType(d1, "BusinessMetrics.0"), BSON_TYPE_DOCUMENT);
}

// Checks the keys that do not follow one letter case, and the BSON types behind them. Each record
// goes through RoundTrip first, so these checks come on top of its comparison.
TEST_F(RecordStore, StoredKeysOfTheMixedCaseRecords) {
  webcb::LifeCycleModel lc;
  lc.Id = toolkit::ObjectId::New();
  lc.LifeCycleId = "LC2";
  mongo::Document l = RoundTrip(lc);
  EXPECT_EQ(DocType(l, "_id"), BSON_TYPE_OID);
  // BSON keys are case-sensitive, so "_id" and "Id" live side by side: the object id in the first,
  // the application's own text id in the second.
  EXPECT_EQ(l.GetString("Id").value_or(""), "LC2");

  webcb::BusinessDriverModel bd;
  bd.Id = toolkit::ObjectId::New();
  bd.BusinessDriverId = "BD9";
  mongo::Document b = RoundTrip(bd);
  EXPECT_EQ(DocType(b, "_id"), BSON_TYPE_OID);
  EXPECT_EQ(b.GetString("Id").value_or(""), "BD9");

  webcb::InitiativeModel ini = webcb::NewInitiativeModel();
  ini.Type = "BANKWIDE";
  ini.InitiativeType = "KeyEnablers";
  ini.Updated_By = "ann";
  mongo::Document i = RoundTrip(ini);
  EXPECT_EQ(i.GetString("type").value_or(""), "BANKWIDE");
  EXPECT_EQ(i.GetString("InitiativeType").value_or(""), "KeyEnablers");
  // The test never sets Updated_Date, so its stored type is checked and not a value.
  EXPECT_EQ(DocType(i, "updated_date"), BSON_TYPE_DATE_TIME);
  EXPECT_EQ(i.GetString("updated_by").value_or(""), "ann");
  // The member names themselves must not appear as keys. A second spelling beside "type" or
  // "updated_date" would leave two versions of one field in the document.
  EXPECT_EQ(DocType(i, "Type"), BSON_TYPE_EOD);
  EXPECT_EQ(DocType(i, "Updated_Date"), BSON_TYPE_EOD);

  webcb::BusinessDriverL1Model cat;
  cat.Id = 7;
  cat.BusinessMetric = {SampleMetric()};
  mongo::Document c = RoundTrip(cat);
  // The number 7 must stay a 32-bit integer, as the type of an id is part of the stored layout.
  EXPECT_EQ(DocType(c, "_id"), BSON_TYPE_INT32);
  // A dotted path steps through the array by index: "businessmetric.0" is the first metric. The
  // loop looks for some of its keys wherever they stand, not for the whole list in order.
  const Keys metricKeys = DocKeys(c, "businessmetric.0");
  for (const char* key : {"DataPoint", "DecimalFormat", "MetricType", "MetricFiles", "bdid"})
    EXPECT_NE(std::find(metricKeys.begin(), metricKeys.end(), key), metricKeys.end()) << key;
  EXPECT_EQ(c.GetString("businessmetric.0.bdid").value_or(""), "BD3");
  EXPECT_EQ(DocKeys(c, "businessmetric.0.MetricFiles.0"),
            (Keys{"filename", "originalfilename", "monthyear", "uploadedat", "uploadername"}));

  webcb::TopMenuModel top;
  top.Id = "TM9";
  mongo::Document t = RoundTrip(top);
  EXPECT_EQ(DocType(t, "_id"), BSON_TYPE_UTF8);
}

// Covers what the round trips take for granted: new ids differ between calls, a login log copies
// the user's id and name but has its own id, and the record types name their database.
TEST_F(RecordStore, ConstructorsGiveFreshIdsAndTheLoginLogItsUser) {
  EXPECT_NE(webcb::NewLogModel().Id, webcb::NewLogModel().Id);
  EXPECT_FALSE(webcb::NewTaskModel().Id.IsZero());
  // Taken before the log is made, as the lower bound for its login time. The check below is "not
  // before", so an equal time passes too on a coarse clock.
  const toolkit::Time before = toolkit::Time::Now();
  webcb::SysUserModel user;
  user.Id = toolkit::ObjectId::New();
  user.Username = "ann";
  webcb::SysUserLogModel log = user.GetLoginLog();
  EXPECT_EQ(log.Userid, user.Id);
  EXPECT_EQ(log.Username, "ann");
  EXPECT_NE(log.Id, user.Id);
  EXPECT_FALSE(log.Logintime.Before(before));
  // Checked at compile time: a record type moved to another database stops the build of this test
  // rather than failing in a run.
  static_assert(webcb::AccessibilityModel::kDatabase == webcb::Database::AccessControl);
  static_assert(webcb::LogModel::kDatabase == webcb::Database::AccessControl);
  static_assert(webcb::UserAuditTrailModel::kDatabase == webcb::Database::AccessControl);
  static_assert(webcb::RegionModel::kDatabase == webcb::Database::Application);
}

}  // namespace
