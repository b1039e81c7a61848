// A connection to the access-control database for one request of the role administration, closed when
// the request's work ends. Internal to the controllers library.
#pragma once

#include <utility>

#include "apps/duv-ev/controllers/base/base_controller.h"
#include "dalven/connection.h"

namespace duvev::controllers::acladmin {

class RequestConnection {
 public:
  explicit RequestConnection(const BaseController& b) {
    auto [conn, err] = b.PrepareConnectionAcl();
    conn_ = conn;
    err_ = err;
  }
  ~RequestConnection() {
    if (conn_) conn_->Close();
  }
  RequestConnection(const RequestConnection&) = delete;
  RequestConnection& operator=(const RequestConnection&) = delete;

  const dalven::ConnectionPtr& Get() const { return conn_; }
  const toolkit::Error& Err() const { return err_; }

 private:
  dalven::ConnectionPtr conn_;
  toolkit::Error err_;
};

}  // namespace duvev::controllers::acladmin
