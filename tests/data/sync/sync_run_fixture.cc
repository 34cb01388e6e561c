/*
 * Imitates the backend on a loopback server for the sync tests. RemoteTables keeps the rows of
 * each table in memory and answers each table's GET, PATCH and POST. Reads filter with eq, instant
 * comparisons and or=(…) logic trees, then order, offset and page the result, capped at maxRows.
 * Writes merge rows by key and store every "_at" text in the backend's +00:00 form. Tests can drop
 * a table, fail the nth upload, hold uploads or reserve nicknames. SyncServiceTest assembles the
 * real store, repositories, client and sync service and takes them down in reverse. SyncRunTest
 * adds the auth endpoints for two known users on top.
 */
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

// Each of these tables gets its own GET, PATCH and POST handler under /rest/v1/.
const char* kTables[] = {"tasks", "task_series", "pomodoro_sessions", "session_attributions",
                         "user_profiles"};

// A row's key: session_id and task_id joined by "/" for attributions (for example "s/t"), user_id
// for profiles, and id everywhere else. A missing column gives an empty part.
std::string keyOf(const std::string& table, const json& row) {
  if (table == "session_attributions") {
    return row.value("session_id", "") + "/" + row.value("task_id", "");
  }
  if (table == "user_profiles") return row.value("user_id", "");
  return row.value("id", "");
}

// The value of `name` in a raw query, still encoded.
std::optional<std::string> queryValue(const std::string& query, const std::string& name) {
  // Returns the value of the first pair that starts with `name=`, percent-decoded with
  // g_uri_unescape_string. Gives nullopt when no pair has that name.
  size_t pos = 0;
  while (pos <= query.size()) {
    const size_t amp = query.find('&', pos);
    const std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    if (pair.rfind(name + "=", 0) == 0) {
      char* decoded = g_uri_unescape_string(pair.substr(name.size() + 1).c_str(), nullptr);
      // g_uri_unescape_string returns null when the escape is invalid, which is read here as an
      // empty value.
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
  // Every string column whose name ends in "_at" and parses leniently is rewritten with
  // backendStamp, so reads answer instants the way the backend stores them. Other values are left
  // alone, and a column named just "_at" is skipped.
  for (auto& [key, value] : row.items()) {
    if (value.is_string() && key.size() > 3 && (key.substr(key.size() - 3) == "_at")) {
      if (auto t = parseInstantLenient(value.get<std::string>())) value = backendStamp(*t);
    }
  }
  return row;
}

std::optional<Instant> stampOf(const json& row) {
  // No stamp when updated_at is missing or is not a text, including when it is null.
  if (!row.contains("updated_at") || !row["updated_at"].is_string()) return std::nullopt;
  return parseInstantLenient(row["updated_at"].get<std::string>());
}

// Whether `row` meets a logic tree of an or=(…) read, read from `pos` on: conditions
// "column.op.value" (eq, gt, gte; values plain or in double quotes) and nested and(…)/or(…);
// `updated_at` is compared by instant, other columns as texts.
bool meetsTree(const json& row, const std::string& text, size_t& pos, bool any) {
  // Each call consumes exactly one parenthesised group, leaving `pos` just past its ')'. Malformed
  // text throws.
  auto expect = [&](char c) {
    if (pos >= text.size() || text[pos] != c) throw std::runtime_error("bad logic tree: " + text);
    ++pos;
  };
  expect('(');
  // An or-group starts false and an and-group starts true. For example,
  // "(updated_at.gt.X,and(updated_at.eq.X,id.gt.m))" is met by a row stamped X with id "n" through
  // the second branch.
  bool result = !any;
  for (;;) {
    bool met = false;
    if (text.compare(pos, 4, "and(") == 0) {
      // Advances only to the '(' of the nested group, which the recursive call expects as its
      // first character.
      pos += 3;
      met = meetsTree(row, text, pos, false);
    } else if (text.compare(pos, 3, "or(") == 0) {
      pos += 2;
      met = meetsTree(row, text, pos, true);
    } else {
      // The column ends at the first dot and the operator at the next one. Everything after that
      // is the value, so a value may itself contain dots.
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
      // -2 marks a comparison that cannot be made: no row stamp, an unparseable bound, or a
      // non-text column. Such a condition is never met.
      int order = 0;
      if (column == "updated_at") {
        const auto stamp = stampOf(row);
        const auto bound = parseInstantLenient(value);
        if (stamp && bound) order = *stamp < *bound ? -1 : (*bound < *stamp ? 1 : 0);
        else order = -2;  // meets nothing
      } else {
        const json found = row.value(column, json());
        order = found.is_string() ? found.get<std::string>().compare(value) : -2;
        // string::compare may return any sign-valued number, so the result is folded to -1, 0 or 1
        // before the operator test.
        order = order == -2 ? -2 : (order < 0 ? -1 : (order > 0 ? 1 : 0));
      }
      // Only eq, gt and gte are understood; any other operator is never met.
      met = order != -2 && ((op == "eq" && order == 0) || (op == "gt" && order > 0) || (op == "gte" && order >= 0));
    }
    result = any ? (result || met) : (result && met);
    // A comma means another condition in the same group; anything else has to be the group's
    // closing ')'.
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
  // Each term's column is taken from before its first dot. A term sorts ascending unless it
  // contains ".desc".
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
  // The stable sort keeps rows in stored order wherever all terms tie.
  std::stable_sort(sorted.begin(), sorted.end(), [&](const json& a, const json& b) {
    for (const auto& [column, ascending] : terms) {
      if (column == "updated_at") {
        const auto x = stampOf(a);
        const auto y = stampOf(b);
        if (x == y) continue;
        // Equal optionals, including two missing stamps, were already skipped above. Here exactly
        // one stamp is missing, and the row that has a stamp goes first in either direction.
        if (!x || !y) return !y;  // nulls last
        return ascending ? *x < *y : *x > *y;
      }
      const json x = a.value(column, json());
      const json y = b.value(column, json());
      if (x == y) continue;
      // nlohmann JSON comparison orders values of different types by type, and values of the same
      // type by value.
      return ascending ? x < y : y < x;
    }
    return false;
  });
  rows = json(sorted);
}

}  // namespace

// The text before the Z is padded with zeros to 26 characters, the length of a date-time with six
// fractional digits. A millisecond text "…:SS.mmmZ" therefore becomes "…:SS.mmm000+00:00".
std::string backendStamp(Instant t) {
  std::string text = formatUtcInstant(t);  // …ss.mmm[uuu]Z
  text.pop_back();
  while (text.size() < 26) text += '0';
  return text + "+00:00";
}

namespace {

// The query's pairs, decoded, in order.
std::vector<std::pair<std::string, std::string>> queryPairs(const std::string& query) {
  // Pairs without '=' are dropped. Values are percent-decoded and names are kept as they are.
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t pos = 0;
  while (pos < query.size()) {
    const size_t amp = query.find('&', pos);
    const std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos) {
      char* decoded = g_uri_unescape_string(pair.substr(eq + 1).c_str(), nullptr);
      pairs.emplace_back(pair.substr(0, eq), decoded ? decoded : "");
      g_free(decoded);
    }
    if (amp == std::string::npos) break;
    pos = amp + 1;
  }
  return pairs;
}

bool isUuidColumn(const std::string& column) {
  // Only these columns are checked for uuid syntax by eq filters.
  return column == "id" || column == "session_id" || column == "task_id";
}

// Whether `row` passes the filters of `pairs`: eq. on any column, gt./gte./lt. on updated_at,
// and a logic tree (or=(…)).
// A uuid column compared with a value that is none raises the backend's 22P02 reply.
bool passes(const json& row, const std::vector<std::pair<std::string, std::string>>& pairs,
            std::optional<CannedReply>& refusal) {
  // These parameters shape the reply rather than filter rows, so they are skipped.
  for (const auto& [column, filter] : pairs) {
    if (column == "select" || column == "order" || column == "limit" || column == "offset" ||
        column == "on_conflict") {
      continue;
    }
    if (column == "or") {
      size_t pos = 0;
      // Each or= pair is evaluated against the row as its own top-level or-group.
      if (!meetsTree(row, filter, pos, true)) return false;
      continue;
    }
    const size_t dot = filter.find('.');
    const std::string op = filter.substr(0, dot);
    const std::string value = dot == std::string::npos ? "" : filter.substr(dot + 1);
    if (op == "eq") {
      // A non-uuid value refuses the whole request with the backend's 400 22P02 reply rather than
      // just not matching.
      if (isUuidColumn(column) && !looksLikeUuid(value)) {
        refusal = CannedReply{400, R"({"code":"22P02","message":"invalid input syntax for type uuid"})"};
        return false;
      }
      // The row's value is compared with the filter value as a JSON string, so a number or null
      // column never equals it.
      if (row.value(column, json()) != json(value)) return false;
      continue;
    }
    // Any other filter compares the row's updated_at with the value, whatever column it names. A
    // bound or stamp that does not parse fails the row.
    const auto bound = parseInstantLenient(value);
    const auto stamp = stampOf(row);
    if (!bound || !stamp) return false;
    if (op == "gt" && !(*stamp > *bound)) return false;
    if (op == "gte" && *stamp < *bound) return false;
    if (op == "lt" && !(*stamp < *bound)) return false;
  }
  return true;
}

}  // namespace

RemoteTables::RemoteTables(LoopbackServer& server) : _server(server) {
  for (const std::string table : kTables) {
    const std::string path = "/rest/v1/" + table;
    const CannedReply missing{404, R"({"code":"PGRST205","message":"Could not find the table"})"};
    server.on("GET", path, [this, table, missing](const ReceivedRequest& r) {
      // A dropped table answers 404 PGRST205 to every method, as a table the backend does not
      // have.
      if (_dropped.count(table)) return missing;
      const auto pairs = queryPairs(r.query);
      std::optional<CannedReply> refusal;
      json out = json::array();
      // The refusal is checked after each row, so the first refused filter ends the read with that
      // reply.
      for (const auto& row : _rows[table]) {
        if (passes(row, pairs, refusal)) out.push_back(row);
        if (refusal) return *refusal;
      }
      if (auto order = queryValue(r.query, "order")) sortBy(out, *order);
      // The offset defaults to 0. The limit is the smaller of the asked limit and maxRows, so a
      // long read arrives in pages.
      const size_t offset = std::stoul(queryValue(r.query, "offset").value_or("0"));
      size_t limit = maxRows;
      if (auto asked = queryValue(r.query, "limit")) limit = std::min(limit, std::stoul(*asked));
      // An offset at or past the end gives an empty page instead of failing.
      if (offset >= out.size()) {
        out = json::array();
      } else {
        json page = json::array();
        for (size_t i = offset; i < out.size() && page.size() < limit; ++i) page.push_back(out[i]);
        out = std::move(page);
      }
      return CannedReply{200, out.dump()};
    });
    // An update of the rows the filters name, the changed rows back (the uploads' conditional
    // write).
    server.on("PATCH", path, [this, table, missing](const ReceivedRequest& r) {
      if (_dropped.count(table)) return missing;
      // Counted before any filtering, so refused and unmatched updates count too.
      ++patches[table];
      const auto pairs = queryPairs(r.query);
      const json changes = json::parse(r.body);
      std::optional<CannedReply> refusal;
      // The filters are first run against an empty object, so a non-uuid eq value is refused even
      // when no row would match it.
      passes(json::object(), pairs, refusal);
      if (refusal) return *refusal;
      json out = json::array();
      for (auto& row : _rows[table]) {
        if (!passes(row, pairs, refusal)) continue;
        // A change to a taken nickname answers 409 23505, the backend's unique-violation reply.
        if (table == "user_profiles" && changes.contains("nickname") &&
            takenNicknames.count(changes.value("nickname", ""))) {
          return CannedReply{409, R"({"code":"23505","message":"duplicate key value violates unique constraint"})"};
        }
        // Only the sent columns are overwritten. The merged row is restamped and returned, so the
        // reply lists exactly the changed rows.
        for (const auto& [key, value] : changes.items()) row[key] = value;
        row = restamp(row);
        out.push_back(row);
      }
      return CannedReply{200, out.dump()};
    });
    server.on("POST", path, [this, table, missing](const ReceivedRequest& r) {
      if (_dropped.count(table)) return missing;
      // Uploads are counted per table starting at 1, and a fault registered for that count
      // replaces the normal handling.
      const int nth = ++_uploads[table];
      if (auto fault = _faults.find({table, nth}); fault != _faults.end()) {
        return CannedReply{fault->second.first, fault->second.second};
      }
      json row = json::parse(r.body);
      // Tables keyed by id need a uuid id, as the backend's column type does. Attribution and
      // profile rows are keyed otherwise.
      if (table != "session_attributions" && table != "user_profiles" &&
          !looksLikeUuid(row.value("id", ""))) {
        return CannedReply{400, R"({"code":"22P02","message":"invalid input syntax for type uuid"})"};
      }
      if (table == "user_profiles" && takenNicknames.count(row.value("nickname", ""))) {
        return CannedReply{409, R"({"code":"23505","message":"duplicate key value violates unique constraint"})"};
      }
      const auto header = [&r](const char* name) {
        auto it = r.headers.find(name);
        return it == r.headers.end() ? std::string() : it->second;
      };
      // return=representation asks for the stored row back. The object Accept header asks for one
      // object instead of an array.
      const bool representation = header("prefer").find("return=representation") != std::string::npos;
      const bool oneObject = header("accept") == "application/vnd.pgrst.object+json";
      // Passed into the reply so the server holds it until release().
      const bool held = _held.count(table) > 0;
      // With ignore-duplicates, an existing key leaves the stored row untouched and answers 201
      // with nothing stored: "[]" or an empty body. Without it, put replaces the row.
      if (header("prefer").find("resolution=ignore-duplicates") != std::string::npos) {
        const std::string key = keyOf(table, row);
        for (const auto& existing : _rows[table]) {
          if (keyOf(table, existing) == key) return CannedReply{201, representation ? "[]" : "", held};
        }
      }
      put(table, row);
      if (!representation) return CannedReply{201, "", held};
      // The reply shows the row as stored, with its instants restamped.
      const json stored = restamp(row);
      return CannedReply{201, oneObject ? stored.dump() : json::array({stored}).dump(), held};
    });
  }
}

// A row whose key is already stored replaces the old row whole rather than merging with it. A new
// key is appended, so stored order is insertion order.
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
    // The prefix match lets a session id alone find an attribution, whose key is "session/task".
    // The first match is returned.
    if (key == id || key.rfind(id + "/", 0) == 0) return row;
  }
  return std::nullopt;
}

void RemoteTables::failUpload(const std::string& table, int nth, int status, std::string body) {
  // A second fault for the same table and count replaces the first.
  _faults[{table, nth}] = {status, std::move(body)};
}

SyncRunTest::SyncRunTest() {
  // The clock is set before startSync so the session and the repositories start on a known
  // instant.
  time.setNow(utcInstant(2026, 3, 1, 12, 0, 0));
  // Accepts only "Bearer token-u-1" or "Bearer token-u-2", which signIn produces, and answers 401
  // bad_jwt otherwise.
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

// Runs while server and remote, members of this class, are still alive, so pending requests can
// finish. The base destructor's later call then returns at once.
SyncRunTest::~SyncRunTest() { stopSync(); }

SyncServiceTest::~SyncServiceTest() { stopSync(); }

SupabaseConfig SyncServiceTest::backendConfig(std::string url, std::string anonKey) {
  // The fake clock fills both clock slots of the config.
  return SupabaseConfig{std::move(url), std::move(anonKey), _dir.file("auth_session.json"), &time, &time};
}

void SyncServiceTest::startSync(SupabaseConfig config, const Clock& serviceClock) {
  supabase = std::make_unique<SupabaseService>(std::move(config));
  // The client is initialised before anything is built on it.
  runUntilComplete(supabase->init());
  auth = std::make_unique<BackendAuthService>(*supabase);
  tasks = std::make_shared<TaskRepository>(db(), *auth, time, time, reminders);
  sessions = std::make_shared<PomodoroRepository>(db(), *auth, time, time);
  attributions = std::make_shared<SessionAttributionRepository>(db(), *auth, time, time);
  settings = std::make_shared<SettingsRepository>(db());
  profiles = std::make_shared<ProfileRepository>(db(), time);
  SupabaseSyncParts parts;
  parts.client = supabase->client();
  // An aliasing shared_ptr with an empty owner points at db() without owning it, so the service
  // never deletes it. The store has to outlive the service.
  parts.db = std::shared_ptr<AppDatabase>(std::shared_ptr<void>(), &db());
  parts.taskRepo = tasks;
  parts.pomodoroRepo = sessions;
  parts.attributionRepo = attributions;
  parts.settingsRepo = settings;
  parts.profileRepo = profiles;
  // Built the same way as the store pointer, which is why `serviceClock` has to stay alive as long
  // as the test.
  parts.clock = std::shared_ptr<const Clock>(std::shared_ptr<void>(), &serviceClock);
  parts.onRemotePomodoroWrite = [this] { ++remotePomodoroWrites; };
  parts.suspendedTime = [this] { return suspended; };
  service = SupabaseSyncService::create(std::move(parts));
  // The tags backfill of the first run is its own test.
  runUntilComplete(settings->setString("_tags_backfill_v1_done", "1"));
}

void SyncServiceTest::stopSync() {
  // The null check makes a second call, such as the base destructor's after SyncRunTest's, do
  // nothing.
  if (!supabase) return;
  settle();
  // The service holds shared pointers to the repositories, so it goes first. The repositories,
  // auth and client follow in reverse order of creation.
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
  // The fragment's access token is "token-" plus the user, the form the loopback /auth/v1/user
  // accepts.
  runUntilComplete(supabase->client()->signInWithFragment("access_token=token-" + userId +
                                                          "&refresh_token=r&expires_in=86400"));
}

void SyncRunTest::signOut() { runUntilComplete(supabase->client()->signOut()); }

SyncStatus SyncRunTest::sync() { return runUntilComplete(service->syncNow()); }

std::vector<ReceivedRequest> SyncRunTest::sent(const std::string& method,
                                               const std::string& path) const {
  std::vector<ReceivedRequest> found;
  // Requests are returned in the order the server recorded them.
  for (const auto& r : server.requests) {
    if (r.method == method && r.path == path) found.push_back(r);
  }
  return found;
}

std::string SyncRunTest::storeTask(const std::string& title, Instant updatedAt,
                                   std::optional<std::string> owner, bool synced,
                                   std::optional<std::string> id) {
  // A fresh uuid v4 is used when no id is given, so the row passes the remote uuid check on
  // upload.
  const std::string rowId = id ? *id : uuidV4();
  TasksCompanion rest;
  rest.userId = owner;
  // A synced row gets syncedAt equal to its updatedAt.
  if (synced) rest.syncedAt = std::optional<Instant>(updatedAt);
  // The row is created and updated at the same given instant.
  auto change = TasksCompanion::insert(rowId, title, updatedAt, updatedAt, rest);
  runUntilComplete(taskDao.upsert(change));
  return rowId;
}

std::optional<TaskRow> SyncRunTest::task(const std::string& id) {
  return runUntilComplete(taskDao.getById(id));
}

}  // namespace kelvara::testing
