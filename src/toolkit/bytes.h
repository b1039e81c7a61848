// Values to bytes and back, chosen by an encoder id compared after lower-casing: "json" (also the empty
// id) or "gob", a private self-describing binary form that nothing stored or sent uses.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "toolkit/error.h"
#include "toolkit/value.h"

namespace toolkit {

std::pair<std::string, Error> ToBytesWithError(const Value& v, std::string_view encoderId);
// The bytes of ToBytesWithError, or an empty byte list when it fails.
std::string ToBytes(const Value& v, std::string_view encoderId);
Error FromBytesInto(std::string_view bytes, std::string_view decoderId, const TypeInfo* type, void* target);
template <class T>
Error FromBytes(std::string_view bytes, std::string_view decoderId, T* target) {
  return FromBytesInto(bytes, decoderId, TypeOf<T>(), target);
}

// The binary form.
std::pair<std::string, Error> EncodeByte(const Value& v);
Error DecodeByteInto(std::string_view bytes, const TypeInfo* type, void* target);
template <class T>
Error DecodeByte(std::string_view bytes, T* target) {
  return DecodeByteInto(bytes, TypeOf<T>(), target);
}
// Registers a value's named type so that values of it held in untyped slots pass through the binary form.
void RegisterGobObject(const Value& v);

// Copies `source` into the target by writing and reading it with the encoder: with "json" the target
// receives, field by field, what the source writes.
Error SerdeInto(const Value& source, const TypeInfo* type, void* target, std::string_view encoderId);
template <class T>
Error Serde(const Value& source, T* target, std::string_view encoderId = "json") {
  return SerdeInto(source, TypeOf<T>(), target, encoderId);
}

// True when the file system can report on the path.
bool IsFileExist(const std::string& path);

}  // namespace toolkit
