// The store fixture of duv-ev's record suite: the shared record-suite store (model_store) on the
// database "duvevtest".
#pragma once

#include "model_store/model_store.h"

namespace duvev_test {

class StoreTest : public model_store_test::StoreTest {
 protected:
  static constexpr const char* kDatabase = "duvevtest";
  StoreTest() : model_store_test::StoreTest(kDatabase) {}
};

}  // namespace duvev_test
