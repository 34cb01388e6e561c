#include "tests/support/backend_fixture.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kelvara::testing {
namespace {

class BackendFixtureTest : public ::testing::Test {
 protected:
  // Reset before every test, since the instance from shared() carries users, faults and logs from
  // one test to the next.
  void SetUp() override { backend().reset(); }
  static BackendFixture& backend() { return BackendFixture::shared(); }
};

// A full tasks row with nulls for the optional columns, usable both in a device upsert and in
// json_populate_record for SQL.
nlohmann::json taskRow(const std::string& id, const std::string& userId, const std::string& title) {
  return {{"id", id}, {"user_id", userId}, {"title", title}, {"notes", nullptr}, {"estimated_pomodoros", 2},
          {"completed_pomodoros", 0}, {"is_completed", false}, {"completed_at", nullptr}, {"is_pinned", false},
          {"sort_order", 1}, {"parent_id", nullptr}, {"due_date", "2026-03-02"}, {"due_time", 600},
          {"reminder_at", nullptr}, {"tags", "work"}, {"series_id", nullptr}, {"occurrence_date", nullptr},
          {"created_at", "2026-03-01T08:00:00.000Z"}, {"updated_at", "2026-03-01T08:05:00.000Z"},
          {"deleted_at", nullptr}};
}

TEST_F(BackendFixtureTest, TheSecondDeviceWritesUnderRowLevelSecurityAndSqlSeesIt) {
  const BackendUser owner = backend().makeUser({.email = "owner@example.test"});
  const BackendUser other = backend().makeUser();
  const std::string id = "6f1c2a8e-0000-4000-8000-000000000001";

  const nlohmann::json written =
      backend().device(owner, {{"op", "upsert"}, {"table", "tasks"}, {"row", taskRow(id, owner.id, "Write report")}});
  ASSERT_TRUE(written.at("error").is_null()) << written.dump();
  EXPECT_EQ(written.at("status"), 201);
  // The returned timestamp is in the database's form: ".000Z" as sent comes back as "+00:00".
  EXPECT_EQ(written.at("data").at("updated_at"), "2026-03-01T08:05:00+00:00");

  const nlohmann::json rows = backend().sql("select title, user_id::text from public.tasks where id = $1", {id});
  EXPECT_EQ(rows, nlohmann::json::parse(R"([{"title":"Write report","user_id":")" + owner.id + R"("}])"));

  const nlohmann::json seen = backend().device(
      other, {{"op", "select"}, {"table", "tasks"}, {"order", {{"column", "updated_at"}, {"ascending", false}}}});
  // Another user's select returns nothing: row-level security hides the owner's row.
  EXPECT_EQ(seen.at("data"), nlohmann::json::array());
  const nlohmann::json over =
      backend().device(other, {{"op", "upsert"}, {"table", "tasks"}, {"row", taskRow(id, other.id, "Taken")}});
  EXPECT_EQ(over.at("status"), 403);
  // Upserting the same id as another user is refused with 403 and SQLSTATE 42501, insufficient
  // privilege.
  EXPECT_EQ(over.at("error").at("code"), "42501");

  const nlohmann::json users = backend().sql("select email from auth.users order by email");
  // Exactly the two users made in this test, which relies on the reset in SetUp.
  EXPECT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0].at("email"), "owner@example.test");
}

TEST_F(BackendFixtureTest, FaultsReachTheClientAndTheLogHoldsTheCallWithoutItsToken) {
  const BackendUser user = backend().makeUser();
  BackendFault fault;
  fault.method = "POST";
  fault.pathPattern = "/rest/v1/tasks";
  fault.status = 503;
  fault.body = R"({"message":"maintenance"})";
  // The fault answers the first matching POST with 503 and this body; the next identical upsert
  // succeeds, so it fires once.
  backend().fault(fault);

  const std::string id = "6f1c2a8e-0000-4000-8000-000000000002";
  const nlohmann::json refused =
      backend().device(user, {{"op", "upsert"}, {"table", "tasks"}, {"row", taskRow(id, user.id, "A")}});
  EXPECT_EQ(refused.at("status"), 503);
  const nlohmann::json accepted =
      backend().device(user, {{"op", "upsert"}, {"table", "tasks"}, {"row", taskRow(id, user.id, "A")}});
  EXPECT_EQ(accepted.at("status"), 201);

  const nlohmann::json log = backend().requests();
  ASSERT_EQ(log.size(), 2u);
  for (const nlohmann::json& entry : log) {
    EXPECT_EQ(entry.at("method"), "POST");
    EXPECT_EQ(entry.at("path"), "/rest/v1/tasks");
    // Both calls are logged, the faulted one included, and the authorization header is stored as a
    // placeholder naming only the token's subject.
    EXPECT_EQ(entry.at("headers").at("authorization"), "Bearer <jwt sub=" + user.id + ">");
  }
  EXPECT_EQ(log.dump().find(user.accessToken), std::string::npos);
  // Neither the user's token nor the anon key may appear anywhere in the serialised log.
  EXPECT_EQ(log.dump().find(backend().anonKey()), std::string::npos);
}

TEST_F(BackendFixtureTest, RunUntilPumpsTheMainLoopWhileAnAsyncRequestIsAnswered) {
  backend().setRpcRows("leaderboard_top", nlohmann::json::parse(R"([{"window_kind":"day","rank":1}])"));
  const BackendUser user = backend().makeUser();

  g_autoptr(SoupSession) session = soup_session_new();
  const std::string address = backend().url() + "/rest/v1/rpc/leaderboard_top";
  g_autoptr(SoupMessage) message = soup_message_new("POST", address.c_str());
  SoupMessageHeaders* headers = soup_message_get_request_headers(message);
  soup_message_headers_replace(headers, "apikey", backend().anonKey().c_str());
  soup_message_headers_replace(headers, "Authorization", ("Bearer " + user.accessToken).c_str());
  const std::string body = R"({"tz_offset_minutes":480})";
  g_autoptr(GBytes) bytes = g_bytes_new(body.data(), body.size());
  // The request is built by hand with libsoup, with the anon key as apikey and the user's token as
  // bearer.
  soup_message_set_request_body_from_bytes(message, "application/json", bytes);

  struct Outcome {
    bool done = false;
    std::string text;
  } outcome;
  // The callback runs from the main loop, so it fires only while runUntil pumps it; outcome stays
  // on the stack until then.
  soup_session_send_and_read_async(
      session, message, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        g_autoptr(GBytes) reply = soup_session_send_and_read_finish(SOUP_SESSION(source), result, nullptr);
        if (reply) {
          gsize size = 0;
          const auto* text = static_cast<const char*>(g_bytes_get_data(reply, &size));
          // A failed read leaves the text empty but still sets done, so the wait ends and the
          // parse below fails the test.
          out->text.assign(text ? text : "", size);
        }
        out->done = true;
      },
      &outcome);
  ASSERT_TRUE(BackendFixture::runUntil([&] { return outcome.done; }));
  EXPECT_EQ(soup_message_get_status(message), 200u);
  EXPECT_EQ(nlohmann::json::parse(outcome.text), nlohmann::json::parse(R"([{"window_kind":"day","rank":1}])"));
  // Each RPC call is recorded with its arguments and the caller's id taken from the token.
  EXPECT_EQ(backend().rpcCalls(),
            nlohmann::json::parse(R"([{"fn":"leaderboard_top","tz_offset_minutes":480,"user_id":")" + user.id +
                                  R"("}])"));
}

// A realtime socket through libsoup, as the program's own client will hold one.
struct RealtimeSocket {
  // Owned here and unreffed on destruction; frames holds every text message parsed as JSON.
  SoupWebsocketConnection* connection = nullptr;
  std::vector<nlohmann::json> frames;
  bool closed = false;

  ~RealtimeSocket() {
    if (connection) g_object_unref(connection);
  }
  bool has(const std::string& event) const {
    // Frames are arrays shaped like the join below: join ref, ref, topic, event, payload, so index
    // 3 is the event.
    for (const auto& frame : frames)
      if (frame[3] == event) return true;
    return false;
  }
};

TEST_F(BackendFixtureTest, ARealtimeSocketReceivesTheUsersSqlChangesAndADropClosesIt) {
  const BackendUser user = backend().makeUser();
  g_autoptr(SoupSession) session = soup_session_new();
  std::string address = backend().url() + "/realtime/v1/websocket?apikey=" + backend().anonKey() + "&vsn=2.0.0";
  address.replace(0, 4, "ws");
  g_autoptr(SoupMessage) message = soup_message_new("GET", address.c_str());
  RealtimeSocket socket;
  bool connectDone = false;
  struct Pending {
    RealtimeSocket* socket;
    bool* done;
  } pending{&socket, &connectDone};
  soup_session_websocket_connect_async(
      session, message, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        p->socket->connection = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr);
        *p->done = true;
      },
      &pending);
  ASSERT_TRUE(BackendFixture::runUntil([&] { return connectDone; }));
  ASSERT_NE(socket.connection, nullptr);
  g_signal_connect(socket.connection, "message", G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer data) {
    gsize size = 0;
    const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    static_cast<RealtimeSocket*>(data)->frames.push_back(nlohmann::json::parse(std::string(text, size)));
  }), &socket);
  g_signal_connect(socket.connection, "closed", G_CALLBACK(+[](SoupWebsocketConnection*, gpointer data) {
    static_cast<RealtimeSocket*>(data)->closed = true;
  }), &socket);

  const nlohmann::json join = {"1", "1", "realtime:sync:" + user.id, "phx_join",
                               {{"config", {{"postgres_changes", {{{"event", "*"}, {"schema", "public"}, {"table", "tasks"}}}}}},
                                {"access_token", user.accessToken}}};
  soup_websocket_connection_send_text(socket.connection, join.dump().c_str());
  ASSERT_TRUE(BackendFixture::runUntil([&] { return socket.has("system"); }));
  // Waiting for the system event means earlier frames are in; the first of them must be the join
  // reply with status ok.
  EXPECT_EQ(socket.frames[0][4]["status"], "ok");

  const std::string id = "6f1c2a8e-0000-4000-8000-000000000003";
  backend().sql("insert into public.tasks select * from json_populate_record(null::public.tasks, $1)",
                {taskRow(id, user.id, "From SQL").dump()});
  ASSERT_TRUE(BackendFixture::runUntil([&] { return socket.has("postgres_changes"); }));
  const nlohmann::json& change = socket.frames.back();
  EXPECT_EQ(change[4]["data"]["type"], "INSERT");
  EXPECT_EQ(change[4]["data"]["record"]["id"], id);
  // The change carries the id the join reply gave to the postgres_changes subscription.
  EXPECT_EQ(change[4]["ids"], nlohmann::json::array({socket.frames[0][4]["response"]["postgres_changes"][0]["id"]}));

  backend().dropRealtime();
  EXPECT_TRUE(BackendFixture::runUntil([&] { return socket.closed; }));
}

// Run only as the child of the test below: starts its own stand-in, reports where it lives and
// waits to be killed.
TEST(BackendFixtureChild, DISABLED_StartsAndWaits) {
  BackendFixture fixture;
  const char* report = std::getenv("KELVARA_BACKEND_CHILD_REPORT");
  ASSERT_NE(report, nullptr);
  {
    std::ofstream out(std::string(report) + ".tmp");
    out << fixture.workDir() << "\n" << fixture.pid() << "\n";
  }
  // Written to .tmp and renamed into place, so the parent, which polls only for the file's
  // existence, never reads it half-written.
  std::filesystem::rename(std::string(report) + ".tmp", report);
  // pause() in a loop keeps the child waiting until SIGKILL, even if another signal wakes it.
  for (;;) pause();
}

// A zombie counts as gone: nothing reaps the orphans of a killed process here.
bool processAlive(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string skip, state;
  // /proc/<pid>/stat is read as pid, command and state; a missing file counts as gone and Z as a
  // zombie.
  if (!(in >> skip >> skip >> state)) return false;
  return state != "Z";
}

bool anyProcessNames(const std::string& text) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only numeric /proc entries are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    const std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (cmdline.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(BackendFixtureLifetime, AKilledTestBinaryLeavesNoClusterProcessAndNoFolder) {
  const std::string report = std::filesystem::temp_directory_path() /
                             ("kelvara-backend-child-" + std::to_string(getpid()) + ".txt");
  std::filesystem::remove(report);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("KELVARA_BACKEND_CHILD_REPORT", report.c_str(), 1);
    // Re-executes this binary with disabled tests enabled and filtered to the child test;
    // _exit(127) runs only if exec fails.
    execl("/proc/self/exe", "backend_fixture_test", "--gtest_also_run_disabled_tests",
          "--gtest_filter=BackendFixtureChild.DISABLED_StartsAndWaits", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_TRUE(BackendFixture::runUntil([&] { return std::filesystem::exists(report); }, std::chrono::seconds(180)));
  std::ifstream in(report);
  std::string workDir;
  pid_t standin = 0;
  in >> workDir >> standin;
  std::filesystem::remove(report);
  ASSERT_FALSE(workDir.empty());
  EXPECT_TRUE(std::filesystem::exists(workDir));
  // The work folder shows up in some process's command line while the child's cluster runs.
  EXPECT_TRUE(anyProcessNames(workDir));

  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(BackendFixture::runUntil(
      [&] { return !std::filesystem::exists(workDir) && !anyProcessNames(workDir) && !processAlive(standin); },
      std::chrono::seconds(60)));
}

}  // namespace
}  // namespace kelvara::testing
