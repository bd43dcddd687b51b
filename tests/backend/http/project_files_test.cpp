// Project management over HTTP: details, rename, delete into the trash, list and restore;
// names from the request never leave the data folder and nothing is overwritten.
#include "backend/document/project_files.h"
#include "common/file_io.h"
#include "test_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

namespace quorlin::backend {
namespace {

using testing::RunningService;
using testing::TempDir;

// The members depend on each other in the order they stand: the context takes the folder, the
// service the context, the client the service. Destruction runs in reverse, so the folder goes
// last. Tests keep ctx at hand to look at the service's folders directly, past HTTP.
class ProjectFilesTest : public ::testing::Test {
 protected:
  TempDir data{"project_files"};
  ServiceContext ctx = testing::make_test_context(data.path);
  RunningService service{ctx};
  httplib::Client client = service.client();

  fs::path project(const std::string& name) { return ctx.paths.projects_dir / name; }
  void put(const std::string& name, const std::string& text) {
    common::write_file_atomic(project(name), text);
  }
  // Every file under the data folder's projects and trash, with its content.
  std::map<std::string, std::string> files_by_path() {
    // Keys are relative to the data folder, such as "projects/a.tresk". Comparing two of these
    // maps reveals a file that was added, lost, moved or altered.
    std::map<std::string, std::string> out;
    for (const auto& root : {ctx.paths.projects_dir, trash_dir(ctx)}) {
      // With an error code the iterator over a folder that does not exist is simply empty; without
      // it, a test that has not deleted anything yet could throw on the trash folder.
      std::error_code ec;
      for (const auto& e : fs::recursive_directory_iterator(root, ec))
        if (e.is_regular_file())
          out[fs::relative(e.path(), data.path).string()] = common::read_file_bytes(e.path());
    }
    return out;
  }
  httplib::Result post(const std::string& path, const Json& body) {
    return client.Post(path, body.dump(), "application/json");
  }
};

TEST_F(ProjectFilesTest, DetailsGiveDateAndSizeInTheOrderOfTheProjectList) {
  // The sizes asserted below are the lengths of these texts: 15 bytes here and 2 for "{}". c.svg
  // is there to be left out of both lists.
  put("b.tresk", "{\"entities\":[]}");
  put("A.tresk", "{}");
  put("c.svg", "<svg/>");
  // 2024-02-03T04:05:06Z
  auto when =
      std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1706933106}});
  // Set after the files are written, because writing gives them a new time. A.tresk gets the same
  // time of day one day later, hence 2024-02-04.
  fs::last_write_time(project("b.tresk"), when);
  fs::last_write_time(project("A.tresk"), when + std::chrono::hours(24));
  auto res = client.Get("/api/projects/details");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(Json::parse(res->body), Json::parse(R"({"projects":[
              {"filename":"A.tresk","modified":"2024-02-04T04:05:06Z","size_bytes":2},
              {"filename":"b.tresk","modified":"2024-02-03T04:05:06Z","size_bytes":15}]})"));
  // The plain list keeps its one member.
  EXPECT_EQ(client.Get("/api/projects")->body, R"({"projects":["A.tresk","b.tresk"]})");
}

TEST_F(ProjectFilesTest, RenameKeepsNamesInsideTheProjectsFolderAndNeverReplaces) {
  struct Case {
    const char* filename;
    const char* new_name;
    int status;
    const char* detail_or_file;  // the new file name, or the failure's text
  };
  // A new name is cut to its last path part, its blanks become underscores and its extension
  // becomes .tresk: "../../settings/evil.json" ends up as evil.tresk in the projects folder. The
  // old name is cut the same way, so "../../projects/a.tresk" still finds a.tresk, while ".."
  // leaves nothing to find.
  const Case cases[] = {
      {"a.tresk", "Plan B", 200, "Plan_B.tresk"},
      {"a.tresk", "a.tresk", 200, "a.tresk"},  // the same name changes nothing
      {"a.tresk", "../../settings/evil.json", 200, "evil.tresk"},
      {"../../projects/a.tresk", "moved", 200, "moved.tresk"},
      {"a.tresk", "taken", 409, "A project with that name already exists"},
      {"missing.tresk", "x", 404, "Project not found"},
      {"..", "x", 404, "Project not found"},
  };
  for (const auto& c : cases) {
    // Clears what the previous case left, such as a renamed file, so that each case starts from
    // the same two projects.
    for (const auto& e : fs::directory_iterator(ctx.paths.projects_dir)) fs::remove(e.path());
    put("a.tresk", "mine");
    put("taken.tresk", "theirs");
    auto before = files_by_path();
    auto res = post("/api/projects/rename", {{"filename", c.filename}, {"new_name", c.new_name}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.filename << " -> " << c.new_name;
    Json reply = Json::parse(res->body);
    if (c.status != 200) {
      EXPECT_EQ(reply["detail"], c.detail_or_file);
      // A refused rename has to leave both files as they were, taken.tresk above all, which a
      // plain rename could have replaced.
      EXPECT_EQ(files_by_path(), before) << c.new_name;
      continue;
    }
    EXPECT_EQ(reply, Json({{"ok", true}, {"filename", c.detail_or_file}, {"previous", "a.tresk"}}));
    // Builds the expected state by moving one entry of the earlier one. When the name stays the
    // same, the entry is erased and put back, so the result equals the state before.
    auto expected = before;
    expected.erase("projects/a.tresk");
    expected[std::string("projects/") + c.detail_or_file] = "mine";
    EXPECT_EQ(files_by_path(), expected) << c.new_name;
  }
}

TEST_F(ProjectFilesTest, DeletedProjectsComeBackWithoutLosingAnyVersion) {
  // Three generations of a.tresk: two deleted, the third still in the projects folder.
  std::vector<std::string> trash_ids;
  for (const char* text : {"first", "second"}) {
    put("a.tresk", text);
    auto res = post("/api/projects/delete", {{"filename", "a.tresk"}});
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    Json reply = Json::parse(res->body);
    EXPECT_EQ(reply["filename"], "a.tresk");
    EXPECT_FALSE(fs::exists(project("a.tresk")));
    trash_ids.push_back(reply["trash_id"]);
  }
  put("a.tresk", "third");
  // Both deletions had the same file name and may fall within the same second, so the id cannot
  // rest on those two alone.
  ASSERT_NE(trash_ids[0], trash_ids[1]);

  Json trash = Json::parse(client.Get("/api/trash")->body);
  ASSERT_EQ(trash["items"].size(), 2u);
  // Newest first.
  EXPECT_EQ(trash["items"][0]["trash_id"], trash_ids[1]);
  EXPECT_EQ(trash["items"][1]["trash_id"], trash_ids[0]);
  // The two texts differ in length, so the sizes confirm which generation each item holds.
  EXPECT_EQ(trash["items"][0]["size_bytes"], 6);  // "second"
  EXPECT_EQ(trash["items"][1]["size_bytes"], 5);  // "first"
  for (const auto& item : trash["items"]) {
    EXPECT_EQ(item["filename"], "a.tresk");
    // The time of deletion is not known beforehand, so just the length of the format is checked:
    // 20 characters.
    EXPECT_EQ(item["deleted"].get<std::string>().size(),
              std::string("2024-02-03T04:05:06Z").size());
  }

  // Each restore takes the first free name; the project in place stays as it is.
  struct Step {
    std::size_t id;
    const char* file;
    const char* text;
  };
  // The order matters. a.tresk is taken by "third", so the first restore gets a-2.tresk; by then
  // that name is taken too and the second gets a-3.tresk.
  for (const auto& s : {Step{0, "a-2.tresk", "first"}, Step{1, "a-3.tresk", "second"}}) {
    auto res = post("/api/trash/restore", {{"trash_id", trash_ids[s.id]}});
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    EXPECT_EQ(Json::parse(res->body),
              Json({{"ok", true}, {"filename", s.file}, {"trash_id", trash_ids[s.id]}}));
    EXPECT_EQ(common::read_file_bytes(project(s.file)), s.text);
  }
  EXPECT_EQ(common::read_file_bytes(project("a.tresk")), "third");
  EXPECT_EQ(Json::parse(client.Get("/api/trash")->body), Json::parse(R"({"items":[]})"));
  // A restored item is gone from the trash: a second restore finds nothing.
  EXPECT_EQ(post("/api/trash/restore", {{"trash_id", trash_ids[0]}})->status, 404);
}

TEST_F(ProjectFilesTest, ALinkedProjectGoesToTheTrashAndBackAsALink) {
  // The link's target lies outside the projects folder, so the test can tell moving the link from
  // moving or copying the file behind it.
  common::write_file_atomic(data.path / "elsewhere.tresk", "linked");
  fs::create_symlink(data.path / "elsewhere.tresk", project("linked.tresk"));
  auto deleted = post("/api/projects/delete", {{"filename", "linked.tresk"}});
  ASSERT_EQ(deleted->status, 200);
  Json trash = Json::parse(client.Get("/api/trash")->body);
  ASSERT_EQ(trash["items"].size(), 1u);
  EXPECT_EQ(trash["items"][0]["filename"], "linked.tresk");
  auto restored = post("/api/trash/restore", {{"trash_id", trash["items"][0]["trash_id"]}});
  ASSERT_EQ(restored->status, 200);
  // is_symlink looks at the entry itself without following it, so a copied file would fail here.
  // Reading through the link then shows that the target survived the round trip.
  EXPECT_TRUE(fs::is_symlink(project("linked.tresk")));
  EXPECT_EQ(common::read_file_bytes(project("linked.tresk")), "linked");
}

TEST_F(ProjectFilesTest, NamesFromTheRequestReachNothingOutsideTheirFolders) {
  put("keep.tresk", "kept");
  // Lies outside the two folders that files_by_path() covers, so its content is checked separately
  // at the end.
  common::write_file_atomic(ctx.paths.data_dir / "outside.tresk", "outside");
  fs::create_directories(trash_dir(ctx));
  // A file lying loose in the trash folder is no trash item.
  common::write_file_atomic(trash_dir(ctx) / "loose.tresk", "loose");
  struct Case {
    const char* route;
    const char* key;
    const char* value;
    int status;
  };
  // Two values are risky for a plain path join: an absolute one such as "/tmp" replaces the folder
  // it is appended to, and an empty one yields the folder itself, here the whole trash. Both have
  // to end as not found, like the climbing names.
  const Case cases[] = {
      {"/api/projects/delete", "filename", "../outside.tresk", 404},
      {"/api/projects/delete", "filename", "../../settings/recent_save_path.json", 404},
      {"/api/projects/delete", "filename", "/etc/passwd", 404},
      {"/api/trash/restore", "trash_id", "..", 404},
      {"/api/trash/restore", "trash_id", "../projects", 404},
      {"/api/trash/restore", "trash_id", "loose.tresk", 404},
      {"/api/trash/restore", "trash_id", "", 404},
      {"/api/trash/restore", "trash_id", "/tmp", 404},
  };
  // Taken once, after the setup and before the first request. Since no case may change anything,
  // one comparison after the loop covers them all.
  auto before = files_by_path();
  for (const auto& c : cases) {
    auto res = post(c.route, {{c.key, c.value}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.route << " " << c.value;
  }
  EXPECT_EQ(files_by_path(), before);
  EXPECT_EQ(common::read_file_bytes(ctx.paths.data_dir / "outside.tresk"), "outside");
  EXPECT_EQ(Json::parse(client.Get("/api/trash")->body), Json::parse(R"({"items":[]})"));

  // Requests that don't fit the routes' records.
  struct Bad {
    const char* route;
    const char* body;
    const char* detail;
  };
  // Three misfits: a missing field, a field of the wrong type and a body that is no object. The
  // detail starts with the field's name in the first two and has no such prefix in the third,
  // where there is no field to name. These bodies bypass post() so that they reach the service
  // exactly as written.
  for (const auto& b :
       {Bad{"/api/projects/rename", R"({"filename":"keep.tresk"})", "new_name: Field required"},
        Bad{"/api/projects/delete", R"({"filename":3})",
            "filename: Input should be a valid string"},
        Bad{"/api/trash/restore", "[]", "Input should be a valid dictionary"}}) {
    auto res = client.Post(b.route, b.body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 422) << b.route;
    EXPECT_EQ(Json::parse(res->body)["detail"], b.detail) << b.route;
  }
  EXPECT_EQ(common::read_file_bytes(project("keep.tresk")), "kept");
}

}  // namespace
}  // namespace quorlin::backend
