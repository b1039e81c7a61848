#include "apps/shared/process_identity.h"

#include "toolkit/time.h"
#include "toolkit/value.h"

namespace appshared {

toolkit::M WriterKeys() {
  const ProcessIdentity me = ThisProcessIdentity();
  return toolkit::M{{"writer", toolkit::Value(toolkit::M{{"pid", me.Pid}, {"start", me.Start}, {"boot", me.Boot},
                                                         {"host", me.Host}})},
                    {"created", toolkit::Time::NowUTC()}};
}

bool WriterAbandoned(const toolkit::M& doc, int64_t foreignSeconds) {
  const toolkit::M writer = doc.Get("writer").IsMap() ? doc.Get("writer").AsM() : toolkit::M();
  ProcessIdentity who;
  who.Pid = writer.GetInt("pid");
  who.Start = writer.GetString("start");
  who.Boot = writer.GetString("boot");
  who.Host = writer.GetString("host");
  const ProcessLiveness live = LivenessOf(who);
  const toolkit::Value created = doc.Get("created");
  const bool old =
      created.IsTime() && toolkit::Time::Now().UnixSec() - created.AsTime().UnixSec() > foreignSeconds;
  return live == ProcessLiveness::Gone || (live == ProcessLiveness::Unknown && old);
}

}  // namespace appshared
