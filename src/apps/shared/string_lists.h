// Membership of a text in a list of texts, as the applications test a role, a program name or a region
// code against the ones already met. Pure function; safe from any thread.
#pragma once

#include <string>
#include <vector>

namespace appshared {

// True when `list` holds `text` exactly (case counts; an empty list holds nothing).
bool stringInSlice(const std::string& text, const std::vector<std::string>& list);

}  // namespace appshared
