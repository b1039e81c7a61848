/*
 * Holds the mutex named by application and initiative; mutex_ is initialised before lock_, which
 * locks it.
 */
#include "apps/shared/initiative_lock.h"

#include "apps/shared/named_lock.h"

namespace appshared {

InitiativeLock::InitiativeLock(const std::string& appID, const std::string& initiativeID)
    : mutex_(NamedMutex("initiative", appID + "#" + initiativeID)), lock_(*mutex_) {}

InitiativeLock::~InitiativeLock() = default;

}  // namespace appshared
