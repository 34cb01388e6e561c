/*
 * Gives the attribution kind, which the backend keys by the pair session_id and task_id, its log
 * key, its backend key and its local lookup by both ids.
 */
#include "app/data/sync/upload_row_kinds.h"

#include "app/data/sync/sync_diagnostics.h"

namespace kelvara {

std::string AttributionUploadKind::key(const Row& row) {
  // When the session id looks like a UUID, the task id names the row; otherwise the session id
  // does.
  return looksLikeUuid(row.sessionId) ? row.taskId : row.sessionId;
}

BackendRowKey AttributionUploadKind::backendKey(const Row& row) {
  return {std::string(table), {{"session_id", row.sessionId}, {"task_id", row.taskId}}, "session_id,task_id"};
}

std::optional<AttributionUploadKind::Row> AttributionUploadKind::find(const UploadStores& all, const Row& row) {
  return awaitInline(all.attributions.getBySessionAndTask(row.sessionId, row.taskId));
}

}  // namespace kelvara
