// The store fixture of rud-ev's record suites: the shared record-suite store (model_store) on the
// database "rudevtest", with its helpers for the keys and element types of stored documents.
#pragma once

#include "model_store/model_store.h"

namespace rudev_test {

using model_store_test::DocKeys;
using model_store_test::DocType;

class StoreTest : public model_store_test::StoreTest {
 protected:
  static constexpr const char* kDatabase = "rudevtest";
  StoreTest() : model_store_test::StoreTest(kDatabase) {}
};

}  // namespace rudev_test
