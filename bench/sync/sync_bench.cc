// A first synchronisation of 10,000 pending todos and an idle run, each beside a bare libsoup
// loop that sends the same requests one by one to the same loopback server. Each todo goes up by
// the conditional write: an update that replaces only a row not newer (none there yet), then an
// insert that leaves a present row alone. The ratios show what the run itself costs (targets:
// at most 1.5x for the first sync, 2x for the idle run).
#include <benchmark/benchmark.h>
#include <glib.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/base/run_loop.h"
#include "app/base/uuid.h"
#include "app/data/local/app_database.h"
#include "app/data/local/await_inline.h"
#include "app/data/local/task_dao.h"
#include "bench/sync/bench_sync_service.h"

namespace kelvara {
namespace {

// KELVARA_SYNC_BENCH_TODOS shrinks the history for a quick look.
const int kTodos = [] {
  const char* text = g_getenv("KELVARA_SYNC_BENCH_TODOS");
  return text ? std::atoi(text) : 10000;
}();

// Answers reads and updates with [] (no row is there yet), inserts with their own body as the
// one row stored, and the user check with one user.
class EchoServer {
 public:
  EchoServer() : _server(soup_server_new(nullptr, nullptr)) {
    soup_server_add_handler(_server, nullptr, &EchoServer::handle, nullptr, nullptr);
    soup_server_listen_local(_server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
    GSList* uris = soup_server_get_uris(_server);
    url = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~EchoServer() { g_object_unref(_server); }
  std::string url;

 private:
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer) {
    const std::string method = soup_server_message_get_method(message);
    std::string body = "[]";
    if (std::string(path) == "/auth/v1/user") {
      body = R"({"id":"u-1","email":"bench@example.org"})";
    } else if (method == "POST") {
      GBytes* bytes = soup_message_body_flatten(soup_server_message_get_request_body(message));
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
      body = "[" + std::string(data ? data : "", size) + "]";
      g_bytes_unref(bytes);
    }
    soup_server_message_set_status(message, method == "POST" ? 201 : 200, nullptr);
    soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY, body.data(), body.size());
  }
  SoupServer* _server;
};

struct SyncSetup {
  SyncSetup() {
    TaskDao dao(*bench.db, bench.clock);
    const Instant now = bench.clock.now();
    auto fill = [&dao, now](Connection&) {
      for (int i = 0; i < kTodos; ++i) {
        TasksCompanion rest;
        rest.userId = std::optional<std::string>("u-1");
        rest.tags = std::optional<std::string>("work");
        awaitInline(dao.upsert(TasksCompanion::insert(uuidV4(), "Todo " + std::to_string(i), now, now, rest)));
      }
    };
    runUntilComplete(bench.db->transaction(std::move(fill)));
  }
  void markAllPending() { runUntilComplete(bench.db->execute("UPDATE tasks SET synced_at = NULL")); }

  EchoServer server;
  BenchSyncService bench{server.url};
};

SyncSetup& setup() {
  static SyncSetup* shared = new SyncSetup();
  return *shared;
}

// The same requests, sent one after another by libsoup alone: the client's conditional write,
// with its headers.
void sendBareWrite(SoupSession* session, const std::string& url, const char* method, const char* prefer,
                   const std::string& body) {
  sendBare(session, url, method, [&body, prefer](SoupMessage* message) {
    soup_message_headers_replace(soup_message_get_request_headers(message), "Prefer", prefer);
    soup_message_add_flags(message, SOUP_MESSAGE_IDEMPOTENT);
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    soup_message_set_request_body_from_bytes(message, "application/json", bytes);
    g_bytes_unref(bytes);
  });
}

void sendBareUpload(SoupSession* session, const std::string& base, const std::string& id, const std::string& body) {
  sendBareWrite(session, base + "/rest/v1/tasks?id=eq." + id + "&updated_at=lt.2026-03-01T08%3A00%3A01.000Z&select=*",
                "PATCH", "return=representation", body);
  sendBareWrite(session, base + "/rest/v1/tasks?select=*", "POST", "resolution=ignore-duplicates,return=representation",
                body);
}

void idleBareRequests(SoupSession* session, const std::string& base) {
  for (const char* table : {"task_series", "tasks", "pomodoro_sessions", "session_attributions"}) {
    sendBare(session, base + "/rest/v1/" + table + "?select=*&user_id=eq.u-1&order=updated_at.desc.nullslast");
  }
  sendBare(session, base + "/rest/v1/user_profiles?select=*&user_id=eq.u-1&limit=1");
}

void BM_FirstSyncOf10000Todos(benchmark::State& state) {
  auto& s = setup();
  for (auto _ : state) {
    state.PauseTiming();
    s.markAllPending();
    state.ResumeTiming();
    benchmark::DoNotOptimize(runUntilComplete(s.bench.service->syncNow()));
  }
}
BENCHMARK(BM_FirstSyncOf10000Todos)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_BareLoopOf10000Uploads(benchmark::State& state) {
  auto& s = setup();
  std::vector<std::pair<std::string, std::string>> bodies;  // id, row
  for (int i = 0; i < kTodos; ++i) {
    const std::string id = uuidV4();
    bodies.emplace_back(id, R"({"id":")" + id + R"(","user_id":"u-1","title":"Todo )" + std::to_string(i) +
                     R"(","notes":null,"estimated_pomodoros":null,"completed_pomodoros":0,"is_completed":false,)"
                     R"("completed_at":null,"is_pinned":false,"sort_order":0,"parent_id":null,"due_date":null,)"
                     R"("due_time":null,"reminder_at":null,"tags":"work","series_id":null,"occurrence_date":null,)"
                     R"("created_at":"2026-03-01T08:00:00.000Z","updated_at":"2026-03-01T08:00:00.000Z","deleted_at":null})");
  }
  SoupSession* session = soup_session_new();
  for (auto _ : state) {
    idleBareRequests(session, s.server.url);
    for (const auto& [id, body] : bodies) sendBareUpload(session, s.server.url, id, body);
  }
  g_object_unref(session);
}
BENCHMARK(BM_BareLoopOf10000Uploads)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_IdleSync(benchmark::State& state) {
  auto& s = setup();
  runUntilComplete(s.bench.service->syncNow());
  for (auto _ : state) benchmark::DoNotOptimize(runUntilComplete(s.bench.service->syncNow()));
}
BENCHMARK(BM_IdleSync)->Unit(benchmark::kMicrosecond);

void BM_BareIdleRequests(benchmark::State& state) {
  auto& s = setup();
  SoupSession* session = soup_session_new();
  for (auto _ : state) idleBareRequests(session, s.server.url);
  g_object_unref(session);
}
BENCHMARK(BM_BareIdleRequests)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kelvara

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  kelvara::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("first sync (conditional writes) / bare loop: %.2fx (target 1.5x)\n",
              kelvara::ratio(reporter, "BM_FirstSyncOf10000Todos/iterations:2", "BM_BareLoopOf10000Uploads/iterations:2"));
  std::printf("idle run / bare requests: %.2fx (target 2x)\n",
              kelvara::ratio(reporter, "BM_IdleSync", "BM_BareIdleRequests"));
  benchmark::Shutdown();
  return 0;
}
