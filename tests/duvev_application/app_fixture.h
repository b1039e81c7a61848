// The editor suite's fixture: the shared duv-ev registration of tests/duvev_controllers, served by a
// second loopback server of this suite so that requests of any content type (multipart uploads among
// them) can be sent; readers and writers of the store; files of the upload folder.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "apps/duv-ev/controllers/applications/application_controller.h"
#include "duvev_controllers/fixture.h"
#include "duvev_controllers/form_sender.h"
#include "toolkit/m.h"
#include "toolkit/value.h"

namespace duvev_application_test {

using duvev_controllers_test::Answer;

// A file part of a form (field, sent name, content, type).
using Upload = duvev_controllers_test::FormFile;

class AppTest : public duvev_controllers_test::ServerTest {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Signs the account in through the probe of the shared fixture.
  static Browser SignIn(const std::string& loginID);
  static Answer Call(Browser& b, const std::string& method, const std::string& target, const std::string& body,
                     const std::string& contentType = "application/json");
  static Answer PostJson(Browser& b, const std::string& target, const std::string& body) {
    return Call(b, "POST", target, body);
  }
  // Posts the values (one per key) and the files as a multipart form through the shared sender.
  static Answer PostForm(Browser& b, const std::string& target, const std::map<std::string, std::string>& values,
                         const std::vector<Upload>& files);

  static std::vector<toolkit::M> Rows(const dalven::ConnectionPtr& conn, const std::string& table);
  static void Insert(const dalven::ConnectionPtr& conn, const std::string& table, const toolkit::M& doc);
  static void Clear(const dalven::ConnectionPtr& conn, const std::string& table);

  static std::string UploadDir() { return base_->UploadPath; }
  static bool Exists(const std::string& path);
  static void WriteFile(const std::string& path, const std::string& content);
  static std::vector<std::string> FilesIn(const std::string& folder);

  // A small valid-looking PNG (its signature and a header chunk).
  static std::string Png();
};

}  // namespace duvev_application_test
