#include "webapp/body_limits.h"

#include <algorithm>
#include <cstdint>

#include "toolkit/convert.h"

namespace webapp {

namespace {

// A login form is a few short texts.
constexpr uint64_t kLoginBodyLimit = 1 << 20;

// A positive whole-number setting of the portal's configuration, or `fallback`.
uint64_t PositiveSetting(const toolkit::M& config, const char* key, uint64_t fallback) {
  int64_t v = 0;
  if (toolkit::ParseInt64(toolkit::ToString(config.Get(key)), &v) && v > 0) return static_cast<uint64_t>(v);
  return fallback;
}

// A whole-number setting of at least 0, or `fallback`.
uint64_t NonNegativeSetting(const toolkit::M& config, const char* key, uint64_t fallback) {
  int64_t v = 0;
  if (toolkit::ParseInt64(toolkit::ToString(config.Get(key)), &v) && v >= 0) return static_cast<uint64_t>(v);
  return fallback;
}

}  // namespace

void ApplyBodyLimits(const toolkit::M& config, wefta::Server& server) {
  auto& l = server.Limits;
  l.dataBodyLimit = PositiveSetting(config, "maxBodyBytes", l.dataBodyLimit);
  l.bodyLimit = PositiveSetting(config, "maxUploadBytes", l.bodyLimit);
  l.inFlightBodyLimit = PositiveSetting(config, "maxInFlightBodyBytes", l.inFlightBodyLimit);
  l.keepFreedMemory = NonNegativeSetting(config, "keepFreedMemoryBytes", l.keepFreedMemory);
  l.bodyDeadlineSeconds = static_cast<int>(
      std::min<uint64_t>(PositiveSetting(config, "bodyDeadlineSeconds", l.bodyDeadlineSeconds), 86400));
  const uint64_t login = PositiveSetting(config, "maxLoginBodyBytes", kLoginBodyLimit);
  // The login paths of every application; nothing else gets the login limit.
  for (const char* path :
       {"/main/auth/login", "/main/auth/dologin", "/main/adm/login", "/web-cb/acluser/login", "/web-cb/login/do",
        "/rud-ev/acluser/login", "/rud-ev/acluser/resetpassword", "/rud-ev/acluser/savenewpassword",
        "/rud-ev/login/do"})
    server.LimitBody(path, login);
}

}  // namespace webapp
