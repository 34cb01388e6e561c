#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "app/base/time.h"
#include "app/data/local/await_inline.h"
#include "app/data/local/pomodoro_dao.h"
#include "app/data/local/session_attribution_dao.h"
#include "app/data/local/settings_dao.h"
#include "app/data/local/task_dao.h"
#include "app/data/local/task_series_dao.h"
#include "app/data/sync/conditional_upload.h"
#include "app/data/sync/sync_row_codec.h"

namespace kelvara {

// The local tables the uploads store the backend's rows in.
struct UploadStores {
  TaskSeriesDao series;
  TaskDao tasks;
  PomodoroDao sessions;
  SessionAttributionDao attributions;
  SettingsDao settings;
};

// What an upload needs to know of one kind of row: its remote `table`, its `key` (which names
// the row in logs and refusals) and `backendKey`, its wire form, and how the backend's row is
// found and stored over it (`find` and `store`, on the database worker).
template <typename RowType, typename CompanionType, auto toWireForm, auto fromWireForm, auto stores>
struct UploadKind {
  using Row = RowType;
  using Companion = CompanionType;
  static nlohmann::ordered_json toWire(const Row& row, const std::string& userId) { return toWireForm(row, userId); }
  static Companion fromWire(const nlohmann::json& row, Instant syncedAt) { return fromWireForm(row, syncedAt); }
  static void store(const UploadStores& all, Companion stored) { awaitInline((all.*stores).upsert(std::move(stored))); }
};

// A kind whose rows the backend keys by `id`.
template <typename RowType, typename CompanionType, auto toWireForm, auto fromWireForm, auto stores>
struct UploadKindById : UploadKind<RowType, CompanionType, toWireForm, fromWireForm, stores> {
  static std::string key(const RowType& row) { return row.id; }
  static std::optional<RowType> find(const UploadStores& all, const RowType& row) {
    return awaitInline((all.*stores).getById(row.id));
  }
};

struct SeriesUploadKind
    : UploadKindById<TaskSeriesRow, TaskSeriesCompanion, &seriesToWire, &seriesFromWire, &UploadStores::series> {
  static constexpr std::string_view table = "task_series";
  static BackendRowKey backendKey(const Row& row) { return {std::string(table), {{"id", row.id}}}; }
};

struct TaskUploadKind : UploadKindById<TaskRow, TasksCompanion, &taskToWire, &taskFromWire, &UploadStores::tasks> {
  static constexpr std::string_view table = "tasks";
  static BackendRowKey backendKey(const Row& row) { return {std::string(table), {{"id", row.id}}}; }
};

struct SessionUploadKind : UploadKindById<PomodoroSession, PomodoroSessionsCompanion, &sessionToWire,
                                          &sessionFromWire, &UploadStores::sessions> {
  static constexpr std::string_view table = "pomodoro_sessions";
  static BackendRowKey backendKey(const Row& row) { return {std::string(table), {{"id", row.id}}}; }
};

struct AttributionUploadKind : UploadKind<SessionAttribution, SessionAttributionsCompanion, &attributionToWire,
                                          &attributionFromWire, &UploadStores::attributions> {
  static constexpr std::string_view table = "session_attributions";
  // An attribution fails alone when one of its two ids is a legacy one: that id names it.
  static std::string key(const Row& row);
  static BackendRowKey backendKey(const Row& row);
  static std::optional<Row> find(const UploadStores& all, const Row& row);
};

}  // namespace kelvara
