/*
 * Converts between local rows and the backend's JSON rows for tasks, task series, pomodoro
 * sessions and session attributions. Encoding writes every column into an ordered object, with
 * absent optionals as null and instants as UTC text. Decoding goes through a reader that treats a
 * null key as absent and throws SyncRowError, naming the table, row and key, when a required value
 * is missing or of the wrong type. Two helpers read a row's updated_at leniently and compare wire
 * values, matching texts that parse to the same instant.
 */
#include "app/data/sync/sync_row_codec.h"

#include <nlohmann/json.hpp>

#include "app/data/backend/iso_instant.h"
#include "app/data/models/calendar_date.h"

namespace kelvara {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// An absent instant goes up as JSON null, not as empty text.
ordered_json instantOrNull(const std::optional<Instant>& t) {
  return t ? ordered_json(formatUtcInstant(*t)) : ordered_json(nullptr);
}
template <typename T>
ordered_json orNull(const std::optional<T>& value) {
  // Works for any T the JSON library can convert; the key is always written, holding null when the
  // value is absent.
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

// Reads one remote row by the receiving rules; failures name the table, row and key.
class WireReader {
 public:
  // Holds a reference to `row`, so the reader must not outlive it; a non-object row fails here,
  // before any key is read.
  WireReader(const json& row, const char* table) : _row(row), _table(table) {
    if (!row.is_object()) fail("the row", "is not an object");
  }

  std::string requireText(const char* key) const {
    const json* v = find(key);
    if (!v || !v->is_string()) fail(key, "is missing or not a text");
    return v->get<std::string>();
  }
  std::optional<std::string> optText(const char* key) const {
    const json* v = find(key);
    // Absent or null gives none; a value that is present but of another type throws instead of
    // being dropped.
    if (!v) return std::nullopt;
    if (!v->is_string()) fail(key, "is not a text");
    return v->get<std::string>();
  }
  int64_t requireInt(const char* key) const {
    const json* v = find(key);
    // Only JSON integers pass; a float such as 3.0 fails.
    if (!v || !v->is_number_integer()) fail(key, "is missing or not an integer");
    return v->get<int64_t>();
  }
  std::optional<int64_t> optInt(const char* key) const {
    const json* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_number_integer()) fail(key, "is not an integer");
    return v->get<int64_t>();
  }
  bool requireBool(const char* key) const {
    const json* v = find(key);
    if (!v || !v->is_boolean()) fail(key, "is missing or not a boolean");
    return v->get<bool>();
  }
  Instant strictInstant(const char* key) const {
    const json* v = find(key);
    std::optional<Instant> t;
    // A non-text value and an unparseable text both end in the same failure.
    if (v && v->is_string()) t = parseInstantLenient(v->get_ref<const std::string&>());
    if (!t) fail(key, "is not an ISO-8601 instant");
    return *t;
  }
  std::optional<Instant> lenientInstant(const char* key) const {
    const json* v = find(key);
    // Unlike strictInstant, a wrong type or unparseable text yields none instead of throwing.
    if (!v || !v->is_string()) return std::nullopt;
    return parseInstantLenient(v->get_ref<const std::string&>());
  }
  Instant requireLenientInstant(const char* key) const {
    // Two separate checks, so the error tells a missing key apart from an unusable one.
    if (!find(key)) fail(key, "is missing");
    auto t = lenientInstant(key);
    if (!t) fail(key, "is not a usable instant");
    return *t;
  }
  std::optional<std::string> repeatDays(const char* key) const {
    const json* v = find(key);
    // An empty list counts as none, like a missing key: [] and null both give none, while [1,3]
    // gives the text "[1,3]".
    if (!v || (v->is_array() && v->empty())) return std::nullopt;
    if (!v->is_array()) fail(key, "is not an array");
    for (const auto& day : *v) {
      // Every element must be an integer; a single text element fails the whole row.
      if (!day.is_number_integer()) fail(key, "holds a value that is not an integer");
    }
    return v->dump();
  }

 private:
  const json* find(const char* key) const {
    auto it = _row.find(key);
    // Null is folded into absent here, so every getter treats {"k": null} like a missing k.
    if (it == _row.end() || it->is_null()) return nullptr;
    return &*it;
  }
  [[noreturn]] void fail(const char* key, const char* problem) const {
    std::string id = "?";
    // Tries "id" first, then "session_id", which attribution rows carry; "?" stays when neither is
    // a text.
    for (const char* idKey : {"id", "session_id"}) {
      auto it = _row.is_object() ? _row.find(idKey) : _row.end();
      if (_row.is_object() && it != _row.end() && it->is_string()) {
        id = it->get<std::string>();
        break;
      }
    }
    // For example "tasks row abc: title is missing or not a text".
    throw SyncRowError(std::string(_table) + " row " + id + ": " + key + " " + problem);
  }

  const json& _row;
  const char* _table;
};

}  // namespace

// ordered_json keeps the keys in the order written here, which is also the order wireColumns
// reports.
ordered_json taskToWire(const TaskRow& row, const std::string& userId) {
  ordered_json out;
  out["id"] = row.id;
  // The given userId goes up, not any owner the local row may hold.
  out["user_id"] = userId;
  out["title"] = row.title;
  out["notes"] = orNull(row.notes);
  out["estimated_pomodoros"] = orNull(row.estimatedPomodoros);
  out["completed_pomodoros"] = row.completedPomodoros;
  out["is_completed"] = row.isCompleted;
  out["completed_at"] = instantOrNull(row.completedAt);
  out["is_pinned"] = row.isPinned;
  out["sort_order"] = row.sortOrder;
  out["parent_id"] = orNull(row.parentId);
  out["due_date"] = orNull(row.dueDate);
  out["due_time"] = orNull(row.dueTime);
  out["reminder_at"] = instantOrNull(row.reminderAt);
  out["tags"] = orNull(row.tags);
  out["series_id"] = orNull(row.seriesId);
  out["occurrence_date"] = orNull(row.occurrenceDate);
  // Required instants are always text; only optional ones may be null.
  out["created_at"] = formatUtcInstant(row.createdAt);
  out["updated_at"] = formatUtcInstant(row.updatedAt);
  out["deleted_at"] = instantOrNull(row.deletedAt);
  return out;
}

ordered_json seriesToWire(const TaskSeriesRow& row, const std::string& userId) {
  ordered_json out;
  out["id"] = row.id;
  out["user_id"] = userId;
  out["title"] = row.title;
  out["notes"] = orNull(row.notes);
  out["estimated_pomodoros"] = orNull(row.estimatedPomodoros);
  out["tags"] = orNull(row.tags);
  out["repeat_type"] = row.repeatType;
  // Sent as a decoded list rather than the stored text; absent days go up as null.
  out["repeat_days"] =
      row.repeatDays ? ordered_json(decodeRepeatDays(row.repeatDays)) : ordered_json(nullptr);
  out["due_time"] = orNull(row.dueTime);
  out["reminder_days_before"] = orNull(row.reminderDaysBefore);
  out["reminder_time"] = orNull(row.reminderTime);
  out["ends_on"] = orNull(row.endsOn);
  out["max_count"] = orNull(row.maxCount);
  out["ended_at"] = instantOrNull(row.endedAt);
  out["created_at"] = formatUtcInstant(row.createdAt);
  out["updated_at"] = formatUtcInstant(row.updatedAt);
  out["deleted_at"] = instantOrNull(row.deletedAt);
  return out;
}

ordered_json sessionToWire(const PomodoroSession& row, const std::string& userId) {
  ordered_json out;
  out["id"] = row.id;
  out["user_id"] = userId;
  out["task_id"] = orNull(row.taskId);
  out["note"] = orNull(row.note);
  out["type"] = row.type;
  out["started_at"] = formatUtcInstant(row.startedAt);
  out["ended_at"] = instantOrNull(row.endedAt);
  out["duration_minutes"] = row.durationMinutes;
  out["status"] = row.status;
  out["created_at"] = formatUtcInstant(row.createdAt);
  out["updated_at"] = formatUtcInstant(row.updatedAt);
  out["deleted_at"] = instantOrNull(row.deletedAt);
  return out;
}

ordered_json attributionToWire(const SessionAttribution& row, const std::string& userId) {
  ordered_json out;
  // Attribution rows have no id column; they are named by session_id and task_id.
  out["session_id"] = row.sessionId;
  out["task_id"] = row.taskId;
  out["user_id"] = userId;
  out["created_at"] = formatUtcInstant(row.createdAt);
  out["updated_at"] = formatUtcInstant(row.updatedAt);
  out["deleted_at"] = instantOrNull(row.deletedAt);
  return out;
}

TasksCompanion taskFromWire(const json& row, Instant syncedAt) {
  // Keys are read in wire order; the first bad key throws, and no partial change set is returned.
  const WireReader r(row, "tasks");
  TasksCompanion c;
  c.id = r.requireText("id");
  c.userId = r.optText("user_id");
  c.title = r.requireText("title");
  c.notes = r.optText("notes");
  c.estimatedPomodoros = r.optInt("estimated_pomodoros");
  c.completedPomodoros = r.requireInt("completed_pomodoros");
  c.isCompleted = r.requireBool("is_completed");
  // Optional instants are lenient: an unparseable completion time becomes none instead of failing
  // the row.
  c.completedAt = r.lenientInstant("completed_at");
  c.isPinned = r.requireBool("is_pinned");
  c.sortOrder = r.requireInt("sort_order");
  c.parentId = r.optText("parent_id");
  c.dueDate = r.optText("due_date");
  c.dueTime = r.optInt("due_time");
  c.reminderAt = r.lenientInstant("reminder_at");
  c.tags = r.optText("tags");
  c.seriesId = r.optText("series_id");
  c.occurrenceDate = r.optText("occurrence_date");
  // created_at and updated_at both fail the row when absent or unparseable; they differ only in
  // the error text.
  c.createdAt = r.strictInstant("created_at");
  c.updatedAt = r.requireLenientInstant("updated_at");
  c.deletedAt = r.lenientInstant("deleted_at");
  // Every decoded row is marked as synced at the caller's time, not at its own updated_at.
  c.syncedAt = std::optional<Instant>(syncedAt);
  return c;
}

TaskSeriesCompanion seriesFromWire(const json& row, Instant syncedAt) {
  const WireReader r(row, "task_series");
  TaskSeriesCompanion c;
  c.id = r.requireText("id");
  c.userId = r.optText("user_id");
  c.title = r.requireText("title");
  c.notes = r.optText("notes");
  c.estimatedPomodoros = r.optInt("estimated_pomodoros");
  c.tags = r.optText("tags");
  c.repeatType = r.requireText("repeat_type");
  // Repeat days keep their JSON list text, so [] arrives as none.
  c.repeatDays = r.repeatDays("repeat_days");
  c.dueTime = r.optInt("due_time");
  c.reminderDaysBefore = r.optInt("reminder_days_before");
  c.reminderTime = r.optInt("reminder_time");
  c.endsOn = r.optText("ends_on");
  c.maxCount = r.optInt("max_count");
  c.endedAt = r.lenientInstant("ended_at");
  c.createdAt = r.strictInstant("created_at");
  c.updatedAt = r.requireLenientInstant("updated_at");
  c.deletedAt = r.lenientInstant("deleted_at");
  c.syncedAt = std::optional<Instant>(syncedAt);
  return c;
}

PomodoroSessionsCompanion sessionFromWire(const json& row, Instant syncedAt) {
  const WireReader r(row, "pomodoro_sessions");
  PomodoroSessionsCompanion c;
  c.id = r.requireText("id");
  c.userId = r.optText("user_id");
  c.taskId = r.optText("task_id");
  c.note = r.optText("note");
  c.type = r.requireText("type");
  c.startedAt = r.strictInstant("started_at");
  c.endedAt = r.lenientInstant("ended_at");
  c.durationMinutes = r.requireInt("duration_minutes");
  c.status = r.requireText("status");
  c.createdAt = r.strictInstant("created_at");
  c.updatedAt = r.requireLenientInstant("updated_at");
  c.deletedAt = r.lenientInstant("deleted_at");
  c.syncedAt = std::optional<Instant>(syncedAt);
  return c;
}

SessionAttributionsCompanion attributionFromWire(const json& row, Instant syncedAt) {
  const WireReader r(row, "session_attributions");
  SessionAttributionsCompanion c;
  // Both ids are required here, unlike task_id on a session, which may be missing.
  c.sessionId = r.requireText("session_id");
  c.taskId = r.requireText("task_id");
  c.userId = r.optText("user_id");
  c.createdAt = r.strictInstant("created_at");
  c.updatedAt = r.requireLenientInstant("updated_at");
  c.deletedAt = r.lenientInstant("deleted_at");
  c.syncedAt = std::optional<Instant>(syncedAt);
  return c;
}

std::optional<Instant> remoteUpdatedAt(const json& row) {
  // Never throws: a non-object row, or a stamp that is missing, not text or unparseable, gives
  // none.
  if (!row.is_object()) return std::nullopt;
  auto it = row.find("updated_at");
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return parseInstantLenient(it->get_ref<const std::string&>());
}

bool sameWireValue(const json& a, const json& b) {
  // Plain JSON equality comes first, so equal numbers, booleans, nulls and identical texts match
  // without parsing.
  if (a == b) return true;
  // Only two texts get a second chance as instants: the same moment written in two forms matches
  // when both parse to it.
  if (!a.is_string() || !b.is_string()) return false;
  const auto first = parseInstantLenient(a.get<std::string>());
  const auto second = parseInstantLenient(b.get<std::string>());
  return first && second && *first == *second;
}

}  // namespace kelvara
