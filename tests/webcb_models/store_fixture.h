// The store fixture of web-cb's record suites: the shared record-suite store (model_store) on the
// database "webcbtest", with its helpers for the keys and element types of stored documents.
#pragma once

#include "model_store/model_store.h"

namespace webcb_test {

using model_store_test::DocKeys;
using model_store_test::DocType;

class StoreTest : public model_store_test::StoreTest {
 protected:
  static constexpr const char* kDatabase = "webcbtest";
  StoreTest() : model_store_test::StoreTest(kDatabase) {}
};

}  // namespace webcb_test
