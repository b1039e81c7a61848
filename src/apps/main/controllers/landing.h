// Where a logged-in user goes: the choice among the user's applications, the link of an internal
// application, the hand-over link of an outside one and the logout chain through outside
// applications. Pure functions apart from the random nonce of the hand-over key.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "apps/main/models/models.h"
#include "toolkit/error.h"

namespace portal {

// The index of the application the user is sent to straight away: the only one; of two, the first
// when the second is "internal", else the second when the first is "internal"; none (-1) otherwise.
int ChooseLandingTarget(const std::vector<ApplicationModel>& apps);

// "/", the id's part before "#", "/", LandingURL without leading and trailing blanks and slashes, and
// "?app=" with the id's hosted-application part when the id holds "#".
std::string InternalLink(const ApplicationModel& app);

// The hand-over key: the user name sealed with AES-GCM under `accessKey` (16, 24 or 32 bytes), as
// lower-case hexadecimal text.
std::pair<std::string, toolkit::Error> HandOverKey(const std::string& username, const std::string& accessKey);

// Host, LandingURL, "?Key=" and the hand-over key of the user name.
std::pair<std::string, toolkit::Error> HandOverLink(const ApplicationModel& app, const std::string& username,
                                                    const std::string& accessKey);

// The address of the application: the hand-over link of an "external" one, else its internal link.
std::pair<std::string, toolkit::Error> ApplicationLink(const ApplicationModel& app, const std::string& username,
                                                       const std::string& accessKey);

// The logout address through the outside applications: the first one's Host and LogoutURL, with
// "?Key=" and the sealed "|"-joined logout addresses of the later ones when there are any; empty when
// the list holds no outside application.
std::pair<std::string, toolkit::Error> LogoutChain(const std::vector<ApplicationModel>& apps,
                                                   const std::string& accessKey);

}  // namespace portal
