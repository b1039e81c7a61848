// The JSON forms of rud-ev's records: the field names whatever the stored keys, object ids as 24
// lower-case hex digits ("" when never set), date-times as RFC 3339 with a fraction only when they have
// one, and nothing of the value rows' collection switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/rud-ev/models/access.h"
#include "apps/rud-ev/models/scorecard.h"
#include "mongo/document.h"
#include "rudev_models/backends.h"
#include "toolkit/json.h"
#include "toolkit/m.h"
#include "toolkit/time.h"

namespace {

// The keys of a JSON object text, in order.
std::vector<std::string> JsonKeys(const std::string& json) {
  // The parsed document keeps the order of the text, so callers can compare order as well as
  // names. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
  // value.
  auto [doc, err] = mongo::Document::FromJson(json);
  EXPECT_FALSE(err) << err.Text() << " in " << json;
  return rudev_test::DocKeys(doc);
}

TEST(RecordJson, LogShowsItsFieldNamesHexIdsAndRfc3339Times) {
  rudev::LogModel m;
  ASSERT_TRUE(toolkit::ObjectId::FromHex("65e1a2b3c4d5e6f708192a3b", &m.Id));
  m.UserID = "ann";
  // The last argument is in nanoseconds: 120000000 is 0.12 s and prints as .12, without trailing
  // zeros.
  m.DateAccess = toolkit::Time::Date(2024, 3, 1, 9, 30, 15, 120000000);
  // The offset of 19800 seconds is 5 h 30 min, so the text keeps the local 09:00 and ends in
  // +05:30 instead of being turned into UTC.
  m.LoginTime = toolkit::Time::Date(2024, 3, 1, 9, 0, 0, 0, 19800, "IST");
  const std::string json = toolkit::Jsonify(m);
  // Many of these fields were never set, so the list also proves that empty fields are written and
  // not left out.
  EXPECT_EQ(JsonKeys(json),
            (std::vector<std::string>{"Id", "UserID", "FullName", "FirstName", "LastName", "Country", "CountryCode",
                                      "Group", "GroupDescription", "Module", "Do", "WhatChanged", "OldValue",
                                      "NewValue", "DateAccess", "SessionID", "LoginTime", "ExpiredTime", "SourceType",
                                      "Sources", "RequestURI", "IPAddress"}));
  EXPECT_NE(json.find(R"("Id":"65e1a2b3c4d5e6f708192a3b")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("DateAccess":"2024-03-01T09:30:15.12Z")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("LoginTime":"2024-03-01T09:00:00+05:30")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("ExpiredTime":"0001-01-01T00:00:00Z")"), std::string::npos) << json;

  // A page sending back a never-set id as the empty text gives a never-set id.
  rudev::LogModel fromPage = rudev::NewLogModel();
  // The constructor has already given the record a fresh id, so a zero id afterwards means the
  // empty text replaced it and was not skipped.
  ASSERT_FALSE(toolkit::Unjson(std::string(R"({"Id":"","UserID":"bob"})"), &fromPage));
  EXPECT_TRUE(fromPage.Id.IsZero());
  EXPECT_EQ(fromPage.UserID, "bob");
}

TEST(RecordJson, RecordsUseTheirFieldNamesWhateverTheirStoredKeys) {
  // Pairs a record's JSON with the exact keys expected, in order. The names differ from the stored
  // ones: the menu's "haschild" is shown as "Haschild", and the rights record's "_id" as "ID"
  // where the others show "Id".
  struct Case {
    std::string json;
    std::vector<std::string> keys;
  };
  rudev::GPDNotificationModel note;
  note.Id = "N-1";
  rudev::SysUserLogModel login;
  rudev::TopMenuModel menu;
  rudev::RegionModel country;
  rudev::AccessibilityModel rights;
  std::vector<Case> cases = {
      {toolkit::Jsonify(note),
       {"Id", "SenderPSID", "ReceiverPSID", "SendingDate_DB", "DashboardReport_ID", "URL", "Name", "IsRead_DB",
        "Message", "NotificationType", "Event"}},
      {toolkit::Jsonify(login), {"Id", "Userid", "Username", "Logintime"}},
      {toolkit::Jsonify(menu), {"Id", "PageId", "Parent", "Title", "Url", "IndexMenu", "Enable", "Haschild"}},
      {toolkit::Jsonify(country),
       {"Id", "Major_Region", "Region", "Country", "CountryCode", "Latitude", "Longitude", "IsTop", "Idx", "Alias"}},
      {toolkit::Jsonify(rights),
       {"ID", "RoleID", "AccessID", "Title", "Url", "ParentID", "AllowStatus", "Global", "Region", "Country"}},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonKeys(c.json), c.keys) << c.json;
  // Matched as one unbroken piece of text, so the order of the eight switches and their default of
  // false are both fixed.
  EXPECT_NE(toolkit::Jsonify(rights).find(
                R"("Global":{"Create":false,"Read":false,"Update":false,"Delete":false,"Owned":false,"Curtain":false,"Masked":false,"Upload":false})"),
            std::string::npos)
      << toolkit::Jsonify(rights);
}

TEST(RecordJson, ValueRowHidesItsCollectionAndMetricShowsItsDottedBounds) {
  rudev::BusinessMetricsDataModel row = rudev::NewBusinessMetricsDataModel();
  // Taken before the switch is flipped, so the same row can be compared with itself afterwards;
  // the two texts must be identical.
  const std::string live = toolkit::Jsonify(row);
  row.TableNameTemp();
  EXPECT_EQ(toolkit::Jsonify(row), live) << "the collection switch is never written";
  EXPECT_EQ(JsonKeys(live).front(), "Id");
  EXPECT_EQ(live.find("Temp"), std::string::npos) << live;

  rudev::BusinessMetric metric;
  metric.BDId = "BD3";
  // The dot is part of the key, not a path: "Green.gte" stays one flat entry. After the round trip
  // there must be no "Green" entry, which a nested reading would have created.
  metric.Cond.Set("Green.gte", toolkit::Value(0.05));
  metric.Cond.Set("Red.gt", toolkit::Value(-1.0));
  const std::string json = toolkit::Jsonify(metric);
  EXPECT_NE(json.find(R"("BDId":"BD3")"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("Green.gte":0.05)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("Red.gt":-1)"), std::string::npos) << json;

  rudev::BusinessMetric read;
  ASSERT_FALSE(toolkit::Unjson(json, &read));
  EXPECT_EQ(read.Cond.GetFloat64("Green.gte"), 0.05);
  EXPECT_EQ(read.Cond.GetFloat64("Red.gt"), -1);
  EXPECT_FALSE(read.Cond.Has("Green"));
}

}  // namespace
