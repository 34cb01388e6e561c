#include "tests/data/sync/sync_run_fixture.h"

#include <algorithm>
#include <stdexcept>

#include "app/base/run_loop.h"
#include "app/base/uuid.h"
#include "app/data/backend/backend_client.h"
#include "app/data/backend/iso_instant.h"
#include "app/data/sync/sync_diagnostics.h"
#include "tests/data/sync/backend_test_support.h"

namespace kelvara::testing {

using nlohmann::json;

namespace {

const char* kTables[] = {"tasks", "task_series", "pomodoro_sessions", "session_attributions",
                         "user_profiles"};

std::string keyOf(const std::string& table, const json& row) {
  if (table == "session_attributions") {
    return row.value("session_id", "") + "/" + row.value("task_id", "");
  }
  if (table == "user_profiles") return row.value("user_id", "");
  return row.value("id", "");
}

// The value of `name` in a raw query, still encoded.
std::optional<std::string> queryValue(const std::string& query, const std::string& name) {
  size_t pos = 0;
  while (pos <= query.size()) {
    const size_t amp = query.find('&', pos);
    const std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    if (pair.rfind(name + "=", 0) == 0) {
      char* decoded = g_uri_unescape_string(pair.substr(name.size() + 1).c_str(), nullptr);
      std::string value = decoded ? decoded : "";
      g_free(decoded);
      return value;
    }
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return std::nullopt;
}

// Instants as the backend writes them back.
json restamp(json row) {
  for (auto& [key, value] : row.items()) {
    if (value.is_string() && key.size() > 3 && (key.substr(key.size() - 3) == "_at")) {
      if (auto t = parseInstantLenient(value.get<std::string>())) value = backendStamp(*t);
    }
  }
  return row;
}

std::optional<Instant> stampOf(const json& row) {
  if (!row.contains("updated_at") || !row["updated_at"].is_string()) return std::nullopt;
  return parseInstantLenient(row["updated_at"].get<std::string>());
}

// Whether `row` meets a logic tree of an or=(…) read, read from `pos` on: conditions
// "column.op.value" (eq, gt, gte; values plain or in double quotes) and nested and(…)/or(…);
// `updated_at` is compared by instant, other columns as texts.
bool meetsTree(const json& row, const std::string& text, size_t& pos, bool any) {
  auto expect = [&](char c) {
    if (pos >= text.size() || text[pos] != c) throw std::runtime_error("bad logic tree: " + text);
    ++pos;
  };
  expect('(');
  bool result = !any;
  for (;;) {
    bool met = false;
    if (text.compare(pos, 4, "and(") == 0) {
      pos += 3;
      met = meetsTree(row, text, pos, false);
    } else if (text.compare(pos, 3, "or(") == 0) {
      pos += 2;
      met = meetsTree(row, text, pos, true);
    } else {
      const size_t columnEnd = text.find('.', pos);
      const size_t operatorEnd = text.find('.', columnEnd + 1);
      if (operatorEnd == std::string::npos) throw std::runtime_error("bad logic tree: " + text);
      const std::string column = text.substr(pos, columnEnd - pos);
      const std::string op = text.substr(columnEnd + 1, operatorEnd - columnEnd - 1);
      pos = operatorEnd + 1;
      std::string value;
      if (pos < text.size() && text[pos] == '"') {
        for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
          if (text[pos] == '\\') ++pos;
          value += text.at(pos);
        }
        expect('"');
      } else {
        while (pos < text.size() && text[pos] != ',' && text[pos] != ')') value += text[pos++];
      }
      int order = 0;
      if (column == "updated_at") {
        const auto stamp = stampOf(row);
        const auto bound = parseInstantLenient(value);
        if (stamp && bound) order = *stamp < *bound ? -1 : (*bound < *stamp ? 1 : 0);
        else order = -2;  // meets nothing
      } else {
        const json found = row.value(column, json());
        order = found.is_string() ? found.get<std::string>().compare(value) : -2;
        order = order == -2 ? -2 : (order < 0 ? -1 : (order > 0 ? 1 : 0));
      }
      met = order != -2 && ((op == "eq" && order == 0) || (op == "gt" && order > 0) || (op == "gte" && order >= 0));
    }
    result = any ? (result || met) : (result && met);
    if (pos < text.size() && text[pos] == ',') {
      ++pos;
      continue;
    }
    expect(')');
    return result;
  }
}

// Orders rows as "col.asc,col.desc,…" asks; `updated_at` by instant (rows without one last),
// other columns by their JSON values.
void sortBy(json& rows, const std::string& order) {
  std::vector<std::pair<std::string, bool>> terms;
  size_t pos = 0;
  while (pos < order.size()) {
    const size_t comma = order.find(',', pos);
    const std::string term = order.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    const size_t dot = term.find('.');
    terms.emplace_back(term.substr(0, dot), term.find(".desc") == std::string::npos);
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  std::vector<json> sorted(rows.begin(), rows.end());
  std::stable_sort(sorted.begin(), sorted.end(), [&](const json& a, const json& b) {
    for (const auto& [column, ascending] : terms) {
      if (column == "updated_at") {
        const auto x = stampOf(a);
        const auto y = stampOf(b);
        if (x == y) continue;
        if (!x || !y) return !y;  // nulls last
        return ascending ? *x < *y : *x > *y;
      }
      const json x = a.value(column, json());
      const json y = b.value(column, json());
      if (x == y) continue;
      return ascending ? x < y : y < x;
    }
    return false;
  });
  rows = json(sorted);
}

}  // namespace

std::string backendStamp(Instant t) {
  std::string text = formatUtcInstant(t);  // …ss.mmm[uuu]Z
  text.pop_back();
  while (text.size() < 26) text += '0';
  return text + "+00:00";
}

RemoteTables::RemoteTables(LoopbackServer& server) : _server(server) {
  for (const std::string table : kTables) {
    const std::string path = "/rest/v1/" + table;
    server.on("GET", path, [this, table](const ReceivedRequest& r) {
      if (_dropped.count(table)) {
        return CannedReply{404, R"({"code":"PGRST205","message":"Could not find the table"})"};
      }
      const auto user = queryValue(r.query, "user_id");
      const auto after = queryValue(r.query, "updated_at");
      const auto tree = queryValue(r.query, "or");
      json out = json::array();
      for (const auto& row : _rows[table]) {
        if (user && row.value("user_id", json()) != json(user->substr(3))) continue;
        if (after) {
          const bool inclusive = after->rfind("gte.", 0) == 0;
          const auto cursor = parseInstantLenient(after->substr(inclusive ? 4 : 3));
          const auto stamp = stampOf(row);
          if (!stamp || !cursor || (inclusive ? *stamp < *cursor : !(*stamp > *cursor))) continue;
        }
        if (tree) {
          size_t pos = 0;
          if (!meetsTree(row, *tree, pos, true)) continue;
        }
        out.push_back(row);
      }
      if (auto order = queryValue(r.query, "order")) sortBy(out, *order);
      const size_t offset = std::stoul(queryValue(r.query, "offset").value_or("0"));
      size_t limit = maxRows;
      if (auto asked = queryValue(r.query, "limit")) limit = std::min(limit, std::stoul(*asked));
      if (offset >= out.size()) {
        out = json::array();
      } else {
        json page = json::array();
        for (size_t i = offset; i < out.size() && page.size() < limit; ++i) page.push_back(out[i]);
        out = std::move(page);
      }
      return CannedReply{200, out.dump()};
    });
    server.on("POST", path, [this, table](const ReceivedRequest& r) {
      if (_dropped.count(table)) {
        return CannedReply{404, R"({"code":"PGRST205","message":"Could not find the table"})"};
      }
      const int nth = ++_uploads[table];
      if (auto fault = _faults.find({table, nth}); fault != _faults.end()) {
        return CannedReply{fault->second.first, fault->second.second};
      }
      json row = json::parse(r.body);
      if (table != "session_attributions" && table != "user_profiles" &&
          !looksLikeUuid(row.value("id", ""))) {
        return CannedReply{400, R"({"code":"22P02","message":"invalid input syntax for type uuid"})"};
      }
      if (table == "user_profiles" && takenNicknames.count(row.value("nickname", ""))) {
        return CannedReply{409, R"({"code":"23505","message":"duplicate key value violates unique constraint"})"};
      }
      put(table, row);
      if (table == "user_profiles") return CannedReply{201, "", _held.count(table) > 0};
      return CannedReply{201, restamp(row).dump(), _held.count(table) > 0};
    });
  }
}

void RemoteTables::put(const std::string& table, json row) {
  auto& rows = _rows[table];
  const std::string key = keyOf(table, row);
  for (auto& existing : rows) {
    if (keyOf(table, existing) == key) {
      existing = restamp(std::move(row));
      return;
    }
  }
  rows.push_back(restamp(std::move(row)));
}

std::optional<json> RemoteTables::find(const std::string& table, const std::string& id) const {
  auto it = _rows.find(table);
  if (it == _rows.end()) return std::nullopt;
  for (const auto& row : it->second) {
    const std::string key = keyOf(table, row);
    if (key == id || key.rfind(id + "/", 0) == 0) return row;
  }
  return std::nullopt;
}

void RemoteTables::failUpload(const std::string& table, int nth, int status, std::string body) {
  _faults[{table, nth}] = {status, std::move(body)};
}

SyncRunTest::SyncRunTest() {
  time.setNow(utcInstant(2026, 3, 1, 12, 0, 0));
  server.on("GET", "/auth/v1/user", [](const ReceivedRequest& r) {
    const std::string bearer = r.headers.count("authorization") ? r.headers.at("authorization") : "";
    for (const std::string user : {"u-1", "u-2"}) {
      if (bearer == "Bearer token-" + user) {
        return CannedReply{200, json{{"id", user}, {"email", user + "@example.org"}}.dump()};
      }
    }
    return CannedReply{401, R"({"code":401,"error_code":"bad_jwt"})"};
  });
  server.on("POST", "/auth/v1/logout", [](const ReceivedRequest&) { return CannedReply{204, ""}; });
  startSync(backendConfig(server.url(), "anon-key"), time);
}

SyncRunTest::~SyncRunTest() { stopSync(); }

SyncServiceTest::~SyncServiceTest() { stopSync(); }

SupabaseConfig SyncServiceTest::backendConfig(std::string url, std::string anonKey) {
  return SupabaseConfig{std::move(url), std::move(anonKey), _dir.file("auth_session.json"), &time, &time};
}

void SyncServiceTest::startSync(SupabaseConfig config, const Clock& serviceClock) {
  supabase = std::make_unique<SupabaseService>(std::move(config));
  runUntilComplete(supabase->init());
  auth = std::make_unique<BackendAuthService>(*supabase);
  tasks = std::make_shared<TaskRepository>(db(), *auth, time, time, reminders);
  sessions = std::make_shared<PomodoroRepository>(db(), *auth, time, time);
  attributions = std::make_shared<SessionAttributionRepository>(db(), *auth, time, time);
  settings = std::make_shared<SettingsRepository>(db());
  profiles = std::make_shared<ProfileRepository>(db(), time);
  SupabaseSyncParts parts;
  parts.client = supabase->client();
  parts.db = std::shared_ptr<AppDatabase>(std::shared_ptr<void>(), &db());
  parts.taskRepo = tasks;
  parts.pomodoroRepo = sessions;
  parts.attributionRepo = attributions;
  parts.settingsRepo = settings;
  parts.profileRepo = profiles;
  parts.clock = std::shared_ptr<const Clock>(std::shared_ptr<void>(), &serviceClock);
  parts.onRemotePomodoroWrite = [this] { ++remotePomodoroWrites; };
  service = SupabaseSyncService::create(std::move(parts));
  // The tags backfill of the first run is its own test.
  runUntilComplete(settings->setString("_tags_backfill_v1_done", "1"));
}

void SyncServiceTest::stopSync() {
  if (!supabase) return;
  settle();
  service.reset();
  profiles.reset();
  settings.reset();
  attributions.reset();
  sessions.reset();
  tasks.reset();
  auth.reset();
  supabase.reset();
}

void SyncRunTest::signIn(const std::string& userId) {
  runUntilComplete(supabase->client()->signInWithFragment("access_token=token-" + userId +
                                                          "&refresh_token=r&expires_in=86400"));
}

void SyncRunTest::signOut() { runUntilComplete(supabase->client()->signOut()); }

SyncStatus SyncRunTest::sync() { return runUntilComplete(service->syncNow()); }

std::vector<ReceivedRequest> SyncRunTest::sent(const std::string& method,
                                               const std::string& path) const {
  std::vector<ReceivedRequest> found;
  for (const auto& r : server.requests) {
    if (r.method == method && r.path == path) found.push_back(r);
  }
  return found;
}

std::string SyncRunTest::storeTask(const std::string& title, Instant updatedAt,
                                   std::optional<std::string> owner, bool synced,
                                   std::optional<std::string> id) {
  const std::string rowId = id ? *id : uuidV4();
  TasksCompanion rest;
  rest.userId = owner;
  if (synced) rest.syncedAt = std::optional<Instant>(updatedAt);
  auto change = TasksCompanion::insert(rowId, title, updatedAt, updatedAt, rest);
  runUntilComplete(taskDao.upsert(change));
  return rowId;
}

std::optional<TaskRow> SyncRunTest::task(const std::string& id) {
  return runUntilComplete(taskDao.getById(id));
}

}  // namespace kelvara::testing
