// Document storage: projects folder, save dialogs, overwrite, open and the state files.
#include "backend/document/storage.h"

#include "backend/document/preferences.h"
#include "backend/document/safe_stem.h"
#include "backend/domain_errors.h"
#include "common/ascii_case.h"
#include "common/file_io.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace quorlin::backend {

namespace {

// Saves drawings as .tresk files, either in the projects folder under a cleaned name or at a path
// the user picks, and reads projects back. Each save writes the drawing first and only then
// records its path as the current file, so a failed write leaves that record alone.
// overwrite_tresk reads the record when the request brings no path, and falls back to
// save_as_tresk when no existing file is found. save_as_tresk takes its path from show_save_dialog
// and passes it to write_tresk_file.
bool ends_with_ci(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         common::ascii_iequals(text.substr(text.size() - suffix.size()), suffix);
}

void write_current_file(const DocumentContext& ctx, const std::string& path) {
  Json state = Json::object();
  state["current_path"] = path;
  common::write_json_file(ctx.paths.current_file_path, state);
}

Json written_reply(const fs::path& path) {
  Json reply = Json::object();
  reply["ok"] = true;
  reply["filename"] = path.filename().string();
  reply["path"] = path.string();
  return reply;
}

Json cancelled_reply() {
  Json reply = Json::object();
  reply["ok"] = false;
  reply["cancelled"] = true;
  return reply;
}

// safe_stem drops folders and the last extension, so "a/plan.svg" becomes plan.tresk in the
// projects folder and an empty name becomes untitled.tresk. Saving and opening both come through
// here, so the same name reaches the same file.
fs::path projects_file(const DocumentContext& ctx, const std::string& filename) {
  return ctx.paths.projects_dir / (safe_stem(filename) + ".tresk");
}

}  // namespace

const SaveDialogKind kTreskSaveDialog{
    {"Quorlinファイルを保存", {{"Quorlinファイル", "*.tresk"}, {"すべてのファイル", "*.*"}}},
    {"Save Quorlin file", {{"Quorlin files", "*.tresk"}, {"All files", "*.*"}}},
    "untitled.tresk",
    ".tresk"};
const SaveDialogKind kSvgSaveDialog{
    {"SVGファイルを保存", {{"SVGファイル", "*.svg"}, {"すべてのファイル", "*.*"}}},
    {"Save SVG file", {{"SVG files", "*.svg"}, {"All files", "*.*"}}},
    "untitled.svg",
    ".svg"};
const SaveDialogKind kDxfSaveDialog{
    {"DXFファイルを保存", {{"DXFファイル", "*.dxf"}, {"すべてのファイル", "*.*"}}},
    {"Save DXF file", {{"DXF files", "*.dxf"}, {"All files", "*.*"}}},
    "untitled.dxf",
    ".dxf"};

const Json& tresk_stamp_members() {
  static const Json members = {{"app", "Quorlin"}, {"version", "1.000"}};
  return members;
}

Json prepare_tresk_document(const Json& document) {
  Json doc = document;
  // Only missing members are added: a document that brings its own "version" keeps it.
  for (auto it = tresk_stamp_members().begin(); it != tresk_stamp_members().end(); ++it)
    if (!doc.contains(it.key())) doc[it.key()] = it.value();
  return doc;
}

std::string with_forced_extension(const std::string& path_text, const std::string& ext) {
  fs::path path(path_text);
  std::string name = path.filename().string();
  // Only the last dot counts: with ".tresk", "v1.2" becomes v1.tresk, while ".svg" becomes
  // .svg.tresk because a leading dot starts no extension. "plan.TRESK" goes back untouched.
  auto dot = extension_dot(name);
  std::string current = dot == std::string::npos ? "" : name.substr(dot);
  if (common::ascii_iequals(current, ext)) return path_text;
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  return (path.parent_path() / (stem + ext)).string();
}

void remember_save_folder(const DocumentContext& ctx, const std::string& folder) {
  Json state = Json::object();
  state["last_dir"] = folder;
  common::write_json_file(ctx.paths.recent_save_path, state);
}

std::optional<std::string> show_save_dialog(const DocumentContext& ctx, const SaveDialogKind& kind,
                                            const std::string& initial_filename) {
  const std::string prefix = "保存ダイアログを起動できません: ";
  if (!ctx.dialogs)
    throw DomainError(ErrorKind::dialog_unavailable, prefix + "window shell is not available");
  if (!ctx.dialogs->has_window())
    throw DomainError(ErrorKind::dialog_unavailable, prefix + "ウィンドウが見つかりません");

  // The start folder is the remembered one; a missing, empty or non-text last_dir gives Documents
  // in the home folder instead.
  Json recent = common::read_json_file(ctx.paths.recent_save_path, Json::object());
  fs::path initial_dir;
  auto last_dir = recent.find("last_dir");
  if (last_dir != recent.end() && last_dir->is_string() && !last_dir->get<std::string>().empty())
    initial_dir = last_dir->get<std::string>();
  else
    initial_dir = home_dir_from_env() / "Documents";

  std::string initial_name = initial_filename;
  // A name with another extension is offered with the dialog's own: "plan.svg" in the DXF dialog
  // shows as plan.dxf, without its folder.
  if (!ends_with_ci(initial_filename, kind.ext)) {
    std::string name = fs::path(initial_filename).filename().string();
    auto dot = extension_dot(name);
    initial_name = (dot == std::string::npos ? name : name.substr(0, dot)) + kind.ext;
  }

  // The dialog speaks the language the editor last chose.
  const Json language = read_preferences(ctx.paths).value("language", Json("ja"));
  // Any value but "en" gets the Japanese texts.
  const SaveDialogTexts& texts = language == "en" ? kind.en : kind.ja;
  std::vector<std::string> file_types;
  for (const auto& [label, pattern] : texts.file_types)
    file_types.push_back(label + " (" + pattern + ")");

  std::vector<std::string> answer;
  try {
    answer = ctx.dialogs->save_dialog(texts.title, initial_dir, initial_name, file_types);
  } catch (const std::exception& e) {
    // Whatever standard exception the shell throws reaches the caller as dialog_unavailable, the
    // same kind as a missing shell or window.
    throw DomainError(ErrorKind::dialog_unavailable, prefix + e.what());
  }
  // Only the first path of the answer is used; an empty one counts as cancelled, and then no
  // folder is remembered.
  if (answer.empty() || answer.front().empty()) return std::nullopt;

  std::string chosen = expand_user(answer.front(), home_dir_from_env()).string();
  chosen = with_forced_extension(chosen, kind.ext);
  // The folder is remembered as soon as the user has chosen, before the caller writes anything, so
  // it stays even if that write fails.
  remember_save_folder(ctx, fs::path(chosen).parent_path().string());
  return chosen;
}

namespace {

// Makes the file's folder and writes it whole from the pieces produce hands over; a failure
// says why and names the user's file ("No space left on device while saving plan.tresk"), and
// the old file stays as it was.
void save_file_in_pieces(const fs::path& path,
                         const std::function<void(const common::FilePieceFn&)>& produce) {
  // A failure to make the folder and a failure to write both become write_failed, and the text
  // carries the file's name without its folder. Other exceptions pass through unchanged.
  try {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    common::write_file_atomic_in_pieces(path, produce);
  } catch (const common::FileWriteError& e) {
    throw DomainError(ErrorKind::write_failed,
                      e.reason() + " while saving " + path.filename().string());
  } catch (const fs::filesystem_error& e) {
    throw DomainError(ErrorKind::write_failed,
                      e.code().message() + " while saving " + path.filename().string());
  }
}

void save_file(const fs::path& path, const std::string& text) {
  save_file_in_pieces(
      path, [&text](const common::FilePieceFn& write) { write(text.data(), text.size()); });
}

}  // namespace

Json write_tresk_file(const DocumentContext& ctx, const std::string& path_text,
                      const Json& document) {
  fs::path path = resolve_path(expand_user(path_text, home_dir_from_env()));
  // From here on path names the file really written, and the state files and the reply all use it:
  // given plan.svg, the drawing goes to plan.tresk beside it.
  path = with_forced_extension(path.string(), ".tresk");
  save_file(path, common::dump_json_file_text(prepare_tresk_document(document)));
  write_current_file(ctx, path.string());
  remember_save_folder(ctx, path.parent_path().string());
  return written_reply(path);
}

Json list_projects(const DocumentContext& ctx) {
  std::vector<std::string> names;
  std::error_code ec;
  // If the folder can't be opened, ec makes this the end iterator, so a missing projects folder
  // gives an empty list rather than an error.
  for (const auto& entry : fs::directory_iterator(ctx.paths.projects_dir, ec)) {
    std::string name = entry.path().filename().string();
    // The length check keeps size() - 6 from wrapping around on short names. The match is
    // case-sensitive, like the ending projects_file adds, so PLAN.TRESK is not listed.
    if (name.size() >= 6 && name.compare(name.size() - 6, 6, ".tresk") == 0 &&
        entry.is_regular_file(ec))
      names.push_back(name);
  }
  // Directory order is unspecified, so the names are sorted, by bytes: "Zoo" comes before "apple".
  std::sort(names.begin(), names.end());
  Json reply = Json::object();
  reply["projects"] = names;
  return reply;
}

Json save_project(const DocumentContext& ctx, const DocumentPayload& payload) {
  fs::path path = projects_file(ctx, payload.filename);
  save_file(path, common::dump_json_file_text(prepare_tresk_document(payload.document)));
  write_current_file(ctx, path.string());
  remember_save_folder(ctx, ctx.paths.projects_dir.string());
  return written_reply(path);
}

Json save_project_text(const DocumentContext& ctx, const DocumentPayload& payload,
                       std::string_view document_text) {
  fs::path path = projects_file(ctx, payload.filename);
  // The lambda copies only the view, not the text behind it, so the caller's text must stay alive
  // until the save is done. The stamp members go along because prepare_tresk_document, which adds
  // them in save_project, is not used on this path.
  save_file_in_pieces(path, [document_text](const common::FilePieceFn& write) {
    common::write_json_text_in_file_form(document_text, tresk_stamp_members(),
                                         [&write](const char* data, std::size_t size) {
                                           write(data, size);
                                           return true;
                                         });
  });
  write_current_file(ctx, path.string());
  remember_save_folder(ctx, ctx.paths.projects_dir.string());
  return written_reply(path);
}

Json save_as_tresk(const DocumentContext& ctx, const DocumentSavePathPayload& payload) {
  std::string initial = payload.filename.empty() ? "untitled.tresk" : payload.filename;
  auto chosen = show_save_dialog(ctx, kTreskSaveDialog, initial);
  // Cancelling is an ordinary reply with ok false, not an error, and nothing has been written or
  // remembered by then.
  if (!chosen) return cancelled_reply();
  return write_tresk_file(ctx, *chosen, payload.document);
}

Json overwrite_tresk(const DocumentContext& ctx, const DocumentSavePathPayload& payload) {
  std::string path_text = payload.current_path.value_or("");
  // Surrounding white space is cut off, so a path of blanks alone counts as none and the recorded
  // current file is tried instead.
  auto first = path_text.find_first_not_of(" \t\r\n\f\v");
  path_text = first == std::string::npos
                  ? ""
                  : path_text.substr(first, path_text.find_last_not_of(" \t\r\n\f\v") - first + 1);
  if (path_text.empty()) {
    Json state = common::read_json_file(ctx.paths.current_file_path, Json::object());
    auto it = state.find("current_path");
    if (it != state.end() && it->is_string()) path_text = it->get<std::string>();
  }
  std::error_code ec;
  // A path from the request that no longer exists goes straight to the dialog; the recorded path
  // is not tried after it.
  if (!path_text.empty() && fs::exists(expand_user(path_text, home_dir_from_env()), ec))
    return write_tresk_file(ctx, path_text, payload.document);
  return save_as_tresk(ctx, payload);
}

Json open_project(const DocumentContext& ctx, const std::string& filename) {
  fs::path path = projects_file(ctx, filename);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) throw DomainError(ErrorKind::not_found, "Project not found");
  Json reply = Json::object();
  // The reply carries the cleaned name on disk, which can differ from the one asked for.
  reply["filename"] = path.filename().string();
  reply["document"] = common::parse_json_text(common::read_file_bytes(path));
  return reply;
}

}  // namespace quorlin::backend
