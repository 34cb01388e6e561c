#pragma once

#include <array>
#include <string_view>

// The keys of the settings table besides those of the settings record: each owner keeps its
// own values under them through SettingsRepository::getString / setString.
namespace kelvara::settings_keys {

// The timer's persisted state, written together (SettingsRepository::setStrings).
inline constexpr std::string_view kTimerPhase = "timer_phase";
inline constexpr std::string_view kTimerStatus = "timer_status";
inline constexpr std::string_view kTimerTotalSeconds = "timer_totalSeconds";
inline constexpr std::string_view kTimerRemainingSeconds = "timer_remainingSeconds";
inline constexpr std::string_view kTimerEndAt = "timer_endAt";
inline constexpr std::string_view kTimerCompletedWorkCount = "timer_completedWorkCount";
inline constexpr std::string_view kTimerActiveSessionId = "timer_activeSessionId";
inline constexpr std::string_view kTimerActiveTaskId = "timer_activeTaskId";
inline constexpr std::string_view kTimerPendingAttributionSessionId = "timer_pendingAttributionSessionId";
inline constexpr std::array<std::string_view, 9> kTimerKeys{
    kTimerPhase,         kTimerStatus,          kTimerTotalSeconds,    kTimerRemainingSeconds,
    kTimerEndAt,         kTimerCompletedWorkCount, kTimerActiveSessionId, kTimerActiveTaskId,
    kTimerPendingAttributionSessionId};

// The synchronisation service's cursors and its one-time tags backfill.
inline constexpr std::string_view kSyncCursorTasks = "_sync_cursor_tasks";
inline constexpr std::string_view kSyncCursorTaskSeries = "_sync_cursor_task_series";
inline constexpr std::string_view kSyncCursorSessions = "_sync_cursor_sessions";
inline constexpr std::string_view kSyncCursorAttributions = "_sync_cursor_attributions";
inline constexpr std::string_view kTagsBackfillDone = "_tags_backfill_v1_done";
// When the synchronisation last read every table whole (an ISO-8601 instant).
inline constexpr std::string_view kSyncWholeReadAt = "_sync_whole_read_at";
// What series edits changed on occurrences in step with the backend (SeriesEditMarks).
inline constexpr std::string_view kSeriesEditMarks = "_sync_series_edit_marks";
// How far an unfinished whole read got in each table: "done", or the last row applied.
inline constexpr std::string_view kSyncWholeReadTasks = "_sync_whole_read_pos_tasks";
inline constexpr std::string_view kSyncWholeReadTaskSeries = "_sync_whole_read_pos_task_series";
inline constexpr std::string_view kSyncWholeReadSessions = "_sync_whole_read_pos_sessions";
inline constexpr std::string_view kSyncWholeReadAttributions = "_sync_whole_read_pos_attributions";

// The pending sign-in through the web site.
inline constexpr std::string_view kLoginState = "_login_state";
inline constexpr std::string_view kLoginStateIssuedAt = "_login_state_issued_at";

// The signed-in user's id as the main shell last saw it ("" for nobody).
inline constexpr std::string_view kAuthCachedUserId = "_auth_cached_user_id";

}  // namespace kelvara::settings_keys
