/*
 * Gives a new record its object id and leaves the other fields, ProcessID included, at their
 * defaults.
 */
#include "consoleapp/process_records.h"

namespace consoleapp {

FlagModel NewFlag() {
  FlagModel f;
  f.Id = toolkit::ObjectId::New();
  return f;
}

ProcessModel NewProcess() {
  ProcessModel p;
  p.Id = toolkit::ObjectId::New();
  return p;
}

}  // namespace consoleapp
