// A store's own error never reaches a page: routes whose answer is a bare text, a Result or a
// ResultInfo show the user's words when the store fails them, and the log keeps the detail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failing_store/failing_store.h"
#include "fixture.h"
#include "toolkit/json.h"
#include "toolkit/m.h"

namespace duvev_controllers_test {
namespace {

using toolkit::M;

// The text a failing store gives: its component, the operation and a detail no user should read.
const char* kStoreText = "[quenmar.dalven.dbc.mongo.Query.Cursor] server selection error: connection refused at 10.1.2.3:27017";
const char* kUserText = "The store could not complete the request. The server's log holds the detail.";

class UserTerms : public ServerTest {};

TEST_F(UserTerms, AFailedReadShowsTheUsersWordsAndLogsTheDetail) {
  const std::string key = base_->EncodeURL(kAppA, "x").substr(base_->ModulesURL.size());
  struct Case {
    std::string what, account, target, body, table;
    enum { Text, Result, Info } answer;
  };
  const std::vector<Case> cases = {
      {"the initiative master's product assignments (a bare text)", "dora",
       "/duv-ev/initiativemaster/getproductassignment?key=" + key, "{\"Key\":\"" + key + "\"}",
       base_->AppTableNameNoKey(kAppA, "ss_product_assignment"), Case::Text},
      {"a hosted application by its id (a Result)", "vera", "/duv-ev/application/getdatabyid",
       "{\"id\":\"" + kAppA + "\"}", "ss_application", Case::Result},
      {"the overview's pictures (a ResultInfo)", "dora", "/duv-ev/dashboard/getlistimage?key=" + key,
       "{\"Key\":\"" + key + "\"}", base_->AppTableNameNoKey(kAppA, "ImageDashboard"), Case::Info},
  };
  failing_store::InjectedText text(kStoreText);
  for (const Case& c : cases) {
    Browser b = Login(c.account);
    failing_store::FailOperations fail(failing_store::FailEvery("READ", c.table));
    testing::internal::CaptureStderr();
    Answer a = Post(b, c.target, c.body);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(a.status, 200) << c.what << ": " << a.body;
    std::string shown;
    if (c.answer == Case::Text) {
      ASSERT_TRUE(a.json.IsString()) << c.what << ": " << a.body;
      shown = a.json.Str();
    } else {
      ASSERT_TRUE(a.json.IsMap()) << c.what << ": " << a.body;
      M m = a.json.AsM();
      if (c.answer == Case::Result) EXPECT_EQ(m.GetString("Status"), "NOK") << c.what;
      else EXPECT_TRUE(m.Get("IsError").Bool()) << c.what;
      shown = m.GetString("Message");
    }
    EXPECT_EQ(shown, kUserText) << c.what;
    EXPECT_EQ(a.body.find("10.1.2.3"), std::string::npos) << c.what << ": " << a.body;
    EXPECT_NE(log.find(kStoreText), std::string::npos) << c.what << ": the log holds\n" << log;
  }
}

}  // namespace
}  // namespace duvev_controllers_test
