#include "apps/main/helper/connection.h"

#include "apps/main/helper/config.h"

namespace portal::helper {

std::pair<dalven::ConnectionPtr, toolkit::Error> PrepareConnection(const std::string& packagePath) {
  toolkit::M config = ReadConfig(packagePath);
  ApplySecretEnvironment(config);
  return SetConnectionGivenConfig(config);
}

std::pair<dalven::ConnectionPtr, toolkit::Error> SetConnectionGivenConfig(const toolkit::M& config) {
  dalven::ConnectionInfo info;
  info.Host = config.GetString("host");
  info.Database = config.GetString("database");
  info.UserName = config.GetString("username");
  info.Password = config.GetString("password");
  info.Settings = toolkit::M();
  info.Settings.Set("timeout", toolkit::Value(config.GetFloat64("dbtimeout")));
  Println({"Connecting to database server", info.Host, info.Database});
  auto [conn, err] = dalven::NewConnection("mongo", info);
  if (err) return {nullptr, err};
  if (auto cerr = conn->Connect()) return {nullptr, cerr};
  return {conn, toolkit::Error()};
}

}  // namespace portal::helper
