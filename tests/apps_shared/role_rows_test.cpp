// The rights rows of a role save as both applications read them: posted order, the id and role id never
// taken from the request, each application's word for a row in the failures, and the access ids the
// check of the application's own access items is asked about.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/shared/role_rows.h"
#include "toolkit/json.h"
#include "toolkit/object_id.h"
#include "toolkit/record.h"

namespace appshared {

// A rights row with the fields these tests need. ID and RoleID are there to show that posted
// values never reach them.
struct RoleRightsRow {
  toolkit::ObjectId ID;
  std::string RoleID;
  std::string AccessID;
  bool AllowStatus = false;
};
PXQ_RECORD(appshared, RoleRightsRow, (ID, R"(bson:"_id" json:"_id")")(RoleID)(AccessID)(AllowStatus))

namespace {

// Parses the JSON of a test. A parse error marks the test as failed but does not end it, since the
// ASSERT macros cannot be used in a function that returns a value.
toolkit::Value Posted(const std::string& json) {
  auto [v, err] = toolkit::ParseJson(json);
  EXPECT_FALSE(err) << err.Text();
  return v;
}

TEST(RoleRows, PostedOrderWithoutTheRequestsIds) {
  const std::string id = toolkit::ObjectId::New().Hex();
  std::vector<RoleRightsRow> rows;
  // The first row posts a well-formed id under "_id" and the role id in lower case, the second
  // uses "id" and "RoleID". None of these spellings may fill a field, so ID stays zero and RoleID
  // empty in the decoded rows.
  ASSERT_FALSE(DecodeRoleRows(Posted(R"([{"_id":")" + id + R"(","roleid":"CB_OTHER","AccessID":"DASHBOARD","AllowStatus":true},
                                          {"id":"x","RoleID":"SS_X","AccessID":"LOGOUT"}])"),
                              kWebcbRightsRowWord, &rows));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].AccessID, "DASHBOARD");
  EXPECT_TRUE(rows[0].AllowStatus);
  EXPECT_TRUE(rows[0].ID.IsZero());
  EXPECT_EQ(rows[0].RoleID, "");
  EXPECT_EQ(rows[1].RoleID, "");
  EXPECT_EQ(RowAccessIDs(rows), (std::vector<std::string>{"DASHBOARD", "LOGOUT"}));
}

TEST(RoleRows, NothingPostedIsNoRows) {
  for (const char* posted : {"null", "[]"}) {
    // The target starts with one row, so the check also shows that a successful read of nothing
    // clears what was there before. JSON null, an empty list and a default Value all count as
    // nothing posted.
    std::vector<RoleRightsRow> rows{RoleRightsRow{}};
    EXPECT_FALSE(DecodeRoleRows(Posted(posted), kDuvevRightsRowWord, &rows)) << posted;
    EXPECT_TRUE(rows.empty()) << posted;
  }
  std::vector<RoleRightsRow> rows;
  EXPECT_FALSE(DecodeRoleRows(toolkit::Value(), kDuvevRightsRowWord, &rows));
  EXPECT_TRUE(RowAccessIDs(rows).empty());
}

TEST(RoleRows, MoreRowsThanARoleHoldsAreRefusedWhole) {
  std::string posted = "[";
  // The loop runs up to and including the limit, which makes 1001 rows, one too many. The second
  // list below stops at exactly 1000 and must be accepted in full.
  for (size_t i = 0; i <= kMaxRoleRowsPosted; ++i) posted += std::string(i ? "," : "") + R"({"AccessID":"A"})";
  std::vector<RoleRightsRow> rows;
  toolkit::Error err = DecodeRoleRows(Posted(posted + "]"), kWebcbRightsRowWord, &rows);
  EXPECT_EQ(err.Text(), "The list \"Accessibility\" holds more than 1000 items");
  EXPECT_TRUE(rows.empty());
  posted = "[";
  for (size_t i = 0; i < kMaxRoleRowsPosted; ++i) posted += std::string(i ? "," : "") + R"({"AccessID":"A"})";
  EXPECT_FALSE(DecodeRoleRows(Posted(posted + "]"), kWebcbRightsRowWord, &rows));
  EXPECT_EQ(rows.size(), kMaxRoleRowsPosted);
}

// In the list cases the first row is good and the second fails, so an empty target shows that the
// rows before the failure are not handed out either. Item numbers count from 1, and a null
// AccessID is as good as a missing one. The row with "yes" for AllowStatus also lacks its
// AccessID, but the decode error is the one reported.
TEST(RoleRows, RefusalsInEachApplicationsWordsAndNothingDecoded) {
  struct Case {
    const char* posted;
    const char* word;
    const char* want;  // the start of the failure
  } cases[] = {
      {R"({"AccessID":"X"})", kWebcbRightsRowWord, "Payload Decode Error: Accessibility is not a list"},
      {R"("rows")", kDuvevRightsRowWord, "Payload Decode Error: Accessibility is not a list"},
      {R"([{"AccessID":"A"}, 5])", kWebcbRightsRowWord, "Payload Decode Error: a rights row is not an object"},
      {R"([{"AccessID":"A"}, "x"])", kDuvevRightsRowWord, "Payload Decode Error: a right row is not an object"},
      {R"([{"AccessID":"A"}, {"AllowStatus":"yes"}])", kWebcbRightsRowWord, "Payload Decode Error: "},
      {R"([{"AccessID":"A"}, {"Title":"no item"}])", kWebcbRightsRowWord,
       "Item 2 of \"Accessibility\": the field \"AccessID\" is missing"},
      {R"([{"AccessID":"A"}, {"AccessID":null}])", kDuvevRightsRowWord,
       "Item 2 of \"Accessibility\": the field \"AccessID\" is missing"},
  };
  for (const Case& c : cases) {
    std::vector<RoleRightsRow> rows;
    toolkit::Error err = DecodeRoleRows(Posted(c.posted), c.word, &rows);
    ASSERT_TRUE(err) << c.posted;
    // rfind with position 0 can match only at the start, so this checks that the failure begins
    // with the wanted text and leaves the rest of the message open.
    EXPECT_EQ(err.Text().rfind(c.want, 0), 0u) << c.posted << ": " << err.Text();
    EXPECT_TRUE(rows.empty()) << c.posted;
  }
}

}  // namespace
}  // namespace appshared
