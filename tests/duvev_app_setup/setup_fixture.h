// The set-up suite's fixture: the shared loopback server of duv-ev (tests/duvev_controllers), an
// ApplicationController on its base controller for the steps that are no routes, and readers and
// writers of the two databases. Every test works on an application id of its own.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/applications/application_controller.h"
#include "duvev_controllers/fixture.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev_app_setup_test {

class SetupTest : public duvev_controllers_test::ServerTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh application id (24 lower-case hexadecimal digits) for this test.
  static std::string NewAppID();

  static std::vector<toolkit::M> Rows(const dalven::ConnectionPtr& conn, const std::string& table);
  static std::map<std::string, toolkit::M> RowsByID(const dalven::ConnectionPtr& conn, const std::string& table);
  static void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::M& doc);
  static void Clear(const dalven::ConnectionPtr& conn, const std::string& table);
  // The access items of the application, by id.
  static std::map<std::string, toolkit::M> AccessItems(const std::string& appID);

  std::unique_ptr<duvev::controllers::ApplicationController> ctl_;
};

}  // namespace duvev_app_setup_test
