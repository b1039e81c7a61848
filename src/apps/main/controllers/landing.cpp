#include "apps/main/controllers/landing.h"

#include "toolkit/sealing.h"

namespace portal {

namespace {

std::string TrimBlanksAndSlashes(const std::string& s) {
  static const char* chars = " \t\r\n/";
  size_t b = s.find_first_not_of(chars);
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(chars);
  return s.substr(b, e - b + 1);
}

}  // namespace

int ChooseLandingTarget(const std::vector<ApplicationModel>& apps) {
  if (apps.size() == 1) return 0;
  if (apps.size() == 2) {
    if (apps[1].Type == "internal") return 0;
    if (apps[0].Type == "internal") return 1;
  }
  return -1;
}

std::string InternalLink(const ApplicationModel& app) {
  std::string route = app.ID;
  std::string extra;
  size_t hash = app.ID.find('#');
  if (hash != std::string::npos) {
    route = app.ID.substr(0, hash);
    std::string rest = app.ID.substr(hash + 1);
    extra = "?app=" + rest.substr(0, rest.find('#'));
  }
  return "/" + route + "/" + TrimBlanksAndSlashes(app.LandingURL) + extra;
}

std::pair<std::string, toolkit::Error> HandOverKey(const std::string& username, const std::string& accessKey) {
  return toolkit::EncryptAES(username, accessKey);
}

std::pair<std::string, toolkit::Error> HandOverLink(const ApplicationModel& app, const std::string& username,
                                                    const std::string& accessKey) {
  auto [key, err] = HandOverKey(username, accessKey);
  if (err) return {std::string(), err};
  return {app.Host + app.LandingURL + "?Key=" + key, toolkit::Error()};
}

std::pair<std::string, toolkit::Error> ApplicationLink(const ApplicationModel& app, const std::string& username,
                                                       const std::string& accessKey) {
  if (app.Type == "external") return HandOverLink(app, username, accessKey);
  return {InternalLink(app), toolkit::Error()};
}

std::pair<std::string, toolkit::Error> LogoutChain(const std::vector<ApplicationModel>& apps,
                                                   const std::string& accessKey) {
  std::string first;
  std::vector<std::string> chain;
  bool anyExternal = false;
  for (const auto& a : apps) {
    if (a.Type != "external") continue;
    anyExternal = true;
    std::string address = a.Host + a.LogoutURL;
    if (address.empty()) continue;
    if (first.empty()) {
      first = address;
    } else {
      chain.push_back(address);
    }
  }
  if (!anyExternal) return {std::string(), toolkit::Error()};
  if (!chain.empty()) {
    std::string joined;
    for (size_t i = 0; i < chain.size(); ++i) joined += (i ? "|" : "") + chain[i];
    auto [sealed, err] = toolkit::EncryptAES(joined, accessKey);
    if (err) return {std::string(), err};
    first += "?Key=" + sealed;
  }
  return {first, toolkit::Error()};
}

}  // namespace portal
