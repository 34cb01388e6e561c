// A fresh device pulling an account of 10,000 todos and 10,000 sessions in pages, and the daily
// re-read of the same account, each beside a bare libsoup loop that reads the same pages from
// the same loopback server. The ratios show what the pull itself costs (target: 1.5x). Last, the
// rows a run started by a typed todo reads with its feed joined, in a week of 2,000 edits.
// Beside them, the least a pull has to do, done by the bare libraries on one thread: the same
// pages read, parsed with the JSON library and written with one prepared statement and one
// transaction per page (a fresh device: each row inserted; the re-read: each row's stamp looked
// up). The pull overlaps reading, parsing and storing, so it may come out below it.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <libsoup/soup.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <memory>
#include <string>
#include <vector>

#include "app/base/run_loop.h"
#include "app/base/uuid.h"
#include "app/data/backend/iso_instant.h"
#include "app/data/local/app_database.h"
#include "app/data/repositories/task_repository.h"
#include "bench/sync/bench_sync_service.h"

namespace kelvara {
namespace {

// KELVARA_SYNC_BENCH_ROWS shrinks the account for a quick look.
const int kRows = [] {
  const char* text = g_getenv("KELVARA_SYNC_BENCH_ROWS");
  return text ? std::atoi(text) : 10000;
}();

constexpr size_t kMaxRows = 1000;  // the hosted interface's cap

// One remote table: rows as the backend renders them, in ascending `updated_at`.
struct RemoteTable {
  std::vector<Instant> stamps;
  std::vector<std::string> rows;  // JSON objects
};

// Answers the user check, and table reads as the hosted interface does: filtered by
// `updated_at` (gt./gte., or after a pair of stamp and key), ordered, cut to limit/offset and the
// row cap.
class PageServer {
 public:
  PageServer() : _server(soup_server_new(nullptr, nullptr)) {
    soup_server_add_handler(_server, nullptr, &PageServer::handle, this, nullptr);
    soup_server_add_websocket_handler(_server, "/realtime/v1/websocket", nullptr, nullptr, &PageServer::feed, this,
                                      nullptr);
    soup_server_listen_local(_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
    GSList* uris = soup_server_get_uris(_server);
    url = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~PageServer() {
    for (auto* socket : _sockets) g_object_unref(socket);
    g_object_unref(_server);
  }

  std::string url;
  std::map<std::string, RemoteTable> tables;
  std::vector<std::string> reads;  // path and query of every table read, when recording
  bool recording = false;
  size_t rowsAnswered = 0;  // by the table reads, when recording
  size_t rowsStored = 0;    // by the uploads, when recording

 private:
  // The realtime socket: every join answered with the ids of its bindings, every heartbeat
  // answered; no change is announced (nothing else writes).
  static void feed(SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* socket, gpointer data) {
    auto* self = static_cast<PageServer*>(data);
    self->_sockets.push_back(G_OBJECT(g_object_ref(socket)));
    auto onMessage = +[](SoupWebsocketConnection* socket, gint, GBytes* message, gpointer) {
      gsize size = 0;
      const auto* text = static_cast<const char*>(g_bytes_get_data(message, &size));
      auto frame = nlohmann::json::parse(std::string(text ? text : "", size), nullptr, false);
      if (!frame.is_array() || frame.size() != 5) return;
      nlohmann::json response = nlohmann::json::object();
      if (frame[3] == "phx_join") {
        nlohmann::json changes = nlohmann::json::array();
        int id = 1;
        for (auto binding : frame[4]["config"]["postgres_changes"]) {
          binding["id"] = id++;
          changes.push_back(binding);
        }
        response["postgres_changes"] = changes;
      } else if (frame[3] != "heartbeat") {
        return;
      }
      const nlohmann::json reply = {frame[0], frame[1], frame[2], "phx_reply", {{"status", "ok"}, {"response", response}}};
      soup_websocket_connection_send_text(socket, reply.dump().c_str());
    };
    g_signal_connect(socket, "message", G_CALLBACK(onMessage), nullptr);
  }

  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable* query, gpointer data) {
    auto* self = static_cast<PageServer*>(data);
    std::string body = "[]";
    const std::string p = path;
    const std::string method = soup_server_message_get_method(message);
    if (p == "/auth/v1/user") {
      body = R"({"id":"u-1","email":"bench@example.org"})";
    } else if (p.rfind("/rest/v1/", 0) == 0 && method == "PATCH") {
      // No row of the key yet: the conditional update changes nothing.
    } else if (p.rfind("/rest/v1/", 0) == 0 && method == "POST") {
      // The insert stores the row as sent, in the table's order, and answers it.
      SoupMessageBody* request = soup_server_message_get_request_body(message);
      GBytes* bytes = soup_message_body_flatten(request);
      gsize size = 0;
      const auto* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      const std::string row(text ? text : "", size);
      g_bytes_unref(bytes);
      const auto parsed = nlohmann::json::parse(row, nullptr, false);
      RemoteTable& table = self->tables[p.substr(9)];
      const Instant stamp = *parseInstantLenient(parsed.value("updated_at", ""));
      const size_t at = std::upper_bound(table.stamps.begin(), table.stamps.end(), stamp) - table.stamps.begin();
      table.stamps.insert(table.stamps.begin() + static_cast<long>(at), stamp);
      table.rows.insert(table.rows.begin() + static_cast<long>(at), row);
      if (self->recording) ++self->rowsStored;
      body = "[" + row + "]";
      soup_server_message_set_status(message, 201, nullptr);
      soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, body.data(), body.size());
      return;
    } else if (p.rfind("/rest/v1/", 0) == 0) {
      if (self->recording) {
        GUri* uri = soup_server_message_get_uri(message);
        const char* raw = g_uri_get_query(uri);
        self->reads.push_back(p + (raw ? std::string("?") + raw : ""));
      }
      auto it = self->tables.find(p.substr(9));
      size_t rows = 0;
      if (it != self->tables.end()) body = self->page(it->second, query, rows);
      if (self->recording) self->rowsAnswered += rows;
    }
    soup_server_message_set_status(message, 200, nullptr);
    soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, body.data(), body.size());
  }

  std::string page(const RemoteTable& table, GHashTable* query, size_t& rows) const {
    auto value = [query](const char* key) -> std::string {
      const char* v = query ? static_cast<const char*>(g_hash_table_lookup(query, key)) : nullptr;
      return v ? v : "";
    };
    size_t first = 0;
    std::string filter = value("updated_at");
    // After a pair (stamp, key): or=(updated_at.gt."T",and(updated_at.eq."T",id.gt."K")). The
    // stamps here are all different, so the row of T is the key K itself and "after T" is enough.
    const std::string tree = value("or");
    if (!tree.empty()) {
      const size_t open = tree.find('"');
      filter = "gt." + tree.substr(open + 1, tree.find('"', open + 1) - open - 1);
    }
    if (!filter.empty()) {
      const bool inclusive = filter.rfind("gte.", 0) == 0;
      const Instant bound = *parseInstantLenient(filter.substr(inclusive ? 4 : 3));
      first = inclusive ? std::lower_bound(table.stamps.begin(), table.stamps.end(), bound) - table.stamps.begin()
                        : std::upper_bound(table.stamps.begin(), table.stamps.end(), bound) - table.stamps.begin();
    }
    const std::string offset = value("offset");
    if (!offset.empty()) first += std::stoul(offset);
    size_t count = kMaxRows;
    const std::string limit = value("limit");
    if (!limit.empty()) count = std::min(count, static_cast<size_t>(std::stoul(limit)));
    std::string body = "[";
    for (size_t i = first; i < table.rows.size() && i < first + count; ++i) {
      if (body.size() > 1) body += ',';
      body += table.rows[i];
      ++rows;
    }
    return body + "]";
  }

  SoupServer* _server;
  std::vector<GObject*> _sockets;
};

// The backend's text of an instant: "2026-01-01T08:00:00.123456+00:00".
std::string backendStamp(Instant t) {
  std::string text = formatUtcInstant(t);
  text.pop_back();
  while (text.size() < 26) text += '0';
  return text + "+00:00";
}

struct PullSetup {
  PullSetup() {
    const Instant base = utcInstant();
    RemoteTable& todos = server.tables["tasks"];
    RemoteTable& sessions = server.tables["pomodoro_sessions"];
    for (int i = 0; i < kRows; ++i) {
      const Instant stamp = base + std::chrono::seconds(i);
      const std::string at = backendStamp(stamp);
      todos.stamps.push_back(stamp);
      todos.rows.push_back(R"({"id":")" + uuidV4() + R"(","user_id":"u-1","title":"Todo )" + std::to_string(i) +
                           R"(","notes":null,"estimated_pomodoros":2,"completed_pomodoros":0,"is_completed":false,)"
                           R"("completed_at":null,"is_pinned":false,"sort_order":)" + std::to_string(i) +
                           R"(,"parent_id":null,"due_date":null,"due_time":null,"reminder_at":null,"tags":"work",)"
                           R"("series_id":null,"occurrence_date":null,"created_at":")" + at +
                           R"(","updated_at":")" + at + R"(","deleted_at":null})");
      sessions.stamps.push_back(stamp);
      sessions.rows.push_back(R"({"id":")" + uuidV4() + R"(","user_id":"u-1","task_id":null,"note":null,)"
                              R"("type":"work","started_at":")" + at + R"(","ended_at":")" + at +
                              R"(","duration_minutes":25,"status":"completed","created_at":")" + at +
                              R"(","updated_at":")" + at + R"(","deleted_at":null})");
    }
  }
  static Instant utcInstant() { return Instant(std::chrono::seconds(1767254400)); }  // 2026-01-01T08:00Z

  // This device as it was before its first run.
  void forget() {
    for (const char* sql : {"DELETE FROM tasks", "DELETE FROM pomodoro_sessions", "DELETE FROM session_attributions",
                            "DELETE FROM settings WHERE key LIKE '_sync_%'"}) {
      runUntilComplete(bench.db->execute(sql));
    }
  }
  // The daily re-read is due.
  void dayPassed() { runUntilComplete(bench.settingsRepo->setString("_sync_whole_read_at", "")); }

  PageServer server;
  BenchSyncService bench{server.url};
  std::vector<std::string> freshReads;   // the pages a fresh device read
  std::vector<std::string> rereadReads;  // the pages the daily re-read read
  std::vector<std::string> incrementalReads;  // the pages a run with nothing new read
};

PullSetup& setup() {
  static PullSetup* shared = new PullSetup();
  return *shared;
}

// Reads `targets` one after another with libsoup alone, the client's headers on each.
void readBare(SoupSession* session, const std::string& base, const std::vector<std::string>& targets) {
  for (const auto& target : targets) benchmark::DoNotOptimize(sendBare(session, base + target));
}

// The floor: `targets` read as readBare does, each page parsed and written to `path` in one
// transaction with one prepared statement: each row inserted as it came (values bound as the
// JSON has them), or each row's stamp looked up by its id.
void readParseStoreBare(SoupSession* session, const std::string& base, const std::vector<std::string>& targets,
                        const std::string& path, bool insert) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  // A refusal of the floor's own statements would measure nothing.
  auto check = [db](int status) {
    if (status != SQLITE_OK && status != SQLITE_ROW && status != SQLITE_DONE) {
      std::fprintf(stderr, "floor: %s\n", sqlite3_errmsg(db));
      std::abort();
    }
  };
  for (const auto& target : targets) {
    const auto rows = nlohmann::json::parse(sendBare(session, base + target), nullptr, false);
    if (!rows.is_array() || rows.empty()) continue;
    const std::string table = target.substr(9, target.find('?') - 9);
    std::string sql;
    if (insert) {
      std::string names, marks;
      for (const auto& item : rows[0].items()) {
        names += (names.empty() ? "\"" : ", \"") + item.key() + "\"";
        marks += marks.empty() ? "?" : ", ?";
      }
      sql = "INSERT INTO \"" + table + "\" (" + names + ") VALUES (" + marks + ")";
    } else {
      sql = "SELECT updated_at FROM \"" + table + "\" WHERE id = ?";
    }
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
    check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr));
    for (const auto& row : rows) {
      int index = 0;
      for (const auto& item : row.items()) {
        if (!insert && item.key() != "id") continue;
        const auto& value = item.value();
        ++index;
        if (value.is_string()) {
          const auto& text = value.get_ref<const std::string&>();
          sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        } else if (value.is_boolean()) {
          sqlite3_bind_int(statement, index, value.get<bool>() ? 1 : 0);
        } else if (value.is_number()) {
          sqlite3_bind_int64(statement, index, value.get<int64_t>());
        } else {
          sqlite3_bind_null(statement, index);
        }
      }
      int status;
      while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
      }
      check(status);
      sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
  }
  sqlite3_close(db);
}

// Runs one synchronisation and keeps the pages it read.
void syncRecording(PullSetup& s, std::vector<std::string>& reads) {
  s.server.reads.clear();
  s.server.recording = true;
  benchmark::DoNotOptimize(runUntilComplete(s.bench.service->syncNow()));
  s.server.recording = false;
  reads = s.server.reads;
}

void BM_FreshDevicePull(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    state.PauseTiming();
    s.forget();
    state.ResumeTiming();
    syncRecording(s, s.freshReads);
  }
  state.counters["requests"] = static_cast<double>(s.freshReads.size());
}
BENCHMARK(BM_FreshDevicePull)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareFreshDevicePages(benchmark::State& state) {
  auto& s = setup();
  SoupSession* session = soup_session_new();
  for (auto _ : state) readBare(session, s.server.url, s.freshReads);
  g_object_unref(session);
}
BENCHMARK(BM_BareFreshDevicePages)->Unit(benchmark::kMillisecond)->Iterations(3);

// A copy of the device's empty database for the floor, in the same folder.
std::string floorDatabase(PullSetup& s) {
  const std::string path = s.bench.dir + "/floor.sqlite";
  AppDatabase made(path);
  runUntilComplete(made.execute("DELETE FROM tasks"));  // the first statement makes the schema
  made.close();
  return path;
}

void BM_FloorFreshDevicePages(benchmark::State& state) {
  auto& s = setup();
  const std::string path = floorDatabase(s);
  SoupSession* session = soup_session_new();
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "DELETE FROM tasks; DELETE FROM pomodoro_sessions", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    state.ResumeTiming();
    readParseStoreBare(session, s.server.url, s.freshReads, path, /*insert=*/true);
  }
  g_object_unref(session);
}
BENCHMARK(BM_FloorFreshDevicePages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DailyReRead(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    state.PauseTiming();
    s.dayPassed();
    state.ResumeTiming();
    syncRecording(s, s.rereadReads);
  }
  state.counters["requests"] = static_cast<double>(s.rereadReads.size());
}
BENCHMARK(BM_DailyReRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareReReadPages(benchmark::State& state) {
  auto& s = setup();
  SoupSession* session = soup_session_new();
  for (auto _ : state) readBare(session, s.server.url, s.rereadReads);
  g_object_unref(session);
}
BENCHMARK(BM_BareReReadPages)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FloorReReadPages(benchmark::State& state) {
  auto& s = setup();
  const std::string path = s.bench.dir + "/floor.sqlite";  // holding the fresh device's rows
  SoupSession* session = soup_session_new();
  for (auto _ : state) readParseStoreBare(session, s.server.url, s.rereadReads, path, /*insert=*/false);
  g_object_unref(session);
}
BENCHMARK(BM_FloorReReadPages)->Unit(benchmark::kMillisecond)->Iterations(3);

// A run from the cursor when nothing changed: its read-back window takes in every row stamped in
// the week before the cursor, here the whole account, each row's stamp looked up and none stored.
// Without the window such a run reads one empty page per table.
void BM_IncrementalRunReadingBackAWeek(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) syncRecording(s, s.incrementalReads);
  state.counters["requests"] = static_cast<double>(s.incrementalReads.size());
}
BENCHMARK(BM_IncrementalRunReadingBackAWeek)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FloorIncrementalPages(benchmark::State& state) {
  auto& s = setup();
  const std::string path = s.bench.dir + "/floor.sqlite";
  SoupSession* session = soup_session_new();
  for (auto _ : state) readParseStoreBare(session, s.server.url, s.incrementalReads, path, /*insert=*/false);
  g_object_unref(session);
}
BENCHMARK(BM_FloorIncrementalPages)->Unit(benchmark::kMillisecond)->Iterations(3);

// A device with its realtime feed joined, on an account where 2,000 todos were edited over the
// last three days (one active user with a second device). A todo typed here starts a run: it
// reads only past its cursor, so it costs what changed, not the week.
struct BusyWeekSetup {
  static constexpr int kEditedRows = 2000;

  BusyWeekSetup() {
    RemoteTable& todos = server.tables["tasks"];
    const Instant base = std::chrono::time_point_cast<Micros>(std::chrono::system_clock::now()) -
                         std::chrono::hours(72);
    for (int i = 0; i < kEditedRows; ++i) {
      const Instant stamp = base + std::chrono::minutes(2) * i;
      const std::string at = backendStamp(stamp);
      todos.stamps.push_back(stamp);
      todos.rows.push_back(R"({"id":")" + uuidV4() + R"(","user_id":"u-1","title":"Edited )" + std::to_string(i) +
                           R"(","notes":null,"estimated_pomodoros":1,"completed_pomodoros":0,"is_completed":false,)"
                           R"("completed_at":null,"is_pinned":false,"sort_order":)" + std::to_string(i) +
                           R"(,"parent_id":null,"due_date":null,"due_time":null,"reminder_at":null,"tags":null,)"
                           R"("series_id":null,"occurrence_date":null,"created_at":")" + at +
                           R"(","updated_at":")" + at + R"(","deleted_at":null})");
    }
    bench.service->startRealtime("u-1");
    while (!bench.feedJoined()) g_main_context_iteration(nullptr, TRUE);
    runUntilComplete(bench.service->syncNow());  // the first run reads every table whole
  }

  PageServer server;
  BenchSyncService bench{server.url};
  size_t rowsRead = 0;
  size_t rowsChanged = 0;
};

BusyWeekSetup& busyWeek() {
  static BusyWeekSetup* shared = new BusyWeekSetup();
  return *shared;
}

void BM_WriteTriggeredRunInABusyWeek(benchmark::State& state) {
  auto& s = busyWeek();
  for (auto _ : state) {
    state.PauseTiming();
    runUntilComplete(s.bench.taskRepo->create("Typed"));
    s.server.rowsAnswered = 0;
    s.server.rowsStored = 0;
    s.server.recording = true;
    state.ResumeTiming();
    benchmark::DoNotOptimize(runUntilComplete(s.bench.service->syncNow()));
    s.server.recording = false;
    s.server.reads.clear();
    // The most any of the runs read, and what each changed.
    s.rowsRead = std::max(s.rowsRead, s.server.rowsAnswered);
    s.rowsChanged = std::max(s.rowsChanged, s.server.rowsStored);
  }
  state.counters["rows_read"] = static_cast<double>(s.rowsRead);
  state.counters["rows_changed"] = static_cast<double>(s.rowsChanged);
}
BENCHMARK(BM_WriteTriggeredRunInABusyWeek)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kelvara

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  kelvara::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("fresh device pull / bare pages: %.2fx (target 1.5x)\n",
              kelvara::ratio(reporter, "BM_FreshDevicePull/iterations:3", "BM_BareFreshDevicePages/iterations:3"));
  std::printf("daily re-read / bare pages: %.2fx (target 1.5x)\n",
              kelvara::ratio(reporter, "BM_DailyReRead/iterations:3", "BM_BareReReadPages/iterations:3"));
  std::printf("fresh device pull / floor (read, parse, insert): %.2fx (target 1.2x)\n",
              kelvara::ratio(reporter, "BM_FreshDevicePull/iterations:3", "BM_FloorFreshDevicePages/iterations:3"));
  std::printf("daily re-read / floor (read, parse, look up): %.2fx (target 1.2x)\n",
              kelvara::ratio(reporter, "BM_DailyReRead/iterations:3", "BM_FloorReReadPages/iterations:3"));
  std::printf("incremental run / floor (read, parse, look up): %.2fx (target 1.2x)\n",
              kelvara::ratio(reporter, "BM_IncrementalRunReadingBackAWeek/iterations:3",
                             "BM_FloorIncrementalPages/iterations:3"));
  const auto window = reporter.times.find("BM_IncrementalRunReadingBackAWeek/iterations:3");
  if (window != reporter.times.end()) {
    std::printf("read-back window: %.1f ms per run with %d todos and %d sessions in the week before the cursor\n",
                window->second, kelvara::kRows, kelvara::kRows);
  }
  if (reporter.times.count("BM_WriteTriggeredRunInABusyWeek/iterations:3")) {
    std::printf("write-triggered run with %d todos edited in the week: at most %zu row(s) read, %zu row(s) changed\n",
                kelvara::BusyWeekSetup::kEditedRows, kelvara::busyWeek().rowsRead, kelvara::busyWeek().rowsChanged);
  }
  benchmark::Shutdown();
  return 0;
}
