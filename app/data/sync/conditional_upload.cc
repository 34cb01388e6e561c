#include "app/data/sync/conditional_upload.h"

#include "app/data/backend/backend_client.h"
#include "app/data/backend/backend_error.h"
#include "app/data/backend/iso_instant.h"
#include "app/data/backend/rest_request.h"
#include "app/data/local/stored_precision.h"
#include "app/data/sync/sync_row_codec.h"

namespace kelvara {

using nlohmann::json;

namespace {

// Each round is three requests; only a client writing older rows in between repeats one.
constexpr int kRounds = 3;

// The first row of a list reply, if any.
std::optional<json> firstRow(const json& reply, const std::string& table) {
  if (!reply.is_array()) throw BackendProtocolError("the backend's " + table + " reply is not a list");
  if (reply.empty()) return std::nullopt;
  return reply.front();
}

}  // namespace

Task<ConditionalUpload> uploadIfNewer(std::shared_ptr<BackendClient> client, BackendRowKey key,
                                      std::string bodyJson, Instant stamp) {
  // Not newer at whole seconds: before the second after this one.
  const std::string notNewer = formatUtcInstant(fromStoredSeconds(toStoredSeconds(stamp) + 1));
  for (int round = 0; round < kRounds; ++round) {
    TableUpdate update(key.table, bodyJson);
    for (const auto& [column, value] : key.columns) update.eq(column, value);
    update.lt("updated_at", notNewer);
    if (auto row = firstRow(co_await client->sendJson(update.request()), key.table)) {
      co_return ConditionalUpload{ConditionalUpload::Result::stored, std::move(*row)};
    }

    TableUpsert insert{key.table, bodyJson, key.onConflict, {"resolution=ignore-duplicates", "return=representation"},
                       StoredBack::rows};
    if (auto row = firstRow(co_await client->sendJson(insert.request()), key.table)) {
      co_return ConditionalUpload{ConditionalUpload::Result::stored, std::move(*row)};
    }

    TableRead read(key.table);
    for (const auto& [column, value] : key.columns) read.eq(column, value);
    auto row = firstRow(co_await client->sendJson(read.request()), key.table);
    // Present for the insert, absent for the read: another account's row with this key.
    if (!row) co_return ConditionalUpload{ConditionalUpload::Result::hidden, json()};
    const auto remote = remoteUpdatedAt(*row);
    if (!remote) co_return ConditionalUpload{ConditionalUpload::Result::hidden, json()};
    if (newerAtStoredPrecision(*remote, stamp)) {
      co_return ConditionalUpload{ConditionalUpload::Result::backendNewer, std::move(*row)};
    }
  }
  throw BackendProtocolError("the backend's " + key.table + " row changed under every try of its upload");
}

}  // namespace kelvara
