// toolkit::Result is the JSON answer envelope of the portal's and the access endpoints' data handlers:
// {"Status":"OK"|"NOK","Message":…,"Duration":ns,"DurationTxt":…,"Data":…,"EncoderID":…}.
// A Result belongs to the one request that made it; methods change it in place and return it for chaining.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "toolkit/bytes.h"
#include "toolkit/error.h"
#include "toolkit/record.h"
#include "toolkit/value.h"

namespace toolkit {

inline constexpr const char* Status_OK = "OK";
inline constexpr const char* Status_NOK = "NOK";

struct Result {
  std::string Status = "OK";
  std::string Message;
  toolkit::Duration Duration;
  std::string DurationTxt;
  Value Data;
  std::string EncoderID;
  Time startTime = Time::Now();  // a Result's Duration counts from its making

  Result& SetData(const Value& data);
  Result& SetError(const toolkit::Error& err);
  Result& SetErrorTxt(const std::string& text);
  void SetDuration();
  Result& SetBytes(const Value& data, const std::string& encoderId);
  template <class T>
  toolkit::Error GetFromBytes(T* target) const {
    return GetFromBytesInto(TypeOf<T>(), target);
  }
  toolkit::Error GetFromBytesInto(const TypeInfo* type, void* target) const;
  bool IsEncoded() const { return !EncoderID.empty(); }
  // An error carrying Message when Status is "NOK"; success otherwise.
  toolkit::Error Error() const;
  template <class T>
  toolkit::Error Cast(T* target, const std::string& method = "") const {
    return CastInto(TypeOf<T>(), target, method);
  }
  toolkit::Error CastInto(const TypeInfo* type, void* target, const std::string& method) const;
  Result& Run(const std::function<std::pair<Value, toolkit::Error>(const Value&)>& fn, const Value& arg);
};
PXQ_RECORD(toolkit, Result, (Status)(Message)(Duration)(DurationTxt)(Data)(EncoderID)(startTime))

std::shared_ptr<Result> NewResult();

}  // namespace toolkit
