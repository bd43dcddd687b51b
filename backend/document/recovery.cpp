// Recovery copy of the editor's drawing: written whole, read back, removed.
#include "backend/document/recovery.h"

#include "common/file_io.h"

#include <system_error>

namespace quorlin::backend {

std::filesystem::path recovery_file(const DocumentContext& ctx) {
  return ctx.paths.data_dir / "recovery" / "autosave.json";
}

Json write_recovery(const DocumentContext& ctx, const DocumentPayload& payload) {
  Json copy = Json::object();
  copy["filename"] = payload.filename;
  copy["document"] = payload.document;
  common::write_json_file(recovery_file(ctx), copy);
  return Json{{"ok", true}};
}

Json read_recovery(const DocumentContext& ctx) {
  Json copy = common::read_json_file(recovery_file(ctx), Json());
  // A half-written or foreign file offers nothing rather than failing the editor's start.
  if (!copy.is_object() || !copy.contains("document") || !copy["document"].is_object())
    return Json{{"ok", true}, {"found", false}};
  Json reply = Json{{"ok", true}, {"found", true}};
  reply["filename"] = copy.contains("filename") && copy["filename"].is_string()
                          ? copy["filename"]
                          : Json("untitled.tresk");
  reply["document"] = copy["document"];
  return reply;
}

Json clear_recovery(const DocumentContext& ctx) {
  std::error_code ec;
  std::filesystem::remove(recovery_file(ctx), ec);
  return Json{{"ok", true}};
}

}  // namespace quorlin::backend
