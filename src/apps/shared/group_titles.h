// The role titles an audit row carries: the "title" of every "acl_groups" record whose "_id" is among a
// session's roles, in the order the store answers them, joined with ", ". Answers are kept per role list
// while "acl_groups" is unchanged (its table stamp), in a keeper the application owns. Thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dalven/connection.h"
#include "dalven/stamped_answers.h"

namespace appshared {

// The texts joined with ", ".
std::string JoinWithComma(const std::vector<std::string>& parts);

// The joined titles of the roles' groups; roles without a group add nothing. None when the read fails
// or there is no connection.
std::optional<std::string> GroupTitles(const dalven::ConnectionPtr& acl, const std::vector<std::string>& groups,
                                       dalven::StampedAnswers<std::string>& kept);

}  // namespace appshared
