// `tresk batch IN_DIR --settings FILE --out OUT_DIR [--twice] [--jobs N]
// [--preprocess FILE_OR_JSON] [--fit FILE_OR_JSON]`: traces every
// image of a folder with one settings file and writes, per image, the SVG, the metrics, the
// thresholded image and (outline traces) the removal preview into OUT_DIR/<folder>/, then a
// summary as JSON and CSV and a self-contained HTML page to compare the results.  Images are
// traced on worker threads; everything except measured times is the same for any job count,
// because each worker writes only its own image's folder and the summaries are assembled in
// name order afterwards.  With --preprocess every image is preprocessed before its trace
// (its thresholded image too) and the summary ends with the options applied; with --fit the
// outlines are fitted with lines and arcs and the summary ends with the fitting options.
#include "tools/batch_command.h"

#include "common/ascii_case.h"
#include "common/base64.h"
#include "common/file_io.h"
#include "common/json_text.h"
#include "common/number_text.h"
#include "common/utf8.h"
#include "image_trace/binarize.h"
#include "image_trace/image_io.h"
#include "image_trace/laser_check.h"
#include "image_trace/trace_in_mode.h"
#include "tools/record_option.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <variant>

namespace quorlin::tools {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using common::valid_utf8;

// Names of the files written into each image's folder.
constexpr const char* kSvgName = "trace.svg";
constexpr const char* kMetricsName = "metrics.json";
constexpr const char* kThresholdName = "threshold.png";
constexpr const char* kRemovalPreviewName = "removal_preview.svg";
// process_image deletes these names before each trace. A further file written per image belongs in
// this list too, or a failed run would leave its old copy behind.
constexpr const char* kPerImageNames[] = {kSvgName, kMetricsName, kThresholdName,
                                          kRemovalPreviewName};

// The parsed command line. parse_options returns it with the three paths filled in; an empty
// preprocess or fit means that step isn't done.
struct BatchOptions {
  fs::path in_dir;
  fs::path settings_file;
  fs::path out_dir;
  bool twice = false;
  unsigned jobs = 0;  // 0: one per core
  std::optional<image_trace::PreprocessSettings> preprocess;
  std::optional<image_trace::FitOptions> fit;
};

// Raised for anything the user must fix: usage, settings, input folder.
struct BadInput : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Accepts a number only when stol consumed the whole text, so "4x" is refused. Text that stol
// can't read or that overflows ends up with used at 0. For an empty text that equals its size, and
// it is the value left at 0 that refuses it.
unsigned parse_jobs(const std::string& text) {
  std::size_t used = 0;
  long value = 0;
  try {
    value = std::stol(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || value < 1 || value > 1024)
    throw BadInput("--jobs expects a whole number from 1 to 1024, got '" + text + "'");
  return static_cast<unsigned>(value);
}

// Reads the arguments in one pass, in any order. A repeated option replaces the earlier value,
// while a second folder is an error. What is required is checked after the loop, when everything
// has been seen.
BatchOptions parse_options(const Arguments& args) {
  BatchOptions options;
  bool have_in = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Steps i past the value, so the loop doesn't take it for an option or a folder. The name a
    // still refers to the option itself, which the error message needs. A value may start with a
    // dash.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw BadInput("option " + a + " needs a value");
      return args[++i];
    };
    if (a == "--settings") {
      options.settings_file = value();
    } else if (a == "--out") {
      options.out_dir = value();
    } else if (a == "--jobs") {
      options.jobs = parse_jobs(value());
    } else if (a == "--twice") {
      options.twice = true;
    } else if (a == "--preprocess") {
      try {
        // An invalid_argument from the reader becomes BadInput, so the command ends with status 2
        // instead of 1. The BadInput that value() raises for a missing value is a runtime_error
        // and passes this catch untouched.
        options.preprocess = read_preprocess_option(value());
      } catch (const std::invalid_argument& e) {
        throw BadInput(e.what());
      }
    } else if (a == "--fit") {
      try {
        options.fit = read_fit_option(value());
      } catch (const std::invalid_argument& e) {
        throw BadInput(e.what());
      }
    } else if (!a.empty() && a[0] == '-') {
      // One line, as every argument error of this command: the usage is one --help away.
      throw BadInput("unknown option " + a + " (usage: tresk batch --help)");
    } else if (!have_in) {
      options.in_dir = a;
      have_in = true;
    } else {
      throw BadInput("more than one input folder given: '" + a + "'");
    }
  }
  if (!have_in) throw BadInput("no input folder given");
  if (options.settings_file.empty()) throw BadInput("no settings file given (--settings FILE)");
  if (options.out_dir.empty()) throw BadInput("no output folder given (--out OUT_DIR)");
  return options;
}

// Decides by the extension alone, in any letter case, so "A.PNG" counts. A file whose content
// doesn't match is found out later, when it is traced, and fails as a single image.
bool is_image_file(const fs::path& path) {
  static const std::set<std::string> kExtensions = {".png", ".jpg", ".jpeg",
                                                    ".bmp", ".tif", ".tiff"};
  return kExtensions.count(common::ascii_lower(path.extension().string())) != 0;
}

// One image to trace. list_images fills in the folder last, once the names are sorted and clashes
// can be settled.
struct ImageJob {
  fs::path path;
  std::string name;    // file name with extension
  std::string folder;  // folder name under OUT_DIR, unique within the batch
};

// The folder's images sorted by file name.  Each gets OUT_DIR/<stem>; when two images share
// a stem (a.png, a.jpg) or a stem would meet one of the batch's own files, the later one
// takes <stem>_<ext> instead, so no image's outputs overwrite another's.
std::vector<ImageJob> list_images(const fs::path& in_dir) {
  std::error_code ec;
  // The overload with an error code keeps a folder that is missing or can't be reached from
  // throwing a filesystem error, so the user gets the usage message and status 2.
  if (!fs::is_directory(in_dir, ec))
    throw BadInput("input folder '" + in_dir.string() + "' is not a readable folder");
  std::vector<ImageJob> jobs;
  fs::directory_iterator it(in_dir, ec);
  if (ec) throw BadInput("cannot read input folder '" + in_dir.string() + "': " + ec.message());
  for (const fs::directory_entry& entry : it) {
    // Subfolders are not entered, and an entry whose type can't be determined is skipped.
    if (!entry.is_regular_file(ec) || !is_image_file(entry.path())) continue;
    jobs.push_back({entry.path(), entry.path().filename().string(), {}});
  }
  // Directory order is unspecified. Sorting first makes the folder names below, and the order of
  // the summaries, depend on the file names alone.
  std::sort(jobs.begin(), jobs.end(),
            [](const ImageJob& a, const ImageJob& b) { return a.name < b.name; });
  // The batch writes these into OUT_DIR itself, so no image folder may take their names. An image
  // called "index.html.png" has the stem "index.html" and gets "index.html_png".
  std::set<std::string> used = {"summary.json", "summary.csv", "index.html"};
  for (ImageJob& job : jobs) {
    std::string stem = job.path.stem().string();
    std::string candidate = stem;
    // The extension isn't empty here, because is_image_file has accepted it, so cutting off its
    // dot is valid.
    if (used.count(candidate))
      candidate = stem + "_" + common::ascii_lower(job.path.extension().string().substr(1));
    // The counter settles clashes that the extension doesn't. Of a.JPG, a.PNG and a.png, the first
    // gets "a", the second "a_png", and the third finds both taken and gets "a_2".
    for (int n = 2; used.count(candidate); ++n) candidate = stem + "_" + std::to_string(n);
    used.insert(candidate);
    job.folder = candidate;
  }
  return jobs;
}

// One line of the summary.  Optional fields are null when they don't apply to the mode or
// the image failed.
struct ImageRow {
  // The name and folder are bytes from the file system and may not be UTF-8; they are repaired
  // when the summaries are written, not here.
  std::string name;
  std::string folder;
  image_trace::TracePipeline mode = image_trace::TracePipeline::outline;
  std::string error;  // empty when the trace succeeded
  // The measurements are filled in as soon as the trace is done. If writing the files fails after
  // that, the row holds both these numbers and an error.
  int image_width = 0;
  int image_height = 0;
  long long image_size_bytes = 0;
  long long svg_size_bytes = 0;
  double trace_seconds = 0.0;  // the engine's own measurement
  double total_seconds = 0.0;  // tracing, metrics and writing this image's files
  int path_count = 0;
  long long anchor_points = 0;
  std::optional<double> visual_diff_ratio;  // outline traces only
  // Empty means that the check didn't run, which the summaries keep apart from a check that found
  // problems.
  std::optional<bool> laser_cut_ok;
  std::optional<bool> laser_engrave_ok;
  std::optional<bool> svg_identical;  // --twice only
};

// What a trace in any mode contributes to the row and the image's folder.
struct TraceOutput {
  std::string svg;
  std::string removal_preview_svg;  // outline traces only
  common::Json metrics;
  image_trace::BinaryImage threshold;
};

using Preprocess = std::optional<image_trace::PreprocessSettings>;
using Fit = std::optional<image_trace::FitOptions>;

// The mask the user sees as the thresholded image, preprocessed when asked.
image_trace::BinaryImage threshold_image(const fs::path& path,
                                         const image_trace::TraceSettings& settings,
                                         const Preprocess& preprocess) {
  // Serves colour and centerline traces; an outline trace brings its own mask. The same settings
  // and preprocessing are passed as for the trace, so the picture shows what the trace was given.
  if (!preprocess) return image_trace::binarize_file(path, settings);
  return image_trace::binarize_preprocessed_file(path, settings, *preprocess).mask;
}

// The row's measured fields, from the metrics of the mode that ran.
void fill_row(const image_trace::RunMetrics& m, ImageRow& row) {
  // The overloads are picked by std::visit in trace_output, so a new kind of metrics in the
  // variant needs an overload here before the code compiles.
  row.image_width = m.image_width;
  row.image_height = m.image_height;
  row.image_size_bytes = m.image_size_bytes;
  row.trace_seconds = m.generation_time_seconds;
  row.path_count = m.path_count;
  row.anchor_points = m.total_anchor_points;
  row.visual_diff_ratio = m.visual_diff_ratio;
  // The checks are optional in the metrics; one that didn't run leaves the row's verdict empty.
  if (m.laser_cut_check) row.laser_cut_ok = m.laser_cut_check->ok;
  if (m.laser_engrave_check) row.laser_engrave_ok = m.laser_engrave_check->ok;
}

// Colour metrics fill no diff ratio and no laser verdict here. trace_output adds the engraving
// verdict from the SVG.
void fill_row(const image_trace::ColorRunMetrics& m, ImageRow& row) {
  row.image_width = m.image_width;
  row.image_height = m.image_height;
  row.image_size_bytes = m.image_size_bytes;
  row.trace_seconds = m.generation_time_seconds;
  row.path_count = m.total_path_count;
  row.anchor_points = m.total_anchor_points;
}

// As for colour, the laser verdict is added by trace_output, here as a cut.
void fill_row(const image_trace::CenterlineMetrics& m, ImageRow& row) {
  row.image_width = m.image_width;
  row.image_height = m.image_height;
  row.image_size_bytes = m.image_size_bytes;
  row.trace_seconds = m.generation_time_seconds;
  row.path_count = m.path_count;
  row.anchor_points = m.total_anchor_points;
}

// Never reached: the batch always asks for the metrics.
void fill_row(const std::monostate&, ImageRow&) {}

// Runs the trace in the mode the settings choose, fills the row and returns what has to be
// written. It writes nothing itself, so an exception here leaves no half-written folder.
TraceOutput trace_output(const fs::path& path, const image_trace::TraceSettings& settings,
                         const Preprocess& preprocess, const Fit& fit, ImageRow& row) {
  image_trace::ModeTraceOptions options;
  options.preprocess = preprocess;
  options.fit = fit;
  image_trace::ModeTrace trace = image_trace::trace_in_mode(path, settings, options);
  std::visit([&row](const auto& m) { fill_row(m, row); }, trace.metrics);
  // Built while the trace is still whole, because the returns below move its parts out.
  common::Json metrics = trace.metrics_to_dict();
  // Pointing into the variant lets the SVG, the preview and the mask be moved instead of copied.
  // Outline traces return here, so what follows deals with the other modes.
  if (auto* outline = std::get_if<image_trace::TraceResult>(&trace.result))
    return {std::move(outline->svg), std::move(outline->removal_preview_svg), std::move(metrics),
            std::move(outline->binary)};
  if (trace.mode == image_trace::TracePipeline::color) {
    // Colour layers are filled outlines: judged as an engraving.
    row.laser_engrave_ok = image_trace::check_laser_readiness(trace.svg()).ok;
  } else {
    // Centerlines are open strokes: judged as a cut.
    row.laser_cut_ok = image_trace::check_laser_readiness(trace.svg()).ok;
  }
  // The SVG is moved out at this point, after the laser check has read it.
  return {
      std::move(trace.svg()), {}, std::move(metrics), threshold_image(path, settings, preprocess)};
}

// The second trace of --twice. Its options have to match those in trace_output except for the
// metrics, or the comparison would report a difference that comes from the options.
std::string trace_svg_only(const fs::path& path, const image_trace::TraceSettings& settings,
                           const Preprocess& preprocess, const Fit& fit) {
  image_trace::ModeTraceOptions options;
  options.preprocess = preprocess;
  options.fit = fit;
  // The comparison needs the SVG and nothing else, so the metrics are left out.
  options.with_metrics = false;
  return std::move(image_trace::trace_in_mode(path, settings, options).svg());
}

// Traces one image and writes its folder.  Failures land in row.error.
ImageRow process_image(const ImageJob& job, const image_trace::TraceSettings& settings,
                       const Preprocess& preprocess, const Fit& fit, const fs::path& out_dir,
                       bool twice) {
  // Started before the old files are removed, so the total covers the clean-up, the second trace
  // of --twice and the writing.
  Clock::time_point start = Clock::now();
  ImageRow row;
  row.name = job.name;
  row.folder = job.folder;
  // Set outside the try, so the row of a failed image still names its mode.
  row.mode = image_trace::chosen_trace_mode(settings);
  fs::path folder = out_dir / job.folder;
  try {
    // Stale files of an earlier batch must not pass for this run's results.
    std::error_code ec;
    // Errors are ignored, since on a first run there is nothing to remove. It happens before the
    // trace, so an image that then fails has no results lying there.
    for (const char* name : kPerImageNames) fs::remove(folder / name, ec);
    // The row is passed along and filled inside, so it keeps what was measured even if a later
    // step throws.
    TraceOutput out = trace_output(job.path, settings, preprocess, fit, row);
    row.svg_size_bytes = static_cast<long long>(out.svg.size());
    // Compares the two SVG texts byte by byte in memory, before anything is written.
    if (twice) row.svg_identical = trace_svg_only(job.path, settings, preprocess, fit) == out.svg;
    // Created after the trace has succeeded, so an image that can't be traced doesn't get a new,
    // empty folder.
    fs::create_directories(folder);
    common::write_file_atomic(folder / kSvgName, out.svg);
    common::write_json_file(folder / kMetricsName, out.metrics);
    common::write_file_atomic(folder / kThresholdName, image_trace::encode_png(out.threshold));
    // The other modes return an empty preview; writing it would leave an empty file in their
    // folders.
    if (row.mode == image_trace::TracePipeline::outline)
      common::write_file_atomic(folder / kRemovalPreviewName, out.removal_preview_svg);
  } catch (const std::exception& e) {
    row.error = e.what();
    // An empty error text means success throughout the summaries, so an exception without a
    // message needs some text to count as a failure.
    if (row.error.empty()) row.error = "trace failed";
  }
  // Taken after the catch, so failed images report their time as well.
  row.total_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return row;
}

// "mm:ss" for the progress line.
std::string clock_text(double seconds) {
  // Rounds to the nearest second. Minutes aren't split into hours: 75.6 seconds read "01:16" and
  // 3700 seconds read "61:40".
  long long s = static_cast<long long>(seconds + 0.5);
  char text[32];
  std::snprintf(text, sizeof text, "%02lld:%02lld", s / 60, s % 60);
  return text;
}

// Progress on the terminal: bar, images done, current file, elapsed and remaining time.
// Silent when standard error is not a terminal; error lines are printed either way.
class Progress {
 public:
  // Whether standard error is a terminal is asked once, here. The clock starts here too, so the
  // elapsed time runs from the start of the batch, not from the first finished image.
  explicit Progress(std::size_t total)
      : total_(total), start_(Clock::now()), terminal_(isatty(fileno(stderr)) != 0) {}

  void started(const std::string& name) {
    // Workers report from several threads; the lock keeps their lines whole and protects the count
    // and the current name.
    std::lock_guard<std::mutex> lock(mutex_);
    current_ = name;
    draw();
  }

  void finished(const ImageRow& row) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Failed images count as done too, so the bar reaches its end whatever happens to them.
    ++done_;
    if (!row.error.empty()) {
      // Returns to the line's start and clears it, so the message replaces the bar instead of
      // being appended to it. draw() then paints the bar again on the next line.
      if (terminal_) std::fputs("\r\033[K", stderr);
      std::fprintf(stderr, "tresk batch: %s failed: %s\n", row.name.c_str(), row.error.c_str());
    }
    // An empty optional doesn't equal false, so this holds only when both traces were made and
    // differ.
    if (row.svg_identical == false) {
      if (terminal_) std::fputs("\r\033[K", stderr);
      std::fprintf(stderr, "tresk batch: %s: the two traces differ\n", row.name.c_str());
    }
    draw();
  }

  // Ends the bar's line, so that the final message starts on a fresh one. It takes no lock,
  // because run_all calls it after the workers have been joined.
  void close() {
    if (terminal_ && total_ > 0) std::fputs("\n", stderr);
  }

 private:
  // The caller must hold the mutex. Returning on a total of 0 also guards the division below.
  void draw() {
    if (!terminal_ || total_ == 0) return;
    constexpr std::size_t kWidth = 30;
    // Integer division rounds down: 7 of 20 images fill 7 * 30 / 20 = 10 marks, and the bar is
    // full only when the last image is done.
    std::size_t filled = done_ * kWidth / total_;
    double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    // The average wall time per finished image times the images left: 4 of 10 done after 20
    // seconds gives 5 * 6, "00:30". Wall time already reflects the parallel workers. Before the
    // first image is done there is no average to divide by.
    std::string remaining = done_ == 0 ? "--:--"
                                       : clock_text(elapsed / static_cast<double>(done_) *
                                                    static_cast<double>(total_ - done_));
    std::string bar(filled, '#');
    bar.resize(kWidth, '.');
    std::fprintf(stderr, "\r\033[K[%s] %zu/%zu %s  elapsed %s  remaining %s", bar.c_str(), done_,
                 total_, current_.c_str(), clock_text(elapsed).c_str(), remaining.c_str());
    std::fflush(stderr);
  }

  std::mutex mutex_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::string current_;
  Clock::time_point start_;
  bool terminal_;
};

// Traces the images on several threads and returns their rows in the order of jobs, whichever
// finishes first.
std::vector<ImageRow> run_all(const std::vector<ImageJob>& jobs,
                              const image_trace::TraceSettings& settings,
                              const BatchOptions& options) {
  // Sized in advance, so the vector doesn't move while threads write to it. Each index belongs to
  // one worker, so the rows need no lock.
  std::vector<ImageRow> rows(jobs.size());
  Progress progress(jobs.size());
  // Taking the next index is one atomic step, so no two workers get the same image, and a worker
  // busy with a large image doesn't hold up the others.
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    // Each worker takes one index past the end before it stops, which is harmless because the
    // index is tested before use.
    for (std::size_t i = next++; i < jobs.size(); i = next++) {
      progress.started(jobs[i].name);
      rows[i] = process_image(jobs[i], settings, options.preprocess, options.fit, options.out_dir,
                              options.twice);
      progress.finished(rows[i]);
    }
  };
  // hardware_concurrency may return 0 when the number of cores isn't known, hence the minimum of
  // one.
  unsigned threads =
      options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  // More threads than images would find nothing to do. The inner minimum keeps the count at one
  // for an empty folder.
  threads =
      static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(1, jobs.size())));
  std::vector<std::thread> pool;
  // Counting starts at 1 because the calling thread works as well: four threads mean three in the
  // pool.
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  // The rows may be read once every thread has been joined, so this has to come before the return.
  for (std::thread& t : pool) t.join();
  progress.close();
  return rows;
}

// Keeps a check that didn't run (null) apart from one that failed (false).
common::Json optional_json(const std::optional<bool>& v) {
  return v ? common::Json(*v) : common::Json(nullptr);
}

// Builds one image's entry for summary.json. A row with an error keeps its fields, with zeros or
// nulls for what wasn't measured, so each entry has the same keys.
common::Json row_json(const ImageRow& row) {
  common::Json j = common::Json::object();
  // File names on Linux are plain bytes. Repairing them here, as with the folder and the error
  // text, keeps the JSON valid UTF-8.
  j["name"] = valid_utf8(row.name);
  j["folder"] = valid_utf8(row.folder);
  j["mode"] = std::string(image_trace::to_text(row.mode));
  j["ok"] = row.error.empty();
  j["error"] = row.error.empty() ? common::Json(nullptr) : common::Json(valid_utf8(row.error));
  j["image_width"] = row.image_width;
  j["image_height"] = row.image_height;
  j["image_size_bytes"] = row.image_size_bytes;
  j["svg_size_bytes"] = row.svg_size_bytes;
  j["trace_seconds"] = row.trace_seconds;
  j["total_seconds"] = row.total_seconds;
  j["path_count"] = row.path_count;
  j["anchor_points"] = row.anchor_points;
  j["visual_diff_ratio"] =
      row.visual_diff_ratio ? common::Json(*row.visual_diff_ratio) : common::Json(nullptr);
  j["laser_cut_ok"] = optional_json(row.laser_cut_ok);
  j["laser_engrave_ok"] = optional_json(row.laser_engrave_ok);
  j["svg_identical"] = optional_json(row.svg_identical);
  return j;
}

common::Json summary_json(const std::vector<ImageRow>& rows,
                          const image_trace::TraceSettings& settings, const Preprocess& preprocess,
                          const Fit& fit, bool twice) {
  common::Json images = common::Json::array();
  int failed = 0;
  // Stays true unless some row holds a false comparison; images without a comparison don't count
  // against it.
  bool all_identical = true;
  for (const ImageRow& row : rows) {
    images.push_back(row_json(row));
    if (!row.error.empty()) ++failed;
    if (row.svg_identical == false) all_identical = false;
  }
  common::Json j = common::Json::object();
  j["mode"] = std::string(image_trace::to_text(image_trace::chosen_trace_mode(settings)));
  j["image_count"] = rows.size();
  j["failed_count"] = failed;
  j["twice"] = twice;
  // Null without --twice, so that true isn't read as a result of a comparison that wasn't made.
  j["all_identical"] = twice ? common::Json(all_identical) : common::Json(nullptr);
  j["settings"] = settings.to_dict();
  j["images"] = std::move(images);
  // These two keys appear only when the option was given; a reader of the summary should test for
  // them.
  if (preprocess) j["preprocess"] = preprocess->to_dict();
  if (fit) j["fit"] = fit->to_dict();
  return j;
}

// Quotes a field when it contains a comma, a quote or a line break, and doubles the quotes inside:
// a"b,c becomes "a""b,c". Other text is passed through as it is.
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// An empty field stands for a check that didn't run, as null does in the JSON.
std::string csv_bool(const std::optional<bool>& v) { return v ? (*v ? "true" : "false") : ""; }

std::string summary_csv(const std::vector<ImageRow>& rows) {
  // The names must stay in the order in which the loop below joins the values; a new column has to
  // go into the same place in both.
  std::string out =
      "name,folder,mode,ok,error,image_width,image_height,image_size_bytes,svg_size_bytes,"
      "trace_seconds,total_seconds,path_count,anchor_points,visual_diff_ratio,laser_cut_ok,"
      "laser_engrave_ok,svg_identical\n";
  for (const ImageRow& r : rows) {
    // Names, folder and error text can contain commas or quotes and go through csv_field; the
    // remaining values are numbers and fixed words that need no quoting.
    out += csv_field(valid_utf8(r.name)) + ',' + csv_field(valid_utf8(r.folder)) + ',' +
           std::string(image_trace::to_text(r.mode)) + ',' + (r.error.empty() ? "true" : "false") +
           ',' + csv_field(valid_utf8(r.error)) + ',' + std::to_string(r.image_width) + ',' +
           std::to_string(r.image_height) + ',' + std::to_string(r.image_size_bytes) + ',' +
           std::to_string(r.svg_size_bytes) + ',' + common::format_fixed(r.trace_seconds, 4) + ',' +
           common::format_fixed(r.total_seconds, 4) + ',' + std::to_string(r.path_count) + ',' +
           std::to_string(r.anchor_points) + ',' +
           (r.visual_diff_ratio ? common::format_shortest(*r.visual_diff_ratio) : "") + ',' +
           csv_bool(r.laser_cut_ok) + ',' + csv_bool(r.laser_engrave_ok) + ',' +
           csv_bool(r.svg_identical) + '\n';
  }
  return out;
}

// Quotes are escaped too, so the result fits into attributes as well as text. The input is read
// once, character by character, so the ampersands of the entities written here aren't escaped
// again.
std::string html_escape(const std::string& text) {
  std::string out;
  for (char c : valid_utf8(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The input as the browser can show it: PNG, JPEG and BMP as they are, TIFF re-encoded.
std::string input_data_url(const ImageJob& job) {
  // Returns the whole image inside the URL, which lets the page work without the input folder. The
  // last MIME type stands for .jpg and .jpeg, the extensions left over from is_image_file once the
  // others are handled.
  std::string ext = common::ascii_lower(job.path.extension().string());
  if (ext == ".tif" || ext == ".tiff")
    return common::data_url("image/png",
                            image_trace::encode_png(image_trace::load_rgb_image(job.path)));
  std::string mime = ext == ".png" ? "image/png" : ext == ".bmp" ? "image/bmp" : "image/jpeg";
  return common::data_url(mime, common::read_file_bytes(job.path));
}

// A verdict cell: green when every check that ran passed, red otherwise, grey without checks.
std::string verdict_cell(const ImageRow& row) {
  // Joins the checks that ran into one text. A passed cut with a failed engraving reads "cut ok,
  // engrave problems" and is marked bad, because a single failure decides the cell. data-v carries
  // 1 or 0 for sorting.
  std::string text;
  bool any = false, ok = true;
  auto add = [&](const char* what, const std::optional<bool>& v) {
    if (!v) return;
    if (any) text += ", ";
    text += std::string(what) + (*v ? " ok" : " problems");
    any = true;
    ok = ok && *v;
  };
  add("cut", row.laser_cut_ok);
  add("engrave", row.laser_engrave_ok);
  if (!any) return "<td class=\"na\" data-v=\"\">-</td>";
  return std::string("<td class=\"") + (ok ? "good" : "bad") + "\" data-v=\"" + (ok ? "1" : "0") +
         "\">" + text + "</td>";
}

// The text goes into an attribute and the cell without escaping, so this is for formatted numbers,
// not for names or messages.
std::string number_cell(const std::string& text) {
  return "<td class=\"num\" data-v=\"" + text + "\">" + text + "</td>";
}

// The classes num, good, bad, na and failed are written by the cell functions and index_html;
// renaming one here means renaming it there as well.
constexpr const char* kPageHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Trace batch</title>
<style>
body { font: 14px sans-serif; margin: 16px; }
table { border-collapse: collapse; }
th, td { border: 1px solid #ccc; padding: 4px 6px; vertical-align: top; }
th { background: #eee; cursor: pointer; user-select: none; }
th.asc::after { content: " \25B2"; } th.desc::after { content: " \25BC"; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
td.good { background: #c8f0c8; } td.bad { background: #f6c4c4; } td.na { color: #888; }
.views { display: flex; gap: 6px; }
.views figure { margin: 0; }
.views img { width: 200px; height: auto; border: 1px solid #999; background: #fff; }
.views figcaption { font-size: 11px; color: #555; }
.failed { color: #a00; }
</style>
</head>
<body>
)";

// Sorts by a cell's data-v, or by its text without one; empty values go last in both directions
// and ties fall back to data-index. "#sort=-svg_size_bytes" opens the page with the largest SVG
// first. The script looks up the table at once, so it must follow it in the page. The image counts
// are set at once and again on load, when the images have been decoded. The raw string ends at the
// first closing bracket directly followed by a double quote, so the script must not contain that
// pair.
constexpr const char* kPageScript = R"(<script>
(function () {
  const table = document.getElementById("rows");
  const body = table.tBodies[0];
  const heads = Array.from(table.tHead.rows[0].cells);
  function key(row, col) { return row.cells[col].getAttribute("data-v") ?? row.cells[col].textContent; }
  function sortBy(col, desc) {
    const rows = Array.from(body.rows);
    rows.sort(function (a, b) {
      const x = key(a, col), y = key(b, col);
      const nx = parseFloat(x), ny = parseFloat(y);
      let c;
      if (x === "" || y === "") c = (x === "") - (y === "");
      else if (!isNaN(nx) && !isNaN(ny) && String(nx) === x && String(ny) === y) c = nx - ny;
      else c = x < y ? -1 : x > y ? 1 : 0;
      if (c === 0) c = a.dataset.index - b.dataset.index;
      return desc && x !== "" && y !== "" ? -c : c;
    });
    rows.forEach(function (r) { body.appendChild(r); });
    heads.forEach(function (h, i) { h.className = i === col ? (desc ? "desc" : "asc") : ""; });
  }
  heads.forEach(function (h, i) {
    h.addEventListener("click", function () { sortBy(i, h.className === "asc"); });
  });
  // "#sort=<column>" or "#sort=-<column>" opens the page sorted.
  const m = /^#sort=(-?)(.+)$/.exec(location.hash);
  if (m) {
    const col = heads.findIndex(function (h) { return h.dataset.key === m[2]; });
    if (col >= 0) sortBy(col, m[1] === "-");
  }
  function mark() {
    const imgs = Array.from(document.images);
    document.body.dataset.rows = String(body.rows.length);
    document.body.dataset.images = String(imgs.length);
    document.body.dataset.imagesShown =
        String(imgs.filter(function (i) { return i.complete && i.naturalWidth > 0; }).length);
  }
  mark();
  window.addEventListener("load", mark);
})();
</script>
</body>
</html>
)";

// Builds the comparison page as one string. It reads the thresholded image and the SVG back from
// the image folders, so it has to run after run_all; jobs and rows are matched by index.
std::string index_html(const std::vector<ImageJob>& jobs, const std::vector<ImageRow>& rows,
                       const image_trace::TraceSettings& settings, const fs::path& out_dir,
                       bool twice) {
  std::string page = kPageHead;
  std::size_t failed = 0;
  for (const ImageRow& r : rows) failed += r.error.empty() ? 0 : 1;
  page += "<h1>Trace batch: " + std::to_string(rows.size()) + " images, " + std::to_string(failed) +
          " failed, mode " +
          std::string(image_trace::to_text(image_trace::chosen_trace_mode(settings))) + "</h1>\n";
  // The settings are shown as their JSON text, escaped because they stand inside HTML.
  page += "<details><summary>settings</summary><pre>" +
          html_escape(common::dump_json_file_text(settings.to_dict())) + "</pre></details>\n";
  // Failures are listed above the table as well, so they are seen without scrolling through the
  // rows.
  if (failed) {
    page += "<h2 class=\"failed\">Failed</h2>\n<ul class=\"failed\" id=\"failed\">\n";
    for (const ImageRow& r : rows)
      if (!r.error.empty())
        page += "<li><b>" + html_escape(r.name) + "</b>: " + html_escape(r.error) + "</li>\n";
    page += "</ul>\n";
  }
  page += "<table id=\"rows\">\n<thead><tr>";
  struct Column {
    const char* key;
    const char* title;
  };
  // The order must match the cells appended per row below. The keys become data-key, which the
  // script matches against the "#sort=" part of the address.
  std::vector<Column> columns = {{"index", "#"},
                                 {"name", "image"},
                                 {"views", "input | thresholded | SVG"},
                                 {"size", "size px"},
                                 {"svg_size_bytes", "SVG bytes"},
                                 {"path_count", "paths"},
                                 {"anchor_points", "anchors"},
                                 {"visual_diff_ratio", "visual diff"},
                                 {"trace_seconds", "trace s"},
                                 {"laser", "laser"}};
  // Depends on the same flag as the matching cell in each row; header and rows would drift apart
  // if one changed alone.
  if (twice) columns.push_back({"svg_identical", "twice identical"});
  columns.push_back({"error", "error"});
  for (const Column& c : columns)
    page += std::string("<th data-key=\"") + c.key + "\">" + c.title + "</th>";
  page += "</tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ImageRow& r = rows[i];
    const bool ok = r.error.empty();
    // data-index keeps the original position, which the script uses for rows that compare equal.
    page += "<tr class=\"image-row" + std::string(ok ? "" : " failed") + "\" data-index=\"" +
            std::to_string(i) + "\">";
    page += number_cell(std::to_string(i + 1));
    page += "<td>" + html_escape(r.name) + "</td><td><div class=\"views\">";
    // Source and caption are inserted unescaped; the callers pass data URLs and fixed words.
    auto figure = [&](const std::string& src, const char* caption) {
      page += "<figure><img alt=\"" + std::string(caption) + "\" src=\"" + src + "\"><figcaption>" +
              caption + "</figcaption></figure>";
    };
    // An input that can't be read or decoded costs its picture, not the page. The URL is made
    // before figure is entered, so a failure leaves no half-written figure behind.
    try {
      figure(input_data_url(jobs[i]), "input");
    } catch (const std::exception&) {
      page += "<figure><figcaption>input not viewable</figcaption></figure>";
    }
    // A failed image may lack some or all of its output files, so they are read for successful
    // rows alone.
    if (ok) {
      fs::path folder = out_dir / r.folder;
      figure(common::data_url("image/png", common::read_file_bytes(folder / kThresholdName)),
             "thresholded");
      figure(common::data_url("image/svg+xml", common::read_file_bytes(folder / kSvgName)), "SVG");
    }
    page += "</div></td>";
    if (ok) {
      // Sizes sort by area: 800 by 600 gives 480000. Widening the first factor makes the product a
      // long long, so large images don't overflow an int.
      page += "<td class=\"num\" data-v=\"" +
              std::to_string(static_cast<long long>(r.image_width) * r.image_height) + "\">" +
              std::to_string(r.image_width) + "&times;" + std::to_string(r.image_height) + "</td>";
      page += number_cell(std::to_string(r.svg_size_bytes));
      page += number_cell(std::to_string(r.path_count));
      page += number_cell(std::to_string(r.anchor_points));
      // Formatted with four decimals for display; the JSON and the CSV aren't rounded this way.
      page += r.visual_diff_ratio ? number_cell(common::format_fixed(*r.visual_diff_ratio, 4))
                                  : "<td class=\"na\" data-v=\"\">-</td>";
      page += number_cell(common::format_fixed(r.trace_seconds, 3));
      page += verdict_cell(r);
    } else {
      // Seven placeholders stand for the columns from size to laser that the other branch fills.
      // Adding a column there means raising this count, or the error text of failed rows moves to
      // the wrong column.
      for (int k = 0; k < 7; ++k) page += "<td class=\"na\" data-v=\"\">-</td>";
    }
    // Outside the branches above, because failed rows need this cell too; theirs is a dash when no
    // comparison was made.
    if (twice) {
      if (r.svg_identical)
        page += std::string("<td class=\"") + (*r.svg_identical ? "good" : "bad") + "\" data-v=\"" +
                (*r.svg_identical ? "1" : "0") + "\">" + (*r.svg_identical ? "yes" : "no") +
                "</td>";
      else
        page += "<td class=\"na\" data-v=\"\">-</td>";
    }
    // The empty data-v puts successful rows last when the error column is sorted, so the failed
    // ones come together at the top.
    page += ok ? "<td data-v=\"\"></td>" : "<td class=\"bad\">" + html_escape(r.error) + "</td>";
    page += "</tr>\n";
  }
  page += "</tbody>\n</table>\n";
  page += kPageScript;
  return page;
}

}  // namespace

// Runs the batch and turns the outcome into an exit status: 2 for input the user must fix, 1 for
// other failures or for traces that differ under --twice, 0 otherwise. Failed images are reported
// and counted but don't change the status.
int run_batch_command(const Arguments& args) {
  try {
    BatchOptions options = parse_options(args);
    image_trace::TraceSettings settings;
    try {
      // Whatever goes wrong while loading counts as a mistake in the settings, so it is rethrown
      // as BadInput with the file's name.
      settings = image_trace::TraceSettings::load(options.settings_file);
    } catch (const std::exception& e) {
      throw BadInput("cannot use settings file '" + options.settings_file.string() +
                     "': " + e.what());
    }
    // Listed before the output folder is created, so a wrong input folder leaves nothing behind.
    std::vector<ImageJob> jobs = list_images(options.in_dir);
    fs::create_directories(options.out_dir);
    // Returns when all images are done; the three summaries below are written by this thread
    // alone, from finished rows.
    std::vector<ImageRow> rows = run_all(jobs, settings, options);
    common::write_json_file(
        options.out_dir / "summary.json",
        summary_json(rows, settings, options.preprocess, options.fit, options.twice));
    common::write_file_atomic(options.out_dir / "summary.csv", summary_csv(rows));
    common::write_file_atomic(options.out_dir / "index.html",
                              index_html(jobs, rows, settings, options.out_dir, options.twice));
    std::size_t failed = 0;
    bool differ = false;
    for (const ImageRow& r : rows) {
      failed += r.error.empty() ? 0 : 1;
      // Rows without a comparison are empty, not false, so they don't make the batch differ.
      differ = differ || r.svg_identical == false;
    }
    // Goes to standard error like the progress bar, so the command prints nothing of its own to
    // standard output.
    std::fprintf(stderr, "tresk batch: %zu images, %zu failed%s; summary in %s\n", rows.size(),
                 failed, options.twice ? (differ ? ", traces differ" : ", traces identical") : "",
                 (options.out_dir / "index.html").string().c_str());
    return differ ? 1 : 0;
  } catch (const BadInput& e) {
    // BadInput derives from std::runtime_error, so its handler has to stand before the general
    // one, which would otherwise catch it and return 1.
    std::fprintf(stderr, "tresk batch: %s\n", e.what());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tresk batch: failed: %s\n", e.what());
    return 1;
  }
}

}  // namespace quorlin::tools
