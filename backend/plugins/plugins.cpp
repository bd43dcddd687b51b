// Embedded Python for script plug-ins: loading plug-in files as fresh modules, their metadata,
// running them, and converting values between JSON and Python.
//
// Plug-ins run on threads of their own (plugin_pool.h), never on the service's request
// threads.  The interpreter lock is held only while Python runs (loading, run(), converting
// values), so a slow plug-in delays only other plug-in calls, and those only while Python is
// actually busy; a call's time limit counts from the moment it holds the lock.  A plug-in
// still running at its limit is stopped by an exception raised inside it; one that can't be
// stopped (a long call into C, a loop catching every exception) costs its request a time-out
// error and keeps only its own plug-in thread.
#include "backend/plugins/plugins.h"

#include "backend/document/safe_stem.h"
#include "backend/domain_errors.h"
#include "backend/plugins/plugin_pool.h"

#include <pybind11/embed.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace py = pybind11;

namespace quorlin::backend {

namespace fs = std::filesystem;

namespace {

// Loads a plug-in file as a module that no other code can import by name: its source is
// compiled and run in a fresh module object, with no byte-code cache written or read, so
// every listing and run sees the file as it is now.
constexpr const char* kLoaderSource = R"PY(
import sys
import types

sys.dont_write_bytecode = True

class PluginTimeLimit(BaseException):
    """Raised inside a plug-in that runs past its time limit."""

def load_plugin(name, path):
    with open(path, "rb") as source_file:
        source = source_file.read()
    module = types.ModuleType(name)
    module.__file__ = path
    code = compile(source, path, "exec", dont_inherit=True)
    exec(code, module.__dict__)
    return module
)PY";

// Plug-in calls and replies nest no deeper than any other JSON from outside.
using common::kMaxJsonDepth;

std::once_flag interpreter_started;
py::object* load_plugin = nullptr;       // lives as long as the process
py::object* time_limit_error = nullptr;  // the PluginTimeLimit class, likewise

// Holds the interpreter lock for one stretch of Python work on the calling thread.  Each
// thread gets its Python thread state once and keeps it, parked while the lock is given back,
// so worker threads never create and destroy thread states per request.
class PythonLock {
 public:
  PythonLock() {
    thread_local PyThreadState* parked = nullptr;
    thread_local bool registered = false;
    if (!registered) {
      PyGILState_Ensure();  // never released: the state stays this thread's
      registered = true;
    } else {
      PyEval_RestoreThread(parked);
    }
    parked_ = &parked;
  }
  ~PythonLock() { *parked_ = PyEval_SaveThread(); }
  PythonLock(const PythonLock&) = delete;
  PythonLock& operator=(const PythonLock&) = delete;

 private:
  PyThreadState** parked_;
};

// A Python value that has no JSON form.
class NotJson : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string type_name(py::handle value) {
  return py::str(py::type::handle_of(value).attr("__name__")).cast<std::string>();
}

// The UTF-8 bytes of a Python text; a text that has none (lone surrogates) is not JSON.
std::string utf8_text(py::handle text) {
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(text.ptr(), &size);
  if (!data) {
    PyErr_Clear();
    throw NotJson("text holds characters that are not valid Unicode (lone surrogates)");
  }
  return std::string(data, static_cast<std::size_t>(size));
}

// True when value has more than limit levels of nested containers.  Walks without recursion, so it
// is safe on any value.
bool nested_deeper_than(const Json& value, int limit) {
  std::vector<std::pair<const Json*, int>> pending{{&value, 0}};
  while (!pending.empty()) {
    auto [item, depth] = pending.back();
    pending.pop_back();
    if (!item->is_structured()) continue;
    if (depth >= limit) return true;
    for (const auto& child : *item) pending.emplace_back(&child, depth + 1);
  }
  return false;
}

std::string nested_too_deep_text() {
  return "Input nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
}

// The payload as Python values.  Nesting is bounded, so a hostile body can't exhaust the
// stack of the plug-in thread.
py::object to_python(const Json& value, int depth = 0) {
  if (depth >= kMaxJsonDepth && value.is_structured())
    throw DomainError(ErrorKind::invalid_field, nested_too_deep_text());
  switch (value.type()) {
    case Json::value_t::null:
      return py::none();
    case Json::value_t::boolean:
      return py::bool_(value.get<bool>());
    case Json::value_t::number_integer:
      return py::int_(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return py::int_(value.get<std::uint64_t>());
    case Json::value_t::number_float:
      return py::float_(value.get<double>());
    case Json::value_t::string:
      return py::str(value.get_ref<const std::string&>());
    case Json::value_t::array: {
      py::list list;
      for (const auto& item : value) list.append(to_python(item, depth + 1));
      return list;
    }
    case Json::value_t::object: {
      py::dict dict;
      for (const auto& [key, item] : value.items()) dict[py::str(key)] = to_python(item, depth + 1);
      return dict;
    }
    default:
      throw std::runtime_error("unsupported JSON value");
  }
}

// Dictionary keys become texts the way Python's json module writes them.
std::string key_text(py::handle key) {
  if (py::isinstance<py::str>(key)) return utf8_text(key);
  if (py::isinstance<py::bool_>(key)) return key.cast<bool>() ? "true" : "false";
  if (py::isinstance<py::int_>(key)) return py::str(key).cast<std::string>();
  if (key.is_none()) return "null";
  throw NotJson("keys must be str, int, bool or None, not " + type_name(key));
}

Json to_json(py::handle value, int depth = 0) {
  const bool container = py::isinstance<py::dict>(value) || py::isinstance<py::list>(value) ||
                         py::isinstance<py::tuple>(value);
  if (container && depth >= kMaxJsonDepth)
    throw NotJson("value nested deeper than " + std::to_string(kMaxJsonDepth) +
                  " levels (circular reference?)");
  if (value.is_none()) return nullptr;
  if (py::isinstance<py::bool_>(value)) return value.cast<bool>();
  if (py::isinstance<py::int_>(value)) {
    int overflow = 0;
    long long signed_value = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow == 0) return static_cast<std::int64_t>(signed_value);
    if (overflow > 0) {
      unsigned long long unsigned_value = PyLong_AsUnsignedLongLong(value.ptr());
      if (!PyErr_Occurred()) return static_cast<std::uint64_t>(unsigned_value);
      PyErr_Clear();
    }
    throw NotJson("integer out of the 64-bit range");
  }
  if (py::isinstance<py::float_>(value)) {
    double number = value.cast<double>();
    if (!std::isfinite(number)) throw NotJson("out of range float values are not JSON compliant");
    return number;
  }
  if (py::isinstance<py::str>(value)) return utf8_text(value);
  if (py::isinstance<py::dict>(value)) {
    // Members are appended in the dictionary's order; the key index finds the rare key text
    // met twice (1 and "1"), whose later value wins as in a JSON reader.  Looking keys up in
    // the ordered object itself would cost time growing with the square of the size.
    Json object = Json::object();
    auto& members = object.get_ref<Json::object_t&>();
    std::unordered_map<std::string, std::size_t> index;
    for (auto item : py::reinterpret_borrow<py::dict>(value)) {
      std::string key = key_text(item.first);
      Json member = to_json(item.second, depth + 1);
      auto [found, inserted] = index.try_emplace(key, members.size());
      if (inserted)
        members.emplace_back(std::move(key), std::move(member));
      else
        (members.begin() + static_cast<std::ptrdiff_t>(found->second))->second = std::move(member);
    }
    return object;
  }
  if (py::isinstance<py::list>(value) || py::isinstance<py::tuple>(value)) {
    Json array = Json::array();
    for (auto item : value) array.push_back(to_json(item, depth + 1));
    return array;
  }
  throw NotJson("Object of type " + type_name(value) + " is not JSON serializable");
}

// Lays PLUGIN_META over the default metadata: known keys in place, others appended.  Nothing
// changes when any entry fails.
void lay_over(Json& meta, py::handle plugin_meta) {
  if (!py::isinstance<py::dict>(plugin_meta))
    throw std::runtime_error("PLUGIN_META must be a dict, not " + type_name(plugin_meta));
  Json merged = meta;
  for (auto item : py::reinterpret_borrow<py::dict>(plugin_meta)) {
    if (!py::isinstance<py::str>(item.first))
      throw std::runtime_error("PLUGIN_META keys must be str, not " + type_name(item.first));
    merged[utf8_text(item.first)] = to_json(item.second);
  }
  meta = std::move(merged);
}

// A readable text for a plug-in's failure: its message, or when it has none (sys.exit(),
// a bare raise of a class) what happened, never the library's dump of C++ type names.
std::string exception_text(py::error_already_set& e) {
  std::string kind = "an error";
  try {
    kind = type_name(e.value());
    if (e.matches(PyExc_SystemExit)) {
      py::object code = e.value().attr("code");
      return code.is_none() ? std::string("the plug-in called sys.exit()")
                            : "the plug-in called sys.exit(" + utf8_text(py::repr(code)) + ")";
    }
    std::string text = utf8_text(py::str(e.value()));
    return text.empty() ? kind + " without a message" : text;
  } catch (...) {
    PyErr_Clear();
    return kind + " whose message can't be shown";
  }
}

// Writes the plug-in's traceback to standard error (never exits, unlike PyErr_Print on
// SystemExit).
void print_traceback(py::error_already_set& e) {
  try {
    py::module_::import("traceback").attr("print_exception")(e.type(), e.value(), e.trace());
    py::module_::import("sys").attr("stderr").attr("flush")();
  } catch (...) {
    std::cerr << e.what() << std::endl;
  }
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string timed_out_text(std::chrono::milliseconds time_limit) {
  auto seconds = std::chrono::ceil<std::chrono::seconds>(time_limit).count();
  return "Plugin timed out after " + std::to_string(seconds) + " s";
}

// Watches one plug-in call on the calling thread: once the limit has passed, raises
// PluginTimeLimit in that thread, again every 100 ms in case the plug-in swallows it.  Only
// Python code sees the exception: a single call into C that blocks forever is not stopped.
// The limit counts from start(), called once the interpreter lock is held, so that time spent
// waiting for another call's Python work is charged to that call and not to this one.
class RunDeadline {
 public:
  explicit RunDeadline(std::chrono::milliseconds limit)
      : limit_(limit), target_(PyThread_get_thread_ident()), watcher_([this] { watch(); }) {}
  // Call without the interpreter lock: the watcher may be waiting for it.
  ~RunDeadline() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
    }
    wake_.notify_one();
    watcher_.join();
  }
  RunDeadline(const RunDeadline&) = delete;
  RunDeadline& operator=(const RunDeadline&) = delete;

  // Call with the interpreter lock, before the plug-in's Python work begins.
  void start() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      started_at_ = std::chrono::steady_clock::now();
      started_ = true;
    }
    wake_.notify_one();
  }

  // Call with the interpreter lock once the plug-in's Python work is over: nothing is raised
  // after this, and an exception raised but not yet seen is withdrawn so that it can't hit
  // the next Python code this thread runs.
  void finish() {
    finished_ = true;
    if (raised_) PyThreadState_SetAsyncExc(target_, nullptr);
  }
  bool expired() const { return raised_; }
  // True when the work took longer than the limit, whether or not it was stopped.
  bool overran() const { return std::chrono::steady_clock::now() - started_at_ > limit_; }

 private:
  void watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return started_ || stopped_; });
    auto next = started_at_ + limit_;
    while (!wake_.wait_until(lock, next, [this] { return stopped_; })) {
      lock.unlock();
      // finished_ changes only under the interpreter lock, so it can't change meanwhile.
      PyGILState_STATE state = PyGILState_Ensure();
      if (!finished_) {
        raised_ = true;
        PyThreadState_SetAsyncExc(target_, time_limit_error->ptr());
      }
      PyGILState_Release(state);
      lock.lock();
      next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    }
  }

  std::chrono::milliseconds limit_;
  unsigned long target_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool started_ = false;
  bool stopped_ = false;
  std::chrono::steady_clock::time_point started_at_;
  std::atomic<bool> finished_{false};
  std::atomic<bool> raised_{false};
  std::thread watcher_;
};

// Time a caller allows beyond a plug-in's limit for the plug-in's own thread to stop it.
constexpr std::chrono::milliseconds kStopGrace{2000};

const char* const kPluginsBusy = "Plug-ins are busy; try again later";

// Runs job on a plug-in thread (see plugin_pool.h) with the plug-in's limit.
void run_plugin_job(const PluginJob& job, std::chrono::milliseconds time_limit) {
  try {
    // Waiting for a free plug-in thread and the interpreter is not charged to the call's limit.
    run_on_plugin_thread(job, std::max(time_limit, kPluginTimeLimit), time_limit + kStopGrace);
  } catch (const PluginPoolBusy&) {
    throw DomainError(ErrorKind::plugins_busy, kPluginsBusy);
  } catch (const PluginPoolOverdue&) {
    throw DomainError(ErrorKind::plugin_timed_out, timed_out_text(time_limit));
  }
}

// The metadata of one plug-in file; runs on a plug-in thread.
Json load_plugin_meta(const fs::path& file, const std::string& id,
                      std::chrono::milliseconds time_limit, const PluginJobBegin& begin) {
  Json meta = Json::object();
  meta["id"] = id;
  meta["name"] = id;
  meta["description"] = "";
  RunDeadline deadline(time_limit);
  PythonLock python;
  if (!begin()) return meta;
  deadline.start();
  try {
    py::object module = (*load_plugin)(id, file.string());
    if (py::hasattr(module, "PLUGIN_META")) lay_over(meta, module.attr("PLUGIN_META"));
    deadline.finish();
    if (deadline.overran()) meta["error"] = timed_out_text(time_limit);
  } catch (py::error_already_set& e) {
    deadline.finish();
    meta["error"] = deadline.expired() && e.matches(time_limit_error->ptr())
                        ? timed_out_text(time_limit)
                        : exception_text(e);
  } catch (const std::exception& e) {
    deadline.finish();
    meta["error"] = e.what();
  }
  return meta;
}

// Loads the plug-in file afresh and calls its run(payload); runs on a plug-in thread.
Json call_plugin(const fs::path& file, const std::string& stem, const Json& payload,
                 std::chrono::milliseconds time_limit, const PluginJobBegin& begin) {
  RunDeadline deadline(time_limit);
  PythonLock python;
  if (!begin()) return Json();
  deadline.start();
  try {
    py::object module = (*load_plugin)(stem, file.string());
    if (!py::hasattr(module, "run"))
      throw DomainError(ErrorKind::bad_input, "Plugin has no run(payload) function");
    py::object result = module.attr("run")(to_python(payload));
    if (!py::isinstance<py::dict>(result))
      throw DomainError(ErrorKind::bad_input, "Plugin must return dict");
    Json reply = to_json(result);
    deadline.finish();
    // A reply that took longer than the limit is not given, even when the plug-in was past
    // the reach of the stop (a long call into C, converting a huge reply).
    if (deadline.overran())
      throw DomainError(ErrorKind::plugin_timed_out, timed_out_text(time_limit));
    return reply;
  } catch (py::error_already_set& e) {
    deadline.finish();
    if (deadline.expired() && e.matches(time_limit_error->ptr()))
      throw DomainError(ErrorKind::plugin_timed_out, timed_out_text(time_limit));
    print_traceback(e);
    throw std::runtime_error("plug-in " + stem + " raised " + exception_text(e));
  } catch (const NotJson& e) {
    deadline.finish();
    std::cerr << "plug-in " << stem << ": reply is not JSON: " << e.what() << std::endl;
    throw;
  } catch (...) {
    deadline.finish();
    throw;
  }
}

}  // namespace

void start_plugin_interpreter() {
  std::call_once(interpreter_started, [] {
    // Texts, file names and standard streams are UTF-8 whatever the process locale: under
    // a C or Latin-1 locale plug-in folders with other characters would not load and
    // print("図") would fail.
    PyPreConfig preconfig;
    PyPreConfig_InitIsolatedConfig(&preconfig);
    preconfig.utf8_mode = 1;
    PyStatus status = Py_PreInitialize(&preconfig);
    if (PyStatus_Exception(status))
      throw std::runtime_error("cannot start the plug-in interpreter");
    // The service's own signal handling stays in place, and the current folder is not put
    // on the import path (a stray module there would shadow the standard library).
    py::initialize_interpreter(false, 0, nullptr, false);
    {
      py::dict scope;
      py::exec(kLoaderSource, scope);
      load_plugin = new py::object(scope["load_plugin"]);
      time_limit_error = new py::object(scope["PluginTimeLimit"]);
    }
    // Give the lock back: worker threads take it only while they run Python.
    PyEval_SaveThread();
  });
}

Json list_py_plugins(const fs::path& plugins_dir, std::chrono::milliseconds time_limit) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(plugins_dir, ec)) {
    std::string name = entry.path().filename().string();
    if (ends_with(name, ".py") && entry.is_regular_file(ec)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());

  Json plugins = Json::array();
  if (names.empty()) return Json{{"plugins", plugins}};
  start_plugin_interpreter();
  for (const auto& name : names) {
    if (name.starts_with("_")) continue;
    const std::string id = name.substr(0, name.size() - 3);
    // Shared with the job, which may outlive this call when the plug-in never returns.
    auto meta = std::make_shared<Json>(Json{{"id", id}, {"name", id}, {"description", ""}});
    const fs::path file = plugins_dir / name;
    try {
      run_plugin_job(
          [meta, file, id, time_limit](const PluginJobBegin& begin) {
            *meta = load_plugin_meta(file, id, time_limit, begin);
          },
          time_limit);
    } catch (const DomainError& e) {
      *meta = Json{{"id", id}, {"name", id}, {"description", ""}, {"error", e.what()}};
    }
    plugins.push_back(std::move(*meta));
  }
  return Json{{"plugins", plugins}};
}

Json run_py_plugin(const fs::path& plugins_dir, const std::string& plugin_id, const Json& payload,
                   std::chrono::milliseconds time_limit) {
  const std::string stem = safe_stem(plugin_id, "untitled");
  const fs::path file = plugins_dir / (stem + ".py");
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw DomainError(ErrorKind::not_found, "Plugin not found");

  // Refused before anything copies or converts it (both recurse into the value).
  if (nested_deeper_than(payload, kMaxJsonDepth))
    throw DomainError(ErrorKind::invalid_field, nested_too_deep_text());
  start_plugin_interpreter();
  // Shared with the job, which may outlive this call when the plug-in never returns.
  struct Call {
    Json payload;
    Json reply;
  };
  auto call = std::make_shared<Call>();
  call->payload = payload;
  run_plugin_job(
      [call, file, stem, time_limit](const PluginJobBegin& begin) {
        call->reply = call_plugin(file, stem, call->payload, time_limit, begin);
      },
      time_limit);
  return std::move(call->reply);
}

}  // namespace quorlin::backend
