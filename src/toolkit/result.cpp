#include "toolkit/result.h"

#include "toolkit/json.h"

namespace toolkit {

std::shared_ptr<Result> NewResult() {
  auto r = std::make_shared<Result>();
  r->startTime = Time::Now();
  return r;
}

void Result::SetDuration() {
  Duration = Time::Now().Sub(startTime);
  DurationTxt = DurationText(Duration);
}

Result& Result::SetData(const Value& data) {
  Data = data;
  SetDuration();
  return *this;
}

Result& Result::SetError(const toolkit::Error& err) {
  Status = Status_NOK;
  Message = err.Text();
  SetDuration();
  return *this;
}

Result& Result::SetErrorTxt(const std::string& text) {
  Status = Status_NOK;
  Message = text;
  SetDuration();
  return *this;
}

Result& Result::SetBytes(const Value& data, const std::string& encoderId) {
  EncoderID = encoderId.empty() ? "json" : encoderId;
  Data = Value::Bytes(ToBytes(data, EncoderID));
  return *this;
}

toolkit::Error Result::GetFromBytesInto(const TypeInfo* type, void* target) const {
  if (EncoderID.empty()) return toolkit::Error("Data is not encoded");
  if (Data.GetSpecial() != Special::Bytes) return toolkit::Error("Data holds no encoded bytes");
  return FromBytesInto(Data.Str(), EncoderID, type, target);
}

toolkit::Error Result::Error() const {
  if (Status == Status_NOK) return toolkit::Error(Message);
  return toolkit::Error();
}

toolkit::Error Result::CastInto(const TypeInfo* type, void* target, const std::string& method) const {
  if (Data.IsAbsent()) return toolkit::Error("Data is nil");
  if (!method.empty() && method != "json") return toolkit::Error("Unable to cast due to unknown cast method");
  toolkit::Error err = UnjsonInto(Jsonify(Data), type, target);
  if (err) return toolkit::Error("Can not decode data. " + err.Text());
  return toolkit::Error();
}

Result& Result::Run(const std::function<std::pair<Value, toolkit::Error>(const Value&)>& fn, const Value& arg) {
  Time start = Time::Now();
  Status = Status_OK;
  Message.clear();
  if (!fn) {
    Data = Value();
  } else {
    auto [v, err] = fn(arg);
    if (err) {
      Status = Status_NOK;
      Message = err.Text();
      Data = Value();
    } else {
      Data = v;
    }
  }
  Duration = Time::Now().Sub(start);
  return *this;
}

}  // namespace toolkit
