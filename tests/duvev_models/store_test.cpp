// Round trips of the duv-ev records through the object mapper and the embedded store: each record is
// saved through orm, read back raw through the client API and compared key by key, and read back
// through orm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/duv-ev/models/access.h"
#include "apps/duv-ev/models/agenda.h"
#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/config.h"
#include "apps/duv-ev/models/dashboard.h"
#include "apps/duv-ev/models/extract.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/duv-ev/models/metric_data.h"
#include "apps/duv-ev/models/modules.h"
#include "apps/duv-ev/models/scorecard.h"
#include "dalven/filter.h"
#include "dalven/query.h"
#include "keys.h"
#include "store_fixture.h"
#include "toolkit/json.h"

namespace {

using duvev_test::DocKeys;
using duvev_test::DocType;
using Keys = std::vector<std::string>;

// Gives the tests a way to save a record through the mapper and see the stored document itself, so
// that a mistake made alike in writing and reading cannot hide.
class RecordStore : public duvev_test::StoreTest {
 protected:
  template <class T>
  mongo::Document SaveAndRead(T& m) {
    // The record supplies its own collection and id through TableName and RecordID, so the read
    // also proves that both agree with where the mapper stored it. A failed save is recorded, and
    // the read still follows.
    auto err = ctx_->Save(m);
    EXPECT_FALSE(err) << err.Text();
    return Raw(m.TableName(), m.RecordID());
  }
};

TEST_F(RecordStore, ConfigGeneralFoundByItsTextId) {
  duvev::ConfigGeneralModel c;
  c.ID = "CF7";
  c.Name = "Impact";
  duvev::ConfigListExtended o;
  // Text and Value belong to the embedded option and Alias and Color to the extended one; the
  // stored sub-document must not show that split.
  o.Text = "High";
  o.Value = "H";
  o.Alias = "Hi";
  o.Color = "#f00";
  c.List = {o};
  c.DisplayOptions = {duvev::ConfigList{"Chart", "bar"}};
  c.Enable = true;
  mongo::Document d = SaveAndRead(c);
  EXPECT_EQ(d.GetString("_id").value_or(""), "CF7");
  // Keys are compared as ordered lists, so a field moved within the record fails here just as a
  // renamed one does.
  EXPECT_EQ(DocKeys(d), (Keys{"_id", "name", "parent_id", "listoptions", "list", "speciallist", "value", "description",
                              "displayoptions", "type", "category", "enable", "isrequired"}));
  // The option is one sub-document with its text and value at its own level.
  EXPECT_EQ(DocKeys(d, "list.0"), (Keys{"text", "value", "alias", "color", "icon", "displayoption", "description"}));
  EXPECT_EQ(d.GetString("list.0.text").value_or(""), "High");
  EXPECT_EQ(DocKeys(d, "displayoptions.0"), (Keys{"text", "value"}));
  // Lists without entries are stored as empty arrays.
  EXPECT_EQ(DocType(d, "parent_id"), BSON_TYPE_ARRAY);
  EXPECT_TRUE(DocKeys(d, "parent_id").empty());

  duvev::ConfigGeneralModel back;
  ASSERT_FALSE(ctx_->GetById(back, toolkit::Value("CF7")));
  EXPECT_EQ(back.List.at(0).Alias, "Hi");
  EXPECT_EQ(back.List.at(0).Value, "H");
  EXPECT_TRUE(back.Enable);
  std::string json = toolkit::Jsonify(back);
  // rfind with position 0 can match only at the start, so this is a prefix test. JSON names differ
  // from stored names: "Name" and "Parent_ID" here, "name" and "parent_id" in the document.
  EXPECT_EQ(json.rfind(R"({"_id":"CF7","Name":"Impact","Parent_ID":[])", 0), 0u) << json;
  EXPECT_NE(json.find(R"("List":[{"Text":"High","Value":"H","Alias":"Hi","Color":"#f00")"), std::string::npos) << json;
}

TEST_F(RecordStore, ApplicationFoundByObjectIdAndWrittenUnderID) {
  duvev::ApplicationModel a = duvev::NewApplication(toolkit::Time::Date(2018, 7, 1));
  a.Name = "Retail";
  // This item is embedded in the application and not saved by itself, so its "_id" must survive as
  // a key of a nested document.
  duvev::ConfigGeneralModel f;
  f.ID = "CF4";
  f.Enable = true;
  a.ConfigSummaryFields = {f};
  a.Modules = {duvev::NewModules()};
  a.Created_Date = toolkit::Time::Date(2018, 7, 1, 9, 30);
  mongo::Document d = SaveAndRead(a);
  EXPECT_EQ(DocType(d, "_id"), BSON_TYPE_OID);
  // The list is the application's whole top level, so an extra key fails as well as a missing one.
  EXPECT_EQ(DocKeys(d), (Keys{"_id", "name", "logo", "modules", "geography", "lifecycle", "scorecard", "initiativepopup",
                              "additionaltabs", "initiativetags", "usermetric", "configfilters", "configsummaryfields",
                              "configscorecard", "periodfrom", "periodto", "projectnamemaxlength",
                              "initiativetagmaxlimit", "description", "segment", "productassignment", "conducttheme",
                              "initiativecategory", "principlerisk", "created_date", "created_by", "updated_date",
                              "updated_by"}));
  EXPECT_EQ(DocKeys(d, "usermetric"), (Keys{"users", "roles"}));
  EXPECT_EQ(DocKeys(d, "usermetric.users"), (Keys{"region", "segment", "productassignment", "functions"}));
  EXPECT_EQ(DocKeys(d, "usermetric.roles"), (Keys{"ispartofinitiativeowner", "segment", "productassignment", "functions"}));
  // Copies of configuration items keep "_id" and "enable".
  EXPECT_EQ(d.GetString("configsummaryfields.0._id").value_or(""), "CF4");
  EXPECT_EQ(d.GetBool("configsummaryfields.0.enable").value_or(false), true);
  EXPECT_EQ(DocKeys(d, "modules.0").front(), "_id");
  EXPECT_EQ(DocType(d, "periodfrom"), BSON_TYPE_INT32);
  // NewApplication was given July 2018, and the period starts two years earlier: 2018 - 2 = 2016.
  EXPECT_EQ(d.GetInt("periodfrom").value_or(0), 2016);
  // A null list and an empty list are both stored as empty arrays.
  EXPECT_EQ(DocType(d, "geography"), BSON_TYPE_ARRAY);
  EXPECT_EQ(DocType(d, "lifecycle"), BSON_TYPE_ARRAY);
  EXPECT_EQ(DocType(d, "created_date"), BSON_TYPE_DATE_TIME);

  duvev::ApplicationModel back;
  ASSERT_FALSE(ctx_->GetById(back, toolkit::Value(a.ID)));
  EXPECT_EQ(back.ID, a.ID);
  EXPECT_EQ(back.Name, "Retail");
  // BSON dates hold whole milliseconds. The time set above is on a full minute, so nothing is lost
  // on the way through the store.
  EXPECT_TRUE(back.Created_Date.Equal(a.Created_Date));
  // The store does not keep null and empty lists apart, so a null list does not survive a round
  // trip as null.
  EXPECT_FALSE(back.Geography.IsNull());  // read back from an array: an empty list
  toolkit::M json = duvev_test::JsonTree(back);
  // The same field is "_id" in the document and "ID" in JSON, and the stored name must not leak
  // into the JSON form.
  EXPECT_EQ(json.GetString("ID"), a.ID.Hex());
  EXPECT_FALSE(json.Has("_id"));
}

TEST_F(RecordStore, LifeCycleKeepsItsObjectIdAndItsOwnCode) {
  duvev::ApiLifeCycleModel lc;
  lc.Id = toolkit::ObjectId::New();
  // Two fields compete for similar names: the object id is stored as "_id" and the record's own
  // code as "Id". Mixing them up would overwrite the document's identity with "LC1".
  lc.LifeCycleId = "LC1";
  lc.Name = "Ideation";
  lc.Seq = 1;
  lc.SubLC = {duvev::ApiSubLifeCycleModel{"LC1.1", "Idea"}};
  mongo::Document d = SaveAndRead(lc);
  EXPECT_EQ(DocType(d, "_id"), BSON_TYPE_OID);
  EXPECT_EQ(d.GetObjectId("_id").value_or(mongo::ObjectId()).Hex(), lc.Id.Hex());
  EXPECT_EQ(d.GetString("Id").value_or(""), "LC1");
  EXPECT_EQ(DocKeys(d), (Keys{"_id", "Id", "Name", "Seq", "sublc"}));
  // The entries below have only the text code, stored as "Id", and no "_id" of their own.
  EXPECT_EQ(DocKeys(d, "sublc.0"), (Keys{"Id", "Name"}));
  duvev::ApiLifeCycleModel back;
  ASSERT_FALSE(ctx_->GetById(back, toolkit::Value(lc.Id)));
  EXPECT_EQ(back.LifeCycleId, "LC1");
  EXPECT_EQ(back.SubLC.at(0).Name, "Idea");
}

TEST_F(RecordStore, MasterKeys) {
  // The master records run one after another in this test, each in its own block of lines; what
  // matters is the stored spelling, which differs between them. Region keeps "Major_Region" with
  // capitals but stores "isdeleted" in lower case.
  duvev::RegionModel r = duvev::NewRegion();
  r.Major_Region = "Asia";
  r.Region = "ASEAN";
  r.Country = "Singapore";
  r.CountryCode = "SG";
  EXPECT_EQ(DocKeys(SaveAndRead(r)), (Keys{"_id", "Major_Region", "Region", "Country", "CountryCode", "isdeleted"}));

  duvev::InitiativeCategoryModel cat;
  cat.ID = toolkit::ObjectId::New();
  cat.Name = "Growth";
  // The C++ name InitiativeSubCategory is stored as "subcategory", and each entry carries an "_id"
  // of its own.
  cat.InitiativeSubCategory = {duvev::InitiativeSubCategoryModel{toolkit::ObjectId::New(), "Retail"}};
  mongo::Document dc = SaveAndRead(cat);
  EXPECT_EQ(DocKeys(dc), (Keys{"_id", "name", "subcategory"}));
  EXPECT_EQ(DocKeys(dc, "subcategory.0"), (Keys{"_id", "name"}));

  duvev::ConductThemeModel ct;
  ct.Id = toolkit::ObjectId::New();
  // ConductSubtype is shortened to "subtype" in the document, unlike RiskSubtype below, which
  // keeps its full name as "risksubtype".
  ct.ConductSubtype = {duvev::ConductSubtypeModel{toolkit::ObjectId::New(), "Mis-selling"}};
  mongo::Document dt = SaveAndRead(ct);
  EXPECT_EQ(DocKeys(dt), (Keys{"_id", "name", "subtype"}));
  EXPECT_EQ(DocKeys(dt, "subtype.0"), (Keys{"_id", "name"}));

  duvev::SegmentModel seg;
  seg.ID = toolkit::ObjectId::New();
  // No sub-segment was added, yet "subsegment" is among the keys: an empty list is written and not
  // left out.
  EXPECT_EQ(DocKeys(SaveAndRead(seg)), (Keys{"_id", "name", "subsegment"}));
  duvev::PrincipleRiskModel pr;
  pr.Id = toolkit::ObjectId::New();
  duvev::RiskSubtypeModel rs;
  rs.ID = toolkit::ObjectId::New();
  rs.Name = "Fraud";
  pr.RiskSubtype = {rs};
  mongo::Document dp = SaveAndRead(pr);
  EXPECT_EQ(DocKeys(dp), (Keys{"_id", "name", "risksubtype"}));
  EXPECT_EQ(DocKeys(dp, "risksubtype.0"), (Keys{"_id", "name"}));

  duvev::ProductAssignmentModel pa;
  pa.ID = toolkit::ObjectId::New();
  EXPECT_EQ(DocKeys(SaveAndRead(pa)), (Keys{"_id", "name"}));
  duvev::InitiativeTagsModel tag;
  tag.Id = toolkit::ObjectId::New();
  EXPECT_EQ(DocKeys(SaveAndRead(tag)), (Keys{"_id", "icon", "name", "enable"}));
  // Records built by their New function are saved without setting an id here, while those declared
  // directly get one first.
  duvev::InitiativeOwnerModel owner = duvev::NewInitiativeOwner();
  EXPECT_EQ(DocKeys(SaveAndRead(owner)), (Keys{"_id", "loginid", "name", "created_by", "created_date", "updated_by",
                                               "updated_date", "isdeleted"}));
  duvev::PXQSponsorModel sponsor = duvev::NewPXQSponsor();
  EXPECT_EQ(DocKeys(SaveAndRead(sponsor)),
            (Keys{"_id", "name", "created_by", "created_date", "updated_by", "updated_date", "isdeleted"}));
  duvev::GeographyModel g = duvev::NewGeography();
  EXPECT_EQ(DocKeys(SaveAndRead(g)), (Keys{"_id", "country", "country_abbreviation", "region", "region_abbreviation",
                                           "region_cluster", "enable"}));
}

TEST_F(RecordStore, ModulesPagesAndCounters) {
  duvev::ModulesModel m = duvev::NewModules();
  m.ID = "M001";
  // parent_id is a list, so a module can stand under more than one parent.
  m.Parent_ID = {"M000"};
  mongo::Document dm = SaveAndRead(m);
  EXPECT_EQ(DocKeys(dm), (Keys{"_id", "name", "param_name", "type", "parent_id", "image_src", "path", "seq"}));
  duvev::PageModel p = duvev::NewPage("app1", toolkit::Time::Date(2019, 1, 1));
  duvev::PageContent pc;
  pc.Name = "Home";
  // A page refers to its modules by id and name only; the module record itself is not copied into
  // the page.
  pc.Modules = {duvev::PageModule{"M001", "Dashboard"}};
  p.PageList = {pc};
  mongo::Document dp = SaveAndRead(p);
  EXPECT_EQ(DocKeys(dp), (Keys{"_id", "pagelist", "updated_by", "updated_date"}));
  EXPECT_EQ(DocKeys(dp, "pagelist.0"), (Keys{"name", "icon", "path", "is_custom", "modules"}));
  // The reference is stored under "id" and not "_id", since it points to a module and does not
  // identify the nested entry.
  EXPECT_EQ(DocKeys(dp, "pagelist.0.modules.0"), (Keys{"id", "name"}));

  duvev::SequenceModel s = duvev::NewSequenceModel();
  s.Collname = "initiative_app1";
  s.Lastnumber = 41;
  mongo::Document ds = SaveAndRead(s);
  EXPECT_EQ(DocKeys(ds), (Keys{"_id", "collname", "lastnumber", "locked"}));
  // The counter must stay an integer in the store; 41 fits 32 bits and is written that way.
  EXPECT_EQ(DocType(ds, "lastnumber"), BSON_TYPE_INT32);

  duvev::ConfigFilterModel cf = duvev::NewConfigFilter();
  EXPECT_EQ(DocKeys(SaveAndRead(cf)), (Keys{"_id", "name", "option", "description", "enable"}));
  duvev::ConfigSummaryFieldModel sf;
  sf.ID = "SF1";
  // A summary field has the keys of a filter without "description".
  EXPECT_EQ(DocKeys(SaveAndRead(sf)), (Keys{"_id", "name", "option", "enable"}));
}

TEST_F(RecordStore, FilterOfAnApplicationHoldsItsIdTwice) {
  duvev::ConfigFilterNewModel f;
  // Only ID is set, yet the value must appear under both "_id" and "id". Code that looks a filter
  // up by either key depends on the two being equal.
  f.ID = "CF9";
  f.Name = "Region";
  mongo::Document d = SaveAndRead(f);
  EXPECT_EQ(d.GetString("_id").value_or(""), "CF9");
  EXPECT_EQ(d.GetString("id").value_or(""), "CF9");
}

TEST_F(RecordStore, AccessControlRecords) {
  duvev::AccessibilityModel a;
  a.ID = toolkit::ObjectId::New();
  a.RoleID = "SS_APP_x_ADMIN";
  a.AccessID = "SS_APP_x_OVERVIEW";
  a.IsLandingPage = true;
  // One right in one scope is enough to show that the scopes are stored separately, each with the
  // same seven flags.
  a.Global.Read = true;
  mongo::Document d = SaveAndRead(a);
  EXPECT_EQ(DocKeys(d), (Keys{"_id", "roleid", "accessid", "title", "url", "parentid", "allowstatus", "islandingpage",
                              "global", "region", "country", "segment", "productassignment"}));
  for (const char* scope : {"global", "region", "country", "segment", "productassignment"})
    EXPECT_EQ(DocKeys(d, scope), (Keys{"create", "read", "update", "delete", "owned", "curtain", "upload"})) << scope;
  EXPECT_TRUE(d.GetBool("global.read").value_or(false));
  // The record does not write an "index" key, and this guards against one appearing.
  EXPECT_FALSE(d.Has("index"));

  duvev::LogModel l = duvev::NewLogModel();
  EXPECT_EQ(DocKeys(SaveAndRead(l)),
            (Keys{"_id", "userid", "fullname", "firstname", "lastname", "country", "countrycode", "group",
                  "groupdescription", "module", "do", "whatchanged", "oldvalue", "newvalue", "dateaccess", "sessionid",
                  "logintime", "expiredtime", "sourcetype", "sources", "requesturi", "ipaddress"}));
  duvev::UserAuditTrailModel u = duvev::NewUserAuditTrailModel();
  EXPECT_EQ(DocKeys(SaveAndRead(u)), (Keys{"_id", "userid", "group", "sessionid", "actiontime", "typeofchange",
                                           "useridchanged", "fieldchanged", "oldvalue", "newvalue", "application"}));

  duvev::GPDNotificationModel n;
  n.Id = "N1";
  // The width of a stored integer follows its value: 20190301 is below 2147483647 and is written
  // in 32 bits, while the milliseconds further down exceed that limit and need 64.
  n.SendingDate_DB = 20190301;
  n.IsRead_DB = 1;
  mongo::Document dn = SaveAndRead(n);
  EXPECT_EQ(DocKeys(dn), (Keys{"_id", "SenderPSID", "ReceiverPSID", "SendingDate_DB", "DashboardReport_ID", "URL",
                               "Name", "IsRead_DB", "Message", "NotificationType", "Event"}));
  EXPECT_EQ(DocType(dn, "SendingDate_DB"), BSON_TYPE_INT32);
  n.SendingDate_DB = 1551398400000;  // milliseconds do not fit 32 bits
  // The id is still "N1", so this save replaces the first document, and the read below must return
  // the large value without truncation.
  EXPECT_EQ(DocType(SaveAndRead(n), "SendingDate_DB"), BSON_TYPE_INT64);
  duvev::GPDNotificationModel nb;
  ASSERT_FALSE(ctx_->GetById(nb, toolkit::Value("N1")));
  EXPECT_EQ(nb.SendingDate_DB, 1551398400000);
}

TEST_F(RecordStore, ActionCatalogueThroughPlainQueries) {
  duvev::ActionModel a;
  a.Id = toolkit::ObjectId::New();
  a.App = "duv-ev#app1";
  a.Modules = "Initiative";
  a.Name = "Save";
  // This record goes through a query on the connection and not through ctx_->Save, so the mapping
  // has to work for a record handed over as plain "data" too.
  auto q = conn_->NewQuery()->From(a.TableName())->Insert();
  ASSERT_FALSE(q->Exec(toolkit::M{{"data", toolkit::Value(a)}}));
  q->Close();
  // The collection name is spelled out, which pins what TableName returns.
  mongo::Document d = Raw("acl_action", a.RecordID());
  EXPECT_EQ(DocKeys(d), (Keys{"_id", "app", "modules", "name"}));
}

TEST_F(RecordStore, MasterUserViewReadsAccounts) {
  // The account is inserted as raw JSON, because the model is a view on documents that it did not
  // write itself.
  auto [doc, err] = mongo::Document::FromJson(
      R"({"_id":"u1","id":"u1","loginid":"ann","fullname":"Ann Lee","groups":["SS_ADMIN"],"password":"x"})");
  ASSERT_FALSE(err);
  ASSERT_FALSE(C("acl_users").InsertOne(doc).second);
  // The default model passed in only tells Find which collection and type to read; its field
  // values are not used as expected results.
  auto [cur, ferr] = ctx_->Find(duvev::MasterUserModel{});
  ASSERT_FALSE(ferr) << ferr.Text();
  std::vector<duvev::MasterUserModel> users;
  ASSERT_FALSE(cur->Fetch(&users, 0, true));
  // ASSERT stops the test before users[0] is read from an empty vector.
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0].Loginid, "ann");
  EXPECT_EQ(users[0].Fullname, "Ann Lee");
  EXPECT_EQ(users[0].Groups, std::vector<std::string>{"SS_ADMIN"});
}

// Initiative fields 3-72 and 74-94 by stored key.
const Keys kCoreStored = {
    "TrackingID", "ProjectName", "LifeCycleId", "SubLifeCycleId", "SCCategory", "BusinessDriverId",
    "BusinessDriverImpact", "CBLedInitiatives", "ProductAssignment", "Functions", "PrincipleRisk", "RiskSubtype",
    "ConductTheme", "ConductSubtype", "InitiativeCategory", "InitiativeSubCategory", "MapCategory",
    "MapCriticalityRating", "MapSource", "Segment", "SubSegment", "FiveShifts", "EX", "OE", "Tag1", "Tag2", "Tag3",
    "Tag4", "Tag5", "Tag6", "Tag7", "Tag8", "Tag9", "Tag10", "StartDate", "FinishDate", "RevisedEndDate",
    "RevisedEndDateReasonChange", "ProblemStatement", "ProjectDescription", "ProjectManager", "ProjectManagerID",
    "BusinessImpact", "InvestmentId", "AccountableExecutive", "AccountableExecutiveID", "TechnologyLead",
    "TechnologyLeadID", "Stakeholder", "StakeholderID", "ProgressCompletion", "PlannedCost", "ProjectClassification",
    "Attachments", "DeletedAttachments", "InitiativeType", "ProjectDriver", "IsGlobal", "Region", "Country",
    "CommentList", "type", "SetAsComplete", "CompletedDate", "DisplayProgress", "Sponsor", "IsInitiativeTracked",
    "MetricBenchmark", "AdoptionScoreDenomination", "UsefulResources"};
// Milestones sits between the two lists as field 73, which is why the keys are split here. Their
// order has to follow the order of the record's fields.
const Keys kTrackingStored = {
    "KeyMetrics", "RiskIssuesClarity", "RiskIssues", "ImprovedEfficiencyCurrent", "ImprovedEfficiencyTarget",
    "ClientExperienceCurrent", "ClientExperienceTarget", "OperationalImprovementCurrent",
    "OperationalImprovementTarget", "CSRIncreaseCurrent", "CSRIncreaseTarget", "TurnAroundTimeCurrent",
    "TurnAroundTimeTarget", "updated_date", "updated_by", "created_by", "RAGComment", "Status", "IsTask",
    "BusinessImpactCode", "SearchIndex"};

// Appends the parts in the order given. For an initiative this is 2 + 70 + 1 + 21 + 7 = 101 keys.
Keys Join(std::initializer_list<Keys> parts) {
  Keys out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// An initiative with every list filled.
duvev::InitiativeModel FullInitiative() {
  duvev::InitiativeModel m = duvev::NewInitiativeModel();
  m.InitiativeID = "INI-0007";
  m.ProjectName = "Client onboarding";
  m.Type = "Project";
  m.Tag3 = true;
  m.StartDate = toolkit::Time::Date(2019, 1, 15);
  m.PlannedCost = 120000.5;
  m.BusinessImpactCode = 2;
  m.Region = {"ASEAN"};
  m.Country = {"Singapore", "Malaysia"};
  // The loop takes addresses, so the assignment changes the record's own lists and not copies.
  // Filling them matters for the JSON comparison, where a null list would come back as an empty
  // one.
  for (auto* l : {&m.ProductAssignment, &m.Functions, &m.PrincipleRisk, &m.RiskSubtype, &m.ConductTheme,
                  &m.ConductSubtype, &m.InitiativeCategory, &m.InitiativeSubCategory, &m.Segment, &m.SubSegment,
                  &m.FiveShifts, &m.ProjectManagerID, &m.AccountableExecutiveID, &m.TechnologyLeadID,
                  &m.StakeholderID, &m.InitiativePilar, &m.InScope})
    *l = {"x"};
  duvev::Milestone ms;
  ms.Name = "Go live";
  ms.Region = {"ASEAN", "South Asia"};
  ms.Country = {"Singapore", "India"};
  ms.EndDate = toolkit::Time::Date(2019, 6, 30);
  ms.OwnerID = {"u1"};
  m.Milestones = {ms};
  // The values follow the field order BMId, Name, DirectIndirect, SCYear, so reordering
  // KeyMetric's fields changes what this line sets.
  m.KeyMetrics = {duvev::KeyMetric{"BM12", "NPS", 1, 2019}};
  duvev::RiskIssue ri;
  ri.Id = toolkit::ObjectId::New();
  ri.Name = "Delay";
  m.RiskIssues = {ri};
  duvev::RiskNewModel grouped;
  grouped.ProjectID = "PR1";
  // The same risk is used twice, once directly in RiskIssues and once grouped under a project, so
  // both nestings are stored.
  grouped.Details = {ri};
  m.RiskIssuesClarity = {grouped};
  m.CommentList = {duvev::Comment{"c1", "ann", "01/02/2019", "Looks good", toolkit::Time::Date(2019, 2, 1), "ann"}};
  m.Attachments = {duvev::Attachment{"a1", "plan.pdf", "Plan", toolkit::Time::Date(2019, 2, 2), "ann"}};
  // Made empty on purpose: a null list is stored as an empty array and read back as an empty list,
  // so the record before saving and the one read back would then differ.
  m.DeletedAttachments = duvev::NullableList<duvev::Attachment>::Empty();
  m.AnnualizedFinancialBenefit = {duvev::AnualizedAttribute{1, 5000, "Revenue"}};
  m.Updated_Date = toolkit::Time::Date(2019, 3, 1, 12);
  return m;
}

TEST_F(RecordStore, InitiativeKeysAsNamedExceptFive) {
  duvev::InitiativeModel m = FullInitiative();
  mongo::Document d = SaveAndRead(m);
  // Join rebuilds the full field order, with the keys after SearchIndex listed inline.
  EXPECT_EQ(DocKeys(d), Join({{"_id", "InitiativeID"}, kCoreStored, {"Milestones"}, kTrackingStored,
                              {"StandAlone", "InitiativePilar", "TechnologyOptions", "AnnualizedFinancialBenefit",
                               "InScope", "OutofScope", "BenefitStatement"}}));
  EXPECT_EQ(DocType(d, "_id"), BSON_TYPE_OID);
  // The field is called Type, but its key is lower-case "type" at this level; within a milestone
  // it stays "Type".
  EXPECT_EQ(d.GetString("type").value_or(""), "Project");
  // Milestones hold lists of regions and countries.
  EXPECT_EQ(DocKeys(d, "Milestones.0"),
            (Keys{"Name", "StartDate", "EndDate", "RevisedEndDate", "Region", "Country", "Completed", "CompletedDate",
                  "Status", "Type", "ProgressCompletion", "RAG", "StatusComment", "IsScorecardDeliverable", "Owner",
                  "OwnerID", "PlannedCost", "RevisedEndDateReasonChange", "FiveShift", "Seq"}));
  EXPECT_EQ(DocType(d, "Milestones.0.Region"), BSON_TYPE_ARRAY);
  // DocKeys on an array lists its indexes, here "0" and "1", so its size is the number of entries.
  EXPECT_EQ(DocKeys(d, "Milestones.0.Country").size(), 2u);
  EXPECT_EQ(DocKeys(d, "KeyMetrics.0"), (Keys{"BMId", "Name", "DirectIndirect", "SCYear"}));
  // Comments and attachments store their identifier as "id", while the risks below use "_id". Both
  // spellings must be kept as they are.
  EXPECT_EQ(DocKeys(d, "CommentList.0"), (Keys{"id", "Username", "DateInput", "Comment", "updated_date", "updated_by"}));
  EXPECT_EQ(DocKeys(d, "Attachments.0"), (Keys{"id", "filename", "description", "updated_date", "updated_by"}));
  EXPECT_EQ(DocKeys(d, "RiskIssues.0"), (Keys{"_id", "Name", "Description", "Symptoms", "Priority", "Status",
                                              "Probability", "Category", "Impact", "TargetResolution"}));
  EXPECT_EQ(DocKeys(d, "RiskIssuesClarity.0"), (Keys{"ProgramID", "ProjectID", "ProjectDescription", "Details"}));
  EXPECT_EQ(DocKeys(d, "AnnualizedFinancialBenefit.0"), (Keys{"id", "AnnualizedFinancialBenefitValue", "BenefitCategory"}));
  EXPECT_EQ(DocType(d, "BusinessImpactCode"), BSON_TYPE_INT32);

  // Read back through the mapper, the record writes the same JSON (every list was filled or empty).
  duvev::InitiativeModel back;
  ASSERT_FALSE(ctx_->GetById(back, toolkit::Value(m.Id)));
  // Comparing the JSON text covers every field that the JSON form writes, nested ones included,
  // without naming them one by one.
  EXPECT_EQ(toolkit::Jsonify(back), toolkit::Jsonify(m));
  toolkit::M json = duvev_test::JsonTree(back);
  EXPECT_EQ(json.GetString("Id"), m.Id.Hex());
  const auto attachment = json.Get("Attachments").Items().at(0).AsM();
  // The attachment was stored under "filename"; its JSON name is "FileName".
  EXPECT_EQ(attachment.GetString("FileName"), "plan.pdf");
}

TEST_F(RecordStore, StagedInitiativeHasATextIdAndNoInitiativeID) {
  duvev::InitiativeExcelStagingModel s;
  // A staged row is identified by text, so "_id" must stay a string and not turn into an object
  // id.
  s.Id = "PR-2019-001";
  s.ProjectName = "Branch refit";
  s.MilestonesComplete = {duvev::MilestoneExcel{"PR1", "Refit", {duvev::Milestone{}}}};
  mongo::Document d = SaveAndRead(s);
  EXPECT_EQ(d.GetString("_id").value_or(""), "PR-2019-001");
  // Being an initiative shape, it might be expected to have this key, but the staged form must not
  // write it.
  EXPECT_FALSE(d.Has("InitiativeID"));
  EXPECT_TRUE(d.Has("ProjectName"));
  // The milestones are stored under "datamilestones", although the payload key for the same list
  // is "DataMilestones".
  EXPECT_EQ(DocKeys(d, "MilestonesComplete.0"), (Keys{"ProjectID", "ProjectDescription", "datamilestones"}));
  EXPECT_EQ(s.TableName(), "Initiative_STAGING");
}

TEST_F(RecordStore, LogCommentAndInscope) {
  duvev::LogCommentModel l;
  l.Id = toolkit::ObjectId::New();
  l.IdInitiative = toolkit::ObjectId::New();
  // The outer Comment is a nested record and the inner one its text, so the document gets a
  // "comment" sub-document holding a "Comment" string.
  l.Comment.Comment = "Looks good";
  l.Action = "Add";
  mongo::Document d = SaveAndRead(l);
  EXPECT_EQ(DocKeys(d), (Keys{"_id", "idinitiative", "comment", "action"}));
  EXPECT_EQ(DocKeys(d, "comment"), (Keys{"id", "Username", "DateInput", "Comment", "updated_date", "updated_by"}));
  duvev::InscopeModel in;
  in.ID = "Singapore";
  // The record consists of its id alone; the country name itself serves as "_id".
  EXPECT_EQ(DocKeys(SaveAndRead(in)), (Keys{"_id"}));
}

TEST_F(RecordStore, ExtractRows) {
  duvev::MilestoneRawModel mr;
  mr.Id = toolkit::ObjectId::New();
  mr.Region = "ASEAN";
  mr.Country = "Singapore";
  // The record is wrapped by NewModel before saving, and the document is then read from a
  // collection named literally, so the test fixes the collection name as well.
  ASSERT_FALSE(ctx_->Save(ctx_->NewModel(mr)));
  mongo::Document d = Raw("RawMilestones", toolkit::Value(mr.Id));
  // A raw row holds one region and one country as text, while a milestone within an initiative
  // holds lists of them. The types are checked so that the two forms are not confused.
  EXPECT_EQ(DocType(d, "Region"), BSON_TYPE_UTF8);
  EXPECT_EQ(DocType(d, "Country"), BSON_TYPE_UTF8);
  EXPECT_EQ(DocKeys(d).front(), "_id");

  duvev::RawCoreExtractModel core;
  core.Id = toolkit::ObjectId::New();
  mongo::Document dc = SaveAndRead(core);
  // For this wide row the test fixes the number of keys and samples a few names, and does not list
  // them all.
  EXPECT_EQ(DocKeys(dc).size(), 29u);
  EXPECT_TRUE(dc.Has("TechnologyLeadArray") && dc.Has("CBLedInitiatives") && dc.Has("InScope"));

  duvev::InitiativeMasterGenerateModel gen = duvev::NewInitiativeMasterGenerateModel();
  EXPECT_EQ(DocKeys(SaveAndRead(gen)), (Keys{"_id", "program_id", "SCCategory", "App", "LifeCycleId", "TechnologyLead",
                                             "TechnologyLeadID", "Stakeholder", "StakeholderID"}));
  duvev::MasterCountryExcelModel mc = duvev::NewMasterCountryExcelModel();
  EXPECT_EQ(DocKeys(SaveAndRead(mc)), (Keys{"_id", "app", "type", "oldval", "newval", "region"}));
  duvev::RiskRawModel rr;
  rr.Id = toolkit::ObjectId::New();
  ASSERT_FALSE(ctx_->Save(ctx_->NewModel(rr)));
  // App has to be the last key, which fixes the end of the column order; "_id" at the front of a
  // row was checked above.
  EXPECT_EQ(DocKeys(Raw("RawRisk", toolkit::Value(rr.Id))).back(), "App");
  duvev::ImpactedCountryRawModel ic;
  ic.Id = toolkit::ObjectId::New();
  ASSERT_FALSE(ctx_->Save(ctx_->NewModel(ic)));
  EXPECT_EQ(DocKeys(Raw("RawImpactedCountry", toolkit::Value(ic.Id))),
            (Keys{"_id", "ProgramID", "ProjectID", "Country", "Region", "App"}));
}

TEST_F(RecordStore, SchedulerStampIsReplacedByTheNextRun) {
  // No id is set on either stamp. Both are stored under the fixed id "Scheduler", which is what
  // makes the second replace the first.
  duvev::LogSchedulerModel first;
  first.SystemLog = toolkit::Time::Date(2019, 5, 1, 8);
  first.SystemLogStr = "20190501080000";
  ASSERT_FALSE(ctx_->Save(ctx_->NewModel(first)));
  duvev::LogSchedulerModel second;
  second.SystemLog = toolkit::Time::Date(2019, 5, 2, 8);
  second.SystemLogStr = "20190502080000";
  ASSERT_FALSE(ctx_->Save(ctx_->NewModel(second)));
  // A count of 1 shows that the run did not add a second document; the text checked below shows
  // that the later stamp is the one that remained.
  EXPECT_EQ(Count("RawLogScheduler"), 1);
  mongo::Document d = RawByText("RawLogScheduler", "Scheduler");
  EXPECT_EQ(DocKeys(d), (Keys{"_id", "SystemLog", "SystemLogStr"}));
  EXPECT_EQ(d.GetString("SystemLogStr").value_or(""), "20190502080000");

  duvev::LogUserViewModel u;
  // The user stamp, by contrast, takes its id from the caller, so each id has a document of its
  // own.
  u.Id = "app1ann";
  ASSERT_FALSE(ctx_->Save(ctx_->NewModel(u)));
  EXPECT_EQ(DocKeys(RawByText("RawLogSchedulerUser", "app1ann")), (Keys{"_id", "UserLog", "UserLogStr"}));
}

TEST_F(RecordStore, ScorecardPeriodIdAndAnyValues) {
  duvev::ScorecardPeriod p = duvev::NewScorecardPeriod();
  p.Year = 2018;
  p.Country = "Singapore";
  p.BMId = "BM12";
  // SetID builds the id from the three fields set above, joined by "|", giving
  // "2018|Singapore|BM12". It has to run after they are set, or the id would lack their values.
  p.SetID();
  // The value can be of any kind, so the entries hold a number, a text and nothing. Each must keep
  // its own BSON type and not be turned into a common one.
  p.Actual_Data = {duvev::ScorecardActual{toolkit::Time::Date(2018, 1, 1), "201801", toolkit::Value(12.5)},
                   duvev::ScorecardActual{toolkit::Time::Date(2018, 2, 1), "201802", toolkit::Value("N/A")},
                   duvev::ScorecardActual{toolkit::Time::Date(2018, 3, 1), "201803", toolkit::Value()}};
  ASSERT_FALSE(ctx_->Save(ctx_->NewModel(p)));
  mongo::Document d = RawByText("ScorecardPeriod", "2018|Singapore|BM12");
  EXPECT_EQ(DocKeys(d), (Keys{"_id", "year", "country", "bmid", "actual_data", "period"}));
  EXPECT_EQ(DocKeys(d, "actual_data.0"), (Keys{"period", "periodstr", "value"}));
  EXPECT_EQ(DocType(d, "actual_data.0.value"), BSON_TYPE_DOUBLE);
  EXPECT_EQ(DocType(d, "actual_data.1.value"), BSON_TYPE_UTF8);
  EXPECT_EQ(DocType(d, "actual_data.2.value"), BSON_TYPE_NULL);

  duvev::ScorecardPeriod back;
  ASSERT_FALSE(ctx_->GetById(back, toolkit::Value("2018|Singapore|BM12")));
  ASSERT_EQ(back.Actual_Data.size(), 3u);
  EXPECT_DOUBLE_EQ(back.Actual_Data[0].Value.Float(), 12.5);
  EXPECT_EQ(back.Actual_Data[1].Value.Str(), "N/A");
  // The missing value is stored as an explicit null and comes back as nil, not as 0 or an empty
  // text.
  EXPECT_TRUE(back.Actual_Data[2].Value.IsNil());
}

TEST_F(RecordStore, ScorecardCategoryWithIntegerId) {
  duvev::BusinessDriverL1Model c;
  // An integer id is stored in 32 bits, while Raw asks for it in 64; the two still match because
  // the store compares numbers by value.
  c.Id = 7;
  c.Idx = "SC7";
  c.Name = "Clients";
  duvev::BusinessMetric bm;
  bm.Id = "BM12";
  bm.MetricType = "PERCENTAGE";
  // MonthYear is a number made of year and month, 201901 for January 2019, while PeriodStr in the
  // actual data holds the same form as text.
  bm.MetricFiles = {duvev::MetricFile{"f.xlsx", "Metric.xlsx", 201901, toolkit::Time::Date(2019, 2, 1), "ann"}};
  bm.RegionalData = {duvev::MetricPartialData{}};
  bm.ActualData = {duvev::ActualValue{toolkit::Time::Date(2019, 1, 1), "201901", 3.5, ""}};
  c.BusinessMetric = {bm};
  mongo::Document d = SaveAndRead(c);
  EXPECT_EQ(DocType(d, "_id"), BSON_TYPE_INT32);
  EXPECT_EQ(d.GetInt("_id").value_or(0), 7);
  EXPECT_EQ(DocKeys(d), (Keys{"_id", "idx", "name", "description", "updatedby", "updateddate", "businessmetric", "seq"}));
  Keys metric = DocKeys(d, "businessmetric.0");
  // ASSERT guards the lines below, which take the first six keys and index 33 directly and would
  // read past the end of a shorter list.
  ASSERT_EQ(metric.size(), 42u);
  // The metric mixes lower-case and capitalised keys, so the start of the list is compared in its
  // exact spelling.
  EXPECT_EQ(Keys(metric.begin(), metric.begin() + 6),
            (Keys{"id", "DataPoint", "DecimalFormat", "MetricType", "bdid", "description"}));
  EXPECT_EQ(metric[33], "MetricFiles");
  EXPECT_EQ(DocKeys(d, "businessmetric.0.MetricFiles.0"),
            (Keys{"filename", "originalfilename", "monthyear", "uploadedat", "uploadername"}));
  EXPECT_EQ(DocKeys(d, "businessmetric.0.actualdata.0"), (Keys{"period", "periodstr", "value", "flag"}));
  EXPECT_EQ(DocKeys(d, "businessmetric.0.regionaldata.0").size(), 16u);

  duvev::BusinessDriverL1Model back;
  ASSERT_FALSE(ctx_->GetById(back, toolkit::Value(7)));
  EXPECT_EQ(back.Id, 7);
  // Goes two lists deep to show that nested records are rebuilt on reading and not only written.
  EXPECT_EQ(back.BusinessMetric.at(0).MetricFiles.at(0).MonthYear, 201901);
}

TEST_F(RecordStore, SummaryRowWithoutMetricsHasNoMetricsKey) {
  duvev::SummaryBusinessDriverModel s = duvev::NewSummaryBusinessDriverModel();
  // Idx is stored as "Id", next to the document's own "_id". Seq is checked below to be an
  // integer.
  s.Idx = "BD1";
  s.Seq = 3;
  mongo::Document d = SaveAndRead(s);
  EXPECT_EQ(DocKeys(d),
            (Keys{"_id", "Id", "Name", "Seq", "Type", "Completion", "parentid", "parentname", "category", "seqparent"}));
  EXPECT_EQ(d.GetString("Id").value_or(""), "BD1");
  EXPECT_EQ(DocType(d, "Seq"), BSON_TYPE_INT32);
  // Saving the same record again with one default metric makes the key appear, so its absence
  // above comes from the empty list and not from a missing mapping.
  s.BusinessMetrics = {duvev::BusinessMetric{}};
  EXPECT_TRUE(SaveAndRead(s).Has("BusinessMetrics"));
}

TEST_F(RecordStore, StagedAndPublishedMetricValuesHaveTheSameKeys) {
  duvev::BusinessMetricsDataModel live = duvev::NewBusinessMetricsDataModel();
  duvev::BusinessMetricsDataTempModel staged = duvev::NewBusinessMetricsDataTempModel();
  mongo::Document dl = SaveAndRead(live);
  mongo::Document ds = SaveAndRead(staged);
  // The two key lists are compared with each other first, so a field added to only one of the two
  // records fails even if the counts below are updated.
  EXPECT_EQ(DocKeys(dl), DocKeys(ds));
  EXPECT_EQ(DocKeys(dl).size(), 38u);
  EXPECT_EQ(DocKeys(dl)[1], "period");
  EXPECT_EQ(DocKeys(dl).back(), "fullyearforecaststr");

  duvev::BusinessMetricsNotificationModel n = duvev::NewBusinessMetricsNotificationModel();
  n.BMData = {staged};
  mongo::Document dn = SaveAndRead(n);
  EXPECT_EQ(DocKeys(dn), (Keys{"_id", "bmid", "bmname", "bmdata", "period", "type", "updated_date", "source",
                               "updated_by", "hasopen_by"}));
  // A staged value embedded in a notification keeps the same keys as one stored as a document by
  // itself.
  EXPECT_EQ(DocKeys(dn, "bmdata.0"), DocKeys(ds));
}

TEST_F(RecordStore, AgendaAdoptionTasksAndActionItems) {
  duvev::SharedAgendaModel a;
  a.Id = toolkit::ObjectId::New();
  EXPECT_EQ(DocKeys(SaveAndRead(a)), (Keys{"_id", "name", "rag", "leads", "createddate", "createdby", "updateddate",
                                           "updatedby", "scid", "scname", "bdid", "businessdrivername", "seq",
                                           "isdeleted"}));
  duvev::MilestoneValueModel mv = duvev::NewMilestoneValue();
  Keys mvKeys = DocKeys(SaveAndRead(mv));
  // The 78 keys are 12 leading ones, five groups of 12 months and 6 trailing ones: 12 + 60 + 6.
  // ASSERT keeps the indexes below within the list.
  ASSERT_EQ(mvKeys.size(), 78u);
  EXPECT_EQ(mvKeys[0], "_id");
  // Each group starts 12 places after the one before, at 12, 24, 36, 48 and 60, so checking the
  // January keys fixes where all five begin. Index 71 is the December end of the last group.
  EXPECT_EQ(mvKeys[12], "jan");
  EXPECT_EQ(mvKeys[24], "najan");
  EXPECT_EQ(mvKeys[36], "totaljan");
  EXPECT_EQ(mvKeys[48], "natotaljan");
  EXPECT_EQ(mvKeys[60], "ragjan");
  EXPECT_EQ(mvKeys[71], "ragdec");
  EXPECT_EQ(mvKeys.back(), "updated_date");

  duvev::TaskModel t = duvev::NewTaskModel();
  EXPECT_EQ(DocKeys(SaveAndRead(t)),
            (Keys{"_id", "name", "owner", "statement", "description", "datecreated", "dateupdated", "lifecycleid",
                  "businessdriverid", "tasktype", "sccategory", "IsGlobal", "Region", "Country"}));
  duvev::ActionitemsModel ai;
  ai.ID = toolkit::ObjectId::New();
  // The record has two identifiers: the object id stored as "_id" and this number, stored under
  // "ActionId".
  ai.ActionId = 12;
  EXPECT_EQ(DocKeys(SaveAndRead(ai)), (Keys{"_id", "ActionId", "Action", "RelatedInitiativeScorecardMetric", "Owner",
                                            "Status", "updated_date", "updated_by"}));
}

TEST_F(RecordStore, SavedFilterKeepsTagsImpactProgressAndTypes) {
  duvev::FiltersModel f = duvev::NewFiltersModel();
  f.Name = "Mine";
  f.Impact.High = true;
  f.DisplayProgress.Amber = true;
  // One true and one false entry, because a false one has to be stored and read back and not
  // dropped as if it were unset.
  f.Type = {{"KeyEnablers", true}, {"SupportingEnablers", false}};
  f.Tag10 = true;
  mongo::Document d = SaveAndRead(f);
  Keys keys = DocKeys(d);
  // ASSERT comes before the arithmetic on end() below, which needs at least four keys.
  ASSERT_EQ(keys.size(), 40u);
  // Only the presence of Tag1 to Tag10 is checked, not their place in the order.
  for (int i = 1; i <= 10; ++i)
    EXPECT_NE(std::find(keys.begin(), keys.end(), "Tag" + std::to_string(i)), keys.end()) << i;
  EXPECT_EQ(Keys(keys.end() - 4, keys.end()), (Keys{"updated_date", "updated_by", "isdefault", "founded"}));
  EXPECT_EQ(DocKeys(d, "Impact"), (Keys{"low", "medium", "high"}));
  EXPECT_EQ(DocKeys(d, "DisplayProgress"), (Keys{"red", "green", "amber", "grey"}));
  // The map is stored as a sub-document with its entries as keys, which is why the dotted path
  // "Type.KeyEnablers" reaches a single flag.
  EXPECT_EQ(DocType(d, "Type"), BSON_TYPE_DOCUMENT);
  EXPECT_TRUE(d.GetBool("Type.KeyEnablers").value_or(false));

  duvev::FiltersModel back;
  ASSERT_FALSE(ctx_->GetById(back, toolkit::Value(f.ID)));
  // at() does not add a missing entry, so a lost key fails here instead of reading as false.
  EXPECT_TRUE(back.Type.at("KeyEnablers"));
  EXPECT_FALSE(back.Type.at("SupportingEnablers"));
  EXPECT_TRUE(back.Impact.High);
  std::string json = toolkit::Jsonify(back);
  // Stored keys are lower case ("amber") while the JSON form writes "Amber"; the whole object is
  // compared to fix its names, order and values together.
  EXPECT_NE(json.find(R"("DisplayProgress":{"Red":false,"Green":false,"Amber":true,"Grey":false})"), std::string::npos)
      << json;
  // In JSON this record's id is written as "_id" and comes first, unlike the application's, which
  // is written as "ID".
  EXPECT_EQ(json.rfind("{\"_id\":\"" + f.ID.Hex() + "\"", 0), 0u);

  duvev::ImageDashboardModel img;
  img.Id = toolkit::ObjectId::New();
  EXPECT_EQ(DocKeys(SaveAndRead(img)),
            (Keys{"_id", "filename", "assignedto", "isactive", "filetype", "updated_date", "updated_by"}));
}

}  // namespace
