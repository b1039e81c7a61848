// Saving an existing retail record onto its stored document.
//
// Several writers share rud-ev's collections: the pages' records, the narrower shapes of the uploads
// and loaders, and other internal applications that add keys of their own. A whole-record save (the
// mapper's Save, a replacing upsert) would erase every key the record does not declare, so saves of
// existing records go through SaveRecord instead: it writes the record's declared keys onto the
// document of the record's id in the record's collection (its TableName, so a value row moved to the
// staging collection is saved there), removes the declared keys its stored form leaves out when empty,
// keeps every other key, and adds the document when there is none. No model hook runs; a record without
// an id fails with "No ID".
//
// Safe to call from many threads on one connection (each call is one write).
#pragma once

#include "apps/shared/declared_keys.h"
#include "dalven/connection.h"
#include "toolkit/error.h"
#include "toolkit/value.h"

namespace rudev {

template <class T>
toolkit::Error SaveRecord(const dalven::ConnectionPtr& conn, const T& m) {
  return appshared::SaveDeclaredKeys(conn, m.TableName(), toolkit::Value(&m));
}

}  // namespace rudev
