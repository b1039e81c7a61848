// One in-process lock per hosted application and initiative number (the shared lock): the editor's save
// and every other writer of one initiative's records hold it, so their reads, stores and deletes never
// interleave. Thread-safe.
#pragma once

#include "apps/shared/initiative_lock.h"

namespace duvev::controllers::initiative {

using InitiativeLock = appshared::InitiativeLock;

}  // namespace duvev::controllers::initiative
