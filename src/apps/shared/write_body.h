// The check of a write route's JSON body before the route reads or writes anything: the body is one JSON
// object, none of its keys (at any depth) begins with "$", every required key is present, and every
// declared key that is present holds its type. The refusal names the field; a key present with an empty
// list is no fault (an intended empty list), a key missing or null is.
//
// Stateless; safe from any thread.
#pragma once

#include <string>
#include <vector>

namespace wefta {
struct JsonBodyTree;
}

namespace appshared {

enum class BodyType { Text, Number, Flag, List, ObjectList, Object };

// One key of a write body, compared in any letter case as the record decoder compares.
struct BodyKey {
  std::string Name;
  BodyType Type = BodyType::Text;
  bool Required = true;
};

// Why the body may not be written (a text naming the field), or the empty text when it may.
std::string WriteBodyFault(const wefta::JsonBodyTree& body, const std::vector<BodyKey>& keys);

}  // namespace appshared
