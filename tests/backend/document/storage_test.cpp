/*
 * Exercises saving, listing and opening documents in a temporary data folder, with a fake host in
 * place of the real save dialog. A test sets the fake's answer, calls a storage function, then
 * checks the reply, the bytes on disk and two state files: the current document's path and the
 * folder last saved to. Later calls read these state files back, so the order of steps inside a
 * test matters: one save decides where the next overwrite goes and where the next dialog opens.
 * Failures are expected as DomainError, checked by kind and text.
 */
#include "backend/document/storage.h"
#include "../test_folders.h"
#include "backend/document/preferences.h"
#include "backend/domain_errors.h"
#include "common/file_io.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

namespace quorlin::backend {
namespace {

using testing::FakeDialogHost;
using testing::TempDir;

// GoogleTest builds a new fixture for every test, so no state file or dialog call carries over.
// The members are initialized in the order they are declared: ctx is made from data and dialogs
// and has to stay below them. The test keeps its own pointer to the dialog host to set answers and
// read the recorded calls.
class StorageTest : public ::testing::Test {
 protected:
  TempDir data{"storage"};
  std::shared_ptr<FakeDialogHost> dialogs = std::make_shared<FakeDialogHost>();
  DocumentContext ctx = testing::make_test_documents(data.path, dialogs);

  Json state(const fs::path& file) { return common::read_json_file(file, Json::object()); }
  // Without an argument the payload names no current file, which makes an overwrite fall back on
  // the state file.
  DocumentSavePathPayload save_path_payload(std::optional<std::string> current = std::nullopt) {
    DocumentSavePathPayload p;
    p.document = Json::parse(R"({"entities":[]})");
    p.current_path = current;
    return p;
  }
};

TEST_F(StorageTest, SaveCleansTheNameAndWritesStateFiles) {
  struct Case {
    const char* filename;
    const char* file;
  };
  // A space becomes an underscore, a leading "../" is dropped so the file stays in the projects
  // folder, and kanji are kept.
  for (const auto& c : {Case{"My Drawing", "My_Drawing.tresk"}, Case{"../x.tresk", "x.tresk"},
                        Case{"図面", "図面.tresk"}}) {
    DocumentPayload p;
    p.filename = c.filename;
    p.document = Json::parse(R"({"entities":[],"version":"2.5"})");
    Json reply = save_project(ctx, p);
    fs::path file = ctx.paths.projects_dir / c.file;
    EXPECT_EQ(reply.dump(),
              Json({{"ok", true}, {"filename", c.file}, {"path", file.string()}}).dump());
    // The missing "app" is appended after the members the document brought, while its "version"
    // stays as it was. The indent is two spaces and no newline ends the file.
    EXPECT_EQ(common::read_file_bytes(file),
              "{\n  \"entities\": [],\n  \"version\": \"2.5\",\n  \"app\": \"Quorlin\"\n}");
    EXPECT_EQ(state(ctx.paths.current_file_path)["current_path"], file.string());
    EXPECT_EQ(state(ctx.paths.recent_save_path)["last_dir"], ctx.paths.projects_dir.string());
  }
  // The kanji name sorts last because its UTF-8 bytes lie above those of ASCII letters.
  EXPECT_EQ(list_projects(ctx).dump(),
            R"({"projects":["My_Drawing.tresk","x.tresk","図面.tresk"]})");
}

// A document saved from its text is byte for byte the one saved from its tree, with "app" and
// "version" added only when missing, and leaves the same state files.
TEST_F(StorageTest, SaveFromTheDocumentsTextWritesWhatTheTreeWrites) {
  // The texts cover both members missing, only "app" missing, only "version" missing, and neither
  // missing. The last two also bring number forms, escaped quotes and irregular white space, which
  // a plain copy of the text would carry into the file.
  for (const char* text : {
           "{}",
           R"({"entities":[],"version":"2.5"})",
           R"({"app":"Other","entities":[{"points":[[0,1.5],[-2,3e-07]],"name":"図 \"a\""}]})",
           " {\n \"layers\" : [ { } , [ ] ] , \"version\" : \"1\" , \"app\" : \"A\" } ",
       }) {
    DocumentPayload p;
    p.filename = "tree";
    p.document = common::parse_json_text(text);
    save_project(ctx, p);
    p.filename = "text";
    // Emptied so that the written content can only come from the text argument.
    p.document = Json();
    Json reply = save_project_text(ctx, p, text);
    const fs::path file = ctx.paths.projects_dir / "text.tresk";
    EXPECT_EQ(reply["path"], file.string());
    EXPECT_EQ(common::read_file_bytes(file),
              common::read_file_bytes(ctx.paths.projects_dir / "tree.tresk"))
        << text;
    EXPECT_EQ(state(ctx.paths.current_file_path)["current_path"], file.string());
    EXPECT_EQ(state(ctx.paths.recent_save_path)["last_dir"], ctx.paths.projects_dir.string());
  }
}

// A write that fails says why and names the user's file, and the file keeps what it held: a
// folder that can't be made (its place taken by a file), a file size limit reached midway
// (what a full disk does to a write, without needing one).
TEST_F(StorageTest, AFailedSaveSaysWhyNamingTheFileAndKeepsTheOldOne) {
  const fs::path kept = data.path / "kept" / "plan.tresk";
  fs::create_directories(kept.parent_path());
  common::write_file_atomic(kept, "old");
  common::write_file_atomic(data.path / "taken", "a file where a folder should be");
  Json big = Json::parse(R"({"entities":[]})");
  // 200000 characters take the file well past the 65536 byte limit of the second case, so the
  // write breaks off partway.
  big["note"] = std::string(200000, 'x');
  struct Case {
    const char* name;
    fs::path path;
    std::size_t size_limit;  // RLIMIT_FSIZE for the write; 0 = none
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"missing folder", data.path / "taken" / "deeper" / "plan.tresk", 0,
       "Not a directory while saving plan.tresk"},
      {"size limit", kept, 65536, "File too large while saving plan.tresk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct rlimit before {};
    ::getrlimit(RLIMIT_FSIZE, &before);
    // By default SIGXFSZ ends the process. Once it is ignored, a write beyond the limit fails with
    // EFBIG instead, which the save can report.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    if (c.size_limit) {
      struct rlimit limited = before;
      // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft
      // one again afterwards without privileges.
      limited.rlim_cur = c.size_limit;
      ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    try {
      write_tresk_file(ctx, c.path.string(), big);
      // Unlike FAIL, this does not return from the test, so the limit and the signal handler below
      // are still restored.
      ADD_FAILURE() << "the save went through";
    } catch (const DomainError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::write_failed);
      EXPECT_EQ(std::string(e.what()), c.detail);
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, old_handler);
    // Checked in both cases, though only the second one aims at this file.
    EXPECT_EQ(common::read_file_bytes(kept), "old");
  }
}

TEST_F(StorageTest, ProjectListIsSortedByCharacterCodeAndOnlyTresk) {
  for (const char* name : {"b.tresk", "A.tresk", "c.svg"})
    common::write_file_atomic(ctx.paths.projects_dir / name, "{}");
  // Upper case comes before lower case, and c.svg is left out.
  EXPECT_EQ(list_projects(ctx).dump(), R"({"projects":["A.tresk","b.tresk"]})");
  // Enough names that the folder's own order can't pass for sorted.
  for (const char* name : {"m.tresk", "Z.tresk", "_x.tresk", "9.tresk", "a.tresk", "k.tresk"})
    common::write_file_atomic(ctx.paths.projects_dir / name, "{}");
  // By code, digits come before capitals, then the underscore, then small letters: 0x39, 0x41,
  // 0x5A, 0x5F, 0x61.
  EXPECT_EQ(list_projects(ctx).dump(),
            R"({"projects":["9.tresk","A.tresk","Z.tresk","_x.tresk","a.tresk","b.tresk",)"
            R"("k.tresk","m.tresk"]})");
}

TEST_F(StorageTest, SaveAsFixesTheExtensionOfTheChosenPath) {
  struct Case {
    const char* typed;
    const char* written;
  };
  // A missing extension is added and a foreign one replaced, but ".TRESK" already counts as right
  // and keeps its capitals.
  for (const auto& c : {Case{"plan", "plan.tresk"}, Case{"plan.svg", "plan.tresk"},
                        Case{"PLAN.TRESK", "PLAN.TRESK"}}) {
    dialogs->answer = {(data.path / "chosen" / c.typed).string()};
    Json reply = save_as_tresk(ctx, save_path_payload());
    fs::path file = data.path / "chosen" / c.written;
    EXPECT_EQ(reply["path"], file.string()) << c.typed;
    EXPECT_TRUE(fs::exists(file)) << c.typed;
    EXPECT_EQ(state(ctx.paths.current_file_path)["current_path"], file.string());
    EXPECT_EQ(state(ctx.paths.recent_save_path)["last_dir"], (data.path / "chosen").string());
  }
  // The last dialog opens in "chosen" because the saves before it recorded that folder. The
  // payload has no current path, and the suggested name is "untitled".
  const auto& call = dialogs->calls.back();
  EXPECT_EQ(call.title, "Quorlinファイルを保存");
  EXPECT_EQ(call.initial_name, "untitled.tresk");
  EXPECT_EQ(call.initial_dir, data.path / "chosen");
  EXPECT_EQ(call.file_types,
            (std::vector<std::string>{"Quorlinファイル (*.tresk)", "すべてのファイル (*.*)"}));
}

TEST_F(StorageTest, DialogSpeaksTheEditorsLanguage) {
  struct Case {
    const char* language;
    const char* title;
    std::vector<std::string> file_types;
  };
  // A null language gives the same Japanese texts as "ja".
  const Case cases[] = {
      {nullptr, "SVGファイルを保存", {"SVGファイル (*.svg)", "すべてのファイル (*.*)"}},
      {"ja", "SVGファイルを保存", {"SVGファイル (*.svg)", "すべてのファイル (*.*)"}},
      {"en", "Save SVG file", {"SVG files (*.svg)", "All files (*.*)"}},
  };
  // An empty answer stands for a cancelled dialog, so show_save_dialog gives no path and only the
  // recorded call is of interest.
  dialogs->answer = {};
  for (const auto& c : cases) {
    update_preferences(ctx.paths, Json{{"language", c.language ? Json(c.language) : Json()}});
    EXPECT_FALSE(show_save_dialog(ctx, kSvgSaveDialog, "plan.svg"));
    EXPECT_EQ(dialogs->calls.back().title, c.title) << (c.language ? c.language : "none");
    EXPECT_EQ(dialogs->calls.back().file_types, c.file_types);
  }
}

TEST_F(StorageTest, DialogStartsInDocumentsAndFixesTheInitialName) {
  dialogs->answer = {};
  EXPECT_FALSE(show_save_dialog(ctx, kTreskSaveDialog, "sub/drawing.svg"));
  EXPECT_FALSE(show_save_dialog(ctx, kSvgSaveDialog, "Drawing.SVG"));
  ASSERT_EQ(dialogs->calls.size(), 2u);
  // The folder part is dropped and ".svg" gives way to the extension of the dialog's own kind.
  // "Drawing.SVG" below already fits its dialog and keeps its capitals.
  EXPECT_EQ(dialogs->calls[0].initial_name, "drawing.tresk");
  // No save has recorded a folder yet, so the dialog falls back on the home folder's Documents.
  EXPECT_EQ(dialogs->calls[0].initial_dir, home_dir_from_env() / "Documents");
  EXPECT_EQ(dialogs->calls[1].initial_name, "Drawing.SVG");
  EXPECT_EQ(dialogs->calls[1].title, "SVGファイルを保存");
}

TEST_F(StorageTest, CancelWritesNothing) {
  // A folder recorded beforehand shows two things: the dialog starts there, and cancelling leaves
  // the record as it was.
  common::write_json_file(ctx.paths.recent_save_path, Json{{"last_dir", "/somewhere"}});
  dialogs->answer = {};
  Json reply = save_as_tresk(ctx, save_path_payload());
  EXPECT_EQ(reply.dump(), R"({"ok":false,"cancelled":true})");
  EXPECT_EQ(state(ctx.paths.recent_save_path)["last_dir"], "/somewhere");
  EXPECT_FALSE(fs::exists(ctx.paths.current_file_path));
  EXPECT_EQ(dialogs->calls.back().initial_dir, fs::path("/somewhere"));
}

TEST_F(StorageTest, OverwriteChoosesBetweenRequestPathStateFileAndDialog) {
  fs::path existing = data.path / "docs" / "a.tresk";
  fs::create_directories(existing.parent_path());
  // The bare "{}" is a marker: a save adds members, so any other content proves the file was
  // written.
  common::write_file_atomic(existing, "{}");

  // A request path that exists: written without a dialog (white space trimmed).
  overwrite_tresk(ctx, save_path_payload("  " + existing.string() + "\n"));
  EXPECT_TRUE(dialogs->calls.empty());
  EXPECT_NE(common::read_file_bytes(existing), "{}");

  // No request path: the remembered file, still without a dialog.
  common::write_file_atomic(existing, "{}");
  // This relies on the overwrite above having recorded the path in the state file. The marker was
  // put back first, so the check sees this write and not the earlier one.
  overwrite_tresk(ctx, save_path_payload());
  EXPECT_TRUE(dialogs->calls.empty());
  EXPECT_NE(common::read_file_bytes(existing), "{}");

  // A request path naming nothing: the dialog, even though the state file names a file.
  dialogs->answer = {(data.path / "docs" / "b").string()};
  // The answer "b" has no extension, so the reply names "b.tresk".
  Json reply = overwrite_tresk(ctx, save_path_payload((data.path / "gone.tresk").string()));
  EXPECT_EQ(dialogs->calls.size(), 1u);
  EXPECT_EQ(reply["filename"], "b.tresk");
}

TEST_F(StorageTest, DialogFailuresAreDialogUnavailableWithTheirTexts) {
  // The host is there but reports no window, the first of two ways a dialog can be unavailable.
  dialogs->window = false;
  try {
    save_as_tresk(ctx, save_path_payload());
    FAIL();
  } catch (const DomainError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::dialog_unavailable);
    EXPECT_STREQ(e.what(), "保存ダイアログを起動できません: ウィンドウが見つかりません");
  }
  // A copy, so that taking away the host leaves the fixture's own context intact.
  DocumentContext unreachable = ctx;
  unreachable.dialogs = nullptr;
  try {
    show_save_dialog(unreachable, kDxfSaveDialog, "x.dxf");
    FAIL();
  } catch (const DomainError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::dialog_unavailable);
    // rfind with position 0 tests for a prefix; the reason after the colon is left open.
    EXPECT_EQ(std::string(e.what()).rfind("保存ダイアログを起動できません: ", 0), 0u);
  }
  // Neither failure may record a folder.
  EXPECT_FALSE(fs::exists(ctx.paths.recent_save_path));
}

TEST_F(StorageTest, OpenReadsTheCleanedNameOrIsNotFound) {
  common::write_file_atomic(ctx.paths.projects_dir / "My_Drawing.tresk", R"({"a":1})");
  // The name asked for is cleaned as in saving, so the space finds the file with the underscore.
  Json reply = open_project(ctx, "My Drawing.tresk");
  EXPECT_EQ(reply.dump(), R"({"filename":"My_Drawing.tresk","document":{"a":1}})");
  try {
    open_project(ctx, "missing");
    FAIL();
  } catch (const DomainError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::not_found);
    EXPECT_STREQ(e.what(), "Project not found");
  }
  // Opening a project does not make it the current file; only saves are seen to write that record
  // here.
  EXPECT_FALSE(fs::exists(ctx.paths.current_file_path));
}

TEST_F(StorageTest, ForcedExtension) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Only the last extension of the file name is replaced, so "x.tar.gz" keeps ".tar". The dot in
  // the folder "/a.b" is not taken for an extension.
  for (const auto& c :
       {Case{"/a/plan", "/a/plan.tresk"}, Case{"/a/plan.svg", "/a/plan.tresk"},
        Case{"/a/PLAN.TRESK", "/a/PLAN.TRESK"}, Case{"/a.b/plan", "/a.b/plan.tresk"},
        Case{"/a/x.tar.gz", "/a/x.tar.tresk"}})
    EXPECT_EQ(with_forced_extension(c.in, ".tresk"), c.out) << c.in;
}

}  // namespace
}  // namespace quorlin::backend
