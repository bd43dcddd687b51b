// Each concern registers its own routes; app.cpp calls them all in route-table order.
#pragma once

#include "backend/http/router.h"
#include "backend/http/service_context.h"

namespace quorlin::backend {

void register_page_routes(Router& router,
                          const ServiceContext& ctx);  // "/", health, settings, shutdown
void register_storage_routes(Router& router, const ServiceContext& ctx);  // projects, save, open
void register_import_routes(Router& router, const ServiceContext& ctx);   // import-file
void register_export_routes(Router& router, const ServiceContext& ctx);   // export/svg, export/dxf
void register_trace_routes(Router& router,
                           const ServiceContext& ctx);  // upload-image, image-trace/*
void register_plugin_routes(Router& router, const ServiceContext& ctx);        // plugins-py
void register_startup_file_routes(Router& router, const ServiceContext& ctx);  // startup-file
void register_laser_prep_routes(Router& router, const ServiceContext& ctx);    // laser-prep
void register_gcode_routes(Router& router,
                           const ServiceContext& ctx);  // export/gcode, job-estimate, materials
void register_nest_routes(Router& router, const ServiceContext& ctx);         // nest
void register_preferences_routes(Router& router, const ServiceContext& ctx);  // preferences
void register_text_routes(Router& router, const ServiceContext& ctx);         // text-outline, fonts

}  // namespace quorlin::backend
