// Routes of this concern are registered here.
#include "backend/routes.h"

namespace quorlin::backend {

void register_plugin_routes(Router&, const ServiceContext&) {}

}  // namespace quorlin::backend
