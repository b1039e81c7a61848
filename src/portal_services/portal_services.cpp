/*
 * Builds the services table on the first call rather than at program load.
 */
#include "portal_services/portal_services.h"

namespace portal_services {

PortalServices& Portal() {
  static PortalServices services;
  return services;
}

}  // namespace portal_services
