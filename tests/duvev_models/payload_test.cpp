// Decoding of request payloads into duv-ev records.
#include <gtest/gtest.h>

#include <string>

#include "apps/duv-ev/models/application.h"
#include "apps/duv-ev/models/config.h"
#include "apps/duv-ev/models/dashboard.h"
#include "apps/duv-ev/models/initiative.h"
#include "apps/duv-ev/models/masters.h"
#include "apps/duv-ev/models/payload.h"
#include "toolkit/json.h"

namespace {

// Starts from a default record, so a field that is set proves its key was matched. "TAG3" differs
// from the field's name in case yet sets it, and "Unknown" has no field to land in and still gives
// no error.
TEST(Payload, ExactKeysFirstThenWithoutRegardToCase) {
  duvev::InitiativeModel m;
  // "projectname" matches ProjectName only without regard to case; "Tag3" exactly.
  auto err = duvev::DecodePayload(R"({"projectname":"Onboarding","TAG3":true,"Tag4":true,"Unknown":1})", &m);
  ASSERT_FALSE(err) << err.Text();
  EXPECT_EQ(m.ProjectName, "Onboarding");
  EXPECT_TRUE(m.Tag3);
  EXPECT_TRUE(m.Tag4);
}

TEST(Payload, DeclaredJsonKeysAreMatched) {
  duvev::ConfigGeneralModel c;
  // "_id" has to reach the field named ID, so matching goes by the declared JSON key and not by
  // the C++ name. "VALUE" shows that the inlined option's keys are also matched without regard to
  // case.
  ASSERT_FALSE(duvev::DecodePayload(R"({"_id":"CF7","Name":"Impact","List":[{"text":"High","VALUE":"H","Alias":"Hi"}]})", &c));
  EXPECT_EQ(c.ID, "CF7");
  ASSERT_EQ(c.List.size(), 1u);
  EXPECT_EQ(c.List[0].Text, "High");  // the inlined option's keys are matched at the option's level
  EXPECT_EQ(c.List[0].Value, "H");
  EXPECT_EQ(c.List[0].Alias, "Hi");

  duvev::InitiativeCategoryModel cat;
  ASSERT_FALSE(duvev::DecodePayload(
      R"({"_id":"5b0c9a0e1d41c83c4c2b7a10","name":"Growth","subcategory":[{"_id":"5b0c9a0e1d41c83c4c2b7a11","name":"Retail"}]})",
      &cat));
  // The 24 hex digits in the payload become an object id, and Hex() must give back the same text.
  EXPECT_EQ(cat.ID.Hex(), "5b0c9a0e1d41c83c4c2b7a10");
  EXPECT_EQ(cat.Name, "Growth");
  ASSERT_EQ(cat.InitiativeSubCategory.size(), 1u);
  EXPECT_EQ(cat.InitiativeSubCategory[0].Name, "Retail");
}

TEST(Payload, ListStatesFollowThePayload) {
  duvev::ApplicationModel a = duvev::NewApplication(toolkit::Time::Date(2020, 1, 1));
  // With one entry present before decoding, the emptiness check below shows that "[]" replaced the
  // old contents and did not just leave an empty list as it was.
  a.Geography.push_back(duvev::GeographyModel{});
  ASSERT_FALSE(duvev::DecodePayload(R"({"Modules":null,"Geography":[],"Name":"Retail"})", &a));
  // null and "[]" lead to different states: null makes the list null, while "[]" makes it present
  // but without entries.
  EXPECT_TRUE(a.Modules.IsNull());
  EXPECT_FALSE(a.Geography.IsNull());
  EXPECT_TRUE(a.Geography.empty());
  EXPECT_FALSE(a.LifeCycle.IsNull());  // not in the payload: unchanged
  // NewApplication was given a date in 2020 and the payload has no such key, so decoding must
  // leave the value alone.
  EXPECT_EQ(a.PeriodTo, 2020);
}

TEST(Payload, TimesAndNumbers) {
  duvev::InitiativeModel m;
  ASSERT_FALSE(duvev::DecodePayload(
      R"({"StartDate":"2019-02-01T08:00:00+08:00","PlannedCost":1250.5,"BusinessImpactCode":3,
          "Milestones":[{"Name":"Go live","Region":["ASEAN"],"Country":["Singapore","Malaysia"],"Seq":2}]})",
      &m));
  // 08:00 at +08:00 is 00:00 UTC on 1 February, the instant Time::Date(2019, 2, 1) stands for.
  // Comparing Unix seconds keeps the zone out of the check.
  EXPECT_EQ(m.StartDate.UnixSec(), toolkit::Time::Date(2019, 2, 1).UnixSec());
  EXPECT_DOUBLE_EQ(m.PlannedCost, 1250.5);
  EXPECT_EQ(m.BusinessImpactCode, 3);
  ASSERT_EQ(m.Milestones.size(), 1u);
  EXPECT_EQ(m.Milestones[0].Country.size(), 2u);
  EXPECT_DOUBLE_EQ(m.Milestones[0].Seq, 2);
}

TEST(Payload, WrongKindNamesTheField) {
  struct Case {
    const char* json;
    const char* field;
  };
  // The text names the record that directly holds the field, then the path from the outermost
  // record. A bad Completed inside Milestones is thus reported as Milestone.Milestones.Completed.
  // The "projectname" case shows that the declared name is reported and not the payload's
  // spelling.
  const Case cases[] = {
      {R"({"ProjectName":12})", "InitiativeModel.ProjectName of type string"},
      {R"({"Tag1":"yes"})", "InitiativeModel.Tag1 of type bool"},
      {R"({"projectname":true})", "InitiativeModel.ProjectName of type string"},
      {R"({"BusinessImpactCode":"3"})", "InitiativeModel.BusinessImpactCode of type int"},
      {R"({"Region":"ASEAN"})", "InitiativeModel.Region of type []string"},
      {R"({"Milestones":[{"Name":"a"},{"Completed":"no"}]})", "Milestone.Milestones.Completed of type bool"},
      {R"({"KeyMetrics":[{"SCYear":"2019"}]})", "KeyMetric.KeyMetrics.SCYear of type int"},
  };
  for (const auto& c : cases) {
    // A new record for each case keeps values decoded by an earlier case out of the next one.
    duvev::InitiativeModel m;
    auto err = duvev::DecodePayload(c.json, &m);
    ASSERT_TRUE(err) << c.json;
    // Only the part from "into Go struct field" on is searched for, so a case does not depend on
    // how the message describes the JSON value.
    EXPECT_NE(err.Text().find(std::string("into Go struct field ") + c.field), std::string::npos)
        << c.json << " gave " << err.Text();
  }
}

TEST(Payload, OtherFieldsAreStillDecodedAfterAWrongKind) {
  duvev::RegionModel r;
  // The bad value stands between two good ones, so the checks cover a field decoded before the
  // error and one decoded after it.
  auto err = duvev::DecodePayload(R"({"Country":"India","IsDeleted":"no","Region":"South Asia"})", &r);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("RegionModel.IsDeleted"), std::string::npos) << err.Text();
  EXPECT_EQ(r.Country, "India");
  EXPECT_EQ(r.Region, "South Asia");
}

TEST(Payload, BadTimesAndIdsNameTheField) {
  duvev::InitiativeModel m;
  // The value is a string, as a time should be, but its day/month/year form does not parse. The
  // error must still name the field.
  auto err = duvev::DecodePayload(R"({"FinishDate":"31/12/2019"})", &m);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("InitiativeModel.FinishDate"), std::string::npos) << err.Text();
  duvev::RegionModel r;
  err = duvev::DecodePayload(R"({"Id":"not-an-id"})", &r);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("RegionModel.Id"), std::string::npos) << err.Text();
}

TEST(Payload, NotJsonOrNotAnObject) {
  duvev::RegionModel r;
  // The object is cut off after the colon, so this fails as JSON syntax. The array below is valid
  // JSON and fails only because a record needs an object.
  EXPECT_TRUE(duvev::DecodePayload("{\"Country\":", &r));
  auto err = duvev::DecodePayload("[1,2]", &r);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("cannot unmarshal array"), std::string::npos) << err.Text();
}

TEST(Payload, FromAParsedMap) {
  // An already parsed map follows the same rules as text: "country" matches Country despite its
  // case, and the number 1 is refused for a bool and not taken as true.
  toolkit::M payload{{"country", toolkit::Value("India")}, {"IsDeleted", toolkit::Value(1)}};
  duvev::RegionModel r;
  auto err = duvev::DecodePayloadValue(toolkit::Value(payload), toolkit::TypeOf<duvev::RegionModel>(), &r);
  ASSERT_TRUE(err);
  EXPECT_NE(err.Text().find("RegionModel.IsDeleted of type bool"), std::string::npos) << err.Text();
  EXPECT_EQ(r.Country, "India");
}

TEST(Payload, FilterTypeMap) {
  duvev::FiltersModel f;
  ASSERT_FALSE(duvev::DecodePayload(R"({"Type":{"KeyEnablers":true,"SupportingEnablers":false},"Tag10":true})", &f));
  EXPECT_EQ(f.Type.size(), 2u);
  EXPECT_TRUE(f.Type["KeyEnablers"]);
  EXPECT_TRUE(f.Tag10);
  auto err = duvev::DecodePayload(R"({"Type":{"KeyEnablers":"yes"}})", &f);
  ASSERT_TRUE(err);
  // For a map field the entry's key becomes the last part of the reported path.
  EXPECT_NE(err.Text().find("FiltersModel.Type.KeyEnablers of type bool"), std::string::npos) << err.Text();
}

}  // namespace
