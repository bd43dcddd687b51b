#include "backend/http/http_errors.h"
#include "backend/http/router.h"
#include "common/file_io.h"
#include "common/json_text.h"
#include "test_service.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>

#include <sys/stat.h>

namespace quorlin::backend {
namespace {

using common::Json;
using testing::RunningService;
using testing::TempDir;

class ServiceHttpTest : public ::testing::Test {
 protected:
  TempDir data{"http"};
  TempDir resources{"res"};

  // Besides the good files this plants some that must not get out: secret.txt beside the frontend
  // folder, a link to it from inside, and smtp_config.json among the settings. b.json is broken on
  // purpose, and notes.txt is not a settings file.
  void SetUp() override {
    fs::create_directories(resources.path / "frontend" / "js");
    fs::create_directories(resources.path / "settings");
    common::write_file_atomic(resources.path / "frontend" / "index.html", "<html>editor</html>");
    common::write_file_atomic(resources.path / "frontend" / "js" / "app.js", "export {};");
    common::write_file_atomic(resources.path / "secret.txt", "outside");
    fs::create_symlink(resources.path / "secret.txt", resources.path / "frontend" / "link.txt");
    common::write_file_atomic(resources.path / "settings" / "a.json", R"({"grid": 5})");
    common::write_file_atomic(resources.path / "settings" / "b.json", "{not json");
    common::write_file_atomic(resources.path / "settings" / "smtp_config.json", R"({"pw": "x"})");
    common::write_file_atomic(resources.path / "settings" / "notes.txt", "ignored");
  }

  ServiceContext context() {
    return testing::make_test_context(data.path, nullptr, resources.path);
  }
};

TEST_F(ServiceHttpTest, PageStaticHealthAndSettings) {
  RunningService service(context());
  auto client = service.client();

  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, "<html>editor</html>");
  // No other site may frame the editor (a framed "Exit" would post the shutdown).
  EXPECT_EQ(page->get_header_value("X-Frame-Options"), "DENY");
  EXPECT_EQ(page->get_header_value("Content-Security-Policy"), "frame-ancestors 'none'");

  auto js = client.Get("/static/js/app.js");
  ASSERT_TRUE(js);
  EXPECT_EQ(js->status, 200);
  EXPECT_EQ(js->body, "export {};");
  for (const char* path :
       {"/static/missing.js", "/static/../secret.txt", "/static/%2e%2e/secret.txt",
        "/static/js/..%2F..%2Fsecret.txt", "/static/link.txt"}) {
    auto res = client.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 404) << path;
    EXPECT_EQ(res->body.find("outside"), std::string::npos) << path;
  }

  ::setenv("TRESK_PORT", "58731", 1);
  EXPECT_EQ(client.Get("/api/health")->body,
            R"({"ok":true,"app":"Quorlin","version":"1.1.1","creator":"Veltrane","port":58731})");
  ::unsetenv("TRESK_PORT");
  EXPECT_EQ(Json::parse(client.Get("/api/health")->body)["port"], nullptr);

  Json settings = Json::parse(client.Get("/api/settings")->body);
  EXPECT_EQ(settings["a"], Json::parse(R"({"grid": 5})"));
  ASSERT_TRUE(settings["b"].contains("error"));
  EXPECT_EQ(settings["b"].size(), 1u);
  EXPECT_FALSE(settings.contains("smtp_config"));
  EXPECT_FALSE(settings.contains("notes"));
}

// Static files carry validators and must be revalidated; a current copy gets 304 without a body,
// a changed file or a stale validator gets the new content.
TEST_F(ServiceHttpTest, StaticFilesAnswerConditionalRequests) {
  RunningService service(context());
  auto client = service.client();
  auto first = client.Get("/static/js/app.js");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->get_header_value("Cache-Control"), "no-cache");
  std::string etag = first->get_header_value("ETag");
  std::string modified = first->get_header_value("Last-Modified");
  ASSERT_FALSE(etag.empty());
  ASSERT_FALSE(modified.empty());

  struct Case {
    const char* header;
    std::string value;
    int status;
  };
  const Case cases[] = {
      {"If-None-Match", etag, 304},
      {"If-None-Match", "\"other\", " + etag, 304},
      {"If-None-Match", "W/" + etag, 304},
      {"If-None-Match", "\"other\"", 200},
      {"If-Modified-Since", modified, 304},
      {"If-Modified-Since", "Thu, 01 Jan 1998 00:00:00 GMT", 200},
      {"If-Modified-Since", "not a date", 200},
  };
  for (const auto& c : cases) {
    auto res = client.Get("/static/js/app.js", {{c.header, c.value}});
    ASSERT_TRUE(res) << c.header << ": " << c.value;
    EXPECT_EQ(res->status, c.status) << c.header << ": " << c.value;
    EXPECT_EQ(res->body, c.status == 304 ? "" : "export {};") << c.header << ": " << c.value;
    EXPECT_EQ(res->get_header_value("ETag"), etag);
  }
  // A stale ETag decides even when the date would still match.
  auto both = client.Get("/static/js/app.js",
                         {{"If-None-Match", "\"old\""}, {"If-Modified-Since", modified}});
  ASSERT_TRUE(both);
  EXPECT_EQ(both->status, 200);

  // After the file changes, the old validator no longer matches.
  common::write_file_atomic(resources.path / "frontend" / "js" / "app.js",
                            "export const changed = 1;");
  auto changed = client.Get("/static/js/app.js", {{"If-None-Match", etag}});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, "export const changed = 1;");
  EXPECT_NE(changed->get_header_value("ETag"), etag);
}

// Browsers ask for Brotli or gzip; compressing a trace reply of many megabytes for a
// loopback connection would cost far more than sending it (minutes with Brotli).
TEST_F(ServiceHttpTest, RepliesAreSentUncompressed) {
  RunningService service(context());
  auto client = service.client();
  // Keeps the client from decoding anything, so the replies are seen as they were sent.
  client.set_decompress(false);
  httplib::Headers browser = {{"Accept-Encoding", "gzip, deflate, br"}};
  // Covers JSON, an error from a known route, the page, a static file and an unknown route.
  for (const char* path : {"/api/settings", "/api/health", "/api/open/missing.tresk", "/",
                           "/static/js/app.js", "/api/missing"}) {
    auto res = client.Get(path, browser);
    ASSERT_TRUE(res) << path;
    EXPECT_FALSE(res->has_header("Content-Encoding")) << path;
  }
  auto settings = client.Get("/api/settings", browser);
  EXPECT_EQ(Json::parse(settings->body)["a"], Json::parse(R"({"grid": 5})"));
}

TEST_F(ServiceHttpTest, MissingIndexIs500) {
  // SetUp has already written the page, so it is removed before the service starts.
  fs::remove(resources.path / "frontend" / "index.html");
  RunningService service(context());
  auto res = service.client().Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
}

TEST_F(ServiceHttpTest, DocumentRoundTripIsByteIdentical) {
  RunningService service(context());
  auto client = service.client();
  const std::string document =
      R"({"app":"Quorlin","version":"1.000","title":"図面テスト","meta":{"unknown":{"deep":[1,1.0,0.1,1e-05,1e16,-3]}},)"
      R"("layers":[{"id":"layer_01","name":"外形線"}],"entities":[{"id":"e1","type":"line","points":[[0,0],[10.5,2]]}]})";
  auto saved = client.Post("/api/save", R"({"filename":"Round Trip","document":)" + document + "}",
                           "application/json");
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  fs::path file = data.path / "projects" / "Round_Trip.tresk";
  std::string first = common::read_file_bytes(file);
  EXPECT_EQ(first, common::dump_json_file_text(Json::parse(document)));
  EXPECT_NE(first.find("\"図面テスト\""), std::string::npos);
  EXPECT_NE(first.find("[\n        1,\n        1.0,\n        0.1,\n        1e-05,\n        1e+16,"),
            std::string::npos);

  auto opened = client.Get("/api/open/Round%20Trip.tresk");
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->status, 200);
  Json reply = Json::parse(opened->body);
  EXPECT_EQ(reply["filename"], "Round_Trip.tresk");
  EXPECT_EQ(reply["document"], Json::parse(document));

  // Saving the opened document again writes the same bytes.
  client.Post(
      "/api/save",
      common::dump_json_compact(Json{{"filename", "Round Trip"}, {"document", reply["document"]}}),
      "application/json");
  EXPECT_EQ(common::read_file_bytes(file), first);
  EXPECT_EQ(client.Get("/api/projects")->body, R"({"projects":["Round_Trip.tresk"]})");
}

TEST_F(ServiceHttpTest, BadRequestsGetStatusAndDetail) {
  RunningService service(context());
  auto client = service.client();
  struct Case {
    const char* path;
    const char* body;
    int status;
  };
  const Case cases[] = {
      {"/api/save", "not json", 422},
      {"/api/save", "[1,2]", 422},
      {"/api/save", R"({"filename":"x"})", 422},
      {"/api/save", R"({"document":[]})", 422},
      {"/api/save", R"({"filename":5,"document":{}})", 422},
      {"/api/save-as-tresk", R"({"document":{}})", 500},
      {"/api/overwrite-tresk", R"({"document":{},"current_path":7})", 422},
      {"/api/no-such-route", "{}", 404},
  };
  for (const auto& c : cases) {
    auto res = client.Post(c.path, c.body, "application/json");
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path << " " << c.body;
    EXPECT_TRUE(Json::parse(res->body).contains("detail")) << res->body;
  }
  auto missing = client.Get("/api/open/nothing");
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(missing->body, R"({"detail":"Project not found"})");
  EXPECT_TRUE(fs::is_empty(data.path / "projects"));
}

TEST_F(ServiceHttpTest, ForeignHostsAndOriginsAreRefused) {
  RunningService service(context());
  std::string port = std::to_string(service.port());
  struct Case {
    const char* host;
    const char* origin;
    int status;
  };
  const std::string own_host = "127.0.0.1:" + port;
  const std::string local_host = "localhost:" + port;
  const std::string own_origin = "http://127.0.0.1:" + port;
  const Case cases[] = {
      {own_host.c_str(), nullptr, 200},
      {local_host.c_str(), own_origin.c_str(), 200},
      {"evil.example:80", nullptr, 403},
      {"127.0.0.1", nullptr, 403},
      {own_host.c_str(), "http://evil.example", 403},
      {own_host.c_str(), "null", 403},
  };
  for (const auto& c : cases) {
    auto client = service.client();
    httplib::Headers headers{{"Host", c.host}};
    if (c.origin) headers.emplace("Origin", c.origin);
    auto res = client.Post("/api/save", headers, R"({"document":{}})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << c.host << " " << (c.origin ? c.origin : "");
  }
  EXPECT_EQ(fs::exists(data.path / "projects" / "untitled.tresk"), true);
}

// Sends raw request text on a new connection and gives the status of the reply, or 0 when
// the connection ends without one or none comes within 30 s.  The connection stays open for
// writing, as a client waiting for its answer keeps it.
int raw_status(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  timeval wait{30, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return 0;
  }
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string reply;
  char buffer[4096];
  while (reply.find("\r\n") == std::string::npos) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (reply.size() < 12 || reply.compare(0, 5, "HTTP/") != 0) return 0;
  return std::atoi(reply.c_str() + 9);
}

// A concrete path of a route pattern: each group ("([^/]+)", "(.+)") becomes one name.
std::string path_of_pattern(const std::string& pattern) {
  std::string path;
  int depth = 0;
  for (char c : pattern) {
    if (c == '(') {
      if (depth++ == 0) path += "x";
    } else if (c == ')') {
      --depth;
    } else if (depth == 0) {
      path.push_back(c);
    }
  }
  return path;
}

// Every data route asks for the launch's token: another account of the machine reaches the
// loopback port too, and knows no token.
TEST_F(ServiceHttpTest, EveryApiRouteRefusesARequestWithoutTheToken) {
  RunningService service(context());
  Service table(context());
  const std::string token = testing::kTestToken;
  std::string last_differs = token;
  last_differs.back() = last_differs.back() == '0' ? '1' : '0';
  std::string first_differs = token;
  first_differs.front() = first_differs.front() == '0' ? '1' : '0';
  struct Case {
    const char* name;
    std::optional<std::string> token;
  };
  const Case cases[] = {
      {"absent", std::nullopt},
      {"empty", std::string()},
      {"wrong", std::string("not-the-token")},
      {"last character differs", last_differs},
      {"first character differs", first_differs},
      {"prefix", token.substr(0, token.size() - 1)},
      {"longer", token + "0"},
      {"other case", std::string("0123456789ABCDEF0123456789ABCDEF")},
  };
  std::size_t api_routes = 0;
  for (const auto& route : table.routes()) {
    const std::string path = path_of_pattern(route.pattern);
    if (!path.starts_with("/api/")) continue;
    ++api_routes;
    for (const auto& c : cases) {
      httplib::Client client("127.0.0.1", service.port());
      httplib::Headers headers;
      if (c.token) headers.emplace("X-Quorlin-Token", *c.token);
      auto res = route.method == "GET"
                     ? client.Get(path.c_str(), headers)
                     : client.Post(path.c_str(), headers, R"({"filename":"x","document":{}})",
                                   "application/json");
      ASSERT_TRUE(res) << route.method << " " << path << " " << c.name;
      EXPECT_EQ(res->status, 403) << route.method << " " << path << " " << c.name;
      EXPECT_EQ(res->body, R"({"detail":"Forbidden: missing or wrong service token"})") << path;
    }
  }
  // The table holds every route the editor calls (a lost registration shows here too).
  EXPECT_GE(api_routes, 30u);
  EXPECT_TRUE(fs::is_empty(data.path / "projects"));
  // With the token the same requests are served; the page and its assets never ask for it.
  auto client = service.client();
  auto health = client.Get("/api/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  auto saved = client.Post("/api/save", R"({"filename":"x","document":{}})", "application/json");
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->status, 200);
  httplib::Client bare("127.0.0.1", service.port());
  for (const char* path : {"/", "/static/js/app.js"}) {
    auto res = bare.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
  }
}

// The token is checked before the body is read: a request announcing a gigabyte it never
// sends is answered at once instead of holding a connection and a buffer.
TEST_F(ServiceHttpTest, ARequestWithoutTheTokenIsRefusedBeforeItsBody) {
  RunningService service(context());
  const std::string host = "Host: 127.0.0.1:" + std::to_string(service.port()) + "\r\n";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(raw_status(service.port(), "POST /api/save HTTP/1.1\r\n" + host +
                                           "Content-Type: application/json\r\n"
                                           "Content-Length: 400000000\r\n\r\n{"),
            403);
  EXPECT_EQ(raw_status(service.port(), "POST /api/import-file HTTP/1.1\r\n" + host +
                                           "X-Quorlin-Token: wrong\r\n"
                                           "Content-Type: multipart/form-data; boundary=b\r\n"
                                           "Transfer-Encoding: chunked\r\n\r\n5\r\n--b\r\n"),
            403);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// A page of another site (another port of this machine included) can make the browser send
// a request without an Origin; the browser's Sec-Fetch-Site tells it apart.
TEST_F(ServiceHttpTest, CrossSiteRequestsAreRefused) {
  RunningService service(context());
  struct Case {
    const char* site;
    int status;
  };
  const Case cases[] = {
      {nullptr, 200},      {"same-origin", 200}, {"none", 200},
      {"cross-site", 403}, {"same-site", 403},   {"Cross-Site", 403},
  };
  for (const auto& c : cases) {
    auto client = service.client();
    httplib::Headers headers;
    if (c.site) headers.emplace("Sec-Fetch-Site", c.site);
    for (const char* path : {"/api/health", "/api/plugins-py", "/api/projects"}) {
      auto res = client.Get(path, headers);
      ASSERT_TRUE(res) << path;
      EXPECT_EQ(res->status, c.status) << path << " " << (c.site ? c.site : "(none)");
    }
    fs::remove(data.path / "projects" / "site.tresk");
    auto res = client.Post("/api/save", headers, R"({"filename":"site","document":{}})",
                           "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status) << (c.site ? c.site : "(none)");
    EXPECT_EQ(fs::exists(data.path / "projects" / "site.tresk"), c.status == 200);
  }
  // The page itself may be opened from a link on another site; only the data routes refuse.
  auto page = service.client().Get("/", {{"Sec-Fetch-Site", "cross-site"}});
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
}

// The editor's preferences live in the data folder: a restart, and a second service on
// another port (a second window), see what the first one kept.
TEST_F(ServiceHttpTest, PreferencesAreKeptAcrossRestartsAndPorts) {
  const std::string changes =
      R"({"language":"en","recent_files":["plan","box"],"trace_presets":[{"name":"fine","settings":{"threshold":150}}],"export":{"format":"dxf"}})";
  const std::string kept =
      R"({"language":"en","recent_files":["plan","box"],"trace_presets":[{"name":"fine","settings":{"threshold":150}}],"export":{"format":"dxf"}})";
  {
    RunningService service(context());
    auto client = service.client();
    auto empty = client.Get("/api/preferences");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 200);
    EXPECT_EQ(empty->body, "{}");
    auto set = client.Post("/api/preferences", changes, "application/json");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    EXPECT_EQ(set->body, kept);
    // A change names only what changes; null removes one.
    auto more =
        client.Post("/api/preferences", R"({"language":"ja","export":null})", "application/json");
    ASSERT_TRUE(more);
    EXPECT_EQ(
        more->body,
        R"({"language":"ja","recent_files":["plan","box"],"trace_presets":[{"name":"fine","settings":{"threshold":150}}]})");
    // The editor's settings listing does not show them.
    auto settings = client.Get("/api/settings");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->body.find("recent_files"), std::string::npos);
  }
  RunningService restarted(context());
  RunningService other_port(context());
  ASSERT_NE(restarted.port(), other_port.port());
  auto change =
      restarted.client().Post("/api/preferences", R"({"language":"en"})", "application/json");
  ASSERT_TRUE(change);
  auto seen = other_port.client().Get("/api/preferences");
  ASSERT_TRUE(seen);
  EXPECT_EQ(
      seen->body,
      R"({"language":"en","recent_files":["plan","box"],"trace_presets":[{"name":"fine","settings":{"threshold":150}}]})");
}

TEST_F(ServiceHttpTest, PreferencesOfAnotherKindAreRefused) {
  RunningService service(context());
  struct Case {
    const char* body;
    const char* detail;
  };
  const Case cases[] = {
      {R"({"language":"de"})", "Preference language must be \"ja\" or \"en\""},
      {R"({"language":1})", "Preference language must be \"ja\" or \"en\""},
      {R"({"recent_files":"plan"})",
       "Preference recent_files must be an array of at most 50 texts"},
      {R"({"recent_files":[1]})", "Preference recent_files must be an array of at most 50 texts"},
      {R"({"trace_presets":["fine"]})",
       "Preference trace_presets must be an array of at most 200 objects"},
      {R"({"export":[]})", "Preference export must be an object"},
      {R"({"view":true})", "Preference view must be an object"},
      {R"({"import":"active"})", "Preference import must be an object"},
      {R"({"theme":"dark"})", "Unknown preference: theme"},
      {R"({"language":"en","theme":"dark"})", "Unknown preference: theme"},
      {R"([])", "Input should be a valid dictionary"},
  };
  for (const auto& c : cases) {
    auto res = service.client().Post("/api/preferences", c.body, "application/json");
    ASSERT_TRUE(res) << c.body;
    EXPECT_EQ(res->status, 422) << c.body;
    EXPECT_EQ(res->body, Json({{"detail", c.detail}}).dump()) << c.body;
  }
  // Nothing of a refused change is kept, not even its valid part.
  EXPECT_EQ(service.client().Get("/api/preferences")->body, "{}");
}

// Another account of the machine can't read the user's drawings, uploads or state files:
// folders are 0700 and files 0600, also where an older version made the folders 0755.
TEST_F(ServiceHttpTest, TheDataFolderIsPrivateToTheUser) {
  const mode_t previous = ::umask(022);
  TempDir old_data{"http_old"};
  for (const char* dir : {"projects", "exports", "uploads", "settings"}) {
    fs::create_directories(old_data.path / dir);
    fs::permissions(old_data.path / dir, fs::perms(0755), fs::perm_options::replace);
  }
  fs::permissions(old_data.path, fs::perms(0755), fs::perm_options::replace);
  {
    RunningService service(testing::make_test_context(old_data.path, nullptr, resources.path));
    auto client = service.client();
    EXPECT_EQ(client.Post("/api/save", R"({"filename":"plan","document":{}})", "application/json")
                  ->status,
              200);
    EXPECT_EQ(
        client
            .Post(
                "/api/export/svg",
                R"({"filename":"plan","document":{"entities":[{"type":"rect","x":1,"y":1,"width":5,"height":5}]}})",
                "application/json")
            ->status,
        200);
    httplib::MultipartFormDataItems upload = {
        {"file",
         common::read_file_bytes(fs::path(QUORLIN_SOURCE_DIR) /
                                 "tests/backend/fixtures/trace/shapes.png"),
         "shapes.png", "image/png"}};
    EXPECT_EQ(client.Post("/api/upload-image", upload)->status, 200);
    EXPECT_EQ(client.Post("/api/preferences", R"({"language":"en"})", "application/json")->status,
              200);
    EXPECT_EQ(
        client.Post("/api/recovery", R"({"filename":"plan","document":{}})", "application/json")
            ->status,
        200);
  }
  ::umask(previous);
  auto mode_of = [](const fs::path& p) {
    return static_cast<unsigned>(fs::status(p).permissions()) & 0777u;
  };
  EXPECT_EQ(mode_of(old_data.path), 0700u);
  std::size_t files = 0;
  std::set<std::string> folders_with_files;
  for (const auto& entry : fs::recursive_directory_iterator(old_data.path)) {
    if (entry.is_directory()) {
      EXPECT_EQ(mode_of(entry.path()), 0700u) << entry.path();
    } else {
      EXPECT_EQ(mode_of(entry.path()), 0600u) << entry.path();
      folders_with_files.insert(entry.path().parent_path().filename().string());
      ++files;
      EXPECT_EQ(common::read_file_bytes(entry.path()).find(testing::kTestToken), std::string::npos)
          << entry.path();
    }
  }
  // The save, the export, the upload and the state files were all looked at.
  EXPECT_TRUE(folders_with_files.count("projects") && folders_with_files.count("exports") &&
              folders_with_files.count("uploads") && folders_with_files.count("settings"))
      << files;
}

TEST_F(ServiceHttpTest, JsonRoutesTakeOnlyJson) {
  RunningService service(context());
  auto client = service.client();
  struct Case {
    const char* content_type;
    int status;
  };
  const Case cases[] = {
      {"application/json", 200},
      {"application/json; charset=utf-8", 200},
      {"Application/JSON", 200},
      {"text/plain", 415},
      {"text/plain; charset=application/json", 415},
      {"application/x-www-form-urlencoded", 415},
      {"multipart/form-data; boundary=x", 400},  // the library refuses the unreadable form first
      {"application/jsonp", 415},
      {"application/json-patch+json", 415},
  };
  for (const auto& c : cases) {
    fs::remove(data.path / "projects" / "typed.tresk");
    auto res = client.Post("/api/save", R"({"filename":"typed","document":{}})", c.content_type);
    ASSERT_TRUE(res) << c.content_type;
    EXPECT_EQ(res->status, c.status) << c.content_type;
    EXPECT_EQ(fs::exists(data.path / "projects" / "typed.tresk"), c.status == 200)
        << c.content_type;
    if (c.status == 415) {
      EXPECT_EQ(res->body, R"({"detail":"Content-Type must be application/json"})");
    }
  }
  // A body without any Content-Type is refused too; the plug-in route is a JSON route as well.
  const std::string port = std::to_string(service.port());
  EXPECT_EQ(
      raw_status(service.port(), "POST /api/save HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" +
                                     testing::token_header_line() + "Content-Length: 2\r\n\r\n{}"),
      415);
  auto plugin = client.Post("/api/plugins-py/any/run", "{}", "text/plain");
  ASSERT_TRUE(plugin);
  EXPECT_EQ(plugin->status, 415);
}

// HTTP gives a request without Content-Length (and not chunked) an empty body: it is answered
// at once, as the route answers an empty body, instead of after waiting for more bytes.
TEST_F(ServiceHttpTest, PostWithoutLengthIsAnEmptyBody) {
  RunningService service(context());
  const std::string host =
      "Host: 127.0.0.1:" + std::to_string(service.port()) + "\r\n" + testing::token_header_line();
  EXPECT_EQ(raw_status(service.port(), "POST /api/save HTTP/1.1\r\n" + host + "\r\n"), 422);
  EXPECT_EQ(raw_status(service.port(), "POST /api/save HTTP/1.1\r\n" + host +
                                           "Content-Type: application/json\r\n\r\n"),
            422);
}

TEST_F(ServiceHttpTest, ErrorRepliesAreValidUtf8WhateverTheRequestHeld) {
  RunningService service(context());
  auto client = service.client();
  const std::string bodies[] = {
      "{\"filename\":\"\xff\xfe\"}",
      "{\"filename\":\"a\xc3\"",
      "\xed\xa0\x80",
      "{\"document\":{}, \"filename\": \"\xf4\x90\x80\x80\"",
  };
  for (const auto& body : bodies) {
    auto res = client.Post("/api/save", body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 422) << res->body;
    EXPECT_EQ(valid_utf8(res->body), res->body);
    Json reply = Json::parse(res->body);  // throws on invalid UTF-8
    EXPECT_TRUE(reply.contains("detail"));
  }
  struct Case {
    std::string text;
    std::string valid;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"図面", "図面"},
      {"a\xff"
       "b",
       "a\uFFFD"
       "b"},
      {"\xc3", "\uFFFD"},
      {"\xc0\xaf", "\uFFFD\uFFFD"},            // over-long form
      {"\xed\xa0\x80", "\uFFFD\uFFFD\uFFFD"},  // surrogate
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(valid_utf8(c.text), c.valid) << c.text;
}

// The one mapping of failures to replies: each kind of domain refusal gets its status with its
// text as "detail", the routes' own refusals keep theirs, anything else is a bare 500.
TEST(RunGuarded, AnswersEachKindOfFailureWithItsStatusAndDetail) {
  struct Case {
    std::function<void()> fail;
    int status;
    std::string detail;
  };
  const Case cases[] = {
      {[] { throw DomainError(ErrorKind::not_found, "Project not found"); }, 404,
       "Project not found"},
      {[] { throw DomainError(ErrorKind::conflict, "A project with that name already exists"); },
       409, "A project with that name already exists"},
      {[] { throw DomainError(ErrorKind::bad_input, "Invalid settings: x"); }, 400,
       "Invalid settings: x"},
      {[] { throw DomainError(ErrorKind::invalid_field, "Input nested deeper than 512 levels"); },
       422, "Input nested deeper than 512 levels"},
      {[] {
         throw DomainError(ErrorKind::dialog_unavailable, "保存ダイアログを起動できません: x");
       },
       500, "保存ダイアログを起動できません: x"},
      {[] { throw DomainError(ErrorKind::plugin_timed_out, "Plugin timed out after 1 s"); }, 500,
       "Plugin timed out after 1 s"},
      {[] { throw DomainError(ErrorKind::plugins_busy, "Plug-ins are busy; try again later"); },
       503, "Plug-ins are busy; try again later"},
      {[] {
         throw DomainError(ErrorKind::write_failed,
                           "No space left on device while saving plan.tresk");
       },
       500, "No space left on device while saving plan.tresk"},
      {[] { throw DomainError(ErrorKind::not_found, "File not found: a\xff"); }, 404,
       "File not found: a\uFFFD"},
      {[] { throw RequestError("svg: Field required"); }, 422, "svg: Field required"},
      {[] { throw HttpError(400, "Unsupported file type"); }, 400, "Unsupported file type"},
      {[] { throw std::runtime_error("plug-in x raised ValueError"); }, 500,
       "Internal Server Error"},
  };
  for (const auto& c : cases) {
    httplib::Request req;
    req.method = "GET";
    req.path = "/api/test";
    httplib::Response res;
    ::testing::internal::CaptureStderr();
    run_guarded([&](const httplib::Request&, httplib::Response&) { c.fail(); }, req, res);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(res.status, c.status) << c.detail;
    EXPECT_EQ(res.get_header_value("Content-Type"), "application/json") << c.detail;
    EXPECT_EQ(res.body, Json({{"detail", c.detail}}).dump()) << c.detail;
  }
}

// Two services can't share a port: the second bind fails instead of splitting the requests
// between two data folders.  Once the first has ended, its port is free again at once, even
// with its closed connections still lingering (a quick reopen keeps the editor's origin).
TEST_F(ServiceHttpTest, ATakenPortIsRefusedAndAFreedOneTakenAtOnce) {
  TempDir other_data{"http_other"};
  // Kept outside the block, because the port is needed after the first service is gone.
  int port = 0;
  {
    RunningService first(context());
    port = first.port();
    // Has its own data folder, so sharing the port would really mean two sets of projects behind
    // one address.
    Service second(testing::make_test_context(other_data.path, nullptr, resources.path));
    EXPECT_FALSE(second.bind(port));
    // Connections the service closes first linger on its side after it has ended.
    for (int i = 0; i < 3; ++i) {
      auto client = first.client();
      // Together with the Connection header this makes every round use a new connection that the
      // service closes after its reply.
      client.set_keep_alive(false);
      auto res = client.Get("/api/health", {{"Connection", "close"}});
      ASSERT_TRUE(res);
    }
  }
  // Both earlier services were destroyed at the end of the block. One bind attempt has to succeed,
  // with no retry or pause.
  Service reopened(testing::make_test_context(other_data.path, nullptr, resources.path));
  EXPECT_TRUE(reopened.bind(port));
}

// A loopback connection to port, or -1.
int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the service closed fd within wait_ms (end of stream or reset, no reply).
bool closed_within(int fd, int wait_ms) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, wait_ms) <= 0) return false;
  char byte;
  return ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
}

std::size_t resident_bytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Silent connections and connections whose headers trickle in hold no worker: health answers
// at once while 100 of them are open, and each is closed once the header time has passed.
TEST_F(ServiceHttpTest, SlowAndSilentConnectionsBlockNothingAndAreClosed) {
  ServiceContext ctx = context();
  ctx.header_timeout = std::chrono::milliseconds(1500);
  RunningService service(ctx);
  const std::string line =
      "GET /api/health HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service.port()) + "\r\n";
  std::vector<int> hostile;
  for (int i = 0; i < 100; ++i) {
    int fd = connect_to(service.port());
    ASSERT_GE(fd, 0);
    // Every other one sends its first header line and then stalls.
    if (i % 2 == 1) ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    hostile.push_back(fd);
  }
  auto client = service.client();
  client.set_read_timeout(1, 0);
  client.set_connection_timeout(1, 0);
  for (int i = 0; i < 3; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto res = client.Get("/api/health");
    ASSERT_TRUE(res) << "health unanswered with 100 stalled connections open";
    EXPECT_EQ(res->status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  // One more header byte now and then does not keep a connection open.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  for (std::size_t i = 1; i < hostile.size(); i += 2) ::send(hostile[i], "X", 1, MSG_NOSIGNAL);
  int closed = 0;
  for (int fd : hostile) {
    closed += closed_within(fd, 3000);
    ::close(fd);
  }
  EXPECT_EQ(closed, 100);
}

// Connections past the limit are closed at once rather than queued; those within it wait.
TEST_F(ServiceHttpTest, ConnectionsPastTheLimitAreClosedAtOnce) {
  ServiceContext ctx = context();
  ctx.max_connections = 4;
  RunningService service(ctx);
  // The service's own start-up probe may still be closing: wait until four fit.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  std::vector<int> within, beyond;
  for (int i = 0; i < 4; ++i) within.push_back(connect_to(service.port()));
  for (int i = 0; i < 3; ++i) beyond.push_back(connect_to(service.port()));
  for (int fd : beyond) {
    EXPECT_TRUE(closed_within(fd, 1000));
    ::close(fd);
  }
  for (int fd : within) {
    EXPECT_FALSE(closed_within(fd, 0));
    ::close(fd);
  }
}

// A chunked body is held to the same limit as any other: 413 once the limit is passed,
// without the service reading (or keeping) the rest.
TEST_F(ServiceHttpTest, ChunkedBodyOverTheLimitGets413WithoutBeingHeld) {
  ServiceContext ctx = context();
  ctx.max_request_bytes = 1u << 20;
  RunningService service(ctx);
  int fd = connect_to(service.port());
  ASSERT_GE(fd, 0);
  const std::string head =
      "POST /api/save HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(service.port()) +
      "\r\nContent-Type: application/json\r\n" + testing::token_header_line() +
      "Transfer-Encoding: chunked\r\n\r\n";
  ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  const std::size_t before = resident_bytes();
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    const std::string chunk = "10000\r\n" + std::string(0x10000, ' ') + "\r\n";
    // 256 MB in all, unless the service ends the connection first.
    for (int i = 0; i < 4096 && !stop; ++i)
      if (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) < 0) break;
  });
  auto start = std::chrono::steady_clock::now();
  std::string reply;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (reply.find("\r\n\r\n") == std::string::npos && ::poll(&p, 1, 20000) > 0) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    reply.append(buffer, static_cast<std::size_t>(n));
  }
  auto took = std::chrono::steady_clock::now() - start;
  const std::size_t grown = resident_bytes() - std::min(before, resident_bytes());
  stop = true;
  ::shutdown(fd, SHUT_RDWR);
  sender.join();
  ::close(fd);
  EXPECT_EQ(reply.compare(0, 12, "HTTP/1.1 413"), 0) << reply;
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_LT(grown, std::size_t{64} << 20);
  EXPECT_FALSE(fs::exists(data.path / "projects" / "untitled.tresk"));
}

// The highest resident size since the last reset_peak_resident, in bytes (0 when unknown).
std::size_t peak_resident_bytes() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  std::size_t kib = 0;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::sscanf(line, "VmHWM: %zu kB", &kib) == 1) break;
  std::fclose(f);
  return kib * 1024;
}

// Starts a new peak at the resident size of now; false when the system can't.
bool reset_peak_resident() {
  FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool written = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && written;
}

// A big save holds little more than its body: a tree of a drawing's points costs dozens of
// times their text (a 160 MB body peaked at 4.4 GB), so the document is written from the
// text, and the file is still the tree's file form.  Client and service share the process,
// and the sanitizers' allocator keeps freed blocks resident for a while: the bound covers the
// copies of the body on both sides and the buffers it grew through (about 6 times the body
// here; a tree of the document passes 50 times).
TEST_F(ServiceHttpTest, BigSavePeaksAtAFewTimesItsBody) {
  RunningService service(context());
  auto client = service.client();
  std::string document = R"({"app":"Quorlin","version":"1.000","layers":[],"entities":[)";
  for (int i = 0; document.size() < (8u << 20); ++i) {
    document += (i ? "," : "") + std::string(R"({"type":"polyline","points":[)");
    for (int k = 0; k < 100; ++k)
      document += (k ? ",[" : "[") + std::to_string(i % 997) + "." + std::to_string(k) + ",-" +
                  std::to_string(k) + "]";
    document += "]}";
  }
  document += "]}";
  const std::string body = R"({"filename":"big","document":)" + document + "}";
  if (!reset_peak_resident()) GTEST_SKIP() << "the peak resident size can't be reset here";
  const std::size_t before = resident_bytes();
  auto saved = client.Post("/api/save", body, "application/json");
  const std::size_t grown = peak_resident_bytes() - std::min(before, peak_resident_bytes());
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  EXPECT_LT(grown, 15 * body.size());
  EXPECT_EQ(common::read_file_bytes(data.path / "projects" / "big.tresk"),
            common::dump_json_file_text(common::parse_json_text(document)));
}

// A document object of 200,000 keys is saved and opened again with its keys in order (each
// took 18 s and more when every key was looked up in the ordered object; the bound is
// generous for slow builds).
TEST_F(ServiceHttpTest, ManyKeysSaveAndOpenInOrder) {
  RunningService service(context());
  auto client = service.client();
  constexpr int kKeys = 200000;
  std::string body = R"({"filename":"keys","document":{"entities":[],"meta":{)";
  for (int i = 0; i < kKeys; ++i)
    body += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  body += R"(,"k5":-5}}})";
  auto start = std::chrono::steady_clock::now();
  auto saved = client.Post("/api/save", body, "application/json");
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->status, 200) << saved->body;
  auto opened = client.Get("/api/open/keys.tresk");
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  Json reply = common::parse_json_text(opened->body);
  const Json& meta = reply["document"]["meta"];
  ASSERT_EQ(meta.size(), static_cast<std::size_t>(kKeys));
  EXPECT_EQ(meta.begin().key(), "k0");
  EXPECT_EQ((--meta.end()).key(), "k199999");
  EXPECT_EQ(meta["k5"], -5);
}

TEST_F(ServiceHttpTest, OversizedBodiesGet413AndWriteNothing) {
  ServiceContext ctx = context();
  // A small limit set on this test's own context makes a body of a few kilobytes too large.
  ctx.max_request_bytes = 1024;
  RunningService service(ctx);
  // The padding alone is 4096 bytes, four times the limit. The JSON itself is valid, so size is
  // the one reason to refuse it.
  std::string big = R"({"filename":"big","document":{"pad":")" + std::string(4096, 'x') + "\"}}";
  auto res = service.client().Post("/api/save", big, "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_EQ(res->body, R"({"detail":"Request body too large"})");
  EXPECT_FALSE(fs::exists(data.path / "projects" / "big.tresk"));
}

}  // namespace
}  // namespace quorlin::backend
