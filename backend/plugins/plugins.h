// Script plug-ins: Python files in the plug-in folder, listed with their metadata and run on
// the editor's JSON object by an interpreter embedded in the service.
#pragma once

#include "common/json_text.h"

#include <chrono>
#include <filesystem>
#include <string>

namespace quorlin::backend {

using common::Json;

// Starts the embedded interpreter once per process, in UTF-8 mode whatever the locale; later
// calls do nothing.  The calling thread gives the interpreter lock back before returning.
void start_plugin_interpreter();

// How long one plug-in call (or one plug-in's loading in a listing) may run before it is stopped.
inline constexpr std::chrono::milliseconds kPluginTimeLimit{60000};

// {"plugins": [metadata...]} for every "*.py" file of plugins_dir not starting with "_", in
// file-name order.  Each file is loaded afresh on a plug-in thread; one that fails to load, or
// whose loading runs past time_limit, carries "error" with a readable text.
Json list_py_plugins(const std::filesystem::path& plugins_dir,
                     std::chrono::milliseconds time_limit = kPluginTimeLimit);

// Loads the plug-in named by safe_stem(plugin_id) afresh and calls its run(payload) on a
// plug-in thread (plugin_pool.h).  DomainError not_found "Plugin not found", bad_input
// "Plugin has no run(payload) function" or "Plugin must return dict", invalid_field "Input
// nested deeper than 512 levels" and plugins_busy "Plug-ins are busy; try again later" (every
// plug-in thread taken); any failure of the plug-in itself, or a result that can't be written
// as JSON, throws std::runtime_error (its Python traceback goes to standard error).  Loading,
// running and converting together past time_limit, counted once the call has the interpreter:
// plugin_timed_out "Plugin timed out after {n} s".
Json run_py_plugin(const std::filesystem::path& plugins_dir, const std::string& plugin_id,
                   const Json& payload, std::chrono::milliseconds time_limit = kPluginTimeLimit);

}  // namespace quorlin::backend
