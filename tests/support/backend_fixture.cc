/*
 * Starts the local backend through the start-backend script and drives it for tests. The
 * constructor spawns the script with pipes, reads one JSON line from its standard output, and
 * takes the URL, keys, admin token, PostgreSQL port and work folder from it. Test calls then go
 * through control(), an HTTP request to the server's "/__test" endpoints carrying the admin token;
 * sql() talks to the database through a libpq connection opened on first use, and device() runs
 * device.mjs under node for each call. stop() closes the database connection, ends the process
 * (SIGTERM, then SIGKILL after 60 seconds) and marks the fixture stopped, after which control()
 * and sql() throw.
 */
#include "tests/support/backend_fixture.h"

#include <gio/gio.h>
#include <libpq-fe.h>
#include <libsoup/soup.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "tests/support/notify_main_loop.h"

#ifndef KELVARA_BACKEND_START_SCRIPT
#error "KELVARA_BACKEND_START_SCRIPT must name the build tree's start-backend"
#endif
#ifndef KELVARA_BACKEND_NODE
#define KELVARA_BACKEND_NODE "node"
#endif

namespace kelvara::testing {
namespace {

// Three minutes for the first line, since starting the server and its database cluster can take a
// long time.
constexpr int kStartLimitMs = 180'000;

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error("backend stand-in: " + what); }

// One line from `fd`, waiting at most `limitMs` in all.
std::string readLine(int fd, int limitMs) {
  // Bytes are read one at a time, so nothing after the newline is taken from the pipe; the newline
  // itself is not returned.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The wait is measured against one deadline for the whole line, so many slow bytes cannot
    // stretch it past `limitMs`.
    if (left.count() <= 0) fail("start-backend printed nothing in time");
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    // A read of zero bytes is end of file: the script closed its output or exited before printing
    // a full line.
    if (n <= 0) fail("start-backend ended before it was ready (its errors are above)");
    if (c == '\n') return line;
    line.push_back(c);
  }
}

std::string dirOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

}  // namespace

struct BackendFixture::Connections {
  SoupSession* http = nullptr;
  PGconn* database = nullptr;
  ~Connections() {
    if (database) PQfinish(database);
    if (http) g_object_unref(http);
  }
};

// Only standard input and standard output are piped. G_SPAWN_DO_NOT_REAP_CHILD leaves the exit
// status for stop() to collect with waitpid.
BackendFixture::BackendFixture(const BackendOptions& options) : _connections(std::make_unique<Connections>()) {
  const std::string script = KELVARA_BACKEND_START_SCRIPT;
  const std::string idle = std::to_string(options.realtimeIdleSeconds);
  const std::string maxRows = std::to_string(options.maxRows);
  const gchar* argv[] = {script.c_str(), "--realtime-idle-seconds", idle.c_str(), "--max-rows", maxRows.c_str(), nullptr};
  GPid pid = 0;
  int stdoutFd = -1;
  g_autoptr(GError) error = nullptr;
  // Standard error stays the test's, so the stand-in's own complaints show in the test output.
  if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                nullptr, &pid, &_stdinFd, &stdoutFd, nullptr, &error)) {
    fail(std::string("cannot start ") + script + ": " + error->message);
  }
  // `_pid` is set before the first line is read, so the error path below can stop the process it
  // just started.
  _pid = pid;
  std::string line;
  try {
    line = readLine(stdoutFd, kStartLimitMs);
  } catch (...) {
    close(stdoutFd);
    // On a timeout or early end, the process is ended before the error is thrown again, so no
    // backend is left running.
    stop();
    throw;
  }
  // Standard output is closed once the line is read. The stdin pipe stays open: closing it is one
  // of the ways stop() ends the process.
  close(stdoutFd);
  // Parsing without exceptions marks bad text as discarded instead of throwing, so the process can
  // be stopped before the failure is reported.
  const nlohmann::json info = nlohmann::json::parse(line, nullptr, false);
  if (info.is_discarded() || !info.is_object()) {
    stop();
    fail("start-backend printed no JSON line");
  }
  _url = info.at("url").get<std::string>();
  _anonKey = info.at("anonKey").get<std::string>();
  _jwtSecret = info.at("jwtSecret").get<std::string>();
  _adminToken = info.at("adminToken").get<std::string>();
  _pgPort = info.at("pgPort").get<int>();
  _workDir = info.at("workDir").get<std::string>();
  // The HTTP session is created only after a good start line, and it is reused by every control()
  // call.
  _connections->http = soup_session_new();
}

BackendFixture::~BackendFixture() { stop(); }

BackendFixture& BackendFixture::shared() {
  // This is a function-local static: it is built with default options on the first call and
  // destroyed at program exit, which runs stop().
  static BackendFixture fixture;
  return fixture;
}

void BackendFixture::stop() {
  if (_connections) {
    // The database connection is closed before the server is signalled. It is set to null, so a
    // later sql() call would reconnect rather than reuse a freed handle.
    if (_connections->database) PQfinish(_connections->database);
    _connections->database = nullptr;
  }
  // A pid of zero or less means the process never started or was already stopped. This makes
  // repeated calls, such as the destructor after an explicit stop(), return here.
  if (_pid <= 0) return;
  kill(_pid, SIGTERM);
  if (_stdinFd >= 0) close(_stdinFd);
  _stdinFd = -1;
  // The stand-in stops its server and cluster and deletes its folder before it ends.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  // The exit is checked every 10 ms (g_usleep takes microseconds). A SIGKILL and a blocking wait
  // follow if the process is still there after 60 seconds.
  while (waitpid(_pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(_pid, SIGKILL);
      waitpid(_pid, &status, 0);
      break;
    }
    g_usleep(10'000);
  }
  g_spawn_close_pid(_pid);
  // Marking the pid as -1 makes control() and sql() refuse further calls.
  _pid = -1;
}

nlohmann::json BackendFixture::control(const char* method, const std::string& path, const std::string& body) {
  if (_pid <= 0) fail("it was stopped");
  // For example, the path "/reset" becomes "<url>/__test/reset".
  const std::string address = _url + "/__test" + path;
  g_autoptr(SoupMessage) message = soup_message_new(method, address.c_str());
  if (!message) fail("bad control address " + address);
  soup_message_headers_replace(soup_message_get_request_headers(message), "X-Standin-Admin", _adminToken.c_str());
  if (!body.empty()) {
    g_autoptr(GBytes) bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(message, "application/json", bytes);
  }
  g_autoptr(GError) error = nullptr;
  g_autoptr(GBytes) reply = soup_session_send_and_read(_connections->http, message, nullptr, &error);
  if (!reply) fail(std::string("control ") + method + " " + path + ": " + error->message);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(reply, &size));
  // The reply data may be null for an empty body, so the string is built from an empty literal
  // with the reported size.
  const std::string text(data ? data : "", size);
  const guint status = soup_message_get_status(message);
  // Any status outside 2xx throws, with the status and the body text in the message.
  if (status < 200 || status >= 300) {
    fail(std::string("control ") + method + " " + path + ": " + std::to_string(status) + " " + text);
  }
  // An empty body gives a JSON null. Otherwise the text is parsed with exceptions on, so a
  // non-JSON reply throws.
  if (text.empty()) return nullptr;
  return nlohmann::json::parse(text);
}

void BackendFixture::reset() { control("POST", "/reset", ""); }

BackendUser BackendFixture::makeUser(const BackendUserOptions& options) {
  // Both lifetimes are always sent. The email and user id are added only when set, so the server
  // picks a fresh address or a new user when they are empty.
  nlohmann::json request = {{"expires_in", options.expiresInSeconds},
                            {"refresh_expires_in", options.refreshedExpiresInSeconds}};
  if (!options.email.empty()) request["email"] = options.email;
  if (!options.existingUserId.empty()) request["user_id"] = options.existingUserId;
  const nlohmann::json made = control("POST", "/users", request.dump());
  BackendUser user;
  // The reply must hold user.id, user.email, a session with four token fields, and
  // callback_fragment; at() throws on any missing key.
  user.id = made.at("user").at("id").get<std::string>();
  user.email = made.at("user").at("email").get<std::string>();
  const nlohmann::json& session = made.at("session");
  user.accessToken = session.at("access_token").get<std::string>();
  user.refreshToken = session.at("refresh_token").get<std::string>();
  user.expiresIn = session.at("expires_in").get<std::int64_t>();
  user.expiresAt = session.at("expires_at").get<std::int64_t>();
  user.callbackFragment = made.at("callback_fragment").get<std::string>();
  return user;
}

nlohmann::json BackendFixture::requests() { return control("GET", "/requests", ""); }

int BackendFixture::fault(const BackendFault& fault) {
  nlohmann::json rule = {{"path", fault.pathPattern}, {"nth", fault.nth}, {"times", fault.times},
                         {"delay_ms", fault.delayMs}, {"drop", fault.drop}};
  if (!fault.method.empty()) rule["method"] = fault.method;
  // A status and body are sent only together. Without a status, the rule only delays or drops the
  // call.
  if (fault.status) {
    rule["status"] = *fault.status;
    rule["body"] = fault.body;
  }
  // The server's id for the new rule is returned to the caller.
  return control("POST", "/faults", rule.dump()).at("id").get<int>();
}

void BackendFixture::rateLimit(int authCalls, int restCalls, int retryAfterSeconds) {
  control("POST", "/rate-limit",
          nlohmann::json{{"auth", authCalls}, {"rest", restCalls}, {"retry_after", retryAfterSeconds}}.dump());
}

void BackendFixture::setRpcRows(const std::string& function, const nlohmann::json& rows) {
  control("POST", "/rpc-fixtures", nlohmann::json{{"name", function}, {"rows", rows}}.dump());
}

nlohmann::json BackendFixture::rpcCalls() { return control("GET", "/rpc-calls", ""); }

void BackendFixture::dropRealtime() { control("POST", "/realtime/drop", ""); }

void BackendFixture::muteRealtime() { control("POST", "/realtime/mute", ""); }

nlohmann::json BackendFixture::sql(const std::string& statement, const std::vector<std::optional<std::string>>& params) {
  if (_pid <= 0) fail("it was stopped");
  // The connection is opened on the first sql() call and kept for later calls until stop() closes
  // it.
  if (!_connections->database) {
    const std::string conninfo =
        "host=127.0.0.1 port=" + std::to_string(_pgPort) + " user=postgres dbname=postgres connect_timeout=30";
    _connections->database = PQconnectdb(conninfo.c_str());
    // A failed PQconnectdb still returns an object that must be freed. The pointer is then reset
    // to null, so the next call tries to connect again.
    if (PQstatus(_connections->database) != CONNECTION_OK) {
      const std::string why = PQerrorMessage(_connections->database);
      PQfinish(_connections->database);
      _connections->database = nullptr;
      fail("cannot reach PostgreSQL: " + why);
    }
  }
  std::vector<const char*> values;
  values.reserve(params.size());
  // An empty optional becomes a null pointer, which libpq binds as SQL NULL. A value such as "42"
  // is sent as text.
  for (const auto& param : params) values.push_back(param ? param->c_str() : nullptr);
  // Null types, lengths and formats mean the server infers parameter types and takes them as text;
  // result format 0 asks for text values.
  PGresult* result = PQexecParams(_connections->database, statement.c_str(), static_cast<int>(values.size()), nullptr,
                                  values.data(), nullptr, nullptr, 0);
  const ExecStatusType status = PQresultStatus(result);
  // COMMAND_OK covers statements that return no rows, which give an empty array.
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    const std::string why = PQresultErrorMessage(result);
    PQclear(result);
    fail("sql failed: " + why);
  }
  nlohmann::json rows = nlohmann::json::array();
  for (int row = 0; row < PQntuples(result); ++row) {
    nlohmann::json object = nlohmann::json::object();
    for (int column = 0; column < PQnfields(result); ++column) {
      // Every value stays a string, so an integer 5 comes back as "5". When two columns share a
      // name, the later one replaces the earlier in the object.
      object[PQfname(result, column)] =
          PQgetisnull(result, row, column) ? nlohmann::json(nullptr) : nlohmann::json(PQgetvalue(result, row, column));
    }
    rows.push_back(std::move(object));
  }
  PQclear(result);
  return rows;
}

nlohmann::json BackendFixture::device(const BackendUser& user, const nlohmann::json& call) {
  // The backend URL, anon key and the user's access token are written over any keys of the same
  // name in `call`.
  nlohmann::json request = call;
  request["url"] = _url;
  request["anonKey"] = _anonKey;
  request["accessToken"] = user.accessToken;
  // device.mjs is looked for in the same folder as the start script.
  const std::string script = dirOf(KELVARA_BACKEND_START_SCRIPT) + "/device.mjs";
  g_autoptr(GError) error = nullptr;
  g_autoptr(GSubprocess) process = g_subprocess_new(
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE), &error,
      KELVARA_BACKEND_NODE, script.c_str(), nullptr);
  if (!process) fail(std::string("cannot start device.mjs: ") + error->message);
  g_autofree gchar* out = nullptr;
  const std::string input = request.dump();
  // communicate writes the request to the script's standard input, closes it, and reads all of its
  // output until it exits. Standard error is not piped.
  if (!g_subprocess_communicate_utf8(process, input.c_str(), nullptr, &out, nullptr, &error)) {
    fail(std::string("device.mjs failed: ") + error->message);
  }
  // Only the output is judged: anything that does not parse as JSON fails, whatever the exit
  // status.
  const nlohmann::json reply = nlohmann::json::parse(out ? out : "", nullptr, false);
  if (reply.is_discarded()) fail(std::string("device.mjs printed no JSON: ") + (out ? out : ""));
  return reply;
}

bool BackendFixture::runUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  // Conditions outside the loop (rows, files, processes) change without waking it: look again
  // every few milliseconds.
  const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  const bool held = spinUntil(done, limit);
  // The timer is removed so it does not keep waking the main context after this call returns.
  g_source_remove(tick);
  return held;
}

}  // namespace kelvara::testing
