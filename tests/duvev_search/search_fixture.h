// The search suites' world on the shared loopback server: one hosted application of its own, accounts
// whose roles hold chosen rights on its "INITIATIVE" access item, and helpers that store initiatives and
// tasks in the application's collections and post the search routes.
//
// Accounts (login id: rights on INITIATIVE):
//   s_reader  Read in Global         s_region  Read in Region only     s_owner  Owned in Global only
//   s_none    a role of the application without any rights row
#pragma once

#include <set>
#include <string>
#include <vector>

#include "duvev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev_search_test {

using duvev_controllers_test::Answer;
using duvev_controllers_test::ServerTest;

inline const std::string kApp = "5eac000000000000000000c3";

class SearchTest : public ServerTest {
 protected:
  static void SetUpTestSuite();
  // Every test starts from empty initiative and task collections.
  void SetUp() override;

  static std::string Key();
  static std::string InitiativeTable();
  static std::string TaskTable();

  // Stores an initiative document: the given keys over the defaults (a fresh "_id", "InitiativeID" its
  // hex, "InitiativeType" "KeyEnablers", "IsGlobal" false, empty "Region", "Country", "Attachments" and
  // "Milestones"); a key given an absent value is left out. Gives the hex id.
  static std::string AddInitiative(const toolkit::M& fields);
  // Stores a task with the given stored keys and a fresh "_id"; gives the hex id.
  static std::string AddTask(const toolkit::M& fields);

  // Signs the account in and sets the session's "fullname", "region" and "country" as the portal's
  // login does (an empty text stores an empty value).
  static Browser SignIn(const std::string& login, const std::string& fullName = "", const std::string& region = "",
                        const std::string& country = "");

  // Posts the body to /duv-ev/<prefix>/<route>; the payload's Key is the application's page key unless
  // the body sets one.
  static Answer Search(Browser& b, const std::string& route, toolkit::M body, const std::string& prefix = "search");
  // The answer's Data (expects a successful ResultInfo).
  static toolkit::Value Data(const Answer& a);
  // The Keyword texts of a list of hits, in order.
  static std::vector<std::string> Keywords(const toolkit::Value& hits);
  // The ListID of a GetResult answer as a set.
  static std::set<std::string> ListIDs(const Answer& a);
  static toolkit::Value Ids(const std::vector<std::string>& ids);
};

}  // namespace duvev_search_test
