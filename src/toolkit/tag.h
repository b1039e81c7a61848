// Record tags: pairs of a key, a colon and a double-quoted value, separated by blanks (json:"_id" bson:"_id").
#pragma once

#include <string>
#include <string_view>

namespace toolkit {

// Looks `key` up in the tag text. Keys are read up to the first colon, blank, double quote or control
// character; a key not followed directly by a colon and a double quote ends the lookup (so in
// json:"_id",bson:"_id" the key bson is not there). Values may hold backslash escapes.
bool TagLookup(std::string_view tag, std::string_view key, std::string* value);
// The value under `key`, or the empty text.
std::string TagGet(std::string_view tag, std::string_view key);

}  // namespace toolkit
