// The check of a write route's JSON body before the route reads or writes anything: the body is one JSON
// object, none of its keys (at any depth) begins with "$", every required key is present, and every
// declared key that is present holds its type. The refusal names the field; a key present with an empty
// list is no fault (an intended empty list), a key missing or null is.
//
// Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace toolkit {
class Value;
}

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

// Why the posted list `name` may not be written, checked whole before anything is: more than `cap`
// items ("The list \"Data\" holds more than 100 items"), or an item that is no object, lacks a key its
// record needs or holds a declared key of the wrong kind ("Item 3 of \"Data\": the field \"Name\" is
// missing", items counted from 1); the empty text when every item may be written. A value that is no
// list is refused too ("\"Data\" must be a list of objects").
std::string ListItemsFault(const toolkit::Value& list, const std::string& name, size_t cap,
                           const std::vector<BodyKey>& keys);

// Why the posted list `name` of texts (ids, say) may not be written, checked whole: no list ("\"Id\"
// must be a list of texts"), more than `cap` items, or an item that is no text ("Item 2 of \"Id\": it
// is no text"); the empty text when it may.
std::string TextListFault(const toolkit::Value& list, const std::string& name, size_t cap);

// The member `key` of the posted body, compared in any letter case as the record decoder compares;
// null when the body is no JSON object, lacks the key or holds null there.
const toolkit::Value* PostedMember(const wefta::JsonBodyTree& body, const std::string& key);
// The same for a key of a posted object (an item of a list, a nested object); null when `object` is no
// object.
const toolkit::Value* PostedField(const toolkit::Value& object, const std::string& key);

}  // namespace appshared
