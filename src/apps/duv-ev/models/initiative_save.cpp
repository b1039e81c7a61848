// The record macros of the headers are expanded here (see record_support.h).
#define DUVEV_MODELS_DESCRIBE

#include "apps/duv-ev/models/initiative_save.h"

#include "apps/duv-ev/models/initiative.h"

namespace duvev {
namespace {

// Each public overload picks one record shape and forwards here, where one template hands the
// record to SaveDeclaredKeys and returns its error unchanged. The helper sits in the unnamed
// namespace, so callers can reach it only through the four typed overloads.
template <class T>
toolkit::Error SaveTyped(const dalven::ConnectionPtr& conn, const std::string& table, const T& m) {
  // T is still the concrete shape here, so the pointer is typed as that shape and not as a common
  // base.
  return SaveDeclaredKeys(conn, table, toolkit::Value(&m));
}

}  // namespace

toolkit::Error SaveInitiativeShape(const dalven::ConnectionPtr& conn, const std::string& table,
                                   const InitiativeModel& m) {
  return SaveTyped(conn, table, m);
}
toolkit::Error SaveInitiativeShape(const dalven::ConnectionPtr& conn, const std::string& table,
                                   const InitiativeExcelCBModel& m) {
  return SaveTyped(conn, table, m);
}
toolkit::Error SaveInitiativeShape(const dalven::ConnectionPtr& conn, const std::string& table,
                                   const InitiativePopUpModel& m) {
  return SaveTyped(conn, table, m);
}
toolkit::Error SaveInitiativeShape(const dalven::ConnectionPtr& conn, const std::string& table,
                                   const InitiativeMasterLiveModel& m) {
  return SaveTyped(conn, table, m);
}

}  // namespace duvev
